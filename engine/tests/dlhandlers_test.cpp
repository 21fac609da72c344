// Instruction handlers on a recording device: lines and fills against the reference
// model in fixtures/dlref.py (fixed-point rule, clipping, batches, non-zero winding),
// attributes, name sets, bounding boxes, devices that take whole paths, the
// polyline hook.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dlist/dldb.h"
#include "engine/dlist/dlrun.h"
#include "engine/tests/recdevice.h"

namespace dlhandlers_test {

// ---- Recording device (text, metric and phase slots; geometry in recdevice.h) ----

int RecDrawText(DlState *, int32_t, const uint16_t *, int32_t) { return 1; }
int RecTextMetric(DlState *, int32_t, int32_t) { return 0; }
void RecDrawPhase(DlState *, int32_t) {}
void RecSetTransform(DlState *) {}

// Starts from a copy of the windowless device, so slots not replaced here, such as initialize,
// keep its behaviour. Replacing the geometry slots makes drawing show up as text lines in g_calls,
// which the tests compare.
ZrDeviceOps MakeRecordingOps() {
    ZrDeviceOps ops = zr_windowless_ops;
    ops.drawPolyline = RecPolyline;
    ops.fillBox = RecFillBox;
    ops.fillPolygon = RecFillPolygon;
    ops.drawText = RecDrawText;
    ops.textMetric = RecTextMetric;
    ops.drawPhase = RecDrawPhase;
    ops.setTransform = RecSetTransform;
    return ops;
}
const ZrDeviceOps g_recordingOps = MakeRecordingOps();

// The same device, taking whole paths (device flag bit 0).
int WholePathInitialize(int32_t instance, int32_t mode, int32_t flag) {
    // The windowless initializer has to succeed first, because the flag is set in the instance's
    // data; on failure the zero goes back to the caller and no flag is touched.
    if (!zr_windowless_ops.initialize(instance, mode, flag)) return 0;
    zr_instances[instance].data->flags |= ZR_DEVFLAG_WHOLE_PATHS;
    return 1;
}
ZrDeviceOps MakeWholePathOps() {
    ZrDeviceOps ops = MakeRecordingOps();
    ops.initialize = WholePathInitialize;
    return ops;
}
const ZrDeviceOps g_wholePathOps = MakeWholePathOps();

// The same device, asking for fills as polygons in each drawing run as the display
// does.
void DeviceFillsPhase(DlState *s, int32_t phase) {
    // Phase 0 turns the request on and any other phase turns it off, so the flag holds for one
    // drawing run; the DeviceFills test checks that it is gone once Run returns.
    if (phase == 0)
        s->modeFlags |= DL_MODEFLAG_DEVICE_FILLS;
    else
        s->modeFlags &= ~static_cast<uint32_t>(DL_MODEFLAG_DEVICE_FILLS);
}
ZrDeviceOps MakeDeviceFillOps() {
    ZrDeviceOps ops = MakeRecordingOps();
    ops.drawPhase = DeviceFillsPhase;
    return ops;
}
const ZrDeviceOps g_deviceFillOps = MakeDeviceFillOps();

// ---- Instructions --------------------------------------------------------------

using Longs = std::vector<uint32_t>;
uint32_t H(int cls, int code, int count) { return dl_make_header(cls, code, count); }
// Packs a into the low half and b into the high half. The mask on a keeps the sign bits of a
// negative value out of b: Pair(-1, 2) is 0x0002FFFF. Bits of b above the sixteenth are shifted
// out.
uint32_t Pair(int a, int b) { return (uint32_t(a) & 0xFFFF) | (uint32_t(b) << 16); }
// Joins instruction lists into one structure, in order, so an attribute or box on the left is met
// before the drawing on the right. The left operand is taken by value, so the caller's list is
// unchanged.
Longs operator+(Longs a, const Longs &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The header count is the number of longwords that follow it; with one packed point per longword
// that equals the number of points.
Longs Line(std::initializer_list<std::pair<int, int>> points) {
    Longs l{H(DL_LINE, 0, int(points.size()))};
    for (auto p : points) l.push_back(Pair(p.first, p.second));
    return l;
}
Longs Polygon(std::initializer_list<std::pair<int, int>> points) {
    Longs l{H(DL_FILL, DL_POLYGON, int(points.size()))};
    for (auto p : points) l.push_back(Pair(p.first, p.second));
    return l;
}
// The two longwords hold ranges, not corners: first both x limits, then both y limits.
Longs Bbox(int x0, int x1, int y0, int y1) { return {H(DL_BOUNDING_BOX, 0, 2), Pair(x0, x1), Pair(y0, y1)}; }
// A negative value travels as its 32-bit pattern, so -3 is stored as 0xFFFFFFFD and is read back
// as -3 by the attribute tests.
Longs Attr(int cls, int code, int32_t v) { return {H(cls, code, 1), uint32_t(v)}; }
Longs NsLoad(uint32_t bits) { return {H(DL_NAMESET, DL_NS_LOAD, 1), bits}; }

// ---- Fixture -------------------------------------------------------------------

class Handlers : public ::testing::Test {
protected:
    // Builds the chain library, device class, device instance, client, state; each step needs the
    // result of the one before. It returns void because the ASSERT macros leave the function with
    // a plain return.
    void Open(const ZrDeviceOps *ops) {
        ASSERT_EQ(ZrInit(), 1);
        int cls = ZrRegisterDevClass(ops);
        ASSERT_GE(cls, 0);
        int32_t instance = ZrOpenDevice(cls, 0, 0);
        ASSERT_GE(instance, 0);
        client = _ZrCreateClientRect(instance, 0, 0, 1, 1);
        ASSERT_NE(client, nullptr);
        // The state is a member of the client record, so this pointer is good only as long as the
        // client exists and is not freed separately.
        state = &client->dstate;
        db = dldb_create_file(nullptr, DLDB_MAGIC_DB, 64);
        ASSERT_NE(db, nullptr);
        // A stored coordinate v lands near v * 1000 / 32768, so 3277 gives 100 and 6554 gives 200.
        // Many expected strings below rest on this default matrix and the window 0 to 999.
        SetMatrix({1000, 0, 0, 1000, 0, 0});
        SetWindow(0, 999, 0, 999);
        // The call list is a global shared by the tests, so leftovers from an earlier test, or
        // from opening the device, must go before anything is compared.
        g_calls.clear();
    }
    void SetUp() override { Open(&g_recordingOps); }
    // After a Run the state still refers to db, so it is reset before db is freed. ZrExit comes
    // last because the state lies within the client record.
    void TearDown() override {
        dl_reset_state(state, 0);
        dldb_free(db);
        ZrExit();
    }
    // Keeps the double matrix, its fixed-point form and the failure flag in step; writing the
    // matrix alone would leave the other two describing the old one. The list must hold no more
    // than six values, as the copy does not check.
    void SetMatrix(const std::vector<double> &m) {
        std::copy(m.begin(), m.end(), state->matrix);
        if (dl_matrix_to_fixed(state->matrix, &state->fixed))
            state->flags &= ~static_cast<uint32_t>(DL_FLAG_FIXED_FAILED);
        else
            state->flags |= DL_FLAG_FIXED_FAILED;
    }
    // The order is left, right, low y, high y, with both limits inside the window. Values are
    // narrowed to 16 bits, so they must lie within -32768 to 32767.
    void SetWindow(int x0, int x1, int y0, int y1) {
        const int16_t window[4] = {int16_t(x0), int16_t(x1), int16_t(y0), int16_t(y1)};
        dl_set_window(state, window);
    }
    // Replaces structure 1 with the given longwords and runs it from its start. Attributes,
    // matrix, window and mode flags set by a test beforehand stay in force, and g_calls is not
    // cleared, so a test that runs twice clears it itself.
    void Run(const Longs &longs, int32_t mode = DL_MODE_DRAW, DlCallback *callback = nullptr) {
        ASSERT_EQ(dldb_set_structure(db, 1, longs.data(), int32_t(longs.size())), 1);
        state->db = db;
        state->structure = 1;
        state->offset = 0;
        state->ip = nullptr;
        dl_run(state, mode, callback, nullptr, 0);
    }

    ZrClientRecord *client = nullptr;
    DlState *state = nullptr;
    // Owned by the fixture and freed in TearDown; each Run overwrites the same structure in it.
    DldbRecord *db = nullptr;
};

// ---- The reference cases -------------------------------------------------------

struct RefCase {
    std::string name;
    double matrix[6] = {};
    int window[4] = {};
    int offset[2] = {};
    uint32_t modeFlags = 0;
    int mode = 1;
    Longs longs;
    // One entry per device call, in drawing order and in the same text form as g_calls.
    std::vector<std::string> expected;
    // Stays -1 when the expected file has no hit line for the case; it is compared only for cases
    // run in hit mode.
    int hit = -1;
};

// With the variable unset the path is relative to the current directory, so the tests then have to
// be started from the source root.
std::string FixturePath(const char *name) {
    const char *root = std::getenv("NORVA_SOURCE_DIR");
    return std::string(root ? root : ".") + "/engine/tests/fixtures/" + name;
}

// Reads the inputs from one file and the results from another, and joins them by case name. A file
// that cannot be opened simply yields no lines, so missing inputs show up as an empty list, which
// the caller rejects.
std::vector<RefCase> ReadCases() {
    std::vector<RefCase> cases;
    std::ifstream in(FixturePath("dlref_cases.txt"));
    std::string line;
    RefCase c;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "case") {
            // Starting from a fresh record keeps a key that this case leaves out from inheriting
            // the previous case's value.
            c = RefCase();
            s >> c.name;
        } else if (key == "matrix") {
            // The doubles are written as the hex digits of their bit patterns, so no decimal
            // rounding creeps in between the model and the test: 3ff0000000000000 is exactly 1.0.
            for (double &v : c.matrix) {
                std::string hex;
                s >> hex;
                uint64_t bits = std::strtoull(hex.c_str(), nullptr, 16);
                std::memcpy(&v, &bits, sizeof v);
            }
        } else if (key == "window") {
            s >> c.window[0] >> c.window[1] >> c.window[2] >> c.window[3];
        } else if (key == "offset") {
            s >> c.offset[0] >> c.offset[1];
        } else if (key == "modeflags") {
            s >> c.modeFlags;
        } else if (key == "mode") {
            s >> c.mode;
        } else if (key == "longs") {
            size_t n;
            s >> n;
            // The longwords follow on lines of their own, and n counts words, not lines. The size
            // is tested before getline, so once n words are in, the next keyword line is left for
            // the outer loop.
            while (c.longs.size() < n && std::getline(in, line)) {
                std::istringstream words(line);
                std::string word;
                while (words >> word) c.longs.push_back(uint32_t(std::strtoul(word.c_str(), nullptr, 16)));
            }
        } else if (key == "end") {
            // A case is stored only when its end line is reached; one cut off by the end of the
            // file is dropped.
            cases.push_back(c);
        }
    }
    std::ifstream out(FixturePath("dlref_expected.txt"));
    std::map<std::string, RefCase *> byName;
    // The map holds pointers into the vector, so it is built after the last push_back; later
    // growth could move the elements and leave the pointers dangling. If a name occurs twice, the
    // last case gets the results.
    for (RefCase &r : cases) byName[r.name] = &r;
    RefCase *current = nullptr;
    while (std::getline(out, line)) {
        if (line.compare(0, 5, "case ") == 0) {
            // Looking up with count first avoids adding an empty entry for an unknown name. Such a
            // name fails the test, and the null pointer makes the lines under it be passed over
            // until the next case line.
            current = byName.count(line.substr(5)) ? byName[line.substr(5)] : nullptr;
            EXPECT_NE(current, nullptr) << line;
        } else if (line == "end" || line.empty() || line[0] == '#') {
            continue;
        } else if (current && line.compare(0, 4, "hit ") == 0) {
            // The hit result is no device call, so it is kept apart from the expected lines;
            // otherwise it would be compared with g_calls.
            current->hit = std::atoi(line.c_str() + 4);
        } else if (current) {
            current->expected.push_back(line);
        }
    }
    return cases;
}

