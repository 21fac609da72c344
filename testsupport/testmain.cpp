// The main of every test program. Besides running the tests it makes the result plain to
// ctest and to the run's skip report:
// - the last line is "summary: P passed, F failed, S skipped", so a program that has to be
//   judged by its output (scripts/wine-run.sh) is judged by counts, not by a banner;
// - the exit code is 1 when a case failed, kSkipExitCode when none failed but one skipped
//   (ctest shows the program as skipped), else 0;
// - each skipped case is appended, with its reason, to
//   $NORVA_BINARY_DIR/test-skips/<program>.txt, which scripts/skip-report.py checks
//   against the allow-list of the tree.
#include <windows.h>

#include <cstdio>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/testgroup.h"

namespace {

// ctest's SKIP_RETURN_CODE for every test program (cmake/NorvaTesting.cmake).
constexpr int kSkipExitCode = 77;

std::string ProgramName() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string name(path);
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

// The message a GTEST_SKIP() carried, on one line.
std::string SkipReason(const testing::TestResult &result) {
    std::string reason;
    for (int i = 0; i < result.total_part_count(); ++i) {
        const testing::TestPartResult &part = result.GetTestPartResult(i);
        if (part.skipped() && part.message()) reason += part.message();
    }
    for (char &c : reason) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    return reason.empty() ? "(no reason given)" : reason;
}

void RecordSkips(const testing::UnitTest &unit) {
    const char *binary = std::getenv("NORVA_BINARY_DIR");
    if (!binary || !*binary) return;
    const std::string folder = std::string(binary) + "\\test-skips";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string program = ProgramName();
    // Appended: a program that runs itself again as a child adds to the same file.
    FILE *out = std::fopen((folder + "\\" + program + ".txt").c_str(), "a");
    if (!out) {
        std::fprintf(stderr, "could not record the skipped cases in %s\n", folder.c_str());
        return;
    }
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite &suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo &info = *suite.GetTestInfo(t);
            if (!info.should_run() || !info.result()->Skipped()) continue;
            // A grouped program's case is recorded under the program it came from.
            const std::string of = testsupport::GroupProgramOf(info);
            std::fprintf(out, "%s\t%s.%s\t%s\n", of.empty() ? program.c_str() : of.c_str(), suite.name(),
                         info.name(), SkipReason(*info.result()).c_str());
        }
    }
    std::fclose(out);
}

}  // namespace

int main(int argc, char **argv) {
    testing::InitGoogleMock(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
    const int skipped = unit.skipped_test_count();
    // A failure outside any case (in a test environment, say) counts as one.
    const int failures = failed != 0 && unit.failed_test_count() == 0 ? 1 : unit.failed_test_count();
    if (skipped > 0) RecordSkips(unit);
    std::printf("summary: %d passed, %d failed, %d skipped\n", unit.successful_test_count(), failures, skipped);
    std::fflush(stdout);
    if (failures > 0) return 1;
    return skipped > 0 ? kSkipExitCode : 0;
}
