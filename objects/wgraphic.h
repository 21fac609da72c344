/* Graphic objects of the annotation layer: the object base with bounds, visible bounds
 * and an attribute word (all undoable), groups with a front-to-back child list, the
 * layer's root frame, and the selection of a document's objects.
 *
 * World coordinates are 32-bit with y up: top is the larger y of a rectangle. */
#ifndef NORVA_OBJECTS_WGRAPHIC_H
#define NORVA_OBJECTS_WGRAPHIC_H

#include <windows.h>

#include <type_traits>
#include <utility>
#include <vector>

#include "classlib/core/clscore.h"
#include "objects/wobject.h"
#include "objects/wtransform.h"

class CPropertyPage;
class CPropertySheet;
class PageCollection;
class WFillHandle;
class WGeoPath;
class WGeoShape;
class WOutlineHandle;
struct FillRecord;
struct FillUIContext;
struct OutlineRecord;
struct UdxFront;

typedef CArray<POINT, POINT> WPointArray;

/* Undo member ids. */
enum {
    WGOBJ_MEMBER_BOUNDS = 76,
    WGOBJ_MEMBER_ATTRIBUTES = 108,
    WGROUP_MEMBER_CHILDREN = 116,
    WGROUP_MEMBER_HAS_REFPOINT = 144,
    WGROUP_MEMBER_REFPOINT = 148,
    WFRAME_MEMBER_PAIR = 160,
    WFRAME_MEMBER_VALUE = 168,
};

class WGraphicObject : public WUndoableObject {
    DECLARE_DYNAMIC(WGraphicObject)
public:
    WGraphicObject();
    ~WGraphicObject() override;

    /* The WObject step, then bounds (16 bytes) and the attribute word; loading sets
     * the visible bounds to the bounds. */
    void Serialize(CArchive &ar) override;
    intptr_t CopyMember(int32_t memberId) override;
    void SwapMember(int32_t memberId, intptr_t *saved) override;
    void FreeMember(int32_t memberId, intptr_t saved) override;

    virtual WGraphicObject *Clone() const;
    virtual DWORD GetAttributes() const;
    virtual void SetAttributes(DWORD word, int32_t propagate);
    virtual RECT GetBounds() const;
    /* A zero height stores top = bottom + 1, a zero width right = left + 1. */
    virtual void SetBounds(const RECT &rect);
    virtual BOOL HitTestNear(POINT point, int32_t dx, int32_t dy);
    virtual BOOL HitTest(POINT point, int32_t boundsOnly);
    virtual BOOL IsInsideRect(const RECT &rect);
    virtual BOOL IntersectsRect(const RECT &rect);
    virtual BOOL AppendAnchorPoint(WPointArray &points);
    virtual void MoveTo(POINT point);
    /* Zero width or height keeps the factor 1 on that axis. */
    virtual void FitToRect(const RECT &rect);
    virtual void OffsetBy(int32_t dx, int32_t dy);
    virtual BOOL Transform(const WTransform2D &t);
    virtual BOOL IsTransformed();
    virtual BOOL ClearTransform();
    virtual BOOL GetTransform(WTransform2D *out);
    virtual WFillHandle *GetFill();
    /* Ownership of the handle passes to the object. */
    virtual void SetFill(WFillHandle *fill);
    virtual WOutlineHandle *GetOutline();
    virtual void SetOutline(WOutlineHandle *outline);
    virtual void CreatePages(HWND owner, PageCollection *pages, FillUIContext *context);
    virtual void TransferToPages(CPropertySheet *sheet, int ordinal);
    virtual BOOL ApplyPage(CPropertyPage *page);
    virtual BOOL ApplyPages(CPropertySheet *sheet);
    virtual BOOL IsGeometryKindOf(const CRuntimeClass *cls);
    virtual WGeoShape *CloneGeometry();
    virtual void SetGeometry(const WGeoShape *geometry);
    virtual void SetEditGeometry(int32_t flag, WGeoShape *geometry);
    virtual BOOL CanConvertToCurves();
    virtual WGraphicObject *ConvertToCurves();
    virtual BOOL HasPath();
    virtual WGeoPath *CopyPath();
    virtual BOOL CanBreakApart();
    virtual CObList *BreakApart();
    virtual POINT GetReferencePoint();
    virtual void SetReferencePoint(int32_t x, int32_t y);
    virtual void Render(UdxFront *target, const WTransform2D *t, const FillRecord *fill, const OutlineRecord *outline);
    virtual void RenderPlain(UdxFront *target, const WTransform2D *t);

