/* Engine switches, debug log, error record and the file wrappers every engine
 * reader and writer goes through. */
#include "engine/zrint.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int zr_debug_flag = 0;
int zr_trace_flag = 0;

ZrErrorRing zr_error_ring;
uint8_t zr_error_data[ZR_ERROR_DATA_SIZE];
ZrCallRing zr_call_ring;

namespace {

const char kLogName[] = "ZRDEBUG.LOG";
const char kLogPrefix[] = "ZrDebug: ";

enum {
    SWITCH_NAME_MAX = 64,
    LOG_LINE_SIZE = 300, /* formatted line, NUL included */
    TEXT_OUT_SIZE = 328  /* a line after its line feeds are doubled */
};

}  // namespace

/* ---- Switches ------------------------------------------------------------------ */

const char *_ZrGetSwitch(const char *name) {
    if (!name) return nullptr;
    char upper[SWITCH_NAME_MAX + 1];
    size_t n = 0;
    for (; n < SWITCH_NAME_MAX && name[n]; ++n)
        upper[n] = static_cast<char>(toupper(static_cast<unsigned char>(name[n])));
    upper[n] = '\0';
    return getenv(upper);
}

long _ZrGetLongSwitch(const char *name, long fallback) {
    const char *value = _ZrGetSwitch(name);
    long number = 0;
    if (!value || sscanf(value, "%ld", &number) != 1 || number <= 0) return fallback;
    return number;
}

/* ---- Debug log ----------------------------------------------------------------- */

void ZrDebug(const char *text) {
    if (!zr_debug_flag) return;
    if (!text) text = "";

    /* The line is cut so that it fits the line buffer with its line feed and NUL,
     * and still fits the text buffer once every line feed becomes CR LF, so the
     * line always ends in its own CR LF. */
    char line[LOG_LINE_SIZE];
    size_t len = sizeof kLogPrefix - 1;
    memcpy(line, kLogPrefix, len);
    size_t out = len;
    const size_t lineRoom = sizeof line - 2;
    const size_t outRoom = TEXT_OUT_SIZE - 2;
    for (const char *p = text; *p && len < lineRoom; ++p) {
        size_t cost = *p == '\n' ? 2 : 1;
        if (out + cost > outRoom) break;
        line[len++] = *p;
        out += cost;
    }
    line[len++] = '\n';
    line[len] = '\0';

    ZrFile file = _ZrOpenFile(kLogName, ZR_FILE_READWRITE);
    if (!file) return;
    _ZrWriteText(line, file);
    _ZrCloseFile(file);
}

void _ZrDebugf(const char *format, ...) {
    if (!zr_debug_flag || !format) return;
    char text[LOG_LINE_SIZE];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    ZrDebug(text);
}

void _ZrDeleteLog(void) { DeleteFileA(kLogName); }

/* ---- Files --------------------------------------------------------------------- */

ZrFile _ZrOpenFile(const char *name, int32_t mode) {
    if (!name) return 0;
    HFILE handle;
    if (mode == ZR_FILE_WRITE || mode == ZR_FILE_READWRITE) {
        /* Not OpenFile: its record holds only 128 characters of the full path, so
         * files in deeper folders could never be written. CREATE_NEW rather than
         * truncating, in case the file appeared since it was looked for. */
        if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) {
            handle = _lopen(name, mode);
        } else {
            HANDLE created = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
            handle = created == INVALID_HANDLE_VALUE ? HFILE_ERROR
                                                     : static_cast<HFILE>(reinterpret_cast<INT_PTR>(created));
        }
    } else {
        handle = _lopen(name, mode);
    }
    if (handle == HFILE_ERROR) return 0;
    if (mode == ZR_FILE_READWRITE) _llseek(handle, 0, FILE_END);
    return static_cast<ZrFile>(handle);
}

int _ZrCloseFile(ZrFile file) {
    if (!file) return 0;
    return _lclose(static_cast<HFILE>(file)) == HFILE_ERROR ? -1 : 0;
}

namespace {

/* size * count as a byte count, or 0 when either is not positive or the product
 * does not fit. */
int32_t BlockBytes(int32_t size, int32_t count) {
    if (size <= 0 || count <= 0) return 0;
    int64_t bytes = static_cast<int64_t>(size) * count;
    return bytes > INT32_MAX ? 0 : static_cast<int32_t>(bytes);
}

}  // namespace

int32_t _ZrReadBlock(void *buffer, int32_t size, int32_t count, ZrFile file) {
    int32_t bytes = BlockBytes(size, count);
    if (!buffer || !file || !bytes) return 0;
    long got = _hread(static_cast<HFILE>(file), buffer, bytes);
    return got == HFILE_ERROR ? 0 : static_cast<int32_t>(got);
}

int32_t zr_write_budget = -1;

int32_t _ZrWriteBlock(const void *buffer, int32_t size, int32_t count, ZrFile file) {
    int32_t bytes = BlockBytes(size, count);
    if (!buffer || !file || !bytes) return 0;
    if (zr_write_budget >= 0) {
        if (bytes > zr_write_budget) bytes = zr_write_budget;
        zr_write_budget -= bytes;
        if (!bytes) return 0;
    }
    UINT put = _lwrite(static_cast<HFILE>(file), static_cast<LPCCH>(buffer), static_cast<UINT>(bytes));
    return put == static_cast<UINT>(HFILE_ERROR) ? 0 : static_cast<int32_t>(put);
}