TEST_F(Handlers, LinesAndFillsEqualTheReferenceModel) {
    std::vector<RefCase> cases = ReadCases();
    // Without this check an empty list would skip the loop and leave the model comparison
    // untested.
    ASSERT_GE(cases.size(), 30u) << "fixtures/dlref_cases.txt missing or short";
    int seen250 = 0, seenHole = 0;
    for (const RefCase &c : cases) {
        SCOPED_TRACE(c.name);
        // One state serves all cases, so it is reset first and the case's matrix, window, offset
        // and flags are set afterwards; in the other order the reset could undo them.
        dl_reset_state(state, 0);
        state->window = client->window;
        SetMatrix(std::vector<double>(c.matrix, c.matrix + 6));
        SetWindow(c.window[0], c.window[1], c.window[2], c.window[3]);
        state->outX = int16_t(c.offset[0]);
        state->outY = int16_t(c.offset[1]);
        state->modeFlags = c.modeFlags;
        g_calls.clear();
        Run(c.longs, c.mode);
        EXPECT_EQ(g_calls, c.expected);
        if (c.mode == DL_MODE_HIT) {
            EXPECT_EQ(state->hit, c.hit);
        }
        if (c.name == "line_250_points") {
            ++seen250;
            // The batches add up to 252 for 250 points because the second and third begin with the
            // last point of the one before, which keeps the line joined: 100 + 99 + 51 new points.
            // ASSERT is used since the entries are indexed next.
            ASSERT_EQ(g_calls.size(), 3u);
            EXPECT_EQ(g_calls[0].substr(0, 13), "polyline 100:");
            EXPECT_EQ(g_calls[1].substr(0, 13), "polyline 100:");
            EXPECT_EQ(g_calls[2].substr(0, 12), "polyline 52:");
        }
        if (c.name == "fill_hole") {
            ++seenHole;
            // The inner square (device 200..299) stays empty on its rows.
            EXPECT_EQ(g_calls, (std::vector<std::string>{"box 100 100 499 199", "box 100 200 199 298",
                                                         "box 299 200 499 298", "box 100 299 499 499"}));
        }
    }
    // If a fixture case were renamed, its special checks above would be skipped silently; the
    // counters turn that into a failure.
    EXPECT_EQ(seen250, 1);
    EXPECT_EQ(seenHole, 1);
}

