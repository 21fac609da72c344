// The text toolbar's face-name and size boxes on a docked toolbar of a frame whose view
// shows a map document with texts and a rectangle, on the real font manager: the faces
// listed with their kind pictures (pictures of the toolbar and the dropped list left in
// the test's folder for review), a face chosen and a size typed as one step on the
// selected texts only, sizes that change nothing, a dropped list left alone by updates,
// and a face that is not in the list.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "app/tests/doctestenv.h"
#include "fills/ui/fillsui.h"
#include "testsupport/fmtestenv.h"
#include "app/dialogs/fontcombos.h"
#include "objects/objects.h"
#include "base/base.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "resources/resource.h"
#include "testsupport/surface.h"
#include "text/textengine.h"
#include "ui/framework/framework.h"

namespace {

using testsupport::CaptureWindow;
using testsupport::DibSurface;
using testsupport::PumpMessages;

// The picture colours of tools/make_fontcombo_art.py.
const COLORREF kOutlineRed = RGB(0xC0, 0, 0);
const COLORREF kGdiBlue = RGB(0, 0, 0xA0);
const COLORREF kLampGreen = RGB(0, 0x70, 0);

// Runs the thread's messages as the class library's loop does, PreTranslateMessage first,
// so the toolbar sees the keys typed into its boxes.
void PumpLikeTheApp() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (AfxPreTranslateMessage(&msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

class FontCombosTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        if (HasFatalFailure()) return;
        MemInit();
        fills_ = CreateFillUIContext(colour_);
        ASSERT_EQ(InitFillOutlineLibrary(colour_, fills_), 1);
        fmtest::InstallWineFaces();
        ASSERT_TRUE(FMStartup());
        fontsStarted_ = true;
        WGeoText::InitTextEnvironment(nullptr);
        ASSERT_TRUE(app_.CreateToolbars());

        doc_ = new COrsyleDoc;
        doc_->m_bAutoDelete = FALSE;
        doc_->m_undo->SetLimit(50);
        view_ = new COrsyleView;
        doc_->AddView(view_);

        frame_ = new CFrameWnd;
        ASSERT_TRUE(frame_->Create(nullptr, "fontcombos_test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 640, 420)));
        frame_->EnableDocking(CBRS_ALIGN_ANY);
        auto *list = new ToolBarList;
        list->m_pOwnerFrame = frame_;
        SetFrameToolBars(frame_, list);
        SetToolBarFrame(frame_);
        // The text toolbar docked along the top of the frame, the view below it.
        bar_ = new WNorvaToolBar;
        ASSERT_TRUE(bar_->Create(frame_, 33127, WTOOLBAR_STYLE_VISIBLE));
        const UINT text[] = {33105, 0, 33106, 0, 33040, 33041, 33042};
        bar_->SetItems(text, 7);
        const CSize barSize = bar_->CalcLayoutSize(WDOCK_TOP);
        bar_->SetWindowPos(nullptr, 0, 0, barSize.cx, barSize.cy, SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_TRUE(view_->CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS, nullptr, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))),
                                    "view", WS_CHILD | WS_VISIBLE, 0, barSize.cy, 600, 300, frame_->m_hWnd,
                                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_IDW_PANE_FIRST))));
        frame_->SetActiveView(view_, FALSE);
        PumpMessages();
        name_ = dynamic_cast<CFontNameCombo *>(bar_->GetItem(0));
        size_ = dynamic_cast<CFontSizeCombo *>(bar_->GetItem(2));
        ASSERT_NE(name_, nullptr);
        ASSERT_NE(size_, nullptr);
        ASSERT_NE(name_->m_hWnd, nullptr);
        ASSERT_NE(size_->m_hWnd, nullptr);
        // The document's update rules, which enable the boxes over a selected text, are
        // not asked here.
        name_->Enable(TRUE);
        size_->Enable(TRUE);
    }
    void TearDown() override {
        if (frame_ != nullptr) {
            frame_->SetActiveView(nullptr, FALSE);
            DestroyFrameToolBars(frame_);
            SetToolBarFrame(nullptr);
        }
        if (doc_ != nullptr) {
            doc_->RemoveView(view_);
            if (view_->GetSafeHwnd() != nullptr)
                view_->DestroyWindow();
            else
                delete view_;
            delete doc_;
        }
        if (frame_ != nullptr && ::IsWindow(frame_->m_hWnd)) frame_->DestroyWindow();
        PumpMessages();
        ShutdownToolBarSystem();
        CHandleMapBase::DeleteAllTemp();
        WGeoText::ExitTextEnvironment();
        if (fontsStarted_) FMShutdown();
        ExitFillOutlineLibrary();
        DestroyFillUIContext(fills_);
        MemTerm();
        DocEnvironment::TearDown();
    }

    // A text of the layer at the point, in the face, and selected when asked.
    WGraphicText *AddText(const char *chars, POINT at, int face, bool select) {
        auto *geometry = new WGeoText;
        geometry->ConstructWithText(at, CString(chars));
        auto *text = new WGraphicText(geometry);
        doc_->AddNewGraphic(text);
        SetFace(text, face);
        if (select) doc_->GetGraphicSelection()->SelectObject(text, doc_->m_annotationLayer.m_annotations, 1);
        return text;
    }
    WGraphicShape *AddRectangle(bool select) {
        auto *shape = new WGraphicShape;
        shape->ConstructWithGeometry(new WGeoRect(RECT{1000, -1000, 50000, -50000}, 0), 1, nullptr, nullptr);
        doc_->AddNewGraphic(shape);
        if (select)
            doc_->GetGraphicSelection()->SelectObject(shape, doc_->m_annotationLayer.m_annotations, 1);
        return shape;
    }
    static void SetFace(WGraphicText *text, int face) {
        TextFormatRecord record = {};
        record.groupMask = 4;
        record.font.face = face;
        text->ApplyTextFormat(&record);
    }
    static TextFontRecord Font(WGraphicText *text) {
        TextFormatRecord record = {};
        EXPECT_TRUE(text->GetTextGeometry()->GetTextFormat(&record));
        return record.font;
    }
    int Steps() const { return doc_->m_undo->GetCount(); }

    // Types into the size box's edit field and presses Enter, as a user does.
    void TypeIntoSizeBox(const char *chars) {
        COMBOBOXINFO info = {};
        info.cbSize = sizeof info;
        ASSERT_TRUE(::GetComboBoxInfo(size_->m_hWnd, &info));
        ASSERT_NE(info.hwndItem, nullptr);
        ::SendMessageA(info.hwndItem, EM_SETSEL, 0, -1);
        ::SendMessageA(info.hwndItem, WM_CLEAR, 0, 0);
        for (const char *c = chars; *c != '\0'; ++c) ::PostMessageA(info.hwndItem, WM_CHAR, static_cast<BYTE>(*c), 1);
        PumpLikeTheApp();
        ::PostMessageA(info.hwndItem, WM_KEYDOWN, VK_RETURN, 1);
        PumpLikeTheApp();
    }

    ClrUIContext *colour_ = reinterpret_cast<ClrUIContext *>(0x1000);
    FillUIContext *fills_ = nullptr;
    bool fontsStarted_ = false;
    COrsyleDoc *doc_ = nullptr;
    COrsyleView *view_ = nullptr;
    CFrameWnd *frame_ = nullptr;
    WNorvaToolBar *bar_ = nullptr;
    CFontNameCombo *name_ = nullptr;
    CFontSizeCombo *size_ = nullptr;
};

