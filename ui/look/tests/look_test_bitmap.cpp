// The 3-D look: recoloured, embossed and shaded bitmaps, bitmap sets and the shared resources.
#include "ui/look/tests/look_test.h"

using namespace looktest;

/* ---- Bitmaps ----------------------------------------------------------------------- */

namespace {

// The colours of colours.bmp (see look_test_bitmaps.py).
const uint32_t kColours16[16] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x800000, 0x800080,
                                 0xFF0000, 0x00FF00, 0x0000FF, 0x112233, 0x445566, 0x778899,
                                 0xAABBCC, 0x102030, 0x405060, 0x708090};

// Expects colours.bmp at (x0, y0) with blocks of `block` pixels, `colour(i)` the
// colour of palette entry i.
template <class ColourOf>
void ExpectColourBlocks(const DibSurface &s, int x0, int y0, int block, int blockRows, ColourOf colour) {
    // Mismatches are counted and only the first is described, because one wrong palette entry
    // spoils a whole block of pixels and would otherwise flood the output.
    int wrong = 0;
    std::string first;
    for (int y = 0; y < blockRows * block; y++) {
        for (int x = 0; x < 4 * block; x++) {
            // The bitmap is a grid four entries wide. With blocks of 8, the pixel (17, 9) lies in
            // block row 1 and column 2, so it must show entry 1 * 4 + 2 = 6.
            int index = (y / block) * 4 + x / block;
            COLORREF got = s.pixel(x0 + x, y0 + y), want = colour(index);
            if (got != want && wrong++ == 0)
                first = "entry " + std::to_string(index) + " at (" + std::to_string(x0 + x) + ", " +
                        std::to_string(y0 + y) + "): " + Hex(got) + " for " + Hex(want);
        }
    }
    EXPECT_EQ(wrong, 0) << first;
}

// The expected standard recolouring: black, the two greys and white, entries 0 to 3, take the
// button colours and the rest stay as stored. It asks for the system colours on each call, so the
// same function serves before and after a colour change.
COLORREF StandardMapped(int index) {
    switch (index) {
        case 0:
            return Text();
        case 1:
            return Shadow();
        case 2:
            return Face();
        case 3:
            return Light();
        default:
            return FromTable(kColours16[index]);
    }
}

