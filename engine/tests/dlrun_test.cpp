// The display-list interpreter on a recording device: control flow between
// structures, comparisons and masks, scaled calls, text placement and glyphs, the
// call-depth limit, fixed-point matrices and the trace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dlist/dldb.h"
#include "engine/dlist/dlrun.h"
#include "engine/tests/recdevice.h"

namespace dlrun_test {

// ---- Recording device (text, metric and phase slots; geometry in recdevice.h) ----

int g_deviceText = 0;  // what slot 6 answers
int g_fontWidth = 0;   // what slot 7 answers for metric 1 (0: the engine's default)

// Records the text with its start, which the engine has put into the state's origin. The answer
// decides what follows: nonzero says that the device drew the text, 0 makes the engine draw it
// glyph by glyph from the font's structures.
int RecDrawText(DlState *state, int32_t font, const uint16_t *chars, int32_t count) {
    std::string s = "text font " + std::to_string(font) + " at " + std::to_string(state->originX) + " " +
                    std::to_string(state->originY) + ":";
    for (int32_t i = 0; i < count; ++i) s += " " + std::to_string(chars[i]);
    g_calls.push_back(s);
    return g_deviceText;
}
// Metrics other than 1 get 0, which sends the engine to its own defaults, so a test can change the
// character width alone.
int RecTextMetric(DlState *, int32_t, int32_t metric) { return metric == 1 ? g_fontWidth : 0; }
void RecDrawPhase(DlState *, int32_t phase) { g_calls.push_back("phase " + std::to_string(phase)); }
void RecShowImage(DlState *state) {
    g_calls.push_back("image at " + std::to_string(state->originX) + " " + std::to_string(state->originY));
}
void RecSetTransform(DlState *state) {
    g_calls.push_back("transform origin " + std::to_string(state->originX) + " " +
                      std::to_string(state->originY));
}

// Starts from the windowless table so that the slots not replaced here keep a working entry.
ZrDeviceOps MakeRecordingOps() {
    ZrDeviceOps ops = zr_windowless_ops;
    ops.drawPolyline = RecPolyline;
    ops.fillBox = RecFillBox;
    ops.fillPolygon = RecFillPolygon;
    ops.drawText = RecDrawText;
    ops.textMetric = RecTextMetric;
    ops.drawPhase = RecDrawPhase;
    ops.showImage = RecShowImage;
    ops.setTransform = RecSetTransform;
    return ops;
}
// Registered by address in SetUp, so it has to outlive each test's device class; a local table
// would not.
const ZrDeviceOps g_recordingOps = MakeRecordingOps();

// Picks out the recorded calls of one kind and keeps their order. The match is on the start of the
// string, so a prefix may also include a colour or a number.
std::vector<std::string> Only(const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &c : g_calls)
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}

