// Stand-in printer set-up program. Command line: "<dir>Quirnel.Exe <device name>" (the
// device name may hold blanks: it is everything after the program's name and blank).
// It writes the profile for the device into the printing settings file "norvaprn.ini"
// beside it, in the section the resource library names (string 12933), and exits.
//   NORVA_SETUP_PROFILE  the digits to write (default "0000000"; empty: write none)
//   NORVA_SETUP_LOG      a file to which it appends its command line
//   NORVA_SETUP_MARK     a file to which it appends "%%SetupProgramRan"
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr UINT kProfileSection = 12933;

std::string Env(const char *name, bool *present = nullptr) {
    char value[1024];
    SetLastError(0);
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    if (present) *present = n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

void Append(const std::string &path, const std::string &line) {
    if (path.empty()) return;
    if (FILE *f = std::fopen(path.c_str(), "ab")) {
        std::fputs(line.c_str(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

/* Everything after "Quirnel.Exe " in the command line, whatever the directory holds. */
std::string DeviceName(const char *commandLine) {
    std::string line(commandLine);
    std::string lower(line);
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string name = "quirnel.exe ";
    const size_t at = lower.find(name);
    if (at == std::string::npos) return std::string();
    std::string device = line.substr(at + name.size());
    while (!device.empty() && device[0] == ' ') device.erase(0, 1);
    return device;
}

std::string ProgramDir() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    char *slash = std::strrchr(path, '\\');
    if (slash) slash[1] = '\0';
    return path;
}

/* The section's name from the resource library beside the program or in the build. */
std::string SectionName(const std::string &dir) {
    const std::string candidates[] = {dir + "davevev.dll", Env("NORVA_BINARY_DIR") + "\\bin\\davevev.dll"};
    for (const std::string &path : candidates) {
        HMODULE library = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (!library) continue;
        char text[256] = {};
        const int n = LoadStringA(library, kProfileSection, text, sizeof text);
        FreeLibrary(library);
        if (n > 0) return text;
    }
    return "PrinterProfiles";
}

}  // namespace

int main() {
    const char *commandLine = GetCommandLineA();
    Append(Env("NORVA_SETUP_LOG"), commandLine);
    const std::string device = DeviceName(commandLine);
    bool present = false;
    std::string profile = Env("NORVA_SETUP_PROFILE", &present);
    if (!present) profile = "0000000";
    // A little while passes before the profile exists, as with a person at the dialog:
    // a caller that does not wait finds none.
    Sleep(500);
    if (!device.empty() && !profile.empty()) {
        const std::string dir = ProgramDir();
        WritePrivateProfileStringA(SectionName(dir).c_str(), device.c_str(), profile.c_str(),
                                   (dir + "norvaprn.ini").c_str());
    }
    Append(Env("NORVA_SETUP_MARK"), "%%SetupProgramRan");
    return device.empty() ? 1 : 0;
}
