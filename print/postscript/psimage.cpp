/*
 * Writes bitmaps as the operands of a PostScript image call plus their pixel rows, top row first.
 * Both drawing functions begin with Place for the geometry, or hand a name-only image to
 * PsWriteImageLinkComments. PsDrawImage then picks one sample format from the bitmap, the job
 * flags and the current plate, and converts the rows that RowReader supplies. When collecting, the
 * rows go out first as strings in arrays and the parameters follow; otherwise the parameters come
 * first. Leftover base-85 bytes sit in a variable shared between calls, so an image's rows must be
 * written in order and without interruption.
 */
#include "print/postscript/psimage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"
#include "print/postscript/pscolsep.h"
#include "print/postscript/pspath.h"
#include "print/postscript/psscreen.h"
#include "print/postscript/psstate.h"
#include "print/postscript/pswriter.h"
#include "resources/resource.h"
#include "base/base.h"
#include "graphics/geometry/geometry.h"
#include "print/postscript/pscollect.h"
#include "print/job/job.h"

namespace {

constexpr int kLineBytes = 124;  // one output line: 120 characters, CR LF and a terminator

bool InFillContents(const PrintJobRecord *job) {
    return job->engineState && (job->engineState->engineFlags & PS_ENGINE_FILL_HOOK_RUNNING);
}
bool FillPresent(const FillRecord *fill) { return fill && fill->type != FILL_NONE; }
bool OutlinePresent(const OutlineRecord *o) { return o && (o->flags & OUTLINE_KIND_MASK) != 1; }

/* Bytes of one base-85 image that wait for its next row. */
struct Ascii85Carry {
    uint8_t bytes[3];
    int count;
};
// Shared by successive calls of PsWriteAscii85. A call with first set drops whatever is held, so
// two base-85 images cannot be written in alternation.
Ascii85Carry g_carry;

// What PsDrawImage sends for a pixel: one byte in the first three modes, four in MODE_CMYK, three
// in MODE_RGB. One choice covers the whole image.
enum ImageMode { MODE_GREY = 0, MODE_GREY_FROM_COLOUR = 1, MODE_ONE_PLATE = 2, MODE_CMYK = 3, MODE_RGB = 4 };

/* The steps that PsDrawImage, PsDrawMonoBitmap and the link comments share: the
   transformed rectangle and its bounds, the matrix in points, the file image. */
struct Placement {
    POINT corners[5];
    uint8_t nodes[5];
    WorldRect bounds;
    AffineMatrix matrix;  // maps the rectangle to points on the page
    BmpImage *bitmap = nullptr;
    int32_t W = 0, H = 0;
};

int BitCount(const BmpImage *bitmap) { return bitmap ? bitmap->bitsPerPixel * bitmap->planes : 0; }

// Whether a one-bit image's black pixels are its clear bits: always for a plain one-bit
// image (0 black), for an indexed one when its first colour is the dark one.
bool BlackIsClear(const BmpImage *bitmap) {
    if (bitmap->type != BMP_INDEXED || !bitmap->palette || BmpGetPaletteCount(bitmap->palette) < 2) return true;
    int sum[2] = {};
    for (int i = 0; i < 2; ++i) {
        int r = 0, g = 0, b = 0;
        BmpGetPaletteEntry(bitmap->palette, &r, &g, &b, i);
        sum[i] = r + g + b;
    }
    // The channel sums run from 0 to 765, and 384 splits dark from light. White first (765) and
    // black second (0) give false: black pixels are then the set bits. Two dark or two light
    // colours give true.
    return !(sum[1] < 384 && sum[0] >= 384);
}

// Returns 0 for a missing or empty bitmap, so callers that go on may divide by W and H. Only the
// copied matrix gets the page offset and the scale to points; corners and bounds do not.
int Place(PrintJobRecord *job, const PsImage *image, const WorldRect *rect, const AffineMatrix *matrix, Placement *p) {
    PsMakeRectPath(p->corners, p->nodes, rect);
    MtxTransformPoints(p->corners, matrix, 5);
    MtxBoundsOfPoints(p->corners, 5, &p->bounds);
    p->matrix = *matrix;
    p->matrix.tx += job->pageRect.right;
    p->matrix.ty += job->pageRect.top;
    // Treats the six coefficients as an array starting at a, so they must stay adjacent doubles
    // with a in front. The offset added above is scaled along with the rest.
    double *m = &p->matrix.a;
    for (int i = 0; i < 6; ++i) m[i] *= PS_POINTS_PER_UNIT;
    p->bitmap = image->bitmap;
    if (!p->bitmap || p->bitmap->width < 1 || p->bitmap->height < 1) return 0;
    p->W = p->bitmap->width;
    p->H = p->bitmap->height;
    return 1;
}

// When collecting, this opens an array with "[{" and closes just the inner procedure. The array
// stays open until the "] @eax" that the drawing functions write after the rows.
void WriteBoxHead(PrintJobRecord *job, const Placement &p) {
    const bool collecting = PsCollecting(job);
    PsPrintf(job, "@rax ");
    if (collecting) PsPrintf(job, "@sax [{");
    PsWritePoint(job, POINT{p.bounds.left, p.bounds.top}, 1);
    PsWritePoint(job, POINT{p.bounds.right, p.bounds.bottom}, 1);
    PsPrintf(job, "@E\r\n");
    if (collecting) PsPrintf(job, "}");
}

// The operands must keep this order for @BMP. With @cc as the source the rows follow this line
// directly; with @daq they have been written before it.
void WriteParameters(PrintJobRecord *job, const Placement &p, int bits, int components, int32_t width, int32_t height,
                     const char *switches, const WorldRect *rect, const char *source) {
    PsPrintf(job, "%d %d ", static_cast<int>(p.W), static_cast<int>(p.H));
    PsPrintf(job, "%d %d ", bits, components);
    PsPrintf(job, "0 0 %d %d ", static_cast<int>(width), static_cast<int>(height));
    PsPrintf(job, "%s", switches);
    PsPrintf(job, "%d %d %d %d ", static_cast<int>(rect->left), static_cast<int>(rect->bottom),
             static_cast<int>(rect->right), static_cast<int>(rect->top));
    PsWriteMatrix(job, &p.matrix, 0);
    PsPrintf(job, "/%s load @BMP\r\n", source);
}

/* Progress about 50 times an image, in pass-through output outside a fill's contents.
   1 when the job goes on. */
struct RowProgress {
    PrintJobRecord *job;
    int32_t step, next;
    bool active;
    // For 1000 rows the step is 20, so Row reports first at row 20, then at 40, 60 and so on.
    // Below 50 rows the division gives 0 and 1 takes its place.
    RowProgress(PrintJobRecord *j, int32_t rows)
        : job(j), step(rows / 50 > 0 ? rows / 50 : 1), next(step),
          active((j->flags & PRINT_OUTPUT_MASK) == PRINT_OUTPUT_PS_PRINTER && !InFillContents(j)) {}
    bool Row(int32_t i) {
        if (!active || i < next) return true;
        next += step;
        return PrintRunProgress(job) == 0;
    }
};

/* Sources of the rows: a wrap over the image's own pixels read through a one-row image
   of the row's type. */
struct RowReader {
    // After a successful Open exactly one of file and packed is set, and Read goes by packed. The
    // pixels remain the bitmap's own, so it must outlive the reader.
    BmpFileImage *file = nullptr;
    BmpImage *row = nullptr;
    const BmpImage *packed = nullptr; /* a 1- or 4-bit indexed image, expanded here */
    ~RowReader() {
        BmpDestroy(row);
        BmpDestroyFileImage(file);
    }
    int Open(BmpImage *bitmap, uint32_t type) {
        if (bitmap->type == BMP_INDEXED && (bitmap->bitsPerPixel == 1 || bitmap->bitsPerPixel == 4) &&
            bitmap->planes == 1 && bitmap->palette && type == BMP_RGB) {
            // File images hold indexed pixels only at 8 bits: these go through the colour
            // table here, one row at a time.
            packed = bitmap;
        } else {
            file = BmpWrapFileImage(bitmap);
            if (!file) return 0;
        }
        row = BmpCreate(type, bitmap->width, 1, bitmap->xResolution, bitmap->yResolution);
        return row != nullptr;
    }
    /* Row i counted from the top. */
    const uint8_t *Read(int32_t i) {
        // Either way the result points into the single row image. The next call overwrites it, so
        // the caller has to copy or convert it first.
        if (packed) return Expand(i);
        // Rows are stored bottom up: in an image 10 high, row 0 from the top is y = 9.
        const int32_t y = file->image->height - 1 - i;
        if (!BmpCopyRectFromFileImage(row, 0, 0, row->width, 1, file, 0, y)) return nullptr;
        return row->pixels;
    }
    /* Blue, green, red through the colour table; an index past its entries reads black. */
    const uint8_t *Expand(int32_t i) {
        const uint8_t *src = BmpPixelAddress(packed, 0, packed->height - 1 - i);
        if (!src) return nullptr;
        const BmpPalette *palette = packed->palette;
        uint8_t *out = row->pixels;
        for (int32_t x = 0; x < packed->width; ++x) {
            // The leftmost pixel sits in the high bits. At 4 bits, x = 5 is the low half of byte
            // 2; at 1 bit, x = 10 is bit 5 of byte 1.
            const int index = packed->bitsPerPixel == 4 ? (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15
                                                        : (src[x >> 3] >> (7 - (x & 7))) & 1;
            if (index < palette->count) {
                std::memcpy(out + 3 * x, palette->entries + 3 * index, 3);
            } else {
                std::memset(out + 3 * x, 0, 3);
            }
        }
        return out;
    }
};

}  // namespace

/* ---- Data writers ---- */

void PsWriteHexData(PrintJobRecord *job, const uint8_t *bytes, int count) {
    // Two digits a byte fill a line after exactly 60 bytes, so used cannot skip past 120. A call
    // with 70 bytes writes one full line and then 20 digits.
    static const char digits[] = "0123456789abcdef";
    char line[kLineBytes];
    int used = 0;
    for (int i = 0; i < count; ++i) {
        line[used++] = digits[bytes[i] >> 4];
        line[used++] = digits[bytes[i] & 15];
        if (used == 120) {
            line[used] = 0;
            PsPrintf(job, "%s\r\n", line);
            used = 0;
        }
    }
    line[used] = 0;
    if (used) PsPrintf(job, "%s", line);
}

// Packs the new bytes behind those carried over. A row of 10 bytes gives two groups and leaves 2
// bytes, which the first 2 bytes of the next row complete. Text lines start afresh with each call.
void PsWriteAscii85(PrintJobRecord *job, const uint8_t *bytes, int count, int first, int last) {
    if (first) g_carry.count = 0;
    char line[kLineBytes];
    int used = 0;
    // Reads four bytes as one big-endian number and takes its base-85 digits from the right, each
    // shifted up by 33 to a printable character. Bytes 0, 0, 0, 1 give four "!" and a double
    // quote. Only the padded group at the end writes fewer than 5 characters.
    auto put = [&](const uint8_t group[4], int characters) {
        uint32_t value = (uint32_t(group[0]) << 24) | (uint32_t(group[1]) << 16) | (uint32_t(group[2]) << 8) | group[3];
        char digits[5];
        for (int d = 4; d >= 0; --d) {
            digits[d] = static_cast<char>(value % 85 + 33);
            value /= 85;
        }
        for (int d = 0; d < characters; ++d) {
            line[used++] = digits[d];
            if (used == 120) {
                line[used] = 0;
                PsPrintf(job, "%s\r\n", line);
                used = 0;
            }
        }
    };
    uint8_t group[4];
    int have = g_carry.count;
    std::memcpy(group, g_carry.bytes, static_cast<size_t>(have));
    for (int i = 0; i < count; ++i) {
        group[have++] = bytes[i];
        if (have == 4) {
            put(group, 5);
            have = 0;
        }
    }
    // A short final group is padded with zeros but writes just one character more than it has real
    // bytes, which tells the decoder how many to keep. A lone byte 255 becomes the two characters
    // rr.
    if (have && last) {
        std::memset(group + have, 0, static_cast<size_t>(4 - have));
        put(group, have + 1);
        have = 0;
    }
    g_carry.count = have;
    std::memcpy(g_carry.bytes, group, static_cast<size_t>(have));
    line[used] = 0;
    if (used) PsPrintf(job, "%s", line);
    if (last) PsPrintf(job, "~>");
}

void PsWriteImageData(PrintJobRecord *job, const uint8_t *bytes, int count, int level2, int first, int last) {
    if (level2)
        PsWriteAscii85(job, bytes, count, first, last);
    else
        PsWriteHexData(job, bytes, count);
}

// Works in place because pixel x is read before byte x is written, and x never runs ahead of 3x.
// The weights add up to 100, so white stays 255; pure green gives 59 * 255 / 100 = 150.
void PsRgbRowToGrey(uint8_t *row, int width) {
    for (int x = 0; x < width; ++x) {
        const uint8_t *p = row + 3 * x;
        row[x] = static_cast<uint8_t>((30 * p[2] + 59 * p[1] + 11 * p[0]) / 100);
    }
}

void PsSwapRedBlue(uint8_t *row, int width) {
    for (int x = 0; x < width; ++x) {
        const uint8_t t = row[3 * x];
        row[3 * x] = row[3 * x + 2];
        row[3 * x + 2] = t;
    }
}

void PsWriteMatrixInBox(PrintJobRecord *job, const AffineMatrix *m) {
    double a, b, c, d;
    // c and b are fetched in swapped places and printed in the same order below, so the four
    // numbers leave as MtxGetLinear returns them. The matrix's own translation is not used.
    MtxGetLinear(m, &a, &c, &b, &d);
    char ta[64], td[64];
    std::snprintf(ta, sizeof ta, "%.8f", a);
    std::snprintf(td, sizeof td, "%.8f", d);
    // A diagonal value that rounds to zero, as in a quarter turn, is written as the smallest step
    // at eight places. The replacement is as long as the text it overwrites.
    if (std::strcmp(ta, "0.00000000") == 0) std::strcpy(ta, "0.00000001");
    if (std::strcmp(td, "0.00000000") == 0) std::strcpy(td, "0.00000001");
    PsPrintf(job, "[%s %.8f %.8f %s Bbllx Bblly] ", ta, c, b, td);
}

/* ---- Plates ---- */

int PsImagePrintsOnPlate(const PrintJobRecord *job, int colour) {
    const int plate = PsGetCurrentPlate(job);
    // Plate 3 is black, 4 a spot plate and 5 output without separations. Grey samples carry black
    // only, so the other process plates get nothing from them.
    return colour ? plate != 4 : (plate == 3 || plate == 5);
}

void PsDrawWhiteBox(PrintJobRecord *job, const WorldRect *rect, const AffineMatrix *matrix) {
    POINT points[5];
    uint8_t nodes[5];
    PsMakeRectPath(points, nodes, rect);
    MtxTransformPoints(points, matrix, 5);
    WorldRect bounds;
    MtxBoundsOfPoints(points, 5, &bounds);
    FillRecord white;
    InitFillRecord(&white, nullptr);
    // White means no ink in any component. None is set here, so InitFillRecord has to leave them
    // at zero.
    white.type = FILL_UNIFORM;
    white.uniform.color.model = CLR_CMYK_PERCENT;
    white.uniform.color.paletteType = 5;
    OutlineRecord none;
    InitOutlineRecord(&none, nullptr);
    PsDrawPath(job, 5, points, nodes, &white, &none, &bounds);
}

/* ---- Images ---- */

int PsDrawImage(PrintJobRecord *job, const PsImage *image, int32_t width, int32_t height, const WorldRect *rect,
                const AffineMatrix *matrix, const FillRecord *fill, const OutlineRecord *outline) {
    if (!job || !image || !rect || !matrix) return 0;
    if ((job->outputOptions & PrintBit(8)) && image->nameLinkOnly)
        return PsWriteImageLinkComments(job, image, width, height, rect, matrix, fill, outline);
    // Colour management is switched on for the conversions and put back at done, so exits below
    // this line must go through that label.
    const int wasEnabled = CmsSetEnabled(job->colourContext, 1);
    int result = 0;
    Placement p;
    RowReader reader;
    uint8_t *work = nullptr;
    const bool separating = (job->flags & PRINT_FLAG_SEPARATIONS) != 0;
    const bool stream = (job->flags & PRINT_OUTPUT_MASK) == PRINT_OUTPUT_PS_STREAM;
    const int plate = PsGetCurrentPlate(job);
    const bool collecting = PsCollecting(job);
    const bool inFill = InFillContents(job);
    const int level2 = (job->outputOptions & PrintBit(11)) != 0;
    // Declared without initial values because the gotos below jump ahead, and C++ forbids jumping
    // past an initialised variable.
    uint32_t rowType;
    int mode, components;
    char switches[16];
    if (!Place(job, image, rect, matrix, &p)) goto done;
    rowType = p.bitmap->type == BMP_CMYK ? BMP_CMYK : p.bitmap->type == BMP_GREY ? BMP_GREY : BMP_RGB;
    if (!reader.Open(p.bitmap, rowType)) goto done;
    work = static_cast<uint8_t *>(std::malloc(4 * static_cast<size_t>(p.W) + 16));
    if (!work) goto done;

    if (rowType == BMP_CMYK) {
        mode = MODE_CMYK, components = 4;
    } else if (rowType == BMP_GREY) {
        mode = MODE_GREY, components = 1;
    } else if ((job->outputOptions & PrintBit(7)) && !separating) {
        mode = MODE_RGB, components = 3;
    } else {
        mode = MODE_CMYK, components = 4;
    }
    // Colour images may still be cut to one component, and the first matching rule wins: grey for
    // a stream with print option bit 9, grey for a device without colour on plate 5 with output
    // option bit 5, or one ink for separations that are not coloured.
    if (rowType != BMP_GREY) {
        if (stream && (job->printOptions & PrintBit(9))) {
            mode = MODE_GREY_FROM_COLOUR, components = 1;
        } else if (!stream && plate == 5 && !(job->deviceCaps & PRINT_DEVCAPS_COLOUR) && (job->outputOptions & PrintBit(5))) {
            mode = MODE_GREY_FROM_COLOUR, components = 1;
        } else if (separating && !(job->flags & PRINT_FLAG_COLOURED_SEPARATIONS)) {
            mode = MODE_ONE_PLATE, components = 1;
        }
    }
    // The white box counts as a drawn image, so the result is 1. The reader is opened before this
    // test, so a bitmap it cannot open gives 0 on such a plate too.
    if (!PsImagePrintsOnPlate(job, rowType != BMP_GREY)) {
        PsDrawWhiteBox(job, rect, matrix);
        result = 1;
        goto done;
    }

    if (!inFill) {
        WriteBoxHead(job, p);
        PsWriteFill(job, fill);
        PsWriteOutline(job, outline);
    }
    std::snprintf(switches, sizeof switches, "%d %d ", FillPresent(fill) ? 1 : 0, OutlinePresent(outline) ? 1 : 0);
    if (collecting) {
        PsPrintf(job, "{@sv\r\n}[");
    } else if (inFill) {
        // Same operand order as WriteParameters, but the pixel height is negated and the
        // interpreter works out the sizes from the enclosing box. A box width of 144 becomes 144 *
        // 254000 / 72 = 508000.
        PsPrintf(job, "%d %d ", static_cast<int>(p.W), static_cast<int>(-p.H));
        PsPrintf(job, "%d %d ", 8, components);
        PsPrintf(job, "0 0 Bburx Bbllx sub %d mul %d div ", 254000, 72);
        PsPrintf(job, "Bbury Bblly sub %d mul %d div\r\n", 254000, 72);
        // The switches are a fixed 1 0, and the rectangle runs from 0 0 to the box's width and
        // height.
        PsPrintf(job, "1 0 0 0 Bburx Bbllx sub %d mul %d div ", 254000, 72);
        PsPrintf(job, "Bbury Bblly sub %d mul %d div\r\n", 254000, 72);
        PsWriteMatrixInBox(job, &p.matrix);
        PsPrintf(job, "/@cc load @BMP\r\n");
    } else {
        WriteParameters(job, p, 8, components, width, height, switches, rect, "@cc");
    }

    {
        RowProgress progress(job, p.H);
        bool ok = true;
        for (int32_t i = 0; i < p.H && ok; ++i) {
            const uint8_t *row = reader.Read(i);
            if (!row) {
                ok = false;
                break;
            }
            int count = 0;
            switch (mode) {
            case MODE_GREY:
                std::memcpy(work, row, static_cast<size_t>(p.W));
                count = p.W;
                break;
            case MODE_GREY_FROM_COLOUR:
                // The grey weights expect blue, green, red pixels, so CMYK rows pass through RGB
                // first.
                if (rowType == BMP_CMYK)
                    ClrConvertRows(job->colourContext, work, CLR_CMYK255, row, CLR_RGB, p.W, 1);
                else
                    std::memcpy(work, row, 3 * static_cast<size_t>(p.W));
                PsRgbRowToGrey(work, p.W);
                count = p.W;
                break;
            case MODE_ONE_PLATE:
            case MODE_CMYK: {
                if (rowType == BMP_CMYK)
                    std::memcpy(work, row, 4 * static_cast<size_t>(p.W));
                else
                    ClrConvertRows(job->colourContext, work, CLR_RGB, row, CLR_TARGET_OUTPUT_CMYK, p.W, 1);
                if (mode == MODE_ONE_PLATE) {
                    const int component = plate < 4 ? plate : 3;
                    // Grey samples run from 0 for black to 255 for white, so the ink is inverted:
                    // 64 becomes 191, no ink becomes 255. The row shrinks in place, as x is never
                    // past 4x + component.
                    for (int32_t x = 0; x < p.W; ++x) work[x] = static_cast<uint8_t>(255 - work[4 * x + component]);
                    count = p.W;
                } else {
                    // A coloured separation keeps four components and clears the other three. On
                    // plate 1 only the second byte of each pixel survives, so the plate comes out
                    // in its own ink.
                    if (separating && (job->flags & PRINT_FLAG_COLOURED_SEPARATIONS) && plate < 4)
                        for (int32_t x = 0; x < p.W; ++x)
                            for (int c = 0; c < 4; ++c)
                                if (c != plate) work[4 * x + c] = 0;
                    count = 4 * p.W;
                }
                break;
            }
            case MODE_RGB:
                ClrConvertRows(job->colourContext, work, CLR_RGB, row, CLR_TARGET_OUTPUT_RGB, p.W, 1);
                PsSwapRedBlue(work, p.W);
                count = 3 * p.W;
                break;
            default: break;
            }
            if (collecting) PsPrintf(job, "<");
            // Collected rows are closed strings of their own, which rules out base-85 there: its
            // groups run on from one row to the next.
            PsWriteImageData(job, work, count, level2 && !collecting, i == 0, i == p.H - 1);
            PsPrintf(job, "\r\n");
            if (collecting) {
                PsPrintf(job, ">");
                // Starts a new array after rows 0, 30, 60 and so on, which keeps each to 30
                // strings at most: 62 rows give arrays of 1, 30, 30 and 1.
                if (i % 30 == 0) PsPrintf(job, "]\r\n[");
            }
            if (!progress.Row(i)) ok = false;
        }
        // Runs after a failed or cancelled loop too, because the brackets opened before the rows
        // have to be closed for the PostScript to parse.
        if (collecting) {
            PsPrintf(job, "]\r\n{");
            WriteParameters(job, p, 8, components, width, height, switches, rect, "@daq");
            PsPrintf(job, " @rs\r\n} ] @eax\r\n");
        }
        result = ok ? 1 : 0;
    }

done:
    std::free(work);
    CmsSetEnabled(job->colourContext, wasEnabled);
    return result;
}

int PsDrawMonoBitmap(PrintJobRecord *job, const PsImage *image, int32_t width, int32_t height, const WorldRect *rect,
                     const AffineMatrix *matrix, const FillRecord *fill, const OutlineRecord *outline) {
    if (!job || !image || !rect || !matrix) return 0;
    if ((job->outputOptions & PrintBit(8)) && image->nameLinkOnly)
        return PsWriteImageLinkComments(job, image, width, height, rect, matrix, fill, outline);
    Placement p;
    if (!Place(job, image, rect, matrix, &p)) return 0;
    if (BitCount(p.bitmap) != 1) return 1;
    const bool collecting = PsCollecting(job);
    const int rowBytes = (p.W + 7) / 8;
    // The fill paints the whole box first, and the bits then go over it in the outline's paint,
    // set below. In the other order the box would cover the image.
    PsDrawPath(job, 5, p.corners, p.nodes, fill, nullptr, &p.bounds);
    WriteBoxHead(job, p);
    const bool outlined = OutlinePresent(outline);
    if (outlined) {
        if (collecting) PsPrintf(job, "{");
        PsPrintf(job, " 0 J 0 j [] 0 d ");
        PsWriteOutlinePaint(job, outline, 0);
        PsPrintf(job, "sf \r\n");
        if (collecting) PsPrintf(job, "}");
    }
    char switches[16];
    // The fill switch is 0 because the box is already filled. The collected form builds its own
    // switches after the rows.
    std::snprintf(switches, sizeof switches, "0 %d ", outlined ? 1 : 0);
    // The colour paints the image's black pixels, as on the display: those are the clear
    // bits of a plain one-bit image, and of an indexed one whose first colour is dark.
    const char *polarity = BlackIsClear(p.bitmap) ? "/$mpol false def " : "";
    // $mpol outlasts the image, so a value changed for it is set back to true afterwards. Both
    // strings are empty when nothing has to change.
    const char *polarityBack = *polarity ? " /$mpol true def" : "";
    if (collecting) {
        PsPrintf(job, "{@sv\r\n}[");
    } else {
        PsPrintf(job, "%s", polarity);
        WriteParameters(job, p, 1, 1, width, height, switches, rect, "@cc");
    }
    RowProgress progress(job, p.H);
    int result = 1;
    for (int32_t i = 0; i < p.H; ++i) {
        // One-bit rows are the image's own bits, top row first.
        const uint8_t *row = BmpPixelAddress(p.bitmap, 0, p.H - 1 - i);
        if (!row) {
            result = 0;
            break;
        }
        if (collecting) PsPrintf(job, "<");
        // One-bit rows go out in hexadecimal whatever the output options say, so the base-85 carry
        // is not touched.
        PsWriteHexData(job, row, rowBytes);
        PsPrintf(job, "\r\n");
        if (collecting) {
            PsPrintf(job, ">");
            if (i % 30 == 0) PsPrintf(job, "]\r\n[");
        }
        if (!progress.Row(i)) {
            result = 0;
            break;
        }
    }
    // Also reached after a break, so the arrays are closed and $mpol is restored even for a
    // cancelled image.
    if (collecting) {
        std::snprintf(switches, sizeof switches, "%d %d ", FillPresent(fill) ? 1 : 0, outlined ? 1 : 0);
        PsPrintf(job, "]\r\n{%s", polarity);
        WriteParameters(job, p, 1, 1, width, height, switches, rect, "@daq");
        PsPrintf(job, "%s @rs\r\n} ] @eax\r\n", polarityBack);
    } else if (*polarityBack) {
        PsPrintf(job, "%s\r\n", polarityBack + 1);
    }
    return result;
}

int PsWriteImageLinkComments(PrintJobRecord *job, const PsImage *image, int32_t width, int32_t height,
                             const WorldRect *rect, const AffineMatrix *matrix, const FillRecord *,
                             const OutlineRecord *) {
    char link[PS_IMAGE_LINK_SIZE + 1] = {};
    if (!image->linkText || !image->linkText[0]) return 0;
    std::snprintf(link, PS_IMAGE_LINK_SIZE, "%s", image->linkText);
    Placement p;
    if (!Place(job, image, rect, matrix, &p)) return 0;
    const int bitCount = BitCount(p.bitmap);
    // The starting values describe 24-bit colour; the switch corrects them for other depths.
    // Indexed pixels count as colour at 8 bits but not at 1 or 4, which decides the plates they
    // appear on.
    int samples = 3, bits = 8;
    bool colour = true;
    switch (bitCount) {
    case 1: samples = 1, bits = 1, colour = false; break;
    case 4: samples = 1, bits = 4, colour = false; break;
    case 8:
        samples = 1, bits = 8;
        colour = p.bitmap->type != BMP_GREY;
        break;
    case 32: samples = 4, bits = 8; break;
    default: break;
    }
    if (!PsImagePrintsOnPlate(job, colour)) {
        PsDrawWhiteBox(job, rect, matrix);
        return 0;
    }
    // Units per pixel, made positive because height arrives negative. A width of 1000 over 500
    // pixels gives 2, so a left edge at 100 lies at pixel 50. Place has made sure that neither
    // divisor is 0.
    const double ux = std::abs(static_cast<double>(width)) / p.W, uy = std::abs(static_cast<double>(height)) / p.H;
    const double v[4] = {std::abs(static_cast<double>(rect->left)) / ux, std::abs(static_cast<double>(rect->top)) / uy,
                         std::abs(static_cast<double>(rect->right)) / ux,
                         std::abs(static_cast<double>(rect->bottom)) / uy};
    PsPrintf(job, "@sv\r\n");
    PsPrintf(job, "%s %s\r\n", LoadStr(IDS_PS_IMAGE_LINK_FILE), link);
    PsPrintf(job, "%s %d %d\r\n", LoadStr(IDS_PS_IMAGE_LINK_SIZE), static_cast<int>(p.W), static_cast<int>(p.H));
    PsPrintf(job, "%s %d %d %d %d\r\n", LoadStr(IDS_PS_IMAGE_LINK_CROP), static_cast<int>(v[0]),
             static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]));
    PsPrintf(job, "%s %.2f %.2f %.2f %.2f\r\n", LoadStr(IDS_PS_IMAGE_LINK_CROP_FIXED), v[0], v[1], v[2], v[3]);
    PsPrintf(job, "%s ", LoadStr(IDS_PS_IMAGE_LINK_POSITION));
    for (int i = 0; i < 4; ++i) PsWritePoint(job, p.corners[i], 1);
    PsPrintf(job, "\r\n");
    PsPrintf(job, "%s %d %d\r\n", LoadStr(IDS_PS_IMAGE_LINK_SAMPLES), samples, bits);
    PsPrintf(job, "%s %s\r\n", LoadStr(IDS_PS_IMAGE_LINK_INCLUDE), LoadStr(IDS_PS_IMAGE_LINK_DATA));
    PsPrintf(job, "%s\r\n", LoadStr(IDS_PS_IMAGE_LINK_END));
    PsPrintf(job, "@rs\r\n");
    return 0;
}
