/*
 * Checks how fills, text styles and symbols are chosen for a data value, packed into the engine's
 * colour-table words, and written to and read back from text. Row plays the data source: a test
 * puts numbers or texts into its columns, hands it to a ClassList or CombiningRendition, and
 * compares the description that comes back with the one held by the expected leaf. Lists and slots
 * refer to leaves and lists by address, so the tests keep those as locals or fixture members that
 * live long enough. The text tests depend on order: objects are read from a stream in the sequence
 * they were written, and each read must stop exactly where the next object begins.
 */
#include "app/rendition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/zrmapwrap.h"

namespace {

using namespace std::string_literals;

const RendColor kRed = RendColorSet(255, 0, 0);
const RendColor kGreen = RendColorSet(0, 200, 0);
const RendColor kBlue = RendColorSet(0, 0, 255);
const RendColor kBlack = RendColorSet(0, 0, 0);
const RendColor kUnset = RendColorUnset();

// Compares all four bytes, not just red, green and blue. The unset colour is written as 0 0 0 255
// and black as 0 0 0 0, so a comparison of r, g and b alone would take one for the other.
bool SameColor(const RendColor &a, const RendColor &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A data row: per column a number or a text.
class Row : public CValueSource {
public:
    void Number(int col, double v) { Put(col, REND_VALUE_NUMBER).number = v; }
    // Keeps the pointer, not a copy of the characters, so the text must outlive the row. A null
    // pointer is allowed and still counts as a value of the text kind.
    void Text(int col, const char *t) { Put(col, REND_VALUE_TEXT).text = t; }
    // Columns count from 1; column 0 has a cell in the vector but is refused. Calls that end in
    // null are counted in asked as well. The pointer leads into values_, so a later Number or Text
    // that grows the row makes it invalid.
    const RenditionValue *GetValue(int col) override {
        ++asked;
        return col >= 1 && col < static_cast<int>(values_.size()) && kinds_[col] >= 0 ? &values_[col]
                                                                                      : nullptr;
    }
    // Answers -1 for a column outside the row and for a gap inside it. This call is not counted in
    // asked.
    int GetValueKind(int col) override {
        return col >= 1 && col < static_cast<int>(kinds_.size()) ? kinds_[col] : -1;
    }
    // Lets a test prove that a rendition answered without looking at the data.
    int asked = 0;

private:
    // Grows both vectors together, so one index check serves for either. Columns skipped on the
    // way get kind -1 and read as missing: Number(3, 2.5) on an empty row makes four cells, of
    // which only column 3 has a value.
    RenditionValue &Put(int col, int kind) {
        if (static_cast<int>(values_.size()) <= col) {
            values_.resize(col + 1);
            kinds_.resize(col + 1, -1);
        }
        kinds_[col] = kind;
        return values_[col];
    }
    std::vector<RenditionValue> values_;
    std::vector<int> kinds_;
};

/* ---- Engine colour-table values ------------------------------------------------------ */

class CTableValue : public ::testing::Test {
protected:
    // The expected words are built from the indices the display device hands back, so the cases do
    // not depend on which palette places the colours happen to get.
    uint32_t Index(const RendColor &c) {
        return static_cast<uint32_t>(ZrAllocColor(ZrEngineDisplayDevice(), c.r, c.g, c.b, 0));
    }
    CZrEngineUse engine_;
};

TEST_F(CTableValue, FillsByStyleAndColours) {
    // Stops the test before a colour is asked of a negative device number.
    ASSERT_GE(ZrEngineDisplayDevice(), 0);
    const uint32_t red = Index(kRed), green = Index(kGreen), blue = Index(kBlue);
    // If both colours shared an index, a word with its two bytes exchanged could pass unnoticed.
    ASSERT_NE(red, green);

    struct Case {
        const char *label;
        RendColor c1, c2;
        int32_t style;
        // The two low bytes hold colour indices and, for a hatch, the byte above them holds a code
        // for the style. A hatch puts the first colour in bits 8 to 15 and the second in bits 0 to
        // 7; a solid fill puts them the other way round and leaves the upper byte 0. An unset
        // colour becomes 255 in the higher byte and 0 in the lower one, whichever colour lands
        // there, which is why a solid fill with neither set gives 0xFF00.
        uint32_t expected;
    };
    const Case cases[] = {
        {"hatch 2, red, second not set", kRed, kUnset, 2, 0xFFu << 16 | red << 8},
        {"solid green twice", kGreen, kGreen, -1, green << 8 | green},
        {"hatch 0", kRed, kBlue, 0, 0xFDu << 16 | red << 8 | blue},
        {"hatch 1", kRed, kBlue, 1, 0xFCu << 16 | red << 8 | blue},
        {"hatch 3, first not set", kUnset, kBlue, 3, 0xFBu << 16 | 255u << 8 | blue},
        {"hatch 4", kBlue, kRed, 4, 0xFAu << 16 | blue << 8 | red},
        {"hatch 5", kGreen, kRed, 5, 0xFEu << 16 | green << 8 | red},
        {"solid, first not set", kUnset, kBlue, -1, blue << 8},
        {"solid, second not set", kRed, kUnset, -1, 255u << 8 | red},
        {"solid, neither set", kUnset, kUnset, -1, 0xFF00u},
        {"unknown style counts as solid", kRed, kBlue, 6, blue << 8 | red},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Style 6 goes through the solid path: red first and blue second give blue << 8 | red,
        // without a code in the upper byte.
        AreaRend fill(c.c1, c.c2, c.style);
        EXPECT_EQ(RenditionToCTableValue(&fill), c.expected);
    }
}

// 0xFFFF is the answer for "no fill". It differs from the 0xFF00 of a solid fill whose colours are
// both unset, so callers can tell the two apart.
TEST_F(CTableValue, AnythingButAFillGivesNoValue) {
    TextRend text;
    SymbolRend symbol;
    // A description whose kind is none of the three used here; the packing must go by the kind and
    // not take the object for a fill.
    RenditionDesc bare(REND_DESC_AREA + 10);
    EXPECT_EQ(RenditionToCTableValue(nullptr), 0xFFFFu);
    EXPECT_EQ(RenditionToCTableValue(&text), 0xFFFFu);
    EXPECT_EQ(RenditionToCTableValue(&symbol), 0xFFFFu);
    EXPECT_EQ(RenditionToCTableValue(&bare), 0xFFFFu);
}

/* ---- Class lists ---------------------------------------------------------------------- */

// Three leaves with fills told apart by their style.
struct Leaves {
    // The leaf takes over the description made here. The tests compare description pointers, so
    // two leaves would be told apart even if their fills looked the same.
    LeafRendition a{new AreaRend(kRed, kRed, 0)};
    LeafRendition b{new AreaRend(kGreen, kGreen, 1)};
    LeafRendition c{new AreaRend(kBlue, kBlue, 2)};
};

TEST(ClassList, NumericRangesAreClosedAboveFromTheMinimum) {
    Leaves leaves;
    // The arguments are the number of classes, the list number, the numeric flag and the mode, in
    // the order in which the text form writes them.
    ClassList list(3, 2, 1, 0);
    list.SetClass(1, &leaves.a);
    list.SetClass(2, &leaves.b);
    list.SetClass(3, &leaves.c);
    // Bound n is the upper end of class n. The lower end is the bound of the class before it, or
    // the minimum of the range for class 1.
    list.SetBound(1, 10);
    list.SetBound(2, 20);
    list.SetBound(3, 30);
    const ValueRange range{0, 30};
    // Without this call the minimum would still be plus infinity and no value would find a class.
    list.SetRanges(&range);

    struct Case {
        // With bounds 10, 20 and 30, the value 10 still belongs to class 1 and 10.5 to class 2.
        // The minimum itself, 0, is in class 1, while -1 lies below it and 31 above the last
        // bound. NaN must find no class, although it compares false with every bound.
        double value;
        LeafRendition *chosen;
    } cases[] = {{5, &leaves.a},  {10, &leaves.a}, {10.5, &leaves.b}, {20, &leaves.b}, {29.99, &leaves.c},
                 {30, &leaves.c}, {0, &leaves.a},  {-1, nullptr},     {31, nullptr},   {NAN, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        Row row;
        row.Number(1, c.value);
        EXPECT_EQ(list.GetRendition(&row, 1, 0, -1), c.chosen ? c.chosen->m_desc : nullptr);
    }
}

// The list decides by the kind the source reports, not by whether the value could be converted:
// the text "15" finds nothing in a numeric list whose class 2 covers 15, and the number 1 finds
// nothing in a category list.
TEST(ClassList, NumericOrCategoryByTheSourcesKind) {
    Leaves leaves;
    ClassList numeric(2, 2, 1, 0);
    numeric.SetClass(1, &leaves.a);
    numeric.SetClass(2, &leaves.b);
    numeric.SetBound(1, 10);
    numeric.SetBound(2, 20);
    const ValueRange range{0, 20};
    numeric.SetRanges(&range);
    ClassList category(3, 1, 0, 1);
    category.SetClass(1, &leaves.a);
    category.SetClass(2, &leaves.b);
    category.SetClass(3, &leaves.c);
    category.SetName(1, "RED");
    // The unnamed class is there for the case with empty text, which would pick class 3 if names
    // were simply compared for equality.
    category.SetName(2, "GREEN");  // class 3 keeps an empty name

    struct Case {
        const char *label;
        ClassList *list;
        bool text;
        double number;
        const char *name;
        LeafRendition *chosen;
    } cases[] = {
        {"number in a numeric list", &numeric, false, 15, nullptr, &leaves.b},
        {"text in a numeric list", &numeric, true, 0, "15", nullptr},
        {"category name", &category, true, 0, "GREEN", &leaves.b},
        {"first class of a name", &category, true, 0, "RED", &leaves.a},
        {"names compare exactly", &category, true, 0, "green", nullptr},
        {"no class has the name", &category, true, 0, "BLUE", nullptr},
        {"an empty name never matches", &category, true, 0, "", nullptr},
        {"null text", &category, true, 0, nullptr, nullptr},
        {"number in a category list", &category, false, 1, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Row row;
        if (c.text)
            row.Text(1, c.name);
        else
            row.Number(1, c.number);
        EXPECT_EQ(c.list->GetRendition(&row, 1, 0, -1), c.chosen ? c.chosen->m_desc : nullptr);
    }
    // A null source and a column without a value both give null instead of the first class.
    EXPECT_EQ(numeric.GetRendition(nullptr, 1, 0, -1), nullptr);
    Row missing;  // column 1 has no value
    EXPECT_EQ(numeric.GetRendition(&missing, 1, 0, -1), nullptr);
}

TEST(ClassList, RangesClassesAndMarks) {
    Leaves leaves;
    ClassList list(3, 2, 1, 0);
    // Starts with values no new list would have, so the checks below show that GetRanges really
    // wrote both ends.
    ValueRange r{1, 2};
    list.GetRanges(&r);
    EXPECT_EQ(r.min, std::numeric_limits<double>::infinity()) << "a new list has the empty range";
    EXPECT_EQ(r.max, -std::numeric_limits<double>::infinity());
    Row row;
    row.Number(1, 5);
    list.SetClass(1, &leaves.a);
    // The value 5 lies under the bound 10 and would be in class 1 if the list had a range; the
    // missing range alone keeps it out.
    list.SetBound(1, 10);
    EXPECT_EQ(list.GetRendition(&row, 1, 0, -1), nullptr) << "nothing lies above the empty range's minimum";

    const ValueRange a{3, 8}, b{-2, 6};
    list.SetRanges(&a);
    // A second call widens the range and does not replace it: 3 to 8 joined with -2 to 6 gives -2
    // to 8.
    list.SetRanges(&b);
    list.GetRanges(&r);
    EXPECT_EQ(r.min, -2);
    EXPECT_EQ(r.max, 8);
    // Null is the way back to the empty range, which is needed before a range can become narrower.
    list.SetRanges(nullptr);
    list.GetRanges(&r);
    EXPECT_EQ(r.min, std::numeric_limits<double>::infinity());

    ClassList names(2, 1, 0, 1);
    names.SetRanges(&a);
    names.GetRanges(&r);
    EXPECT_EQ(r.min, std::numeric_limits<double>::infinity()) << "only a numeric list keeps a range";

    // Class numbers are clamped; the set count follows the highest.
    list.SetClass(0, &leaves.b);
    // Class numbers count from 1 and the array from 0. Number 0 is pulled up to class 1, so it
    // replaces the child set there before, and number 9 is pulled down to class 3.
    EXPECT_EQ(list.m_classes[0].m_child, &leaves.b);
    EXPECT_EQ(list.m_classesSet, 1);
    list.SetClass(9, &leaves.c);
    EXPECT_EQ(list.m_classes[2].m_child, &leaves.c);
    EXPECT_EQ(list.m_classesSet, 3);
    // Filling a class below the highest one leaves the count at 3; the count is the highest class
    // number set, not the number of calls.
    list.SetClass(2, &leaves.a);
    EXPECT_EQ(list.m_classesSet, 3);
    ClassList empty(0, 1, 1, 0);
    empty.SetClass(1, &leaves.a);  // nothing to set, nothing touched
    EXPECT_EQ(empty.m_classesSet, 0);

    EXPECT_EQ(list.IsClear(), 1);
    // A leaf that is no child of the list must leave the list unmarked, and Select says so by
    // answering 0.
    LeafRendition stranger;
    EXPECT_EQ(list.Select(&stranger), 0);
    EXPECT_EQ(list.m_selected, 0);
    EXPECT_EQ(list.Select(&leaves.c), 1);
    EXPECT_EQ(list.m_selected, 1);
    leaves.c.m_selected = 1;
    EXPECT_EQ(list.IsClear(), 0);

    // To a single list, number 1 means the list itself. The answer is the list that was marked, or
    // null when the number does not lead to one.
    EXPECT_EQ(list.MarkRange(2), nullptr);
    EXPECT_EQ(list.MarkRange(1), &list);
    EXPECT_EQ(names.MarkRange(1), nullptr) << "a category list marks no range";
    EXPECT_EQ(names.m_selected, 0);
}

/* ---- Combining renditions ------------------------------------------------------------ */

// The document's legend: slot 1 the colours by range, slot 2 the hatch by label.
struct Legend {
    // The second colour and the style differ from those of the hatches, so a result that took more
    // than the first colour from this leaf would show it. The leaves stand before the lists, and
    // the lists before the combining rendition, so each is destroyed after whatever points at it.
    LeafRendition low{new AreaRend(kRed, RendColorSet(255, 255, 0), 4)};
    LeafRendition high{new AreaRend(kGreen, kGreen, -1)};
    // The first colour stays unset: if slot 2 supplied it by mistake, the red or green of slot 1
    // would be gone.
    LeafRendition hatchA{new AreaRend(kUnset, kBlack, 2)};
    LeafRendition hatchB{new AreaRend(kUnset, kBlue, 5)};
    ClassList ranges{2, 2, 1, 0};
    ClassList styles{2, 2, 1, 0};
    CombiningRendition combining;

    Legend() {
        ranges.SetClass(1, &low);
        ranges.SetClass(2, &high);
        ranges.SetBound(1, 50);
        ranges.SetBound(2, 100);
        styles.SetClass(1, &hatchA);
        styles.SetClass(2, &hatchB);
        styles.SetBound(1, 1);
        styles.SetBound(2, 2);
        // Indexed by slot number, so entry 0 belongs to no slot and entry 3 to the empty one.
        // SetRanges passes entry n to the child of slot n, so the lists must be in their slots
        // before it is called.
        ValueRange r[4] = {{0, 0}, {0, 100}, {1, 2}, {0, 0}};
        combining.SetClass(1, &ranges);
        combining.SetAttribute(1, 1);
        combining.SetClass(2, &styles);
        combining.SetAttribute(2, 2);
        combining.SetAttribute(2, 3);
        combining.SetRanges(r);
    }
};

TEST(CombiningRendition, EachSlotSuppliesItsAttributes) {
    Legend legend;
    // Attribute n is bit n - 1: attribute 1 gives mask 1, and attributes 2 and 3 give 2 | 4 = 6.
    EXPECT_EQ(legend.combining.m_slots[0].m_mask, 1);
    EXPECT_EQ(legend.combining.m_slots[1].m_mask, 6);
    EXPECT_EQ(legend.combining.m_slots[2].m_mask, 0);

    Row row;
    row.Number(1, 20);  // range column: low
    row.Number(2, 1);   // label column: hatch A
    // Slot n reads column n. The 20 in column 1 is at most 50 and picks low; the 1 in column 2
    // meets the first bound and picks hatchA. The last argument, -1, has every attribute bit set
    // and so leaves out no slot.
    const RenditionDesc *d = legend.combining.GetRendition(&row, 1, 0, -1);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->m_kind, REND_DESC_AREA);
    const AreaRend *fill = static_cast<const AreaRend *>(d);
    EXPECT_TRUE(SameColor(fill->m_color1, kRed)) << "first colour from slot 1";
    EXPECT_EQ(fill->m_style, 2) << "style from slot 2";
    EXPECT_TRUE(SameColor(fill->m_color2, kBlack)) << "second colour from slot 2";

    // The one shared fill is reset on every call.
    Row other;
    other.Number(1, 70);
    // This row has no column 2, so slot 2 supplies nothing. The style and second colour must fall
    // back to -1 and unset instead of keeping those of the call before. Since the same object
    // comes back, a caller has to use or copy the result before it asks again.
    const RenditionDesc *d2 = legend.combining.GetRendition(&other, 1, 0, -1);
    EXPECT_EQ(d2, d);
    EXPECT_TRUE(SameColor(fill->m_color1, kGreen));
    EXPECT_EQ(fill->m_style, -1) << "no label value: no style";
    EXPECT_TRUE(SameColor(fill->m_color2, kUnset));

    // The caller's mask limits which slots are asked.
    const RenditionDesc *d3 = legend.combining.GetRendition(&row, 1, 0, REND_ATTR_STYLE);
    EXPECT_TRUE(SameColor(static_cast<const AreaRend *>(d3)->m_color1, kUnset));
    EXPECT_EQ(static_cast<const AreaRend *>(d3)->m_style, 2);

    EXPECT_EQ(legend.combining.GetRendition(&row, 2, 0, -1), nullptr) << "only mode 1 combines";
    EXPECT_EQ(legend.combining.GetRendition(nullptr, 1, 0, -1), nullptr);
}

TEST(CombiningRendition, LaterSlotsOverrideAndAttributesMove) {
    Legend legend;
    // One list may sit in two slots; each slot reads its own column, so the same list can pick low
    // for slot 1 and high for slot 3.
    legend.combining.SetClass(3, &legend.ranges);
    // Set directly, because SetAttribute would take the bit away from slot 2 and leave no overlap
    // to check.
    legend.combining.m_slots[2].m_mask = REND_ATTR_COLOR2;
    Row row;
    row.Number(1, 20);
    row.Number(2, 2);
    row.Number(3, 80);  // slot 3 reads column 3: the high range
    const AreaRend *fill = static_cast<const AreaRend *>(legend.combining.GetRendition(&row, 1, 0, -1));
    ASSERT_NE(fill, nullptr);
    EXPECT_TRUE(SameColor(fill->m_color1, kRed));
    EXPECT_EQ(fill->m_style, 5);
    EXPECT_TRUE(SameColor(fill->m_color2, kGreen)) << "slot 3 overrides slot 2's second colour";

    // Giving an attribute to one slot takes it from every slot with a child.
    CombiningRendition c;
    c.SetClass(1, &legend.ranges);
    c.SetClass(3, &legend.styles);
    c.m_slots[0].m_mask = 7;
    c.m_slots[1].m_mask = 7;  // no child: keeps its bits
    c.m_slots[2].m_mask = 7;
    // Bit 0 is cleared in the slots that have a child and then set in slot 3: slot 1 goes from 7
    // to 6, and slot 3 ends at 7 again.
    c.SetAttribute(3, 1);
    EXPECT_EQ(c.m_slots[0].m_mask, 6);
    EXPECT_EQ(c.m_slots[1].m_mask, 7);
    EXPECT_EQ(c.m_slots[2].m_mask, 7);
    // Bit 1 leaves slots 1 and 3, turning 6 into 4 and 7 into 5, and no slot receives it. A number
    // past the last slot thus works as a way to drop an attribute.
    c.SetAttribute(4, 2);  // no slot 4: the bit only goes
    EXPECT_EQ(c.m_slots[0].m_mask, 4);
    EXPECT_EQ(c.m_slots[2].m_mask, 5);
    c.SetAttribute(1, 0);  // no such attribute
    c.SetAttribute(1, 40);
    EXPECT_EQ(c.m_slots[0].m_mask, 4);
    c.SetClass(0, &legend.high);
    c.SetClass(4, &legend.high);
    // Slots are numbered 1 to 3. Unlike the class numbers of a list, a slot number out of range is
    // ignored and not clamped.
    for (const auto &s : c.m_slots) EXPECT_NE(s.m_child, &legend.high);
}

TEST(CombiningRendition, SelectionMarksAndRangesGoToTheSlots) {
    Legend legend;
    CombiningRendition &c = legend.combining;
    // The 7 and the 9 mark entries that GetRanges must leave as they are.
    ValueRange r[4] = {{7, 7}, {0, 0}, {0, 0}, {9, 9}};
    c.GetRanges(r);
    EXPECT_EQ(r[1].min, 0);
    EXPECT_EQ(r[1].max, 100);
    EXPECT_EQ(r[2].min, 1);
    EXPECT_EQ(r[2].max, 2);
    EXPECT_EQ(r[0].min, 7) << "entry 0 is not a slot's";
    EXPECT_EQ(r[3].min, 9) << "slot 3 has no child";
    c.SetRanges(nullptr);
    c.GetRanges(r);
    EXPECT_EQ(r[1].min, std::numeric_limits<double>::infinity());

    // The number picks the slot, and the mark goes to the list in it. Numbers without a slot, or
    // whose slot is empty, answer null.
    EXPECT_EQ(c.MarkRange(1), &legend.ranges);
    EXPECT_EQ(c.MarkRange(2), &legend.styles);
    EXPECT_EQ(c.MarkRange(3), nullptr);
    EXPECT_EQ(c.MarkRange(4), nullptr);
    EXPECT_EQ(c.MarkRange(0), nullptr);
    EXPECT_EQ(c.MarkRange(-1), nullptr);

    CombiningRendition fresh;
    // A second combining rendition over the same lists: marks live in the lists, so it sees those
    // set through the first.
    fresh.SetClass(1, &legend.ranges);
    fresh.SetClass(2, &legend.styles);
    EXPECT_EQ(fresh.IsClear(), 0) << "the lists were marked above";
    legend.ranges.m_selected = legend.styles.m_selected = 0;
    EXPECT_EQ(fresh.IsClear(), 1);
    // The leaf is a child of the list in slot 1, not of a slot, and Select does not look that far
    // down.
    EXPECT_EQ(fresh.Select(&legend.low), 0);
    EXPECT_EQ(fresh.Select(&legend.styles), 1);
    EXPECT_EQ(fresh.m_selected, 1);
}

TEST(LeafRendition, AnswersItsDescriptionAndOwnsIt) {
    LeafRendition leaf(new AreaRend(kRed, kRed, 3));
    RenditionDesc *first = leaf.m_desc;
    Row row;
    EXPECT_EQ(leaf.GetRendition(nullptr, 0, 0, 0), first);
    EXPECT_EQ(leaf.GetRendition(&row, 7, 1, -1), first);
    // The leaf answers with its own description for whatever source and numbers it is given, and
    // must not read the data to do so.
    EXPECT_EQ(row.asked, 0);
    leaf.SetClass(1, &leaf);
    auto *second = new TextRend();
    // The leaf lets go of its former description here, so first must not be used from this point
    // on.
    leaf.SetDescription(second);
    EXPECT_EQ(leaf.m_desc, second);
    leaf.SetDescription(second);  // the same one again is kept, not freed
    EXPECT_EQ(leaf.m_desc, second);
    EXPECT_EQ(leaf.Select(&leaf), 0);
    EXPECT_EQ(leaf.IsClear(), 1);
    EXPECT_EQ(leaf.MarkRange(1), nullptr);
    EXPECT_EQ(leaf.m_kind, REND_LEAF);
}

/* ---- Text form -------------------------------------------------------------------- */

std::string Written(const RenditionBase &r) {
    // The string carries its length, so the NUL bytes in raw colours come through and can be
    // compared.
    std::ostringstream out;
    r.Write(out);
    return out.str();
}

TEST(RenditionText, WrittenFormsAreExact) {
    struct Case {
        const char *label;
        std::unique_ptr<RenditionBase> r;
        std::string expected;
    };
    std::vector<Case> cases;
    {
        auto leaf = std::make_unique<LeafRendition>(new AreaRend(kRed, kUnset, 2));
        leaf->m_number = 7;
        leaf->SetLabel("0 - 5");
        // After the header with number and label comes the tag line, then the style and both
        // colours as four raw bytes each: red is FF 0 0 0, unset is 0 0 0 FF. The s suffix is
        // needed because a plain literal would end at its first NUL.
        cases.push_back({"fill", std::move(leaf), " 7 0 - 5\n AreaRend\n2 \xFF\0\0\0 \0\0\0\xFF\n"s});
    }
    {
        auto text = new TextRend();
        text->m_color = RendColorSet('a', 'b', 'c');
        std::strcpy(text->m_font.lfFaceName, "Arial");
        text->m_font.lfHeight = -13;
        text->m_font.lfWeight = 700;
        // The italic and underline fields are written as raw bytes, not as numbers. The character
        // '1' therefore appears as 1, while a field of 0 appears as a NUL, as the symbol case
        // shows. The closing 8 is the size a new description starts with.
        text->m_font.lfItalic = '1';
        text->m_font.lfUnderline = '0';
        auto leaf = std::make_unique<LeafRendition>(text);
        leaf->m_number = 3;
        cases.push_back({"text", std::move(leaf), " 3 \n TextRend\nabc\0 Arial\n-13 700 1 0 8\n"s});
    }
    {
        auto symbol = new SymbolRend();
        // A symbol writes its name and then a whole text section with its own tag line, since it
        // carries a colour, font and size like a text style.
        symbol->m_symbolName = "Star";
        symbol->m_color = RendColorSet('x', 'y', 'z');
        auto leaf = std::make_unique<LeafRendition>(symbol);
        cases.push_back(
            {"symbol", std::move(leaf), " 0 \n SymbolRend\nStar\n TextRend\nxyz\0 \n0 0 \0 \0 8\n"s});
    }
    {
        auto leaf = std::make_unique<LeafRendition>();
        leaf->m_number = 12;
        leaf->SetLabel("none");
        cases.push_back({"no description", std::move(leaf), " 12 none\nNull\n"});
    }
    {
        auto list = std::make_unique<ClassList>(4, 1, 1, 0);
        list->m_number = 1;
        list->SetLabel("ranges");
        // Seventeen significant digits are enough to restore any double exactly, which is why 0.1
        // appears as 0.10000000000000001.
        const ValueRange r{0.1, 250};
        list->SetRanges(&r);
        cases.push_back({"class list", std::move(list), " 1 ranges\n 4 1 1 0 0.10000000000000001 250\n"});
    }
    {
        auto list = std::make_unique<ClassList>(2, 2, 1, 0);
        cases.push_back({"class list, empty range", std::move(list), " 0 \n 2 2 1 0 inf -inf\n"});
    }
    {
        auto c = std::make_unique<CombiningRendition>();
        c->m_number = 3;
        c->SetLabel("legend");
        // Only the header is written; the slots and their masks are not part of the text.
        cases.push_back({"combining", std::move(c), " 3 legend\n"});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Written(*c.r), c.expected);
    }
}

// Colours whose bytes are blanks, line ends, carriage returns, NULs and 255.
const RendColor kAwkward1 = {' ', '\n', '\r', 0};
const RendColor kAwkward2 = {'\n', ' ', 255, 255};

// Raw bytes that look like blanks or line ends are the hard part: a reader that skips white space
// or reads by lines would lose its place. The colours must be read by count, and only one blank
// may be dropped between the number and the label.
TEST(RenditionText, EverythingReadsBackInOrder) {
    LeafRendition fill(new AreaRend(kAwkward1, kAwkward2, 4));
    fill.m_number = 21;
    fill.SetLabel("  leading blanks and a rather long label that runs well past seventy-nine characters");
    auto *textDesc = new TextRend();
    textDesc->m_color = kAwkward2;
    std::strcpy(textDesc->m_font.lfFaceName, "Times New Roman");
    textDesc->m_font.lfHeight = -24;
    textDesc->m_font.lfWeight = 400;
    textDesc->m_font.lfItalic = ' ';
    textDesc->m_font.lfUnderline = '\n';
    textDesc->m_size = -300;
    LeafRendition text(textDesc);
    text.m_number = 22;
    auto *symbolDesc = new SymbolRend();
    symbolDesc->m_symbolName = "Circle filled";
    symbolDesc->m_color = kAwkward1;
    std::strcpy(symbolDesc->m_font.lfFaceName, "Symbols");
    symbolDesc->m_font.lfHeight = 10;
    symbolDesc->m_font.lfWeight = 900;
    symbolDesc->m_font.lfItalic = 1;
    symbolDesc->m_size = 14;
    LeafRendition symbol(symbolDesc);
    symbol.m_number = -5;
    symbol.SetLabel("sym");
    LeafRendition none;
    none.m_number = 4;
    ClassList list(5, 2, 1, 0);
    list.m_number = 9;
    list.SetLabel("styles");
    const ValueRange range{-1.0 / 3.0, 1e300};
    list.SetRanges(&range);
    ClassList emptyRange(1, 1, 0, 1);
    CombiningRendition combining;
    combining.m_number = 2;
    combining.SetLabel("c");

    std::stringstream stream;
    for (const RenditionBase *r : std::initializer_list<const RenditionBase *>{
             &fill, &text, &symbol, &none, &list, &emptyRange, &combining})
        r->Write(stream);

    LeafRendition fill2, text2, symbol2, none2;
    // The class counts and flags differ from the written ones where possible, so the checks below
    // cannot pass on values the objects had already.
    ClassList list2(5, 0, 0, 0), emptyRange2(3, 0, 0, 0);
    CombiningRendition combining2;
    // The order must match the writing above. A failed read ends the test, because the stream
    // would then stand somewhere inside an object and each later check would mislead.
    ASSERT_TRUE(fill2.Read(stream));
    ASSERT_TRUE(text2.Read(stream));
    ASSERT_TRUE(symbol2.Read(stream));
    ASSERT_TRUE(none2.Read(stream));
    ASSERT_TRUE(list2.Read(stream));
    ASSERT_TRUE(emptyRange2.Read(stream));
    ASSERT_TRUE(combining2.Read(stream));
    EXPECT_EQ(stream.get(), std::char_traits<char>::eof()) << "every read takes its own text, no more";

    EXPECT_EQ(fill2.m_number, 21);
    EXPECT_EQ(fill2.m_label, fill.m_label);
    ASSERT_NE(fill2.m_desc, nullptr);
    // The kind is checked before the cast, which has no check of its own.
    ASSERT_EQ(fill2.m_desc->m_kind, REND_DESC_AREA);
    const AreaRend *a = static_cast<const AreaRend *>(fill2.m_desc);
    EXPECT_TRUE(SameColor(a->m_color1, kAwkward1));
    EXPECT_TRUE(SameColor(a->m_color2, kAwkward2));
    EXPECT_EQ(a->m_style, 4);

    ASSERT_NE(text2.m_desc, nullptr);
    ASSERT_EQ(text2.m_desc->m_kind, REND_DESC_TEXT);
    const TextRend *t = static_cast<const TextRend *>(text2.m_desc);
    EXPECT_TRUE(SameColor(t->m_color, kAwkward2));
    EXPECT_STREQ(t->m_font.lfFaceName, "Times New Roman");
    EXPECT_EQ(t->m_font.lfHeight, -24);
    EXPECT_EQ(t->m_font.lfWeight, 400);
    EXPECT_EQ(t->m_font.lfItalic, ' ');
    EXPECT_EQ(t->m_font.lfUnderline, '\n');
    EXPECT_EQ(t->m_size, -300);
    EXPECT_EQ(text2.m_label, "");

    ASSERT_NE(symbol2.m_desc, nullptr);
    ASSERT_EQ(symbol2.m_desc->m_kind, REND_DESC_SYMBOL);
    const SymbolRend *s = static_cast<const SymbolRend *>(symbol2.m_desc);
    EXPECT_EQ(s->m_symbolName, "Circle filled");
    EXPECT_TRUE(SameColor(s->m_color, kAwkward1));
    EXPECT_STREQ(s->m_font.lfFaceName, "Symbols");
    EXPECT_EQ(s->m_font.lfWeight, 900);
    EXPECT_EQ(s->m_font.lfItalic, 1);
    EXPECT_EQ(s->m_size, 14);
    EXPECT_EQ(symbol2.m_number, -5);
    EXPECT_EQ(symbol2.m_label, "sym");

    EXPECT_EQ(none2.m_desc, nullptr) << "the Null line names no description";
    EXPECT_EQ(none2.m_number, 4);

    EXPECT_EQ(list2.m_number, 9);
    EXPECT_EQ(list2.m_label, "styles");
    EXPECT_EQ(list2.m_classCount, 5);
    EXPECT_EQ(list2.m_listNumber, 2);
    EXPECT_EQ(list2.m_numeric, 1);
    EXPECT_EQ(list2.m_mode, 0);
    EXPECT_EQ(list2.m_range.min, -1.0 / 3.0) << "doubles read back exactly";
    EXPECT_EQ(list2.m_range.max, 1e300);
    EXPECT_EQ(emptyRange2.m_classCount, 1) << "the list takes the written number of classes";
    EXPECT_EQ(emptyRange2.m_classesAllocated, 1);
    EXPECT_EQ(emptyRange2.m_mode, 1);
    EXPECT_EQ(emptyRange2.m_range.min, std::numeric_limits<double>::infinity());
    EXPECT_EQ(emptyRange2.m_range.max, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(combining2.m_number, 2);
    EXPECT_EQ(combining2.m_label, "c");
}

TEST(RenditionText, ALeafKeepsItsDescriptionUnlessANewOneReadsWhole) {
    struct Case {
        const char *label;
        std::string text;
        bool ok;
        bool replaced;
        // The unknown tag begins with a known one, so the whole line must match. It still counts
        // as a good read: the number becomes 8 and only the description stays. A description that
        // breaks off makes the read fail, and then even the number, already parsed, stays at 1.
        int32_t number;  // afterwards
    } cases[] = {
        {"no description named", " 8 x\nNull\n", true, false, 8},
        {"unknown tag", " 8 x\n AreaRendition\n1 abcd efgh\n", true, false, 8},
        {"a whole fill", std::string(" 8 x\n AreaRend\n1 abcd efgh\n"), true, true, 8},
        {"fill cut short", " 8 x\n AreaRend\n1 abcd ef", false, false, 1},
        {"fill without its separator", " 8 x\n AreaRend\n1abcd efgh\n", false, false, 1},
        {"fill style no number", " 8 x\n AreaRend\nsolid abcd efgh\n", false, false, 1},
        {"text cut short", " 8 x\n TextRend\nabcd Arial\n-13 700", false, false, 1},
        {"no header", "", false, false, 1},
        {"header no number", " x y\nNull\n", false, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        LeafRendition leaf(new AreaRend(kRed, kBlue, 0));
        leaf.m_number = 1;
        RenditionDesc *before = leaf.m_desc;
        std::istringstream in(c.text);
        EXPECT_EQ(leaf.Read(in), c.ok);
        // The pointer tells whether the leaf got a new description; the contents are checked
        // separately below.
        EXPECT_EQ(leaf.m_desc != before, c.replaced);
        EXPECT_EQ(leaf.m_number, c.number);
        if (!c.replaced) {
            const AreaRend *a = static_cast<const AreaRend *>(leaf.m_desc);
            EXPECT_TRUE(SameColor(a->m_color1, kRed));
            EXPECT_EQ(a->m_style, 0);
        } else {
            ASSERT_EQ(leaf.m_desc->m_kind, REND_DESC_AREA);
            const AreaRend *a = static_cast<const AreaRend *>(leaf.m_desc);
            EXPECT_TRUE(SameColor(a->m_color1, RendColor{'a', 'b', 'c', 'd'}));
            EXPECT_TRUE(SameColor(a->m_color2, RendColor{'e', 'f', 'g', 'h'}));
            EXPECT_EQ(a->m_style, 1);
        }
    }
    // A fresh leaf given a line it does not know stays without a description.
    LeafRendition fresh;
    std::istringstream in(" 1 \nNull\n");
    EXPECT_TRUE(fresh.Read(in));
    EXPECT_EQ(fresh.m_desc, nullptr);
}

TEST(RenditionText, ClassListRejectsBadTextAndKeepsItself) {
    const char *bad[] = {
        " 1 a\n 3 1 1 0 0\n",              // maximum missing
        " 1 a\n 3 1 1 0 zero 5\n",         // minimum no number
        " 1 a\n -2 1 1 0 0 5\n",           // negative number of classes
        " 1 a\n 3 1 1 0 0 5x\n",           // trailing letters
        " 1 a\n 99999999999 1 1 0 0 5\n",  // does not fit
    };
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        // Each bad text has a good header with number 1, so finding 40 afterwards shows that
        // nothing is stored until the second line has been read whole. Most also name another
        // class count, so making the class array too early would lose the child.
        ClassList list(2, 7, 1, 0);
        LeafRendition child;
        list.SetClass(2, &child);
        list.m_number = 40;
        const ValueRange r{1, 2};
        list.SetRanges(&r);
        std::istringstream in(text);
        EXPECT_FALSE(list.Read(in));
        EXPECT_EQ(list.m_number, 40);
        EXPECT_EQ(list.m_classCount, 2);
        EXPECT_EQ(list.m_listNumber, 7);
        EXPECT_EQ(list.m_classes[1].m_child, &child);
        EXPECT_EQ(list.m_range.min, 1);
    }
    // The same number of classes keeps the children.
    ClassList list(2, 7, 1, 0);
    LeafRendition child;
    list.SetClass(2, &child);
    std::istringstream in(" 5 b\n 2 1 1 0 0 5\n");
    EXPECT_TRUE(list.Read(in));
    EXPECT_EQ(list.m_classes[1].m_child, &child);
    EXPECT_EQ(list.m_classesSet, 2);
}

TEST(ValueRange, EmptyAndExtended) {
    ValueRange r = ValueRangeEmpty();
    EXPECT_GT(r.min, r.max);
    ValueRangeExtend(&r, ValueRange{4, 4});
    EXPECT_EQ(r.min, 4);
    EXPECT_EQ(r.max, 4);
    ValueRangeExtend(&r, ValueRange{1, 3});
    EXPECT_EQ(r.min, 1);
    EXPECT_EQ(r.max, 4);
    // The empty range runs from plus infinity to minus infinity, so taking the smaller minimum and
    // the larger maximum changes nothing. For the same reason the first real range added to it is
    // taken as it is.
    ValueRangeExtend(&r, ValueRangeEmpty());
    EXPECT_EQ(r.min, 1);
    EXPECT_EQ(r.max, 4);
}

TEST(ColumnValueSource, ReadsTheColumnOffsetFromTheSource) {
    Row row;
    row.Number(3, 2.5);
    row.Text(4, "x");
    // The offset is added to the column asked for: column 1 reads column 3 of the row and column 2
    // reads column 4. Asking for column 5 leads to column 7, which the row does not have.
    ColumnValueSource column(&row, 2);
    EXPECT_EQ(column.m_one, 1);
    ASSERT_NE(column.GetValue(1), nullptr);
    EXPECT_EQ(column.GetValue(1)->number, 2.5);
    EXPECT_EQ(column.GetValueKind(1), REND_VALUE_NUMBER);
    EXPECT_EQ(column.GetValueKind(2), REND_VALUE_TEXT);
    EXPECT_STREQ(column.GetValue(2)->text, "x");
    EXPECT_EQ(column.GetValue(5), nullptr);
}

}  // namespace
