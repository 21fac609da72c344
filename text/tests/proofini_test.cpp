// The proofing settings file: values written and read back here, and the files left
// in export\ for proofini_read.py, which reads them with Python's configparser.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "testsupport/msgboxes.h"
#include "text/proofini.h"
#include "text/tests/prooftest.h"
#include "resources/resource.h"
#include "testsupport/testfiles.h"

namespace {

// One installation serves the whole suite, while the settings file is deleted before each test.
// Every test therefore starts from the defaults and does not depend on the order in which tests
// run.
class ProofIniTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        install_ = new prooftest::Installation("proofini");
        install_->SetDirectories({});
    }
    static void TearDownTestSuite() {
        delete install_;
        install_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(install_->ready());
        DeleteFileA(ProofIniPath());
    }
    // The language names have consecutive string ids, so the language number is the offset from
    // the first.
    std::string Name(int language) { return install_->resources().String(IDS_PROOF_LANGUAGE_NAMES + language); }
    // Stores any text under the language key, including texts that WriteProofLanguage would not
    // produce from a language number. Section and key names come from the same resources as the
    // rest of the settings.
    void WriteLanguageText(const std::string &text) {
        WriteProofIniString(install_->resources().String(IDS_PROOF_INI_SECTION).c_str(),
                            install_->resources().String(IDS_PROOF_INI_LANGUAGE_KEY).c_str(), text.c_str());
    }

    // Static because it is created and deleted once for the suite, outside the life of a single
    // test object.
    static prooftest::Installation *install_;
    testsupport::MessageBoxRecorder boxes_;
};
prooftest::Installation *ProofIniTest::install_ = nullptr;

TEST_F(ProofIniTest, TheFileIsInTheConfigurationDirectory) {
    // Both sides are put in upper case, as Windows paths do not distinguish case.
    EXPECT_EQ(testfiles::AsciiUpper(std::string(ProofIniPath())),
              testfiles::AsciiUpper(install_->config() + "\\" +
                                    install_->resources().String(IDS_PROOF_INI_FILE_NAME)));
}

// Names that share their first two letters (the three English ones, say) come back
// as the language written, not as the first of them.
TEST_F(ProofIniTest, EveryLanguageReadsBackAsWritten) {
    const std::string exportDir = testfiles::CurrentDir() + "\\export";
    testfiles::MakeDirs(exportDir);
    for (int i = 0; i < PROOF_LANGUAGE_COUNT; ++i) {
        // Each round replaces the language stored before, and the copy is taken in between, so
        // every language leaves its own file. An earlier run's copies are overwritten.
        ASSERT_TRUE(WriteProofLanguage(i));
        EXPECT_EQ(ReadProofLanguage(), i) << Name(i);
        CopyFileA(ProofIniPath(), (exportDir + "\\language" + std::to_string(i) + ".ini").c_str(), FALSE);
    }
}

TEST_F(ProofIniTest, StoredTextsThatNameNoLanguageOrOnlyItsFirstLetters) {
    // Has to come before the first write, while the key is still absent. An absent key gives the
    // default, 5, but an empty text stored under it gives PROOF_LANGUAGE_NONE below.
    EXPECT_EQ(ReadProofLanguage(), 5) << "absent: the default name";
    struct Case {
        std::string text;
        int language;
    } cases[] = {
        {"Klingon", PROOF_LANGUAGE_NONE},
        {"", PROOF_LANGUAGE_NONE},
        {Name(6).c_str(), 6},
        {testfiles::AsciiUpper(Name(7)), 7},
        {testfiles::AsciiLower(Name(16)), 16},
        {"En", 5},
        {"english", 5},
        {Name(0).substr(0, 1), 0},
    };
    // A full name matches in any case. A shorter or inexact text is matched by its first letters,
    // so "En" and "english" both give 5 and a single letter can be enough for language 0.
    for (const Case &c : cases) {
        WriteLanguageText(c.text);
        EXPECT_EQ(ReadProofLanguage(), c.language) << "'" << c.text << "'";
    }
}

TEST_F(ProofIniTest, OptionsUserFileAndDictionaries) {
    // With no file yet, both options read as on and a dictionary never written reads as disabled.
    EXPECT_EQ(ReadProofOption(), 1);
    EXPECT_EQ(ReadPersonalDictOption(), 1);
    EXPECT_EQ(ReadDictionaryEnabled("MYWORDS"), 0);
    ASSERT_TRUE(WriteProofOption(0));
    // Any value but zero counts as on: the 7 written here is read back as 1.
    ASSERT_TRUE(WritePersonalDictOption(7));
    ASSERT_TRUE(WriteDictionaryEnabled("MYWORDS", 1));
    ASSERT_TRUE(WriteDictionaryEnabled("OTHER", 0));
    ASSERT_TRUE(WriteUserFileName("USER5"));
    ASSERT_TRUE(WriteProofLanguage(17));
    EXPECT_EQ(ReadProofOption(), 0);
    EXPECT_EQ(ReadPersonalDictOption(), 1);
    EXPECT_EQ(ReadDictionaryEnabled("MYWORDS"), 1);
    EXPECT_EQ(ReadDictionaryEnabled("OTHER"), 0);
    // A negative number has to keep its sign through the text form.
    ASSERT_TRUE(WriteProofSettingInt("Proofing", "Number", -42));
    EXPECT_EQ(ReadProofSettingInt("Proofing", "Number", 0), -42);
    CString text;
    ReadProofSettingString("Proofing", "Missing", "fallback", text);
    EXPECT_STREQ(text, "fallback");
    const std::string exportDir = testfiles::CurrentDir() + "\\export";
    testfiles::MakeDirs(exportDir);
    // Copied last, so the exported file holds all the values written above, among them the -42.
    CopyFileA(ProofIniPath(), (exportDir + "\\values.ini").c_str(), FALSE);
    EXPECT_TRUE(boxes_.boxes().empty());
}

}  // namespace
