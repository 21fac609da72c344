/* Test helpers: a token metafile in a memory multimedia file, and a callback table that
 * writes every call it receives as one line of text. */
#ifndef NORVA_NMFPLYR_TESTS_NMFRECORDER_H
#define NORVA_NMFPLYR_TESTS_NMFRECORDER_H

#include <windows.h>
#include <mmsystem.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "metafile/writers/mfwriters.h"

// Feeds a metafile text to a player from memory and records what the player calls. MemoryStream
// opens its own copy of the text as a multimedia file, and RecordingTable builds a callback table
// whose entries format their arguments into one line. Those callbacks end in Note, which appends
// the line to the Recording passed as the user value, may run a hook, and picks the status to
// answer. A test plays a stream with the table and a Recording, then compares the lines in calls,
// so the line formats are part of what tests expect.
class MemoryStream {
public:
    // The text is taken by value and moved into the object, so the buffer handed to the multimedia
    // call belongs to this object and not to the caller.
    explicit MemoryStream(std::string text) : text_(std::move(text)) {
        // An empty text becomes a single space, so the buffer address and size below always
        // describe at least one byte.
        if (text_.empty()) text_.push_back(' ');
        MMIOINFO info;
        std::memset(&info, 0, sizeof(info));
        info.fccIOProc = FOURCC_MEM;
        // The memory file reads straight from text_. Nothing may resize or replace text_ after
        // this line, because the stream would go on using the old buffer.
        info.pchBuffer = &text_[0];
        info.cchBuffer = static_cast<LONG>(text_.size());
        stream_ = mmioOpenA(nullptr, &info, MMIO_READ);
    }
    // The stream is closed in the destructor's body, which runs before text_ is destroyed, so the
    // buffer outlives its reader.
    ~MemoryStream() {
        if (stream_) mmioClose(stream_, 0);
    }
    // A copy would hold the same handle and close it a second time, and its stream would still
    // point into the text of the first object.
    MemoryStream(const MemoryStream &) = delete;
    MemoryStream &operator=(const MemoryStream &) = delete;
    // The handle is lent and is null when the open failed. It stays owned by this object, so
    // callers must not close it.
    HMMIO get() const { return stream_; }
    // A seek of zero from the current place moves nothing and answers the current offset, which
    // lets a test see how far a player has read.
    LONG Position() const { return mmioSeek(stream_, 0, SEEK_CUR); }

private:
    std::string text_;
    HMMIO stream_ = nullptr;
};

/* The user value of the recording table. */
struct Recording {
    // One entry per callback, in the order received. The first word names the callback, as in "r
    // 500 500 300 200 25 450".
    std::vector<std::string> calls;
    /* A call whose line starts with this word answers failStatus. */
    std::string failOn;
    // With the default of zero a call matched by failOn still answers success, so a failing call
    // needs both fields set.
    uint16_t failStatus = 0;
    /* Pixel rows as hex, one entry per row call. */
    std::vector<std::string> rows;
    /* Handle of the last pattern's pixel rows and their first bytes. */
    HGLOBAL pattern = nullptr;
    // Hex text copied while the pattern callback runs. It stays readable even if the block behind
    // the handle is gone by the time a test looks.
    std::string patternBytes;
    /* Run by the first call of the named word, once. */
    std::string hookOn;
    // Note clears this pointer before it runs the hook. To run again, a hook has to be set again.
    void (*hook)(Recording *) = nullptr;
};

