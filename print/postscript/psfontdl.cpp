/*
 * Chooses how each font of a print job reaches the printer and writes the PostScript it needs.
 * PsDownloadFonts walks the job's font list in order: an entry starts as outlines and is raised to
 * a PostScript or bitmap font when a resident face, a Type 1 file, the printer driver or glyph
 * images can supply it. Whichever path succeeds records the result in the entry's flags, names and
 * status. Later entries of the same face and style find that record through PsFindDoneFont and
 * reuse the name instead of writing the font again, so list order matters. Printer escapes go
 * through a replaceable table, and the type manager is bound at run time.
 */
#include "print/postscript/psfontdl.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/base.h"
#include "graphics/geometry/geometry.h"
#include "print/postscript/pstype1.h"
#include "print/postscript/pswriter.h"
#include "resources/resource.h"
#include "print/job/job.h"

namespace {

// Size of the name buffers here, terminator included. A buffer passed in to receive a name through
// CopyName must have room for this many bytes.
constexpr int kNameSize = 90;
constexpr int kDefaultBitmapFonts = 8;
constexpr int kDefaultBitmapPixels = 75;

bool PassThrough(const PrintJobRecord *job) { return (job->flags & PRINT_OUTPUT_MASK) == PRINT_OUTPUT_PS_PRINTER; }
bool Stream(const PrintJobRecord *job) { return (job->flags & PRINT_OUTPUT_MASK) == PRINT_OUTPUT_PS_STREAM; }
bool Option(const PrintJobRecord *job, int bit) { return (job->printOptions & PrintBit(bit)) != 0; }
// Keeps only the style bits, so that two entries can be compared without other bits getting in the
// way.
uint32_t Style(const PsFontEntry *e) { return e->styleBits & FM_STYLE_BITS; }

/* The printer's device context: the output is its drawing context, whose first member is it. */
HDC PrinterDc(const PrintJobRecord *job) {
    return PassThrough(job) && job->output ? *static_cast<HDC *>(job->output) : nullptr;
}

// A null source gives an empty name, and a longer one is cut to 89 characters and still
// terminated.
void CopyName(char *to, const char *from) { lstrcpynA(to, from ? from : "", kNameSize); }

// Works in place, since the write position never overtakes the read position. White space ends a
// name in PostScript, so a face name with blanks could not be written after a slash.
void RemoveBlanks(char *text) {
    char *out = text;
    for (const char *in = text; *in; ++in)
        if (*in != ' ' && *in != '\t') *out++ = *in;
    *out = '\0';
}

// Folds the style into 0 regular, 1 italic, 2 bold, 3 bold italic for the type manager. Values
// from 0x100 up count as bold: 0x2000 gives 3 if it is among the italic bits.
int StyleIndex(uint32_t style) {
    const bool bold = style >= 0x100, italic = (style & FM_STYLE_ITALIC_BITS) != 0;
    return (bold ? 2 : 0) + (italic ? 1 : 0);
}

/* ---- Printer escapes ---- */

int RealEscape(HDC dc, int code, int inCount, const char *in, void *out) { return ::Escape(dc, code, inCount, in, out); }

// Carries the wanted style into the enumeration callback and the answer back out.
struct FaceMatch {
    int bold, italic;
    bool found;
};

int CALLBACK MatchDeviceFont(const LOGFONTA *lf, const TEXTMETRICA *, DWORD type, LPARAM data) {
    FaceMatch *m = reinterpret_cast<FaceMatch *>(data);
    // Only faces reported purely as device fonts count. A weight above 550 is taken as bold, so
    // 400 matches a regular request and 700 a bold one.
    if (type == DEVICE_FONTTYPE && (lf->lfWeight > 550) == (m->bold != 0) && (lf->lfItalic != 0) == (m->italic != 0))
        m->found = true;
    // A nonzero return keeps the enumeration going. A match is remembered in found and is not
    // undone by later faces.
    return 1;
}

bool RealHasDeviceFace(HDC dc, const char *face, int bold, int italic) {
    FaceMatch m{bold, italic, false};
    ::EnumFontFamiliesA(dc, face, reinterpret_cast<FONTENUMPROCA>(MatchDeviceFont), reinterpret_cast<LPARAM>(&m));
    return m.found;
}

// The driver code below calls through this table, which PsSetEscapeSeam replaces for the whole
// process.
PsEscapeSeam g_seam = {RealEscape, RealHasDeviceFace};

/* ---- Type manager ---- */

#pragma pack(push, 1)
struct AtmFaceRecord {
    char faceName[32];
    uint16_t styleIndex;
};
#pragma pack(pop)
static_assert(sizeof(AtmFaceRecord) == 34, "type manager face record is 34 bytes");

typedef int(WINAPI *AtmFaceQuery)(int value, const AtmFaceRecord *face, char *out);

// Looks up an entry point of the type manager. The load is attempted once per process and the
// module is then kept without being freed; the result is null when the library or the entry is
// absent.
AtmFaceQuery AtmEntry(const char *name) {
    static HMODULE module = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        module = ::LoadLibraryA("ATM32T");
    }
    if (!module) {
        // A library loaded since (by the font manager, or a test) is taken when present.
        module = ::GetModuleHandleA("ATM32T");
        if (!module) return nullptr;
    }
    return reinterpret_cast<AtmFaceQuery>(reinterpret_cast<void *>(::GetProcAddress(module, name)));
}

