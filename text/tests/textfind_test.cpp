// Finding and replacing in a text object: case folding below 128 only, the wrapped pass
// and its stop mark with the boxes it asks through, case-keeping replacement inside a
// paragraph and typing over a selection that spans paragraphs.
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/msgboxes.h"
#include "text/textedit.h"
#include "text/textfind.h"
#include "testsupport/textparaenv.h"
#include "text/textundo.h"

namespace textfind_test {

// Searches and replaces in a real text object, then reads the outcome back from its selection,
// paragraph codes, edit flags and recorded message boxes. Patterns are plain strings widened byte
// by byte to 16-bit codes with a closing 0. A test fills the object first and then writes a
// selection straight into the edit state, because both calls under test start from that selection
// and leave their result in it. Searches given an owner window ask through boxes, which a recorder
// answers.
std::vector<uint16_t> Codes(const std::string &s) {
    std::vector<uint16_t> out;
    for (unsigned char c : s) out.push_back(c);
    out.push_back(0);
    return out;
}

struct Finding : ::testing::Test {
    texttest::Env env;
    TextObject *object = nullptr;
    testsupport::MessageBoxRecorder boxes{IDYES};

    void SetUp() override {
        ASSERT_TRUE(env.fm.ok());
        TextFlowFrame d = texttest::ColumnFrame(4000000, -4000000);
        object = CreateTextObject(&env.env, &d, env.FrameStyle(), 0);
        ASSERT_NE(object, nullptr);
    }
    void TearDown() override { DestroyTextObject(object); }

