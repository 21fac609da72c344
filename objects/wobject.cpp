// Observable objects, member-level undo and the undo history.
#include "objects/wobject.h"

#include <algorithm>
#include <vector>

#include "classlib/core/clscore.h"

// Provides reference-counted objects that tell observers about changes, and lets changes be undone
// member by member. Before a member changes, SaveMember puts its old value into the history's
// recording step; undo and redo exchange the stored words with the live members, so one record
// serves both directions. The history marks its place with the next step to undo and the next to
// redo. Changes made while steps stand undone collect in a pending step until a new step takes
// them over. An object in a history is held by one extra reference, so a deleted object can come
// back.
IMPLEMENT_DYNAMIC(WObject, CObject)
IMPLEMENT_DYNAMIC(WUndoableObject, WObject)
IMPLEMENT_DYNAMIC(WTransaction, CObject)
IMPLEMENT_SERIAL(WTransactionList, CObject, VERSIONABLE_SCHEMA | 1)

/* ---- WObject ------------------------------------------------------------------------ */

WObject::WObject() : m_refCount(1), m_notify(1), m_busy(0), m_ending(0) {}

// A new object starts at 1 and ends on its last Release. A loaded one starts at 0, so its count
// drops to -1; the test for a negative count covers that case.
void WObject::Release() {
    const int32_t before = m_refCount--;
    if (before == 1 || m_refCount < 0) {
        if (m_ending != 0) return;  // already going
        // Released by an observer while a walk of its own runs: the walk still needs the
        // object and its list, so the outermost walk ends it.
        if (m_busy > 0) {
            m_ending = 1;
            return;
        }
        Destroy();
    }
}

// The state 2 is set before observers are told. A Release made by one of them then returns early,
// and the walk's own check for state 1 does not destroy the object a second time.
void WObject::Destroy() {
    m_ending = 2;
    if (!m_dependents.empty() && m_notify) NotifyDependents(WNOTIFY_DESTROYED, WHINT_GENERAL, 0);
    delete this;
}

void WObject::AddDependent(WObject *observer, int32_t) {
    if (m_busy) {
        m_deferred.push_back(Request{observer, 1});
        return;
    }
    if (observer == nullptr) return;
    // An observer is listed once, however often it is added, but it is told WNOTIFY_ADDED on each
    // call.
    if (!HasDependent(observer)) m_dependents.push_back(observer);
    observer->OnUpdate(this, WNOTIFY_ADDED, WHINT_GENERAL);
}

// During a walk the removal is queued, so the observer can still be called before the walk ends
// and must stay alive until then. An unknown observer is ignored.
void WObject::RemoveDependent(WObject *observer) {
    if (m_busy) {
        m_deferred.push_back(Request{observer, 0});
        return;
    }
    auto it = std::find(m_dependents.begin(), m_dependents.end(), observer);
    if (it != m_dependents.end()) m_dependents.erase(it);
}

void WObject::OnUpdateEx(WObject *, int32_t, int32_t, intptr_t) {}

void WObject::OnUpdate(WObject *, int32_t, int32_t) {}

void WObject::Serialize(CArchive &ar) {
    // Nobody holds an object that has just been loaded, so the count starts at 0 instead of the
    // constructor's 1.
    if (ar.IsLoading()) m_refCount = 0;
}

bool WObject::HasDependent(const WObject *observer) const {
    return std::find(m_dependents.begin(), m_dependents.end(), observer) != m_dependents.end();
}

void WObject::NotifyDependents(int32_t code, int32_t hint, intptr_t extra) {
    // Requests made while any walk of this object runs are queued, so the list does
    // not change under a walk; an observer that changes the sender while being told
    // nests a walk, and only the outermost one replays the queue.
    ++m_busy;
    for (auto it = m_dependents.begin(); it != m_dependents.end();) {
        WObject *observer = *it++;
        if (observer == nullptr) continue;
        if (extra != 0)
            observer->OnUpdateEx(this, code, hint, extra);
        else
            observer->OnUpdate(this, code, hint);
    }
    // A nested walk stops here and leaves the queue and a postponed destruction to the outermost
    // one.
    if (--m_busy > 0) return;
    // The walk counter is 0 again, so the replayed calls act at once instead of queueing. A
    // request is removed before it is carried out, because it may start another walk that replays
    // the rest.
    while (!m_deferred.empty()) {
        const Request request = m_deferred.front();
        m_deferred.pop_front();
        if (request.add)
            AddDependent(request.observer, 0);
        else
            RemoveDependent(request.observer);
    }
    // Has to be the last step, since Destroy deletes this object.
    if (m_ending == 1) Destroy();
}