// Reads in binary mode so that the log's \r\n line ends can be compared as written. A log that
// does not exist reads as an empty string, which is how tests check that nothing was reported.
std::string ReadLog() {
    std::ifstream f("ZRDEBUG.LOG", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// ---- Instructions --------------------------------------------------------------

using Longs = std::vector<uint32_t>;

// A header holds the class in its low byte, the code in the next and, in the upper half, the count
// of longwords that follow. The count leaves out the header itself, so an instruction takes count
// + 1 longwords.
uint32_t H(int cls, int code, int count) { return dl_make_header(cls, code, count); }
// Packs two 16-bit values, the first in the low half. The mask keeps a negative first value from
// spilling into the second: Pair(-1, 0) is 0x0000FFFF.
uint32_t Pair(int a, int b) { return (uint32_t(a) & 0xFFFF) | (uint32_t(b) << 16); }
// Joins instructions into one body. Longs is only another name for a standard vector, so this
// operator is found because the tests stand in the same namespace.
Longs operator+(Longs a, const Longs &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Longs Line(std::initializer_list<std::pair<int, int>> points) {
    Longs l{H(DL_LINE, 0, int(points.size()))};
    for (auto p : points) l.push_back(Pair(p.first, p.second));
    return l;
}
Longs Ret() { return {H(0, DL_RET, 0)}; }
// A positive mask returns when one of its bits is set in the flags. A negative mask turns the test
// round: -17 is every bit except 0x10, and the RET returns when none of those bits is set.
Longs RetMask(int32_t mask) { return {H(0, DL_RET, 1), uint32_t(mask)}; }
Longs Stop() { return {H(0, DL_STOP, 0)}; }
Longs Call(int32_t structure) { return {H(0, DL_CALL, 1), uint32_t(structure)}; }
// The offset is in bytes from the start of the called structure, unlike a BRANCH offset, which
// counts longwords. To pass over one marker of three longwords it is 4 * 3 = 12.
Longs CallAt(int32_t structure, int32_t offset) {
    return {H(0, DL_CALL, 2), uint32_t(structure), uint32_t(offset)};
}
Longs Jump(int32_t structure) { return {H(0, DL_JUMP, 1), uint32_t(structure)}; }
// The offset counts longwords from the BRANCH header itself, not from the instruction after it.
// The BRANCH is two longwords long, so 2 means the next instruction and 3 skips a one-longword
// RET. Offset 0 does not loop on the spot but returns from the structure.
Longs Branch(int32_t offset) { return {H(0, DL_BRANCH, 1), uint32_t(offset)}; }
// Here the offset is the third longword and the instruction one longer, so 4 is needed to get past
// a following RET where Branch needs 3.
Longs BranchMask(int32_t mask, int32_t offset) {
    return {H(0, DL_BRANCH, 2), uint32_t(mask), uint32_t(offset)};
}
// The low half is the value and the high half the index of the table word. The comparison says how
// the value stands to the word: 6 against a word of 5 is greater (0x10), 4 is less (0x20) and 5 is
// equal (0x40).
Longs Compare16(int value, int index) { return {H(DL_COMPARE, DL_A16_TABLE, 1), Pair(value, index)}; }
// Takes both x values first and then both y values, not two corner points.
Longs Bbox(int x0, int x1, int y0, int y1) { return {H(DL_BOUNDING_BOX, 0, 2), Pair(x0, x1), Pair(y0, y1)}; }
Longs Attr(int cls, int code, int32_t v) { return {H(cls, code, 1), uint32_t(v)}; }
// Lays each double down as two longwords in the machine's own byte order. Copying the bytes avoids
// any demand on alignment, as a double may start at an odd longword.
Longs Doubles(std::initializer_list<double> values) {
    Longs l;
    for (double v : values) {
        uint32_t w[2];
        std::memcpy(w, &v, 8);
        l.push_back(w[0]);
        l.push_back(w[1]);
    }
    return l;
}
// The count of 8 is the structure number, one zero longword and three doubles of two longwords
// each.
Longs CallScaled(int32_t structure, double tx, double ty, double scale) {
    return Longs{H(0, DL_CALL_SCALED, 8), uint32_t(structure), 0} + Doubles({tx, ty, scale});
}
// TEXT or PDC_TEXT of 8-bit characters.
Longs Text(int cls, int font, int x, int y, const char *chars) {
    // The first three halfwords are x, y and a padding flag; the character codes follow, one to a
    // halfword.
    std::vector<int> halves{x, y, 0};
    // Without the cast a character from 0x80 up could turn negative and be stored as a different
    // 16-bit code.
    for (const char *p = chars; *p; ++p) halves.push_back(static_cast<unsigned char>(*p));
    // Instructions are whole longwords. "AB" makes 3 + 2 = 5 halfwords, so a zero is added and the
    // third halfword set to 1 to tell that the last one is no character; "ABC" makes 6 and needs
    // neither.
    if (halves.size() % 2) {
        halves[2] = 1;
        halves.push_back(0);
    }
    Longs l{H(cls, font, int(halves.size() / 2))};
    for (size_t i = 0; i < halves.size(); i += 2) l.push_back(Pair(halves[i], halves[i + 1]));
    return l;
}

// ---- Fixture -------------------------------------------------------------------

class Interpreter : public ::testing::Test {
protected:
    // Opens a device of the recording class with one client and an empty data base of 64
    // structures. The matrix and window are set before the recording and the log are cleared, so a
    // test sees just what its own steps cause.
    void SetUp() override {
        std::remove("ZRDEBUG.LOG");
        ASSERT_EQ(ZrInit(), 1);
        zr_debug_flag = 1;
        zr_trace_flag = 0;
        int cls = ZrRegisterDevClass(&g_recordingOps);
        ASSERT_GE(cls, 0);
        instance = ZrOpenDevice(cls, 0, 0);
        ASSERT_GE(instance, 0);
        client = _ZrCreateClientRect(instance, 0, 0, 1, 1);
        ASSERT_NE(client, nullptr);
        state = &client->dstate;
        db = dldb_create_file(nullptr, DLDB_MAGIC_DB, 64);
        ASSERT_NE(db, nullptr);
        // Stored value v lands on device unit v * 1000 / 32768; the window is
        // 0..999 both ways.
        SetMatrix({1000, 0, 0, 1000, 0, 0});
        const int16_t window[4] = {0, 999, 0, 999};
        dl_set_window(state, window);
        g_calls.clear();
        g_deviceText = 0;
        g_fontWidth = 0;
        std::remove("ZRDEBUG.LOG");  // the client's set-up lines
    }
    // The state is reset before the data bases go, because a pick that ended on a hit still has
    // saved levels that refer to their structures. The debug flag stays on until ZrExit is done.
    void TearDown() override {
        zr_trace_flag = 0;
        dl_reset_state(state, 0);
        for (DldbRecord *f : fonts) dldb_free(f);
        dldb_free(db);
        ZrExit();
        zr_debug_flag = 0;
    }

    // Sets both forms of the matrix together. Lines are drawn with the fixed-point form, so
    // changing state->matrix alone would leave drawing at the old scale.
    void SetMatrix(std::initializer_list<double> m) {
        std::copy(m.begin(), m.end(), state->matrix);
        ASSERT_EQ(dl_matrix_to_fixed(state->matrix, &state->fixed), 1);
    }
    // Replaces the structure in a slot of db, or of a font when one is given. Bodies need no RET
    // of their own: storing them adds a closing one, which counts in branch targets and step
    // budgets. Branch(2) alone in a structure therefore lands on that RET.
    void Put(int32_t slot, const Longs &longs, DldbRecord *into = nullptr) {
        ASSERT_EQ(dldb_set_structure(into ? into : db, slot, longs.data(), int32_t(longs.size())), 1);
    }
    // Points the state at the start of structure 1.
    void AtStructureOne() {
        // Clearing ip and base together with the place makes the next run load structure 1 afresh
        // instead of going on from a pointer into a structure that Put may have replaced.
        state->db = db;
        state->structure = 1;
        state->offset = 0;
        state->ip = nullptr;
        state->base = nullptr;
    }
    // Runs structure 1 from its start.
    void Run(int32_t mode = DL_MODE_DRAW, DlCallback *callback = nullptr, const int16_t *table = nullptr,
             int32_t words = 0) {
        // The table and its length in 16-bit words are what COMPARE instructions may read; without
        // them a run has no class words.
        AtStructureOne();
        dl_run(state, mode, callback, table, words);
    }
    // Sets structure 1 up for hit testing, as picking does.
    void StartPick() {
        // dl_new_run gives the pick its step budgets. It is called once here and not before each
        // dl_pick_run, so a pick that is resumed after a hit goes on using up the same budgets.
        AtStructureOne();
        state->mode = DL_MODE_HIT;
        state->hit = 0;
        dl_new_run(state);
    }
    // Gives a font slot its own data base with 256 structures, one for each 8-bit character code.
    // The fixture's list owns it and TearDown frees it; the state merely points to it.
    DldbRecord *NewFont(int slot) {
        DldbRecord *f = dldb_create_file(nullptr, DLDB_MAGIC_DB, 256);
        fonts.push_back(f);
        state->fonts[slot] = f;
        return f;
    }

    int32_t instance = -1;
    ZrClientRecord *client = nullptr;
    DlState *state = nullptr;
    DldbRecord *db = nullptr;
    std::vector<DldbRecord *> fonts;
};

// A line that shows whether execution reached a place: device units (100, y)-(200, y).
Longs Marker(int y) { return Line({{3277, y * 32768 / 1000 + 10}, {6554, y * 32768 / 1000 + 10}}); }
// Marker adds 10 to the stored y so that division does not leave it just short of the unit. For y
// = 10, 10 * 32768 / 1000 is 327, which maps to 9.98; 337 maps to 10.28 and is recorded as 10.
std::string MarkerCall(int y) { return "polyline 2: 100 " + std::to_string(y) + " 200 " + std::to_string(y); }

// The marker after the call shows that the caller resumes behind the CALL, and the single pair of
// phases shows that a called structure does not start or end a drawing phase of its own.
TEST_F(Interpreter, RunDrawsBetweenTheTwoPhasesAndEndsAtTheOutermostLevel) {
    Put(1, Marker(10) + Call(2) + Marker(30));
    Put(2, Marker(20));
    Run();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"phase 0", MarkerCall(10), MarkerCall(20), MarkerCall(30),
                                                 "phase 1"}));
    EXPECT_EQ(state->depth, 0);
    EXPECT_EQ(state->saved, nullptr);
    EXPECT_EQ(state->ip, nullptr) << "the last RET releases the structure";
}

// In each case a marker follows the instructions under test, so a drawn line means that execution
// went on and no line means that it returned. The comparison sets one of 0x10 (greater), 0x20
// (less) or 0x40 (equal), which the next RET or BRANCH tests with its mask.
TEST_F(Interpreter, ReturnAndBranchMasksFollowTheComparisonFlags) {
    // Word 0 is 5, binary 101. B16 ands it with its operand: 5 & 4 is 4 and counts as greater, 5 &
    // 2 is 0 and counts as equal.
    const int16_t table[] = {5, 0, 0};
    struct Case {
        const char *label;
        Longs body;
        bool drawn;
    } cases[] = {
        {"RET 0x10 after greater returns", Compare16(6, 0) + RetMask(0x10), false},
        {"RET 0x10 after equal goes on", Compare16(5, 0) + RetMask(0x10), true},
        {"RET 0x20 after less returns", Compare16(4, 0) + RetMask(0x20), false},
        {"RET 0x40 after equal returns", Compare16(5, 0) + RetMask(0x40), false},
        // The box inside the window clears the edge bits, so only the comparison
        // bit is left in the flags.
        {"RET -17 returns when only 0x10 is set",
         Bbox(3277, 6554, 3277, 6554) + Compare16(6, 0) + RetMask(-17), false},
        {"RET -17 goes on when 0x20 is set", Bbox(3277, 6554, 3277, 6554) + Compare16(4, 0) + RetMask(-17),
         true},
        {"RET -17 goes on while edge bits are set", Compare16(6, 0) + RetMask(-17), true},
        {"BRANCH count 1 offset 3 skips a one-longword RET", Branch(3) + Ret(), true},
        {"BRANCH count 1 offset 0 returns", Branch(0), false},
        {"BRANCH mask passing, offset 0 returns", Compare16(6, 0) + BranchMask(0x10, 0), false},
        {"BRANCH mask failing goes on", Compare16(5, 0) + BranchMask(0x10, 0), true},
        {"BRANCH mask passing jumps over a RET", Compare16(5, 0) + BranchMask(0x40, 4) + Ret(), true},
        {"B16 masks the table value", Longs{H(DL_COMPARE, DL_B16_TABLE, 1), Pair(0x4, 0)} + RetMask(0x10),
         false},
        {"B16 with no common bits is equal",
         Longs{H(DL_COMPARE, DL_B16_TABLE, 1), Pair(0x2, 0)} + RetMask(0x10), true},
        {"F32 compares a double of the table",
         Longs{H(DL_COMPARE, DL_F32_TABLE, 3)} + Doubles({2.5}) + Longs{1} + RetMask(0x20), false},
        {"A32 clears the comparison bits",
         Compare16(6, 0) + Longs{H(DL_COMPARE, DL_A32_TABLE, 1), 0} + RetMask(0x10), true},
    };
    // F32 reads the double that starts at 16-bit position 1: 3.0.
    int16_t withDouble[8] = {};
    double three = 3.0;
    // The double starts at an odd 16-bit word, which is allowed in the table but not a proper
    // address for a double, hence the copy by bytes. The case compares 2.5 with 3.0 and gets less.
    std::memcpy(withDouble + 1, &three, 8);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        g_calls.clear();
        Put(1, c.body + Marker(50));
        // The label chooses the table: a case with F32 in its name gets the one holding the
        // double. A new F32 case must keep that in its label or it will compare against the three
        // short words.
        bool f32 = std::string(c.label).find("F32") != std::string::npos;
        Run(DL_MODE_DRAW, nullptr, f32 ? withDouble : table, f32 ? 8 : 3);
        EXPECT_EQ(Only("polyline").size(), c.drawn ? 1u : 0u);
    }
}

