// The token metafile interpreter: tokenizer, readers, path buffer, header reader and the
// dispatcher that turns records into calls of a callback table.
#include "metafile/players/nmfplyr/nmfinterp.h"

#include <cstring>

#include "graphics/geometry/geometry.h"
#include "metafile/players/nmfplyr/nmfmeasure.h"
#include "metafile/players/nmfplyr/nmfprivate.h"

namespace {

// Process-wide, saved and restored around nested runs.
bool g_drawn = false;
// Handle of the latest bitmap fill's pattern. It outlives the callback that received it and is
// freed by the next bitmap fill or at the end of the run.
HGLOBAL g_pattern = nullptr;
// Bytes left in the binary block being read row by row.
int64_t g_binaryLeft = 0;

// Largest row buffer a bitmap record may ask for; larger records are skipped unread.
const int64_t kMaxRowBytes = 16 * 1024 * 1024;
// More stops than a fill record can count are refused.
const int32_t kMaxStops = 0x7FFF;
// A path stops growing here rather than wrap its byte counts.
const int32_t kMaxPathPoints = 0x4000000;
// Points added per growth. It must stay at least 3, because NmfPathAddPoint grows once and may
// then append three points.
const int32_t kPathStep = 200;

// Goes through unsigned char so that a byte of 0xFF comes back as 255 and is not mistaken for the
// -1 of the end.
int ReadChar(HMMIO stream) {
    char c;
    if (mmioRead(stream, &c, 1) != 1) return -1;
    return static_cast<unsigned char>(c);
}

// Steps back one byte, so call it only after a character was really read. At the end nothing was
// consumed, and stepping back would bring an earlier character round again; hence the tests for -1
// before the calls.
void PushBack(HMMIO stream) { mmioSeek(stream, -1, SEEK_CUR); }

bool IsBlank(int c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }
// Signs count wherever they stand, so "12-5" is one run of number characters: the tokenizer passes
// over it whole and NmfReadNumber makes 12 of it.
bool IsNumberChar(int c) { return (c >= '0' && c <= '9') || c == '-' || c == '+'; }

int HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The first non-blank character, consumed; -1 at the end.
int SkipBlanks(HMMIO stream) {
    int c;
    do {
        c = ReadChar(stream);
    } while (IsBlank(c));
    return c;
}

// The wanted character is consumed too, and the scan gives quotes or nesting no special treatment.
void SkipTo(HMMIO stream, int wanted) {
    int c;
    do {
        c = ReadChar(stream);
    } while (c != -1 && c != wanted);
}

void SkipToLineEnd(HMMIO stream) {
    int c;
    do {
        c = ReadChar(stream);
    } while (c != -1 && c != '\r' && c != '\n');
}

// A quoted string whose opening quote has been read; a backslash keeps the next
// character from closing it.
void SkipQuoted(HMMIO stream) {
    for (;;) {
        int c = ReadChar(stream);
        if (c == -1 || c == '"') return;
        if (c == '\\' && ReadChar(stream) == -1) return;
    }
}

// On failure the values from the missing one onward stay unset, so callers must drop the record
// instead of using part of the array.
bool ReadNumbers(HMMIO stream, int32_t *values, int count) {
    for (int i = 0; i < count; ++i)
        if (!NmfReadNumber(stream, &values[i])) return false;
    return true;
}

int32_t StreamPosition(HMMIO stream) { return mmioSeek(stream, 0, SEEK_CUR); }

bool Flush(HMMIO stream) { return mmioFlush(stream, 0) == MMSYSERR_NOERROR; }

// A position that could not be obtained is negative, and is refused here before it reaches the
// seek.
bool SeekTo(HMMIO stream, int32_t position) {
    return position >= 0 && mmioSeek(stream, position, SEEK_SET) == position;
}

// Passes over what is left of a binary block opened by NmfReadBinaryBlock.
void FinishBinaryBlock(HMMIO stream) {
    // Stops on the last counted byte instead of behind it, so a count that includes the closing
    // bracket does not send the scan below into the next records. With 10 bytes left it moves 9
    // and scans from the tenth.
    if (g_binaryLeft > 1) mmioSeek(stream, GeoSaturate(g_binaryLeft - 1), SEEK_CUR);
    g_binaryLeft = 0;
    SkipTo(stream, ']');
}

}  // namespace

// Returns a keyword's index or one of the brace, end and unknown codes, and passes over everything
// else. That is how the run recovers from dropped records: operands and data blocks the dispatcher
// left unread are skipped here. With inGroup zero a "{" is skipped up to the first "}" and not
// reported.
int NmfNextToken(HMMIO stream, int inGroup) {
    for (;;) {
        int c = SkipBlanks(stream);
        if (c == -1) return NMF_TOKEN_END;
        if (c == '@') {
            char word[NMF_KEYWORD_MAX + 1];
            int length = 0;
            word[length++] = '@';
            for (;;) {
                c = ReadChar(stream);
                // Nothing but a blank or the end closes a keyword, so "@" words need a blank
                // before their first operand. That blank is consumed.
                if (c == -1 || IsBlank(c)) break;
                // A longer word loses this character; the rest comes as another token.
                if (length == NMF_KEYWORD_MAX) break;
                word[length++] = static_cast<char>(c);
            }
            word[length] = '\0';
            // The index in kNmfKeywords is the token value itself, so the table and the NMF_KW_
            // constants must keep the same order.
            for (int i = 0; i < NMF_KEYWORD_COUNT; ++i)
                if (std::strcmp(word, kNmfKeywords[i]) == 0) return i;
            return NMF_TOKEN_UNKNOWN;
        }
        if (c == '{') {
            if (inGroup) return NMF_TOKEN_OPEN;
            SkipTo(stream, '}');
            continue;
        }
        if (c == '}') return NMF_TOKEN_CLOSE;
        if (c == '<') {
            SkipTo(stream, '>');
        } else if (c == '[') {
            // NmfReadBinaryBlock expects to read the bracket itself. Skipping by the block's
            // count, not by searching for "]", keeps data bytes that look like "@" or "}" from
            // being taken for tokens.
            PushBack(stream);
            NmfReadBinaryBlock(stream, nullptr, 0, NMF_BLOCK_OPEN | NMF_BLOCK_CLOSE);
        } else if (c == '"') {
            SkipQuoted(stream);
        } else if (c == '%') {
            SkipToLineEnd(stream);
        } else if (IsNumberChar(c)) {
            do {
                c = ReadChar(stream);
            } while (IsNumberChar(c));
            // The character that ended the number may begin a token, as in "12@" or "12}", so it
            // must be seen again.
            if (c != -1) PushBack(stream);
        } else {
            do {
                c = ReadChar(stream);
            } while (c != -1 && !IsBlank(c));
        }
    }
}

