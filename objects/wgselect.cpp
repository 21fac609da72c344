// The selection of a document's annotation objects.
#include <algorithm>

#include "classlib/core/clscore.h"
#include "objects/wgraphic.h"
#include "objects/wpagekit.h"

namespace {

// Holds the picked objects as a group of pointers to members that still sit in another group of
// the drawing, m_entered, which is null while nothing is picked. Point searches start at m_root
// and reach the entered group only if it lies under the point; SelectHit and SelectObject then
// turn the hit into a new selection. Commands such as reordering, grouping and converting read the
// order from m_entered and the picks from m_children, so the two must agree. Loops that may change
// a child list run over a copy of it.
typedef std::vector<WGraphicObject *> ObjectVector;

// Null until SetCloneHook is called; Clone then returns null.
WGraphicSelection::CloneHook g_cloneHook = nullptr;

}  // namespace

IMPLEMENT_DYNAMIC(WGraphicSelection, WGraphicGroup)

WGraphicSelection::WGraphicSelection(WObject *observer, WTransactionList *history, WGraphicGroup *root)
    : m_observer(observer), m_history(history), m_root(root), m_entered(nullptr) {
    m_owns = 0;
    // Kept for the callers that ask; the selection records nothing itself.
    m_undoList = history;
}

// Emptied here because the base class destructor runs next and must find no members to act on.
WGraphicSelection::~WGraphicSelection() { m_children.clear(); }

// Empty on purpose: picking and unpicking leave no undo entry, while the members still record
// their own changes.
void WGraphicSelection::SaveMember(int32_t) {}

void WGraphicSelection::Release() { WObject::Release(); }

// The members and the entered group belong to the old root, so both are dropped with it.
void WGraphicSelection::SetRoot(WGraphicGroup *root) {
    m_root = root;
    m_entered = nullptr;
    WGraphicGroup::RemoveAllChildren(0);
}

void WGraphicSelection::SetContainer(WGraphicGroup *group) { m_entered = group; }

void WGraphicSelection::RemoveAllChildren(int32_t release) {
    // With release set, the members also leave the group they sit in, not just the selection. This
    // has to come first, as the base call empties the list that names them.
    if (release && m_entered != nullptr)
        for (WGraphicObject *member : ObjectVector(m_children)) m_entered->RemoveChild(member);
    WGraphicGroup::RemoveAllChildren(release);
}

// Gives an object made here, such as a new group or a converted shape, the same undo list and
// observer as the rest. A null history or observer leaves that link of the object untouched.
void WGraphicSelection::ConnectObject(WGraphicObject *object) {
    if (object == nullptr) return;
    if (m_history != nullptr) object->SetUndoList(m_history);
    if (m_observer != nullptr) object->AddDependent(m_observer, 0);
}

void WGraphicSelection::ConnectMembers(int32_t propagate) {
    if (m_history != nullptr)
        for (WGraphicObject *member : ObjectVector(m_children)) member->SetUndoList(m_history);
    if (m_observer != nullptr)
        for (WGraphicObject *member : ObjectVector(m_children)) member->AddDependent(m_observer, propagate);
}

void WGraphicSelection::CopyState(const WGraphicSelection &other) {
    if (&other == this) return;
    m_observer = other.m_observer;
    m_history = other.m_history;
    m_undoList = other.m_history;
    m_root = other.m_root;
    m_entered = other.m_entered;
}

void WGraphicSelection::CopyMembersTo(ObjectVector &list) const { list = m_children; }

// An empty selection answers FALSE, so UngroupMembers can take the first member and cast each one
// to a group without further tests.
BOOL WGraphicSelection::AllMembersAreGroups() const {
    if (m_children.empty()) return FALSE;
    for (WGraphicObject *member : m_children)
        if (!member->IsKindOf(RUNTIME_CLASS(WGraphicGroup))) return FALSE;
    return TRUE;
}

