/*
 * Takes the filter manager's place by handing FltSetManager a table of its own procedures, and
 * puts the previous table back on destruction. The procedures are static, so they reach the live
 * object through current_, record what they were given in it, and answer from its starts and
 * chosen fields or from the BMP file a request names. With current_ null they answer 0 or do
 * nothing.
 */
#include "testsupport/fltfake.h"

#include <cstdio>
#include <cstring>

#include "graphics/bitmap/bitmap.h"
#include "drawing/helpers/drawhelpers.h"

namespace fltfake {

FakeFilterManager *FakeFilterManager::current_ = nullptr;

namespace {

const FltManagerProcs kProcs = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

std::vector<uint8_t> ReadFile(const char *path) {
    std::vector<uint8_t> bytes;
    if (FILE *f = std::fopen(path, "rb")) {
        // An int, so that EOF stays distinct from the byte 0xFF.
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}

}  // namespace

FakeFilterManager::FakeFilterManager() {
    static FltManagerProcs procs = kProcs;
    procs.initialize = Initialize;
    procs.importFile = Import;
    procs.closeFile = Close;
    procs.runFileDialog = Dialog;
    current_ = this;
    previous_ = FltSetManager(&procs);
}

FakeFilterManager::~FakeFilterManager() {
    FltSetManager(previous_);
    current_ = nullptr;
}

int FakeFilterManager::Initialize(const FltStartRecord *start) {
    if (current_ == nullptr) return 0;
    current_->startRecords.push_back(*start);
    // The copied record holds this text as a pointer, so the characters are kept apart from it, a
    // null as an empty string.
    current_->startApplications.emplace_back(start->application != nullptr ? start->application : "");
    current_->startSettings.emplace_back(start->settingsFile != nullptr ? start->settingsFile : "");
    return current_->starts;
}

int FakeFilterManager::Import(FltFileRequest *request) {
    if (current_ == nullptr) return 0;
    Seen seen;
    seen.flags = request->flags;
    seen.fileName = request->fileName != nullptr ? request->fileName : "";
    std::memcpy(seen.preview, request->preview, sizeof seen.preview);
    // Recorded before the file is read, so a failed import is listed too.
    current_->imports.push_back(seen);
    std::vector<uint8_t> bytes = ReadFile(seen.fileName.c_str());
    // A BMP file is its 14-byte file header and a packed DIB.
    if (bytes.size() <= 14 || bytes[0] != 'B' || bytes[1] != 'M') return 0;
    BmpImage *bitmap = BmpFromDIBSharedBytes(bytes.data() + 14, static_cast<uint32_t>(bytes.size() - 14));
    if (bitmap == nullptr) return 0;
    // The request gets a copy, as bitmap is destroyed and bytes is freed before the caller can use
    // the result.
    UdxImage *image = UdxCreateImageCopy(bitmap);
    BmpDestroy(bitmap);
    request->result = image;
    return image != nullptr ? 1 : 0;
}

void FakeFilterManager::Close(FltFileRequest *) {
    if (current_ != nullptr) ++current_->closes;
}

int FakeFilterManager::Dialog(FltFileRequest *request, HWND, FltDialogRecord *dialog) {
    if (current_ == nullptr) return 0;
    current_->dialogs.push_back(*dialog);
    current_->dialogRequestSizes.push_back(request->size);
    if (current_->chosen.empty()) return 0;
    const size_t n = current_->chosen.size() + 1;
    // The handle of GMEM_FIXED memory is its address, hence the cast; n counts the terminator, so
    // "a.bmp" takes 6 bytes.
    char *name = static_cast<char *>(GlobalAlloc(GMEM_FIXED, n));
    if (name == nullptr) return 0;
    std::memcpy(name, current_->chosen.c_str(), n);
    request->fileName = name;
    return 1;
}

}  // namespace fltfake
