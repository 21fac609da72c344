/*
 * Places Encapsulated PostScript files in the print output, including those that carry separate
 * colour plates. PsDrawPlacedImage is the way in: PsReadDcsPlates looks for plates and gives their
 * kind, a number that later decides which key is searched for and how the text after it is read. A
 * file without plates goes to PsPlaceEps, which scales its bounding box to the wanted size and
 * copies its bytes. With plates, a separation job finds the plate of the current ink and places
 * that through PsPlaceEps too, while other output draws the image instead.
 */
#include "print/postscript/pseps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "print/job/job.h"
#include "print/postscript/pscolsep.h"
#include "print/postscript/psimage.h"
#include "print/postscript/pspath.h"
#include "print/postscript/pswriter.h"
#include "resources/resource.h"
#include "base/base.h"

namespace {

constexpr int kCopyBlock = 32768;

/* The first place of what in the bytes, or -1 (the bytes may hold zeros). */
long Find(const char *bytes, long count, const char *what, long from = 0) {
    const long n = static_cast<long>(std::strlen(what));
    // A text longer than the remaining bytes, or a start past the end, skips the loop and gives
    // -1.
    for (long i = from; i + n <= count; ++i)
        if (std::memcmp(bytes + i, what, static_cast<size_t>(n)) == 0) return i;
    return -1;
}

long FindLast(const char *bytes, long count, const char *what) {
    long found = -1;
    // Each search starts one byte after the last hit, so the final hit is the one that stays.
    for (long at = Find(bytes, count, what); at >= 0; at = Find(bytes, count, what, at + 1)) found = at;
    return found;
}

bool Separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/* Four decimal values after the comment's ":", separated by blanks, tabs and line ends;
   a missing one is 0. *atend is set when the first value is "(atend)". */
void ReadBoxValues(const char *bytes, long count, long at, int32_t values[4], bool *atend) {
    values[0] = values[1] = values[2] = values[3] = 0;
    *atend = false;
    long i = at + 14;  // past "%%BoundingBox:"
    while (i < count && bytes[i] != ':' && !Separator(bytes[i])) ++i;
    if (i < count && bytes[i] == ':') ++i;
    for (int v = 0; v < 4; ++v) {
        while (i < count && Separator(bytes[i])) ++i;
        char token[24] = {};
        int n = 0;
        while (i < count && !Separator(bytes[i])) {
            // Characters past the 23rd are skipped but still consumed, so an overlong value does
            // not spill into the next. The zeroed array keeps the token terminated.
            if (n < 23) token[n++] = bytes[i];
            ++i;
        }
        // Only the first value is checked; the other three stay 0 for the caller to ignore.
        if (v == 0 && std::strstr(token, "(atend)")) {
            *atend = true;
            return;
        }
        // strtol stops at a decimal point, so "10.7" gives 10, and an empty token gives 0.
        values[v] = static_cast<int32_t>(std::strtol(token, nullptr, 10));
    }
}

/* The first bytes of a block entry. */
long ReadHead(BlockId id, char *buffer, long size) {
    HMMIO file = BlkOpen(id, 0);
    // Callers treat -1 and an empty file alike, as a file without plates.
    if (!file) return -1;
    const long got = BlkRead(file, buffer, size);
    BlkClose(file);
    return got;
}

}  // namespace

void PsCutAtLineEnd(char *text) {
    // The second search sees the text already cut at the CR, so whichever character comes first
    // ends it.
    if (char *cr = std::strchr(text, '\r')) *cr = 0;
    if (char *lf = std::strchr(text, '\n')) *lf = 0;
}

