// The view's one-step undo: each kind of record puts back the state it was taken
// from and, applied again, the state it replaced, with the undo label switching
// between its undo and redo texts; clearing drops the record and a new change
// replaces it.
#include "app/viewundo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tests/doctestenv.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "resources/resource.h"
#include "base/base.h"

namespace {

using doctest::Selected;
using Names = std::vector<std::string>;

CString Text(UINT id) { return CString(LoadStr(id)); }

// Each test gets a fresh document with one view attached, three areas that tile a 400 by 300 page,
// and three domains the registry can look up but the document has not selected. The tests play the
// part of the user: they take a record with BeginPendingEdit, change the document by hand, then
// call ApplyPendingEdit and compare.
class ViewUndoTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // checked here. Returning early leaves doc_ null, which TearDown, run in either case,
        // relies on.
        if (HasFatalFailure()) return;
        for (const std::string &name : {base_, std::string("Alpha"), std::string("Beta")}) {
            WriteDomainSection(name, "");
            AppGetOverlayRegistry().FindDomain(name.c_str());
        }
        doc_ = new COrsyleDoc;
        // MFC deletes an auto-delete document when its last view is removed. TearDown removes the
        // only view and then deletes the document itself, so without this line it would be deleted
        // twice.
        doc_->m_bAutoDelete = FALSE;
        view_ = new COrsyleView;
        doc_->AddView(view_);
        // The order of the three Add calls fixes the indices the tests use: 0 is the title, 1 the
        // legend, 2 the map.
        doc_->m_areas.Add(new CLayoutTitleArea(CRect(0, 0, 400, 50)));
        doc_->m_areas.Add(new CLayoutLegendArea(CRect(300, 50, 400, 300)));
        doc_->m_areas.Add(new CLayoutMapArea(CRect(0, 50, 300, 300)));
    }
    void TearDown() override {
        if (doc_ != nullptr) {
            doc_->RemoveView(view_);
            delete view_;
            delete doc_;
        }
        DocEnvironment::TearDown();
    }
    // Returns a reference into the area, so a test can move the area by assigning to it. Keep a
    // CRect copy to compare with later, and do not call this once m_areas has been emptied.
    CRect &Area(int i) { return doc_->m_areas.GetAt(i)->m_rect; }
    void SetMap(double zoom, double x, double y) { doctest::SetMapView(*doc_, zoom, x, y); }
    void ExpectMap(double zoom, double x, double y) { doctest::ExpectMapView(*doc_, zoom, x, y); }

    COrsyleDoc *doc_ = nullptr;
    COrsyleView *view_ = nullptr;
};

TEST_F(ViewUndoTest, TheTextsAreDistinctAndRedoIsUndoPlusAThousand) {
    // Zoom to full extent is left out because its pair breaks the rule: its texts are 62548 and
    // 62549, whereas plain zoom has 61494 and 62494. Both of its ids are therefore loaded by name
    // below.
    const UINT undo[] = {IDS_UNDO_TITLE_AREA, IDS_UNDO_LEGEND_AREA, IDS_UNDO_MAP_AREA,      IDS_UNDO_PAN,
                         IDS_UNDO_ZOOM,       IDS_UNDO_ADD_DOMAINS, IDS_UNDO_REMOVE_DOMAINS};
    std::vector<std::string> seen;
    for (UINT id : undo) {
        SCOPED_TRACE(id);
        seen.push_back(LoadStr(id));
        seen.push_back(LoadStr(id + 1000));
    }
    seen.push_back(LoadStr(IDS_UNDO_ZOOM_FULL));
    seen.push_back(LoadStr(IDS_REDO_ZOOM_FULL));
    // Sixteen texts are compared pair by pair. The check for emptiness is needed as well, since a
    // single empty text would still differ from all the others.
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_FALSE(seen[i].empty()) << i;
        for (size_t j = i + 1; j < seen.size(); ++j) EXPECT_NE(seen[i], seen[j]) << i << " " << j;
    }
}

