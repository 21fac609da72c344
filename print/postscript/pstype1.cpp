/*
 * Turns a face's glyph outlines into a PFB Type 1 font and puts it into the print job's output.
 * PsGenerateType1Font collects the codes, has the font written to a temporary block store file,
 * then opens that again for the download. Header, private part, charstrings and trailer must be
 * written in that order: they share one PsType1Writer, whose eexec key depends on the bytes
 * encrypted before, and each part relies on what the previous one left on the PostScript stack.
 * The writer's failure flag stays set and turns later writes into no-ops, so it can be tested
 * late.
 */
#include "print/postscript/pstype1.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/base.h"
#include "graphics/geometry/geometry.h"
#include "print/postscript/psfontdl.h"

namespace {

// These constants and the two starting keys are fixed by the Type 1 format. An interpreter
// decrypts with the same values, so changing one makes the font unreadable.
constexpr uint16_t kC1 = 52845, kC2 = 22719;
constexpr uint16_t kEexecKey = 55665, kCharStringKey = 4330;

/* Commands of the records built for one glyph. */
enum : uint8_t { kMove = 1, kLine = 2, kCurve = 4, kClose = 8 };

/* Windows code page 1252 names; the codes without a glyph here are empty. */
const char *const kWinAnsi[256 - 32] = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash",
    "zero", "one", "two", "three", "four", "five", "six", "seven",
    "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question",
    "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright",
    "asciicircum", "underscore",
    "grave", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright",
    "asciitilde", "",
    /* 128 */ "", "", "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger", "daggerdbl",
    "circumflex", "perthousand", "Scaron", "guilsinglleft", "OE", "", "", "",
    /* 144 */ "", "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet", "endash", "emdash",
    "tilde", "trademark", "scaron", "guilsinglright", "oe", "", "", "Ydieresis",
    /* 160 */ "", "exclamdown", "cent", "sterling", "currency", "yen", "bar", "section",
    "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "sfthyphen", "registered", "macron",
    /* 176 */ "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered",
    "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters",
    "questiondown",
    /* 192 */ "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",
    "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis",
    /* 208 */ "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply",
    "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls",
    /* 224 */ "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",
    "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis",
    /* 240 */ "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide",
    "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis",
};
static_assert(sizeof kWinAnsi / sizeof kWinAnsi[0] == 224, "a name for every code 32-255");

void PutBytes(PsType1Writer *w, const void *bytes, LONG count) {
    if (w->failed) return;
    if (BlkWrite(w->file, bytes, count) != count) w->failed = 1;
}

/* Encrypts with the running eexec key and writes. */
void WriteEncrypted(PsType1Writer *w, const void *bytes, int count) {
    std::vector<uint8_t> copy(static_cast<const uint8_t *>(bytes), static_cast<const uint8_t *>(bytes) + count);
    PsType1Encrypt(copy.data(), count, 0, 0, &w->cipher);
    PutBytes(w, copy.data(), count);
}
void WriteEncryptedText(PsType1Writer *w, const char *text) { WriteEncrypted(w, text, static_cast<int>(std::strlen(text))); }

