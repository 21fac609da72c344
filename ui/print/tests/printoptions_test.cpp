// The options page on a stand-in of the print dialog host: a host window with its "PTA"
// keys and its data block of page windows, and an options page with the controls the
// program reads by id. Controls are set by messages as the user would leave them, the
// handlers run, and the record and the page are compared with tables of cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testsupport/msgboxes.h"
#include "ui/framework/framework.h"
#include "testsupport/numboxtest.h"
#include "print/job/job.h"
#include "ui/print/dialogs/printoptions.h"
#include "testsupport/testfiles.h"
#include "resources/resource.h"
#include "base/base.h"

// Print settings are read from an installation of this program's own.
const testfiles::EmptyInstallation g_installation;

namespace {

// Every message goes to the default handling, so notifications from the controls do nothing here.
// The tests set the controls and then call the page's functions themselves.
LRESULT CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// The initialiser runs before main, so the environment is registered before the tests start.
// GoogleTest takes ownership of the pointer, so it must not be deleted here.
const auto *const g_environment =
    ::testing::AddGlobalTestEnvironment(new numboxtest::ResourcesEnvironment(PageProc, "PrintOptionsTestPage"));

// Four keys stand against three pages. The last one, 7400, has no window behind it and must come
// back as not found. The host's property holds the address of this array, so it has to outlive the
// host window.
const int32_t kKeys[4] = {7100, 7200, 7300, 7400};

/* The host with three pages, the options page the second. */
class OptionsPage : public ::testing::Test {
protected:
    // The order matters: the number box class comes before the controls that use it, and the host
    // before its pages. The data block and the keys go on the host last, once the page windows
    // exist.
    void SetUp() override {
        ASSERT_EQ(NumboxRegisterClass(), 1);
        WNDCLASSA host = {};
        host.lpfnWndProc = DefWindowProcA;
        host.hInstance = GetModuleHandleA(nullptr);
        host.cbWndExtra = 12;  // the data block's handle at index 8
        host.lpszClassName = "PrintOptionsTestHost";
        // From the second test on, the class is already registered and this call fails. The first
        // registration still serves, so the result is not checked.
        RegisterClassA(&host);
        host_ = CreateWindowExA(0, "PrintOptionsTestHost", "Print", WS_OVERLAPPEDWINDOW, 0, 0, 500, 400, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(host_, nullptr);
        for (HWND &page : pages_) {
            page = CreateWindowExA(WS_EX_CONTROLPARENT, "PrintOptionsTestPage", "", WS_CHILD, 0, 0, 480, 360, host_,
                                   nullptr, GetModuleHandleA(nullptr), nullptr);
            ASSERT_NE(page, nullptr);
        }
        // The page under test sits at index 1, so a lookup that just returns the first page would
        // be noticed.
        page_ = pages_[1];
        Child(NUMBOX_CLASS_NAME, 0, PRINT_OPT_FOUNTAIN_STEPS);
        // The upper bound of 10000 lies well above the printer limits of 2000 and 250. The box
        // therefore accepts 2001, and it is the page's own check that has to refuse it.
        ASSERT_EQ(NumboxSetup(page_, PRINT_OPT_FOUNTAIN_STEPS, 0, 10000, 256, nullptr, 0, 0, 1, -1), 1);
        Child("BUTTON", BS_AUTOCHECKBOX, PRINT_OPT_JOB_INFO);
        Child("EDIT", ES_AUTOHSCROLL, PRINT_OPT_SCREEN_FREQUENCY);
        // The list is filled with the names from the option table. ChooseOption looks an entry up
        // by the same text and does not rely on its position.
        HWND names = Child("COMBOBOX", CBS_DROPDOWNLIST, PRINT_OPT_OPTION_LIST);
        for (int i = 0; i < PRINT_OPTION_COUNT; ++i)
            SendMessageA(names, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadStr(PrintOptionsTable()[i].nameId)));
        Child("COMBOBOX", CBS_DROPDOWNLIST, PRINT_OPT_VALUE_LIST);
        Child("BUTTON", BS_AUTOCHECKBOX, PRINT_OPT_CHECK);
        Child(NUMBOX_CLASS_NAME, 0, PRINT_OPT_NUMBER);
        for (int id : {PRINT_OPT_IMAGES, PRINT_OPT_VECTORS, PRINT_OPT_TEXT, PRINT_OPT_SHRINK_SHEET, PRINT_OPT_TEXT_BLACK})
            Child("BUTTON", BS_AUTOCHECKBOX, id);
        // These are plain radio buttons, not automatic ones, so Windows does not move the mark
        // between them. A test can leave all three unchecked.
        for (int id : {PRINT_OPT_ALL_BLACK, PRINT_OPT_GREYS, PRINT_OPT_COLOUR}) Child("BUTTON", BS_RADIOBUTTON, id);

        // The block is a count followed by the page windows. The structure itself has room for the
        // first window, and the two added handles make room for three.
        PrintHostPages *block = static_cast<PrintHostPages *>(
            WinAllocData(host_, sizeof(PrintHostPages) + 2 * sizeof(HWND)));
        ASSERT_NE(block, nullptr);
        block->count = 3;
        HWND *windows = block->pages;
        for (int i = 0; i < 3; ++i) windows[i] = pages_[i];
        WinUnlockData(host_);
        // The property holds only an address and no length, so the number of pages has to come
        // from the data block.
        SetPropA(host_, "PTA", const_cast<int32_t *>(kKeys));
        record_ = PrintJobRecordNew();
        std::strcpy(record_->title, "Region map");
    }
    // The property and the block are released while the host still exists. HostPagesByIndexAndKey
    // has already released both by then, so these two calls are also made with nothing left to
    // release. Destroying the host takes the pages and controls with it, and the number box class
    // can be unregistered only after its windows are gone.
    void TearDown() override {
        PrintJobRecordFree(record_);
        RemovePropA(host_, "PTA");
        WinFreeData(host_);
        DestroyWindow(host_);
        NumboxUnregisterClass();
    }
    // For a child window the menu argument carries the control's id, which is how GetDlgItem finds
    // it later. Each control starts visible and enabled, so a control found hidden was hidden by
    // the code under test.
    HWND Child(const char *cls, DWORD style, int id) {
        // The number box's class is registered under the resource instance.
        const bool box = std::strcmp(cls, NUMBOX_CLASS_NAME) == 0;
        return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0, 120, 22, page_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               box ? WGetResourceInstance() : GetModuleHandleA(nullptr), nullptr);
    }
    // BM_SETCHECK changes the state without a click notification, so no handler runs until the
    // test calls one.
    void Check(int id, bool on) {
        SendDlgItemMessageA(page_, id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    // WM_SETTEXT replaces the whole text and is not cut by an edit control's typing limit, so
    // overlong texts arrive complete.
    void Type(int id, const char *text) { SendDlgItemMessageA(page_, id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)); }
    // The search starts before the first entry and compares whole texts. Setting the selection by
    // message sends no change notification, so PrintOptionsShowOption has to be called afterwards.
    void ChooseOption(int option) {
        const LRESULT at = SendDlgItemMessageA(page_, PRINT_OPT_OPTION_LIST, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                               reinterpret_cast<LPARAM>(LoadStr(PrintOptionsTable()[option].nameId)));
        SendDlgItemMessageA(page_, PRINT_OPT_OPTION_LIST, CB_SETCURSEL, at, 0);
    }
    // With nothing selected the result is an empty string, which then fails the comparison with
    // the expected text.
    std::string ValueText() {
        HWND list = GetDlgItem(page_, PRINT_OPT_VALUE_LIST);
        const LRESULT at = SendMessageA(list, CB_GETCURSEL, 0, 0);
        char text[128] = "";
        if (at != CB_ERR) SendMessageA(list, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
        return text;
    }
    // The style bit is read instead of calling IsWindowVisible, which also asks whether the
    // parents are visible. The host and its pages are never shown here, so that call would answer
    // no for every control.
    bool Shown(int id) {
        HWND control = GetDlgItem(page_, id);
        return (GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE) && IsWindowEnabled(control);
    }

    HWND host_ = nullptr;
    HWND pages_[3] = {};
    HWND page_ = nullptr;
    PrintJobRecord *record_ = nullptr;
};

}  // namespace

// Object bits mean "leave out": with images, vectors and text all checked the output bits are 0.
// Clearing images sets bit 19 and clearing vectors bit 21. The last two cases clear the text box
// and check black text together, which sets bits 17 and 18.
TEST_F(OptionsPage, ObjectAndColourChoices) {
    enum : uint32_t { kShrink = 1u << 22, kGreys = 1u << 15, kBlack = 1u << 16 };
    const struct {
        bool images, vectors, text, textBlack, shrink;
        int colour;  // 0 none checked, else the radio button's id
        uint32_t printBefore, printAfter, outputAfter;
    } cases[] = {
        {true, true, true, false, false, PRINT_OPT_COLOUR, kGreys | kBlack, 0, 0},
        {false, true, true, false, true, PRINT_OPT_GREYS, kBlack, kShrink | kGreys, 1u << 19},
        {true, false, false, true, false, PRINT_OPT_ALL_BLACK, kGreys, kBlack, (1u << 21) | (1u << 18) | (1u << 17)},
        // None of the three colour buttons: the colour bits stay as they were.
        {true, true, false, true, false, 0, kGreys | 1u, kGreys | 1u, (1u << 18) | (1u << 17)},
    };
    // The cases share one record and one set of controls, so each sets every control and both
    // option words anew.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.printBefore << " " << c.colour);
        Check(PRINT_OPT_IMAGES, c.images);
        Check(PRINT_OPT_VECTORS, c.vectors);
        Check(PRINT_OPT_TEXT, c.text);
        Check(PRINT_OPT_TEXT_BLACK, c.textBlack);
        Check(PRINT_OPT_SHRINK_SHEET, c.shrink);
        // A colour of 0 matches none of the ids, which leaves all three buttons unchecked.
        for (int id : {PRINT_OPT_ALL_BLACK, PRINT_OPT_GREYS, PRINT_OPT_COLOUR}) Check(id, id == c.colour);
        // The starting values hold bits that must go. In the first case both colour bits are set
        // and the full colour button has to clear them; in the last, bit 0 and the greys bit must
        // survive.
        record_->printOptions = c.printBefore;
        record_->outputOptions = 0xFF;  // bits outside 17-21 are left alone
        PrintObjectOptionsApply(page_, record_);
        EXPECT_EQ(record_->printOptions, c.printAfter);
        EXPECT_EQ(record_->outputOptions, c.outputAfter | 0xFF);
    }
}

