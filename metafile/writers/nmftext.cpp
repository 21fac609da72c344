// The token metafile's text writer: one operation per record, each formatting its record
// into a small buffer that goes to the stream in pieces.
#include "metafile/writers/nmftext.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

/* Between a bitmap's header (slot 22) and its pixel data: the unpadded row length in
 * bytes, the depth and the row count. */
struct WriterState {
    HMMIO stream = nullptr;
    int64_t rowBytes = 0;
    int32_t bits = 0;
    int64_t height = 0;
};

WriterState g_writer;
NmfCallbackTable g_textTable;

int64_t PaddedRow(int64_t bytes) { return (bytes + 3) / 4 * 4; }

/* Record output. Bytes are gathered and written when the buffer fills and at Finish;
 * after the first short write nothing more is written, so a record stops where the
 * stream refused it. */
class Output {
public:
    void Put(const char *text, size_t length) {
        while (length > 0 && !failed_) {
            size_t room = sizeof(buffer_) - used_;
            if (room == 0) {
                Flush();
                continue;
            }
            const size_t n = length < room ? length : room;
            std::memcpy(buffer_ + used_, text, n);
            used_ += n;
            text += n;
            length -= n;
        }
    }
    void Put(const char *text) { Put(text, std::strlen(text)); }
    void Put(char c) { Put(&c, 1); }

    void Number(int32_t value) {
        char digits[16];
        const int n = std::snprintf(digits, sizeof digits, " %d", static_cast<int>(value));
        Put(digits, static_cast<size_t>(n));
    }
    void Numbers(const int32_t *values, int count) {
        for (int i = 0; i < count; ++i) Number(values[i]);
    }
    void LineEnd() { Put("\r\n", 2); }

    void HexByte(uint8_t b) {
        static const char kDigits[] = "0123456789abcdef";
        const char pair[2] = {kDigits[b >> 4], kDigits[b & 15]};
        Put(pair, 2);
    }
    void Hex(const uint8_t *bytes, int64_t count) {
        for (int64_t i = 0; i < count && !failed_; ++i) HexByte(bytes[i]);
    }
    void HexZeros(int64_t count) {
        for (int64_t i = 0; i < count && !failed_; ++i) Put("00", 2);
    }

    /* A blank and the quoted text: quote and backslash escaped, every line break of the
     * text (CR, LF, CR LF or LF CR) written as CR LF, and a backslash continuation before
     * any character that would make a line longer than 78. Escape pairs obey the same
     * width, so no line grows past 79 characters however many quotes follow. */
    void String(const char *text) {
        Put(" \"", 2);
        int column = 0;
        for (const char *p = text ? text : ""; *p && !failed_; ++p) {
            const char c = *p;
            if (c == '\r' || c == '\n') {
                LineEnd();
                column = 0;
                const char pair = c == '\r' ? '\n' : '\r';
                if (p[1] == pair) ++p;
                continue;
            }
            if (column >= NMF_TEXT_LINE_WIDTH) {
                Put("\\\r\n", 3);
                column = 0;
            }
            if (c == '"' || c == '\\') {
                Put('\\');
                ++column;
            }
            Put(c);
            ++column;
        }
        Put('"');
    }

    /* C, M, Y, K; the name and tint only for a named ink. */
    void Colour(int32_t c, int32_t m, int32_t y, int32_t k, const char *name, int32_t tint) {
        Number(c);
        Number(m);
        Number(y);
        Number(k);
        if (name && *name) {
            String(name);
            Number(tint);
        }
    }

    uint16_t Finish() {
        Flush();
        return failed_ ? NMF_ERR_WRITE : NMF_OK;
    }

private:
    void Flush() {
        if (failed_ || used_ == 0) return;
        const LONG written = mmioWrite(g_writer.stream, buffer_, static_cast<LONG>(used_));
        if (written != static_cast<LONG>(used_)) failed_ = true;
        used_ = 0;
    }

    char buffer_[2048];
    size_t used_ = 0;
    bool failed_ = false;
};

