// The map document's annotation layer: its creation, named undo steps, new objects,
// the clipboard format, the layer's part of the archive, map anchors and the drawing
// of the layer into a container's presentation.
#include "app/annotations/annotdoc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/annotations/annotcmds.h"
#include "graphics/cgi/cgi.h"
#include "app/orsyleapp.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "resources/resource.h"
#include "drawing/drawing.h"
#include "objects/objects.h"
#include "fills/fills.h"
#include "metafile/players/players.h"

namespace {

typedef std::vector<WGraphicObject *> ObjectList;

RECT Normalised(const RECT &r) {
    RECT n = r;
    if (n.left > n.right) std::swap(n.left, n.right);
    if (n.top > n.bottom) std::swap(n.top, n.bottom);
    return n;
}

// The attribute word changed without a step, a view update or the modified mark: the
// words of a document being stored say what the archive needs, not what the user did.
void SetWordQuietly(WGraphicObject *object, DWORD word) {
    const bool notify = object->NotificationsOn();
    object->EnableNotifications(false);
    object->SetAttributes(word, 0);
    object->EnableNotifications(notify);
}

// Registered once at program start.
const UINT g_clipFormat = CAnnotationLayer::GetGraphicsClipboardFormat();

// Pasted objects step a tenth of an inch right and down off an object they would
// cover exactly; at most this many steps.
const int32_t kPasteStep = 25400;
const int kPasteSteps = 100;

// Whether one of the pasted objects lies exactly where an object of the layer lies.
bool CoversAnObject(const CObList &pasted, const WGraphicGroup &frame) {
    for (POSITION pos = pasted.GetHeadPosition(); pos != nullptr;) {
        const RECT mine = static_cast<WGraphicObject *>(pasted.GetNext(pos))->GetBounds();
        for (WGraphicObject *child : frame.GetChildren()) {
            const RECT there = child->GetBounds();
            if (::EqualRect(&mine, &there)) return true;
        }
    }
    return false;
}

}  // namespace

BOOL AnnotRectsIntersect(const RECT &a, const RECT &b) {
    const RECT na = Normalised(a), nb = Normalised(b);
    RECT out;
    return ::IntersectRect(&out, &na, &nb);
}

AnnotDeviceMapping::AnnotDeviceMapping(CGIContext *ctx) {
    if (ctx == nullptr) return;
    const auto keep = [](double into[2], LONG x, LONG y) {
        into[0] = x;
        into[1] = y;
    };
    POINT org = {};
    SIZE ext = {};
    if (CGIGetWindowOrg(ctx, &org)) keep(m_windowOrg, org.x, org.y);
    if (CGIGetWindowExt(ctx, &ext)) keep(m_windowExt, ext.cx, ext.cy);
    if (CGIGetViewportOrg(ctx, &org)) keep(m_viewportOrg, org.x, org.y);
    if (CGIGetViewportExt(ctx, &ext)) keep(m_viewportExt, ext.cx, ext.cy);
}

bool AnnotDeviceMapping::Valid() const {
    return m_windowExt[0] != 0 && m_windowExt[1] != 0 && m_viewportExt[0] != 0 && m_viewportExt[1] != 0;
}

void AnnotDeviceMapping::ToDevice(POINT logical, double *x, double *y) const {
    *x = (logical.x - m_windowOrg[0]) * m_viewportExt[0] / m_windowExt[0] + m_viewportOrg[0];
    *y = (logical.y - m_windowOrg[1]) * m_viewportExt[1] / m_windowExt[1] + m_viewportOrg[1];
}

POINT AnnotDeviceMapping::ToLogical(double x, double y) const {
    const auto round = [](double v) {
        v = std::floor(v + 0.5);
        return static_cast<LONG>(v < -2147483647.0 ? -2147483647.0 : v > 2147483647.0 ? 2147483647.0 : v);
    };
    return POINT{round((x - m_viewportOrg[0]) * m_windowExt[0] / m_viewportExt[0] + m_windowOrg[0]),
                 round((y - m_viewportOrg[1]) * m_windowExt[1] / m_viewportExt[1] + m_windowOrg[1])};
}

// ---- the document's undoable part ----

