// Graphic object base, groups, the root frame and the archive forms of object lists.
#include "objects/wgraphic.h"

#include <algorithm>
#include <climits>
#include <set>

#include "classlib/core/clscore.h"
#include "fills/fills.h"

namespace {

// This is the starting value for a union: left and bottom begin at the maximum, top and right at
// the minimum, so the first child replaces all four. With a child {10, 50, 30, 20} the union
// becomes exactly that rectangle. Over no children it stays inverted, which callers must expect.
const RECT kNoChildrenBounds = {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};

WTextObjectHooks g_textHooks = {nullptr, nullptr, nullptr, nullptr};

// Sums are formed in 64 bits and brought back through here, so a coordinate that would leave the
// 32-bit range stops at its limit instead of wrapping to the other side of the world.
int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX)); }

// Left below right, top above bottom: world coordinates grow upwards.
RECT WorldNormalised(const RECT &r) {
    // Top is the larger y, so it takes the maximum and bottom the minimum, the reverse of a screen
    // rectangle.
    return RECT{std::min(r.left, r.right), std::max(r.top, r.bottom), std::max(r.left, r.right),
                std::min(r.top, r.bottom)};
}

// Zero extents are widened by 1 so that no stored extent is ever zero.
RECT Widened(RECT r) {
    // The top goes up and the right edge goes right, while the left and bottom stay put: {5, 7, 5,
    // 7} becomes {5, 8, 6, 7}.
    if (r.top == r.bottom) r.top = Saturate(static_cast<int64_t>(r.bottom) + 1);
    if (r.left == r.right) r.right = Saturate(static_cast<int64_t>(r.left) + 1);
    return r;
}

// The four edges are clamped one by one, so the size is kept as long as none of them reaches the
// limit of the range.
RECT Moved(const RECT &r, int32_t dx, int32_t dy) {
    return RECT{Saturate(static_cast<int64_t>(r.left) + dx), Saturate(static_cast<int64_t>(r.top) + dy),
                Saturate(static_cast<int64_t>(r.right) + dx), Saturate(static_cast<int64_t>(r.bottom) + dy)};
}

// Groups being loaded, outermost first: a child that is one of them makes a cycle.
std::vector<const WGraphicGroup *> g_loadingGroups;

// Tied to a scope so that the group also leaves the list when reading a child throws; a leftover
// entry would make later loads compare against a group that is no longer loading.
struct LoadingGuard {
    explicit LoadingGuard(const WGraphicGroup *group) { g_loadingGroups.push_back(group); }
    ~LoadingGuard() { g_loadingGroups.pop_back(); }
};

// Compares addresses, not contents. The list is as long as the nesting is deep, so a linear search
// is enough.
bool IsBeingLoaded(const CObject *object) {
    return std::find(g_loadingGroups.begin(), g_loadingGroups.end(), object) != g_loadingGroups.end();
}

// Reads one object reference and refuses a null one, so callers can use the result without a
// check. No reference is added here: the caller must call AddRef if it keeps the object.
WGraphicObject *ReadGraphicObject(CArchive &ar) {
    CObject *object = ar.ReadObject(RUNTIME_CLASS(WGraphicObject));
    if (object == nullptr) AfxThrowArchiveException(CArchiveException::badClass);
    if (IsBeingLoaded(object)) AfxThrowArchiveException(CArchiveException::badIndex);  // contains itself
    return static_cast<WGraphicObject *>(object);
}

typedef std::vector<WGraphicObject *> ObjectVector;

// The saved copy of the frame pair.
struct FramePair {
    // Held in a struct so that the pair can be allocated and freed as a single object; a bare
    // array would need the array form of delete in FreeMember.
    LONG values[2];
};

}  // namespace

// The struct is copied, so the caller's need not outlive the call. Passing null clears the four
// hooks, and the list code tests the loading hooks for null before it calls them.
void SetTextObjectHooks(const WTextObjectHooks *hooks) {
    g_textHooks = hooks != nullptr ? *hooks : WTextObjectHooks{nullptr, nullptr, nullptr, nullptr};
}

const WTextObjectHooks &GetTextObjectHooks() { return g_textHooks; }

// ---- WGraphicObject ----

IMPLEMENT_DYNAMIC(WGraphicObject, WUndoableObject)

WGraphicObject::WGraphicObject() : m_bounds{0, 0, 0, 0}, m_visible{0, 0, 0, 0}, m_attributes(0) {}

WGraphicObject::WGraphicObject(const WGraphicObject &other) : WUndoableObject(other), m_bounds{0, 0, 0, 0},
    m_visible{0, 0, 0, 0}, m_attributes(0) {
    CopyBaseState(other);
}

WGraphicObject::~WGraphicObject() = default;

// Must run before the member is assigned, since the value to save is the old one. The member is
// saved whether or not notification is on; m_notify governs the messages alone. Close it with
// EndChange and the same hint.
void WGraphicObject::BeginChange(int32_t memberId, int32_t hint) {
    SaveMember(memberId);
    if (m_notify) NotifyDependents(WNOTIFY_CHANGING, hint, 0);
}

void WGraphicObject::EndChange(int32_t hint) {
    if (m_notify) NotifyDependents(WNOTIFY_CHANGED, hint, 0);
}