/* A record that is its keyword and some numbers on one line. */
uint16_t Simple(const char *keyword, std::initializer_list<int32_t> values) {
    Output out;
    out.Put(keyword);
    for (int32_t v : values) out.Number(v);
    out.LineEnd();
    return out.Finish();
}

/* A record that is its keyword and a colour on one line. */
uint16_t ColourRecord(const char *keyword, int32_t c, int32_t m, int32_t y, int32_t k, const char *name, int32_t tint) {
    Output out;
    out.Put(keyword);
    out.Colour(c, m, y, k, name, tint);
    out.LineEnd();
    return out.Finish();
}

uint16_t WINAPI WriteHeader(int32_t, const int32_t *box, void *) {
    Output out;
    out.Put(kNmfKeywords[NMF_KW_HEADER]);
    out.Number(NMF_VERSION);
    const int32_t none[4] = {0, 0, 0, 0};
    out.Numbers(box ? box : none, 4);
    out.LineEnd();
    return out.Finish();
}

uint16_t WINAPI WriteFillOver(int32_t flag, void *) { return Simple("@FO", {flag}); }
uint16_t WINAPI WriteMapping(int32_t n, void *) { return Simple("@mp", {n}); }
uint16_t WINAPI WriteNoFill(void *) { return Simple("@xF", {}); }

uint16_t WINAPI WriteUniformFill(int32_t c, int32_t m, int32_t y, int32_t k, const char *name, int32_t tint, void *) {
    return ColourRecord("@uF", c, m, y, k, name, tint);
}

/* The pattern's rows, ((width + 31) / 32) * 4 bytes each, go out in groups of four bytes.
 * The block is checked to hold every row before a byte is written. */
uint16_t WINAPI WriteBitmapFill(int32_t field8, int32_t field12, int32_t field16, int32_t field18, int32_t flag22,
                           int32_t field20, int32_t fc, int32_t fm, int32_t fy, int32_t fk, int32_t bc, int32_t bm,
                           int32_t by, int32_t bk, int32_t width, int32_t height, HGLOBAL rows, void *) {
    const int64_t rowBytes = width > 0 ? (static_cast<int64_t>(width) + 31) / 32 * 4 : 0;
    const int64_t total = height > 0 ? rowBytes * height : 0;
    const uint8_t *bits = nullptr;
    if (total > 0) {
        bits = static_cast<const uint8_t *>(GlobalLock(rows));
        if (!bits) return NMF_ERR_LOCK;
        if (static_cast<int64_t>(GlobalSize(rows)) < total) {
            GlobalUnlock(rows);
            return NMF_ERR_LOCK;
        }
    }
    Output out;
    out.Put("@mbF");
    const int32_t numbers[16] = {field8, field12, field16, field18, flag22, field20, fc, fm,
                                 fy,     fk,      bc,      bm,      by,     bk,      width, height};
    out.Numbers(numbers, 16);
    out.Put(" <", 2);
    for (int64_t i = 0; i < total; i += 4) {
        out.Put(' ');
        for (int64_t j = i; j < i + 4; ++j) out.HexByte(j < total ? bits[j] : 0);
    }
    out.Put(" >", 2);
    out.LineEnd();
    out.LineEnd();
    if (bits) GlobalUnlock(rows);
    return out.Finish();
}

uint16_t WINAPI WriteNoOutline(void *) { return Simple("@xO", {}); }

uint16_t WINAPI WriteOutlineColour(int32_t c, int32_t m, int32_t y, int32_t k, const char *name, int32_t tint, void *) {
    return ColourRecord("@uO", c, m, y, k, name, tint);
}

/* The count written is the number of elements that follow. */
uint16_t WINAPI WriteDash(int32_t count, const int32_t *elements, void *) {
    if (count < 0 || !elements) count = 0;
    Output out;
    out.Put("@dt");
    out.Number(count);
    out.Numbers(elements, count);
    out.LineEnd();
    return out.Finish();
}

