// The feature drawing hooks run by the interpreter on a recording device: style
// references to layered lines, fills with outlines, text colours, names and texts
// along lines, colour specifications, anchors and labels, and tile sets; anchor
// headers and tile tables from damaged instructions stay within their data.
#include "engine/dlist/dllabel.h"
#include "engine/tests/hooktestutil.h"
#include "engine/zrhooks.h"
#include "engine/zrstyle.h"

namespace {

using namespace hooktest;

const char kSheet[] =
    "SCALE 0 M x 100000 M x N\n"
    "1A L FG=2 WID=1\n"
    "\tFG=3 WID=4 STY=2\n"
    "1B A AFS=0 AFG=5 ABG=6 STY=1 FG=8 BG=2\n"
    "1C T FG=4 BG=5 OFF=3 PRI=-1\n"
    "1D T FG=4 BG=5 OFF=3 PRI=2\n"
    "1E L FG=6\n"
    "1E T FG=3 PRI=1 REP=-1 ICS=10 ISS=5\n"
    "1F L FG=6\n"
    "1F C FG=2 STR='ab' ICS=10 ISS=20\n";

class Hooks : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        WriteText("hooks.zrs", kSheet);
        map->styleSheet = _ZrStyleSheetRead(map, "hooks.zrs");
        ASSERT_NE(map->styleSheet, nullptr);
        map->styleSheet->current = 0;
        _ZrMapCallback(&callback, map);
        g_calls.clear();
    }
    void TearDown() override {
        Unbind();
        dl_free_labels(map);
        EngineTest::TearDown();
    }
    // A binding of the state's data base with no tables: class identifiers of
    // system 0 become style references, the rest the highlight colour.
    ZrMapOverlay *Bind(ZrOverlayRecord *overlay = nullptr) {
        binding = static_cast<ZrMapOverlay *>(_ZrAllocate(sizeof(ZrMapOverlay)));
        binding->map = map;
        binding->db = db;
        binding->overlay = overlay;
        binding->displayFactor = 1.0;
        binding->next = map->overlays;
        map->overlays = binding;
        return binding;
    }
    void Unbind() {
        if (!binding) return;
        map->overlays = binding->next;
        _ZrFree(binding);
        binding = nullptr;
    }
    // Runs one instruction through the hook as the interpreter would.
    void Hook(const Longs &instruction, int32_t mode = DL_MODE_DRAW) {
        held = instruction + Ret();
        state->mode = static_cast<int16_t>(mode);
        state->ip = held.data();
        state->db = db;
        _ZrUserInstructionHook(state, callback.user);
        state->ip = nullptr;
    }

    DlCallback callback{};
    ZrMapOverlay *binding = nullptr;
    Longs held;
};

Longs Vrend(uint32_t reference) { return Uda(DL_UDA_VREND, {reference}); }

// A horizontal line across the window at y = 500 device units, drawn right to left.
Longs WideLine() { return Line({{30000, 16384}, {3277, 16384}}); }

TEST_F(Hooks, StyleReferencesReachTheDevice) {
    Bind();
    struct Case {
        const char *label;
        Longs list;
        std::vector<std::string> expected;  // polyline and styled calls
    } cases[] = {
        {"two-layer line",
         Feature("a", "") + Vrend(0x1000001A) + Line({{0, 0}, {3277, 3277}}),
         {"styled [1 0 2 0] [4 2 3 0] 2: 0 0 100 100"}},
        {"single-layer line",
         Feature("a", "") + Vrend(0x1000001E) + Line({{0, 0}, {3277, 0}}),
         {"polyline fg 6 bg 0 style 0 2: 0 0 100 0"}},
        {"no class style: the highlight colour",
         Feature("a", "") + Vrend(0x10000055) + Line({{0, 0}, {3277, 0}}),
         {"polyline fg 7 bg -1 style 0 2: 0 0 100 0"}},
        {"VEND ends the layers",
         Feature("a", "") + Vrend(0x1000001A) + Uda(DL_UDA_VEND) + Line({{0, 0}, {3277, 0}}),
         {"polyline fg 7 bg -1 style 0 2: 0 0 100 0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        dl_reset_state(state, 1);
        const double m[6] = {1000, 0, 0, 1000, 0, 0};
        std::copy(m, m + 6, state->matrix);
        ASSERT_EQ(dl_matrix_to_fixed(state->matrix, &state->fixed), 1);
        const int16_t window[4] = {0, 999, 0, 999};
        dl_set_window(state, window);
        Put(1, c.list + Ret());
        g_calls.clear();
        Run(&callback);
        std::vector<std::string> lines = Only("polyline");
        for (const std::string &s : Only("styled")) lines.push_back(s);
        EXPECT_EQ(lines, c.expected);
    }
    // The layer list of the last feature is freed with the context.
    EXPECT_EQ(map->feature.layers, nullptr);
}

TEST_F(Hooks, AreaReferenceFillsAndOutlines) {
    Bind();
    Put(1, Feature("a", "") + Vrend(0x3000001B) +
               Polygon({{3277, 3277}, {6554, 3277}, {6554, 6554}, {3277, 6554}}) + Ret());
    Run(&callback);
    const std::vector<std::string> boxes = Only("box");
    ASSERT_FALSE(boxes.empty());
    for (const std::string &b : boxes) EXPECT_EQ(b, "box fg 5 bg 6 style 0");
    const std::vector<std::string> outline = Only("polyline");
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0].substr(0, 28), "polyline fg 8 bg 2 style 1 5");
}