// Asks one type manager entry about a face. A missing library or entry reads the same as a face
// that is not installed, so callers have one failure value to test, and out is left untouched in
// that case.
int AtmQuery(const char *entry, const char *faceName, int styleIndex, char *out, int outSize) {
    AtmFaceQuery query = AtmEntry(entry);
    if (!query) return PS_ATM_NOT_INSTALLED;
    AtmFaceRecord record;
    std::memset(&record, 0, sizeof record);
    // A face name longer than 31 characters is cut to fit the record.
    lstrcpynA(record.faceName, faceName, sizeof record.faceName);
    record.styleIndex = static_cast<uint16_t>(styleIndex);
    // The library is not told how large the buffer is, so it gets 260 bytes more than the caller
    // asked for. The answer is cut to the caller's size afterwards.
    std::vector<char> buffer(static_cast<size_t>(outSize) + 260, '\0');
    const int result = query(3, &record, buffer.data());
    if (result == PS_ATM_NOT_INSTALLED) return result;
    lstrcpynA(out, buffer.data(), outSize);
    return result;
}

/* ---- File copying ---- */

LONG FileSize(HMMIO file) {
    const LONG size = ::mmioSeek(file, 0, SEEK_END);
    ::mmioSeek(file, 0, SEEK_SET);
    return size;
}

// Succeeds only when the seek lands on the exact offset and the full count is read; a short read
// is a failure.
bool ReadAt(HMMIO file, LONG at, void *buffer, LONG count) {
    return ::mmioSeek(file, at, SEEK_SET) == at && ::mmioRead(file, static_cast<HPSTR>(buffer), count) == count;
}

/* Every segment's length must lie inside the file; a file that ends without the end segment
   is taken as it is. */
bool PfbSegmentsFit(HMMIO file, LONG size) {
    LONG at = 0;
    int segments = 0;
    while (at < size) {
        uint8_t header[6];
        // Near the end of the file fewer than 6 bytes may remain; they are still read, because an
        // end segment needs just its marker and type.
        const LONG have = size - at < 6 ? size - at : 6;
        if (have < 2 || !ReadAt(file, at, header, have)) return false;
        if (header[0] != 0x80) return false;
        if (header[1] == 3) return segments > 0;  // the end segment may be cut to its two bytes
        if (have < 6) return false;
        // The length is stored low byte first: bytes 00 02 00 00 give 512. The top byte is widened
        // to unsigned before its shift so that it cannot run into the sign bit.
        const uint32_t length = header[2] | header[3] << 8 | header[4] << 16 | static_cast<uint32_t>(header[5]) << 24;
        // Compared as unsigned against what is left after this header, which also keeps the cast
        // to LONG below from going negative. In a 1000 byte file, a header at 506 may announce at
        // most 488 bytes.
        if (length > static_cast<uint32_t>(size - at - 6)) return false;
        at += 6 + static_cast<LONG>(length);
        ++segments;
    }
    return segments > 0;
}

// Tests the text that follows the 6 byte segment header, ignoring case. A plain text font has its
// opening comment at offset 0, so it does not match here and is copied unchanged.
bool IsPfbHeader(const char *bytes) {
    return _strnicmp(bytes, "%!PS-Adobe-3.0 Resource-Font", 28) == 0 || _strnicmp(bytes, "%!PS-AdobeFont", 14) == 0 ||
           _strnicmp(bytes, "%!FontType1-", 12) == 0;
}

/* Bytes as lower-case hexadecimal in lines of 64 digits. */
void WriteLowerHex(PrintJobRecord *job, const uint8_t *bytes, int count) {
    static const char kDigits[] = "0123456789abcdef";
    // Room for 64 digits and the line end. For example, 80 bytes come out as lines of 64, 64 and
    // 32 digits, and a count of 0 writes nothing.
    char line[66];
    int n = 0;
    for (int i = 0; i < count; ++i) {
        line[n++] = kDigits[bytes[i] >> 4];
        line[n++] = kDigits[bytes[i] & 15];
        if (n == 64 || i + 1 == count) {
            line[n++] = '\r';
            line[n++] = '\n';
            PsWriteBytes(job, line, n);
            n = 0;
        }
    }
}

}  // namespace