/* ---- WUndoableObject ---------------------------------------------------------------- */

WUndoableObject::WUndoableObject() : m_undoList(nullptr) {}

// A copy starts with a count of 1, without observers and outside a history.
WUndoableObject::WUndoableObject(const WUndoableObject &) : WObject(), m_undoList(nullptr) {}

WUndoableObject::~WUndoableObject() = default;

void WUndoableObject::Release() {
    // A count of 2 means the caller's reference plus the history's hold, so the caller is the last
    // outside user. If there are steps, the count of 2 is recorded and drops to 1: the object
    // stays in memory and undo can restore it.
    if (m_refCount == 2 && m_undoList != nullptr) {
        if (m_undoList->GetCount() > 0) {
            SaveMember(WMEMBER_EXISTENCE);
            if (m_notify) NotifyDependents(WNOTIFY_DESTROYED, WHINT_EXISTENCE, 0);
            --m_refCount;
            return;
        }
        // No step can keep it: the caller's reference and the history's hold go.
        --m_refCount;
    }
    WObject::Release();
}

// The count is recorded before the history's hold is added. A new object is thus saved with 1 and
// goes to 2, and undoing its creation puts the 1 back. Null or the history already set changes
// nothing.
void WUndoableObject::SetUndoList(WTransactionList *history) {
    if (history == nullptr || history == m_undoList) return;
    m_undoList = history;
    SaveMember(WMEMBER_EXISTENCE);
    ++m_refCount;
}

void WUndoableObject::SaveMember(int32_t memberId) {
    WTransactionList *history = m_undoList;
    // Nothing is recorded while the history itself exchanges values, since those changes are the
    // undo, nor for a loaded object without a reference.
    if (history == nullptr || history->IsBusy() || history->GetCount() == 0 || m_refCount <= 0) return;
    WTransaction *step = history->GetRecordingStep();
    if (step == nullptr || step->m_locked) return;
    WTransaction::MemberMap *members = step->FindMembers(this, true);
    // The first value saved in a step wins, because undo must return to the state before the step.
    // If a member goes from 10 to 20 to 30, the record keeps 10.
    if (members == nullptr || members->count(memberId)) return;
    (*members)[memberId] = CopyMember(memberId);
}

intptr_t WUndoableObject::CopyMember(int32_t memberId) {
    return memberId == WMEMBER_EXISTENCE ? static_cast<intptr_t>(m_refCount) : 0;
}

// Exchanges the reference count with the recorded one and deletes nothing. Undoing a creation
// turns a count of 2 into 1 and leaves 2 in the record for redo.
void WUndoableObject::SwapMember(int32_t memberId, intptr_t *saved) {
    if (memberId != WMEMBER_EXISTENCE) return;
    if (m_notify) NotifyDependents(WNOTIFY_CHANGING, WHINT_GENERAL, 0);
    const int32_t old = m_refCount;
    m_refCount = static_cast<int32_t>(*saved);
    if (m_notify) NotifyDependents(WNOTIFY_CHANGED, WHINT_GENERAL, 0);
    *saved = old;
}

void WUndoableObject::FreeMember(int32_t, intptr_t) {}

void WUndoableObject::Undo(WTransaction *step) { Exchange(step); }

void WUndoableObject::Redo(WTransaction *step) { Exchange(step); }

// Serves both undo and redo, since exchanging twice restores the first state. The new words are
// written back after the loop, so the map is not altered while it is walked.
void WUndoableObject::Exchange(WTransaction *step) {
    WTransaction::MemberMap *members = step != nullptr ? step->FindMembers(this, false) : nullptr;
    if (members == nullptr || members->empty()) return;
    std::vector<std::pair<int32_t, intptr_t>> changed;
    for (const auto &entry : *members) {
        intptr_t value = entry.second;
        SwapMember(entry.first, &value);
        if (value != entry.second) changed.emplace_back(entry.first, value);
    }
    for (const auto &entry : changed) (*members)[entry.first] = entry.second;
}

// Frees the saved words and tells whether the history must give up its hold. A recorded count
// other than 1 does that: 2 stands for a deletion in force or a creation that was undone. A
// recorded 1 belongs to an object still in use.
int32_t WUndoableObject::DiscardTransaction(WTransaction *step) {
    WTransaction::MemberMap *members = step != nullptr ? step->FindMembers(this, false) : nullptr;
    if (members == nullptr) return 0;
    int32_t result = -1;
    for (const auto &entry : *members) {
        if (entry.first == WMEMBER_EXISTENCE && result < 0) result = entry.second != 1 ? 1 : 0;
        FreeMember(entry.first, entry.second);
    }
    step->DropMembers(this);
    return result > 0 ? 1 : 0;
}

