// Graphic text: a text shape that can follow the path of another object.
#include "objects/wgraphictext.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include "classlib/core/clscore.h"
#include "fills/fills.h"
#include "text/textengine.h"

namespace {

// Implements a text shape that can follow the outline of another graphic object. FitToPath or
// Serialize sets the link m_pathObject and registers the text as a dependent, and OnUpdate then
// turns that object's notices into shifts, point updates or refits. Two flags break the loops this
// creates: m_movingPath while the text moves its path object, m_askingPath while it asks for that
// object's bounds. Loading runs from BeginTextObjectLoading through the Serialize calls to
// FinishTextObjectLoading, which share the lists below; bounds stay uncomputed until the last
// step. Each link change is saved for undo as a bare pointer, and SwapMember keeps the
// registration in step with it.
BOOL g_hitOnBounds = FALSE;
// Texts loaded since loading began, oldest first; their bounds wait for the styles.
CPtrList *g_loading = nullptr;

// While the loading brackets are open a text holds (one count) the object it follows,
// unless that is a text still being read, which its own reader takes: an object only
// texts name goes with them when the load is refused. The brackets' end gives back the
// holds on objects something else took, so a load leaves the counts its links made; an
// object nothing else took stays held by its text until the text goes.
typedef std::pair<const WGraphicText *, WGraphicObject *> Hold;
// True only between the brackets of a loading archive; a text read outside them follows its object
// without holding it.
bool g_holding = false;
std::vector<Hold> g_holds;
// Used as a stack, because reading a text's path object can start the Serialize of another text
// inside the first.
std::vector<const WGraphicText *> g_reading;  // texts whose Serialize runs

// Drops each hold whose object has another count and keeps the rest. If two texts hold an object
// nothing else took, the first hold is released at count 2 and the second stays at count 1, so the
// object survives.
void GiveBackHolds() {
    std::vector<Hold> holds, kept;
    // The list is emptied into a local first, so nothing that Release sets off can change the
    // vector being walked.
    holds.swap(g_holds);
    for (const Hold &hold : holds) {
        if (hold.second->GetRefCount() > 1)
            hold.second->Release();
        else
            kept.push_back(hold);
    }
    g_holds.insert(g_holds.end(), kept.begin(), kept.end());
}

// Sums in 64 bits because two LONG edges can exceed 32: 2,000,000,000 twice gives 4,000,000,000
// before the halving. The division truncates toward zero, so edges -3 and 0 give -1.
POINT Centre(const RECT &b) {
    return POINT{static_cast<LONG>((static_cast<int64_t>(b.left) + b.right) / 2),
                 static_cast<LONG>((static_cast<int64_t>(b.top) + b.bottom) / 2)};
}

void BeginLoadingHook(CArchive &ar) { WGraphicText::BeginTextObjectLoading(ar); }
void FinishLoadingHook(CArchive &ar) { WGraphicText::FinishTextObjectLoading(ar); }

// The class check must precede the cast, since the selection passes plain graphic objects. A null
// path is refused later, by FitToPath.
BOOL FitHook(WGraphicObject *text, WGraphicObject *path, const int32_t *options) {
    if (text == nullptr || !text->IsKindOf(RUNTIME_CLASS(WGraphicText))) return FALSE;
    return static_cast<WGraphicText *>(text)->FitToPath(path, reinterpret_cast<const TextPathHeader *>(options));
}

// Everything outside the arguments is zeroed, so only the groups named in the mask carry a value:
// bit 1 goes with the fill, bit 2 with the outline. The caller deletes the record.
TextFormatRecord *NewFormatRecord(uint32_t mask, WFillHandle *fill, WOutlineHandle *outline) {
    auto *record = new TextFormatRecord;
    std::memset(record, 0, sizeof *record);
    record->groupMask = mask;
    record->fill = fill;
    record->outline = outline;
    return record;
}

// The box of the path a text follows. A text that is itself a path object reports the
// union with its own path object, whose moves would look like a resize here.
RECT FollowedPathBounds(WGraphicObject *path) {
    if (path->IsKindOf(RUNTIME_CLASS(WGraphicText))) return static_cast<WGraphicText *>(path)->WGraphicShape::GetBounds();
    return path->GetBounds();
}

}  // namespace

// FitHook reinterprets the option words as this header, so a field added to the header has to stop
// the build here.
static_assert(sizeof(TextPathHeader) == 8 * sizeof(int32_t), "the selection's placement is eight words");

