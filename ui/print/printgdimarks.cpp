// Printer marks on a GDI printer and in the print preview. Every mark is drawn in a local
// mapping whose origin is the mark's device point, so that marks keep their size in
// inches whatever the sheet's scale; emulsion down negates the local x axis.
#include "ui/print/printgdimarks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "graphics/cgi/cgi.h"
#include "graphics/colour/colour.h"
#include "fills/fills.h"
#include "graphics/gdi/gdi.h"
#include "graphics/geometry/geometry.h"
#include "print/job/job.h"
#include "print/postscript/postscript.h"
#include "resources/resource.h"
#include "drawing/drawing.h"
#include "graphics/records/records.h"
#include "base/base.h"
#include "ui/print/runjob.h"

namespace {

constexpr int32_t kPatch = 70612;  // side of a scale or colour-bar patch
constexpr int32_t kLine = 25400;   // one text line of the file information
// Nine tenths of a text line, which leaves 2540 units between lines.
constexpr int32_t kTextHeight = 22860;
// 1800 inches at 254000 units to the inch.
constexpr int32_t kSheetLimit = 457200000;

bool EmulsionDown(const PrintJobRecord *job) { return (job->printOptions & PrintBit(10)) != 0; }

/* Crop marks and scales invert on a negative, but never in a preview. */
int MarkRop(const PrintJobRecord *job) { return PrintNegative(job) && !PrintPreviewing(job) ? R2_NOTCOPYPEN : R2_COPYPEN; }

// Callers add in 64 bits and clamp here, so extreme cell or paper values cannot wrap round when
// narrowed to 32 bits.
int32_t Limit(int64_t v) { return static_cast<int32_t>(std::max<int64_t>(-kSheetLimit, std::min<int64_t>(kSheetLimit, v))); }

// Uses the mapping in force at the call, so it has to run before a LocalMapping is set up.
// Fractions are cut towards zero.
POINT ToDevice(CGIContext *ctx, double x, double y) {
    POINT p = {static_cast<LONG>(x), static_cast<LONG>(y)};
    CGILPtoDP(ctx, &p, &p, 1);
    return p;
}

/* The context's state saved, then a mapping of `units` to the inch on the printer's
   resolution with its origin at a device point (or device pixels for units 0). */
class LocalMapping {
public:
    LocalMapping(const PrintJobRecord *job, CGIContext *ctx, POINT origin, int32_t units) : ctx_(ctx) {
        CGISaveDC(ctx_);
        // The extents set below count only in this mode, so it comes first. With units 0 the job
        // is not read and may be null.
        CGISetMapMode(ctx_, MM_ANISOTROPIC);
        if (units > 0) {
            // The negative y extent makes y grow upwards. With 254000 units at 600 dots per inch,
            // a length of 25400 becomes 60 pixels.
            CGISetWindowExt(ctx_, EmulsionDown(job) ? -units : units, -units);
            // A resolution of 0 would give a zero extent, hence the minimum of 1.
            CGISetViewportExt(ctx_, std::max(1, job->resolutionX), std::max(1, job->resolutionY));
        } else {
            CGISetWindowExt(ctx_, 1, 1);
            CGISetViewportExt(ctx_, 1, 1);
        }
        CGISetWindowOrg(ctx_, 0, 0);
        CGISetViewportOrg(ctx_, origin.x, origin.y);
    }
    // Restores the latest saved state, so mappings on one context must end in the reverse order of
    // their start.
    ~LocalMapping() { CGIRestoreDC(ctx_, -1); }
    LocalMapping(const LocalMapping &) = delete;
    LocalMapping &operator=(const LocalMapping &) = delete;

private:
    CGIContext *ctx_;
};

/* A device context setting made for a block and put back afterwards: Set makes it and
   returns the one it replaced. */
template <class Value, Value(WINAPI *Set)(HDC, Value)>
class DcScope {
public:
    DcScope(HDC dc, Value value) : dc_(dc), old_(Set(dc, value)) {}
    ~DcScope() { Set(dc_, old_); }
    DcScope(const DcScope &) = delete;
    DcScope &operator=(const DcScope &) = delete;

private:
    HDC dc_;
    Value old_;
};

using Selected = DcScope<HGDIOBJ, SelectObject>;
using RopScope = DcScope<int, SetROP2>;

ClrColor Cmyk(int c, int m, int y, int k) { return ClrMakeCmykPercent(c, m, y, k); }

const int kTints[7] = {0, 5, 25, 50, 75, 95, 100};
// Cyan, green, yellow, red, magenta, blue and three-ink black. kPreviewPatches lists the same
// colours in the same order, so the two tables must change together.
const int kBarPatches[7][4] = {{100, 0, 0, 0}, {100, 0, 100, 0}, {0, 0, 100, 0}, {0, 100, 100, 0},
                               {0, 100, 0, 0}, {100, 100, 0, 0}, {100, 100, 100, 0}};
const COLORREF kPreviewPatches[7] = {RGB(0, 255, 255), RGB(0, 255, 0), RGB(255, 255, 0), RGB(255, 0, 0),
                                     RGB(255, 0, 255), RGB(0, 0, 255), RGB(0, 0, 0)};

int32_t PositionPage(const PrintJobRecord *job, const PrintPosition *pos) {
    // Gives 0 when there is no page list or no page at this position. Page numbers start at 1, so
    // 0 cannot be mistaken for one. The index is not checked against the list's end; the caller
    // must keep it inside.
    if (!job->pageList || pos->pageIndex < 0) return 0;
    return job->pageList[pos->pageIndex];
}

// Taking the smaller value works whichever way up the rectangle is stored.
int32_t LowerEdge(const WorldRect &r) { return std::min(r.bottom, r.top); }
int32_t UpperEdge(const WorldRect &r) { return std::max(r.bottom, r.top); }

/* The marks' font through the font manager (selected into the context): Courier New,
   fixed pitch. A request for a face the manager does not list is realised with its
   height taken as device pixels, so a missing face is asked for as the manager's own
   fixed-pitch fallback, whose height is in the context's units like any other. */
int MarkFont(CGIContext *ctx) {
    LOGFONTA request = {};
    request.lfHeight = kTextHeight;
    request.lfWeight = FW_NORMAL;
    request.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    lstrcpynA(request.lfFaceName, "Courier New", LF_FACESIZE);
    FaceInfo info = {};
    int missing = 1;
    // The fallback is also taken when the search succeeds but reports the face as missing.
    if (!FMFindFaceByName(request.lfFaceName, &info, &missing) || missing)
        lstrcpynA(request.lfFaceName, FMFallbackFaceName(FM_FALLBACK_MODERN), LF_FACESIZE);
    // The caller owns the font and gives it back with FMReleaseFont; callers take 0 as no font.
    return FMCreateFontIndirect(ctx, &request, 0);
}

/* A bitmap of the resource library drawn centred on a device point. */
void BlitCentred(CGIContext *ctx, int id, POINT at) {
    HBITMAP bitmap = LoadBitmapA(UtilGetResourceModule(), MAKEINTRESOURCEA(id));
    if (!bitmap) return;
    BITMAP info = {};
    GetObjectA(bitmap, sizeof info, &info);
    HDC memory = CreateCompatibleDC(ctx->hdc);
    if (memory) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(ctx->hdc, at.x - info.bmWidth / 2, at.y - info.bmHeight / 2, info.bmWidth, info.bmHeight, memory, 0, 0,
               SRCCOPY);
        // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
        // first.
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    DeleteObject(bitmap);
}

/* Placeholder boxes of the preview, in device pixels: white on the pattern of bitmap
   12292, no outline. */
class PlaceholderBrush {
public:
    explicit PlaceholderBrush(CGIContext *ctx) : dc_(ctx->hdc) {
        pattern_ = LoadBitmapA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDB_PRINT_MARKS_PLACEHOLDER));
        brush_ = pattern_ ? CreatePatternBrush(pattern_) : static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
        oldMode_ = SetBkMode(dc_, TRANSPARENT);
        oldBack_ = SetBkColor(dc_, RGB(0, 0, 0));
        oldText_ = SetTextColor(dc_, RGB(255, 255, 255));
        oldBrush_ = SelectObject(dc_, brush_);
        oldPen_ = SelectObject(dc_, GetStockObject(NULL_PEN));
    }
    ~PlaceholderBrush() {
        SelectObject(dc_, oldPen_);
        SelectObject(dc_, oldBrush_);
        SetTextColor(dc_, oldText_);
        SetBkColor(dc_, oldBack_);
        SetBkMode(dc_, oldMode_);
        // Without the pattern the brush is a stock object that is not ours to delete. Both objects
        // are freed only after the old brush has been selected again.
        if (pattern_) {
            DeleteObject(brush_);
            DeleteObject(pattern_);
        }
    }
    PlaceholderBrush(const PlaceholderBrush &) = delete;
    PlaceholderBrush &operator=(const PlaceholderBrush &) = delete;