// The visible bounds are not in the archive. After loading they equal the plain bounds until
// something calls SetVisibleBounds. Storing and loading must keep the same order of fields.
void WGraphicObject::Serialize(CArchive &ar) {
    WUndoableObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_bounds << m_attributes;
    } else {
        ar >> m_bounds >> m_attributes;
        m_visible = m_bounds;
    }
}

// The saved value is one word. A rectangle does not fit, so the word holds a pointer to a heap
// copy; the attributes are the word itself. SwapMember and FreeMember must treat each member id in
// the same way as here.
intptr_t WGraphicObject::CopyMember(int32_t memberId) {
    if (memberId == WGOBJ_MEMBER_BOUNDS) return reinterpret_cast<intptr_t>(new RECT(m_bounds));
    if (memberId == WGOBJ_MEMBER_ATTRIBUTES) return static_cast<intptr_t>(m_attributes);
    return WUndoableObject::CopyMember(memberId);
}

void WGraphicObject::SwapMember(int32_t memberId, intptr_t *saved) {
    if (memberId == WGOBJ_MEMBER_BOUNDS) {
        SwapWithCopy(m_bounds, *saved, WHINT_BOUNDS);
        // Visible bounds are not saved for undo, so they fall back to the restored bounds; the old
        // ones would belong to the other position.
        m_visible = m_bounds;
    } else if (memberId == WGOBJ_MEMBER_ATTRIBUTES) {
        SwapWithWord(m_attributes, saved, WHINT_GENERAL);
    } else {
        WUndoableObject::SwapMember(memberId, saved);
    }
}

void WGraphicObject::FreeMember(int32_t memberId, intptr_t saved) {
    if (memberId == WGOBJ_MEMBER_BOUNDS)
        delete reinterpret_cast<RECT *>(saved);
    else
        WUndoableObject::FreeMember(memberId, saved);
}

// Null means that this object cannot be copied. InsertList leaves such objects out when it clones.
WGraphicObject *WGraphicObject::Clone() const { return nullptr; }
DWORD WGraphicObject::GetAttributes() const { return m_attributes; }

// The second argument, which tells a group to pass the word on to its children, has no effect on a
// single object.
void WGraphicObject::SetAttributes(DWORD word, int32_t) {
    BeginChange(WGOBJ_MEMBER_ATTRIBUTES, WHINT_GENERAL);
    m_attributes = word;
    EndChange(WHINT_GENERAL);
}

RECT WGraphicObject::GetBounds() const { return m_bounds; }

// Also resets the visible bounds to the plain ones, so a caller that sets both must call
// SetVisibleBounds afterwards, as the group's Render does.
void WGraphicObject::SetBounds(const RECT &rect) {
    BeginChange(WGOBJ_MEMBER_BOUNDS, WHINT_BOUNDS);
    m_bounds = Widened(rect);
    EndChange(WHINT_BOUNDS);
    m_visible = m_bounds;
}

// Neither saved for undo nor announced to dependents, unlike SetBounds.
void WGraphicObject::SetVisibleBounds(const RECT &rect) { m_visible = Widened(rect); }

// The box is half open: left and bottom edges belong to it, right and top do not. With left 10,
// right 20 and dx 2, x hits from 8 to 21. The 64-bit edges keep a large margin from overflowing.
BOOL WGraphicObject::HitTestNear(POINT p, int32_t dx, int32_t dy) {
    const RECT b = WorldNormalised(GetBounds());
    const int64_t l = static_cast<int64_t>(b.left) - dx, r = static_cast<int64_t>(b.right) + dx;
    const int64_t lo = static_cast<int64_t>(b.bottom) - dy, hi = static_cast<int64_t>(b.top) + dy;
    return p.x >= l && p.x < r && p.y >= lo && p.y < hi;
}

// The qualified call avoids a derived HitTestNear, so this stays a plain box test with no margin.
// GetBounds inside it is still virtual.
BOOL WGraphicObject::HitTest(POINT p, int32_t) { return WGraphicObject::HitTestNear(p, 0, 0); }

// Shared edges count as inside. Unlike IntersectsRect, this does not normalise r, so it must
// arrive with left below right and bottom below top.
BOOL WGraphicObject::IsInsideRect(const RECT &r) {
    const RECT b = GetBounds();
    return b.left >= r.left && b.right <= r.right && b.bottom >= r.bottom && b.top <= r.top;
}

// The overlap must have some width and height. For 0 to 10 against 10 to 20 the larger left is 10
// and the smaller right is 10, so rectangles that merely touch do not intersect.
BOOL WGraphicObject::IntersectsRect(const RECT &rect) {
    const RECT a = WorldNormalised(GetBounds()), b = WorldNormalised(rect);
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.bottom, b.bottom) < std::min(a.top, b.top);
}

BOOL WGraphicObject::AppendAnchorPoint(WPointArray &) { return FALSE; }

// Puts the top left corner at p. The visible bounds move by the same distance, which keeps
// whatever margin they have around the plain bounds.
void WGraphicObject::MoveTo(POINT p) {
    BeginChange(WGOBJ_MEMBER_BOUNDS, WHINT_BOUNDS);
    const int32_t dx = Saturate(static_cast<int64_t>(p.x) - m_bounds.left);
    const int32_t dy = Saturate(static_cast<int64_t>(p.y) - m_bounds.top);
    m_bounds = Moved(m_bounds, dx, dy);
    m_visible = Moved(m_visible, dx, dy);
    EndChange(WHINT_BOUNDS);
}

