// deskrun DESKTOP PROGRAM [ARGS...]: runs PROGRAM on the named desktop of the window
// station and answers its exit code. Tests that move the mouse, type or take the focus
// run this way, each on a desktop (and X display) of its own, so that several of them can
// run side by side: the foreground window, the focus, the key state and the pointer
// belong to a desktop. Processes the program starts inherit its desktop.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The command line after the first `skip` arguments, as the process received it.
const char *ArgsAfter(const char *line, int skip) {
    for (int i = 0; i < skip; ++i) {
        while (*line == ' ' || *line == '\t') ++line;
        bool quoted = false;
        while (*line && (quoted || (*line != ' ' && *line != '\t'))) {
            if (*line == '"') quoted = !quoted;
            ++line;
        }
    }
    while (*line == ' ' || *line == '\t') ++line;
    return line;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: deskrun DESKTOP PROGRAM [ARGS...]\n");
        return 2;
    }
    std::string command = ArgsAfter(GetCommandLineA(), 2);
    std::string desktop = argv[1];
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.lpDesktop = &desktop[0];
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "deskrun: could not start %s (error %lu)\n", command.c_str(), GetLastError());
        return 2;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}