// Returns 1 with the caller's values kept, apart from the ordering of the sides, when the file has
// no such comment. The caller must therefore fill the rectangle beforehand.
int PsReadEpsBoundingBox(HMMIO file, WorldRect *rect) {
    if (!file || BlkSeek(file, 0, SEEK_SET) < 0) return 0;
    std::vector<char> buffer(PS_EPS_SCAN_BYTES + 1);
    long got = BlkRead(file, buffer.data(), PS_EPS_SCAN_BYTES);
    if (got < 0) got = 0;
    const long at = got > 0 ? Find(buffer.data(), got, "%%BoundingBox") : -1;
    if (at >= 0) {
        int32_t v[4];
        bool atend;
        ReadBoxValues(buffer.data(), got, at, v, &atend);
        if (atend) {
            // The trailer's comment in the last block; in a file shorter than the block the
            // header's own comes first, so the last one counts.
            const LONG size = BlkSeek(file, 0, SEEK_END);
            if (size < 0) return 0;
            const LONG from = size > PS_EPS_SCAN_BYTES ? size - PS_EPS_SCAN_BYTES : 0;
            if (BlkSeek(file, from, SEEK_SET) < 0) return 0;
            got = BlkRead(file, buffer.data(), PS_EPS_SCAN_BYTES);
            if (got <= 0) return 0;
            const long last = FindLast(buffer.data(), got, "%%BoundingBox");
            if (last < 0) return 0;
            ReadBoxValues(buffer.data(), got, last, v, &atend);
            // The last comment defers the box as well, so the file gives no values at all.
            if (atend) return 0;
        }
        *rect = {v[0], v[3], v[2], v[1]};
    }
    // Puts crossed sides in order, so that the width and height PsPlaceEps takes from the box are
    // not negative.
    if (rect->top < rect->bottom) std::swap(rect->top, rect->bottom);
    if (rect->right < rect->left) std::swap(rect->right, rect->left);
    // PsCopyEpsBody reads from the current position, so the stream goes back to its first byte
    // after the scan.
    BlkSeek(file, 0, SEEK_SET);
    return 1;
}

int PsCopyEpsBody(PrintJobRecord *job, HMMIO file, LONG size) {
    std::vector<char> block(kCopyBlock);
    const bool passThrough = (job->flags & PRINT_OUTPUT_MASK) == PRINT_OUTPUT_PS_PRINTER;
    // Progress is reported about every fiftieth of the file: 2000 bytes for a size of 100000.
    // Sizes below 50 give a step of 1, since a step of 0 would keep the loop that advances `next`
    // from ending.
    const LONG step = size / 50 > 0 ? size / 50 : 1;
    LONG written = 0, next = step;
    for (;;) {
        const LONG got = BlkRead(file, block.data(), kCopyBlock);
        if (got < 0) return 0;
        if (got == 0) break;
        // Runs between the dropped control bytes go out whole.
        LONG run = 0;
        // The index goes one past the data so that the last run is written too; the i < got test
        // keeps that extra turn from reading the block.
        for (LONG i = 0; i <= got; ++i) {
            if (i < got && block[i] != 4 && block[i] != 26) continue;
            if (i > run && !PsWriteBytes(job, block.data() + run, i - run)) return 0;
            written += i - run;
            run = i + 1;
            // A run that crosses several steps gives one report. With a step of 2000 a first run
            // of 32768 bytes reports once and moves `next` to 34000.
            if (passThrough && written >= next) {
                PrintRunProgress(job);  // the copy goes on whatever it answers
                while (next <= written) next += step;
            }
        }
    }
    // The job can have failed without a write returning 0, for instance by the progress call, so
    // its flag has the last word.
    return job->failed ? 0 : 1;
}

