// Legend classes and labels: the bounds and category lists computed from the data
// table, the label texts, the legend renditions, the wizard's first theme and the
// legend as drawn by Wine's GDI.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/doctestenv.h"
#include "testsupport/surface.h"

namespace {

using testsupport::DibSurface;
using Strings = std::vector<std::string>;

// One row of test data as borrowed C strings: the text they point into has to live at least until
// Fill has handed the row to the document's table.
struct Row {
    const char *name;
    const char *value;
    const char *label;
};

// Copies an MFC string array into a vector, so that a test can compare a whole list with one
// EXPECT_EQ and gtest can print both sides when they differ. An empty array gives an empty vector.
Strings ToStrings(const CStringArray &a) {
    Strings out;
    for (int i = 0; i < a.GetSize(); ++i) out.push_back(static_cast<LPCSTR>(a[i]));
    return out;
}

std::vector<double> ToDoubles(const CArray<double, double> &a) {
    std::vector<double> out;
    for (int i = 0; i < a.GetSize(); ++i) out.push_back(a[i]);
    return out;
}

// Widens the fixed-size integers to int so that fill styles compare directly with a braced list,
// in which -1 marks the empty category.
std::vector<int> ToInts(const CArray<int32_t, int32_t> &a) {
    std::vector<int> out;
    for (int i = 0; i < a.GetSize(); ++i) out.push_back(a[i]);
    return out;
}

// Borrows the surface's device context for the time of one drawing. The destructor detaches it
// again, because CDC's own destructor deletes a handle it still holds, and the surface goes on
// using that one.
class SurfaceDC : public CDC {
public:
    explicit SurfaceDC(const DibSurface &s) { Attach(s.dc()); }
    ~SurfaceDC() override { Detach(); }
};

class LegendTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        // An ASSERT that fails in the base SetUp leaves that function alone and not this one, so
        // the failure is checked before anything is built on the environment.
        if (HasFatalFailure()) return;
        doc_ = std::make_unique<COrsyleDoc>();
        // The unique_ptr owns the document. With auto-delete left on, closing the document would
        // make the framework delete it as well, and doc_ would free it a second time.
        doc_->m_bAutoDelete = FALSE;
    }
    void TearDown() override {
        // The document goes first, while the environment it was created in still stands.
        doc_.reset();
        DocEnvironment::TearDown();
    }

    COrsyleDoc &doc() { return *doc_; }
    // Replaces the table's rows and nothing else: legend bounds, texts and labels keep their old
    // contents until FormatLegendLabels runs, so tests call Fill first and format afterwards.
    void Fill(const std::vector<Row> &rows) {
        doc().m_dataTable->RemoveAll();
        for (const Row &r : rows) doc().m_dataTable->AddRow(r.name, r.value, r.label);
    }
    Strings Labels() { return Labels(doc()); }
    // The static overload takes the document to read, since the wizard tests work on a viewed
    // document of their own and not on doc_.
    static Strings Labels(COrsyleDoc &d) {
        return ToStrings(d.m_textBlocks.GetAt(DOC_AREA_LEGEND)->m_labels);
    }

    std::unique_ptr<COrsyleDoc> doc_;
};

// ==== Range mode ========================================================================

TEST_F(LegendTest, RangeBoundsAndLabels) {
    struct Case {
        const char *what;
        std::vector<Row> rows;
        int ranges;
        int decimals;
        // One entry more than there are ranges. The step is the spread divided by the ranges:
        // values 1 to 10 in 3 ranges give a step of 3 and the bounds 1, 4, 7, 10. With 0 ranges a
        // single bound remains, the maximum.
        std::vector<double> bounds;
        Strings labels;
    } cases[] = {
        {"worked example",
         {{"a", "3", ""}, {"b", "1", ""}, {"c", "2", ""}, {"d", "10", ""}},
         3,
         0,
         {1, 4, 7, 10},
         {"1 - 4", "4 - 7", "7 - 10"}},
        {"all values equal: step 0",
         {{"a", "5", ""}, {"b", "5", ""}, {"c", "5", ""}},
         3,
         0,
         {5, 5, 5, 5},
         {"5 - 5", "5 - 5", "5 - 5"}},
        {"one row", {{"a", "7.5", ""}}, 2, 1, {7.5, 7.5, 7.5}, {"7.5 - 7.5", "7.5 - 7.5"}},
        {"no ranges: the maximum alone", {{"a", "3", ""}, {"b", "9", ""}}, 0, 0, {9}, {}},
        {"no rows: zeros", {}, 2, 2, {0, 0, 0}, {"0.00 - 0.00", "0.00 - 0.00"}},
        {"no number counts as 0",
         {{"a", "x", ""}, {"b", "4", ""}, {"c", "", ""}},
         2,
         0,
         {0, 2, 4},
         {"0 - 2", "2 - 4"}},
        {"two decimals", {{"a", "0", ""}, {"b", "1", ""}}, 2, 2, {0, 0.5, 1}, {"0.00 - 0.50", "0.50 - 1.00"}},
        {"negative decimals read as none", {{"a", "-1", ""}, {"b", "3", ""}}, 1, -4, {-1, 3}, {"-1 - 3"}},
        // Pasted or read from a file, values whose difference a double cannot hold still
        // give bounds from the lowest to the highest, not infinite ones.
        {"values too far apart for their difference",
         {{"a", "-1.5e308", ""}, {"b", "1.5e308", ""}},
         2,
         1,
         {-1.5e308, 0, 1.5e308},
         {"-1.5e+308 - 0.0", "0.0 - 1.5e+308"}},
    };
    // The cases share one document, so each sets its rows, range count and decimals anew; nothing
    // may lean on what the previous case left.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fill(c.rows);
        doc().m_legendRanges = c.ranges;
        doc().m_decimals = c.decimals;
        // The argument chooses the mode: 0 builds numeric ranges in m_rangeBounds, 1 builds
        // categories in m_rangeTexts1. Either mode has to leave the other's list empty, which is
        // checked here and again in the category test.
        doc().FormatLegendLabels(0);
        const std::vector<double> bounds = ToDoubles(doc().m_rangeBounds);
        // The sizes must agree before the loop below uses one index for both vectors.
        ASSERT_EQ(bounds.size(), c.bounds.size());
        for (size_t i = 0; i < bounds.size(); ++i) EXPECT_DOUBLE_EQ(bounds[i], c.bounds[i]) << i;
        EXPECT_EQ(Labels(), c.labels);
        EXPECT_TRUE(doc().m_rangeTexts1.IsEmpty());
    }
}

