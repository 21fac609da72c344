// Paragraph editing steps: splitting, joining, deleting, typing and appending codes,
// each case checked on the codes that remain and on the attribute table's use counts.
#include <string>

#include "testsupport/textparaenv.h"

using texttest::ExpectUseCounts;
using texttest::Record;

namespace {

// Runs one editing call at a time on short paragraphs and compares the codes left behind as a
// string, with a bullet cell counting as a character of its own. Most tests build their paragraphs
// with the fixture's environment, give single characters a different size, and use that size to
// see which attributes moved with which cell. Edits that return a new paragraph hand it to the
// caller, so the tests wrap it at once. The last test covers deep copies of paragraph and line
// arrays, whose elements it deletes itself.
struct ParaEdit : ::testing::Test {
    texttest::Env env;
    void SetUp() override { ASSERT_TRUE(env.fm.ok()); }

    // The codes of a paragraph, a bullet cell written as '*'.
    static std::string Codes(const TextParagraph &p) {
        // Codes are cut to one byte, which is enough for the texts compared here. The star keeps a
        // bullet, whose code is 'o' in these tests, apart from a typed 'o'.
        std::string s;
        for (int32_t i = 0; i < p.charCount; ++i)
            s += TextCharStore::CellKind(p.Cell(i)) == CELL_KIND_BULLET ? '*' : static_cast<char>(p.Cell(i)->code);
        return s;
    }
    // Makes a bulleted paragraph in two steps: DeriveStyle gives it a style with a bullet, then
    // SyncBullet puts the matching cell in front of the text. With an empty text the bullet is the
    // only cell.
    std::unique_ptr<TextParagraph> Bulleted(const char *text) {
        std::unique_ptr<TextParagraph> p = env.Paragraph(text);
        TextFormatRecord r = Record(TF_BULLET);
        {
            // Starts from the style's own bullet so that only presence and code differ. The inner
            // scope ends the style access before DeriveStyle changes the paragraph's style.
            TextStyleAccess s(p.get(), p->styleNumber);
            r.bullet = s.Get()->bullet;
        }
        r.bullet.present = 1;
        r.bullet.code = 'o';
        EXPECT_NE(p->DeriveStyle(&r), -1);
        EXPECT_EQ(p->SyncBullet(0, 0, 0), 1);
        return p;
    }
    // The size in effect, whether it comes from the cell's entry or from the style. An index of -1
    // works for a paragraph without cells.
    static int32_t SizeAt(const TextParagraph &p, int32_t i) {
        TextStyleAccess s(&p, p.styleNumber);
        return p.EffSize(i, s.Get());
    }
};

TEST_F(ParaEdit, SplitTable) {
    struct Case {
        const char *text;
        int32_t at;
        const char *head, *tail;
    } cases[] = {
        {"hello world", 5, "hello", " world"},
        {"abc", 0, "", "abc"},
        {"abc", 3, "abc", ""},
        {"abc", 9, "abc", ""},
        {"", 0, "", ""},
    };
    // A split at 0 moves all the text to the tail, and one past the end, such as 9 in "abc", acts
    // like a split at the end. Both halves exist in every case, even for an empty paragraph.
    for (const Case &c : cases) {
        std::unique_ptr<TextParagraph> p = env.Paragraph(c.text);
        std::unique_ptr<TextParagraph> tail(p->SplitAt(c.at));
        ASSERT_TRUE(tail) << c.text << " at " << c.at;
        EXPECT_EQ(Codes(*p), c.head) << c.text << " at " << c.at;
        EXPECT_EQ(Codes(*tail), c.tail) << c.text << " at " << c.at;
        ExpectUseCounts(*p);
        ExpectUseCounts(*tail);
    }
}

TEST_F(ParaEdit, SplitKeepsFormatsAndBullets) {
    // The tail keeps its characters' size; a paragraph begun at the end goes on in the
    // size of the last character.
    std::unique_ptr<TextParagraph> p = env.Paragraph("abcd");
    TextFormatRecord big = Record(TF_SIZE);
    big.font.size = 3 * SizeAt(*p, 0);
    // Of the two characters that go to the tail only 'd' gets the big size, so after the split at
    // 2 it is found at index 1 and 'c' at index 0 must still differ.
    ASSERT_TRUE(p->ApplyCharFormat(&big, 0, 3, 1));
    std::unique_ptr<TextParagraph> tail(p->SplitAt(2));
    ASSERT_TRUE(tail);
    EXPECT_EQ(SizeAt(*tail, 1), big.font.size);
    EXPECT_NE(SizeAt(*tail, 0), big.font.size);
    std::unique_ptr<TextParagraph> fresh(tail->SplitAt(2));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->charCount, 0);
    // There is no cell to ask, so -1 reads the size the empty paragraph would go on with.
    EXPECT_EQ(SizeAt(*fresh, -1), big.font.size);