IMPLEMENT_DYNAMIC(CAnnotationPart, WUndoableObject)

CAnnotationPart::CAnnotationPart(CAnnotationLayer *layer) : m_layer(layer) {}

COrsyleDoc *CAnnotationPart::GetDocument() const {
    return m_layer != nullptr ? m_layer->GetDocument() : nullptr;
}

bool CAnnotationPart::Ready() const { return m_layer != nullptr && m_layer->m_annotationSel != nullptr; }

// The frame's bounds are the union of its children's, taken anew each time the layer is
// drawn: their notice tells of a drawing, and each child tells of its own changes.
bool CAnnotationPart::ChangesMap(WObject *sender, int32_t code, int32_t hint) const {
    return code != WNOTIFY_CHANGING && !(sender == m_layer->m_annotations && hint == WHINT_BOUNDS);
}

void CAnnotationPart::OnUpdateEx(WObject *sender, int32_t code, int32_t hint, intptr_t extra) {
    // Code 0 is the greeting of a new dependent, no change.
    if (!Ready() || code == WNOTIFY_ADDED) return;
    COrsyleDoc *doc = GetDocument();
    CObject *hintObject = reinterpret_cast<CObject *>(extra);
    if (sender == this && extra == reinterpret_cast<intptr_t>(m_layer->m_annotationSel))
        hintObject = this;
    else if (ChangesMap(sender, code, hint))
        doc->SetModifiedFlag();
    doc->UpdateAllViews(nullptr, AnnotHintValue(code, hint), hintObject);
}

void CAnnotationPart::OnUpdate(WObject *sender, int32_t code, int32_t hint) {
    if (!Ready() || code == WNOTIFY_ADDED) return;
    COrsyleDoc *doc = GetDocument();
    if (ChangesMap(sender, code, hint) && sender != m_layer->m_annotationSel) doc->SetModifiedFlag();
    doc->UpdateAllViews(nullptr, AnnotHintValue(code, hint), sender);
}

intptr_t CAnnotationPart::CopyMember(int32_t memberId) {
    if (memberId != ANNOT_MEMBER_SELECTION) return WUndoableObject::CopyMember(memberId);
    if (m_layer == nullptr || m_layer->m_annotationSel == nullptr) return 0;
    auto **holder = new WGraphicSelection *(WGraphicSelection::MakeCopy(*m_layer->m_annotationSel));
    return reinterpret_cast<intptr_t>(holder);
}

void CAnnotationPart::SwapMember(int32_t memberId, intptr_t *saved) {
    if (memberId != ANNOT_MEMBER_SELECTION) {
        WUndoableObject::SwapMember(memberId, saved);
        return;
    }
    auto **holder = reinterpret_cast<WGraphicSelection **>(*saved);
    if (holder == nullptr || *holder == nullptr || m_layer == nullptr) return;
    WGraphicSelection *old = m_layer->m_annotationSel;
    const bool tell = GetDependentCount() > 0;
    if (tell) NotifyDependents(WNOTIFY_CHANGING, WHINT_BOUNDS, reinterpret_cast<intptr_t>(old));
    m_layer->m_annotationSel = *holder;
    *holder = old;
    // The document hears of the selection that is current.
    if (old != nullptr) old->RemoveDependent(this);
    m_layer->m_annotationSel->AddDependent(this, 0);
    if (tell)
        NotifyDependents(WNOTIFY_CHANGED, WHINT_BOUNDS, reinterpret_cast<intptr_t>(m_layer->m_annotationSel));
}

void CAnnotationPart::FreeMember(int32_t memberId, intptr_t saved) {
    if (memberId != ANNOT_MEMBER_SELECTION) {
        WUndoableObject::FreeMember(memberId, saved);
        return;
    }
    auto **holder = reinterpret_cast<WGraphicSelection **>(saved);
    if (holder == nullptr) return;
    if (*holder != nullptr) (*holder)->Release();
    delete holder;
}

// ---- the layer ----

CAnnotationLayer::CAnnotationLayer(COrsyleDoc *doc) : m_doc(doc) {}

CAnnotationLayer::~CAnnotationLayer() { Destroy(); }