// A call comes back to the instruction after it, while a jump does not: after Jump(2) the marker
// at 40 is never reached, and structure 2's closing RET ends the run at the outermost level.
// Structure 7 is an unused slot and 999 lies past the 64 slots; both act like an empty structure.
TEST_F(Interpreter, CallsReachTheirStructuresAndComeBack) {
    struct Case {
        const char *label;
        Longs one;
        std::vector<std::string> expected;
    } cases[] = {
        {"a missing structure returns at once", Call(7) + Marker(10), {MarkerCall(10)}},
        {"a call with a byte offset starts there",
         CallAt(2, 4 * 3) + Marker(40),
         {MarkerCall(30), MarkerCall(40)}},
        {"a jump goes on in the other structure at the same level",
         Jump(2) + Marker(40),
         {MarkerCall(20), MarkerCall(30)}},
        {"a structure number never loaded behaves as empty", Call(999) + Marker(10), {MarkerCall(10)}},
    };
    Put(2, Marker(20) + Marker(30));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        g_calls.clear();
        Put(1, c.one);
        Run();
        EXPECT_EQ(Only("polyline"), c.expected);
        EXPECT_EQ(state->depth, 0);
    }
}

// A point p of the called structure becomes 2 * p + 0.5 in the caller's units, then 100 times that
// plus 10 on the device: 0 gives 60 and 0.25 gives 110. After the return the same line lies at 10
// and 35 again, which shows that both matrix forms were put back.
TEST_F(Interpreter, CallScaledMapsThroughTheCallersMatrixAndIsUndoneOnReturn) {
    SetMatrix({100, 0, 0, 100, 10, 10});
    // Called (0, 0) and (0.25, 0) become the caller's (0.5, 0) and (1.0, 0).
    Put(2, Line({{0, 0}, {8192, 0}}));
    Put(1, CallScaled(2, 0.5, 0.0, 2.0) + Line({{0, 0}, {8192, 0}}));
    Run();
    EXPECT_EQ(Only("polyline"),
              (std::vector<std::string>{"polyline 2: 60 10 110 10", "polyline 2: 10 10 35 10"}));
    EXPECT_EQ(Only("transform").size(), 1u) << "the device hears of the scaled matrix, not of its undoing";
    EXPECT_EQ(state->matrix[0], 100.0);
    EXPECT_EQ(state->matrix[4], 10.0);
}

// At scale 100 the called marker starts at x = 0.1 * 100 = 10 window widths, about 10000 units, so
// none of it is inside the window. The caller's marker must still draw, and no failed-matrix flag
// may be left behind for later runs.
TEST_F(Interpreter, CallScaledTooLargeSkipsDrawingInsideOnly) {
    Put(2, Marker(20));
    Put(1, CallScaled(2, 0.0, 0.0, 100.0) + Marker(30));
    Run();
    EXPECT_EQ(Only("polyline"), (std::vector<std::string>{MarkerCall(30)}));
    EXPECT_FALSE(state->flags & DL_FLAG_FIXED_FAILED);
}

// STOP differs from RET in that no caller goes on: the markers at 15, 20 and 30 all stay undrawn.
// The saved levels are still unwound one by one, so the state ends on structure 1 with nothing
// saved.
TEST_F(Interpreter, StopInACalledStructureUnwindsEveryLevel) {
    Put(1, Call(2) + Marker(30));
    Put(2, Call(3) + Marker(20));
    Put(3, Marker(10) + Stop() + Marker(15));
    Run();
    EXPECT_EQ(Only("polyline"), (std::vector<std::string>{MarkerCall(10)}));
    EXPECT_EQ(state->depth, 0);
    EXPECT_EQ(state->saved, nullptr);
    EXPECT_EQ(state->structure, 1) << "the outermost state comes back";
    EXPECT_EQ(ReadLog(), "ZrDebug: *dl_display(STOP): stopping\r\n");
}