private:
    HDC dc_;
    HBITMAP pattern_;
    HBRUSH brush_;
    int oldMode_;
    COLORREF oldBack_, oldText_;
    HGDIOBJ oldBrush_, oldPen_;
};

/* A box of width by height device pixels whose lower left corner is the device point. */
void PlaceholderBox(CGIContext *ctx, POINT at, int width, int height) {
    LocalMapping pixels(nullptr, ctx, at, 0);
    // One unit is one pixel here and y grows downwards, so -height makes the box stand on the
    // point.
    CGIRectangle(ctx, 0, -height, width, 0);
}

/* The lines of the file information: where they start and the plate text's place. */
struct FileInfoPlaces {
    int32_t x, y;           // first line; the next ones 25400 lower each
    int32_t plateX, plateY; // the plate text
};

FileInfoPlaces FilePlaces(const PrintJobRecord *job, const WorldRect &r, int plateIndex) {
    // The printable area's left edge, measured from the middle of the sheet. Paper 2159000 wide
    // (8.5 inches) with an offset of 63500 gives 63500 - 1079500 = -1016000. y0 and y1 are the
    // area's upper and lower edges, found the same way.
    const int32_t x0 = Limit(int64_t(job->printableOffsetX) - job->paperWidth / 2);
    const int32_t y0 = Limit(int64_t(job->paperHeight) / 2 - job->printableOffsetY);
    const int32_t y1 = Limit(int64_t(y0) - job->printableHeight);
    const bool inside = (job->printOptions & PrintBit(18)) != 0;
    const int32_t left = std::min(r.left, r.right), right = std::max(r.left, r.right);
    const int32_t lower = LowerEdge(r), upper = UpperEdge(r);
    FileInfoPlaces p;
    // By default the lines start 0.15 inch in from the cell's left edge and run downwards below
    // it, with the plate text above the upper edge.
    p.x = Limit(int64_t(left) + 38100);
    p.y = Limit(int64_t(lower) - 50880);
    p.plateX = p.x;
    p.plateY = Limit(int64_t(upper) + 50800);
    if (inside) {
        p.x = std::max(p.x, Limit(int64_t(x0) + 38100));
        // Inside the cell the first line stands 76200 above the cell's or the printable area's
        // lower edge, whichever is higher. A third line, 50800 lower, then still clears that edge
        // by 25400.
        p.y = Limit(int64_t(std::max(lower, y1)) + 76200);
        p.plateX = p.x;
        p.plateY = Limit(int64_t(std::min(upper, y0)) - 76200);
    }
    const int32_t middle = static_cast<int32_t>((int64_t(left) + right) / 2);
    // Plates 0 to 3 get four separate places: left raised, left, middle raised and middle. Any
    // other index shares the last one.
    switch (plateIndex) {
    case 0: p.plateY = Limit(int64_t(p.plateY) + kLine); break;
    case 1: break;
    case 2:
        p.plateX = middle;
        p.plateY = Limit(int64_t(p.plateY) + kLine);
        break;
    default: p.plateX = middle; break;
    }
    return p;
}