// Finds the object under a point and reports in container the group searched. If the walk down
// from the root does not meet m_entered at this point, the search falls back to the root, so a
// click outside the entered group picks a top-level object.
WGraphicObject *WGraphicSelection::Search(POINT point, bool tolerant, int32_t dx, int32_t dy, int32_t hitFlag,
                                          WGraphicGroup **container) {
    WGraphicGroup *group = m_root;
    if (group == nullptr) {
        *container = nullptr;
        return nullptr;
    }
    if (m_entered != nullptr && m_entered != m_root) {
        WGraphicGroup *walk = m_root;
        // Descend through the groups under the point; bounded by the nesting depth.
        for (int depth = 0; depth < 4096; ++depth) {
            WGraphicObject *child = tolerant ? walk->FindChildNear(point, dx, dy) : walk->FindChildAt(point, 1);
            if (child == nullptr || !child->IsKindOf(RUNTIME_CLASS(WGraphicGroup))) break;
            walk = static_cast<WGraphicGroup *>(child);
            if (walk == m_entered) break;
        }
        // m_entered is only compared during the walk; the group searched is one actually reached
        // from the root.
        group = walk == m_entered ? walk : m_root;
    }
    *container = group;
    return tolerant ? group->FindChildNear(point, dx, dy) : group->FindChildAt(point, hitFlag);
}

BOOL WGraphicSelection::HitTest(POINT point, int32_t flag) {
    WGraphicGroup *container = nullptr;
    WGraphicObject *hit = Search(point, false, 0, 0, flag, &container);
    // The container test rejects a hit found through the root fallback while another group is
    // entered.
    return hit != nullptr && container == m_entered && Contains(hit);
}

BOOL WGraphicSelection::HitTestNear(POINT point, int32_t dx, int32_t dy) {
    WGraphicGroup *container = nullptr;
    WGraphicObject *hit = Search(point, true, dx, dy, 0, &container);
    return hit != nullptr && container == m_entered && Contains(hit);
}

// Returns whether the object ends up picked. Without extend it becomes the sole member, unless it
// is already picked, when the whole selection stays as it is. With extend it is toggled: a second
// call with the same object removes it and returns FALSE.
BOOL WGraphicSelection::SelectObject(WGraphicObject *object, WGraphicGroup *container, int32_t extend) {
    if (object == nullptr) {
        if (!extend) {
            WGraphicGroup::RemoveAllChildren(0);
            m_entered = nullptr;
        }
        return FALSE;
    }
    if (!extend) {
        if (Contains(object)) return TRUE;
        WGraphicGroup::RemoveAllChildren(0);
    } else if (Contains(object)) {
        RemoveChild(object);
        // Removing the last member also leaves the group, keeping m_entered null for an empty
        // selection.
        if (m_children.empty()) m_entered = nullptr;
        return FALSE;
    }
    AddChild(object, 1);
    m_entered = container;
    return TRUE;
}

void WGraphicSelection::Select(WGraphicObject *object) {
    if (object == nullptr || Contains(object)) return;
    AddChild(object, 1);
    // The caller names no container, so the root is assumed only when no group is entered;
    // otherwise the object must be a child of the entered one.
    if (m_entered == nullptr) m_entered = m_root;
}

// Shared by SelectAt and SelectNear, which differ only in how innerOf looks inside a group.
// Returns TRUE for any hit, even one that extend has just unpicked.
template <typename InnerOf>
BOOL WGraphicSelection::SelectHit(WGraphicObject *hit, WGraphicGroup *container, int32_t extend, int32_t enterGroups,
                                  InnerOf innerOf) {
    if (hit == nullptr) {
        // A miss clears the selection even when extend is set.
        if (m_entered != nullptr) SelectObject(nullptr, nullptr, 0);
        return FALSE;
    }
    if (extend) {
        SelectObject(hit, container, extend);
    } else if (container == m_root || Contains(hit)) {
        // Entering a group picks the child under the point and makes the group the container. If
        // the point meets no child, inner is null and the selection is cleared.
        if (enterGroups && hit->IsKindOf(RUNTIME_CLASS(WGraphicGroup))) {
            auto *group = static_cast<WGraphicGroup *>(hit);
            WGraphicObject *inner = innerOf(group);
            SelectObject(inner, inner != nullptr ? group : nullptr, 0);
        } else if (!Contains(hit)) {
            SelectObject(hit, container, 0);
        }
    } else {
        SelectObject(hit, container, 0);
    }
    return TRUE;
}

