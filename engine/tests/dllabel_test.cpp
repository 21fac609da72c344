// Screen labels over a map (saved backgrounds, overlap propagation, the order of
// restoring and drawing), the button panel's layout and its 2048-byte display
// list, and the logo picture.
#include "engine/dlist/dllabel.h"
#include "engine/tests/hooktestutil.h"

namespace {

using namespace hooktest;

// The 1000 by 1000 window leaves labels at 100 or 500 clear of its edges. TearDown frees the label
// list before it checks the count of saved areas, so a label that leaks its background fails the
// test that made it.
class Labels : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        window = _ZrWindow(client->window);
        ASSERT_NE(window, nullptr);
        window->width = 1000;
        window->height = 1000;
    }
    void TearDown() override {
        dl_free_labels(map);
        EXPECT_EQ(g_saved, 0);  // every saved area is given back
        EngineTest::TearDown();
    }
    // Builds a label by hand and appends it to the map's list. lastX is where it was last drawn
    // and x where it goes next, -1 meaning no place. With saved set it also holds a 30 by 30
    // background at its last box: lastX 100 gives an area at 85 85.
    DlScreenLabel *Add(int16_t lastX, int16_t x, uint32_t flags, const char *text, int32_t symbol,
                       bool saved) {
        auto *l = static_cast<DlScreenLabel *>(_ZrAllocate(sizeof(DlScreenLabel)));
        l->content = 1;
        l->flags = flags;
        l->lastX = lastX;
        l->lastY = lastX == -1 ? -1 : 100;
        l->x = x;
        l->y = x == -1 ? -1 : 100;
        l->box[0] = l->box[1] = -15;
        l->box[2] = l->box[3] = 15;
        l->fonts[1] = l->fonts[2] = db;
        l->lineCount = 1;
        l->lines = static_cast<DlLabelLine *>(_ZrAllocate(sizeof(DlLabelLine)));
        l->lines[0].colour = 0x00000005;
        l->lines[0].symbol = symbol;
        if (text) {
            l->lines[0].text = static_cast<char *>(_ZrAllocate(std::strlen(text) + 1));
            std::strcpy(l->lines[0].text, text);
        }
        if (saved) l->saved = RecSave(client, lastX - 15, 85, 30, 30);
        // Walking the links makes the empty list no special case and leaves prev on the old tail.
        // Add never sets next, so the walk relies on the allocator handing out zeroed memory.
        DlScreenLabel **at = &map->labels;
        DlScreenLabel *prev = nullptr;
        while (*at) prev = *at, at = &(*at)->next;
        l->prev = prev;
        *at = l;
        return l;
    }
    ZrWindowEntry *window = nullptr;
};

// The boxes of first (85 to 115) and second (95 to 125) overlap, so second is redrawn although its
// visible flag is not set. Restoring runs backwards because a later label's background may hold
// pixels of an earlier one; saving and drawing then run forwards.
TEST_F(Labels, OverlappingLabelsAreRestoredAndRedrawnTogether) {
    DlScreenLabel *first = Add(100, 100, DL_LABEL_VISIBLE, "AB", -1, true);
    DlScreenLabel *second = Add(110, 110, 0, nullptr, 'S', true);
    DlScreenLabel *distant = Add(500, 500, 0, "C", -1, true);
    DlScreenLabel *unplaced = Add(300, -1, DL_LABEL_VISIBLE, "D", -1, false);
    g_calls.clear();
    dl_draw_labels(map, state);
    EXPECT_EQ(g_calls, (std::vector<std::string>{
                           "restore 95 85",  // the later label first
                           "restore 85 85",
                           "save 85 85 30 30",
                           "text font 2 at 100 100 fg 5: 65 66",
                           "save 95 85 30 30",
                           "text font 1 at 110 100 fg 5: 83",
                       }));
    EXPECT_NE(distant->saved, nullptr);  // not touched
    EXPECT_EQ(unplaced->lastX, -1);
    EXPECT_EQ(unplaced->lastY, -1);
    EXPECT_EQ(second->lastX, 110);
    for (DlScreenLabel *l : {first, second, distant, unplaced}) EXPECT_EQ(l->flags, 0u);
}

// The box from -10 to 20 loses its first 10 units, so the save is 20 wide instead of 30. The
// highlight's low byte 0x34 is 52 and replaces colour 9.
TEST_F(Labels, HighlightedLabelsAndClippedBackgrounds) {
    client->highlight = 0x1234;
    DlScreenLabel *l = Add(-1, 5, DL_LABEL_VISIBLE | DL_LABEL_HIGHLIGHT, "A", -1, false);
    l->lines[0].colour = 0x00020009;  // colour 9, alignment 2
    g_calls.clear();
    dl_draw_labels(map, state);
    // The box from -10 is cut at the window's left edge; the text takes the
    // highlight's low byte (centring one character moves it by nothing).
    EXPECT_EQ(g_calls, (std::vector<std::string>{"save 0 85 20 30", "text font 2 at 5 100 fg 52: 65"}));
}

