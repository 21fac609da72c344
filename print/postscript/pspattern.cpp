/*
 * Writes tiled patterns and PostScript procedure fills. A pattern is a cell between @sax and @eax
 * that defines pinfo with the tile's offset, shift and scale; PsWriteFill then selects it with
 * pinfo @p. A bitmap pattern writes its cell in one call, while a vector pattern is opened and
 * ended by separate calls, between which the caller lets a hook draw the contents. A procedure
 * fill instead sends the procedure's text and calls it through @P.
 */
#include "print/postscript/pspattern.h"

#include <cstring>

#include "base/base.h"
#include "print/procs/psprocs.h"
#include "print/postscript/psscreen.h"
#include "print/postscript/psimage.h"
#include "print/postscript/psstate.h"
#include "print/postscript/pswriter.h"
#include "graphics/geometry/geometry.h"
#include "print/postscript/pscollect.h"

namespace {

constexpr uint32_t kDibHeader = 48;  // information header and two colours

double Points(double units) { return units * PS_POINTS_PER_UNIT; }

// Offsets and shifts are converted to points, but the two scales are plain factors. pinfo is
// defined as a procedure, so its operands are pushed when @p needs them.
void WriteTileInfo(PrintJobRecord *job, const char *name, double ox, double oy, double rowShift, double columnShift,
                   float sx, float sy, int kind) {
    PsPrintf(job, "/pinfo { (%s) %.5lf %.5lf %.5lf %.5lf ", name, Points(ox), Points(oy), Points(rowShift),
             Points(columnShift));
    PsPrintf(job, "[%.5f 0 0 %.5f 0 0] %d } bd\r\n", static_cast<double>(sx), static_cast<double>(sy), kind);
}

}  // namespace

// Accepts one-bit, one-plane bitmaps with positive sizes whose rows all lie within the block. The
// sum is made in 64 bits so that large sizes cannot wrap; width and height are set on success
// alone.
int PsPatternBlockSize(const uint8_t *block, uint32_t size, int32_t *width, int32_t *height) {
    if (!block || size < kDibHeader) return 0;
    BITMAPINFOHEADER header;
    std::memcpy(&header, block, sizeof header);
    const int64_t w = header.biWidth, h = header.biHeight;
    if (header.biSize < 40 || w < 1 || h < 1 || header.biBitCount != 1 || header.biPlanes != 1) return 0;
    if (kDibHeader + int64_t(DibMonoRowBytes(LONG(w))) * h > size) return 0;
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return 1;
}

int PsWritePatternRows(PrintJobRecord *job, const uint8_t *block, uint32_t size) {
    int32_t w, h;
    if (!PsPatternBlockSize(block, size, &w, &h)) return 0;
    // The stored order is the drawn one: the top row first.
    const uint32_t stride = DibMonoRowBytes(w);
    // Stored rows are padded, written ones are not: a width of 10 sends 2 bytes of a 4-byte row.
    const int rowBytes = (w + 7) / 8;
    PsPrintf(job, "[");
    for (int32_t i = 0; i < h; ++i) {
        PsPrintf(job, "<");
        PsWriteHexData(job, block + kDibHeader + stride * static_cast<uint32_t>(i), rowBytes);
        PsPrintf(job, ">\r\n");
        // Rows are grouped in arrays of 30, so 70 rows make three arrays of 30, 30 and 10.
        if ((i + 1) % 30 == 0) PsPrintf(job, "]\r\n[");
    }
    PsPrintf(job, "]\r\n");
    return 1;
}

void PsWriteBitmapPatternInfo(PrintJobRecord *job, const FillRecord *fill) {
    const TwoColorPatternFill &part = fill->twoColor;
    // Offsets are percentages of a cell of 254000 units, the same size that the scales below
    // divide by: 50 gives 127000, half a cell.
    const int32_t ox = static_cast<int32_t>(part.firstX * 2540.0), oy = static_cast<int32_t>(part.firstY * 2540.0);
    const int32_t shift = static_cast<int32_t>(part.rowColOffset * 2540.0);
    const bool columns = (part.tileFlags & FILL_TILE_COLUMN_OFFSET) != 0;
    PsPrintf(job, " %d O ", part.screen.screenSwitch ? 1 : 0);
    PsScreen screen;
    PsConvertScreenRecord(&part.screen, &screen);
    PsWriteHalftoneScreen(job, &screen, 'g');
    WriteTileInfo(job, "BmpPat", ox, oy, columns ? 0 : shift, columns ? shift : 0,
                  static_cast<float>(part.tileWidth / 254000.0), static_cast<float>(part.tileHeight / 254000.0), 0);
    PsWriteColour(job, &part.foreground, 0, 1);
    PsPrintf(job, "sf\r\n");
    PsWriteColour(job, &part.background, 0, 1);
    PsPrintf(job, "k\r\n");
    PsPrintf(job, "/$fil 1 def\r\n");
}