int PsPlaceEps(PrintJobRecord *job, BlockId file, int32_t width, int32_t height, const WorldRect *,
               const AffineMatrix *matrix, const FillRecord *fill, const OutlineRecord *outline,
               const char *linkName) {
    const LONG size = BlkGetSize(file);
    WorldRect box = {0, 0, 0, 0};
    HMMIO stream = BlkOpen(file, 0);
    if (!stream) return 0;
    // The result is not needed: a file without a box comment leaves the zero box, which the scale
    // below allows for.
    PsReadEpsBoundingBox(stream, &box);
    PsPrintf(job, "@rax ");
    PsPrintf(job, "@BeginEPS\r\n");
    PsPrintf(job, "%.5f %.5f Tl\r\n", job->pageRect.right * PS_POINTS_PER_UNIT, job->pageRect.top * PS_POINTS_PER_UNIT);
    PsWriteMatrix(job, matrix, 1);
    // Takes the matrix just written as its operand. It precedes the scale and translate, so the
    // file's points are shifted first, then scaled, then transformed by the matrix.
    PsPrintf(job, "concat\r\n");
    PsWriteFill(job, fill);
    PsWriteOutline(job, outline);
    // A box without width or height has no scale: the file is placed at its own size.
    const double bw = double(box.right) - box.left, bh = double(box.bottom) - box.top;
    const double sx = bw != 0 ? width / bw : 1.0, sy = bh != 0 ? height / bh : 1.0;
    // A box from 10 20 to 110 220 placed at 300 by 400 gives "3.00000 2.00000 scale -10 -20
    // translate", which brings the box's lower left corner to the origin.
    PsPrintf(job, "%.5f %.5f scale %d %d translate\r\n", sx, sy, static_cast<int>(-box.left),
             static_cast<int>(-box.bottom));
    PsPrintf(job, "%s ", LoadStr(IDS_PS_EPS_BEGIN));
    // The name goes through "%s", so a percent sign in it is not taken as a format.
    if (linkName && linkName[0]) PsPrintf(job, "%s", linkName);
    PsPrintf(job, "\r\n");
    const int result = PsCopyEpsBody(job, stream, size > 0 ? size : 0);
    // The file may not end in a line end, so one comes first. The closing lines are written even
    // after a failed copy, which keeps the begin and end lines paired.
    PsPrintf(job, "\r\n%s\r\n", LoadStr(IDS_PS_EPS_END));
    PsPrintf(job, "@EndEPS\r\n");
    BlkClose(stream);
    return result;
}

int PsReadDcsPlates(BlockId file, int *kind) {
    *kind = 0;
    // With the setting at 0 plates are not looked for, and every file is placed as a plain one.
    if (!PrintGetSettingInt(IDS_PRINT_KEY_EPS_PREVIEW, 1)) return 0;
    std::vector<char> head(PS_DCS_SCAN_BYTES);
    const long got = ReadHead(file, head.data(), PS_DCS_SCAN_BYTES);
    if (got <= 0) return 0;
    static const char *const process[] = {"%%CyanPlate:", "%%MagentaPlate:", "%%YellowPlate:", "%%BlackPlate:"};
    // One process plate comment anywhere in the scanned bytes is enough for kind 1, ahead of any
    // plate file comment.
    for (const char *key : process)
        if (Find(head.data(), got, key) >= 0) {
            *kind = 1;
            return 1;
        }
    const long plate = Find(head.data(), got, "%%PlateFile:");
    if (plate < 0) return 0;
    *kind = 3;
    // The first plate comment decides for the whole file. "%%PlateFile: (Cyan) EPS #1234 5678" is
    // kind 2, a part of this file; "%%PlateFile: (Cyan) cyan.eps" is kind 3, a file of its own.
    const long close = Find(head.data(), got, ")", plate);
    if (close >= 0) {
        // The search ends at the next percent sign, so that "EPS #" in a later comment does not
        // count for this one.
        long percent = Find(head.data(), got, "%", close);
        if (percent < 0) percent = got;
        const long eps = Find(head.data(), got, "EPS #", close);
        if (eps >= 0 && eps < percent) *kind = 2;
    }
    return 1;
}

int PsDcsPlateKey(PrintJobRecord *job, int kind, char *key, int size) {
    ClrColor plate;
    PsGetCurrentPlateColour(job, &plate);
    char ink[PS_INK_NAME_SIZE] = {};
    PsGetInkName(&plate, ink);
    UINT id;
    switch (kind) {
    case 1:
        // Kind 1 covers the four process inks, plates 0 to 3; a later plate has no key.
        if (PsGetCurrentPlate(job) > 3) return 0;
        id = IDS_PS_DCS_PROCESS_PLATE;
        break;
    case 2: id = IDS_PS_DCS_PLATE_PART; break;
    case 3: id = IDS_PS_DCS_PLATE_FILE; break;
    default: return 0;
    }
    // The resource text is the format and takes the ink's name; an empty result counts as no key.
    std::snprintf(key, static_cast<size_t>(size), LoadStr(id), ink);
    return key[0] != 0;
}

