// Edit sessions: a window passes its messages to HandleTextMessage while real keys and
// mouse moves arrive through SendInput; text, selection and change flags follow a
// table. Sessions begun with each request flag, ended with the modified and empty bits,
// vertical text's turned arrows and double-byte characters from posted WM_CHAR pairs.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "graphics/cgi/cgi.h"
#include "testsupport/controlhost.h"
#include "text/textcaret.h"
#include "app/textclip.h"
#include "text/textedit.h"
#include "testsupport/textparaenv.h"
#include "text/textquery.h"
#include "text/textsession.h"
#include "text/textundo.h"
#include "drawing/drawing.h"
#include "metafile/players/players.h"

namespace {

// Installed for the length of each test. It answers -1 for every word, so the expected positions
// do not hang on hyphenation.
int NoHyphens(const uint16_t *, int, int) { return -1; }

// At 254000 units to the inch, 24 points are 24 / 72 * 254000 = 84666.67 units, cut to a whole
// number.
constexpr int32_t kSize = 84666;  // 24 points
// Pixels per text unit: 254000 units become 96 pixels, and the 84666 units of kSize about 32.
constexpr double kScale = 96.0 / 254000.0;

// One call of HandleTextMessage made by the window procedure: what went in, what it returned and
// the flags it wrote.
struct Handled {
    UINT message;
    WPARAM wParam;
    int result;
    uint32_t changes;
};

// Global because the window procedure has no way to the fixture. While it is null, ViewProc leaves
// every message to Windows; EndTextEditSession sets it back to null.
TextEditSession *g_session = nullptr;
CGIContext *g_ctx = nullptr;
std::vector<Handled> g_log;

// Offers the keyboard and mouse messages to the open session and records each answer. Tests that
// drive real input read the results from g_log, since the return value goes to Windows and not to
// them.
LRESULT CALLBACK ViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool mine = message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR ||
                      message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP ||
                      message == WM_LBUTTONDBLCLK;
    if (mine && g_session) {
        // A marker value, so that a handled message whose flags were never written shows up in the
        // comparison.
        uint32_t changes = 0xdeadbeef;
        const int result = HandleTextMessage(g_session, g_ctx, message, wParam, lParam, nullptr, &changes);
        // Logged before the result is tested, because several tests check that a message was
        // refused with 0.
        g_log.push_back({message, wParam, result, changes});
        // A nonzero result means the session took the message; with 0 it goes on to the default
        // procedure like any other.
        if (result) return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Each test calls Make for the text, then Begin for the session. A test that repeats this must end
// its session first, because Make destroys the object the session edits.
struct Session : ::testing::Test {
    texttest::Env env;
    int face = -1;
    TextObject *object = nullptr;
    HWND hwnd = nullptr;
    // A member and not a local of Begin, since the session hands this same record back at its end,
    // with flags and bounds filled in.
    TextEditRequest request;

    void SetUp() override {
        ASSERT_TRUE(env.fm.ok());
        face = fmtest::FaceIndex("DejaVu Sans Mono");
        ASSERT_GE(face, 0);
        SetTextHyphenPointProc(NoHyphens);
        WNDCLASSA wc = {};
        // Without this class style Windows sends the second press of a double click as a plain
        // WM_LBUTTONDOWN.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = ViewProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = "NorvaTextSessionTest";
        // The result is not tested: from the second test on the class is already registered and
        // the call fails, while the existing class still serves. The window handle is what gets
        // checked.
        RegisterClassA(&wc);
        // Real mouse input goes to whatever window lies under the pointer, so this one is visible
        // and topmost. A popup without a border has a client area as large as the window.
        hwnd = CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "session", WS_POPUP | WS_VISIBLE, 40, 40, 500, 300,
                               nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(hwnd, nullptr);
        g_ctx = CGIGetDC(hwnd);
        ASSERT_NE(g_ctx, nullptr);
        controlhost::Pump(nullptr);
    }
    // Takes things down in reverse order of need: the session while its context and text still
    // exist, the context before its window, the text object last. The null checks matter when
    // SetUp or a test stopped early.
    void TearDown() override {
        if (g_session) EndTextEditSession(&g_session, g_ctx);
        if (g_ctx) CGIReleaseDC(hwnd, g_ctx);
        g_ctx = nullptr;
        if (hwnd) DestroyWindow(hwnd);
        controlhost::Pump(nullptr);
        SetTextHyphenPointProc(nullptr);
        if (object) DestroyTextObject(object);
        object = nullptr;
    }

    // One frame (id 1) eleven characters wide, pixels at 96 per inch from (10, 10).
    void Make(const std::vector<std::string> &texts, int freeText = 0, int textFace = -1) {
        if (object) DestroyTextObject(object);
        TextFlowFrame d = texttest::ColumnFrame(560000, -3000000);
        // Text y grows upward and pixel y downward, hence the negative scale. With the offset, the
        // text point (254000, -254000) lands on pixel (106, 106).
        MtxSetLinear(&d.placement, kScale, 0, 0, -kScale);
        MtxSetOffset(&d.placement, 10, 10);
        // Must agree with the frameId that Begin and BeginFlags put in the request.
        d.frameId = 1;
        object = CreateTextObject(&env.env, &d, env.FrameStyle(), freeText);
        ASSERT_NE(object, nullptr);
        // A new object may bring paragraphs of its own; they are deleted and the count reset, so
        // that paragraph numbers in the tests match the indexes of texts.
        for (int32_t k = 0; k < object->paragraphs.count; ++k) delete object->paragraphs.items[k];
        object->paragraphs.count = 0;
        for (const std::string &t : texts) {
            TextParagraph *p = new TextParagraph(env.env.layoutContext, object->frameRecord, nullptr, env.FrameStyle());
            TextFormatRecord r = texttest::Record(TF_FACE | TF_SIZE | TF_STYLE_FACE);
            r.font.face = textFace >= 0 ? textFace : face;
            r.font.size = kSize;
            r.font.styleWord = 0x40;
            ASSERT_NE(p->DeriveStyle(&r), -1);
            // Each character goes in at the current count, which appends it. The cast keeps bytes
            // from 128 up from turning into negative codes where char is signed.
            for (char c : t) p->InsertCell(p->charCount, static_cast<uint8_t>(c), 0);
            // Measured once all characters are in; the second argument is the index of the last
            // character, not a count.
            p->Measure(0, p->charCount - 1);
            object->paragraphs.Append(p);
        }
        // The paragraphs were appended directly to the list, so the object is told of them here:
        // they are bound to its frame record, the lines are marked and then laid out. CharPixel
        // needs these lines, even before a session begins.
        RebindParagraphsToFrameRecord(object);
        MarkTextLines(object, 0, 3);
        ASSERT_TRUE(EnsureTextLayout(object, 0));
    }
    void Begin(uint32_t flags, int32_t p = 0, int32_t c = 0, int mode = 1) {
        // Clears the fields not set below too. EndBits relies on it when it expects the bounds of
        // frame text to still be 0.
        std::memset(&request, 0, sizeof request);
        request.flags = flags;
        request.text = object;
        request.editMode = mode;
        request.frameId = 1;
        request.caretParagraph = p;
        request.caretOffset = c;
        // The 7 is an arbitrary owner number; BeginFlags checks that the session keeps it.
        g_session = BeginTextEditSession(7, g_ctx, &request);
        ASSERT_NE(g_session, nullptr);
    }
    // One string per paragraph. Code 13, a line break inside a paragraph, shows as a bar, codes
    // below 128 as themselves and the rest as numbers in angle brackets, so code 33440 reads
    // <33440>.
    std::vector<std::string> Text() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < object->paragraphs.count; ++i) {
            const TextParagraph *p = object->paragraphs.items[i];
            std::string s;
            for (int32_t k = 0; k < p->charCount; ++k) {
                const uint16_t code = p->Cell(k)->code;
                s += code == 13 ? std::string("|") : code < 128 ? std::string(1, static_cast<char>(code))
                                                                : "<" + std::to_string(code) + ">";
            }
            out.push_back(s);
        }
        return out;
    }
    // Anchor first, then caret, not put in text order: "0,5-0,4" is a selection of one character
    // made backwards.
    std::string Selection() const {
        const TextSelection &s = object->editState->selection;
        return std::to_string(s.anchorParagraph) + "," + std::to_string(s.anchorChar) + "-" +
               std::to_string(s.caretParagraph) + "," + std::to_string(s.caretChar);
    }
    // The client pixel just above the baseline inside character (p, c).
    POINT CharPixel(int32_t p, int32_t c) {
        const int32_t line = TextLineForPosition(object, p, c);
        POINT pt = TextCharPointOnLine(object, line, p, c);
        // Turns the point from text units into pixels in place. It uses the placement of the first
        // frame, the only one Make describes.
        MtxTransformPoints(&pt, &object->frames.items[0]->placement, 1);
        // At 32 pixels to the em a character of this face is about 19 pixels wide. Three pixels in
        // stays in its left half, so a press there puts the caret before character c and not after
        // it.
        pt.x += 3;
        pt.y -= 8;
        return pt;
    }
    // The handled message of `message` and key `vk` (any key for 0) last logged.
    const Handled *Last(UINT message, WPARAM vk = 0) const {
        // Searches from the newest entry back. The pointer leads into g_log, so it holds only
        // until the log is cleared or grows with the next message.
        for (auto i = g_log.rbegin(); i != g_log.rend(); ++i)
            if (i->message == message && (vk == 0 || i->wParam == vk)) return &*i;
        return nullptr;
    }
};

