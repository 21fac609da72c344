// Shared by the PostScript tests: a stream-mode job writing into a file of the working
// folder, and small builders of colours and fills.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/colourenv.h"
#include "print/job/job.h"
#include "graphics/colour/colour.h"
#include "print/postscript/postscript.h"

namespace pstest {

inline std::string WorkPath(const char *name) {
    char dir[MAX_PATH];
    ::GetCurrentDirectoryA(sizeof dir, dir);
    return std::string(dir) + "\\" + name;
}

class Job {
public:
    explicit Job(const char *name = "capture.ps") : path_(WorkPath(name)) {
        job = PrintJobRecordNew();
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
    void Close() {
        if (file_) ::mmioClose(file_, 0);
        file_ = nullptr;
        job->output = nullptr;
    }
    std::string Text() {
        Close();
        return colourtest::ReadFile(path_);
    }
    PrintJobRecord *job;

private:
    std::string path_;
    HMMIO file_ = nullptr;
};

inline size_t Count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

inline ClrColor Cmyk(int c, int m, int y, int k) { return ClrMakeCmykPercent(c, m, y, k); }

inline FillRecord Uniform(const ClrColor &colour) {
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_UNIFORM;
    fill.uniform.color = colour;
    return fill;
}

/* Stops are (colour, position in per cent); 64 steps. */
inline FillRecord Fountain(int kind, const std::vector<std::pair<ClrColor, int>> &stops, int blend = 0,
                           int angle = 0) {
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_FOUNTAIN;
    fill.fountain.kind = static_cast<uint16_t>(kind);
    fill.fountain.blend = static_cast<uint16_t>(blend);
    fill.fountain.angle = angle;
    fill.fountain.steps = 64;
    fill.fountain.stopCount = static_cast<uint16_t>(stops.size());
    for (size_t i = 0; i < stops.size(); ++i) {
        fill.fountain.stops[i].color = stops[i].first;
        fill.fountain.stops[i].position = static_cast<uint16_t>(stops[i].second);
    }
    return fill;
}

// ---- Separations: the plates of a page, as the job driver prints them ----

/* Copies the shipped prolog into the data folder of the test configuration. */
inline bool InstallProlog(const std::string &dataDir) {
    const char *source = std::getenv("NORVA_SOURCE_DIR");
    if (!source) return false;
    const std::string prolog = colourtest::ReadFile(std::string(source) + "\\print\\postscript\\data\\NVPSPROL.PS");
    if (prolog.empty()) return false;
    colourtest::WriteFile(dataDir + "\\NVPSPROL.PS", prolog.data(), prolog.size());
    return true;
}

/* Marks the first `inks` entries of the colour list printed (the process inks first). */
inline void PrintInks(PsColourList *list, int inks) {
    for (int32_t i = 0; i < list->count && i < inks; ++i) list->entries[i].flags |= PS_COLOUR_PRINTED;
}

/* One page once per printed ink of the job's colour list: the plate's start, draw(plate
   index), its end and showpage. Sets plateCount; returns the number of plates. */
template <typename Draw>
int WritePlates(PrintJobRecord *job, Draw draw) {
    PsJobState *state = job->engineState;
    int plates = 0;
    ClrColor colour;
    while (PsGetNthPlate(plates, state->colours, &colour)) ++plates;
    job->plateCount = plates;
    for (int n = 0; n < plates; ++n) {
        PsGetNthPlate(n, state->colours, &state->plateColour);
        PsBeginPlate(job);
        draw(n);
        PsEndPlate(job);
        PsPrintf(job, "showpage\r\n");
    }
    return plates;
}

}  // namespace pstest

// ---- A document as the job driver brackets it ----------------------------------------------

#include "drawing/drawing.h"

namespace pstest {

// Draws one page into a drawing context.
typedef void (*DrawPageProc)(UdxFront *context, int page, void *data);

// A stream document of `pages` pages: every page first through the resource pre-pass
// (type 14, when a driver is registered and `prePass` is set), which fills the inks,
// fonts and bounds; then PsBeginDocument, each page between its page comment and
// "showpage" through a type-15 context that is the job's output context, and
// PsEndDocument. 1 when every step succeeded. The lists are the job's afterwards.
inline int RunDocument(PrintJobRecord *job, int pages, DrawPageProc draw, void *data, bool prePass = true) {
    PsJobState *state = job->engineState;
    if (!state->colourList) state->colourList = PsResListNewColours();
    if (!state->fontList) state->fontList = PsResListNewFonts();
    if (!state->nameList) state->nameList = PsResListNewNames();
    PrintPageEntry bounds = {};
    WorldRectSetEmpty(&bounds.pageExtent);
    for (int page = 1; prePass && page <= pages; ++page) {
        UdxFront *measure = UdxCreate(UDX_DEV_RESOURCE, job);
        if (!measure) break;
        WorldRectSetEmpty(&job->printRect);
        draw(measure, page, data);
        UdxDestroy(measure);
        WorldRectUnion(&bounds.pageExtent, &job->printRect);
    }
    if (WorldRectIsEmpty(&bounds.pageExtent)) bounds.pageExtent = job->pageRect;
    job->printRect = bounds.pageExtent;
    state->currentPage = &bounds;
    state->colours = static_cast<PsColourList *>(MemLock(state->colourList, 0));
    state->fonts = static_cast<PsFontList *>(MemLock(state->fontList, 0));
    int ok = PsBeginDocument(job);
    for (int page = 1; ok && page <= pages; ++page) {
        PsPrintf(job, "%%%%Page: %d %d\r\n", page, page);
        UdxFront *context = UdxCreate(UDX_DEV_POSTSCRIPT, job);
        if (!context) {
            ok = 0;
            break;
        }
        job->outputContext = context;
        UdxBeginPage(context);
        draw(context, page, data);
        UdxEndPage(context);
        UdxDestroy(context);
        job->outputContext = nullptr;
        PsPrintf(job, "showpage\r\n");
    }
    if (!PsEndDocument(job)) ok = 0;
    MemUnlock(state->colourList);
    state->colours = nullptr;
    MemUnlock(state->fontList);
    state->fonts = nullptr;
    state->currentPage = nullptr;
    return ok;
}

}  // namespace pstest

// ---- An image handle as the PostScript driver hands it to the writer -----------------------

#include "drawing/drivers/postscript/psdriver.h"

namespace pstest {

// For the length of one call: PsDrawImage(job, WriterImage(handle), ...).
struct WriterImage {
    PsImage image;
    explicit WriterImage(UdxImage *handle) : image(PsWriterImage(handle)) {}
    operator const PsImage *() const { return &image; }
};

}  // namespace pstest