IMPLEMENT_SERIAL(WGraphicText, WGraphicShape, VERSIONABLE_SCHEMA | 1)

// ---- class state ----

void WGraphicText::StartClass() {
    // Serialize creates the list too when it is missing, so an existing one is kept with its
    // entries.
    if (g_loading == nullptr) g_loading = new CPtrList(10);
    // Static, because the hooks are handed over by address and must outlive this call.
    static const WTextObjectHooks hooks = {&BeginLoadingHook, &FinishLoadingHook, RUNTIME_CLASS(WGraphicText),
                                           &FitHook};
    SetTextObjectHooks(&hooks);
}

void WGraphicText::EndClass() {
    SetTextObjectHooks(nullptr);
    delete g_loading;
    // IsLoading, LoadingPosition and the destructor take a null list to mean that nothing is
    // loading.
    g_loading = nullptr;
}

void WGraphicText::SetHitOnBounds(BOOL on) { g_hitOnBounds = on; }
BOOL WGraphicText::GetHitOnBounds() { return g_hitOnBounds; }

BOOL WGraphicText::IsLoading(const WGraphicText *text) {
    return g_loading != nullptr && g_loading->Find(const_cast<WGraphicText *>(text)) != nullptr;
}

// Zero-based and oldest first: the third text read gives 2. A text that is not waiting, or a
// missing list, gives -1.
int WGraphicText::LoadingPosition(const WGraphicText *text) {
    if (g_loading == nullptr) return -1;
    int i = 0;
    for (POSITION pos = g_loading->GetHeadPosition(); pos != nullptr; ++i)
        if (g_loading->GetNext(pos) == text) return i;
    return -1;
}

// Clears what an earlier load may have left before the new one starts. Holding is switched off
// when the archive is storing.
void WGraphicText::BeginTextObjectLoading(CArchive &ar) {
    if (g_loading != nullptr) g_loading->RemoveAll();
    GiveBackHolds();
    g_holding = ar.IsLoading() != FALSE;
    WGeoText::BeginArchive(ar);
}

void WGraphicText::FinishTextObjectLoading(CArchive &ar) {
    // The bounds wait for the styles; they are computed whatever the styles' read gave.
    struct Flush {
        // The work sits in a destructor so that it runs after EndArchive, even when that throws. A
        // storing archive leaves the lists alone.
        bool loading;
        ~Flush() {
            if (!loading) return;
            GiveBackHolds();
            g_holding = false;
            if (g_loading == nullptr) return;
            while (!g_loading->IsEmpty()) {
                // The text must leave the list before its bounds are computed, because
                // RecalcBounds returns at once for a text still listed.
                auto *text = static_cast<WGraphicText *>(g_loading->RemoveHead());
                text->RecalcBounds();
            }
        }
    } flush{ar.IsLoading() != FALSE};
    WGeoText::EndArchive(ar);
}

// ---- construction ----

WGraphicText::WGraphicText() : m_pathObject(nullptr), m_movingPath(0), m_corner{0, 0}, m_size{0, 0}, m_editing(0), m_askingPath(0) {
    InitFillAndOutline(nullptr, nullptr);
}

WGraphicText::WGraphicText(WGeoText *geometry)
    : m_pathObject(nullptr), m_movingPath(0), m_corner{0, 0}, m_size{0, 0}, m_editing(0), m_askingPath(0) {
    ConstructWithGeometry(geometry, 1, nullptr, nullptr);
    InitFillAndOutline(nullptr, nullptr);
}

// The copy does not follow the original's path object and is not its dependent. If the copied text
// still carries a path, its placement is committed, as DetachFromPath does.
WGraphicText::WGraphicText(const WGraphicText &other)
    : WGraphicShape(other), m_pathObject(nullptr), m_movingPath(0), m_corner{0, 0}, m_size{0, 0}, m_editing(0), m_askingPath(0) {
    WGeoText *geometry = GetTextGeometry();
    if (geometry != nullptr && geometry->GetTextObject() != nullptr && HasTextPath(geometry->GetTextObject()))
        CommitTextPathPlacement(geometry->GetTextObject(), 1);
}