    POINT GetTopLeft();
    SIZE GetSize();
    /* Not undoable; widens a zero extent by 1 like SetBounds. */
    void SetVisibleBounds(const RECT &rect);
    RECT GetVisibleBounds() const { return m_visible; }
    void CopyBaseState(const WGraphicObject &other);

protected:
    WGraphicObject(const WGraphicObject &other);
    /* The undoable change pattern: record, notify 1, (change), notify 2. */
    void BeginChange(int32_t memberId, int32_t hint);
    void EndChange(int32_t hint);
    /* Undo exchanges, notifying 1 and 2 with the hint: a member saved as a heap copy,
     * and one saved as the word itself (a value or a pointer). */
    template <typename T>
    void SwapWithCopy(T &member, intptr_t saved, int32_t hint) {
        if (m_notify) NotifyDependents(WNOTIFY_CHANGING, hint, 0);
        std::swap(*reinterpret_cast<T *>(saved), member);
        if (m_notify) NotifyDependents(WNOTIFY_CHANGED, hint, 0);
    }
    template <typename T>
    void SwapWithWord(T &member, intptr_t *saved, int32_t hint) {
        if (m_notify) NotifyDependents(WNOTIFY_CHANGING, hint, 0);
        const T old = member;
        if constexpr (std::is_pointer<T>::value) {
            member = reinterpret_cast<T>(*saved);
            *saved = reinterpret_cast<intptr_t>(old);
        } else {
            member = static_cast<T>(*saved);
            *saved = static_cast<intptr_t>(old);
        }
        if (m_notify) NotifyDependents(WNOTIFY_CHANGED, hint, 0);
    }

    RECT m_bounds;
    RECT m_visible;
    DWORD m_attributes;
};

/* A group of graphic objects, front to back. An owning group holds one reference on
 * each child (the adder hands its reference over). */
class WGraphicGroup : public WGraphicObject {
    DECLARE_SERIAL(WGraphicGroup)
public:
    WGraphicGroup();
    ~WGraphicGroup() override;

    /* Graphic-object fields, owns flag, reference point flag and point, the child count
     * (WriteCount form) and the children as object references. Loading refuses
     * children that are no graphic objects and groups that contain themselves. */
    void Serialize(CArchive &ar) override;
    void SetUndoList(WTransactionList *history) override;
    void AddDependent(WObject *observer, int32_t propagate) override;
    intptr_t CopyMember(int32_t memberId) override;
    void SwapMember(int32_t memberId, intptr_t *saved) override;
    void FreeMember(int32_t memberId, intptr_t saved) override;
    WGraphicObject *Clone() const override;
    void SetAttributes(DWORD word, int32_t propagate) override;
    RECT GetBounds() const override;
    BOOL HitTestNear(POINT point, int32_t dx, int32_t dy) override;
    BOOL HitTest(POINT point, int32_t boundsOnly) override;
    BOOL IntersectsRect(const RECT &rect) override;
    BOOL AppendAnchorPoint(WPointArray &points) override;
    void MoveTo(POINT point) override;
    void OffsetBy(int32_t dx, int32_t dy) override;
    BOOL Transform(const WTransform2D &t) override;
    WFillHandle *GetFill() override;
    /* Every child gets a copy; the given handle stays the caller's. */
    void SetFill(WFillHandle *fill) override;
    WOutlineHandle *GetOutline() override;
    void SetOutline(WOutlineHandle *outline) override;
    POINT GetReferencePoint() override;
    void SetReferencePoint(int32_t x, int32_t y) override;
    void Render(UdxFront *target, const WTransform2D *t, const FillRecord *fill, const OutlineRecord *outline) override;
    void RenderPlain(UdxFront *target, const WTransform2D *t) override;