// When no number follows, the character found stays in the stream, the value is left alone and 0
// is returned. The caller can then try something else or let the tokenizer carry on from there.
int NmfReadNumber(HMMIO stream, int32_t *value) {
    int c = SkipBlanks(stream);
    if (!IsNumberChar(c)) {
        if (c != -1) PushBack(stream);
        return 0;
    }
    char text[NMF_NUMBER_MAX + 1];
    int length = 0;
    while (IsNumberChar(c) && length < NMF_NUMBER_MAX) {
        text[length++] = static_cast<char>(c);
        // The character that ends the number is consumed and not put back. NmfReadBinaryBlock
        // depends on this: its data start right behind the single separator after the second
        // count.
        c = ReadChar(stream);
    }
    text[length] = '\0';
    int i = 0;
    bool negative = false;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        i = 1;
    }
    int64_t v = 0;
    // Conversion ends at the first character that is not a digit, so a sign in the middle cuts the
    // number and a lone "-" yields 0 while still counting as read.
    for (; text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10 + (text[i] - '0');
    *value = GeoSaturate(negative ? -v : v);
    return 1;
}

// size includes the closing zero. Characters that do not fit are dropped but still read up to the
// closing quote, so the stream stays in step. Without an opening quote the result is 0 and an
// empty buffer; a string cut off by the end of the stream still returns 1.
int NmfReadString(HMMIO stream, char *buffer, int size) {
    int c = SkipBlanks(stream);
    if (c != '"') {
        if (c != -1) PushBack(stream);
        if (size > 0) buffer[0] = '\0';
        return 0;
    }
    int length = 0;
    for (;;) {
        c = ReadChar(stream);
        if (c == -1 || c == '"') break;
        if (c == '\\') {
            c = ReadChar(stream);
            if (c == -1) break;
            // Only n and the line breaks have a meaning after a backslash; another character
            // stands for itself, which is how a quote or a backslash gets into a string.
            if (c == 'n' || c == 'N') {
                c = '\n';
            } else if (c == '\r' || c == '\n') {
                // A continuation: the line breaks go, the string goes on.
                do {
                    c = ReadChar(stream);
                } while (c == '\r' || c == '\n');
                if (c == -1 || c == '"') break;
                if (c == '\\') {
                    // The character after a continuation has been read already; putting the
                    // backslash back lets the loop treat it as the start of a new escape.
                    PushBack(stream);
                    continue;
                }
            }
        }
        if (length < size - 1) buffer[length++] = static_cast<char>(c);
    }
    if (size > 0) buffer[length] = '\0';
    return 1;
}

// Characters that are not hex digits are passed over, even between the two digits, so line breaks
// may fall anywhere in the data. The ">" is put back for whoever has to close or skip the block.
int NmfReadHexByte(HMMIO stream, uint8_t *byte) {
    int digits[2];
    for (int &digit : digits) {
        for (;;) {
            int c = ReadChar(stream);
            if (c == -1) return 0;
            if (c == '>') {
                PushBack(stream);
                return 0;
            }
            digit = HexValue(c);
            if (digit >= 0) break;
        }
    }
    *byte = static_cast<uint8_t>(digits[0] << 4 | digits[1]);
    return 1;
}

// The flags let one block be read in several calls: open on the first, close on the last, neither
// between. Returns 0 when the data end early; the bytes stored until then remain in the buffer.
int NmfReadHexBlock(HMMIO stream, uint8_t *buffer, uint32_t length, int flags, int packed, int triplets) {
    if (flags & NMF_BLOCK_OPEN) {
        int c = SkipBlanks(stream);
        if (c != '<') {
            if (c != -1) PushBack(stream);
            return 0;
        }
    }
    // Packets of 24-bit data count whole pixels of three bytes, so a repeat packet carries three
    // value bytes instead of one.
    const uint32_t unit = triplets ? 3 : 1;
    uint32_t stored = 0;
    while (stored < length) {
        uint8_t h;
        if (!NmfReadHexByte(stream, &h)) return 0;
        if (!packed) {
            buffer[stored++] = h;
            continue;
        }
        // A packet is read whole and what it yields beyond the buffer's end is dropped,
        // so a row's padding may come as one whole zero pixel.
        if (h < 128) {
            // A literal packet holds h + 1 units: with h = 2 that is 3 bytes, or 9 when the units
            // are triplets.
            uint32_t bytes = (h + 1u) * unit;
            for (uint32_t i = 0; i < bytes; ++i) {
                uint8_t b;
                if (!NmfReadHexByte(stream, &b)) return 0;
                if (stored < length) buffer[stored++] = b;
            }
        } else {
            // A repeat packet stands for 257 - h copies: h = 255 gives 2 and h = 128 gives 129.
            uint32_t times = 257u - h;
            uint8_t value[3];
            for (uint32_t i = 0; i < unit; ++i)
                if (!NmfReadHexByte(stream, &value[i])) return 0;
            for (uint32_t t = 0; t < times && stored < length; ++t)
                for (uint32_t i = 0; i < unit && stored < length; ++i) buffer[stored++] = value[i];
        }
    }
    if (flags & NMF_BLOCK_CLOSE) SkipTo(stream, '>');
    return 1;
}

