// A filter manager for tests: imports 24-bit and indexed BMP files as image handles,
// answers the file dialog with a scripted path, and keeps what it was given.
#pragma once

#include <string>
#include <vector>

#include "filters/filters.h"
#include "fills/fills.h"

namespace fltfake {

struct Seen {
    uint32_t flags = 0;
    std::string fileName;
    int32_t preview[4] = {};
};

class FakeFilterManager {
public:
    FakeFilterManager();
    ~FakeFilterManager();
    FakeFilterManager(const FakeFilterManager &) = delete;
    FakeFilterManager &operator=(const FakeFilterManager &) = delete;

    // The file dialog's answer; empty: the user cancels.
    std::string chosen;
    // FltInitialize's answer.
    int starts = 1;

    // What the calls were given.
    std::vector<FltStartRecord> startRecords;
    std::vector<std::string> startApplications, startSettings;
    std::vector<Seen> imports;
    std::vector<FltDialogRecord> dialogs;
    std::vector<uint32_t> dialogRequestSizes;
    int closes = 0;

private:
    static FakeFilterManager *current_;
    const FltManagerProcs *previous_;
    static int Initialize(const FltStartRecord *start);
    static int Import(FltFileRequest *request);
    static void Close(FltFileRequest *request);
    static int Dialog(FltFileRequest *request, HWND parent, FltDialogRecord *dialog);
};

}  // namespace fltfake