void CAnnotationLayer::Create(WTransactionList *undo) {
    m_docPart = new CAnnotationPart(this);
    m_docPart->SetUndoList(undo);
    m_docPart->AddDependent(m_docPart, 0);

    m_annotations = new WGraphicFrame;
    m_annotations->SetUndoList(undo);
    m_annotations->AddDependent(m_docPart, 0);
    m_annotations->SaveMember(WFRAME_MEMBER_VALUE);
    m_annotations->NotifyDependents(WNOTIFY_CHANGING, 0, 0);
    m_annotations->m_value = 0xFFFFFF;
    m_annotations->NotifyDependents(WNOTIFY_CHANGED, 0, 0);
    m_annotations->SaveMember(WFRAME_MEMBER_PAIR);
    m_annotations->NotifyDependents(WNOTIFY_CHANGING, 0, 0);
    m_annotations->m_pair[0] = 200;
    m_annotations->m_pair[1] = 200;
    m_annotations->NotifyDependents(WNOTIFY_CHANGED, 0, 0);

    m_annotationSel = new WGraphicSelection(m_docPart, undo, m_annotations);
    m_annotationSel->AddDependent(m_docPart, 0);
}

void CAnnotationLayer::Destroy() {
    if (m_annotationSel != nullptr) m_annotationSel->Release();
    m_annotationSel = nullptr;
    if (m_annotations != nullptr) m_annotations->Release();
    m_annotations = nullptr;
    if (m_docPart != nullptr) m_docPart->Release();  // the history holds no step: this destroys it
    m_docPart = nullptr;
    FreeMapAnchors();
    delete[] m_pasteBlock;
    m_pasteBlock = nullptr;
    m_pasteCount = 0;
}

UINT CAnnotationLayer::GetGraphicsClipboardFormat() {
    static const UINT format = ::RegisterClipboardFormatA("Norva Graphic Objects");
    return format;
}

void CAnnotationLayer::BeginGraphicTransaction(int stepId) {
    delete m_doc->m_pendingEdit;
    m_doc->m_pendingEdit = nullptr;
    m_doc->m_pendingEditName.Empty();
    AddGraphicTransaction(stepId);
}

void CAnnotationLayer::AddGraphicTransaction(int commandId) {
    if (m_doc->m_undo == nullptr) return;
    m_doc->m_undo->AddTransaction(commandId);
    if (m_docPart != nullptr) m_docPart->SaveMember(ANNOT_MEMBER_SELECTION);
}

void CAnnotationLayer::AddNewGraphic(WGraphicObject *object) {
    if (object == nullptr) return;
    BeginGraphicTransaction(IDS_ANNOT_STEP_NEW);
    object->SetUndoList(m_doc->m_undo);
    object->AddDependent(m_docPart, 0);
    AnchorGraphicFromBounds(object);
    m_annotations->AddChild(object, 0);
}

WGraphicObject *CAnnotationLayer::FindGraphicNear(POINT point, SIZE tolerance) {
    return m_annotations != nullptr ? m_annotations->FindChildNear(point, tolerance.cx, tolerance.cy) : nullptr;
}

void CAnnotationLayer::RenderGraphics(UdxFront *device) {
    if (device != nullptr && m_annotations != nullptr) m_annotations->Render(device, nullptr, nullptr, nullptr);
}

void CAnnotationLayer::OnUpdateEditSelection(CCmdUI *pCmdUI) {
    pCmdUI->Enable(m_annotationSel != nullptr && m_annotationSel->GetCount() > 0);
}

void CAnnotationLayer::OnEditCopy() {
    if (m_annotationSel == nullptr || m_annotationSel->GetCount() == 0) return;
    HGLOBAL block = nullptr;
    try {
        CSharedFile file(GMEM_MOVEABLE | GMEM_SHARE, 4096);
        CArchive ar(&file, CArchive::store, 512);
        ObjectList members;
        m_annotationSel->CopyMembersTo(members);
        CObList list;
        for (WGraphicObject *member : members) list.AddTail(member);
        SerializeGraphicObjectList(ar, list);
        ar.Close();
        block = file.Detach();
    } catch (CException &) {
        if (block != nullptr) ::GlobalFree(block);
        return;
    }
    if (block == nullptr) return;
    auto *source = new COleDataSource;
    source->CacheGlobalData(static_cast<CLIPFORMAT>(GetGraphicsClipboardFormat()), block);
    try {
        source->SetClipboard();
    } catch (CException &) {
        // The data source went with the refusal.
    }
}

