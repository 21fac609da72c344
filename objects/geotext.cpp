// Text geometries, the text environment of the module, the character editor and the
// text page of text shapes.
#include "objects/geotext.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "classlib/core/clscore.h"
#include "fills/fills.h"
#include "text/textengine.h"
#include "objects/wgeopoly.h"
#include "objects/wgraphictext.h"
#include "objects/wpagekit.h"
#include "objects/wpickrect.h"

namespace {

// The one environment every text object here is created in. It stays null until
// InitTextEnvironment runs, and CreateTextAt, Serialize and the style brackets each test for that.
TextEnvironment *g_environment = nullptr;
// True only when CreateTextEnvironment made the environment here, so that ExitTextEnvironment
// leaves a borrowed one alone.
bool g_ownEnvironment = false;
int32_t g_pageSizeUnit = 0;

// The first archive failure met inside an engine callback: the engine is not unwound
// through, the exception is raised again once it has returned.
int g_archiveFailure = 0;

// Clears the stored cause before throwing, because ArchiveCallback refuses every call while one is
// set and the next archive would otherwise fail at once. Call it after each engine call that was
// given ArchiveCallback.
void RaisePendingArchiveFailure() {
    const int cause = g_archiveFailure;
    g_archiveFailure = 0;
    if (cause != 0) AfxThrowArchiveException(cause);
}

const int kShiftFlag = 0x4;
const int kControlFlag = 0x8;

// Handles the engine took over while an archive is loaded inside the brackets: shapes
// meeting one of them again refuse the archive instead of owning it a second time.
bool g_loadingBracket = false;
// Handles whose claim succeeded since the last UnclaimAll. The pointers are kept to release the
// claims, not to own the handles.
std::vector<const void *> g_claimed;

void UnclaimAll() {
    for (const void *handle : g_claimed) UnclaimLoadedObject(handle);
    g_claimed.clear();
}

// Tells a new object from a back reference by the count of live handles. With 5 alive before the
// read, 6 afterwards means the archive built a new handle, which is claimed inside a loading
// bracket; still 5 means an existing one was met, and a copy is handed out instead. A null object
// passes through as null.
template <typename Handle>
int ReadHandle(CArchive &ar, void *buffer, const CRuntimeClass *cls) {
    // A handle met again (a back reference) stays with its first owner; the engine
    // gets a copy, so that no handle ends up with two owners.
    const int before = Handle::LiveHandles();
    // Has to come after the count is taken. An exception from here passes to ArchiveCallback,
    // which catches it before it can reach the engine.
    CObject *object = ar.ReadObject(cls);
    auto *handle = static_cast<Handle *>(object);
    if (handle != nullptr && Handle::LiveHandles() == before) {
        handle = Handle::ConstructCopy(nullptr, handle);
    } else if (handle != nullptr && g_loadingBracket && ClaimLoadedObject(handle)) {
        g_claimed.push_back(handle);
    }
    *static_cast<Handle **>(buffer) = handle;
    return 1;
}

WTransform2D FromMatrix(const AffineMatrix &m) { return WTransform2D(m.a, m.b, m.tx, m.c, m.d, m.ty); }

// The character-shaping steps the editor needs, composed from the engine's operations.
bool TextPositionFromRect(TextObject *text, const RECT &r) {
    // The test insists on these outputs; only its result, whether a character is met in the
    // rectangle, matters here.
    int bullet = 0, marked = 0;
    return TestShapingMarkAt(text, r.left, r.top, r.right, r.bottom, &bullet, &marked);
}

// Mode 0 starts a new marking: if the character met is not marked yet, the old marks go first,
// while a click on a marked one keeps the whole group so that it can be dragged. Any other mode
// leaves the existing marks and adds to or changes them. The mode is used only here and is not
// passed on to the engine.
int MarkTextInRect(TextObject *text, CGIContext *ctx, const RECT &r, int mode) {
    int bullet = 0, marked = 0;
    if (mode == 0 && TestShapingMarkAt(text, r.left, r.top, r.right, r.bottom, &bullet, &marked) && !marked)
        ClearShapingMarks(text, ctx, 1, 1);  // a new marking starts on an unmarked character
    return PickShapingMark(text, ctx, r.left, r.top, r.right, r.bottom, 0, &bullet, &marked) ? 1 : 0;
}

// Sets a drawing mode for the length of a block and puts the previous one back on every way out.
// Without a context or a device context it does nothing.
class RopScope {
public:
    RopScope(CGIContext *ctx, int rop) : m_dc(ctx != nullptr ? ctx->hdc : nullptr), m_old(0) {
        if (m_dc != nullptr) m_old = ::SetROP2(m_dc, rop);
    }
    ~RopScope() {
        if (m_dc != nullptr) ::SetROP2(m_dc, m_old);
    }

private:
    HDC m_dc;
    int m_old;
};

}  // namespace