namespace nmfrec {

// The user value must be a Recording, since it is cast without a check. The line is stored before
// the hook runs and before the status is chosen, so a call that answers failure is still in the
// list.
inline uint16_t Note(void *user, const char *format, ...) {
    char line[4096];
    va_list args;
    va_start(args, format);
    // A longer line is cut to 4095 characters plus the terminator. Tests with very long dash
    // lists, paths or texts compare just that much.
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    Recording *r = static_cast<Recording *>(user);
    r->calls.push_back(line);
    // The word runs up to the first space, or over the whole line when there is none. "uF 0 128
    // 255 12" gives "uF", and "cl" gives "cl".
    std::string word(line, std::strcspn(line, " "));
    if (r->hook && word == r->hookOn) {
        void (*hook)(Recording *) = r->hook;
        // Cleared first, so a hook that causes further calls of the same word cannot start itself
        // again.
        r->hook = nullptr;
        hook(r);
    }
    // The whole word is compared, not a prefix: failOn "t" matches text lines but not "tb" or
    // "tx".
    return word == r->failOn ? r->failStatus : 0;
}

// Two lower-case digits per byte, so the bytes 1, 255 give "01ff". A count of zero gives an empty
// string. The three-byte buffer holds the two digits and the terminator.
inline std::string Hex(const uint8_t *bytes, int count) {
    std::string s;
    char pair[3];
    for (int i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        s += pair;
    }
    return s;
}

// Gives a null colour name a fixed spelling, because passing null to a %s format is undefined.
inline const char *Name(const char *name) { return name ? name : "(null)"; }

// The box is optional. Without one the line holds the version alone, so tests can tell a missing
// box from one of four zeros.
inline uint16_t WINAPI Header(int32_t version, const int32_t *box, void *u) {
    return box ? Note(u, "header %d %d %d %d %d", version, box[0], box[1], box[2], box[3]) : Note(u, "header %d", version);
}
inline uint16_t WINAPI FillOver(int32_t n, void *u) { return Note(u, "FO %d", n); }
inline uint16_t WINAPI Mapping(int32_t n, void *u) { return Note(u, "mp %d", n); }
inline uint16_t WINAPI NoFill(void *u) { return Note(u, "xF"); }
inline uint16_t WINAPI UniformFill(int32_t c, int32_t m, int32_t y, int32_t k, const char *name, int32_t tint,
                                   void *u) {
    return Note(u, "uF %d %d %d %d %s %d", c, m, y, k, Name(name), tint);
}
inline uint16_t WINAPI BitmapFill(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t fc,
                                  int32_t fm, int32_t fy, int32_t fk, int32_t bc, int32_t bm, int32_t by, int32_t bk,
                                  int32_t width, int32_t height, HGLOBAL rows, void *u) {
    Recording *r = static_cast<Recording *>(u);
    r->pattern = rows;
    const uint8_t *bytes = static_cast<const uint8_t *>(GlobalLock(rows));
    // Eight bytes are read from the start of the locked block, so it must hold at least that many.
    // A block that cannot be locked leaves an empty string and the call is still recorded.
    r->patternBytes = bytes ? Hex(bytes, 8) : "";
    if (bytes) GlobalUnlock(rows);
    // The handle's value is left out of the line because it differs between runs. Tests find it in
    // pattern instead.
    return Note(u, "mbF %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d", a, b, c, d, e, f, fc, fm, fy, fk, bc, bm,
                by, bk, width, height);
}
inline uint16_t WINAPI NoOutline(void *u) { return Note(u, "xO"); }
inline uint16_t WINAPI Outline(int32_t c, int32_t m, int32_t y, int32_t k, const char *name, int32_t tint, void *u) {
    return Note(u, "uO %d %d %d %d %s %d", c, m, y, k, Name(name), tint);
}
// The count is written before the entries, so a wrong count shows even when the entries look
// right. The array must hold count values.
inline uint16_t WINAPI Dash(int32_t count, const int32_t *e, void *u) {
    std::string s = "dt " + std::to_string(count);
    for (int i = 0; i < count; ++i) s += " " + std::to_string(e[i]);
    // The finished string goes through "%s" and is not used as the format itself.
    return Note(u, "%s", s.c_str());
}
inline uint16_t WINAPI Miter(int32_t n, void *u) { return Note(u, "ml %d", n); }
inline uint16_t WINAPI Join(int32_t n, void *u) { return Note(u, "lj %d", n); }
inline uint16_t WINAPI Cap(int32_t n, void *u) { return Note(u, "lc %d", n); }
inline uint16_t WINAPI Width(int32_t n, void *u) { return Note(u, "wd %d", n); }
inline uint16_t WINAPI Clip(int32_t a, int32_t b, int32_t c, int32_t d, void *u) {
    return Note(u, "clp %d %d %d %d", a, b, c, d);
}
inline uint16_t WINAPI Rect(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, void *u) {
    return Note(u, "r %d %d %d %d %d %d", a, b, c, d, e, f);
}
inline uint16_t WINAPI Ell(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t h,
                           void *u) {
    return Note(u, "e %d %d %d %d %d %d %d %d", a, b, c, d, e, f, g, h);
}
inline uint16_t WINAPI Curve(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t cusp, void *u) {
    return Note(u, "c %d %d %d %d %d %d %d", a, b, c, d, e, f, cusp);
}
inline uint16_t WINAPI Line(int32_t x, int32_t y, int32_t cusp, void *u) { return Note(u, "l %d %d %d", x, y, cusp); }
inline uint16_t WINAPI Move(int32_t x, int32_t y, void *u) { return Note(u, "m %d %d", x, y); }
inline uint16_t WINAPI Close(void *u) { return Note(u, "cl"); }
inline uint16_t WINAPI DrawPath(void *u) { return Note(u, "p"); }
inline uint16_t WINAPI Bitmap(int32_t bits, int32_t a, int32_t b, int32_t c, int32_t d, int32_t w, int32_t h,
                              int32_t packed, const uint8_t *palette, void *u) {
    // Six palette bytes go into the line, enough for the first two three-byte entries. The
    // temporary string from Hex lives until Note has returned, so its pointer stays valid for the
    // call.
    return Note(u, "b %d %d %d %d %d %d %d %d %s", bits, a, b, c, d, w, h, packed, Hex(palette, 6).c_str());
}
inline uint16_t WINAPI Font(const char *face, int32_t n, int32_t weight, int32_t italic, void *u) {
    return Note(u, "f [%s] %d %d %d", face, n, weight, italic);
}
inline uint16_t WINAPI Text(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t h,
                            const char *text, void *u) {
    return Note(u, "t %d %d %d %d %d %d %d %d [%s]", a, b, c, d, e, f, g, h, text);
}
inline uint16_t WINAPI TextBox(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t h,
                               const char *text, void *u) {
    return Note(u, "tb %d %d %d %d %d %d %d %d [%s]", a, b, c, d, e, f, g, h, text);
}
inline uint16_t WINAPI Character(int32_t x, int32_t y, int32_t size, int32_t angle, int32_t code, void *u) {
    return Note(u, "ch %d %d %d %d %d", x, y, size, angle, code);
}
inline uint16_t WINAPI Group(void *u) { return Note(u, "u"); }
inline uint16_t WINAPI GroupEnd(void *u) { return Note(u, "U"); }
inline uint16_t WINAPI OpenBrace(void *u) { return Note(u, "{"); }
inline uint16_t WINAPI CloseBrace(void *u) { return Note(u, "}"); }
inline uint16_t WINAPI ClipRegion(int32_t n, void *u) { return Note(u, "clpr %d", n); }
inline uint16_t WINAPI EndOfContour(void *u) { return Note(u, "eoc"); }
// Writes the eight leading numbers and then one bracketed group per stop. A stop with colour 0 0 0
// 255, position 0, name "Gold" and tint 50 adds " (0 0 0 255 0 [Gold] 50)".
inline uint16_t WINAPI Fountain(int32_t angle, int32_t x, int32_t y, int32_t pad, int32_t type, int32_t a, int32_t b,
                                int32_t count, const NmfFountainStop *stops, void *u) {
    std::string s = "fF " + std::to_string(angle) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                    std::to_string(pad) + " " + std::to_string(type) + " " + std::to_string(a) + " " +
                    std::to_string(b) + " " + std::to_string(count);
    for (int i = 0; i < count; ++i) {
        const NmfFountainStop &st = stops[i];
        s += " (" + std::to_string(st.c) + " " + std::to_string(st.m) + " " + std::to_string(st.y) + " " +
             std::to_string(st.k) + " " + std::to_string(st.position) + " [" + st.name + "] " +
             std::to_string(st.tint) + ")";
    }
    // Stop names come from the played stream and may hold a per cent sign, so the text is passed
    // as an argument and not as the format.
    return Note(u, "%s", s.c_str());
}
inline uint16_t WINAPI Layer(const char *name, void *u) { return Note(u, "lyr [%s]", name); }
inline uint16_t WINAPI PenShape(int32_t stretch, int32_t angle, void *u) { return Note(u, "ps %d %d", stretch, angle); }
// Long texts would overflow the line, so the arrays are reduced to a length, a sum and the last
// character's values. There is one angle and one pair of positions per byte of text.
inline uint16_t WINAPI TextPositions(int32_t size, int32_t a, int32_t b, int32_t c, int32_t d, const char *text,
                                     const int32_t *angles, const int32_t *positions, void *u) {
    int n = static_cast<int>(std::strlen(text));
    long long sum = 0;
    // Added in 64 bits so that large coordinates do not overflow. For "abc" with angles 0 450 900
    // and positions 10 20 30 40 50 60 the sum is 1350 + 210 = 1560, and the last values are
    // 900,50,60.
    for (int i = 0; i < n; ++i) sum += static_cast<long long>(angles[i]) + positions[2 * i] + positions[2 * i + 1];
    return Note(u, "tx %d %d %d %d %d len=%d sum=%lld last=%d,%d,%d", size, a, b, c, d, n, sum,
                n ? angles[n - 1] : 0, n ? positions[2 * n - 2] : 0, n ? positions[2 * n - 1] : 0);
}
inline uint16_t WINAPI VectorFill(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g,
                                  int32_t h, int32_t i, int32_t j, void *u) {
    return Note(u, "vF %d %d %d %d %d %d %d %d %d %d", a, b, c, d, e, f, g, h, i, j);
}
inline uint16_t WINAPI VectorFillEnd(void *u) { return Note(u, "vF}"); }
// Points come as x,y pairs, so node i belongs to points 2i and 2i+1. The point 10,20 with node
// byte 1 is written as " 10,20:01".
inline uint16_t WINAPI Path(const int32_t *points, const uint8_t *nodes, int32_t count, void *u) {
    std::string s = "path " + std::to_string(count);
    // The longest item needs 28 bytes: a space, two numbers of 11 characters, a comma, a colon,
    // two hex digits and the terminator.
    char item[48];
    for (int i = 0; i < count; ++i) {
        std::snprintf(item, sizeof(item), " %d,%d:%02x", points[2 * i], points[2 * i + 1], nodes[i]);
        s += item;
    }
    return Note(u, "%s", s.c_str());
}
inline uint16_t WINAPI TextObject(int32_t a, int32_t b, int32_t c, int32_t d, void *u) {
    return Note(u, "Ts %d %d %d %d", a, b, c, d);
}
inline uint16_t WINAPI TextObjectEnd(void *u) { return Note(u, "Te"); }
inline uint16_t WINAPI PixelsBegin(int32_t form, void *u) { return Note(u, "px< %d", form); }
inline uint16_t WINAPI Pixels(int32_t form, const uint8_t *bytes, int32_t count, void *u) {
    static_cast<Recording *>(u)->rows.push_back(Hex(bytes, count));
    return Note(u, "px %d %d", form, count);
}
inline uint16_t WINAPI PixelsEnd(int32_t form, void *u) { return Note(u, "px> %d", form); }

}  // namespace nmfrec

