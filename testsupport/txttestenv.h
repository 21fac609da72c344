// What the text engine's tests share: a memory stream with handle tokens, a started font
// manager with the resource library, and a style table with its default formats.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fills/fills.h"
#include "testsupport/fmtestenv.h"
#include "text/textengine.h"

namespace txttest {

// A stream in memory. Fill and outline handles travel as an int32 token: the index of
// the handle in the stream's own list (0 for none); reading makes a new copy of it.
struct MemStream {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
    std::vector<WFillHandle *> fills;
    std::vector<WOutlineHandle *> outlines;
    int failAfter = -1;  // calls left before every call fails; -1 never
    int calls = 0;

    ~MemStream() {
        for (WFillHandle *f : fills) delete f;
        for (WOutlineHandle *o : outlines) delete o;
    }

    static int Proc(void *stream, void *buffer, int32_t size, int type) {
        MemStream *s = static_cast<MemStream *>(stream);
        if (s->failAfter >= 0 && s->calls >= s->failAfter) return 0;
        s->calls++;
        return s->reading ? s->Read(buffer, size, type) : s->Write(buffer, size, type);
    }

    bool reading = false;
    void StartReading() {
        reading = true;
        pos = 0;
        calls = 0;
    }

private:
    int Write(void *buffer, int32_t size, int type) {
        if (type == 0) {
            const uint8_t *p = static_cast<const uint8_t *>(buffer);
            bytes.insert(bytes.end(), p, p + size);
            return 1;
        }
        int32_t token = 0;
        if (type == 1) {
            WFillHandle *h = *static_cast<WFillHandle **>(buffer);
            if (h) {
                fills.push_back(WFillHandle::ConstructCopy(nullptr, h));
                token = static_cast<int32_t>(fills.size());
            }
        } else if (type == 2) {
            WOutlineHandle *h = *static_cast<WOutlineHandle **>(buffer);
            if (h) {
                outlines.push_back(WOutlineHandle::ConstructCopy(nullptr, h));
                token = static_cast<int32_t>(outlines.size());
            }
        } else {
            return 0;
        }
        const uint8_t *p = reinterpret_cast<const uint8_t *>(&token);
        bytes.insert(bytes.end(), p, p + 4);
        return 1;
    }
    int Read(void *buffer, int32_t size, int type) {
        const size_t want = type == 0 ? static_cast<size_t>(size) : 4;
        if (size < 0 || pos + want > bytes.size()) return 0;
        if (type == 0) {
            std::memcpy(buffer, bytes.data() + pos, want);
            pos += want;
            return 1;
        }
        int32_t token;
        std::memcpy(&token, bytes.data() + pos, 4);
        pos += 4;
        if (type == 1) {
            if (token < 0 || token > static_cast<int32_t>(fills.size())) return 0;
            *static_cast<WFillHandle **>(buffer) = token ? WFillHandle::ConstructCopy(nullptr, fills[token - 1]) : nullptr;
            return 1;
        }
        if (type == 2) {
            if (token < 0 || token > static_cast<int32_t>(outlines.size())) return 0;
            *static_cast<WOutlineHandle **>(buffer) =
                token ? WOutlineHandle::ConstructCopy(nullptr, outlines[token - 1]) : nullptr;
            return 1;
        }
        return 0;
    }
};

// A fill of a uniform colour: distinct values give distinct interned fills.
inline WFillHandle *MakeFill(int value) {
    FillRecord r;
    std::memset(&r, 0, sizeof r);
    r.type = 1;
    std::memcpy(reinterpret_cast<uint8_t *>(&r) + 4, &value, sizeof value);
    return WFillHandle::ConstructFromRecord(nullptr, &r, 1, 0);
}

inline WOutlineHandle *MakeOutline(int width) {
    OutlineRecord r;
    std::memset(&r, 0, sizeof r);
    r.flags = 2;
    r.width = width;
    return WOutlineHandle::ConstructFromRecord(nullptr, &r);
}

// A table reset and given its default formats; the font manager must be running.
inline std::unique_ptr<TextStyleTable> DefaultTable() {
    std::unique_ptr<TextStyleTable> t(new TextStyleTable);
    EXPECT_EQ(ResetTextStyleTable(t.get()), 1);
    EXPECT_EQ(CreateDefaultTextStyle(t.get()), 1);
    return t;
}

inline void WriteFile(const std::string &name, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(fmtest::WorkFile(name.c_str()).c_str(), "wb");
    ASSERT_TRUE(f != nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline void Append(std::vector<uint8_t> &out, const void *data, size_t size) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    out.insert(out.end(), p, p + size);
}

}  // namespace txttest
