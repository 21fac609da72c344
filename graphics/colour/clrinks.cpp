// The spot-ink catalogue: loaded once into one block, looked up by position, number
// and name, and searched for the ink nearest to a colour.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/colour/clrink.h"
#include "base/base.h"
#include "graphics/colour/palctx.h"
#include "resources/resource.h"

namespace {

// Reads a text catalogue into a single memory block and answers ink lookups from it. ParseLine
// turns a line into an InkLine, StoreInk packs it as an entry and records its offset in both
// indexes, and Load drives the two and then trims the block. The handle, the reference count and
// the ink count are shared by the whole file. A lookup locks the block, finds its entry through
// EntryOf, copies what it needs and unlocks, so no pointer into the block may outlive the unlock.
MemHandle g_block = 0;
int g_references = 0;
int g_count = 0;

const char kSource[] = "clrinks.cpp";
const int kLineLength = 127;  // characters of a catalogue line that count

// Builds the value byte by byte, low byte first, so neither alignment nor the processor's byte
// order matters. The entries are packed without padding and may start at odd offsets.
uint32_t ReadU32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void WriteU32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int16_t ReadS16(const uint8_t *p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

void WriteS16(uint8_t *p, int v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// One catalogue line, parsed; false for comments and lines to skip.
struct InkLine {
    int number;
    ClrColor color;
    char name[kLineLength + 1];
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the ink number and its components, then the quoted name. A leading P means CMYK
// percentages: P 12 0 50 100 10 is ink 12 with those four values, while 12 200 30 40 is ink 12 in
// RGB.
bool ParseLine(const char *line, InkLine *ink) {
    const char *p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == ';' || *p == '\0') return false;
    while (*p != '\0' && *p != 'P' && !IsDigit(*p) && *p != '"') ++p;
    const bool process = *p == 'P';
    if (process) ++p;
    const int needed = process ? 5 : 4;
    unsigned long values[5] = {};
    int count = 0;
    // The scan for numbers stops at a quote, so digits inside the name are never taken as
    // components. A line that reaches its name too early is dropped as incomplete.
    while (count < needed) {
        while (*p != '\0' && *p != '"' && !IsDigit(*p)) ++p;
        if (!IsDigit(*p)) break;
        unsigned long v = 0;
        // Stops growing once the value is above 100000, so a long run of digits can't overflow;
        // the value is limited or rejected below.
        for (; IsDigit(*p); ++p) v = v > 100000 ? v : v * 10 + static_cast<unsigned long>(*p - '0');
        values[count++] = v;
    }
    // Numbers above 999 have no slot in the number index, so their lines are refused here, before
    // StoreInk computes an address from them.
    if (count < needed || values[0] > 999) return false;
    ink->number = static_cast<int>(values[0]);
    ink->color = ClrColor{};
    ink->color.paletteType = 5;
    if (process) {
        ink->color.model = CLR_CMYK_PERCENT;
        for (int i = 0; i < 4; ++i) ink->color.comp[i] = static_cast<uint8_t>(values[1 + i] > 100 ? 100 : values[1 + i]);
    } else {
        ink->color.model = CLR_RGB;
        ink->color.comp[CLR_RED] = static_cast<uint8_t>(values[1] > 255 ? 255 : values[1]);
        ink->color.comp[CLR_GREEN] = static_cast<uint8_t>(values[2] > 255 ? 255 : values[2]);
        ink->color.comp[CLR_BLUE] = static_cast<uint8_t>(values[3] > 255 ? 255 : values[3]);
    }
    ink->name[0] = '\0';
    const char *quote = std::strchr(p, '"');
    if (quote != nullptr) {
        const char *end = std::strchr(quote + 1, '"');
        // A name without a closing quote runs to the end of the line.
        size_t length = end != nullptr ? static_cast<size_t>(end - quote - 1) : std::strlen(quote + 1);
        if (length > kLineLength) length = kLineLength;
        std::memcpy(ink->name, quote + 1, length);
        ink->name[length] = '\0';
    }
    return true;
}

// Writes the entry at offset; false when it would pass the block's end.
bool StoreInk(uint8_t *block, uint32_t *offset, const InkLine &ink) {
    unsigned long numericName = 0;
    // A name that starts with digits is kept as a number, and only those leading digits count. A
    // result of zero means the name is stored as text.
    for (const char *p = ink.name; IsDigit(*p); ++p) {
        numericName = numericName > 100000 ? numericName : numericName * 10 + static_cast<unsigned long>(*p - '0');
    }
    const bool numeric = numericName != 0;
    const size_t nameLength = std::strlen(ink.name);
    // An entry has 16 bytes of number and colour, then the name. A numeric name takes a 255
    // marker, two bytes and a zero, 20 in all; a text name takes its characters and a terminator,
    // so "Warm" needs 21.
    const uint32_t size = numeric ? 20 : nameLength == 0 ? 17 : static_cast<uint32_t>(17 + nameLength);
    // Checked before anything is written, so a refused ink leaves the indexes, the offset and the
    // count as they were.
    if (*offset + size > INK_BLOCK_SIZE) return false;
    uint8_t *entry = block + *offset;
    WriteS16(entry, ink.number);
    entry[2] = entry[3] = 0;
    std::memcpy(entry + 4, &ink.color, sizeof ink.color);
    if (numeric) {
        entry[16] = 255;
        WriteS16(entry + 17, static_cast<int>(numericName & 0xFFFF));
        entry[19] = 0;
    } else {
        std::memcpy(entry + 16, ink.name, nameLength + 1);
    }
    WriteU32(block + INK_BY_POSITION + 4 * g_count, *offset);
    // When a number occurs twice, the later line takes over its slot here, while both entries keep
    // their own positions.
    WriteU32(block + INK_BY_NUMBER + 4 * ink.number, *offset);
    *offset += size;
    ++g_count;
    return true;
}

void Unload() {
    if (g_block != 0) MemFree(g_block);
    g_block = 0;
    g_count = 0;
}

int Load() {
    uint8_t *block = nullptr;
    // The block is allocated at full size because the number of inks is unknown until the file has
    // been read.
    if (!MemAllocLock(&g_block, &block, INK_BLOCK_SIZE)) {
        g_block = 0;
        ErrorBox(1000, kSource, 328, nullptr, 1);
        return 0;
    }
    // Zeroed index slots mean "no ink". Entries start at INK_ENTRIES, so 0 can never be a real
    // offset.
    std::memset(block, 0, INK_BLOCK_SIZE);
    char path[MAX_PATH] = "";
    char dir[MAX_PATH] = "";
    // The whole data directory: a path cut short would name another file.
    const int dirLength = CfgGetDataDir(dir, sizeof dir);
    const int pathLength = std::snprintf(path, sizeof path, "%s%s", dir, LoadStr(IDS_INK_CATALOG_FILE));
    if (dirLength == 0 || pathLength < 0 || pathLength >= static_cast<int>(sizeof path)) {
        MemUnlock(g_block);
        Unload();
        PalFileError(1, path);
        return 0;
    }
    g_count = 0;
    uint32_t offset = INK_ENTRIES;
    // Passed to ErrorBox if the trim below fails; the value tells whether the file or the fallback
    // line was in use.
    int line = 441;
    FILE *file = std::fopen(path, "rb");
    InkLine ink;
    if (file != nullptr) {
        // Lines end at CR or LF; only the first 127 characters of a line count, and
        // the rest of a longer one is no line of its own.
        char text[kLineLength + 1];
        int length = 0, c;
        bool full = false;
        do {
            c = std::fgetc(file);
            // End of file closes a line too, so a last line without a line break still counts.
            // With CR LF endings the LF finds an empty line and is ignored.
            if (c == EOF || c == '\r' || c == '\n') {
                text[length] = '\0';
                if (length > 0 && ParseLine(text, &ink)) full = !StoreInk(block, &offset, ink);
                length = 0;
            } else if (length < kLineLength) {
                text[length++] = static_cast<char>(c);
            }
        } while (c != EOF && !full && g_count < INK_MAX);
        std::fclose(file);
    } else {
        PalFileError(1, path);
        line = 534;
        char fallback[kLineLength + 1];
        lstrcpynA(fallback, LoadStr(IDS_INK_FALLBACK_LINE), sizeof fallback);
        if (ParseLine(fallback, &ink)) StoreInk(block, &offset, ink);
    }
    MemUnlock(g_block);
    // Gives back the unused tail. The offsets count from the start of the block, so they stay
    // valid even if it moves.
    if (MemReAlloc(g_block, offset, 0) == 0) {
        Unload();
        ErrorBox(1002, kSource, line, nullptr, 1);
        return 0;
    }
    return 1;
}

// The block, loading it when nobody holds it; reports error 1001 at line otherwise.
uint8_t *Lock(int line) {
    uint8_t *block = InkLockCatalog();
    if (block == nullptr) ErrorBox(1001, kSource, line, nullptr, 1);
    return block;
}

// Looks up by position when index is 0 or more, otherwise by number; callers pass -1 to choose the
// number. Neither argument is range-checked here, so callers must do it first. Null means the slot
// is empty.
const uint8_t *EntryOf(const uint8_t *block, int index, int number) {
    const uint32_t offset = index >= 0 ? ReadU32(block + INK_BY_POSITION + 4 * index)
                                       : ReadU32(block + INK_BY_NUMBER + 4 * number);
    return offset == 0 ? nullptr : block + offset;
}

// "PANTONE %d CV" and its relatives, cut to size.
void FormatName(const uint8_t *entry, char *text, int size) {
    char name[INK_NAME_SIZE + kLineLength];
    // A first name byte of 0 means no name, so the ink's own number is shown: ink 185 gives
    // "PANTONE 185 CV". With 255 the stored numeric name is used, which may differ from the ink
    // number.
    if (entry[16] == 0) {
        std::snprintf(name, sizeof name, "PANTONE %d CV", ReadS16(entry));
    } else if (entry[16] == 255) {
        std::snprintf(name, sizeof name, "PANTONE %d CV", ReadS16(entry + 17));
    } else {
        std::snprintf(name, sizeof name, "PANTONE %s CV", reinterpret_cast<const char *>(entry + 16));
    }
    lstrcpynA(text, name, size);
}

void RgbBlack(ClrColor *color) {
    *color = ClrColor{};
    ClrInitRgbBlack(color);
    color->comp[3] = 0;
}

char *UpperCopy(const char *text, char *copy, int size) {
    lstrcpynA(copy, text != nullptr ? text : "", size);
    CharUpperA(copy);
    return copy;
}

}  // namespace

int InkLoadCatalog(void) {
    // Only the first holder loads. A failed load takes its reference back, so the next call tries
    // again.
    if (g_references++ > 0) return 1;
    if (!Load()) {
        --g_references;
        return 0;
    }
    return 1;
}

int InkReleaseCatalog(void) {
    // Surplus releases are ignored, and the count never goes below zero.
    if (g_references > 0 && --g_references == 0) Unload();
    return 1;
}

InkCatalog *InkLockCatalog(void) {
    // A lookup made while nobody holds the catalogue loads it and takes a reference, which lasts
    // until InkReleaseCatalog is called. Each successful lock needs its own MemUnlock.
    if (g_references == 0 && !InkLoadCatalog()) return nullptr;
    return static_cast<InkCatalog *>(MemLock(g_block, 0));
}

int InkGetCount(void) { return g_count; }

int InkGetNameAt(int position, char *text) {
    uint8_t *block = Lock(610);
    if (block == nullptr) return 0;
    int result = 0;
    // Tested after the lock, because the lock may have just loaded the catalogue and set g_count.
    if (position >= 0 && position < g_count) {
        FormatName(EntryOf(block, position, 0), text, INK_NAME_SIZE);
        result = 1;
    }
    MemUnlock(g_block);
    return result;
}

int InkGetColorAt(int position, ClrColor *color) {
    uint8_t *block = Lock(668);
    if (block == nullptr) return 0;
    int result = 0;
    if (position >= 0 && position < g_count) {
        *color = ClrColor{};
        color->model = CLR_SPOT;
        color->paletteType = 3;
        // Returns a reference to the ink, its number at full tint, and not the stored RGB or CMYK
        // values; InkGetColor supplies those.
        ClrSetShort(color, 0, ReadS16(EntryOf(block, position, 0)));
        ClrSetShort(color, 2, 100);
        result = 1;
    }
    MemUnlock(g_block);
    return result;
}

int InkIsValidNumber(int number) {
    // Ink 0 is accepted without a lookup, matching InkGetName, which names it from the resources.
    if (number == 0) return 1;
    if (number < 0 || number > 999) return 0;
    uint8_t *block = Lock(716);
    if (block == nullptr) return 0;
    const int result = EntryOf(block, -1, number) != nullptr ? 1 : 0;
    MemUnlock(g_block);
    return result;
}

int InkGetName(int number, char *text, int size) {
    if (size <= 0) return 0;
    uint8_t *block = Lock(768);
    if (block == nullptr) return 0;
    const uint8_t *entry = number >= 1 && number <= 999 ? EntryOf(block, -1, number) : nullptr;
    if (number == 0) {
        lstrcpynA(text, LoadStr(IDS_INK_PROCESS_BLACK), size);
    } else if (entry != nullptr) {
        FormatName(entry, text, size);
    } else {
        char name[64];
        // An unlisted number still gets a text and a result of 1, so success does not show that
        // the ink exists; InkIsValidNumber answers that.
        std::snprintf(name, sizeof name, LoadStr(IDS_INK_UNKNOWN_FORMAT), number);
        lstrcpynA(text, name, size);
    }
    MemUnlock(g_block);
    return 1;
}

void InkGetColor(int number, ClrColor *color) {
    // Set first, so the caller gets RGB black whenever the number is out of range, the ink is
    // absent or the catalogue can't be locked.
    RgbBlack(color);
    if (number < 0 || number > 999) return;
    uint8_t *block = Lock(890);
    if (block == nullptr) return;
    const uint8_t *entry = EntryOf(block, -1, number);
    if (entry != nullptr) std::memcpy(color, entry + 4, sizeof *color);
    MemUnlock(g_block);
}

int InkFindByName(const char *text, int loose) {
    char wanted[256], name[256];
    UpperCopy(text, wanted, sizeof wanted);
    for (int number = 0; number <= 999; ++number) {
        // The buffer size is valid, so a failure means the catalogue is unavailable. Stopping at
        // once avoids reporting the same error for every number.
        if (!InkGetName(number, name, sizeof name)) return -1;
        if (loose) {
            // Loose search takes the lowest number whose full name contains the text, in any case.
            // Empty text therefore matches number 0.
            if (std::strstr(CharUpperA(name), wanted) != nullptr) return number;
        } else if (lstrcmpiA(name, text) == 0) {
            return number;
        }
    }
    return -1;
}

int InkNameContains(const char *name, const char *text) {
    char upperName[256], upperText[256];
    UpperCopy(name, upperName, sizeof upperName);
    UpperCopy(text, upperText, sizeof upperText);
    // Dashes are ignored unless the searched text has one: "1002" finds "PANTONE 100-2 CV", while
    // "100-2" needs the dash in place. The name is compacted in its own buffer, which works
    // because out never gets ahead of in.
    if (std::strchr(upperText, '-') == nullptr) {
        char *out = upperName;
        for (const char *in = upperName; *in != '\0'; ++in) {
            if (*in != '-') *out++ = *in;
        }
        *out = '\0';
    }
    return std::strstr(upperName, upperText) != nullptr ? 1 : 0;
}

namespace {

// Older ink indexes: the rows that name an ink; every other index names none.
int LegacyInk(int index) {
    // 1001 marks a row without an ink; it lies outside the valid numbers 0..999.
    static const int16_t kRows[26] = {0, 11, 123, 186, 200, 228, 312, 354, 410, 497, 271, 1001, 1001,
                                      1001, 1001, 1001, 1001, 1001, 1001, 1001, 540, 541, 542, 543, 544, 547};
    return index >= 0 && index < 26 ? kRows[index] : 1001;
}

}  // namespace

int InkMapLegacyNumber(int index, int16_t pair[2]) {
    if (index < 0 || index > 799) return 0;
    const int ink = LegacyInk(index);
    // An index without an ink still fills the pair, with ink 0 at full tint, but returns 0. Index
    // 3 gives 186 and 100; index 11 gives 0 and 100 and fails.
    pair[0] = static_cast<int16_t>(ink == 1001 ? 0 : ink);
    pair[1] = 100;
    if (ink == 1001) return 0;
    if (ink == 0) return 1;
    uint8_t *block = Lock(1071);
    if (block == nullptr) return 0;
    const int result = EntryOf(block, -1, ink) != nullptr ? 1 : 0;
    MemUnlock(g_block);
    return result;
}

void InkFindNearest(ClrColor *result, const ClrColor *rgb) {
    // 765 is the largest possible distance, three components of 255 each. The comparison is
    // strict, so the lowest number wins a tie.
    int best = 1, bestDistance = 765;
    for (int number = 1; number <= 999; ++number) {
        ClrColor color, converted;
        InkGetColor(number, &color);
        if (color.model != CLR_RGB) {
            // Gives the conversion a defined record to write into, separate from its source.
            converted = color;
            ClrConvertInContext(nullptr, &converted, CLR_RGB, &color);
            color = converted;
        }
        // Sum of the absolute differences: (200, 30, 40) against (190, 35, 40) is 15.
        const int distance = std::abs(color.comp[CLR_GREEN] - rgb->comp[CLR_GREEN]) +
                             std::abs(color.comp[CLR_RED] - rgb->comp[CLR_RED]) +
                             std::abs(color.comp[CLR_BLUE] - rgb->comp[CLR_BLUE]);
        if (distance < bestDistance) {
            best = number;
            bestDistance = distance;
        }
    }
    *result = ClrColor{};
    result->model = CLR_SPOT;
    result->paletteType = 3;
    ClrSetShort(result, 0, best);
    ClrSetShort(result, 2, 100);
}

int PalInkColorAt(int position, ClrColor *color) { return InkGetColorAt(position, color); }

const char *PalInkName(int number) {
    // One buffer serves all calls, so a returned name must be used or copied before the next call.
    static char name[INK_NAME_SIZE];
    InkGetName(number, name, sizeof name);
    return name;
}
