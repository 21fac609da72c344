// Shared pieces of the style-sheet, hook and label tests: a running engine with a
// recording device, a client with a map, and display-list builders.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dlist/dldb.h"
#include "engine/dlist/dlrun.h"
#include "engine/zrmap.h"
#include "engine/zrint.h"

namespace hooktest {

// The recorders below append one line of text per call, so the order of entries is the order in
// which the engine called the device.
inline std::vector<std::string> g_calls;
inline int g_nextColour = 9;  // what slot 17 hands out next
inline int g_patterns = 0;    // what slot 18 answers
// RecSave adds one and RecFree takes one off, so 0 after a run means that each area handed out was
// given back.
inline int g_saved = 0;       // saved areas alive

// The count is in points, two values each: 2 points 1,2 and 3,4 give "2: 1 2 3 4".
inline std::string Points(int32_t count, const int16_t *points) {
    std::string s = std::to_string(count) + ":";
    for (int32_t i = 0; i < 2 * count; ++i) s += " " + std::to_string(points[i]);
    return s;
}

// The colours and style are copied into the text at the time of the call, so later changes to the
// state do not alter the entry.
inline void RecPolyline(DlState *s, int32_t count, const int16_t *points) {
    g_calls.push_back("polyline fg " + std::to_string(s->lineFg) + " bg " + std::to_string(s->lineBg) +
                      " style " + std::to_string(s->lineStyle) + " " + Points(count, points));
}
inline void RecStyled(DlState *, int32_t count, const int16_t *points, const ZrLineLayer *layers) {
    std::string s = "styled";
    // The layer array has no count: a layer of width 0 ends it. A null array leaves just "styled"
    // and the points.
    for (const ZrLineLayer *l = layers; l && l->width; ++l)
        s += " [" + std::to_string(l->width) + " " + std::to_string(l->style) + " " +
             std::to_string(l->colour) + " " + std::to_string(l->background) + "]";
    g_calls.push_back(s + " " + Points(count, points));
}
inline void RecFillBox(DlState *s, int32_t, int32_t, int32_t, int32_t) {
    g_calls.push_back("box fg " + std::to_string(s->fillFg) + " bg " + std::to_string(s->fillBg) + " style " +
                      std::to_string(s->fillStyle));
}
inline int RecDrawText(DlState *s, int32_t font, const uint16_t *chars, int32_t count) {
    std::string t = "text font " + std::to_string(font) + " at " + std::to_string(s->originX) + " " +
                    std::to_string(s->originY) + " fg " + std::to_string(s->textFg) + ":";
    for (int32_t i = 0; i < count; ++i) t += " " + std::to_string(chars[i]);
    g_calls.push_back(t);
    return 1;  // the device draws it: no glyph structures needed
}
inline int RecAllocColor(int32_t, int32_t r, int32_t g, int32_t b, int32_t) {
    g_calls.push_back("alloc " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b));
    // Numbers rise with each call even for a repeated colour, so after SetUp the first request
    // gets 9 and the second 10.
    return g_nextColour++;
}
inline int RecDefinePattern(DlState *, int32_t pattern, int32_t, int32_t) {
    g_calls.push_back("pattern " + std::to_string(pattern));
    return g_patterns;
}
inline ZrSavedArea *RecSave(ZrClientRecord *client, int32_t x, int32_t y, int32_t w, int32_t h) {
    g_calls.push_back("save " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                      std::to_string(h));
    // The memory is zeroed, so fields not set here are 0. No pixels are kept, and the area must
    // come back through RecFree, which releases it with the matching free.
    auto *a = static_cast<ZrSavedArea *>(std::calloc(1, sizeof(ZrSavedArea)));
    a->client = client;
    a->x = static_cast<int16_t>(x), a->y = static_cast<int16_t>(y);
    a->width = static_cast<int16_t>(w), a->height = static_cast<int16_t>(h);
    ++g_saved;
    return a;
}
// Restoring neither releases the area nor changes g_saved; that is left to RecFree.
inline ZrSavedArea *RecRestore(ZrClientRecord *, ZrSavedArea *a) {
    g_calls.push_back("restore " + std::to_string(a->x) + " " + std::to_string(a->y));
    return nullptr;
}
inline ZrSavedArea *RecFree(ZrClientRecord *, ZrSavedArea *a) {
    // A null area is accepted and leaves the count alone. Nothing goes into g_calls here, so frees
    // show only through g_saved.
    if (a) {
        --g_saved;
        std::free(a);
    }
    return nullptr;
}
inline int RecClearWindow(int32_t) {
    g_calls.push_back("clear");
    return 1;
}