BOOL WGraphicSelection::SelectAt(POINT point, int32_t extend, int32_t enterGroups, int32_t hitFlag) {
    WGraphicGroup *container = nullptr;
    WGraphicObject *hit = Search(point, false, 0, 0, hitFlag, &container);
    return SelectHit(hit, container, extend, enterGroups,
                     [&](WGraphicGroup *group) { return group->FindChildAt(point, hitFlag); });
}

BOOL WGraphicSelection::SelectNear(POINT point, int32_t dx, int32_t dy, int32_t extend, int32_t enterGroups) {
    WGraphicGroup *container = nullptr;
    WGraphicObject *hit = Search(point, true, dx, dy, 0, &container);
    return SelectHit(hit, container, extend, enterGroups,
                     [&](WGraphicGroup *group) { return group->FindChildNear(point, dx, dy); });
}

BOOL WGraphicSelection::SelectInRect(const RECT &rect, int32_t extend) {
    if (m_root == nullptr) return FALSE;
    // Members of another group cannot be mixed with top-level ones, so the selection starts afresh
    // at the root even with extend.
    if (!extend || m_entered != m_root) {
        if (m_entered != nullptr) WGraphicGroup::RemoveAllChildren(0);
        m_entered = m_root;
    }
    BOOL any = FALSE;
    for (WGraphicObject *child : ObjectVector(m_root->GetChildren())) {
        if (!child->IsInsideRect(rect)) continue;
        any = TRUE;
        // With extend, objects in the rectangle are toggled. The result still reports that
        // something was inside, even if all of it was unpicked.
        if (extend && Contains(child))
            RemoveChild(child);
        else
            AddChild(child, 1);
    }
    if (m_children.empty()) m_entered = nullptr;
    return any;
}

void WGraphicSelection::BringToFront(int32_t oneStep) {
    if (m_entered == nullptr) return;
    const ObjectVector children = m_entered->GetChildren();
    if (children.empty()) return;
    WGraphicObject *front = children.front();
    // Going front to back keeps the members' relative order. With A, B, C, D and B and D picked, B
    // goes before A, then D goes before A, giving B, D, A, C. In single steps the same order stops
    // one member from undoing the step of another.
    for (WGraphicObject *child : children) {
        if (!Contains(child)) continue;
        if (oneStep)
            m_entered->BringForward(child, 1);
        else if (child != front)
            m_entered->MoveInFront(child, front);
    }
}

void WGraphicSelection::SendToBack(int32_t oneStep) {
    if (m_entered == nullptr) return;
    const ObjectVector children = m_entered->GetChildren();
    if (children.empty()) return;
    WGraphicObject *back = children.back();
    // The mirror of BringToFront, so it runs from the back: with A and C picked in A, B, C, D, C
    // goes behind D, then A goes behind D, giving B, D, A, C.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (!Contains(*it)) continue;
        if (oneStep)
            m_entered->SendBackward(*it, 1);
        else if (*it != back)
            m_entered->MoveBehind(*it, back);
    }
}