WGraphicText::~WGraphicText() {
    // Comes before the hold is released below, because that release may destroy the path object.
    if (m_pathObject != nullptr) m_pathObject->RemoveDependent(this);
    // A load that failed destroys what it read: no entry may outlive its text.
    if (g_loading != nullptr)
        if (POSITION pos = g_loading->Find(this)) g_loading->RemoveAt(pos);
    for (auto it = g_holds.begin(); it != g_holds.end(); ++it) {
        if (it->first != this) continue;
        WGraphicObject *held = it->second;
        // The entry goes before the Release: destroying the held object can run this same
        // destructor for another text and change the vector. The iterator is dead after the erase,
        // hence the break.
        g_holds.erase(it);
        held->Release();  // destroys an object nothing else took
        break;
    }
}

WGraphicObject *WGraphicText::Clone() const { return new WGraphicText(*this); }

// Clears the link without RemoveDependent, so it suits only a text that follows nothing yet, as in
// the constructors.
void WGraphicText::InitFillAndOutline(WFillHandle *fill, WOutlineHandle *outline) {
    if (fill != nullptr) SetFill(fill);
    if (outline != nullptr) SetOutline(outline);
    m_pathObject = nullptr;
    m_movingPath = 0;
}

// Null when there is no geometry or when it is of another class.
WGeoText *WGraphicText::GetTextGeometry() const {
    WGeoShape *geometry = GetGeometry();
    return geometry != nullptr && geometry->IsKindOf(RUNTIME_CLASS(WGeoText)) ? static_cast<WGeoText *>(geometry)
                                                                               : nullptr;
}

// For a text on a path this is the middle of the joint box, since GetBounds includes the path
// object.
void WGraphicText::CentreReferencePoint() {
    const POINT c = Centre(GetBounds());
    SetReferencePoint(c.x, c.y);
}

void WGraphicText::RecalcBounds() {
    if (IsLoading(this)) return;
    WGraphicShape::RecalcBounds();
}

void WGraphicText::ApplyTextFormat(const TextFormatRecord *record) {
    // Saved before the geometry changes, so that undo gets the old state.
    SaveMember(WSHAPE_MEMBER_GEOMETRY);
    if (m_notify) NotifyDependents(WNOTIFY_CHANGING, WHINT_GENERAL, 0);
    if (WGeoText *geometry = GetTextGeometry()) geometry->ApplyTextFormat(record);
    RecalcBounds();
    if (m_notify) NotifyDependents(WNOTIFY_CHANGED, WHINT_GENERAL, 0);
}

// ---- text on a path ----

BOOL WGraphicText::IsFollowedBy(const WGraphicObject *object) const {
    // Bounded walk: a chain longer than the number of texts alive would be a cycle.
    std::unordered_set<const WGraphicObject *> seen;
    // Follows the links from the object until it meets this text, a non-text or the end. If A
    // follows B, fitting B to A walks A, then B, and is refused. The set ends a walk through a
    // cycle that does not include this text.
    while (object != nullptr) {
        if (object == this) return TRUE;
        if (!seen.insert(object).second || !object->IsKindOf(RUNTIME_CLASS(WGraphicText))) return FALSE;
        object = static_cast<const WGraphicText *>(object)->m_pathObject;
    }
    return FALSE;
}

BOOL WGraphicText::FitToPath(WGraphicObject *pathObject, const TextPathHeader *placement) {
    WGeoText *geometry = GetTextGeometry();
    if (pathObject == nullptr || geometry == nullptr || IsFollowedBy(pathObject)) return FALSE;
    // The old link ends first, with its own pair of notices. If the new fit then fails, the text
    // follows nothing.
    if (m_pathObject != nullptr) DetachFromPath(1);
    if (m_notify) NotifyDependents(WNOTIFY_CHANGING, WHINT_GENERAL, 0);
    SaveMember(WSHAPE_MEMBER_GEOMETRY);
    BOOL result = FALSE;
    // Shapes supply a copy of their geometry, other objects a copy of their path. An object that
    // gives no path leaves the result FALSE and the text unlinked.
    if (pathObject->IsKindOf(RUNTIME_CLASS(WGraphicShape))) {
        WGeoShape *copy = pathObject->CloneGeometry();
        result = geometry->FitToGeometry(copy, placement);
        delete copy;
    } else if (WGeoPath *path = pathObject->CopyPath()) {
        result = geometry->FitToPath(path, placement, TEXT_PATH_OPEN, 0);
        delete path;
    }
    if (result) {
        // Saved before the assignment, so undo brings back the former value, which is null here
        // because any old link was detached above.
        SaveMember(WTEXT_MEMBER_PATH_OBJECT);
        m_pathObject = pathObject;
        pathObject->AddDependent(this, 0);
    }
    RecalcBounds();
    CentreReferencePoint();
    if (m_notify) NotifyDependents(WNOTIFY_CHANGED, WHINT_GENERAL, 0);
    return result;
}