// g_binaryLeft carries the count from call to call, so the calls for one block must not be mixed
// with another block's. With length 0 and both flags the block is skipped whole and buffer may be
// null.
int NmfReadBinaryBlock(HMMIO stream, uint8_t *buffer, uint32_t length, int flags) {
    if (flags & NMF_BLOCK_OPEN) {
        g_binaryLeft = 0;
        int c = SkipBlanks(stream);
        if (c != '[') {
            if (c != -1) PushBack(stream);
            return 0;
        }
        // The count comes as two 16-bit halves, and the low one may be written as a signed value:
        // 1 and -1 give 65536 + 65535 = 131071 bytes.
        int32_t high, low;
        if (!NmfReadNumber(stream, &high) || !NmfReadNumber(stream, &low)) return 0;
        // In 64 bits: a negative or oversized count is refused before any byte is taken.
        int64_t count = static_cast<int64_t>(high) * 65536 + static_cast<uint16_t>(low);
        if (count < 0 || count > INT32_MAX) {
            // The count cannot be used to step over the data, so the next "]" is taken as the end.
            SkipTo(stream, ']');
            return 0;
        }
        g_binaryLeft = count;
    }
    if (length != 0) {
        if (g_binaryLeft < length) {
            // What is left must not be read as records.
            FinishBinaryBlock(stream);
            return 0;
        }
        LONG got = mmioRead(stream, reinterpret_cast<HPSTR>(buffer), static_cast<LONG>(length));
        if (got != static_cast<LONG>(length)) {
            // A short read means the stream is exhausted or failed, so no later close may try to
            // seek over the remainder.
            g_binaryLeft = 0;
            return 0;
        }
        g_binaryLeft -= length;
    }
    if (flags & NMF_BLOCK_CLOSE) FinishBinaryBlock(stream);
    return 1;
}

// Looks ahead without taking the bracket; blanks before it are consumed, which the block readers
// would skip anyway.
int NmfAtBinaryBlock(HMMIO stream) {
    int c = SkipBlanks(stream);
    if (c == -1) return 0;
    PushBack(stream);
    return c == '[';
}

void NmfSkipGroup(HMMIO stream) {
    // The closing "}" is left consumed: pushed back it would end the enclosing run.
    int depth = 1;
    while (depth > 0) {
        // Asks for groups to be reported, since nested braces have to be counted. The group's own
        // "{" must already have been read, which is why depth starts at 1.
        int token = NmfNextToken(stream, 1);
        if (token == NMF_TOKEN_END) return;
        if (token == NMF_TOKEN_OPEN) ++depth;
        if (token == NMF_TOKEN_CLOSE) --depth;
    }
}

// ---- Path buffer ----

void NmfPathInit(NmfPathBuffer *path) { std::memset(path, 0, sizeof(*path)); }

// Ends by zeroing the structure, so the buffer can be filled again and a second call finds nothing
// to free. NmfInterpret relies on that when a failed growth has already freed the path.
void NmfPathFree(NmfPathBuffer *path) {
    if (path->pointMemory) {
        GlobalUnlock(path->pointMemory);
        GlobalFree(path->pointMemory);
    }
    if (path->nodeMemory) {
        GlobalUnlock(path->nodeMemory);
        GlobalFree(path->nodeMemory);
    }
    NmfPathInit(path);
}

namespace {

// A movable block has to be unlocked before it can be resized, and it may move, so the address is
// fetched anew each time. If resizing fails the old block is kept and locked again, leaving the
// caller with something valid to free.
bool GrowBlock(HGLOBAL *memory, void **address, SIZE_T size) {
    if (*memory) {
        GlobalUnlock(*memory);
        HGLOBAL grown = GlobalReAlloc(*memory, size, GMEM_MOVEABLE);
        if (grown) *memory = grown;
        *address = GlobalLock(*memory);
        return grown != nullptr && *address != nullptr;
    }
    *memory = GlobalAlloc(GMEM_MOVEABLE, size);
    *address = *memory ? GlobalLock(*memory) : nullptr;
    return *address != nullptr;
}

bool GrowPath(NmfPathBuffer *path) {
    if (path->capacity > kMaxPathPoints) return false;
    int32_t capacity = path->capacity + kPathStep;
    void *points = path->points;
    void *nodes = path->nodes;
    // A point takes 8 bytes, two 32-bit coordinates, and its node byte takes 1.
    bool ok = GrowBlock(&path->pointMemory, &points, static_cast<SIZE_T>(capacity) * 8) &&
              GrowBlock(&path->nodeMemory, &nodes, static_cast<SIZE_T>(capacity));
    // Stored even when the growth failed, because the point block may have moved before the node
    // block ran out of memory.
    path->points = static_cast<int32_t *>(points);
    path->nodes = static_cast<uint8_t *>(nodes);
    // Raised only when both blocks have grown, so the capacity never promises room that one of
    // them lacks.
    if (ok) path->capacity = capacity;
    return ok;
}

// Does not check for room; NmfPathAddPoint has made sure of it.
void Append(NmfPathBuffer *path, int32_t x, int32_t y, uint8_t node) {
    path->points[2 * path->count] = x;
    path->points[2 * path->count + 1] = y;
    path->nodes[path->count] = node;
    ++path->count;
}

}  // namespace