// ---- environment ----

void WGeoText::InitTextEnvironment(TextEnvironment *environment) {
    // Runs on every call, even when an environment is already set, just as ExitTextEnvironment
    // calls EndClass before its own early return.
    WGraphicText::StartClass();
    if (g_environment != nullptr) return;
    if (environment != nullptr) {
        g_environment = environment;
        g_ownEnvironment = false;
        return;
    }
    TextClientDescriptor client;
    // Fields not set below reach the engine as zero.
    std::memset(&client, 0, sizeof client);
    client.version = 4;
    client.callback = &WGeoText::ClientCallback;
    g_environment = CreateTextEnvironment(&client);
    g_ownEnvironment = g_environment != nullptr;
}

void WGeoText::ExitTextEnvironment() {
    WGraphicText::EndClass();
    if (!g_ownEnvironment) return;
    DestroyTextEnvironment(g_environment);
    g_environment = nullptr;
    g_ownEnvironment = false;
}

TextEnvironment *WGeoText::GetTextEnvironment() { return g_environment; }

int32_t WGeoText::GetPageSizeUnit() { return g_pageSizeUnit; }
void WGeoText::SetPageSizeUnit(int32_t unit) { g_pageSizeUnit = unit; }

// Messages other than TEXT_CLIENT_MESSAGE are answered with 1, requests this client does not know
// with 0. The answer to a known request goes into the first word of data, which may be null.
int WGeoText::ClientCallback(void *, uint32_t message, uint32_t code, int32_t *data) {
    if (message != TEXT_CLIENT_MESSAGE) return 1;
    switch (code) {
        case TEXT_ASK_DRAW_FRAME:
            // The engine's block for this request is two words: the answer is the first.
            if (data != nullptr) data[0] = 1;
            return 1;
        case TEXT_ASK_STOP_DRAWING: {
            if (data != nullptr) {
                MSG msg;
                // Asks the engine to stop only while the mouse is captured and a further move is
                // already waiting, so a drag skips drawing that is out of date. PM_NOREMOVE leaves
                // the move in the queue for the normal message loop.
                data[0] = ::GetCapture() != nullptr &&
                          ::PeekMessageA(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE | PM_NOYIELD);
            }
            return 1;
        }
        default:
            return 0;
    }
}

// Called by the engine for each item, with 1 for success and 0 for failure. Fills and outlines
// travel as archive objects, buffer then pointing to a handle pointer; everything else is raw
// bytes. No archive exception leaves this function: its cause is stored for
// RaisePendingArchiveFailure.
int WGeoText::ArchiveCallback(void *stream, void *buffer, int32_t size, int type) {
    auto &ar = *static_cast<CArchive *>(stream);
    // After a first failure the stream position can no longer be relied on, so nothing more is
    // read or written and the first cause is kept.
    if (g_archiveFailure != 0) return 0;
    try {
        if (ar.IsStoring()) {
            if (type == TEXT_STREAM_FILL)
                ar.WriteObject(*static_cast<WFillHandle **>(buffer));
            else if (type == TEXT_STREAM_OUTLINE)
                ar.WriteObject(*static_cast<WOutlineHandle **>(buffer));
            else if (size > 0)
                ar.Write(buffer, static_cast<UINT>(size));
            return 1;
        }
        if (type == TEXT_STREAM_FILL) return ReadHandle<WFillHandle>(ar, buffer, RUNTIME_CLASS(WFillHandle));
        if (type == TEXT_STREAM_OUTLINE) return ReadHandle<WOutlineHandle>(ar, buffer, RUNTIME_CLASS(WOutlineHandle));
        // A negative size would turn into a huge UINT in the read below, so it is refused; zero
        // bytes succeed without touching the archive.
        if (size < 0) return 0;
        if (size == 0) return 1;
        // A short read counts as failure but stores no cause, so the caller has to judge the
        // engine's own result as well.
        return ar.Read(buffer, static_cast<UINT>(size)) == static_cast<UINT>(size) ? 1 : 0;
    } catch (CArchiveException &e) {
        // A cause of 0 would look like no failure at all, so the generic one takes its place.
        g_archiveFailure = e.m_cause != 0 ? e.m_cause : CArchiveException::genericException;
    } catch (CException &) {
        g_archiveFailure = CArchiveException::genericException;
    }
    // Gives the engine a null handle rather than whatever the buffer held before the failed read.
    if (type == TEXT_STREAM_FILL || type == TEXT_STREAM_OUTLINE) *static_cast<void **>(buffer) = nullptr;
    return 0;
}