// Null puts the real escapes back. The table is copied, so the caller's own need not outlive the
// call.
void PsSetEscapeSeam(const PsEscapeSeam *seam) {
    g_seam = seam ? *seam : PsEscapeSeam{RealEscape, RealHasDeviceFace};
}

int PsAtmPostScriptName(const char *faceName, int styleIndex, char *name) {
    return AtmQuery("ATMGetPostScriptName16", faceName, styleIndex, name, 64);
}

int PsAtmFontPath(const char *faceName, int styleIndex, char *path) {
    return AtmQuery("ATMGetFontPaths16", faceName, styleIndex, path, MAX_PATH);
}

/* ---- Names ---- */

void PsSetFontEntryNames(PsFontEntry *entry, const char *faceKey, const char *psName, int status) {
    // Status 0 is stored as 3, the value an entry gets when PsDownloadFonts starts it as outlines.
    // The other callers pass 1 or 2.
    entry->dscStatus = status ? status : 3;
    // Either name may be the entry's own field.
    char key[kNameSize], name[kNameSize];
    CopyName(key, faceKey);
    CopyName(name, psName);
    CopyName(entry->faceKey, key);
    CopyName(entry->psName, name);
}

void PsAppendWeightSuffix(char *name, int size, uint32_t style) {
    static const char *const kSuffix[18] = {
        "-Thin", "-ThinItalic", "-ExtraLight", "-ExtraLightItalic", "-Light", "-LightItalic",
        "", "-NormalItalic", "-Medium", "-MediumItalic", "-SemiBold", "-SemiBoldItalic",
        "-Bold", "-BoldItalic", "-ExtraBold", "-ExtraBoldItalic", "-Black", "-BlackItalic",
    };
    for (int bit = 0; bit < 18; ++bit) {
        // The style must equal a single bit exactly; a combination of bits gets no suffix. The
        // table runs upright then italic for each weight, so bit 13 appends -BoldItalic and bit 6
        // appends nothing.
        if (style != PrintBit(bit)) continue;
        const size_t used = std::strlen(name);
        if (used + 1 < static_cast<size_t>(size)) lstrcpynA(name + used, kSuffix[bit], size - static_cast<int>(used));
        return;
    }
}

// The size is part of the name because the images suit one size only: face 12 at size 42333 with
// Arial-Bold becomes B12-42333Arial-Bold. A name that does not fit is cut.
void PsBitmapFontName(char *out, int size, int32_t faceId, int32_t fontSize, const char *faceName) {
    std::snprintf(out, static_cast<size_t>(size), "B%d-%d%s", static_cast<int>(faceId), static_cast<int>(fontSize),
                  faceName);
}

void PsReencodedFontName(char *out, int size, int32_t faceId, const char *psName) {
    std::snprintf(out, static_cast<size_t>(size), "R%d-%s", static_cast<int>(faceId), psName);
}

int PsFindDoneFont(const PsFontList *list, int index) {
    const PsFontEntry &e = list->entries[index];
    for (int k = 0; k < index; ++k) {
        const PsFontEntry &o = list->entries[k];
        // Size is not compared, so entries that differ only in size share one PostScript font. The
        // mask requires kind 3 as well as both usage flags, so bitmap and outline entries are
        // never returned.
        if (o.faceId == e.faceId && Style(&o) == Style(&e) && (o.flags & PS_FONT_DONE_MASK) == PS_FONT_DONE_MASK)
            return k;
    }
    return -1;
}

/* ---- Re-encoding ---- */

void PsReencodeFont(PrintJobRecord *job, FontHandle font, PsFontEntry *entry, PsFontList *list, int index,
                    const FaceInfo *info, const char *name, char *newName) {
    PsSetFontKind(entry, PS_FONT_KIND_POSTSCRIPT);
    if (!(entry->flags & PS_FONT_HAS_CODES) || !(entry->flags & PS_FONT_HAS_TEXT_CODES)) return;
    // The search covers earlier entries only, so marking this entry above does not make it find
    // itself.
    const int done = PsFindDoneFont(list, index);
    if (done >= 0) {
        CopyName(newName, list->entries[done].psName);
        return;
    }
    // Symbol fonts have an encoding of their own that must survive, so they are used under their
    // original name, as are names beginning with MSTT.
    if (std::strncmp(name, "MSTT", 4) == 0 || (info->infoFlags & INFO_SYMBOL)) {
        CopyName(newName, name);
        return;
    }
    PsPrintf(job, "[ ");
    uint16_t codes[256];
    int32_t widths[256];
    for (int c = 0; c < 256; ++c) codes[c] = static_cast<uint16_t>(c);
    // When the widths cannot be had the array stays empty, the same form PsUseDriverFont writes.
    if (FMGetCharWidths(font, codes, 256, widths)) {
        for (int c = 0; c < 256; ++c) {
            PsPrintf(job, "%d ", static_cast<int>(widths[c]));
            if (c > 0 && c % 16 == 0 && c <= 240) PsPrintf(job, "\r\n");
        }
    }
    PsPrintf(job, "]\r\n");
    char reencoded[kNameSize];
    PsReencodedFontName(reencoded, sizeof reencoded, entry->faceId, name);
    PsPrintf(job, "TessivaneReencodeVect /_%s /", reencoded);
    PsPrintf(job, "%s ", name);
    PsPrintf(job, "Z\r\n");
    CopyName(newName, reencoded);
}

