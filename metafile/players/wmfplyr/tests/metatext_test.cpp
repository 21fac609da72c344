// Text records of Windows and enhanced metafiles written by the platform's GDI, played
// into a recording device: the runs' characters, colours, sizes, positions and
// background boxes, checked against the records and the platform's own font metrics.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "drawing/drivers/display/display.h"
#include "graphics/fonts/fonts.h"
#include "metafile/players/emfplyr/emfplyr.h"
#include "testsupport/gdutest.h"
#include "testsupport/heapcheck.h"
#include "testsupport/surface.h"
#include "base/base.h"
#include "metafile/players/wmfplyr/tests/metafilepage.h"
#include "drawing/drawing.h"
#include "metafile/players/wmfplyr/wmfplyr.h"
#include "metafile/players/metastart.h"

namespace {

using namespace metafiletest;

struct TextRun {
    std::u16string text;
    std::vector<POINT> positions;
    int32_t size = 0, angle = 0;
    uint32_t colour = 0; /* 0xRRGGBB of the fill */
    WorldRect box = {};
    bool outline = false;
};
struct Box {
    uint32_t colour;
    WorldRect bounds;
};

uint32_t Rgb(const ClrColor &c) { return uint32_t(c.comp[2]) << 16 | uint32_t(c.comp[1]) << 8 | c.comp[0]; }

/* Keeps the text runs and the filled boxes, in order. */
class Recorder : public UdxDevice {
public:
    std::vector<TextRun> runs;
    std::vector<Box> boxes;
    std::vector<char> order; /* 't' text, 'b' box */
    int IsRectVisible(const WorldRect *) override { return 1; }
    int SimpleWideText(const UdxStyle *style, int32_t, int32_t, int32_t size, int32_t rotation,
                       const AffineMatrix *, const POINT *points, const uint16_t *codes, int count,
                       const WorldRect *rect) override {
        TextRun r;
        r.text.assign(codes, codes + count);
        r.positions.assign(points, points + count);
        r.size = size;
        r.angle = rotation;
        r.colour = style->fill ? Rgb(style->fill->uniform.color) : 0xFFFFFFFF;
        r.box = *rect;
        r.outline = style->outline != nullptr;
        runs.push_back(r);
        order.push_back('t');
        return 0;
    }
    int PolyCurve(const UdxStyle *style, int, const POINT *, const uint8_t *, const WorldRect *bounds,
                  WorldRect *) override {
        boxes.push_back({style->fill ? Rgb(style->fill->uniform.color) : 0xFFFFFFFF, *bounds});
        order.push_back('b');
        return 0;
    }
};

struct Context {
    Recorder *device = new Recorder;
    UdxFront front{device};
};

std::vector<uint8_t> WmfBytes(const std::function<void(HDC)> &draw) {
    HMETAFILE m = RecordWmf(draw);
    std::vector<uint8_t> b = metafiletest::WmfBytes(m);
    DeleteMetaFile(m);
    return b;
}

std::vector<uint8_t> EmfBytes(const std::function<void(HDC)> &draw) {
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    // A frame over the whole square fixes the picture's bounds to the page.
    SelectObject(dc, GetStockObject(WHITE_PEN));
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 0, 0, kSize, kSize);
    draw(dc);
    HENHMETAFILE m = CloseEnhMetaFile(dc);
    std::vector<uint8_t> b = metafiletest::EmfBytes(m);
    DeleteEnhMetaFile(m);
    return b;
}

/* A Windows metafile from its records (function, then parameter words): the 18-byte
 * header, the records with their word counts, and the closing record. */
std::vector<uint8_t> WmfFromRecords(const std::vector<std::vector<uint16_t>> &records) {
    std::vector<uint16_t> words = {1, 9, 0x0300, 0, 0, 0, 0, 0, 0};
    uint32_t longest = 3;
    for (const auto &r : records) {
        const uint32_t size = 2 + static_cast<uint32_t>(r.size());
        longest = size > longest ? size : longest;
        words.push_back(static_cast<uint16_t>(size));
        words.push_back(static_cast<uint16_t>(size >> 16));
        words.insert(words.end(), r.begin(), r.end());
    }
    words.insert(words.end(), {3, 0, 0});
    words[3] = static_cast<uint16_t>(words.size());
    words[4] = static_cast<uint16_t>(words.size() >> 16);
    words[6] = static_cast<uint16_t>(longest);
    words[7] = static_cast<uint16_t>(longest >> 16);
    std::vector<uint8_t> b(2 * words.size());
    std::memcpy(b.data(), words.data(), b.size());
    return b;
}