void CAnnotationLayer::OnEditClear() {
    if (m_annotationSel == nullptr || m_annotationSel->GetCount() == 0) return;
    BeginGraphicTransaction(IDS_GTOOL_UNDO_CLEAR);
    WGraphicGroup *container =
        m_annotationSel->GetEnteredGroup() != nullptr ? m_annotationSel->GetEnteredGroup() : m_annotations;
    ObjectList members;
    m_annotationSel->CopyMembersTo(members);
    m_annotationSel->SelectObject(nullptr, nullptr, 0);
    for (WGraphicObject *member : members) {
        if (!container->Contains(member)) continue;
        container->RemoveChild(member);
        member->Release();
    }
}

void CAnnotationLayer::OnEditCut() {
    if (m_annotationSel == nullptr || m_annotationSel->GetCount() == 0) return;
    BeginGraphicTransaction(IDS_ANNOT_STEP_CUT);
    OnEditCopy();
    OnEditClear();
}

// Another process may have put anything under the format: the objects are read whole
// (each of a graphic class, every count within the data) before the document changes.
int CAnnotationLayer::PasteGraphics() {
    const CLIPFORMAT format = static_cast<CLIPFORMAT>(GetGraphicsClipboardFormat());
    COleDataObject data;
    if (!data.AttachClipboard() || !data.IsDataAvailable(format)) return 0;
    CFile *file = data.GetFileData(format);
    if (file == nullptr) return 0;
    CObList list;
    bool ok = true;
    try {
        CArchive ar(file, CArchive::load, 512);
        SerializeGraphicObjectList(ar, list);
        ar.Close();
    } catch (CException &) {
        ok = false;
    }
    delete file;
    if (!ok || list.IsEmpty()) {
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
            static_cast<WGraphicObject *>(list.GetNext(pos))->Release();
        return 0;
    }
    // A copy pasted onto its original would hide under it and seem not to be there;
    // pasted again, it steps on past the earlier copies.
    for (int step = 0; step < kPasteSteps && CoversAnObject(list, *m_annotations); ++step)
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
            static_cast<WGraphicObject *>(list.GetNext(pos))->OffsetBy(kPasteStep, -kPasteStep);
    BeginGraphicTransaction(IDS_ANNOT_STEP_PASTE);
    m_annotationSel->SelectObject(nullptr, nullptr, 0);
    m_annotationSel->AddChildrenFromList(list, 0);
    m_annotationSel->ConnectMembers(0);
    m_annotations->CopyChildren(*m_annotationSel, 0);
    m_annotationSel->SetContainer(m_annotations);
    return 1;
}

void CAnnotationLayer::RemoveAllAnnotations() {
    if (m_annotationSel != nullptr) m_annotationSel->SelectObject(nullptr, nullptr, 0);
    if (m_annotations != nullptr) m_annotations->RemoveAllChildren(1);
}

void CAnnotationLayer::RemoveAnchoredGraphics() {
    if (m_annotationSel == nullptr || m_annotations == nullptr) return;
    ObjectList members;
    m_annotationSel->CopyMembersTo(members);
    for (WGraphicObject *member : members)
        if (member->GetAttributes() == ANNOT_ANCHORED) m_annotationSel->RemoveChild(member);
    for (WGraphicObject *child : ObjectList(m_annotations->GetChildren())) {
        if (child->GetAttributes() != ANNOT_ANCHORED) continue;
        m_annotations->RemoveChild(child);
        child->Release();
    }
}

// ---- map anchors ----

void CAnnotationLayer::FreeMapAnchors() {
    delete[] m_anchors;
    m_anchors = nullptr;
    m_anchorCount = 0;
    // A table kept for a save is gone: the next capture is a fresh one.
    m_keepAnchorTable = FALSE;
}

