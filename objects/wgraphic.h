/* Graphic objects as far as the map document keeps them: groups of objects, the
 * annotation layer's root frame and the selection of a document's objects. */
#ifndef NORVA_OBJECTS_WGRAPHIC_H
#define NORVA_OBJECTS_WGRAPHIC_H

#include <windows.h>

#include "clscoll.h"
#include "wobject.h"

class WGraphicObject : public WUndoableObject {
public:
    WGraphicObject();
    ~WGraphicObject() override;
};

/* A group holds one reference on each child. */
class WGraphicGroup : public WGraphicObject {
public:
    enum { CHILD_GROWTH = 10 };

    WGraphicGroup();
    ~WGraphicGroup() override;

    /* Takes over the caller's reference. */
    void AddChild(WGraphicObject *child);
    /* Gives up the group's reference; false when the object is not a child. */
    bool RemoveChild(WGraphicObject *child);
    void RemoveAllChildren();
    int GetChildCount() const { return m_children.GetSize(); }
    WGraphicObject *GetChild(int i) const { return m_children.GetAt(i); }

    CArray<WGraphicObject *, WGraphicObject *> m_children;
    DWORD m_flags;
};

/* Undo member ids of the frame. */
enum {
    WFRAME_MEMBER_PAIR = 160,
    WFRAME_MEMBER_VALUE = 168,
};

/* The root of a document's annotation objects: a group with a pair of 32-bit values
 * and one 32-bit value of its own, both undoable members. */
class WGraphicFrame : public WGraphicGroup {
public:
    WGraphicFrame();
    ~WGraphicFrame() override;

    intptr_t CopyMember(int32_t memberId) override;
    void SwapMember(int32_t memberId, intptr_t *saved) override;
    void FreeMember(int32_t memberId, intptr_t saved) override;

    LONG m_pair[2];  // member 160
    DWORD m_value;   // member 168
};

/* The selected objects of a document, below a root group. Holds no references. */
class WGraphicSelection : public WUndoableObject {
public:
    WGraphicSelection(WUndoableObject *root, WTransactionList *undo, WGraphicGroup *group);
    ~WGraphicSelection() override;

    int GetCount() const { return m_members.GetSize(); }
    void Select(WGraphicObject *object);
    /* Empties the selection. */
    void DeselectAll(int flags);
    void SetRootGroup(WGraphicGroup *group);
    WGraphicGroup *GetRootGroup() const { return m_group; }
    WUndoableObject *GetRoot() const { return m_root; }

    CArray<WGraphicObject *, WGraphicObject *> m_members;

private:
    WUndoableObject *m_root;
    WGraphicGroup *m_group;
};

#endif