    // A bulleted paragraph split inside: both halves have their bullet.
    std::unique_ptr<TextParagraph> b = Bulleted("abcd");
    ASSERT_EQ(Codes(*b), "*abcd");
    // The split index counts the bullet cell: 3 in "*abcd" lies behind 'b'. The tail gets a bullet
    // of its own in front of "cd".
    std::unique_ptr<TextParagraph> bt(b->SplitAt(3));
    ASSERT_TRUE(bt);
    EXPECT_EQ(Codes(*b), "*ab");
    EXPECT_EQ(Codes(*bt), "*cd");
    // Only a bullet: the new paragraph takes the style unchanged.
    std::unique_ptr<TextParagraph> only = Bulleted("");
    ASSERT_EQ(Codes(*only), "*");
    std::unique_ptr<TextParagraph> ot(only->SplitAt(1));
    ASSERT_TRUE(ot);
    EXPECT_EQ(ot->styleNumber, only->styleNumber);
    EXPECT_EQ(Codes(*ot), "*");
}

TEST_F(ParaEdit, JoinTable) {
    std::unique_ptr<TextParagraph> a = env.Paragraph("ab");
    std::unique_ptr<TextParagraph> b = env.Paragraph("cd");
    TextFormatRecord big = Record(TF_SIZE);
    big.font.size = 2 * SizeAt(*b, 0);
    ASSERT_TRUE(b->ApplyCharFormat(&big, 0, 1, 1));
    ASSERT_TRUE(a->Join(b.get()));
    EXPECT_EQ(Codes(*a), "abcd");
    // Index 1 of the second paragraph becomes 2 + 1 = 3 behind "ab", and its size comes along; 'c'
    // at index 2 stays as it was.
    EXPECT_EQ(SizeAt(*a, 3), big.font.size);
    EXPECT_NE(SizeAt(*a, 2), big.font.size);
    ExpectUseCounts(*a);

    // The second paragraph's bullet goes.
    std::unique_ptr<TextParagraph> c = Bulleted("xy");
    std::unique_ptr<TextParagraph> d = Bulleted("zw");
    ASSERT_TRUE(c->Join(d.get()));
    EXPECT_EQ(Codes(*c), "*xyzw");
    ExpectUseCounts(*c);

    // An empty paragraph becomes a copy of the next.
    std::unique_ptr<TextParagraph> e = env.Paragraph("");
    // The second paragraph is used again here, because the first join copied its cells and left it
    // whole.
    ASSERT_TRUE(e->Join(b.get()));
    EXPECT_EQ(Codes(*e), "cd");
    EXPECT_EQ(SizeAt(*e, 1), big.font.size);

    // The joined paragraph may not pass the limit: refused whole.
    std::unique_ptr<TextParagraph> full = env.Paragraph(std::string(TEXT_MAX_PARAGRAPH, 'x').c_str());
    std::unique_ptr<TextParagraph> one = env.Paragraph("y");
    // A single character too many is enough for a refusal, and the count below shows that nothing
    // was added.
    EXPECT_FALSE(full->Join(one.get()));
    EXPECT_EQ(full->charCount, TEXT_MAX_PARAGRAPH);
}