namespace {

// The text styles' step of the archive brackets, with the engine's loading or saving call.
template <typename Load, typename Save>
void ArchiveStyles(CArchive &ar, Load load, Save save) {
    // Without an environment no style bytes are read or written, so an archive has to be loaded
    // under the same condition as it was stored.
    if (g_environment == nullptr) return;
    int32_t count = 0;
    if (ar.IsLoading())
        load(g_environment, &ar, &WGeoText::ArchiveCallback, &count);
    else
        save(g_environment, &ar, &WGeoText::ArchiveCallback, &count);
    RaisePendingArchiveFailure();
}

}  // namespace

void WGeoText::BeginArchive(CArchive &ar) {
    // Releases claims left by an earlier load that ended in an exception before reaching
    // EndArchive.
    UnclaimAll();
    g_loadingBracket = ar.IsLoading() != FALSE;
    ArchiveStyles(ar, BeginTextStyleLoad, BeginTextStyleSave);
}

void WGeoText::EndArchive(CArchive &ar) {
    // The styles come last: what they read has no later reader to meet.
    UnclaimAll();
    // Reset before the styles are read, since that step may throw; handles read with the styles
    // are therefore not claimed.
    g_loadingBracket = false;
    ArchiveStyles(ar, ReadTextStyles, WriteTextStyles);
}

// ---- construction ----

IMPLEMENT_SERIAL(WGeoText, WGeoShape, 0x80000001)

WGeoText::WGeoText() : m_text(nullptr) { CreateTextAt(POINT{0, 0}); }

// The copy gets its own text object. If the source was being edited, the copied text carries the
// edit mode without having an editor, so it is taken out of that mode.
WGeoText::WGeoText(const WGeoText &other) : WGeoShape(other), m_text(nullptr) {
    if (other.m_text == nullptr) return;
    m_text = CopyTextObject(other.m_text, 1);
    if (m_text != nullptr && GetTextEditMode(m_text) != 0) LeaveTextEditMode(m_text, nullptr, nullptr);
}

WGeoText::~WGeoText() {
    AttachEditor(nullptr);  // the editor still works on the text object
    if (m_text != nullptr) DestroyTextObject(m_text);
}

// The old text object is gone even when creation fails; m_text is then null and the result FALSE.
BOOL WGeoText::CreateTextAt(POINT point) {
    if (m_text != nullptr) DestroyTextObject(m_text);
    m_text = nullptr;
    if (g_environment == nullptr) return FALSE;
    WTransform2D t;
    t.Translate(point.x, point.y);
    TextFlowFrame format;
    std::memset(&format, 0, sizeof format);
    format.flowFlags = FLOW_RECTANGULAR;
    // Frame 1 carries the placement: FormatIndex, PlacementTransform and SetPlacementTransform all
    // look it up by this id.
    format.frameId = 1;
    format.placement = AffineMatrix{t.a, t.b, t.tx, t.c, t.d, t.ty};
    m_text = CreateTextObject(g_environment, &format, 0, 1);
    return m_text != nullptr;
}

void WGeoText::ConstructWithText(POINT point, const CString &text) {
    m_bounds = RECT{point.x, point.y, point.x, point.y};
    CreateTextAt(point);
    if (m_text == nullptr) return;
    const char *chars = static_cast<LPCSTR>(text);
    const size_t n = std::strlen(chars);
    std::vector<uint16_t> codes(n + 1, 0);
    // Goes through uint8_t so that characters above 0x7F are not sign-extended: byte 0xE4 becomes
    // 0x00E4, not 0xFFE4. The extra element of the vector stays 0 and ends the text.
    for (size_t i = 0; i < n; ++i) codes[i] = static_cast<uint8_t>(chars[i]);
    InsertTextCodes(m_text, codes.data());
}