// A key with the modifiers held around it: they go down before the key and come up after it.
struct Chord {
    WORD vk;
    bool shift, control;
};

// Each row starts from a fresh text and session, sends one real key press and compares one of its
// messages, then the text and selection the whole press left behind.
TEST_F(Session, KeyTable) {
    struct Row {
        std::vector<std::string> text;
        int32_t ap, ac, cp, cc;  // selection before
        Chord key;
        // One press can log a WM_KEYDOWN, a WM_CHAR and a WM_KEYUP. Backspace deletes on
        // WM_KEYDOWN, and its WM_CHAR is taken without deleting again, so "abc def" loses only the
        // b. Return is the other way round: WM_KEYDOWN is left alone and WM_CHAR splits the
        // paragraph, which is why the refused row also expects the split text.
        UINT logged;  // the message whose flags are compared
        int result;
        // Among the rows with a nonzero result, bit 0x08 is set just where the caret ends in
        // another paragraph than it began in. Bit 0x20 also appears where an editing key left the
        // text as it was, as for plain Insert.
        uint32_t changes;
        std::vector<std::string> after;
        std::string selection;
    } rows[] = {
        {{"abc def", "ghi"}, 0, 1, 0, 1, {VK_RIGHT, false, false}, WM_KEYDOWN, 2, 0x10, {"abc def", "ghi"}, "0,2-0,2"},
        {{"abc def", "ghi"}, 0, 1, 0, 1, {VK_RIGHT, true, false}, WM_KEYDOWN, 2, 0x10, {"abc def", "ghi"}, "0,1-0,2"},
        {{"abc def", "ghi"}, 0, 1, 0, 1, {VK_RIGHT, false, true}, WM_KEYDOWN, 2, 0x10, {"abc def", "ghi"}, "0,4-0,4"},
        {{"abc def", "ghi"}, 0, 5, 0, 5, {VK_LEFT, true, true}, WM_KEYDOWN, 2, 0x10, {"abc def", "ghi"}, "0,5-0,4"},
        {{"abc def", "ghi"}, 0, 1, 0, 1, {VK_DOWN, false, false}, WM_KEYDOWN, 2, 0x18, {"abc def", "ghi"}, "1,1-1,1"},
        {{"abc def", "ghi"}, 1, 1, 1, 1, {VK_UP, true, false}, WM_KEYDOWN, 2, 0x18, {"abc def", "ghi"}, "1,1-0,1"},
        {{"abc def", "ghi"}, 0, 2, 0, 2, {VK_END, false, false}, WM_KEYDOWN, 2, 0x10, {"abc def", "ghi"}, "0,7-0,7"},
        {{"abc def", "ghi"}, 0, 2, 0, 2, {VK_BACK, false, false}, WM_KEYDOWN, 2, 0x30, {"ac def", "ghi"}, "0,1-0,1"},
        {{"abc def", "ghi"}, 0, 2, 0, 2, {VK_BACK, false, false}, WM_CHAR, 2, 0x20, {"ac def", "ghi"}, "0,1-0,1"},
        {{"abc def", "ghi"}, 1, 0, 1, 0, {VK_BACK, false, false}, WM_KEYDOWN, 2, 0x38, {"abc defghi"}, "0,7-0,7"},
        {{"abc def", "ghi"}, 0, 2, 0, 2, {VK_BACK, true, false}, WM_KEYDOWN, 2, 0x30, {"abc def", "ghi"}, "0,2-0,2"},
        {{"abc def", "ghi"}, 0, 7, 0, 7, {VK_BACK, false, true}, WM_KEYDOWN, 2, 0x30, {"abc ", "ghi"}, "0,4-0,4"},
        {{"abc def", "ghi"}, 0, 0, 0, 0, {VK_DELETE, false, false}, WM_KEYDOWN, 2, 0x30, {"bc def", "ghi"}, "0,0-0,0"},
        {{"abc def", "ghi"}, 0, 0, 0, 0, {VK_DELETE, false, true}, WM_KEYDOWN, 2, 0x30, {"def", "ghi"}, "0,0-0,0"},
        {{"abc def", "ghi"}, 0, 0, 0, 4, {VK_DELETE, true, false}, WM_KEYDOWN, 2, 0x30, {"def", "ghi"}, "0,0-0,0"},
        {{"abc def", "ghi"}, 0, 2, 0, 2, {VK_DELETE, true, false}, WM_KEYDOWN, 2, 0x30, {"abc def", "ghi"}, "0,2-0,2"},
        {{"abc def", "ghi"}, 0, 3, 0, 3, {VK_RETURN, false, false}, WM_CHAR, 2, 0x38, {"abc", " def", "ghi"}, "1,0-1,0"},
        {{"abc def", "ghi"}, 0, 3, 0, 3, {VK_RETURN, false, false}, WM_KEYDOWN, 0, 0, {"abc", " def", "ghi"}, "1,0-1,0"},
        {{"abc def", "ghi"}, 0, 3, 0, 3, {VK_RETURN, true, false}, WM_CHAR, 2, 0x30, {"abc| def", "ghi"}, "0,4-0,4"},
        {{"abc def", "ghi"}, 1, 1, 1, 1, {VK_PRIOR, false, false}, WM_KEYDOWN, 2, 0x10, {"abc def", "ghi"}, "1,1-1,1"},
        {{"abc def", "ghi"}, 1, 1, 1, 1, {VK_PRIOR, false, true}, WM_KEYDOWN, 2, 0x18, {"abc def", "ghi"}, "0,0-0,0"},
        {{"abc def", "ghi"}, 0, 1, 0, 1, {VK_NEXT, true, false}, WM_KEYDOWN, 2, 0x18, {"abc def", "ghi"}, "0,1-1,3"},
        {{"abc def", "ghi"}, 0, 1, 0, 1, {VK_INSERT, false, false}, WM_KEYDOWN, 2, 0x30, {"abc def", "ghi"}, "0,1-0,1"},
        {{"abc def", "ghi"}, 0, 1, 0, 1, {VK_F5, false, false}, WM_KEYDOWN, 0, 0, {"abc def", "ghi"}, "0,1-0,1"},
        {{"abc def", "ghi"}, 0, 1, 0, 1, {VK_RIGHT, false, false}, WM_KEYUP, 0, 0, {"abc def", "ghi"}, "0,2-0,2"},
    };
    // Key input made by the system goes to the foreground window; each row asks again, as another
    // window may have come forward in between.
    ASSERT_TRUE(controlhost::Foreground(hwnd));
    for (const Row &r : rows) {
        SCOPED_TRACE("key " + std::to_string(r.key.vk) + (r.key.shift ? " shift" : "") +
                     (r.key.control ? " control" : "") + " message " + std::to_string(r.logged));
        Make(r.text);
        Begin(TEXT_REQUEST_AT_POSITION, r.cp, r.cc);
        // Written after Begin, which sets an empty selection at the caret; this gives the anchor a
        // place of its own.
        object->editState->selection = {r.ap, r.ac, r.cp, r.cc};
        // Drops the messages of the row before, so that the searches below find only this press.
        g_log.clear();
        ASSERT_TRUE(controlhost::Foreground(hwnd));
        if (r.key.shift) controlhost::Key(VK_SHIFT, true);
        if (r.key.control) controlhost::Key(VK_CONTROL, true);
        controlhost::Key(r.key.vk, true);
        controlhost::Key(r.key.vk, false);
        if (r.key.control) controlhost::Key(VK_CONTROL, false);
        if (r.key.shift) controlhost::Key(VK_SHIFT, false);
        // The key whose release comes last: Shift if held, else Control, else the key itself. Its
        // WM_KEYUP tells that the whole chord has been through the window procedure.
        const WORD modifier = r.key.shift ? VK_SHIFT : r.key.control ? VK_CONTROL : r.key.vk;
        // Sent input arrives through the queue some time later, so the messages are pumped until
        // that release is logged.
        ASSERT_TRUE(controlhost::PumpUntil(nullptr, [&] {
            for (const Handled &h : g_log)
                if (h.message == WM_KEYUP && h.wParam == modifier) return true;
            return false;
        })) << "the key did not arrive";
        // In WM_CHAR wParam holds a character and not a virtual key, so for that message the key
        // is not matched.
        const Handled *h = Last(r.logged, r.logged == WM_CHAR ? 0 : r.key.vk);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->result, r.result);
        // The flags count only for a message the session took; the 0 in the refused rows is not
        // compared.
        if (r.result) {
            EXPECT_EQ(h->changes, r.changes);
        }
        EXPECT_EQ(Text(), r.after);
        EXPECT_EQ(Selection(), r.selection);
        EndTextEditSession(&g_session, g_ctx);
    }
}