// Recursion has no end of its own here, so the depth limit must give one. With two calls in a
// structure the tree doubles at each level, so merely turning back at the deepest level would
// leave far too many calls to make.
TEST_F(Interpreter, SelfCallingStructuresStopAtTheDepthLimit) {
    struct Case {
        const char *label;
        Longs one, two;
    } cases[] = {
        {"calls itself", Marker(10) + Call(1), Ret()},
        {"calls itself twice", Call(1) + Call(1) + Marker(10), Ret()},
        {"through another", Call(2) + Marker(10), Call(1)},
        {"scaled, through another", CallScaled(2, 0.0, 0.0, 1.0), CallScaled(1, 0.0, 0.0, 1.0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::remove("ZRDEBUG.LOG");
        g_calls.clear();
        Put(1, c.one);
        Put(2, c.two);
        Run();
        EXPECT_EQ(state->depth, 0);
        EXPECT_EQ(state->saved, nullptr);
        std::string log = ReadLog();
        // Only the start of the line is matched, as the structure named after it differs from case
        // to case.
        EXPECT_NE(log.find("*dl_display(CALL): call depth 64 reached at structure"), std::string::npos)
            << log;
        EXPECT_EQ(g_calls.back(), "phase 1") << "the run ends normally";
    }
    // The interpreter is usable again afterwards.
    g_calls.clear();
    Put(1, Marker(10));
    Run();
    EXPECT_EQ(Only("polyline"), (std::vector<std::string>{MarkerCall(10)}));
}

// Structures 1 to 59 each call the next, which makes 59 saved levels, still under the limit of 64.
// Such a chain must run through without a line in the log.
TEST_F(Interpreter, DeepButFiniteCallChainsRunToTheEnd) {
    for (int i = 1; i < 60; ++i) Put(i, Call(i + 1));
    Put(60, Marker(10));
    Run();
    EXPECT_EQ(Only("polyline"), (std::vector<std::string>{MarkerCall(10)}));
    EXPECT_EQ(ReadLog(), "");
}

// Lines of the log that report damage met by the interpreter.
int DamageLines(const std::string &log) {
    // Counts the places where the log names *dl_display. The search resumes one character after
    // each match, so it cannot find the same one twice. A STOP is logged with the same start and
    // would be counted as well.
    int n = 0;
    for (size_t at = log.find("*dl_display"); at != std::string::npos; at = log.find("*dl_display", at + 1)) ++n;
    return n;
}

// Damage is contained in the structure that has it: the structure is returned from, and the marker
// at 30 shows that the caller carries on. The last field tells damage (one line in the log) from
// oddities that are taken silently, such as a call to a place past the structure's end.
TEST_F(Interpreter, DamagedControlFlowEndsOnlyTheDamagedStructure) {
    // Structure 2 is called between two markers; whatever it does wrong, the caller
    // goes on after the call, and the damage is logged once.
    const Longs noOp{H(0, DL_CALL_OFFSET, 0)};
    // Targets count from the BRANCH header. Branch(2) lands on the closing RET at longword 2 and
    // is valid; Branch(3) is one past it and is logged. In the swallowing case the LINE claims one
    // point that is not there, so its operand would be the closing RET and nothing would end the
    // structure.
    struct Case {
        const char *label;
        Longs two;
        std::vector<std::string> drawn;
        int logged;
    } cases[] = {
        {"BRANCH far past the end", Branch(0x00100000) + Marker(20), {MarkerCall(10), MarkerCall(30)}, 1},
        {"BRANCH before the start", Marker(20) + Branch(-100), {MarkerCall(10), MarkerCall(20), MarkerCall(30)},
         1},
        {"BRANCH onto the closing RET", Branch(2), {MarkerCall(10), MarkerCall(30)}, 0},
        {"BRANCH one past the closing RET", Branch(3), {MarkerCall(10), MarkerCall(30)}, 1},
        {"BRANCH with a mask that fails stays put", BranchMask(0x10, 0x00100000) + Marker(20),
         {MarkerCall(10), MarkerCall(20), MarkerCall(30)}, 0},
        {"a count past the end", Marker(20) + Longs{H(DL_LINE, 0, 40), Pair(0, 0)},
         {MarkerCall(10), MarkerCall(20), MarkerCall(30)}, 1},
        {"a count that swallows the closing RET", Marker(20) + Longs{H(DL_LINE, 0, 1)},
         {MarkerCall(10), MarkerCall(20), MarkerCall(30)}, 1},
        {"a backward BRANCH onto a no-op", noOp + Branch(-1), {MarkerCall(10), MarkerCall(30)}, 1},
        {"a JUMP back to itself", noOp + Jump(2), {MarkerCall(10), MarkerCall(30)}, 1},
        {"a JUMP on to a later structure", Marker(20) + Jump(3),
         {MarkerCall(10), MarkerCall(20), MarkerCall(25), MarkerCall(30)}, 0},
        {"a CALL past the structure's end", CallAt(3, 4 * 100), {MarkerCall(10), MarkerCall(30)}, 0},
        {"a CALL into the middle of a longword", CallAt(3, 2), {MarkerCall(10), MarkerCall(30)}, 0},
    };
    // Structure 3 is the target of the later JUMP and CALL cases. Its marker at 25 is drawn by the
    // JUMP but by neither CALL, since offsets 400 and 2 are no place where an instruction can
    // start.
    Put(3, Marker(25));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::remove("ZRDEBUG.LOG");
        g_calls.clear();
        Put(1, Marker(10) + Call(2) + Marker(30));
        Put(2, c.two);
        Run();
        EXPECT_EQ(Only("polyline"), c.drawn);
        EXPECT_EQ(state->depth, 0);
        EXPECT_EQ(state->saved, nullptr);
        EXPECT_EQ(DamageLines(ReadLog()), c.logged) << ReadLog();
    }
}

TEST_F(Interpreter, ALoopThatDrawsIsCutAfterABudgetOfItsLength) {
    // A marker and a BRANCH back onto it: 5 longwords, so at most 8 x 6
    // instructions, that is 24 times round, before the structure is returned from.
    Put(2, Marker(20) + Branch(-3));
    Put(1, Call(2) + Marker(30));
    Run();
    const std::vector<std::string> lines = Only("polyline");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), MarkerCall(30)) << "the caller goes on";
    // One line is taken off for the caller's marker. Each round costs two instructions, the LINE
    // and the BRANCH, so the budget of 8 * 6 = 48 gives 24 lines.
    EXPECT_EQ(lines.size() - 1, size_t(DL_STEPS_PER_LONGWORD * 6 / 2));
    EXPECT_EQ(DamageLines(ReadLog()), 1);
}

TEST_F(Interpreter, LoopsInsideLoopsStopTheWholeRun) {
    // Each structure calls the next and branches back to the call; the deepest
    // loops on a no-op. Every level is cut by its own budget, but the levels
    // multiply to far more than a run may take: the run stops at its limit with
    // one line for it.
    const int levels = 7;
    // The CALL takes longwords 0 and 1 and the BRANCH header is at 2, so -2 leads back to the
    // CALL. In the deepest structure the no-op is one longword, so -1 does the same.
    for (int i = 1; i < levels; ++i) Put(i, Call(i + 1) + Branch(-2));
    Put(levels, Longs{H(0, DL_CALL_OFFSET, 0)} + Branch(-1));
    Run();
    EXPECT_EQ(state->depth, 0);
    EXPECT_EQ(state->saved, nullptr);
    EXPECT_EQ(g_calls.back(), "phase 1");
    const std::string log = ReadLog();
    // Many structures use up their budgets in this run, but just the first is logged. Without that
    // restraint the log would grow with the number of cuts.
    EXPECT_EQ(DamageLines(log), 2) << "the first structure cut and the run's end";
    EXPECT_NE(log.find("*dl_display: run stopped after " + std::to_string(DL_RUN_STEPS) + " instructions"),
              std::string::npos)
        << log;
    // The next run starts with full budgets.
    std::remove("ZRDEBUG.LOG");
    g_calls.clear();
    Put(1, Marker(10));
    Run();
    EXPECT_EQ(Only("polyline"), (std::vector<std::string>{MarkerCall(10)}));
    EXPECT_EQ(ReadLog(), "");
}