/* ---- Fonts the printer driver supplies ---- */

int PsDriverDownloadFace(HDC dc, const char *faceName, int bold, int italic, char *outName, int *outKind) {
    *outKind = 2;
    for (int code : {DOWNLOADFACE, GETFACENAME}) {
        int query = code;
        if (g_seam.escape(dc, QUERYESCSUPPORT, sizeof query, reinterpret_cast<const char *>(&query), nullptr) <= 0)
            return 0;
    }
    if (!g_seam.hasDeviceFace(dc, faceName, bold, italic)) return 0;
    LOGFONTA lf;
    std::memset(&lf, 0, sizeof lf);
    lstrcpynA(lf.lfFaceName, faceName, LF_FACESIZE);
    lf.lfWeight = bold ? 700 : 400;
    lf.lfItalic = italic ? 1 : 0;
    HFONT made = ::CreateFontIndirectA(&lf);
    if (!made) return 0;
    // The escapes act on whatever font is selected, so this must come before the name query and
    // the download.
    HGDIOBJ old = ::SelectObject(dc, made);
    if (outName) {
        char name[kNameSize] = {};
        g_seam.escape(dc, GETFACENAME, 0, nullptr, name);
        // The driver is given no buffer size, so the terminator is forced before the name is
        // copied.
        name[kNameSize - 1] = '\0';
        CopyName(outName, name);
    }
    int ok = 1;
    int32_t word = 0;
    if (g_seam.escape(dc, DOWNLOADFACE, sizeof word, reinterpret_cast<const char *>(&word), nullptr) <= 0) {
        *outKind = 1;
    } else {
        *outKind = 2;
        word = 1;
        if (g_seam.escape(dc, DOWNLOADFACE, sizeof word, reinterpret_cast<const char *>(&word), nullptr) < 0) ok = 0;
    }
    // A font still selected into a device context cannot be deleted, so the previous one goes back
    // first.
    if (old) ::SelectObject(dc, old);
    ::DeleteObject(made);
    return ok;
}

bool PsPrinterHasDeviceFace(HDC dc, const char *faceName, int bold, int italic) {
    return g_seam.hasDeviceFace(dc, faceName, bold, italic);
}

// Takes the name from an earlier finished entry, or has the driver supply the face and writes the
// re-encoding for it. On 0 the entry is left unchanged.
int PsUseDriverFont(PrintJobRecord *job, PsFontEntry *entry, PsFontList *list, int index, const char *faceName) {
    char used[kNameSize];
    int kind = 2;
    const int done = PsFindDoneFont(list, index);
    if (done >= 0) {
        CopyName(used, list->entries[done].psName);
    } else {
        const uint32_t style = Style(entry);
        // Bold, italic and bold italic are requested for exactly these values; any other weight is
        // requested as regular.
        const int italic = style == 0x80 || style == 0x2000;
        const int bold = style == 0x1000 || style == 0x2000;
        char driverName[kNameSize] = {};
        if (!PsDriverDownloadFace(PrinterDc(job), faceName, bold, italic, driverName, &kind)) return 0;
        CopyName(used, driverName);
        // These two standard symbol fonts keep their own encoding and so their own name.
        if (lstrcmpiA(driverName, "ZapfDingbats") != 0 && lstrcmpiA(driverName, "Symbol") != 0) {
            PsReencodedFontName(used, sizeof used, entry->faceId, driverName);
            PsPrintf(job, "[] TessivaneReencodeVect /%s /%s Z\r\n", used, driverName);
        }
    }
    PsSetFontEntryNames(entry, faceName, used, kind);
    PsSetFontKind(entry, PS_FONT_KIND_POSTSCRIPT);
    return 1;
}

/* ---- Type 1 fonts ---- */