TEST_F(ParaEdit, DeleteRangeClamps) {
    struct Case {
        // The range is half open: 1 to 3 removes 'b' and 'c'. Bounds outside the text are cut to
        // it, so -3 to 2 removes two characters and 4 to 99 the last two.
        int32_t from, to;
        const char *left;
    } cases[] = {{-3, 2, "cdef"}, {4, 99, "abcd"}, {2, 2, "abcdef"}, {0, 6, ""}, {1, 3, "adef"}};
    for (const Case &c : cases) {
        std::unique_ptr<TextParagraph> p = env.Paragraph("abcdef");
        // Measured beforehand, because the check below is that a deletion leaves a measured
        // paragraph measured, even when no text remains.
        p->Measure(0, p->charCount - 1);
        // An empty range such as 2 to 2 also counts as success.
        EXPECT_EQ(p->DeleteRange(c.from, c.to), 1);
        EXPECT_EQ(Codes(*p), c.left) << c.from << ".." << c.to;
        EXPECT_TRUE(p->paraFlags & PARA_MEASURED);
        for (int32_t i = 0; i < p->charCount; ++i) EXPECT_EQ(TextCharStore::CellKind(p->Cell(i)), 0);
        ExpectUseCounts(*p);
    }
}

TEST_F(ParaEdit, TypingTable) {
    std::unique_ptr<TextParagraph> p = env.Paragraph("ac");
    p->Measure(0, 1);
    // The result is the index behind the new character, where typing goes on, or -1 for a refusal.
    // The 'b' typed at 1 therefore gives 2.
    EXPECT_EQ(p->InsertTypedChar(1, 'b', 0, nullptr, 1), 2);
    EXPECT_TRUE(p->paraFlags & PARA_MEASURED);
    EXPECT_EQ(p->InsertTypedChar(3, 0, 0, nullptr, 1), 4);  // code 0 is a space
    EXPECT_EQ(Codes(*p), "abc ");
    EXPECT_EQ(p->InsertTypedChar(9, 'x', 0, nullptr, 1), -1);
    // Refused because the paragraph already has text.
    EXPECT_EQ(p->InsertTypedChar(0, 'o', CELL_KIND_BULLET, nullptr, 1), -1);
    // With attributes the character takes them and the paragraph awaits measuring.
    TextFormatRecord big = Record(TF_SIZE);
    big.font.size = 2 * SizeAt(*p, 0);
    EXPECT_EQ(p->InsertTypedChar(4, 'd', 0, &big, 1), 5);
    EXPECT_EQ(SizeAt(*p, 4), big.font.size);
    EXPECT_NE(SizeAt(*p, 3), big.font.size);
    EXPECT_FALSE(p->paraFlags & PARA_MEASURED);
    ExpectUseCounts(*p);

    // At index 0 of a bulleted paragraph the character goes behind the bullet.
    std::unique_ptr<TextParagraph> b = Bulleted("yz");
    // Typed at 0, the character is stored at 1 and the result is 2, so a caller has to continue
    // from the returned index and not from its own plus one.
    EXPECT_EQ(b->InsertTypedChar(0, 'x', 0, nullptr, 1), 2);
    EXPECT_EQ(Codes(*b), "*xyz");
    // A bullet goes only into an empty paragraph.
    std::unique_ptr<TextParagraph> e = env.Paragraph("");
    EXPECT_EQ(e->InsertTypedChar(0, 'o', CELL_KIND_BULLET, nullptr, 1), 1);
    EXPECT_EQ(Codes(*e), "*");

    // A full paragraph refuses.
    std::unique_ptr<TextParagraph> full = env.Paragraph(std::string(TEXT_MAX_PARAGRAPH, 'x').c_str());
    // The index is valid and only the length limit stands in the way; the paragraph must stay
    // unchanged.
    EXPECT_EQ(full->InsertTypedChar(5, 'y', 0, nullptr, 1), -1);
    EXPECT_EQ(full->charCount, TEXT_MAX_PARAGRAPH);
}

TEST_F(ParaEdit, JapaneseTypingFaces) {
    const int32_t faces[3] = {fmtest::FaceIndex("DejaVu Sans"), fmtest::FaceIndex("DejaVu Serif"),
                              fmtest::FaceIndex("DejaVu Sans Mono")};
    for (int32_t f : faces) ASSERT_GE(f, 0);
    // The environment flag and the frame's faces are set before any typing, because the face is
    // chosen as each character goes in.
    env.env.envFlags |= TEXT_ENV_JAPANESE;
    env.frame.japaneseFlags = 0x10;
    for (int k = 0; k < 3; ++k) env.frame.japaneseFaces[k] = faces[k];
    std::unique_ptr<TextParagraph> p = env.Paragraph("");
    const uint16_t typed[] = {'a', 0x8260, '7'};
    // The two-byte code takes one cell like the others, so every result is one more than the
    // index.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(p->InsertTypedChar(i, typed[i], 0, nullptr, 1), i + 1);
    TextStyleAccess s(p.get(), p->styleNumber);
    // The kind of code picks the face: the letter gets the first, the two-byte code the second and
    // the digit the third.
    EXPECT_EQ(p->EffFace(0, s.Get()), faces[0]);
    EXPECT_EQ(p->EffFace(1, s.Get()), faces[1]);
    EXPECT_EQ(p->EffFace(2, s.Get()), faces[2]);
}