// A comparison outside the given words must neither read them nor set a result. The flags then
// hold no comparison bit, the RET with mask 0x10 does not return, the marker is drawn and one line
// is logged.
TEST_F(Interpreter, ComparisonsReadOnlyTheClassWordsTheyAreGiven) {
    // Four class words; the double of F32 takes four words from its index on.
    int16_t words[4];
    const double half = 0.5;
    std::memcpy(words, &half, sizeof half);
    // On a little-endian machine this is the top word of 0.5, 0x3FE0 or 16352, so last + 1 still
    // fits 16 signed bits and compares as greater.
    const int last = words[3];
    // F32 needs index + 4 to stay within the four words, so index 0 is the only valid one. The
    // bound must not wrap: 0xFFFFFFFF + 4 is 3 in 32 bits and would look like a valid end.
    struct Case {
        const char *label;
        Longs compare;
        bool compared;
    } cases[] = {
        {"A16 of the last word", Longs{H(DL_COMPARE, DL_A16_TABLE, 1), Pair(last + 1, 3)}, true},
        {"A16 one past the words", Longs{H(DL_COMPARE, DL_A16_TABLE, 1), Pair(last + 1, 4)}, false},
        {"B16 of word 0xFFFF", Longs{H(DL_COMPARE, DL_B16_TABLE, 1), Pair(-1, 0xFFFF)}, false},
        {"F32 of the only double", Longs{H(DL_COMPARE, DL_F32_TABLE, 3)} + Doubles({1.0}) + Longs{0}, true},
        {"F32 one word on", Longs{H(DL_COMPARE, DL_F32_TABLE, 3)} + Doubles({1.0}) + Longs{1}, false},
        {"F32 of word 0x20000000", Longs{H(DL_COMPARE, DL_F32_TABLE, 3)} + Doubles({1.0}) + Longs{0x20000000},
         false},
        {"F32 of word 0xFFFFFFFF", Longs{H(DL_COMPARE, DL_F32_TABLE, 3)} + Doubles({1.0}) + Longs{0xFFFFFFFF},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::remove("ZRDEBUG.LOG");
        g_calls.clear();
        // A comparison made says "greater" and returns before the marker.
        Put(1, c.compare + RetMask(0x10) + Marker(50));
        Run(DL_MODE_DRAW, nullptr, words, 4);
        EXPECT_EQ(Only("polyline").empty(), c.compared);
        EXPECT_EQ(DamageLines(ReadLog()), c.compared ? 0 : 1) << ReadLog();
    }
}

// A feature is drawn when its name set shares a bit with nameShown and none with nameHidden. With
// 4 hidden, the set 3 is drawn, while 4 and 0xFFFFFFFF are not. A set of 0 shares no bit with
// anything, so it stays hidden even in a fresh state.
TEST_F(Interpreter, AFreshStateShowsEveryNameSetAndACallersMaskHides) {
    dl_reset_state(state, 0);
    EXPECT_EQ(state->nameShown, 0xFFFFFFFFu);
    EXPECT_EQ(state->nameHidden, 0u);
    // The reset also covers what the fixture prepared, so the matrix and window are set again
    // before the cases draw.
    SetMatrix({1000, 0, 0, 1000, 0, 0});
    const int16_t window[4] = {0, 999, 0, 999};
    dl_set_window(state, window);
    struct Case {
        uint32_t bits, hidden;
        bool drawn;
    } cases[] = {
        {0xFFFFFFFF, 0, true}, {1, 0, true},          {0x80000000, 0, true}, {0, 0, false},
        {0xFFFFFFFF, 4, false}, {3, 4, true},         {4, 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.bits << " hidden " << c.hidden);
        g_calls.clear();
        state->nameHidden = c.hidden;
        // The BRANCH a feature starts with returns while the name set hides it.
        Put(1, Longs{H(DL_NAMESET, DL_NS_LOAD, 1), c.bits} + BranchMask(0x8081, 0) + Marker(50));
        Run();
        EXPECT_EQ(Only("polyline").size(), c.drawn ? 1u : 0u);
    }
}

// The text starts at 100 200 and a character is 8 wide by default. Style 1 moves it left by its
// whole length, 3 * 8 = 24, to 76. Style 2 moves it by half the characters, rounded down to whole
// ones, so three characters move by 8 and not 12. Style 5 places it like 1.
TEST_F(Interpreter, TextAlignmentMovesTheStartLeft) {
    NewFont(2);
    g_deviceText = 1;  // the device draws font 2 itself
    struct Case {
        int align;
        const char *expected;
    } cases[] = {
        {0, "text font 2 at 100 200: 65 66 67"},
        {2, "text font 2 at 92 200: 65 66 67"},  // 3 / 2 = 1 character of 8
        {1, "text font 2 at 76 200: 65 66 67"},
        {5, "text font 2 at 76 200: 65 66 67"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.align);
        g_calls.clear();
        Put(1, Attr(DL_TEXT_ATTR, DL_STYLE, c.align) + Text(DL_TEXT, 2, 3277, 6554, "ABC"));
        Run();
        EXPECT_EQ(Only("text"), (std::vector<std::string>{c.expected}));
    }
}

// Text needs a colour, a font and some part inside the window. At x = -200 it starts at about -6
// and its two characters are 16 wide, so it reaches into the window; at -3277 it runs from -100 to
// -84 and is skipped.
TEST_F(Interpreter, TextIsSkippedWithoutColourFontOrPlace) {
    NewFont(2);
    g_deviceText = 1;
    struct Case {
        const char *label;
        Longs body;
        size_t texts;
    } cases[] = {
        {"drawn", Text(DL_TEXT, 2, 3277, 6554, "AB"), 1},
        {"colour -1", Attr(DL_TEXT_ATTR, DL_FG_COLOR, -1) + Text(DL_TEXT, 2, 3277, 6554, "AB"), 0},
        {"no font data base", Text(DL_TEXT, 3, 3277, 6554, "AB"), 0},
        {"font number past the table", Text(DL_TEXT, 40, 3277, 6554, "AB"), 0},
        {"below the window", Text(DL_TEXT, 2, 3277, -6554, "AB"), 0},
        {"left of the window but reaching into it", Text(DL_TEXT, 2, -200, 6554, "AB"), 1},
        {"left of the window and too short", Text(DL_TEXT, 2, -3277, 6554, "AB"), 0},
        {"hidden by the name set (in no set)",
         Longs{H(DL_NAMESET, DL_NS_LOAD, 1), 0} + Text(DL_TEXT, 2, 3277, 6554, "AB"), 0},
        {"in a name set, shown by a fresh state",
         Longs{H(DL_NAMESET, DL_NS_LOAD, 1), 1} + Text(DL_TEXT, 2, 3277, 6554, "AB"), 1},
        {"PDC_TEXT at the origin", Text(DL_PDC_TEXT, 2, 5, 6, "AB"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        g_calls.clear();
        // The state keeps its attributes between runs, so the colour of -1 set by one case would
        // silence the text of those after it.
        state->textFg = 1;
        Put(1, c.body);
        Run();
        EXPECT_EQ(Only("text").size(), c.texts);
    }
}

// PDC_TEXT coordinates are device units added to the origin, 40 + 5 and 50 + 6. The matrix plays
// no part: scaled by 1000 / 32768, a 5 would vanish.
TEST_F(Interpreter, PdcTextIsPlacedFromTheOrigin) {
    NewFont(2);
    g_deviceText = 1;
    state->originX = 40;
    state->originY = 50;
    Put(1, Text(DL_PDC_TEXT, 2, 5, 6, "XY"));
    Run();
    EXPECT_EQ(Only("text"), (std::vector<std::string>{"text font 2 at 45 56: 88 89"}));
}

// The device is offered the whole text first and answers 0. The engine then runs the structure
// whose number is the character code, once for each character, moving the origin by the width of
// 10. Lines inside a glyph are recorded relative to that origin, so both start at x 0.
TEST_F(Interpreter, GlyphsAreDrawnOneByOneWhenTheDeviceDeclines) {
    DldbRecord *font = NewFont(1);
    g_fontWidth = 10;
    // Glyph structures draw in the glyph colour at a place the test can see.
    Put('A', Line({{0, 0}, {3277, 0}}), font);
    Put('B', Line({{0, 3277}, {3277, 3277}}), font);
    Put(1, Attr(DL_TEXT_ATTR, DL_FG_COLOR, 7) + Text(DL_TEXT, 1, 3277, 6554, "AB") + Marker(50));
    Run();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"phase 0", "text font 1 at 100 200: 65 66",
                                                 "transform origin 100 200", "polyline 2: 0 0 100 0",
                                                 "transform origin 110 200", "polyline 2: 0 100 100 100",
                                                 "transform origin 0 0", MarkerCall(50), "phase 1"}))
        << "each glyph is announced with its origin; the state's transform comes back at the end";
}