TEST_F(LegendTest, SortValuesKeepsTheFirstOfEqualValuesAndSortsUpToTheLastIndex) {
    double v[] = {3, -1, 3, 0.5, -7, 99};
    // The second argument is the last index, inclusive, and not a count: 4 sorts the five entries
    // 3, -1, 3, 0.5, -7 and leaves the 99 at index 5 alone.
    COrsyleDoc::SortValues(v, 4);  // the last entry is outside the range
    const double want[] = {-7, -1, 0.5, 3, 3, 99};
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(v[i], want[i]) << i;
    double one[] = {4};
    // A last index of 0 is a range of one entry, which must come back unchanged.
    COrsyleDoc::SortValues(one, 0);
    EXPECT_DOUBLE_EQ(one[0], 4);
    COrsyleDoc::SortValues(nullptr, 3);  // nothing to sort, nothing touched
}

// A value's text never runs past the buffer, whatever its size or the decimal places.
TEST_F(LegendTest, FormattedValuesStayInsideTheirBuffer) {
    struct Case {
        const char *what;
        double value;
        int decimals;
        // The size the formatter is told, terminator included. The real buffer below is larger
        // than any of these, so that an overrun lands in memory the test can inspect.
        int size;
        const char *expect;  // null: only the length and the terminator are checked
    } cases[] = {
        {"plain", 12.345, 2, 128, "12.35"},
        {"no decimals", 2.5e3, 0, 128, "2500"},
        {"huge in fixed point", 1e300, 0, 128, nullptr},
        {"huge with many decimals", -3e200, 90, 128, nullptr},
        {"decimals beyond the format", 1.0, 5000, 128, "1.00000000000000000000"},
        {"small buffer", 123456789.0, 0, 6, nullptr},
        {"one byte", 5.0, 0, 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        doc().m_decimals = c.decimals;
        char buffer[160];
        // The filler makes stray writes visible: whatever lies at or beyond the stated size must
        // still be '#' after the call.
        std::memset(buffer, '#', sizeof buffer);
        doc().FormatLegendValue(c.value, buffer, c.size);
        // The search for the terminator is bounded by the real buffer, so text left without one
        // fails the next check and does not run on through the stack.
        const size_t len = strnlen(buffer, sizeof buffer);
        // A length strictly below the size proves that the terminator fits too. With a size of 1
        // only the empty string passes.
        ASSERT_LT(len, static_cast<size_t>(c.size));
        for (size_t i = static_cast<size_t>(c.size); i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << i;
        if (c.expect != nullptr) {
            EXPECT_STREQ(buffer, c.expect);
        }
    }
    // A huge value that does not fit in fixed point still reads as that number.
    doc().m_decimals = 0;
    char buffer[COrsyleDoc::LEGEND_VALUE_BUFFER];
    doc().FormatLegendValue(1e300, buffer, sizeof buffer);
    EXPECT_DOUBLE_EQ(std::atof(buffer), 1e300) << buffer;
}

TEST_F(LegendTest, HugeBoundsGiveLabelsOfBothBoundsWithoutOverflow) {
    // Two ranges over -1e300 to 1e300 have a step of 1e300, so the bounds are -1e300, 0 and 1e300,
    // and the first label holds the most awkward value at its start.
    Fill({{"a", "-1e300", ""}, {"b", "1e300", ""}});
    doc().m_legendRanges = 2;
    doc().m_decimals = 3;
    doc().FormatLegendLabels(0);
    const Strings labels = Labels();
    ASSERT_EQ(labels.size(), 2u);
    for (const std::string &l : labels) {
        SCOPED_TRACE(l);
        EXPECT_LT(l.size(), 2u * COrsyleDoc::LEGEND_VALUE_BUFFER);
        EXPECT_NE(l.find(" - "), std::string::npos);
    }
    // atof stops at the blank before the dash, so it reads just the lower bound of the label.
    EXPECT_DOUBLE_EQ(std::atof(labels[0].c_str()), -1e300);
}

// The legend has a box per range only as far as there are colours; the label
// categories' labels must stay beside their own boxes.
TEST_F(LegendTest, LabelsNeverOutnumberTheBoxesTheyStandBeside) {
    // One row is labelled and two are not, so the label categories are "North" followed by the
    // empty one in each case below.
    Fill({{"a", "0", "North"}, {"b", "10", ""}, {"c", "20", ""}});
    doc().m_decimals = 0;
    struct Case {
        const char *what;
        int categorical;
        int ranges;
        // A label stands beside the box with the same index, so the label categories have to start
        // right after the range boxes. With 2 ranges the third name, "20", is dropped; with 5
        // ranges two blanks fill the places after the three names, and "North" lands at index 5.
        Strings labels;
    } cases[] = {
        {"20 ranges, 16 colours", 0, 20, {}},
        {"more names than ranges", 1, 2, {"0", "10", "North", ""}},
        {"fewer names than ranges", 1, 5, {"0", "10", "20", "", "", "North", ""}},
    };
    // Bounds 0, 1, .. 20: a label per colour, then the categories.
    for (int k = 1; k <= DOC_LEGEND_COLORS; ++k)
        cases[0].labels.push_back(std::to_string(k - 1) + " - " + std::to_string(k));
    cases[0].labels.push_back("North");
    // Rows b and c carry no label, which adds the empty category at the end.
    cases[0].labels.push_back("");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        doc().m_legendRanges = c.ranges;
        doc().FormatLegendLabels(c.categorical);
        EXPECT_EQ(Labels(), c.labels);
    }
}

// ==== Category mode =====================================================================

TEST_F(LegendTest, CategoriesAreTheSortedValuesOrNamesWithDuplicatesKept) {
    struct Case {
        const char *what;
        std::vector<Row> rows;
        // The expected texts are sorted by byte value, so "10" comes before "9" and capitals
        // before small letters. A value of blanks counts as no value; the row names step in when
        // no row has a value, but one real value is enough to keep the values, blanks included.
        Strings texts;
    } cases[] = {
        {"values b, a, b", {{"x", "b", ""}, {"y", "a", ""}, {"z", "b", ""}}, {"a", "b", "b"}},
        {"byte order",
         {{"x", "b", ""}, {"y", "B", ""}, {"z", "10", ""}, {"w", "9", ""}},
         {"10", "9", "B", "b"}},
        {"no values: the names",
         {{"Peru", "", ""}, {"Chad", " ", ""}, {"Mali", "", ""}},
         {"Chad", "Mali", "Peru"}},
        {"one value among blanks", {{"Peru", "", ""}, {"Chad", "q", ""}}, {"", "q"}},
        {"no rows", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fill(c.rows);
        doc().m_legendRanges = 6;
        doc().FormatLegendLabels(1);
        EXPECT_EQ(ToStrings(doc().m_rangeTexts1), c.texts);
        EXPECT_TRUE(doc().m_rangeBounds.IsEmpty());
        // There are more ranges than texts, yet no blanks are appended: these rows have no label
        // categories whose boxes would need lining up.
        EXPECT_EQ(Labels(), c.texts);
    }
}

// A category longer than any fixed buffer is kept and shown whole.
TEST_F(LegendTest, LongCategoriesAndLabelsAreKeptWhole) {
    const std::string longText(300, 'k');
    // Both the value and the label of the first row point into longText, which therefore has to
    // outlive this call.
    Fill({{"a", longText.c_str(), longText.c_str()}, {"b", "short", ""}});
    doc().m_legendRanges = 2;
    doc().FormatLegendLabels(1);
    // The two sorted values fill the two range places, then come the label categories: the long
    // label, and the empty one for the second row.
    EXPECT_EQ(Labels(), (Strings{longText, "short", longText, ""}));
}

// ==== Label categories ==================================================================

TEST_F(LegendTest, LabelCategoriesInOrderOfFirstAppearanceUpToTheLimit) {
    struct Case {
        const char *what;
        std::vector<const char *> labels;
        int limit;
        Strings categories;
        // A category's fill style starts out as its position in the list, while the empty category
        // gets -1. For "North", "", "South", "North", " " that gives 0 and 1 for the two names and
        // -1 for the blanks, which count as one empty label and move to the end.
        std::vector<int> styles;
    } cases[] = {
        {"empty label last", {"North", "", "South", "North", " "}, 6, {"North", "South", ""}, {0, 1, -1}},
        {"eight distinct: the first six, no empty",
         {"", "a", "b", "c", "d", "e", "f", "g", "h", " "},
         6,
         {"a", "b", "c", "d", "e", "f"},
         {0, 1, 2, 3, 4, 5}},
        {"limit reached by the labels: no empty", {"a", "", "b"}, 2, {"a", "b"}, {0, 1}},
        {"no labels at all", {"", " ", ""}, 6, {}, {}},
        {"a zero limit", {"a", "b"}, 0, {}, {}},
        {"case matters", {"n", "N", "n"}, 6, {"n", "N"}, {0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Row> rows;
        for (const char *l : c.labels) rows.push_back({"r", "1", l});
        Fill(rows);
        // This is the limit on label categories. The empty category takes a place too, so it is
        // dropped once the named ones have used up the limit, as with "a", "", "b" and a limit of
        // 2.
        doc().m_symbolCount = c.limit;
        // Each row has the value 1, so the two ranges have a step of 0 and both labels read "1 -
        // 1".
        doc().m_legendRanges = 2;
        doc().m_decimals = 0;
        // Styles survive from one formatting to the next for categories that keep their place, so
        // they are cleared here to make each case start from the default numbering.
        doc().m_values.RemoveAll();
        doc().FormatLegendLabels(0);
        EXPECT_EQ(ToStrings(doc().m_rangeTexts2), c.categories);
        EXPECT_EQ(ToInts(doc().m_values), c.styles);
        // The range labels come first, then the categories.
        Strings want = {"1 - 1", "1 - 1"};
        want.insert(want.end(), c.categories.begin(), c.categories.end());
        EXPECT_EQ(Labels(), want);
    }
}

TEST_F(LegendTest, ACategoryThatKeepsItsPlaceKeepsItsFillStyle) {
    Fill({{"a", "1", "North"}, {"b", "2", "South"}});
    doc().FormatLegendLabels(0);
    ASSERT_EQ(ToInts(doc().m_values), (std::vector<int>{0, 1}));
    doc().m_values[0] = 4;  // the legend page chose other styles
    doc().m_values[1] = 2;
    // North and South stay at positions 0 and 1, West is new at position 2, and the row without a
    // label adds the empty category.
    Fill({{"a", "1", "North"}, {"b", "2", "South"}, {"c", "3", ""}, {"d", "3", "West"}});
    doc().FormatLegendLabels(0);
    EXPECT_EQ(ToStrings(doc().m_rangeTexts2), (Strings{"North", "South", "West", ""}));
    // The chosen styles 4 and 2 stay. West takes its position, 2, as its style although South
    // already uses that one: styles need not be unique.
    EXPECT_EQ(ToInts(doc().m_values), (std::vector<int>{4, 2, 2, -1}));
}

// ==== Renditions ========================================================================

TEST_F(LegendTest, RebuildingReplacesTheWholeRenditionList) {
    // The reference to the array stays good across rebuilds, but pointers to its entries do not,
    // as a rebuild replaces the renditions. They are fetched again after each one.
    CAppPtrArray<RenditionBase> &list = doc().m_renditionStore.m_renditions;
    // The layout is fixed: the highlight at 0, the class list of ranges at 1, the class list of
    // fill styles at 2, the combining rendition at 3, then one leaf per range and six leaves for
    // the styles.
    ASSERT_EQ(list.GetCount(), 4 + 16 + 6);  // the constructor's list
    // The requested count is limited to 0 through 16, so 40 gives 16 and -2 gives 0. The steps
    // grow and shrink in turn, which would show entries left over from an earlier, longer list.
    struct Step {
        int n;
        int ranges;
    } steps[] = {{6, 6}, {4, 4}, {40, 16}, {-2, 0}, {16, 16}, {1, 1}};
    for (const Step &s : steps) {
        SCOPED_TRACE("rebuild for " + std::to_string(s.n));
        doc().RebuildLegendRanges(s.n);
        EXPECT_EQ(doc().m_legendRanges, s.ranges);
        ASSERT_EQ(list.GetCount(), 4 + s.ranges + 6);
    }

    // Red and green differ for each index, so a leaf that took its neighbour's colour, or mixed up
    // two channels, is noticed. The colours are set before the rebuild because the leaves take
    // theirs during it.
    for (int i = 0; i < DOC_LEGEND_COLORS; ++i)
        doc().m_legendColors[i] = RendColorSet(static_cast<uint8_t>(i), static_cast<uint8_t>(100 + i), 7);
    doc().m_bgColor[DOC_BG_HIGHLIGHT] = RGB(1, 2, 3);
    doc().m_bgHatch[DOC_BG_HIGHLIGHT] = 4;
    const int n = 3;
    doc().RebuildLegendRanges(n);
    ASSERT_EQ(list.GetCount(), 4 + n + 6);

    // Gives the area description of a list entry, or null when the entry is no leaf or describes
    // something else. The kind fields are tested first because the static casts check nothing at
    // run time.
    auto areaOf = [&list](int i) -> const AreaRend * {
        const RenditionBase *r = list.GetAt(i);
        if (r == nullptr || r->m_kind != REND_LEAF) return nullptr;
        const RenditionDesc *d = static_cast<const LeafRendition *>(r)->m_desc;
        return d != nullptr && d->m_kind == REND_DESC_AREA ? static_cast<const AreaRend *>(d) : nullptr;
    };
    const AreaRend *h = areaOf(0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->m_color1.r, 1);
    EXPECT_EQ(h->m_color1.g, 2);
    EXPECT_EQ(h->m_color1.b, 3);
    EXPECT_EQ(h->m_color1.flag, REND_COLOR_SET);
    EXPECT_EQ(h->m_color2.r + h->m_color2.g + h->m_color2.b + h->m_color2.flag, 0);
    EXPECT_EQ(h->m_style, 4);
    EXPECT_EQ(doc().m_renditionStore.GetHighlightRendition(), list.GetAt(0));

    // The kinds are asserted before the casts below; a wrong entry would otherwise be read through
    // the wrong type.
    ASSERT_EQ(list.GetAt(1)->m_kind, REND_CLASS_LIST);
    ASSERT_EQ(list.GetAt(2)->m_kind, REND_CLASS_LIST);
    ASSERT_EQ(list.GetAt(3)->m_kind, REND_COMBINING);
    const auto *ranges = static_cast<const ClassList *>(list.GetAt(1));
    const auto *styles = static_cast<const ClassList *>(list.GetAt(2));
    EXPECT_EQ(ranges->m_classCount, n);
    EXPECT_EQ(styles->m_classCount, 6);
    for (const ClassList *l : {ranges, styles}) {
        EXPECT_EQ(l->m_listNumber, 2);
        EXPECT_EQ(l->m_numeric, 1);
        EXPECT_EQ(l->m_mode, 0);
    }
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE("range " + std::to_string(i));
        // The class lists point at the very leaves that stand in the store's list, not at copies,
        // so the position of a leaf ties it to its class.
        EXPECT_EQ(ranges->m_classes[i].m_child, list.GetAt(4 + i));
        const AreaRend *a = areaOf(4 + i);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->m_color1.r, i);
        EXPECT_EQ(a->m_color1.g, 100 + i);
        EXPECT_EQ(a->m_color2.g, 100 + i);
        EXPECT_EQ(a->m_style, REND_STYLE_SOLID);
    }
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE("style " + std::to_string(k));
        EXPECT_EQ(styles->m_classes[k].m_child, list.GetAt(4 + n + k));
        const AreaRend *a = areaOf(4 + n + k);
        ASSERT_NE(a, nullptr);
        // A style leaf leaves the first colour unset, since that one is to come from the range,
        // and supplies black as the second colour together with its pattern number.
        EXPECT_EQ(a->m_color1.flag, REND_COLOR_UNSET);
        EXPECT_EQ(a->m_color2.flag, REND_COLOR_SET);
        EXPECT_EQ(a->m_color2.r + a->m_color2.g + a->m_color2.b, 0);
        EXPECT_EQ(a->m_style, k);
    }
    const auto *combined = static_cast<const CombiningRendition *>(list.GetAt(3));
    // The masks divide the work: the first colour comes from the range, the pattern and second
    // colour from the label's style. A region in range 0 with style 1 thus gets the colour of
    // range 0 and pattern 1 in black.
    EXPECT_EQ(combined->m_slots[0].m_child, ranges);
    EXPECT_EQ(combined->m_slots[0].m_mask, REND_ATTR_COLOR1);
    EXPECT_EQ(combined->m_slots[1].m_child, styles);
    EXPECT_EQ(combined->m_slots[1].m_mask, REND_ATTR_STYLE | REND_ATTR_COLOR2);
}

// A highlighted region names the highlight rendition; a rebuild must not leave it
// naming the deleted one.
TEST_F(LegendTest, AHighlightedRegionFollowsTheNewHighlightRendition) {
    CRegionBindingList &bindings = doc().m_selection.m_bindings;
    const int i = bindings.Make("250", nullptr);
    ASSERT_GE(i, 0);
    const int j = bindings.Make("276", nullptr);
    ASSERT_GE(j, 0);
    // The store has to know the document's selection, as the rebuild is expected to reach the
    // bindings through the selections registered there.
    ASSERT_GE(doc().m_renditionStore.m_selections.Find(&doc().m_selection), 0);
    // One binding names the highlight and the other has no source, so the test also shows that a
    // rebuild does not hand the highlight to regions that never had it.
    bindings.GetAt(i)->m_source = doc().m_renditionStore.GetHighlightRendition();
    doc().RebuildLegendRanges(5);
    EXPECT_EQ(bindings.GetAt(i)->m_source, doc().m_renditionStore.GetHighlightRendition());
    EXPECT_EQ(bindings.GetAt(j)->m_source, nullptr);
}

// ==== The wizard's first theme ==========================================================

class WizardThemeTest : public LegendTest {
protected:
    void SetUp() override {
        LegendTest::SetUp();
        if (HasFatalFailure()) return;
        // The index cache is flushed before and after each test, so that entries cached under
        // another test's configuration cannot be picked up.
        CRegistryDomain::FlushIndexCache();
        // The section and its two index entries are written before the registry is asked for the
        // domain, because the lookup has to find them in place.
        WriteDomainSection("World", "");
        Write("World", "Index1", apptest::DataFile("World.DB1"));
        Write("World", "Index2", apptest::DataFile("World.DB2"));
        COverlayRegistry &registry = AppGetOverlayRegistry();
        world_ = registry.FindDomain("World");
        ASSERT_NE(world_, nullptr);
        worldIndex_ = registry.IndexOf(world_);
    }
    void TearDown() override {
        // The document is released before the cache is flushed, since after a theme its
        // m_dataState still points at the domain. The base class resets the same pointer again,
        // which does nothing on an empty one.
        doc_.reset();
        CRegistryDomain::FlushIndexCache();
        LegendTest::TearDown();
    }
    // Fills the table with count rows named R0, R1 and so on, without labels. The values are 0,
    // 10, 20 and onward as numbers, or k0, k1 and onward, which makes the data categorical.
    void Rows(int count, bool numbers) {
        std::vector<std::string> texts;
        doc().m_dataTable->RemoveAll();
        for (int i = 0; i < count; ++i) {
            const std::string name = "R" + std::to_string(i);
            const std::string value = numbers ? std::to_string(i * 10) : "k" + std::to_string(i);
            doc().m_dataTable->AddRow(name.c_str(), value.c_str(), "");
        }
    }
    CRegistryDomain *world_ = nullptr;
    int worldIndex_ = -1;
};

TEST_F(WizardThemeTest, TheNumberOfRangesFollowsTheKindAndCountOfTheData) {
    const CString world = "World";
    struct Case {
        const char *what;
        int rows;
        bool numbers;
        // The range count before the call matters for numbers: 4 numbers with 6 ranges come down
        // to 4, and 25 ranges are cut to the 16 colours. The categorical cases ignore it: 20
        // categories turn 6 into 16.
        int rangesBefore;
        int ranges;
    } cases[] = {
        {"20 categories", 20, false, 6, 16},
        {"5 categories", 5, false, 6, 5},
        {"4 numbers", 4, true, 6, 4},
        {"one number", 1, true, 6, 1},
        {"numbers beyond the colours", 30, true, 25, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rows(c.rows, c.numbers);
        // The call sets these fields itself, so they are put back before each case; a result left
        // by the previous one would otherwise pass for a new one.
        doc().m_dataCategorical = 0;
        doc().m_legendRanges = c.rangesBefore;
        doc().m_thematicShown = 0;
        doc().BuildWizardTheme(1, &world);
        EXPECT_EQ(doc().m_legendRanges, c.ranges);
        EXPECT_EQ(doc().m_renditionStore.m_renditions.GetCount(), 4 + c.ranges + 6);
        EXPECT_EQ(doc().m_dataCategorical, c.numbers ? 0 : 1);
        EXPECT_EQ(doc().m_dataState, world_);
        EXPECT_EQ(doc().m_dataTable->m_domainIndex, worldIndex_);
        EXPECT_TRUE(doc().m_thematicShown);
        EXPECT_EQ(Labels().size(), static_cast<size_t>(c.ranges));  // one per box
    }
}

TEST_F(WizardThemeTest, NoRowsOrAnUnknownDomainThemeNothing) {
    const CString unknown = "Atlantis";
    const CString world = "World";
    Rows(3, true);
    doc().BuildWizardTheme(1, &unknown);
    EXPECT_EQ(doc().m_dataState, nullptr);
    EXPECT_FALSE(doc().m_thematicShown);
    // Still the size of the constructor's list, so the call gave up before it rebuilt any
    // renditions.
    EXPECT_EQ(doc().m_renditionStore.m_renditions.GetCount(), 4 + 16 + 6);

    // Now the domain is known and the rows are missing, the reverse of the first call, so each
    // condition is shown to be enough by itself.
    doc().m_dataTable->RemoveAll();
    doc().BuildWizardTheme(1, &world);
    EXPECT_EQ(doc().m_dataState, nullptr);
    EXPECT_FALSE(doc().m_thematicShown);

    // Of several names the first known domain is the theme's.
    Rows(3, true);
    const CString two[] = {"Atlantis", "World"};
    doc().BuildWizardTheme(2, two);
    EXPECT_EQ(doc().m_dataState, world_);
}

// ==== The stand-in wizard ===============================================================

// The wizard's run as Finish on its first page: the world with the sample data of the
// configuration folder, or without.
class WizardRunTest : public WizardThemeTest {
protected:
    void SetUp() override {
        WizardThemeTest::SetUp();
        if (HasFatalFailure()) return;
        dataFile_ = configDir_ + "\\" + LoadStr(IDS_DATA_FILE);
        // Created after the base SetUp has written and found the World domain, so the viewed
        // document starts with the registry ready.
        viewed_ = std::make_unique<doctest::ViewedDoc>();
    }
    void TearDown() override {
        // The viewed document goes before the base class flushes the index cache, for the same
        // reason as doc_ there.
        viewed_.reset();
        DeleteFileA(dataFile_.c_str());
        WizardThemeTest::TearDown();
    }
    void WriteData(const std::string &text) {
        // Binary mode keeps the line ends as the tests write them; text mode would turn each
        // "\r\n" into "\r\r\n". The stream closes when the function returns, so the file is
        // complete before a wizard run reads it.
        std::ofstream out(dataFile_, std::ios::binary);
        out << text;
    }
    COrsyleDoc &wdoc() { return viewed_->doc(); }
    // The fill bound to a world region key, or null.
    const AreaRend *FillOf(const char *key) {
        const CRegionBindingList &bindings = wdoc().m_selection.m_bindings;
        const int i = bindings.Find(key, world_);
        if (i < 0) return nullptr;
        const RenditionBase *source = bindings.GetAt(i)->m_source;
        // Null also comes back when a source exists but is no area leaf, so a null result means no
        // plain fill and not necessarily an unbound region.
        if (source == nullptr || source->m_kind != REND_LEAF) return nullptr;
        const RenditionDesc *d = static_cast<const LeafRendition *>(source)->m_desc;
        return d != nullptr && d->m_kind == REND_DESC_AREA ? static_cast<const AreaRend *>(d) : nullptr;
    }
    std::string dataFile_;
    std::unique_ptr<doctest::ViewedDoc> viewed_;
};

TEST_F(WizardRunTest, WithSampleDataTheWorldIsColouredByItsRanges) {
    WriteData(
        "[World]\r\nNumberOfItems=4\r\n"
        "DATA1=France   10   North\r\n"
        "DATA2=Spain   20\r\n"
        "DATA3=Germany   30   North\r\n"
        "DATA4=Italy   40\r\n");
    prefs().SetInt(PREF_USE_SAMPLE_DATA, 1);
    wdoc().m_useSampleData = 1;
    wdoc().m_bgMode[DOC_BG_MAP_OBJECTS] = 1;
    wdoc().m_legendRanges = 3;
    wdoc().m_dimension = 2;  // use the labels
    // Taken before the run, because the test asks for an increase and not for a particular count.
    const int setUp = wdoc().m_setUpCount;
    wdoc().RunMapWizard();
    EXPECT_EQ(doctest::Selected(wdoc()), (Strings{"World"}));
    EXPECT_GT(wdoc().m_setUpCount, setUp);  // the map counts as set up
    EXPECT_EQ(wdoc().m_dataTable->GetRowCount(), 4);
    EXPECT_EQ(wdoc().m_dataState, world_);
    EXPECT_TRUE(wdoc().m_thematicShown);
    EXPECT_EQ(wdoc().m_legendRanges, 3);
    EXPECT_EQ(wdoc().m_useSampleData, 1);
    EXPECT_EQ(Labels(wdoc()), (Strings{"10 - 20", "20 - 30", "30 - 40", "North", ""}));
    // France in the first range, Italy in the last; the labelled ones hatched.
    struct Case {
        const char *key;
        // A value on a bound belongs to the lower range. The bounds are 10, 20, 30 and 40, so
        // Spain with 20 is in range 0 along with France, and Germany with 30 is in range 1.
        int range;
        bool hatched;
    } cases[] = {{"250", 0, true}, {"724", 0, false}, {"276", 1, true}, {"380", 2, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const AreaRend *fill = FillOf(c.key);
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->m_color1.r, wdoc().m_legendColors[c.range].r);
        EXPECT_EQ(fill->m_color1.g, wdoc().m_legendColors[c.range].g);
        EXPECT_EQ(fill->m_color1.b, wdoc().m_legendColors[c.range].b);
        // The two labelled rows must have some hatch pattern and the two unlabelled ones a solid
        // fill; which pattern it is does not matter here.
        EXPECT_EQ(fill->m_style != REND_STYLE_SOLID, c.hatched);
    }
}

TEST_F(WizardRunTest, WithoutSampleDataOrWithoutADataFileTheWorldIsPlain) {
    struct Case {
        const char *what;
        int useSample;
        bool file;
    } cases[] = {{"no sample data chosen", 0, true}, {"no data file", 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh document, as a table, a theme or a selected domain from the
        // previous run would hide what this one does.
        viewed_ = std::make_unique<doctest::ViewedDoc>();
        // Removes the file the first case wrote, so that the second really runs without one.
        DeleteFileA(dataFile_.c_str());
        if (c.file) WriteData("[World]\r\nNumberOfItems=1\r\nDATA1=France   10\r\n");
        // The preference is set to the opposite of the document's flag. If both were equal, the
        // last check could not tell a flag set back to the preference from one never touched.
        prefs().SetInt(PREF_USE_SAMPLE_DATA, 1 - c.useSample);
        wdoc().m_useSampleData = c.useSample;
        wdoc().m_bgMode[DOC_BG_MAP_OBJECTS] = 0;
        wdoc().RunMapWizard();
        EXPECT_EQ(doctest::Selected(wdoc()), (Strings{"World"}));
        EXPECT_EQ(wdoc().m_dataTable->GetRowCount(), 0);
        EXPECT_FALSE(wdoc().m_thematicShown);
        EXPECT_EQ(wdoc().m_dataState, nullptr);
        EXPECT_EQ(FillOf("250"), nullptr);
        EXPECT_EQ(wdoc().m_useSampleData, 1 - c.useSample) << "back to the preference";
    }
}

// A map read back from its archive gets the legend and the colours it was saved with.
TEST_F(WizardRunTest, ARestoredMapIsColouredAsBefore) {
    wdoc().AddDomainByName("World");
    // The table remembers its domain by registry index, and restoring the theme has to get from
    // that index back to the domain.
    wdoc().m_dataTable->m_domainIndex = worldIndex_;
    wdoc().m_dataTable->AddRow("France", "1", "");
    wdoc().m_dataTable->AddRow("Italy", "9", "");
    // Values 1 and 9 in two ranges have a step of 4, hence the bounds 1, 5 and 9. Italy's 9 is the
    // upper end of the last range and takes the second colour.
    wdoc().m_legendRanges = 2;
    wdoc().m_dataCategorical = 0;
    wdoc().RestoreLegendTheme();
    EXPECT_EQ(wdoc().m_renditionStore.m_renditions.GetCount(), 4 + 2 + 6);
    EXPECT_TRUE(wdoc().m_thematicShown);
    EXPECT_EQ(wdoc().m_dataState, world_);
    EXPECT_EQ(Labels(wdoc()), (Strings{"1 - 5", "5 - 9"}));
    const AreaRend *italy = FillOf("380");
    ASSERT_NE(italy, nullptr);
    EXPECT_EQ(italy->m_color1.r, wdoc().m_legendColors[1].r);
    EXPECT_EQ(italy->m_color1.g, wdoc().m_legendColors[1].g);

    // A table whose domain is gone colours nothing and shows no legend.
    viewed_ = std::make_unique<doctest::ViewedDoc>();
    wdoc().AddDomainByName("World");
    // An index that no registered domain has, while the World itself is still in the document, so
    // a missing fill is due to the table's domain and not to an absent map.
    wdoc().m_dataTable->m_domainIndex = 999;
    wdoc().m_dataTable->AddRow("France", "1", "");
    wdoc().RestoreLegendTheme();
    EXPECT_FALSE(wdoc().m_thematicShown);
    EXPECT_EQ(FillOf("250"), nullptr);
}

// ==== The legend as drawn ===============================================================

// The legend area on a memory surface: one box per range in its range colour, a box
// per label category, and the labels right of the boxes.
TEST_F(LegendTest, TheDrawnLegendShowsItsBoxesInTheRangeColoursAndItsLabels) {
    const int w = 400, h = 300;
    // The default areas make way for a known layout: the title across the top 40 rows, the map on
    // the left up to x = 250 and the legend to the right of it. The pixel counts below rely on
    // these edges.
    doc().m_areas.RemoveAll();
    doc().m_areas.Add(new CLayoutTitleArea(CRect(0, 0, w, 40)));
    doc().m_areas.Add(new CLayoutLegendArea(CRect(250, 40, w, h)));
    doc().m_areas.Add(new CLayoutMapArea(CRect(0, 40, 250, h)));
    doc().m_layoutWidth = w;
    doc().m_layoutHeight = h;
    doc().m_setUpCount = 1;
    doc().m_thematicShown = 1;
    // A plain white ground keeps the black hatch lines and the range colours countable by exact
    // colour.
    doc().m_bgColor[DOC_AREA_LEGEND] = RGB(255, 255, 255);
    doc().m_bgMode[DOC_AREA_LEGEND] = 1;
    doc().m_bgHatch[DOC_AREA_LEGEND] = -1;
    const COLORREF colours[4] = {RGB(250, 10, 10), RGB(10, 200, 10), RGB(20, 20, 240), RGB(240, 200, 0)};
    for (int i = 0; i < 4; ++i)
        doc().m_legendColors[i] =
            RendColorSet(GetRValue(colours[i]), GetGValue(colours[i]), GetBValue(colours[i]));
    Fill({{"a", "0", "North"}, {"b", "10", ""}, {"c", "20", "North"}, {"d", "40", ""}});
    // The order matters: the colours are set before the rebuild that copies them into the leaves,
    // and the rebuild sets the range count that the labels are then computed from.
    doc().RebuildLegendRanges(4);
    doc().FormatLegendLabels(0);
    ASSERT_EQ(Labels(), (Strings{"0 - 10", "10 - 20", "20 - 30", "30 - 40", "North", ""}));

    DibSurface s(w, h);
    {
        // The inner block ends the borrowed context's use as soon as the drawing is done, before
        // pixels are counted and well before the surface itself goes.
        SurfaceDC dc(s);
        doc().Draw(&dc);
    }
    // Box size and box positions are read after Draw, which lays out the legend.
    const int box = doc().m_legendBoxSize;
    // The area check below squares box - 3, so a smaller box would make it meaningless.
    ASSERT_GT(box, 3);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("range " + std::to_string(i));
        const POINT p = doc().m_legendBoxes[i];
        EXPECT_GE(p.x, 250);
        // The inside of the box is its range colour, and no other place of the
        // legend has it.
        const int inside = s.count(colours[i], p.x + 1, p.y + 1, p.x + box - 1, p.y + box - 1);
        EXPECT_GT(inside, (box - 3) * (box - 3) * 3 / 4);
        // Equal counts mean that every pixel of this colour in the legend lies in the strip around
        // its own box, two box widths wide, which ends where the search for the label begins.
        EXPECT_EQ(s.count(colours[i], 250, 40, w, h),
                  s.count(colours[i], p.x, p.y, p.x + 2 * box, p.y + box + 1));
        // Its label stands right of it in the label colour.
        EXPECT_GT(s.count(RGB(9, 0, 0), p.x + 2 * box, p.y, w, p.y + box), 3);
    }
    // The label category's box is hatched: black lines on white.
    const POINT style = doc().m_legendBoxes[4];
    EXPECT_GT(s.count(RGB(0, 0, 0), style.x + 1, style.y + 1, style.x + box - 1, style.y + box - 1), 0);
    // The map area has no range colour: there are no domains to colour.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.count(colours[i], 0, 40, 250, h), 0) << i;
}

}  // namespace