int NmfPathAddPoint(NmfPathBuffer *path, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int kind) {
    // Room for three is asked for whatever the kind, since a curve adds two control points and an
    // end point. If it cannot be had, the path gathered so far is freed and the caller must not
    // touch its arrays.
    if (path->capacity - path->count < 3 && !GrowPath(path)) {
        NmfPathFree(path);
        return NMF_RESULT_NO_MEMORY;
    }
    switch (kind) {
    case NMF_KW_CURVE:
    case NMF_KW_CURVE_CUSP:
        Append(path, a, b, NMF_NODE_CONTROL);
        Append(path, c, d, NMF_NODE_CONTROL);
        Append(path, e, f, kind == NMF_KW_CURVE ? NMF_NODE_CURVE : NMF_NODE_CURVE_CUSP);
        break;
    case NMF_KW_LINE:
        Append(path, a, b, NMF_NODE_LINE);
        break;
    case NMF_KW_LINE_CUSP:
        Append(path, a, b, NMF_NODE_LINE_CUSP);
        break;
    case NMF_KW_MOVE:
        // A move takes a and b alone, as the lines do; the other coordinates matter to curves
        // only.
        Append(path, a, b, NMF_NODE_START);
        break;
    default:
        break;
    }
    return NMF_RESULT_OK;
}

int NmfPathCloseFigure(NmfPathBuffer *path) {
    if (path->count == 0) return NMF_RESULT_OK;
    // Figure starts are the only node bytes below 64.
    int32_t first = path->count - 1;
    while (first > 0 && path->nodes[first] > 63) --first;
    // A figure of one or two points has no area and stays open.
    if (path->count - first < 3) return NMF_RESULT_OK;
    int32_t last = path->count - 1;
    if (path->points[2 * last] != path->points[2 * first] ||
        path->points[2 * last + 1] != path->points[2 * first + 1]) {
        // Adds a line back to the start when the figure does not end there: (0,0), (10,0), (10,10)
        // gains a fourth point (0,0). The coordinates go by value, so it does not matter if the
        // growth moves the arrays.
        int result = NmfPathAddPoint(path, path->points[2 * first], path->points[2 * first + 1], 0, 0, 0, 0,
                                     NMF_KW_LINE_CUSP);
        // Returns before the nodes are marked, because a failed append has freed them.
        if (result != NMF_RESULT_OK) return result;
        last = path->count - 1;
    }
    // Both ends of the figure carry the closed flag. The start also loses bit 0x04, while the last
    // node keeps its other bits.
    path->nodes[first] = static_cast<uint8_t>((path->nodes[first] | NMF_NODE_CLOSED) & ~0x04);
    path->nodes[last] |= NMF_NODE_CLOSED;
    return NMF_RESULT_OK;
}

// ---- Header ----

int NmfReadHeader(NmfHeaderProc header, HMMIO stream, void *user) {
    // The header keyword has to be the first token; an opening brace before it is reported as a
    // token too and makes the stream bad.
    if (NmfNextToken(stream, 1) != NMF_KW_HEADER) return NMF_RESULT_BAD_STREAM;
    int32_t values[5];
    if (!ReadNumbers(stream, values, 5)) return NMF_RESULT_BAD_STREAM;
    int32_t box[4] = {values[1], values[2], values[3], values[4]};
    // Without a header callback the numbers are still consumed, so the stream stands behind the
    // header, but nothing is measured.
    if (!header) return NMF_RESULT_OK;
    // Equal left and right edges mean that the header gives no usable box, and the records are
    // measured instead.
    if (box[0] == box[2]) {
        WorldRect measured;
        if (NmfMeasureStream(stream, &measured) != 0) return NMF_RESULT_BAD_STREAM;
        // Nothing measured (or a single point) has no extent to offer.
        bool none = measured.left == measured.right && measured.top == measured.bottom;
        if (measured.right < measured.left || none) WorldRectSet(&measured, 0, 1, 0, 1);
        // The callback's box runs left, bottom, right, top, the order in which the header stores
        // it.
        box[0] = measured.left;
        box[1] = measured.bottom;
        box[2] = measured.right;
        box[3] = measured.top;
    }
    // The callback's result becomes the result of reading the header, so a value other than
    // NMF_RESULT_OK keeps NmfPlayWithTable from playing the records.
    return header(values[0], box, user);
}

// ---- Dispatcher ----