// Font 0 never goes to the device as text; its glyphs are placed through the text matrix, and the
// lines come out at their final positions. A glyph's line of 16384 is half a unit, 0.5 * 100 = 50
// wide, and the advance is 50 too, so the two lines meet.
TEST_F(Interpreter, FontZeroGlyphsFollowTheTextMatrix) {
    DldbRecord *font = NewFont(0);
    Put('A', Line({{0, 0}, {16384, 0}}), font);
    state->textScale = 900.0;
    // Text matrix: the state's matrix o (0.1, 0, 0, 0.125), moved to (2000, 2000):
    // a = 100, d = 125, both rows with shift 18.
    Longs path = Longs{H(DL_TEXT_ATTR, DL_TEXT_SCALED_PATH, 4)} + Doubles({0.1, 0.0});
    struct Case {
        double offsetX;
        int align;
        std::vector<std::string> expected;
    } cases[] = {
        // Glyphs start at the text position (100, 200); each next glyph moves by
        // a * 2^14 in fixed point, half a glyph of 100 units.
        {0.0, 0, {"polyline 2: 100 200 150 200", "polyline 2: 150 200 200 200"}},
        // The glyph origin offset goes through the text matrix: 0.5 * 100.
        {0.5, 0, {"polyline 2: 150 200 200 200", "polyline 2: 200 200 250 200"}},
        // Centred, the text moves back by half of the second glyph's advance of 50;
        // aligned right, by all of it.
        {0.0, 2, {"polyline 2: 75 200 125 200", "polyline 2: 125 200 175 200"}},
        {0.0, 1, {"polyline 2: 50 200 100 200", "polyline 2: 100 200 150 200"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.offsetX << " align " << c.align);
        g_calls.clear();
        state->glyphOffsetX = c.offsetX;
        Put(1, path + Attr(DL_TEXT_ATTR, DL_STYLE, c.align) + Text(DL_TEXT, 0, 3277, 6554, "AA"));
        Run();
        // The form holds a * 2^shift / 2^15. The move to 2000 is the largest value in the row and
        // lies below 2^11, which gives a shift of 29 - 11 = 18 and 100 * 2^18 / 2^15 = 800. An
        // advance is then 800 * 2^14 / 2^18 = 50 units.
        EXPECT_EQ(state->textFixed.a, 800);
        EXPECT_EQ(state->textFixed.shiftX, 18);
        EXPECT_EQ(Only("polyline"), c.expected);
    }
    // Without a text scale font 0 draws nothing.
    g_calls.clear();
    // Structure 1 is left as the last case stored it, so the missing scale is the one difference
    // from a run that draws.
    state->textScale = 0.0;
    Run();
    EXPECT_TRUE(Only("polyline").empty());
    EXPECT_TRUE(Only("text").empty());
}

// There is one glyph state, not a stack of them. Text met while a glyph is running would overwrite
// the outer text's position and font, so it is skipped while the rest of the glyph, here its line,
// is still drawn for both characters.
TEST_F(Interpreter, TextInsideAGlyphIsSkipped) {
    DldbRecord *font = NewFont(1);
    // Font 2 exists, so the inner "Z" is not skipped merely for want of a font.
    NewFont(2);
    g_fontWidth = 10;
    // Glyph 'A' itself holds text: drawing it must not re-enter the glyph state.
    Put('A', Text(DL_TEXT, 1, 0, 0, "AA") + Text(DL_TEXT, 2, 0, 0, "Z") + Line({{0, 0}, {3277, 0}}), font);
    Put(1, Text(DL_TEXT, 1, 3277, 6554, "AA") + Marker(50));
    Run();
    EXPECT_EQ(Only("text"), (std::vector<std::string>{"text font 1 at 100 200: 65 65"}))
        << "only the outer text reaches the device";
    EXPECT_EQ(Only("polyline"),
              (std::vector<std::string>{"polyline 2: 0 0 100 0", "polyline 2: 0 0 100 0", MarkerCall(50)}));
    // The glyph state is free again: the next text draws.
    g_calls.clear();
    Run();
    EXPECT_EQ(Only("text").size(), 1u);
}

// The first line runs from -100 to 100 at y 100 and so crosses into the window, which is a hit.
// The pick stops there, inside structure 2, with the caller still saved: the levels tell where the
// hit was found, and the caller of dl_pick_run has to reset the state or go on with the pick.
TEST_F(Interpreter, PickRunStopsAtTheFirstHitAndKeepsItsLevels) {
    Put(1, Call(2) + Marker(30));
    Put(2, Line({{-3277, 3277}, {3277, 3277}}) + Marker(20));
    StartPick();
    EXPECT_EQ(dl_pick_run(state, nullptr), 1);
    EXPECT_TRUE(g_calls.empty()) << "nothing is drawn and no phase is announced";
    EXPECT_EQ(state->depth, 1) << "a hit leaves the saved levels";
    dl_reset_state(state, 0);
    EXPECT_EQ(state->depth, 0);
    EXPECT_EQ(state->saved, nullptr);

    // The reset dropped the window and the rest of the set-up, so each part the second pick needs
    // is given again.
    state->window = client->window;
    SetMatrix({1000, 0, 0, 1000, 0, 0});
    const int16_t window[4] = {0, 999, 0, 999};
    dl_set_window(state, window);
    // From -200 to -100 at y -100 the line is wholly outside, so this pick runs to its end and
    // unwinds its levels by itself.
    Put(2, Line({{-6554, -3277}, {-3277, -3277}}));
    Put(1, Call(2));
    state->db = db;
    state->structure = 1;
    state->mode = DL_MODE_HIT;
    EXPECT_EQ(dl_pick_run(state, nullptr), 0);
    EXPECT_EQ(state->depth, 0);
}

TEST_F(Interpreter, APickThatKeepsComingBackToALoopEnds) {
    // Picking goes on after each hit; a loop round a line inside the window hits
    // each time round, until the structure's budget is used up: then the pick
    // comes back without a hit, and a pending skip is not taken for one.
    Put(1, Line({{-3277, 3277}, {3277, 3277}}) + Branch(-3));
    StartPick();
    int hits = 0;
    while (hits < 1000 && dl_pick_run(state, nullptr)) ++hits;
    EXPECT_GT(hits, 1);
    // The structure has five longwords and a closing RET, so its budget is 8 * 6 = 48 instructions
    // and there can be no more hits than that. The limit of 1000 in the loop above is there just
    // to end the test if the budget fails.
    EXPECT_LE(hits, DL_STEPS_PER_LONGWORD * 6);
    EXPECT_EQ(dl_pick_run(state, nullptr), 0) << "and it stays ended";
    EXPECT_EQ(DamageLines(ReadLog()), 1);
}

// While the callback runs, ip still points at the user instruction, which is how the hook reads
// its code. It also gets the callback's own number, 42.
TEST_F(Interpreter, UserInstructionsWindowAndImage) {
    struct Hook {
        static void User(DlState *s, int32_t user) {
            g_calls.push_back("uda " + std::to_string(dl_code_of(s->ip)) + " user " + std::to_string(user));
        }
    };
    DlCallback callback = {42, Hook::User, nullptr};
    state->outX = 3;
    state->outY = -2;
    state->originX = 10;
    state->originY = 20;
    // The image is shown at the origin plus the out offset, 10 + 3 and 20 - 2. WINDOW takes a
    // corner and a size, each doubled on the way: x from 2 * 150 = 300 to 300 + 2 * 100 = 500, y
    // from 2 * 160 = 320 to 320 + 2 * 50 = 420.
    Put(1, Longs{H(DL_UDA, DL_UDA_VEND, 0)} + Longs{H(DL_IMAGE, DL_BY_PIXEL, 0)} +
               Longs{H(DL_WINDOW, 0, 2), Pair(150, 160), Pair(100, 50)} +
               Longs{H(DL_UDA, DL_UDA_FEATURE, 1), 9});
    Run(DL_MODE_DRAW, &callback);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"phase 0", "uda 14 user 42", "image at 13 18",
                                                 "uda 1 user 42", "phase 1"}));
    EXPECT_EQ(state->originX, 10) << "the origin comes back after the image";
    EXPECT_EQ(state->winXMin, 300);
    EXPECT_EQ(state->winXMax, 500);
    EXPECT_EQ(state->winYMin, 320);
    EXPECT_EQ(state->winYMax, 420);
}