TEST_F(Hooks, TextReferencesAndDefaults) {
    Bind();
    struct Case {
        const char *label;
        uint32_t reference;
        int32_t textFg, textBg;
        double placementY;
    } cases[] = {
        {"plain label", 0x2000001C, 4, 5, 0.05},
        {"named along lines: the text instruction draws nothing", 0x2000001D, -1, -1, 0.05},
        {"no class style", 0x20000077, 7, 99, 0.25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        state->textBg = 99;
        state->textAlign = 3;
        state->lineStyle = state->fillStyle = 5;
        Hook(Vrend(c.reference));
        EXPECT_EQ(state->textFg, c.textFg);
        EXPECT_EQ(state->textBg, c.textBg);
        EXPECT_EQ(state->textAlign, 0);
        EXPECT_EQ(state->lineFg, 7);
        EXPECT_EQ(state->fillFg, 7);
        EXPECT_EQ(state->lineStyle, 0);
        EXPECT_EQ(state->fillStyle, 0);
        EXPECT_NEAR(state->glyphOffsetY, c.placementY, 1e-12);
        EXPECT_DOUBLE_EQ(state->glyphOffsetX, -0.5);
    }
    // Hit testing leaves the state as it was.
    state->textFg = 42;
    Hook(Vrend(0x2000001C), DL_MODE_HIT);
    EXPECT_EQ(state->textFg, 42);
}

TEST_F(Hooks, ColourSpecificationsFromTheTable) {
    auto *overlay = static_cast<ZrOverlayRecord *>(_ZrAllocate(sizeof(ZrOverlayRecord)));
    auto *table = static_cast<ZrCTable *>(_ZrAllocate(sizeof(ZrCTable) + 3 * sizeof(ZrCTableEntry)));
    table->format = ZR_CTF_SORTED;
    table->system = 1;
    table->count = 3;
    table->entries()[0] = {0x1100002A, 0x0002FF05};  // line: fg 5, bg none, style 2
    table->entries()[1] = {0x2100002A, 0x00010309};  // text: alignment 1, fg 9
    table->entries()[2] = {0x3100002A, 0x00F50306};  // fill: style 245 is -11
    overlay->ctables[0] = table;
    Bind(overlay);

    Hook(Vrend(0x1100002A));
    EXPECT_EQ(state->lineFg, 5);
    EXPECT_EQ(state->lineBg, -1);
    EXPECT_EQ(state->lineStyle, 2);
    Hook(Vrend(0x2100002A));
    EXPECT_EQ(state->textFg, 9);
    EXPECT_EQ(state->textAlign, 1);
    Hook(Vrend(0x3100002A));
    EXPECT_EQ(state->fillFg, 6);
    EXPECT_EQ(state->fillBg, 3);
    EXPECT_EQ(state->fillStyle, -11);

    // A positive fill style is a device pattern; without one it becomes solid.
    table->entries()[2].rendition = 0x00030306;
    g_patterns = 0;
    Hook(Vrend(0x3100002A));
    EXPECT_EQ(state->fillStyle, 0);
    g_patterns = 1;
    Hook(Vrend(0x3100002A));
    EXPECT_EQ(state->fillStyle, 3);
    EXPECT_EQ(Only("pattern"), (std::vector<std::string>{"pattern 3", "pattern 3"}));

    Unbind();
    _ZrFree(table);
    _ZrFree(overlay);
}

// x positions of the characters the device drew, in drawing order.
std::vector<std::pair<int, int>> Characters() {
    std::vector<std::pair<int, int>> out;
    for (const std::string &t : Only("text font 0")) {
        int x = 0, y = 0, fg = 0, c = 0;
        std::sscanf(t.c_str(), "text font 0 at %d %d fg %d: %d", &x, &y, &fg, &c);
        out.push_back({x, c});
    }
    return out;
}

TEST_F(Hooks, NamesAlongLinesReadLeftToRight) {
    Bind();
    state->fonts[0] = db;  // the device draws the characters; font 0 must exist
    Put(1, Feature("AB", "k") + Vrend(0x1000001E) + WideLine() + Ret());
    Run(&callback);
    ASSERT_EQ(Only("polyline").size(), 1u);
    const auto chars = Characters();
    // Repeat -1 spreads whole copies of "AB" along the line from x 100 to 915, whose
    // length by one Newton step is 819: 10 units in, then 32 copies of 20 units
    // with gaps of (809 - 640) / 32 = 5; positions scale by 815 / 819.
    ASSERT_EQ(chars.size(), 64u);
    EXPECT_EQ(chars[0].first, 100 + 10 * 815 / 819);
    EXPECT_EQ(chars[2].first, 100 + 35 * 815 / 819);
    for (size_t i = 0; i < chars.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chars[i].second, i % 2 == 0 ? 'A' : 'B');
        if (i > 0) {
            EXPECT_GT(chars[i].first, chars[i - 1].first);  // written from the left end
        }
    }
}

