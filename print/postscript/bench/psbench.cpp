// Speed of the PostScript path writer: 10^6 path points (1000 filled and outlined rings of
// 1000 points) through PsDrawPath into a PostScript stream. Prints the time and the size and
// writes the rings (points in PostScript points) for the Cairo side of run_psbench.sh.
//
//     psbench.exe OUT.ps RINGS.txt [rounds]
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "testsupport/benchorder.h"
#include "testsupport/colourenv.h"
#include "base/base.h"
#include "print/job/job.h"
#include "print/postscript/psdoc.h"
#include "print/postscript/pslists.h"
#include "print/postscript/pspath.h"
#include "print/postscript/psstate.h"
#include "print/postscript/pswriter.h"

// Times the writing of many closed curves as PostScript and keeps the fastest round. The rings,
// fill and pen are made once; each round then builds a fresh job, writes a complete one-page
// document with it and releases it. Afterwards the same rings go to a text file, so another
// renderer can draw the same shapes. With no rounds the timing is skipped but that file is still
// written.
int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: psbench OUT.ps RINGS.txt [rounds]\n");
        return 2;
    }
    // No rounds: the rings alone, for an anchor that runs first.
    const int rounds = testsupport::BenchInputsOnly() ? 0 : argc > 3 ? std::atoi(argv[3]) : 3;
    // A configuration of its own with the prolog in its data folder, and the resources.
    colourtest::ColourConfig config;
    // Without the variable the prolog is looked for below the current folder.
    const char *source = std::getenv("NORVA_SOURCE_DIR");
    const std::string prolog =
        colourtest::ReadFile(std::string(source ? source : ".") + "\\print\\postscript\\data\\NVPSPROL.PS");
    colourtest::WriteFile(config.data() + "\\NVPSPROL.PS", prolog.data(), prolog.size());
    constexpr int kRings = 1000, kPoints = 1000;
    constexpr int32_t kInch = 254000;
    std::vector<std::vector<POINT>> rings(kRings);
    for (int r = 0; r < kRings; ++r) {
        // Forty columns by 25 rows, centred near the origin. Ring 0 sits at -2.8 and -2.5 inches,
        // well inside the page rectangle set below.
        const double cx = (r % 40 - 20) * 0.14 * kInch, cy = (r / 40 - 12.5) * 0.2 * kInch;
        for (int i = 0; i < kPoints; ++i) {
            // Dividing by one less than the count brings the last point back to the first, apart
            // from rounding, so the outline closes.
            const double a = 2 * 3.14159265358979323846 * i / (kPoints - 1);
            // Seven lobes between 0.042 and 0.078 inches, turned a little further for each ring so
            // that their coordinates differ.
            const double radius = 0.06 * kInch * (1 + 0.3 * std::sin(7 * a + r));
            rings[r].push_back({static_cast<LONG>(cx + radius * std::cos(a)), static_cast<LONG>(cy + radius * std::sin(a))});
        }
    }
    // One set of node flags serves all rings, since they have the same number of points; the first
    // and last nodes differ from the rest.
    std::vector<uint8_t> nodes(kPoints, 0x40);
    nodes[0] = 0x08;
    nodes[kPoints - 1] = 0x48;
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_UNIFORM;
    fill.uniform.color.model = CLR_CMYK_PERCENT;
    fill.uniform.color.comp[0] = 60;
    OutlineRecord pen;
    std::memset(&pen, 0, sizeof pen);
    pen.flags = 2;
    pen.width = 500;
    pen.stretch = 100;
    pen.color.model = CLR_CMYK_PERCENT;
    pen.color.comp[3] = 100;

    double best = 1e30;
    long size = 0;
    for (int round = 0; round < rounds; ++round) {
        // A new record for each round, so no state left in the job carries over to the next.
        PrintJobRecord *job = static_cast<PrintJobRecord *>(std::calloc(1, sizeof(PrintJobRecord)));
        job->flags = PRINT_OUTPUT_PS_STREAM;
        job->maxPathPoints = 1500;
        job->fountainSteps = 128;
        job->flatness = 100;
        job->mitreAngle = 45000000;
        job->pageRect = {-4 * kInch, 5 * kInch, 4 * kInch, -5 * kInch};
        job->engineState = static_cast<PsJobState *>(std::calloc(1, sizeof(PsJobState)));
        job->engineState->colourList = PsResListNewColours();
        job->engineState->colours = static_cast<PsColourList *>(MemLock(job->engineState->colourList, 0));
        // The file opened and closed inside the timing, as Cairo's surface makes and
        // finishes its file inside its own.
        LARGE_INTEGER start, end, frequency;
        ::QueryPerformanceFrequency(&frequency);
        ::QueryPerformanceCounter(&start);
        HMMIO file = ::mmioOpenA(argv[1], nullptr, MMIO_CREATE | MMIO_WRITE);
        job->output = file;
        PsBeginDocument(job);
        PsPrintf(job, "%%%%Page: 1 1\r\n");
        for (const std::vector<POINT> &ring : rings) {
            // Starts from the first point rather than from zeros, which would stretch the bounds
            // of a ring away from the origin. This loop is part of the measured time.
            WorldRect bounds = {ring[0].x, ring[0].y, ring[0].x, ring[0].y};
            for (const POINT &p : ring) {
                bounds.left = std::min<int32_t>(bounds.left, p.x);
                bounds.right = std::max<int32_t>(bounds.right, p.x);
                bounds.bottom = std::min<int32_t>(bounds.bottom, p.y);
                bounds.top = std::max<int32_t>(bounds.top, p.y);
            }
            PsDrawPath(job, kPoints, ring.data(), nodes.data(), &fill, &pen, &bounds);
        }
        PsPrintf(job, "showpage\r\n");
        PsEndDocument(job);
        // Seeking to the end returns the file's length, which has to be read before the file is
        // closed.
        size = ::mmioSeek(file, 0, SEEK_END);
        ::mmioClose(file, 0);
        ::QueryPerformanceCounter(&end);
        best = std::min(best, static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart);
        // The list stays locked while the document is written, because the job state holds a
        // direct pointer into it.
        MemUnlock(job->engineState->colourList);
        MemFree(job->engineState->colourList);
        std::free(job->engineState);
        std::free(job);
    }
    if (FILE *out = std::fopen(argv[2], "w")) {
        const double k = PS_POINTS_PER_UNIT;
        for (const std::vector<POINT> &ring : rings) {
            std::fprintf(out, "ring");
            // Moves the origin to the page's lower left corner before scaling, so the middle of
            // the page becomes 288 360.
            for (const POINT &p : ring) std::fprintf(out, " %.5f %.5f", (p.x + 4 * kInch) * k, (p.y + 5 * kInch) * k);
            std::fprintf(out, "\n");
        }
        std::fclose(out);
    }
    std::printf("points=%d seconds=%.4f bytes=%ld\n", kRings * kPoints, best, size);
    return 0;
}
