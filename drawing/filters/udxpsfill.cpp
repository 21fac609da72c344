// The PostScript fill document and its import through the interpreter library.
#include "drawing/filters/udxpsfill.h"

#include <cstdio>
#include <cstring>

#include "graphics/records/records.h"
#include "print/procs/psprocs.h"
#include "base/base.h"

namespace {

constexpr int kNoInterpreterMessage = 12879;

// Points on an 8.5 x 11 inch page centred on the internal origin.
long PageX(int32_t x) {
    // Turns internal units into whole PostScript points: 254000 units make 72 points, so the
    // factor is 72 / 254000. Adding the half width first moves the origin from the page's centre
    // to its left edge. The cast drops the fraction, which PageBox makes up for.
    return static_cast<long>((static_cast<double>(x) + PSPROC_PAGE_HALF_WIDTH) * 0.0002834645669291339);
}
long PageY(int32_t y) {
    return static_cast<long>((static_cast<double>(y) + PSPROC_PAGE_HALF_HEIGHT) * 0.0002834645669291339);
}

struct Box {
    long left, bottom, right, top;
};
// Widens the box by one point on every side, so that the truncated corners still enclose the
// bounds: edges at 10.7 and 20.7 points become 9 and 21. Expects left <= right and bottom <= top,
// with y growing upwards as on the PostScript page.
Box PageBox(const WorldRect *b) {
    return {PageX(b->left) - 1, PageY(b->bottom) - 1, PageX(b->right) + 1, PageY(b->top) + 1};
}

void Put(HMMIO file, const char *text) { BlkWrite(file, text, static_cast<LONG>(std::strlen(text))); }

void PutF(HMMIO file, const char *format, ...) __attribute__((format(printf, 2, 3)));
void PutF(HMMIO file, const char *format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, so a line that was cut is written
    // as the 255 characters that fit. A negative result, for a formatting error, writes nothing.
    if (n > 0) BlkWrite(file, line, n < static_cast<int>(sizeof line) ? n : static_cast<int>(sizeof line) - 1);
}

}  // namespace

// Writes the prologue and opens the page. It leaves PSFillDict on the dictionary stack and one
// save outstanding; the trailer undoes both, so the two belong in the same document.
void UdxWritePostScriptFillHeader(HMMIO file, const WorldRect *bounds) {
    const Box b = PageBox(bounds);
    Put(file, "%!PS-Adobe-3.0\r");
    Put(file, "%%Creator: Norva UDX complex object filter\r");
    Put(file, "%%Title: PostScript fill\r");
    // This line goes through a format, so each percent sign is doubled; the lines written by Put
    // go out as they stand.
    PutF(file, "%%%%BoundingBox: %ld %ld %ld %ld\r", b.left, b.bottom, b.right, b.top);
    Put(file, "%%BeginResource: procset PSFillDict\r");
    Put(file, "/PSFillDict 50 dict def PSFillDict begin\r");
    // Pops from the top of the stack, so the four numbers before @E must come in the order left,
    // bottom, right, top.
    Put(file, "/@E {/Bbury exch def /Bburx exch def /Bblly exch def /Bbllx exch def} bind def\r");
    // Takes the procedure's name off first, then uses the count beneath it to gather that many
    // values into the array $Prm. The caller therefore writes values, count, name.
    Put(file, "/@P {/$Psn exch def array astore /$Prm exch def} bind def\r");
    Put(file, "/@MN {2 copy le {pop} {exch pop} ifelse} bind def\r");
    Put(file, "/@MX {2 copy ge {pop} {exch pop} ifelse} bind def\r");
    Put(file, "/InRange {3 -1 roll @MN @MX} bind def\r");
    Put(file, "/wDstChck {2 1 roll dup 3 -1 roll eq {1 add} if} bind def\r");
    // Scales to thousandths of an inch and converts the box to that unit, rounding outwards: 612
    // points become 612 / 0.072 = 8500. It then spreads $Prm on the stack and runs the procedure
    // named by $Psn, with the path built beforehand still current.
    Put(file, "/DoPSFill {save 72 1000 div dup matrix scale dup concat dup Bburx exch\r");
    Put(file, "           Bbury exch itransform ceiling cvi /Bbury exch def ceiling cvi\r");
    Put(file, "\t\t\t\t\t /Bburx exch def Bbllx exch Bblly exch itransform floor cvi\r");
    Put(file, "\t\t\t\t\t /Bblly exch def floor cvi /Bbllx exch def $Prm aload pop\r");
    Put(file, "           $Psn load exec restore newpath} bind def\r");
    Put(file, "end\r");
    Put(file, "%%EndResource\r");
    Put(file, "%%BeginPage\r");
    Put(file, "PSFillDict begin save\r");
    Put(file, "0 setgray 0 setlinecap 0 setlinejoin 1 setlinewidth\r\n");
    Put(file, "[] 0 setdash 10 setmiterlimit newpath\r\n");
}

