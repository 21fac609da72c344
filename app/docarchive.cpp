// The map's archive in the container's storage. The layout is fixed (no version): the
// main part, the data table, the graticule, the view part, then the annotation layer;
// all numbers little-endian as CArchive writes them.
#include <cmath>
#include <cstring>

#include "app/mainfrm.h"
#include "app/orsyledoc.h"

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


[[noreturn]] void Damaged(int cause = CArchiveException::genericException) {
    AfxThrowArchiveException(cause);
}

// One value of the archive, as wide as T.
template <typename T>
T Read(CArchive &ar) {
    T value{};
    ar >> value;
    return value;
}

DWORD ReadCount(CArchive &ar, DWORD limit) {
    const DWORD n = Read<DWORD>(ar);
    if (n > limit) Damaged();
    return n;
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
    doc.m_tracker.m_nStyle = Read<DWORD>(ar);
    doc.m_auxWord = Read<WORD>(ar);
    doc.m_setUpCount = Read<WORD>(ar);

    const DWORD entries = ReadCount(ar, kMaxBackgroundEntries);
    for (DWORD i = 0; i < entries; ++i) {
        doc.m_areaOrder[i] = Read<WORD>(ar);
        doc.m_bgMode[i] = Read<WORD>(ar);
        doc.m_bgColor[i] = Read<DWORD>(ar);
        doc.m_bgHatch[i] = Read<LONG>(ar);
    }
    doc.m_useDataTable = Read<WORD>(ar);

    // Each name takes at least its length byte; a count the archive cannot hold is
    // found out before the loop.
    const DWORD names = Read<DWORD>(ar);
    ar.EnsureReadable(names);
    doc.m_domainNames.RemoveAll();
    for (DWORD i = 0; i < names; ++i) {
        CString name;
        ar >> name;
        doc.m_domainNames.Add(name);
    }
    if (names != 0) {
        const double zoom = Read<double>(ar), centreX = Read<double>(ar), centreY = Read<double>(ar);
        // No map is saved with these; the engine would be handed a scale of nothing.
        if (!(zoom > 0.0) || !std::isfinite(zoom) || !std::isfinite(centreX) || !std::isfinite(centreY))
            Damaged();
        doc.m_savedZoom = zoom;
        doc.m_savedCentreX = centreX;
        doc.m_savedCentreY = centreY;
    }

    const DWORD ranges = ReadCount(ar, kMaxLegendColours);
    doc.m_legendRanges = static_cast<int32_t>(ranges);
    for (DWORD i = 0; i < ranges; ++i) doc.m_legendColors[i] = ColourFromArchive(Read<DWORD>(ar));
    doc.m_bgColor[DOC_BG_HIGHLIGHT] = Read<DWORD>(ar) & 0xFFFFFF;
    doc.m_showNoDataEntry = Read<WORD>(ar);
    doc.m_dataCategorical = Read<WORD>(ar);

    const DWORD blocks = ReadCount(ar, kMaxTextBlocks);
    for (DWORD i = 0; i < blocks; ++i) {
        CTextBlock *block = doc.m_textBlocks.GetAt(static_cast<int>(i));
        if (block == nullptr) Damaged();
        block->Serialize(ar);
    }

    doc.m_pageWidth = static_cast<int32_t>(Read<DWORD>(ar));
    doc.m_pageHeight = static_cast<int32_t>(Read<DWORD>(ar));

    const DWORD rects = ReadCount(ar, kMaxAreaRects);
    doc.m_loadedAreaRects.RemoveAll();
    for (DWORD i = 0; i < rects; ++i) {
        const LONG left = Read<LONG>(ar), right = Read<LONG>(ar), top = Read<LONG>(ar),
                   bottom = Read<LONG>(ar);
        doc.m_loadedAreaRects.Add(CRect(left, top, right, bottom));
    }
    for (DWORD i = 0; i < rects; ++i) doc.m_areaShown[i] = Read<WORD>(ar);

    doc.m_layoutPreset = static_cast<int32_t>(Read<DWORD>(ar));
    const DWORD styles = Read<DWORD>(ar);
    ar.EnsureReadable(static_cast<ULONGLONG>(styles) * 4);
    doc.m_values.RemoveAll();
    for (DWORD i = 0; i < styles; ++i) doc.m_values.Add(static_cast<int32_t>(Read<DWORD>(ar)));
    doc.m_highlightX = Read<double>(ar);
    doc.m_highlightY = Read<double>(ar);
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
    if (ar.IsStoring()) {
        // An in-place activation's toolbars go to their file before the map is written.
        SaveInPlaceToolBarsOnce(this);
        StoreMain(*this, ar);
    } else {
        LoadMain(*this, ar);
    }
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
    m_zoomState->m_zoomInFactor = ClampFactor(Read<double>(ar), kZoomInMin, kZoomInMax);
    m_zoomState->m_zoomOutFactor = ClampFactor(Read<double>(ar), kZoomOutMin, kZoomOutMax);
    m_thematicShown = Read<WORD>(ar);
    m_dimension = static_cast<int32_t>(Read<DWORD>(ar));
    m_decimals = static_cast<int32_t>(Read<DWORD>(ar));
    m_valueScale = Read<double>(ar);
    m_distanceUnit = static_cast<int32_t>(Read<DWORD>(ar));
}