uint16_t WINAPI WriteMiterLimit(int32_t n, void *) { return Simple("@ml", {n}); }
uint16_t WINAPI WriteLineJoin(int32_t n, void *) { return Simple("@lj", {n}); }
uint16_t WINAPI WriteLineCap(int32_t n, void *) { return Simple("@lc", {n}); }
uint16_t WINAPI WriteWidth(int32_t n, void *) { return Simple("@wd", {n}); }

uint16_t WINAPI WriteClip(int32_t x1, int32_t y1, int32_t x2, int32_t y2, void *) {
    return Simple("@clp", {x1, y1, x2, y2});
}

uint16_t WINAPI WriteRectangle(int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t radius, int32_t angle,
                          void *) {
    return Simple("@r", {cx, cy, width, height, radius, angle});
}

uint16_t WINAPI WriteEllipse(int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t start, int32_t end, int32_t kind,
                        int32_t rotation, void *) {
    return Simple("@e", {cx, cy, width, height, start, end, kind, rotation});
}

uint16_t WINAPI WriteCurveTo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t cusp,
                        void *) {
    return Simple(cusp ? "@C" : "@c", {x1, y1, x2, y2, x3, y3});
}

uint16_t WINAPI WriteLineTo(int32_t x, int32_t y, int32_t cusp, void *) { return Simple(cusp ? "@L" : "@l", {x, y}); }
uint16_t WINAPI WriteMoveTo(int32_t x, int32_t y, void *) { return Simple("@m", {x, y}); }
uint16_t WINAPI WriteCloseFigure(void *) { return Simple("@cl", {}); }
uint16_t WINAPI WriteDrawPath(void *) { return Simple("@p", {}); }

/* Remembers the row length for the pixel data that follows; an 8-bit image carries its
 * palette (zeros when none is given). */
uint16_t WINAPI WriteBitmap(int32_t bits, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t height,
                       int32_t packed, const uint8_t *palette, void *) {
    const char *keyword = bits == 1 ? "@b1" : bits == 8 ? "@b8" : bits == 24 ? "@b24" : nullptr;
    if (!keyword) return NMF_ERR_BIT_DEPTH;
    g_writer.bits = bits;
    g_writer.rowBytes = width > 0 ? (static_cast<int64_t>(width) * bits + 7) / 8 : 0;
    g_writer.height = height > 0 ? height : 0;
    Output out;
    out.Put(keyword);
    const int32_t numbers[7] = {x1, y1, x2, y2, width, height, packed};
    out.Numbers(numbers, 7);
    out.LineEnd();
    if (bits == 8) {
        out.Put(" <", 2);
        if (palette)
            out.Hex(palette, NMF_PALETTE_BYTES);
        else
            out.HexZeros(NMF_PALETTE_BYTES);
        out.Put(" >", 2);
    }
    return out.Finish();
}

uint16_t WINAPI WriteFont(const char *face, int32_t n, int32_t weight, int32_t italic, void *) {
    Output out;
    out.Put("@f");
    out.String(face);
    out.Number(n);
    out.Number(weight);
    out.Number(italic);
    out.LineEnd();
    return out.Finish();
}

/* A text record: its keyword, its numbers and the quoted text. */
uint16_t TextRecord(const char *keyword, std::initializer_list<int32_t> values, const char *text) {
    Output out;
    out.Put(keyword);
    for (int32_t v : values) out.Number(v);
    out.String(text);
    out.LineEnd();
    return out.Finish();
}

uint16_t WINAPI WriteText(int32_t x, int32_t y, int32_t size, int32_t angle, int32_t alignment, int32_t a, int32_t b,
                     int32_t c, const char *text, void *) {
    return TextRecord("@t", {x, y, size, angle, alignment, a, b, c}, text);
}

uint16_t WINAPI WriteTextBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                        int32_t y4, const char *text, void *) {
    return TextRecord("@tb", {x1, y1, x2, y2, x3, y3, x4, y4}, text);
}

/* The character's byte as a signed 8-bit number. */
uint16_t WINAPI WriteCharacter(int32_t x, int32_t y, int32_t size, int32_t angle, int32_t character, void *) {
    return Simple("@ch", {x, y, size, angle, static_cast<int8_t>(static_cast<uint8_t>(character))});
}

