/*
 * Turns on a run log when an environment variable names a file, and otherwise leaves everything
 * off. AppSeamInstall must come first: it fills the path that the other functions test, so until
 * then steps go unwritten and AppSeamFails answers false. Once on, message boxes handed to the
 * hook become log lines answered with IDOK.
 */
#include "app/appseam.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/base.h"

namespace {

char g_logPath[MAX_PATH];

// Reopening and closing per line hands each one to the system at once, so it survives a later
// crash.
void AppendLine(const char *kind, const char *a, const char *b, UINT style, bool withStyle) {
    if (g_logPath[0] == '\0') return;
    FILE *f = std::fopen(g_logPath, "a");
    if (f == nullptr) return;
    if (withStyle)
        std::fprintf(f, "%s|%s|%s|0x%X\n", kind, a, b, style);
    else
        std::fprintf(f, "%s|%s\n", kind, a);
    std::fclose(f);
}

// One box is one line: line breaks of the text are written as \n.
std::string OneLine(const char *text) {
    // Null gives an empty line; "a\r\nb" gives a\nb, with a literal backslash.
    std::string line;
    for (; text != nullptr && *text != '\0'; ++text) {
        if (*text == '\n')
            line += "\\n";
        else if (*text != '\r')
            line += *text;
    }
    return line;
}

int RecordBox(HWND, const char *text, const char *caption, UINT style) {
    AppendLine("box", OneLine(caption).c_str(), OneLine(text).c_str(), style, true);
    return IDOK;
}

}  // namespace

void AppSeamInstall() {
    DWORD n = GetEnvironmentVariableA(NORVAMAP_LOG_ENV, g_logPath, sizeof g_logPath);
    // A value that doesn't fit returns the size needed, leaving the buffer undefined, hence the
    // reset.
    if (n == 0 || n >= sizeof g_logPath) {
        g_logPath[0] = '\0';
        return;
    }
    UiSetMessageBoxHook(RecordBox);
    char pid[16];
    std::snprintf(pid, sizeof pid, "%lu", static_cast<unsigned long>(GetCurrentProcessId()));
    AppendLine("pid", pid, "", 0, false);

    char machineKey[MAX_PATH];
    n = GetEnvironmentVariableA(NORVAMAP_MACHINE_KEY_ENV, machineKey, sizeof machineKey);
    if (n == 0 || n >= sizeof machineKey) return;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, machineKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    // The configuration keeps what it located for the run; quietly, so that a missing
    // one is reported where the run would report it.
    if (RegOverridePredefKey(HKEY_LOCAL_MACHINE, key) == ERROR_SUCCESS) {
        CfgInit(0);
        // The override redirects HKEY_LOCAL_MACHINE for the whole process, so it is lifted
        // straight after CfgInit.
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    }
    RegCloseKey(key);
}

void AppSeamStep(const char *name) { AppendLine("step", name, "", 0, false); }

bool AppSeamFails(const char *name) {
    if (g_logPath[0] == '\0' || name == nullptr) return false;
    char fail[64];
    DWORD n = GetEnvironmentVariableA(NORVAMAP_FAIL_ENV, fail, sizeof fail);
    return n > 0 && n < sizeof fail && std::strcmp(fail, name) == 0;
}