TEST_F(Look, BitmapsAreRecolouredCentredAndDoubledWhenRoomy) {
    struct Case {
        const char *label;
        int width, height;
        int x, y, block;
    };
    // Doubling needs 32 pixels both ways. 40 x 40 has them and leaves (40 - 32) / 2 = 4 on each
    // side; 30 x 40 is too narrow, giving (30 - 16) / 2 = 7 and (40 - 16) / 2 = 12. In 32 x 31 one
    // missing row is enough to prevent it, and the odd rest rounds down: (31 - 16) / 2 = 7.
    const Case cases[] = {
        {"16 x 16 in 40 x 40: doubled at (4, 4)", 40, 40, 4, 4, 8},
        {"16 x 16 in 30 x 40: own size at (7, 12)", 30, 40, 7, 12, 4},
        {"16 x 16 in 32 x 31: own size at (8, 7)", 32, 31, 8, 7, 4},
        {"16 x 16 in 32 x 32: doubled at (0, 0)", 32, 32, 0, 0, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DibSurface s(c.width + 2, c.height + 2, kMagenta);
        RECT rect = {1, 1, 1 + c.width, 1 + c.height};
        // Zeros for the source position and size ask for the whole bitmap, as the expected blocks
        // show.
        Ui3DDrawBitmap(set_, s.dc(), &rect, IDB_TEST_COLOURS, 0, 0, 0, 0, 0);
        ExpectColourBlocks(s, 1 + c.x, 1 + c.y, c.block, 4, StandardMapped);
        // Sixteen blocks of block * block pixels: 16 * 64 = 1024 when doubled, which is 32 * 32.
        // The rest of the surface, including the unpainted part of the rectangle, must stay
        // magenta.
        int image = 16 * c.block * c.block;
        EXPECT_EQ(s.count(kMagenta), (c.width + 2) * (c.height + 2) - image) << "drawn beyond the image";
    }
}

TEST_F(Look, BitmapSourcePartAndClipping) {
    // The right half (x 8, width 8) of the top half (height 8): entries 2, 3, 6, 7.
    DibSurface s(12, 12, kMagenta);
    // The 8 x 8 part would need 16 pixels to be doubled, so in 12 x 12 it keeps its size and is
    // centred at (2, 2). Both centring and doubling thus go by the part and not by the whole
    // bitmap.
    RECT rect = {0, 0, 12, 12};
    Ui3DDrawBitmap(set_, s.dc(), &rect, IDB_TEST_COLOURS, 8, 0, 8, 8, 0);
    ExpectPicture(
        s, 2, 2,
        {"aaaabbbb", "aaaabbbb", "aaaabbbb", "aaaabbbb", "ccccdddd", "ccccdddd", "ccccdddd", "ccccdddd"},
        {{'a', Face()}, {'b', Light()}, {'c', FromTable(0xFF0000)}, {'d', FromTable(0x00FF00)}});
    EXPECT_EQ(s.count(kMagenta), 144 - 64);

    // A rectangle smaller than the image: clipped to it, and the clipping is
    // undone afterwards.
    DibSurface t(20, 20, kMagenta);
    // 8 x 6 pixels for an image of 16 x 16: centring puts the image's corner outside the
    // rectangle, and clipping must hold it in. All 48 pixels inside are painted and the other 352
    // keep the background.
    RECT small = {5, 5, 13, 11};
    Ui3DDrawBitmap(set_, t.dc(), &small, IDB_TEST_COLOURS, 0, 0, 0, 0, 0);
    EXPECT_EQ(t.count(kMagenta), 400 - 8 * 6);
    RECT clip;
    // The clip box of a device context without a clip region is the whole bitmap, so anything
    // smaller would mean that the clipping was left in place.
    GetClipBox(t.dc(), &clip);
    RECT whole = {0, 0, 20, 20};
    EXPECT_TRUE(EqualRect(clip, whole)) << RectText(clip);
}

TEST_F(Look, ShortColourTablesAreReadAsLongAsTheyAre) {
    // Colours unlike any bitmap's, so that a read past a short table into the
    // pixel bits (which hold bytes like C0 C0 C0 00) would change pixels.
    UseColours({{COLOR_BTNTEXT, RGB(1, 2, 3)},
                {COLOR_BTNSHADOW, RGB(4, 5, 6)},
                {COLOR_BTNFACE, RGB(7, 8, 9)},
                {COLOR_BTNHIGHLIGHT, RGB(10, 11, 12)}});
    UiSysColorChange();
    // Rows of a DIB are padded to 4 bytes, which makes one row 32 pixels at one bit each. The
    // highest bit of a byte is its leftmost pixel: for x = 9 in row 0, byte 1 is 0xC0, shifted
    // right by 7 - 1 = 6 it is 3, and its lowest bit selects the second colour.
    const uint8_t oneBitRows[2][4] = {{0xC0, 0xC0, 0xC0, 0x00}, {0x80, 0x80, 0x80, 0x00}};
    std::vector<std::vector<COLORREF>> oneBit(2);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 32; x++)
            oneBit[y].push_back((oneBitRows[y][x / 8] >> (7 - x % 8)) & 1 ? FromTable(0x506070)
                                                                          : FromTable(0x203040));
    // Table indexes, not colours. Neither of the two used entries is one of the mapped greys, so
    // both must come through unchanged.
    const int eightBitRows[2][8] = {{0, 1, 0, 1, 1, 0, 0, 1}, {1, 1, 0, 0, 0, 0, 1, 1}};
    std::vector<std::vector<COLORREF>> eightBit(2);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 8; x++)
            eightBit[y].push_back(FromTable(eightBitRows[y][x] ? 0x445566 : 0x112233));
    const int fourBitRows[2][8] = {{0, 1, 2, 3, 3, 2, 1, 0}, {2, 2, 0, 0, 1, 1, 3, 3}};
    // The first two entries are recoloured, to the face and the shadow colour set at the top of
    // the test; the other two keep their stored values.
    const COLORREF fourBitColours[4] = {RGB(7, 8, 9), RGB(4, 5, 6), FromTable(0x102030), FromTable(0x405060)};
    std::vector<std::vector<COLORREF>> fourBit(2);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 8; x++) fourBit[y].push_back(fourBitColours[fourBitRows[y][x]]);
    // Recolouring works on the colour table. Without one, even light grey, black, white and middle
    // grey must stay as they are, although the same colours in a table would be mapped.
    std::vector<std::vector<COLORREF>> trueColour = {
        {FromTable(0xC0C0C0), FromTable(0x000000), FromTable(0xFFFFFF), FromTable(0x808080)},
        {FromTable(0x123456), FromTable(0xC0C0C0), FromTable(0x800000), FromTable(0x000000)},
    };
    struct Case {
        const char *label;
        uint32_t id;
        std::vector<std::vector<COLORREF>> pixels;
    };
    const Case cases[] = {
        {"1 bit, two entries", IDB_TEST_ONEBIT, oneBit},
        {"8 bits, two entries used", IDB_TEST_EIGHTBIT, eightBit},
        {"4 bits, four entries used, two of them mapped", IDB_TEST_FOURBIT, fourBit},
        {"24 bits, no table", IDB_TEST_TRUECOLOUR, trueColour},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        int w = static_cast<int>(c.pixels[0].size()), h = static_cast<int>(c.pixels.size());
        // The load is checked by itself first, so a bitmap that cannot be read ends the test here
        // instead of showing up as many wrong pixels.
        ASSERT_EQ(Ui3DLoadBitmap(set_, c.id), 1);
        DibSurface s(w, h, kMagenta);
        // The rectangle has exactly the bitmap's size, so there is no centring or doubling, and
        // surface and source pixels correspond one to one.
        RECT rect = {0, 0, w, h};
        Ui3DDrawBitmap(set_, s.dc(), &rect, c.id, 0, 0, 0, 0, 0);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                EXPECT_EQ(Hex(s.pixel(x, y)), Hex(c.pixels[y][x])) << "at (" << x << ", " << y << ")";
    }
}