// The editor is detached first because its destructor still calls into the current text object.
// Null is accepted and leaves the geometry without a text.
void WGeoText::TakeTextObject(TextObject *text) {
    AttachEditor(nullptr);
    if (m_text != nullptr) DestroyTextObject(m_text);
    m_text = text;
}

WGeoShape *WGeoText::Clone() const { return new WGeoText(*this); }

// ---- format 1 and the geometry interface ----

int32_t WGeoText::FormatIndex() const { return m_text != nullptr ? FindTextFrameIndex(m_text, 1) : 0; }

// A missing text object counts as empty. Two paragraphs without characters do not, since the
// paragraph break is content.
BOOL WGeoText::IsEmptyText() const {
    return m_text == nullptr || (m_text->paragraphs.count == 1 && GetTextCharCount(m_text, 0) == 0);
}

WTransform2D WGeoText::PlacementTransform() const {
    TextFlowFrame format;
    if (m_text == nullptr || !GetTextFrameById(m_text, 1, &format)) return WTransform2D();
    return FromMatrix(format.placement);
}

void WGeoText::SetPlacementTransform(const WTransform2D &t) {
    TextFlowFrame format;
    // Reads the whole frame first so that only the placement changes and the other fields are
    // written back as they were.
    if (m_text == nullptr || !GetTextFrameById(m_text, 1, &format)) return;
    format.placement = AffineMatrix{t.a, t.b, t.tx, t.c, t.d, t.ty};
    SetTextFrameById(m_text, 1, &format, 0);
}