// Each area's record: undo puts its rectangle back, redo the moved one, and the label
// alternates between the area's own texts.
TEST_F(ViewUndoTest, AreaRecordsExchangeTheRectangleOfTheirArea) {
    // The ids are written as numbers, so renumbering the string resources without changing this
    // table makes the test fail.
    struct {
        int area;
        UINT undo, redo;
    } cases[] = {{0, 61487, 62487}, {1, 61489, 62489}, {2, 61491, 62491}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.area);
        // The record takes its area from the selection at the moment BeginPendingEdit runs, so the
        // selection must be set first.
        doc_->m_selectedArea = c.area;
        const CRect before = Area(c.area);
        const CRect other = Area((c.area + 1) % 3);
        view_->BeginPendingEdit(doc_, PENDING_AREA);
        ASSERT_NE(dynamic_cast<CAreaSnapshot *>(doc_->m_pendingEdit), nullptr);
        EXPECT_EQ(doc_->m_pendingEditName, Text(c.undo));
        // Each side moves by a different amount, so a side that is missed or mixed up shows. The
        // title's (0, 0, 400, 50) becomes (7, 3, 420, 61), a change of both position and size.
        const CRect moved(before.left + 7, before.top + 3, before.right + 20, before.bottom + 11);
        Area(c.area) = moved;
        // The selection moving on does not redirect the record.
        doc_->m_selectedArea = (c.area + 1) % 3;

        EXPECT_TRUE(view_->ApplyPendingEdit());
        EXPECT_EQ(Area(c.area), before);
        EXPECT_EQ(doc_->m_pendingEditName, Text(c.redo));
        EXPECT_TRUE(view_->ApplyPendingEdit());
        EXPECT_EQ(Area(c.area), moved);
        EXPECT_EQ(doc_->m_pendingEditName, Text(c.undo));
        // A third run shows that the exchange can go on: the redo has itself stored the rectangle
        // needed for the next undo.
        EXPECT_TRUE(view_->ApplyPendingEdit());
        EXPECT_EQ(Area(c.area), before);
        EXPECT_EQ(Area((c.area + 1) % 3), other) << "no other area changes";
        view_->CancelPendingEdit(doc_);
    }
}

// Zoom and zoom to full extent: factor and centre come back as recorded, even
// outside the zoom limits, while the zoom record follows within its limits.
TEST_F(ViewUndoTest, ZoomRecordsRestoreFactorAndCentreAndClampTheZoomRecord) {
    struct {
        int kind;
        UINT undo, redo;
    } cases[] = {{PENDING_ZOOM, 61494, 62494}, {PENDING_ZOOM_FULL, 62548, 62549}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        SetMap(2.0, 10.0, 20.0);
        // The zoom factor is held in two places, the map and m_zoomState, and the test sets and
        // checks them separately because only the second is kept within limits.
        doc_->m_zoomState->m_zoom = 2.0;
        view_->BeginPendingEdit(doc_, c.kind);
        ASSERT_NE(dynamic_cast<CZoomSnapshot *>(doc_->m_pendingEdit), nullptr);
        EXPECT_EQ(doc_->m_pendingEditName, Text(c.undo));
        SetMap(8.0, 30.0, -40.0);  // above the record's limit of 5
        doc_->m_zoomState->m_zoom = 5.0;
        // Clearing the flag here means that the modified state seen below can only come from
        // applying the record.
        doc_->SetModifiedFlag(FALSE);

        ASSERT_TRUE(view_->ApplyPendingEdit());
        ExpectMap(2.0, 10.0, 20.0);
        EXPECT_DOUBLE_EQ(doc_->m_zoomState->m_zoom, 2.0);
        EXPECT_TRUE(doc_->IsModified());
        EXPECT_EQ(doc_->m_pendingEditName, Text(c.redo));

        ASSERT_TRUE(view_->ApplyPendingEdit());
        ExpectMap(8.0, 30.0, -40.0);
        EXPECT_DOUBLE_EQ(doc_->m_zoomState->m_zoom, 5.0) << "clamped to the maximum";
        EXPECT_EQ(doc_->m_pendingEditName, Text(c.undo));

        // Below the minimum: kept in the map, clamped in the record.
        SetMap(0.05, 1.0, 1.0);
        view_->BeginPendingEdit(doc_, c.kind);
        SetMap(1.0, 2.0, 2.0);
        // m_zoomState held 5.0 when this record was taken and holds 1.0 now, so the 0.2 expected
        // below can come from neither; it is the map's 0.05 raised to the minimum.
        doc_->m_zoomState->m_zoom = 1.0;
        ASSERT_TRUE(view_->ApplyPendingEdit());
        ExpectMap(0.05, 1.0, 1.0);
        EXPECT_DOUBLE_EQ(doc_->m_zoomState->m_zoom, 0.2);
    }
}

