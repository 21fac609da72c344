// Bit-row operations and progress reporting. Every run operation is tried at offsets
// 0-7 and lengths 0-70 on random rows; the rows before and after go to bits.bin, where
// numpy's unpackbits (big bit order) checks each one, bytes around the run included. The
// word-at-a-time bit finder is checked against the byte-at-a-time one.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "graphics/bitmap/bmpbits.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpprogress.h"
#include "graphics/bitmap/bmpregion.h"
#include "graphics/bitmap/tests/bmpflush.h"

namespace bmpbits_test {

// The fields are written in three pieces that rely on this order: the four bytes from op, the
// count, then the three 16-byte rows as one block of 48. That makes 54 bytes per record, so a
// change here has to be matched in the Python reader.
struct Record {
    uint8_t op, dstOffset, srcOffset, flag;
    uint16_t count;
    uint8_t before[16], source[16], after[16];
};

// Writes 10792 records: 8 offsets times 71 lengths for each of the three single-row operations,
// and 64 offset pairs times 71 lengths for each of the two that read a source.
TEST(BmpBitsTest, RunsAgainstNumpy)
{
    Flush flush;
    std::ofstream out("bits.bin", std::ios::binary);
    std::mt19937 random(99);
    for (int op = 0; op < 5; ++op)
        for (int dstOffset = 0; dstOffset < 8; ++dstOffset)
            for (int srcOffset = 0; srcOffset < 8; ++srcOffset) {
                if (op < 3 && srcOffset)
                    continue; // the single-row operations have no source
                for (int count = 0; count <= 70; ++count) {
                    Record r{};
                    r.op = static_cast<uint8_t>(op);
                    // BmpAlignBits takes no destination offset, so 0 is recorded. Its eight passes
                    // differ just in their random bytes.
                    r.dstOffset = static_cast<uint8_t>(op == 4 ? 0 : dstOffset);
                    r.srcOffset = static_cast<uint8_t>(srcOffset);
                    r.count = static_cast<uint16_t>(count);
                    for (auto &b : r.before)
                        b = static_cast<uint8_t>(random());
                    for (auto &b : r.source)
                        b = static_cast<uint8_t>(random());
                    // The operation works on a copy, so bytes outside the run can be compared with
                    // their old values. The longest run ends at bit 7 + 70 = 77, well within the
                    // 16 bytes.
                    std::memcpy(r.after, r.before, 16);
                    switch (op) {
                    case 0:
                        // Two functions share one operation number because they have to give the
                        // same result: odd offsets use BmpSetBitRun, even ones BmpWriteBitRun. The
                        // value 7 checks that any nonzero value counts as on.
                        if (dstOffset % 2)
                            BmpSetBitRun(r.after, dstOffset, count, 1);
                        else
                            BmpWriteBitRun(r.after, dstOffset, count, 7);
                        break;
                    case 1:
                        // The same split for clearing: writing 0 and combining by AND with 0 have
                        // to agree.
                        if (dstOffset % 2)
                            BmpSetBitRun(r.after, dstOffset, count, 0);
                        else
                            BmpAndBitRun(r.after, dstOffset, count, 0);
                        break;
                    case 2:
                        BmpXorBitRun(r.after, dstOffset, count, 1);
                        break;
                    case 3:
                        // Just the bytes that hold the run are supplied, so reading one more
                        // faults. Offset 7 with 2 bits needs (7 + 2 + 7) / 8 = 2 bytes. The copy
                        // has to report success for a length of 0 too.
                        ASSERT_NE(BmpCopyBits(r.after, dstOffset, flush.Place(r.source, (srcOffset + count + 7) / 8),
                                              srcOffset, count), 0);
                        break;
                    default:
                        BmpAlignBits(r.after, flush.Place(r.source, (srcOffset + count + 7) / 8), srcOffset, count);
                        break;
                    }
                    out.write(reinterpret_cast<const char *>(&r.op), 4);
                    out.write(reinterpret_cast<const char *>(&r.count), 2);
                    out.write(reinterpret_cast<const char *>(r.before), 48);
                }
            }
}

TEST(BmpBitsTest, NamedCasesAndInertColours)
{
    // The wanted result is the number of bits left over after the leading partial byte and the
    // whole bytes. A run of 12 from bit 6 splits into 2 + 8 + 2 and gives 2; a run of 2 from bit 3
    // stays within its first byte and gives 0.
    struct Case {
        int first, count;
        uint8_t want[3];
        int result;
    } cases[] = {{3, 2, {0x18, 0, 0}, 0}, {6, 12, {0x03, 0xFF, 0xC0}, 2}, {0, 16, {0xFF, 0xFF, 0}, 0},
                 {8, 3, {0, 0xE0, 0}, 3}, {5, 3, {0x07, 0, 0}, 0}};
    for (const Case &c : cases) {
        uint8_t row[3] = {0, 0, 0};
        EXPECT_EQ(BmpSetBitRun(row, c.first, c.count, 1), c.result) << c.first << ' ' << c.count;
        EXPECT_EQ(std::memcmp(row, c.want, 3), 0) << c.first << ' ' << c.count;
    }
    uint8_t row[2] = {0x5A, 0xA5};
    // XOR with 0, AND with 1 and OR with 0 each leave a bit as it is, so the row has to survive
    // all three in turn.
    BmpXorBitRun(row, 0, 16, 0);
    BmpAndBitRun(row, 0, 16, 1);
    BmpOrBitRun(row, 0, 16, 0);
    EXPECT_EQ(row[0], 0x5A);
    EXPECT_EQ(row[1], 0xA5);
    // Destination offset 5 and 3 bits: only the three low bits of the first byte.
    uint8_t dst[2] = {0x00, 0x00}, src[1] = {0xFF};
    BmpCopyBits(dst, 5, src, 0, 3);
    EXPECT_EQ(dst[0], 0x07);
    EXPECT_EQ(dst[1], 0x00);
}

// The contract under test: the position of the first pixel equal to wanted, from at onwards, or
// end if there is none.
typedef int32_t (*BitFinder)(const uint8_t *row, int32_t at, int32_t end, int wanted);

/* A row of `end` pixels: random runs of 1 to 70 pixels (runs that cross 32-bit words),
 * all clear, all set, or alternating pixels (fill 0-3); the bits past the end random. */
std::vector<uint8_t> FinderRow(std::mt19937 &random, int32_t end, int fill)
{
    std::vector<uint8_t> bytes(static_cast<size_t>((end + 7) / 8), 0);
    int on = static_cast<int>(random() & 1);
    for (int32_t p = 0; p < end;) {
        const int32_t run = fill == 3 ? 1 : 1 + static_cast<int32_t>(random() % 70);
        // Fill 2 sets every pixel, fill 1 none, and fills 0 and 3 set those of every other run.
        // With fill 3 the runs are one pixel long.
        for (int32_t k = 0; k < run && p < end; ++k, ++p)
            if (fill == 2 || ((fill == 0 || fill == 3) && on))
                BmpPutRowBit(bytes.data(), p, 1);
        on ^= 1;
    }
    // Random bits past the end expose a finder that does not stop there. With end % 8 = 3 the mask
    // is 0xFF >> 3 = 0x1F, the five low bits. An empty row skips this, so back() is not called on
    // an empty vector.
    if (end % 8)
        bytes.back() |= static_cast<uint8_t>(random() & (0xFFu >> (end % 8)));
    return bytes;
}

// Mismatches are counted, but just the first is described, which keeps a failure message short.
struct FinderResult {
    int mismatches = 0;
    int found = 0; // starts where the byte finder found a pixel before the end
    std::string first;
};

/* A finder against BmpNextBit from every start of seeded rows of many lengths, both bit
 * values; the bytes sit flush against an unreadable page, so a read past them faults. */
FinderResult CompareFinder(BitFinder find)
{
    Flush flush;
    std::mt19937 random(4099);
    // Lengths on and around multiples of 8 and 32, where a finder reading whole words has to
    // switch to single bytes or stop.
    const int32_t ends[] = {0, 1, 3, 7, 8, 9, 24, 31, 32, 33, 39, 40, 41, 63, 64, 65, 71, 95, 96, 97, 100, 131, 257};
    FinderResult result;
    for (int fill = 0; fill < 4; ++fill)
        for (int32_t end : ends)
            for (int repeat = 0; repeat < (fill == 0 ? 6 : 1); ++repeat) {
                const std::vector<uint8_t> bytes = FinderRow(random, end, fill);
                const uint8_t *row = flush.Place(bytes.data(), bytes.size());
                for (int wanted = 0; wanted < 2; ++wanted)
                    for (int32_t at = 0; at <= end + 2; ++at) {
                        int32_t want = end;
                        // The byte finder takes a pointer to the byte that holds the start pixel.
                        // From the end on there may be no such byte, so end is used directly.
                        if (at < end) {
                            const uint8_t *cursor = row + (at >> 3);
                            want = BmpNextBit(&cursor, at, end, wanted);
                        }
                        const int32_t got = find(row, at, end, wanted);
                        // Counts the starts with a real hit, which lets the caller check that the
                        // comparison was not made up of empty searches.
                        result.found += want < end;
                        if (got != want && result.mismatches++ == 0)
                            result.first = "fill " + std::to_string(fill) + " end " + std::to_string(end) + " at " +
                                           std::to_string(at) + " wanted " + std::to_string(wanted) + ": " +
                                           std::to_string(got) + ", the byte finder " + std::to_string(want);
                    }
            }
    return result;
}

TEST(BmpBitsTest, FindBitAgreesWithTheByteFinder)
{
    const FinderResult words = CompareFinder(BmpFindBit);
    EXPECT_EQ(words.mismatches, 0) << words.first;
    EXPECT_GT(words.found, 1000);
    // The comparison catches a finder that passes over the pixel it starts at.
    const FinderResult skips = CompareFinder([](const uint8_t *row, int32_t at, int32_t end, int wanted) {
        // Starts one pixel late but stays within the row, so it differs from the byte finder when
        // the start pixel itself matches.
        return BmpFindBit(row, at + 1 < end ? at + 1 : end, end, wanted);
    });
    EXPECT_GT(skips.mismatches, 0);
}

// Nonzero at pixels 1, 3, 4, 7 and 9. With the row offset of 2 these are row bits 3, 5, 6, 9 and
// 11, so writing ones gives 0x16 in the first byte.
const uint8_t mask[10] = {0, 9, 0, 255, 1, 0, 0, 3, 0, 7};
// Zero at pixels 3 and 9, so the two masks together let through just 1, 4 and 7.
const uint8_t mask2[10] = {5, 5, 5, 0, 5, 5, 5, 5, 5, 0};

TEST(BmpBitsTest, MaskedForms)
{
    struct Case {
        const char *what;
        int (*run)(uint8_t *row, const uint8_t *src);
        uint8_t want[2];
    } cases[] = {
        {"masked on", [](uint8_t *r, const uint8_t *) { return BmpWriteBitsMasked(r, 2, mask, 10, 1); }, {0x16, 0xD0}},
        {"masked2 on", [](uint8_t *r, const uint8_t *) { return BmpWriteBitsMasked2(r, 2, mask, mask2, 10, 1); },
         {0x12, 0xC0}},
        {"translucent 0", [](uint8_t *r, const uint8_t *) { return BmpWriteBitsMaskedTranslucent(r, 2, mask, 10, 1, 0); },
         {0x00, 0xC0}},
        {"translucent 1", [](uint8_t *r, const uint8_t *) { return BmpWriteBitsMaskedTranslucent(r, 2, mask, 10, 1, 1); },
         {0x16, 0xD0}},
        {"run translucent", [](uint8_t *r, const uint8_t *) { return BmpWriteBitRunTranslucent(r, 2, 10, 1, 5); },
         {0x3F, 0xF0}},
        {"copy masked", [](uint8_t *r, const uint8_t *s) { return BmpCopyBitsMasked(r, 2, s, 1, mask, 10); },
         {0x02, 0x80}},
        {"copy masked2", [](uint8_t *r, const uint8_t *s) { return BmpCopyBitsMasked2(r, 2, s, 1, mask, mask2, 10); },
         {0x02, 0x80}},
    };
    // Source bits from offset 1: 0 1 0 1 0 1 0 1 0 1 (pattern 0x55 0x55).
    const uint8_t source[3] = {0x55, 0x55, 0x55};
    for (const Case &c : cases) {
        // Bits 8 and 9 start set, so the copies show clearing as well as setting. Pixel 4 brings a
        // 1 and sets bit 6, giving 0x02; pixel 7 brings a 0 and clears bit 9, turning 0xC0 into
        // 0x80.
        uint8_t row[2] = {0x00, 0xC0};
        c.run(row, source);
        EXPECT_EQ(row[0], c.want[0]) << c.what;
        EXPECT_EQ(row[1], c.want[1]) << c.what;
    }
}

// A negative stopAfter means that the callback does not ask to stop.
struct Reports {
    std::vector<uint32_t> done;
    uint32_t total = 0;
    int stopAfter = -1;
};

// The progress callback. The user value carries the address of a Reports, which has to outlive the
// run. It returns 0 on the report that brings the count to stopAfter and nonzero before that. From
// here on, plain Record names this function and no longer the struct.
int Record(uint32_t position, uint32_t total, uintptr_t user)
{
    Reports *r = reinterpret_cast<Reports *>(user);
    r->done.push_back(position);
    r->total = total;
    return r->stopAfter < 0 || static_cast<int>(r->done.size()) < r->stopAfter;
}

// Drives the tracker as a row loop would: one step per row, and an early end as soon as a step
// returns 0.
std::vector<uint32_t> RunLoop(int total, Reports *reports)
{
    BmpContext ctx{};
    ctx.progress = Record;
    ctx.progressData = reinterpret_cast<uintptr_t>(reports);
    BmpProgress tracker;
    BmpProgressBegin(&tracker, &ctx, total);
    for (int row = 0; row < total; ++row)
        if (!BmpProgressStep(&tracker))
            break;
    return reports->done;
}

TEST(BmpBitsTest, ProgressReportCounts)
{
    // Long loops report in about 20 even steps, with the remainder in the first. A total of 45 is
    // 5 + 20 * 2, so the reports come at 5, 7, 9 and on to 45, 21 in all. Totals of up to 20
    // report every row.
    struct Case {
        int total;
        size_t reports;
        uint32_t first, second;
    } cases[] = {{45, 21, 5, 7}, {40, 20, 2, 4}, {7, 7, 1, 2}, {20, 20, 1, 2}, {1, 1, 1, 0}};
    for (const Case &c : cases) {
        Reports reports;
        auto done = RunLoop(c.total, &reports);
        ASSERT_EQ(done.size(), c.reports) << c.total;
        EXPECT_EQ(done[0], c.first) << c.total;
        if (c.reports > 1) {
            EXPECT_EQ(done[1], c.second) << c.total;
        }
        EXPECT_EQ(done.back(), static_cast<uint32_t>(c.total));
        EXPECT_EQ(reports.total, static_cast<uint32_t>(c.total));
    }
    Reports stop;
    stop.stopAfter = 3;
    // The third report returns 0 and ends the loop, where the same total gave 21 reports above.
    EXPECT_EQ(RunLoop(45, &stop).size(), 3u);
    // Without a callback nothing is reported and nothing stops.
    BmpProgress tracker;
    // Accepts a null context. The tracker is then disabled, and a step returns 1 so that the loop
    // goes on.
    BmpProgressBegin(&tracker, nullptr, 50);
    EXPECT_FALSE(tracker.enabled);
    EXPECT_EQ(BmpProgressStep(&tracker), 1);
}

TEST(BmpBitsTest, NestedRanges)
{
    Reports reports;
    BmpContext ctx{};
    ctx.progress = Record;
    ctx.progressData = reinterpret_cast<uintptr_t>(&reports);
    BmpProgressRange range;
    // Swaps the context's callback for the relay and its user value for the address of range, so
    // range has to stay alive until it is popped. Each unit counts 128, which makes the total 4 *
    // 128 = 512.
    BmpProgressPushRange(&range, &ctx, 1, 4); // a first stage of 1 in 4
    EXPECT_EQ(ctx.progress, &BmpProgressRelay);
    EXPECT_EQ(ctx.progress(50, 100, ctx.progressData), 1);
    EXPECT_EQ(reports.done.back(), 64u); // half of one unit of 128
    EXPECT_EQ(reports.total, 512u);
    // The second stage starts where the first ended, at 128, and is 2 units or 256 long. A quarter
    // of it gives 128 + 64 = 192.
    BmpProgressNextRange(&range, 2);
    ctx.progress(1, 4, ctx.progressData);
    EXPECT_EQ(reports.done.back(), 128u + 256u / 4);
    // The last stage takes what is left, from 384 to 512, so a finished stage reports the full
    // total.
    BmpProgressLastRange(&range);
    ctx.progress(10, 10, ctx.progressData);
    EXPECT_EQ(reports.done.back(), 512u);

    // A range inside a range relays into the outer one.
    BmpProgressRange inner;
    BmpProgressPushRange(&inner, &ctx, 1, 2);
    ctx.progress(1, 1, ctx.progressData); // the end of inner stage 1 of 2: half the last outer stage
    EXPECT_EQ(reports.done.back(), 384u + 64u);
    // Ranges are popped in reverse order. Each pop restores the callback and user value that its
    // push found, here those of the outer range.
    BmpProgressPopRange(&inner, &ctx);
    EXPECT_EQ(ctx.progress, &BmpProgressRelay);
    EXPECT_EQ(ctx.progressData, reinterpret_cast<uintptr_t>(&range));
    BmpProgressPopRange(&range, &ctx);
    EXPECT_EQ(ctx.progress, &Record);

    // Without a callback a range changes nothing.
    BmpContext quiet{};
    // With no callback to relay to, the context is left as it was. The relay called with such a
    // range returns 1, which means go on.
    BmpProgressPushRange(&range, &quiet, 1, 2);
    EXPECT_EQ(quiet.progress, nullptr);
    EXPECT_EQ(BmpProgressRelay(5, 10, reinterpret_cast<uintptr_t>(&range)), 1);
}

}  // namespace bmpbits_test