TEST_F(FontCombosTest, TheToolbarRowsMakeTheTwoBoxes) {
    EXPECT_EQ(FindButtonDescriptor(33105)->pfnCreate, &CreateFontNameCombo);
    EXPECT_EQ(FindButtonDescriptor(33106)->pfnCreate, &CreateFontSizeCombo);
    EXPECT_EQ(name_->GetDlgCtrlID(), 33105);
    EXPECT_EQ(size_->GetDlgCtrlID(), 33106);
    EXPECT_EQ(static_cast<DWORD>(name_->GetStyle()) & 0xFFFF, 0x0313u);
    EXPECT_EQ(static_cast<DWORD>(size_->GetStyle()) & 0xFFFF, 0x0002u);
    CRect rc;
    name_->GetWindowRect(&rc);
    EXPECT_EQ(rc.Width(), 140);
    size_->GetWindowRect(&rc);
    EXPECT_EQ(rc.Width(), 75);
    EXPECT_EQ(name_->GetItemHeight(0), 16) << "the toolbar passes the measuring on";
    EXPECT_EQ(name_->GetActiveMapView(), view_) << "the active view of the toolbar's frame";

    const char *sizes[] = {"6", "7", "8", "9", "10", "11", "12", "13", "14", "16",
                           "18", "24", "36", "48", "72", "100", "150", "200"};
    ASSERT_EQ(size_->GetCount(), 18);
    for (int i = 0; i < 18; ++i) {
        CString s;
        size_->GetLBText(i, s);
        EXPECT_STREQ(s, sizes[i]) << i;
    }
    CString shown;
    size_->GetWindowText(shown);
    EXPECT_STREQ(shown, "18") << "the size a new text starts with, not the list's first";

    for (UINT id : {IDB_FONTCOMBO_DEVICE, IDB_FONTCOMBO_GDI, IDB_FONTCOMBO_OUTLINE}) {
        SCOPED_TRACE(id);
        HBITMAP picture = ::LoadBitmapA(resources_, MAKEINTRESOURCEA(id));
        ASSERT_NE(picture, nullptr);
        BITMAP bm = {};
        ::GetObjectA(picture, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, 20);
        EXPECT_EQ(bm.bmHeight, 12);
        ::DeleteObject(picture);
    }
}

