// Linked into every test program; only a group's generated table (norva_test_group) turns
// it on.
#include "testsupport/testgroup.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {
namespace {

struct Group {
    std::string testwork;
    std::vector<GroupMember> members;
};

Group *g_group = nullptr;

std::string FileName(const char *path) {
    const std::string p = path ? path : "";
    const size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// A case whose file is no member, or a suite spread over two programs, would run in a
// folder it never ran in before: the run stops rather than guess.
[[noreturn]] void Stop(const std::string &why) {
    std::fprintf(stderr, "test group: %s\n", why.c_str());
    std::fflush(stderr);
    std::exit(2);
}

std::string ProgramOrStop(const testing::TestInfo &info) {
    const std::string program = GroupProgramOf(info);
    if (program.empty()) {
        Stop(std::string(info.test_suite_name()) + "." + info.name() + " comes from " + info.file() +
             ", which no program of the group lists");
    }
    return program;
}

void Enter(const std::string &program) {
    const std::string folder = g_group->testwork + "\\" + program;
    if (!SetCurrentDirectoryA(folder.c_str())) Stop("cannot enter the working folder " + folder);
}

class ProgramFolders : public testing::EmptyTestEventListener {
    void OnTestSuiteStart(const testing::TestSuite &suite) override {
        // The suite's own set-up runs before its first case: it needs the folder too.
        std::string program;
        for (int i = 0; i < suite.total_test_count(); ++i) {
            const std::string of = ProgramOrStop(*suite.GetTestInfo(i));
            if (!program.empty() && of != program) {
                Stop(std::string("suite ") + suite.name() + " has cases of both " + program + " and " + of);
            }
            program = of;
        }
        if (!program.empty()) Enter(program);
    }
    void OnTestStart(const testing::TestInfo &info) override { Enter(ProgramOrStop(info)); }
};

}  // namespace

void UseTestGroup(const GroupMember *members, int count) {
    static Group group;
    // The run gives the build folder; a program started by hand in its own working folder
    // finds its members' folders beside it.
    const char *binary = std::getenv("NORVA_BINARY_DIR");
    if (binary && *binary) {
        group.testwork = std::string(binary) + "\\testwork";
    } else {
        char here[MAX_PATH];
        const DWORD n = GetCurrentDirectoryA(MAX_PATH, here);
        if (n == 0 || n >= MAX_PATH) Stop("cannot read the working folder");
        group.testwork = std::string(here) + "\\..";
    }
    group.members.assign(members, members + count);
    g_group = &group;
    testing::UnitTest::GetInstance()->listeners().Append(new ProgramFolders);
}

std::string GroupProgramOf(const testing::TestInfo &info) {
    if (!g_group) return {};
    const std::string file = FileName(info.file());
    for (const GroupMember &m : g_group->members) {
        if (file == m.file) return m.program;
    }
    return {};
}

}  // namespace testsupport
