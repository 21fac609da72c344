// The fill-tile renderer against a probe device: tiles drawn by the host in raster
// drawing contexts, placed whole or band by band, colour transforms off while
// placing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/tests/udxrasterenv.h"
#include "base/base.h"
#include "drawing/udx.h"
#include "drawing/udxtile.h"
#include "drawing/drivers/raster/udxraster.h"

namespace udxtilefill_test {

using Env = udxtest::RasterEnv;

// The host fills the whole tile content with red and its lower half with blue.
int DrawContent(UdxFront *context, uint32_t, uintptr_t) {
    const POINT all[] = {{-100000, -100000}, {100000, -100000}, {100000, 100000}, {-100000, 100000}};
    const POINT low[] = {{-100000, -100000}, {100000, -100000}, {100000, 500}, {-100000, 500}};
    const ClrColor red = {CLR_RGB, 5, 0, {0, 0, 255, 0}}, blue = {CLR_RGB, 5, 0, {255, 0, 0, 0}};
    return context->FillPolygon(all, 4, &red) == 0 && context->FillPolygon(low, 4, &blue) == 0;
}

// One device pixel per unit.
class Probe : public UdxDevice {
public:
    std::vector<std::string> ops;
    std::vector<WorldRect> parts;
    int tileWidth = 0, tileHeight = 0;
    uint32_t topColour = 0, bottomColour = 0;
    UdxHostCallbacks host = {DrawContent, nullptr, nullptr, nullptr, 0};

    int ToDeviceUnits(int count, const POINT *s, POINT *d) override {
        for (int i = 0; i < count; ++i) d[i] = s[i];
        return 1;
    }
    int FromDeviceUnits(int count, const POINT *s, POINT *d) override { return ToDeviceUnits(count, s, d); }
    int GetFountainSteps() override { return 12; }
    int SetHostCallbacks(const UdxHostCallbacks *callbacks, UdxHostCallbacks *previous) override {
        if (previous) *previous = host;
        if (callbacks) host = *callbacks;
        return 1;
    }
    int PushColorTransform(ClrXform *) override {
        ops.push_back("push");
        return 0;
    }
    int PopColorTransforms(int) override {
        ops.push_back("pop");
        return 0;
    }
    int FillPathWithTile(UdxImage *image, const void *, int, const POINT *, const uint8_t *, const WorldRect *,
                         const WorldRect *) override {
        ops.push_back("tile");
        BmpImage *b = UdxGetImageBitmap(image);
        tileWidth = b->width, tileHeight = b->height;
        auto at = [&](int y) {
            const uint8_t *p = BmpPixelAddress(b, b->width / 2, y);
            return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        };
        topColour = at(b->height - 1);
        bottomColour = at(0);
        return 0;
    }
    int FillPathWithDib(const void *, int, const POINT *, const uint8_t *, const ClrColor *, const ClrColor *,
                        const WorldRect *band) override {
        ops.push_back("dib");
        parts.push_back(*band);
        return 0;
    }
};

FillRecord Tiled(int type, int32_t width, int32_t height) {
    FillRecord f = {};
    f.type = static_cast<uint16_t>(type);
    f.tiled.tileWidth = width;
    f.tiled.tileHeight = height;
    f.tiled.pictureRect[0] = 0;
    f.tiled.pictureRect[1] = 1000;
    f.tiled.pictureRect[2] = 1000;
    f.tiled.pictureRect[3] = 0;
    return f;
}

const POINT kSquare[] = {{0, 0}, {2000, 0}, {2000, 2000}, {0, 2000}, {0, 0}};
const uint8_t kNodes[] = {0x00, 0x40, 0x40, 0x40, 0x48};
const WorldRect kBounds = {0, 2000, 2000, 0};

TEST(UdxTileFill, WholeTileUpToTheLimit) {
    Env env;
    Probe probe;
    // 680 x 640 device pixels: a tile of 340 x 320, 326400 bytes at 24 bits.
    FillRecord f = Tiled(9, 680, 640);
    EXPECT_EQ(UdxDrawTiledFill(&probe, nullptr, 5, kSquare, kNodes, &f, &kBounds), 0);
    EXPECT_EQ(probe.ops, (std::vector<std::string>{"push", "tile", "pop"}));
    EXPECT_EQ(probe.tileWidth, 340);
    EXPECT_EQ(probe.tileHeight, 320);
    EXPECT_EQ(probe.topColour, 0xFF0000u);
    EXPECT_EQ(probe.bottomColour, 0x0000FFu);
}

TEST(UdxTileFill, BandsPastTheLimit) {
    Env env;
    Probe probe;
    // 341 x 320 pixels: 327680 bytes, drawn in bands placed at every tile position.
    FillRecord f = Tiled(10, 682, 640);
    EXPECT_EQ(UdxDrawTiledFill(&probe, nullptr, 5, kSquare, kNodes, &f, &kBounds), 0);
    int bands = 0;
    for (size_t i = 0; i < probe.ops.size(); ++i) {
        EXPECT_NE(probe.ops[i], "tile");
        if (probe.ops[i] == "push") {
            ++bands;
            EXPECT_EQ(probe.ops[i + 1], "dib");
        }
    }
    EXPECT_GE(bands, 2);
    // Each band covers part of each of the 3 x 4 tile copies; together the parts of a
    // band span the whole width of the copies.
    ASSERT_FALSE(probe.parts.empty());
    EXPECT_EQ(probe.parts.size() % 12, 0u);
    for (const WorldRect &p : probe.parts) {
        EXPECT_LT(p.left, p.right);
        EXPECT_GT(p.top, p.bottom);
    }
}

TEST(UdxTileFill, TextureOneTileAndRefusedTypes) {
    Env env;
    Probe probe;
    FillRecord f = Tiled(11, 0, 0);
    const WorldRect small = {0, 300, 400, 0};
    EXPECT_EQ(UdxDrawTiledFill(&probe, nullptr, 5, kSquare, kNodes, &f, &small), 0);
    // The bounds plus 10 units, at half the device resolution.
    EXPECT_EQ(probe.tileWidth, 205);
    EXPECT_EQ(probe.tileHeight, 155);
    EXPECT_EQ(probe.ops, (std::vector<std::string>{"push", "tile", "pop"}));
    FillRecord uniform = {};
    uniform.type = 1;
    EXPECT_EQ(UdxDrawTiledFill(&probe, nullptr, 5, kSquare, kNodes, &uniform, &kBounds), 200);
    // A host that draws nothing gives no tile.
    probe.host.draw = [](UdxFront *, uint32_t, uintptr_t) { return 0; };
    FillRecord bitmap = Tiled(9, 100, 100);
    EXPECT_EQ(UdxDrawTiledFill(&probe, nullptr, 5, kSquare, kNodes, &bitmap, &kBounds), 201);
}

}  // namespace udxtilefill_test