    virtual void RemoveAllChildren(int32_t release);
    virtual void BringForward(WGraphicObject *child, int32_t oneStep);
    virtual void SendBackward(WGraphicObject *child, int32_t oneStep);
    virtual void MoveBehind(WGraphicObject *child, WGraphicObject *target);
    virtual void MoveInFront(WGraphicObject *child, WGraphicObject *target);
    virtual void InsertAfter(WGraphicObject *object, WGraphicObject *child);
    virtual void InsertBefore(WGraphicObject *object, WGraphicObject *child);

    void AddChild(WGraphicObject *object, int32_t atBack = 1);
    void RemoveChild(WGraphicObject *object);
    BOOL Contains(const WGraphicObject *object) const;
    void CopyChildren(const WGraphicGroup &other, int32_t clone);
    void AddChildrenFromList(const std::vector<WGraphicObject *> &list, int32_t clone);
    void AddChildrenFromList(const CObList &list, int32_t clone);
    void CopyFrom(const WGraphicGroup &other, int32_t clone, int32_t owns);
    WGraphicObject *FindChildAt(POINT point, int32_t boundsOnly);
    WGraphicObject *FindChildNear(POINT point, int32_t dx, int32_t dy);
    void DissolveChildGroup(WGraphicGroup *group);

    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    WGraphicObject *GetChild(int i) const { return m_children[static_cast<size_t>(i)]; }
    const std::vector<WGraphicObject *> &GetChildren() const { return m_children; }
    BOOL OwnsChildren() const { return m_owns; }
    BOOL IsBoundsCached() const { return m_boundsCached; }
    /* Compatibility with the map document's callers: RemoveAllChildren(1). */
    void RemoveAllChildren() { RemoveAllChildren(1); }

protected:
    WGraphicGroup(const WGraphicGroup &other);
    int IndexOf(const WGraphicObject *object) const;
    /* Inserts at a position of the list, undoably (member 116, hint 3). */
    void InsertAt(size_t index, WGraphicObject *object);
    void InsertList(const std::vector<WGraphicObject *> &objects, int32_t clone);

    int32_t m_owns;
    std::vector<WGraphicObject *> m_children;
    int32_t m_hasRefPoint;
    POINT m_refPoint;
    int32_t m_boundsCached;
};

/* The root of a document's annotation layer: a group with a pair of values and one
 * value of its own, both undoable members. */
class WGraphicFrame : public WGraphicGroup {
    DECLARE_SERIAL(WGraphicFrame)
public:
    WGraphicFrame();

    void Serialize(CArchive &ar) override;
    intptr_t CopyMember(int32_t memberId) override;
    void SwapMember(int32_t memberId, intptr_t *saved) override;
    void FreeMember(int32_t memberId, intptr_t saved) override;
    WGraphicObject *Clone() const override;

    /* Undoable: record, notify 1, set, notify 2 (hint 0). */
    void SetFramePair(LONG first, LONG second);
    void SetFrameValue(DWORD value);

    LONG m_pair[2];  // member 160
    DWORD m_value;   // member 168
};

/* Stores the pointers as object references; loading reads graphic objects only and
 * takes one reference on each. */
void SerializeObjectRefs(CArchive &ar, WGraphicObject **objects, int count);
/* The clipboard form of an object list, inside the handle-loading brackets: the count
 * (WriteCount form), then each object, once. Loading appends and references each. */
void SerializeGraphicObjectList(CArchive &ar, CObList &list);

/* What graphic text objects add to the model: their loading brackets in object lists,
 * their class, and fitting a text to a path object. Unset members do nothing. */
struct WTextObjectHooks {
    void (*beginLoading)(CArchive &ar);
    void (*finishLoading)(CArchive &ar);
    const CRuntimeClass *textClass;
    BOOL (*fitToPath)(WGraphicObject *text, WGraphicObject *path, const int32_t *options);
};
void SetTextObjectHooks(const WTextObjectHooks *hooks);
const WTextObjectHooks &GetTextObjectHooks();

/* The selected objects of a document: a group that neither owns nor references its
 * members. It knows the layer's root and the entered group that holds the members. */
