// The graphic object model's base until the model itself is built: just enough for the
// map document to keep its annotation layer, its dependents and a one-step history.
#include "wobject.h"

#include <algorithm>

WObject::WObject() : m_refCount(1), m_notify(true) {}

WObject::~WObject() = default;

void WObject::Release() {
    if (--m_refCount == 0) delete this;
}

void WObject::AddDependent(WObject *observer, long) {
    if (observer == nullptr || HasDependent(observer)) return;
    m_dependents.push_back(observer);
    observer->Update(this, WNOTIFY_ADDED, nullptr);
}

void WObject::RemoveDependent(WObject *observer) {
    m_dependents.erase(std::remove(m_dependents.begin(), m_dependents.end(), observer), m_dependents.end());
}

bool WObject::HasDependent(const WObject *observer) const {
    return std::find(m_dependents.begin(), m_dependents.end(), observer) != m_dependents.end();
}

void WObject::NotifyDependents(long code, long, void *data) {
    if (!m_notify) return;
    // A dependent may remove itself while it is told.
    std::vector<WObject *> dependents = m_dependents;
    for (WObject *dependent : dependents) dependent->Update(this, code, data);
}

void WObject::Update(WObject *, long, void *) {}

WUndoableObject::WUndoableObject() : m_undoList(nullptr) {}

WUndoableObject::~WUndoableObject() = default;

void WUndoableObject::SaveMember(int memberId) {
    if (m_undoList != nullptr) m_undoList->Record(this, memberId);
}

bool WUndoableObject::GetMember(int, WMemberValue *) const { return false; }

void WUndoableObject::SetMember(int, const WMemberValue &) {}

WTransactionList::WTransactionList() : m_position(0), m_limit(10) {}

WTransactionList::~WTransactionList() { RemoveAll(); }

void WTransactionList::SetLimit(int n) {
    m_limit = std::max(n, 1);
    while (static_cast<int>(m_steps.size()) > m_limit) {
        delete m_steps.front();
        m_steps.erase(m_steps.begin());
        if (m_position > 0) --m_position;
    }
}

WTransaction *WTransactionList::AddTransaction(int commandId) {
    while (static_cast<int>(m_steps.size()) > m_position) {
        delete m_steps.back();
        m_steps.pop_back();
    }
    auto *step = new WTransaction;
    step->m_commandId = commandId;
    m_steps.push_back(step);
    m_position = static_cast<int>(m_steps.size());
    SetLimit(m_limit);
    return step;
}

WTransaction *WTransactionList::GetUndoStep() const {
    return m_position > 0 ? m_steps[m_position - 1] : nullptr;
}

WTransaction *WTransactionList::GetRedoStep() const {
    return m_position < static_cast<int>(m_steps.size()) ? m_steps[m_position] : nullptr;
}

bool WTransactionList::Undo() {
    WTransaction *step = GetUndoStep();
    if (step == nullptr) return false;
    Exchange(step);
    --m_position;
    return true;
}

bool WTransactionList::Redo() {
    WTransaction *step = GetRedoStep();
    if (step == nullptr) return false;
    Exchange(step);
    ++m_position;
    return true;
}

void WTransactionList::RemoveAll() {
    for (WTransaction *step : m_steps) delete step;
    m_steps.clear();
    m_position = 0;
}

void WTransactionList::Record(WUndoableObject *object, int memberId) {
    // Only the step being recorded takes values: one that was undone is not reopened.
    if (m_position == 0 || m_position != static_cast<int>(m_steps.size())) return;
    WTransaction *step = m_steps[m_position - 1];
    for (const WTransaction::Record &record : step->m_records)
        if (record.m_object == object && record.m_memberId == memberId) return;
    WTransaction::Record record{object, memberId, {{0, 0}}};
    if (!object->GetMember(memberId, &record.m_value)) return;
    step->m_records.push_back(record);
}

void WTransactionList::Exchange(WTransaction *step) {
    for (auto it = step->m_records.rbegin(); it != step->m_records.rend(); ++it) {
        WMemberValue current{{0, 0}};
        it->m_object->GetMember(it->m_memberId, &current);
        it->m_object->NotifyDependents(WNOTIFY_CHANGING, 0, nullptr);
        it->m_object->SetMember(it->m_memberId, it->m_value);
        it->m_object->NotifyDependents(WNOTIFY_CHANGED, 0, nullptr);
        it->m_value = current;
    }
}