/* A TEXTOUT record's function and words: count, the bytes in whole words, y, x. */
std::vector<uint16_t> TextOutRecord(const char *text, int16_t x, int16_t y, uint16_t count) {
    std::vector<uint16_t> r = {0x0521, count};
    const size_t n = std::strlen(text);
    for (size_t i = 0; i < n; i += 2)
        r.push_back(static_cast<uint16_t>(static_cast<uint8_t>(text[i]) | (i + 1 < n ? static_cast<uint8_t>(text[i + 1]) << 8 : 0)));
    r.push_back(static_cast<uint16_t>(y));
    r.push_back(static_cast<uint16_t>(x));
    return r;
}

LOGFONTA Font(int height) {
    LOGFONTA lf = {};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    std::strcpy(lf.lfFaceName, "Tahoma");
    return lf;
}

/* The platform's ascent and run width of the font on the screen. */
void PlatformMetrics(const LOGFONTA &lf, const char *text, int *ascent, int *width) {
    HDC screen = GetDC(nullptr);
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(screen, font);
    TEXTMETRICA tm;
    GetTextMetricsA(screen, &tm);
    *ascent = tm.tmAscent;
    SIZE extent;
    GetTextExtentPoint32A(screen, text, static_cast<int>(std::strlen(text)), &extent);
    *width = extent.cx;
    SelectObject(screen, old);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
}

void SelectFont(HDC dc, const LOGFONTA &lf) { SelectObject(dc, CreateFontIndirectA(&lf)); }

struct MetaText : ::testing::Test {
    gdutest::Started started;
    void SetUp() override {
        ASSERT_TRUE(started.ok);
        MemInit();
        UdxStartMetafiles();
    }
    void TearDown() override { UdxStopMetafiles(); }
};

int PlayWmf(Context &c, const std::vector<uint8_t> &b) {
    return WmfPlayBytes(&c.front, b.data(), static_cast<uint32_t>(b.size()), &kTarget, 0);
}
int PlayEmf(Context &c, const std::vector<uint8_t> &b) {
    return EmfPlayBytes(&c.front, b.data(), static_cast<uint32_t>(b.size()), &kTarget, 0);
}

/* Left, centred and right runs from one reference x: the centred run starts half its
 * width left of the left one, the right run its whole width; the top of the text is the
 * reference, so the baseline lies one platform ascent below it. An empty TEXTOUT draws
 * nothing and playback goes on. */