/* ---- WTransaction ------------------------------------------------------------------- */

WTransaction::WTransaction(int32_t id, int32_t locked) : m_commandId(id), m_locked(locked), m_undone(0) {}

WTransaction::~WTransaction() {
    while (!m_objects.empty()) {
        // Starts from the beginning each time, because the entry has just been removed. The object
        // frees its saved words before Release, which may delete it.
        auto it = m_objects.begin();
        WUndoableObject *object = it->first;
        const int32_t release = object->DiscardTransaction(this);
        DropMembers(object);
        if (release) object->Release();
    }
}

// The step owns the maps it makes here. Without the make flag an object that has no records yields
// null.
WTransaction::MemberMap *WTransaction::FindMembers(WUndoableObject *object, bool make) {
    auto it = m_objects.find(object);
    if (it != m_objects.end()) return it->second;
    if (!make) return nullptr;
    auto *members = new MemberMap;
    m_objects[object] = members;
    return members;
}

void WTransaction::DropMembers(WUndoableObject *object) {
    auto it = m_objects.find(object);
    if (it == m_objects.end()) return;
    delete it->second;
    m_objects.erase(it);
}

int WTransaction::GetRecordCount() const {
    int n = 0;
    for (const auto &entry : m_objects) n += static_cast<int>(entry.second->size());
    return n;
}

void WTransaction::Undo() {
    // An exchange may not add or remove objects of this step; walk a copy of the keys
    // all the same.
    std::vector<WUndoableObject *> objects;
    for (const auto &entry : m_objects) objects.push_back(entry.first);
    for (WUndoableObject *object : objects) object->Undo(this);
    m_undone = 1;
}

void WTransaction::Redo() {
    std::vector<WUndoableObject *> objects;
    for (const auto &entry : m_objects) objects.push_back(entry.first);
    for (WUndoableObject *object : objects) object->Redo(this);
    m_undone = 0;
}

void WTransaction::MergeFrom(WTransaction *other) {
    if (other == nullptr || other == this) return;
    for (auto &entry : other->m_objects) {
        auto it = m_objects.find(entry.first);
        if (it != m_objects.end()) {
            delete it->second;
            it->second = entry.second;
        } else {
            m_objects[entry.first] = entry.second;
        }
    }
    // The maps now belong to this step; without the clear, deleting the other step would free
    // their values.
    other->m_objects.clear();
}

// Just the command id and the lock are written; the saved member values are not part of the
// archive.
void WTransaction::Serialize(CArchive &ar) {
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(m_commandId) << static_cast<LONG>(m_locked);
    } else {
        LONG id = 0, locked = 0;
        ar >> id >> locked;
        m_commandId = id;
        m_locked = locked;
    }
}

/* ---- WTransactionList --------------------------------------------------------------- */

WTransactionList::WTransactionList()
    : m_limit(10), m_busy(0), m_undoPos(nullptr), m_redoPos(nullptr), m_pending(nullptr) {}

WTransactionList::~WTransactionList() { RemoveAll(); }

WTransaction *WTransactionList::GetStep(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    auto it = m_steps.begin();
    std::advance(it, index);
    return *it;
}

// Without an undo position there are two cases: with a redo position set, everything is undone and
// nothing is left; with neither set, the history stands at its end and the last step is next.
WTransaction *WTransactionList::GetUndoStep() const {
    if (m_undoPos != nullptr) return m_undoPos;
    if (m_redoPos != nullptr || m_steps.empty()) return nullptr;
    return m_steps.back();
}

// While steps stand undone, the last step in the list is not the current state, so new changes go
// into a separate pending step, made on first use.
WTransaction *WTransactionList::GetRecordingStep() {
    if (m_redoPos == nullptr) return m_steps.empty() ? nullptr : m_steps.back();
    if (m_pending == nullptr) m_pending = new WTransaction(0, 0);
    return m_pending;
}