// A press, two moves and a release of the real mouse select from the press to the
// release; moves before the press are not taken.
TEST_F(Session, Drag) {
    Make({"abc def", "ghi"});
    // The caret starts in the second paragraph, so the press in the first one has to report a
    // change of paragraph.
    Begin(TEXT_REQUEST_AT_POSITION, 1, 0);
    ASSERT_TRUE(controlhost::Foreground(hwnd));
    const POINT from = CharPixel(0, 1), to = CharPixel(0, 5);
    g_log.clear();
    // Two pixels beside the press point, so that the move onto that point afterwards is a real
    // one.
    ASSERT_TRUE(controlhost::MoveTo(hwnd, from.x - 2, from.y));
    ASSERT_TRUE(controlhost::PumpUntil(nullptr, [&] { return Last(WM_MOUSEMOVE) != nullptr; }));
    EXPECT_EQ(Last(WM_MOUSEMOVE)->result, 0);
    ASSERT_TRUE(controlhost::MoveTo(hwnd, from.x, from.y));
    ASSERT_TRUE(controlhost::Button(true));
    ASSERT_TRUE(controlhost::PumpUntil(nullptr, [&] { return Last(WM_LBUTTONDOWN) != nullptr; }));
    EXPECT_EQ(Last(WM_LBUTTONDOWN)->result, 2);
    EXPECT_EQ(Last(WM_LBUTTONDOWN)->changes, static_cast<uint32_t>(TEXT_CHANGE_PARAGRAPH));
    EXPECT_EQ(Selection(), "0,1-0,1");
    // From here on a logged WM_MOUSEMOVE belongs to the drag, not to the moves refused before the
    // press.
    g_log.clear();
    ASSERT_TRUE(controlhost::MoveTo(hwnd, (from.x + to.x) / 2, to.y));
    ASSERT_TRUE(controlhost::MoveTo(hwnd, to.x, to.y));
    // Windows may merge queued mouse moves into one, so the test waits for the final selection and
    // does not count messages.
    ASSERT_TRUE(controlhost::PumpUntil(nullptr, [&] { return Selection() == "0,1-0,5"; })) << Selection();
    ASSERT_NE(Last(WM_MOUSEMOVE), nullptr);
    EXPECT_EQ(Last(WM_MOUSEMOVE)->result, 2);
    ASSERT_TRUE(controlhost::Button(false));
    ASSERT_TRUE(controlhost::PumpUntil(nullptr, [&] { return Last(WM_LBUTTONUP) != nullptr; }));
    EXPECT_EQ(Last(WM_LBUTTONUP)->result, 2);
    EXPECT_EQ(Last(WM_LBUTTONUP)->changes, static_cast<uint32_t>(TEXT_CHANGE_DONE));
    EXPECT_EQ(Selection(), "0,1-0,5");
    // After the release, moves and releases are the caller's again.
    uint32_t changes = 0;
    // Called directly, with no real button involved: the session itself must know that the drag is
    // over.
    EXPECT_EQ(HandleTextMessage(g_session, g_ctx, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y), nullptr, &changes), 0);
    EXPECT_EQ(HandleTextMessage(g_session, g_ctx, WM_MOUSEMOVE, 0, MAKELPARAM(from.x, from.y), nullptr, &changes), 0);
    EXPECT_EQ(Selection(), "0,1-0,5");
    // Leaves the pointer near the far corner of the window, away from the text.
    controlhost::MoveTo(hwnd, 480, 280);
}