void CAnnotationLayer::CaptureMapAnchors(CGIContext *ctx) {
    if (m_anchors != nullptr || m_anchorCount != 0 || m_annotations == nullptr || ctx == nullptr) return;
    ObjectList anchored;
    for (WGraphicObject *child : m_annotations->GetChildren())
        if (child->GetAttributes() == ANNOT_ANCHORED) anchored.push_back(child);
    const AnnotDeviceMapping mapping(ctx);
    if (!mapping.Valid()) return;
    // A corner is recorded only when its record brings it back to the same place.
    // Latitude and longitude run on past the world's outline, so the white margins of
    // the map area have places too; a corner with none (no map yet, or a projection
    // without an inverse there) would pull the object to some other place when the
    // anchors are applied: such an object gets no record and stays where it is.
    const auto capture = [&](POINT corner, double *lat, double *lon) {
        double x, y, backX, backY;
        mapping.ToDevice(corner, &x, &y);
        CZrMap &map = m_doc->m_engineMap;
        return map.ViewToMapExact(x, y, lat, lon) && map.MapToViewExact(*lat, *lon, &backX, &backY) &&
               std::fabs(backX - x) <= 0.5 && std::fabs(backY - y) <= 0.5;
    };
    std::vector<MapAnchor> captured;
    for (WGraphicObject *object : anchored) {
        MapAnchor a = {};
        a.object = object;
        const RECT b = object->GetBounds();
        if (AnnotIsEmptyBounds(b)) continue;
        if (capture(POINT{b.left, b.top}, &a.x1, &a.y1) && capture(POINT{b.right, b.bottom}, &a.x2, &a.y2))
            captured.push_back(a);
    }
    if (captured.empty()) return;
    m_anchors = new MapAnchor[captured.size()];
    std::copy(captured.begin(), captured.end(), m_anchors);
    m_anchorCount = static_cast<uint32_t>(captured.size());
}

void CAnnotationLayer::ApplyMapAnchors(CGIContext *ctx) {
    if (ctx == nullptr || m_anchors == nullptr || m_anchorCount == 0) return;
    const AnnotDeviceMapping mapping(ctx);
    for (uint32_t i = 0; mapping.Valid() && i < m_anchorCount; ++i) {
        const MapAnchor &a = m_anchors[i];
        // Records of a load that found no object, or of objects gone since the capture.
        if (a.object == nullptr || !m_annotations->Contains(a.object)) continue;
        // A record the map cannot place (a map without its domain) leaves the object
        // where it is rather than at the area's corner.
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (!m_doc->m_engineMap.MapToViewExact(a.x1, a.y1, &x1, &y1) ||
            !m_doc->m_engineMap.MapToViewExact(a.x2, a.y2, &x2, &y2))
            continue;
        const POINT from = mapping.ToLogical(x1, y1), to = mapping.ToLogical(x2, y2);
        const RECT fitted = {from.x, from.y, to.x, to.y};
        // The map only moves and scales what lies on it. Corners that come back
        // swapped or on top of each other (a stored record that folded a margin back
        // into the map) would turn the object over or flatten it for good: it stays as
        // it is.
        const RECT now = a.object->GetBounds();
        const auto sign = [](double d) { return (d > 0) - (d < 0); };
        if (sign(double(fitted.right) - fitted.left) != sign(double(now.right) - now.left) ||
            sign(double(fitted.top) - fitted.bottom) != sign(double(now.top) - now.bottom))
            continue;
        a.object->FitToRect(fitted);
    }
    FreeMapAnchors();
}

void CAnnotationLayer::RescaleFreeGraphics(const RECT &n, const RECT &o) {
    if (m_annotations == nullptr) return;
    const double wn = static_cast<double>(n.right) - n.left, wo = static_cast<double>(o.right) - o.left;
    const double hn = static_cast<double>(n.top) - n.bottom, ho = static_cast<double>(o.top) - o.bottom;
    if (wo == 0 || ho == 0) return;
    for (WGraphicObject *child : ObjectList(m_annotations->GetChildren())) {
        if (child->GetAttributes() != ANNOT_FREE) continue;
        const RECT b = child->GetBounds();
        if (AnnotIsEmptyBounds(b)) continue;
        const double w = std::fabs(static_cast<double>(b.right) - b.left);
        const double h = std::fabs(static_cast<double>(b.top) - b.bottom);
        RECT r;
        r.left = static_cast<LONG>(b.left * wn / wo);
        r.right = static_cast<LONG>(r.left + w * wn / wo);
        r.top = static_cast<LONG>(b.top * hn / ho);
        r.bottom = static_cast<LONG>(r.top - h * hn / ho);
        child->FitToRect(r);
    }
}