/* The document's name, or the page's own name when the handle names pages and one page
   fills the sheet; shortened for the mark. */
void FileName(const PrintJobRecord *job, const PrintPosition *pos, char *name, int size) {
    name[0] = '\0';
    const PrintJob *handle = job->handle;
    if (handle && handle->pageNames) {
        const bool simple = job->layoutKind == 1 && job->rows == 1 && job->columns == 1;
        const int32_t page = PositionPage(job, pos);
        // When the handle names pages, the mark stays empty if the sheet holds several cells, the
        // page is out of range or it has no name; the document's name is not used instead.
        if (simple && page >= 1 && page <= job->pageCount && handle->pageNames[page - 1])
            lstrcpynA(name, handle->pageNames[page - 1], size);
    } else {
        lstrcpynA(name, job->documentName, size);
    }
    PathShorten(name, 35);
}

}  // namespace

void PrintGdiCropMark(PrintJobRecord *job, int32_t x, int32_t y, int angle, int dashed, int32_t length) {
    CGIContext *ctx = PrintCgiOutput(job);
    if (!ctx) return;
    const POINT at = ToDevice(ctx, x, y);
    // The length counts in 182880ths of an inch, not in sheet units: 60960 is a third of an inch
    // and 20320 a ninth.
    LocalMapping local(job, ctx, at, 182880);
    // A pen that cannot be created leaves dots null, and the mark is drawn with the solid black
    // pen.
    HPEN dots = dashed ? CreatePen(PS_DOT, 1, RGB(0, 0, 0)) : nullptr;
    {
        // The inner block ends these selections before the dotted pen is deleted.
        Selected pen(ctx->hdc, dots ? static_cast<HGDIOBJ>(dots) : GetStockObject(BLACK_PEN));
        Selected brush(ctx->hdc, GetStockObject(NULL_BRUSH));
        // In the local axes 90 runs right, 270 left, 180 up and any other angle down. Emulsion
        // down mirrors the horizontal ones through the mapping.
        const int s = (angle == 90 || angle == 180) ? 1 : -1;
        CGIMoveTo(ctx, 0, 0);
        if (angle == 90 || angle == 270)
            CGILineTo(ctx, length * s, 0);
        else
            CGILineTo(ctx, 0, length * s);
    }
    if (dots) DeleteObject(dots);
}

