// Runs this test program again, in a child process, on the tests that a gtest filter
// selects. For paths that end the process (an assertion's Abort) or that need an
// environment the C runtime cannot express (an empty variable).
//
// A case that only a parent runs is named DISABLED_..., so a normal run neither runs nor
// skips it; the child's command line asks for disabled cases too.
#pragma once
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using EnvList = std::vector<std::pair<std::string, std::string>>;

// The command line that runs this program on the cases `filter` selects, disabled ones
// included.
std::string SelfChildCommand(const std::string &filter);

// Sets `env` for the child only (an empty value stays empty), runs it with its output
// thrown away and returns its exit code, or ~0u when it could not be run to its end.
DWORD RunSelfChild(const std::string &filter, const EnvList &env, DWORD timeoutMs = 60000);

}  // namespace testsupport