// Every screen face once, each item pointing at its face and picture; the list dropped
// down shows the pictures, and is kept as a picture for review.
TEST_F(FontCombosTest, NameBoxListsTheScreenFacesWithTheirPictures) {
    // The vertical ("@") twins of faces are left out.
    int vertical = 0;
    FMEnumFaces(
        [](FaceInfo *info, void *count) {
            if (info->faceName[0] == '@') ++*static_cast<int *>(count);
            return 1;
        },
        &vertical, 0);
    const int faces = FMGetScreenFaceCount() - vertical;
    ASSERT_GT(faces, 1);
    ASSERT_EQ(name_->GetCount(), faces);
    // Before any text is selected: the face new texts start in.
    int defaultFace = -1;
    uint32_t style = 0;
    FMGetDefaultFace(&defaultFace, &style);
    ASSERT_GE(defaultFace, 0);
    ASSERT_GE(name_->GetCurSel(), 0);
    EXPECT_EQ(name_->GetPair(name_->GetCurSel())->face, defaultFace);
    bool anyGdiFace = false;
    for (int i = 0; i < faces; ++i) {
        CString text;
        name_->GetLBText(i, text);
        SCOPED_TRACE(static_cast<LPCSTR>(text));
        EXPECT_NE(text[0], '@');
        const CImageComboBox::FacePair *pair = name_->GetPair(i);
        ASSERT_NE(pair, nullptr);
        FaceInfo info;
        ASSERT_TRUE(FMGetFaceInfo(pair->face, &info));
        EXPECT_EQ(std::string(info.faceName, strnlen(info.faceName, 32)), std::string(text));
        const int want = (info.infoFlags & INFO_DEVICE_RESIDENT) ? 2 : info.faceKind;
        EXPECT_EQ(pair->image, want);
        anyGdiFace = anyGdiFace || want == 1;
        if (i > 0) {
            CString before;
            name_->GetLBText(i - 1, before);
            EXPECT_LE(::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, before, -1, text, -1), CSTR_EQUAL)
                << "sorted";
        }
    }

    name_->SendMessage(CB_SHOWDROPDOWN, TRUE);
    PumpMessages();
    EXPECT_TRUE(name_->IsDroppedDown()) << "the drop-down reached the box through the toolbar";
    COMBOBOXINFO info = {};
    info.cbSize = sizeof info;
    ASSERT_TRUE(::GetComboBoxInfo(name_->m_hWnd, &info));
    ::RedrawWindow(info.hwndList, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    PumpMessages();
    RECT list;
    ::GetClientRect(info.hwndList, &list);
    DibSurface dropped(list.right, list.bottom);
    ASSERT_TRUE(CaptureWindow(info.hwndList, dropped));
    dropped.saveBmp(doctest::WorkDir() + "/name_list.bmp");
    DibSurface screen(640, 420);
    ASSERT_TRUE(CaptureWindow(nullptr, screen));
    screen.saveBmp(doctest::WorkDir() + "/text_toolbar.bmp");
    if (anyGdiFace) {
        EXPECT_GT(dropped.count(kGdiBlue, 0, 0, 20, list.bottom), 0) << "pictures at the items' left";
    }
    EXPECT_EQ(dropped.count(kGdiBlue, 21, 0, list.right, list.bottom), 0) << "nothing of them beside";
    name_->SendMessage(CB_SHOWDROPDOWN, FALSE);
    PumpMessages();
    EXPECT_FALSE(name_->IsDroppedDown());
}

