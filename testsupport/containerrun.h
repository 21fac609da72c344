// Running another program of the build from a test (a container, a server) and reading
// the key=value log it leaves, one line per event in the order they happened.
#pragma once
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct RunResult {
    bool started = false;
    bool finished = false;
    DWORD exitCode = ~0u;
};

// Handles this thread's pending messages.
void PumpAll();

// The absolute form of a path (the path itself when it cannot be made).
std::string FullPath(const std::string &path);

// Runs a program to its end (or ends it after timeoutMs), handling this thread's
// messages meanwhile: the program may call back into this process (the clipboard).
RunResult RunProgram(const std::string &commandLine, DWORD timeoutMs);

// Ends every process of the session whose program file is named exe (no folder); answers
// how many there were. A server a killed container leaves hanging would otherwise take
// the next container's requests.
int EndProcessesNamed(const std::string &exe);

// The lines of a text file, without their line ends; none when it cannot be read.
std::vector<std::string> ReadLines(const std::string &path);

// The last n lines, one per line: what a failure message shows of a program that was
// ended, so that the step it hung in is on record.
std::string Tail(const std::vector<std::string> &lines, size_t n = 12);

// A log of key=value lines.
struct KeyLog {
    std::vector<std::pair<std::string, std::string>> entries;

    static KeyLog Read(const std::string &path);
    // The first value of key, or "(missing)".
    std::string Get(const std::string &key) const;
    std::vector<std::string> All(const std::string &key) const;
    // The values of key between the entries phase=from and phase=to.
    std::vector<std::string> Between(const std::string &key, const std::string &from,
                                     const std::string &to) const;
    // The last n entries as key=value lines.
    std::string Tail(size_t n = 12) const;
};

}  // namespace testsupport