// A PostScript printer takes up to 2000 steps and another up to 250. One step more is refused: the
// result is 0, the record keeps its old values, the box is set back to the limit and one message
// appears.
TEST_F(OptionsPage, FountainStepsWithinThePrintersLimit) {
    const struct {
        bool postScript;
        double steps;
        int result;
        int32_t stored;     // fountainSteps afterwards
        double boxAfter;
        size_t boxes;
    } cases[] = {
        {true, 2000, 1, 2000, 2000, 0},
        {true, 2001, 0, 64, 2000, 1},
        {false, 250, 1, 250, 250, 0},
        {false, 251, 0, 64, 250, 1},
    };
    Type(PRINT_OPT_SCREEN_FREQUENCY, "85");
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.postScript << " " << c.steps);
        // A recorder for each case starts with an empty list, so the count below belongs to this
        // case alone.
        testsupport::MessageBoxRecorder boxes;
        record_->deviceCaps = c.postScript ? uint32_t(PRINT_DEVCAPS_POSTSCRIPT) : 0u;
        // 64 and 60 differ from all values entered in the controls, so a record left alone can be
        // told from one that was written.
        record_->fountainSteps = 64;
        record_->defaultScreen.frequency = 60;
        NumboxSetValue(page_, PRINT_OPT_FOUNTAIN_STEPS, c.steps, -1);
        EXPECT_EQ(PrintOptionsPageApply(page_, record_), c.result);
        EXPECT_EQ(record_->fountainSteps, c.stored);
        EXPECT_EQ(NumboxGetValue(page_, PRINT_OPT_FOUNTAIN_STEPS, -1), c.boxAfter);
        // The frequency is kept only when both values are valid.
        EXPECT_EQ(record_->defaultScreen.frequency, c.result ? 85 : 60);
        // This must stop the test on a mismatch, because the first entry is read next.
        ASSERT_EQ(boxes.boxes().size(), c.boxes);
        if (c.boxes) {
            char text[200];
            std::snprintf(text, sizeof text, LoadStr(IDS_PRINT_FOUNTAIN_LIMIT), c.postScript ? 2000 : 250);
            EXPECT_EQ(boxes.boxes()[0].text, text);
            EXPECT_EQ(boxes.boxes()[0].caption, "Region map");
            // Only the icon and the modality are compared; the masks drop the button bits.
            EXPECT_EQ(boxes.boxes()[0].style & (MB_ICONMASK | MB_MODEMASK), UINT(MB_ICONEXCLAMATION | MB_TASKMODAL));
        }
    }
}

