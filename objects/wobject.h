/* The base of the graphic object model: reference-counted objects that tell their
 * dependents about changes, objects whose members can be undone, and the undo history
 * those changes are recorded in.
 *
 * An undoable change of member `id`: SaveMember(id); when notifications are on,
 * NotifyDependents(1, hint, 0); change the member; NotifyDependents(2, hint, 0).
 * SaveMember records CopyMember(id) in the history's recording step, once per step;
 * undoing or redoing a step exchanges the recorded values with the live ones
 * (SwapMember), and a discarded step frees them (FreeMember). */
#ifndef NORVA_OBJECTS_WOBJECT_H
#define NORVA_OBJECTS_WOBJECT_H

#include <cstdint>
#include <deque>
#include <list>
#include <map>

#include "classlib/core/clscore.h"

/* Notification codes. */
enum {
    WNOTIFY_ADDED = 0,      // the receiver is now a dependent (initial update)
    WNOTIFY_CHANGING = 1,   // about to change
    WNOTIFY_CHANGED = 2,    // changed
    WNOTIFY_DESTROYED = 3,  // destroyed; with hint 1 only taken out and kept for undo
};

/* Hints. */
enum {
    WHINT_GENERAL = 0,
    WHINT_EXISTENCE = 1,
    WHINT_BOUNDS = 2,
    WHINT_CHILDREN = 3,
};

class WObject : public CObject {
    DECLARE_DYNAMIC(WObject)
public:
    WObject();
    WObject(const WObject &) = delete;
    WObject &operator=(const WObject &) = delete;

    /* Gives up one reference; the last one (or a count gone negative) destroys the
     * object, telling its dependents code 3 first when notifications are on. */
    virtual void Release();
    /* Attaches the observer once and sends it the initial update (code 0), also when
     * it was attached already. While the dependents are being told the request waits
     * until the outermost walk ends. */
    virtual void AddDependent(WObject *observer, int32_t propagate);
    virtual void RemoveDependent(WObject *observer);
    virtual void OnUpdateEx(WObject *sender, int32_t code, int32_t hint, intptr_t extra);
    virtual void OnUpdate(WObject *sender, int32_t code, int32_t hint);

    /* Loading sets the count to 0: the loader counts each link it makes. */
    void Serialize(CArchive &ar) override;

    /* Tells every dependent (OnUpdateEx when extra is not 0). Callers test the
     * notifications switch. */
    void NotifyDependents(int32_t code, int32_t hint, intptr_t extra);

    void AddRef() { ++m_refCount; }
    int32_t GetRefCount() const { return m_refCount; }
    bool HasDependent(const WObject *observer) const;
    int GetDependentCount() const { return static_cast<int>(m_dependents.size()); }
    bool NotificationsOn() const { return m_notify != 0; }
    void EnableNotifications(bool enable) { m_notify = enable ? 1 : 0; }

protected:
    int32_t m_refCount;
    int32_t m_notify;
    std::list<WObject *> m_dependents;
    int32_t m_busy;  // depth of nested walks; replay happens at depth 0

private:
    struct Request {
        WObject *observer;
        int32_t add;
    };
    /* Attach and detach requests made during a walk; the list itself only changes
     * outside walks, so no walk ever meets a removed node. */
    std::deque<Request> m_deferred;
    int32_t m_ending;  // 1: the last reference went during a walk; 2: being destroyed

    void Destroy();
};

class WTransaction;
class WTransactionList;

/* Member id of the object's existence (its reference count). */
enum { WMEMBER_EXISTENCE = 4 };

class WUndoableObject : public WObject {
    DECLARE_DYNAMIC(WUndoableObject)
public:
    WUndoableObject();
    /* The copy gets a fresh observer and undo state: nothing is copied. */
    WUndoableObject(const WUndoableObject &other);
    ~WUndoableObject() override;

    void Release() override;

    virtual void SetUndoList(WTransactionList *history);
    virtual void Undo(WTransaction *step);
    virtual void Redo(WTransaction *step);
    /* Frees what the step saved of this object; 1 when the step must release it. */
    virtual int32_t DiscardTransaction(WTransaction *step);
    virtual void SaveMember(int32_t memberId);
    virtual intptr_t CopyMember(int32_t memberId);
    virtual void SwapMember(int32_t memberId, intptr_t *saved);
    virtual void FreeMember(int32_t memberId, intptr_t saved);

    WTransactionList *GetUndoList() const { return m_undoList; }

protected:
    WTransactionList *m_undoList;

private:
    void Exchange(WTransaction *step);
};

/* One undo step: for each object the members it recorded, first value wins. */
class WTransaction : public CObject {
    DECLARE_DYNAMIC(WTransaction)
public:
    typedef std::map<int32_t, intptr_t> MemberMap;

    WTransaction(int32_t id, int32_t locked);
    /* Every object discards its records; those that answer 1 are released. */
    ~WTransaction() override;
    WTransaction(const WTransaction &) = delete;
    WTransaction &operator=(const WTransaction &) = delete;

    virtual void Undo();
    virtual void Redo();
    /* Takes over the other step's records (the other's map is left empty). */
    void MergeFrom(WTransaction *other);
    void Serialize(CArchive &ar) override;

    /* The member map of an object, made when asked to; null otherwise. */
    MemberMap *FindMembers(WUndoableObject *object, bool make);
    void DropMembers(WUndoableObject *object);
    /* Number of (object, member) records. */
    int GetRecordCount() const;
    int GetObjectCount() const { return static_cast<int>(m_objects.size()); }

    int32_t m_commandId;  // what the step is; the map document uses the command id
    int32_t m_locked;
    int32_t m_undone;

private:
    std::map<WUndoableObject *, MemberMap *> m_objects;
};

/* The undo history: steps oldest first, at most `limit`. */
class WTransactionList : public CObject {
    DECLARE_SERIAL(WTransactionList)
public:
    WTransactionList();
    ~WTransactionList() override;
    WTransactionList(const WTransactionList &) = delete;
    WTransactionList &operator=(const WTransactionList &) = delete;

    void SetLimit(int32_t count);
    int32_t GetLimit() const { return m_limit; }
    WTransaction *GetUndoStep() const;
    /* The step the next Redo re-applies, or null. */
    WTransaction *GetRedoStep() const { return m_redoPos; }
    WTransaction *GetRecordingStep();
    /* Takes the step over; the pending records move into it. */
    void AddTransaction(WTransaction *step);
    /* AddTransaction(new WTransaction(commandId, 0)). */
    WTransaction *AddTransaction(int32_t commandId);
    /* 1 when a step was undone (redone), 0 when there was none. */
    int Undo();
    int Redo();
    void RemoveAll();
    void DiscardRedoSteps();
    void Serialize(CArchive &ar) override;

    int GetCount() const { return static_cast<int>(m_steps.size()); }
    bool IsBusy() const { return m_busy != 0; }
    bool HasPendingStep() const { return m_pending != nullptr; }
    WTransaction *GetStep(int index) const;

private:
    void DestroyPending(bool undoFirst);

    std::list<WTransaction *> m_steps;
    int32_t m_limit;
    int32_t m_busy;
    WTransaction *m_undoPos;
    WTransaction *m_redoPos;
    WTransaction *m_pending;
};

#endif