namespace {

// What one NmfInterpret call carries from record to record. Nested runs have their own, unlike the
// globals above, which must be saved.
struct Run {
    HMMIO stream;
    const NmfCallbackTable *table;
    void *user;
    // Gathers points in path mode until the path record hands them over and empties it.
    NmfPathBuffer path;
    // Vector fill groups entered and not yet closed; at 0 a "}" ends the run.
    int depth;
    bool pathSeen;
};

// Reads a COLOUR's optional ink name and tint after its four numbers.
void ReadInk(HMMIO stream, char *name, int size, const char **namePointer, int32_t *tint) {
    // A name without a number after it means full tint, 100; no name at all means a null pointer
    // and tint 0.
    if (NmfReadString(stream, name, size)) {
        *namePointer = name;
        if (!NmfReadNumber(stream, tint)) *tint = 100;
    } else {
        *namePointer = nullptr;
        *tint = 0;
    }
}

// v holds four corners as x, y pairs. The pairs 0-1, 2-3, 0-2 and 1-3 must differ, so a box with a
// collapsed side is refused; the diagonals 0-3 and 1-2 are not compared.
bool CornersUsable(const int32_t *v) {
    auto same = [v](int i, int j) { return v[2 * i] == v[2 * j] && v[2 * i + 1] == v[2 * j + 1]; };
    return !same(0, 1) && !same(2, 3) && !same(0, 2) && !same(1, 3);
}

// The rows of a bitmap record after its header call. 0 or a status that stops the run.
int PlayPixelRows(Run &run, int bits, const int32_t *n) {
    const NmfCallbackTable *t = run.table;
    int32_t width = n[4], height = n[5];
    bool packed = n[6] != 0;
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which take 4 words
    // or 16 bytes.
    uint32_t rowBytes = static_cast<uint32_t>(((static_cast<int64_t>(bits) * width + 31) / 32) * 4);
    bool binary = NmfAtBinaryBlock(run.stream) != 0;
    uint16_t status = 0;
    if (t->pixelsBegin && (status = t->pixelsBegin(NMF_PIXELS_HEX, run.user)) != 0) return status;
    HGLOBAL rowMemory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, rowBytes);
    uint8_t *row = rowMemory ? static_cast<uint8_t *>(GlobalLock(rowMemory)) : nullptr;
    if (!row) {
        if (rowMemory) GlobalFree(rowMemory);
        return NMF_RESULT_NO_MEMORY;
    }
    for (int32_t y = 0; y < height; ++y) {
        // The block is opened by the first row and closed by the last; a bitmap of one row does
        // both in one call.
        int flags = (y == 0 ? NMF_BLOCK_OPEN : 0) | (y == height - 1 ? NMF_BLOCK_CLOSE : 0);
        // Packing applies to hex data only; a binary block is read as plain rows whatever the
        // record says.
        int ok = binary ? NmfReadBinaryBlock(run.stream, row, rowBytes, flags)
                        : NmfReadHexBlock(run.stream, row, rowBytes, flags, packed, bits == 24);
        if (!ok) break; // a short block ends the rows
        status = t->pixels(NMF_PIXELS_HEX, row, static_cast<int32_t>(rowBytes), run.user);
        if (status != 0) break;
    }
    GlobalUnlock(rowMemory);
    GlobalFree(rowMemory);
    // A callback that stopped the rows also skips pixelsEnd. A short block leaves status at 0, so
    // there pixelsEnd is still called and the run goes on.
    if (status != 0) return status;
    if (t->pixelsEnd) status = t->pixelsEnd(NMF_PIXELS_HEX, run.user);
    return status;
}

