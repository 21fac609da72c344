// Draws with the engine's display device into a memory device context, the way the
// map server attaches a container's context, and saves the result as a BMP file.
#include <cstdio>

#include "surface.h"
#include "zrint.h"

namespace {

const int kWidth = 640, kHeight = 400;

void Boxes(DlState *s) {
    const struct {
        int32_t colour, background, style, x1, y1, x2, y2;
    } boxes[] = {
        {5, -1, 0, 20, 20, 180, 120},   // solid blue
        {3, 1, -3, 200, 20, 360, 120},  // red cross hatch on white
        {8, -1, -4, 380, 20, 540, 120}, // teal diagonal hatch, transparent
        {4, 0, -6, 560, 20, 620, 120},  // green diagonal cross on black
    };
    for (const auto &b : boxes) {
        s->fillFg = b.colour;
        s->fillBg = b.background;
        s->fillStyle = static_cast<int16_t>(b.style);
        _md_fill_box(s, b.x1, b.y1, b.x2, b.y2);
    }
}

void Lines(DlState *s) {
    const int16_t road[] = {20, 300, 140, 180, 300, 260, 460, 170, 620, 300};
    // Cased road: a wide dark casing, a yellow fill and a thin centre line.
    const ZrLineLayer layers[] = {{2, 2, 0, -1}, {4, 0, 6, -1}, {3, 0, 0, -1}, {0, 0, 0, 0}};
    _md_draw_styled_polyline(s, 5, road, layers);

    const int16_t border[] = {20, 380, 620, 380, 620, 340, 20, 340, 20, 380};
    s->lineFg = 7;
    s->lineStyle = 2;
    _md_draw_polyline(s, 5, border);
}

}  // namespace

int main(int argc, char **argv) {
    const char *out = argc > 1 ? argv[1] : "engine-demo.bmp";
    if (ZrInit() != 1) {
        std::fprintf(stderr, "engine start failed\n");
        return 1;
    }
    int display = ZrOpenDisplay(0);
    ZrClientRecord *client = display >= 0 ? ZrCreateClient(display, nullptr) : nullptr;
    if (!client) {
        std::fprintf(stderr, "no display client\n");
        ZrExit();
        return 1;
    }
    testsupport::DibSurface surface(kWidth, kHeight);
    ZrSetWindowDC(client, surface.dc());
    double sx = 0, sy = 0;
    ZrDeviceToMap(display, kWidth, kHeight, &sx, &sy);
    ZrSetClientSize(client, sx, sy);
    client->background = ZrAllocColor(display, 0xF4, 0xEE, 0xD8, 0);  // paper

    DlState *s = client->state;
    _md_clear_window(s->window);
    Boxes(s);
    Lines(s);
    _md_release_dc(s);
    ZrSetWindowDC(client, nullptr);

    bool saved = surface.saveBmp(out);
    ZrDeleteWindow(client);
    ZrExit();
    if (!saved) {
        std::fprintf(stderr, "cannot write %s\n", out);
        return 1;
    }
    std::printf("wrote %s (%dx%d)\n", out, kWidth, kHeight);
    return 0;
}