TEST_F(Look, DamagedOrMissingBitmapsDrawNothing) {
    struct Case {
        const char *label;
        uint32_t id;
    };
    // The id beyond the resource range has the id of a good bitmap in its low 16 bits: cutting it
    // down to 16 bits would load that one and fail the test. Id 0 would collide with the key under
    // which the set keeps its own record.
    const Case cases[] = {
        {"colour table longer than the resource", IDB_TEST_BADTABLE},
        {"bits cut short", IDB_TEST_TRUNCATED},
        {"no such bitmap", IDB_TEST_MISSING},
        {"an id beyond resource ids", 0x10000u + IDB_TEST_COLOURS},
        {"id 0 (the set's own record)", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Ui3DLoadBitmap(set_, c.id), 0);
        DibSurface s(20, 20, kMagenta), button(20, 20, kMagenta);
        RECT rect = {0, 0, 20, 20};
        Ui3DDrawBitmap(set_, s.dc(), &rect, c.id, 0, 0, 0, 0, 0);
        // The surface is used again below without being cleared, which is sound because this check
        // has shown it to be still entirely magenta.
        EXPECT_EQ(s.count(kMagenta), 400);
        // The button around it is drawn all the same.
        Ui3DDrawBitmapButton(set_, s.dc(), &rect, c.id, 0, 0, 0, 0, 0);
        Ui3DDrawButton(button.dc(), &rect, nullptr, 0);
        EXPECT_TRUE(SamePixels(s, button));
        RECT clip;
        GetClipBox(s.dc(), &clip);
        EXPECT_TRUE(EqualRect(clip, rect)) << "device context not restored";
    }
    Ui3DSetHeader header;
    // KeyListGet returns the number of bytes copied. After all the refused ids, key 0 must still
    // hold the header with its old size and module, so the attempt with id 0 has not replaced it.
    ASSERT_EQ(KeyListGet(set_, 0, &header, sizeof header), static_cast<int32_t>(sizeof header));
    EXPECT_EQ(header.module, Self());
    EXPECT_EQ(KeyListGetSize(set_, 0), sizeof header);
}