BlockId PsOpenDcsPlateFile(BlockId file, int kind, const char *text, const char *linkName) {
    if (kind == 2) {
        char *end = nullptr;
        const unsigned long offset = std::strtoul(text, &end, 10);
        // The text is the offset, one blank and the length, as in "1234 5678". Any other separator
        // leaves the length 0, which is refused below.
        const unsigned long length = end && *end == ' ' ? std::strtoul(end + 1, nullptr, 10) : 0;
        // The length is compared with what remains after the offset, because a sum of the two
        // could wrap. With a size of 1000 and an offset of 900, a length of 200 is refused since
        // only 100 bytes remain.
        const LONG size = BlkGetSize(file);
        // A part that reaches past the main file is no plate.
        if (offset == 0 || length == 0 || size <= 0 || offset > static_cast<unsigned long>(size) ||
            length > static_cast<unsigned long>(size) - offset)
            return 0;
        return BlkCreateView(file, static_cast<DWORD>(offset), static_cast<DWORD>(length));
    }
    char name[MAX_PATH] = {};
    std::snprintf(name, sizeof name, "%s", text);
    // The name is tried as written first, then its file part in the folder of the linked file:
    // "plates\cyan.eps" linked from "D:\ads\ad.eps" is looked for as "D:\ads\cyan.eps".
    if (::GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES) {
        if (!linkName || !linkName[0]) return 0;
        char dir[MAX_PATH] = {}, ignored[MAX_PATH] = {}, part[MAX_PATH] = {};
        PathSplit(text, ignored, part);
        PathSplit(linkName, dir, ignored);
        // The 2 leaves room for a backslash and the terminating zero.
        if (!part[0] || std::strlen(dir) + std::strlen(part) + 2 >= MAX_PATH) return 0;
        PathCombine(name, dir, part);
        if (::GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES) return 0;
    }
    return BlkAddFileName(name);
}

BlockId PsFindDcsPlateFile(PrintJobRecord *job, BlockId file, int kind, const char *linkName) {
    char key[PS_DCS_NAME_SIZE] = {};
    if (!PsDcsPlateKey(job, kind, key, sizeof key)) return 0;
    std::vector<char> head(PS_DCS_SCAN_BYTES);
    const long got = ReadHead(file, head.data(), PS_DCS_SCAN_BYTES);
    if (got <= 0) return 0;
    const long at = Find(head.data(), got, key);
    if (at < 0) return 0;
    // Zeroed and filled to one byte below its size at most, so the text stays terminated.
    char text[PS_DCS_NAME_SIZE] = {};
    long i = at + static_cast<long>(std::strlen(key));
    while (i < got && head[i] == ' ') ++i;
    int n = 0;
    while (i < got && head[i] != '%' && n < PS_DCS_NAME_SIZE - 1) text[n++] = head[i++];
    // The copy above runs on to the next percent sign, which may be lines away; only the first
    // line is the value.
    PsCutAtLineEnd(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
    if (!text[0]) return 0;
    return PsOpenDcsPlateFile(file, kind, text, linkName);
}

// Returns 1 in every case. A plate that is not found is no error: this separation simply goes
// without the picture.
int PsPlaceDcsPlate(PrintJobRecord *job, BlockId file, int32_t width, int32_t height, const WorldRect *rect,
                    const AffineMatrix *matrix, const FillRecord *fill, const OutlineRecord *outline, int kind,
                    const char *linkName) {
    if (!(job->flags & PRINT_FLAG_SEPARATIONS)) return 1;
    const BlockId plate = PsFindDcsPlateFile(job, file, kind, linkName);
    if (!plate) return 1;
    PsPlaceEps(job, plate, width, height, rect, matrix, fill, outline, linkName);
    // PsPlaceEps has closed its stream by now, so the entry made for the plate can go.
    BlkRelease(plate);
    return 1;
}

int PsDrawPlacedImage(PrintJobRecord *job, const PsImage *image, BlockId file, int32_t width, int32_t height,
                      const WorldRect *rect, const AffineMatrix *matrix, const FillRecord *fill,
                      const OutlineRecord *outline, const char *linkName) {
    int kind = 0;
    if (PsReadDcsPlates(file, &kind)) {
        // A plate serves one ink, so it is used for separations only; other output draws the image
        // record in place of the file.
        if (job->flags & PRINT_FLAG_SEPARATIONS)
            return PsPlaceDcsPlate(job, file, width, height, rect, matrix, fill, outline, kind, linkName);
        return PsDrawImage(job, image, width, height, rect, matrix, fill, outline);
    }
    return PsPlaceEps(job, file, width, height, rect, matrix, fill, outline, linkName);
}
