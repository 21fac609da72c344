// What the text, font download and Type 1 tests share: a started font manager and block
// store, a PostScript job writing into a file of the working folder, and a document font
// list filled as the resource pre-pass would fill it.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/base.h"
#include "testsupport/fmtestenv.h"
#include "print/job/job.h"
#include "print/postscript/pslists.h"
#include "print/postscript/psstate.h"

namespace pstest {

inline std::string ReadFile(const std::string &path) {
    std::string text;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

inline void WriteFile(const std::string &path, const std::string &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline size_t Count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The font manager (with its configuration) and the block store for the whole program.
struct Env : ::testing::Environment {
    fmtest::Started *fonts = nullptr;
    void SetUp() override {
        fonts = new fmtest::Started();
        ASSERT_TRUE(fonts->ok());
        ASSERT_TRUE(BlkStoreInit());
    }
    void TearDown() override {
        BlkStoreTerm();
        delete fonts;
    }
};

// A job writing PostScript into a file of the working folder (stream output unless the
// test says otherwise), with the engine's state and an empty font list.
class Job {
public:
    explicit Job(const char *name = "capture.ps") : path_(fmtest::WorkFile(name)) {
        job = PrintJobRecordNew();
        job->flags = (job->flags & ~PRINT_OUTPUT_MASK) | PRINT_OUTPUT_PS_STREAM;
        job->engineState = static_cast<PsJobState *>(std::calloc(1, sizeof(PsJobState)));
        job->engineState->fontList = PsResListNewFonts();
        job->layoutKind = 1;
        job->rows = job->columns = 1;
        job->resolutionX = job->resolutionY = 300;
        ::DeleteFileA(path_.c_str());
        file_ = ::mmioOpenA(const_cast<char *>(path_.c_str()), nullptr, MMIO_CREATE | MMIO_WRITE);
        job->output = file_;
    }
    ~Job() {
        Close();
        Unlock();
        MemFree(job->engineState->fontList);
        PrintJobRecordFree(job);
    }
    void Add(int32_t face, int32_t size, uint32_t style, const char *codes, int plain = 1) {
        const PsFontKey key = {face, size, style};
        for (const char *c = codes; *c; ++c)
            ASSERT_TRUE(PsResListAddFont(job->engineState->fontList, &key, static_cast<uint8_t>(*c), plain, 0, nullptr));
    }
    void AddCode(int32_t face, int32_t size, uint32_t style, uint16_t code) {
        const PsFontKey key = {face, size, style};
        ASSERT_TRUE(PsResListAddFont(job->engineState->fontList, &key, code, 1, 0, nullptr));
    }
    PsFontList *Lock() {
        if (!job->engineState->fonts) job->engineState->fonts = static_cast<PsFontList *>(MemLock(job->engineState->fontList, 0));
        return job->engineState->fonts;
    }
    void Unlock() {
        if (job->engineState->fonts) MemUnlock(job->engineState->fontList);
        job->engineState->fonts = nullptr;
    }
    void Close() {
        if (file_) ::mmioClose(file_, 0);
        file_ = nullptr;
        job->output = nullptr;
    }
    std::string Text() {
        Close();
        return ReadFile(path_);
    }
    PrintJobRecord *job;

private:
    std::string path_;
    HMMIO file_ = nullptr;
};

}  // namespace pstest