TEST_F(MetaText, WindowsTextOutAlignsItsRunsOnTheReferencePoint) {
    const LOGFONTA lf = Font(-20);
    const char *text = "Hi there";
    const auto bytes = WmfBytes([&](HDC dc) {
        SelectFont(dc, lf);
        SetTextColor(dc, RGB(10, 20, 30));
        SetBkMode(dc, TRANSPARENT);
        TextOutA(dc, 100, 40, text, 8);
        SetTextAlign(dc, TA_CENTER);
        TextOutA(dc, 100, 80, text, 8);
        SetTextAlign(dc, TA_RIGHT);
        TextOutA(dc, 100, 120, text, 8);
        TextOutA(dc, 10, 10, "", 0);
        SetTextAlign(dc, TA_LEFT | TA_BASELINE);
        TextOutA(dc, 100, 160, "x", 1);
    });
    Context c;
    ASSERT_EQ(0, PlayWmf(c, bytes));
    ASSERT_EQ(4u, c.device->runs.size());
    const TextRun &left = c.device->runs[0], &centre = c.device->runs[1], &right = c.device->runs[2];
    int ascent = 0, width = 0;
    PlatformMetrics(lf, text, &ascent, &width);
    for (const TextRun *r : {&left, &centre, &right}) {
        EXPECT_EQ(u"Hi there", r->text);
        EXPECT_EQ(0x0A141Eu, r->colour);
        EXPECT_EQ(20 * kUnit, r->size);
        EXPECT_EQ(0, r->angle);
        EXPECT_TRUE(r->outline) << "an outline record of kind none";
        for (size_t i = 1; i < r->positions.size(); ++i) EXPECT_GT(r->positions[i].x, r->positions[i - 1].x);
        for (const POINT &p : r->positions) {
            EXPECT_GE(p.x, r->box.left);
            EXPECT_LE(p.x, r->box.right);
        }
    }
    EXPECT_EQ(100 * kUnit, left.positions[0].x);
    EXPECT_EQ((kSize - 40 - ascent) * kUnit, left.positions[0].y);
    EXPECT_EQ((kSize - 80 - ascent) * kUnit, centre.positions[0].y);
    // The run's width: the platform's extent of the same font, within a pixel a character.
    const int32_t shiftCentre = left.positions[0].x - centre.positions[0].x;
    const int32_t shiftRight = left.positions[0].x - right.positions[0].x;
    EXPECT_NEAR(2 * shiftCentre, shiftRight, 2);
    EXPECT_NEAR(width * kUnit, shiftRight, 8 * kUnit);
    for (size_t i = 0; i < left.positions.size(); ++i)
        EXPECT_EQ(left.positions[i].x - shiftRight, right.positions[i].x);
    // The baseline-aligned run sits on its reference point; one character takes the angle.
    const TextRun &one = c.device->runs[3];
    EXPECT_EQ(u"x", one.text);
    EXPECT_EQ((kSize - 160) * kUnit, one.positions[0].y);
    EXPECT_EQ(360000000, one.angle);
}

/* EXTTEXTOUT with its own distances places the characters by them; the opaque option
 * fills the rectangle with the background colour first. TEXTOUT with an opaque
 * background fills the run's box first, behind the characters. */
TEST_F(MetaText, WindowsExtTextOutTakesItsDistancesAndBackgrounds) {
    const LOGFONTA lf = Font(-16);
    const auto bytes = WmfBytes([&](HDC dc) {
        SelectFont(dc, lf);
        SetBkColor(dc, RGB(200, 210, 220));
        SetBkMode(dc, TRANSPARENT);
        const RECT rect = {10, 140, 150, 170};
        const INT dx[3] = {30, 40, 50};
        ExtTextOutA(dc, 20, 150, ETO_OPAQUE, &rect, "abc", 3, dx);
    });
    Context c;
    ASSERT_EQ(0, PlayWmf(c, bytes));
    ASSERT_EQ(1u, c.device->runs.size());
    ASSERT_EQ((std::vector<char>{'b', 't'}), c.device->order);
    const Box &opaque = c.device->boxes[0];
    EXPECT_EQ(0xC8D2DCu, opaque.colour);
    EXPECT_EQ(10 * kUnit, opaque.bounds.left);
    EXPECT_EQ(150 * kUnit, opaque.bounds.right);
    EXPECT_EQ((kSize - 140) * kUnit, opaque.bounds.top);
    EXPECT_EQ((kSize - 170) * kUnit, opaque.bounds.bottom);
    const TextRun &abc = c.device->runs[0];
    ASSERT_EQ(3u, abc.positions.size());
    EXPECT_EQ(20 * kUnit, abc.positions[0].x);
    EXPECT_EQ(50 * kUnit, abc.positions[1].x);
    EXPECT_EQ(90 * kUnit, abc.positions[2].x);
    // A TEXTOUT record (the platform writes extended records only) over an opaque
    // background: window extent, background mode 2 and colour, text.
    const auto textOut = WmfFromRecords({{0x020C, kSize, kSize}, {0x0102, 2}, {0x0201, (210 << 8) | 200, 220},
                                         TextOutRecord("wide box", 20, 20, 8)});
    Context o;
    ASSERT_EQ(0, PlayWmf(o, textOut));
    ASSERT_EQ((std::vector<char>{'b', 't'}), o.device->order);
    const Box &behind = o.device->boxes[0];
    const TextRun &wide = o.device->runs[0];
    EXPECT_EQ(0xC8D2DCu, behind.colour);
    EXPECT_EQ(wide.box.left, behind.bounds.left);
    EXPECT_EQ(wide.box.right, behind.bounds.right);
    EXPECT_GT(behind.bounds.top, wide.positions[0].y) << "the box reaches above the baseline";
    EXPECT_LT(behind.bounds.bottom, behind.bounds.top);
}