BOOL WGraphicText::DetachFromPath(int32_t commit) {
    if (m_notify) NotifyDependents(WNOTIFY_CHANGING, WHINT_GENERAL, 0);
    SaveMember(WSHAPE_MEMBER_GEOMETRY);
    WGeoText *geometry = GetTextGeometry();
    const int result = geometry != nullptr && geometry->GetTextObject() != nullptr
                           ? CommitTextPathPlacement(geometry->GetTextObject(), commit)
                           : 0;
    // Whatever the commit answers, a text that follows nothing observes nothing.
    if (m_pathObject != nullptr) m_pathObject->RemoveDependent(this);
    // The undo record keeps the old pointer; SwapMember registers the text as a dependent again
    // when it restores it.
    SaveMember(WTEXT_MEMBER_PATH_OBJECT);
    m_pathObject = nullptr;
    RecalcBounds();
    CentreReferencePoint();
    if (m_notify) NotifyDependents(WNOTIFY_CHANGED, WHINT_GENERAL, 0);
    return result;
}

// Compares the path with the one stored in the text, byte by byte: for 4 points, 4 POINTs and 4
// node bytes. Missing data counts as changed, which leads OnUpdate to a refit.
BOOL WGraphicText::PathUnchanged(const WGeoPath *path) const {
    WGeoText *geometry = GetTextGeometry();
    if (path == nullptr || geometry == nullptr || geometry->GetTextObject() == nullptr) return FALSE;
    const TextPathRecord *record = GetTextPathRecord(geometry->GetTextObject());
    if (record == nullptr || record->pointCount != path->GetCount() || record->points == nullptr ||
        record->nodeTypes == nullptr)
        return FALSE;
    const size_t n = static_cast<size_t>(path->GetCount());
    return std::memcmp(record->points, path->GetPoints(), n * sizeof(POINT)) == 0 &&
           std::memcmp(record->nodeTypes, path->GetNodes(), n) == 0;
}

void WGraphicText::OnUpdate(WObject *sender, int32_t code, int32_t hint) {
    // While the undo list is busy, a notice neither shifts nor refits the text.
    if (m_undoList != nullptr && m_undoList->IsBusy()) return;
    if (sender == nullptr || sender != m_pathObject) return;
    // Kept in a local because the refit below detaches first, which clears m_pathObject.
    WGraphicObject *path = m_pathObject;
    switch (code) {
        case WNOTIFY_CHANGING: {
            const RECT b = FollowedPathBounds(path);
            // The box before the change, against which the next CHANGED notice tells a move from a
            // resize.
            m_corner = POINT{b.left, b.top};
            m_size = SIZE{b.right - b.left, b.top - b.bottom};
            break;
        }
        case WNOTIFY_CHANGED: {
            const RECT b = FollowedPathBounds(path);
            const SIZE size = {b.right - b.left, b.top - b.bottom};
            const bool sameSize = size.cx == m_size.cx && size.cy == m_size.cy;
            // A move the text started itself counts as plain whatever the size, so Transform also
            // only updates the points.
            const bool plainMove = m_movingPath != 0 || (hint == WHINT_BOUNDS && sameSize);
            if (!m_movingPath && hint == WHINT_BOUNDS && sameSize) {
                const POINT corner = {b.left, b.top};
                // The shape's own OffsetBy is called because this class's version would move the
                // path object again. A box going from left 0, top 100 to left 30, top 90 at the
                // same size shifts the text by (30, -10).
                WGraphicShape::OffsetBy(corner.x - m_corner.x, corner.y - m_corner.y);
                // A further CHANGED notice without a CHANGING one then shifts only by the
                // remaining difference.
                m_corner = corner;
            }
            WGeoPath *copy = path->CopyPath();
            if (plainMove) {
                // The stored path points follow the move; the text is not fitted anew.
                if (copy != nullptr) GetTextGeometry()->UpdatePathPoints(copy);
            } else if (!PathUnchanged(copy)) {
                // Bounds notices that follow a move leave the path as the text has it.
                TextPathHeader header;
                std::memset(&header, 0, sizeof header);
                // The placement is read before FitToPath, whose detach commits it, and is passed
                // back so that the refit uses the same one.
                GetTextPathHeader(GetTextGeometry()->GetTextObject(), &header);
                FitToPath(path, &header);
            }
            delete copy;
            break;
        }
        case WNOTIFY_DESTROYED:
            DetachFromPath(1);
            break;
        default:
            break;
    }
}

