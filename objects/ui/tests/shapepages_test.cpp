// The shape property pages: the pages the shapes of a selection contribute and fill, one
// undo step for a two-object selection (Apply Now of the sheet and the page's own apply
// button through the owner), the ellipse orientation commands, the lock shared by the
// pages of a class, the polygon page's five points and the rectangle slider's range; the
// shape fill page's edited handle. ellipsepage_locked.bmp keeps a picture of a locked page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/controls/controls.h"
#include "fills/ui/fillsui.h"
#include "objects/tests/graphics_fixture.h"
#include "ui/framework/framework.h"
#include "objects/ui/objectsui.h"
#include "objects/ui/shapepages.h"
#include "testsupport/surface.h"
#include "testsupport/testfiles.h"
#include "base/base.h"

namespace {

using graphics_fixture::HostDocument;
using graphics_fixture::MakeShape;

// Passed to Begin for each undo step; the tests count the steps and do not look at the label.
const int kStepLabel = 62600;

// Delivers posted messages, painting included, until the queue is empty. Sent messages need no
// pump, as they are handled before the send returns.
void Pump() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

// The owner window of the pages: counts 53420 and applies the sheet's active page to
// the selection as one step, as the application's view does.
struct Owner {
    HWND hwnd = nullptr;
    int applies = 0;
    // While the document or the sheet is null, the owner only counts the command and applies
    // nothing.
    HostDocument *doc = nullptr;
    CPropertySheet *sheet = nullptr;
};
// The window procedure has no object of its own, so it finds the owner here. It is null outside a
// running test, and the command then goes to the default procedure.
Owner *g_owner = nullptr;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND && LOWORD(wp) == SHAPEPAGE_OWNER_APPLY && g_owner != nullptr) {
        ++g_owner->applies;
        if (g_owner->doc != nullptr && g_owner->sheet != nullptr) {
            // The step is opened before the page is applied, so the changes to all selected
            // objects fall into it together.
            g_owner->doc->Begin(kStepLabel);
            g_owner->doc->selection->ApplyPageToAll(g_owner->sheet->GetActivePage());
        }
        return 0;
    }
    return ::DefWindowProcA(hwnd, msg, wp, lp);
}

// Pages of a collection in a framework sheet; the test owns the pages.
struct PageSheet {
    WPropertySheet sheet{"Shape"};
    std::vector<CPropertyPage *> pages;
    // The pages are added in the order of the collection. They are deleted with this object, so a
    // page may belong to only one PageSheet.
    explicit PageSheet(PageCollection &collection) {
        CPtrList &list = collection.GetPages();
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
            auto *page = static_cast<CPropertyPage *>(list.GetNext(pos));
            sheet.AddPage(page);
            pages.push_back(page);
        }
    }
    ~PageSheet() {
        // The sheet's window goes first, while the page objects behind its child windows still
        // exist.
        if (sheet.m_hWnd != nullptr) sheet.DestroyWindow();
        for (CPropertyPage *page : pages) delete page;
    }
    bool Show() {
        if (!sheet.Create()) return false;
        sheet.ShowWindow(SW_SHOW);
        Pump();
        return true;
    }
    template <typename Page>
    Page *Find(const CRuntimeClass *cls) {
        return static_cast<Page *>(FindSheetPage(&sheet, cls));
    }
};

// Imitates a control's notification: id in the low word, code in the high word, the control's
// window as lParam. The page has handled it when this returns.
void Command(CWnd *page, int id, int code = BN_CLICKED) {
    ::SendMessageA(page->m_hWnd, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(::GetDlgItem(page->m_hWnd, id)));
    Pump();
}

// Reads the control rather than the page's member, in the same unit 22 the pages use, so a test
// can tell whether the window follows the members.
int BoxValue(CWnd *page, int id) { return static_cast<int>(NumboxGetValue(page->m_hWnd, id, 22)); }