int PsFindType1Source(PrintJobRecord *job, PsFontEntry *entry, PsFontList *list, int index, const FaceInfo *info,
                      char *name, int *driverKind) {
    const uint32_t style = Style(entry);
    const int bold = style >= 0x100, italic = (style & FM_STYLE_ITALIC_BITS) != 0;
    const int styleIndex = StyleIndex(style);
    // A stream has no printer to ask, so only the type manager is consulted, and option 29 decides
    // between including the file and naming the font.
    if (Stream(job)) {
        if (PsAtmPostScriptName(info->faceName, styleIndex, name) == PS_ATM_NOT_INSTALLED) return 0;
        return Option(job, 29) ? 1 : 2;
    }
    const int done = PsFindDoneFont(list, index);
    if (done >= 0) {
        CopyName(name, list->entries[done].psName);
        return 2;
    }
    // The driver is tried before the type manager, so a font file is copied only when the printer
    // cannot supply the face itself.
    if (PsDriverDownloadFace(PrinterDc(job), info->faceName, bold, italic, name, driverKind)) return 2;
    if (PsAtmPostScriptName(info->faceName, styleIndex, name) == PS_ATM_NOT_INSTALLED) return 0;
    return 1;
}

// Turns the answer of PsFindType1Source into output and entry fields. A return of 0 leaves kind
// and names alone, and PsDownloadFonts then goes on to its next choice.
int PsDownloadType1Font(PrintJobRecord *job, FontHandle font, PsFontEntry *entry, PsFontList *list, int index,
                        const FaceInfo *info) {
    char name[kNameSize] = {}, newName[kNameSize] = {};
    int driverKind = 2;
    const int source = PsFindType1Source(job, entry, list, index, info, name, &driverKind);
    if (source == 0) return 0;
    CopyName(newName, name);
    if (source == 1) {
        // Matters for streams, where PsFindType1Source does not look for an earlier entry. Without
        // it, the same file would be copied again for every further size of the face.
        const int done = PsFindDoneFont(list, index);
        if (done >= 0) {
            CopyName(name, list->entries[done].faceKey);
            CopyName(newName, list->entries[done].psName);
            PsSetFontKind(entry, PS_FONT_KIND_POSTSCRIPT);
        } else {
            char path[MAX_PATH] = {};
            if (PsAtmFontPath(info->faceName, StyleIndex(Style(entry)), path) == PS_ATM_NOT_INSTALLED) return 0;
            HMMIO file = ::mmioOpenA(path, nullptr, MMIO_READ | MMIO_DENYNONE);
            if (!file) return 0;
            // A damaged file leaves the entry printing as outlines.
            const int copied = PsDownloadType1File(job, file, name);
            // Comes after the copy because the re-encoding refers to the font by name, and that
            // font must be defined by then.
            if (copied) PsReencodeFont(job, font, entry, list, index, info, name, newName);
            ::mmioClose(file, 0);
            if (!copied) return 0;
        }
        PsSetFontEntryNames(entry, name, newName, 2);
        return 1;
    }
    PsReencodeFont(job, font, entry, list, index, info, name, newName);
    // In a stream the font is merely named, giving status 1; on a printer the status is the one
    // the driver reported.
    PsSetFontEntryNames(entry, name, newName, Stream(job) ? 1 : driverKind);
    return 1;
}

// Only the low four bits count, so PsBytesToHex can pass a whole byte for its second digit: 0xA7
// gives A, then 7.
char PsHexDigit(int value) { return "0123456789ABCDEF"[value & 15]; }

// hex must hold two characters per byte and a terminator.
void PsBytesToHex(const uint8_t *bytes, int count, char *hex) {
    for (int i = 0; i < count; ++i) {
        hex[2 * i] = PsHexDigit(bytes[i] >> 4);
        hex[2 * i + 1] = PsHexDigit(bytes[i]);
    }
    hex[2 * count] = '\0';
}

namespace {

/* The clear-text trailer (zeros and "cleartomark") that some PFB writers leave at the end of
   the binary segment: its length, 0 when there is none. Written as hexadecimal it would
   reach the interpreter as names once the encrypted part has closed its file. */
uint32_t ClearTextTail(const uint8_t *b, uint32_t n) {
    auto blank = [](uint8_t c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; };
    // Works backwards from the end: trailing blanks, then the last printable line, which must
    // contain the closing word, then the zeros and line breaks before it.
    uint32_t i = n;
    while (i > 0 && blank(b[i - 1])) --i;
    const uint32_t lineEnd = i;
    while (i > 0 && b[i - 1] >= 0x20 && b[i - 1] < 0x7F) --i;
    const std::string last(reinterpret_cast<const char *>(b + i), lineEnd - i);
    if (last.find("cleartomark") == std::string::npos) return 0;
    uint32_t zeros = 0;
    while (i > 0 && (b[i - 1] == '0' || blank(b[i - 1]))) {
        if (b[i - 1] == '0') ++zeros;
        --i;
    }
    // Fewer than 64 zeros is not taken as a trailer. A usual one of 512 zeros in eight lines, with
    // single character line ends, gives 8 x 65 + 12 = 532 bytes.
    return zeros >= 64 ? n - i : 0;
}

}  // namespace

