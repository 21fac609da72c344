// Observable objects and member-level undo. The notification scripts and the deliveries
// they must produce come from notify_model.py, a model written from the observer rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "objects/wobject.h"

namespace wobject_test {

/* ---- Notification scripts --------------------------------------------------------- */

struct Op {
    char kind = 0;  // A, R or N
    // s is the object acted on and o the dependent to add or remove, both as indexes into
    // g_objects. An N operation leaves o at 0 and uses code, hint and extra instead.
    int s = 0, o = 0, code = 0, hint = 0;
    intptr_t extra = 0;
};

struct Script {
    int n = 0;
    // Keyed by the index of the object being told and the code it is told; the operations run in
    // the order they were read.
    std::map<std::pair<int, int>, std::vector<Op>> reactions;
    std::vector<Op> ops;
    std::vector<std::string> log;
};

class Scripted;
// The position in this vector equals the object's m_index, which is how the numbers in a script
// find their objects.
std::vector<Scripted *> g_objects;
std::vector<std::string> g_log;
const Script *g_script = nullptr;

// Declared ahead because the two call each other: RunOp notifies, a notified object runs its
// reactions through RunOp, and so walks nest.
void RunOp(const Op &op);

class Scripted : public WObject {
public:
    explicit Scripted(int index) : m_index(index) {}
    // This form carries no extra value, so 0 is logged and both forms give lines with five
    // numbers.
    void OnUpdate(WObject *sender, int32_t code, int32_t hint) override { Told(sender, code, hint, 0); }
    void OnUpdateEx(WObject *sender, int32_t code, int32_t hint, intptr_t extra) override {
        Told(sender, code, hint, extra);
    }

private:
    // Logs the delivery before running the reactions, so whatever a reaction causes comes after
    // the line that caused it. The line "2 0 5 1 0" means that object 2 was told by object 0, with
    // code 5, hint 1 and extra 0.
    void Told(WObject *sender, int32_t code, int32_t hint, intptr_t extra) {
        // The cast is not checked: each sender has to be a Scripted, which holds because g_objects
        // contains nothing else.
        const int s = static_cast<Scripted *>(sender)->m_index;
        std::ostringstream line;
        line << m_index << ' ' << s << ' ' << code << ' ' << hint << ' ' << extra;
        g_log.push_back(line.str());
        auto it = g_script->reactions.find({m_index, code});
        if (it == g_script->reactions.end()) return;
        for (const Op &op : it->second) RunOp(op);
    }
    int m_index;
};

void RunOp(const Op &op) {
    Scripted *s = g_objects[op.s];
    if (op.kind == 'A')
        s->AddDependent(g_objects[op.o], 0);
    else if (op.kind == 'R')
        s->RemoveDependent(g_objects[op.o]);
    else
        s->NotifyDependents(op.code, op.hint, op.extra);
}

Op ParseOp(std::istringstream &in) {
    Op op;
    in >> op.kind >> op.s;
    if (op.kind == 'N') {
        long long extra = 0;
        in >> op.code >> op.hint >> extra;
        // Read as long long because the width of intptr_t depends on the platform.
        op.extra = static_cast<intptr_t>(extra);
    } else {
        in >> op.o;
    }
    return op;
}

// Reads one record per line, chosen by its first word. REACT, OP and LOG lines add to the latest
// SCRIPT, so a SCRIPT line has to come before them. A file that cannot be opened gives an empty
// list, which the caller's size check reports.
std::vector<Script> LoadScripts(const std::string &path) {
    std::vector<Script> scripts;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "SCRIPT") {
            scripts.emplace_back();
            in >> scripts.back().n;
        } else if (word == "REACT") {
            int o = 0, code = 0;
            in >> o >> code;
            // "REACT 1 5 N 1 7 0 0" makes object 1, when told code 5, notify its own dependents
            // with code 7, hint 0 and extra 0.
            scripts.back().reactions[{o, code}].push_back(ParseOp(in));
        } else if (word == "OP") {
            scripts.back().ops.push_back(ParseOp(in));
        } else if (word == "LOG") {
            std::string rest;
            // The blank after the word LOG is skipped, since the text must equal the line built in
            // Told character for character.
            std::getline(in >> std::ws, rest);
            scripts.back().log.push_back(rest);
        }
    }
    return scripts;
}