// Works through the virtual Transform and changes no bounds itself, so on an object that keeps the
// base Transform it has no effect.
void WGraphicObject::FitToRect(const RECT &r) {
    const RECT b = GetBounds();
    const int64_t w = static_cast<int64_t>(b.right) - b.left, h = static_cast<int64_t>(b.top) - b.bottom;
    // An object without width or height cannot be stretched on that axis: factor 1.
    const float sx = w != 0 ? static_cast<float>((static_cast<double>(r.right) - r.left) / static_cast<double>(w)) : 1.0f;
    const float sy = h != 0 ? static_cast<float>((static_cast<double>(r.top) - r.bottom) / static_cast<double>(h)) : 1.0f;
    // The move brings the top left corner onto r's, and the scaling then keeps that corner fixed.
    // Fitting {0, 100, 50, 0} into {10, 300, 110, 100} moves by (10, 200) and scales by 2 and 2
    // about (10, 300): the bottom goes from 0 to 200 and then to 300 - 100 * 2 = 100.
    WTransform2D t;
    t.Translate(Saturate(static_cast<int64_t>(r.left) - b.left), Saturate(static_cast<int64_t>(r.top) - b.top));
    t.ScaleAbout(sx, sy, r.left, r.top);
    Transform(t);
}

void WGraphicObject::OffsetBy(int32_t dx, int32_t dy) {
    BeginChange(WGOBJ_MEMBER_BOUNDS, WHINT_BOUNDS);
    m_bounds = Moved(m_bounds, dx, dy);
    m_visible = Moved(m_visible, dx, dy);
    EndChange(WHINT_BOUNDS);
}

// From here on are the answers of an object without transform, fill, outline, pages, geometry or
// path: FALSE, null or no action. Derived classes override what they support.
BOOL WGraphicObject::Transform(const WTransform2D &) { return FALSE; }
BOOL WGraphicObject::IsTransformed() { return FALSE; }
BOOL WGraphicObject::ClearTransform() { return FALSE; }
BOOL WGraphicObject::GetTransform(WTransform2D *) { return FALSE; }
WFillHandle *WGraphicObject::GetFill() { return nullptr; }
void WGraphicObject::SetFill(WFillHandle *fill) { delete fill; }  // ownership came with it
WOutlineHandle *WGraphicObject::GetOutline() { return nullptr; }
void WGraphicObject::SetOutline(WOutlineHandle *outline) { delete outline; }
void WGraphicObject::CreatePages(HWND, PageCollection *, FillUIContext *) {}
void WGraphicObject::TransferToPages(CPropertySheet *, int) {}
BOOL WGraphicObject::ApplyPage(CPropertyPage *) { return FALSE; }
BOOL WGraphicObject::ApplyPages(CPropertySheet *) { return FALSE; }
BOOL WGraphicObject::IsGeometryKindOf(const CRuntimeClass *) { return FALSE; }
WGeoShape *WGraphicObject::CloneGeometry() { return nullptr; }
void WGraphicObject::SetGeometry(const WGeoShape *) {}
void WGraphicObject::SetEditGeometry(int32_t, WGeoShape *) {}
BOOL WGraphicObject::CanConvertToCurves() { return FALSE; }
// Returns the object itself when there is nothing to convert, so a caller must compare the result
// with the original before it replaces or releases either.
WGraphicObject *WGraphicObject::ConvertToCurves() { return this; }
BOOL WGraphicObject::HasPath() { return FALSE; }
WGeoPath *WGraphicObject::CopyPath() { return nullptr; }
BOOL WGraphicObject::CanBreakApart() { return FALSE; }
CObList *WGraphicObject::BreakApart() { return nullptr; }
POINT WGraphicObject::GetReferencePoint() { return POINT{0, 0}; }
void WGraphicObject::SetReferencePoint(int32_t, int32_t) {}
void WGraphicObject::Render(UdxFront *, const WTransform2D *, const FillRecord *, const OutlineRecord *) {}
void WGraphicObject::RenderPlain(UdxFront *, const WTransform2D *) {}

POINT WGraphicObject::GetTopLeft() {
    const RECT b = GetBounds();
    return POINT{b.left, b.top};
}

// Height is top minus bottom because y grows upwards. The virtual GetBounds makes this work for
// groups too.
SIZE WGraphicObject::GetSize() {
    const RECT b = GetBounds();
    return SIZE{b.right - b.left, b.top - b.bottom};
}

// Assigns directly, without saving for undo or notifying. That suits an object just made, as in
// the copy constructor and WGraphicFrame::Clone; a live object should go through the setters.
void WGraphicObject::CopyBaseState(const WGraphicObject &other) {
    if (&other == this) return;
    m_bounds = other.m_bounds;
    m_visible = other.m_visible;
    m_attributes = other.m_attributes;
}

// ---- WGraphicGroup ----

IMPLEMENT_SERIAL(WGraphicGroup, WGraphicObject, VERSIONABLE_SCHEMA | 1)

