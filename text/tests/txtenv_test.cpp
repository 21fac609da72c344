// Text environments: creation with and without the client's styles, the callback
// protocol's first question, Japanese mode and the decimal separator from [intl], and
// clean-up when any creation step fails.
#include <cstdlib>

#include "text/txtenv.h"
#include "testsupport/txttestenv.h"
#include "drawing/drawing.h"

namespace {

// Client is static throughout because a plain function pointer in the descriptor reaches Callback
// with no object to hold state. A test sets answer3000 before a creation and reads codes after it.
// Both outlive a test, so the fixture's SetUp resets them.
struct Client {
    static int answer3000;
    static std::vector<uint32_t> codes;
    static int Callback(void *window, uint32_t message, uint32_t code, int32_t *data) {
        EXPECT_EQ(window, nullptr);
        // Other messages are answered with 1 and left out of codes, so a comparison with codes
        // sees client messages alone.
        if (message != TEXT_CLIENT_MESSAGE) return 1;
        codes.push_back(code);
        if (code == TEXT_ASK_STYLE_MODE) {
            EXPECT_EQ(data, nullptr);
            return answer3000;
        }
        return 0;
    }
};
int Client::answer3000 = 0;
std::vector<uint32_t> Client::codes;

// Every call gives a fresh descriptor, which matters because creation can write the style table's
// address into it. A null table stands for a client that brings none.
TextClientDescriptor Descriptor(TextStyleTable *table = nullptr) {
    TextClientDescriptor d = {0, 4, 0, Client::Callback, 0x1234, table};
    return d;
}

// [intl] values changed by a test and put back afterwards.
class IntlValue {
public:
    explicit IntlValue(const char *key) : key_(key) {
        char value[64];
        // GetProfileStringA copies the default when the key is missing, so a leading \x01 marks an
        // absent key and keeps it apart from a real value.
        had_ = GetProfileStringA("intl", key, "\x01", value, sizeof value) && value[0] != '\x01';
        old_ = value;
    }
    // A null value makes WriteProfileStringA delete the key, so a key that was absent before the
    // test is absent again afterwards.
    ~IntlValue() { WriteProfileStringA("intl", key_, had_ ? old_.c_str() : nullptr); }
    void Set(const char *value) { WriteProfileStringA("intl", key_, value); }

private:
    const char *key_;
    bool had_;
    std::string old_;
};

// The members are initialised in order, so fm starts first and the counts are taken with the font
// manager already running. They are the baseline for the whole test and do not change, which lets
// ExpectAllReleased be called after each of several creations.
struct Env : ::testing::Test {
    fmtest::Started fm;
    int fillUses = FillOutlineUseCount();
    int udxUses = UdxUseCount();
    int fills = WFillHandle::LiveHandles();
    int outlines = WOutlineHandle::LiveHandles();
    int late = FillOutlineLateReleases();
    void SetUp() override {
        Client::answer3000 = 0;
        Client::codes.clear();
    }
    void ExpectAllReleased() {
        EXPECT_EQ(FillOutlineUseCount(), fillUses);
        EXPECT_EQ(UdxUseCount(), udxUses);
        EXPECT_EQ(WFillHandle::LiveHandles(), fills);
        EXPECT_EQ(WOutlineHandle::LiveHandles(), outlines);
        // The own style table's handles went before the fill library stopped.
        EXPECT_EQ(FillOutlineLateReleases(), late);
    }
};

TEST_F(Env, OwnStyleTableComesBackInTheDescriptor) {
    ASSERT_TRUE(fm.ok());
    TextClientDescriptor d = Descriptor();
    TextEnvironment *env = CreateTextEnvironment(&d);
    ASSERT_TRUE(env != nullptr);
    // Comparing whole vectors checks the number of questions as well as the code: a second client
    // message during creation would fail here.
    EXPECT_EQ(Client::codes, std::vector<uint32_t>{TEXT_ASK_STYLE_MODE});
    ASSERT_TRUE(d.styleTable != nullptr);
    EXPECT_EQ(env->styleTable, d.styleTable);
    EXPECT_EQ(env->descriptor.clientData, 0x1234);
    // Both style bits are masked and compared with one of them, which proves that the other is
    // clear.
    EXPECT_EQ(env->envFlags & (TEXT_ENV_OWNS_STYLES | TEXT_ENV_CLIENT_STYLES), static_cast<uint32_t>(TEXT_ENV_OWNS_STYLES));
    EXPECT_EQ(env->ownership & 1, 1u);
    EXPECT_TRUE(env->proofingManager != nullptr);
    EXPECT_TRUE(env->autoCorrect != nullptr);
    ASSERT_TRUE(env->layoutContext != nullptr);
    EXPECT_EQ(env->layoutContext->environment, env);
    EXPECT_EQ(env->layoutContext->batchCount, 0);
    EXPECT_EQ(GetFrameTextStyle(env->styleTable), 12);
    EXPECT_EQ(FindTextStyle(env->styleTable, 12)->font.size, TEXT_DEFAULT_SIZE);
    // A living environment holds one use of each library; ExpectAllReleased below checks that
    // destruction gives both back.
    EXPECT_EQ(FillOutlineUseCount(), fillUses + 1);
    EXPECT_EQ(UdxUseCount(), udxUses + 1);
    DestroyTextEnvironment(env);
    ExpectAllReleased();
}

TEST_F(Env, ClientManagedStylesGetNoTable) {
    ASSERT_TRUE(fm.ok());
    TextStyleTable own;
    ResetTextStyleTable(&own);
    // With the answer 1 the environment takes no table, whether or not the client brought one, and
    // the descriptor keeps the pointer it came with.
    for (TextStyleTable *brought : {static_cast<TextStyleTable *>(nullptr), &own}) {
        Client::answer3000 = 1;
        TextClientDescriptor d = Descriptor(brought);
        TextEnvironment *env = CreateTextEnvironment(&d);
        ASSERT_TRUE(env != nullptr);
        EXPECT_EQ(env->styleTable, nullptr);
        EXPECT_EQ(d.styleTable, brought);
        EXPECT_EQ(env->envFlags & (TEXT_ENV_OWNS_STYLES | TEXT_ENV_CLIENT_STYLES), static_cast<uint32_t>(TEXT_ENV_CLIENT_STYLES));
        DestroyTextEnvironment(env);
    }
    // A table the client brings is used and left to it.
    Client::answer3000 = 0;
    TextClientDescriptor d = Descriptor(&own);
    TextEnvironment *env = CreateTextEnvironment(&d);
    ASSERT_TRUE(env != nullptr);
    EXPECT_EQ(env->styleTable, &own);
    EXPECT_EQ(env->envFlags & TEXT_ENV_OWNS_STYLES, 0u);
    DestroyTextEnvironment(env);
    // The table still answers after the environment is gone, so destruction did not clear it.
    EXPECT_EQ(GetFrameTextStyle(&own), 12);
    ExpectAllReleased();
}

TEST_F(Env, EveryFailedStepLeaksNothing) {
    ASSERT_TRUE(fm.ok());
    for (int step = 1; step <= 8; step++) {
        if (step == 4 || step == 5) continue;  // no failure path
        TextClientDescriptor d = Descriptor();
        TextEnvFailStep(step);
        TextEnvironment *env = CreateTextEnvironment(&d);
        // The forced failure is switched off at once, so it cannot reach the creation after the
        // loop.
        TextEnvFailStep(0);
        EXPECT_EQ(env, nullptr) << step;
        // The table handed back at step 6 is gone again: the pointer is cleared.
        EXPECT_EQ(d.styleTable, nullptr) << step;
        ExpectAllReleased();
    }
    // And a creation after them works.
    TextClientDescriptor d = Descriptor();
    TextEnvironment *env = CreateTextEnvironment(&d);
    ASSERT_TRUE(env != nullptr);
    DestroyTextEnvironment(env);
    ExpectAllReleased();
}

TEST_F(Env, NoDefaultFaceGivesNoEnvironment) {
    ASSERT_TRUE(fm.ok());
    FMShutdown();  // the font manager has no default face now
    TextClientDescriptor d = Descriptor();
    EXPECT_EQ(CreateTextEnvironment(&d), nullptr);
    EXPECT_EQ(d.styleTable, nullptr);
    ExpectAllReleased();
    // Started again because the fixture, which began with a running font manager, is still to be
    // torn down.
    ASSERT_EQ(FMStartup(), 1);
}

TEST(Intl, DecimalSeparator) {
    IntlValue decimal("sDecimal");
    const struct {
        // Two bytes are joined with the first one high: 0x81 and 0x44 give 0x8144. This is not
        // limited to double-byte characters, since "ab" gives 0x6162, while a single byte such as
        // 0xe9 stands alone.
        const char *value;
        uint16_t code;
    } cases[] = {{",", 44}, {".", 46}, {"\x81\x44", 0x8144}, {"ab", 0x6162}, {"\xe9", 0xe9}};
    for (const auto &c : cases) {
        decimal.Set(c.value);
        EXPECT_EQ(TextDecimalSeparator(), c.code) << c.value;
        // The context is created inside the loop, after Set, because it carries the separator
        // found at its creation. It needs no environment for this.
        TextLayoutContext *context = CreateTextLayoutContext(nullptr);
        ASSERT_TRUE(context != nullptr);
        EXPECT_EQ(context->decimalSeparator, c.code);
        DestroyTextLayoutContext(context);
    }
}

TEST(Intl, JapaneseModeNeedsLanguageAndCountry) {
    IntlValue language("sLanguage"), country("iCountry");
    const struct {
        // The language is compared without regard to case but over its full length, so "jp" and
        // "jpnx" both fail. A null country deletes the key, which counts as not Japanese.
        const char *language, *country;
        int japanese;
    } cases[] = {{"JPN", "81", 1}, {"jpn", "81", 1}, {"Jpn", "81", 1}, {"jpn", "1", 0},
                 {"jpn", nullptr, 0}, {"enu", "81", 0}, {"jp", "81", 0}, {"jpnx", "81", 0}};
    for (const auto &c : cases) {
        language.Set(c.language);
        country.Set(c.country);
        EXPECT_EQ(TextJapaneseLocale(), c.japanese) << c.language << " " << (c.country ? c.country : "-");
    }
}

// Run once as it is and once in a process whose locale is Japanese (the expectation
// comes from the environment).
TEST(Intl, LocaleOfThisProcess) {
    const char *expect = std::getenv("NORVA_EXPECT_JAPANESE");
    // An unset variable, or one other than "1", means that Japanese mode is expected to be off.
    const bool japanese = expect && std::string(expect) == "1";
    char language[32] = {0};
    GetProfileStringA("intl", "sLanguage", "", language, sizeof language);
    const int country = GetProfileIntA("intl", "iCountry", -1);
    // The settings themselves are checked first, so a process started with the wrong locale shows
    // up here and not just as a wrong mode.
    if (japanese) {
        EXPECT_STREQ(language, "JPN");
        EXPECT_EQ(country, 81);
    }
    EXPECT_EQ(TextJapaneseLocale(), japanese ? 1 : 0) << language << " " << country;
    fmtest::Started fm;
    ASSERT_TRUE(fm.ok());
    TextClientDescriptor d = Descriptor();
    TextEnvironment *env = CreateTextEnvironment(&d);
    ASSERT_TRUE(env != nullptr);
    EXPECT_EQ(env->envFlags & TEXT_ENV_JAPANESE, japanese ? 1u : 0u);
    DestroyTextEnvironment(env);
}

}  // namespace