WGraphicGroup *WGraphicSelection::GroupMembers() {
    if (m_entered == nullptr || m_children.empty()) return nullptr;
    auto *group = new WGraphicGroup;
    ConnectObject(group);
    const ObjectVector children = m_entered->GetChildren();
    // The group takes the frontmost member's place in the stacking order: in front of
    // the first other object behind it, never over objects that covered every member.
    WGraphicObject *behind = nullptr;
    bool memberSeen = false;
    // With A, B, C, D and B and D picked, behind becomes C, and the group holding B and D ends up
    // between A and C.
    for (WGraphicObject *child : children) {
        if (Contains(child)) {
            memberSeen = true;
        } else if (memberSeen) {
            behind = child;
            break;
        }
    }
    // Walked from the back, since each member is put in ahead of those already in the group, which
    // keeps their order.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (!Contains(*it)) continue;
        m_entered->RemoveChild(*it);
        group->AddChild(*it, 0);
    }
    if (behind != nullptr)
        m_entered->InsertBefore(group, behind);
    else
        m_entered->AddChild(group, 1);
    // Not earlier, because the loops above ask Contains which children are members.
    WGraphicGroup::RemoveAllChildren(0);
    AddChild(group, 0);
    return group;
}

// Replaces each picked group by its children, in the selection and in the entered group. Both
// loops run backwards so that the order holds: groups G (a, b) and H (c, d) leave a, b, c, d
// picked.
void WGraphicSelection::UngroupMembers() {
    if (!AllMembersAreGroups() || m_entered == nullptr) return;
    WGraphicObject *first = m_children.front();
    const ObjectVector members = m_children;
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        auto *group = static_cast<WGraphicGroup *>(*it);
        // Copied before DissolveChildGroup takes the group apart.
        const ObjectVector inner = group->GetChildren();
        for (auto c = inner.rbegin(); c != inner.rend(); ++c) AddChild(*c, 0);
        RemoveChild(group);
        m_entered->DissolveChildGroup(group);
        if (group == first) break;
    }
}

// A transform is reported or cleared only for a single member; with none or several the answer is
// FALSE.
BOOL WGraphicSelection::IsTransformed() { return m_children.size() == 1 ? m_children.front()->IsTransformed() : FALSE; }
BOOL WGraphicSelection::ClearTransform() { return m_children.size() == 1 ? m_children.front()->ClearTransform() : FALSE; }
BOOL WGraphicSelection::GetTransform(WTransform2D *out) {
    return m_children.size() == 1 ? m_children.front()->GetTransform(out) : FALSE;
}

// The geometry calls act on the first member alone, however many are picked.
BOOL WGraphicSelection::IsGeometryKindOf(const CRuntimeClass *cls) {
    return m_children.empty() ? FALSE : m_children.front()->IsGeometryKindOf(cls);
}
WGeoShape *WGraphicSelection::CloneGeometry() { return m_children.empty() ? nullptr : m_children.front()->CloneGeometry(); }
void WGraphicSelection::SetGeometry(const WGeoShape *geometry) {
    if (!m_children.empty()) m_children.front()->SetGeometry(geometry);
}
void WGraphicSelection::SetEditGeometry(int32_t flag, WGeoShape *geometry) {
    if (!m_children.empty()) m_children.front()->SetEditGeometry(flag, geometry);
}

BOOL WGraphicSelection::CanConvertToCurves() {
    if (m_children.empty()) return FALSE;
    for (WGraphicObject *member : m_children)
        if (!member->CanConvertToCurves()) return FALSE;
    return TRUE;
}

BOOL WGraphicSelection::CanBreakApart() {
    if (m_children.empty()) return FALSE;
    for (WGraphicObject *member : m_children)
        if (!member->CanBreakApart()) return FALSE;
    return TRUE;
}

WGraphicObject *WGraphicSelection::ConvertToCurves() {
    if (m_entered == nullptr) return this;
    // a is the new member list and b the new child list of the container. Each converted object
    // takes its predecessor's slot in both, so the stacking order survives.
    ObjectVector a = m_children, b = m_entered->GetChildren();
    bool changed = false;
    for (WGraphicObject *&object : a) {
        WGraphicObject *converted = object->ConvertToCurves();
        // A member that gives null or itself stays as it is, and if none changes, neither list is
        // rebuilt.
        if (converted == nullptr || converted == object) continue;
        ConnectObject(converted);
        std::replace(b.begin(), b.end(), object, converted);
        object = converted;
        changed = true;
    }
    if (changed) {
        WGraphicGroup *entered = m_entered;
        WGraphicGroup::RemoveAllChildren(0);
        entered->RemoveAllChildren(0);
        AddChildrenFromList(a, 0);
        entered->AddChildrenFromList(b, 0);
        m_entered = entered;
    }
    return this;
}