WGraphicGroup::WGraphicGroup() : m_owns(1), m_hasRefPoint(0), m_refPoint{0, 0}, m_boundsCached(1) {
    // A new group counts its bounds as cached, so while untouched it answers {0, 0, 0, 0} and not
    // the inverted rectangle of an empty union.
    m_children.reserve(10);
}

// Copies the base state but no children: the new group stays empty until CopyFrom fills it, as
// Clone does.
WGraphicGroup::WGraphicGroup(const WGraphicGroup &other)
    : WGraphicObject(other), m_owns(1), m_hasRefPoint(0), m_refPoint{0, 0}, m_boundsCached(1) {}

// An owning group gives back one reference per child. The list is emptied before the first
// Release, so anything that reaches this group meanwhile finds no child that may already be gone.
WGraphicGroup::~WGraphicGroup() {
    if (!m_owns) return;
    ObjectVector children;
    children.swap(m_children);
    for (WGraphicObject *child : children) child->Release();
}

int WGraphicGroup::IndexOf(const WGraphicObject *object) const {
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i] == object) return static_cast<int>(i);
    return -1;
}

BOOL WGraphicGroup::Contains(const WGraphicObject *object) const { return IndexOf(object) >= 0; }

// The front of the list is the topmost object: hit tests walk forwards and drawing walks
// backwards. No AddRef is made, so an owning group takes over the caller's reference. The cache is
// dropped before EndChange, so that an observer asking for the bounds gets the new union.
void WGraphicGroup::InsertAt(size_t index, WGraphicObject *object) {
    BeginChange(WGROUP_MEMBER_CHILDREN, WHINT_CHILDREN);
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_children.size())), object);
    m_boundsCached = 0;
    EndChange(WHINT_CHILDREN);
}

void WGraphicGroup::AddChild(WGraphicObject *object, int32_t atBack) {
    if (object == nullptr) return;
    InsertAt(atBack ? m_children.size() : 0, object);
}

// The first argument is the object to insert, the second the child already there. If that child is
// not found, the object goes to the back.
void WGraphicGroup::InsertAfter(WGraphicObject *object, WGraphicObject *child) {
    if (object == nullptr) return;
    const int i = IndexOf(child);
    InsertAt(i < 0 ? m_children.size() : static_cast<size_t>(i) + 1, object);
}

// The counterpart of InsertAfter; here a missing neighbour sends the object to the front.
void WGraphicGroup::InsertBefore(WGraphicObject *object, WGraphicObject *child) {
    if (object == nullptr) return;
    const int i = IndexOf(child);
    InsertAt(i < 0 ? 0 : static_cast<size_t>(i), object);
}

// Does not release the object: the reference the group held passes to the caller. The move methods
// rely on this to take a child out and put it back.
void WGraphicGroup::RemoveChild(WGraphicObject *object) {
    const int i = IndexOf(object);
    if (i < 0) return;
    BeginChange(WGROUP_MEMBER_CHILDREN, WHINT_CHILDREN);
    m_children.erase(m_children.begin() + i);
    m_boundsCached = 0;
    EndChange(WHINT_CHILDREN);
}

// With release 0 the children keep their references and the caller answers for them.
void WGraphicGroup::RemoveAllChildren(int32_t release) {
    BeginChange(WGROUP_MEMBER_CHILDREN, WHINT_CHILDREN);
    ObjectVector children;
    children.swap(m_children);
    m_boundsCached = 0;
    if (release)
        for (WGraphicObject *child : children) child->Release();
    EndChange(WHINT_CHILDREN);
    // The flag is a member of its own for undo, so it needs its own change; otherwise undoing
    // would bring back the children without the reference point.
    BeginChange(WGROUP_MEMBER_HAS_REFPOINT, WHINT_GENERAL);
    m_hasRefPoint = 0;
    EndChange(WHINT_GENERAL);
}

// Puts the objects in front as one block and in their order: {a, b} into {c} gives {a, b, c}. A
// null first entry refuses the whole list, while later nulls and failed clones are skipped.
// Without clone the pointers go in as they are, with no reference added.
void WGraphicGroup::InsertList(const ObjectVector &objects, int32_t clone) {
    if (objects.empty() || objects.front() == nullptr) return;
    BeginChange(WGROUP_MEMBER_CHILDREN, WHINT_CHILDREN);
    ObjectVector inserted;
    inserted.reserve(objects.size());
    for (WGraphicObject *object : objects) {
        if (object == nullptr) continue;
        WGraphicObject *added = clone ? object->Clone() : object;
        if (added != nullptr) inserted.push_back(added);
    }
    m_children.insert(m_children.begin(), inserted.begin(), inserted.end());
    m_boundsCached = 0;
    EndChange(WHINT_CHILDREN);
}

void WGraphicGroup::CopyChildren(const WGraphicGroup &other, int32_t clone) {
    const ObjectVector copy = other.m_children;  // the other may be this group
    InsertList(copy, clone);
}

void WGraphicGroup::AddChildrenFromList(const ObjectVector &list, int32_t clone) { InsertList(list, clone); }

// The cast is unchecked, so the list must hold nothing but graphic objects.
void WGraphicGroup::AddChildrenFromList(const CObList &list, int32_t clone) {
    ObjectVector objects;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
        objects.push_back(static_cast<WGraphicObject *>(list.GetNext(pos)));
    InsertList(objects, clone);
}

