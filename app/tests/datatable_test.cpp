// The thematic data table: reading pasted text, classifying rows for the legend,
// colouring the listed regions through region bindings, and the archive (checked
// against an independent Python reader and writer, datatable_archive.py).
#include "app/datatable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "classlib/classlib.h"
#include "app/tests/classwalk.h"
#include "app/tests/doctestenv.h"
#include "app/orsyledoc.h"
#include "app/tests/tablerows.h"

namespace {

using doctest::ViewedDoc;

using tablerows::Row;
using tablerows::RowsOf;

// Rows live in parallel lists, so one shorter list would pair a name with another row's value. Two
// comparisons against the names settle all three lengths, which matters most after a parse that
// stops in the middle of a row.
void ExpectEqualLists(const CDataTable &t) {
    EXPECT_EQ(t.m_names.GetSize(), t.m_values.GetSize());
    EXPECT_EQ(t.m_names.GetSize(), t.m_labels.GetSize());
}

// ---- Pasted text ----------------------------------------------------------------------

TEST(DataTableParse, FieldsRowsAndAnswers) {
    // One text at the longest accepted length and one just past it, used below as a name and as a
    // value.
    const std::string field39(39, 'x');
    const std::string field40(40, 'y');
    // The rows are compared for answer 1 as well: a refused or too short text may still leave
    // complete rows behind. Answer 0 goes with a table of at least two rows and no overlong field.
    struct Case {
        const char *label;
        std::string text;
        int answer;
        std::vector<Row> rows;
    } cases[] = {
        {"tabs and CR LF, no label on the second line",
         "France\t12\tNorth\r\nSpain\t7\r\n",
         0,
         {{"France", "12", "North"}, {"Spain", "7", ""}}},
        {"a single line is one row and no table", "France\t12\tNorth", 1, {{"France", "12", "North"}}},
        {"two blanks separate like a tab, one blank stays in a name",
         "New York  12  East\nSan Jose  7\n",
         0,
         {{"New York", "12", "East"}, {"San Jose", "7", ""}}},
        {"a run of blanks is one separator", "A     1\nB\t2", 0, {{"A", "1", ""}, {"B", "2", ""}}},
        {"LF CR counts once", "A\t1\n\rB\t2\n\r", 0, {{"A", "1", ""}, {"B", "2", ""}}},
        {"a lone CR ends a row", "A\t1\rB\t2", 0, {{"A", "1", ""}, {"B", "2", ""}}},
        {"blank lines of CR LF text are passed over",
         "A\t1\r\n\r\n\r\nB\t2\r\n",
         0,
         {{"A", "1", ""}, {"B", "2", ""}}},
        {"a blank line of LF text is a row of an empty name",
         "A\t1\n\nB\t2\n",
         0,
         {{"A", "1", ""}, {" ", "", ""}, {"B", "2", ""}}},
        {"a line end first in the text is passed over",
         "\r\nA\t1\r\nB\t2",
         0,
         {{"A", "1", ""}, {"B", "2", ""}}},
        {"blanks that start a field or end the text are dropped, others stay",
         "  A\t  1 \n B \t 2 ",
         0,
         {{"A", "1 ", ""}, {"B ", "2", ""}}},
        {"an empty field is a single blank", "A\t\tx\nB\t2\t\n", 0, {{"A", " ", "x"}, {"B", "2", " "}}},
        {"a fourth field starts the next row", "A\t1\tx\tB\t2\ty", 0, {{"A", "1", "x"}, {"B", "2", "y"}}},
        {"a tab at the very end leaves an empty label", "A\t1\nB\t2\t", 0, {{"A", "1", ""}, {"B", "2", " "}}},
        {"a field of 39 characters fits", field39 + "\t1\nB\t2", 0, {{field39, "1", ""}, {"B", "2", ""}}},
        {"a field of 40 characters ends the parse; the rows before it stay",
         "A\t1\nB\t2\n" + field40 + "\t3\n",
         1,
         {{"A", "1", ""}, {"B", "2", ""}}},
        {"an overlong value drops the name before it", "A\t1\nB\t" + field40 + "\n", 1, {{"A", "1", ""}}},
        {"no text at all", "", 1, {}},
        {"only line ends", "\r\n\r\n", 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh table for each case, because ParseText appends and the answer depends on the
        // rows already held.
        CDataTable table;
        EXPECT_EQ(table.ParseText(c.text.c_str()), c.answer);
        EXPECT_EQ(RowsOf(table), c.rows);
        ExpectEqualLists(table);
    }
    // A null pointer is answered like an empty text.
    CDataTable none;
    EXPECT_EQ(none.ParseText(nullptr), 1);
}

TEST(DataTableParse, AppendsToWhatTheTableHolds) {
    CDataTable table;
    table.AddRow("Old", "1", "");
    table.m_domainIndex = 3;
    // The answer goes by the rows the table holds afterwards, not by the lines just read: one old
    // row plus one new row give 0, while a single line parsed into an empty table gives 1.
    EXPECT_EQ(table.ParseText("New\t2"), 0);  // two rows now
    EXPECT_EQ(RowsOf(table), (std::vector<Row>{{"Old", "1", ""}, {"New", "2", ""}}));
    EXPECT_EQ(table.m_domainIndex, 3);
    // An overflow keeps what was there before the parse too.
    EXPECT_EQ(table.ParseText(("C\t" + std::string(45, '9')).c_str()), 1);
    // The name C was read before its 45-character value overflowed, so it has to be taken back;
    // the count stays at 2 and the lists stay equally long.
    EXPECT_EQ(table.GetRowCount(), 2);
    ExpectEqualLists(table);
}

// ---- Rows ---------------------------------------------------------------------------

TEST(DataTableRows, AccessOutsideTheTableChangesNothing) {
    CDataTable table;
    table.AddRow("A", "1", "x");
    // Null texts make a row of empty strings, not a refused row, so row 1 exists and its name
    // reads as "".
    table.AddRow(nullptr, nullptr, nullptr);
    EXPECT_STREQ(table.GetRegionName(1), "");
    // The pointer getters answer null outside the table, which keeps a missing row apart from an
    // empty text. GetName returns a CString by contrast and can only show an empty one.
    EXPECT_EQ(table.GetRegionName(2), nullptr);
    EXPECT_EQ(table.GetValueText(-1), nullptr);
    EXPECT_EQ(table.GetLabelText(5), nullptr);
    EXPECT_EQ(table.GetName(0), CString("A"));
    EXPECT_TRUE(table.GetName(7).IsEmpty());

    table.SetName(0, "B");
    // Index 2 equals the row count, the first index past the end; writing there must not append a
    // row.
    table.SetName(2, "C");
    table.SetName(-1, "D");
    EXPECT_EQ(RowsOf(table), (std::vector<Row>{{"B", "1", "x"}, {"", "", ""}}));

    table.RemoveRow(5);
    table.RemoveRow(0);
    EXPECT_EQ(RowsOf(table), (std::vector<Row>{{"", "", ""}}));

    // The two ways of emptying differ in the domain index: RemoveAllRows leaves it at 2, RemoveAll
    // puts it back to -1, the value of a new table.
    table.m_domainIndex = 2;
    table.RemoveAllRows();
    EXPECT_EQ(table.GetRowCount(), 0);
    EXPECT_EQ(table.m_domainIndex, 2);
    table.AddRow("A", "1", "");
    table.RemoveAll();
    EXPECT_EQ(table.GetRowCount(), 0);
    EXPECT_EQ(table.m_domainIndex, -1);
}

// ---- Archive ------------------------------------------------------------------------

std::vector<BYTE> Store(CDataTable &table) {
    return doctest::ArchiveBytes([&](CArchive &ar) { table.Serialize(ar); });
}

// Loads the bytes; the archive exception's cause, or -1 when none was raised.
int Load(CDataTable &table, std::vector<BYTE> bytes) {
    CMemFile file;
    // An empty vector may have a null data pointer, so nothing is written then and the archive
    // reads from an empty file.
    if (!bytes.empty()) file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    // Writing leaves the file position at the end; without the rewind the load would find no
    // bytes.
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    try {
        table.Serialize(ar);
    } catch (CArchiveException &e) {
        // After a failed read the archive is given up with Abort; the normal Close belongs to the
        // path where Serialize ran through.
        ar.Abort();
        return e.m_cause;
    }
    ar.Close();
    return -1;
}

// Puts the least significant byte first by shifting, whatever the byte order of the machine. The
// unsigned copy keeps the shifts well defined for negative numbers: -1 becomes FF FF FF FF and 3
// becomes 03 00 00 00.
std::vector<BYTE> Le32(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    return {static_cast<BYTE>(u), static_cast<BYTE>(u >> 8), static_cast<BYTE>(u >> 16),
            static_cast<BYTE>(u >> 24)};
}

// Joins the parts in the order given, with nothing between them, so an expected archive reads like
// its layout.
std::vector<BYTE> Cat(std::initializer_list<std::vector<BYTE>> parts) {
    std::vector<BYTE> out;
    for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The short string form: one length byte, then the characters without a terminator. The length is
// cut to a byte, so this helper suits only short texts; "7" becomes 01 37.
std::vector<BYTE> Str(const std::string &s) {
    std::vector<BYTE> out(s.size() + 1);
    out[0] = static_cast<BYTE>(s.size());
    std::copy(s.begin(), s.end(), out.begin() + 1);
    return out;
}

TEST(DataTableArchive, ThreeRowsComeBack) {
    // The rows cover a full row, an empty label, and blanks that must come back as blanks and not
    // as empty texts.
    CDataTable table;
    table.AddRow("France", "12.5", "North");
    table.AddRow("Spain", "7", "");
    table.AddRow(" ", "", "  ");
    table.m_domainIndex = 4;
    // The layout is the row count, then name, value and label of each row, then the domain index,
    // with both numbers as 32-bit values.
    std::vector<BYTE> bytes = Store(table);
    // The layout written out by hand.
    EXPECT_EQ(bytes, Cat({Le32(3), Str("France"), Str("12.5"), Str("North"), Str("Spain"), Str("7"), Str(""),
                          Str(" "), Str(""), Str("  "), Le32(4)}));

    CDataTable loaded;
    loaded.AddRow("Old", "9", "z");  // emptied first
    EXPECT_EQ(Load(loaded, bytes), -1);
    EXPECT_EQ(RowsOf(loaded), RowsOf(table));
    EXPECT_EQ(loaded.m_domainIndex, 4);

    // An empty table still writes its count and its domain index. It is loaded over a table that
    // holds three rows and index 4, so both have to be replaced.
    CDataTable empty;
    EXPECT_EQ(Store(empty), Cat({Le32(0), Le32(-1)}));
    EXPECT_EQ(Load(loaded, Store(empty)), -1);
    EXPECT_EQ(loaded.GetRowCount(), 0);
    EXPECT_EQ(loaded.m_domainIndex, -1);
}

TEST(DataTableArchive, DamagedArchivesAreRefusedAndChangeNothing) {
    // A sound archive of two rows. Its last four bytes are the domain index, so cutting four or
    // one from the end removes or splits just that field.
    const std::vector<BYTE> good =
        Cat({Le32(2), Str("A"), Str("1"), Str(""), Str("B"), Str("2"), Str("x"), Le32(0)});
    // With a row count one too high, the four zero bytes of the domain index are taken for texts:
    // three of them read as an empty name, value and label, and the one byte left is too short for
    // the index. The damage shows only at the very end of the load.
    struct Case {
        const char *label;
        std::vector<BYTE> bytes;
        int cause;
    } cases[] = {
        {"nothing at all", {}, CArchiveException::endOfFile},
        {"a negative row count", Cat({Le32(-1), Le32(0)}), CArchiveException::badIndex},
        {"the largest negative row count", Cat({Le32(INT32_MIN), Le32(0)}), CArchiveException::badIndex},
        {"more rows than the archive holds", Cat({Le32(0x7FFFFFFF), Str("A"), Str("1"), Str(""), Le32(0)}),
         CArchiveException::endOfFile},
        {"one row more than written",
         Cat({Le32(3), Str("A"), Str("1"), Str(""), Str("B"), Str("2"), Str("x"), Le32(0)}),
         CArchiveException::endOfFile},
        {"a text longer than the rest", Cat({Le32(1), {200, 'A'}, Str("1"), Str(""), Le32(0)}),
         CArchiveException::endOfFile},
        {"no domain index", std::vector<BYTE>(good.begin(), good.end() - 4), CArchiveException::endOfFile},
        {"a cut domain index", std::vector<BYTE>(good.begin(), good.end() - 1), CArchiveException::endOfFile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The table has content of its own before the load. Since even a missing domain index, the
        // last field, must leave that content as it was, a load may replace nothing until the
        // whole archive has been read.
        CDataTable table;
        table.AddRow("Kept", "5", "k");
        table.m_domainIndex = 1;
        EXPECT_EQ(Load(table, c.bytes), c.cause);
        EXPECT_EQ(RowsOf(table), (std::vector<Row>{{"Kept", "5", "k"}}));
        EXPECT_EQ(table.m_domainIndex, 1);
    }
    // The undamaged bytes do load, so the refusals above come from the damage and not from the
    // base archive.
    CDataTable table;
    EXPECT_EQ(Load(table, good), -1);
    EXPECT_EQ(RowsOf(table), (std::vector<Row>{{"A", "1", ""}, {"B", "2", "x"}}));
}

// The manifest is split at blanks, so an empty text is written as "-"; an empty word would vanish
// and shift the fields after it. Other texts become two digits per byte, which also hides blanks
// inside names.
std::string Hex(const std::string &s) {
    if (s.empty()) return "-";
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps bytes from 0x80 up from becoming negative indexes: 0xE9 picks digits
    // 14 and 9 and gives "e9".
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The reverse of Hex. Digits are taken in pairs, and a single digit left at the end is ignored.
std::string Unhex(const std::string &h) {
    if (h == "-") return "";
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

// Appends the rows in file order and skips lines of an unknown kind. Only a file that cannot be
// opened gives false; without a domain line the caller's number stays as it was.
bool ReadManifest(const std::string &path, std::vector<Row> *rows, int *domain) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "row") {
            std::string a, b, c;
            words >> a >> b >> c;
            rows->push_back({Unhex(a), Unhex(b), Unhex(c)});
        } else if (kind == "domain") {
            words >> *domain;
        }
    }
    return true;
}

// Binary mode keeps line-end bytes in the data unchanged. A file that cannot be opened gives an
// empty vector, which Load then reports as an end of file.
std::vector<BYTE> ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The Python writer's table (every length form, upper-half bytes) loads as its
// manifest says; the table this test stores is left with a manifest for the Python
// reader (datatable_pyreader).
TEST(DataTableArchive, IndependentWriterAndReader) {
    std::vector<Row> want;
    // A start value that differs from the -1 of a new table, so a manifest without a domain line
    // does not pass unnoticed.
    int domain = -99;
    ASSERT_TRUE(ReadManifest("python_table.txt", &want, &domain))
        << "python_table.txt is missing: datatable_pywriter writes it before this test";
    CDataTable table;
    EXPECT_EQ(Load(table, ReadFile("python_table.arc")), -1);
    EXPECT_EQ(table.GetRowCount(), static_cast<int>(want.size()));
    EXPECT_TRUE(RowsOf(table) == want);
    EXPECT_EQ(table.m_domainIndex, domain);

    CDataTable mine;
    // A name with a blank inside and a byte above 0x7F. The escape ends after e9 because x is not
    // a hex digit.
    mine.AddRow("Bosnia and Herz.", "0.", "M\xe9xico");
    // Lengths at the edges of the archive's string forms: 254 is the longest with a single length
    // byte, 255 the first that needs a 16-bit length, and 0xFFFE the first that needs a 32-bit
    // one.
    mine.AddRow(std::string(254, 'n').c_str(), std::string(255, 'v').c_str(),
                std::string(0xFFFE, 'l').c_str());
    // An empty text and a single blank side by side, which the other reader must tell apart.
    mine.AddRow("", " ", "");
    mine.m_domainIndex = 12;
    std::vector<BYTE> bytes = Store(mine);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file.
    std::ofstream("table.arc", std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    std::ofstream manifest("table.txt");
    for (const Row &r : RowsOf(mine))
        manifest << "row " << Hex(r.name) << " " << Hex(r.value) << " " << Hex(r.label) << "\n";
    manifest << "domain " << mine.m_domainIndex << "\n";
}

// ---- Classifying and colouring ----------------------------------------------------------

const char kWorld[] = "World";

RendColor Colour(uint8_t r, uint8_t g, uint8_t b) { return RendColorSet(r, g, b); }

// The flag counts too: equal red, green and blue with different flags are not the same colour.
bool Same(const RendColor &a, const RendColor &b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.flag == b.flag;
}

// The world domain with the shipped index files (index 1 maps country names to
// numeric keys, index 2 lists the keys) selected in a document with three range
// bounds 0, 5, 10 and sixteen distinct legend colours.
class DataThemeTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        // A fatal assertion in the base set-up returns only from that function, so the failure has
        // to be asked for here before going on.
        if (HasFatalFailure()) return;
        // Drops index contents cached by an earlier test, so the files named below are the ones
        // read.
        CRegistryDomain::FlushIndexCache();
        WriteDomainSection(kWorld, "");
        Write(kWorld, "Index1", apptest::DataFile("World.DB1"));
        Write(kWorld, "Index2", apptest::DataFile("World.DB2"));
        COverlayRegistry &registry = AppGetOverlayRegistry();
        world_ = registry.FindDomain(kWorld);
        ASSERT_NE(world_, nullptr);
        // The table refers to its domain by this registry index, not by pointer or name.
        worldIndex_ = registry.IndexOf(world_);
        doc_ = std::make_unique<ViewedDoc>();
        doc().AddDomainByName(kWorld);
        ASSERT_EQ(doc().m_selection.GetDomainCount(), 2);  // entry 0 is null
        doc().m_dataCategorical = 0;
        doc().m_rangeBounds.RemoveAll();
        // Three bounds make two ranges, 0 to 5 and 5 to 10; a value above 10 falls into a third
        // class, number 2.
        for (double b : {0.0, 5.0, 10.0}) doc().m_rangeBounds.Add(b);
        for (int i = 0; i < DOC_LEGEND_COLORS; ++i)
            doc().m_legendColors[i] = RendColor{static_cast<uint8_t>(10 * i), 1, 2, REND_COLOR_UNSET};
        // Selects the map hints the tests below expect; with 0 the same calls send general hints
        // instead.
        doc().m_useDataTable = 1;
        // Hints sent while the document was being set up are dropped, so a test counts only those
        // of its own calls.
        hints().clear();
    }
    // The document goes first, while the domains it has selected are still set up; the cache is
    // flushed again so that the next test does not inherit these indexes.
    void TearDown() override {
        doc_.reset();
        CRegistryDomain::FlushIndexCache();
        DocEnvironment::TearDown();
    }

    COrsyleDoc &doc() { return doc_->doc(); }
    std::vector<doctest::SeenHint> &hints() { return doc_->view().hints; }
    // The default is 1 because entry 0 of the selection is null.
    CCatalogDomain *selected(int i = 1) { return doc().m_selection.GetDomain(i); }

    // The fill bound to a region key of the world domain, or null.
    const AreaRend *FillOf(const char *key) { return doctest::BoundFill(doc(), key, world_); }
    // The leaf the region's binding refers to, or null without a binding. Comparing these pointers
    // shows whether two regions share one leaf.
    const RenditionBase *SourceOf(const char *key) {
        const CRegionBindingList &bindings = doc().m_selection.m_bindings;
        int i = bindings.Find(key, world_);
        return i < 0 ? nullptr : bindings.GetAt(i)->m_source;
    }

    CDataTable &table() { return *doc().m_dataTable; }

    std::unique_ptr<ViewedDoc> doc_;
    // Borrowed from the registry; the fixture does not free it.
    CRegistryDomain *world_ = nullptr;
    int worldIndex_ = -1;
};

TEST_F(DataThemeTest, ClassifyRowByBoundsCategoriesAndLabels) {
    // An upper bound belongs to its range: 5 gives 0, 5.5 gives 1 and 11 gives 2. Below the first
    // bound, -3 also gives 0, and "abc" counts as 0.0. Labels must match exactly, so "north" is
    // not "North", and a single blank matches the listed blank while an empty label matches
    // nothing.
    CDataTable t;
    t.AddRow("A", "5", "North");
    t.AddRow("B", "5.5", "South");
    t.AddRow("C", "-3", "");
    t.AddRow("D", "11", "West");
    t.AddRow("E", "abc", "north");
    t.AddRow("F", "0", " ");
    struct Case {
        int row;
        int range, label;
    } ranges[] = {{0, 0, 0}, {1, 1, 1}, {2, 0, -1}, {3, 2, -1}, {4, 0, -1}, {5, 0, 2}};
    doc().m_rangeTexts2.RemoveAll();
    for (const char *l : {"North", "South", " "}) doc().m_rangeTexts2.Add(CString(l));
    for (const Case &c : ranges) {
        SCOPED_TRACE("range mode, row " + std::to_string(c.row));
        // Neither number is a possible answer, so a result that ClassifyRow failed to write would
        // show up.
        int r = -7, l = -7;
        // Range mode goes by the value even though the flag for using values is 0 here.
        t.ClassifyRow(&doc(), c.row, 0, &r, &l);
        EXPECT_EQ(r, c.range);
        EXPECT_EQ(l, c.label);
    }

    doc().m_dataCategorical = 1;
    doc().m_rangeTexts1.RemoveAll();
    // Categories are found by text, and the position in this list is the range: "5" is 2 and "5.5"
    // is 3. No match gives 0, the same answer as for the first category.
    for (const char *s : {"-3", "11", "5", "5.5", "C", "abc"}) doc().m_rangeTexts1.Add(CString(s));
    doc().m_rangeTexts2.RemoveAll();
    struct Cat {
        int row, useValues, range;
    } cats[] = {{0, 1, 2},
                {1, 1, 3},
                {3, 1, 1},
                {4, 1, 5},
                {5, 1, 0} /* "0" is no category */,
                {2, 0, 4} /* by name */,
                {0, 0, 0} /* "A" is no category */};
    for (const Cat &c : cats) {
        SCOPED_TRACE("category mode, row " + std::to_string(c.row));
        int r = -7, l = -7;
        t.ClassifyRow(&doc(), c.row, c.useValues, &r, &l);
        EXPECT_EQ(r, c.range);
        EXPECT_EQ(l, -1);  // no label categories
    }
    int r = -7, l = -7;
    // The table has six rows. For row 9 both results are still written, as for a row that matches
    // nothing.
    t.ClassifyRow(&doc(), 9, 1, &r, &l);  // no such row
    EXPECT_EQ(r, 0);
    EXPECT_EQ(l, -1);
}

TEST_F(DataThemeTest, RangeThemeColoursEveryListedRegion) {
    table().m_domainIndex = worldIndex_;
    table().AddRow("France", "5", "");    // key 250: range 0
    table().AddRow("Spain", "5.5", "");   // 724: range 1
    table().AddRow("Germany", "-3", "");  // 276: range 0
    table().AddRow("Italy", "11", "");    // 380: range 2, the colour after the last range
    table().AddRow("Atlantis", "7", "");  // not in index 1
    table().AddRow("norway", "abc", "");  // 578 (index 1 ignores case); no number: 0.0
    table().AddRow("", "3", "");
    // Each name is looked up in index 1 for its key, and the region with that key gets a fill in
    // the colour of the row's range. Names without a key are passed over and do not stop the rest.
    table().BuildRangeTheme(&doc());

    struct Case {
        const char *key;
        int range;
    } cases[] = {{"250", 0}, {"724", 1}, {"276", 0}, {"380", 2}, {"578", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const AreaRend *fill = FillOf(c.key);
        ASSERT_NE(fill, nullptr);
        RendColor want = doc().m_legendColors[c.range];
        // The legend colours were stored with the unset flag, so the fill must carry the same
        // components but the set flag.
        want.flag = REND_COLOR_SET;
        EXPECT_TRUE(Same(fill->m_color1, want));
        EXPECT_TRUE(Same(fill->m_color2, want));
        EXPECT_EQ(fill->m_style, REND_STYLE_SOLID);
    }
    EXPECT_EQ(doc().m_selection.m_bindings.GetCount(), 5);  // Atlantis and the empty name are left out
    // One hint for the one selected entry of the domain, however many rows were coloured.
    ASSERT_EQ(hints().size(), 1u);
    EXPECT_EQ(hints()[0].hint, DOC_HINT_MAP);
    // The hint carries the domain as a CObject pointer; the cast serves only to compare addresses.
    EXPECT_EQ(hints()[0].object, reinterpret_cast<CObject *>(selected()));
}

TEST_F(DataThemeTest, LabelsGiveTheFillStyleOfTheirCategory) {
    table().m_domainIndex = worldIndex_;
    // All values are 1, so every region has the colour of range 0 and differs only in style.
    table().AddRow("France", "1", "North");    // category 0: style 4
    table().AddRow("Spain", "1", "South");     // category 1: style 2
    table().AddRow("Germany", "1", "East");    // category 2: style 5
    table().AddRow("Italy", "1", "West");      // category 3, which has no style listed: solid
    table().AddRow("Norway", "1", "Nowhere");  // no category: solid
    for (const char *l : {"North", "South", "East", "West"}) doc().m_rangeTexts2.Add(CString(l));
    // The style at position n belongs to label category n. Only three are listed while the symbol
    // count is 6, so West, category 3, is within the count but past the list.
    doc().m_values.RemoveAll();
    for (int s : {4, 2, 5}) doc().m_values.Add(s);
    doc().m_symbolCount = 6;
    table().BuildRangeTheme(&doc());

    RendColor first = doc().m_legendColors[0];
    first.flag = REND_COLOR_SET;
    const RendColor black = Colour(0, 0, 0);
    struct Case {
        const char *key;
        bool hatched;
        int style;
    } cases[] = {
        {"250", true, 4}, {"724", true, 2}, {"276", true, 5}, {"380", false, -1}, {"578", false, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const AreaRend *fill = FillOf(c.key);
        ASSERT_NE(fill, nullptr);
        EXPECT_TRUE(Same(fill->m_color1, first));
        // A hatched fill has the range colour first and black second; a solid one repeats the
        // range colour.
        EXPECT_TRUE(Same(fill->m_color2, c.hatched ? black : first));
        EXPECT_EQ(fill->m_style, c.style);
    }

    // A symbol count below the category leaves the region solid.
    doc().m_symbolCount = 2;
    table().BuildRangeTheme(&doc());
    // Looked up again because the second theme made new leaves; a pointer from before it may refer
    // to a freed one.
    const AreaRend *germany = FillOf("276");
    ASSERT_NE(germany, nullptr);
    EXPECT_EQ(germany->m_style, REND_STYLE_SOLID);
    EXPECT_TRUE(Same(germany->m_color2, first));
}

TEST_F(DataThemeTest, CategoriesPastTheLegendColoursStayUncoloured) {
    table().m_domainIndex = worldIndex_;
    doc().m_dataCategorical = 1;
    // Twenty categories; Spain's is the seventeenth, past the sixteen legend colours.
    for (int i = 0; i < 20; ++i) {
        char name[8];
        // Two digits make the texts c00 to c19, so each category's number is its position in the
        // list.
        std::snprintf(name, sizeof name, "c%02d", i);
        doc().m_rangeTexts1.Add(CString(name));
    }
    table().AddRow("France", "c15", "");
    table().AddRow("Spain", "c16", "");
    table().AddRow("Italy", "c99", "");  // no category: range 0
    table().BuildRangeTheme(&doc());
    const AreaRend *france = FillOf("250");
    ASSERT_NE(france, nullptr);
    // c15 is position 15, the last of the sixteen colours, with red 150.
    RendColor want = doc().m_legendColors[15];
    want.flag = REND_COLOR_SET;
    EXPECT_TRUE(Same(france->m_color1, want));
    // No colour exists for position 16, so Spain gets no fill at all, whereas the unknown c99
    // falls back to range 0.
    EXPECT_EQ(FillOf("724"), nullptr);
    const AreaRend *italy = FillOf("380");
    ASSERT_NE(italy, nullptr);
    EXPECT_EQ(italy->m_color1.r, doc().m_legendColors[0].r);

    // A legend colour count above the table's size reads no colour beyond it.
    doc().m_legendColorCount = 40;
    table().BuildRangeTheme(&doc());
    EXPECT_EQ(FillOf("724"), nullptr);
}

TEST_F(DataThemeTest, CategoriesByNameWhenNoRowHasAValue) {
    table().m_domainIndex = worldIndex_;
    doc().m_dataCategorical = 1;
    for (const char *s : {"France", "Spain"}) doc().m_rangeTexts1.Add(CString(s));
    // An empty value and a single blank both count as no value, so the rows are classified by name
    // and Spain gets colour 1.
    table().AddRow("France", "", "");
    table().AddRow("Spain", " ", "");
    table().BuildRangeTheme(&doc());
    ASSERT_NE(FillOf("724"), nullptr);
    EXPECT_EQ(FillOf("724")->m_color1.r, doc().m_legendColors[1].r);

    // One value makes every row go by its value: Spain's blank is no category.
    table().AddRow("Italy", "France", "");
    table().BuildRangeTheme(&doc());
    EXPECT_EQ(FillOf("724")->m_color1.r, doc().m_legendColors[0].r);
    EXPECT_EQ(FillOf("380")->m_color1.r, doc().m_legendColors[0].r);
    EXPECT_EQ(FillOf("250")->m_color1.r, doc().m_legendColors[0].r);
}

TEST_F(DataThemeTest, NoDomainColoursNothing) {
    table().AddRow("France", "5", "");
    // The unset index, another negative one and one far past the registry must all end both calls
    // before any binding or hint is made.
    for (int index : {-1, -5, 10000}) {
        SCOPED_TRACE(index);
        table().m_domainIndex = index;
        table().BuildRangeTheme(&doc());
        table().FillListedRegions(&doc());
        EXPECT_EQ(doc().m_selection.m_bindings.GetCount(), 0);
        EXPECT_TRUE(hints().empty());
    }
    // A domain that is not selected colours nothing either.
    CRegistryDomain *other = AppGetOverlayRegistry().FindDomain("Elsewhere");
    table().m_domainIndex = AppGetOverlayRegistry().IndexOf(other);
    table().BuildRangeTheme(&doc());
    EXPECT_EQ(doc().m_selection.m_bindings.GetCount(), 0);
    EXPECT_TRUE(hints().empty());
}

TEST_F(DataThemeTest, EverySelectedEntryOfTheDomainIsToldAndGeneralHintsWithoutTheTable) {
    // The selection now has the same domain as entries 1 and 2, and the hints must come in that
    // order, one for each.
    doc().AddDomainByName(kWorld);  // selected twice
    hints().clear();
    table().m_domainIndex = worldIndex_;
    table().AddRow("France", "5", "");
    table().BuildRangeTheme(&doc());
    ASSERT_EQ(hints().size(), 2u);
    EXPECT_EQ(hints()[0].object, reinterpret_cast<CObject *>(selected(1)));
    EXPECT_EQ(hints()[1].object, reinterpret_cast<CObject *>(selected(2)));
    EXPECT_EQ(hints()[1].hint, DOC_HINT_MAP);

    hints().clear();
    // Without the data table in use, the hints carry no object, but there is still one for each
    // selected entry.
    doc().m_useDataTable = 0;
    table().FillListedRegions(&doc());
    ASSERT_EQ(hints().size(), 2u);
    for (const auto &h : hints()) {
        EXPECT_EQ(h.hint, DOC_HINT_GENERAL);
        EXPECT_EQ(h.object, nullptr);
    }
}

TEST_F(DataThemeTest, ListedRegionsShareTheMapObjectFill) {
    table().m_domainIndex = worldIndex_;
    table().AddRow("France", "5", "");
    table().AddRow("Spain", "1", "");
    table().AddRow("Atlantis", "1", "");
    doc().m_bgColor[DOC_BG_MAP_OBJECTS] = RGB(170, 255, 160);
    // The hatch number becomes the fill's style as it is, with black as the second colour.
    doc().m_bgHatch[DOC_BG_MAP_OBJECTS] = 3;
    table().FillListedRegions(&doc());
    const AreaRend *france = FillOf("250");
    ASSERT_NE(france, nullptr);
    EXPECT_TRUE(Same(france->m_color1, Colour(170, 255, 160)));
    EXPECT_TRUE(Same(france->m_color2, Colour(0, 0, 0)));
    EXPECT_EQ(france->m_style, 3);
    // All listed regions refer to one leaf, not to equal copies; Atlantis has no key and so no
    // binding.
    EXPECT_EQ(SourceOf("250"), SourceOf("724"));
    EXPECT_EQ(doc().m_selection.m_bindings.GetCount(), 2);
    ASSERT_EQ(hints().size(), 1u);
    EXPECT_EQ(hints()[0].hint, DOC_HINT_LEGEND_AND_MAP);
    EXPECT_EQ(hints()[0].object, reinterpret_cast<CObject *>(selected()));
}

// Every colouring makes new leaves; the ones no binding names any more are freed,
// and a highlighted region keeps the leaf it returns to.
TEST_F(DataThemeTest, ReplacedLeavesAreFreedAndBoundOnesKept) {
    table().m_domainIndex = worldIndex_;
    table().AddRow("France", "5", "");
    table().AddRow("Spain", "6", "");
    CAppPtrArray<RenditionBase> &kept = doc().m_renditionStore.m_spare;
    // The store may hold leaves already, so the checks count from here.
    const int before = kept.GetCount();
    for (int i = 0; i < 5; ++i) table().BuildRangeTheme(&doc());
    // Five themes make two leaves each; of these ten, the two that the bindings still name remain.
    EXPECT_EQ(kept.GetCount(), before + 2);
    table().FillListedRegions(&doc());
    // Both regions now share one new leaf, and the two leaves of the last theme are gone.
    EXPECT_EQ(kept.GetCount(), before + 1);

    CPickRecord spain = {"724", world_, nullptr, 0};
    doc().m_selection.ToggleHighlight(spain);
    // Run twice, so that the second theme has leaves of the first to release while Spain is
    // highlighted.
    table().BuildRangeTheme(&doc());
    table().BuildRangeTheme(&doc());
    EXPECT_EQ(kept.GetCount(), before + 2);
    const CRegionBinding *b =
        doc().m_selection.m_bindings.GetAt(doc().m_selection.m_bindings.Find("724", world_));
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->m_savedAdapter, nullptr);
    // The leaf saved for the end of the highlight must still be in the store; if it had been
    // freed, the binding would return to a dangling pointer.
    EXPECT_GE(kept.Find(b->m_savedSource), 0);
    EXPECT_EQ(FillOf("724")->m_color1.r, doc().m_legendColors[1].r);
}

// ---- Themes over the shipped world map, held against the row-by-row walk ---------------

// The shipped world overlay, its class file and both index files as the base domain,
// selected in a document with the range bounds 0, 5 and 10.
class ShippedWorldThemeTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        if (HasFatalFailure()) return;
        UseShippedWorld();
        CRegistryDomain::FlushIndexCache();
        COverlayRegistry &registry = AppGetOverlayRegistry();
        world_ = registry.FindDomain(base_.c_str());
        ASSERT_NE(world_, nullptr);
        doc_ = std::make_unique<ViewedDoc>();
        doc().AddDomainByName(base_.c_str());
        ASSERT_EQ(doc().m_selection.GetDomainCount(), 2);
        // The themes bind regions through this overlay, so a failed load is caught here and not
        // later as missing bindings.
        ASSERT_NE(doc().m_selection.GetDomain(1)->GetOverlay(0)->m_overlay, nullptr);
        doc().m_dataCategorical = 0;
        doc().m_rangeBounds.RemoveAll();
        for (double b : {0.0, 5.0, 10.0}) doc().m_rangeBounds.Add(b);
        doc().m_dataTable->m_domainIndex = registry.IndexOf(world_);
    }
    void TearDown() override {
        doc_.reset();
        CRegistryDomain::FlushIndexCache();
        doctest::ForgetEngineFiles();
        DocEnvironment::TearDown();
    }

    COrsyleDoc &doc() { return doc_->doc(); }

    // The records of index n as (name, value), in file order.
    std::vector<std::pair<std::string, std::string>> IndexRecords(int n) {
        std::vector<std::pair<std::string, std::string>> records;
        for (int k = 1; k <= world_->GetIndexCount(n); ++k)
            records.emplace_back(world_->GetIndexEntry(n, k, 1), world_->GetIndexEntry(n, k, 2));
        return records;
    }

    // What the range theme does for the rows, one after the other: the row's key is the
    // index-1 value of the first name equal to the row's ignoring the case of A to Z;
    // a key that names a record of index 2 gets a binding, made when there is none,
    // and an unbound binding makes the overlay apply its class file.
    void Walk(const std::vector<std::string> &rows) {
        auto sameIgnoringCase = [](const std::string &a, const std::string &b) {
            // Folds only a to z, independent of the locale; bytes above 0x7F must be equal as they
            // are.
            auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
            if (a.size() != b.size()) return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (up(a[i]) != up(b[i])) return false;
            return true;
        };
        for (const std::string &name : rows) {
            const std::string *key = nullptr;
            // The null check keeps the first match when several names are equal apart from case.
            for (const auto &r : index1_)
                if (key == nullptr && sameIgnoringCase(r.first, name)) key = &r.second;
            if (key == nullptr || key->empty()) continue;
            bool listed = false;
            for (const auto &r : index2_) listed = listed || r.first == *key;
            if (!listed) continue;
            classwalk::Binding *binding = nullptr;
            for (classwalk::Binding &b : model_.bindings)
                if (binding == nullptr && b.key == *key) binding = &b;
            if (binding == nullptr) {
                model_.bindings.push_back({*key, 0, classwalk::UNBOUND, -1});
                // Taken after the push, because a growing vector may move its elements and leave
                // older pointers invalid.
                binding = &model_.bindings.back();
            }
            // This also runs for a binding found from an earlier row that is still unbound. Apply
            // gets the whole model and not just this binding, so the rows must be walked in table
            // order.
            if (binding->overlay == classwalk::UNBOUND) classwalk::Apply(model_, 0);
        }
    }

    void ExpectModel() {
        const CRegionBindingList &bindings = doc().m_selection.m_bindings;
        const CCatalogOverlay *overlay = doc().m_selection.GetDomain(1)->GetOverlay(0);
        // Fatal because the loop indexes the model by the same number. It ends only this helper;
        // the test goes on.
        ASSERT_EQ(bindings.GetCount(), static_cast<int>(model_.bindings.size()));
        EXPECT_EQ(bindings.m_boundCount, model_.bound);
        for (int i = 0; i < bindings.GetCount(); ++i) {
            const CRegionBinding &b = *bindings.GetAt(i);
            // Compared position by position, so the order in which bindings were made has to agree
            // too.
            const classwalk::Binding &m = model_.bindings[i];
            SCOPED_TRACE(m.key);
            EXPECT_STREQ(b.GetName(), m.key.c_str());
            EXPECT_EQ(b.m_owner, world_);
            EXPECT_EQ(b.m_overlay, m.overlay == 0 ? overlay : nullptr);
            // An unbound region has no index worth comparing.
            if (m.overlay == 0) {
                EXPECT_EQ(b.m_regionIndex, m.region);
            }
        }
        const std::vector<classwalk::Region> &regions = model_.overlays[0].regions;
        ASSERT_EQ(overlay->m_regions.GetCount(), static_cast<int>(regions.size()));
        for (int r = 0; r < overlay->m_regions.GetCount(); ++r) {
            EXPECT_STREQ(overlay->m_regions.GetAt(r)->GetName(), regions[r].key.c_str());
            EXPECT_EQ(overlay->m_regions.GetAt(r)->m_classNumber, regions[r].classNumber);
        }
    }

    std::unique_ptr<ViewedDoc> doc_;
    CRegistryDomain *world_ = nullptr;
    std::vector<std::pair<std::string, std::string>> index1_, index2_;
    classwalk::Model model_;
};

// A shuffled table of every country (some twice, under another case of the name) and
// of names no index knows, themed in two goes: the second adds the rows held back.
// The bindings, their regions and the overlay's region table are what the row-by-row
// walk gives.
TEST_F(ShippedWorldThemeTest, ThemesBindWhatTheRowByRowWalkBinds) {
    index1_ = IndexRecords(1);
    index2_ = IndexRecords(2);
    // Guards against an index that loads empty or cut short, with which the comparisons would
    // prove little.
    ASSERT_GT(index1_.size(), 200u);
    const std::vector<BYTE> classFile = ReadFile(apptest::DataFile("World.zrC"));
    model_.overlays.push_back({0, std::string(classFile.begin(), classFile.end()), true, {}});

    std::vector<std::string> names;
    for (size_t i = 0; i < index1_.size(); ++i) {
        names.push_back(index1_[i].first);
        // Every ninth name, from the first on, is listed again in lower case and must lead to the
        // existing binding, not to a second one.
        if (i % 9 == 0) {
            std::string lower = index1_[i].first;
            for (char &c : lower)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            names.push_back(lower);
        }
    }
    for (const char *unknown : {"Atlantis", "Lemuria", "Mu"}) names.push_back(unknown);
    // A fixed seed gives the same order in every run, so a failure can be repeated. The unsigned
    // arithmetic wraps at 32 bits by definition.
    uint32_t seed = 99;
    // Shuffles from the end, swapping each place with one from 0 to i. The three names added above
    // ensure the list is not empty, so the size minus one cannot wrap.
    for (size_t i = names.size() - 1; i > 0; --i) {
        seed = seed * 1664525u + 1013904223u;
        // The lowest eight bits are dropped because they repeat in short cycles in a generator of
        // this kind.
        std::swap(names[i], names[(seed >> 8) % (i + 1)]);
    }
    const size_t firstGo = names.size() * 2 / 3;

    CDataTable &table = *doc().m_dataTable;
    std::vector<std::string> rows;
    for (size_t i = 0; i < names.size(); ++i) {
        // The first theme runs before row firstGo is added, so it sees exactly the rows 0 to
        // firstGo - 1.
        if (i == firstGo) {
            SCOPED_TRACE("first theme");
            table.BuildRangeTheme(&doc());
            Walk(rows);
            ExpectModel();
        }
        // The values run from 0 to 14 and so reach both ranges and the class past the last bound.
        table.AddRow(names[i].c_str(), std::to_string(i % 15).c_str(), "");
        rows.push_back(names[i]);
    }
    SCOPED_TRACE("second theme, with the rows held back");
    table.BuildRangeTheme(&doc());
    // The walk gets all rows again, as the theme does, and continues from the model the first go
    // left, so regions already bound must stay as they are.
    Walk(rows);
    ExpectModel();
    // Agreement alone would also hold if neither side bound anything.
    EXPECT_GT(model_.bound, 200);
}

}  // namespace