TEST(Notification, RandomScriptsDeliverWhatTheModelPredicts) {
    const char *binary = std::getenv("NORVA_BINARY_DIR");
    ASSERT_NE(binary, nullptr);
    const std::vector<Script> scripts = LoadScripts(std::string(binary) + "/testwork/wobject_test/scripts.txt");
    ASSERT_GE(scripts.size(), 100u) << "the model's scripts are missing";
    for (size_t k = 0; k < scripts.size(); ++k) {
        const Script &script = scripts[k];
        // Set before the operations run, because Told looks up its reactions through this pointer.
        g_script = &script;
        g_log.clear();
        g_objects.clear();
        for (int i = 0; i < script.n; ++i) g_objects.push_back(new Scripted(i));
        for (const Op &op : script.ops) RunOp(op);
        ASSERT_EQ(g_log, script.log) << "script " << k;
        for (Scripted *object : g_objects) {
            // With notifications on, the last release would tell the dependents, and their
            // reactions could reach objects in g_objects that are already gone.
            object->EnableNotifications(false);
            object->Release();
        }
    }
}

/* ---- Release ------------------------------------------------------------------------ */

struct Watcher : WObject {
    std::vector<std::pair<int, int>> told;  // code, hint
    void OnUpdate(WObject *, int32_t code, int32_t hint) override { told.emplace_back(code, hint); }
};

// Counts destructor runs, so a test can see that an object is gone without touching it. Tests that
// read it set it to 0 first.
int g_destroyed = 0;
struct Counted : WUndoableObject {
    int value = 0;
    enum { MEMBER_VALUE = 200 };
    ~Counted() override { ++g_destroyed; }
    intptr_t CopyMember(int32_t id) override {
        return id == MEMBER_VALUE ? static_cast<intptr_t>(value) : WUndoableObject::CopyMember(id);
    }
    // Exchanging instead of assigning lets one record serve both directions. With value 2 and a
    // saved 0, an undo leaves value 0 and a saved 2, and the redo swaps them back.
    void SwapMember(int32_t id, intptr_t *saved) override {
        if (id != MEMBER_VALUE) return WUndoableObject::SwapMember(id, saved);
        std::swap(value, *reinterpret_cast<int *>(saved));
    }
    void Set(int v) {
        // Must come before the assignment, or the step would record the new value and an undo
        // would change nothing.
        SaveMember(MEMBER_VALUE);
        if (NotificationsOn()) NotifyDependents(WNOTIFY_CHANGING, WHINT_GENERAL, 0);
        value = v;
        if (NotificationsOn()) NotifyDependents(WNOTIFY_CHANGED, WHINT_GENERAL, 0);
    }
};

TEST(Release, LastReferenceTellsDependentsOnlyWhenNotificationsAreOn) {
    // Attaching delivers 0, 0 at once, even when notifications are switched off later, so both
    // cases with a dependent start with it. The pair 3, 0 comes from the last release.
    struct Case {
        bool notify, dependent;
        std::vector<std::pair<int, int>> told;
    } cases[] = {
        {true, true, {{0, 0}, {3, 0}}},
        {false, true, {{0, 0}}},
        {true, false, {}},
    };
    for (const Case &c : cases) {
        Watcher w;
        g_destroyed = 0;
        auto *object = new Counted;
        if (c.dependent) object->AddDependent(&w, 0);
        // Raises the count to 2, so that the release after it is not the last one and must destroy
        // nothing.
        object->AddRef();
        object->Release();
        EXPECT_EQ(g_destroyed, 0);
        object->EnableNotifications(c.notify);
        object->Release();
        EXPECT_EQ(g_destroyed, 1);
        EXPECT_EQ(w.told, c.told);
    }
}

// An observer that drops the last reference while it is being told: the object lives
// until the outermost walk has told every dependent, then tells them it is destroyed.
struct Dropper : WObject {
    WObject *held = nullptr;
    int32_t dropOn = WNOTIFY_CHANGED;
    void OnUpdate(WObject *sender, int32_t code, int32_t) override {
        if (code != dropOn || held != sender) return;
        // Cleared before the release, because the release can lead to further deliveries to this
        // observer, and it has just one reference to give up.
        held = nullptr;
        sender->Release();
    }
};
struct LateWatcher : Watcher {
    // The value of g_destroyed at each delivery: 0 means that the sender's destructor had not yet
    // run.
    std::vector<int> destroyedWhenTold;
    void OnUpdate(WObject *sender, int32_t code, int32_t hint) override {
        Watcher::OnUpdate(sender, code, hint);
        destroyedWhenTold.push_back(g_destroyed);
    }
};