void PrintGdiCropMarks(PrintJobRecord *job) {
    const PrintPosition *pos = PrintJobPosition(job);
    CGIContext *ctx = PrintCgiOutput(job);
    if (!pos || !ctx) return;
    const bool several = job->rows > 1 || job->columns > 1;
    // With several cells on the sheet the marks are shorter, and a smaller distance is passed for
    // their places.
    const int32_t length = several ? 20320 : 60960;
    PsMarkPlace places[8];
    PsCropMarkPlaces(pos->cell, several ? 12700 : 38100, places);
    // PrintGdiCropMark sets no raster operation of its own, so it is chosen here for all eight
    // marks.
    RopScope rop(ctx->hdc, MarkRop(job));
    Selected pen(ctx->hdc, GetStockObject(BLACK_PEN));
    for (const PsMarkPlace &m : places)
        PrintGdiCropMark(job, static_cast<int32_t>(m.x), static_cast<int32_t>(m.y), m.angle, 0, length);
}

void PrintGdiRegistrationMark(PrintJobRecord *job, int32_t x, int32_t y) {
    CGIContext *ctx = PrintCgiOutput(job);
    if (!ctx) return;
    const POINT at = ToDevice(ctx, x, y);
    if (PrintPreviewing(job)) {
        // The caller's raster operation tells which set the mark belongs to. A positive job draws
        // its first four with R2_COPYPEN and a negative job with R2_NOTCOPYPEN; both make this
        // comparison true, so the first four use the normal bitmap and the last four the negative
        // one.
        const bool copy = GetROP2(ctx->hdc) == R2_COPYPEN;
        BlitCentred(ctx, copy != PrintNegative(job) ? IDB_PRINT_MARKS_REGISTRATION : IDB_PRINT_MARKS_REGISTRATION_NEG, at);
        return;
    }
    // At 288 units to the inch the circle is 40/288, about 0.14 inch, across and the cross 64/288,
    // about 0.22 inch.
    LocalMapping local(job, ctx, at, 288);
    Selected pen(ctx->hdc, GetStockObject(BLACK_PEN));
    Selected brush(ctx->hdc, GetStockObject(WHITE_BRUSH));
    // The circle is filled, so it must come before the cross or it would cover the lines' middle.
    // Under R2_NOTCOPYPEN the same calls give white lines on a black disc.
    CGIEllipse(ctx, -20, 20, 20, -20);
    CGIMoveTo(ctx, 0, -32);
    CGILineTo(ctx, 0, 32);
    CGIMoveTo(ctx, 32, 0);
    CGILineTo(ctx, -32, 0);
}