// Children already here are dropped without being released. The arguments must fit together: with
// clone 0 both groups hold the same pointers and no reference is added, so just one of them may
// own the children.
void WGraphicGroup::CopyFrom(const WGraphicGroup &other, int32_t clone, int32_t owns) {
    if (&other == this) return;
    RemoveAllChildren(0);
    CopyChildren(other, clone);
    m_owns = owns;
    m_hasRefPoint = other.m_hasRefPoint;
    m_refPoint = other.m_refPoint;
    // The flag is copied but m_bounds is not. If it is set, GetBounds trusts m_bounds, so the
    // caller must have copied the base state first, as both Clone methods do.
    m_boundsCached = other.m_boundsCached;
}

// The child keeps its reference between the two steps. The target is looked up after the removal,
// so a target that is the child itself is not found and the child goes to the back.
void WGraphicGroup::MoveBehind(WGraphicObject *child, WGraphicObject *target) {
    RemoveChild(child);
    InsertAfter(child, target);
}

void WGraphicGroup::MoveInFront(WGraphicObject *child, WGraphicObject *target) {
    RemoveChild(child);
    InsertBefore(child, target);
}

// Forward means towards the start of the list. For c in {a, b, c}, one step gives {a, c, b} and
// all the way gives {c, a, b}. A child already in front returns early, so no empty change is
// recorded.
void WGraphicGroup::BringForward(WGraphicObject *child, int32_t oneStep) {
    const int i = IndexOf(child);
    if (i < 0) return;
    WGraphicObject *target = nullptr;
    if (oneStep) {
        if (i == 0) return;
        target = m_children[static_cast<size_t>(i) - 1];
    } else {
        target = m_children.front();
        if (target == child) return;
    }
    MoveInFront(child, target);
}

// Mirrors BringForward: for a in {a, b, c}, one step gives {b, a, c} and all the way gives {b, c,
// a}.
void WGraphicGroup::SendBackward(WGraphicObject *child, int32_t oneStep) {
    const int i = IndexOf(child);
    if (i < 0) return;
    WGraphicObject *target = nullptr;
    if (oneStep) {
        if (static_cast<size_t>(i) + 1 >= m_children.size()) return;
        target = m_children[static_cast<size_t>(i) + 1];
    } else {
        target = m_children.back();
        if (target == child) return;
    }
    MoveBehind(child, target);
}

// A group that does not own its children refuses, because the final Release gives up a reference
// that only an owner holds.
void WGraphicGroup::DissolveChildGroup(WGraphicGroup *group) {
    if (!m_owns || group == nullptr || group == this || !Contains(group)) return;
    const ObjectVector children = group->m_children;
    // Going backwards and inserting directly behind the group keeps the order: {x, G, y} with G
    // holding a, b becomes {x, G, b, y}, then {x, G, a, b, y}, and finally {x, a, b, y}. The
    // references move along, so G is empty when it is released.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        group->RemoveChild(*it);
        InsertAfter(*it, group);
    }
    RemoveChild(group);
    group->Release();
}

// The first hit from the front is the topmost child. The loop runs over a copy because HitTest is
// virtual, and a change to the list during the call would invalidate the iteration.
WGraphicObject *WGraphicGroup::FindChildAt(POINT point, int32_t boundsOnly) {
    for (WGraphicObject *child : ObjectVector(m_children))
        if (child->HitTest(point, boundsOnly)) return child;
    return nullptr;
}

WGraphicObject *WGraphicGroup::FindChildNear(POINT point, int32_t dx, int32_t dy) {
    for (WGraphicObject *child : ObjectVector(m_children))
        if (child->HitTestNear(point, dx, dy)) return child;
    return nullptr;
}

// The union is worked out afresh on each call until Render stores it and sets the flag. An empty
// group that is not cached returns the inverted rectangle.
RECT WGraphicGroup::GetBounds() const {
    if (m_boundsCached) return m_bounds;
    RECT u = kNoChildrenBounds;
    for (WGraphicObject *child : m_children) {
        const RECT b = child->GetBounds();
        u.left = std::min(u.left, b.left);
        u.top = std::max(u.top, b.top);
        u.right = std::max(u.right, b.right);
        u.bottom = std::min(u.bottom, b.bottom);
    }
    return u;
}

// The bounds test needs the qualified call, as this class's own HitTestNear asks the children.
// Without boundsOnly, a point in a gap between children misses.
BOOL WGraphicGroup::HitTest(POINT point, int32_t boundsOnly) {
    if (boundsOnly) return WGraphicObject::HitTestNear(point, 0, 0);
    return FindChildAt(point, 0) != nullptr;
}

BOOL WGraphicGroup::HitTestNear(POINT point, int32_t dx, int32_t dy) { return FindChildNear(point, dx, dy) != nullptr; }

// Asks the children and not the union, so a rectangle lying in a gap between them does not count.
BOOL WGraphicGroup::IntersectsRect(const RECT &rect) {
    for (WGraphicObject *child : m_children)
        if (child->IntersectsRect(rect)) return TRUE;
    return FALSE;
}