/* Enhanced text: wide and narrow records give the same codes, the distances are not
 * used, the text takes no outline record, and an opaque background is filled for every
 * record. */
TEST_F(MetaText, EnhancedTextRecordsIgnoreTheirDistances) {
    const LOGFONTA lf = Font(-18);
    const auto bytes = EmfBytes([&](HDC dc) {
        SelectFont(dc, lf);
        SetTextColor(dc, RGB(0, 0, 255));
        SetBkMode(dc, TRANSPARENT);
        TextOutW(dc, 30, 40, L"Stops", 5);
        const INT dx[5] = {50, 50, 50, 50, 50};
        ExtTextOutW(dc, 30, 90, 0, nullptr, L"Stops", 5, dx);
        ExtTextOutA(dc, 30, 140, 0, nullptr, "Stops", 5, nullptr);
    });
    Context c;
    ASSERT_EQ(0, PlayEmf(c, bytes));
    ASSERT_EQ(3u, c.device->runs.size());
    const TextRun &plain = c.device->runs[0];
    for (const TextRun &r : c.device->runs) {
        EXPECT_EQ(u"Stops", r.text);
        EXPECT_EQ(0x0000FFu, r.colour);
        EXPECT_FALSE(r.outline);
        ASSERT_EQ(5u, r.positions.size());
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(plain.positions[i].x, r.positions[i].x) << i;
            EXPECT_EQ(plain.positions[i].y - plain.positions[0].y, r.positions[i].y - r.positions[0].y);
        }
    }
    EXPECT_GT(plain.positions[0].y, c.device->runs[1].positions[0].y);
}

/* Text records whose string or rectangle runs past the record are not playable. */
TEST_F(MetaText, TextRecordsThatDoNotFitStopThePlayback) {
    // A TEXTOUT whose count runs past the record, an EXTTEXTOUT whose string does, and
    // one whose options call for a rectangle it does not hold.
    const std::vector<std::vector<uint16_t>> damaged[] = {
        {TextOutRecord("abcd", 10, 10, 4000)},
        {{0x0A32, 10, 10, 900, 0, 0x6261}},
        {{0x0A32, 10, 10, 2, 4, 1, 2}},
    };
    for (const auto &records : damaged) {
        std::vector<std::vector<uint16_t>> all = {{0x020C, kSize, kSize}};
        all.insert(all.end(), records.begin(), records.end());
        all.push_back(TextOutRecord("ok", 10, 10, 2));
        Context c;
        EXPECT_EQ(1, PlayWmf(c, WmfFromRecords(all)));
        EXPECT_TRUE(c.device->runs.empty());
    }
    // The same files without the damage play to the end.
    Context fine;
    EXPECT_EQ(0, PlayWmf(fine, WmfFromRecords({{0x020C, kSize, kSize}, TextOutRecord("abcd", 10, 10, 4),
                                               {0x0A32, 10, 10, 2, 0, 0x6261}})));
    EXPECT_EQ(2u, fine.device->runs.size());

    const auto emf = EmfBytes([](HDC dc) { TextOutW(dc, 10, 10, L"abcd", 4); });
    // The character count of the text record (at 44 within it) past the record's end.
    std::vector<uint8_t> worse = emf;
    size_t off = 0;
    bool found = false;
    while (off + 8 <= worse.size()) {
        uint32_t type, size;
        std::memcpy(&type, &worse[off], 4);
        std::memcpy(&size, &worse[off + 4], 4);
        if (type == 84 || type == 83) {
            found = true;
            break;
        }
        if (size < 8) break;
        off += size;
    }
    ASSERT_TRUE(found);
    const uint32_t many = 0x40000000;
    std::memcpy(&worse[off + 44], &many, 4);
    Context e;
    EXPECT_EQ(1, PlayEmf(e, worse));
    EXPECT_TRUE(e.device->runs.empty());
}