void PrintGdiRegistrationMarks(PrintJobRecord *job) {
    const PrintPosition *pos = PrintJobPosition(job);
    CGIContext *ctx = PrintCgiOutput(job);
    if (!pos || !ctx) return;
    PsMarkPlace places[8];
    PsRegistrationPlaces(pos->cell, places);
    // Unlike MarkRop this also inverts in a preview, because PrintGdiRegistrationMark reads the
    // operation back to choose its bitmap.
    const int first = PrintNegative(job) ? R2_NOTCOPYPEN : R2_COPYPEN;
    const int other = first == R2_COPYPEN ? R2_NOTCOPYPEN : R2_COPYPEN;
    RopScope rop(ctx->hdc, first);
    Selected pen(ctx->hdc, GetStockObject(BLACK_PEN));
    for (int i = 0; i < 8; ++i) {
        // The last four marks are drawn in the opposite sense. The scope still puts back the
        // operation that was in force before the first four.
        if (i == 4) SetROP2(ctx->hdc, other);
        PrintGdiRegistrationMark(job, static_cast<int32_t>(places[i].x), static_cast<int32_t>(places[i].y));
    }
}

void PrintGdiPageNumber(PrintJobRecord *job) {
    const PrintPosition *pos = PrintJobPosition(job);
    CGIContext *ctx = PrintCgiOutput(job);
    if (!pos || !ctx) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(PositionPage(job, pos)));
    const int32_t x = static_cast<int32_t>((int64_t(pos->cell.left) + pos->cell.right) / 2);
    // The baseline lies a tenth of an inch below the cell.
    const int32_t y = Limit(int64_t(LowerEdge(pos->cell)) - kLine);
    // The preview leaves before any font is created and shows only a box sized by the number of
    // digits.
    if (PrintPreviewing(job)) {
        PrintGdiPreviewTextBox(job, x, y, text);
        return;
    }
    RopScope rop(ctx->hdc, MarkRop(job));
    const int font = MarkFont(ctx);
    if (!font) return;
    int32_t style[9] = {};
    style[GDU_TEXT_STYLE_SIZE_WORD] = kTextHeight;
    UdxDeviceOptions local;
    UdxDeviceOptions *options = static_cast<UdxDeviceOptions *>(job->printerDeviceState);
    // The job's device options are reused only when they belong to this very context; otherwise a
    // set is built on the stack, which has to live until the text is drawn.
    if (!options || options->cgi != ctx) {
        UdxInitDeviceOptions(&local, ctx, job->colourContext);
        options = &local;
    }
    PrintDrawMarkText(options, font, style, x, y, text, static_cast<int>(std::strlen(text)));
    FMReleaseFont(font);
}