    void Fill(const char *text) { ASSERT_EQ(InsertTextString(object, text), 0); }
    // Written without a check, anchor first and caret second, so a backward selection such as (0,
    // 3, 0, 0) is possible.
    void Select(int32_t ap, int32_t ac, int32_t cp, int32_t cc) { object->editState->selection = {ap, ac, cp, cc}; }
    std::vector<int32_t> Selection() const {
        const TextSelection &s = object->editState->selection;
        return {s.anchorParagraph, s.anchorChar, s.caretParagraph, s.caretChar};
    }
    std::string Paragraph(int32_t i) const {
        std::string s;
        const TextParagraph *p = object->paragraphs.items[i];
        for (int32_t k = 0; k < p->charCount; ++k) s += static_cast<char>(p->Cell(k)->code);
        return s;
    }
    HWND Owner() const { return GetDesktopWindow(); }
};

using Sel = std::vector<int32_t>;

TEST_F(Finding, CaseIsFoldedBelow128Only) {
    Fill("AB Ab aB x\xC9 \xE9");
    Select(0, 0, 0, 0);
    const std::vector<uint16_t> ab = Codes("ab");
    const Sel hits[] = {{0, 0, 0, 2}, {0, 3, 0, 5}, {0, 6, 0, 8}};
    for (const Sel &hit : hits) {
        // The search starts from the selection the previous hit left, so the same call moves on:
        // 0-2, then 3-5, then 6-8.
        ASSERT_TRUE(FindTextString(object, nullptr, ab.data(), 0, 0, nullptr));
        EXPECT_EQ(Selection(), hit);
    }
    EXPECT_FALSE(FindTextString(object, nullptr, ab.data(), 0, 0, nullptr)) << "no hit after the last";
    EXPECT_EQ(Selection(), (Sel{0, 6, 0, 8})) << "a failed search leaves the selection";
    // Matching the case finds none of them.
    EXPECT_FALSE(FindTextString(object, nullptr, ab.data(), 1, 1, nullptr));
    // An accented letter matches only itself: e acute, not E acute.
    const uint16_t acute[] = {0xE9, 0};
    // Going on from 8, the search passes 0xC9 at 10 before it reaches 0xE9 at 12. The two codes
    // differ by 0x20 like ASCII capitals and small letters, so a fold reaching past 127 would stop
    // at 10.
    ASSERT_TRUE(FindTextString(object, nullptr, acute, 1, 0, nullptr));
    EXPECT_EQ(Selection(), (Sel{0, 12, 0, 13}));
    EXPECT_TRUE(boxes.boxes().empty()) << "no box without an owner window";
}

TEST_F(Finding, SearchGoesOnInLaterParagraphs) {
    Fill("one\rtwo cat\rcat");
    Select(0, 1, 0, 1);
    const std::vector<uint16_t> cat = Codes("CAT");
    ASSERT_TRUE(FindTextString(object, nullptr, cat.data(), 0, 0, nullptr));
    EXPECT_EQ(Selection(), (Sel{1, 4, 1, 7}));
    ASSERT_TRUE(FindTextString(object, nullptr, cat.data(), 0, 0, nullptr));
    EXPECT_EQ(Selection(), (Sel{2, 0, 2, 3}));
}

TEST_F(Finding, WrappedPassStopsBeforeTheSearchStart) {
    // A limit one character before the search start explains the first two rows. Searching from 5
    // the limit is 4, and "ab" begins at 3, below it; searching from 4 the limit is 3, and "a"
    // begins at 3, not below it.
    struct Case {
        const char *text;
        const char *pattern;
        Sel selection;
        bool found;
    } cases[] = {
        // The selection just found is found again when the pattern has two letters...
        {"xx ab", "ab", {0, 3, 0, 5}, true},
        // ...and not with one.
        {"xx a", "a", {0, 3, 0, 4}, false},
        // A hit in an earlier paragraph counts.
        {"ab\rzz", "ab", {1, 1, 1, 1}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh object for each row: the framework's own SetUp made the first one, and its
        // TearDown destroys the last.
        TearDown();
        SetUp();
        testsupport::MessageBoxRecorder recorder(IDYES);
        Fill(c.text);
        Select(c.selection[0], c.selection[1], c.selection[2], c.selection[3]);
        const std::vector<uint16_t> pattern = Codes(c.pattern);
        EXPECT_EQ(FindTextString(object, nullptr, pattern.data(), 0, 0, Owner()), c.found);
        ASSERT_GE(recorder.boxes().size(), 1u);
        const testsupport::RecordedBox &ask = recorder.boxes()[0];
        // The second button is No, so pressing Enter does not start the wrapped pass.
        EXPECT_EQ(ask.style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
        EXPECT_EQ(ask.caption, "Find");
        if (c.found) {
            EXPECT_EQ(recorder.boxes().size(), 1u);
        } else {
            ASSERT_EQ(recorder.boxes().size(), 2u);
            EXPECT_EQ(recorder.boxes()[1].style, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
            EXPECT_EQ(Selection(), c.selection);
        }
    }
}

TEST_F(Finding, NoGoesNoFurther) {
    testsupport::MessageBoxRecorder recorder(IDNO);
    Fill("ab cd");
    // "ab" stands at 0 but the caret is at the end, so finding it takes the wrapped pass that the
    // answer No refuses.
    Select(0, 5, 0, 5);
    const std::vector<uint16_t> ab = Codes("ab");
    EXPECT_FALSE(FindTextString(object, nullptr, ab.data(), 0, 0, Owner()));
    EXPECT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(Selection(), (Sel{0, 5, 0, 5}));
}

TEST_F(Finding, ReplacementKeepsTheCaseOfWhatItOverwrites) {
    // Case is carried over letter by letter: "cAT" gives k, I, T, and the letters beyond the third
    // stay as given. "CAT" is capitals throughout, so "kitten" becomes capitals past the third
    // letter too. Spaces have no case and must not turn "x y " into capitals.
    struct Case {
        const char *text, *replacement;
        int adapt;
        const char *result;
    } cases[] = {
        {"Cat", "dog", 1, "Dog"},
        {"CAT", "kitten", 1, "KITTEN"},
        {"cAT", "kitten", 1, "kITten"},
        {"Cat", "dog", 0, "dog"},
        {"a b ", "x y ", 1, "x y "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TearDown();
        SetUp();
        Fill(c.text);
        const int32_t n = static_cast<int32_t>(std::strlen(c.text));
        // Selected backward, caret at 0; the selection expected afterwards runs forward over the
        // new text.
        Select(0, n, 0, 0);
        // Filling may have set these flags, so they are cleared to show that the replacement sets
        // them itself.
        object->editState->editFlags &= ~static_cast<uint32_t>(TEXT_EDIT_MODIFIED | TEXT_EDIT_SELECTION_MOVED);
        const std::vector<uint16_t> r = Codes(c.replacement);
        EXPECT_EQ(ReplaceTextSelection(object, nullptr, r.data(), c.adapt), 1);
        EXPECT_EQ(Paragraph(0), c.result);
        EXPECT_EQ(Selection(), (Sel{0, 0, 0, static_cast<int32_t>(std::strlen(c.replacement))}));
        EXPECT_EQ(object->editState->editFlags & (TEXT_EDIT_MODIFIED | TEXT_EDIT_SELECTION_MOVED),
                  static_cast<uint32_t>(TEXT_EDIT_MODIFIED | TEXT_EDIT_SELECTION_MOVED));
        ASSERT_TRUE(EnsureTextLayout(object, 0));
        // The index is inclusive: "Dog" gives 2 and "KITTEN" gives 5.
        EXPECT_EQ(object->lines.items[0]->lastChar, static_cast<int16_t>(std::strlen(c.result) - 1));
    }
}

TEST_F(Finding, ReplacingOverParagraphsTypes) {
    Fill("one\rtwo");
    // Covers "ne", the paragraph end and "t", so "o" and "wo" are joined around the new codes.
    Select(0, 1, 1, 1);
    const std::vector<uint16_t> r = Codes("XY");
    EXPECT_EQ(ReplaceTextSelection(object, nullptr, r.data(), 1), 1);
    ASSERT_EQ(object->paragraphs.count, 1);
    EXPECT_EQ(Paragraph(0), "oXYwo");
    // Typing leaves a caret behind the new codes, while a replacement inside one paragraph leaves
    // them selected.
    EXPECT_EQ(Selection(), (Sel{0, 3, 0, 3}));
    // At a caret the codes are typed there.
    EXPECT_EQ(ReplaceTextSelection(object, nullptr, Codes("!").data(), 0), 1);
    EXPECT_EQ(Paragraph(0), "oXY!wo");
}

}  // namespace textfind_test