// In resolved mode the caller has already chosen the colours, so colour attributes in the
// structure are passed over, while other attributes such as the line style still take effect. The
// second run shows that the same structure sets the colour in draw mode.
TEST_F(Interpreter, ResolvedModeKeepsTheColoursItWasGiven) {
    state->lineFg = 9;
    Put(1, Attr(DL_LINE_ATTR, DL_FG_COLOR, 4) + Attr(DL_LINE_ATTR, DL_STYLE, 3));
    Run(DL_MODE_RESOLVED);
    EXPECT_EQ(state->lineFg, 9);
    EXPECT_EQ(state->lineStyle, 3);
    Run(DL_MODE_DRAW);
    EXPECT_EQ(state->lineFg, 4);
}

TEST_F(Interpreter, RunKeepsAFailedMatrix) {
    // 3e8 is above the limit of 2^28 = 268435456. The conversion fails and leaves the fixed-point
    // form of the fixture's matrix in place, which would still draw the marker; the flag is what
    // holds drawing back, so a run must not clear it at its start.
    state->matrix[0] = 3e8;
    EXPECT_EQ(dl_matrix_to_fixed(state->matrix, &state->fixed), 0);
    state->flags |= DL_FLAG_FIXED_FAILED;
    Put(1, Marker(10));
    Run();
    EXPECT_TRUE(Only("polyline").empty()) << "the old fixed-point matrix must not be drawn with";
}

// a, b and e form the x row and c, d and f the y row, each with its own shift. If the row's
// largest value is below 2^n, the shift is 29 - n; a to d are stored times 2^shift / 2^15 and e
// and f times 2^shift. For 1000, below 2^10, the shift is 19 and the stored value 1000 * 16 =
// 16000.
TEST(FixedPoint, ConversionLimitAndValues) {
    struct Case {
        const char *label;
        double m[6];
        int ok;
        DlFixedMatrix expected;
    } cases[] = {
        {"identity", {1, 0, 0, 1, 0, 0}, 1, {8192, 0, 0, 8192, 0, 0, 28, 28}},
        {"just below 16384", {16383.5, 0, 0, 1, 0, 0}, 1, {16383, 0, 0, 8192, 0, 0, 15, 28}},
        // Past 16384 pixels (a large canvas, a close view) the shift goes below 15;
        // a and b keep 14 bits of the row's largest value.
        {"a reaches 16384", {16384, 0, 0, 1, 0, 0}, 1, {8192, 0, 0, 8192, 0, 0, 14, 28}},
        {"e reaches 16384", {3, 0, 0, 1, 16384, 0}, 1, {1, 0, 0, 8192, 268435456, 0, 14, 28}},
        {"just below 2^28", {268435455.0, 0, 0, 1, 0, 0}, 1, {16383, 0, 0, 8192, 0, 0, 1, 28}},
        {"a reaches 2^28", {268435456.0, 0, 0, 1, 0, 0}, 0, {}},
        {"d reaches -2^28", {1, 0, 0, -268435456.0, 0, 0}, 0, {}},
        {"not finite", {1, 0, 0, 1, 0, INFINITY}, 0, {}},
        {"translation",
         {1000, 0, 0, -1000, 512.5, 100},
         1,
         {16000, 0, 0, -16000, 268697600, 52428800, 19, 19}},
        {"zero row", {0, 0, 0, 3, 0, 0}, 1, {0, 0, 0, 12288, 0, 0, 0, 27}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Starts with marks in the fields so that a failed conversion that wrote something would
        // show.
        DlFixedMatrix f = {1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(dl_matrix_to_fixed(c.m, &f), c.ok);
        if (!c.ok) {
            EXPECT_EQ(f.a, 1) << "a failed conversion leaves the form as it was";
            continue;
        }
        EXPECT_EQ(f.a, c.expected.a);
        EXPECT_EQ(f.b, c.expected.b);
        EXPECT_EQ(f.c, c.expected.c);
        EXPECT_EQ(f.d, c.expected.d);
        EXPECT_EQ(f.e, c.expected.e);
        EXPECT_EQ(f.f, c.expected.f);
        EXPECT_EQ(f.shiftX, c.expected.shiftX);
        EXPECT_EQ(f.shiftY, c.expected.shiftY);
    }
    // A stored point maps to half device units.
    double m[6] = {1000, 0, 0, 1000, 10, 20};
    DlFixedMatrix f;
    ASSERT_EQ(dl_matrix_to_fixed(m, &f), 1);
    // 16384 is half a unit, so x is 500 plus the offset of 10, and the result counts halves of a
    // device unit. Callers that want whole units have to halve it.
    EXPECT_EQ(dl_fixed_x(&f, 16384, 0), 1020);   // (500 + 10) * 2
    EXPECT_EQ(dl_fixed_y(&f, 0, -16384), -960);  // (-500 + 20) * 2
}

// The result applies the second matrix first: the shift by 5 and 7 is then scaled to 10 and 21. In
// the other order it would stay 5 and 7.
TEST(Matrices, MultiplyAppliesTheSecondFirstAndMayWriteOverAnInput) {
    double scale[6] = {2, 0, 0, 3, 0, 0}, shift[6] = {1, 0, 0, 1, 5, 7};
    double r[6];
    dl_matrix_multiply(scale, shift, r);  // shift, then scale
    EXPECT_EQ(std::vector<double>(r, r + 6), (std::vector<double>{2, 0, 0, 3, 10, 21}));
    double rot[6] = {0, -1, 1, 0, 0, 0};
    // Writes over its own input. The rotation sends (x, y) to (-y, x), so the offset 5, 7 becomes
    // -7, 5; storing results before both inputs were read would spoil the later terms.
    dl_matrix_multiply(rot, shift, shift);
    EXPECT_EQ(std::vector<double>(shift, shift + 6), (std::vector<double>{0, -1, 1, 0, -7, 5}));
    dl_matrix_multiply(scale, scale, scale);
    EXPECT_EQ(std::vector<double>(scale, scale + 6), (std::vector<double>{4, 0, 0, 9, 0, 0}));
}

// The matrix goes from overlay units to pixels: 0.5 * 1024 = 512 across, -512 down because device
// y grows downwards, and an offset of 512 for the centre.
TEST_F(Interpreter, OverlayMatrixComesFromTheClientsDevice) {
    // A client of the whole 1024-pixel square: origin at its centre, y up.
    const double overlay[6] = {0.5, 0, 0, 0.5, 0, 0};
    // A wrong number beforehand proves that the call itself sets the window from the client.
    state->window = -1;
    dl_set_overlay_matrix(state, client, overlay);
    EXPECT_EQ(state->window, client->window);
    EXPECT_EQ(std::vector<double>(state->matrix, state->matrix + 6),
              (std::vector<double>{512, 0, 0, -512, 512, 512}));
    EXPECT_EQ(state->textScale, 12.5 * 72);
    EXPECT_FALSE(state->modeFlags & DL_MODEFLAG_FLOAT);
    EXPECT_FALSE(state->flags & DL_FLAG_FIXED_FAILED);
    EXPECT_EQ(Only("transform").size(), 1u);
    // 1e6 * 1024 is beyond 2^28, so the fixed-point form cannot be made and the flag is set.
    // Setting a usable matrix afterwards has to clear it, or nothing would be drawn from then on.
    const double huge[6] = {1e6, 0, 0, 1e6, 0, 0};
    dl_set_overlay_matrix(state, client, huge);
    EXPECT_TRUE(state->flags & DL_FLAG_FIXED_FAILED);
    dl_set_overlay_matrix(state, client, overlay);
    EXPECT_FALSE(state->flags & DL_FLAG_FIXED_FAILED);
}

// A metric of 0 from the device means that it has no answer. Font 2 then gets the defaults 8, 14
// and 10, while font 1 has no default width and stays at 0. An extent is the character count times
// the width, 5 * 6 = 30 and by default 5 * 8 = 40; the height stays 14, as the device never
// answers metric 2.
TEST_F(Interpreter, TextMetricsFallBackToTheEngineDefaults) {
    EXPECT_EQ(dl_text_metric(state, 2, 1), 8);
    EXPECT_EQ(dl_text_metric(state, 2, 2), 14);
    EXPECT_EQ(dl_text_metric(state, 2, 3), 10);
    EXPECT_EQ(dl_text_metric(state, 1, 1), 0);
    g_fontWidth = 6;
    EXPECT_EQ(dl_text_metric(state, 1, 1), 6);
    int32_t w = -1, h = -1;
    dl_text_extent(state, 2, "hello", &w, &h);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 14);
    g_fontWidth = 0;
    dl_text_extent(state, 2, "hello", &w, &h);
    EXPECT_EQ(w, 40);
}

// ---- Trace ---------------------------------------------------------------------

std::string TraceLine(const void *address, long structure, unsigned long offset, unsigned cls, unsigned code,
                      unsigned count, const char *className, const char *codeName) {
    char line[300];
    // Has to match the engine's line to the byte, including the space before \r\n. The count is
    // printed twice, in hex and in decimal, and the address is narrowed to unsigned long as the
    // %lx format requires.
    std::snprintf(line, sizeof line, "ZrDebug: FETCH : %8lx(%2ld %4lx): %2x %2x %4x(%d) %s %s \r\n",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)), structure, offset, cls,
                  code, count, static_cast<int>(count), className, codeName);
    return line;
}