// Copies one segment from the current file position, binary data as hexadecimal and text as it
// stands. On success the file is left at the end of the segment, where the caller expects the next
// header.
int PsCopyType1Segment(PrintJobRecord *job, HMMIO file, uint32_t length, int binary) {
    uint32_t tail = 0;
    if (binary) {
        const LONG start = ::mmioSeek(file, 0, SEEK_CUR);
        // Only the last 2048 bytes are searched for a trailer. The file is then moved back to the
        // segment's start, since the copy below reads from the current position.
        const uint32_t look = length < 2048 ? length : 2048;
        std::vector<uint8_t> end(look ? look : 1);
        if (start < 0 || !ReadAt(file, start + static_cast<LONG>(length - look), end.data(), static_cast<LONG>(look)) ||
            ::mmioSeek(file, start, SEEK_SET) != start)
            return 0;
        tail = ClearTextTail(end.data(), look);
    }
    const uint32_t encoded = length - tail;
    // Eight pieces of 8 bytes make a line of 128 digits. A 100 byte segment gives one line for 64
    // bytes and a shorter one for the remaining 36.
    const uint32_t piece = binary ? 8 : 16;
    uint8_t bytes[16];
    char hex[40];
    uint32_t pieces = 0;
    for (uint32_t done = 0; done < encoded;) {
        const uint32_t n = encoded - done < piece ? encoded - done : piece;
        if (::mmioRead(file, reinterpret_cast<HPSTR>(bytes), static_cast<LONG>(n)) != static_cast<LONG>(n)) return 0;
        done += n;
        ++pieces;
        const bool last = done == encoded;
        if (binary) {
            PsBytesToHex(bytes, static_cast<int>(n), hex);
            PsWriteBytes(job, hex, static_cast<int>(2 * n));
            if (last || pieces % 8 == 0) PsPrintf(job, "\r\n");
        } else {
            PsWriteBytes(job, bytes, static_cast<int>(n));
            if (last) PsPrintf(job, "\r\n");
        }
    }
    // The read position is now exactly at the trailer. It goes out as text, and since the text
    // branch looks for no trailer, this recurses once at most.
    if (tail) return PsCopyType1Segment(job, file, tail, 0);
    return 1;
}

int PsDownloadType1File(PrintJobRecord *job, HMMIO file, const char *name) {
    // Everything is checked before the first byte is written, so that a damaged file leaves
    // nothing of the font behind.
    const LONG size = FileSize(file);
    char header[30] = {};
    // Offset 6 skips a possible segment header. Any file under 35 bytes is refused, and 29 bytes
    // into a buffer of 30 leave the text terminated.
    if (size < 6 + 29 || !ReadAt(file, 6, header, 29)) return 0;
    const bool pfb = IsPfbHeader(header);
    if (pfb && !PfbSegmentsFit(file, size)) return 0;
    PsPrintf(job, "%s %s %s\r\n", LoadStr(IDS_PS_DSC_BEGIN_RESOURCE), LoadStr(IDS_PS_DSC_FONT), name);
    if (::mmioSeek(file, 0, SEEK_SET) != 0) return 0;
    if (!pfb) {
        char buffer[256];
        for (LONG at = 0; at < size;) {
            const LONG want = size - at < 256 ? size - at : 256;
            const LONG got = ::mmioRead(file, buffer, want);
            if (got <= 0) return 0;
            PsWriteBytes(job, buffer, got);
            at += got;
        }
    } else {
        // Stops at an end segment or when fewer than 6 bytes remain, which covers an end segment
        // cut short. The lengths were checked by PfbSegmentsFit, so the offset stays within the
        // file.
        for (LONG at = 0; size - at >= 6;) {
            uint8_t h[6];
            if (::mmioRead(file, reinterpret_cast<HPSTR>(h), 6) != 6 || h[1] == 3) break;
            const uint32_t length = h[2] | h[3] << 8 | h[4] << 16 | static_cast<uint32_t>(h[5]) << 24;
            if (h[1] == 1 || h[1] == 2) {
                // Type 2 is binary and type 1 text; a segment of any other type is skipped over.
                if (!PsCopyType1Segment(job, file, length, h[1] == 2)) return 0;
            } else if (::mmioSeek(file, static_cast<LONG>(length), SEEK_CUR) < 0) {
                return 0;
            }
            at += 6 + static_cast<LONG>(length);
        }
    }
    PsPrintf(job, "%s\r\n", LoadStr(IDS_PS_DSC_END_RESOURCE));
    return 1;
}

