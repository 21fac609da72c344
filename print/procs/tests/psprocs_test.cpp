// The procedure library read from library files written here from the file's layout.
#include "print/procs/psprocs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "testsupport/colourenv.h"
#include "testsupport/campaign.h"
#include "testsupport/heapcheck.h"

namespace {

// Checks the procedure library by writing library files to the place the code under test reads
// from, then comparing the index, the parameters and the texts with what the file should give. The
// Library fixture holds one use of the library; its Write stops and restarts that use around the
// file change, so the next query builds a new index. DisplayNames and Body turn the callback and
// the memory block into strings for comparison. The tests go from small handwritten files to size
// limits, random damage and the shipped file.
class Library {
public:
    Library() {
        PsProcsInit();
        char path[MAX_PATH];
        ok_ = PsProcsGetFileName(path, sizeof path) != 0;
        path_ = path;
    }
    ~Library() { PsProcsTerm(); }
    // Replaces the file; the index is built again on the next query.
    void Write(const std::string &text) {
        // This must be the last use, or the old index would survive and the new file would not be
        // read for it.
        PsProcsTerm();
        colourtest::WriteFile(path_, text.data(), text.size());
        PsProcsInit();
    }
    bool ok() const { return ok_ && config_.ok(); }
    const std::string &path() const { return path_; }

private:
    // As a member it is constructed before the constructor body asks for the file name, and
    // destroyed after PsProcsTerm has run.
    colourtest::ColourConfig config_;
    bool ok_ = false;
    std::string path_;
};

std::vector<std::string> DisplayNames(int kinds) {
    std::vector<std::string> names;
    PsProcsEnum(
        kinds,
        [](uint16_t, const char *name, void *data) {
            static_cast<std::vector<std::string> *>(data)->push_back(name);
            return 1;
        },
        &names);
    return names;
}

std::string Body(uint16_t atom) {
    MemHandle h = PsProcsReadBody(atom);
    if (!h) return "<none>";
    const char *p = static_cast<const char *>(MemLock(h, 0));
    uint16_t n;
    std::memcpy(&n, p, 2);
    EXPECT_LE(n + 2u, MemGetSize(h));
    std::string text(p + 2, n);
    MemUnlock(h);
    MemFree(h);
    return text;
}

// Covers names ended by a blank, a brace and a bracket, lower-case kind letters, an unknown kind
// Q, a count of 7 over the limit of 5, a negative default and a last line without a line end.
// "\xC9" is a literal of its own because the c and a after it would be read as more hex digits.
const char kSample[] =
    "% a library\n"
    "%@F\n"
    "/Hatch {  %Hatching,2,Angle=45,Spacing=10\n"
    "  pop pop\n"
    "} bind def\n"
    "%@s\n"
    "/Dot{%Zebra,0\n"
    "dup mul exch dup mul add 1 exch sub } bind def\n"
    "%@f\n"
    "/Many[%\xC9" "cran,7,a=1,b=2,c=3,d=4,e=-5,f=6,g=7\n"
    "%@Q\n"
    "/Bub %Bubbles,1,Size=-12\n"
    "{ 1 } def";

// The accented name has the key "ECRAN", which puts it between "BUBBLES" and "HATCHING".
TEST(PsProcs, IndexOfALibrary) {
    Library lib;
    ASSERT_TRUE(lib.ok());
    lib.Write(kSample);
    // Sorted by folded display name; screens judged by the atom's first letter.
    EXPECT_EQ(DisplayNames(3), (std::vector<std::string>{"Bubbles", "\xC9" "cran", "Hatching", "Zebra"}));
    EXPECT_EQ(DisplayNames(PSPROC_KIND_SCREEN), (std::vector<std::string>{"Zebra"}));
    EXPECT_EQ(DisplayNames(PSPROC_KIND_FILL), (std::vector<std::string>{"Bubbles", "\xC9" "cran", "Hatching"}));

    uint16_t hatch = PsProcsFind("F/Hatch");
    ASSERT_NE(hatch, 0);
    EXPECT_EQ(PsProcsFind("f/hatch"), hatch);  // atoms ignore case
    EXPECT_EQ(PsProcsFind("S/Hatch"), 0);
    EXPECT_EQ(PsProcsFind("#12"), 0);
    EXPECT_NE(PsProcsFind("S/Dot"), 0);
    EXPECT_NE(PsProcsFind("F/Bub"), 0);      // any other kind letter indexes a fill
    // Among the fills, Bubbles is 0, the accented name 1 and Hatching 2; the screen Zebra is not
    // counted.
    EXPECT_EQ(PsProcsGetByIndex(PSPROC_KIND_FILL, 2), hatch);
    EXPECT_EQ(PsProcsGetByIndex(PSPROC_KIND_SCREEN, 0), PsProcsFind("S/Dot"));
    // The four entries have the numbers 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(PsProcsGetByIndex(3, 4), 0);
    EXPECT_EQ(PsProcsGetByIndex(3, -1), 0);

    char name[160];
    EXPECT_EQ(PsProcsGetName(hatch, name), 7);
    EXPECT_STREQ(name, "F/Hatch");
    EXPECT_EQ(PsProcsGetName(0, name), 0);

    struct Case {
        const char *atomName;
        int count;
        std::vector<int> defaults;
        std::vector<std::string> names;
    } cases[] = {
        {"F/Hatch", 2, {45, 10, 0, 0, 0}, {"Angle", "Spacing", "", "", ""}},
        {"S/Dot", 0, {0, 0, 0, 0, 0}, {"", "", "", "", ""}},
        {"F/Many", 5, {1, 2, 3, 4, -5}, {"a", "b", "c", "d", "e"}},
        {"F/Bub", 1, {-12, 0, 0, 0, 0}, {"Size", "", "", "", ""}},
    };
    for (const Case &c : cases) {
        // Filled with 9 and x beforehand, so zeros and empty names can only come from the call
        // itself.
        int16_t defaults[5] = {9, 9, 9, 9, 9};
        char names[5][PSPROC_NAME_ROOM];
        std::memset(names, 'x', sizeof names);
        EXPECT_EQ(PsProcsGetParams(PsProcsFind(c.atomName), defaults, names), c.count) << c.atomName;
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(defaults[i], c.defaults[i]) << c.atomName << i;
            EXPECT_EQ(names[i], c.names[i]) << c.atomName << i;
        }
    }
    EXPECT_EQ(PsProcsGetParams(0, nullptr, nullptr), 0);

