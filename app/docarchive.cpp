// The map's archive in the container's storage. The layout is fixed (no version): the
// main part, the data table, the graticule, the view part, then the annotation layer;
// all numbers little-endian as CArchive writes them.
#include <cmath>
#include <cstring>

#include "orsyledoc.h"

namespace {

// A loaded count above these would run past the array it fills.
const DWORD kMaxBackgroundEntries = DOC_BG_ENTRIES;
const DWORD kMaxLegendColours = DOC_LEGEND_COLORS;
const DWORD kMaxTextBlocks = DOC_AREA_COUNT;
const DWORD kMaxAreaRects = DOC_BG_ENTRIES;  // one shown flag each

// Background entries beyond the areas' own: the map objects and the highlight.
const int kEntriesBeyondAreas = 2;

const double kZoomInMin = 1.0, kZoomInMax = 9.99;
const double kZoomOutMin = 0.01, kZoomOutMax = 1.0;

// The annotation frame goes as the archive's first object: a new-class tag, the
// class's schema and name, then the frame's own data.
const WORD kNewClassTag = 0x8000;
const WORD kFrameSchema = 1;
const char kFrameClassName[] = "WGraphicFrame";
const UINT kFrameClassNameLength = sizeof kFrameClassName - 1;
// A map anchor: a 32-bit id and four doubles.
const UINT kAnchorRecordSize = 4 + 4 * 8;

[[noreturn]] void Damaged(int cause = CArchiveException::genericException) {
    AfxThrowArchiveException(cause);
}

DWORD ReadCount(CArchive &ar, DWORD limit) {
    DWORD n = 0;
    ar >> n;
    if (n > limit) Damaged();
    return n;
}

WORD ReadWord(CArchive &ar) {
    WORD w = 0;
    ar >> w;
    return w;
}

DWORD ReadDword(CArchive &ar) {
    DWORD dw = 0;
    ar >> dw;
    return dw;
}

LONG ReadLong(CArchive &ar) {
    LONG l = 0;
    ar >> l;
    return l;
}

double ReadDouble(CArchive &ar) {
    double d = 0.0;
    ar >> d;
    return d;
}

WORD Low16(int32_t value) { return static_cast<WORD>(value & 0xFFFF); }

DWORD ColourToArchive(const RendColor &c) {
    return static_cast<DWORD>(c.r) | static_cast<DWORD>(c.g) << 8 | static_cast<DWORD>(c.b) << 16;
}

RendColor ColourFromArchive(DWORD value) {
    return RendColorSet(static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8 & 0xFF),
                        static_cast<uint8_t>(value >> 16 & 0xFF));
}

// A factor that is no number takes the low limit.
double ClampFactor(double value, double low, double high) {
    if (!(value >= low)) return low;
    return value > high ? high : value;
}

// ---- main part ----

void StoreMain(COrsyleDoc &doc, CArchive &ar) {
    ar << doc.m_title;
    ar << static_cast<const RECT &>(doc.m_tracker.m_rect);
    ar << static_cast<DWORD>(doc.m_tracker.m_nStyle);
    ar << Low16(doc.m_auxWord);
    ar << static_cast<WORD>(doc.m_setUpCount);

    const int areas = doc.m_areas.GetCount();
    DWORD entries = static_cast<DWORD>(areas + kEntriesBeyondAreas);
    if (entries > kMaxBackgroundEntries) entries = kMaxBackgroundEntries;
    ar << entries;
    for (DWORD i = 0; i < entries; ++i)
        ar << static_cast<WORD>(doc.m_areaOrder[i]) << static_cast<WORD>(doc.m_bgMode[i])
           << static_cast<DWORD>(doc.m_bgColor[i]) << static_cast<LONG>(doc.m_bgHatch[i]);
    // The data-table switch is always stored off.
    ar << static_cast<WORD>(0);

    // Renewed from the selection on every save: appending would select each domain
    // once per earlier save at the next load.
    doc.m_domainNames.RemoveAll();
    COrsyleDoc::CollectDomainNames(doc.m_selection, doc.m_domainNames);
    const DWORD names = static_cast<DWORD>(doc.m_domainNames.GetSize());
    ar << names;
    for (DWORD i = 0; i < names; ++i) ar << doc.m_domainNames[static_cast<int>(i)];
    if (names != 0) {
        doc.m_savedCentreX = doc.m_engineMap.m_centreX;
        doc.m_savedCentreY = doc.m_engineMap.m_centreY;
        ar << doc.m_engineMap.m_zoom << doc.m_engineMap.m_centreX << doc.m_engineMap.m_centreY;
    }

    // The legend has no more colours than the document keeps.
    int ranges = doc.m_legendRanges;
    if (ranges < 0) ranges = 0;
    if (ranges > DOC_LEGEND_COLORS) ranges = DOC_LEGEND_COLORS;
    ar << static_cast<DWORD>(ranges);
    for (int i = 0; i < ranges; ++i) ar << ColourToArchive(doc.m_legendColors[i]);
    ar << static_cast<DWORD>(doc.m_bgColor[DOC_BG_HIGHLIGHT] & 0xFFFFFF);
    ar << Low16(doc.m_showNoDataEntry) << Low16(doc.m_dataCategorical);

    const int blocks = doc.m_textBlocks.GetCount();
    ar << static_cast<DWORD>(blocks);
    for (int i = 0; i < blocks; ++i) doc.m_textBlocks.GetAt(i)->Serialize(ar);

    ar << static_cast<DWORD>(doc.m_pageWidth) << static_cast<DWORD>(doc.m_pageHeight);

    DWORD rects = static_cast<DWORD>(areas);
    if (rects > kMaxAreaRects) rects = kMaxAreaRects;
    ar << rects;
    for (DWORD i = 0; i < rects; ++i) {
        CLayoutArea *area = doc.m_areas.GetAt(static_cast<int>(i));
        if (area != nullptr)
            area->Store(ar);
        else
            ar << static_cast<LONG>(0) << static_cast<LONG>(0) << static_cast<LONG>(0)
               << static_cast<LONG>(0);
    }
    for (DWORD i = 0; i < rects; ++i) ar << Low16(doc.m_areaShown[i]);

    ar << static_cast<DWORD>(doc.m_layoutPreset);
    const DWORD styles = static_cast<DWORD>(doc.m_values.GetSize());
    ar << styles;
    for (DWORD i = 0; i < styles; ++i) ar << static_cast<DWORD>(doc.m_values[static_cast<int>(i)]);
    ar << doc.m_highlightX << doc.m_highlightY;
}

