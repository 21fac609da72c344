// What the paragraph and text-object tests share: a started font manager and an
// environment of the engine's own with a default style table and a layout context.
#pragma once
#include <cstring>
#include <memory>

#include "text/textengine.h"
#include "testsupport/txttestenv.h"

namespace texttest {

struct Env {
    fmtest::Started fm;
    std::unique_ptr<TextStyleTable> table;
    TextEnvironment env;
    TextFrameRecord frame;

    Env() {
        std::memset(&env, 0, sizeof env);
        std::memset(&frame, 0, sizeof frame);
        table = txttest::DefaultTable();
        env.styleTable = table.get();
        env.envFlags = TEXT_ENV_OWNS_STYLES;
        env.layoutContext = CreateTextLayoutContext(&env);
    }
    ~Env() { DestroyTextLayoutContext(env.layoutContext); }

    int32_t FrameStyle() const { return GetFrameTextStyle(table.get()); }
    std::unique_ptr<TextParagraph> Paragraph(const char *text = nullptr) {
        std::unique_ptr<TextParagraph> p(new TextParagraph(env.layoutContext, &frame, nullptr, FrameStyle()));
        if (text)
            for (const char *c = text; *c; ++c) p->InsertCell(p->charCount, static_cast<uint8_t>(*c), 0);
        return p;
    }
};

// A rectangular frame of one column `width` wide reaching down to `bottom`, unplaced.
inline TextFlowFrame ColumnFrame(int32_t width, int32_t bottom) {
    TextFlowFrame d;
    std::memset(&d, 0, sizeof d);
    d.flowFlags = FLOW_RECTANGULAR;
    MtxIdentity(&d.placement);
    d.columnCount = 1;
    d.equalColumns = 1;
    d.columns[0][0] = width;
    d.bottom = bottom;
    return d;
}

inline TextFormatRecord Record(uint32_t groups) {
    TextFormatRecord r;
    std::memset(&r, 0, sizeof r);
    r.groupMask = groups;
    return r;
}

// Every cell names a used entry, and each entry's use count is the cells naming it
// (plus one for the base entry).
inline void ExpectUseCounts(const TextParagraph &p) {
    std::vector<int> uses(p.attrCount, 0);
    uses[0] = 1;
    for (int32_t i = 0; i < p.charCount; ++i) {
        const int a = TextCharStore::CellAttr(p.Cell(i));
        ASSERT_LT(a, p.attrCount);
        ASSERT_GT(p.attrs[a].useCount, 0) << "cell " << i << " names free slot " << a;
        uses[a]++;
    }
    for (int32_t a = 0; a < p.attrCount; ++a) EXPECT_EQ(p.attrs[a].useCount, uses[a]) << "entry " << a;
    EXPECT_EQ(p.cells.count, p.charCount);
    EXPECT_EQ(p.cells.capacity - p.cells.gapLength, p.cells.count);
    if (p.charPlacements) {
        EXPECT_EQ(p.charPlacements->count, p.charCount);
    }
}

}  // namespace texttest
