// The proofing manager over the project's proofing library, loaded from the build's
// programs folder under Wine. The library logs its calls into a file; message boxes
// are recorded. Hyphenation answers are checked against the cases hyphen_ref.py made
// with pyphen on the same patterns.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/msgboxes.h"
#include "text/proofini.h"
#include "text/proofmgr.h"
#include "text/tests/prooftest.h"
#include "resources/resource.h"
#include "testsupport/testfiles.h"

namespace {

using prooftest::Codes;

// An expected message box, given by the id of its text. Name and directory are used only for
// IDS_PROOF_FILE_MISSING, whose text has places for them.
struct Box {
    UINT id;
    std::string name, directory; /* for the file message */
};

// The data folders are built once for the suite, and each test picks one with UseData. Settings,
// custom folder and call log start afresh for every test, so the log and the boxes can be compared
// exactly.
class ProofMgrTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        install_ = new prooftest::Installation("proofmgr");
        const std::string root = install_->root();
        const std::string data = prooftest::BinaryDir() + "\\proofdata";
        lexicon_ = data + "\\pamer16.dat";
        hyphenation_ = data + "\\hyphus16.dat";
        // DataFull gets both data files, DataNoLexicon only the hyphenation file and DataNoHyph
        // only the lexicon. NoPrograms stays empty, as a programs folder without the library.
        for (const char *dir : {"\\DataFull", "\\DataNoLexicon", "\\DataNoHyph", "\\NoPrograms"})
            testfiles::MakeDirs(root + dir);
        prooftest::CopyInto(lexicon_, root + "\\DataFull");
        prooftest::CopyInto(hyphenation_, root + "\\DataFull");
        prooftest::CopyInto(hyphenation_, root + "\\DataNoLexicon");
        prooftest::CopyInto(lexicon_, root + "\\DataNoHyph");
    }
    static void TearDownTestSuite() {
        delete install_;
        install_ = nullptr;
    }

    // The order matters: custom_ must be set before UseData passes it on, and the settings file is
    // deleted once the directories are in place.
    void SetUp() override {
        ASSERT_TRUE(install_->ready());
        ASSERT_NE(GetFileAttributesA(lexicon_.c_str()), INVALID_FILE_ATTRIBUTES) << "proofing data not built";
        custom_ = install_->root() + "\\Custom";
        // Sessions write files into this folder, so it is emptied to keep one test's dictionaries
        // out of the next.
        testfiles::RemoveTree(custom_);
        testfiles::MakeDirs(custom_);
        log_ = install_->root() + "\\calls.log";
        DeleteFileA(log_.c_str());
        SetEnvironmentVariableA("NORVA_PROOF_LOG", log_.c_str());
        UseData("DataFull");
        DeleteFileA(ProofIniPath());
    }
    // Removes the variable again, so tests that do not use this fixture leave no calls in the log.
    void TearDown() override { SetEnvironmentVariableA("NORVA_PROOF_LOG", nullptr); }

    // A folder with a colon is taken as a whole path, any other as a name below the installation's
    // root. With no programs folder given, the bin folder of the build is used, which holds the
    // library.
    void UseData(const std::string &folder, const std::string &programs = "") {
        data_ = folder.find(':') != std::string::npos ? folder : install_->root() + "\\" + folder;
        install_->SetDirectories({{"DataDir", data_},
                                  {"CustomDir", custom_},
                                  {"ProgramsDir", programs.empty() ? prooftest::BinaryDir() + "\\bin" : programs}});
    }
    // Reads the whole log anew at each call. A file that does not exist gives no lines, which is
    // how the tests see that the library was never called.
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        return lines;
    }
    // Builds the text a box should show. Each pass replaces the first "%s" still left, so the name
    // fills the first place and the directory the second.
    std::string Text(const Box &box) const {
        std::string text = install_->resources().String(box.id);
        if (box.id == IDS_PROOF_FILE_MISSING) {
            for (const std::string &arg : {box.name, box.directory}) {
                const size_t at = text.find("%s");
                if (at != std::string::npos) text.replace(at, 2, arg);
            }
        }
        return text;
    }
    // The boxes shown since `from`, by their texts (an error box adds the status).
    void ExpectBoxes(const testsupport::MessageBoxRecorder &boxes, size_t from, const std::vector<Box> &expected) {
        // The caller takes `from` as the number of boxes before the step under test. An empty
        // expected list then means that no new box may have appeared.
        ASSERT_EQ(boxes.boxes().size() - from, expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(boxes.boxes()[from + i].text, Text(expected[i]));
            EXPECT_EQ(boxes.boxes()[from + i].caption, install_->resources().String(IDS_PROOF_CAPTION));
        }
    }
    // The file message shows the data folder in upper case with a closing backslash.
    std::string DataDirUpper() const { return testfiles::AsciiUpper(data_) + "\\"; }

    static prooftest::Installation *install_;
    static std::string lexicon_, hyphenation_;
    std::string custom_, log_, data_;
    testsupport::MessageBoxRecorder boxes_;
};
prooftest::Installation *ProofMgrTest::install_ = nullptr;
std::string ProofMgrTest::lexicon_, ProofMgrTest::hyphenation_;

