// Stand-in of the graphic object model's groups, frame and selection: they hold
// objects and undoable members but draw nothing yet.
#include "wgraphic.h"

#include <utility>

WGraphicObject::WGraphicObject() = default;

WGraphicObject::~WGraphicObject() = default;

WGraphicGroup::WGraphicGroup() : m_flags(0) { m_children.SetSize(0, CHILD_GROWTH); }

WGraphicGroup::~WGraphicGroup() { RemoveAllChildren(); }

void WGraphicGroup::AddChild(WGraphicObject *child) {
    if (child != nullptr) m_children.Add(child);
}

bool WGraphicGroup::RemoveChild(WGraphicObject *child) {
    for (int i = 0; i < m_children.GetSize(); ++i) {
        if (m_children[i] == child) {
            m_children.RemoveAt(i);
            child->Release();
            return true;
        }
    }
    return false;
}

void WGraphicGroup::RemoveAllChildren() {
    while (m_children.GetSize() > 0) {
        WGraphicObject *child = m_children[m_children.GetSize() - 1];
        m_children.RemoveAt(m_children.GetSize() - 1);
        child->Release();
    }
}

WGraphicFrame::WGraphicFrame() : m_pair{0, 0}, m_value(0) {}

WGraphicFrame::~WGraphicFrame() = default;

intptr_t WGraphicFrame::CopyMember(int32_t memberId) {
    switch (memberId) {
        case WFRAME_MEMBER_PAIR:
            return reinterpret_cast<intptr_t>(new LONG[2]{m_pair[0], m_pair[1]});
        case WFRAME_MEMBER_VALUE:
            return static_cast<intptr_t>(m_value);
        default:
            return WGraphicGroup::CopyMember(memberId);
    }
}

void WGraphicFrame::SwapMember(int32_t memberId, intptr_t *saved) {
    switch (memberId) {
        case WFRAME_MEMBER_PAIR: {
            LONG *pair = reinterpret_cast<LONG *>(*saved);
            if (m_notify) NotifyDependents(WNOTIFY_CHANGING, WHINT_GENERAL, 0);
            std::swap(pair[0], m_pair[0]);
            std::swap(pair[1], m_pair[1]);
            if (m_notify) NotifyDependents(WNOTIFY_CHANGED, WHINT_GENERAL, 0);
            break;
        }
        case WFRAME_MEMBER_VALUE: {
            if (m_notify) NotifyDependents(WNOTIFY_CHANGING, WHINT_GENERAL, 0);
            const DWORD old = m_value;
            m_value = static_cast<DWORD>(*saved);
            if (m_notify) NotifyDependents(WNOTIFY_CHANGED, WHINT_GENERAL, 0);
            *saved = static_cast<intptr_t>(old);
            break;
        }
        default:
            WGraphicGroup::SwapMember(memberId, saved);
    }
}

void WGraphicFrame::FreeMember(int32_t memberId, intptr_t saved) {
    if (memberId == WFRAME_MEMBER_PAIR)
        delete[] reinterpret_cast<LONG *>(saved);
    else
        WGraphicGroup::FreeMember(memberId, saved);
}

WGraphicSelection::WGraphicSelection(WUndoableObject *root, WTransactionList *undo, WGraphicGroup *group)
    : m_root(root), m_group(group) {
    SetUndoList(undo);
}

WGraphicSelection::~WGraphicSelection() = default;

void WGraphicSelection::Select(WGraphicObject *object) {
    for (int i = 0; i < m_members.GetSize(); ++i)
        if (m_members[i] == object) return;
    m_members.Add(object);
}

void WGraphicSelection::DeselectAll(int) { m_members.RemoveAll(); }

void WGraphicSelection::SetRootGroup(WGraphicGroup *group) {
    m_members.RemoveAll();
    m_group = group;
}
