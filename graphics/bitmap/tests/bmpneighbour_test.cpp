// One-bit neighbourhood kernels: every kernel of the table on random rows (shifts 2-8 and
// the aligned window, runs of 1-6 bytes, random masks) goes to neighbour.bin, where numpy
// logic on unpacked rows (shifted neighbours, XOR and OR) checks every destination bit.
// The single-pixel case, masks and the agreement of shifted and aligned kernels are
// checked here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/bitmap/kernels/bmpneighbour.h"

namespace {

struct RowSet {
    std::vector<uint8_t> a, b, c, dest;
};

void ApplyKernel(int index, RowSet &run, int shift, int32_t n, uint8_t first, uint8_t last)
{
    BmpNeighbourRows rows{run.a.data(),
                          run.b.data(),
                          run.c.data(),
                          run.dest.data(),
                          static_cast<uint8_t>(shift),
                          static_cast<uint8_t>(8 - shift),
                          first,
                          last};
    BmpNeighbourKernelTable[index](&rows, n);
    EXPECT_EQ(rows.rowA, run.a.data() + n);
    EXPECT_EQ(rows.rowB, run.b.data() + n);
    EXPECT_EQ(rows.rowC, run.c.data() + (index / 4 == 0 ? 0 : n));
    EXPECT_EQ(rows.dest, run.dest.data());
}

TEST(BmpNeighbourTest, RandomRowsForPython)
{
    std::mt19937 random(8128);
    FILE *file = std::fopen("neighbour.bin", "wb");
    ASSERT_NE(file, nullptr);
    for (int index = 0; index < 16; ++index)
        for (int round = 0; round < 40; ++round) {
            const int32_t n = 1 + static_cast<int32_t>(random() % 6);
            const int shift = index & 2 ? 0 : 2 + static_cast<int>(random() % 7);
            const uint8_t first = static_cast<uint8_t>(round % 4 == 0 ? 0xff : random());
            const uint8_t last = static_cast<uint8_t>(round % 4 == 1 ? 0xff : random());
            RowSet run;
            for (auto *row : {&run.a, &run.b, &run.c}) {
                row->resize(static_cast<size_t>(n) + 2);
                const int density = static_cast<int>(random() % 4);
                for (auto &byte : *row)
                    byte = density == 0 ? static_cast<uint8_t>(random() & random()) : static_cast<uint8_t>(random());
            }
            run.dest.resize(static_cast<size_t>(n));
            for (auto &byte : run.dest)
                byte = static_cast<uint8_t>(random());
            const std::vector<uint8_t> before = run.dest;
            ApplyKernel(index, run, shift ? shift : 8, n, first, last);
            const int32_t head[6] = {index, shift, n, first, last, 0};
            std::fwrite(head, sizeof head, 1, file);
            for (const auto *row : {&run.a, &run.b, &run.c})
                std::fwrite(row->data(), 1, row->size(), file);
            std::fwrite(before.data(), 1, before.size(), file);
            std::fwrite(run.dest.data(), 1, run.dest.size(), file);
        }
    std::fclose(file);
}

// One set pixel (column 20, in row B unless said): outlines give its eight neighbours, the
// eight-neighbour edge the pixel and its neighbours, the two-row edge the pixel and
// its left neighbour (and, with the pixel in row A, the same two columns).
TEST(BmpNeighbourTest, SinglePixel)
{
    const uint8_t clear[4] = {0, 0, 0, 0}, centre[4] = {0, 0, 0x08, 0};
    struct Case {
        int op;
        const uint8_t *a, *b, *c;
        uint8_t want;
    } cases[] = {
        {1, clear, centre, clear, 0x1c}, {2, clear, centre, clear, 0x14}, {3, clear, centre, clear, 0x14},
        {2, centre, clear, clear, 0x1c}, {1, clear, clear, centre, 0x1c}, {0, clear, centre, clear, 0x18},
        {0, centre, clear, clear, 0x18}, {0, clear, clear, centre, 0x00},
    };
    for (const Case &c : cases)
        for (int aligned = 0; aligned < 2; ++aligned)
            for (int replace = 0; replace < 2; ++replace) {
                uint8_t dest = 0;
                // aligned: the destination byte is q[1] = byte 2; shifted with s = 8:
                // q[0] = byte 1 and the columns are byte 1's last pixel and byte 2's first 7.
                BmpNeighbourRows rows{c.a + 1, c.b + 1, c.c + 1, &dest, 8, 0, 0xff, 0xff};
                if (!aligned)
                    rows.shift = 1 + 1, rows.shiftBack = 6; // columns start at byte 2's pixel 1
                if (!aligned)
                    rows.rowA = c.a + 2, rows.rowB = c.b + 2, rows.rowC = c.c + 2;
                BmpNeighbourKernelTable[4 * c.op + 2 * aligned + replace](&rows, 1);
                const uint8_t want = aligned ? c.want : static_cast<uint8_t>(c.want << 1);
                EXPECT_EQ(dest, want) << c.op << " " << aligned << " " << replace;
            }
}

// All-clear and all-set neighbourhoods give nothing; OR never clears a bit; replace
// keeps the bits outside the masks; n < 1 writes nothing.
TEST(BmpNeighbourTest, UniformRowsAndMasks)
{
    for (uint8_t fill : {0x00, 0xff})
        for (int index = 0; index < 16; ++index) {
            std::vector<uint8_t> row(5, fill);
            uint8_t dest[3] = {0x5a, 0x5a, 0x5a};
            BmpNeighbourRows rows{row.data(), row.data(), row.data(), dest, 5, 3, 0x0f, 0xf0};
            BmpNeighbourKernelTable[index](&rows, 3);
            const bool replace = index & 1;
            EXPECT_EQ(dest[0], replace ? 0x50 : 0x5a) << index;
            EXPECT_EQ(dest[1], replace ? 0x00 : 0x5a) << index;
            EXPECT_EQ(dest[2], replace ? 0x0a : 0x5a) << index;
            rows.dest = dest;
            BmpNeighbourKernelTable[index](&rows, 0);
            EXPECT_EQ(dest[1], replace ? 0x00 : 0x5a);
        }
}

// The shifted and aligned kernels give the same bits for the same pixels.
TEST(BmpNeighbourTest, ShiftedMatchesAligned)
{
    std::mt19937 random(31);
    for (int op = 0; op < 4; ++op)
        for (int shift = 2; shift <= 8; ++shift)
            for (int round = 0; round < 20; ++round) {
                const int32_t n = 1 + static_cast<int32_t>(random() % 5);
                // Aligned rows: destination columns are the pixels of bytes 1..n.
                std::vector<uint8_t> rows[3];
                for (auto &row : rows) {
                    row.resize(static_cast<size_t>(n) + 2);
                    for (auto &byte : row)
                        byte = static_cast<uint8_t>(random() & random());
                }
                // The same pixels shifted: pixel p of the aligned rows (p = 7 is the left
                // neighbour) sits at p - 7 + (shift - 2) of the shifted rows.
                const int move = shift - 2 - 7;
                std::vector<uint8_t> shifted[3];
                for (int r = 0; r < 3; ++r) {
                    shifted[r].assign(static_cast<size_t>(n) + 3, 0);
                    for (int p = 0; p < 8 * (n + 2); ++p) {
                        const int q = p + move;
                        if (q >= 0 && q < 8 * (n + 3) && (rows[r][p >> 3] >> (7 - (p & 7)) & 1))
                            shifted[r][q >> 3] |= static_cast<uint8_t>(0x80 >> (q & 7));
                    }
                }
                std::vector<uint8_t> d1(n, 0), d2(n, 0);
                BmpNeighbourRows a{rows[0].data(), rows[1].data(), rows[2].data(), d1.data(), 8, 0, 0xff, 0xff};
                BmpNeighbourRows s{shifted[0].data(),
                                   shifted[1].data(),
                                   shifted[2].data(),
                                   d2.data(),
                                   static_cast<uint8_t>(shift),
                                   static_cast<uint8_t>(8 - shift),
                                   0xff,
                                   0xff};
                BmpNeighbourKernelTable[4 * op + 2 + 1](&a, n);
                BmpNeighbourKernelTable[4 * op + 1](&s, n);
                EXPECT_EQ(d1, d2) << op << " " << shift;
            }
}

} // namespace
