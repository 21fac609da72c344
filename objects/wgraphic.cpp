// Stand-in of the graphic object model's groups, frame and selection: they hold
// objects and undoable members but draw nothing yet.
#include "wgraphic.h"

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

bool WGraphicFrame::GetMember(int memberId, WMemberValue *value) const {
    switch (memberId) {
        case WFRAME_MEMBER_PAIR:
            value->m_value[0] = m_pair[0];
            value->m_value[1] = m_pair[1];
            return true;
        case WFRAME_MEMBER_VALUE:
            value->m_value[0] = static_cast<intptr_t>(m_value);
            value->m_value[1] = 0;
            return true;
        default:
            return WGraphicGroup::GetMember(memberId, value);
    }
}

void WGraphicFrame::SetMember(int memberId, const WMemberValue &value) {
    switch (memberId) {
        case WFRAME_MEMBER_PAIR:
            m_pair[0] = static_cast<LONG>(value.m_value[0]);
            m_pair[1] = static_cast<LONG>(value.m_value[1]);
            break;
        case WFRAME_MEMBER_VALUE:
            m_value = static_cast<DWORD>(value.m_value[0]);
            break;
        default:
            WGraphicGroup::SetMember(memberId, value);
    }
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