void WGraphicText::OffsetBy(int32_t dx, int32_t dy) {
    // A text that is already moving its path object (a path object that contains the
    // text) moves only itself.
    if (m_pathObject != nullptr && !m_movingPath) {
        // The flag keeps OnUpdate from shifting the text on the path object's notice. Without it
        // an offset of 10 would move the text by 20: once there and once below.
        m_movingPath = 1;
        m_pathObject->OffsetBy(dx, dy);
        m_movingPath = 0;
    }
    WGraphicShape::OffsetBy(dx, dy);
}

BOOL WGraphicText::Transform(const WTransform2D &t) {
    if (m_pathObject != nullptr && !m_movingPath) {
        // Same guard as in OffsetBy. The result returned is the text's own, not the path object's.
        m_movingPath = 1;
        m_pathObject->Transform(t);
        m_movingPath = 0;
    }
    return WGraphicShape::Transform(t);
}

RECT WGraphicText::GetBounds() const {
    RECT b = WGraphicShape::GetBounds();
    if (m_pathObject == nullptr || m_askingPath) return b;
    m_askingPath = 1;  // a path object that asks this text back gets the shape's bounds
    const RECT p = m_pathObject->GetBounds();
    m_askingPath = 0;
    // With y up the union takes the larger top and the smaller bottom: text (0, 10, 50, 0) and
    // path (-5, 8, 40, -3) give (-5, 10, 50, -3).
    return RECT{std::min(b.left, p.left), std::max(b.top, p.top), std::max(b.right, p.right),
                std::min(b.bottom, p.bottom)};
}

BOOL WGraphicText::HitTestNear(POINT point, int32_t dx, int32_t dy) {
    if (g_hitOnBounds) {
        // This mode tests the text's own box without the path object and ignores dx and dy. The
        // min and max accept edges stored in either order.
        const RECT b = m_bounds;
        const LONG left = std::min(b.left, b.right), right = std::max(b.left, b.right);
        const LONG bottom = std::min(b.top, b.bottom), top = std::max(b.top, b.bottom);
        return point.x >= left && point.x <= right && point.y >= bottom && point.y <= top;
    }
    WFillHandle *fill = GetFill();
    const WGeoPath *path = GetPath();
    const bool filled = fill != nullptr && fill->GetType() != 0;
    if (filled && path != nullptr && path->IsPointInside(point.x, point.y)) return TRUE;
    WOutlineHandle *outline = GetOutline();
    const bool noOutline = outline == nullptr || outline->GetKind() == 1;
    if (noOutline && !filled) return FALSE;
    // The reach is the tolerance plus half the line width: width 10 and dx 3 reach 8 to each side,
    // so x 100 tests 92 to 108. A filled text without an outline gets 1 instead of the half width.
    const int64_t h = noOutline ? 1 : outline->GetWidth() / 2;
    const RECT r = {WRoundToInt32(static_cast<double>(point.x) - (dx + h)),
                    WRoundToInt32(static_cast<double>(point.y) + (dy + h)),
                    WRoundToInt32(static_cast<double>(point.x) + (dx + h)),
                    WRoundToInt32(static_cast<double>(point.y) - (dy + h))};
    return HitTestStroke(r);
}

// ---- attributes in the character format ----

namespace {

// One handle of the text's character format (its fill or outline), or null.
template <typename Handle>
Handle *FormatHandle(WGeoText *geometry, Handle *TextFormatRecord::*member) {
    if (geometry == nullptr) return nullptr;
    TextFormatRecord *record = NewFormatRecord(0, nullptr, nullptr);
    geometry->GetTextFormat(record);
    // Read out before the record goes; the getters rely on the handle outliving the record.
    Handle *handle = record->*member;
    delete record;
    return handle;
}

}  // namespace

WFillHandle *WGraphicText::GetFill() { return FormatHandle(GetTextGeometry(), &TextFormatRecord::fill); }

WOutlineHandle *WGraphicText::GetOutline() { return FormatHandle(GetTextGeometry(), &TextFormatRecord::outline); }