TEST(Release, TheLastReferenceDroppedDuringAWalkEndsWithTheWalk) {
    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "nested walk" : "one walk");
        g_destroyed = 0;
        auto *object = new Counted;
        Dropper dropper;
        LateWatcher late;
        object->AddDependent(&dropper, 0);
        object->AddDependent(&late, 0);
        // The dropper takes over the reference from the creation, so the test itself must not
        // release the object.
        dropper.held = object;
        late.told.clear();
        if (nested) {
            // The release comes in a walk nested in another: still the outermost ends it.
            dropper.dropOn = WNOTIFY_CHANGING;
            struct Nester : WObject {
                Counted *target = nullptr;
                void OnUpdate(WObject *, int32_t code, int32_t) override {
                    // Attaching delivers an update too, so the nester waits for code 100 before it
                    // calls Set.
                    if (code == 100 && target != nullptr) target->Set(7);
                }
            } nester;
            nester.target = object;
            object->AddDependent(&nester, 0);
            late.told.clear();
            // Code 100 reaches the nester, which calls Set(7). The dropper releases during the
            // CHANGING walk inside it, yet Set still writes the value and sends CHANGED, so the
            // object has to last until the walk for code 100 ends.
            object->NotifyDependents(100, 0, 0);
        } else {
            object->Set(5);
        }
        EXPECT_EQ(g_destroyed, 1);
        ASSERT_FALSE(late.told.empty());
        EXPECT_EQ(late.told.back(), std::make_pair(static_cast<int>(WNOTIFY_DESTROYED), static_cast<int>(WHINT_GENERAL)))
            << "told last that it is gone";
        // The last entry belongs to the destroyed notification and is exempt; all the deliveries
        // before it must have seen a live object.
        late.destroyedWhenTold.pop_back();
        for (int d : late.destroyedWhenTold) EXPECT_EQ(d, 0) << "told of a change by an object already gone";
    }
}

TEST(Release, AttachingTwiceKeepsOneEntryButUpdatesTwice) {
    Watcher w;
    auto *object = new Counted;
    object->AddDependent(&w, 0);
    object->AddDependent(&w, 0);
    EXPECT_EQ(object->GetDependentCount(), 1);
    // Each of the two AddDependent calls delivers an update, though the second adds no entry.
    EXPECT_EQ(w.told.size(), 2u);
    object->EnableNotifications(false);
    object->Release();
}

/* ---- Undo --------------------------------------------------------------------------- */

struct History {
    WTransactionList list;
    explicit History(int limit) { list.SetLimit(limit); }
};

TEST(Undo, FirstValueOfAStepWinsAndRedoExchangesBack) {
    for (int limit : {1, 10}) {
        History h(limit);
        auto *a = new Counted;
        // Attached before a step is open, so the attachment itself is not recorded and the count
        // of 1 below is the value alone.
        a->SetUndoList(&h.list);
        h.list.AddTransaction(7);
        a->Set(1);
        a->Set(2);
        // Set(1) recorded the old value 0, and Set(2) found the member already recorded. Undo
        // therefore returns to 0, not 1, and Redo to 2.
        EXPECT_EQ(h.list.GetUndoStep()->GetRecordCount(), 1);
        EXPECT_EQ(h.list.Undo(), 1);
        EXPECT_EQ(a->value, 0);
        EXPECT_EQ(h.list.GetUndoStep(), nullptr) << "the first step undone leaves nothing to undo";
        EXPECT_NE(h.list.GetRedoStep(), nullptr);
        EXPECT_EQ(h.list.Redo(), 1);
        EXPECT_EQ(a->value, 2);
        EXPECT_EQ(h.list.GetRedoStep(), nullptr);
        EXPECT_EQ(h.list.GetUndoStep()->m_commandId, 7);
        h.list.RemoveAll();
        a->Release();  // no step: the history's hold goes too
    }
}

TEST(Undo, ChangesDuringRedoGoToThePendingStep) {
    History h(10);
    auto *a = new Counted;
    a->SetUndoList(&h.list);
    h.list.AddTransaction(1);
    a->Set(1);
    h.list.AddTransaction(2);
    a->Set(2);
    ASSERT_EQ(h.list.Undo(), 1);  // value 1, step 2 can be redone
    a->Set(5);                    // recorded in the pending step
    EXPECT_TRUE(h.list.HasPendingStep());
    EXPECT_EQ(h.list.GetUndoStep()->m_commandId, 1);
    // An undo first drops the pending change.
    ASSERT_EQ(h.list.Undo(), 1);
    EXPECT_EQ(a->value, 0);
    EXPECT_FALSE(h.list.HasPendingStep());
    ASSERT_EQ(h.list.Redo(), 1);
    // Getting 1 and not 5 shows that the pending change was taken back before step 1 was
    // exchanged; otherwise step 1 would have kept the 5 for its redo.
    EXPECT_EQ(a->value, 1);
    a->Set(6);
    h.list.AddTransaction(3);  // the redo step goes; the pending record moves in
    // Steps 1 and 3 are left, as step 2 was the one that could be redone.
    EXPECT_EQ(h.list.GetCount(), 2);
    EXPECT_FALSE(h.list.HasPendingStep());
    a->Set(9);
    // The pending record from Set(6) holds 1 and now belongs to step 3. Set(9) does not replace
    // it, so the undo goes from 9 to 1 and not to 6.
    ASSERT_EQ(h.list.Undo(), 1);
    EXPECT_EQ(a->value, 1) << "the step holds the value from before the pending change";
    h.list.RemoveAll();
    a->Release();
}