/* ---- Bitmap fonts ---- */

int PsDownloadBitmapFont(PrintJobRecord *job, PsFontEntry *entry, const char *faceName, char *outName) {
    if (Option(job, 1) || Option(job, 3)) return 0;
    // Only a layout of one page per sheet, one row by one column, is accepted.
    if (!(job->layoutKind == 1 && job->rows == 1 && job->columns == 1)) return 0;
    const PsTextState &text = job->engineState->text;
    const int largest = text.maxBitmapPixels > 0 ? text.maxBitmapPixels : kDefaultBitmapPixels;
    // Rounded to the nearest pixel: size 42333 at resolution 300 gives 50, which is within the
    // default limit of 75.
    const int px = ::MulDiv(entry->size, job->resolutionX, 254000);
    if (px <= 0 || px > largest || entry->codeCount <= 0) return 0;
    AffineMatrix identity;
    MtxIdentity(&identity);
    const FontHandle pixels = FMCreateFont(nullptr, entry->faceId, Style(entry), px, &identity, 0, 0);
    // Two fonts of the same face: one at pixel size for the images, one at the entry's own size
    // for the widths, which keeps the advance finer than whole pixels.
    const FontHandle widths = FMCreateFont(nullptr, entry->faceId, Style(entry), entry->size, &identity, 0, 0);
    if (!pixels || !widths) {
        if (pixels) FMReleaseFont(pixels);
        if (widths) FMReleaseFont(widths);
        return 0;
    }
    char face[kNameSize];
    CopyName(face, faceName);
    PsAppendWeightSuffix(face, sizeof face, Style(entry));
    PsBitmapFontName(outName, kNameSize, entry->faceId, entry->size, face);
    PsPrintf(job, "%s %s %s\r\n", LoadStr(IDS_PS_DSC_BEGIN_RESOURCE), LoadStr(IDS_PS_DSC_FONT), outName);
    PsPrintf(job, "/%s", outName);
    // Glyphs are described in pixels, so the matrix divides by the pixel size to bring them to a
    // one unit em. The bounding box is simply one em in each direction.
    PsPrintf(job, " [%d 0 0 0 0 0] [%d %d %d %d] [1 %d div 0 0 1 %d div 0 0] ZB\r\n", px, -px, -px, px, px, px, px);
    int result = 1;
    const int count = entry->codeCount < PS_FONT_MAX_CODES ? entry->codeCount : PS_FONT_MAX_CODES;
    for (int i = 0; i < count && result; ++i) {
        const uint16_t code = entry->codes[i];
        if (code > 255) continue;  // no place in the font: such text prints as outlines
        GlyphBitmapBox box;
        MemHandle block = 0;
        void *bits = nullptr;
        int bytes = 0;
        if (!FMGetGlyphBitmap(pixels, code, &box, &block, &bits, &bytes, nullptr) || bytes > 65536) {
            if (block) MemFree(block);
            result = 0;
            break;
        }
        int32_t width = 0;
        if (!FMGetCharWidths(widths, &code, 1, &width)) result = 0;
        // The width is scaled from the entry's size to pixels and keeps its fraction: 21166 at
        // size 42333 and 50 pixels is written as 24.99941.
        PsPrintf(job, "[%.5f 0 %d %d %d %d] {\r\n", static_cast<double>(width) * px / entry->size,
                 static_cast<int>(box.left), static_cast<int>(box.bottom), static_cast<int>(box.right),
                 static_cast<int>(box.top));
        const int w = box.right - box.left, h = box.top - box.bottom;
        // Rows arrive padded to 16 bits, while imagemask reads rows padded to whole bytes. A glyph
        // 17 pixels wide has 4 byte rows, of which 3 are kept.
        const int row16 = (w + 15) / 16 * 2, rowBytes = (w + 7) / 8;
        // A glyph without an image, such as a space, skips this part and gets a width with an
        // empty procedure.
        if (bytes > 0 && bits && w > 0 && h > 0 && static_cast<int64_t>(row16) * h <= bytes) {
            PsPrintf(job, "%d %d true [1 0 0 -1 %d %d] {", w, h, static_cast<int>(-box.left), static_cast<int>(box.top));
            uint8_t *rows = static_cast<uint8_t *>(bits);
            // Packs the rows in place from the first on. A row never moves past its source, so
            // later rows are still intact when their turn comes; memmove is needed because the
            // ranges can overlap.
            for (int r = 0; r < h; ++r) std::memmove(rows + r * rowBytes, rows + r * row16, static_cast<size_t>(rowBytes));
            PsPrintf(job, "<\r\n");
            WriteLowerHex(job, rows, rowBytes * h);
            PsPrintf(job, ">} imagemask\r\n");
        }
        if (block) MemFree(block);
        PsPrintf(job, "} %d /B%x /%s ZBAddChar\r\n", code, code, outName);
    }
    PsPrintf(job, "%s\r\n", LoadStr(IDS_PS_DSC_END_RESOURCE));
    FMReleaseFont(pixels);
    FMReleaseFont(widths);
    return result;
}