    // Listed: every kind of the index; not an atom of the same kind the file lacks.
    for (const Case &c : cases) EXPECT_EQ(PsProcsIsListed(PsProcsFind(c.atomName)), 1) << c.atomName;
    // Puts a well-formed fill name into the atom table without a procedure in the file, which
    // shows that being listed depends on the index and not on the atom.
    const ATOM stranger = AddAtomA("F/Stranger");
    EXPECT_EQ(PsProcsIsListed(stranger), 0);
    DeleteAtom(stranger);
    EXPECT_EQ(PsProcsIsListed(0), 0);

    // Texts: the name line on, CR LF line ends, up to the next header or the file's end;
    // the character that ends the name is dropped.
    EXPECT_EQ(Body(hatch), "/Hatch{  %Hatching,2,Angle=45,Spacing=10\r\n  pop pop\r\n} bind def\r\n");
    EXPECT_EQ(Body(PsProcsFind("S/Dot")), "/Dot%Zebra,0\r\ndup mul exch dup mul add 1 exch sub } bind def\r\n");
    EXPECT_EQ(Body(PsProcsFind("F/Many")), "/Many%\xC9" "cran,7,a=1,b=2,c=3,d=4,e=-5,f=6,g=7\r\n");
    // "%@Q" is no header for the text reader, so /Bub has no text of its own.
    EXPECT_EQ(Body(PsProcsFind("F/Bub")), "<none>");
}

TEST(PsProcs, LastProcedureAndLongTexts) {
    Library lib;
    ASSERT_TRUE(lib.ok());
    // The file ends without a line end, so no CR LF may appear at the end of the text. The blank
    // after the name is the dropped character.
    lib.Write("%@F\n/Last { 1 } def");
    EXPECT_EQ(Body(PsProcsFind("F/Last")), "/Last{ 1 } def");
    // A text over 65535 bytes is refused rather than cut to its length modulo 65536.
    for (size_t lines : {6000u, 8000u}) {  // 11 bytes a line with CR LF
        std::string text = "%@F\n/Long {\n";
        // Seven characters and CR LF make 9 bytes in the text: 6000 lines give 54000, which fits,
        // and 8000 give 72000, which does not.
        for (size_t i = 0; i < lines; ++i) text += "1 1 add\n";
        lib.Write(text + "} def\n%@F\n/Next { } def\n");
        std::string body = Body(PsProcsFind("F/Long"));
        // 6 for "/Long{", 2 for its CR LF, then the lines, then 7 for "} def" with CR LF: 54015
        // bytes.
        if (lines == 6000) EXPECT_EQ(body.size(), 6u + 2 + lines * 9 + 7) << lines;
        else EXPECT_EQ(body, "<none>");
        // A refused text must not disturb the reading of the procedure after it.
        EXPECT_EQ(Body(PsProcsFind("F/Next")), "/Next{ } def\r\n");
    }
}

TEST(PsProcs, MissingFileAndHundredEntries) {
    Library lib;
    ASSERT_TRUE(lib.ok());
    DeleteFileA(lib.path().c_str());
    PsProcsTerm();
    PsProcsInit();
    // A missing file gives an empty index, not an error.
    EXPECT_TRUE(DisplayNames(3).empty());
    EXPECT_EQ(PsProcsGetByIndex(3, 0), 0);
    std::string text;
    // Counting from 1000 gives the names equal width, so text order is number order. The first 100
    // of the 120 in file order are kept, N1000 to N1099.
    for (int i = 0; i < 120; ++i) text += "%@F\n/P" + std::to_string(i) + " %N" + std::to_string(1000 + i) + ",0\n{}\n";
    lib.Write(text);
    std::vector<std::string> names = DisplayNames(3);
    ASSERT_EQ(names.size(), 100u);
    EXPECT_EQ(names.front(), "N1000");
    EXPECT_EQ(names.back(), "N1099");
}