// The pictures by kind and flag, none for an unknown kind; an item drawn with its
// picture at its corner and its text a fifth in; the comparison of item texts.
TEST_F(FontCombosTest, ItemsDrawTheirKindPictures) {
    CImageComboBox box;
    ASSERT_TRUE(box.Create(WS_CHILD | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, CRect(0, 300, 175, 500),
                           frame_, 4711));
    struct Case {
        const char *name;
        int32_t kind;
        uint32_t flags;
        int image;
        COLORREF mark;
    } cases[] = {
        {"Alpha", 0, INFO_TEXT, 0, kOutlineRed},     {"Beta", 1, INFO_TEXT, 1, kGdiBlue},
        {"Gamma", 2, INFO_TEXT, 2, kLampGreen},      {"Delta", 0, INFO_DEVICE_RESIDENT, 2, kLampGreen},
        {"Epsilon", 7, INFO_TEXT, CImageComboBox::kNoImage, CLR_NONE},
    };
    std::vector<FaceInfo> infos;
    for (const Case &c : cases) {
        FaceInfo info = {};
        std::snprintf(info.faceName, sizeof info.faceName, "%s", c.name);
        info.faceIndex = static_cast<int32_t>(infos.size()) + 100;
        info.faceKind = c.kind;
        info.infoFlags = c.flags;
        infos.push_back(info);
    }
    std::vector<FaceInfo *> pointers;
    for (FaceInfo &info : infos) pointers.push_back(&info);
    ASSERT_TRUE(box.FillFromFaces(pointers));
    ASSERT_EQ(box.GetCount(), 5);
    EXPECT_EQ(box.GetImages().GetImageCount(), 3);
    for (int i = 0; i < 5; ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const CImageComboBox::FacePair *pair = box.GetPair(i);
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair->face, 100 + i);
        EXPECT_EQ(pair->image, c.image);

        DibSurface surface(175, 16);
        DRAWITEMSTRUCT item = {};
        item.CtlType = ODT_COMBOBOX;
        item.itemID = static_cast<UINT>(i);
        item.itemAction = ODA_DRAWENTIRE;
        item.hDC = surface.dc();
        item.rcItem = RECT{0, 0, 175, 16};
        box.DrawItem(&item);
        surface.saveBmp(doctest::WorkDir() + "/item_" + c.name + ".bmp");
        const COLORREF window = ::GetSysColor(COLOR_WINDOW);
        int picture = 0, beside = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 35; ++x) (x < 20 ? picture : beside) += surface.pixel(x, y) != window;
        EXPECT_EQ(beside, 0) << "the text starts a fifth in";
        if (c.mark == CLR_NONE) {
            EXPECT_EQ(picture, 0) << "no picture";
        } else {
            EXPECT_GT(surface.count(c.mark, 0, 0, 20, 12), 0);
        }
        EXPECT_GT(175 * 16 - surface.count(window, 35, 0, 175, 16), 0) << "the name is drawn";
    }
    DibSurface untouched(175, 16);
    DRAWITEMSTRUCT none = {};
    none.itemID = static_cast<UINT>(-1);
    none.itemAction = ODA_DRAWENTIRE;
    none.hDC = untouched.dc();
    none.rcItem = RECT{0, 0, 175, 16};
    box.DrawItem(&none);
    EXPECT_EQ(untouched.count(RGB(255, 255, 255)), 175 * 16) << "no item, nothing drawn";

    // Over the shorter text's length, without regard to case.
    struct Order {
        const char *a, *b;
        int result;
    } orders[] = {{"Tahoma", "tahoma", 0}, {"Tah", "Tahoma", 0}, {"", "Zeta", 0}, {"Abc", "Abd", -1}, {"b", "A", 1}};
    for (const Order &o : orders) {
        COMPAREITEMSTRUCT compare = {};
        compare.itemID1 = compare.itemID2 = static_cast<UINT>(-1);
        compare.itemData1 = reinterpret_cast<ULONG_PTR>(o.a);
        compare.itemData2 = reinterpret_cast<ULONG_PTR>(o.b);
        EXPECT_EQ(box.CompareItem(&compare), o.result) << o.a << " / " << o.b;
    }
    box.DestroyWindow();
}