// ---- Hand-worked cases from the rules ------------------------------------------

TEST_F(Handlers, ClippingRunsAndBatches) {
    // Stored v lands on device unit v / 32 exactly.
    SetMatrix({1024, 0, 0, 1024, 0, 0});
    SetWindow(100, 899, 100, 899);
    // In the re-entering case the line runs from (200, 500) to (500, -500) and meets y = 100 after
    // 0.4 of its length, at x = 200 + 120 = 320; the way back meets it after 0.6, at 680. Fills
    // leave out their right and upper edges, so a square from 200 to 400 ends at 399. In a set,
    // the second polygon has three longwords between its count and its points; reversing its point
    // order cancels the winding in the overlap.
    struct Case {
        const char *label;
        Longs longs;
        std::vector<std::string> expected;
    } cases[] = {
        {"wholly inside a box inside: unclipped",
         Bbox(4000, 8000, 4000, 8000) + Line({{3200, 3200}, {6400, 3200}, {6400, 6400}}),
         {"polyline 3: 100 100 200 100 200 200"}},
        {"crossing left to right: two points on the edges",
         Line({{-20000, 16000}, {32000, 16000}}),
         {"polyline 2: 100 500 899 500"}},
        {"leaving and re-entering: two runs",
         Line({{6400, 16000}, {16000, -16000}, {25600, 16000}}),
         {"polyline 2: 200 500 320 100", "polyline 2: 680 100 800 500"}},
        {"box wholly left: nothing",
         Bbox(-30000, -20000, 4000, 5000) + Line({{4000, 4000}, {8000, 4000}}),
         {}},
        {"square with vertical sides: one box",
         Polygon({{6400, 6400}, {12800, 6400}, {12800, 9600}, {6400, 9600}}),
         {"box 200 200 399 299"}},
        {"both squares wound alike: their union",
         Longs{H(DL_FILL, DL_POLYGON_SET, 14), 2, 4, Pair(6400, 6400), Pair(12800, 6400), Pair(12800, 12800),
               Pair(6400, 12800), 4, 0, 0, 0, Pair(9600, 9600), Pair(16000, 9600), Pair(16000, 16000),
               Pair(9600, 16000)},
         {"box 200 200 399 299", "box 200 300 499 399", "box 300 400 499 499"}},
        {"opposite windings: the overlap stays empty",
         Longs{H(DL_FILL, DL_POLYGON_SET, 14), 2, 4, Pair(6400, 6400), Pair(12800, 6400), Pair(12800, 12800),
               Pair(6400, 12800), 4, 0, 0, 0, Pair(9600, 16000), Pair(16000, 16000), Pair(16000, 9600),
               Pair(9600, 9600)},
         {"box 200 200 399 299", "box 200 300 299 399", "box 400 300 499 399", "box 300 400 499 499"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        g_calls.clear();
        Run(c.longs);
        EXPECT_EQ(g_calls, c.expected);
    }
}

TEST_F(Handlers, BoundingBoxFlagsAgainstTheWindow) {
    SetWindow(100, 899, 100, 899);  // stored 3277 .. 29458 both ways
    struct Case {
        const char *label;
        int x0, x1, y0, y1;
        // Bits 0x100, 0x200, 0x400 and 0x800 stand for the left, right, lower and upper side being
        // crossed, and 0x80 is added when the box is wholly outside. A right limit of 1000 maps to
        // about 30, below 100, hence 0x180.
        uint32_t flags;
    } cases[] = {
        {"inside", 4000, 8000, 4000, 8000, 0},
        {"crosses left", 1000, 8000, 4000, 8000, 0x100},
        {"wholly left", -9000, 1000, 4000, 8000, 0x180},
        {"crosses right", 20000, 32000, 4000, 8000, 0x200},
        {"wholly right", 30000, 32000, 4000, 8000, 0x280},
        {"crosses lower", 4000, 8000, 1000, 8000, 0x400},
        {"wholly lower", 4000, 8000, -9000, 0, 0x480},
        {"crosses upper", 4000, 8000, 20000, 32000, 0x800},
        {"wholly upper", 4000, 8000, 30000, 32000, 0x880},
        {"covers the window", -32000, 32000, -32000, 32000, 0xF00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // All four side bits start out set, so a handler that only added bits and never cleared
        // old ones would fail the inside case.
        state->flags = 0xF00 | DL_FLAG_EQUAL | DL_FLAG_HIDDEN;
        Longs box = Bbox(c.x0, c.x1, c.y0, c.y1);
        // The handler is called directly, without dl_run, so the test must point ip at the header
        // itself. The pointer is cleared afterwards because box dies at the end of the loop pass.
        state->ip = box.data();
        dl_bbox_handler(state);
        state->ip = nullptr;
        EXPECT_EQ(state->flags, c.flags | DL_FLAG_EQUAL | DL_FLAG_HIDDEN) << "flags outside 0xF80 are kept";
    }
}

// A line is drawn when its name bits share a bit with the shown mask and none with the hidden
// mask. So 4 against 6 is visible, 4 against 3 is not, and an empty name set stays invisible even
// with every shown bit on.
TEST_F(Handlers, NameSetsShowAndHide) {
    struct Case {
        uint32_t bits, shown, hidden;
        bool visible;
    } cases[] = {
        {4, 6, 0, true},
        {4, 6, 4, false},
        {4, 3, 0, false},
        {0, 0xFFFFFFFF, 0, false},
        {0x80000000, 0x80000000, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " " << c.shown << " " << c.hidden);
        state->nameShown = c.shown;
        state->nameHidden = c.hidden;
        g_calls.clear();
        // The name set comes before the line because it governs the instructions that follow it.
        Run(NsLoad(c.bits) + Line({{4000, 4000}, {8000, 4000}}));
        EXPECT_EQ(g_calls.size(), c.visible ? 1u : 0u);
        EXPECT_EQ(state->nameBits, c.bits);
    }
}

TEST_F(Handlers, AttributesLandInTheirFields) {
    struct Case {
        int cls, code;
        int32_t value;
        // Colours are 32 bits wide and styles 16, so two member pointers are needed; each row
        // fills one and leaves the other null, and the checks below skip the null one.
        int32_t DlState::*colour;
        int16_t DlState::*style;
    } cases[] = {
        {DL_LINE_ATTR, DL_FG_COLOR, 5, &DlState::lineFg, nullptr},
        {DL_LINE_ATTR, DL_BG_COLOR, 6, &DlState::lineBg, nullptr},
        {DL_LINE_ATTR, DL_STYLE, -3, nullptr, &DlState::lineStyle},
        {DL_FILL_ATTR, DL_FG_COLOR, 7, &DlState::fillFg, nullptr},
        {DL_FILL_ATTR, DL_BG_COLOR, -1, &DlState::fillBg, nullptr},
        {DL_FILL_ATTR, DL_STYLE, -14, nullptr, &DlState::fillStyle},
        {DL_TEXT_ATTR, DL_FG_COLOR, 9, &DlState::textFg, nullptr},
        {DL_TEXT_ATTR, DL_BG_COLOR, 10, &DlState::textBg, nullptr},
        {DL_TEXT_ATTR, DL_STYLE, 2, nullptr, &DlState::textAlign},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cls << "/" << c.code);
        Run(Attr(c.cls, c.code, c.value));
        if (c.colour) {
            EXPECT_EQ(state->*c.colour, c.value);
        }
        if (c.style) {
            EXPECT_EQ(state->*c.style, c.value);
        }
    }
}

TEST_F(Handlers, TextSizeAndPaths) {
    // Without a text scale TEXT_SIZE does nothing.
    Run(Attr(DL_TEXT_ATTR, DL_TEXT_SIZE, 10));
    EXPECT_EQ(state->textWidth, 0);
    // 24 / 900 points * 10 * 1024 pixels = 273.07
    state->textScale = 900.0;
    Run(Attr(DL_TEXT_ATTR, DL_TEXT_SIZE, 10));
    EXPECT_EQ(state->textWidth, 273);
    EXPECT_EQ(state->textHeight, 273);
    EXPECT_EQ(state->textShiftX, 18);
    EXPECT_EQ(state->textShiftY, 18);

    // TEXT_PATH and TEXT_SCREEN_PATH build the text matrix in fixed-point and in
    // floating-point mode alike: font 0 draws through it in both.
    state->textWidth = 160;
    for (bool floating : {false, true}) {
        SCOPED_TRACE(floating ? "floating point" : "fixed point");
        const double identity[6] = {1, 0, 0, 1, 0, 0};
        // Going back to the identity keeps the fixed-point pass's result from making the
        // floating-point pass succeed.
        std::memcpy(state->textMatrix, identity, sizeof identity);
        if (floating) state->modeFlags |= DL_MODEFLAG_FLOAT;
        // The direction (3, 4) has length 5. Times 2 it gives 6 and 8, and its perpendicular gives
        // 8 and -6. The length cancels out, so each pair has length 160 / 16 = 10.
        Run(Longs{H(DL_TEXT_ATTR, DL_TEXT_SCREEN_PATH, 1), Pair(3, 4)});
        // t = 160 / (16 * 5) = 2
        EXPECT_EQ(std::vector<double>(state->textMatrix, state->textMatrix + 6),
                  (std::vector<double>{6, 8, 8, -6, 2000, 2000}));
        EXPECT_EQ(dl_text_fixed(state)->shiftX, 18);
        EXPECT_EQ(dl_text_fixed(state)->a, 48);  // 6 * 2^(18 - 15)
    }
    // TEXT_PATH turns the direction by the matrix first: a quarter turn.
    SetMatrix({0, -1000, 1000, 0, 0, 0});
    // The floating-point flag is still on from the last loop pass and is cleared further down.
    // Here t is 0.00125, and 8000 * 0.00125 gives the 10 expected below.
    Run(Longs{H(DL_TEXT_ATTR, DL_TEXT_PATH, 1), Pair(16384, 0)});
    // (0, 16384 * 16000 >> 15 = 8000): t = 160 / (16 * 8000)
    EXPECT_DOUBLE_EQ(state->textMatrix[0], 0.0);
    EXPECT_DOUBLE_EQ(state->textMatrix[1], 10.0);
    // The comparison treats 0.0 and -0.0 as equal, so the sign here is not tested.
    EXPECT_DOUBLE_EQ(state->textMatrix[3], -0.0);
    state->modeFlags &= ~DL_MODEFLAG_FLOAT;

    // TEXT_SCALED_PATH composes with the state's matrix in any mode.
    SetMatrix({2, 0, 0, 2, 5, 5});
    uint32_t w[4];
    double d[2] = {3.0, 4.0};
    std::memcpy(w, d, sizeof d);
    // Two doubles take four longwords, in the host's own memory order. The matrix doubles the
    // direction (3, 4) to 6 and 8, which land in elements 0 and 2; elements 1 and 3 are
    // perpendicular to it, since 6 * -10 + 8 * 7.5 is 0.
    Run(Longs{H(DL_TEXT_ATTR, DL_TEXT_SCALED_PATH, 4), w[0], w[1], w[2], w[3]});
    EXPECT_EQ(std::vector<double>(state->textMatrix, state->textMatrix + 6),
              (std::vector<double>{6, -10, 8, 7.5, 2000, 2000}));
}

TEST_F(Handlers, PolylineHookReplacesTheDevice) {
    struct Hook {
        static void Lines(DlState *, int32_t user, int32_t count, const int16_t *points) {
            g_calls.push_back("hook " + std::to_string(user) + " " + Points(count, points));
        }
    };
    // The first member is handed to the hook as its user value, which is why the recorded line
    // begins with "hook 3". No polyline entry is expected beside it, as the hook takes the
    // device's place.
    DlCallback callback = {3, nullptr, Hook::Lines};
    Run(Line({{3277, 3277}, {6554, 3277}}), DL_MODE_DRAW, &callback);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"hook 3 2: 100 100 200 100"}));
}

