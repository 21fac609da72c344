// Selections: ordered ends of an unordered pair and the tie rules of replacing ends.
#include <gtest/gtest.h>

#include "text/text.h"

namespace textsel_test {

// The four numbers are the anchor's paragraph and character, then the caret's, so a caret before
// the anchor is written as it stands.
TextSelection Sel(int ap, int ac, int cp, int cc) { return {ap, ac, cp, cc}; }

// Compares the stored ends without ordering them, so an anchor and caret that changed places fail
// even though they span the same text.
void Expect(const TextSelection &s, const TextSelection &want) {
    EXPECT_EQ(s.anchorParagraph, want.anchorParagraph);
    EXPECT_EQ(s.anchorChar, want.anchorChar);
    EXPECT_EQ(s.caretParagraph, want.caretParagraph);
    EXPECT_EQ(s.caretChar, want.caretChar);
}

TEST(Selection, OrderedEnds) {
    const struct {
        TextSelection s;
        int sp, sc, ep, ec;
    } cases[] = {
        {Sel(2, 5, 1, 9), 1, 9, 2, 5},  // paragraphs decide first
        {Sel(1, 7, 1, 3), 1, 3, 1, 7},  // then characters
        {Sel(0, 2, 3, 0), 0, 2, 3, 0},
        {Sel(4, 4, 4, 4), 4, 4, 4, 4},
    };
    for (const auto &c : cases) {
        // No case expects -1, so a start call that writes nothing cannot pass.
        int32_t p = -1, ch = -1;
        GetTextSelectionStart(&c.s, &p, &ch);
        EXPECT_EQ(p, c.sp);
        EXPECT_EQ(ch, c.sc);
        GetTextSelectionEnd(&c.s, &p, &ch);
        EXPECT_EQ(p, c.ep);
        EXPECT_EQ(ch, c.ec);
        // A null paragraph pointer still fills the character.
        ch = -1;
        GetTextSelectionEnd(&c.s, nullptr, &ch);
        EXPECT_EQ(ch, c.ec);
    }
}

TEST(Selection, ReplacingEndsAndTies) {
    const struct {
        TextSelection s;
        bool start;
        int p, c;
        TextSelection want;
    } cases[] = {
        {Sel(2, 5, 1, 9), true, 0, 0, Sel(2, 5, 0, 0)},    // caret is the start
        {Sel(1, 3, 1, 7), true, 0, 1, Sel(0, 1, 1, 7)},    // anchor strictly earlier
        {Sel(4, 2, 4, 2), false, 4, 6, Sel(4, 2, 4, 6)},   // empty: the caret moves
        {Sel(4, 2, 4, 2), true, 4, 0, Sel(4, 2, 4, 0)},
        {Sel(3, 9, 3, 1), false, 5, 0, Sel(5, 0, 3, 1)},   // anchor strictly later
        {Sel(3, 1, 3, 9), false, 3, 12, Sel(3, 1, 3, 12)},
    };
    // The anchor is replaced only when it is strictly the end asked for; in a tie the caret moves.
    // So (4,2)-(4,2) given the start (4,0) keeps its anchor and becomes (4,2)-(4,0).
    for (const auto &c : cases) {
        TextSelection s = c.s;
        if (c.start) SetTextSelectionStart(&s, c.p, c.c);
        else SetTextSelectionEnd(&s, c.p, c.c);
        Expect(s, c.want);
    }
}

TEST(Selection, CollapseClearAndCopy) {
    TextSelection s = Sel(3, 1, 3, 8);
    // A nonzero second argument collapses to the start, zero to the end: 3,1-3,8 gives 3,1 or 3,8.
    CollapseTextSelection(&s, 1);
    Expect(s, Sel(3, 1, 3, 1));
    s = Sel(3, 1, 3, 8);
    CollapseTextSelection(&s, 0);
    Expect(s, Sel(3, 8, 3, 8));
    s = Sel(6, 6, 6, 6);
    CollapseTextSelection(&s, 0);
    Expect(s, Sel(6, 6, 6, 6));
    // Left unset on purpose of the copy: all four fields compared below must come from s.
    TextSelection t;
    EXPECT_EQ(CopyTextSelection(&t, &s), &t);
    Expect(t, s);
    EXPECT_EQ(ClearTextSelection(&t), &t);
    Expect(t, Sel(0, 0, 0, 0));
}

}  // namespace textsel_test