// One record. 0 to go on, -1 at the end of the top-level group, else the result.
int Dispatch(Run &run, int token) {
    HMMIO s = run.stream;
    const NmfCallbackTable *t = run.table;
    void *user = run.user;
    // A table with a path callback gets whole paths, gathered in run.path; otherwise each segment
    // goes to its own callback at once.
    const bool pathMode = t->path != nullptr;
    int32_t n[16];
    // Unsigned and 16 bits wide, so a callback status kept here cannot come out as the -1 that
    // ends the run: 0xFFFF is returned as 65535.
    uint16_t status = 0;

    if (token >= NMF_KW_CURVE && token <= NMF_KW_MOVE && !run.pathSeen) {
        // The first path token starts a figure, whatever it says.
        run.pathSeen = true;
        // A curve in first place thus gives up only its first two numbers as the starting point;
        // the other four are skipped by the tokenizer.
        token = NMF_KW_MOVE;
    }

    switch (token) {
    case NMF_KW_FILL_OVER:
    case NMF_KW_MAPPING:
    case NMF_KW_MITER:
    case NMF_KW_JOIN:
    case NMF_KW_CAP: {
        // Returning 0 on a missing operand drops this record without a call and lets the run go
        // on. Many records below do the same, while others answer with NMF_RESULT_BAD_STREAM and
        // end it.
        if (!NmfReadNumber(s, &n[0])) return 0;
        NmfValueProc op = token == NMF_KW_FILL_OVER ? t->fillOver
                          : token == NMF_KW_MAPPING ? t->mapping
                          : token == NMF_KW_MITER   ? t->miterLimit
                          : token == NMF_KW_JOIN    ? t->lineJoin
                                                    : t->lineCap;
        if (op) status = op(n[0], user);
        break;
    }
    case NMF_KW_NO_FILL:
    case NMF_KW_NO_OUTLINE:
    case NMF_KW_GROUP:
    case NMF_KW_GROUP_END:
    case NMF_KW_END_OF_CONTOUR: {
        NmfPlainProc op = token == NMF_KW_NO_FILL      ? t->noFill
                          : token == NMF_KW_NO_OUTLINE ? t->noOutline
                          : token == NMF_KW_GROUP      ? t->group
                          : token == NMF_KW_GROUP_END  ? t->groupEnd
                                                       : t->endOfContour;
        if (op) status = op(user);
        break;
    }
    case NMF_KW_UNIFORM_FILL:
    case NMF_KW_OUTLINE: {
        if (!ReadNumbers(s, n, 4)) return 0;
        char name[NMF_INK_NAME_MAX + 1];
        const char *namePointer;
        int32_t tint;
        ReadInk(s, name, sizeof(name), &namePointer, &tint);
        NmfColourProc op = token == NMF_KW_UNIFORM_FILL ? t->uniformFill : t->outline;
        if (op) status = op(n[0], n[1], n[2], n[3], namePointer, tint, user);
        break;
    }
    case NMF_KW_BITMAP_FILL: {
        if (!ReadNumbers(s, n, 16)) return 0;
        int32_t width = n[14], height = n[15];
        // In 64 bits; an empty or oversized pattern is passed over before any allocation.
        int64_t words = ((static_cast<int64_t>(width) + 31) / 32) * height;
        // A pattern 33 pixels wide and 2 high needs 2 words a row, 4 in all. A refused pattern's
        // data are left for the tokenizer to skip.
        if (width <= 0 || height <= 0 || words >= NMF_PATTERN_WORDS_LIMIT) return 0;
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(words * 4));
        if (!memory) return NMF_RESULT_NO_MEMORY;
        // The previous pattern goes only once its successor is allocated, so a handle given to the
        // callback stays valid until then. From here on the end of the run frees the new one, even
        // if locking it fails.
        if (g_pattern) GlobalFree(g_pattern);
        g_pattern = memory;
        uint8_t *rows = static_cast<uint8_t *>(GlobalLock(memory));
        if (!rows) return NMF_RESULT_NO_MEMORY;
        // The result is not needed: the memory was zeroed, so rows missing from a short block stay
        // 0.
        NmfReadHexBlock(s, rows, static_cast<uint32_t>(words * 4), NMF_BLOCK_OPEN | NMF_BLOCK_CLOSE, 0, 0);
        GlobalUnlock(memory);
        if (t->bitmapFill)
            status = t->bitmapFill(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11], n[12],
                                   n[13], width, height, memory, user);
        break;
    }
    case NMF_KW_DASH: {
        int32_t count;
        if (!NmfReadNumber(s, &count) || count < 0) return 0;
        // Surplus elements are not read here; the tokenizer passes over them as loose numbers.
        if (count > NMF_DASH_MAX) count = NMF_DASH_MAX;
        int32_t elements[NMF_DASH_MAX];
        if (!ReadNumbers(s, elements, count)) return 0;
        if (t->dash) status = t->dash(count, elements, user);
        break;
    }
    case NMF_KW_WIDTH:
        if (!NmfReadNumber(s, &n[0])) return 0;
        // Widths under 3, negative ones included, are raised to 3.
        if (n[0] < 3) n[0] = 3;
        if (t->width) status = t->width(n[0], user);
        break;
    case NMF_KW_CLIP:
        if (!ReadNumbers(s, n, 4)) return 0;
        if (t->clip) status = t->clip(n[0], n[1], n[2], n[3], user);
        break;
    case NMF_KW_RECTANGLE:
        if (!ReadNumbers(s, n, 6)) return 0;
        if (t->rectangle) {
            // Marks that something was drawn, which NmfPlayWithTable checks at the end. It is set
            // only if the table has the callback, and before the call, so the callback's status
            // makes no difference.
            g_drawn = true;
            status = t->rectangle(n[0], n[1], n[2], n[3], n[4], n[5], user);
        }
        break;
    case NMF_KW_ELLIPSE:
        if (!ReadNumbers(s, n, 8)) return 0;
        if (t->ellipse) {
            g_drawn = true;
            status = t->ellipse(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], user);
        }
        break;
    case NMF_KW_CURVE:
    case NMF_KW_CURVE_CUSP:
        if (!ReadNumbers(s, n, 6)) return 0;
        if (pathMode) return NmfPathAddPoint(&run.path, n[0], n[1], n[2], n[3], n[4], n[5], token);
        if (t->curveTo) {
            g_drawn = true;
            status = t->curveTo(n[0], n[1], n[2], n[3], n[4], n[5], token == NMF_KW_CURVE_CUSP, user);
        }
        break;
    case NMF_KW_LINE:
    case NMF_KW_LINE_CUSP:
    case NMF_KW_MOVE:
        if (!ReadNumbers(s, n, 2)) return 0;
        if (pathMode) return NmfPathAddPoint(&run.path, n[0], n[1], 0, 0, 0, 0, token);
        if (token == NMF_KW_MOVE) {
            // A move alone does not count as drawing.
            if (t->moveTo) status = t->moveTo(n[0], n[1], user);
        } else if (t->lineTo) {
            g_drawn = true;
            status = t->lineTo(n[0], n[1], token == NMF_KW_LINE_CUSP, user);
        }
        break;
    case NMF_KW_CLOSE:
        if (pathMode) return NmfPathCloseFigure(&run.path);
        if (t->closeFigure) status = t->closeFigure(user);
        break;
    case NMF_KW_PATH:
        if (pathMode) {
            status = t->path(run.path.points, run.path.nodes, run.path.count, user);
            // Only the count is reset; the memory stays for the next path. The arrays given to the
            // callback are therefore overwritten by later points and must not be kept by it.
            run.path.count = 0;
            g_drawn = true;
        } else if (t->drawPath) {
            status = t->drawPath(user);
        }
        break;
    case NMF_KW_BITMAP1:
    case NMF_KW_BITMAP8:
    case NMF_KW_BITMAP24: {
        int bits = token == NMF_KW_BITMAP1 ? 1 : token == NMF_KW_BITMAP8 ? 8 : 24;
        if (!ReadNumbers(s, n, 7)) return 0;
        // In 64 bits; the data of a bitmap without rows or with absurd rows is passed
        // over as tokens.
        int64_t rowBytes = ((static_cast<int64_t>(bits) * n[4] + 31) / 32) * 4;
        // The row size is computed in 64 bits and checked here, before PlayPixelRows narrows it to
        // 32.
        if (n[4] <= 0 || n[5] <= 0 || rowBytes > kMaxRowBytes) return 0;
        uint8_t palette[NMF_PALETTE_BYTES] = {};
        // Only 8-bit bitmaps carry a palette, and it must be consumed before the rows. The other
        // depths pass one filled with zeros.
        if (bits == 8) NmfReadHexBlock(s, palette, sizeof(palette), NMF_BLOCK_OPEN | NMF_BLOCK_CLOSE, 0, 0);
        if (t->bitmap) {
            g_drawn = true;
            // Rows reach the table unpacked, so a table that writes them out again must not
            // announce them packed.
            int32_t packed = t->pixels ? 0 : n[6];
            status = t->bitmap(bits, n[0], n[1], n[2], n[3], n[4], n[5], packed, palette, user);
            if (status != 0) break;
        }
        // Without a pixels callback the rows are left in the stream, where the tokenizer skips
        // them as a hex or binary block.
        if (t->pixels) return PlayPixelRows(run, bits, n);
        break;
    }
    case NMF_KW_FONT: {
        char face[NMF_FACE_NAME_MAX + 1];
        if (!NmfReadString(s, face, sizeof(face)) || !ReadNumbers(s, n, 3)) return 0;
        if (t->font) status = t->font(face, n[0], n[1], n[2], user);
        break;
    }
    case NMF_KW_TEXT:
    case NMF_KW_TEXT_BOX: {
        if (!ReadNumbers(s, n, 8)) return 0;
        // The text of a refused box is still unread and gets skipped as a quoted string.
        if (token == NMF_KW_TEXT_BOX && !CornersUsable(n)) return 0;
        char text[NMF_TEXT_MAX + 1];
        if (!NmfReadString(s, text, sizeof(text))) return 0;
        if (token == NMF_KW_TEXT && t->text) {
            g_drawn = true;
            status = t->text(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], text, user);
        } else if (token == NMF_KW_TEXT_BOX && t->textBox) {
            g_drawn = true;
            status = t->textBox(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], text, user);
        }
        break;
    }
    case NMF_KW_CHARACTER:
        if (!ReadNumbers(s, n, 5)) return 0;
        if (t->character) {
            g_drawn = true;
            status = t->character(n[0], n[1], n[2], n[3], n[4], user);
        }
        break;
    case NMF_KW_CLIP_REGION:
        if (!NmfReadNumber(s, &n[0])) return 0;
        if (t->clipRegion) status = t->clipRegion(n[0], user);
        break;
    case NMF_KW_FOUNTAIN: {
        if (!ReadNumbers(s, n, 8)) return 0;
        int32_t count = n[7];
        if (count < 0 || count > kMaxStops) return 0;
        // Asks for one stop even when the count is 0, so the allocation is not of zero size.
        HGLOBAL memory = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(NmfFountainStop) * (count ? count : 1));
        if (!memory) return NMF_RESULT_NO_MEMORY;
        NmfFountainStop *stops = static_cast<NmfFountainStop *>(GlobalLock(memory));
        int result = 0;
        for (int32_t i = 0; i < count && result == 0; ++i) {
            int32_t v[5];
            if (!ReadNumbers(s, v, 5)) {
                // A missing stop ends the run, but through result, so that the memory is still
                // freed below.
                result = NMF_RESULT_BAD_STREAM;
                break;
            }
            stops[i].c = v[0];
            stops[i].m = v[1];
            stops[i].y = v[2];
            stops[i].k = v[3];
            stops[i].position = v[4];
        }
        // Ink names, stop by stop, up to the first stop without one.
        for (int32_t i = 0; i < count && result == 0; ++i) {
            // The stops after this one keep the empty name and the tint 0 of the zeroed memory.
            if (!NmfReadString(s, stops[i].name, NMF_INK_NAME_MAX + 1)) break;
            if (!NmfReadNumber(s, &stops[i].tint)) stops[i].tint = 100;
        }
        // The stops are freed right after the call, so the callback has to copy what it wants to
        // keep.
        if (result == 0 && t->fountain) result = t->fountain(n[0], n[1], n[2], n[3], n[4], n[5], n[6], count, stops, user);
        GlobalUnlock(memory);
        GlobalFree(memory);
        return result;
    }
    case NMF_KW_LAYER: {
        char name[NMF_LAYER_NAME_MAX + 1];
        if (!NmfReadString(s, name, sizeof(name))) return NMF_RESULT_BAD_STREAM;
        if (t->layer) status = t->layer(name, user);
        break;
    }
    case NMF_KW_PEN_SHAPE:
        if (!ReadNumbers(s, n, 2)) return NMF_RESULT_BAD_STREAM;
        if (t->penShape) status = t->penShape(n[0], n[1], user);
        break;
    case NMF_KW_TEXT_POSITIONS: {
        static_assert(NMF_TEXT_MAX + 1 == 400, "one value and one pair per kept character");
        char text[NMF_TEXT_MAX + 1];
        int32_t angles[NMF_TEXT_MAX + 1];
        int32_t positions[2 * (NMF_TEXT_MAX + 1)];
        if (!NmfReadNumber(s, &n[0]) || !NmfReadString(s, text, sizeof(text))) return NMF_RESULT_BAD_STREAM;
        // The characters kept decide how many numbers are read: "abc" takes 3 angles and then 6
        // values for its positions.
        int count = static_cast<int>(std::strlen(text));
        if (!ReadNumbers(s, angles, count) || !ReadNumbers(s, positions, 2 * count)) return NMF_RESULT_BAD_STREAM;
        if (t->textPositions) {
            g_drawn = true;
            status = t->textPositions(n[0], 0, 0, 0, 0, text, angles, positions, user);
        }
        break;
    }
    case NMF_KW_VECTOR_FILL:
        if (!ReadNumbers(s, n, 10)) return NMF_RESULT_BAD_STREAM;
        // The pattern's group must follow at once, because both branches below assume that its "{"
        // has been consumed.
        if (NmfNextToken(s, 1) != NMF_TOKEN_OPEN) return NMF_RESULT_BAD_STREAM;
        if (t->vectorFill) {
            // Makes the matching "}" close the pattern instead of the run. The records between
            // reach the same table through the normal loop.
            ++run.depth;
            status = t->vectorFill(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], user);
        } else {
            // A 50 % grey stands in for a pattern the table cannot draw.
            NmfSkipGroup(s);
            if (t->uniformFill) status = t->uniformFill(0, 0, 0, 128, nullptr, 0, user);
        }
        break;
    case NMF_KW_TEXT_OBJECT:
        if (!ReadNumbers(s, n, 4)) return 0;
        // Whatever this callback gives back is not looked at, so it cannot stop the run; the same
        // goes for the end of a text object.
        if (t->textObject) t->textObject(n[0], n[1], n[2], n[3], user);
        break;
    case NMF_KW_TEXT_OBJECT_END:
        if (t->textObjectEnd) t->textObjectEnd(user);
        break;
    case NMF_TOKEN_CLOSE:
        // The brace of the outermost group; NmfInterpret takes the -1 as a normal end, like the
        // end of the stream.
        if (run.depth == 0) return -1;
        --run.depth;
        if (t->vectorFillEnd) status = t->vectorFillEnd(user);
        break;
    default:
        // "{" outside a pattern, the header keyword and unknown keywords.
        break;
    }
    return status;
}

}  // namespace