// ---- container drawing ----

void CAnnotationLayer::DrawForContainer(CDC *pDC, const SIZE &extent, SIZE dpi) {
    // An empty layer leaves the container's picture exactly as the map drew it.
    if (pDC == nullptr || pDC->GetSafeHdc() == nullptr || m_annotations == nullptr ||
        m_annotations->GetChildCount() == 0)
        return;
    // The layer lies over the map, as on the screen (DrawGraphics): objects reaching past
    // the map area end at its edge, not over the title and legend. The clip is taken in
    // the layout's units, before the layer's own mapping replaces them.
    const int saved = pDC->SaveDC();
    if (m_doc->m_areas.GetCount() > DOC_AREA_MAP)
        pDC->IntersectClipRect(&m_doc->m_areas.GetAt(DOC_AREA_MAP)->m_rect);
    CGIContext *ctx = CGIAttachDCHardwareViewport(pDC->GetSafeHdc());
    if (ctx == nullptr) {
        pDC->RestoreDC(saved);
        return;
    }
    HDC attrib = pDC->m_hAttribDC != nullptr ? pDC->m_hAttribDC : pDC->GetSafeHdc();
    int dpiX = dpi.cx > 0 ? dpi.cx : ::GetDeviceCaps(attrib, LOGPIXELSX);
    int dpiY = dpi.cy > 0 ? dpi.cy : ::GetDeviceCaps(attrib, LOGPIXELSY);
    if (dpiX <= 0) dpiX = 96;
    if (dpiY <= 0) dpiY = 96;
    const double inchesX = static_cast<double>(extent.cx) / dpiX, inchesY = static_cast<double>(extent.cy) / dpiY;
    const int x = std::abs(static_cast<int>(inchesX * 254000 + 0.5));
    const int y = std::abs(static_cast<int>(inchesY * 254000 + 0.5));
    CGISetMapMode(ctx, MM_ANISOTROPIC);
    CGISetWindowOrg(ctx, 0, 0);
    CGISetWindowExt(ctx, x, -y);

    UdxStartMetafiles();
    UdxDeviceOptions options;
    UdxInitDeviceOptions(&options, ctx, AppGetColorContext());
    options.complexObjects = 1;
    // Picture fills draw their tiles through the host, as on the view.
    options.host.draw = DrawFillTileHost;
    if (UdxFront *device = UdxCreate(UDX_DEV_METAFILE_DC, &options)) {
        RenderGraphics(device);
        UdxDestroy(device);
    }
    UdxStopMetafiles();
    CGIDetachDC(ctx);
    pDC->RestoreDC(saved);
}

// ---- archive ----

