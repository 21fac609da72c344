// The library's entry: reads the PostScript file a drawing context's fill names, runs
// it and draws the result into that context. 0 means drawn.
#include <windows.h>

#include <cstdio>
#include <string>

#include "drawing/drawing.h"
#include "dlls/psimport/psudx.h"

namespace {

// The log line goes to the debugger and to vkxpsi60.log in the data directory.
void Log(const UdxPsImportRequest *request, const std::string &line) {
    OutputDebugStringA((line + "\n").c_str());
    if (!request->dataDir || !request->dataDir[0]) return;
    std::string path(request->dataDir, strnlen(request->dataDir, 259));
    if (path.back() != '\\' && path.back() != '/') path += '\\';
    path += "vkxpsi60.log";
    if (FILE *f = std::fopen(path.c_str(), "ab")) {
        std::fprintf(f, "%s\r\n", line.c_str());
        std::fclose(f);
    }
}

// The whole file, at most the interpreter's limit plus one byte (it refuses longer).
bool ReadAll(const char *name, size_t limit, std::string *text) {
    FILE *f = std::fopen(name, "rb");
    if (!f) return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        text->append(buffer, n);
        if (text->size() > limit) break;
    }
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace

extern "C" __declspec(dllexport) int WINAPI QVXImportPostScript(UdxPsImportRequest *request) {
    if (!request || !request->context || !request->fileName) return 1;
    try {
        PsLimits limits;
        std::string text;
        std::string name(request->fileName, strnlen(request->fileName, 259));
        if (!ReadAll(name.c_str(), limits.textBytes, &text)) {
            Log(request, "%%[ Error: ioerror; OffendingCommand: " + name + " ]%%");
            return 1;
        }
        PsUdxSink sink(request->context, request->pageWidth, request->pageHeight);
        PsOutcome outcome = PsRun(text.data(), text.size(), &sink, limits);
        if (!outcome.failed) return 0;
        Log(request, outcome.LogLine());
        return 1;
    } catch (...) {
        Log(request, "%%[ Error: VMerror; OffendingCommand: QVXImportPostScript ]%%");
        return 1;
    }
}