int NmfInterpret(HMMIO stream, const NmfCallbackTable *table, NmfProgressProc progress, int32_t total, void *user) {
    if (!stream || !table) return NMF_RESULT_BAD_STREAM;
    if (!Flush(stream)) return NMF_RESULT_STREAM_IO;
    int32_t start = StreamPosition(stream);
    // Set aside so that a bitmap fill in a nested run does not free the pattern the outer run is
    // still using.
    HGLOBAL outerPattern = g_pattern;
    g_pattern = nullptr;

    Run run;
    run.stream = stream;
    run.table = table;
    run.user = user;
    NmfPathInit(&run.path);
    run.depth = 0;
    run.pathSeen = false;

    int result = NMF_RESULT_OK;
    for (;;) {
        int token = NmfNextToken(stream, 1);
        if (token == NMF_TOKEN_END) break;
        int r = Dispatch(run, token);
        if (r == -1) break;
        if (r != 0) {
            result = r;
            break;
        }
        if (progress) {
            int64_t position = StreamPosition(stream);
            // The product is formed in 64 bits, since position * 100 passes the 32-bit range from
            // about 21 MB on. Position 500 of 2000 gives 25; without a total the value is 100.
            int32_t percent = total > 0 ? GeoSaturate(position * 100 / total) : 100;
            // The callback stops the run by returning 0, the opposite of the table's callbacks,
            // where 0 means go on.
            if (progress(NMF_PROGRESS_CODE, &percent) == 0) {
                result = NMF_RESULT_STOPPED;
                break;
            }
        }
    }

    // The caller gets the stream back where the run began, however it ended. Failing to do so
    // replaces any earlier result.
    if (!Flush(stream) || !SeekTo(stream, start)) result = NMF_RESULT_STREAM_IO;
    if (g_pattern) GlobalFree(g_pattern);
    g_pattern = outerPattern;
    NmfPathFree(&run.path);
    return result;
}