void Print(PsType1Writer *w, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Print(PsType1Writer *w, const char *format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // A line that does not fit fails the font instead of going out cut short.
    if (n < 0 || n >= static_cast<int>(sizeof line)) {
        w->failed = 1;
        return;
    }
    PutBytes(w, line, n);
}

/* A charstring under construction: every append is checked against the limit. */
struct CharString {
    uint8_t *bytes;
    int length;
    bool full;
    // Once full is set nothing more is appended, so a charstring never goes on after a gap. The
    // caller can raise the limit, which PsMakeCharString does for the closing endchar.
    void Byte(uint8_t b, int limit = PS_CHARSTRING_LIMIT) {
        if (full || length + 1 > limit) {
            full = true;
            return;
        }
        bytes[length++] = b;
    }
    void Number(int32_t v) {
        uint8_t encoded[5];
        const int n = PsEncodeCharStringNumber(encoded, v);
        if (full || length + n > PS_CHARSTRING_LIMIT) {
            full = true;
            return;
        }
        std::memcpy(bytes + length, encoded, static_cast<size_t>(n));
        length += n;
    }
    void Op(int32_t dx, int32_t dy, uint8_t op) {
        Number(dx);
        Number(dy);
        Byte(op);
    }
};

/* One charstring line: "/name len RD ", the charstring encrypted, " ND" CR LF; the whole line
   eexec-encrypted. */
void WriteCharStringLine(PsType1Writer *w, const char *name, const uint8_t *plain, int length) {
    std::vector<uint8_t> line(static_cast<size_t>(length) + 128);
    const int head = std::snprintf(reinterpret_cast<char *>(line.data()), 120, "/%s %d RD ", name, length);
    std::memcpy(line.data() + head, plain, static_cast<size_t>(length));
    // The charstring is encrypted first with its own key, restarted for each glyph, and then again
    // with the text around it under the running eexec key. The copy keeps the writer's keys as
    // they are until WriteEncrypted.
    PsType1Cipher cs = w->cipher;
    PsType1Encrypt(line.data() + head, length, 1, 1, &cs);
    std::memcpy(line.data() + head + length, " ND\r\n", 5);
    WriteEncrypted(w, line.data(), head + length + 5);
}

// The key must equal the name PsWriteType1Header puts into Encoding: code 65 is c65 in a symbol
// font and A in a text font.
void GlyphKey(char *out, int size, int symbol, int code) {
    if (symbol)
        std::snprintf(out, static_cast<size_t>(size), "c%d", code);
    else
        std::snprintf(out, static_cast<size_t>(size), "%s", PsType1GlyphName(code));
}

/* PFB segment header at offset `at`: marker, type and the 32-bit little-endian length. */
void SegmentHeader(PsType1Writer *w, LONG at, uint8_t type, uint32_t length) {
    const uint8_t header[6] = {0x80, type, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    // After a failed seek the flag keeps PutBytes from writing the header at the wrong place.
    if (BlkSeek(w->file, at, SEEK_SET) != at) w->failed = 1;
    PutBytes(w, header, 6);
}

LONG FilePosition(PsType1Writer *w) {
    const LONG at = BlkSeek(w->file, 0, SEEK_CUR);
    if (at < 0) w->failed = 1;
    return at;
}

void Skip(PsType1Writer *w, LONG to) {
    if (BlkSeek(w->file, to, SEEK_SET) != to) w->failed = 1;
}

}  // namespace

uint8_t PsType1EncryptByte(uint8_t plain, uint16_t *key) {
    // With the starting eexec key 55665 (0xD971), the plain byte 0x7B becomes 0x7B ^ 0xD9 = 0xA2.
    // The key changes with each cipher byte, so bytes must be encrypted once each and in file
    // order.
    const uint8_t cipher = static_cast<uint8_t>(plain ^ (*key >> 8));
    *key = static_cast<uint16_t>((cipher + *key) * kC1 + kC2);
    return cipher;
}

void PsType1Encrypt(uint8_t *buffer, int length, int charStringKey, int start, PsType1Cipher *cipher) {
    uint16_t *key = charStringKey ? &cipher->charString : &cipher->eexec;
    // Without start the key goes on from the last call, so one text can be encrypted in several
    // pieces.
    if (start) *key = charStringKey ? kCharStringKey : kEexecKey;
    for (int i = 0; i < length; ++i) buffer[i] = PsType1EncryptByte(buffer[i], key);
}

int PsEncodeCharStringNumber(uint8_t *buffer, int32_t v) {
    if (v >= -107 && v <= 107) {
        buffer[0] = static_cast<uint8_t>(v + 139);
        return 1;
    }
    if (v >= 108 && v <= 1131) {
        // 500 leaves 392, which gives the bytes 248 and 136; a reader gets back (248 - 247) * 256
        // + 136 + 108 = 500.
        buffer[0] = static_cast<uint8_t>((v - 108) / 256 + 247);
        buffer[1] = static_cast<uint8_t>((v - 108) % 256);
        return 2;
    }
    if (v >= -1131 && v <= -108) {
        // The first byte, 251 to 254, carries the sign: -500 gives 252 and 136.
        buffer[0] = static_cast<uint8_t>((-v - 108) / 256 + 251);
        buffer[1] = static_cast<uint8_t>((-v - 108) % 256);
        return 2;
    }
    // Other values take the marker 255 and four bytes, highest first: 1132 gives 255, 0, 0, 4,
    // 108. The unsigned copy yields the two's complement bytes of a negative number.
    const uint32_t u = static_cast<uint32_t>(v);
    buffer[0] = 255;
    buffer[1] = static_cast<uint8_t>(u >> 24);
    buffer[2] = static_cast<uint8_t>(u >> 16);
    buffer[3] = static_cast<uint8_t>(u >> 8);
    buffer[4] = static_cast<uint8_t>(u);
    return 5;
}

const char *PsType1GlyphName(int code) { return code >= 32 && code <= 255 ? kWinAnsi[code - 32] : ""; }

int PsMakeCharString(const POINT *points, const uint8_t *nodes, int count, int32_t width, uint8_t *out) {
    // A start node left alone at the end begins no figure.
    while (count > 0 && NodeKind(nodes[count - 1]) == 0) --count;
    if (count <= 0) return 0;
    std::vector<uint8_t> command(static_cast<size_t>(count));
    std::vector<int> figureStart;
    figureStart.reserve(20);
    // The smallest x, control points included, becomes the left side bearing. The hsbw command
    // sets the current point to (sbx, 0), which is why current starts there below.
    int32_t sbx = points[0].x;
    for (int i = 0; i < count; ++i) {
        if (points[i].x < sbx) sbx = points[i].x;
        switch (NodeKind(nodes[i])) {
        case 0:
            command[i] = kMove;
            // A start node closes the figure before it; the last figure is closed after the loop.
            // If the point before is itself a start, the close is never written, because the
            // second loop tests kMove first.
            if (i > 0) command[i - 1] |= kClose;
            figureStart.push_back(i);
            break;
        case 1: command[i] = kLine; break;
        default: command[i] = kCurve; break;
        }
    }
    command[count - 1] |= kClose;
    CharString cs{out, 0, false};
    // With lenIV 4 an interpreter drops the first four decrypted bytes of a charstring, so the
    // number of lead bytes matters and their values do not.
    for (uint8_t lead : {20, 21, 22, 23}) cs.Byte(lead);
    cs.Number(sbx);
    cs.Number(width);
    cs.Byte(13);
    POINT current{sbx, 0};
    POINT start = points[0];
    for (int i = 0; i < count && !cs.full; ++i) {
        const POINT p = points[i];
        const uint8_t c = command[i];
        if (c & kMove) {
            start = p;
            cs.Op(p.x - current.x, p.y - current.y, 21);
            current = p;
        } else if ((c & kCurve) && i + 2 < count) {
            // A curve uses up three nodes, whatever the kinds of the second and third. Each pair
            // is relative to the point before it: from (0,0) by (10,0) and (20,10) to (20,20) the
            // operands are 10 0 10 10 0 10.
            const POINT p2 = points[i + 1], p3 = points[i + 2];
            cs.Number(p.x - current.x);
            cs.Number(p.y - current.y);
            cs.Number(p2.x - p.x);
            cs.Number(p2.y - p.y);
            cs.Op(p3.x - p2.x, p3.y - p2.y, 8);
            if (command[i + 2] & kClose) cs.Byte(9);
            current = p3;
            i += 2;
        } else if (c & kClose) {
            // The closepath command draws the line back to the start, so a last point equal to the
            // start is left out. For a square ending in (0,100), (0,0) only closepath is written.
            // It does not move a charstring's current point, so current stays at (0,100) and the
            // next rmoveto counts from there.
            if (p.x == start.x && p.y == start.y) {
                cs.Byte(9);
            } else {
                cs.Op(p.x - current.x, p.y - current.y, 5);
                cs.Byte(9);
                current = p;
            }
        } else {
            // A line, or a curve part cut short by the end of the points.
            cs.Op(p.x - current.x, p.y - current.y, 5);
            current = p;
        }
    }
    if (cs.full) return -1;
    // Up to PS_CHARSTRING_LIMIT bytes may be in use here; the higher limit leaves room for
    // endchar.
    cs.Byte(14, PS_CHARSTRING_BUFFER);
    return cs.length;
}

int PsWriteType1Header(PsType1Writer *w, const char *fontName, int count, const uint16_t *codes, int symbol) {
    Print(w, "%%!FontType1-1.0: %s 001.003\r", fontName);
    Print(w, "%%%%Creator: Norva PostScript Engine\r");
    Print(w, "10 dict begin\r");
    Print(w, "/FontName /%s def\r", fontName);
    Print(w, "/PaintType 0 def\r");
    Print(w, "/FontType 1 def\r");
    // The matrix maps 1000 glyph units to one em, which fits outlines taken at size 1000.
    Print(w, "/FontMatrix [%s 0 0 %s 0 0] readonly def\r", "0.001", "0.001");
    Print(w, "/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for\r");
    if (symbol) {
        // A symbol font names all codes from 32 to 255, a text font only the requested ones; the
        // rest stay .notdef.
        for (int code = 32; code <= 255; ++code) Print(w, "dup %d /c%d put\r", code, code);
    } else {
        for (int i = 0; i < count; ++i)
            if (codes[i] >= 32 && codes[i] <= 255) Print(w, "dup %d /%s put\r", codes[i], PsType1GlyphName(codes[i]));
    }
    Print(w, "readonly def\r");
    // Four zeros tell an interpreter that no bounding box is given, so the glyph extents need not
    // be collected.
    Print(w, "/FontBBox {%d %d %d %d} readonly def\r", 0, 0, 0, 0);
    Print(w, "currentdict end\r");
    Print(w, "currentfile eexec\r");
    return !w->failed;
}

int PsWriteType1Private(PsType1Writer *w) {
    // The first four characters are filler, because eexec drops the first four decrypted bytes.
    // The dictionary has room for 9 entries and gets eight; a Level 1 interpreter cannot enlarge
    // it, so further entries need a larger number.
    static const char *const kLines[] = {
        "{Q.0dup ",
        "/Private 9 dict dup begin\r",
        "/RD {string currentfile exch readstring pop} executeonly def\r",
        "/ND {noaccess def} executeonly def\r",
        "/NP {noaccess put} executeonly def\r",
        "/BlueValues [] def\r",
        "/MinFeature {16 16} def\r",
        "/password 5839 def\r",
        "/lenIV 4 def\r",
        "/BlueFuzz 0 def\r",
    };
    w->cipher.eexec = kEexecKey;
    for (const char *line : kLines) WriteEncryptedText(w, line);
    return !w->failed;
}

int PsWriteNotdefAndSpace(PsType1Writer *w, int symbol, int32_t width) {
    // Both glyphs share one charstring without a path, of at most 4 + 1 + 5 + 2 = 12 bytes. Type 1
    // requires .notdef, which stands in for codes without a glyph.
    uint8_t plain[16];
    int n = 0;
    for (uint8_t lead : {20, 21, 22, 23}) plain[n++] = lead;
    n += PsEncodeCharStringNumber(plain + n, 0);
    n += PsEncodeCharStringNumber(plain + n, width);
    plain[n++] = 13;
    plain[n++] = 14;
    WriteCharStringLine(w, ".notdef", plain, n);
    WriteCharStringLine(w, symbol ? "c32" : "space", plain, n);
    return !w->failed;
}

int PsBuildCharString(const POINT *points, const uint8_t *nodes, int count, int32_t width, int symbol, uint16_t code,
                      PsType1Writer *w) {
    if (count <= 0) return 1;
    std::vector<uint8_t> plain(PS_CHARSTRING_BUFFER);
    const int length = PsMakeCharString(points, nodes, count, width, plain.data());
    // A glyph too long for the buffer gives up the whole font, while one without points is passed
    // over and the font goes on.
    if (length < 0) return 0;
    if (length == 0) return 1;
    char name[32];
    GlyphKey(name, sizeof name, symbol, code);
    WriteCharStringLine(w, name, plain.data(), length);
    return !w->failed;
}

int PsReadGlyphOutline(FontHandle font, uint16_t code, std::vector<POINT> *points, std::vector<uint8_t> *nodes) {
    MemHandle block = 0;
    void *address = nullptr;
    if (!FMGetGlyphOutline(font, code, &block, &address) || !address) {
        if (block) MemFree(block);
        return 0;
    }
    const uint8_t *p = static_cast<const uint8_t *>(address);
    // The block holds a 16-bit count, two bytes not read here, the points at 8 bytes each from
    // offset 4, then one byte per node: with 3 points the nodes begin at 28.
    uint16_t n;
    std::memcpy(&n, p, 2);
    points->resize(n);
    nodes->resize(n);
    if (n) {
        std::memcpy(points->data(), p + 4, static_cast<size_t>(n) * 8);
        std::memcpy(nodes->data(), p + 4 + 8 * n, n);
    }
    if (block) MemFree(block);
    return 1;
}

int PsWriteType1CharStrings(PsType1Writer *w, FontHandle font, int count, const uint16_t *codes, int symbol) {
    char line[64];
    // The two extra places are for .notdef and the space. The operator "2 index" fetches the font
    // dictionary from beneath /Private and its dictionary, which PsWriteType1Private left on the
    // stack.
    std::snprintf(line, sizeof line, "2 index /CharStrings %d dict dup begin\r", count + 2);
    WriteEncryptedText(w, line);
    const uint16_t space = 32;
    int32_t spaceWidth = 0;
    if (!FMGetCharWidths(font, &space, 1, &spaceWidth)) spaceWidth = 0;
    if (!PsWriteNotdefAndSpace(w, symbol, spaceWidth)) return 0;
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    for (int i = 0; i < count; ++i) {
        // A code without an outline gets no charstring though Encoding may name it; an interpreter
        // then shows .notdef.
        if (!PsReadGlyphOutline(font, codes[i], &points, &nodes)) continue;
        int32_t width = 0;
        if (!FMGetCharWidths(font, &codes[i], 1, &width)) width = 0;
        if (!PsBuildCharString(points.data(), nodes.data(), static_cast<int>(points.size()), width, symbol, codes[i], w))
            return 0;
    }
    // The two "end" lines close CharStrings and Private, and the two "put" lines store them in the
    // font, innermost first. Only then can definefont register it; closefile ends the encrypted
    // part.
    for (const char *text : {"end\r", "end\r", "readonly put\r", "noaccess put\r",
                             "dup /FontName get exch definefont pop\r", "mark currentfile closefile\r"})
        WriteEncryptedText(w, text);
    return !w->failed;
}

int PsWriteType1Trailer(PsType1Writer *w) {
    // Eight lines of 64 zeros make the 512 that follow an eexec part, written unencrypted. An
    // interpreter reads them as numbers, and cleartomark removes them together with the mark set
    // before closefile.
    char zeros[66];
    std::memset(zeros, '0', 64);
    zeros[64] = '\r';
    for (int i = 0; i < 8; ++i) PutBytes(w, zeros, 65);
    Print(w, "cleartomark\r");
    return !w->failed;
}

int PsWriteGeneratedType1(const char *fontName, FontHandle font, int count, const uint16_t *codes, int symbol,
                          HMMIO file) {
    // Room for each segment header is written first and filled in at the end, so that the
    // file never has to be sought past its end.
    PsType1Writer w{file, {kEexecKey, kCharStringKey}, 0};
    const uint8_t room[6] = {0, 0, 0, 0, 0, 0};
    const LONG start = FilePosition(&w);
    PutBytes(&w, room, 6);
    PsWriteType1Header(&w, fontName, count, codes, symbol);
    const LONG d = FilePosition(&w);
    PutBytes(&w, room, 6);
    PsWriteType1Private(&w);
    if (w.failed || !PsWriteType1CharStrings(&w, font, count, codes, symbol)) return 0;
    const LONG e = FilePosition(&w);
    PutBytes(&w, room, 6);
    PsWriteType1Trailer(&w);
    const LONG f = FilePosition(&w);
    const uint8_t end[2] = {0x80, 0x03};
    PutBytes(&w, end, 2);
    if (w.failed) return 0;
    // A segment's length leaves out its own 6-byte header: with start 0 and d at 806 it is 800.
    // Differences are used because the font may begin anywhere in the file.
    SegmentHeader(&w, start, 0x01, static_cast<uint32_t>(d - start - 6));
    SegmentHeader(&w, d, 0x02, static_cast<uint32_t>(e - d - 6));
    SegmentHeader(&w, e, 0x01, static_cast<uint32_t>(f - e - 6));
    // The position ends up behind the 2-byte end marker instead of after the last header filled
    // in.
    Skip(&w, f + 2);
    return !w.failed;
}

int PsType1CharacterSet(const PsFontList *list, int index, uint16_t *codes) {
    int count = 0;
    const PsFontEntry &first = list->entries[index];
    auto add = [&](const PsFontEntry &e) {
        const int stored = e.codeCount < PS_FONT_MAX_CODES ? e.codeCount : PS_FONT_MAX_CODES;
        for (int k = 0; k < stored; ++k) {
            // Code 32 is left out because PsWriteNotdefAndSpace adds the space to every font.
            const uint16_t code = e.codes[k];
            // Codes above 255 have no place in an 8-bit font: their text prints as outlines.
            if (code <= 32 || code > 255) continue;
            bool present = false;
            for (int j = 0; j < count && !present; ++j) present = codes[j] == code;
            if (present) continue;
            if (count >= PS_TYPE1_MAX_CODES) return;
            codes[count++] = code;
        }
    };
    add(first);
    // Later entries of the same face and style add their codes now, so that the one font made here
    // can serve them too.
    for (int i = index + 1; i < list->count; ++i) {
        const PsFontEntry &e = list->entries[i];
        if (e.faceId == first.faceId && (e.styleBits & FM_STYLE_BITS) == (first.styleBits & FM_STYLE_BITS)) add(e);
    }
    return count;
}

int PsGenerateType1Font(PrintJobRecord *job, FontHandle font, PsFontList *list, int index, const FaceInfo *info) {
    PsFontEntry *entry = &list->entries[index];
    // An entry whose font is already done takes over that font's names, and nothing more is
    // written to the output.
    const int done = PsFindDoneFont(list, index);
    if (done >= 0) {
        const PsFontEntry &earlier = list->entries[done];
        PsSetFontEntryNames(entry, earlier.faceKey, earlier.psName, 2);
        PsSetFontKind(entry, PS_FONT_KIND_POSTSCRIPT);
        return 1;
    }
    uint16_t codes[PS_TYPE1_MAX_CODES];
    const int count = PsType1CharacterSet(list, index, codes);
    if (count == 0) return 0;
    char name[90];
    int n = 0;
    // Spaces are dropped because a space would end a PostScript name: "My Face" becomes MyFace.
    // Stopping at 60 characters leaves 30 bytes for the weight suffix and the final zero.
    for (const char *c = info->faceName; *c && n < 60; ++c)
        if (*c != ' ') name[n++] = *c;
    name[n] = '\0';
    PsAppendWeightSuffix(name, sizeof name, entry->styleBits & FM_STYLE_BITS);

    BlockId id = 0;
    HMMIO file = BlkCreateTempFile(&id, 65536);
    if (!file) return 0;
    int ok = PsWriteGeneratedType1(name, font, count, codes, (info->infoFlags & INFO_SYMBOL) ? 1 : 0, file);
    BlkClose(file);
    if (ok) {
        // Opened again through the store, which holds the file open while its entry lives.
        HMMIO copy = BlkOpen(id, 0);
        ok = copy ? PsDownloadType1File(job, copy, name) : 0;
        if (copy) BlkClose(copy);
    }
    // The temporary file is released whether or not the download worked, after both handles are
    // closed.
    BlkRelease(id);
    if (!ok) return 0;
    char newName[90];
    lstrcpynA(newName, name, sizeof newName);
    PsReencodeFont(job, font, entry, list, index, info, name, newName);
    PsSetFontEntryNames(entry, name, newName, 2);
    return 1;
}