TEST_F(Handlers, FillOutlineClosesTheRingInTheOutlineColours) {
    struct Hook {
        static void Lines(DlState *s, int32_t, int32_t count, const int16_t *points) {
            // Records the state's line fields at the moment of the call, which shows that the
            // outline colour and style have been put into them for the outline.
            g_calls.push_back("outline fg " + std::to_string(s->lineFg) + " style " +
                              std::to_string(s->lineStyle) + " " + Points(count, points));
        }
    };
    DlCallback callback = {0, nullptr, Hook::Lines};
    state->modeFlags |= DL_MODEFLAG_OUTLINE;
    state->outlineFg = 4;
    state->outlineStyle = 2;
    state->lineFg = 8;
    // The outline starts at the last vertex and then walks all four, so the ring closes with five
    // points. It comes after the fill's box.
    Run(Polygon({{3277, 3277}, {6554, 3277}, {6554, 6554}, {3277, 6554}}), DL_MODE_DRAW, &callback);
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"box 100 100 199 199",
                                        "outline fg 4 style 2 5: 100 200 100 100 200 100 200 200 100 200"}));
    // The line attributes are only borrowed for the outline: the old colour and style must be back
    // afterwards, or later lines would be drawn with the outline's.
    EXPECT_EQ(state->lineFg, 8);
    EXPECT_EQ(state->lineStyle, 0);
    EXPECT_FALSE(state->modeFlags & DL_MODEFLAG_RING);
    // A set of polygons gets no outline.
    g_calls.clear();
    Run(Longs{H(DL_FILL, DL_POLYGON_SET, 5), 1, 3, Pair(3277, 3277), Pair(6554, 3277), Pair(6554, 6554)},
        DL_MODE_DRAW, &callback);
    for (const std::string &c : g_calls) EXPECT_EQ(c.substr(0, 4), "box ");
}

