// The proofing library's rule requests as the proofreader makes them: list, text, set,
// check mode and reset, through the library's own entry point.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "text/textengine.h"

namespace {

// Keeps the proofing library loaded for as long as the object lives. A failed load or lookup
// leaves rule null, which the test must check before using Call or Rules, as neither checks it.
struct Library {
    HMODULE module = nullptr;
    PREntryProc rule = nullptr;
    Library() {
        const char *bin = std::getenv("NORVA_BINARY_DIR");
        // With NORVA_BINARY_DIR unset the path is ./bin/vkxtpr60.dll, relative to the working
        // folder.
        module = LoadLibraryA((std::string(bin ? bin : ".") + "/bin/vkxtpr60.dll").c_str());
        if (module) rule = reinterpret_cast<PREntryProc>(reinterpret_cast<void *>(GetProcAddress(module, "PRrule")));
    }
    ~Library() {
        if (module) FreeLibrary(module);
    }
    int32_t Call(PRRuleBlock *block, int32_t code, int32_t argument) const { return rule(block, code, argument); }
    /* (id, state) of every rule the library lists. */
    std::vector<std::pair<int, int>> Rules() const {
        PRRuleBlock b = {};
        b.listMarker = 255;
        EXPECT_EQ(PR_OK, Call(&b, PR_RULE_LIST, 1));
        std::vector<std::pair<int, int>> out;
        // Ids and states are copied out here because the entries are handed back by the release
        // call below.
        for (const PRRuleEntry *e = static_cast<const PRRuleEntry *>(b.answer); e; e = e->next) {
            EXPECT_NE(nullptr, e->text);
            out.push_back({e->id, e->state});
        }
        EXPECT_EQ(PR_OK, Call(&b, PR_RULE_RELEASE, 0));
        EXPECT_EQ(nullptr, b.answer);
        return out;
    }
};

}  // namespace

TEST(ProofRules, ListSetTextResetAndModes) {
    Library lib;
    ASSERT_NE(nullptr, lib.rule);
    PRRuleBlock b = {};
    // Start from a reset so that the states read next are the defaults, which the later comparison
    // relies on.
    EXPECT_EQ(PR_OK, lib.Call(&b, PR_RULE_RESET, 0));
    const auto defaults = lib.Rules();
    // Fatal on a mismatch, since entries 0 and 1 are indexed below.
    ASSERT_EQ(6u, defaults.size());
    for (size_t i = 1; i < defaults.size(); ++i) EXPECT_LT(defaults[i - 1].first, defaults[i].first) << "ids ascend";

    b = PRRuleBlock{};
    b.setRuleId = static_cast<uint8_t>(defaults[1].first);
    b.state = PR_RULE_FIRST_OFF | PR_RULE_SECOND_ON;
    EXPECT_EQ(PR_OK, lib.Call(&b, PR_RULE_SET, 1));
    EXPECT_EQ(PR_RULE_FIRST_OFF | PR_RULE_SECOND_ON, lib.Rules()[1].second);
    b = PRRuleBlock{};
    b.setRuleId = 99;
    EXPECT_EQ(PR_BAD_ARGUMENT, lib.Call(&b, PR_RULE_SET, 1)) << "an unknown rule is refused";

    b = PRRuleBlock{};
    b.textRuleId = static_cast<uint8_t>(defaults[0].first);
    b.listMarker = 255;
    // A marker pointer shows whether the call stored an answer; the fatal check stops strlen from
    // reading through it.
    b.answer = reinterpret_cast<void *>(0xdeadbeef);
    EXPECT_EQ(PR_OK, lib.Call(&b, PR_RULE_TEXT, 0));
    ASSERT_NE(reinterpret_cast<void *>(0xdeadbeef), b.answer);
    EXPECT_GT(std::strlen(static_cast<const char *>(b.answer)), 0u);

    // Undoes the state set on the second rule, so the whole list must equal the first one.
    EXPECT_EQ(PR_OK, lib.Call(&b, PR_RULE_RESET, 0));
    EXPECT_EQ(defaults, lib.Rules());

    // Each row depends on the one before: refused mode 6 must leave 5 in force.
    struct { int32_t mode, result, after; } modes[] = {{3, PR_OK, 3}, {5, PR_OK, 5}, {6, PR_BAD_ARGUMENT, 5}, {4, PR_OK, 4}};
    for (auto &m : modes) {
        b = PRRuleBlock{};
        EXPECT_EQ(m.result, lib.Call(&b, PR_RULE_SET_MODE, m.mode)) << m.mode;
        b = PRRuleBlock{};
        // Preset to a value no row expects, so a query that writes nothing fails the comparison.
        b.checkMode = 0xffff;
        EXPECT_EQ(PR_OK, lib.Call(&b, PR_RULE_QUERY_MODE, 0));
        EXPECT_EQ(m.after, b.checkMode) << m.mode;
    }
    EXPECT_EQ(PR_BAD_ARGUMENT, lib.rule(nullptr, PR_RULE_LIST, 1));
}
