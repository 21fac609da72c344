/* The base of the graphic object model: reference-counted objects that tell their
 * dependents about changes, objects whose member changes can be undone, and the undo
 * history those changes are recorded in.
 *
 * An undoable change of member `id`: SaveMember(id), NotifyDependents(1), change the
 * member, NotifyDependents(2). SaveMember records the member's value (GetMember) in
 * the history's current step, once per step; undoing the step puts the recorded
 * values back (SetMember) and keeps the values they replaced for redo. */
#ifndef NORVA_OBJECTS_WOBJECT_H
#define NORVA_OBJECTS_WOBJECT_H

#include <cstdint>
#include <vector>

/* Notification codes. */
enum {
    WNOTIFY_ADDED = 0,     // sent to an observer when it is added
    WNOTIFY_CHANGING = 1,  // about to change
    WNOTIFY_CHANGED = 2,   // changed
};

class WObject {
public:
    WObject();
    virtual ~WObject();
    WObject(const WObject &) = delete;
    WObject &operator=(const WObject &) = delete;

    void AddRef() { ++m_refCount; }
    /* Drops one reference; at zero the object deletes itself. */
    void Release();
    int GetRefCount() const { return m_refCount; }

    /* Adds the observer once and calls its Update with (this, 0, 0). */
    void AddDependent(WObject *observer, long flags);
    void RemoveDependent(WObject *observer);
    int GetDependentCount() const { return static_cast<int>(m_dependents.size()); }
    bool HasDependent(const WObject *observer) const;
    /* Calls every dependent's Update with (this, code, data), while notifications
     * are on. */
    void NotifyDependents(long code, long flags, void *data);
    void EnableNotifications(bool enable) { m_notify = enable; }

    /* A change of an object this one depends on. */
    virtual void Update(WObject *sender, long code, void *data);

protected:
    int m_refCount;
    bool m_notify;
    std::vector<WObject *> m_dependents;
};

/* The value of one member as the undo history keeps it. */
struct WMemberValue {
    intptr_t m_value[2];
};

class WTransactionList;

class WUndoableObject : public WObject {
public:
    WUndoableObject();
    ~WUndoableObject() override;

    void SetUndoList(WTransactionList *undo) { m_undoList = undo; }
    WTransactionList *GetUndoList() const { return m_undoList; }
    /* Records the member's current value in the current undo step, once per step;
     * nothing without a history or an open step. */
    void SaveMember(int memberId);

    /* The member's value; false for a member this object does not know. */
    virtual bool GetMember(int memberId, WMemberValue *value) const;
    virtual void SetMember(int memberId, const WMemberValue &value);

protected:
    WTransactionList *m_undoList;
};

/* One undoable step: the command that made it and the member values it replaced. */
struct WTransaction {
    struct Record {
        WUndoableObject *m_object;
        int m_memberId;
        WMemberValue m_value;
    };
    int m_commandId;
    std::vector<Record> m_records;
};

class WTransactionList {
public:
    /* Empty, at most 10 steps. */
    WTransactionList();
    ~WTransactionList();
    WTransactionList(const WTransactionList &) = delete;
    WTransactionList &operator=(const WTransactionList &) = delete;

    /* Keeps at most n steps (at least 1); the oldest go first. */
    void SetLimit(int n);
    int GetLimit() const { return m_limit; }
    /* Opens a new step for the command; the steps that could be redone are dropped. */
    WTransaction *AddTransaction(int commandId);
    /* The step the next Undo undoes (the one being recorded), or null. */
    WTransaction *GetUndoStep() const;
    /* The step the next Redo redoes, or null. */
    WTransaction *GetRedoStep() const;
    bool Undo();
    bool Redo();
    /* Destroys every step. */
    void RemoveAll();
    int GetCount() const { return static_cast<int>(m_steps.size()); }

    /* Called by WUndoableObject::SaveMember. */
    void Record(WUndoableObject *object, int memberId);

private:
    /* Exchanges the recorded values with the objects' current ones. */
    static void Exchange(WTransaction *step);

    std::vector<WTransaction *> m_steps;
    int m_position;  // steps below it are done, from it on undone
    int m_limit;
};

#endif