TEST_F(Hooks, NamesAlongLinesOfFeaturesInHighStructures) {
    // A feature's position keeps the structure in its top 12 bits: from structure
    // 2048 on it is negative, and only -1 means no feature.
    DldbRecord *big = dldb_create_file(nullptr, DLDB_MAGIC_DB, 4096);
    ASSERT_NE(big, nullptr);
    std::swap(db, big);
    Bind();
    state->fonts[0] = db;
    const int32_t slots[] = {1, 2047, 2048, 4095};
    for (int32_t slot : slots) {
        SCOPED_TRACE(slot);
        // Something before the feature, so its offset is not 0 either.
        Put(slot, Uda(DL_UDA_VEND, {}) + Feature("AB", "k") + Vrend(0x1000001E) + WideLine() + Ret());
        g_calls.clear();
        Run(&callback, DL_MODE_DRAW, slot);
        EXPECT_EQ(static_cast<uint32_t>(zr_current_feature) >> 20, static_cast<uint32_t>(slot));
        EXPECT_EQ(Only("polyline").size(), 1u);
        EXPECT_EQ(Characters().size(), 64u);
    }
    Unbind();
    std::swap(db, big);
    dldb_free(big);
}

TEST_F(Hooks, FixedTextsRepeatAlongTheLine) {
    Bind();
    state->fonts[0] = db;
    Put(1, Feature("", "") + Vrend(0x1000001F) + Line({{3277, 16384}, {6554, 16384}}) + Ret());
    Run(&callback);
    const auto chars = Characters();
    // 100 units: copies of "ab" (20 units) with gaps of 20 from 5 units in.
    ASSERT_EQ(chars.size(), 6u);
    const char expected[] = "ababab";
    for (size_t i = 0; i < chars.size(); ++i) EXPECT_EQ(chars[i].second, expected[i]);
}

TEST_F(Hooks, ALineClassWithoutTextsDrawsOnlyItsLine) {
    Bind();
    state->fonts[0] = db;
    Put(1, Feature("AB", "") + Vrend(0x1000001A) + WideLine() + Ret());
    Run(&callback);
    EXPECT_EQ(Only("styled").size(), 1u);
    EXPECT_TRUE(Characters().empty());
}

TEST_F(Hooks, TextDirectionTable) {
    struct Case {
        int32_t angle, sine, cosine;
    } cases[] = {{0, 0, -32767}, {1, -1714, -32722}, {30, -32767, 0}, {-60, 0, 32767}, {10, -16384, -28377}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.angle);
        int32_t s = 0, co = 0;
        _ZrTextDirection(c.angle, &s, &co);
        EXPECT_EQ(s, c.sine);
        EXPECT_EQ(co, c.cosine);
    }
}