// A face chosen in the list changes the selected texts only, as one step that undo takes
// back; the other selected object and the unselected text keep what they had.
TEST_F(FontCombosTest, ChoosingAFaceChangesOnlyTheSelectedTexts) {
    const int tahoma = fmtest::FaceIndex("Tahoma");
    ASSERT_GE(tahoma, 0);
    WGraphicText *first = AddText("One", POINT{20000, -20000}, tahoma, true);
    WGraphicShape *rectangle = AddRectangle(true);
    WGraphicText *second = AddText("Two", POINT{20000, -120000}, tahoma, true);
    WGraphicText *left = AddText("Three", POINT{20000, -220000}, tahoma, false);
    const RECT rectangleBounds = rectangle->GetBounds();

    int other = -1;
    for (int i = 0; i < name_->GetCount() && other < 0; ++i)
        if (name_->GetPair(i)->face != tahoma) other = i;
    ASSERT_GE(other, 0);
    const int otherFace = name_->GetPair(other)->face;
    const int steps = Steps();
    name_->SetCurSel(other);
    bar_->SendMessage(WM_COMMAND, MAKEWPARAM(33105, CBN_SELENDOK), reinterpret_cast<LPARAM>(name_->m_hWnd));
    ASSERT_EQ(Steps(), steps + 1) << "one step";
    EXPECT_EQ(doc_->m_undo->GetUndoStep()->m_commandId, IDS_ANNOT_STEP_TEXT_ATTRIBUTES);
    EXPECT_EQ(Font(first).face, otherFace);
    EXPECT_EQ(Font(second).face, otherFace);
    EXPECT_EQ(Font(left).face, tahoma) << "not selected";
    const RECT now = rectangle->GetBounds();
    EXPECT_TRUE(::EqualRect(&now, &rectangleBounds));

    ASSERT_EQ(doc_->m_undo->Undo(), 1);
    EXPECT_EQ(Font(first).face, tahoma);
    EXPECT_EQ(Font(second).face, tahoma);

    // A cancelled choice changes nothing; with only the rectangle selected there is no step.
    bar_->SendMessage(WM_COMMAND, MAKEWPARAM(33105, CBN_SELENDCANCEL), reinterpret_cast<LPARAM>(name_->m_hWnd));
    EXPECT_EQ(Font(first).face, tahoma);
    doc_->GetGraphicSelection()->SelectObject(rectangle, doc_->m_annotationLayer.m_annotations, 0);
    const int before = Steps();
    EXPECT_EQ(name_->ApplyToSelection(otherFace, 0, TRUE), 1);
    EXPECT_EQ(Steps(), before) << "no text, no step";
}