void LoadMain(COrsyleDoc &doc, CArchive &ar) {
    ar >> doc.m_title;
    RECT tracker;
    ar >> tracker;
    doc.m_tracker.m_rect = tracker;
    doc.m_tracker.m_nStyle = ReadDword(ar);
    doc.m_auxWord = ReadWord(ar);
    doc.m_setUpCount = ReadWord(ar);

    const DWORD entries = ReadCount(ar, kMaxBackgroundEntries);
    for (DWORD i = 0; i < entries; ++i) {
        doc.m_areaOrder[i] = ReadWord(ar);
        doc.m_bgMode[i] = ReadWord(ar);
        doc.m_bgColor[i] = ReadDword(ar);
        doc.m_bgHatch[i] = ReadLong(ar);
    }
    doc.m_useDataTable = ReadWord(ar);

    // Each name takes at least its length byte; a count the archive cannot hold is
    // found out before the loop.
    const DWORD names = ReadDword(ar);
    ar.EnsureReadable(names);
    doc.m_domainNames.RemoveAll();
    for (DWORD i = 0; i < names; ++i) {
        CString name;
        ar >> name;
        doc.m_domainNames.Add(name);
    }
    if (names != 0) {
        const double zoom = ReadDouble(ar), centreX = ReadDouble(ar), centreY = ReadDouble(ar);
        // No map is saved with these; the engine would be handed a scale of nothing.
        if (!(zoom > 0.0) || !std::isfinite(zoom) || !std::isfinite(centreX) || !std::isfinite(centreY))
            Damaged();
        doc.m_savedZoom = zoom;
        doc.m_savedCentreX = centreX;
        doc.m_savedCentreY = centreY;
    }

    const DWORD ranges = ReadCount(ar, kMaxLegendColours);
    doc.m_legendRanges = static_cast<int32_t>(ranges);
    for (DWORD i = 0; i < ranges; ++i) doc.m_legendColors[i] = ColourFromArchive(ReadDword(ar));
    doc.m_bgColor[DOC_BG_HIGHLIGHT] = ReadDword(ar) & 0xFFFFFF;
    doc.m_showNoDataEntry = ReadWord(ar);
    doc.m_dataCategorical = ReadWord(ar);

    const DWORD blocks = ReadCount(ar, kMaxTextBlocks);
    for (DWORD i = 0; i < blocks; ++i) {
        CTextBlock *block = doc.m_textBlocks.GetAt(static_cast<int>(i));
        if (block == nullptr) Damaged();
        block->Serialize(ar);
    }

    doc.m_pageWidth = static_cast<int32_t>(ReadDword(ar));
    doc.m_pageHeight = static_cast<int32_t>(ReadDword(ar));

    const DWORD rects = ReadCount(ar, kMaxAreaRects);
    doc.m_loadedAreaRects.RemoveAll();
    for (DWORD i = 0; i < rects; ++i) {
        const LONG left = ReadLong(ar), right = ReadLong(ar), top = ReadLong(ar), bottom = ReadLong(ar);
        doc.m_loadedAreaRects.Add(CRect(left, top, right, bottom));
    }
    for (DWORD i = 0; i < rects; ++i) doc.m_areaShown[i] = ReadWord(ar);

    doc.m_layoutPreset = static_cast<int32_t>(ReadDword(ar));
    const DWORD styles = ReadDword(ar);
    ar.EnsureReadable(static_cast<ULONGLONG>(styles) * 4);
    doc.m_values.RemoveAll();
    for (DWORD i = 0; i < styles; ++i) doc.m_values.Add(static_cast<int32_t>(ReadDword(ar)));
    doc.m_highlightX = ReadDouble(ar);
    doc.m_highlightY = ReadDouble(ar);
}

