/*
 * Starts the running executable again on a filtered set of tests and hands back its exit code. The
 * child inherits the environment, so the variables are set in this process just before the start
 * and removed right after it, whether or not it succeeded.
 */
#include "testsupport/childrun.h"

namespace testsupport {

std::string SelfChildCommand(const std::string &filter) {
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    // The filter goes in unquoted, so it must hold no spaces.
    return std::string("\"") + exe + "\" --gtest_also_run_disabled_tests --gtest_filter=" + filter;
}

DWORD RunSelfChild(const std::string &filter, const EnvList &env, DWORD timeoutMs) {
    std::string command = SelfChildCommand(filter);

    // The handle must be inheritable for the child to use it as its standard streams.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = nul;
    PROCESS_INFORMATION pi = {};

    for (const auto &e : env) SetEnvironmentVariableA(e.first.c_str(), e.second.c_str());
    BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    for (const auto &e : env) SetEnvironmentVariableA(e.first.c_str(), nullptr);
    CloseHandle(nul);
    if (!started) return ~0u;

    DWORD waited = WaitForSingleObject(pi.hProcess, timeoutMs);
    // After a timeout the caller gets ~0u, not 0xDEAD.
    if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 0xDEAD);
    DWORD exitCode = ~0u;
    GetExitCodeProcess(pi.hProcess, &exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return waited == WAIT_OBJECT_0 ? exitCode : ~0u;
}

}  // namespace testsupport