// Accepted are up to ten characters of digits, or either of the two resource words in full. The
// default word is also tried in capitals. Both words give 0, so the caller cannot tell them apart
// by the value.
TEST_F(OptionsPage, ScreenFrequencyTexts) {
    const std::string standard = LoadStr(IDS_PRINT_SCREEN_DEFAULT), automatic = LoadStr(IDS_PRINT_SCREEN_AUTO);
    std::string upper = standard;
    // toupper is undefined for negative values, so a character above 127 has to pass through
    // unsigned char first.
    for (char &ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    const struct {
        std::string text;
        int valid;
        int32_t value;
    } cases[] = {
        {"85", 1, 85},
        {"0000000133", 1, 133},     // ten characters
        {"00000000133", 0, 0},      // eleven are never read
        {standard, 1, 0},
        {upper, 1, 0},
        {automatic, 1, 0},
        {standard + "xxxxxxxxxx", 0, 0},
        {"12a", 0, 0},
        {"-5", 0, 0},
        {"", 0, 0},
        {"99999", 0, 0},            // more than a screen holds
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Type(PRINT_OPT_SCREEN_FREQUENCY, c.text.c_str());
        // No accepted text gives -1, so a call that reports success without storing a value is
        // noticed. After a refusal the value is not looked at.
        int32_t value = -1;
        EXPECT_EQ(PrintReadScreenFrequency(page_, PRINT_OPT_SCREEN_FREQUENCY, &value), c.valid);
        if (c.valid) {
            EXPECT_EQ(value, c.value);
        }
    }
    // Through the page: the default text stores 0, the resolution's default frequency.
    Type(PRINT_OPT_SCREEN_FREQUENCY, standard.c_str());
    // 100 steps are within both limits, so the outcome depends on the frequency text alone.
    NumboxSetValue(page_, PRINT_OPT_FOUNTAIN_STEPS, 100, -1);
    // Starting from 60 shows that the 0 below was really stored.
    record_->defaultScreen.frequency = 60;
    Check(PRINT_OPT_JOB_INFO, true);
    EXPECT_EQ(PrintOptionsPageApply(page_, record_), 1);
    EXPECT_EQ(record_->defaultScreen.frequency, 0);
    EXPECT_EQ(record_->fountainSteps, 100);
    // Bit 14 carries the job information box checked above.
    EXPECT_NE(record_->printOptions & (1u << 14), 0u);
}

// The option chosen in the list decides which one of three controls is shown, and the control is
// filled from the option's slot in optionsPageState. The slot PRINT_OPTION_SHOWN records which
// option is on the page.
TEST_F(OptionsPage, ShowOptionShowsOnlyItsKindOfControl) {
    const struct {
        int option;
        int32_t value;
        int control;
        int values;         // entries of the value list
        int32_t valueText;  // the selected entry's text
    } cases[] = {
        {0, 12, PRINT_OPT_NUMBER, 0, 0},
        {5, 90, PRINT_OPT_NUMBER, 0, 0},
        {2, 1, PRINT_OPT_VALUE_LIST, 2, IDS_PRINTOPT_CMYK_MARKS_YES},
        {8, 4, PRINT_OPT_VALUE_LIST, 5, IDS_PRINTOPT_REGISTRATION_NARROW},
        {15, 0, PRINT_OPT_VALUE_LIST, 2, IDS_PRINTOPT_TEXT_OUTLINES_NO},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        record_->optionsPageState[c.option] = c.value;
        ChooseOption(c.option);
        PrintOptionsShowOption(page_, record_);
        EXPECT_EQ(record_->optionsPageState[PRINT_OPTION_SHOWN], c.option);
        // All three controls are checked each time, so one left over from the previous case fails
        // the test. The check box is expected to be hidden in every case here.
        for (int id : {PRINT_OPT_VALUE_LIST, PRINT_OPT_CHECK, PRINT_OPT_NUMBER}) EXPECT_EQ(Shown(id), id == c.control) << id;
        if (c.control == PRINT_OPT_NUMBER) {
            EXPECT_EQ(NumboxGetValue(page_, PRINT_OPT_NUMBER, -1), c.value);
        } else {
            EXPECT_EQ(SendDlgItemMessageA(page_, PRINT_OPT_VALUE_LIST, CB_GETCOUNT, 0, 0), c.values);
            EXPECT_EQ(ValueText(), LoadStr(c.valueText));
        }
    }
    // The number box keeps to the option's range.
    record_->optionsPageState[1] = 75;
    ChooseOption(1);
    PrintOptionsShowOption(page_, record_);
    NumboxSetValue(page_, PRINT_OPT_NUMBER, 5000, -1);
    // Showing option 1 also gives the box that option's upper bound: 5000 is entered and 1000
    // remains.
    EXPECT_EQ(NumboxGetValue(page_, PRINT_OPT_NUMBER, -1), 1000);
}

// The new dragging choice must reach the record's slot, and the value list as well when that
// option is the one on the page. The slot starts at 1 and the list at "yes", so the refresh with 0
// has to change both.
TEST_F(OptionsPage, RefreshTakesTheDraggingChoice) {
    record_->optionsPageState[PRINT_OPTION_LIVE_DRAG] = 1;
    ChooseOption(PRINT_OPTION_LIVE_DRAG);
    PrintOptionsShowOption(page_, record_);
    EXPECT_EQ(ValueText(), LoadStr(IDS_PRINTOPT_LIVE_DRAG_YES));
    PrintOptionsRefresh(page_, record_, 0);
    EXPECT_EQ(record_->optionsPageState[PRINT_OPTION_LIVE_DRAG], 0);
    EXPECT_EQ(ValueText(), LoadStr(IDS_PRINTOPT_LIVE_DRAG_NO));
    // With another option on the page only the value changes.
    record_->optionsPageState[2] = 0;
    // Option 2 is now on the page with the value 0. If the refresh with 1 wrongly went to the
    // visible list, its text would no longer be the CMYK "no".
    ChooseOption(2);
    PrintOptionsShowOption(page_, record_);
    PrintOptionsRefresh(page_, record_, 1);
    EXPECT_EQ(record_->optionsPageState[PRINT_OPTION_LIVE_DRAG], 1);
    EXPECT_EQ(record_->optionsPageState[PRINT_OPTION_SHOWN], 2);
    EXPECT_EQ(ValueText(), LoadStr(IDS_PRINTOPT_CMYK_MARKS_NO));
}

// A key's position among the host's keys is the index of its page. 7400 is at position 3, past the
// three pages of the block, and 1 is not among the keys, so both give -1 and no window.
TEST_F(OptionsPage, HostPagesByIndexAndKey) {
    const struct {
        int32_t key;
        int index;
    } keys[] = {{7100, 0}, {7200, 1}, {7300, 2}, {7400, -1}, {1, -1}};
    for (const auto &k : keys) {
        SCOPED_TRACE(k.key);
        EXPECT_EQ(PrintTabIndex(host_, k.key), k.index);
        EXPECT_EQ(PrintTabPageByKey(host_, k.key), k.index < 0 ? nullptr : pages_[k.index]);
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PrintTabPage(host_, i), pages_[i]);
    // The indices just outside the range on either side, 3 and -1, must give no window.
    EXPECT_EQ(PrintTabPage(host_, 3), nullptr);
    EXPECT_EQ(PrintTabPage(host_, -1), nullptr);
    // Without the property or the data block nothing is found.
    RemovePropA(host_, "PTA");
    EXPECT_EQ(PrintTabIndex(host_, 7100), -1);
    WinFreeData(host_);
    EXPECT_EQ(PrintTabPage(host_, 0), nullptr);
}

// No window is needed, so this runs outside the fixture. A missing layout counts as 0 cells.
TEST(PrintOptionsLayout, CellsPerSheet) {
    PrintLayout layout = {};
    layout.cellsPerSheet = 6;
    EXPECT_EQ(PrintLayoutCellsPerSheet(&layout), 6);
    EXPECT_EQ(PrintLayoutCellsPerSheet(nullptr), 0);
}
