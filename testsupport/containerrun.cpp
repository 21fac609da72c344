/*
 * Starts another program, keeps serving this thread's messages until it ends or its time runs out,
 * and reads the text log it left. RunProgram calls PumpAll between waits. ReadLines feeds
 * KeyLog::Read, which keeps the key=value lines in file order, repeated keys included, and the
 * other KeyLog methods scan those entries without changing them. EndProcessesNamed stands apart
 * and clears processes by program name.
 */
#include "testsupport/containerrun.h"

#include <tlhelp32.h>

#include <cstring>
#include <fstream>

namespace testsupport {

void PumpAll() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

std::string FullPath(const std::string &path) {
    char buf[MAX_PATH * 2] = "";
    // On success n is the length without the terminator; when buf is too small it is the size
    // needed, and path is answered instead.
    DWORD n = ::GetFullPathNameA(path.c_str(), sizeof(buf), buf, nullptr);
    return n > 0 && n < sizeof(buf) ? std::string(buf) : path;
}

RunResult RunProgram(const std::string &commandLine, DWORD timeoutMs) {
    RunResult result;
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return result;
    result.started = true;
    ::CloseHandle(pi.hThread);
    DWORD start = ::GetTickCount();
    for (;;) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= timeoutMs) break;
        DWORD r = ::MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) {
            result.finished = true;
            break;
        }
        // The queue is emptied whole, as the wait wakes for new input and not for messages already
        // seen and left there.
        PumpAll();
    }
    // A program ended here leaves exitCode at ~0u; the 99 is not copied into the result.
    if (result.finished)
        ::GetExitCodeProcess(pi.hProcess, &result.exitCode);
    else
        ::TerminateProcess(pi.hProcess, 99);
    ::CloseHandle(pi.hProcess);
    return result;
}

int EndProcessesNamed(const std::string &exe) {
    int ended = 0;
    HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32 pe = {};
    pe.dwSize = sizeof pe;
    for (BOOL ok = ::Process32First(snap, &pe); ok; ok = ::Process32Next(snap, &pe)) {
        const char *base = std::strrchr(pe.szExeFile, '\\');
        base = base != nullptr ? base + 1 : pe.szExeFile;
        if (::lstrcmpiA(base, exe.c_str()) != 0) continue;
        HANDLE h = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pe.th32ProcessID);
        if (h == nullptr) continue;
        // Termination may still be under way when the call returns, so the process gets up to 5
        // seconds to go; it counts even if they run out.
        if (::TerminateProcess(h, 99)) {
            ::WaitForSingleObject(h, 5000);
            ++ended;
        }
        ::CloseHandle(h);
    }
    ::CloseHandle(snap);
    return ended;
}

std::vector<std::string> ReadLines(const std::string &path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string Tail(const std::vector<std::string> &lines, size_t n) {
    std::string out;
    // Comparing first keeps the unsigned difference from wrapping: with n = 12, 30 lines start at
    // index 18 and 5 lines at 0.
    for (size_t i = lines.size() > n ? lines.size() - n : 0; i < lines.size(); ++i) out += lines[i] + "\n";
    return out.empty() ? "(empty)\n" : out;
}

KeyLog KeyLog::Read(const std::string &path) {
    KeyLog log;
    for (const std::string &line : ReadLines(path)) {
        // Split at the first '=', so a value may hold more: "file=a=b" gives "file" and "a=b".
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        log.entries.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return log;
}

std::string KeyLog::Get(const std::string &key) const {
    for (const auto &e : entries)
        if (e.first == key) return e.second;
    return "(missing)";
}

std::vector<std::string> KeyLog::All(const std::string &key) const {
    std::vector<std::string> values;
    for (const auto &e : entries)
        if (e.first == key) values.push_back(e.second);
    return values;
}

std::vector<std::string> KeyLog::Between(const std::string &key, const std::string &from,
                                         const std::string &to) const {
    std::vector<std::string> values;
    bool inside = false;
    // Other phases leave inside as it is, a later from opens the span again, and without a to it
    // runs to the end of the log.
    for (const auto &e : entries) {
        if (e.first == "phase") {
            if (e.second == from)
                inside = true;
            else if (e.second == to)
                inside = false;
            continue;
        }
        if (inside && e.first == key) values.push_back(e.second);
    }
    return values;
}

std::string KeyLog::Tail(size_t n) const {
    std::vector<std::string> lines;
    for (size_t i = entries.size() > n ? entries.size() - n : 0; i < entries.size(); ++i)
        lines.push_back(entries[i].first + "=" + entries[i].second);
    return testsupport::Tail(lines, n);
}

}  // namespace testsupport