// The point record stands in for lParam; a double click selects the word.
TEST_F(Session, PointRecordAndDoubleClick) {
    Make({"abc def", "ghi"});
    Begin(TEXT_REQUEST_AT_POSITION, 1, 0);
    const POINT at = CharPixel(0, 5);
    const TextMessagePoint point = {1, at.x, at.y};
    uint32_t changes = 0xdeadbeef;
    // The lParam names pixel (1, 1), outside the frame that starts at (10, 10). A caret at 0,5
    // therefore shows that the point record was used.
    EXPECT_EQ(HandleTextMessage(g_session, g_ctx, WM_LBUTTONDOWN, 0, MAKELPARAM(1, 1), &point, &changes), 2);
    EXPECT_EQ(Selection(), "0,5-0,5");
    EXPECT_EQ(changes, static_cast<uint32_t>(TEXT_CHANGE_PARAGRAPH));
    changes = 0xdeadbeef;
    // Character 5 lies in "def", which covers positions 4 to 7. No point record is given here, so
    // the position comes from lParam.
    EXPECT_EQ(HandleTextMessage(g_session, g_ctx, WM_LBUTTONDBLCLK, 0, MAKELPARAM(at.x, at.y), nullptr, &changes), 2);
    EXPECT_EQ(changes, static_cast<uint32_t>(TEXT_CHANGE_EDIT_GESTURE));
    EXPECT_EQ(Selection(), "0,7-0,4");  // the anchor at the next word, the caret at the word's start
    // The press was ended by the double click: moves are not taken.
    EXPECT_EQ(HandleTextMessage(g_session, g_ctx, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y), nullptr, &changes), 0);
    // Shift with the press extends the selection.
    const POINT start = CharPixel(0, 1);
    // The anchor stays at 0,7 from the double click and only the caret moves, to 0,1. Shift is
    // read from wParam here, not from the keyboard.
    EXPECT_EQ(HandleTextMessage(g_session, g_ctx, WM_LBUTTONDOWN, MK_SHIFT, MAKELPARAM(start.x, start.y), nullptr,
                                &changes),
              2);
    EXPECT_EQ(Selection(), "0,7-0,1");
    // The flags pointer may be null, at least for a message the session does not take.
    EXPECT_EQ(HandleTextMessage(g_session, g_ctx, WM_NULL, 0, 0, nullptr, nullptr), 0);
}