uint16_t WINAPI WriteGroup(void *) { return Simple("@u", {}); }
uint16_t WINAPI WriteGroupEnd(void *) { return Simple("@U", {}); }
uint16_t WINAPI WriteOpenBrace(void *) { return Simple("{", {}); }
uint16_t WINAPI WriteCloseBrace(void *) { return Simple("}", {}); }
uint16_t WINAPI WriteEndOfContour(void *) { return Simple("@eoc", {}); }

/* Every stop's C, M, Y, K and position; when any stop names an ink, then each stop's name
 * ("" for none) and tint, so readers take the stops in one pass and the names in a second. */
uint16_t WINAPI WriteFountain(int32_t angle, int32_t xOffset, int32_t yOffset, int32_t pad, int32_t type, int32_t a,
                         int32_t b, int32_t count, const NmfFountainStop *stops, void *) {
    if (count < 0 || !stops) count = 0;
    Output out;
    out.Put("@fF");
    const int32_t numbers[8] = {angle, xOffset, yOffset, pad, type, a, b, count};
    out.Numbers(numbers, 8);
    bool named = false;
    for (int32_t i = 0; i < count; ++i) {
        const NmfFountainStop &s = stops[i];
        const int32_t values[5] = {s.c, s.m, s.y, s.k, s.position};
        out.Numbers(values, 5);
        named = named || s.name[0] != 0;
    }
    if (named) {
        for (int32_t i = 0; i < count; ++i) {
            char name[sizeof stops[i].name + 1] = {};
            std::memcpy(name, stops[i].name, sizeof stops[i].name);
            out.String(name);
            out.Number(stops[i].tint);
        }
    }
    out.LineEnd();
    return out.Finish();
}

uint16_t WINAPI WritePenShape(int32_t stretch, int32_t angle, void *) { return Simple("@ps", {stretch, angle}); }

/* Four lines: keyword and size (internal units); the text; an angle per character; the
 * x, y of each character. */
uint16_t WINAPI WriteTextPositions(int32_t size, int32_t, int32_t, int32_t, int32_t, const char *text,
                              const int32_t *angles, const int32_t *positions, void *) {
    const int count = text ? static_cast<int>(std::strlen(text)) : 0;
    Output out;
    out.Put("@tx");
    out.Number(size);
    out.LineEnd();
    out.String(text);
    out.LineEnd();
    for (int i = 0; i < count; ++i) out.Number(angles ? angles[i] : 0);
    out.LineEnd();
    for (int i = 0; i < 2 * count; ++i) out.Number(positions ? positions[i] : 0);
    out.LineEnd();
    return out.Finish();
}

uint16_t WINAPI WriteVectorFill(int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5, int32_t v6, int32_t v7,
                           int32_t v8, int32_t v9, int32_t v10, void *) {
    Output out;
    out.Put("@vF");
    const int32_t numbers[10] = {v1, v2, v3, v4, v5, v6, v7, v8, v9, v10};
    out.Numbers(numbers, 10);
    out.Put("\r\n{\r\n\r\n");
    return out.Finish();
}

uint16_t WINAPI WriteVectorFillEnd(void *) {
    Output out;
    out.Put("}\r\n\r\n");
    return out.Finish();
}

uint16_t WINAPI WriteTextObject(int32_t x1, int32_t y1, int32_t x2, int32_t y2, void *) {
    return Simple("@Ts", {x1, y1, x2, y2});
}
uint16_t WINAPI WriteTextObjectEnd(void *) { return Simple("@Te", {}); }

/* A raw block starts with its byte count, the padded rows of the bitmap just announced,
 * as H and L and one blank, so a reader can take the bytes back. */