// Sizes typed into the box: 24 applies as the texts' own size, also to a text stretched
// or grown by a zoom; "0" and "abc" change nothing and begin no step; the box follows
// the selection's own size, not the zoom (an 18-point text read 104 after zooming in).
TEST_F(FontCombosTest, TypedSizesApplyAndNonSizesChangeNothing) {
    const int tahoma = fmtest::FaceIndex("Tahoma");
    WGraphicText *plain = AddText("Plain", POINT{20000, -20000}, tahoma, true);
    WGraphicText *tall = AddText("Tall", POINT{20000, -120000}, tahoma, true);
    tall->Transform(WTransform2D(1, 0, 0, 0, 2, 0));
    WTransform2D t;
    ASSERT_TRUE(tall->GetTransform(&t));
    ASSERT_DOUBLE_EQ(t.d, 2.0);

    int steps = Steps();
    TypeIntoSizeBox("24");
    ASSERT_EQ(Steps(), steps + 1);
    EXPECT_EQ(doc_->m_undo->GetUndoStep()->m_commandId, IDS_ANNOT_STEP_TEXT_ATTRIBUTES);
    EXPECT_EQ(Font(plain).size, 84667);
    EXPECT_EQ(Font(tall).size, 84667) << "the size given, also on a text twice as tall";
    int points = 0;
    ASSERT_TRUE(size_->GetSelectedTextSize(&points));
    EXPECT_EQ(points, 24);

    for (const char *typed : {"0", "abc", ""}) {
        SCOPED_TRACE(typed);
        steps = Steps();
        TypeIntoSizeBox(typed);
        EXPECT_EQ(Steps(), steps) << "no step";
        EXPECT_EQ(Font(plain).size, 84667);
        EXPECT_EQ(Font(tall).size, 84667);
    }

    // An 18-point text that follows the map, fitted to its place after a zoom in that
    // made it 5.8 times as large, still reads 18.
    doc_->GetGraphicSelection()->SelectObject(tall, doc_->m_annotationLayer.m_annotations, 0);
    TypeIntoSizeBox("18");
    EXPECT_EQ(Font(tall).size, 63500);
    const RECT bounds = tall->GetBounds();
    tall->FitToRect(RECT{bounds.left, bounds.top, bounds.left + (bounds.right - bounds.left) * 58 / 10,
                         bounds.top + (bounds.bottom - bounds.top) * 58 / 10});
    ASSERT_TRUE(tall->GetTransform(&t));
    ASSERT_GT(t.d, 10.0) << "the zoom's growth is in the transform";
    ASSERT_TRUE(size_->GetSelectedTextSize(&points));
    EXPECT_EQ(points, 18);
    size_->SetWindowText("99");
    size_->UpdateFromState();
    CString shown;
    size_->GetWindowText(shown);
    EXPECT_STREQ(shown, "18");
}

// While a list is dropped down the updates leave the box alone; once it is closed the
// box shows the selection again.
TEST_F(FontCombosTest, ADroppedListIsNotOverwritten) {
    const int tahoma = fmtest::FaceIndex("Tahoma");
    WGraphicText *text = AddText("Size", POINT{20000, -20000}, tahoma, true);
    TextFormatRecord record = {};
    record.groupMask = 0x400;
    record.font.size = FontComboFormatSize(36, 1.0f);
    text->ApplyTextFormat(&record);

    size_->SendMessage(CB_SHOWDROPDOWN, TRUE);
    PumpMessages();
    ASSERT_TRUE(size_->IsDroppedDown());
    size_->SetWindowText("7");
    size_->UpdateFromState();
    CString shown;
    size_->GetWindowText(shown);
    EXPECT_STREQ(shown, "7") << "left alone while dropped";
    size_->SendMessage(CB_SHOWDROPDOWN, FALSE);
    PumpMessages();
    ASSERT_FALSE(size_->IsDroppedDown());
    size_->UpdateFromState();
    size_->GetWindowText(shown);
    EXPECT_STREQ(shown, "36");

    int other = -1;
    for (int i = 0; i < name_->GetCount() && other < 0; ++i)
        if (name_->GetPair(i)->face != tahoma) other = i;
    ASSERT_GE(other, 0);
    name_->SetCurSel(other);
    name_->SendMessage(CB_SHOWDROPDOWN, TRUE);
    PumpMessages();
    ASSERT_TRUE(name_->IsDroppedDown());
    name_->UpdateFromState();
    EXPECT_EQ(name_->GetCurSel(), other) << "left alone while dropped";
    name_->SendMessage(CB_SHOWDROPDOWN, FALSE);
    PumpMessages();
    // The list closed without a choice applies nothing; the update shows the text's face again.
    name_->UpdateFromState();
    CString face;
    EXPECT_EQ(name_->GetSelectedFace(face), tahoma);
    EXPECT_STREQ(face, "Tahoma");
}

// A text whose face the font manager only substitutes leaves the name box without a
// selected item; "Arial" is listed or substituted, whichever this prefix has.
TEST_F(FontCombosTest, ASubstitutedFaceLeavesNoItemSelected) {
    const int tahoma = fmtest::FaceIndex("Tahoma");
    WGraphicText *text = AddText("Where", POINT{20000, -20000}, tahoma, true);
    struct Case {
        const char *face;
    } cases[] = {{"Norva Absent Face"}, {"Arial"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.face);
        int face = -1;
        const bool listed = FMLookupFaceByName(c.face, &face, nullptr) != 0;
        std::printf("%s: %s\n", c.face, listed ? "a listed face" : "a substituted face");
        if (!listed) {
            LOGFONTA request = {};
            request.lfHeight = 20;
            std::snprintf(request.lfFaceName, sizeof request.lfFaceName, "%s", c.face);
            FMRealizeFont(nullptr, &face, 0x40, 20, nullptr, 0, 0, &request, 1, 0);
            ASSERT_LT(face, 0) << "a registered request";
        }
        SetFace(text, face);
        name_->SetCurSel(0);
        name_->UpdateFromState();
        if (listed) {
            EXPECT_STREQ(name_->GetSelectedText(), c.face);
        } else {
            EXPECT_EQ(name_->GetCurSel(), -1) << "no item";
            CString none;
            EXPECT_EQ(name_->GetSelectedFace(none), -1);
        }
        SetFace(text, tahoma);
        name_->UpdateFromState();
        EXPECT_STREQ(name_->GetSelectedText(), "Tahoma");
    }
}

