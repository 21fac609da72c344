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

// The lines of a text file, without their line ends; none when it cannot be read.
std::vector<std::string> ReadLines(const std::string &path);

// A log of key=value lines.
struct KeyLog {
    std::vector<std::pair<std::string, std::string>> entries;

    static KeyLog Read(const std::string &path);
    // The first value of key, or "(missing)".
    std::string Get(const std::string &key) const;
    std::vector<std::string> All(const std::string &key) const;
    // The values of key between the entries phase=from and phase=to.
    std::vector<std::string> Between(const std::string &key, const std::string &from, const std::string &to) const;
};

}  // namespace testsupport