namespace {

// Reads the anchor table whole; the count is bounded by the bytes that remain.
std::vector<MapAnchor> ReadAnchorTable(CArchive &ar) {
    DWORD count = 0;
    ar >> count;
    ar.EnsureReadable(static_cast<ULONGLONG>(count) * sizeof(MapAnchorRecord));
    std::vector<MapAnchor> table(count);
    for (MapAnchor &a : table) {
        LONG id = 0;
        ar >> id >> a.x1 >> a.y1 >> a.x2 >> a.y2;
        a.id = id;
        a.object = nullptr;
    }
    return table;
}

// Runs the fill, outline and text loading brackets around one archive operation.
template <typename Body>
void WithLoadingPhases(CArchive &ar, Body body) {
    BeginFillHandleLoading();
    BeginOutlineHandleLoading();
    WGraphicText::BeginTextObjectLoading(ar);
    auto finish = [&ar] {
        WGraphicText::FinishTextObjectLoading(ar);
        FinishFillHandleLoading();
        FinishOutlineHandleLoading();
    };
    try {
        body();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

}  // namespace

void CAnnotationLayer::Serialize(CArchive &ar) {
    if (ar.IsStoring()) {
        POSITION pos = m_doc->GetFirstViewPosition();
        if (auto *view = dynamic_cast<COrsyleView *>(pos != nullptr ? m_doc->GetNextView(pos) : nullptr))
            view->AnchorGraphicsToMap(0);
        ObjectList recorded;
        for (uint32_t i = 0; i < m_anchorCount; ++i) {
            MapAnchor &a = m_anchors[i];
            if (a.object == nullptr || !m_annotations->Contains(a.object) ||
                a.object->GetAttributes() != ANNOT_ANCHORED)
                continue;
            a.id = static_cast<int32_t>(i + 1);
            SetWordQuietly(a.object, static_cast<DWORD>(a.id));
            recorded.push_back(a.object);
        }
        // An anchored object without a record (made after a kept table was captured)
        // would read as id 1 and take that record's place when loaded: its word names
        // no record instead, and loading makes it 1 again.
        for (WGraphicObject *child : m_annotations->GetChildren())
            if (child->GetAttributes() == ANNOT_ANCHORED &&
                std::find(recorded.begin(), recorded.end(), child) == recorded.end())
                SetWordQuietly(child, m_anchorCount + 1);
        ar << static_cast<DWORD>(m_anchorCount);
        for (uint32_t i = 0; i < m_anchorCount; ++i) {
            const MapAnchor &a = m_anchors[i];
            ar << static_cast<LONG>(a.id) << a.x1 << a.y1 << a.x2 << a.y2;
        }
        WithLoadingPhases(ar, [&] { ar.WriteObject(m_annotations); });
        m_doc->m_undo->RemoveAll();
    } else {
        // Everything is read before the document changes: a damaged archive leaves the
        // frame, selection, table and history as they were.
        std::vector<MapAnchor> table = ReadAnchorTable(ar);
        WGraphicFrame *frame = nullptr;
        try {
            WithLoadingPhases(ar, [&] {
                frame = static_cast<WGraphicFrame *>(ar.ReadObject(RUNTIME_CLASS(WGraphicFrame)));
            });
        } catch (...) {
            // Read whole, then refused with what follows it: nothing else holds it.
            if (frame != nullptr) {
                frame->AddRef();
                frame->Release();
            }
            throw;
        }
        if (frame == nullptr) AfxThrowArchiveException(CArchiveException::badClass);
        frame->AddRef();  // loading leaves the count at 0: this is the document's link

        m_doc->UpdateAllViews(nullptr, AnnotHintValue(WNOTIFY_CHANGED, WHINT_EXISTENCE), m_doc);
        m_doc->m_undo->RemoveAll();
        m_annotationSel->SelectObject(nullptr, nullptr, 0);
        WGraphicFrame *old = m_annotations;
        m_annotations = frame;
        old->RemoveDependent(m_docPart);
        old->Release();
        frame->SetUndoList(m_doc->m_undo);
        frame->AddDependent(m_docPart, 1);
        m_annotationSel->SetRoot(frame);

        FreeMapAnchors();
        if (!table.empty()) {
            m_anchors = new MapAnchor[table.size()];
            for (size_t i = 0; i < table.size(); ++i) m_anchors[i] = table[i];
            m_anchorCount = static_cast<uint32_t>(table.size());
        }
    }

    // Relink: an object whose word names a record gets it; every non-zero word reads 1
    // again, so that a word naming no record follows the map too instead of neither.
    for (WGraphicObject *child : m_annotations->GetChildren()) {
        const DWORD word = child->GetAttributes();
        if (word == ANNOT_FREE) continue;
        for (uint32_t i = 0; i < m_anchorCount; ++i) {
            if (static_cast<DWORD>(m_anchors[i].id) == word && m_anchors[i].object == nullptr) {
                m_anchors[i].object = child;
                break;
            }
        }
        if (word != ANNOT_ANCHORED) SetWordQuietly(child, ANNOT_ANCHORED);
    }

    // The flag keeps the table past this one save: the next save frees it again, so
    // that saves after the objects moved capture anew.
    if (ar.IsStoring()) {
        if (m_keepAnchorTable)
            m_keepAnchorTable = FALSE;
        else
            FreeMapAnchors();
    }
}
