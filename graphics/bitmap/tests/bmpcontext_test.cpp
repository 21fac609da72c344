// Raster context state, coordinate mapping, rectangles and area-fill descriptors. The
// mapping of a grid of points and rectangles under every class is written out and
// recomputed by the Python port in fixtures/bitmap_ref.py.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"

namespace bmpcontext_test {

// Lets a unique_ptr release the context through BmpDestroyContext, so a failed ASSERT, which
// returns from the test at once, still frees it.
struct ContextDeleter {
    void operator()(BmpContext *ctx) const { BmpDestroyContext(ctx); }
};
using ContextPtr = std::unique_ptr<BmpContext, ContextDeleter>;

// Takes blue first and red last, the order in which the components are stored, so Rgb(0, 0, 255)
// is red and Rgb(255, 0, 0) is blue. Each value is cut to its low eight bits.
ClrColor Rgb(int b, int g, int r)
{
    ClrColor c{};
    c.model = CLR_RGB;
    c.paletteType = 5;
    c.comp[0] = static_cast<uint8_t>(b);
    c.comp[1] = static_cast<uint8_t>(g);
    c.comp[2] = static_cast<uint8_t>(r);
    return c;
}

// Reads the state of a fresh context first, then changes it. The order matters: each setter is
// checked by the value it hands back, which must be the default read above or the value set just
// before.
TEST(BmpContextTest, DefaultsAndSettersGiveBackTheOldValue)
{
    ContextPtr ctx(BmpCreateContext());
    ASSERT_TRUE(ctx);
    ClrColor fore, back;
    BmpGetForeColor(&fore, ctx.get());
    BmpGetBackColor(&back, ctx.get());
    EXPECT_EQ(fore.comp[0], 200);
    EXPECT_EQ(back.comp[1], 255);
    EXPECT_EQ(back.comp[2], 255);
    EXPECT_EQ(ctx->ditherMode, 3);
    EXPECT_EQ(BmpGetResampleMode(ctx.get()), 1);
    EXPECT_EQ(BmpGetMergeMode(ctx.get()), 0);
    EXPECT_EQ(BmpGetPaintOp(ctx.get()), 1);
    EXPECT_EQ(BmpGetOpacity(ctx.get()), 255);
    ASSERT_NE(BmpGetFill(ctx.get()), nullptr);
    EXPECT_EQ(BmpGetFill(ctx.get())->kind, BMP_FILL_NONE);
    EXPECT_EQ(BmpGetFill(ctx.get())->stepCount, 1u);
    EXPECT_EQ(BmpGetFill(ctx.get())->steps[0].comp[1], 255);
    EXPECT_EQ(BmpGetFill(ctx.get())->midpoint, 50);
    EXPECT_EQ(ctx->mapClassX, 1);
    EXPECT_EQ(ctx->toImageY, 1.0);

    EXPECT_EQ(BmpSetOpacity(ctx.get(), 128), 255);
    // The return value is the 128 set one line earlier. 0x1FF then reads back as 255, which is
    // both its low byte and the top of the range, so this case does not tell masking from
    // clamping.
    EXPECT_EQ(BmpSetOpacity(ctx.get(), 0x1FF), 128);
    EXPECT_EQ(BmpGetOpacity(ctx.get()), 255);
    EXPECT_EQ(BmpSetDitherMode(ctx.get(), 2), 3);
    EXPECT_EQ(BmpSetMergeMode(ctx.get(), 4), 0);
    EXPECT_EQ(BmpSetPaintOp(ctx.get(), 3), 1);
    EXPECT_EQ(BmpSetResampleMode(ctx.get(), 2), 1);
    ClrColor old{}, blue = Rgb(255, 0, 0);
    BmpSetForeColor(&old, ctx.get(), &blue);
    EXPECT_EQ(old.comp[0], 200);
    BmpFill *fill = BmpCreateFill(BMP_FILL_UNIFORM, 1, 1, &blue, nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr,
                                  nullptr, 1);
    // The fill that was in place comes back to the caller, who destroys it here. The new one is
    // not destroyed by the test after it has been handed to the context.
    BmpFill *previous = BmpSetFill(ctx.get(), fill);
    EXPECT_NE(previous, nullptr);
    BmpDestroyFill(previous);
    BmpPoint at{7, -3}, was{};
    // The old origin lands in was, still zero in a new context. The getter below then overwrites
    // the same variable with the point just set.
    BmpSetSourceOrigin(&was, ctx.get(), &at);
    EXPECT_EQ(was.x, 0);
    BmpGetSourceOrigin(&was, ctx.get());
    EXPECT_EQ(was.y, -3);

    // Without a context: the named values, and a colour copied into old.
    EXPECT_EQ(BmpGetOpacity(nullptr), 255);
    EXPECT_EQ(BmpSetOpacity(nullptr, 3), 255);
    EXPECT_EQ(BmpSetDitherMode(nullptr, 2), -1);
    EXPECT_EQ(BmpSetMergeMode(nullptr, 2), 0);
    EXPECT_EQ(BmpSetScale(nullptr, 1, 1, 1, 1), 0);
    // old still holds the earlier foreground with 200 in its first component, so reading 255
    // afterwards shows that the blue passed in was written to it.
    BmpSetForeColor(&old, nullptr, &blue);
    EXPECT_EQ(old.comp[0], 255);
    EXPECT_EQ(BmpCopyMapping(ctx.get(), nullptr), 0);
    EXPECT_EQ(BmpDestroyContext(nullptr), 1);
}

TEST(BmpContextTest, MappingCases)
{
    ContextPtr ctx(BmpCreateContext());
    BmpPoint out;
    // Source extents come first, x then y, followed by the image extents. 100 to 50 on both axes
    // halves each coordinate.
    EXPECT_EQ(BmpSetScale(ctx.get(), 100, 100, 50, 50), 1);
    // Halves go down, not towards zero: 1 gives 0.5 and lands on 0, 3 gives 1.5 and lands on 1,
    // but -1 gives -0.5 and lands on -1.
    struct { int source, pixel; } halves[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {-1, -1}, {-2, -1}};
    for (auto c : halves) {
        BmpPoint p{c.source, c.source};
        BmpMapPoint(&out, ctx.get(), &p);
        EXPECT_EQ(out.x, c.pixel) << c.source;
        EXPECT_EQ(out.y, c.pixel) << c.source;
    }
    // Equal extents with opposite signs flip the y axis. With the image origin at y 20 set below,
    // source row 3 lands on 20 - 3 = 17.
    EXPECT_EQ(BmpSetScale(ctx.get(), 10, 10, 10, -10), 1);
    EXPECT_EQ(ctx->mapClassY, 2);
    BmpPoint origin{5, 20};
    BmpSetImageOrigin(nullptr, ctx.get(), &origin);
    BmpPoint p{0, 3};
    BmpMapPoint(&out, ctx.get(), &p);
    EXPECT_EQ(out.y, 17);
    // A zero source extent returns 0 but still changes the mapping: x collapses onto the image
    // origin, so 1234 maps to 5 where the former scale would give 1239, and a length of 40 becomes
    // 0.
    EXPECT_EQ(BmpSetScale(ctx.get(), 0, 1, 1, 1), 0);
    p = {1234, 0};
    BmpMapPoint(&out, ctx.get(), &p);
    EXPECT_EQ(out.x, 5);
    EXPECT_EQ(BmpMapLengthX(ctx.get(), 40), 0);
    // Lengths ignore both the origins and the sign of the scale. In x, 3 * 10 / 4 = 7.5 is cut to
    // 7; in y, 3 * 7 / 3 = 7 comes out positive although the image extent is -7.
    EXPECT_EQ(BmpSetScale(ctx.get(), 4, 3, 10, -7), 1);
    EXPECT_EQ(BmpMapLengthX(ctx.get(), 3), 7);
    EXPECT_EQ(BmpMapLengthY(ctx.get(), 3), 7);
    EXPECT_EQ(BmpMapPointArray(&out, ctx.get(), &p, 0), 0);
    // The current position is kept in image coordinates: it must equal the mapped point, not the
    // source point passed in.
    EXPECT_EQ(BmpMoveTo(ctx.get(), &p), 1);
    BmpMapPoint(&out, ctx.get(), &p);
    EXPECT_EQ(ctx->currentX, out.x);
    EXPECT_EQ(ctx->currentY, out.y);
}

// Writes one text line per result instead of checking values here. One context serves the whole
// grid, so each round sets the scale and both origins again before mapping anything.
TEST(BmpContextTest, GridOfMappingsForThePythonPort)
{
    ContextPtr ctx(BmpCreateContext());
    std::ofstream out("mapping.txt");
    // Each pair is the source extent and the image extent of one axis. Pairing every entry with
    // every other for x and y mixes zero, equal, flipped, growing and shrinking axes.
    const int extents[][2] = {{0, 5}, {5, 0}, {7, 7}, {7, -7}, {3, 8}, {8, 3}, {3, -8}, {-3, 8},
                              {-8, -3}, {-5, -9}, {100, 37}, {-1, 1000}, {1000, -1}, {6, 6}};
    const int origins[][4] = {{0, 0, 0, 0}, {3, -2, 11, 5}};
    int lines = 0;
    for (auto ex : extents)
        for (auto ey : extents) {
            for (auto o : origins) {
                BmpSetScale(ctx.get(), ex[0], ey[0], ex[1], ey[1]);
                BmpPoint so{o[0], o[1]}, io{o[2], o[3]};
                BmpSetSourceOrigin(nullptr, ctx.get(), &so);
                BmpSetImageOrigin(nullptr, ctx.get(), &io);
                char prefix[96];
                // The extents and origins lead every line, so each result can be recomputed
                // without the lines before it. Eight ints of at most 11 characters, seven spaces
                // and the terminator fit the 96 bytes exactly.
                snprintf(prefix, sizeof prefix, "%d %d %d %d %d %d %d %d", ex[0], ey[0], ex[1], ey[1], o[0], o[1],
                         o[2], o[3]);
                for (int v = -9; v <= 9; v += 3) {
                    // y is 1 - v, which never equals x for a whole v, so swapped axes would show.
                    // The same p is mapped and unmapped separately; this is not a round trip.
                    BmpPoint p{v, -v + 1}, m, u;
                    BmpMapPoint(&m, ctx.get(), &p);
                    BmpUnmapPoint(&u, ctx.get(), &p);
                    out << "map " << prefix << ' ' << p.x << ' ' << p.y << " -> " << m.x << ' ' << m.y << ' '
                        << u.x << ' ' << u.y << '\n';
                    ++lines;
                }
                const int rects[][4] = {{0, 0, 0, 0}, {2, 9, 6, 3}, {-4, 2, 7, -5}, {10, 40, 31, 12}};
                for (auto r : rects) {
                    // The 111s are a marker: if the call left the rectangle alone, they would
                    // appear in the written line.
                    BmpRect in{r[0], r[1], r[2], r[3]}, cover{111, 111, 111, 111};
                    BmpUnmapRectCover(&cover, ctx.get(), &in);
                    out << "cover " << prefix << ' ' << in.left << ' ' << in.top << ' ' << in.right << ' ' << in.bottom
                        << " -> " << cover.left << ' ' << cover.top << ' ' << cover.right << ' ' << cover.bottom
                        << '\n';
                    ++lines;
                }
            }
        }
    // 14 x 14 extent pairs, 2 origin sets and 7 points plus 4 rectangles give 4312 lines, so the
    // bound only catches a grid that has been cut down badly.
    EXPECT_GT(lines, 1000);
}

// Rectangles are given as left, top, right, bottom. All four edges are inclusive and top is the
// larger y, so the empty one has right below left and top below bottom.
TEST(BmpContextTest, Rectangles)
{
    BmpRect a, b, out;
    EXPECT_EQ(BmpMakeRect(&a, 0, 9, 4, 5), 4);
    BmpSetRect(&b, 10, 20, 12, 15);
    out = BmpRect{9, 9, 9, 9};
    // Disjoint inputs return 0 and still overwrite out, replacing the 9s with the standard empty
    // rectangle.
    EXPECT_EQ(BmpIntersectRect(&out, &a, &b), 0);
    BmpRect empty{0, -1, -1, 0};
    EXPECT_TRUE(BmpRectEqual(&out, &empty));
    BmpSetRect(&b, 2, 12, 8, 7);
    EXPECT_EQ(BmpIntersectRect(&out, &a, &b), 1);
    BmpRect want{2, 9, 4, 7};
    EXPECT_TRUE(BmpRectEqual(&out, &want));
    EXPECT_EQ(BmpIntersectRect(&a, &a, &b), 1); // out may be an input
    EXPECT_TRUE(BmpRectEqual(&a, &want));
    EXPECT_EQ(BmpIntersectRect(nullptr, &a, &b), 1);

    out = BmpRect{1, 2, 3, 4};
    // Two empty inputs return 0 and leave out untouched, unlike the intersection. A single empty
    // input is ignored, so the result is the other rectangle.
    EXPECT_EQ(BmpUnionRect(&out, &empty, &empty), 0);
    EXPECT_EQ(out.left, 1);
    EXPECT_EQ(BmpUnionRect(&out, &empty, &b), 1);
    EXPECT_TRUE(BmpRectEqual(&out, &b));
    BmpRect c{-3, 1, 0, -2};
    EXPECT_EQ(BmpUnionRect(&out, &c, &b), 1);
    BmpRect both{-3, 12, 8, -2};
    EXPECT_TRUE(BmpRectEqual(&out, &both));

    BmpRect messy{8, -2, -3, 12};
    // Swaps left with right and top with bottom where they are reversed. The input itself stays
    // reversed, which is why it still counts as empty afterwards.
    BmpNormalizeRect(&out, &messy);
    EXPECT_TRUE(BmpRectEqual(&out, &both));
    EXPECT_TRUE(BmpRectIsEmpty(&messy));
    EXPECT_EQ(BmpOffsetRect(&out, 2, -1), 1);
    BmpRect moved{-1, 11, 10, -3};
    EXPECT_TRUE(BmpRectEqual(&out, &moved));
    // Grows every side outwards: 1 column left and right, 2 rows at top and bottom. As top is the
    // larger y, it rises from 11 to 13 while bottom falls from -3 to -5.
    EXPECT_EQ(BmpInflateRect(&out, 1, 2), 1);
    BmpRect grown{-2, 13, 11, -5};
    EXPECT_TRUE(BmpRectEqual(&out, &grown));
    BmpPoint points[] = {{3, 4}, {-1, 9}, {7, -2}};
    EXPECT_EQ(BmpPointsBounds(&out, points, 3), 1);
    BmpRect bounds{-1, 9, 7, -2};
    EXPECT_TRUE(BmpRectEqual(&out, &bounds));
    EXPECT_EQ(BmpPointsBounds(&out, points, 0), 0);

    BmpImage *image = BmpCreate(BMP_GREY, 7, 3, 0, 0);
    BmpGetImageRect(&out, image);
    BmpRect full{0, 2, 6, 0};
    EXPECT_TRUE(BmpRectEqual(&out, &full));
    BmpDestroy(image);

    ContextPtr ctx(BmpCreateContext());
    BmpSetScale(ctx.get(), 1, 1, 1, -1);
    BmpRect r;
    // Takes x, y, width and height. Columns 2 to 5 stay; rows 3 to 7 become -3 to -7 under the
    // flipped y, so row 3 is now the top. Unmapping must restore the four numbers.
    BmpMapRect(&r, ctx.get(), 2, 3, 4, 5);
    BmpRect mapped{2, -3, 5, -7};
    EXPECT_TRUE(BmpRectEqual(&r, &mapped));
    int32_t x, y, w, h;
    BmpUnmapRect(ctx.get(), &x, &y, &w, &h, &r);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 3);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 5);
}