// Does not stop at the first success: the remaining children still have to append their points.
BOOL WGraphicGroup::AppendAnchorPoint(WPointArray &points) {
    BOOL any = FALSE;
    for (WGraphicObject *child : m_children)
        if (child->AppendAnchorPoint(points)) any = TRUE;
    return any;
}

// A group that does not own its children leaves their undo list alone.
void WGraphicGroup::SetUndoList(WTransactionList *history) {
    WGraphicObject::SetUndoList(history);
    if (m_owns)
        for (WGraphicObject *child : m_children) child->SetUndoList(history);
}

void WGraphicGroup::AddDependent(WObject *observer, int32_t propagate) {
    WGraphicObject::AddDependent(observer, propagate);
    if (propagate)
        for (WGraphicObject *child : ObjectVector(m_children)) child->AddDependent(observer, propagate);
}

// Each child saves its own old word, so undo brings back differing attributes one object at a
// time.
void WGraphicGroup::SetAttributes(DWORD word, int32_t propagate) {
    WGraphicObject::SetAttributes(word, propagate);
    if (propagate)
        for (WGraphicObject *child : ObjectVector(m_children)) child->SetAttributes(word, propagate);
}

// The front child speaks for the whole group, even when the others differ.
WFillHandle *WGraphicGroup::GetFill() { return m_children.empty() ? nullptr : m_children.front()->GetFill(); }
WOutlineHandle *WGraphicGroup::GetOutline() { return m_children.empty() ? nullptr : m_children.front()->GetOutline(); }

// A group keeps none of the handles it is given (they stay the caller's): the copy made
// for a child group goes back after that group has copied it to its own children.
void WGraphicGroup::SetFill(WFillHandle *fill) {
    for (WGraphicObject *child : ObjectVector(m_children)) {
        // Every child needs a copy of its own, because a plain object takes over the handle it is
        // given. A null fill is passed on as null.
        WFillHandle *copy = fill != nullptr ? WFillHandle::ConstructCopy(nullptr, fill) : nullptr;
        child->SetFill(copy);
        if (child->IsKindOf(RUNTIME_CLASS(WGraphicGroup))) delete copy;
    }
}

void WGraphicGroup::SetOutline(WOutlineHandle *outline) {
    for (WGraphicObject *child : ObjectVector(m_children)) {
        WOutlineHandle *copy = outline != nullptr ? WOutlineHandle::ConstructCopy(nullptr, outline) : nullptr;
        child->SetOutline(copy);
        if (child->IsKindOf(RUNTIME_CLASS(WGraphicGroup))) delete copy;
    }
}

// A group of one leaves the point to its child, here and in SetReferencePoint. Otherwise a point
// that was set wins, then the centre of the bounds. The sums need 64 bits; halves are cut towards
// zero, so 10 and 21 give 15.
POINT WGraphicGroup::GetReferencePoint() {
    if (m_children.size() == 1) return m_children.front()->GetReferencePoint();
    if (m_hasRefPoint) return m_refPoint;
    const RECT b = GetBounds();
    return POINT{static_cast<LONG>((static_cast<int64_t>(b.left) + b.right) / 2),
                 static_cast<LONG>((static_cast<int64_t>(b.top) + b.bottom) / 2)};
}

void WGraphicGroup::SetReferencePoint(int32_t x, int32_t y) {
    if (m_children.size() == 1) {
        m_children.front()->SetReferencePoint(x, y);
        return;
    }
    // Flag and point are both saved before either changes, so undo restores the pair. The flag is
    // saved without a message of its own, which leaves a single pair of notifications.
    SaveMember(WGROUP_MEMBER_HAS_REFPOINT);
    BeginChange(WGROUP_MEMBER_REFPOINT, WHINT_GENERAL);
    m_hasRefPoint = 1;
    m_refPoint = POINT{x, y};
    EndChange(WHINT_GENERAL);
}

// Measures from the virtual bounds, since m_bounds may be out of date, and goes through OffsetBy
// so that the children move too.
void WGraphicGroup::MoveTo(POINT point) {
    const POINT topLeft = GetTopLeft();
    OffsetBy(Saturate(static_cast<int64_t>(point.x) - topLeft.x), Saturate(static_cast<int64_t>(point.y) - topLeft.y));
}

// Group and children move by the same distance, so a cached union remains right and the flag is
// left alone. A reference point that was never set follows the bounds by itself.
void WGraphicGroup::OffsetBy(int32_t dx, int32_t dy) {
    WGraphicObject::OffsetBy(dx, dy);
    for (WGraphicObject *child : ObjectVector(m_children)) child->OffsetBy(dx, dy);
    if (m_hasRefPoint) {
        BeginChange(WGROUP_MEMBER_REFPOINT, WHINT_GENERAL);
        m_refPoint = POINT{Saturate(static_cast<int64_t>(m_refPoint.x) + dx), Saturate(static_cast<int64_t>(m_refPoint.y) + dy)};
        EndChange(WHINT_GENERAL);
    }
}

BOOL WGraphicGroup::Transform(const WTransform2D &t) {
    const ObjectVector children = m_children;
    // Each child transforms, and saves, its own state; their answers are ignored and the group
    // reports TRUE.
    for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->Transform(t);
    if (m_hasRefPoint) {
        BeginChange(WGROUP_MEMBER_REFPOINT, WHINT_GENERAL);
        t.TransformPoints(&m_refPoint, 1);
        EndChange(WHINT_GENERAL);
    }
    // A rotated or scaled union cannot be derived from the old box, so it must be taken again from
    // the children.
    m_boundsCached = 0;
    return TRUE;
}