class ShapePages : public graphics_fixture::Library {
protected:
    void SetUp() override {
        Library::SetUp();
        ASSERT_TRUE(resources_.loaded());
        ObjUiInstall();  // the pages, as the application's start hands them to the objects
        // The control classes must be registered before a page window is created, because a dialog
        // template can only create controls of known classes.
        NumboxRegisterClass();
        SliderRegister(UtilGetResourceModule());
        WOutlinePageRegisterControls();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        // The class stays registered after a test. A later registration of the name in the same
        // process fails without harm, and CreateWindowA finds the existing class.
        wc.lpszClassName = "NorvaShapePagesOwner";
        ::RegisterClassA(&wc);
        owner_.hwnd = ::CreateWindowA(wc.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(owner_.hwnd, nullptr);
        g_owner = &owner_;
        doc_ = new HostDocument;
        // The lock flags are static and outlive the pages, so a lock left by one test would
        // otherwise keep the next one's pages from being filled.
        WRectPage::SetLocked(0);
        WEllipsePage::SetLocked(0);
        WPolygonPage::SetLocked(0);
    }
    void TearDown() override {
        // Cleared first, so that a command arriving during the teardown no longer reaches the
        // document.
        g_owner = nullptr;
        HostDocument::Destroy(doc_);
        ::DestroyWindow(owner_.hwnd);
        WOutlinePageUnregisterControls();
        SliderUnregister(UtilGetResourceModule());
        NumboxUnregisterClass();
        Library::TearDown();
    }

    WGraphicShape *Add(WGeoShape *geometry, bool select) {
        WGraphicShape *shape = MakeShape(geometry);
        doc_->Add(shape);
        if (select) doc_->selection->SelectObject(shape, doc_->root, 1);
        return shape;
    }
    // Every selected shape adds to the same collection in turn. A page class that is already there
    // gains a use instead of a second page.
    void CollectSelection(PageCollection *pages) {
        for (int i = 0; i < doc_->selection->GetCount(); ++i)
            doc_->selection->GetChild(i)->CreatePages(owner_.hwnd, pages, dialog);
    }
    // Takes whole degrees and stores millionths: 30 becomes 30000000. The ellipse is a pie, and
    // the test that asks for it deletes it.
    static WGeoEllipse *Ellipse(int32_t start, int32_t end) {
        auto *ellipse = new WGeoEllipse(RECT{0, 1000, 1000, 0});
        ellipse->SetAngles(start * 1000000, end * 1000000, 1);
        return ellipse;
    }

    testfiles::ResourceLibrary resources_;
    Owner owner_;
    HostDocument *doc_ = nullptr;
};

TEST_F(ShapePages, SelectionContributesSharedPagesFilledByTheFirstObject) {
    WGraphicShape *a = Add(new WGeoRect(RECT{0, 600, 1000, 0}, 1), true);
    WGraphicShape *b = Add(new WGeoRect(RECT{0, 600, 2000, 0}, 1), true);
    // The first rectangle gets a roundness the second does not have, so the page shows which of
    // them filled it. The clone is still the test's after SetGeometry and is deleted here.
    WGeoShape *rounder = a->CloneGeometry();
    static_cast<WGeoRect *>(rounder)->SetRoundness(20);
    a->SetGeometry(rounder);
    delete rounder;
    PageCollection pages;
    CollectSelection(&pages);
    // Two shapes with three page classes each would make six pages if nothing were shared.
    ASSERT_EQ(pages.GetCount(), 3) << "fill, outline and one rectangle page for both";
    struct {
        const CRuntimeClass *cls;
        int uses;
    } expected[] = {{RUNTIME_CLASS(WGSFillPage), 2}, {RUNTIME_CLASS(WGSOutlinePage), 2}, {RUNTIME_CLASS(WRectPage), 2}};
    for (const auto &e : expected) {
        CPropertyPage *page = nullptr;
        int uses = 0;
        EXPECT_TRUE(pages.FindPageOfClass(e.cls, &page, &uses)) << e.cls->m_lpszClassName;
        EXPECT_EQ(uses, e.uses) << e.cls->m_lpszClassName;
    }
    CPropertyPage *found = nullptr;
    // WGSFillPage derives from WFillPage, yet a search for the base class must not find it.
    EXPECT_FALSE(pages.FindPageOfClass(RUNTIME_CLASS(WFillPage), &found, nullptr)) << "exact classes only";

    PageSheet s(pages);
    // No window exists yet, so this checks the transfer into the page members alone.
    doc_->selection->TransferMembersToPages(&s.sheet);
    EXPECT_EQ(s.Find<WRectPage>(RUNTIME_CLASS(WRectPage))->GetRoundness(),
              static_cast<WGeoRect *>(a->GetGeometry())->GetRoundness());
    WFillHandle *edited = WGSFillPage::EditedHandle();
    ASSERT_NE(edited, nullptr);
    // The page holds a copy of the handle: the fill behind it is the same, the pointer is not.
    EXPECT_TRUE(edited->IsSameAs(a->GetFill())) << "the first object's fill, shared";
    EXPECT_NE(edited, a->GetFill()) << "a handle of the page's own";
    EXPECT_EQ(std::memcmp(&s.Find<WGSOutlinePage>(RUNTIME_CLASS(WGSOutlinePage))->Record(), a->GetOutline()->GetRecord(),
                          sizeof(OutlineRecord)),
              0);
    (void)b;
}

// Apply Now of the sheet over the selection, and the apply button of a page through its
// owner: both objects change in one undo step, which one undo takes back.
TEST_F(ShapePages, TwoObjectSelectionChangesInOneStep) {
    struct Case {
        const char *how;
        // The order of the cases matters: the owner's counter is not reset between them, so the
        // case expecting 0 requests runs before the one expecting 1.
        bool throughOwner;
    } cases[] = {{"apply now", false}, {"page's apply button", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        WGraphicShape *a = Add(new WGeoStar(RECT{0, 1000, 1000, 0}, 6), true);
        WGraphicShape *b = Add(new WGeoStar(RECT{0, 2000, 2000, 0}, 8), true);
        PageCollection pages;
        CollectSelection(&pages);
        PageSheet s(pages);
        auto *polygon = s.Find<WPolygonPage>(RUNTIME_CLASS(WPolygonPage));
        auto *outline = s.Find<WGSOutlinePage>(RUNTIME_CLASS(WGSOutlinePage));
        ASSERT_TRUE(polygon != nullptr && outline != nullptr);
        // The owner applies only the sheet's active page, so the polygon page has to be the active
        // one.
        s.sheet.SetActivePage(polygon);
        ASSERT_TRUE(s.Show());
        doc_->selection->TransferMembersToPages(&s.sheet);
        // Filling the page changes only its member, and the box started at 5. Reading 6 in the box
        // therefore shows that the page was refreshed as well.
        EXPECT_EQ(BoxValue(polygon, SHAPEPAGE_VALUE), 6) << "shown from the first star";
        const int32_t widthBefore = a->GetOutline()->GetWidth();

        NumboxSetValue(polygon->m_hWnd, SHAPEPAGE_VALUE, 11, 22);
        // Both notifications are needed: the typed code marks the page without reading the box,
        // and the commit reads 11 into the member without marking.
        Command(polygon, SHAPEPAGE_VALUE, NBXN_TYPED);
        Command(polygon, SHAPEPAGE_VALUE, NBXN_COMMIT);
        EXPECT_TRUE(polygon->IsModified());
        const int stepsBefore = doc_->history->GetCount();
        if (c.throughOwner) {
            // The document and sheet are set only around this command, so the owner applies here
            // and merely counts at other times.
            owner_.doc = doc_;
            owner_.sheet = &s.sheet;
            Command(polygon, SHAPEPAGE_APPLY_NOW);
            owner_.doc = nullptr;
            EXPECT_EQ(owner_.applies, 1);
        } else {
            OutlineRecord thick = outline->Record();
            thick.width = widthBefore + 5080;
            // The record is set before the page is marked. Its refresh puts the new width into the
            // controls, which are what a modified page reads when it is applied.
            outline->SetRecord(&thick);
            outline->SetModified(TRUE);
            // The fill page's pending record (the page state's fountain) reaches both
            // objects, though the first one's asking applies the page.
            auto *fill = s.Find<WGSFillPage>(RUNTIME_CLASS(WGSFillPage));
            fill->SetModified(TRUE);
            const uint32_t pendingType = fill->State()->currentFill.type;
            // If the pending type equalled the shape's own, the checks after the apply could not
            // show a change.
            ASSERT_NE(pendingType, a->GetFill()->GetType());
            doc_->Begin(kStepLabel);
            // Each shape asks the fill page in turn. The first request applies the pending record
            // and leaves the page marked, so the second shape takes the fill too.
            EXPECT_TRUE(doc_->selection->ApplyPages(&s.sheet));
            EXPECT_EQ(a->GetOutline()->GetWidth(), widthBefore + 5080);
            EXPECT_EQ(b->GetOutline()->GetWidth(), widthBefore + 5080);
            EXPECT_EQ(a->GetFill()->GetType(), pendingType);
            EXPECT_EQ(b->GetFill()->GetType(), pendingType);
            EXPECT_FALSE(fill->IsModified()) << "cleared by the selection";
            EXPECT_EQ(owner_.applies, 0) << "the applying owner is not asked again";
        }
        // A history already at its limit does not grow with a new step, hence the smaller of the
        // two counts.
        EXPECT_EQ(doc_->history->GetCount(), std::min(stepsBefore + 1, doc_->history->GetLimit()));
        EXPECT_EQ(static_cast<WGeoStar *>(a->GetGeometry())->GetPointCount(), 11);
        EXPECT_EQ(static_cast<WGeoStar *>(b->GetGeometry())->GetPointCount(), 11);

        // A single undo must bring back both stars, 6 and 8 points, which proves that the two
        // changes share a step.
        ASSERT_EQ(doc_->history->Undo(), 1);
        EXPECT_EQ(static_cast<WGeoStar *>(a->GetGeometry())->GetPointCount(), 6);
        EXPECT_EQ(static_cast<WGeoStar *>(b->GetGeometry())->GetPointCount(), 8);
        EXPECT_EQ(a->GetOutline()->GetWidth(), widthBefore);
        EXPECT_EQ(b->GetOutline()->GetWidth(), widthBefore);
        EXPECT_EQ(a->GetFill()->GetType(), 1u) << "the default uniform fill again";
        EXPECT_EQ(b->GetFill()->GetType(), 1u);
        // History and selection are emptied before the shapes are released, and the shapes leave
        // the root, so the second case starts with only its own two stars.
        doc_->history->RemoveAll();
        doc_->selection->SelectObject(nullptr, nullptr, 0);
        for (WGraphicShape *shape : {a, b}) {
            doc_->root->RemoveChild(shape);
            shape->Release();
        }
    }
}

TEST_F(ShapePages, EllipseOrientationCommandsAreInverse) {
    PageCollection pages;
    WGeoEllipse *geometry = Ellipse(30, 90);
    geometry->AddPages(owner_.hwnd, &pages, dialog);
    PageSheet s(pages);
    auto *page = s.Find<WEllipsePage>(RUNTIME_CLASS(WEllipsePage));
    ASSERT_NE(page, nullptr);
    // The transfer comes before the window, so the boxes get 30 and 90 when the dialog is
    // initialised, without a refresh message.
    geometry->TransferToPage(&s.sheet, 1);
    ASSERT_TRUE(s.Show());
    struct Step {
        int command;
        int start, end, radio;
        bool modified;
    } steps[] = {
        {SHAPEPAGE_ORIENT_CLEAR, 30, 90, SHAPEPAGE_ORIENT_CLEAR, false},  // already 0: nothing
        {SHAPEPAGE_ORIENT_SET, 270, 30, SHAPEPAGE_ORIENT_SET, true},
        {SHAPEPAGE_ORIENT_SET, 270, 30, SHAPEPAGE_ORIENT_SET, true},      // already 1: nothing
        {SHAPEPAGE_ORIENT_CLEAR, 30, 90, SHAPEPAGE_ORIENT_CLEAR, true},
    };
    // The steps build on each other: every row starts from the angles the row before it left. The
    // modified mark, once set, stays, as nothing here clears it.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.command);
        Command(page, step.command);
        EXPECT_EQ(page->GetStartAngle(), step.start);
        EXPECT_EQ(page->GetEndAngle(), step.end);
        EXPECT_EQ(BoxValue(page, SHAPEPAGE_VALUE), step.start) << "the boxes follow";
        EXPECT_EQ(BoxValue(page, SHAPEPAGE_END_ANGLE), step.end);
        EXPECT_EQ(::IsDlgButtonChecked(page->m_hWnd, step.radio), BST_CHECKED);
        EXPECT_EQ(page->IsModified() != 0, step.modified);
    }
    // Arc, applied to the geometry as millionths of a degree.
    Command(page, SHAPEPAGE_ARC);
    EXPECT_EQ(::IsDlgButtonChecked(page->m_hWnd, SHAPEPAGE_ARC), BST_CHECKED);
    // The page is still marked from the steps above, so its values are taken: 30 and 90 degrees
    // return as millionths and the pie flag becomes 0.
    ASSERT_TRUE(geometry->ApplyPages(&s.sheet));
    EXPECT_EQ(geometry->GetStartAngle(), 30000000);
    EXPECT_EQ(geometry->GetEndAngle(), 90000000);
    EXPECT_EQ(geometry->IsPie(), 0);
    delete geometry;
}

TEST_F(ShapePages, LockedEllipsePageKeepsItsValuesUntilANewPageIsMade) {
    WGeoEllipse *first = Ellipse(30, 90);
    WGeoEllipse *second = Ellipse(120, 200);
    PageCollection pages;
    first->AddPages(owner_.hwnd, &pages, dialog);
    PageSheet s(pages);
    auto *page = s.Find<WEllipsePage>(RUNTIME_CLASS(WEllipsePage));
    ASSERT_TRUE(s.Show());
    first->TransferToPage(&s.sheet, 1);
    // The button toggles the flag of the whole class, here from 0 to 1.
    Command(page, SHAPEPAGE_LOCK);
    EXPECT_EQ(WEllipsePage::IsLocked(), 1);
    RECT r;
    ::GetWindowRect(s.sheet.m_hWnd, &r);
    testsupport::DibSurface shot(r.right - r.left, r.bottom - r.top);
    ::RedrawWindow(s.sheet.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The picture is only kept for viewing; a failed capture does not fail the test.
    if (testsupport::CaptureWindow(s.sheet.m_hWnd, shot)) shot.saveBmp("ellipsepage_locked.bmp");
    // While the class is locked the page kit finds no page to fill, so the 120 and 200 of the
    // second ellipse are not taken over.
    second->TransferToPage(&s.sheet, 1);
    EXPECT_EQ(page->GetStartAngle(), 30) << "locked";
    EXPECT_EQ(page->GetEndAngle(), 90);
    // A collection that already holds the page makes no new one: still locked.
    second->AddPages(owner_.hwnd, &pages, dialog);
    EXPECT_EQ(WEllipsePage::IsLocked(), 1);
    Command(page, SHAPEPAGE_LOCK);
    second->TransferToPage(&s.sheet, 1);
    EXPECT_EQ(page->GetStartAngle(), 120) << "unlocked";
    EXPECT_EQ(page->GetEndAngle(), 200);
    // The lock is off here, so it is the ordinal 2 alone that keeps these transfers from changing
    // the page.
    second->TransferToPage(&s.sheet, 2);
    first->TransferToPage(&s.sheet, 2);
    EXPECT_EQ(page->GetStartAngle(), 120) << "only the first object fills the page";

    Command(page, SHAPEPAGE_LOCK);
    // An empty collection forces a new page, and making one resets the class-wide flag, which also
    // unlocks the page still shown in the first sheet.
    PageCollection other;
    first->AddPages(owner_.hwnd, &other, dialog);
    EXPECT_EQ(WEllipsePage::IsLocked(), 0) << "a new ellipse page frees the class";
    PageSheet cleanup(other);  // deletes the new page
    delete first;
    delete second;
}

TEST_F(ShapePages, PolygonPageShowsFivePointsBeforeAnyStar) {
    auto *star = new WGeoStar(RECT{0, 1000, 1000, 0}, 9);
    PageCollection pages;
    star->AddPages(owner_.hwnd, &pages, dialog);
    PageSheet s(pages);
    auto *page = s.Find<WPolygonPage>(RUNTIME_CLASS(WPolygonPage));
    ASSERT_TRUE(s.Show());
    // AddPages creates the page but does not fill it, so the star's 9 points are not there yet.
    EXPECT_EQ(page->GetPointCount(), 5);
    EXPECT_EQ(BoxValue(page, SHAPEPAGE_VALUE), 5);
    // The transfer alone changes the member; the refresh message then brings the 9 into the box.
    star->TransferToPage(&s.sheet, 1);
    ::SendMessageA(page->m_hWnd, SHAPEPAGE_REFRESH, 0, 0);
    EXPECT_EQ(BoxValue(page, SHAPEPAGE_VALUE), 9);
    delete star;
}

TEST_F(ShapePages, RectangleSliderStaysInItsRange) {
    auto *rect = new WGeoRect(RECT{0, 600, 1000, 0}, 1);
    PageCollection pages;
    rect->AddPages(owner_.hwnd, &pages, dialog);
    PageSheet s(pages);
    auto *page = s.Find<WRectPage>(RUNTIME_CLASS(WRectPage));
    ASSERT_TRUE(s.Show());
    // The page stores what the slider reports, so the limits come from the slider: 80 becomes 50,
    // -5 becomes 0 and 37 stays. The last value is the one applied after the loop.
    for (int asked : {80, -5, 37}) {
        SliderSetDlgItemPos(page->m_hWnd, SHAPEPAGE_VALUE, asked);
        Command(page, SHAPEPAGE_VALUE, 0);
        EXPECT_EQ(page->GetRoundness(), asked < 0 ? 0 : asked > 50 ? 50 : asked) << asked;
        EXPECT_TRUE(page->IsModified());
    }
    ASSERT_TRUE(rect->ApplyPages(&s.sheet));
    // Roundness counts in fiftieths of the largest radius. The product is formed before the
    // integer division, so the remainder is lost only once.
    EXPECT_EQ(rect->GetRadius(), 37 * rect->GetMaxRadius() / 50);
    delete rect;
}

// The edited handle: shared from the handle given while the page is unchanged, made from
// the page's record once the page changed.
TEST_F(ShapePages, FillPageHandsBackTheGivenOrTheEditedFill) {
    // Declared outside the inner block, so it outlives the page that shares its fill.
    WFillHandle given(1, nullptr);
    {
        WGSFillPage page;
        page.Setup(owner_.hwnd, dialog);
        EXPECT_EQ(page.GetFillHandle(), nullptr);
        EXPECT_EQ(page.GetSourceFill(), nullptr);
        page.SetFillHandle(&given);
        WFillHandle *edited = page.GetFillHandle();
        ASSERT_NE(edited, nullptr);
        EXPECT_EQ(edited->GetShared(), given.GetShared());
        EXPECT_EQ(page.GetSourceFill(), given.GetRecord());

        // No window is needed for this: the pending record is taken from the page's state. The
        // edited handle now comes from that record and no longer from the given one.
        page.SetModified(TRUE);
        const FillRecord &current = page.State()->currentFill;
        edited = page.GetFillHandle();
        ASSERT_NE(edited, nullptr);
        EXPECT_EQ(edited->GetType(), current.type);
        EXPECT_EQ(owner_.applies, 0) << "the asking owner is not asked again";
    }
    // The page's destructor deletes the module's handle, while the given handle is still alive.
    EXPECT_EQ(WGSFillPage::EditedHandle(), nullptr) << "the page took its handle along";
}

}  // namespace