// Gives 0 whether or not the pattern was written, so the result tells nothing. The block is
// checked before the first output, which keeps a bad one from leaving an open @sax behind.
int PsWriteBitmapPattern(PrintJobRecord *job, const FillRecord *fill) {
    const MemHandle handle = fill->twoColor.pattern;
    const uint8_t *block = handle ? static_cast<const uint8_t *>(MemLock(handle, 0)) : nullptr;
    if (!block) return 0;
    const uint32_t size = MemGetSize(handle);
    int32_t w, h;
    if (!PsPatternBlockSize(block, size, &w, &h)) {
        MemUnlock(handle);
        return 0;
    }
    PsPrintf(job, "@sax[{(BmpPat) ");
    PsPrintf(job, "0 0 %d %d ", 72, 72);
    PsPrintf(job, "[(no description)] _E\r\n");
    PsPrintf(job, "%d R\r\n", fill->twoColor.screen.screenSwitch ? 1 : 0);
    PsScreen screen;
    PsConvertScreenRecord(&fill->twoColor.screen, &screen);
    PsWriteHalftoneScreen(job, &screen, 'G');
    PsWriteColour(job, &fill->twoColor.foreground, 1, 0);
    PsWriteBitmapPatternInfo(job, fill);
    PsPrintf(job, "/@ep {pop varr @eax} bd}\r\n");
    PsPrintf(job, "/varr [\r\n");
    PsWritePatternRows(job, block, size);
    // The height is negated because the rows come top first, while y runs upward in PostScript.
    PsPrintf(job, "{%ld %ld 1 1 ", static_cast<long>(w), -static_cast<long>(h));
    PsPrintf(job, "0 0 %d %d ", 72, 72);
    PsPrintf(job, "0 1 0 0 %d %d ", 72, 72);
    AffineMatrix identity;
    MtxIdentity(&identity);
    PsWriteMatrix(job, &identity, 0);
    PsPrintf(job, "/@daq load @BMP}\r\n");
    PsPrintf(job, "] {def}\r\n] @eax\r\n");
    MemUnlock(handle);
    return 0;
}

void PsWriteVectorPatternInfo(PrintJobRecord *job, const FillRecord *fill, const int32_t *rect) {
    const TiledFill &part = fill->tiled;
    // The rectangle is left, top, right, bottom with y upward, so both sizes come out positive.
    // For a width of 200, an offset of 25 percent is 50 and a tile width of 400 gives a scale of
    // 2.
    const double W = double(rect[2]) - rect[0], H = double(rect[1]) - rect[3];
    const int32_t ox = static_cast<int32_t>(part.firstX * W * 0.01), oy = static_cast<int32_t>(part.firstY * H * 0.01);
    int32_t rowShift = 0, columnShift = 0;
    if (part.tileFlags & FILL_TILE_COLUMN_OFFSET)
        columnShift = static_cast<int32_t>(part.rowColOffset * H * 0.01);
    else
        rowShift = static_cast<int32_t>(part.rowColOffset * W * 0.01);
    // An empty contents rectangle has no scale: its cells stay at their own size.
    const float sx = static_cast<float>(W != 0 ? part.tileWidth / W : 1.0);
    const float sy = static_cast<float>(H != 0 ? part.tileHeight / H : 1.0);
    WriteTileInfo(job, "VectPat", ox, oy, rowShift, columnShift, sx, sy, 1);
}

