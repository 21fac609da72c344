// The owner's stream for the text engine's persistence tests: a memory stream that
// writes fills and outlines in its own representation (indices into its tables).
#pragma once
#include <cstring>
#include <vector>

#include "fills/fills.h"
#include "text/textengine.h"

namespace texttest {

// The owner's stream: raw bytes, and fills and outlines as indices into its own tables
// (in the compact layout a fill's stored form is its index + 1 and an outline's the
// shared object it reports).
struct MemStream {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
    bool writing = true;
    std::vector<const WFillHandle *> fills;
    std::vector<const WOutlineHandle *> outlines;
    int failAfter = -1;  // raw calls before a failure, -1 never
};

template <typename H>
inline int32_t IndexOf(std::vector<const H *> &table, const H *h) {
    for (size_t k = 0; k < table.size(); ++k)
        if (H::IsSameAs(table[k], h)) return static_cast<int32_t>(k);
    table.push_back(h);
    return static_cast<int32_t>(table.size() - 1);
}

inline int StreamProc(void *stream, void *buffer, int32_t size, int type) {
    MemStream &s = *static_cast<MemStream *>(stream);
    auto raw = [&](void *data, size_t n) {
        if (s.failAfter == 0) return 0;
        if (s.failAfter > 0) --s.failAfter;
        if (s.writing) {
            const uint8_t *b = static_cast<const uint8_t *>(data);
            s.bytes.insert(s.bytes.end(), b, b + n);
            return 1;
        }
        if (n > s.bytes.size() - s.pos) return 0;
        std::memcpy(data, s.bytes.data() + s.pos, n);
        s.pos += n;
        return 1;
    };
    switch (type) {
        case TEXT_STREAM_RAW: return size >= 0 && raw(buffer, static_cast<size_t>(size));
        case TEXT_STREAM_FILL: {
            WFillHandle **h = static_cast<WFillHandle **>(buffer);
            int32_t index;
            if (s.writing) {
                index = IndexOf(s.fills, static_cast<const WFillHandle *>(*h));
                return raw(&index, 4);
            }
            if (*h) index = static_cast<int32_t>(reinterpret_cast<intptr_t>(*h)) - 1;  // a compact form
            else if (!raw(&index, 4)) return 0;
            if (index < 0 || index >= static_cast<int32_t>(s.fills.size())) return 0;
            *h = WFillHandle::ConstructCopy(nullptr, s.fills[index]);
            return *h != nullptr;
        }
        case TEXT_STREAM_OUTLINE: {
            WOutlineHandle **h = static_cast<WOutlineHandle **>(buffer);
            int32_t index = -1;
            if (s.writing) {
                index = IndexOf(s.outlines, static_cast<const WOutlineHandle *>(*h));
                return raw(&index, 4);
            }
            if (*h) {
                for (size_t k = 0; k < s.outlines.size(); ++k)
                    if (reinterpret_cast<WOutlineHandle *>(s.outlines[k]->GetShared()) == *h) index = static_cast<int32_t>(k);
            } else if (!raw(&index, 4)) {
                return 0;
            }
            if (index < 0 || index >= static_cast<int32_t>(s.outlines.size())) return 0;
            *h = WOutlineHandle::ConstructCopy(nullptr, s.outlines[index]);
            return *h != nullptr;
        }
        case TEXT_STREAM_COMPACT_FILL: {
            int32_t *field = static_cast<int32_t *>(buffer);
            const WFillHandle *h = reinterpret_cast<const WFillHandle *>(static_cast<intptr_t>(*field));
            *field = IndexOf(s.fills, h) + 1;
            return 1;
        }
        default: return 0;
    }
}

// A stream to read back what `written` holds, with the tables its writing filled.
inline MemStream ReadingFrom(const std::vector<uint8_t> &bytes, const MemStream &written) {
    MemStream s;
    s.writing = false;
    s.bytes = bytes;
    s.fills = written.fills;
    s.outlines = written.outlines;
    return s;
}

}  // namespace texttest