// A label that is none of the zoom texts stays as it is.
TEST_F(ViewUndoTest, ZoomRecordLeavesAForeignLabel) {
    SetMap(2.0, 1.0, 1.0);
    view_->BeginPendingEdit(doc_, PENDING_ZOOM);
    // The label's current text decides which text follows it, so a replaced label has no partner
    // to switch to. The map is still put back.
    doc_->m_pendingEditName = "Something else";
    SetMap(3.0, 2.0, 2.0);
    ASSERT_TRUE(view_->ApplyPendingEdit());
    ExpectMap(2.0, 1.0, 1.0);
    EXPECT_EQ(doc_->m_pendingEditName, CString("Something else"));
}

TEST_F(ViewUndoTest, PanRecordExchangesTheCentreOnly) {
    SetMap(1.5, 100.0, 200.0);
    doc_->m_zoomState->m_zoom = 1.5;
    view_->BeginPendingEdit(doc_, PENDING_PAN);
    ASSERT_NE(dynamic_cast<CPanSnapshot *>(doc_->m_pendingEdit), nullptr);
    EXPECT_EQ(doc_->m_pendingEditName, Text(61493));
    // The centre moves by +50 in x and -20 in y, so both coordinates have to be exchanged.
    SetMap(1.5, 150.0, 180.0);
    doc_->m_engineMap.m_zoom = 3.0;  // a zoom since is not the pan's to undo

    ASSERT_TRUE(view_->ApplyPendingEdit());
    ExpectMap(3.0, 100.0, 200.0);
    EXPECT_EQ(doc_->m_pendingEditName, Text(62493));
    ASSERT_TRUE(view_->ApplyPendingEdit());
    ExpectMap(3.0, 150.0, 180.0);
    EXPECT_EQ(doc_->m_pendingEditName, Text(61493));
}

// Added domains: undo takes the listed domains off (resetting the view only when
// some remain), redo puts them back in list order.
TEST_F(ViewUndoTest, AddedDomainsRecordRemovesAndAddsTheListedDomains) {
    // Selected before the record is taken and never put in m_regionNames, this domain must survive
    // the undo.
    doc_->AddDomainByName(base_.c_str());
    view_->BeginPendingEdit(doc_, PENDING_DOMAINS_ADDED);
    ASSERT_NE(dynamic_cast<CAddedDomainsSnapshot *>(doc_->m_pendingEdit), nullptr);
    EXPECT_EQ(doc_->m_pendingEditName, Text(61495));
    doc_->AddDomainByName("Alpha");
    doc_->AddDomainByName("Beta");
    // The names are listed only after BeginPendingEdit, so the list has to be filled by the time
    // the record is applied.
    doc_->m_regionNames.Add("Alpha");
    doc_->m_regionNames.Add("Beta");
    // A zoom other than 1.0 makes the reset after the undo visible.
    SetMap(3.0, 5.0, 5.0);

    ASSERT_TRUE(view_->ApplyPendingEdit());
    EXPECT_EQ(Selected(*doc_), (Names{base_}));
    EXPECT_DOUBLE_EQ(doc_->m_engineMap.m_zoom, 1.0) << "reset: a domain remains";
    EXPECT_EQ(doc_->m_pendingEditName, Text(62495));

    ASSERT_TRUE(view_->ApplyPendingEdit());
    EXPECT_EQ(Selected(*doc_), (Names{base_, "Alpha", "Beta"}));
    EXPECT_EQ(doc_->m_pendingEditName, Text(61495));
}

// The counterpart of the test above: with no domain selected beforehand, the undo empties the
// selection, and zoom and centre must stay as they were.
TEST_F(ViewUndoTest, UndoingAddedDomainsThatLeaveNoneDoesNotResetTheView) {
    view_->BeginPendingEdit(doc_, PENDING_DOMAINS_ADDED);
    doc_->AddDomainByName("Alpha");
    doc_->m_regionNames.Add("Alpha");
    SetMap(3.0, 5.0, 6.0);
    ASSERT_TRUE(view_->ApplyPendingEdit());
    EXPECT_TRUE(Selected(*doc_).empty());
    ExpectMap(3.0, 5.0, 6.0);
}