// ---- annotation frame ----

// What the archive keeps of the frame besides its children.
struct FrameRecord {
    LONG pair[2];
    DWORD value;
};

// Child objects carry nothing of their own yet: the frame goes with no children.
void StoreFrame(const WGraphicFrame &frame, CArchive &ar) {
    ar << kNewClassTag << kFrameSchema << static_cast<WORD>(kFrameClassNameLength);
    ar.Write(kFrameClassName, kFrameClassNameLength);
    // The graphic object part: bounds (recomputed when loaded) and attribute word.
    ar << static_cast<LONG>(0) << static_cast<LONG>(0) << static_cast<LONG>(0) << static_cast<LONG>(0);
    ar << static_cast<DWORD>(0);
    ar << static_cast<DWORD>(1);                                                  // owns its children
    ar << static_cast<DWORD>(0) << static_cast<LONG>(0) << static_cast<LONG>(0);  // no reference point
    ar << static_cast<WORD>(0);
    ar << frame.m_pair[0] << frame.m_pair[1] << frame.m_value;
}

FrameRecord LoadFrame(CArchive &ar) {
    if (ReadWord(ar) != kNewClassTag) Damaged(CArchiveException::badClass);
    const WORD schema = ReadWord(ar);
    const WORD nameLength = ReadWord(ar);
    if (nameLength != kFrameClassNameLength) Damaged(CArchiveException::badClass);
    char name[kFrameClassNameLength];
    ar.ReadExact(name, kFrameClassNameLength);
    if (std::memcmp(name, kFrameClassName, kFrameClassNameLength) != 0) Damaged(CArchiveException::badClass);
    if (schema != kFrameSchema) Damaged(CArchiveException::badSchema);

    for (int i = 0; i < 4; ++i) ReadLong(ar);  // bounds
    ReadDword(ar);                             // attribute word
    ReadDword(ar);                             // owns its children
    ReadDword(ar);                             // reference point present
    ReadLong(ar);
    ReadLong(ar);
    // Objects of other classes cannot be read back here; refusing them keeps a map
    // that has some from being saved again without them.
    if (ReadWord(ar) != 0) Damaged(CArchiveException::badClass);
    FrameRecord record;
    record.pair[0] = ReadLong(ar);
    record.pair[1] = ReadLong(ar);
    record.value = ReadDword(ar);
    return record;
}

}  // namespace

void COrsyleDoc::Serialize(CArchive &ar) {
    SerializeMain(ar);
    m_dataTable->Serialize(ar);
    m_graticule.Serialize(ar);
    SerializeView(ar);
    SerializeAnnotations(ar);
}

void COrsyleDoc::SerializeMain(CArchive &ar) {
    if (ar.IsStoring())
        StoreMain(*this, ar);
    else
        LoadMain(*this, ar);
}

void COrsyleDoc::SerializeView(CArchive &ar) {
    if (ar.IsStoring()) {
        ar << m_zoomState->m_zoomInFactor << m_zoomState->m_zoomOutFactor;
        ar << Low16(m_thematicShown);
        ar << static_cast<DWORD>(m_dimension) << static_cast<DWORD>(m_decimals);
        ar << m_valueScale;
        ar << static_cast<DWORD>(m_distanceUnit);
        return;
    }
    m_zoomState->m_zoomInFactor = ClampFactor(ReadDouble(ar), kZoomInMin, kZoomInMax);
    m_zoomState->m_zoomOutFactor = ClampFactor(ReadDouble(ar), kZoomOutMin, kZoomOutMax);
    m_thematicShown = ReadWord(ar);
    m_dimension = static_cast<int32_t>(ReadDword(ar));
    m_decimals = static_cast<int32_t>(ReadDword(ar));
    m_valueScale = ReadDouble(ar);
    m_distanceUnit = static_cast<int32_t>(ReadDword(ar));
}

void COrsyleDoc::SerializeAnnotations(CArchive &ar) {
    if (ar.IsStoring()) {
        // No anchors are kept between drawings: the count is 0.
        ar << static_cast<DWORD>(0);
        StoreFrame(*m_annotations, ar);
        return;
    }

    // Anchors only place objects that follow the map; a frame without children has
    // none to place.
    const DWORD anchors = ReadDword(ar);
    ar.EnsureReadable(static_cast<ULONGLONG>(anchors) * kAnchorRecordSize);
    for (DWORD i = 0; i < anchors; ++i) {
        ReadDword(ar);
        for (int k = 0; k < 4; ++k) ReadDouble(ar);
    }
    // Read whole before anything is replaced.
    const FrameRecord record = LoadFrame(ar);

    m_undo->RemoveAll();
    auto *frame = new WGraphicFrame;
    frame->m_pair[0] = record.pair[0];
    frame->m_pair[1] = record.pair[1];
    frame->m_value = record.value;
    frame->SetUndoList(m_undo);
    frame->AddDependent(this, 0);
    m_annotationSel->DeselectAll(0);
    m_annotationSel->SetRootGroup(frame);
    WGraphicFrame *old = m_annotations;
    m_annotations = frame;
    old->RemoveDependent(this);
    old->Release();
}