inline ZrDeviceOps MakeOps() {
    // The table starts as a copy of the windowless one, so operations not replaced below keep that
    // behaviour and the shared table stays unchanged.
    ZrDeviceOps ops = zr_windowless_ops;
    ops.drawPolyline = RecPolyline;
    ops.drawStyledPolyline = RecStyled;
    ops.fillBox = RecFillBox;
    ops.drawText = RecDrawText;
    ops.allocColor = RecAllocColor;
    ops.definePattern = RecDefinePattern;
    ops.saveImage = RecSave;
    ops.restoreImage = RecRestore;
    ops.freeImage = RecFree;
    ops.clearWindow = RecClearWindow;
    return ops;
}
// SetUp registers the address of this table, which therefore has to outlive the individual tests.
inline const ZrDeviceOps g_ops = MakeOps();

// Picks the entries that begin with the prefix, in call order. End it with a space where one entry
// name could begin another.
inline std::vector<std::string> Only(const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &c : g_calls)
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}

// Returns the raw text with prefixes and line ends as written; a missing log gives an empty
// string.
inline std::string ReadLog() {
    std::ifstream f("ZRDEBUG.LOG", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void WriteText(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string StyleFixture(const char *name) {
    const char *root = std::getenv("NORVA_SOURCE_DIR");
    return std::string(root ? root : ".") + "/engine/tests/fixtures/style/" + name;
}

// ---- Display lists --------------------------------------------------------------

using Longs = std::vector<uint32_t>;
inline uint32_t H(int cls, int code, int count) { return dl_make_header(cls, code, count); }
// The first value goes in the low half and the second in the high half. The mask keeps a negative
// first value from spilling upward: Pair(-1, 2) is 0x0002FFFF.
inline uint32_t Pair(int a, int b) { return (uint32_t(a) & 0xFFFF) | (uint32_t(b) << 16); }
// Longs is only an alias for a std::vector, so argument lookup does not find this operator from
// outside; code elsewhere needs a using for hooktest.
inline Longs operator+(Longs a, const Longs &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// A point fills exactly one long, so the header count is both points and data longs: two points
// make three longs in all.
inline Longs Line(std::initializer_list<std::pair<int, int>> points) {
    Longs l{H(DL_LINE, 0, int(points.size()))};
    for (auto p : points) l.push_back(Pair(p.first, p.second));
    return l;
}
inline Longs Polygon(std::initializer_list<std::pair<int, int>> points) {
    Longs l{H(DL_FILL, DL_POLYGON, int(points.size()))};
    for (auto p : points) l.push_back(Pair(p.first, p.second));
    return l;
}
inline Longs Ret() { return {H(0, DL_RET, 0)}; }
inline Longs Uda(int code, Longs data = {}) { return Longs{H(DL_UDA, code, int(data.size()))} + data; }
inline Longs Feature(const char *name, const char *key) {
    // Both strings keep their ending zero, then zeros pad the total to whole longs. "AB" and "C"
    // take 3 + 2 = 5 bytes, padded to 8, so the data is 2 longs.
    std::string bytes = std::string(name) + '\0' + key + '\0';
    while (bytes.size() % 4) bytes += '\0';
    Longs data(bytes.size() / 4);
    std::memcpy(data.data(), bytes.data(), bytes.size());
    return Uda(DL_UDA_FEATURE, data);
}
inline Longs Text(int font, int x, int y, const char *chars) {
    std::vector<int> halves{x, y, 0};
    // Going through unsigned char keeps codes above 127 positive.
    for (const char *p = chars; *p; ++p) halves.push_back(static_cast<unsigned char>(*p));
    // Halves are packed in twos, so an odd number gets a zero at the end, and the third half is
    // set to 1 to mark it. "AB" has 5 halves, becomes 6 and fills 3 longs; "A" has 4 and keeps the
    // mark at 0.
    if (halves.size() % 2) {
        halves[2] = 1;
        halves.push_back(0);
    }
    Longs l{H(DL_TEXT, font, int(halves.size() / 2))};
    for (size_t i = 0; i < halves.size(); i += 2) l.push_back(Pair(halves[i], halves[i + 1]));
    return l;
}

// ---- Fixture ----------------------------------------------------------------------

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is removed before the engine starts, so a test does not find lines from the one
        // before it.
        std::remove("ZRDEBUG.LOG");
        _putenv("ZRDEBUG=1");
        ASSERT_EQ(ZrInit(), 1);
        zr_debug_flag = 1;
        // The recorder's globals live as long as the test program, so each test has to put them
        // back to their starting values.
        g_calls.clear();
        g_nextColour = 9;
        g_patterns = 0;
        g_saved = 0;
        int cls = ZrRegisterDevClass(&g_ops);
        ASSERT_GE(cls, 0);
        instance = ZrOpenDevice(cls, 0, 0);
        ASSERT_GE(instance, 0);
        client = _ZrCreateClientRect(instance, 0, 0, 1, 1);
        ASSERT_NE(client, nullptr);
        // The three values differ from each other and from the first allocated colour, 9, so a
        // number in g_calls shows which one was used.
        client->highlight = 7;
        client->background = 3;
        client->contrast = 4;
        map = ZrCreateMap(client, 0);
        ASSERT_NE(map, nullptr);
        // This points inside the client record and owns nothing, so it is usable only while the
        // client exists.
        state = &client->dstate;
        db = dldb_create_file(nullptr, DLDB_MAGIC_DB, 64);
        ASSERT_NE(db, nullptr);
        // Stored value v lands on device unit v * 1000 / 32768; the window is
        // 0..999 both ways.
        const double m[6] = {1000, 0, 0, 1000, 0, 0};
        std::copy(m, m + 6, state->matrix);
        // The fixed form is worked out from the matrix, so a test that changes the matrix must
        // convert it again. With these values, stored 16384 lands on 500.
        ASSERT_EQ(dl_matrix_to_fixed(state->matrix, &state->fixed), 1);
        const int16_t window[4] = {0, 999, 0, 999};
        dl_set_window(state, window);
        // Cleared a second time so that device calls made during the setup above do not count as
        // the test's own.
        g_calls.clear();
    }
    void TearDown() override {
        // The state lies inside the client, so it is reset first, while the engine, the map and
        // the data base are still there.
        dl_reset_state(state, 0);
        ZrDeleteMap(map);
        dldb_free(db);
        ZrExit();
        zr_debug_flag = 0;
    }
    void Put(int32_t slot, const Longs &longs) {
        // A failed ASSERT leaves only Put, not the test that called it, which carries on with its
        // next statement.
        ASSERT_EQ(dldb_set_structure(db, slot, longs.data(), int32_t(longs.size())), 1);
    }
    void Run(DlCallback *callback, int32_t mode = DL_MODE_DRAW, int32_t structure = 1) {
        state->db = db;
        state->structure = structure;
        // Offset and both pointers are cleared so that the run starts at the head of the structure
        // instead of where an earlier one stopped. The other state fields are not touched here, so
        // settings a test made beforehand still apply.
        state->offset = 0;
        state->ip = nullptr;
        state->base = nullptr;
        dl_run(state, mode, callback, nullptr, 0);
    }

    int instance = -1;
    ZrClientRecord *client = nullptr;
    ZrMapRecord *map = nullptr;
    DlState *state = nullptr;
    DldbRecord *db = nullptr;
};

}  // namespace hooktest