TEST_F(Hooks, AnchorsSelectPlacesAndAreBounded) {
    state->originX = 100;
    state->originY = 200;
    // Header of 1 longword, then two anchors: (5, 6) colour 3 aligned 2, and an
    // unset one.
    Hook(Uda(DL_UDA_ANCHORS, {Pair(1, 0), Pair(5, 6), 0x00020003, Pair(-32768, 0), 0x00000004}));
    Hook(Uda(DL_UDA_ASET, {1}));
    EXPECT_EQ(state->originX, 105);
    EXPECT_EQ(state->originY, 206);
    EXPECT_EQ(state->textFg, 3);
    EXPECT_EQ(state->textAlign, 2);
    EXPECT_EQ(state->textBg, -1);

    struct Case {
        const char *label;
        Longs anchors;
        uint32_t which;
    } cases[] = {
        {"unset anchor", {Pair(1, 0), Pair(5, 6), 3, Pair(-32768, 0), 4}, 2},
        {"number past the table", {Pair(1, 0), Pair(5, 6), 3}, 2},
        {"number 0", {Pair(1, 0), Pair(5, 6), 3}, 0},
        {"header longer than the data", {Pair(900, 0), Pair(5, 6), 3}, 1},
        {"header of 0 longwords", {Pair(0, 0), Pair(5, 6), 3}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        state->originX = 100;
        state->originY = 200;
        Hook(Uda(DL_UDA_ANCHORS, c.anchors));
        Hook(Uda(DL_UDA_ASET, {c.which}));
        EXPECT_EQ(state->originX, 0xFFFF);
        EXPECT_EQ(state->originY, -1);
        EXPECT_EQ(state->textFg, -1);
        EXPECT_EQ(state->textAlign, 0);
    }
    EXPECT_NE(ReadLog().find("*_ZrUserInstructionHook(ANCHORS): header of 900 longwords in 3"),
              std::string::npos);
}

TEST_F(Hooks, MobileLabelsTakeTheirLines) {
    state->originX = 300;
    state->originY = 400;
    Hook(Uda(DL_UDA_MOBILE, {1, 77}));
    DlScreenLabel *label = map->labels;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(_ZrCurrentLabel(), label);
    EXPECT_EQ(label->key, 77);
    EXPECT_EQ(label->box[0], -15);
    EXPECT_EQ(label->box[3], 15);
    // Header of 4 longwords with a box, then two anchors.
    Hook(Uda(DL_UDA_ANCHORS,
             {Pair(4, 1), 0, Pair(-20, -10), Pair(20, 10), Pair(0, 0), 0x00000005, Pair(0, 14), 0x00020006}));
    EXPECT_EQ(label->box[0], -20);
    EXPECT_EQ(label->box[3], 10);
    ASSERT_EQ(label->lineCount, 2);
    EXPECT_EQ(label->x, 300);
    EXPECT_EQ(label->y, 400);
    // The text instruction after an ASET gives the line its text; font 1 a symbol.
    held = Uda(DL_UDA_ASET, {1}) + Text(2, 0, 0, "Hi") + Ret();
    state->ip = held.data();
    _ZrUserInstructionHook(state, callback.user);
    EXPECT_EQ(state->textFg, -1);
    held = Uda(DL_UDA_ASET, {2, 9}) + Text(1, 0, 0, "S") + Ret();
    state->ip = held.data();
    _ZrUserInstructionHook(state, callback.user);
    ASSERT_NE(label->lines[0].text, nullptr);
    EXPECT_STREQ(label->lines[0].text, "Hi");
    EXPECT_EQ(label->lines[0].colour, 5u);
    EXPECT_EQ(label->lines[1].symbol, 'S');
    EXPECT_EQ(label->lines[1].text, nullptr);
    EXPECT_EQ(label->lines[1].x, 9);
    // The same key finds the same label; ANCHORS without data ends it.
    Hook(Uda(DL_UDA_MOBILE, {1, 77}));
    EXPECT_EQ(map->labels, label);
    EXPECT_EQ(label->next, nullptr);
    Hook(Uda(DL_UDA_ANCHORS));
    EXPECT_EQ(_ZrCurrentLabel(), nullptr);
    EXPECT_EQ(state->textFg, 7);
    // Labels are made only while drawing.
    Hook(Uda(DL_UDA_MOBILE, {1, 78}), DL_MODE_HIT);
    EXPECT_EQ(label->next, nullptr);
}

// An EXECUTE tile set: factor 2, one level (display code), table 0 and one 3 x 3
// table.
Longs TileSet(int16_t levels, int16_t tables, int16_t code, int16_t top, int16_t centre) {
    std::vector<int16_t> halves(8, 0);  // 16 bytes not read
    double origin[2] = {0.0, 0.0};
    int16_t dbl[8];
    std::memcpy(dbl, origin, 16);
    halves.insert(halves.end(), dbl, dbl + 8);
    halves.push_back(2);
    halves.push_back(levels);
    halves.push_back(tables);
    for (int i = 0; i < levels; ++i) halves.push_back(code);
    halves.push_back(top);
    for (int i = 0; i < 9; ++i) halves.push_back(i == 4 ? centre : 0);
    if (halves.size() % 2) halves.push_back(0);
    Longs data(halves.size() / 2);
    std::memcpy(data.data(), halves.data(), halves.size() * 2);
    return data;
}

TEST_F(Hooks, TileLookupFollowsTheTables) {
    Longs data = TileSet(1, 1, 2, 3, 4);
    ZrTileSet set;
    ASSERT_EQ(_ZrReadTileSet(reinterpret_cast<const uint8_t *>(data.data()), int32_t(data.size() * 4), &set),
              1);
    ZrScaledTarget t{};
    EXPECT_EQ(_ZrTileAt(1.0, 100.0, 0.0, 0.0, &set, &t), 1);
    EXPECT_EQ(t.structure, 4);
    EXPECT_DOUBLE_EQ(t.x, 0.0);
    EXPECT_DOUBLE_EQ(t.y, 0.0);
    EXPECT_DOUBLE_EQ(t.scale, 1.0);
    // Far right of the set: the last column, which holds no tile.
    ZrScaledTarget u{7, 0, 0, 0, 0};
    EXPECT_EQ(_ZrTileAt(1.0, 100.0, 5.0, 0.0, &set, &u), 1);
    EXPECT_EQ(u.structure, 7);
    EXPECT_DOUBLE_EQ(u.scale, 2.0);  // k / S0 when no level has a tile

    struct Case {
        const char *label;
        int32_t bytes;
    } damaged[] = {{"table cut short", int32_t(data.size() * 4) - 4}, {"header only", 37}};
    for (const Case &c : damaged) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(_ZrReadTileSet(reinterpret_cast<const uint8_t *>(data.data()), c.bytes, &set), 0);
    }
    Longs many = TileSet(1, 30, 2, 3, 4);  // 30 tables claimed, one present
    EXPECT_EQ(_ZrReadTileSet(reinterpret_cast<const uint8_t *>(many.data()), int32_t(many.size() * 4), &set),
              0);
    Longs badFactor = TileSet(1, 1, 2, 3, 4);
    reinterpret_cast<int16_t *>(badFactor.data())[16] = 1;
    EXPECT_EQ(_ZrReadTileSet(reinterpret_cast<const uint8_t *>(badFactor.data()),
                             int32_t(badFactor.size() * 4), &set),
              0);
}

TEST_F(Hooks, ExecuteRunsTheLevelForTheScale) {
    Put(2, Line({{0, 0}, {3277, 0}}) + Ret());
    map->scale = 0.1;  // coarsest level
    Put(1, Uda(DL_UDA_EXECUTE, TileSet(1, 1, 2, 0, 0)) + Line({{0, 3277}, {3277, 3277}}) + Ret());
    Run(&callback);
    EXPECT_EQ(Only("polyline"), (std::vector<std::string>{"polyline fg 1 bg -1 style 0 2: 0 0 100 0",
                                                          "polyline fg 1 bg -1 style 0 2: 0 100 100 100"}));
    EXPECT_EQ(map->runtimeDrawn, 1);

    // A tile table that runs past the instruction draws nothing and goes on.
    Longs cut = TileSet(1, 1, 2, 0, 0);
    cut.resize(cut.size() - 3);
    Put(1, Uda(DL_UDA_EXECUTE, cut) + Line({{0, 3277}, {3277, 3277}}) + Ret());
    g_calls.clear();
    Run(&callback);
    EXPECT_EQ(Only("polyline"), (std::vector<std::string>{"polyline fg 1 bg -1 style 0 2: 0 100 100 100"}));
}

}  // namespace