// The private commands that need no clipboard.
TEST_F(Session, Commands) {
    // Clear with an empty selection removes the character after the caret. With a selection from
    // 0,1 to 1,1 it removes "bc def", the paragraph break and "g", which leaves "ahi". The two
    // text commands move both ends, while the two frame commands keep the anchor and so extend the
    // selection.
    struct Row {
        UINT command;
        int32_t ap, ac, cp, cc;
        uint32_t changes;
        std::vector<std::string> after;
        std::string selection;
    } rows[] = {
        {TEXT_CMD_CLEAR, 0, 1, 0, 1, 0x30, {"ac def", "ghi"}, "0,1-0,1"},
        {TEXT_CMD_CLEAR, 0, 1, 1, 1, 0x38, {"ahi"}, "0,1-0,1"},
        {TEXT_CMD_TEXT_START, 1, 2, 1, 2, 0x18, {"abc def", "ghi"}, "0,0-0,0"},
        {TEXT_CMD_TEXT_END, 0, 2, 0, 2, 0x18, {"abc def", "ghi"}, "1,3-1,3"},
        {TEXT_CMD_FRAME_END, 0, 2, 0, 2, 0x18, {"abc def", "ghi"}, "0,2-1,3"},
        {TEXT_CMD_FRAME_START, 1, 2, 1, 2, 0x18, {"abc def", "ghi"}, "1,2-0,0"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE("command " + std::to_string(r.command));
        Make({"abc def", "ghi"});
        Begin(TEXT_REQUEST_AT_POSITION, r.cp, r.cc);
        object->editState->selection = {r.ap, r.ac, r.cp, r.cc};
        uint32_t changes = 0xdeadbeef;
        // A command travels as the message number itself, with both parameters 0.
        EXPECT_EQ(HandleTextMessage(g_session, g_ctx, r.command, 0, 0, nullptr, &changes), 2);
        EXPECT_EQ(changes, r.changes);
        EXPECT_EQ(Text(), r.after);
        EXPECT_EQ(Selection(), r.selection);
        EndTextEditSession(&g_session, g_ctx);
    }
    // Kerning steps change the space after the character before the caret.
    Make({"abc def", "ghi"});
    // With the caret at 2 the character before it is number 1, the b, so that is the cell read
    // below.
    Begin(TEXT_REQUEST_AT_POSITION, 0, 2);
    uint32_t changes = 0;
    EXPECT_EQ(HandleTextMessage(g_session, g_ctx, TEXT_CMD_KERN_MORE, 0, 0, nullptr, &changes), 2);
    EXPECT_FALSE(changes & TEXT_CHANGE_NOTHING_DONE);
    const int up = TextCharStore::CellKerning(object->paragraphs.items[0]->Cell(1));
    EXPECT_GT(up, 0);
    EXPECT_EQ(HandleTextMessage(g_session, g_ctx, TEXT_CMD_KERN_LESS, 0, 0, nullptr, &changes), 2);
    // One step back gives exactly 0 again, so the two steps are of equal size.
    EXPECT_EQ(TextCharStore::CellKerning(object->paragraphs.items[0]->Cell(1)), 0);
}

// Cut, copy and paste go through the text clipboard.
TEST_F(Session, ClipboardCommands) {
    TextClipboardInstall();  // as the application's start does
    // OLE must be started on this thread before its clipboard is used. SUCCEEDED also accepts the
    // answer that it was started already.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    UdxStartMetafiles();  // the clipboard's stream is written through a metafile device
    Make({"abc def", "ghi"});
    Begin(TEXT_REQUEST_AT_POSITION, 0, 3);
    object->editState->selection = {0, 0, 0, 3};
    uint32_t changes = 0xdeadbeef;
    EXPECT_EQ(HandleTextMessage(g_session, g_ctx, TEXT_CMD_CUT, 0, 0, nullptr, &changes), 2);
    EXPECT_EQ(changes, 0x70u);
    EXPECT_EQ(Text(), (std::vector<std::string>{" def", "ghi"}));
    // The caret goes to the end of "ghi", so the pasted "abc" must come out after it.
    object->editState->selection = {1, 3, 1, 3};
    EXPECT_EQ(HandleTextMessage(g_session, g_ctx, TEXT_CMD_PASTE, 0, 0, nullptr, &changes), 2);
    EXPECT_EQ(changes, 0x70u);
    EXPECT_EQ(Text(), (std::vector<std::string>{" def", "ghiabc"}));
    // Copy changes nothing; a cut of nothing deletes nothing.
    object->editState->selection = {0, 1, 0, 4};
    EXPECT_EQ(HandleTextMessage(g_session, g_ctx, TEXT_CMD_COPY, 0, 0, nullptr, &changes), 2);
    // The frame and paragraph bits tell of the caret's place and may be set or not; no other bit
    // may be.
    EXPECT_EQ(changes & ~static_cast<uint32_t>(TEXT_CHANGE_FRAME | TEXT_CHANGE_PARAGRAPH), 0u);
    object->editState->selection = {1, 0, 1, 0};
    // Pasting "def" and not "abc" shows that the copy replaced what the cut had put on the
    // clipboard.
    EXPECT_EQ(HandleTextMessage(g_session, g_ctx, TEXT_CMD_PASTE, 0, 0, nullptr, &changes), 2);
    EXPECT_EQ(Text(), (std::vector<std::string>{" def", "defghiabc"}));
    EXPECT_EQ(HandleTextMessage(g_session, g_ctx, TEXT_CMD_CUT, 0, 0, nullptr, &changes), 2);
    EXPECT_FALSE(changes & TEXT_CHANGE_CLIPBOARD);
    EXPECT_EQ(Text(), (std::vector<std::string>{" def", "defghiabc"}));
    // Ended here and not in TearDown, so that the session is gone before the metafile devices and
    // OLE shut down.
    EndTextEditSession(&g_session, g_ctx);
    UdxStopMetafiles();
    OleUninitialize();
}

// The caret of a new session: the request flags tested in the order 1, 0, 2.
TEST_F(Session, BeginFlags) {
    Make({"abc def", "ghi"});
    // Without a request, or with one that names no text, no session begins and null comes back.
    EXPECT_EQ(BeginTextEditSession(1, g_ctx, nullptr), nullptr);
    std::memset(&request, 0, sizeof request);
    request.editMode = 1;
    EXPECT_EQ(BeginTextEditSession(1, g_ctx, &request), nullptr);
    const POINT at = CharPixel(0, 5);
    // The point lies at 0,5 and the position asked for is 0,1, while a new session starts at the
    // end, 1,3. The selection thus shows which flag won. A position beyond the text, 9,99, is
    // brought back to the end, and so is a request with no flag.
    struct Row {
        uint32_t flags;
        int32_t p, c;
        std::string selection;
        // A session begun at a point counts as a press already made, so the next mouse move is
        // taken without a WM_LBUTTONDOWN.
        bool dragging;
    } rows[] = {
        {TEXT_REQUEST_AT_POINT | TEXT_REQUEST_NEW | TEXT_REQUEST_AT_POSITION, 0, 1, "0,5-0,5", true},
        {TEXT_REQUEST_NEW | TEXT_REQUEST_AT_POSITION, 0, 1, "1,3-1,3", false},
        {TEXT_REQUEST_AT_POSITION, 0, 1, "0,1-0,1", false},
        {TEXT_REQUEST_AT_POSITION, 9, 99, "1,3-1,3", false},
        {0, 0, 1, "1,3-1,3", false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE("flags " + std::to_string(r.flags));
        std::memset(&request, 0, sizeof request);
        // The last three flags are set on entry to show that the beginning of a session clears
        // them.
        request.flags = r.flags | TEXT_REQUEST_MODIFIED | TEXT_REQUEST_EMPTY | TEXT_REQUEST_RESERVED;
        request.text = object;
        request.editMode = 1;
        request.frameId = 1;
        request.caretParagraph = r.p;
        request.caretOffset = r.c;
        request.caretPoint[0] = at.x;
        request.caretPoint[1] = at.y;
        g_session = BeginTextEditSession(7, g_ctx, &request);
        ASSERT_NE(g_session, nullptr);
        EXPECT_EQ(g_session->owner, 7u);
        EXPECT_EQ(request.flags & 0x38u, 0u);
        EXPECT_EQ(Selection(), r.selection);
        const TextSelection &s = object->editState->selection;
        // The request is written back with the caret actually used, so 9,99 reads 1,3 afterwards.
        EXPECT_EQ(request.caretParagraph, s.caretParagraph);
        EXPECT_EQ(request.caretOffset, s.caretChar);
        EXPECT_EQ(request.frameId, 1);
        // Undo is on, ten actions deep.
        ASSERT_NE(object->undoManager, nullptr);
        EXPECT_EQ(static_cast<TextUndoManager *>(object->undoManager)->limit, 10);
        uint32_t changes = 0;
        EXPECT_EQ(HandleTextMessage(g_session, g_ctx, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y), nullptr, &changes),
                  r.dragging ? 2 : 0);
        EXPECT_EQ(EndTextEditSession(&g_session, g_ctx), &request);
        EXPECT_EQ(g_session, nullptr);
        // Placing the caret or dragging a selection does not count as a modification.
        EXPECT_EQ(request.flags & TEXT_REQUEST_MODIFIED, 0u);
        // The undo manager lives only as long as the session, so nothing can be undone after it.
        EXPECT_EQ(object->undoManager, nullptr);
    }
}

// The end of a session reports the modified and empty bits; free text its bounds.
TEST_F(Session, EndBits) {
    Make({"ab"});
    Begin(TEXT_REQUEST_NEW);
    uint32_t changes = 0;
    ASSERT_EQ(HandleTextMessage(g_session, g_ctx, WM_CHAR, 'c', 0, nullptr, &changes), 2);
    EXPECT_EQ(changes, 0x30u);
    EXPECT_TRUE(IsTextEditSessionModified(g_session));
    // One undo step removes the typing.
    ASSERT_NE(UndoTextAction(object), 0);
    EXPECT_EQ(Text(), std::vector<std::string>{"ab"});
    EndTextEditSession(&g_session, g_ctx);
    EXPECT_EQ(request.flags & (TEXT_REQUEST_MODIFIED | TEXT_REQUEST_EMPTY), static_cast<uint32_t>(TEXT_REQUEST_MODIFIED));

    Make({"ab"});
    Begin(TEXT_REQUEST_NEW);
    // Two Backspaces from the end take both letters. One empty paragraph remains, and the end
    // reports the text as both modified and empty.
    for (int i = 0; i < 2; i++) HandleTextMessage(g_session, g_ctx, WM_KEYDOWN, VK_BACK, 0, nullptr, &changes);
    EndTextEditSession(&g_session, g_ctx);
    EXPECT_EQ(Text(), std::vector<std::string>{""});
    EXPECT_EQ(request.flags & (TEXT_REQUEST_MODIFIED | TEXT_REQUEST_EMPTY), 0x18u);

    Make({"ab"});
    Begin(0);
    EndTextEditSession(&g_session, g_ctx);
    EXPECT_EQ(request.flags & (TEXT_REQUEST_MODIFIED | TEXT_REQUEST_EMPTY), 0u);
    EXPECT_EQ(request.bounds[2], 0) << "frame text reports no bounds";

    // The second argument makes this free text, the kind whose bounds are reported at the end.
    Make({"abcd"}, 1);
    Begin(TEXT_REQUEST_NEW);
    HandleTextMessage(g_session, g_ctx, WM_CHAR, 'e', 0, nullptr, &changes);
    HandleTextMessage(g_session, g_ctx, WM_CHAR, 9, 0, nullptr, &changes);  // no tabs in free text
    HandleTextMessage(g_session, g_ctx, WM_CHAR, 13, 0, nullptr, &changes);  // a line break, not a paragraph
    EXPECT_EQ(Text(), std::vector<std::string>{"abcde|"});
    EndTextEditSession(&g_session, g_ctx);
    EXPECT_LT(request.bounds[0], request.bounds[2]);
    // The vertical pair is only required to differ, so the test does not fix which of the two is
    // larger.
    EXPECT_NE(request.bounds[1], request.bounds[3]);
}

// Vertical writing turns the arrows a quarter: Left goes to the next line, Down to the
// next character.
TEST_F(Session, VerticalArrows) {
    // Pairs a key with the movement number that MoveTextPosition takes. The expected caret is
    // computed by that function, so the test checks the turning of the keys and not the movement
    // itself.
    struct Row {
        WPARAM key;
        int movement;
    } rows[] = {{VK_LEFT, 6}, {VK_DOWN, 1}, {VK_RIGHT, 5}, {VK_UP, 2}};
    for (const Row &r : rows) {
        SCOPED_TRACE("key " + std::to_string(r.key));
        Make({"abc def", "ghi"});
        // Both the environment and the frame record are set to vertical before Begin; the
        // assertion below makes sure that the text really counts as vertical.
        env.env.envFlags |= TEXT_ENV_JAPANESE;
        object->frameRecord->japaneseFlags |= 1;
        ASSERT_TRUE(IsVerticalText(object));
        Begin(TEXT_REQUEST_AT_POSITION, 1, 1);
        // The same start as the session's caret, but a separate copy, so that the expected
        // position is found before the key moves the selection.
        int32_t p = 1, c = 1;
        MoveTextPosition(object, nullptr, r.movement, &p, &c);
        uint32_t changes = 0;
        EXPECT_EQ(HandleTextMessage(g_session, g_ctx, WM_KEYDOWN, r.key, 0, nullptr, &changes), 2);
        EXPECT_EQ(Selection(), std::to_string(p) + "," + std::to_string(c) + "-" + std::to_string(p) + "," +
                                   std::to_string(c));
        EndTextEditSession(&g_session, g_ctx);
        // The environment outlives the row, while the frame record is made anew by Make. Clearing
        // the flag lets every row start alike.
        env.env.envFlags &= ~TEXT_ENV_JAPANESE;
    }
}

// Posted WM_CHAR bytes in Japanese mode: with a Shift-JIS face in a Japanese locale a
// lead and a trail byte make one code; elsewhere each byte stays a character. Runs once
// as it is and once in a Japanese locale (textsession_japanese).
struct SessionChars : Session {};

TEST_F(SessionChars, DoubleBytePair) {
    // The variable states what the run is meant to be, and the locale is not asked. A run that
    // should be Japanese but is not then fails at the lead byte check and does not pass as an
    // ordinary one.
    const bool japanese = std::getenv("NORVA_EXPECT_JAPANESE") != nullptr;
    // In a Japanese locale the face goes by its Japanese name: any face of the IPA family.
    int gothic = fmtest::FaceIndex("IPAGothic");
    for (int i = 0; gothic < 0 && i < FMGetFaceCount(); ++i) {
        FaceInfo info;
        if (FMGetFaceInfo(i, &info) && std::strncmp(info.faceName, "IPA", 3) == 0) gothic = i;
    }
    ASSERT_GE(gothic, 0) << "IPAGothic is installed by the set-up script";
    env.env.envFlags |= TEXT_ENV_JAPANESE;
    // The second row uses the plain face, where the bytes stay apart even in a Japanese locale.
    struct Row {
        int face;
        bool pair;  // the two bytes make one code
    } rows[] = {{gothic, japanese}, {face, false}};
    if (japanese) {
        EXPECT_TRUE(FMIsShiftJisFace(gothic));
        EXPECT_TRUE(IsDBCSLeadByte(0x82));
    }
    for (const Row &r : rows) {
        SCOPED_TRACE("face " + std::to_string(r.face));
        Make({"a"}, 0, r.face);
        Begin(TEXT_REQUEST_NEW);
        g_log.clear();
        // The bytes 0x82 and 0xa0 join to 0x82a0, which is 33440. The b after them shows that the
        // session is back to single characters once the pair is complete.
        for (WPARAM b : {WPARAM(0x82), WPARAM(0xa0), WPARAM('b')}) PostMessageA(hwnd, WM_CHAR, b, 0);
        ASSERT_TRUE(controlhost::PumpUntil(nullptr, [&] { return g_log.size() >= 3; }));
        for (const Handled &h : g_log) {
            EXPECT_EQ(h.result, 2);
            EXPECT_TRUE(h.changes & TEXT_CHANGE_EDIT_GESTURE);
        }
        if (r.pair) {
            EXPECT_EQ(g_log[0].changes, static_cast<uint32_t>(TEXT_CHANGE_EDIT_GESTURE)) << "the lead byte waits";
            EXPECT_EQ(Text(), std::vector<std::string>{"a<33440>b"});
            // Three characters in all, the a, the joined code and the b, so the pair counts as one
            // position.
            EXPECT_EQ(Selection(), "0,3-0,3");
        } else {
            // Unpaired, the bytes are kept as the codes 130 and 160.
            EXPECT_EQ(Text(), std::vector<std::string>{"a<130><160>b"});
        }
        EndTextEditSession(&g_session, g_ctx);
    }
    env.env.envFlags &= ~TEXT_ENV_JAPANESE;
}

}  // namespace