// Draws from the back of the list so that the front child lands on top, and gathers the unions on
// the way. A child's bounds are read after its own Render, which may have just renewed them, as it
// does for a nested group.
void WGraphicGroup::Render(UdxFront *target, const WTransform2D *t, const FillRecord *fill, const OutlineRecord *outline) {
    RECT bounds = kNoChildrenBounds, visible = kNoChildrenBounds;
    const ObjectVector children = m_children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        (*it)->Render(target, t, fill, outline);
        const RECT b = (*it)->GetBounds(), v = (*it)->GetVisibleBounds();
        bounds = RECT{std::min(bounds.left, b.left), std::max(bounds.top, b.top), std::max(bounds.right, b.right),
                      std::min(bounds.bottom, b.bottom)};
        visible = RECT{std::min(visible.left, v.left), std::max(visible.top, v.top), std::max(visible.right, v.right),
                       std::min(visible.bottom, v.bottom)};
    }
    // An empty group has no union to keep: its bounds stay as they are.
    if (children.empty()) return;
    // The order matters: SetBounds overwrites the visible bounds, so they come second, and the
    // flag is set once m_bounds holds the union. SetBounds goes through BeginChange, so drawing
    // also saves the old bounds and notifies.
    SetBounds(bounds);
    SetVisibleBounds(visible);
    m_boundsCached = 1;
}

// The same back to front order as Render, but the cached bounds are not renewed.
void WGraphicGroup::RenderPlain(UdxFront *target, const WTransform2D *t) {
    const ObjectVector children = m_children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->RenderPlain(target, t);
}

// The copy constructor brings the base state, including m_bounds, and CopyFrom then adds cloned
// children that the new group owns.
WGraphicObject *WGraphicGroup::Clone() const {
    auto *group = new WGraphicGroup(*this);
    group->CopyFrom(*this, 1, 1);
    return group;
}

// The list is saved as pointers: no child is cloned and no reference is added here. The flag fits
// into the word itself.
intptr_t WGraphicGroup::CopyMember(int32_t memberId) {
    switch (memberId) {
        case WGROUP_MEMBER_CHILDREN:
            return reinterpret_cast<intptr_t>(new ObjectVector(m_children));
        case WGROUP_MEMBER_HAS_REFPOINT:
            return static_cast<intptr_t>(m_hasRefPoint);
        case WGROUP_MEMBER_REFPOINT:
            return reinterpret_cast<intptr_t>(new POINT(m_refPoint));
        default:
            return WGraphicObject::CopyMember(memberId);
    }
}

void WGraphicGroup::SwapMember(int32_t memberId, intptr_t *saved) {
    switch (memberId) {
        case WGROUP_MEMBER_CHILDREN:
            // Cleared before the swap, so that a reader reached during it already gets the union
            // of the restored children.
            m_boundsCached = 0;
            SwapWithCopy(m_children, *saved, WHINT_CHILDREN);
            break;
        case WGROUP_MEMBER_HAS_REFPOINT:
            SwapWithWord(m_hasRefPoint, saved, WHINT_GENERAL);
            break;
        case WGROUP_MEMBER_REFPOINT:
            SwapWithCopy(m_refPoint, *saved, WHINT_GENERAL);
            break;
        default:
            WGraphicObject::SwapMember(memberId, saved);
    }
}

// The flag holds no memory, so it is neither deleted nor passed to the base class.
void WGraphicGroup::FreeMember(int32_t memberId, intptr_t saved) {
    if (memberId == WGROUP_MEMBER_CHILDREN)
        delete reinterpret_cast<ObjectVector *>(saved);
    else if (memberId == WGROUP_MEMBER_REFPOINT)
        delete reinterpret_cast<POINT *>(saved);
    else if (memberId != WGROUP_MEMBER_HAS_REFPOINT)
        WGraphicObject::FreeMember(memberId, saved);
}

void WGraphicGroup::Serialize(CArchive &ar) {
    WGraphicObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_owns << m_hasRefPoint << m_refPoint;
        ar.WriteCount(static_cast<DWORD>(m_children.size()));
        for (WGraphicObject *child : m_children) ar.WriteObject(child);
        return;
    }
    ar >> m_owns >> m_hasRefPoint >> m_refPoint;
    // Loaded children are referenced once per link: only a group that releases them
    // again can be read, and every group this program stores owns its children.
    if (m_owns != 1) AfxThrowArchiveException(CArchiveException::badIndex);
    // The archive's bounds were read by the base class, but the union of the loaded children takes
    // precedence.
    m_boundsCached = 0;
    const DWORD n = ar.ReadCount(2);  // every reference takes at least its tag
    // Must stand before the loop: while it lives, a child naming this group or one around it is
    // refused.
    LoadingGuard guard(this);
    for (DWORD i = 0; i < n; ++i) {
        WGraphicObject *child = ReadGraphicObject(ar);
        // This is the reference the destructor gives back. Children go straight into the list,
        // with no undo step; if a later one fails, those already there are released with the
        // group.
        child->AddRef();
        m_children.push_back(child);
    }
}

