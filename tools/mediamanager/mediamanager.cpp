// Stand-in media manager. Command line: "<dir>Sorvelin.exe" "<folder>" (the open
// dialog's hand-over). It appends to the file NORVA_MEDIA_LOG names its command line,
// then one line per file of the folder, "name size", sorted by name, and exits: 0 when
// the folder could be listed, 1 when it could not or none was given.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Env(const char *name) {
    char value[1024];
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> lines = {GetCommandLineA()};
    int result = 1;
    if (argc == 2 && argv[1][0] != '\0') {
        std::string pattern(argv[1]);
        if (pattern.back() != '\\') pattern += '\\';
        pattern += "*";
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA(pattern.c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            std::vector<std::string> files;
            do {
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
                files.push_back(std::string(found.cFileName) + " " + std::to_string(found.nFileSizeLow));
            } while (FindNextFileA(find, &found));
            FindClose(find);
            std::sort(files.begin(), files.end());
            lines.insert(lines.end(), files.begin(), files.end());
            result = 0;
        }
    }
    const std::string log = Env("NORVA_MEDIA_LOG");
    if (!log.empty()) {
        if (FILE *f = std::fopen(log.c_str(), "ab")) {
            for (const std::string &line : lines) std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    }
    return result;
}
