// The mapping engine's main job as far as it stands: the shipped world and US maps
// drawn by the display device into memory device contexts, the way the map server
// attaches a container's context, saved as BMP files; then a pick at a few places.
//
// engine_demo <data folder> <output folder>
#include <algorithm>
#include <cstdio>
#include <string>

#include "testsupport/surface.h"
#include "engine/engine.h"


namespace {

struct Place {
    const char *label;
    double lat, lon;
};

// Draws one overlay to fit a width x height picture and answers picks at places.
bool DrawMap(int display, const std::string &overlayFile, int width, int height, const std::string &out,
             const Place *places, int placeCount) {
    ZrClientRecord *client = ZrCreateClient(display, nullptr);
    if (!client) return false;
    testsupport::DibSurface surface(width, height);
    ZrSetWindowDC(client, surface.dc());
    double sx = 0, sy = 0;
    ZrDeviceToMap(display, static_cast<int16_t>(width), static_cast<int16_t>(height), &sx, &sy);
    ZrSetClientSize(client, sx, sy);

    ZrMapRecord *map = ZrCreateMap(client, 0);
    ZrOverlayRecord *overlay = map ? ZrReadOverlay(overlayFile.c_str()) : nullptr;
    bool ok = overlay && ZrAddOverlay(map, overlay);
    if (ok) {
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        ZrGetMapExtents(map, nullptr, 4, &x0, &x1, &y0, &y1);
        ZrSetMapScale(map, 0, std::min(sx / (x1 - x0), sy / (y1 - y0)) * 0.9);
        ZrSetMapView(map, 4, (x0 + x1) / 2, (y0 + y1) / 2);
        ZrRefresh(map, nullptr);  // its result counts runtime overlays, not success
        ZrSetPickTolerance(map, 0.00075);
        for (int i = 0; ok && i < placeCount; ++i) {
            std::printf("  %-14s", places[i].label);
            if (ZrPickStart(map, 5, places[i].lat, places[i].lon)) {
                while (ZrPickNext(map)) {
                    char name[128] = "", key[64] = "";
                    ZrPickName(map, 0, name, sizeof name, key, sizeof key);
                    std::printf(" %s (%s)", name, key);
                }
            }
            std::printf("\n");
        }
    }
    ZrSetWindowDC(client, nullptr);
    if (ok) ok = surface.saveBmp(out);
    if (overlay) {
        ZrRemoveOverlay(map, overlay);
        ZrCloseOverlay(overlay);
    }
    ZrDeleteWindow(client);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    std::string data = argc > 1 ? argv[1] : ".";
    std::string out = argc > 2 ? argv[2] : ".";
    // The system overlays (fonts, symbols, buttons) are found in the current folder.
    if (!SetCurrentDirectoryA(data.c_str())) {
        std::fprintf(stderr, "no data folder %s\n", data.c_str());
        return 1;
    }
    if (ZrInit() != 1) {
        std::fprintf(stderr, "engine start failed\n");
        return 1;
    }
    int display = ZrOpenDisplay(0);
    const Place world[] = {{"Paris", 48.85, 2.35}, {"Brasilia", -15.8, -47.9}, {"Canberra", -35.3, 149.1}};
    const Place us[] = {{"Austin", 30.27, -97.74}, {"Sacramento", 38.58, -121.49}};
    bool ok = display >= 0;
    std::printf("World.zr:\n");
    ok = ok && DrawMap(display, "World.zr", 1000, 500, out + "/world.bmp", world, 3);
    std::printf("USStates.zr:\n");
    ok = ok && DrawMap(display, "USStates.zr", 1000, 600, out + "/usstates.bmp", us, 2);
    ZrExit();
    if (!ok) {
        std::fprintf(stderr, "drawing failed\n");
        return 1;
    }
    std::printf("wrote %s/world.bmp and %s/usstates.bmp\n", out.c_str(), out.c_str());
    return 0;
}