// ---- WGraphicFrame ----

IMPLEMENT_SERIAL(WGraphicFrame, WGraphicGroup, VERSIONABLE_SCHEMA | 1)

WGraphicFrame::WGraphicFrame() : m_pair{0, 0}, m_value(0) {}

void WGraphicFrame::Serialize(CArchive &ar) {
    WGraphicGroup::Serialize(ar);
    if (ar.IsStoring())
        ar << m_pair[0] << m_pair[1] << m_value;
    else
        ar >> m_pair[0] >> m_pair[1] >> m_value;
}

void WGraphicFrame::SetFramePair(LONG first, LONG second) {
    BeginChange(WFRAME_MEMBER_PAIR, WHINT_GENERAL);
    m_pair[0] = first;
    m_pair[1] = second;
    EndChange(WHINT_GENERAL);
}

void WGraphicFrame::SetFrameValue(DWORD value) {
    BeginChange(WFRAME_MEMBER_VALUE, WHINT_GENERAL);
    m_value = value;
    EndChange(WHINT_GENERAL);
}

// Starts from an empty frame, so the base state must be copied before CopyFrom, which takes over
// the flag that declares m_bounds valid.
WGraphicObject *WGraphicFrame::Clone() const {
    auto *frame = new WGraphicFrame;
    frame->CopyBaseState(*this);
    frame->CopyFrom(*this, 1, 1);
    frame->SetFramePair(m_pair[0], m_pair[1]);
    frame->SetFrameValue(m_value);
    return frame;
}

intptr_t WGraphicFrame::CopyMember(int32_t memberId) {
    if (memberId == WFRAME_MEMBER_PAIR) return reinterpret_cast<intptr_t>(new FramePair{{m_pair[0], m_pair[1]}});
    // Saved through a pointer although it would fit into the word, so SwapMember and FreeMember
    // have to treat it as one.
    if (memberId == WFRAME_MEMBER_VALUE) return reinterpret_cast<intptr_t>(new DWORD(m_value));
    return WGraphicGroup::CopyMember(memberId);
}

void WGraphicFrame::SwapMember(int32_t memberId, intptr_t *saved) {
    if (memberId == WFRAME_MEMBER_PAIR)
        SwapWithCopy(m_pair, *saved, WHINT_GENERAL);
    else if (memberId == WFRAME_MEMBER_VALUE)
        SwapWithCopy(m_value, *saved, WHINT_GENERAL);
    else
        WGraphicGroup::SwapMember(memberId, saved);
}

void WGraphicFrame::FreeMember(int32_t memberId, intptr_t saved) {
    if (memberId == WFRAME_MEMBER_PAIR)
        delete reinterpret_cast<FramePair *>(saved);
    else if (memberId == WFRAME_MEMBER_VALUE)
        delete reinterpret_cast<DWORD *>(saved);
    else
        WGraphicGroup::FreeMember(memberId, saved);
}

// ---- object lists ----

void SerializeObjectRefs(CArchive &ar, WGraphicObject **objects, int count) {
    // Loading fills the caller's array and adds one reference per entry, which the caller must
    // release. If an entry fails, the earlier ones keep theirs.
    for (int i = 0; i < count; ++i) {
        if (ar.IsStoring()) {
            ar.WriteObject(objects[i]);
        } else {
            objects[i] = ReadGraphicObject(ar);
            objects[i]->AddRef();
        }
    }
}

void SerializeGraphicObjectList(CArchive &ar, CObList &list) {
    // Handles are loaded between these calls and finish, and storing runs through the same
    // bracket. The text hooks are optional.
    BeginFillHandleLoading();
    BeginOutlineHandleLoading();
    if (g_textHooks.beginLoading != nullptr) g_textHooks.beginLoading(ar);
    auto finish = [&ar] {
        if (g_textHooks.finishLoading != nullptr) g_textHooks.finishLoading(ar);
        FinishFillHandleLoading();
        FinishOutlineHandleLoading();
    };
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD>(list.GetCount()));
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) ar.WriteObject(list.GetNext(pos));
        finish();
        return;
    }
    // Objects collect here first, so the caller's list stays untouched until the whole archive
    // part has been read.
    ObjectVector loaded;
    std::set<const WGraphicObject *> named;
    try {
        const DWORD n = ar.ReadCount(2);
        for (DWORD i = 0; i < n; ++i) {
            WGraphicObject *object = nullptr;
            // Read one at a time, so that a failure leaves no loaded object unknown to this
            // function.
            SerializeObjectRefs(ar, &object, 1);
            // Stored before the duplicate check on purpose: a repeated object has just gained a
            // second reference, and the handler must release it as well.
            loaded.push_back(object);
            // A list names each object once: one named again (a reference back to it) would
            // go into the frame twice and be released once too often.
            if (!named.insert(object).second) AfxThrowArchiveException(CArchiveException::badIndex);
        }
    } catch (...) {
        // The list gets nothing of a damaged archive; the whole objects read so far go.
        for (WGraphicObject *object : loaded) object->Release();
        // The loading bracket is closed on failure too, before the exception goes on.
        finish();
        throw;
    }
    // The references pass to the list, whose owner must release them.
    for (WGraphicObject *object : loaded) list.AddTail(object);
    finish();
}