TEST_F(ProofMgrTest, SessionOpensAndClosesWithTheLibraryCallsInOrder) {
    {
        // The inner block destroys the manager before the settings are read back below.
        CProofMgr mgr;
        EXPECT_EQ(mgr.SetOptions(nullptr, 1), 0);
        ASSERT_EQ(mgr.OpenSession(), 1);
        EXPECT_TRUE(mgr.IsSessionOpen());
        EXPECT_TRUE(mgr.IsHyphenationOpen());
        EXPECT_TRUE(mgr.IsMainDatabaseOpen());
        EXPECT_EQ(mgr.CurrentLanguage(), 5);
        EXPECT_EQ(mgr.DialectIndex(), PROOF_DIALECT_DEFAULT);
        CString name;
        EXPECT_TRUE(mgr.LexiconLanguageNames().Lookup(5, name));
        EXPECT_EQ(std::string(name), install_->resources().String(IDS_PROOF_LANGUAGE_NAMES + 5));
        EXPECT_EQ(mgr.LexiconLanguageNames().GetCount(), 1);
        EXPECT_TRUE(mgr.DatabaseLanguageNames().Lookup(5, name));
        // The exact calls of an open, in order. An added, missing or swapped call fails here.
        EXPECT_EQ(Log(), (std::vector<std::string>{"PRapp 1 0 0", "PRdb 1 0 0", "PRdb 2 0 0", "PRdb 1 0 0",
                                                   "PRdb 4 256 0"}));
        // No enabled dictionary: the default one is listed disabled and the option is off.
        ASSERT_EQ(mgr.DictionaryNames().GetSize(), 1);
        EXPECT_EQ(std::string(mgr.DictionaryNames()[0]), install_->resources().String(IDS_PROOF_DEFAULT_DICT));
        EXPECT_EQ(mgr.DictionaryFlags()[0], 0);
        EXPECT_EQ(mgr.PersonalDictOption(), 0);
        // SetUp emptied the custom folder, so this file was made by opening the session.
        EXPECT_NE(GetFileAttributesA((custom_ + "\\USER5.PF").c_str()), INVALID_FILE_ATTRIBUTES);

        const std::vector<uint16_t> word = Codes("hyphenation");
        // 11 is the length of the word and 40 the limit, which is beyond its end and so rules out
        // no point.
        EXPECT_GT(mgr.CheckWord(word.data(), 11, 40), 0);
        EXPECT_EQ(mgr.CloseSession(), 0);
        EXPECT_FALSE(mgr.IsSessionOpen());
        EXPECT_FALSE(mgr.IsHyphenationOpen());
        const std::vector<std::string> log = Log();
        // Needed before the iterator arithmetic below, which would be undefined on a shorter log.
        ASSERT_GE(log.size(), 4u);
        // The word check comes first, followed by the three calls of the close, which ends with
        // the application call.
        EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
                  (std::vector<std::string>{"PRword 17 0 0", "PRdb 4 512 0", "PRdb 2 0 0", "PRapp 2 0 0"}));
        // With the session gone, a further close reports 3, the same answer as when none was ever
        // opened.
        EXPECT_EQ(mgr.CloseSession(), 3);
    }
    EXPECT_TRUE(boxes_.boxes().empty());
    EXPECT_EQ(ReadDictionaryEnabled(install_->resources().String(IDS_PROOF_DEFAULT_DICT).c_str()), 0);
    // Without a settings file this option reads as 1, so the 0 shows that the session stored its
    // change.
    EXPECT_EQ(ReadPersonalDictOption(), 0);
    EXPECT_EQ(ReadProofLanguage(), 5);
}