class WGraphicSelection : public WGraphicGroup {
    DECLARE_DYNAMIC(WGraphicSelection)
public:
    WGraphicSelection(WObject *observer, WTransactionList *history, WGraphicGroup *root);
    ~WGraphicSelection() override;

    /* Nothing of the selection is recorded: the document records it as a whole. */
    void SaveMember(int32_t memberId) override;
    void Release() override;
    void RemoveAllChildren(int32_t release) override;
    BOOL HitTest(POINT point, int32_t flag) override;
    BOOL HitTestNear(POINT point, int32_t dx, int32_t dy) override;
    BOOL IsTransformed() override;
    BOOL ClearTransform() override;
    BOOL GetTransform(WTransform2D *out) override;
    BOOL ApplyPages(CPropertySheet *sheet) override;
    BOOL IsGeometryKindOf(const CRuntimeClass *cls) override;
    WGeoShape *CloneGeometry() override;
    void SetGeometry(const WGeoShape *geometry) override;
    void SetEditGeometry(int32_t flag, WGeoShape *geometry) override;
    BOOL CanConvertToCurves() override;
    WGraphicObject *ConvertToCurves() override;
    BOOL CanBreakApart() override;
    /* The host (the map document) supplies the copy. */
    WGraphicObject *Clone() const override;
    virtual void TransferMembersToPages(CPropertySheet *sheet);

    void SetRoot(WGraphicGroup *root);
    void SetContainer(WGraphicGroup *group);
    BOOL SelectAt(POINT point, int32_t extend, int32_t enterGroups, int32_t hitFlag);
    BOOL SelectNear(POINT point, int32_t dx, int32_t dy, int32_t extend, int32_t enterGroups);
    BOOL SelectObject(WGraphicObject *object, WGraphicGroup *container, int32_t extend);
    BOOL SelectInRect(const RECT &rect, int32_t extend);
    BOOL ApplyPageToAll(CPropertyPage *page);
    void ConnectObject(WGraphicObject *object);
    void ConnectMembers(int32_t propagate);
    void BringToFront(int32_t oneStep);
    void SendToBack(int32_t oneStep);
    WGraphicGroup *GroupMembers();
    BOOL AllMembersAreGroups() const;
    void UngroupMembers();
    BOOL FindTextAndPath(WGraphicObject **text, WGraphicObject **path);
    BOOL FitTextToPath(const int32_t *options);
    void CopyState(const WGraphicSelection &other);
    void CopyMembersTo(std::vector<WGraphicObject *> &list) const;
    BOOL IsMember(const WGraphicObject *object) const { return Contains(object); }

    WObject *GetObserver() const { return m_observer; }
    WGraphicGroup *GetRootGroup() const { return m_root; }
    WGraphicGroup *GetEnteredGroup() const { return m_entered; }
    int GetCount() const { return GetChildCount(); }

    // Forms the map document calls.
    WObject *GetRoot() const { return m_observer; }
    void SetRootGroup(WGraphicGroup *root) { SetRoot(root); }
    void DeselectAll(int) { SelectObject(nullptr, nullptr, 0); }
    /* Adds the object at the back unless it is a member; the entered group becomes
     * the root when there was none. */
    void Select(WGraphicObject *object);

    /* The copy the host makes in Clone: members, observer, history, root and entered
     * group, nothing owned. */
    static WGraphicSelection *MakeCopy(const WGraphicSelection &other);
    typedef WGraphicSelection *(*CloneHook)(const WGraphicSelection &);
    static void SetCloneHook(CloneHook hook);

private:
    /* The hit search: the hit object and the container it lies in. */
    WGraphicObject *Search(POINT point, bool tolerant, int32_t dx, int32_t dy, int32_t hitFlag, WGraphicGroup **container);
    /* A search's hit selected: added (extend), or in the root or the selection the group
     * entered at the inner object innerOf(group) gives (enterGroups), or selected alone;
     * no hit clears an entered selection. */
    template <typename InnerOf>
    BOOL SelectHit(WGraphicObject *hit, WGraphicGroup *container, int32_t extend, int32_t enterGroups, InnerOf innerOf);

    WObject *m_observer;
    WTransactionList *m_history;
    WGraphicGroup *m_root;
    WGraphicGroup *m_entered;
};

#endif