// Format sizes for point sizes and scales, and back, as the Python reference worked them
// out from the formulas.
TEST_F(FontCombosTest, SizesFollowThePythonReference) {
    std::ifstream in(doctest::WorkDir() + "/sizes.txt");
    ASSERT_TRUE(in.good()) << "fontcombos_reference.py writes the table first";
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int points = 0, formatSize = 0, readBack = 0;
        float scale = 0;
        fields >> points >> scale >> formatSize >> readBack;
        SCOPED_TRACE(line);
        EXPECT_EQ(FontComboFormatSize(points, scale), formatSize);
        EXPECT_EQ(FontComboPointSize(formatSize, scale), readBack);
        ++cases;
    }
    EXPECT_GT(cases, 0);
}

// What a picture shows of a text in its box: the ink of the letters (rows down to the
// baseline and a pixel more), how far their upper third leans right of their lower third
// (the means of x), and the longest run of ink in a row below the baseline.
struct TextInk {
    int letters = 0;
    double lean = 0;
    int ruled = 0;
};
TextInk MeasureText(const DibSurface &s, const RECT &box, int baseline) {
    GdiFlush();
    auto ink = [&](int x, int y) { return (s.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF; };
    TextInk t;
    int top = box.bottom, bottom = box.top;
    for (int y = box.top; y <= baseline + 1; ++y)
        for (int x = box.left; x < box.right; ++x)
            if (ink(x, y)) {
                ++t.letters;
                top = std::min<int>(top, y);
                bottom = std::max<int>(bottom, y);
            }
    const int third = (bottom - top + 1) / 3;
    auto meanX = [&](int y0, int y1) {
        double sum = 0;
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = box.left; x < box.right; ++x)
                if (ink(x, y)) sum += x, ++n;
        return n ? sum / n : 0.0;
    };
    t.lean = meanX(top, top + third) - meanX(bottom + 1 - third, bottom + 1);
    for (int y = baseline + 2; y < box.bottom; ++y) {
        int run = 0;
        for (int x = box.left; x < box.right; ++x) {
            run = ink(x, y) ? run + 1 : 0;
            t.ruled = std::max(t.ruled, run);
        }
    }
    return t;
}