// Takes the step over. Undone steps are dropped, as they no longer follow from the present state;
// otherwise the oldest steps make room. With a limit of 10 and 10 steps, one goes before the new
// one is added.
void WTransactionList::AddTransaction(WTransaction *step) {
    if (step == nullptr) return;
    if (m_pending != nullptr) {
        step->MergeFrom(m_pending);
        delete m_pending;  // its records now belong to the new step
        m_pending = nullptr;
    }
    if (m_redoPos != nullptr) {
        DiscardRedoSteps();
    } else {
        while (!m_steps.empty() && GetCount() >= m_limit) {
            WTransaction *oldest = m_steps.front();
            m_steps.pop_front();
            delete oldest;
        }
    }
    m_steps.push_back(step);
}

WTransaction *WTransactionList::AddTransaction(int32_t commandId) {
    auto *step = new WTransaction(commandId, 0);
    AddTransaction(step);
    return step;
}

void WTransactionList::DestroyPending(bool undoFirst) {
    if (m_pending == nullptr) return;
    // The stored steps fit the state at the history's position, so changes made since then are
    // taken back before another step is undone or redone.
    if (undoFirst) m_pending->Undo();
    WTransaction *pending = m_pending;
    // Cleared before the delete, because the step's destructor releases objects, which can lead to
    // new records that must not go into the dying step.
    m_pending = nullptr;
    delete pending;
}

int WTransactionList::Undo() {
    WTransaction *step = GetUndoStep();
    if (step == nullptr) return 0;
    // While this is set, SaveMember records nothing, so the exchange does not write new undo
    // records.
    m_busy = 1;
    DestroyPending(true);
    step->Undo();
    m_redoPos = step;
    auto it = std::find(m_steps.begin(), m_steps.end(), step);
    // Of the steps A, B and C, undoing C leaves C as the next redo and B as the next undo. After A
    // is undone there is no undo position, and GetUndoStep answers null.
    m_undoPos = it == m_steps.begin() ? nullptr : *std::prev(it);
    m_busy = 0;
    return 1;
}

int WTransactionList::Redo() {
    WTransaction *step = m_redoPos;
    if (step == nullptr) return 0;
    m_busy = 1;
    DestroyPending(true);
    step->Redo();
    auto it = std::find(m_steps.begin(), m_steps.end(), step);
    ++it;
    m_redoPos = it == m_steps.end() ? nullptr : *it;
    // After the last step is redone both positions are null, which stands for the end of the
    // history. An undo position is thus kept just while there is something to redo.
    m_undoPos = m_redoPos != nullptr ? step : nullptr;
    m_busy = 0;
    return 1;
}

// Deletes from the newest step back to the redo position, including it. With A, B and C and the
// redo position at B, C goes first, then B, and A remains as the next undo.
void WTransactionList::DiscardRedoSteps() {
    if (m_redoPos == nullptr) return;
    while (!m_steps.empty()) {
        WTransaction *last = m_steps.back();
        m_steps.pop_back();
        delete last;
        if (last == m_redoPos) break;
    }
    m_redoPos = nullptr;
    m_undoPos = nullptr;
}

void WTransactionList::RemoveAll() {
    // The pending changes are forgotten, not undone, so the objects keep their present state.
    DestroyPending(false);
    DiscardRedoSteps();
    while (!m_steps.empty()) {
        WTransaction *oldest = m_steps.front();
        m_steps.pop_front();
        delete oldest;
    }
    m_undoPos = nullptr;
    m_redoPos = nullptr;
}

void WTransactionList::SetLimit(int32_t count) {
    m_limit = count;
    while (GetCount() > m_limit && !m_steps.empty()) {
        WTransaction *oldest = m_steps.front();
        // Once the oldest step is itself undone, what remains is undone steps that build on it, so
        // they go together. With A, B and C all undone, a limit of 2 empties the history.
        if (oldest == m_redoPos) {
            DiscardRedoSteps();
            break;
        }
        m_steps.pop_front();
        // No done step is left before the redo position, so there is nothing more to undo.
        if (oldest == m_undoPos) m_undoPos = nullptr;
        delete oldest;
    }
}

void WTransactionList::Serialize(CArchive &ar) {
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(m_limit);
        // The count is a 16-bit word, so the archive can describe at most 65535 steps. The undo
        // and redo positions are not written.
        ar << static_cast<WORD>(GetCount());
        for (WTransaction *step : m_steps) ar.WriteObject(step);
        return;
    }
    LONG limit = 0;
    WORD count = 0;
    ar >> limit >> count;
    m_limit = limit;
    for (WORD i = 0; i < count; ++i) {
        auto *step = static_cast<WTransaction *>(ar.ReadObject(RUNTIME_CLASS(WTransaction)));
        if (step != nullptr) m_steps.push_back(step);
    }
}