TEST_F(Interpreter, TraceOfAStopAloneIsOneFetchAndTheStopLine) {
    zr_trace_flag = 1;
    Put(1, Stop());
    // Loaded and released at once, merely to learn the address that the trace will print. The test
    // relies on the run finding the structure at the same address.
    const uint8_t *base = dldb_load_structure(db, 1, 0);
    dldb_release_structure(db, 1);
    Run();
    EXPECT_EQ(ReadLog(),
              TraceLine(base, 1, 0, 0, 0, 0, "CONTROL", "STOP") + "ZrDebug: *dl_display(STOP): stopping\r\n");
}

TEST_F(Interpreter, TraceNamesEveryClassAndCode) {
    zr_trace_flag = 1;
    NewFont(2);
    g_deviceText = 1;
    Longs body = Attr(DL_LINE_ATTR, DL_FG_COLOR, 1) + Attr(DL_TEXT_ATTR, DL_TEXT_SIZE, 3) +
                 Attr(DL_FILL_ATTR, DL_STYLE, 0) + Longs{H(DL_UDA, DL_UDA_VEND, 0)} + Longs{H(DL_UDA, 3, 0)} +
                 Longs{H(DL_NAMESET, DL_NS_MASK_LOAD2, 0)} + Longs{H(DL_COMPARE, DL_F32_TABLE, 0)} +
                 Longs{H(DL_COMPARE, 4, 0)} + Bbox(0, 1, 0, 1) + Longs{H(DL_IMAGE, DL_BY_PLANE_MASKED, 0)} +
                 Longs{H(DL_LINE, 0, 0)} + Text(DL_TEXT, 2, 0, 0, "A") +
                 Longs{H(DL_FILL, DL_POLYGON_SET, 0)} + Text(DL_PDC_TEXT, 2, 0, 0, "A") + Longs{H(99, 7, 0)} +
                 Attr(DL_LINE_ATTR, 5, 0) + Longs{H(0, DL_TAG, 0)} + Longs{H(0, DL_CALL_NOSAVE, 0)} +
                 Longs{H(0, 9, 0)};
    Put(1, body);
    const uint8_t *base = dldb_load_structure(db, 1, 0);
    dldb_release_structure(db, 1);
    Run();
    struct Name {
        const char *cls, *code;
    } names[] = {{"LINE_ATTR", "FG_COLOR"},
                 {"TEXT_ATTR", "TEXT_SIZE"},
                 {"FILL_ATTR", "STYLE"},
                 {"UDA", "VEND"},
                 {"UDA", ""},
                 {"NAMESET", "NS_MASK_LOAD"},
                 {"COMPARE", "F32_TABLE"},
                 {"COMPARE", "???"},
                 {"BOUNDING_BOX", ""},
                 {"IMAGE", "BY_PLANE_MASKED"},
                 {"LINE", "POLY_LINE"},
                 {"TEXT", ""},
                 {"FILL", "POLYGON_SET"},
                 {"PDC_TEXT", ""},
                 {"???", ""},
                 {"LINE_ATTR", "???"},
                 {"CONTROL", "TAG"},
                 {"CONTROL", "CALL_NOSAVE"},
                 {"CONTROL", "???"},
                 {"CONTROL", "RET"}};
    std::string expected;
    size_t at = 0;
    Longs all = body + Ret();
    for (const Name &n : names) {
        uint32_t h = all[at];
        // Rebuilds the line from the header itself: class, code and count are unpacked from its
        // bytes, and the offset is four bytes for each longword passed.
        expected += TraceLine(base + 4 * at, 1, 4 * at, h & 0xFF, (h >> 8) & 0xFF, h >> 16, n.cls, n.code);
        at += (h >> 16) + 1;
    }
    // Fails when the table and the body have drifted apart, before the long comparison of the log
    // would give a confusing difference.
    ASSERT_EQ(at, all.size());
    EXPECT_EQ(ReadLog(), expected);
}

TEST_F(Interpreter, TraceFollowsCallsAndRefetchesTheCallOnReturn) {
    zr_trace_flag = 1;
    Put(1, Call(2));
    Put(2, Ret());
    const uint8_t *one = dldb_load_structure(db, 1, 0);
    dldb_release_structure(db, 1);
    const uint8_t *two = dldb_load_structure(db, 2, 0);
    dldb_release_structure(db, 2);
    Run();
    // On return the engine reads the CALL again to learn its length and so find the next
    // instruction; the trace shows that second fetch. The CALL takes two longwords, so the closing
    // RET follows at byte 8.
    EXPECT_EQ(ReadLog(), TraceLine(one, 1, 0, 0, 2, 1, "CONTROL", "CALL") +
                             TraceLine(two, 2, 0, 0, 3, 0, "CONTROL", "RET") +
                             TraceLine(one, 1, 0, 0, 2, 1, "CONTROL", "CALL") +
                             TraceLine(one + 8, 1, 8, 0, 3, 0, "CONTROL", "RET"));
}

// The trace goes through the debug log, so with zr_debug_flag off it writes nothing even when its
// own flag is on. Drawing does not depend on either flag.
TEST_F(Interpreter, TraceNeedsTheDebugLogToo) {
    zr_trace_flag = 1;
    zr_debug_flag = 0;
    Put(1, Marker(10));
    Run();
    EXPECT_EQ(ReadLog(), "");
    EXPECT_EQ(Only("polyline").size(), 1u);
}

}  // namespace dlrun_test