int NmfPlayWithTable(HMMIO stream, const NmfCallbackTable *table, NmfProgressProc progress, void *user) {
    if (!stream || !table) return NMF_RESULT_BAD_STREAM;
    if (!Flush(stream)) return NMF_RESULT_STREAM_IO;
    int32_t start = StreamPosition(stream);
    // Measured from the beginning of the stream, not from start, to match the absolute positions
    // that NmfInterpret divides by it.
    int32_t length = mmioSeek(stream, 0, SEEK_END);
    if (start < 0 || length < 0 || !SeekTo(stream, start)) return NMF_RESULT_STREAM_IO;

    // A play started from inside a callback must not change what the outer play has recorded.
    bool outerDrawn = g_drawn;
    int result = NmfReadHeader(table->header, stream, user);
    if (result == NMF_RESULT_OK) {
        // Cleared after the header, so that only the records count as drawing.
        g_drawn = false;
        result = NmfInterpret(stream, table, progress, length, user);
        // A run that succeeded but drew nothing is reported as stopped.
        if (result == NMF_RESULT_OK && !g_drawn) result = NMF_RESULT_STOPPED;
    }
    // The outer value comes back on every path from here, so after the return the flag says
    // nothing about this play; its result does.
    g_drawn = outerDrawn;
    // NmfInterpret returned to the position behind the header; this goes back to the start of the
    // header itself.
    if (!Flush(stream) || !SeekTo(stream, start)) result = NMF_RESULT_STREAM_IO;
    return result;
}

int NmfGetDrawnFlag() { return g_drawn; }

// Writes the flag that NmfPlayWithTable tests, so a callback that sets it during a run makes the
// play count as drawn.
void NmfSetDrawnFlag(int drawn) { g_drawn = drawn != 0; }