int32_t _ZrWriteText(const char *text, ZrFile file) {
    if (!text || !file) return 0;
    /* Copying stops before a character (with its CR) that would not fit, so a
     * line feed is never separated from its carriage return. */
    char out[TEXT_OUT_SIZE];
    int32_t len = 0;
    for (const char *p = text; *p; ++p) {
        int32_t cost = *p == '\n' ? 2 : 1;
        if (len + cost > static_cast<int32_t>(sizeof out)) break;
        if (*p == '\n') out[len++] = '\r';
        out[len++] = *p;
    }
    return _ZrWriteBlock(out, 1, len, file);
}

int _ZrTruncateFile(ZrFile file) {
    if (!file) return 0;
    HANDLE handle = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(file));
    if (SetFilePointer(handle, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return 0;
    return SetEndOfFile(handle) ? 1 : 0;
}

int32_t _ZrSeek(ZrFile file, int32_t offset, int32_t origin) {
    if (!file) return -1;
    LONG pos = _llseek(static_cast<HFILE>(file), offset, origin);
    return pos == HFILE_ERROR ? -1 : static_cast<int32_t>(pos);
}

int32_t _ZrTell(ZrFile file) { return _ZrSeek(file, 0, FILE_CURRENT); }

char *_ZrReadLine(char *buffer, int32_t size, ZrFile file) {
    if (!buffer || size <= 0 || !file) return nullptr;
    long got = _hread(static_cast<HFILE>(file), buffer, size);
    if (got == HFILE_ERROR || got <= 0) return nullptr;
    int32_t read = static_cast<int32_t>(got);

    /* Whatever is not handed back is given back to the file, so the next call
     * continues right after the last character returned. */
    int32_t scan = read < size - 1 ? read : size - 1;
    int32_t length = scan;
    bool lineFeed = false;
    for (int32_t i = 0; i < scan; ++i) {
        if (buffer[i] == '\n') {
            length = i + 1;
            lineFeed = true;
            break;
        }
    }
    if (!lineFeed && scan > 0 && read > scan && buffer[scan] == '\n' && buffer[scan - 1] == '\r') {
        /* CR LF straddling the limit: the line fits once the CR is dropped. */
        length = scan + 1;
        lineFeed = true;
    }
    int32_t consumed = length;
    if (lineFeed && length >= 2 && buffer[length - 2] == '\r') {
        buffer[length - 2] = '\n';
        --length;
    }
    buffer[length] = '\0';
    if (read > consumed) _llseek(static_cast<HFILE>(file), consumed - read, FILE_CURRENT);
    return buffer;
}

/* ---- Error record and call ring ------------------------------------------------ */

int32_t _ZrSetErrorText(const char *text) {
    char *textArea = reinterpret_cast<char *>(zr_error_data) + sizeof(char *);
    memcpy(zr_error_data, &textArea, sizeof textArea);
    const size_t room = sizeof zr_error_data - sizeof(char *);
    size_t len = text ? strlen(text) : 0;
    if (len > room - 1) len = room - 1;
    if (len) memcpy(textArea, text, len);
    textArea[len] = '\0';
    return static_cast<int32_t>(sizeof(char *) + len + 1);
}

void _ZrRecordError(const char *function, uint32_t code, int32_t length) {
    /* The data entries are chunks of the error data area, which ends at 128 bytes. */
    const int32_t area = static_cast<int32_t>(sizeof zr_error_data);
    if (length < 0) length = 0;
    if (length > area) length = area;
    uint8_t chunks = static_cast<uint8_t>((length + 15) / 16);

    ZrErrorHeader header;
    header.tag = ZR_ERROR_TAG;
    header.code = code;
    header.function = function;
    header.prevChunks = zr_error_ring.lastChunks;
    header.chunks = chunks;
    header.sequence = zr_error_ring.sequence;
    memcpy(zr_error_ring.slots[zr_error_ring.sequence % ZR_ERROR_SLOTS], &header, sizeof header);
    ++zr_error_ring.sequence;
    zr_error_ring.lastChunks = chunks;

    for (int i = 0; i < chunks; ++i) {
        memcpy(zr_error_ring.slots[zr_error_ring.sequence % ZR_ERROR_SLOTS], zr_error_data + 16 * i, 16);
        ++zr_error_ring.sequence;
    }
}

void _ZrCallEnter(const char *function) {
    if (zr_call_ring.depth == 0) zr_call_ring.mark = zr_error_ring.sequence;
    zr_call_ring.slots[zr_call_ring.depth % ZR_CALL_SLOTS] = function;
    ++zr_call_ring.depth;
}

void _ZrCallLeave(void) {
    if (zr_call_ring.depth > 0) --zr_call_ring.depth;
}

/* ---- Memory -------------------------------------------------------------------- */

void *_ZrAllocate(size_t size) { return calloc(1, size); }

/* Most levels have no buffer to give back: no library call for those. */
void _ZrFree(void *block) {
    if (block) free(block);
}