TEST_F(Handlers, DamagedPolygonSetsDrawOnlyWhatFits) {
    struct Case {
        const char *label;
        Longs longs;
        // The number of boxes that should still be drawn. A claim of 200 points with one present
        // gives none, while a claim of 40 polygons still draws the one that is complete. Two
        // points enclose no area.
        size_t boxes;
    } cases[] = {
        {"first polygon longer than the data", Longs{H(DL_FILL, DL_POLYGON_SET, 3), 1, 200, Pair(3277, 3277)},
         0},
        {"polygon count past the data",
         Longs{H(DL_FILL, DL_POLYGON_SET, 6), 40, 4, Pair(3277, 3277), Pair(6554, 3277), Pair(6554, 6554),
               Pair(3277, 6554)},
         1},
        {"no data", Longs{H(DL_FILL, DL_POLYGON_SET, 0)}, 0},
        {"one longword", Longs{H(DL_FILL, DL_POLYGON_SET, 1), 1}, 0},
        {"unknown fill code",
         Longs{H(DL_FILL, 7, 4), Pair(3277, 3277), Pair(6554, 3277), Pair(6554, 6554), Pair(3277, 6554)}, 0},
        {"two points", Polygon({{3277, 3277}, {6554, 6554}}), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        g_calls.clear();
        Run(c.longs);
        EXPECT_EQ(g_calls.size(), c.boxes);
    }
}

TEST_F(Handlers, HugeWindowsAndFarPointsStayBounded) {
    // The whole 16-bit window and points far outside it: the fill must neither
    // overrun its row table nor take long.
    SetMatrix({16000, 0, 0, 16000, 0, 0});
    SetWindow(-16384, 16383, -16384, 16383);
    // The corners map to -32768 * 16000 / 32768 = -16000 and to 15999.5, cut to 15999. The fill
    // leaves out its upper edges and so ends at 15998, whereas the line below reaches 15999.
    Run(Polygon({{-32768, -32768}, {32767, -32768}, {32767, 32767}, {-32768, 32767}}));
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], "box -16000 -16000 15998 15998");
    g_calls.clear();
    Run(Line({{-32768, -32768}, {32767, 32767}}));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"polyline 2: -16000 -16000 15999 15999"}));
}

