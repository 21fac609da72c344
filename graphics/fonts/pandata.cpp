// The penalty database of the PANOSE distance: six family-pair records with their weight
// vectors, one digit remap, the digit rules and the penalty tables, laid out once in the
// stored byte form (little-endian, offsets from the first byte) that PanDistance reads.
// Tables of the same kind and range are shared between records.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "graphics/fonts/panose.h"

namespace {

constexpr size_t kDbSize = 2374;
constexpr int kRecords = 6;

struct Rule {
    int type;   // 0 matrix, 1 difference, 2 lower triangle, 3 no-fit then triangle, 4 base and step
    int range;  // highest digit value accepted
};

struct Record {
    int familyA, familyB;
    int weights[9];
    int steps;
    Rule rules[9];
};

const Record kRecordsTable[kRecords] = {
    {2, 2, {7, 8, 9, 5, 2, 2, 6, 2, 1}, 9, {{2, 15}, {2, 11}, {2, 9}, {1, 9}, {2, 9}, {2, 11}, {2, 15}, {2, 13}, {2, 7}}},
    {6, 6, {9, 8, 5, 7, 5, 4, 4, 5, 4}, 9, {{2, 12}, {1, 11}, {3, 11}, {2, 3}, {1, 9}, {2, 12}, {3, 9}, {4, 6}, {4, 5}}},
    {6, 2, {9, 8, 6, 4, 4, 5, 4, 0, 0}, 7, {{0, 15}, {1, 11}, {0, 11}, {0, 15}, {0, 9}, {1, 9}, {0, 15}}},
    {3, 3, {5, 4, 6, 3, 4, 3, 2, 1, 1}, 9, {{2, 9}, {1, 11}, {0, 9}, {2, 7}, {4, 9}, {2, 10}, {2, 13}, {2, 13}, {4, 6}}},
    {4, 4, {5, 4, 4, 3, 4, 4, 2, 2, 1}, 9, {{2, 12}, {1, 11}, {2, 9}, {2, 13}, {2, 16}, {2, 7}, {2, 8}, {2, 15}, {2, 5}}},
    {5, 5, {5, 0, 4, 0, 4, 1, 1, 1, 1}, 9, {{2, 12}, {1, 11}, {2, 3}, {2, 7}, {0, 9}, {0, 9}, {0, 9}, {0, 9}, {0, 9}}},
};

// Digit pairs (position in number A, position in number B) of the cross-family record.
const int kRemap[7][2] = {{1, 1}, {2, 2}, {3, 3}, {3, 7}, {4, 3}, {5, 4}, {7, 7}};

// Serif-family contrast (step 9 of family 2) has its own table; other triangles grow with
// the gap between the two digits, capped so one digit cannot outweigh the threshold alone.
const uint8_t kFamily2Step9[15] = {2, 4, 2, 8, 6, 12, 10, 8, 10, 2, 12, 10, 8, 4, 2};

std::vector<uint8_t> Triangle(int range) {
    std::vector<uint8_t> t;
    for (int m = 3; m <= range; ++m)
        for (int s = 2; s < m; ++s) t.push_back(static_cast<uint8_t>(std::min(12, 2 * (m - s))));
    return t;
}

std::vector<uint8_t> Matrix(int range) {
    std::vector<uint8_t> t = {static_cast<uint8_t>(range), static_cast<uint8_t>(range), 0};
    for (int a = 2; a <= range; ++a)
        for (int b = 2; b <= range; ++b) t.push_back(static_cast<uint8_t>(std::min(12, 2 * std::abs(a - b))));
    return t;
}

struct Builder {
    uint8_t bytes[kDbSize] = {};
    size_t end = 0;
    std::map<std::pair<int, int>, std::pair<int, int>> shared;  // (type, range) -> (offset, length)

    void U16(size_t at, int v) {
        bytes[at] = static_cast<uint8_t>(v & 0xFF);
        bytes[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
    size_t Put(const std::vector<uint8_t> &data) {
        const size_t at = end;
        std::memcpy(bytes + at, data.data(), data.size());
        end += data.size();
        return at;
    }
    std::pair<int, int> Table(int record, int step, const Rule &rule) {
        if (rule.type == 1) return {0, 0};
        if (record == 0 && step == 8) {
            const size_t at = Put(std::vector<uint8_t>(kFamily2Step9, kFamily2Step9 + 15));
            return {static_cast<int>(at), 15};
        }
        if (record == 1 && step >= 7) {  // base and step of family 6's last two steps
            const uint8_t v = static_cast<uint8_t>(step == 7 ? 2 : 3);
            return {static_cast<int>(Put({v, v})), 2};
        }
        const auto key = std::make_pair(rule.type, rule.range);
        auto it = shared.find(key);
        if (it != shared.end()) return it->second;
        std::vector<uint8_t> data;
        switch (rule.type) {
        case 0: data = Matrix(rule.range); break;
        case 2: data = Triangle(rule.range); break;
        case 3:
            data = Triangle(rule.range);
            data.insert(data.begin(), 10);
            break;
        case 4: data = {2, 2}; break;
        default: break;
        }
        const std::pair<int, int> made(static_cast<int>(Put(data)), static_cast<int>(data.size()));
        shared[key] = made;
        return made;
    }

    Builder() {
        U16(0, 0x0111);
        U16(2, 0x1234);
        U16(4, kRecords);
        U16(6, static_cast<int>(kDbSize));
        const size_t weightsAt = 8 + 12 * kRecords;
        const size_t remapAt = weightsAt + 10 * kRecords;
        size_t rulesAt = remapAt + 2 + 4 * 7;
        end = rulesAt;
        for (const Record &r : kRecordsTable) end += 6 * static_cast<size_t>(r.steps);
        U16(remapAt, 7);
        for (int i = 0; i < 7; ++i) {
            bytes[remapAt + 2 + 2 * i] = static_cast<uint8_t>(kRemap[i][0]);
            bytes[remapAt + 3 + 2 * i] = static_cast<uint8_t>(kRemap[i][1]);
        }
        for (int i = 0; i < kRecords; ++i) {
            const Record &r = kRecordsTable[i];
            const size_t at = 8 + 12 * static_cast<size_t>(i);
            bytes[at] = static_cast<uint8_t>(r.familyA);
            bytes[at + 1] = static_cast<uint8_t>(r.familyB);
            bytes[at + 2] = 0;   // any
            bytes[at + 3] = 10;  // no fit
            bytes[at + 4] = 0;   // exact match
            const size_t weights = weightsAt + 10 * static_cast<size_t>(i);
            for (int k = 0; k < 9; ++k) bytes[weights + 1 + k] = static_cast<uint8_t>(r.weights[k]);
            U16(at + 6, static_cast<int>(weights));
            U16(at + 8, r.familyA == 6 && r.familyB == 2 ? static_cast<int>(remapAt) : 0);
            U16(at + 10, static_cast<int>(rulesAt));
            for (int k = 0; k < r.steps; ++k) {
                const std::pair<int, int> table = Table(i, k, r.rules[k]);
                bytes[rulesAt] = static_cast<uint8_t>(r.rules[k].range);
                bytes[rulesAt + 1] = static_cast<uint8_t>(r.rules[k].type);
                U16(rulesAt + 2, table.first);
                U16(rulesAt + 4, table.second);
                rulesAt += 6;
            }
        }
        // The rest of the block stays zero: room the stored size reserves.
    }
};

}  // namespace

const uint8_t *PanPenaltyDb(size_t *size) {
    static const Builder db;
    if (size) *size = kDbSize;
    return db.bytes;
}