// The handle goes both to the shape and into the character format, since GetFill reads it back
// from the format. Mask 1 limits the change to the fill.
void WGraphicText::SetFill(WFillHandle *fill) {
    WGraphicShape::SetFill(fill);
    TextFormatRecord *record = NewFormatRecord(1, fill, nullptr);
    ApplyTextFormat(record);
    delete record;
}

void WGraphicText::SetOutline(WOutlineHandle *outline) {
    WGraphicShape::SetOutline(outline);
    // Mask 2 changes the outline alone and leaves the fill of the format as it is.
    TextFormatRecord *record = NewFormatRecord(2, nullptr, outline);
    ApplyTextFormat(record);
    delete record;
}

void WGraphicText::SetGeometry(const WGeoShape *geometry) {
    WGeoText *current = GetTextGeometry();
    // Has to be asked before the geometry is replaced. A text that was not empty keeps its
    // reference point.
    const bool wasEmpty = current != nullptr && current->IsEmptyText();
    WGraphicShape::SetGeometry(geometry);
    if (wasEmpty) CentreReferencePoint();
}

void WGraphicText::SetEditGeometry(int32_t flag, WGeoShape *geometry) {
    // Render reads this flag: while it is set and no saved geometry exists, the text is not drawn.
    m_editing = flag;
    WGraphicShape::SetEditGeometry(flag, geometry);
}

// ---- conversions ----

WGraphicObject *WGraphicText::ConvertToCurves() {
    WGraphicShape::ConvertToCurves();
    // Copies only the shape part, so the result has no path link.
    auto *shape = new WGraphicShape(*this);
    // This may destroy the text, so no member is touched afterwards; callers must go on with the
    // returned shape.
    Release();  // the selection's reference: the shape takes the text's place
    return shape;
}

CObList *WGraphicText::BreakApart() {
    WGeoText *geometry = GetTextGeometry();
    const int kind = geometry != nullptr && geometry->GetTextObject() != nullptr
                         ? GetTextConvertibleKind(geometry->GetTextObject())
                         : 0;
    if (kind == 0) return WGraphicShape::BreakApart();
    auto *list = new CObList(10);
    // The splitting works on a copy, so this text keeps its contents.
    auto *remainder = new WGraphicText(*this);
    TextObject *rest = remainder->GetTextGeometry()->GetTextObject();
    bool went = false;
    for (;;) {
        TextObject *created = nullptr;
        POINT offset = {0, 0};
        went = ConvertTextKind(rest, kind, &created, &offset);
        if (created != nullptr) {
            auto *pieceGeometry = new WGeoText;
            // The new geometry takes over the text object that the conversion created.
            pieceGeometry->TakeTextObject(created);
            auto *piece = new WGraphicText(pieceGeometry);
            // The engine's x is the piece's new position less its old one, its y the
            // old less the new (y up): the move back is (-x, y).
            piece->OffsetBy(-offset.x, offset.y);
            list->AddHead(piece);
        }
        // Ends when a conversion fails or the remaining text no longer has the kind it started
        // with.
        if (!went || GetTextConvertibleKind(rest) != kind) break;
    }
    remainder->RecalcBounds();
    // After a successful last step the remainder is itself a piece. As entries are added at the
    // head, pieces A, B, C give the order remainder, C, B, A. After a failed step the remainder is
    // dropped.
    if (went)
        list->AddHead(remainder);
    else
        remainder->Release();
    return list;
}

// ---- drawing ----

void WGraphicText::Render(UdxFront *target, const WTransform2D *t, const FillRecord *fill,
                          const OutlineRecord *outline) {
    if (m_editing && GetSavedGeometry() == nullptr) return;
    WGeoText *geometry = GetTextGeometry();
    if (geometry == nullptr || geometry->IsEmptyText()) return;
    WGeoText *copy = nullptr;
    // Overrides are applied to a copy, so drawing never changes the object's geometry; without
    // any, the geometry is drawn directly.
    if (t != nullptr || fill != nullptr || outline != nullptr) {
        copy = new WGeoText(*geometry);
        if (t != nullptr) copy->Transform(*t);
        if (fill != nullptr || outline != nullptr) {
            WFillHandle *fillHandle = fill != nullptr ? WFillHandle::ConstructFromRecord(nullptr, fill) : nullptr;
            WOutlineHandle *outlineHandle =
                outline != nullptr ? WOutlineHandle::ConstructFromRecord(nullptr, outline) : nullptr;
            // Only the overrides given are flagged: fill alone makes 1, outline alone 2, both 3.
            // The handles are temporary and are deleted once the format is applied to the copy.
            TextFormatRecord *record =
                NewFormatRecord((fillHandle != nullptr ? 1u : 0u) | (outlineHandle != nullptr ? 2u : 0u), fillHandle,
                                outlineHandle);
            copy->ApplyTextFormat(record);
            delete record;
            delete fillHandle;
            delete outlineHandle;
        }
        geometry = copy;
    }
    if (TextObject *text = geometry->GetTextObject()) RenderTextToUdx(text, target, FindTextFrameIndex(text, 1));
    delete copy;
}