/* Every slot filled; the path slot only when asked. */
inline NmfCallbackTable RecordingTable(bool wholePaths) {
    using namespace nmfrec;
    NmfCallbackTable t;
    // Zeroed first, so a slot that is not assigned below is null and not a stray pointer.
    std::memset(&t, 0, sizeof(t));
    // The 44 slots assigned below, with the path slot counted even when it is left null. A new
    // slot needs its assignment and a new count together.
    t.count = 44;
    t.header = Header;
    t.fillOver = FillOver;
    t.mapping = Mapping;
    t.noFill = NoFill;
    t.uniformFill = UniformFill;
    t.bitmapFill = BitmapFill;
    t.noOutline = NoOutline;
    t.outline = Outline;
    t.dash = Dash;
    t.miterLimit = Miter;
    t.lineJoin = Join;
    t.lineCap = Cap;
    t.width = Width;
    t.clip = Clip;
    t.rectangle = Rect;
    t.ellipse = Ell;
    t.curveTo = Curve;
    t.lineTo = Line;
    t.moveTo = Move;
    t.closeFigure = Close;
    t.drawPath = DrawPath;
    t.bitmap = Bitmap;
    t.font = Font;
    t.text = Text;
    t.textBox = TextBox;
    t.character = Character;
    t.group = Group;
    t.groupEnd = GroupEnd;
    t.openBrace = OpenBrace;
    t.closeBrace = CloseBrace;
    t.clipRegion = ClipRegion;
    t.endOfContour = EndOfContour;
    t.fountain = Fountain;
    t.layer = Layer;
    t.penShape = PenShape;
    t.textPositions = TextPositions;
    t.vectorFill = VectorFill;
    t.vectorFillEnd = VectorFillEnd;
    // The slot stays null when whole paths are not wanted, while the single move, line, curve and
    // close callbacks are filled in either way.
    t.path = wholePaths ? Path : nullptr;
    t.textObject = TextObject;
    t.textObjectEnd = TextObjectEnd;
    t.pixelsBegin = PixelsBegin;
    t.pixels = Pixels;
    t.pixelsEnd = PixelsEnd;
    return t;
}

#endif