TEST(Undo, ADeletedObjectLivesWhileAStepHoldsIt) {
    for (int limit : {1, 10}) {
        g_destroyed = 0;
        History h(limit);
        Watcher w;
        auto *a = new Counted;
        a->SetUndoList(&h.list);
        // One reference from the creation and one held by the history.
        EXPECT_EQ(a->GetRefCount(), 2);
        a->AddDependent(&w, 0);
        h.list.AddTransaction(1);
        a->Release();  // deleted by the user
        EXPECT_EQ(g_destroyed, 0);
        EXPECT_EQ(a->GetRefCount(), 1);
        // Dependents hear of the deletion with hint 1 although the object still exists; a real
        // destruction comes with hint 0.
        EXPECT_EQ(w.told.back(), std::make_pair(3, 1));
        h.list.Undo();
        // The undo gives back the reference the user released, and the redo takes it away again.
        EXPECT_EQ(a->GetRefCount(), 2);
        h.list.Redo();
        EXPECT_EQ(a->GetRefCount(), 1);
        // Steps pass; the object dies with the step that deleted it.
        for (int step = 2; step <= limit + 1; ++step) {
            EXPECT_EQ(g_destroyed, 0) << "limit " << limit << " step " << step;
            h.list.AddTransaction(step);
        }
        EXPECT_EQ(g_destroyed, 1) << "limit " << limit;
        h.list.RemoveAll();
    }
}

TEST(Undo, AnObjectBroughtInByAnUndoneStepDiesWithTheStep) {
    g_destroyed = 0;
    History h(10);
    h.list.AddTransaction(1);
    auto *a = new Counted;
    a->SetUndoList(&h.list);  // records count 1, then the history's hold
    // Undoing the step takes away the creation's reference, so the test must not call Release on
    // the object.
    h.list.Undo();
    EXPECT_EQ(a->GetRefCount(), 1) << "only the history's hold is left";
    EXPECT_EQ(g_destroyed, 0);
    h.list.RemoveAll();
    EXPECT_EQ(g_destroyed, 1);
}

TEST(Undo, NothingIsRecordedWithoutAnOpenUnlockedStep) {
    History h(10);
    auto *a = new Counted;
    a->SetUndoList(&h.list);
    a->Set(1);  // no step
    h.list.AddTransaction(new WTransaction(1, 1));
    a->Set(2);  // locked step
    // Zero rules out both a record made in the locked step and one carried over from Set(1).
    EXPECT_EQ(h.list.GetUndoStep()->GetRecordCount(), 0);
    h.list.RemoveAll();
    a->Release();
}

TEST(Undo, LimitBelowTheCountDropsOldestStepsAndStopsAtRedo) {
    History h(10);
    auto *a = new Counted;
    a->SetUndoList(&h.list);
    for (int i = 1; i <= 5; ++i) {
        h.list.AddTransaction(i);
        a->Set(i);
    }
    // Steps 1 and 2 go, which leaves 3, 4 and 5 with index 0 as the oldest.
    h.list.SetLimit(3);
    EXPECT_EQ(h.list.GetCount(), 3);
    EXPECT_EQ(h.list.GetStep(0)->m_commandId, 3);
    h.list.Undo();
    h.list.Undo();  // steps 4 and 5 can be redone
    // Step 3 goes first. Steps 4 and 5 are still more than 1, but both wait for a redo, so they go
    // together. Dropping steps does not touch the object: its value stays 3, where the two undos
    // left it.
    h.list.SetLimit(1);
    EXPECT_EQ(h.list.GetCount(), 0) << "the oldest went, then the redo steps with the rest";
    EXPECT_EQ(h.list.GetRedoStep(), nullptr);
    EXPECT_EQ(a->value, 3);
    h.list.RemoveAll();
    a->Release();
}

TEST(Undo, HistoryArchiveLayout) {
    const char *binary = std::getenv("NORVA_BINARY_DIR");
    ASSERT_NE(binary, nullptr);
    const std::string path = std::string(binary) + "/testwork/wobject_test/history.arc";
    {
        WTransactionList list;
        list.SetLimit(4);
        list.AddTransaction(62517);
        list.AddTransaction(new WTransaction(62518, 1));
        // Local to this block, so the file is closed before it is opened again for reading.
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(&list);
        ar.Close();
    }
    // A stored history cannot be read back: its steps are not creatable.
    CFile file(path.c_str(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    bool refused = false;
    try {
        ar.ReadObject(RUNTIME_CLASS(WTransactionList));
    } catch (CArchiveException &e) {
        refused = e.m_cause == CArchiveException::badClass;
    }
    EXPECT_TRUE(refused);
    // The load stopped partway, so the archive is abandoned rather than closed normally.
    ar.Abort();
}

}  // namespace wobject_test
