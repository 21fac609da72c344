// Helpers shared by the display-list data-base tests: files in the test's working
// folder, the fixtures written by fixtures/dlwriter.py, and the debug log.
#pragma once

#include "engine/dlist/dldb.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dltest {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector, the same result as an empty file, so a
// caller that needs the difference must check it separately.
inline Bytes ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Without NORVA_SOURCE_DIR the path starts at the working folder, so the test then has to run from
// the source root.
inline std::string FixturePath(const char *name) {
    const char *source = std::getenv("NORVA_SOURCE_DIR");
    return std::string(source ? source : ".") + "/engine/tests/fixtures/dldb/" + name;
}

inline Bytes Fixture(const char *name) { return ReadFile(FixturePath(name)); }

// The log as lines without the "ZrDebug: " prefix and the CR LF.
inline std::vector<std::string> LogLines() {
    Bytes raw = ReadFile("ZRDEBUG.LOG");
    std::vector<std::string> lines;
    std::string text(raw.begin(), raw.end());
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        // A last line without CR LF runs to the end of the text. The step of 2 below then puts at
        // beyond text.size(), which ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // The prefix is 9 characters long; a line without it is kept whole.
        if (line.compare(0, 9, "ZrDebug: ") == 0) line = line.substr(9);
        lines.push_back(line);
        at = end + 2;
    }
    return lines;
}

// The whole line must match, not a part of it. The log is read again on each call, so lines added
// since the last call are seen.
inline bool LogHas(const std::string &line) {
    for (const std::string &l : LogLines())
        if (l == line) return true;
    return false;
}

// Expected memory forms written by dlwriter.py: slot, loads, byte count, bytes.
struct Expected {
    int32_t slot;
    bool loads;
    Bytes mem;
};

// The dump starts with an 8-byte tag and a 4-byte count, hence the first record at 12. A short
// dump or a different tag gives an empty list. Numbers are copied in the host's byte order.
inline std::vector<Expected> ReadDump(const Bytes &dump) {
    std::vector<Expected> out;
    if (dump.size() < 12 || std::memcmp(dump.data(), "DLMEM001", 8) != 0) return out;
    int32_t count;
    std::memcpy(&count, dump.data() + 8, 4);
    size_t at = 12;
    for (int32_t i = 0; i < count && at + 12 <= dump.size(); ++i) {
        int32_t fields[3];
        std::memcpy(fields, dump.data() + at, 12);
        at += 12;
        Expected e{fields[0], fields[1] != 0, Bytes(dump.begin() + at, dump.begin() + at + fields[2])};
        at += fields[2];
        out.push_back(e);
    }
    return out;
}

// Each shifted byte is widened to uint32_t first, because a byte of 0x80 or more shifted by 24
// would not fit an int. Bytes 00 00 01 02 give 258.
inline uint32_t Be32(const uint8_t *p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline void PutBe32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// The last error recorded in the engine's error ring.
inline uint32_t LastErrorCode() {
    // The walk starts at sequence - 1, the newest entry, and goes back at most one full turn of
    // the ring. It returns 0 when no slot qualifies.
    uint16_t seq = zr_error_ring.sequence;
    for (int back = 1; back <= static_cast<int>(ZR_ERROR_SLOTS); ++back) {
        const uint8_t *slot = zr_error_ring.slots[(seq - back) % ZR_ERROR_SLOTS];
        ZrErrorHeader h;
        std::memcpy(&h, slot, sizeof h);
        // The stored number must equal the one expected at this step, so a slot still holding an
        // entry from another turn is passed over.
        if (h.tag == ZR_ERROR_TAG && h.sequence == static_cast<uint16_t>(seq - back)) return h.code;
    }
    return 0;
}

// The count is in longs: 3 longs give 12 bytes, in the order they have in memory.
inline Bytes Memory(const uint32_t *longs, int32_t count) {
    const uint8_t *p = reinterpret_cast<const uint8_t *>(longs);
    return Bytes(p, p + count * 4);
}

}  // namespace dltest