TEST_F(Look, DisabledBitmapsAreEmbossed) {
    // emboss.bmp: light grey, a black square at (2..5, 2..5), a white pixel at
    // (6, 6); at its own size in 10 x 10 it stands at (1, 1). The square's
    // shadow lands on (3..6, 3..6), its highlight one pixel lower right; face and
    // white pixels leave the target as it was.
    const Legend legend = {{'S', Shadow()}, {'H', Light()}, {'.', kMagenta}};
    // Shadow goes over highlight. The two 4 x 4 squares overlap in 3 x 3 pixels, so all 16 shadow
    // pixels show but only 16 - 9 = 7 of the highlight: one at the end of three rows and four in
    // the row below. Without relief the highlight square is left out.
    struct Case {
        const char *label;
        uint32_t flags;
        std::vector<std::string> picture;
    };
    const Case cases[] = {
        {"disabled",
         UI3D_DISABLED,
         {"............", "............", "............", "...SSSS.....", "...SSSSH....", "...SSSSH....",
          "...SSSSH....", "....HHHH....", "............", "............", "............", "............"}},
        {"disabled without relief",
         UI3D_DISABLED_FLAT,
         {"............", "............", "............", "...SSSS.....", "...SSSS.....", "...SSSS.....",
          "...SSSS.....", "............", "............", "............", "............", "............"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DibSurface s(12, 12, kMagenta);
        RECT rect = {0, 0, 10, 10};
        Ui3DDrawBitmap(set_, s.dc(), &rect, IDB_TEST_EMBOSS, 0, 0, 0, 0, c.flags);
        ExpectPicture(s, 0, 0, c.picture, legend);
    }
}

TEST_F(Look, CheckedBitmapsAreShadedOrDithered) {
    // Checked on a colour display: face-coloured parts and the rest of the
    // rectangle in the shadow colour; the square and the white pixel stay.
    {
        SCOPED_TRACE("checked");
        DibSurface s(12, 12, kMagenta);
        RECT rect = {0, 0, 10, 10};
        // Unlike the plain drawing, this fills the margin too: the 8 x 8 image stands at (1, 1),
        // yet all 100 pixels of the rectangle are painted. The white pixel at (6, 6) of the image
        // appears as highlight at (7, 7).
        Ui3DDrawBitmap(set_, s.dc(), &rect, IDB_TEST_EMBOSS, 0, 0, 0, 0, UI3D_CHECKED);
        ExpectPicture(
            s, 0, 0,
            {"SSSSSSSSSS..", "SSSSSSSSSS..", "SSSSSSSSSS..", "SSSTTTTSSS..", "SSSTTTTSSS..", "SSSTTTTSSS..",
             "SSSTTTTSSS..", "SSSSSSSHSS..", "SSSSSSSSSS..", "SSSSSSSSSS..", "............", "............"},
            {{'S', Shadow()}, {'T', Text()}, {'H', Light()}, {'.', kMagenta}});
    }
    // Flat, or a display that cannot show the shadow apart from the text: face,
    // highlight and surroundings get the face and highlight checkerboard.
    const Legend dither = {{'f', Face()}, {'h', Light()}, {'T', Text()}, {'.', kMagenta}};
    // The checkerboard has the face colour where x + y is even and the highlight where it is odd.
    // It runs through the white pixel as well: (7, 7) has the even sum 14 and becomes face. Only
    // the black square stays whole.
    const std::vector<std::string> dithered = {
        "fhfhfhfhfh..", "hfhfhfhfhf..", "fhfhfhfhfh..", "hfhTTTTfhf..", "fhfTTTThfh..", "hfhTTTTfhf..",
        "fhfTTTThfh..", "hfhfhfhfhf..", "fhfhfhfhfh..", "hfhfhfhfhf..", "............", "............",
    };
    {
        SCOPED_TRACE("checked and flat");
        DibSurface s(12, 12, kMagenta);
        RECT rect = {0, 0, 10, 10};
        Ui3DDrawBitmap(set_, s.dc(), &rect, IDB_TEST_EMBOSS, 0, 0, 0, 0, UI3D_CHECKED | UI3D_FLAT);
        ExpectPicture(s, 0, 0, dithered, dither);
    }
    {
        SCOPED_TRACE("checked where shadow looks like text");
        // With shadow and text both black, the shaded face would swallow the square, so the
        // checked state falls back to the checkerboard without the flat flag being given. The same
        // picture as above must result.
        UseColours({{COLOR_BTNSHADOW, RGB(0, 0, 0)}, {COLOR_BTNTEXT, RGB(0, 0, 0)}});
        UiSysColorChange();
        DibSurface s(12, 12, kMagenta);
        RECT rect = {0, 0, 10, 10};
        Ui3DDrawBitmap(set_, s.dc(), &rect, IDB_TEST_EMBOSS, 0, 0, 0, 0, UI3D_CHECKED);
        ExpectPicture(s, 0, 0, dithered, dither);
    }
}

TEST_F(Look, BitmapButtonsAndTheirStates) {
    // A disabled checked button draws as a pressed one.
    DibSurface a(30, 30, kMagenta), b(30, 30, kMagenta);
    RECT rect = {0, 0, 30, 30};
    // Both buttons are disabled and differ only in checked against pressed, so the bitmap inside
    // must follow the same rule as the frame around it.
    Ui3DDrawBitmapButton(set_, a.dc(), &rect, IDB_TEST_EMBOSS, 0, 0, 0, 0, UI3D_DISABLED | UI3D_CHECKED);
    Ui3DDrawBitmapButton(set_, b.dc(), &rect, IDB_TEST_EMBOSS, 0, 0, 0, 0, UI3D_DISABLED | UI3D_PRESSED);
    EXPECT_TRUE(SamePixels(a, b));

    // A button is its frame, then the bitmap in the content; a glyph bit adds the
    // corner glyph over the bitmap.
    DibSurface c(30, 30, kMagenta), expected(30, 30, kMagenta);
    // The glyph bit and the state travel in one set of flags. The expected surface is composed by
    // hand from the three steps, in the order frame, bitmap, glyph, since each one draws over the
    // one before.
    Ui3DDrawBitmapButton(set_, c.dc(), &rect, IDB_TEST_COLOURS, 0, 0, 0, 0, UI3D_PRESSED | UI3D_GLYPH_CORNER);
    RECT content;
    Ui3DDrawButton(expected.dc(), &rect, &content, UI3D_PRESSED);
    Ui3DDrawBitmap(set_, expected.dc(), &content, IDB_TEST_COLOURS, 0, 0, 0, 0, UI3D_PRESSED);
    DibSurface plain(30, 30, kMagenta);
    Ui3DDrawBitmap(set_, plain.dc(), &content, IDB_TEST_COLOURS, 0, 0, 0, 0, UI3D_PRESSED);
    // Compared before the glyph is added to the expected surface: the two must still differ here,
    // or the final comparison could pass without any glyph being drawn.
    EXPECT_FALSE(SamePixels(c, expected)) << "no corner glyph";
    Ui3DDrawCornerGlyph(expected.dc(), &content, UI3D_PRESSED | UI3D_GLYPH_CORNER);
    EXPECT_TRUE(SamePixels(c, expected));
}

TEST_F(Look, CentredBitmapsUseTheSecondColourMap) {
    // This map leaves black, greys and white alone and replaces entries 4 and 5, the dark red and
    // the dark purple, by the selection and the window colour.
    auto second = [](int index) {
        if (index == 4) return Sys(COLOR_HIGHLIGHT);
        if (index == 5) return Sys(COLOR_WINDOW);
        return FromTable(kColours16[index]);
    };
    struct Case {
        const char *label;
        int width, height, normal;
        int x, y, block, firstRow;
    };
    // The last column is the first block row of the image used: 0 for entries 0 to 7, 2 for
    // entries 8 to 15. The extra 1 rounds an odd vertical rest up, where the standard bitmap
    // drawing rounds it down. A rest of 33 - 32 = 1 across still gives 0.
    const Case cases[] = {
        {"upper image at its own size: ((20 - 16) / 2, (12 - 8 + 1) / 2)", 20, 12, 1, 2, 2, 4, 0},
        {"lower image", 20, 12, 0, 2, 2, 4, 2},
        {"doubled: ((40 - 32) / 2, (20 - 16 + 1) / 2)", 40, 20, 1, 4, 2, 8, 0},
        {"doubled lower image: (0, (17 - 16 + 1) / 2)", 33, 17, 0, 0, 1, 8, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DibSurface s(c.width, c.height, kMagenta);
        RECT rect = {0, 0, c.width, c.height};
        // The source part is 16 x 8 at the top of the bitmap. A nonzero last argument draws this
        // part, zero the part of equal size directly below it.
        Ui3DDrawCentredBitmap(set_, s.dc(), &rect, IDB_TEST_COLOURS2, 0, 0, 16, 8, c.normal);
        ExpectColourBlocks(s, c.x, c.y, c.block, 2,
                           [&](int index) { return second(index + c.firstRow * 4); });
        // Two rows of four blocks make 8 * block * block pixels, for instance 8 * 64 = 512 for the
        // doubled image, which is 32 * 16.
        EXPECT_EQ(s.count(kMagenta), c.width * c.height - 8 * c.block * c.block);
    }
}

TEST_F(Look, BlitMapsOneColourToASystemColour) {
    DibSurface s(24, 24, kMagenta);
    // Draws at the given position and size, with neither centring nor doubling. Source row 4 is
    // the start of the second row of blocks, so 12 rows show entries 4 to 15, and only the one
    // colour named here is replaced.
    Ui3DBlitBitmap(set_, s.dc(), 3, 4, 16, 12, IDB_TEST_COLOURS3, 0, 4, 0x800080, COLOR_WINDOW);
    ExpectColourBlocks(s, 3, 4, 4, 3, [](int index) {
        index += 4;  // from source row 4
        return index == 5 ? Sys(COLOR_WINDOW) : FromTable(kColours16[index]);
    });
    EXPECT_EQ(s.count(kMagenta), 24 * 24 - 16 * 12);
}

TEST_F(Look, ChangedSystemColoursRemakeTheSetsBitmaps) {
    DibSurface before(16, 16, kMagenta);
    RECT rect = {0, 0, 16, 16};
    Ui3DDrawBitmap(set_, before.dc(), &rect, IDB_TEST_COLOURS, 0, 0, 0, 0, 0);
    // This drawing also leaves the bitmap in the set with the old colours, so the one after the
    // change must replace an existing bitmap and not merely load a new one.
    ExpectColourBlocks(before, 0, 0, 4, 4, StandardMapped);

    // The user picks other colours: the next drawing from the set notices, keeps
    // the new colours in key 0 and makes its bitmaps (and the dither) again.
    UseColours(
        {{COLOR_BTNFACE, RGB(7, 8, 9)}, {COLOR_BTNTEXT, RGB(1, 2, 3)}, {COLOR_HIGHLIGHT, RGB(4, 5, 6)}});
    UiSysColorChange();
    DibSurface after(16, 16, kMagenta);
    Ui3DDrawBitmap(set_, after.dc(), &rect, IDB_TEST_COLOURS, 0, 0, 0, 0, 0);
    ExpectColourBlocks(after, 0, 0, 4, 4, StandardMapped);
    // Pixel (8, 0) lies in the third block, entry 2, which is light grey and so takes the face
    // colour. Checking it against the literal value shows that the new colour really arrived,
    // independently of Sys.
    EXPECT_EQ(after.pixel(8, 0), RGB(7, 8, 9));
    Ui3DSetHeader header;
    ASSERT_EQ(KeyListGet(set_, 0, &header, sizeof header), static_cast<int32_t>(sizeof header));
    // The order in which the record keeps its six colours. The check goes by position, so a
    // reordering in the header needs the same change here and in the test of the set's record
    // below.
    const int order[6] = {COLOR_BTNTEXT,      COLOR_BTNSHADOW, COLOR_BTNFACE,
                          COLOR_BTNHIGHLIGHT, COLOR_HIGHLIGHT, COLOR_WINDOW};
    for (int i = 0; i < 6; i++) EXPECT_EQ(header.colours[i], Sys(order[i])) << "colour " << i;

    DibSurface dithered(10, 10, kMagenta);
    RECT small = {0, 0, 10, 10};
    Ui3DDrawBitmap(set_, dithered.dc(), &small, IDB_TEST_EMBOSS, 0, 0, 0, 0, UI3D_CHECKED | UI3D_FLAT);
    // Both pixels lie in the margin outside the image, where only the checkerboard is drawn: (0,
    // 0) shows the face and (1, 0) the highlight. The face must already be the new one.
    EXPECT_EQ(dithered.pixel(0, 0), RGB(7, 8, 9));
    EXPECT_EQ(dithered.pixel(1, 0), Light());

    // A second set notices the change as well.
    UseColours({{COLOR_BTNFACE, RGB(70, 80, 90)}});
    MemHandle other = Ui3DInit(Self());
    ASSERT_NE(other, 0u);
    // Loaded before the next change of colours, so the set holds a bitmap that is out of date when
    // the drawing starts.
    ASSERT_EQ(Ui3DLoadBitmap(other, IDB_TEST_COLOURS), 1);
    // UiSysColorChange is not called this time: drawing from the set has to find the difference by
    // itself.
    UseColours({{COLOR_BTNFACE, RGB(71, 81, 91)}});
    DibSurface third(16, 16, kMagenta);
    Ui3DDrawBitmap(other, third.dc(), &rect, IDB_TEST_COLOURS, 0, 0, 0, 0, 0);
    EXPECT_EQ(third.pixel(8, 0), RGB(71, 81, 91));
    // Balances the Ui3DInit above. The fixture's own set is ended separately in TearDown.
    Ui3DTerm(other);
}

TEST_F(Look, SetKeepsItsRecordAndOneHandlePerBitmap) {
    Ui3DSetHeader header;
    // 28 bytes are a module handle of 4 and six colours of 4 each, 4 + 24. The figure fixes the
    // layout of the record for a 32-bit build.
    ASSERT_EQ(KeyListGetSize(set_, 0), 28u);
    ASSERT_EQ(KeyListGet(set_, 0, &header, sizeof header), 28);
    EXPECT_EQ(header.module, Self());
    const int order[6] = {COLOR_BTNTEXT,      COLOR_BTNSHADOW, COLOR_BTNFACE,
                          COLOR_BTNHIGHLIGHT, COLOR_HIGHLIGHT, COLOR_WINDOW};
    // Compared with Windows directly, which works because this test sets no colours of its own.
    for (int i = 0; i < 6; i++) EXPECT_EQ(header.colours[i], GetSysColor(order[i])) << "colour " << i;

    ASSERT_EQ(Ui3DLoadBitmap(set_, IDB_TEST_COLOURS), 1);
    // Loading again succeeds and leaves the bitmap under its id, which is why one call to free it
    // is enough further down.
    EXPECT_EQ(Ui3DLoadBitmap(set_, IDB_TEST_COLOURS), 1);
    HBITMAP bitmap = nullptr;
    // The value stored under the id is the bitmap handle itself, 4 bytes long. The copy taken here
    // lets the test ask about the bitmap after the set has let go of it.
    ASSERT_EQ(KeyListGet(set_, IDB_TEST_COLOURS, &bitmap, sizeof bitmap), 4);
    EXPECT_EQ(GetObjectType(bitmap), static_cast<DWORD>(OBJ_BITMAP));
    BITMAP info;
    ASSERT_EQ(GetObjectA(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 16);
    EXPECT_EQ(info.bmHeight, 16);

    Ui3DFreeBitmap(set_, IDB_TEST_COLOURS);
    EXPECT_EQ(KeyListHasKey(set_, IDB_TEST_COLOURS), 0);
    // GetObjectType returns 0 for a handle that is no longer a GDI object, so this tells a deleted
    // bitmap from one that was only dropped from the list.
    EXPECT_EQ(GetObjectType(bitmap), 0u) << "bitmap not deleted";
    // Key 0 holds the header and not a handle. Freeing it must be refused, or the set would lose
    // its module and colours.
    Ui3DFreeBitmap(set_, 0);
    EXPECT_EQ(KeyListGetSize(set_, 0), 28u) << "the set's record is no bitmap";

    // Ending a set deletes its bitmaps.
    MemHandle other = Ui3DInit(Self());
    ASSERT_NE(other, 0u);
    ASSERT_EQ(Ui3DLoadBitmap(other, IDB_TEST_EMBOSS), 1);
    ASSERT_EQ(KeyListGet(other, IDB_TEST_EMBOSS, &bitmap, sizeof bitmap), 4);
    // Counted after the load and directly before the end, so the difference comes from Ui3DTerm
    // alone: the set must give back exactly one memory handle, besides deleting the bitmap.
    uint32_t handles = MemGetHandleCount();
    EXPECT_EQ(Ui3DTerm(other), 1);
    EXPECT_EQ(GetObjectType(bitmap), 0u);
    EXPECT_EQ(MemGetHandleCount(), handles - 1);
}

// Does without the fixture, whose own Ui3DInit would keep the shared resources in use throughout.
// The start-up steps are therefore done by hand, and undone in reverse at the end.
TEST(LookUse, SharedResourcesLiveFromTheFirstStartToTheLastEnd) {
    MemInit();
    UtilSetResourceModule(Self());
    // Ends without a start are not counted, so a later start makes the shared
    // contexts again.
    EXPECT_EQ(Ui3DTerm(0), 1);
    EXPECT_EQ(Ui3DTerm(0), 1);
    MemHandle first = Ui3DInit(Self());
    MemHandle second = Ui3DInit(Self());
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    // Ends the older set while the newer one is still in use. The shared contexts must survive
    // until the last end, so the second set has to be able to draw afterwards.
    Ui3DTerm(first);
    RECT rect = {0, 0, 16, 16};
    DibSurface s(16, 16, kMagenta);
    Ui3DDrawBitmap(second, s.dc(), &rect, IDB_TEST_COLOURS, 0, 0, 0, 0, 0);
    EXPECT_EQ(s.pixel(0, 0), GetSysColor(COLOR_BTNTEXT)) << "the second set lost the shared contexts";
    Ui3DTerm(second);
    // One end too many, after the last set has gone. If it took the count below zero, the next
    // start would not be seen as the first and the drawing below would lack its contexts.
    Ui3DTerm(0);
    MemHandle again = Ui3DInit(Self());
    ASSERT_NE(again, 0u);
    DibSurface t(16, 16, kMagenta);
    Ui3DDrawBitmap(again, t.dc(), &rect, IDB_TEST_COLOURS, 0, 0, 0, 0, 0);
    EXPECT_EQ(t.pixel(8, 0), GetSysColor(COLOR_BTNFACE));
    Ui3DTerm(again);
    // Checked before MemTerm: the three sets and whatever they allocated must all have been given
    // back by now.
    EXPECT_EQ(MemGetHandleCount(), 0u);
    UtilSetResourceModule(nullptr);
    MemTerm();
}

TEST_F(Look, BitmapsByTheWindowText) {
    // The window text is the resource name of the bitmap. The windows are created without
    // WS_VISIBLE, so nothing appears on the screen.
    HWND named = CreateWindowA("STATIC", "ARROW", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, Self(), nullptr);
    HWND blank = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, Self(), nullptr);
    // A name of 300 characters, which must be refused as a whole and not cut to something shorter.
    HWND longText = CreateWindowA("STATIC", std::string(300, 'A').c_str(), WS_POPUP, 0, 0, 10, 10, nullptr,
                                  nullptr, Self(), nullptr);
    ASSERT_TRUE(named && blank && longText);

    // The bitmap is stored under the key the caller chooses, here 600, while the text only says
    // which resource to load.
    EXPECT_EQ(Ui3DLoadBitmapByText(set_, 600, named, 0), 1);
    EXPECT_EQ(KeyListGetSize(set_, 600), 4u);
    // An empty text names no bitmap. The call fails and must leave no entry behind, since an entry
    // would make later calls with this key succeed.
    EXPECT_EQ(Ui3DLoadBitmapByText(set_, 601, blank, 0), 0);
    EXPECT_EQ(KeyListHasKey(set_, 601), 0);
    EXPECT_EQ(Ui3DLoadBitmapByText(set_, 602, longText, 0), 0);
    // A key cached once needs no text.
    EXPECT_EQ(Ui3DLoadBitmapByText(set_, 600, blank, 0), 1);

    // Drawn by text: the falling diagonal in the text colour on the face.
    DibSurface s(8, 8, kMagenta);
    RECT rect = {0, 0, 8, 8};
    // Key 603 has not been loaded before, so the drawing has to fetch the bitmap through the
    // window text by itself. Black becomes the text colour and light grey the face, as with
    // bitmaps loaded by id.
    Ui3DDrawBitmapByText(set_, s.dc(), &rect, 603, 0, 0, 0, 0, 0, named, 0);
    ExpectPicture(
        s, 0, 0,
        {"TFFFFFFF", "FTFFFFFF", "FFTFFFFF", "FFFTFFFF", "FFFFTFFF", "FFFFFTFF", "FFFFFFTF", "FFFFFFFT"},
        {{'T', Text()}, {'F', Face()}});
    // No key: nothing, and the device context is given back as it was.
    DibSurface t(8, 8, kMagenta);
    Ui3DDrawBitmapByText(set_, t.dc(), &rect, 0, 0, 0, 0, 0, 0, named, 0);
    EXPECT_EQ(t.count(kMagenta), 64);
    // SaveDC returns the depth of the saved state, which is 1 on a context with nothing saved. A
    // missing RestoreDC in the early return for key 0 would make it 2.
    EXPECT_EQ(SaveDC(t.dc()), 1) << "a saved state was left behind";
    // The button form draws the frame and the bitmap in its content.
    DibSurface u(12, 12, kMagenta), expected(12, 12, kMagenta);
    RECT button = {0, 0, 12, 12}, content;
    // The content of a 12 x 12 button that is up is (2, 2, 10, 10), exactly the 8 x 8 pixels of
    // the bitmap, so it fits without clipping or centring.
    Ui3DDrawBitmapButtonByText(set_, u.dc(), &button, 603, 0, 0, 0, 0, 0, named, 0);
    Ui3DDrawButton(expected.dc(), &button, &content, 0);
    Ui3DDrawBitmapByText(set_, expected.dc(), &content, 603, 0, 0, 0, 0, 0, named, 0);
    EXPECT_TRUE(SamePixels(u, expected));

    // The checks since the windows were created do not leave the test when they fail, so the
    // windows are destroyed in that case too.
    DestroyWindow(named);
    DestroyWindow(blank);
    DestroyWindow(longText);
}

}  // namespace