// Raises the pattern depth and leaves the varr array open for the contents. PsEndVectorPattern
// must follow to lower the depth and close the brackets.
int PsBeginVectorPattern(PrintJobRecord *job, const FillRecord *fill, const int32_t *rect) {
    if (job->engineState) ++PsPatternDepth(job->engineState);
    PsPrintf(job, "@sax[{(VectPat) ");
    PsWritePoint(job, POINT{rect[0], rect[3]}, 1);
    PsWritePoint(job, POINT{rect[2], rect[1]}, 1);
    PsPrintf(job, "[(no description)] _E\r\n");
    PsWriteVectorPatternInfo(job, fill, rect);
    PsPrintf(job, "/@ep {pop varr @eax} bd}\r\n");
    PsPrintf(job, "/varr [\r\n");
    return 1;
}

int PsEndVectorPattern(PrintJobRecord *job) {
    if (job->engineState && PsPatternDepth(job->engineState) > 0) --PsPatternDepth(job->engineState);
    PsPrintf(job, "] {def}\r\n] @eax\r\n");
    return 1;
}

// A plain, case-sensitive search within count bytes, so the text needs no terminator. A name
// inside a comment or a longer word counts too; setgray does not.
int PsTextSetsColour(const char *text, int count) {
    static const char *const names[] = {"setrgbcolor", "setcmykcolor", "sethsbcolor"};
    for (const char *name : names) {
        const int n = static_cast<int>(std::strlen(name));
        for (int i = 0; i + n <= count; ++i)
            if (std::memcmp(text + i, name, static_cast<size_t>(n)) == 0) return 1;
    }
    return 0;
}

// The body is a 16-bit length followed by the text. A procedure that cannot be read or locked is
// reported as setting colours.
int PsCheckColourProcedure(uint16_t atom) {
    const MemHandle body = PsProcsReadBody(atom);
    if (!body) return 1;
    int result = 1;
    if (const uint8_t *text = static_cast<const uint8_t *>(MemLock(body, 0))) {
        uint16_t count;
        std::memcpy(&count, text, 2);
        result = PsTextSetsColour(reinterpret_cast<const char *>(text + 2), count);
        MemUnlock(body);
    }
    MemFree(body);
    return result;
}

int PsWritePostScriptFill(PrintJobRecord *job, const FillRecord *fill) {
    const PostScriptFill &part = fill->postScript;
    // Both failures return before any output, so 0 means that nothing was written.
    const MemHandle body = PsProcsReadBody(part.procedure);
    if (!body) return 0;
    const uint8_t *text = static_cast<const uint8_t *>(MemLock(body, 0));
    if (!text) {
        MemFree(body);
        return 0;
    }
    uint16_t count;
    std::memcpy(&count, text, 2);
    const int sets = PsTextSetsColour(reinterpret_cast<const char *>(text + 2), count);
    const bool collecting = PsCollecting(job);
    if (collecting) PsPrintf(job, "{");
    PsWriteRaw(job, text);
    PsPrintf(job, " 0 O 0 @g ");
    ClrColor black = {};
    black.model = CLR_CMYK_PERCENT;
    black.paletteType = 5;
    black.comp[3] = 100;
    PsWriteColour(job, &black, 1, 1);
    char name[160] = {};
    PsProcsGetName(part.procedure, name);
    // The count is held between 0 and 5, and the same number is passed to @P, so it agrees with
    // the parameters pushed before it.
    const int params = part.paramCount < 0 ? 0 : part.paramCount > 5 ? 5 : part.paramCount;
    // Where the procedure's page lies in the document's points: its box is found there,
    // in whole points widened by one, as the display finds it.
    PsPrintf(job, "%.5f %.5f ", (PSPROC_PAGE_HALF_WIDTH - job->pageRect.right) * PS_POINTS_PER_UNIT,
             (PSPROC_PAGE_HALF_HEIGHT - job->pageRect.top) * PS_POINTS_PER_UNIT);
    for (int i = 0; i < params; ++i) PsPrintf(job, "%d ", part.params[i]);
    // The name without its kind letter and its "/".
    const char *bare = name[0] && name[1] == '/' ? name + 2 : name[0] ? name + 1 : name;
    PsPrintf(job, "%d %d /%s @P\r\n", params, sets, bare);
    if (collecting) PsPrintf(job, "}\r\n");
    MemUnlock(body);
    MemFree(body);
    return 1;
}