// The figures fit equal cells centred in the window. Three buttons in 200 get 200 / 3 = 66 each
// with 2 left over, so the first centre is 1 + 33 = 34; 31 in 2000 get 64 with 16 left over, so 8
// + 32 = 40.
TEST_F(Labels, ButtonLayout) {
    struct Case {
        const char *label;
        int16_t width, height, count;
        bool fits;
        int16_t columns, cellWidth, cellHeight, firstX, firstY;
    } cases[] = {
        {"rows too low", 100, 60, 3, false, 0, 0, 0, 0, 0},
        {"columns rebalanced", 200, 100, 3, true, 3, 66, 100, 34, 50},
        {"narrower than a cell", 40, 400, 1, false, 0, 0, 0, 0, 0},
        {"two rows", 96, 200, 3, true, 2, 48, 100, 24, 50},
        {"31 buttons fit the list", 2000, 100, 31, true, 31, 64, 100, 40, 50},
        {"32 would overrun the list", 2000, 100, 32, false, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        window->width = c.width;
        window->height = c.height;
        DlButtonPanel panel{};
        panel.client = client;
        panel.count = c.count;
        DlButtonPanel *result = dl_layout_buttons(&panel);
        EXPECT_EQ(result != nullptr, c.fits);
        if (!result) continue;
        EXPECT_EQ(panel.columns, c.columns);
        EXPECT_EQ(panel.cellWidth, c.cellWidth);
        EXPECT_EQ(panel.cellHeight, c.cellHeight);
        EXPECT_EQ(panel.firstX, c.firstX);
        EXPECT_EQ(panel.firstY, c.firstY);
    }
}

// With 1 as second argument the panel is cleared and all three buttons are drawn; with 0 a button
// is drawn again when it differs from what was last drawn.
TEST_F(Labels, ButtonsDrawOnlyWhatChanged) {
    window->width = 200;
    window->height = 100;
    auto *panel = static_cast<DlButtonPanel *>(_ZrAllocate(sizeof(DlButtonPanel)));
    panel->client = client;
    panel->db = db;
    panel->count = 3;
    panel->buttons = static_cast<DlButton *>(_ZrAllocate(sizeof(DlButton) * 3));
    for (int i = 0; i < 3; ++i) {
        panel->buttons[i].symbol = 'a' + i;
        panel->buttons[i].outline = 4 + i;
    }
    client->dstate.fonts[3] = db;  // the shared buttons overlay: kept open
    g_calls.clear();
    ASSERT_EQ(dl_draw_buttons(panel, 1), 1);
    EXPECT_EQ(Only("clear").size(), 1u);
    EXPECT_EQ(Only("text"),
              (std::vector<std::string>{"text font 3 at 34 50 fg 1: 97", "text font 3 at 100 50 fg 1: 98",
                                        "text font 3 at 166 50 fg 1: 99"}));
    const std::vector<std::string> outlines = Only("polyline");
    ASSERT_EQ(outlines.size(), 3u);
    // The outline lies 15 units either side of the first centre, 34 50, and closes by repeating
    // its first point.
    EXPECT_EQ(outlines[0], "polyline fg 4 bg -1 style 0 5: 19 35 49 35 49 65 19 65 19 35");
    for (const std::string &b : Only("box")) EXPECT_EQ(b.substr(0, 8), "box fg 2");

    panel->buttons[1].symbol = 'z';
    g_calls.clear();
    ASSERT_EQ(dl_draw_buttons(panel, 0), 1);
    EXPECT_TRUE(Only("clear").empty());
    EXPECT_EQ(Only("text"), (std::vector<std::string>{"text font 3 at 100 50 fg 1: 122"}));
    EXPECT_EQ(Only("polyline").size(), 1u);

    // Too many buttons: refused before anything is written.
    panel->count = 40;
    auto *more = static_cast<DlButton *>(_ZrAllocate(sizeof(DlButton) * 40));
    // The test frees the old array itself, since the panel keeps one pointer; the new array goes
    // with the panel in dl_free_button_panel.
    _ZrFree(panel->buttons);
    panel->buttons = more;
    // At 4000 wide each of the 40 buttons could have 100 units, so the refusal comes from the
    // list's size and not from the width.
    window->width = 4000;
    g_calls.clear();
    EXPECT_EQ(dl_draw_buttons(panel, 0), 0);
    EXPECT_TRUE(Only("text").empty());
    EXPECT_NE(ReadLog().find("*dl_layout_buttons: 40 buttons, at most 31 fit"), std::string::npos);

    EXPECT_EQ(dl_draw_buttons(nullptr, 1), 0);
    EXPECT_EQ(dl_free_button_panel(panel), 1);
    EXPECT_EQ(dl_free_button_panel(nullptr), 0);
}

TEST_F(Labels, LogoUnpacksWholeRows) {
    const uint8_t *logo = dl_unpack_logo(0);
    ASSERT_NE(logo, nullptr);
    // A row is 64 bytes, 512 pixels, with the leftmost pixel in the top bit: x 100 is in byte 12,
    // shifted down by 7 - 4 = 3.
    auto Bit = [&](int row, int x) { return (logo[row * 64 + x / 8] >> (7 - x % 8)) & 1; };
    EXPECT_EQ(Bit(0, 100), 0);  // blank top rows
    EXPECT_EQ(Bit(10, 15), 0);  // frame starts at 16
    EXPECT_EQ(Bit(10, 16), 1);
    EXPECT_EQ(Bit(10, 495), 1);  // 480 bits: a run past 255 continued
    EXPECT_EQ(Bit(10, 496), 0);
    EXPECT_EQ(Bit(50, 16), 1);  // sides
    EXPECT_EQ(Bit(50, 100), 0);
    EXPECT_EQ(Bit(50, 493), 1);
    EXPECT_EQ(Bit(50, 496), 0);
    // Copies all 200 rows of 64 bytes, because a second call that reused the buffer would
    // otherwise be compared with itself.
    std::vector<uint8_t> first(logo, logo + 12800);
    // Starting again gives the same picture.
    EXPECT_EQ(std::vector<uint8_t>(dl_unpack_logo(0), dl_unpack_logo(0) + 12800), first);
}

}  // namespace