TEST(PsProcs, SortKeyFoldsLatinLetters) {
    const struct {
        // 0xD7 and 0xF7 are the multiplication and division signs. They lie inside the letter
        // ranges but must stay as they are.
        const char *name, *key;
    } cases[] = {{"\xC0\xC6\xE0\xE6", "AAAA"}, {"\xC7\xE7", "CC"}, {"\xC8\xCB\xE8\xEB", "EEEE"},
                 {"\xCC\xEF", "II"},            {"\xD1\xF1", "NN"}, {"\xD2\xD8\xF2\xF8", "OOOO"},
                 {"\xD9\xFC", "UU"},            {"\xDF", "S"},      {"\xD7\xF7x", "\xD7\xF7X"}};
    for (const auto &c : cases) {
        char key[PSPROC_NAME_ROOM];
        PsProcsSortKey(c.name, key);
        EXPECT_STREQ(key, c.key) << c.name;
    }
}

// Mutated copies of the shipped library: every answer stays within its bounds.
TEST(PsProcs, MutatedLibraries) {
    Library lib;
    ASSERT_TRUE(lib.ok());
    const char *source = std::getenv("NORVA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string shipped = colourtest::ReadFile(std::string(source) + "\\print\\postscript\\data\\NVPSPROC.TXT");
    ASSERT_GT(shipped.size(), 500u);
    // A fixed seed repeats the same edits on every run, so a failing round can be reproduced by
    // its number.
    std::mt19937 random(7);
    // Mostly characters the parser gives a meaning to, so that edits hit headers, separators and
    // numbers often.
    const char alphabet[] = "%@sSfF/ \t\r\n{[(<,=0123456789-";
    const int rounds = testsupport::CampaignCases(150, 100000);
    for (int round = 0; round < rounds; ++round) {
        std::string text = shipped;
        int edits = 1 + static_cast<int>(random() % 12);
        for (int e = 0; e < edits; ++e) {
            size_t at = random() % text.size();
            switch (random() % 4) {
            case 0: text[at] = alphabet[random() % (sizeof alphabet - 1)]; break;
            case 1: text.erase(at, 1 + random() % 40); break;
            // Up to 300 equal characters, enough to exceed the 149 characters of a line read and
            // the 20 of a name field.
            case 2: text.insert(at, std::string(1 + random() % 300, alphabet[random() % (sizeof alphabet - 1)])); break;
            default: text[at] = static_cast<char>(random() & 0xFF); break;
            }
            // Keeps the size above zero for the remainder taken in the next edit.
            if (text.empty()) text = "%@";
        }
        lib.Write(text);
        for (int i = 0; i < PSPROC_MAX_ENTRIES; ++i) {
            uint16_t atom = PsProcsGetByIndex(3, i);
            if (!atom) break;
            char name[160];
            int n = PsProcsGetName(atom, name);
            ASSERT_GT(n, 0);
            ASSERT_LE(n, 150);
            // Name and atom must lead back to each other, even when damage has made two procedures
            // share a name.
            ASSERT_EQ(PsProcsFind(name), atom);
            int16_t defaults[5];
            char names[5][PSPROC_NAME_ROOM];
            int count = PsProcsGetParams(atom, defaults, names);
            ASSERT_LE(count, 5);
            for (int k = 0; k < 5; ++k) ASSERT_LT(std::strlen(names[k]), 21u);
            MemHandle h = PsProcsReadBody(atom);
            // No text is a valid answer here: the index takes any kind letter, while the text
            // reader takes only S and F.
            if (h) {
                uint16_t len;
                std::memcpy(&len, MemLock(h, 0), 2);
                ASSERT_LE(len + 2u, MemGetSize(h));
                MemUnlock(h);
                MemFree(h);
            }
        }
        EXPECT_HEAPS_SOUND("round " << round);
    }
}

// The shipped library: every procedure is indexed with its text.
TEST(PsProcs, ShippedLibrary) {
    Library lib;
    ASSERT_TRUE(lib.ok());
    const char *source = std::getenv("NORVA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    lib.Write(colourtest::ReadFile(std::string(source) + "\\print\\postscript\\data\\NVPSPROC.TXT"));
    // These counts describe the shipped file and have to change with it.
    EXPECT_EQ(DisplayNames(PSPROC_KIND_FILL).size(), 6u);
    EXPECT_EQ(DisplayNames(PSPROC_KIND_SCREEN).size(), 4u);
    uint16_t hatch = PsProcsFind("F/Hatch");
    char names[5][PSPROC_NAME_ROOM];
    int16_t defaults[5];
    ASSERT_EQ(PsProcsGetParams(hatch, defaults, names), 2);
    EXPECT_STREQ(names[0], "Linewidth");  // the index drops blanks
    // The loop ends at the first 0, which PsProcsGetByIndex returns past the last entry.
    for (int i = 0; uint16_t atom = PsProcsGetByIndex(3, i); ++i) EXPECT_NE(Body(atom), "<none>") << i;
}

}  // namespace