void WGraphicSelection::TransferMembersToPages(CPropertySheet *sheet) {
    int ordinal = 1;
    for (WGraphicObject *member : ObjectVector(m_children)) member->TransferToPages(sheet, ordinal++);
    WPageKit *kit = WGetPageKit();
    // Done after all members have filled the pages, so that the marks cover what they wrote.
    if (sheet != nullptr && kit != nullptr) kit->MarkPagesUnchanged(sheet, TRUE);
}

BOOL WGraphicSelection::ApplyPages(CPropertySheet *sheet) {
    BOOL changed = FALSE;
    for (WGraphicObject *member : ObjectVector(m_children))
        if (member->ApplyPages(sheet)) changed = TRUE;
    WPageKit *kit = WGetPageKit();
    if (sheet != nullptr && kit != nullptr) kit->MarkPagesUnchanged(sheet, FALSE);  // clears the marks that are set
    return changed;
}

BOOL WGraphicSelection::ApplyPageToAll(CPropertyPage *page) {
    BOOL changed = FALSE;
    for (WGraphicObject *member : ObjectVector(m_children))
        if (member->ApplyPage(page)) changed = TRUE;
    WPageKit *kit = WGetPageKit();
    if (page != nullptr && kit != nullptr) kit->MarkPageUnchanged(page);
    return changed;
}

// Needs exactly two members. The first one of the text class is the text, and the other counts as
// the path if it has one, so of two texts the second may serve as the path. Both outputs are
// written even on failure, when either may be null.
BOOL WGraphicSelection::FindTextAndPath(WGraphicObject **text, WGraphicObject **path) {
    WGraphicObject *foundText = nullptr, *foundPath = nullptr;
    const CRuntimeClass *textClass = GetTextObjectHooks().textClass;
    if (m_children.size() == 2) {
        for (WGraphicObject *member : m_children)
            if (foundText == nullptr && textClass != nullptr && member->IsKindOf(textClass)) foundText = member;
        for (WGraphicObject *member : m_children)
            if (foundPath == nullptr && member != foundText && member->HasPath()) foundPath = member;
    }
    if (text != nullptr) *text = foundText;
    if (path != nullptr) *path = foundPath;
    return foundText != nullptr && foundPath != nullptr;
}

BOOL WGraphicSelection::FitTextToPath(const int32_t *options) {
    WGraphicObject *text = nullptr, *path = nullptr;
    if (!FindTextAndPath(&text, &path)) return FALSE;
    static const int32_t kDefaultPlacement[8] = {0, 0, 0, 0, 0, 4, 0, 1};
    const WTextObjectHooks &hooks = GetTextObjectHooks();
    if (hooks.fitToPath == nullptr) return FALSE;
    const BOOL fitted = hooks.fitToPath(text, path, options != nullptr ? options : kDefaultPlacement);
    // On success only the text stays picked; on failure both do.
    if (fitted) RemoveChild(path);
    return fitted;
}

WGraphicSelection *WGraphicSelection::MakeCopy(const WGraphicSelection &other) {
    auto *copy = new WGraphicSelection(other.m_observer, other.m_history, other.m_root);
    copy->CopyBaseState(other);
    copy->CopyFrom(other, 0, 0);
    // Comes last: it adds the entered group, which the constructor leaves null, and sets the links
    // again after the base class copies.
    copy->CopyState(other);
    return copy;
}

void WGraphicSelection::SetCloneHook(CloneHook hook) { g_cloneHook = hook; }

WGraphicObject *WGraphicSelection::Clone() const { return g_cloneHook != nullptr ? g_cloneHook(*this) : nullptr; }