// Bold, Italic and Underline of the text toolbar, clicked over a new text of the default
// face, change what the view shows of it, and the buttons and the Draw menu's Text Style
// items show the style the text has, Italic included; each clicked again takes its style
// off. The pictures are left in the test's folder.
TEST_F(FontCombosTest, TheStyleButtonsChangeTheTextAndShowItsStyle) {
    // The view lays out its areas and draws the layer over the map area.
    doc_->m_areas.Add(new CLayoutTitleArea(CRect(0, 0, 600, 20)));
    doc_->m_areas.Add(new CLayoutLegendArea(CRect(560, 20, 600, 300)));
    doc_->m_areas.Add(new CLayoutMapArea(CRect(0, 20, 560, 300)));
    doc_->m_layoutWidth = 600;
    doc_->m_layoutHeight = 300;
    auto *geometry = new WGeoText;
    geometry->ConstructWithText(POINT{52917, -211667}, CString("HIH"));  // 20, 80 pixels
    auto *text = new WGraphicText(geometry);
    doc_->AddNewGraphic(text);
    doc_->GetGraphicSelection()->SelectObject(text, doc_->m_annotationLayer.m_annotations, 0);
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    for (UINT id : {33040u, 33041u, 33042u}) menu.AppendMenu(MF_STRING, id, "style");
    auto buttons = [&] {
        std::vector<int> checks;
        for (int i = 4; i <= 6; ++i) {
            auto *button = dynamic_cast<WToolButtonItem *>(bar_->GetItem(i));
            checks.push_back(button != nullptr ? button->GetCheck() : -1);
        }
        return checks;
    };
    auto menuChecks = [&] {
        frame_->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu.m_hMenu), 0);
        std::vector<int> checks;
        for (UINT id : {33040u, 33041u, 33042u}) checks.push_back((menu.GetMenuState(id, MF_BYCOMMAND) & MF_CHECKED) ? 1 : 0);
        return checks;
    };
    auto shoot = [&](const char *name, DibSurface &shot) {
        // The selection's handles stay off the picture.
        doc_->GetGraphicSelection()->SelectObject(nullptr, nullptr, 0);
        view_->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        PumpMessages();
        EXPECT_TRUE(CaptureWindow(view_->GetSafeHwnd(), shot));
        shot.saveBmp(doctest::WorkDir() + "/styles_" + name + ".bmp");
        doc_->GetGraphicSelection()->SelectObject(text, doc_->m_annotationLayer.m_annotations, 0);
    };
    bar_->OnUpdateCmdUI(frame_, TRUE);
    ASSERT_EQ(buttons(), (std::vector<int>{0, 0, 0}));
    DibSurface plainShot(600, 300);
    shoot("plain", plainShot);
    // The letters' box and baseline as the plain text shows them, with room for the styles.
    GdiFlush();
    RECT ink = {600, 300, 0, 0};
    for (int y = 30; y < 200; ++y)
        for (int x = 10; x < 300; ++x)
            if ((plainShot.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                ink = {std::min<LONG>(ink.left, x), std::min<LONG>(ink.top, y), std::max<LONG>(ink.right, x + 1),
                       std::max<LONG>(ink.bottom, y + 1)};
    ASSERT_LT(ink.left, ink.right) << "the view shows the text";
    const int baseline = ink.bottom - 1;
    const RECT box = {ink.left - 8, ink.top - 4, ink.right + 16, ink.bottom + 12};
    const TextInk plain = MeasureText(plainShot, box, baseline);

    const struct {
        int button;
        std::vector<int> styled;  // bold, italic, underline
    } clicks[] = {{4, {1, 0, 0}}, {5, {1, 1, 0}}, {6, {1, 1, 1}}, {4, {0, 1, 1}}, {5, {0, 0, 1}}, {6, {0, 0, 0}}};
    for (const auto &click : clicks) {
        SCOPED_TRACE(std::string("button ") + std::to_string(click.button) + " for " +
                     std::to_string(click.styled[0]) + std::to_string(click.styled[1]) + std::to_string(click.styled[2]));
        RECT r;
        bar_->GetItem(click.button)->GetRect(&r);
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        bar_->PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        bar_->PostMessage(WM_LBUTTONUP, 0, at);
        PumpLikeTheApp();
        bar_->OnUpdateCmdUI(frame_, TRUE);
        EXPECT_EQ(buttons(), click.styled) << "the toolbar's buttons";
        EXPECT_EQ(menuChecks(), click.styled) << "the menu's checks";
        const std::string name = std::to_string(click.styled[0]) + std::to_string(click.styled[1]) +
                                 std::to_string(click.styled[2]);
        DibSurface shot(600, 300);
        shoot(name.c_str(), shot);
        const TextInk now = MeasureText(shot, box, baseline);
        std::printf("%s: letters %d (plain %d), lean %.1f (plain %.1f), rule %d\n", name.c_str(), now.letters,
                    plain.letters, now.lean, plain.lean, now.ruled);
        if (click.styled[0])
            EXPECT_GT(now.letters, plain.letters * 23 / 20) << "bold letters are heavier";
        else
            EXPECT_LT(now.letters, plain.letters * 11 / 10) << "regular letters";
        if (click.styled[1])
            EXPECT_GT(now.lean - plain.lean, 2.0) << "italic letters lean";
        else
            EXPECT_LT(std::abs(now.lean - plain.lean), 1.0) << "upright letters";
        const int width = ink.right - ink.left;
        if (click.styled[2])
            EXPECT_GT(now.ruled, width * 4 / 5) << "a rule under the letters";
        else
            EXPECT_LT(now.ruled, width / 2) << "no rule";
    }
}

}  // namespace