// ---- undo ----

intptr_t WGraphicText::CopyMember(int32_t memberId) {
    // The pointer itself is the saved word; no reference is taken on the path object.
    if (memberId == WTEXT_MEMBER_PATH_OBJECT) return reinterpret_cast<intptr_t>(m_pathObject);
    return WGraphicShape::CopyMember(memberId);
}

void WGraphicText::SwapMember(int32_t memberId, intptr_t *saved) {
    if (memberId != WTEXT_MEMBER_PATH_OBJECT) {
        WGraphicShape::SwapMember(memberId, saved);
        return;
    }
    // Leaves the old object before the exchange and joins the new one after it. Undoing a first
    // fit removes the text from the path object and sets null, while the saved word takes the
    // pointer for redo.
    if (m_pathObject != nullptr) m_pathObject->RemoveDependent(this);
    SwapWithWord(m_pathObject, saved, WHINT_GENERAL);
    if (m_pathObject != nullptr) m_pathObject->AddDependent(this, 0);
}

void WGraphicText::FreeMember(int32_t memberId, intptr_t saved) {
    if (memberId == WTEXT_MEMBER_PATH_OBJECT) return;  // no reference was taken
    WGraphicShape::FreeMember(memberId, saved);
}

// ---- archive ----

void WGraphicText::Serialize(CArchive &ar) {
    if (ar.IsLoading()) {
        if (g_loading == nullptr) g_loading = new CPtrList(10);
        // Listed before the shape's fields are read, so a RecalcBounds during the read does
        // nothing.
        g_loading->AddTail(this);
    }
    struct Reading {
        explicit Reading(const WGraphicText *text) { g_reading.push_back(text); }
        // Popped by the destructor, so a read that throws leaves no stale entry.
        ~Reading() { g_reading.pop_back(); }
    } reading(this);
    WGraphicShape::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteObject(m_pathObject);
        return;
    }
    // Ends any link the text already had before the stored one is read.
    if (m_pathObject != nullptr) m_pathObject->RemoveDependent(this);
    m_pathObject = nullptr;
    m_movingPath = 0;
    CObject *object = ar.ReadObject(RUNTIME_CLASS(WGraphicObject));
    if (object == nullptr) return;
    auto *path = static_cast<WGraphicObject *>(object);
    // A cycle of texts: the link that would close it stays undone. Only objects that
    // give a path are followed (as in FitToPath): a group, which may even hold the
    // text, stays unfollowed. The archive learns what is not kept, so a group still
    // being read that then fails is not left over for this text.
    const bool cycle = IsFollowedBy(path) != FALSE;
    const bool shape = path->IsKindOf(RUNTIME_CLASS(WGraphicShape)) != FALSE;
    WGeoPath *pathCopy = shape || cycle ? nullptr : path->CopyPath();
    if (cycle || (!shape && pathCopy == nullptr)) {
        ar.NotKept(path);
        return;
    }
    WGeoText *geometry = GetTextGeometry();
    m_pathObject = path;
    path->AddDependent(this, 0);
    // No hold is taken outside the brackets or on a text whose own Serialize is still running
    // further up.
    if (g_holding && std::find(g_reading.begin(), g_reading.end(), path) == g_reading.end()) {
        path->AddRef();
        g_holds.emplace_back(this, path);
    }
    // Attaches the path to the text just read, without a new placement, notices or undo records,
    // unlike FitToPath.
    if (geometry != nullptr && shape) {
        WGeoShape *copy = path->CloneGeometry();
        if (copy != nullptr) geometry->AttachToGeometry(copy);
        delete copy;
    } else if (geometry != nullptr) {
        geometry->AttachToPath(pathCopy, TEXT_PATH_OPEN, 0);
    }
    delete pathCopy;
}