/* Damaged copies of text-bearing files play without a crash. */
TEST_F(MetaText, MutatedTextFilesPlaySafely) {
    const LOGFONTA lf = Font(-14);
    auto draw = [&](HDC dc) {
        SelectFont(dc, lf);
        SetBkMode(dc, OPAQUE);
        const RECT rect = {5, 5, 120, 40};
        const INT dx[4] = {9, 9, 9, 9};
        ExtTextOutA(dc, 10, 10, ETO_OPAQUE | ETO_CLIPPED, &rect, "text", 4, dx);
        SetTextAlign(dc, TA_CENTER | TA_UPDATECP);
        TextOutA(dc, 50, 60, "more text", 9);
        SetTextCharacterExtra(dc, 3);
        SetTextJustification(dc, 10, 2);
        TextOutA(dc, 50, 90, "two  breaks", 11);
    };
    const auto wmf = WmfBytes(draw), emf = EmfBytes(draw);
    std::mt19937 random(777);
    for (int round = 0; round < 400; ++round) {
        for (int kind = 0; kind < 2; ++kind) {
            std::vector<uint8_t> b = kind ? emf : wmf;
            for (int k = 0; k < 1 + round % 5; ++k) b[random() % b.size()] ^= static_cast<uint8_t>(1 + random() % 255);
            Context c;
            const int r = kind ? PlayEmf(c, b) : PlayWmf(c, b);
            EXPECT_TRUE(r == 0 || r == 1 || r == 2) << r;
            EXPECT_HEAPS_SOUND((kind ? "EMF" : "WMF") << " round " << round);
        }
    }
}

}  // namespace

namespace {

/* The box of the pixels that are not white, and how many there are. */
struct Ink {
    int left = kSize, top = kSize, right = -1, bottom = -1, count = 0;
};
Ink InkOf(const uint32_t *bits) {
    Ink k;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            if ((bits[y * kSize + x] & 0xFFFFFF) == 0xFFFFFF) continue;
            ++k.count;
            k.left = std::min(k.left, x);
            k.right = std::max(k.right, x);
            k.top = std::min(k.top, y);
            k.bottom = std::max(k.bottom, y);
        }
    return k;
}

/* Text drawn by the platform from the metafile and by the importer through the display
 * driver covers the same place: the boxes of their ink agree within a few pixels. */
TEST_F(MetaText, TextLandsWhereThePlatformDrawsIt) {
    UdxRegisterDisplayDrivers();
    const LOGFONTA lf = Font(-24);
    const struct {
        const char *name;
        UINT align;
    } cases[] = {{"left", TA_LEFT | TA_TOP}, {"centre", TA_CENTER | TA_TOP}, {"right", TA_RIGHT | TA_BASELINE}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto draw = [&](HDC dc) {
            SelectFont(dc, lf);
            SetBkMode(dc, TRANSPARENT);
            SetTextAlign(dc, c.align);
            TextOutA(dc, 100, 90, "Metafile", 8);
        };
        HDC recorder = CreateMetaFileA(nullptr);
        SetWindowExtEx(recorder, kSize, kSize, nullptr);
        draw(recorder);
        HMETAFILE m = CloseMetaFile(recorder);
        testsupport::DibSurface platform(kSize, kSize);
        SetMapMode(platform.dc(), MM_ANISOTROPIC);
        SetWindowExtEx(platform.dc(), kSize, kSize, nullptr);
        SetViewportExtEx(platform.dc(), kSize, kSize, nullptr);
        PlayMetaFile(platform.dc(), m);
        GdiFlush();
        const auto bytes = WmfBytes(draw);
        DeleteMetaFile(m);
        Page page;
        ASSERT_NE(nullptr, page.ctx);
        EXPECT_EQ(0, WmfPlayBytes(page.ctx, bytes.data(), static_cast<uint32_t>(bytes.size()), &kTarget, 0));
        GdiFlush();
        const Ink want = InkOf(platform.bits()), got = InkOf(page.surface.bits());
        ASSERT_GT(want.count, 50);
        ASSERT_GT(got.count, 50);
        EXPECT_NEAR(want.left, got.left, 4);
        EXPECT_NEAR(want.right, got.right, 4);
        EXPECT_NEAR(want.top, got.top, 4);
        EXPECT_NEAR(want.bottom, got.bottom, 4);
    }
}

}  // namespace