class WholePaths : public Handlers {
protected:
    // Replaces the base SetUp instead of calling it, so the library is initialized once, with this
    // device in place of the plain recording one.
    void SetUp() override { Open(&g_wholePathOps); }
};

TEST_F(WholePaths, DeviceGetsTheStoredPointsUnclipped) {
    ASSERT_TRUE(state->modeFlags & DL_MODEFLAG_FLOAT) << "set when the window is opened";
    // The points arrive in stored units, not pixels, even where they lie far outside the window.
    // The second polygon's data end after the three longwords that follow its count, so none of
    // its points are present and it is left out.
    Run(Line({{-20000, 5}, {30000, 6}, {7, 8}}) +
        Longs{H(DL_FILL, DL_POLYGON_SET, 9), 2, 3, Pair(1, 2), Pair(3, 4), Pair(5, 6), 3, 0, 0, 0});
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"polyline 3: -20000 5 30000 6 7 8", "polygon 3: 1 2 3 4 5 6"}));
    // Hit testing still uses the engine's own clipping.
    g_calls.clear();
    // At y = 5000, about pixel 152, this line crosses the window and counts as a hit; the next one
    // ends at x = -10000, about pixel -305, and misses.
    Run(Line({{-20000, 5000}, {30000, 5000}}), DL_MODE_HIT);
    EXPECT_EQ(state->hit, 1);
    Run(Line({{-20000, 5000}, {-10000, 5000}}), DL_MODE_HIT);
    EXPECT_EQ(state->hit, 0);
    EXPECT_TRUE(g_calls.empty());
}