uint16_t WINAPI WritePixelsBegin(int32_t form, void *) {
    Output out;
    if (form == NMF_PIXELS_RAW) {
        const int64_t total = PaddedRow(g_writer.rowBytes) * g_writer.height;
        out.Put(" [", 2);
        out.Number(static_cast<int32_t>(total >> 16));
        out.Number(static_cast<int32_t>(total & 0xFFFF));
        out.Put(' ');
    } else {
        out.Put(" <", 2);
    }
    return out.Finish();
}

/* One row. Raw and hex rows are padded to a multiple of 4 bytes; a packed row is followed
 * by a packet that yields the padding of the announced row as zeros. */
uint16_t WINAPI WritePixels(int32_t form, const uint8_t *bytes, int32_t count, void *) {
    if (count < 0 || !bytes) count = 0;
    Output out;
    switch (form) {
    case NMF_PIXELS_RAW: {
        static const char kZeros[4] = {};
        out.Put(reinterpret_cast<const char *>(bytes), static_cast<size_t>(count));
        out.Put(kZeros, static_cast<size_t>(PaddedRow(count) - count));
        break;
    }
    case NMF_PIXELS_HEX:
        out.Hex(bytes, count);
        out.HexZeros(PaddedRow(count) - count);
        break;
    case NMF_PIXELS_PACKED: {
        out.Hex(bytes, count);
        const int64_t padding = PaddedRow(g_writer.rowBytes) - g_writer.rowBytes;
        if (padding > 0 && g_writer.bits == 24) {
            // The unit of a 24-bit row is a pixel: one literal zero pixel, cut to the
            // padding by the reader at the row's end.
            out.Put("00000000", 8);
        } else if (padding == 1) {
            out.Put("0000", 4);
        } else if (padding > 1) {
            out.HexByte(static_cast<uint8_t>(1 - padding));
            out.Put("00", 2);
        }
        break;
    }
    default:
        break;
    }
    return out.Finish();
}

uint16_t WINAPI WritePixelsEnd(int32_t form, void *) {
    Output out;
    out.Put(form == NMF_PIXELS_RAW ? " ]" : " >", 2);
    out.LineEnd();
    return out.Finish();
}

}  // namespace

NmfCallbackTable *NmfTextWriterInit(HMMIO stream) {
    g_writer.stream = stream;
    NmfCallbackTable &t = g_textTable;
    t.header = WriteHeader;
    t.fillOver = WriteFillOver;
    t.mapping = WriteMapping;
    t.noFill = WriteNoFill;
    t.uniformFill = WriteUniformFill;
    t.bitmapFill = WriteBitmapFill;
    t.noOutline = WriteNoOutline;
    t.outline = WriteOutlineColour;
    t.dash = WriteDash;
    t.miterLimit = WriteMiterLimit;
    t.lineJoin = WriteLineJoin;
    t.lineCap = WriteLineCap;
    t.width = WriteWidth;
    t.clip = WriteClip;
    t.rectangle = WriteRectangle;
    t.ellipse = WriteEllipse;
    t.curveTo = WriteCurveTo;
    t.lineTo = WriteLineTo;
    t.moveTo = WriteMoveTo;
    t.closeFigure = WriteCloseFigure;
    t.drawPath = WriteDrawPath;
    t.bitmap = WriteBitmap;
    t.font = WriteFont;
    t.text = WriteText;
    t.textBox = WriteTextBox;
    t.character = WriteCharacter;
    t.group = WriteGroup;
    t.groupEnd = WriteGroupEnd;
    t.openBrace = WriteOpenBrace;
    t.closeBrace = WriteCloseBrace;
    t.clipRegion = nullptr;
    t.endOfContour = WriteEndOfContour;
    t.fountain = WriteFountain;
    t.layer = nullptr;
    t.penShape = WritePenShape;
    t.textPositions = WriteTextPositions;
    t.vectorFill = WriteVectorFill;
    t.vectorFillEnd = WriteVectorFillEnd;
    t.path = nullptr;
    t.textObject = WriteTextObject;
    t.textObjectEnd = WriteTextObjectEnd;
    t.pixelsBegin = WritePixelsBegin;
    t.pixels = WritePixels;
    t.pixelsEnd = WritePixelsEnd;
    return &t;
}