void WGeoText::GetBounds(RECT *rect) const {
    if (rect == nullptr) return;
    RECT extent = {0, 0, 0, 0};
    if (m_text != nullptr)
        GetTextRunAttributes(m_text, FormatIndex(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, &extent, 0);
    POINT corners[2] = {{extent.left, extent.top}, {extent.right, extent.bottom}};
    // Transforms just the top left and bottom right corners. An extent of (0, 0) to (100, 20)
    // moved by (5, 7) gives (5, 7) to (105, 27); without a text object the extent is a single
    // point.
    PlacementTransform().TransformPoints(corners, 2);
    *rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

BOOL WGeoText::GetTransform(WTransform2D *out) const {
    if (out != nullptr) *out = PlacementTransform();
    return TRUE;
}

void WGeoText::Offset(int32_t dx, int32_t dy) {
    WTransform2D t = PlacementTransform();
    t.Translate(dx, dy);
    SetPlacementTransform(t);
}

void WGeoText::Transform(const WTransform2D &other) {
    WTransform2D t = PlacementTransform();
    t.Multiply(other);
    SetPlacementTransform(t);
}

// Returns a new path that the caller has to delete, as FitToGeometry does. When the engine
// supplies no outline, the path is a single start point at the corner of the bounds.
WGeoPath *WGeoText::BuildPath() {
    int32_t count = 0;
    POINT *points = nullptr;
    uint8_t *nodes = nullptr;
    if (m_text != nullptr) GetTextPathPlacement(m_text, &count, &points, &nodes, nullptr, nullptr, 1, 0, 0);
    auto *path = new WGeoPath(10);
    const bool placed = count > 0 && points != nullptr && nodes != nullptr;
    if (placed) {
        path->SetPoints(points, nodes, count);
    } else {
        RECT bounds;
        GetBounds(&bounds);
        path->MoveTo(bounds.left, bounds.top);
    }
    // The arrays were allocated by the engine and belong to this function; free accepts null when
    // nothing was returned.
    std::free(points);
    std::free(nodes);
    // Outline points come without the placement, so it is applied here. The fallback point comes
    // from GetBounds, which has applied it already, and must not be moved twice.
    if (placed) path->Transform(PlacementTransform());
    return path;
}

void WGeoText::BeginEdit() { AttachEditor(new WGeoTextEditor(this)); }

BOOL WGeoText::GetTextFormat(TextFormatRecord *record) {
    if (m_text == nullptr || record == nullptr) return FALSE;
    const int32_t index = FormatIndex();
    // The same index as start and end limits the request to format 1.
    return GetTextRangeFormat(m_text, record, 1, index, index, 0);
}

BOOL WGeoText::ApplyTextFormat(const TextFormatRecord *record) {
    if (m_text == nullptr || record == nullptr) return FALSE;
    const int32_t index = FormatIndex();
    return ApplyTextFormatToRange(m_text, record, 1, index, index);
}

// ---- text on a path ----

int32_t WGeoText::GeometryKind(const WGeoShape *geometry) {
    if (geometry != nullptr && geometry->IsKindOf(RUNTIME_CLASS(WGeoRect))) return TEXT_PATH_RECTANGLE;
    if (geometry != nullptr && geometry->IsKindOf(RUNTIME_CLASS(WGeoEllipse))) return TEXT_PATH_ELLIPSE;
    return TEXT_PATH_OPEN;
}

BOOL WGeoText::FitToPath(const WGeoPath *path, const TextPathHeader *placement, int32_t kind, int32_t closed) {
    if (path == nullptr || m_text == nullptr) return FALSE;
    return FitTextToPath(m_text, path->GetPoints(), path->GetNodes(), path->GetCount(), kind, placement, closed) != 0;
}

BOOL WGeoText::AttachToPath(const WGeoPath *path, int32_t kind, int32_t closed) {
    if (path == nullptr || m_text == nullptr) return FALSE;
    return SetTextPath(m_text, path->GetPoints(), path->GetNodes(), path->GetCount(), kind, closed) != 0;
}

// Works on a temporary path built from the geometry and deleted before returning. Only an ellipse
// is passed as closed; a rectangle is told apart by its kind alone.
BOOL WGeoText::FitToGeometry(WGeoShape *geometry, const TextPathHeader *placement) {
    WGeoPath *path = geometry != nullptr ? geometry->BuildPath() : nullptr;
    if (path == nullptr) return FALSE;
    const int32_t kind = GeometryKind(geometry);
    const BOOL result = FitToPath(path, placement, kind, kind == TEXT_PATH_ELLIPSE ? 1 : 0);
    delete path;
    return result;
}

BOOL WGeoText::AttachToGeometry(WGeoShape *geometry) {
    WGeoPath *path = geometry != nullptr ? geometry->BuildPath() : nullptr;
    if (path == nullptr) return FALSE;
    const int32_t kind = GeometryKind(geometry);
    const BOOL result = AttachToPath(path, kind, kind == TEXT_PATH_ELLIPSE ? 1 : 0);
    delete path;
    return result;
}

// Works only on a text that already has a path. Kind and closed flag are not passed, just new
// points.
BOOL WGeoText::UpdatePathPoints(const WGeoPath *path) {
    if (path == nullptr || m_text == nullptr || !HasTextPath(m_text)) return FALSE;
    return SetTextPathPoints(m_text, path->GetPoints(), path->GetNodes(), path->GetCount()) != 0;
}

// ---- archive ----

void WGeoText::Serialize(CArchive &ar) {
    WGeoShape::Serialize(ar);
    int32_t count = 0;
    if (ar.IsStoring()) {
        if (m_text == nullptr) AfxThrowArchiveException(CArchiveException::genericException);
        const int ok = SerializeTextObject(m_text, &ar, &WGeoText::ArchiveCallback, &count, 0);
        // Raised before the engine's result is looked at, so the caller sees the archive's own
        // cause instead of the generic one.
        RaisePendingArchiveFailure();
        if (!ok) AfxThrowArchiveException(CArchiveException::genericException);
        return;
    }
    AttachEditor(nullptr);
    if (m_text != nullptr) DestroyTextObject(m_text);
    // Cleared at once because the next steps may throw, and the destructor would otherwise destroy
    // the same text again.
    m_text = nullptr;
    if (g_environment == nullptr) AfxThrowArchiveException(CArchiveException::genericException);
    m_text = ReadTextObject(g_environment, &ar, &WGeoText::ArchiveCallback, &count, 0);
    RaisePendingArchiveFailure();
    // A text the engine could not read whole would leave the archive out of step.
    if (m_text == nullptr || !m_text->valid) {
        // Leaves the object with an empty text even though the load is refused. A text that was
        // read but is not valid stays in m_text and is destroyed with the geometry.
        if (m_text == nullptr) CreateTextAt(POINT{0, 0});
        AfxThrowArchiveException(CArchiveException::badIndex);
    }
}

// ---- pages: the page kit's ----

IMPLEMENT_KIT_PAGES(WGeoText)

// ---- editor ----

WGeoTextEditor::WGeoTextEditor(WGeoText *text) : m_geometry(text), m_moving(0), m_offset{0, 0} {
    if (m_geometry != nullptr && m_geometry->GetTextObject() != nullptr)
        SetTextEditMode(m_geometry->GetTextObject(), 3, m_geometry->FormatIndex(), nullptr, 0, 0, 0);
}

WGeoTextEditor::~WGeoTextEditor() {
    if (m_geometry != nullptr && m_geometry->GetTextObject() != nullptr)
        LeaveTextEditMode(m_geometry->GetTextObject(), nullptr, nullptr);
}

BOOL WGeoTextEditor::OnButtonDown(CGIContext *ctx, UINT flags, int32_t x, int32_t y) {
    TextObject *text = m_geometry->GetTextObject();
    if (text == nullptr) return FALSE;
    RECT rect;
    MakePickRect(ctx, x, y, &rect, kHitDistance);
    int mode = 0;
    // Shift or Control extends the marking: flags of 0x5, left button with Shift, leave 0x4 after
    // the mask and select mode 2. A plain click that meets no character clears all marks.
    if (flags & (kShiftFlag | kControlFlag)) {
        mode = 2;
    } else if (!TextPositionFromRect(text, rect)) {
        ClearShapingMarks(text, ctx, 1, 1);
    }
    const int result = MarkTextInRect(text, ctx, rect, mode);
    Refresh();
    return result;
}

BOOL WGeoTextEditor::OnButtonUp(CGIContext *) {
    // m_moving is set only by DragMove, so a click without a drag has nothing to end.
    if (!m_moving) return FALSE;
    EndTextInteraction(m_geometry->GetTextObject(), 1);
    m_moving = 0;
    return TRUE;
}

BOOL WGeoTextEditor::OnKeyDown(CGIContext *ctx, UINT key, UINT repeat, UINT) {
    // A held key reports several presses at once: a repeat of 3 moves by 30.
    const int32_t step = static_cast<int32_t>(repeat) * kNudgeStep;
    // The drag starts at (0, 0) and DragMove expects the total distance, so steps add up while
    // keys stay down: two single presses of the right arrow pass 10, then 20. After OnKeyUp has
    // ended the drag, counting starts again at 0.
    POINT p = m_moving ? m_offset : POINT{0, 0};
    switch (key) {
        case VK_LEFT: p.x -= step; break;
        case VK_UP: p.y -= step; break;
        case VK_RIGHT: p.x += step; break;
        case VK_DOWN: p.y += step; break;
        default: return FALSE;
    }
    DragMove(ctx, 0, 0, p.x, p.y);
    m_offset = p;
    return TRUE;
}

BOOL WGeoTextEditor::OnKeyUp(CGIContext *, UINT, UINT, UINT) {
    if (!m_moving) return FALSE;
    EndTextInteraction(m_geometry->GetTextObject(), 1);
    m_moving = 0;
    return TRUE;
}

// Marks the characters in the rectangle, then reports whether the rectangle meets one.
BOOL WGeoTextEditor::SelectInRect(CGIContext *ctx, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    TextObject *text = m_geometry->GetTextObject();
    if (text == nullptr) return FALSE;
    MarkShapingCharsInRect(text, ctx, left, top, right, bottom);
    return TextPositionFromRect(text, RECT{left, top, right, bottom});
}

void WGeoTextEditor::DrawMarks(CGIContext *ctx) {
    TextObject *text = m_geometry->GetTextObject();
    if (text == nullptr) return;
    // With R2_NOTXORPEN, drawing the same lines a second time restores the pixels, so one routine
    // both shows and removes the marks.
    RopScope rop(ctx, R2_NOTXORPEN);
    RedrawTextLines(text, ctx, m_geometry->FormatIndex());
}

BOOL WGeoTextEditor::CanMarquee() { return TRUE; }

BOOL WGeoTextEditor::DragMove(CGIContext *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    TextObject *text = m_geometry->GetTextObject();
    if (text == nullptr) return FALSE;
    // The first call starts the drag at (x0, y0); later calls use only the end point until
    // OnButtonUp or OnKeyUp resets m_moving.
    if (!m_moving) {
        BeginShapingDrag(text, x0, y0);
        m_moving = 1;
    }
    RopScope rop(ctx, R2_NOTXORPEN);
    TrackShapingDrag(text, ctx, x1, y1, 0, 1);
    return TRUE;
}