TEST(BmpContextTest, FillDescriptors)
{
    ClrColor steps[257];
    for (int i = 0; i < 257; ++i)
        steps[i] = Rgb(i & 255, 0, 0);
    // 256 steps is the limit, so 257 gives no fill at all.
    EXPECT_EQ(BmpCreateFill(BMP_FILL_LINEAR, 2, 257, steps, nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0),
              nullptr);
    BmpFill *fill =
        BmpCreateFill(BMP_FILL_LINEAR, 2, 256, steps, nullptr, nullptr, nullptr, 45, 150, 150, 10, nullptr, nullptr, 0);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->stepPositions[255], 255u);
    EXPECT_EQ(fill->angle, 45);
    EXPECT_EQ(fill->edgePad, 10);
    EXPECT_EQ(fill->centreX, 0u);
    BmpDestroyFill(fill);

    // Every kind gets the same angle 30, centre 150 and pad 7 below. The table lists what each one
    // keeps: unused values read 0, and a stored centre is capped at 100.
    struct { uint32_t kind; uint32_t centre; int32_t angle; int32_t pad; } kinds[] = {
        {BMP_FILL_NONE, 0, 0, 0}, {BMP_FILL_UNIFORM, 0, 0, 0},   {BMP_FILL_LINEAR, 0, 30, 7},
        {BMP_FILL_RADIAL, 100, 0, 7}, {BMP_FILL_RECTANGULAR, 100, 0, 7}, {BMP_FILL_CONICAL, 100, 30, 0},
        {BMP_FILL_TILED, 0, 0, 0},
    };
    uint32_t positions[2] = {0, 100};
    ClrColor a = Rgb(1, 2, 3);
    for (auto k : kinds) {
        SCOPED_TRACE(k.kind);
        fill = BmpCreateFill(k.kind, 3, 2, steps, positions, &a, nullptr, 30, 150, 150, 7, nullptr, nullptr, 1);
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->centreX, k.centre);
        EXPECT_EQ(fill->centreY, k.centre);
        EXPECT_EQ(fill->angle, k.angle);
        EXPECT_EQ(fill->edgePad, k.pad);
        EXPECT_EQ(fill->stepPositions[1], 100u);
        EXPECT_EQ(fill->colourA.comp[2], 3);
        EXPECT_EQ(fill->colourB.model, CLR_RGB);
        BmpDestroyFill(fill);
    }

    fill = BmpCreateFill(BMP_FILL_RADIAL, 3, 2, steps, nullptr, nullptr, nullptr, 0, 40, 60, 0, nullptr, nullptr, 0);
    // Reuses a radial fill as a linear one. The step count grows from 2 to 3, while the centre of
    // 40 from the first call survives.
    EXPECT_EQ(BmpSetFillParams(fill, BMP_FILL_LINEAR, 4, 3, steps, nullptr, nullptr, nullptr, 90, 0, 0, 0, nullptr,
                               nullptr, 0), 1);
    EXPECT_EQ(fill->centreX, 40u); // a linear fill does not store the centre
    EXPECT_EQ(fill->angle, 90);
    EXPECT_EQ(BmpSetFillParams(fill, BMP_FILL_LINEAR, 4, 300, steps, nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr,
                               nullptr, 0), 0);
    ClrColor old = Rgb(9, 9, 9), red = Rgb(0, 0, 255), got{};
    // The refused call with 300 steps left the count at 3, so index 3 is out of range and old
    // comes back with model 0. Index 2 is the last valid step and returns its former first
    // component, 2.
    EXPECT_EQ(BmpSetFillStep(&old, fill, &red, 3), 0);
    EXPECT_EQ(old.model, 0);
    EXPECT_EQ(BmpSetFillStep(&old, fill, &red, 2), 1);
    EXPECT_EQ(old.comp[0], 2);
    EXPECT_EQ(BmpGetFillStep(&got, fill, 2), 1);
    EXPECT_EQ(got.comp[2], 255);
    BmpDestroyFill(fill);
    EXPECT_EQ(BmpDestroyFill(nullptr), 1);
}

}  // namespace bmpcontext_test