TEST_F(ParaEdit, AppendCodeTable) {
    std::unique_ptr<TextParagraph> p = env.Paragraph("");
    // A result of 1 means the code was dealt with, not that it was stored: these first two are
    // dropped and the paragraph stays empty.
    EXPECT_EQ(p->AppendCode(13, 1, nullptr, 0, 0), 1);  // a line break into an empty paragraph
    EXPECT_EQ(p->AppendCode(7, 1, nullptr, 0, 0), 1);   // a control code
    EXPECT_EQ(p->charCount, 0);
    // The fourth argument makes this one a bullet, which the paragraph can take because it is
    // still empty.
    EXPECT_EQ(p->AppendCode('o', 1, nullptr, 1, 0), 1);
    EXPECT_EQ(p->AppendCode('a', 1, nullptr, 0, 0), 1);
    EXPECT_EQ(p->AppendCode(9, 1, nullptr, 0, 0), 1);
    // Now that there is text, the same line break is kept as a cell.
    EXPECT_EQ(p->AppendCode(13, 1, nullptr, 0, 0), 1);
    TextFormatRecord big = Record(TF_SIZE);
    big.font.size = 2 * SizeAt(*p, 1);
    EXPECT_EQ(p->AppendCode('b', 0, &big, 0, 0), 1);
    EXPECT_EQ(p->AppendCode('c', 0, &big, 0, 0), 1);
    EXPECT_EQ(Codes(*p), "*a\t\rbc");
    EXPECT_EQ(SizeAt(*p, 4), big.font.size);
    // Two characters in a row with the same format share one attribute entry instead of using up
    // two.
    EXPECT_EQ(TextCharStore::CellAttr(p->Cell(4)), TextCharStore::CellAttr(p->Cell(5)));
    EXPECT_NE(SizeAt(*p, 1), big.font.size);
    ExpectUseCounts(*p);
}

TEST_F(ParaEdit, ArrayCopiesAreDeep) {
    TextPtrArray<TextParagraph> source, copy;
    // The array takes over the released pointer; the unique_ptr no longer deletes the paragraph.
    source.Append(env.Paragraph("one").release());
    source.Append(env.Paragraph("two").release());
    ASSERT_TRUE(CopyParagraphArray(&copy, source, 1));
    ASSERT_EQ(copy.count, 2);
    // Changes only the copy; with shared cells the source would read "ne" as well.
    copy.items[0]->DeleteRange(0, 1);
    EXPECT_EQ(Codes(*source.items[0]), "one");
    EXPECT_EQ(Codes(*copy.items[0]), "ne");
    EXPECT_EQ(Codes(*copy.items[1]), "two");
    TextPtrArray<TextLineRecord> lines, lineCopy;
    TextLineRecord l{};
    l.lastChar = 7;
    lines.Append(new TextLineRecord(l));
    ASSERT_TRUE(CopyLineArray(&lineCopy, lines));
    ASSERT_EQ(lineCopy.count, 1);
    EXPECT_NE(lineCopy.items[0], lines.items[0]);
    EXPECT_EQ(lineCopy.items[0]->lastChar, 7);
    // The elements are reached through the arrays, so they are deleted before Free gives the
    // arrays back. Source and copy each own separate elements, so nothing is deleted twice.
    for (auto *a : {&source, &copy})
        for (int32_t i = 0; i < a->count; ++i) delete a->items[i];
    for (auto *a : {&lines, &lineCopy})
        for (int32_t i = 0; i < a->count; ++i) delete a->items[i];
    source.Free();
    copy.Free();
    lines.Free();
    lineCopy.Free();
}

}  // namespace