/* ---- The document's fonts ---- */

int PsDownloadFonts(PrintJobRecord *job, int) {
    PsJobState *state = job ? job->engineState : nullptr;
    PsFontList *list = state ? state->fonts : nullptr;
    if (!list) return 1;
    const bool passThrough = PassThrough(job), stream = Stream(job);
    // Fonts are always dealt with on a printer, in a stream only with option 28. Otherwise entries
    // stay as outlines, except substituted ones on a printer, which are handled first in the loop.
    const bool handled = passThrough || (stream && Option(job, 28));
    const int maxBitmapFonts = state->text.maxBitmapFonts > 0 ? state->text.maxBitmapFonts : kDefaultBitmapFonts;
    AffineMatrix identity;
    MtxIdentity(&identity);
    for (int i = 0; i < list->count; ++i) {
        PsFontEntry *entry = &list->entries[i];
        if (passThrough && entry->substituted) {
            PsUseDriverFont(job, entry, list, i, entry->faceName);
            continue;
        }
        // Size 1000 makes the widths written by PsReencodeFont come out in thousandths of the em.
        FontHandle font = FMCreateFont(nullptr, entry->faceId, Style(entry), 1000, &identity, 0, 0);
        FaceInfo info;
        char key[kNameSize] = {}, resident[kNameSize] = {}, newName[kNameSize] = {};
        int residentFlag = 0;
        if (font && FMGetFaceInfo(entry->faceId, &info) &&
            FMGetFacePSInfo(entry->faceId, Style(entry), key, kNameSize, resident, kNameSize, &residentFlag)) {
            if (!resident[0]) CopyName(resident, key);
            RemoveBlanks(key);
            RemoveBlanks(resident);
            // Outlines are the fallback. Every path below changes kind and names only once it has
            // succeeded, so a failed attempt needs no undoing here.
            PsSetFontKind(entry, PS_FONT_KIND_OUTLINES);
            PsSetFontEntryNames(entry, key, resident, 0);
            if (residentFlag && handled) {
                CopyName(newName, resident);
                PsReencodeFont(job, font, entry, list, i, &info, resident, newName);
                PsSetFontEntryNames(entry, resident, newName, 1);
            } else if (handled && (entry->flags & PS_FONT_HAS_TEXT_CODES)) {
                int done = 0;
                // A stream tries the Type 1 path without further condition, while a printer needs
                // option 27.
                if (info.faceKind == 0 && (stream || Option(job, 27)))
                    done = PsDownloadType1Font(job, font, entry, list, i, &info);
                if (!done && (entry->flags & PS_FONT_HAS_CODES) && passThrough &&
                    state->text.bitmapFonts < maxBitmapFonts && entry->plainText) {
                    FMReleaseFont(font);
                    char bitmapName[kNameSize] = {};
                    if (PsDownloadBitmapFont(job, entry, key, bitmapName)) {
                        ++state->text.bitmapFonts;
                        PsSetFontKind(entry, PS_FONT_KIND_BITMAP);
                        PsSetFontEntryNames(entry, bitmapName, bitmapName, 2);
                        done = 1;
                    }
                    // The handle was released before the bitmap attempt, so a new one is made for
                    // the generation step and the release at the end of the loop. It may be null,
                    // which both places test.
                    font = FMCreateFont(nullptr, entry->faceId, Style(entry), 1000, &identity, 0, 0);
                }
                // Last resort before outlines for faces of kind 1. It needs option 26, and also
                // option 27 on a printer or option 29 in a stream.
                if (!done && font && info.faceKind == 1 && Option(job, 26) &&
                    ((passThrough && Option(job, 27)) || (stream && Option(job, 29))))
                    PsGenerateType1Font(job, font, list, i, &info);
            }
        }
        if (font) FMReleaseFont(font);
    }
    // The font for the marks is not in the list, so its re-encoded copy is defined separately,
    // with an empty width array.
    if (Option(job, 16)) {
        PsPrintf(job, "[] TessivaneReencodeVect /%s /", LoadStr(IDS_PS_MARKS_FONT_REENCODED));
        PsPrintf(job, "%s ", LoadStr(IDS_PS_MARKS_FONT));
        PsPrintf(job, "Z\r\n");
    }
    return 1;
}