void PrintGdiFileInfo(PrintJobRecord *job, int, int plateIndex) {
    const PrintPosition *pos = PrintJobPosition(job);
    CGIContext *ctx = PrintCgiOutput(job);
    if (!pos || !ctx) return;
    const bool separating = PrintSeparating(job);
    char plate[PS_INK_NAME_SIZE] = {};
    // A separation is labelled with the current plate's ink name, any other output with the
    // composite text from the resources.
    if (separating) {
        ClrColor colour;
        PsGetCurrentPlateColour(job, &colour);
        PsGetInkDisplayName(&colour, plate);
    } else {
        lstrcpynA(plate, LoadStr(IDS_PS_MARKS_COMPOSITE), sizeof plate);
    }
    const FileInfoPlaces at = FilePlaces(job, pos->cell, plateIndex);

    RopScope rop(ctx->hdc, MarkRop(job));
    // If no font is made, the lines are still written in whatever font the context holds; only the
    // release at the end is skipped.
    const int font = MarkFont(ctx);
    // Baseline alignment makes each y the line's baseline, as FilePlaces intends. These three
    // settings have no scope object and are put back by hand below, so an early return in between
    // would leak them.
    const UINT oldAlign = SetTextAlign(ctx->hdc, TA_LEFT | TA_BASELINE);
    const int oldMode = SetBkMode(ctx->hdc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(ctx->hdc, RGB(0, 0, 0));
    auto line = [&](int32_t x, int32_t y, const char *text) {
        CGITextOut(ctx, x, y, text, static_cast<int>(std::strlen(text)));
    };

    char name[PRINT_PATH_SIZE];
    FileName(job, pos, name, sizeof name);
    line(at.x, at.y, name);

    char date[64] = {};
    const std::time_t now = std::time(nullptr);
    if (const char *text = std::ctime(&now)) {
        lstrcpynA(date, text, sizeof date);
        // ctime ends its text with a line feed, which would otherwise be printed as a character.
        date[std::strcspn(date, "\r\n")] = '\0';
    }
    line(at.x, Limit(int64_t(at.y) - kLine), date);

    if (separating) {
        char text[256];
        // The plate index starts at 0 and is shown from 1. The resource's format must take two
        // integers, plate number and then plate count.
        std::snprintf(text, sizeof text, LoadStr(IDS_PS_MARKS_PLATE_NUMBER), plateIndex + 1,
                      static_cast<int>(job->plateCount));
        line(at.x, Limit(int64_t(at.y) - 2 * kLine), text);
    }
    line(at.plateX, at.plateY, plate);

    SetTextColor(ctx->hdc, oldColour);
    SetBkMode(ctx->hdc, oldMode);
    SetTextAlign(ctx->hdc, oldAlign);
    if (font) FMReleaseFont(font);
}

void PrintGdiTintBar(PrintJobRecord *job, int place, int kind) {
    const PrintPosition *pos = PrintJobPosition(job);
    CGIContext *ctx = PrintCgiOutput(job);
    if (!pos || !ctx) return;
    const bool negative = PrintNegative(job);
    // Bars are coloured only when option bit 24 is set and the job is not a negative; otherwise
    // every bar is grey. A kind outside 0 to 3 is grey too.
    const bool plain = negative || !(job->printOptions & PrintBit(24));
    static const COLORREF kInks[4] = {RGB(0, 255, 255), RGB(255, 0, 255), RGB(255, 255, 0), RGB(0, 0, 0)};
    const int ink = plain || kind < 0 || kind > 3 ? 3 : kind;
    double ox, oy;
    PsDensitometerOrigin(pos->cell, place, &ox, &oy);
    // Must come before the local mapping below, which would change the result.
    const POINT at = ToDevice(ctx, ox, oy);

    RopScope rop(ctx->hdc, MarkRop(job));
    LocalMapping local(job, ctx, at, 254000);
    HPEN inkPen = CreatePen(PS_SOLID, 0, kInks[ink]);
    HPEN whitePen = CreatePen(PS_SOLID, 0, RGB(255, 255, 255));
    Selected pen(ctx->hdc, inkPen);
    Selected brush(ctx->hdc, GetStockObject(BLACK_BRUSH));
    for (int i = 0; i < 7; ++i) {
        // The channel value left by the tint: 25 per cent gives 75 * 255 / 100 = 191, so cyan
        // becomes (191, 255, 255) and grey (191, 191, 191).
        const int v = (100 - kTints[i]) * 255 / 100;
        int r = 255, g = 255, b = 255;
        if (negative || ink == 3)
            r = g = b = v;
        else if (ink == 0)
            r = v;
        else if (ink == 1)
            g = v;
        else
            b = v;
        HBRUSH fill = CreateSolidBrush(RGB(r, g, b));
        HGDIOBJ previous = SelectObject(ctx->hdc, fill);
        // From the 75 per cent patch on the outline is white, which keeps the edges visible
        // between dark patches.
        if (i == 4) SelectObject(ctx->hdc, whitePen);
        const int32_t y = i * kPatch;
        // The patches are stacked upwards from the origin and lie to its left.
        CGIRectangle(ctx, -kPatch, y + kPatch, 0, y);
        SelectObject(ctx->hdc, previous);
        DeleteObject(fill);
    }
    // Takes the white pen out of the context so that it can be deleted.
    SelectObject(ctx->hdc, inkPen);
    DeleteObject(whitePen);
    // The pen goes back with the scope; it may be deleted once deselected.
    SelectObject(ctx->hdc, GetStockObject(BLACK_PEN));
    DeleteObject(inkPen);
}

void PrintGdiColourBar(PrintJobRecord *job) {
    const PrintPosition *pos = PrintJobPosition(job);
    // Drawn through the output's drawing front and not by GDI calls, so the patches go out as CMYK
    // fills by the same route as other objects.
    UdxFront *front = static_cast<UdxFront *>(job->outputContext);
    if (!pos || !front) return;
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_UNIFORM;
    UdxStyle style = {};
    style.fill = &fill;
    // x is the right edge of the patch being drawn, and the bar grows to the right by one patch a
    // turn.
    int32_t x = pos->cell.right - 545084;
    const int32_t y = LowerEdge(pos->cell) - 50800;
    static const uint8_t kNodes[5] = {NODE_MOVE | NODE_CLOSED, NODE_LINE, NODE_LINE, NODE_LINE,
                                      NODE_LINE | NODE_CLOSED};
    for (const auto &patch : kBarPatches) {
        // The style points at this record, so changing the colour in place is enough for the next
        // patch.
        fill.uniform.color = Cmyk(patch[0], patch[1], patch[2], patch[3]);
        // The first corner is repeated as the fifth point to match the five nodes, the last of
        // which closes the path.
        const POINT square[5] = {{x, y}, {x - kPatch, y}, {x - kPatch, y - kPatch}, {x, y - kPatch}, {x, y}};
        const WorldRect bounds = {x - kPatch, y, x, y - kPatch};
        UdxPolyCurve(front, &style, 5, square, kNodes, &bounds, nullptr);
        x += kPatch;
    }
}

void PrintGdiPreviewTextBox(PrintJobRecord *job, int32_t x, int32_t y, const char *text) {
    CGIContext *ctx = PrintCgiOutput(job);
    if (!ctx || !text) return;
    PlaceholderBrush brush(ctx);
    // Three pixels a character and four high: "12" becomes a box of 6 by 4.
    PlaceholderBox(ctx, ToDevice(ctx, x, y), 3 * static_cast<int>(std::strlen(text)), 4);
}

void PrintGdiPreviewFileInfo(PrintJobRecord *job) {
    const PrintPosition *pos = PrintJobPosition(job);
    CGIContext *ctx = PrintCgiOutput(job);
    if (!pos || !ctx) return;
    // Plate index 1 leaves the plate text's place unshifted; it is not used here, since the
    // preview shows no plate text.
    const FileInfoPlaces at = FilePlaces(job, pos->cell, 1);
    // A tenth of an inch in pixels. At 96 dots per inch it is 9, so the boxes are 72, 63 and 54
    // wide.
    const int tenth = std::max(1, job->resolutionX / 10);
    PlaceholderBrush brush(ctx);
    PlaceholderBox(ctx, ToDevice(ctx, at.x, at.y), 8 * tenth, 6);
    PlaceholderBox(ctx, ToDevice(ctx, at.x, Limit(int64_t(at.y) - kLine)), 7 * tenth, 7);
    // Like the printed plate line, this third box appears only for separations.
    if (PrintSeparating(job)) PlaceholderBox(ctx, ToDevice(ctx, at.x, Limit(int64_t(at.y) - 2 * kLine)), 6 * tenth, 4);
}

void PrintGdiPreviewColourBar(PrintJobRecord *job) {
    const PrintPosition *pos = PrintJobPosition(job);
    CGIContext *ctx = PrintCgiOutput(job);
    if (!pos || !ctx) return;
    COLORREF plate = 0;
    switch (job->previewPlate) {
    case 0: plate = RGB(0, 255, 255); break;
    case 1: plate = RGB(255, 0, 255); break;
    case 2: plate = RGB(255, 255, 0); break;
    case 3:
    case 4: plate = RGB(255, 255, 255); break;
    default: break;
    }
    Selected pen(ctx->hdc, GetStockObject(NULL_PEN));
    // 545084 is seven patches of 70612 plus 50800, so the bar ends 0.2 inch short of the cell's
    // right edge.
    const int32_t x = pos->cell.right - 545084, y = LowerEdge(pos->cell) - 50800;
    for (int i = 0; i < 7; ++i) {
        // Combining with the plate's colour removes the inks that are not on it. On the cyan
        // plate, magenta (255, 0, 255) turns white, while green (0, 255, 0) turns cyan because it
        // contains cyan. On plate 3 only the last patch stays black; on plate 4 all turn white.
        // Other values leave the patches in their own colours.
        const COLORREF colour = (i == 6 && job->previewPlate == 3) ? kPreviewPatches[i] : kPreviewPatches[i] | plate;
        HBRUSH fill = CreateSolidBrush(colour);
        {
            Selected brush(ctx->hdc, fill);
            // Drawn in the context's current mapping and not a local one, so the bar follows the
            // preview's scale.
            CGIRectangle(ctx, x + i * kPatch, y, x + (i + 1) * kPatch, y - kPatch);
        }
        DeleteObject(fill);
    }
}

int PrintDrawMarkText(UdxDeviceOptions *options, int font, const int32_t *style, int32_t x, int32_t y,
                      const char *text, int length) {
    // Answers 0 when something needed is absent, 1 when there is nothing to draw and otherwise the
    // glyph drawing's own result. A negative length means the text ends at its zero byte.
    if (!options || !options->cgi || !font || !text) return 0;
    if (length < 0) length = static_cast<int>(std::strlen(text));
    if (length == 0) return 1;
    // The conversion is given no length, so it needs a copy that ends in a zero byte.
    std::vector<char> bytes(text, text + length);
    bytes.push_back('\0');
    // Starts out zeroed and longer than the text, which gives the counting loop below a zero to
    // stop at.
    std::vector<uint16_t> codes(bytes.size() + 1);
    FMMultiByteToCodes(bytes.data(), codes.data());
    int count = 0;
    while (count < static_cast<int>(codes.size()) && codes[count]) ++count;
    if (count == 0) return 1;

    const uint16_t space = ' ';
    int32_t blank = 0;
    FMGetCharWidths(font, &space, 1, &blank);
    std::vector<POINT> positions(count);
    std::vector<CharBox> boxes(count);
    FMGetCharBoxes(font, codes.data(), count, boxes.data());
    WorldRect bounds;
    WorldRectSetEmpty(&bounds);
    int32_t at = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            const uint16_t previous = codes[i - 1];
            int32_t step = blank;
            // The step is the advance of the previous character: the blank's width after a space
            // or carriage return, otherwise the kerned pair's step or, without a pair, the
            // character's own width.
            if (previous != ' ' && previous != '\r' && !FMGetKernPair(font, previous, codes[i], &step))
                FMGetCharWidths(font, &previous, 1, &step);
            at += step;
        }
        positions[i] = {x + at, y};
        // y is the baseline and grows upwards, so the ascent is added for the top and the descent
        // taken off for the bottom. The union of these boxes is handed on as the text's bounds.
        const WorldRect box = {x + at, y + boxes[i].ascent, x + at + boxes[i].width, y - boxes[i].descent};
        WorldRectUnion(&bounds, &box);
    }

    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_UNIFORM;
    fill.uniform.color = Cmyk(0, 0, 0, 100);
    AffineMatrix identity;
    MtxIdentity(&identity);
    const std::vector<int32_t> angles(count, 0);
    const int32_t saved = options->textAsPaths;
    // Makes the glyphs go out as outlines. The options may be the job's own, shared with later
    // drawing, so the old value is put back after the call.
    options->textAsPaths = 1;
    const int result = GduDrawGlyphs(options, font, style, codes.data(), count, positions.data(), &identity,
                                     angles.data(), &fill, nullptr, 0, &bounds, nullptr);
    options->textAsPaths = saved;
    return result;
}