// The mirror image of the added-domains record: undo adds the listed domains and redo removes
// them. The view reset is therefore checked after the redo, where the base domain remains.
TEST_F(ViewUndoTest, RemovedDomainsRecordAddsAndRemovesTheListedDomains) {
    doc_->AddDomainByName(base_.c_str());
    doc_->AddDomainByName("Alpha");
    doc_->AddDomainByName("Beta");
    view_->BeginPendingEdit(doc_, PENDING_DOMAINS_REMOVED);
    ASSERT_NE(dynamic_cast<CRemovedDomainsSnapshot *>(doc_->m_pendingEdit), nullptr);
    EXPECT_EQ(doc_->m_pendingEditName, Text(61496));
    doc_->RemoveDomainByName("Alpha");
    doc_->RemoveDomainByName("Beta");
    doc_->m_regionNames.Add("Alpha");
    doc_->m_regionNames.Add("Beta");

    ASSERT_TRUE(view_->ApplyPendingEdit());
    EXPECT_EQ(Selected(*doc_), (Names{base_, "Alpha", "Beta"}));
    EXPECT_EQ(doc_->m_pendingEditName, Text(62496));
    SetMap(4.0, 1.0, 1.0);
    ASSERT_TRUE(view_->ApplyPendingEdit());
    EXPECT_EQ(Selected(*doc_), (Names{base_}));
    EXPECT_DOUBLE_EQ(doc_->m_engineMap.m_zoom, 1.0);
    EXPECT_EQ(doc_->m_pendingEditName, Text(61496));
}

TEST_F(ViewUndoTest, CancelDropsTheRecordTheLabelAndTheAnnotationHistory) {
    SetMap(2.0, 1.0, 1.0);
    view_->BeginPendingEdit(doc_, PENDING_ZOOM);
    ASSERT_NE(doc_->m_undo, nullptr);
    // One transaction is put in by hand so that the count of 0 after cancelling proves that the
    // history was emptied.
    doc_->m_undo->AddTransaction(33043);
    ASSERT_EQ(doc_->m_undo->GetCount(), 1);
    view_->CancelPendingEdit(doc_);
    EXPECT_EQ(doc_->m_pendingEdit, nullptr);
    EXPECT_TRUE(doc_->m_pendingEditName.IsEmpty());
    EXPECT_EQ(doc_->m_undo->GetCount(), 0);
    SetMap(3.0, 2.0, 2.0);
    // Without a record the call reports FALSE and leaves the map alone.
    EXPECT_FALSE(view_->ApplyPendingEdit());
    ExpectMap(3.0, 2.0, 2.0);
    view_->CancelPendingEdit(doc_);  // nothing to drop
    EXPECT_EQ(doc_->m_pendingEdit, nullptr);
}

// Only the latest change can be undone.
TEST_F(ViewUndoTest, ANewEditReplacesTheOldOne) {
    // The centre goes from 10 to 20 to 30, with a record taken at 10 and another at 20. Undo must
    // stop at 20, because the pan record from 10 is gone.
    SetMap(1.0, 10.0, 10.0);
    view_->BeginPendingEdit(doc_, PENDING_PAN);
    SetMap(1.0, 20.0, 20.0);
    view_->BeginPendingEdit(doc_, PENDING_ZOOM);
    ASSERT_NE(dynamic_cast<CZoomSnapshot *>(doc_->m_pendingEdit), nullptr);
    EXPECT_EQ(doc_->m_pendingEditName, Text(61494));
    SetMap(2.0, 30.0, 30.0);
    ASSERT_TRUE(view_->ApplyPendingEdit());
    ExpectMap(1.0, 20.0, 20.0);

    // An unknown kind leaves no record rather than a stale one.
    view_->BeginPendingEdit(doc_, 6);
    // The zoom record was still held after being applied, so it is this call that had to drop it
    // together with its label.
    EXPECT_EQ(doc_->m_pendingEdit, nullptr);
    EXPECT_TRUE(doc_->m_pendingEditName.IsEmpty());
}

// An area record without an area to go back to changes nothing.
TEST_F(ViewUndoTest, AreaRecordWithoutItsAreaChangesNothing) {
    doc_->m_selectedArea = -1;
    view_->BeginPendingEdit(doc_, PENDING_AREA);
    ASSERT_NE(doc_->m_pendingEdit, nullptr);
    // With nothing selected a record is still made, and it carries the map area's undo text.
    EXPECT_EQ(doc_->m_pendingEditName, Text(61491));
    const CRect map = Area(DOC_AREA_MAP);
    // TRUE says that a record was applied, not that anything changed.
    ASSERT_TRUE(view_->ApplyPendingEdit());
    EXPECT_EQ(Area(DOC_AREA_MAP), map);

    doc_->m_selectedArea = DOC_AREA_MAP;
    view_->BeginPendingEdit(doc_, PENDING_AREA);
    // This time the area exists when the record is taken and is gone when it is applied, so the
    // stored index no longer leads to an area.
    doc_->m_areas.RemoveAll();
    ASSERT_TRUE(view_->ApplyPendingEdit());
    EXPECT_EQ(doc_->m_areas.GetCount(), 0);
}

}  // namespace
