// The font-name combo box as a toolbar item: the toolbar's item table makes it, its Attach
// creates and fills the window on the bar, and refreshes follow the record its owner
// names, except while the list is open.
#include "testsupport/fmtestenv.h"
#include "resources/resource.h"
#include "testsupport/toolbartest.h"
#include "text/dialogs/wfontcombo.h"

namespace {

using namespace tbtest;

constexpr UINT kFontCombo = 120;

/* A combo that follows a record the test changes. */
class FollowingCombo : public WFontCombo {
public:
    static TextFormatRecord s_format;
    const TextFormatRecord *GetCurrentFormat() override { return &s_format; }
};
TextFormatRecord FollowingCombo::s_format = {};

WToolItem *CreateFollowingCombo() { return static_cast<WNorvaToolBarCombo *>(new FollowingCombo); }

const ToolButtonDescriptor kFontButtons[] = {
    {0, 0, WCreateToolSeparatorItem, 0, 0},
    {kPlain, 0, WCreateToolButtonItem, 1000, 0},
    {kFontCombo, 0, CreateFollowingCombo, 0, 0},
};

struct Started : ::testing::Environment {
    fmtest::Started *fm = nullptr;
    void SetUp() override {
        fm = new fmtest::Started();
        fmtest::LoadResources();
    }
    void TearDown() override { delete fm; }
};
::testing::Environment *g_started = ::testing::AddGlobalTestEnvironment(new Started);

class FontBar : public ToolBarFixture {
protected:
    void SetUp() override {
        ToolBarFixture::SetUp();
        InitToolBarSystem(kFontButtons, 3, 10, 11, 0, 0, "", nullptr, 0, 0, FALSE);
    }
    FollowingCombo *ComboOf(WNorvaToolBar *bar) {
        for (int i = 0; i < bar->GetItemCount(); ++i)
            if (bar->GetItem(i)->m_nCommand == kFontCombo)
                return static_cast<FollowingCombo *>(static_cast<WNorvaToolBarCombo *>(bar->GetItem(i)));
        return nullptr;
    }
    static int SelectedFace(FollowingCombo *combo) {
        const int at = combo->GetCurSel();
        return at < 0 ? -1 : static_cast<int>(combo->GetItemData(at));
    }
};

TEST_F(FontBar, TheItemTableMakesAFilledComboOnTheBar) {
    FollowingCombo::s_format = {};
    WNorvaToolBar *bar = MakeBar({kPlain, kFontCombo});
    FollowingCombo *combo = ComboOf(bar);
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(::IsWindow(combo->m_hWnd));
    EXPECT_EQ(::GetParent(combo->m_hWnd), bar->m_hWnd);
    CRect r;
    combo->GetWindowRect(&r);
    EXPECT_EQ(r.Width(), 170);
    EXPECT_EQ(combo->GetCount(), fmtest::ListedFaceCount()) << "no vertical or pictorial face";
    EXPECT_EQ(combo->m_nScreenFaces, FMGetScreenFaceCount());
    // The current face (0 at construction) is selected.
    EXPECT_EQ(SelectedFace(combo), 0);
    // Adding it a second time keeps the one window.
    const HWND first = combo->m_hWnd;
    combo->OnAddToToolBar(bar, 0, 0);
    EXPECT_EQ(combo->m_hWnd, first);
}

TEST_F(FontBar, RefreshFollowsTheRecordUnlessTheListIsOpen) {
    WNorvaToolBar *bar = MakeBar({kFontCombo});
    FollowingCombo *combo = ComboOf(bar);
    ASSERT_NE(combo, nullptr);
    ASSERT_GT(combo->GetCount(), 2);
    const int last = static_cast<int>(combo->GetItemData(combo->GetCount() - 1));
    const int second = static_cast<int>(combo->GetItemData(1));
    struct Step {
        int face;
        bool listOpen;
        int selected;
    } steps[] = {{last, false, last}, {second, true, last}, {second, false, second}, {second, false, second}};
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << "face " << s.face << (s.listOpen ? ", list open" : ""));
        FollowingCombo::s_format.font.face = s.face;
        if (s.listOpen) combo->m_pPreview = new WPrevFnt();  // stands for the open list's preview
        combo->UpdateFromState();
        EXPECT_EQ(SelectedFace(combo), s.selected);
        if (s.listOpen) {
            delete combo->m_pPreview;
            combo->m_pPreview = nullptr;
        }
    }
    EXPECT_EQ(combo->FollowCurrentFormat(), 1);
    // A face no entry has: nothing found, the selection stays.
    FollowingCombo::s_format.font.face = FMGetFaceCount() + 5;
    EXPECT_EQ(combo->FollowCurrentFormat(), 0);
    EXPECT_EQ(SelectedFace(combo), second);
}

}  // namespace