// Writes what differs from fill to fill: the box, the procedure's text, its parameters and the
// rectangle to be filled. It relies on the operators defined by the header and only sets things
// up; the trailer's DoPSFill does the drawing.
void UdxWritePostScriptFillFile(HMMIO file, const PostScriptFill *fill, const WorldRect *bounds) {
    const Box b = PageBox(bounds);
    PutF(file, "%ld %ld %ld %ld @E\r", b.left, b.bottom, b.right, b.top);
    MemHandle text = PsProcsReadBody(fill->procedure);
    const char *body = text ? static_cast<const char *>(MemLock(text, 0)) : nullptr;
    if (body) {
        // The block starts with a 16-bit byte count, and the text follows it directly; the length
        // comes from there and not from a terminating zero.
        uint16_t length;
        std::memcpy(&length, body, 2);
        BlkWrite(file, body + 2, length);
        Put(file, "\r\n");
        MemUnlock(text);
        char name[160] = "";
        PsProcsGetName(fill->procedure, name);
        int16_t defaults[PSPROC_MAX_PARAMS];
        char names[PSPROC_MAX_PARAMS][PSPROC_NAME_ROOM];
        PsProcsGetParams(fill->procedure, defaults, names);
        // Keeps the count between 0 and 5, so that a record with a bad count cannot lead the loop
        // past the fifth parameter.
        int count = fill->paramCount < 0 ? 0 : (fill->paramCount > 5 ? 5 : fill->paramCount);
        for (int i = 0; i < count; ++i) {
            int value = fill->params[i];
            // The index drops blanks from name lines, so the line width parameter is
            // known by either spelling.
            bool lineWidth = !std::strcmp(names[i], "Line width") || !std::strcmp(names[i], "Linewidth");
            // Line widths from 2 up are raised by 8, so 2 is written as 10, while 0 and 1 stay as
            // they are.
            if (lineWidth && value >= 2) value += 8;
            PutF(file, "%d ", value);
        }
        // Skips the first two characters of the stored name. With values 5, 2 and 7, the second a
        // line width, the output is "5 10 7 3 /", the rest of the name and " @P".
        PutF(file, "%d /%s @P\r", count, std::strlen(name) >= 2 ? name + 2 : "");
    }
    if (text) MemFree(text);
    // Traces the box clockwise from its top left corner, in points. The path comes before DoPSFill
    // changes the scale, so it keeps its place on the page.
    PutF(file, "%ld %ld moveto\r", b.left, b.top);
    PutF(file, "%ld %ld lineto\r", b.right, b.top);
    PutF(file, "%ld %ld lineto\r", b.right, b.bottom);
    PutF(file, "%ld %ld lineto\r", b.left, b.bottom);
    PutF(file, "%ld %ld lineto\r", b.left, b.top);
    Put(file, "closepath\r");
}

// Runs the fill, then closes what the header opened in reverse order: restore answers its save,
// and end takes PSFillDict off again.
void UdxWritePostScriptFillTrailer(HMMIO file) {
    Put(file, "DoPSFill\r");
    Put(file, "showpage\r");
    Put(file, "restore\r");
    Put(file, "end\r");
    Put(file, "%%EndPage\r");
    Put(file, "%%Trailer\r");
}

int UdxCreatePostScriptFillFile(const PostScriptFill *fill, const WorldRect *bounds, BlockId *id) {
    *id = 0;
    HMMIO file = BlkCreateTempFile(id, 0);
    if (!file) return 0;
    UdxWritePostScriptFillHeader(file, bounds);
    UdxWritePostScriptFillFile(file, fill, bounds);
    UdxWritePostScriptFillTrailer(file);
    // Closed before the import, because the interpreter gets the file by name and not by this
    // handle.
    BlkClose(file);
    return 1;
}

int UdxImportPostScriptFill(UdxFront *context, BlockId id) {
    HMODULE library = LoadLibraryA(UDX_PS_INTERPRETER);
    if (!library) {
        char text[512];
        std::snprintf(text, sizeof text, LoadStr(kNoInterpreterMessage), UDX_PS_INTERPRETER);
        UiMessageBox(nullptr, text, nullptr, MB_TASKMODAL | MB_ICONEXCLAMATION);
        return 0;
    }
    UdxPsImportProc entry =
        reinterpret_cast<UdxPsImportProc>(reinterpret_cast<void *>(GetProcAddress(library, UDX_PS_INTERPRETER_ENTRY)));
    // Unlike a missing library, a missing entry is not reported to the user; the caller just gets
    // 0.
    if (!entry) {
        FreeLibrary(library);
        return 0;
    }
    char fileName[260] = "";
    char dataDir[260] = "";
    BlkGetFileName(id, fileName, sizeof fileName);
    CfgGetDataDir(dataDir, sizeof dataDir);
    // The words not set below go to the entry as zero. The two strings are local buffers, valid
    // only during the call.
    UdxPsImportRequest request = {};
    request.context = context;
    request.fileName = fileName;
    request.dataDir = dataDir;
    request.word5 = 1;
    // 8.5 x 11 inches at 254000 units to the inch, the same page the document's coordinates are
    // computed for.
    request.pageWidth = 2159000;
    request.pageHeight = 2794000;
    int result = entry(&request);
    FreeLibrary(library);
    return result == 0 ? 1 : 0;
}

int UdxDrawPostScriptFill(UdxFront *context, const PostScriptFill *fill, const WorldRect *bounds) {
    BlockId id = 0;
    if (!fill || !bounds || !UdxCreatePostScriptFillFile(fill, bounds, &id)) return 0;
    int result = UdxImportPostScriptFill(context, id);
    // Released whether or not the import worked, and only after it, since the interpreter reads
    // the file during that call.
    BlkRelease(id);
    return result;
}
