/* What the graphic object tests share: the fill and outline library started on the
 * test's own contexts, shapes of each geometry, and a host document that records its
 * selection as one undo member, as the map document does. */
#ifndef NORVA_OBJECTS_TESTS_GRAPHICS_FIXTURE_H
#define NORVA_OBJECTS_TESTS_GRAPHICS_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fills/ui/fillsui.h"
#include "base/base.h"
#include "testsupport/msgboxes.h"
#include "objects/wgeopoly.h"
#include "objects/wgshape.h"

namespace graphics_fixture {

struct Library : ::testing::Test {
    testsupport::MessageBoxRecorder boxes;
    ClrUIContext *color = reinterpret_cast<ClrUIContext *>(0x1000);
    FillUIContext *dialog = nullptr;
    int handlesBefore = 0;
    void SetUp() override {
        MemInit();
        dialog = CreateFillUIContext(color);
        ASSERT_EQ(InitFillOutlineLibrary(color, dialog), 1);
        handlesBefore = WFillHandle::LiveHandles() + WOutlineHandle::LiveHandles();
    }
    void TearDown() override {
        EXPECT_EQ(WFillHandle::LiveHandles() + WOutlineHandle::LiveHandles(), handlesBefore)
            << "every shape made was destroyed";
        ExitFillOutlineLibrary();
        DestroyFillUIContext(dialog);
        MemTerm();
    }
};

inline WGraphicShape *MakeShape(WGeoShape *geometry) {
    auto *shape = new WGraphicShape;
    shape->ConstructWithGeometry(geometry, 1, nullptr, nullptr);
    return shape;
}

inline WGeoPath *TwoFigures(int32_t x, int32_t y) {
    auto *path = new WGeoPath(10);
    path->AddRect(RECT{x, y + 100, x + 100, y});
    path->MoveTo(x + 200, y);
    path->CurveTo(POINT{x + 220, y + 80}, POINT{x + 280, y + 80}, POINT{x + 300, y});
    path->LineTo(x + 250, y - 50);
    path->CloseFigure();
    return path;
}

/* The document's undoable object: its selection is member 1620, recorded as a copy. */
enum { DOC_MEMBER_SELECTION = 1620 };

class HostDocument : public WUndoableObject {
public:
    HostDocument() : history(new WTransactionList) {
        SetUndoList(history);
        history->SetLimit(1);
        root = new WGraphicFrame;
        root->SetUndoList(history);
        root->AddDependent(this, 0);
        selection = new WGraphicSelection(this, history, root);
        WGraphicSelection::SetCloneHook(&WGraphicSelection::MakeCopy);
    }
    ~HostDocument() override {}

    /* The document's teardown order: history emptied, selection, root, the object
     * itself, then the history. */
    static void Destroy(HostDocument *doc) {
        WTransactionList *history = doc->history;
        history->RemoveAll();
        doc->selection->Release();
        doc->root->Release();
        doc->Release();
        delete history;
    }

    void Begin(int command) {
        history->AddTransaction(command);
        SaveMember(DOC_MEMBER_SELECTION);
    }

    /* A new object in the root at the front, connected like a created one. */
    WGraphicObject *Add(WGraphicObject *object) {
        selection->ConnectObject(object);
        root->AddChild(object, 0);
        return object;
    }

    intptr_t CopyMember(int32_t id) override {
        if (id == DOC_MEMBER_SELECTION) return reinterpret_cast<intptr_t>(selection->Clone());
        return WUndoableObject::CopyMember(id);
    }
    void SwapMember(int32_t id, intptr_t *saved) override {
        if (id != DOC_MEMBER_SELECTION) return WUndoableObject::SwapMember(id, saved);
        auto *other = reinterpret_cast<WGraphicSelection *>(*saved);
        WGraphicSelection *current = static_cast<WGraphicSelection *>(selection->Clone());
        selection->CopyFrom(*other, 0, 0);
        selection->CopyState(*other);
        other->Release();
        *saved = reinterpret_cast<intptr_t>(current);
    }
    void FreeMember(int32_t id, intptr_t saved) override {
        if (id == DOC_MEMBER_SELECTION)
            reinterpret_cast<WGraphicSelection *>(saved)->Release();
        else
            WUndoableObject::FreeMember(id, saved);
    }

    WTransactionList *history;
    WGraphicFrame *root;
    WGraphicSelection *selection;
};

}  // namespace graphics_fixture

#endif