class DeviceFills : public Handlers {
protected:
    void SetUp() override { Open(&g_deviceFillOps); }
};

// A single solid polygon wholly inside the window goes to the device in pixels, with
// the output offset; anything the device could not fill exactly as the scan converter
// does still comes as boxes.
TEST_F(DeviceFills, OnlySolidSinglePolygonsInsideTheWindowComeWhole) {
    const Longs square = Polygon({{3277, 3277}, {6554, 3277}, {6554, 6554}, {3277, 6554}});
    struct Case {
        const char *label;
        Longs longs;
        int16_t fillStyle, outX;
        // Used for both axes, with 0 as the lower limit. The square spans pixels 100 to 200, so a
        // limit of 200 still counts as inside and 150 cuts it, which brings back a box clipped to
        // 150.
        int window;  // right and bottom edge
        // A polygon entry names the vertices, so it shows 200 where the box form stops at 199.
        // With offset -150 the box becomes -50 to 49; style -3 and a set, even of one polygon,
        // also fall back to boxes.
        std::vector<std::string> expected;
    } cases[] = {
        {"inside", square, 0, 0, 999, {"polygon 4: 100 100 200 100 200 200 100 200"}},
        {"inside, offset", square, 0, 7, 999, {"polygon 4: 107 100 207 100 207 200 107 200"}},
        {"touching the window's last column", square, 0, 0, 200, {"polygon 4: 100 100 200 100 200 200 100 200"}},
        {"across the window's edge", square, 0, 0, 150, {"box 100 100 150 150"}},
        {"offset below 0", square, 0, -150, 999, {"box -50 100 49 199"}},
        {"hatched", square, -3, 0, 999, {"box 100 100 199 199"}},
        {"a set of polygons",
         Longs{H(DL_FILL, DL_POLYGON_SET, 6), 1, 4, Pair(3277, 3277), Pair(6554, 3277), Pair(6554, 6554),
               Pair(3277, 6554)},
         0, 0, 999, {"box 100 100 199 199"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        g_calls.clear();
        SetWindow(0, c.window, 0, c.window);
        state->fillStyle = c.fillStyle;
        state->fillFg = 3;
        state->outX = c.outX;
        Run(c.longs);
        EXPECT_EQ(g_calls, c.expected);
        EXPECT_FALSE(state->modeFlags & DL_MODEFLAG_DEVICE_FILLS) << "only for the run";
    }
    // Hit testing scans as before.
    g_calls.clear();
    // Puts the offset and window back to plain values so the hit test does not depend on which
    // table row ran last.
    state->outX = 0;
    SetWindow(0, 999, 0, 999);
    Run(square, DL_MODE_HIT);
    EXPECT_EQ(state->hit, 1);
    EXPECT_TRUE(g_calls.empty());
}

}  // namespace dlhandlers_test