void PrintWriteMarksGdi(PrintJobRecord *job, int value, int plateIndex) {
    const uint32_t options = job->printOptions;
    if (options & PrintBit(19)) PrintGdiRegistrationMarks(job);
    // A missing engine state counts as real printing.
    if (job->engineState && job->engineState->preview) {
        if (options & PrintBit(16)) PrintGdiPreviewFileInfo(job);
        if (options & PrintBit(20)) {
            // Plate filter 5 shows a bar for each index from 0 to 4 at once; any other filter
            // shows only the current plate's.
            if (job->plateFilter == 5)
                for (int i = 0; i <= 4; ++i) PrintGdiTintBar(job, i, i);
            else
                PrintGdiTintBar(job, plateIndex, plateIndex);
        }
        if (options & PrintBit(21)) PrintGdiPreviewColourBar(job);
        return;
    }
    if (options & PrintBit(16)) PrintGdiFileInfo(job, value, plateIndex);
    if (options & PrintBit(20)) {
        if (PrintSeparating(job)) {
            // Separations get a grey bar unless coloured separations are asked for.
            int kind = 3;
            if (job->flags & PRINT_FLAG_COLOURED_SEPARATIONS) {
                ClrColor plate;
                PsGetCurrentPlateColour(job, &plate);
                if (plate.model == CLR_CMYK_PERCENT) {
                    kind = 4;
                    // Finds the process ink the plate stands for: components (0, 100, 0, 0) give
                    // kind 1, magenta. Counting down lets the lowest index win when several are
                    // 100. With none the kind stays 4, which PrintGdiTintBar draws in grey.
                    for (int i = 3; i >= 0; --i)
                        if (plate.comp[i] == 100) kind = i;
                }
            }
            PrintGdiTintBar(job, plateIndex, kind);
        } else {
            // Composite output carries all four process inks, so each gets a bar at its own place.
            for (int i = 0; i < 4; ++i) PrintGdiTintBar(job, i, i);
        }
    }
    if (options & PrintBit(21)) PrintGdiColourBar(job);
}