// Only the first open and the last close reach the library. The second open raises the count to 2,
// and the close that follows just lowers it, leaving the log at the same length.
TEST_F(ProofMgrTest, NestedOpensAreCountedNotStartedAgain) {
    CProofMgr mgr;
    mgr.SetOptions(nullptr, 1);
    ASSERT_EQ(mgr.OpenSession(), 1);
    const size_t calls = Log().size();
    EXPECT_EQ(mgr.OpenSession(), 1);
    EXPECT_EQ(mgr.SessionCount(), 2);
    EXPECT_EQ(Log().size(), calls);
    EXPECT_EQ(mgr.CloseSession(), 0);
    EXPECT_EQ(Log().size(), calls);
    EXPECT_EQ(mgr.CloseSession(), 0);
    EXPECT_EQ(Log().back(), "PRapp 2 0 0");
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(ProofMgrTest, CloseWithoutSessionCallsNothing) {
    CProofMgr mgr;
    EXPECT_EQ(mgr.CloseSession(), 3);
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(ProofMgrTest, EnabledPersonalDictionaryIsOpenedAndClosedSaving) {
    // The file and its enabled setting must both be there before the session opens. The dictionary
    // is known by its file name without the extension.
    testfiles::WriteText(custom_ + "\\MYWORDS.PD", "norva\r\n");
    WriteDictionaryEnabled("MYWORDS", 1);
    CProofMgr mgr;
    mgr.SetOptions(nullptr, 1);
    ASSERT_EQ(mgr.OpenSession(), 1);
    ASSERT_EQ(mgr.DictionaryNames().GetSize(), 1);
    EXPECT_EQ(std::string(mgr.DictionaryNames()[0]), "MYWORDS");
    EXPECT_EQ(mgr.DictionaryFlags()[0], 1);
    // An opened dictionary has an id other than zero, which goes with its flag of 1.
    EXPECT_NE(mgr.DictionaryIds()[0], 0);
    EXPECT_EQ(mgr.PersonalDictOption(), 1);
    EXPECT_EQ(Log().back(), "PRpd 1 3 0");
    EXPECT_EQ(mgr.CloseSession(), 0);
    const std::vector<std::string> log = Log();
    // Searched for anywhere in the log, since closing the session makes further calls after this
    // one.
    EXPECT_NE(std::find(log.begin(), log.end(), "PRpd 2 2 0"), log.end());
    EXPECT_EQ(ReadDictionaryEnabled("MYWORDS"), 1);
    EXPECT_TRUE(boxes_.boxes().empty());
}

// A failed start is shown once; until CloseSession the manager answers without
// trying again, so line breaking does not bring up a box per pass.
TEST_F(ProofMgrTest, FailedStartsAreShownOnceUntilTheSessionCloses) {
    // The library sits in the current folder, but it is loaded from the programs folder only.
    CopyFileA((prooftest::BinaryDir() + "\\bin\\vkxtpr60.dll").c_str(),
              (testfiles::CurrentDir() + "\\vkxtpr60.dll").c_str(), FALSE);
    // One way for a start to fail. A language of -1 leaves the setting absent, and an empty
    // programs folder means the usual one. closeResult is 0 when the library had been started and
    // needs ending, and 3 when it was never loaded.
    struct Case {
        const char *what;
        std::string data, programs;
        int language;
        std::vector<Box> boxes;
        int closeResult;
    } cases[] = {
        {"no lexicon", "DataNoLexicon", "", -1, {{IDS_PROOF_NO_LEXICON, "", ""}}, 0},
        {"language without lexicon", "DataFull", "", 6, {{IDS_PROOF_NO_MAIN_DB, "", ""}}, 0},
        {"library not in the programs folder", "DataFull", install_->root() + "\\NoPrograms", -1,
         {{IDS_PROOF_NO_LIBRARY, "", ""}}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UseData(c.data, c.programs);
        // Removes the language that the case before may have written, so a case with -1 starts
        // from the default.
        DeleteFileA(ProofIniPath());
        if (c.language >= 0) WriteProofLanguage(c.language);
        DeleteFileA(log_.c_str());
        const size_t before = boxes_.boxes().size();
        CProofMgr mgr;
        mgr.SetOptions(nullptr, 1);
        EXPECT_EQ(mgr.OpenSession(), 0);
        EXPECT_FALSE(mgr.IsSessionOpen());
        ExpectBoxes(boxes_, before, c.boxes);
        const std::vector<std::string> calls = Log();
        // Ties the log to the close result: no calls at all exactly where the library could not be
        // loaded.
        EXPECT_EQ(calls.empty(), c.closeResult == 3);
        // Line breaking again: no box, no call.
        const std::vector<uint16_t> word = Codes("information");
        // Further opens give 0 and word checks -1, the same answer as for a word without a point,
        // so the caller can go on unhyphenated. Neither the boxes nor the log may grow.
        for (int pass = 0; pass < 3; ++pass) {
            EXPECT_EQ(mgr.OpenSession(), 0);
            EXPECT_EQ(mgr.CheckWord(word.data(), 11, 40), -1);
        }
        EXPECT_EQ(boxes_.boxes().size(), before + c.boxes.size());
        EXPECT_EQ(Log(), calls);
        EXPECT_EQ(mgr.CloseSession(), c.closeResult);
        // back() must not be called on an empty log, which is the case when the library is
        // missing.
        if (!calls.empty()) {
            EXPECT_EQ(Log().back(), "PRapp 2 0 0");
        }
        // After the close the next need tries again.
        EXPECT_EQ(mgr.OpenSession(), 0);
        // The second attempt shows its boxes again: one box from the first open and one from this
        // make two beyond `before`.
        EXPECT_EQ(boxes_.boxes().size(), before + 2 * c.boxes.size());
        mgr.CloseSession();
    }
    // Takes the copy away again, so that no later test finds a library in the current folder.
    DeleteFileA((testfiles::CurrentDir() + "\\vkxtpr60.dll").c_str());
}

// Only the lexicon is required for a session. Without hyphenation data the open still returns 1,
// with one information box in which a pattern stands for the file name.
TEST_F(ProofMgrTest, MissingHyphenationFileIsNamedAndTheSessionStaysOpen) {
    UseData("DataNoHyph");
    CProofMgr mgr;
    mgr.SetOptions(nullptr, 1);
    EXPECT_EQ(mgr.OpenSession(), 1);
    EXPECT_TRUE(mgr.IsSessionOpen());
    EXPECT_FALSE(mgr.IsHyphenationOpen());
    ExpectBoxes(boxes_, 0, {{IDS_PROOF_FILE_MISSING, "H?????16.dat", DataDirUpper()}});
    EXPECT_EQ(boxes_.boxes()[0].style, UINT(MB_OK | MB_ICONINFORMATION));
    EXPECT_EQ(mgr.CloseSession(), 0);
    EXPECT_EQ(Log().back(), "PRapp 2 0 0");
}

// File records hold a whole directory path and lexicon names of 49: a deep data folder
// opens; a longer name is refused with the file message, never copied past the record.
TEST_F(ProofMgrTest, DeepDirectoriesOpenAndOverlongLexiconNamesAreRefused) {
    std::string deep = install_->root() + "\\" + std::string(140, 'd');
    // Pads the path to at least 200 characters whatever the length of the root. A path of 190 gets
    // a backslash and ten more letters, 201 in all.
    if (deep.size() < 200) deep += "\\" + std::string(200 - deep.size(), 'e');
    // The limit is 260 - 12 = 248, so the directory may have at most 246 characters and a data
    // file in it still fits in MAX_PATH.
    ASSERT_LT(deep.size() + 1, static_cast<size_t>(MAX_PATH) - std::strlen("\\pamer16.dat"));
    testfiles::MakeDirs(deep);
    prooftest::CopyInto(lexicon_, deep);
    prooftest::CopyInto(hyphenation_, deep);
    UseData(deep);
    {
        CProofMgr mgr;
        mgr.SetOptions(nullptr, 1);
        EXPECT_EQ(mgr.OpenSession(), 1) << deep.size() << " characters of directory";
        ExpectBoxes(boxes_, 0, {});
        mgr.CloseSession();
    }
    // 1 + 50 + 4 = 55 characters, more than the 49 a record holds.
    const std::string longName = "p" + std::string(50, 'x') + ".dat";
    CopyFileA(lexicon_.c_str(), (install_->root() + "\\DataFull\\" + longName).c_str(), FALSE);
    UseData("DataFull");
    const size_t before = boxes_.boxes().size();
    {
        CProofMgr mgr;
        mgr.SetOptions(nullptr, 1);
        // The session opens all the same, because the ordinary lexicon is in the folder too. Only
        // the file with the long name is refused and reported.
        EXPECT_EQ(mgr.OpenSession(), 1);
        ExpectBoxes(boxes_, before, {{IDS_PROOF_FILE_MISSING, longName, DataDirUpper()}});
        mgr.CloseSession();
    }
    // DataFull is shared by the whole suite, and the file would bring up its box in every later
    // test that uses it.
    DeleteFileA((install_->root() + "\\DataFull\\" + longName).c_str());
}

TEST_F(ProofMgrTest, CheckWordAgreesWithPyphenOnTheSamePatterns) {
    // Each word checked would add a line to the log, and this test goes through more than 20,000.
    SetEnvironmentVariableA("NORVA_PROOF_LOG", nullptr);
    std::ifstream in("hyphen_cases.txt");
    ASSERT_TRUE(in) << "hyphen_cases.txt missing: hyphen_ref.py runs first";
    CProofMgr mgr;
    mgr.SetOptions(nullptr, 1);
    ASSERT_EQ(mgr.OpenSession(), 1);
    ASSERT_TRUE(mgr.IsHyphenationOpen());
    std::string line;
    int cases = 0, wrong = 0, longWords = 0, beforeHyphen = 0;
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string word;
        int limit = 0, expected = 0;
        // The word is read up to the tab and the two numbers after it by extraction, so the fields
        // must stand in the order word, limit, expected.
        std::getline(fields, word, '\t');
        fields >> limit >> expected;
        const std::vector<uint16_t> codes = Codes(word);
        const int got = mgr.CheckWord(codes.data(), static_cast<int>(word.size()), limit);
        ++cases;
        if (word.size() > 32) ++longWords;
        // Counts words with a hyphen of their own for which no point is expected even at the wide
        // limit of 40.
        if (word.find('-') != std::string::npos && expected == -1 && limit == 40) ++beforeHyphen;
        // The count comes before the comparison with 20, so every wrong answer is counted but only
        // the first twenty are printed.
        if (got != expected && ++wrong <= 20) {
            ADD_FAILURE() << word << " limit " << limit << ": " << got << " not " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
    // These minimums keep a short or one-sided case file from passing unnoticed.
    EXPECT_GT(cases, 20000);
    EXPECT_GT(longWords, 1000);
    EXPECT_GT(beforeHyphen, 0);
    // Codes above 255 give their low byte; an empty word has no point.
    const uint16_t wide[] = {0x0168, 0x0179, 0x0170, 0x0168, 0x0165, 0x016E, 0x0161, 0x0174, 0x0169, 0x016F, 0x016E, 0};
    const std::vector<uint16_t> plain = Codes("hyphenation");
    // The low bytes of the wide codes spell the same word: 0x0168 gives 0x68, "h", and 0x0179
    // gives 0x79, "y". Both calls must therefore find the same point.
    EXPECT_EQ(mgr.CheckWord(wide, 11, 40), mgr.CheckWord(plain.data(), 11, 40));
    // The length given decides, not the terminator: the buffer still holds the whole word.
    EXPECT_EQ(mgr.CheckWord(plain.data(), 0, 40), -1);
    EXPECT_EQ(mgr.CloseSession(), 0);
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST(ProofLanguageTables, CodesDialectsAndTheirInverse) {
    const int codes[21] = {3, 1, 10, 11, 11, 16, 16, 16, 14, 5, 6, 6, 9, 13, 13, 12, 12, 2, 8, 7, 0};
    const int words[21] = {128, 128, 128, 128, 64, 128, 64, 32, 128, 128, 128, 64, 128, 128, 64, 128, 64, 128, 128, 128, 128};
    // Several languages share a code and are told apart by the dialect word. Code 16 belongs to 5,
    // 6 and 7, with the words 128, 64 and 32, so the way back needs both values.
    for (int i = 0; i <= 20; ++i) {
        EXPECT_EQ(ProofLanguageCode(i), codes[i]) << i;
        EXPECT_EQ(ProofDialectWord(i), words[i]) << i;
        EXPECT_EQ(ProofLanguageFromCode(codes[i], words[i]), i) << i;
    }
    // A word that fits no dialect falls back to the first language with that code: 16 with 0 gives
    // 5, and 3 with 64 gives 0. An unknown code gives 20.
    EXPECT_EQ(ProofLanguageFromCode(16, 0), 5);
    EXPECT_EQ(ProofLanguageFromCode(3, 64), 0);
    EXPECT_EQ(ProofLanguageFromCode(99, 128), 20);
    const int dialectCodes[7] = {16, 32, 128, 64, 128, 64, 128};
    for (int d = 0; d < 7; ++d) EXPECT_EQ(ProofDialectCode(d), dialectCodes[d]);
    struct Case {
        int language, word, index;
    } cases[] = {{9, 16, 0}, {9, 32, 1}, {9, 128, 2}, {9, 64, 3}, {9, 8, 6}, {17, 128, 4}, {17, 64, 5},
                 {17, 32, 6}, {18, 128, 2}, {18, 64, 3}, {5, 128, 6}, {20, 64, 6}};
    // The same word can lead to different indexes: 128 gives 2 for languages 9 and 18 but 4 for
    // 17. Index 6 is the answer where nothing fits, as for 9 with 8 or 17 with 32, and for
    // languages 5 and 20.
    for (const Case &c : cases) EXPECT_EQ(ProofDialectIndex(c.language, c.word), c.index);
}

TEST(ProofStatus, ResultCodesAndTheirTexts) {
    testfiles::ResourceLibrary resources;
    CProofMgr mgr;
    // The expected text is the texts of all the ids joined in order, a general one first and then
    // the detail chosen by status1. Result 4 can be accepted or refused depending on status1: 501
    // is accepted, 505 is not.
    struct Case {
        int32_t result, status1;
        int accepted;
        std::vector<UINT> texts;
    } cases[] = {
        {0, 0, 1, {}},
        {4, 501, 1, {IDS_PROOF_STATUS_WARNING, 23779}},
        {4, 505, 0, {IDS_PROOF_STATUS_WARNING, 23783}},
        {4, 507, 0, {IDS_PROOF_STATUS_WARNING, 23785}},
        {4, 508, 1, {IDS_PROOF_STATUS_WARNING, 23786}},
        {4, 999, 1, {IDS_PROOF_STATUS_WARNING, 23787}},
        {200, 0, 0, {IDS_PROOF_STATUS_200}},
        {210, 0, 0, {IDS_PROOF_STATUS_210}},
        {220, 111, 0, {IDS_PROOF_STATUS_220, 23834}},
        {220, 170, 0, {IDS_PROOF_STATUS_220, 23831}},
        {220, 109, 0, {IDS_PROOF_STATUS_220, IDS_PROOF_STATUS_UNKNOWN}},
        {230, -117, 0, {IDS_PROOF_STATUS_230, 23832}},
        {230, -125, 0, {IDS_PROOF_STATUS_230, 23811}},
        {230, -104, 0, {IDS_PROOF_STATUS_230, IDS_PROOF_STATUS_UNKNOWN}},
        {240, 0, 0, {}},
        {7, 0, 1, {IDS_PROOF_STATUS_UNKNOWN}},
    };
    // One manager serves all the cases, so each call has to replace the earlier text. Result 240
    // comes after a case with two texts and must leave none, though it is refused, while the
    // unlisted result 7 is accepted with the unknown text.
    for (const Case &c : cases) {
        EXPECT_EQ(mgr.CheckStatus(c.result, c.status1, 5, 6), c.accepted) << c.result << " " << c.status1;
        std::string text;
        for (UINT id : c.texts) text += resources.String(id);
        EXPECT_EQ(std::string(mgr.ErrorText()), text) << c.result << " " << c.status1;
    }
}

}  // namespace
