// Shared by the PostScript tests: a stream-mode job writing into a file of the working
// folder, and small builders of colours and fills.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "colourenv.h"
#include "printjob.h"
#include "psstate.h"

namespace pstest {

inline std::string WorkPath(const char *name) {
    char dir[MAX_PATH];
    ::GetCurrentDirectoryA(sizeof dir, dir);
    return std::string(dir) + "\\" + name;
}

// Owns a job record and the file it writes to. The file is closed before the record is freed or
// the text is read back, so both of these go through Close.
class Job {
public:
    explicit Job(const char *name = "capture.ps") : path_(WorkPath(name)) {
        job = PrintJobRecordNew();
        // Clears the old output bits before setting the stream mode; the other flags keep the
        // record's values.
        job->flags = (job->flags & ~PRINT_OUTPUT_MASK) | PRINT_OUTPUT_PS_STREAM;
        job->engineState = static_cast<PsJobState *>(std::calloc(1, sizeof(PsJobState)));
        ::DeleteFileA(path_.c_str());
        file_ = ::mmioOpenA(const_cast<char *>(path_.c_str()), nullptr, MMIO_CREATE | MMIO_WRITE);
        job->output = file_;
    }
    ~Job() {
        Close();
        PrintJobRecordFree(job);
    }
    Job(const Job &) = delete;
    Job &operator=(const Job &) = delete;
    // May run twice: the handle is nulled after closing, and the record's copy with it, so the
    // record does not keep a closed handle.
    void Close() {
        if (file_) ::mmioClose(file_, 0);
        file_ = nullptr;
        job->output = nullptr;
    }
    // Ends the capture, since the job has no output afterwards; ask for the text last.
    std::string Text() {
        Close();
        return colourtest::ReadFile(path_);
    }
    PrintJobRecord *job;

private:
    std::string path_;
    HMMIO file_ = nullptr;
};

// Counts without overlap, as the search resumes after each hit: "aaaa" holds "aa" twice. The
// searched text must not be empty.
inline size_t Count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

inline ClrColor Cmyk(int c, int m, int y, int k) {
    ClrColor colour = {};
    colour.model = CLR_CMYK_PERCENT;
    colour.paletteType = 5;
    colour.comp[0] = static_cast<uint8_t>(c);
    colour.comp[1] = static_cast<uint8_t>(m);
    colour.comp[2] = static_cast<uint8_t>(y);
    colour.comp[3] = static_cast<uint8_t>(k);
    return colour;
}

inline FillRecord Uniform(const ClrColor &colour) {
    FillRecord fill;
    // Zeroed as a whole, so members not set here hold no leftover bytes.
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_UNIFORM;
    fill.uniform.color = colour;
    return fill;
}

}  // namespace pstest
