// Palette files. The binary forms are read from a copy of the file through a cursor
// that never passes its end, so a count larger than the file holds only ends the
// palette early. Text lines longer than a line may be are cut, not continued.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "graphics/colour/clrink.h"
#include "base/base.h"
#include "graphics/colour/palfile.h"
#include "graphics/colour/palpriv.h"
#include "resources/resource.h"

namespace {

// Entry layouts of the two binary forms.
enum : uint32_t {
    HEADER_SIZE = 4,         // magic, count (16 bits each)
    RECORD_SIZE = 12,        // ClrColor
    OLD_ENTRY_SIZE = 44,     // PalEntry
    MIN_ENTRY_SIZE = 13,     // a record and an empty name
    // 4 + 65535 * 44 = 2883544 bytes, the older form with the highest count its 16-bit field can
    // hold.
    MAX_FILE_SIZE = HEADER_SIZE + 0xFFFF * OLD_ENTRY_SIZE,  // nothing past this is ever read
};

// Reads little-endian fields of a byte block; past the end it fails and stays failed.
class Cursor {
public:
    Cursor(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool Take(void *out, size_t n) {
        // The remaining length is compared by subtraction, since pos_ + n could overflow. A failed
        // read moves nothing and leaves out as it was.
        if (failed_ || pos_ > size_ || size_ - pos_ < n) {
            failed_ = true;
            return false;
        }
        std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    // Gives 0 past the end, which looks like a real 0; the caller tells them apart by ok() or by
    // the failure of its next Take.
    unsigned U8() {
        uint8_t v = 0;
        Take(&v, 1);
        return v;
    }
    unsigned U16() {
        uint8_t v[2] = {};
        Take(v, 2);
        return static_cast<unsigned>(v[0] | (v[1] << 8));
    }
    bool ok() const { return !failed_; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
    bool failed_ = false;
};

// The whole file, up to the largest size a palette can use; false when unreadable.
bool ReadWhole(const char *path, std::vector<uint8_t> *bytes) {
    FILE *f = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (f == nullptr) return false;
    bytes->clear();
    uint8_t chunk[4096];
    size_t n;
    // The size is tested before each chunk, so the last one can overshoot the limit by up to 4095
    // bytes; the resize below trims that. An empty file is read successfully as no bytes.
    while (bytes->size() < MAX_FILE_SIZE && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        bytes->insert(bytes->end(), chunk, chunk + n);
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (bytes->size() > MAX_FILE_SIZE) bytes->resize(MAX_FILE_SIZE);
    return !failed;
}

UINT FixedFileId(int type) {
    switch (type) {
    case 1: return IDS_PAL_FILE_1;
    case 2: return IDS_PAL_FILE_2;
    case 7: return IDS_PAL_FILE_7;
    case 8: return IDS_PAL_FILE_8;
    case 9: return IDS_PAL_FILE_9;
    case 10: return IDS_PAL_FILE_10;
    // Type 11, the one fixed file type without a case of its own. Callers pass only types that
    // PalIsFixedFileType accepts.
    default: return IDS_PAL_FILE_11;
    }
}

// The extension of the user palette file: the text after its last full stop.
bool HasExtension(const char *path, UINT id) { return std::strcmp(PalFileExtension(path), LoadStr(id)) == 0; }

// An empty array of 100 entries for a slot whose file could not be read.
void EmptySlot(PalSlot *slot, int type) {
    // The array is allocated although the count is 0, which keeps the rule that a slot has room
    // for at least count + 1 entries.
    PalReplaceEntries(slot, MemAlloc(1, 0, PAL_RESET_CAPACITY * sizeof(PalEntry)), 0);
    slot->mustSave = 1;
    slot->modified = 0;
    slot->type = type;
}

// The name of an older-form entry of a prefixed fixed palette: the text after the
// prefix, without the spaces that follow it.
void StripPrefix(char *name, int type) {
    const char *prefix = PalFixedPrefix(type);
    if (prefix[0] == '\0') return;
    // The prefix is looked for anywhere in the name, and whatever stands before it is dropped too.
    // A name without it stays whole.
    const char *at = std::strstr(name, prefix);
    if (at == nullptr) return;
    at += std::strlen(prefix);
    while (*at == ' ') ++at;
    // Source and target overlap within the same buffer, hence memmove; the + 1 takes the
    // terminator along.
    std::memmove(name, at, std::strlen(at) + 1);
}

// Reads a binary palette into the slot; false when the file cannot be opened.
bool ReadBinary(PalSlot *slot, int type, const char *path) {
    std::vector<uint8_t> bytes;
    if (!ReadWhole(path, &bytes)) return false;
    Cursor in(bytes.data(), bytes.size());
    const unsigned magic = in.U16();
    // A first word that is neither magic leaves the count at 0, so such a file loads as an empty
    // palette and the result is still true.
    unsigned count = magic == PAL_MAGIC || magic == PAL_MAGIC_OLD ? in.U16() : 0;
    if (!in.ok()) count = 0;
    // No more entries than the file can hold, and never more than a user palette may.
    const size_t room = bytes.size() > HEADER_SIZE ? (bytes.size() - HEADER_SIZE) / MIN_ENTRY_SIZE : 0;
    // Based on the smallest entry, so it is an upper bound: a file of 30 bytes has room for 26 /
    // 13 = 2 entries whatever its count says. This keeps a false count from causing a large
    // allocation; the loop still stops where the data ends.
    if (count > room) count = static_cast<unsigned>(room);
    if (type == PAL_TYPE_USER && count > PAL_USER_MAX) count = PAL_USER_MAX;

    // The extra entry keeps the slot's rule of capacity at least count + 1, and an empty palette
    // still gets a block.
    MemHandle handle = MemAlloc(1, 0, (count + 1) * sizeof(PalEntry));
    PalEntry *entries = static_cast<PalEntry *>(MemLock(handle, 2));
    if (entries == nullptr) {
        MemFree(handle);
        ErrorBox(1000, kPalErrorSource, 470, nullptr, 1);
        EmptySlot(slot, type);
        // The file itself was opened, so this is not false: PalLoad answers false with a file-open
        // error, and the memory error has already been shown.
        return true;
    }
    WaitCursorBegin();
    unsigned read = 0;
    for (; read < count; ++read) {
        // Zeroed for each entry, so a name shorter than the field is terminated and leaves no
        // bytes of the entry before.
        PalEntry entry = {};
        if (magic == PAL_MAGIC) {
            uint8_t name[256] = {};
            if (!in.Take(&entry.color, RECORD_SIZE)) break;
            // If the length byte is missing this gives 0, and the Take that follows fails even for
            // 0 bytes because the cursor stays failed. The entry is then dropped.
            const unsigned n = in.U8();
            if (!in.Take(name, n)) break;
            // The cursor has passed the full stored name, up to 255 bytes, but only 31 are kept.
            // Reading just the kept part would put the next record out of step.
            std::memcpy(entry.name, name, n < PAL_NAME_SIZE - 1 ? n : PAL_NAME_SIZE - 1);
        } else {
            if (!in.Take(&entry, OLD_ENTRY_SIZE)) break;
            // The 44 bytes come straight from the file and need not hold a terminator; StripPrefix
            // searches the name as a string.
            entry.name[PAL_NAME_SIZE - 1] = '\0';
            if (PalIsFixedFileType(type)) StripPrefix(entry.name, type);
        }
        entries[read] = entry;
        WaitCursorStep();
    }
    MemUnlock(handle);
    // Takes the number of entries really read, so a file cut short yields its whole entries and no
    // partial one.
    PalReplaceEntries(slot, handle, static_cast<int>(read));
    WaitCursorEnd();
    slot->type = type;
    slot->modified = 0;
    return true;
}

unsigned long Clamp100(unsigned long v) { return v > 100 ? 100 : v; }

// Reads the next run of digits at or after *p; false when the text ends first.
bool NextNumber(const char **p, unsigned long *value) {
    const char *s = *p;
    while (*s != '\0' && (*s < '0' || *s > '9')) ++s;
    if (*s == '\0') return false;
    unsigned long v = 0;
    // Holds long runs at 999999999 so that a 32-bit unsigned long cannot overflow: 1234567890
    // reaches 123456789, and the next digit turns it into 999999999.
    for (; *s >= '0' && *s <= '9'; ++s) v = v >= 99999999 ? 999999999 : v * 10 + static_cast<unsigned long>(*s - '0');
    *value = v;
    *p = s;
    return true;
}

// Needs at least n numbers and ignores what follows them. On false the values before the missing
// one have already been stored.
bool ParseNumbers(const char *text, unsigned long *values, int n) {
    const char *p = text;
    for (int i = 0; i < n; ++i) {
        if (!NextNumber(&p, &values[i])) return false;
    }
    return true;
}

// The colour of an ink line; false for lines of other kinds or too few numbers.
bool ParseInkLine(const char *line, ClrColor *color, char *name) {
    char kind;
    if (!PalSkipSpace(line, &kind)) return false;
    // PalSkipSpace has found kind as the first non-blank character, so strchr cannot return null
    // and stops at that same character.
    const char *rest = std::strchr(line, kind) + 1;
    std::memset(color, 0, sizeof *color);
    name[0] = '\0';
    if (kind == 'P') {
        unsigned long v[2];
        if (!PalParseTwo(rest, v)) return false;
        // Both values go into 16-bit fields of the record; the limits keep the ink within a signed
        // one and the tint within an unsigned one.
        const int ink = static_cast<int>(v[0] > 32767 ? 32767 : v[0]);
        const int tint = static_cast<int>(v[1] > 65535 ? 65535 : v[1]);
        // Ink 0 is no spot colour here: it becomes a CMYK percentage with the tint in the fourth
        // component and the other three at 0.
        if (ink == 0) {
            color->model = CLR_CMYK_PERCENT;
            color->paletteType = 5;
            color->comp[3] = static_cast<uint8_t>(tint);
        } else {
            color->model = CLR_SPOT;
            color->paletteType = 3;
            ClrSetShort(color, 0, ink);
            ClrSetShort(color, 2, tint);
        }
        InkGetName(ink, name, PAL_NAME_SIZE);
        ClrValidate(color);
        return true;
    }
    // Four components and a fifth number that scales them all as a percentage: 80 with a scale of
    // 50 is stored as 40. These lines give no name, so it stays empty.
    if (kind == 'U') {
        unsigned long v[5];
        if (!PalParseFive(rest, v)) return false;
        color->model = CLR_CMYK_PERCENT;
        color->paletteType = 5;
        // Stored in a byte as it comes: a tint above 100 wraps rather than clamps.
        for (int i = 0; i < 4; ++i) color->comp[i] = static_cast<uint8_t>(static_cast<unsigned long long>(v[i]) * v[4] / 100);
        return true;
    }
    return false;
}

// A text palette opened for reading; null (reported, the user palette marked to be
// saved) when it cannot be.
FILE *OpenText(PalContext *context, const char *path) {
    if (context == nullptr) return nullptr;
    // Mode 0 is binary reading, so carriage returns come through and PalReadLine removes them.
    FILE *f = PalTextOpen(path, 0);
    if (f == nullptr) {
        PalFileError(1, path);
        context->userSlot.mustSave = 1;
    }
    return f;
}

}  // namespace

const char *PalFileExtension(const char *path) {
    const char *dot = std::strrchr(path, '.');
    const char *slash = std::strrchr(path, '\\');
    // A full stop only counts after the last backslash: "C:\pal.d\inks" has no extension. The
    // result points into path, or at an empty text, and is not to be freed.
    return dot != nullptr && (slash == nullptr || dot > slash) ? dot + 1 : "";
}

/* ---- Parsing --------------------------------------------------------------------------------- */

int PalSkipSpace(const char *line, char *first) {
    // A null line leaves *first unset; a blank one sets it to the terminator. Both return 0, so
    // callers use the character only after a 1.
    if (line == nullptr) return 0;
    while (*line == ' ' || *line == '\t' || *line == '\r' || *line == '\n') ++line;
    if (first != nullptr) *first = *line;
    return *line != '\0';
}

int PalParseTwo(const char *text, unsigned long values[2]) { return text != nullptr && ParseNumbers(text, values, 2); }

int PalParseFive(const char *text, unsigned long values[5]) { return text != nullptr && ParseNumbers(text, values, 5); }

// The name is what stands between the first two quotes, cut to 31 characters, and the numbers are
// looked for only after it, so digits in the name do not count: "Red 5" 0 90 80 10 gives 0, 90,
// 80, 10. The name is written even when the numbers turn out to be missing.
int PalParseQuoted(const char *line, char *name, unsigned long values[4]) {
    if (line == nullptr) return 0;
    const char *open = std::strchr(line, '"');
    if (open == nullptr) return 0;
    const char *close = std::strchr(open + 1, '"');
    if (close == nullptr) return 0;
    if (name != nullptr) {
        const size_t n = static_cast<size_t>(close - open - 1);
        const size_t kept = n < PAL_NAME_SIZE - 1 ? n : PAL_NAME_SIZE - 1;
        std::memcpy(name, open + 1, kept);
        name[kept] = '\0';
    }
    return ParseNumbers(close + 1, values, 4);
}

int PalHasVisible(const char *name) {
    for (; name != nullptr && *name != '\0'; ++name) {
        // The cast matters where char is signed: accented letters above 127 would be negative and
        // count as blank. A null name has nothing visible.
        if (static_cast<unsigned char>(*name) > ' ') return 1;
    }
    return 0;
}

/* ---- Streams --------------------------------------------------------------------------------- */

FILE *PalTextOpen(const char *path, int mode) {
    if (path == nullptr) return nullptr;
    const bool text = (mode & 4096) != 0;
    // Bit 4096 asks for text mode and the rest picks the access: 1 writes, 2 updates an existing
    // file, anything else reads. So 4097 opens with "w" and 0 with "rb".
    const int base = mode & ~4096;
    const char *how = base == 1 ? (text ? "w" : "wb") : base == 2 ? (text ? "r+" : "r+b") : (text ? "r" : "rb");
    return std::fopen(path, how);
}

int PalTextClose(FILE *stream) { return stream != nullptr && std::fclose(stream) == 0; }

// The buffer must hold PAL_LINE_LENGTH + 1 characters. The rest of an overlong line is read and
// dropped, so the next call starts at a real line.
int PalReadLine(FILE *stream, char *line) {
    int length = 0, c = EOF;
    bool any = false;
    while ((c = std::fgetc(stream)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (length < PAL_LINE_LENGTH) line[length++] = static_cast<char>(c);
    }
    while (length > 0 && line[length - 1] == '\r') --length;
    line[length] = '\0';
    // An empty line still returns 1, because its line feed was read. 0 means the stream ended with
    // nothing left, which is what ends the callers' loops.
    return any;
}

/* ---- Loading ----------------------------------------------------------------------------------- */

int PalIsBinaryFile(const char *path) {
    FILE *f = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (f == nullptr) return 0;
    uint8_t magic[2] = {};
    const bool read = std::fread(magic, 1, 2, f) == 2;
    std::fclose(f);
    const unsigned word = static_cast<unsigned>(magic[0] | (magic[1] << 8));
    // A file shorter than two bytes is not binary, and one that cannot be opened gives 0 without a
    // message.
    return read && (word == PAL_MAGIC || word == PAL_MAGIC_OLD);
}

int PalLoad(PalContext *context, int type, const char *path) {
    if (context == nullptr) return 0;
    if (type == PAL_TYPE_INKS) {
        PalBuildInkPalette(context);
        return context->fixedSlot.type == PAL_TYPE_INKS;
    }
    PalSlot *slot = nullptr;
    char fixedPath[PAL_PATH_SIZE];
    if (type == PAL_TYPE_USER) {
        // The slot's file name, not path, decides between the text readers and the binary one.
        // PalOpenFile therefore stores the name before it calls here.
        const char *userFile = context->userSlot.fileName;
        if (HasExtension(userFile, IDS_PAL_EXT_QUOTED)) {
            return context->userSlot.loadResult = PalReadTextFile(context, path);
        }
        if (HasExtension(userFile, IDS_PAL_EXT_INKLINE)) {
            return context->userSlot.loadResult = PalReadTextFile2(context, path);
        }
        slot = &context->userSlot;
    } else if (PalIsFixedFileType(type)) {
        slot = &context->fixedSlot;
        // A fixed palette already in the slot is not read again; an emptied slot also carries its
        // type, so it is not retried either.
        if (slot->type == type) return 1;
        char joined[2 * MAX_PATH];
        CfgGetDataDir(joined, MAX_PATH);
        // The directory takes at most 259 characters and the file name adds at most 260, so with
        // the terminator they fit the 520 of joined.
        std::strncat(joined, LoadStr(FixedFileId(type)), MAX_PATH);
        PalCopyText(fixedPath, joined, PAL_PATH_SIZE);
        PalCopyText(slot->fileName, fixedPath, PAL_PATH_SIZE);
        // A fixed type comes from its own file in the data directory; a path given by the caller
        // is replaced.
        path = fixedPath;
    } else {
        return 0;
    }
    if (path == nullptr) path = slot->fileName;
    int result = 1;
    if (!ReadBinary(slot, type, path)) {
        PalFileError(1, path);
        // Leaves a usable empty slot of the requested type, so later calls find an array rather
        // than a missing one.
        EmptySlot(slot, type);
        result = 0;
    } else {
        PalSaveUserPaletteName(context);
    }
    if (type == PAL_TYPE_USER) context->userSlot.loadResult = result;
    return result;
}

int PalOpenFile(PalContext *context, const char *path, int format) {
    if (context == nullptr || path == nullptr) return 0;
    // Done before the format is looked at, so the name changes even when loading fails or the
    // format is unknown. In the binary case PalLoad goes on to choose its reader by this name's
    // extension.
    PalCopyText(context->userSlot.fileName, path, PAL_PATH_SIZE);
    int result;
    switch (format) {
    case PAL_FORMAT_BINARY: result = PalLoad(context, PAL_TYPE_USER, path); break;
    case PAL_FORMAT_INKLINE: result = PalReadTextFile2(context, path); break;
    case PAL_FORMAT_QUOTED: result = PalReadTextFile(context, path); break;
    default: result = 0; break;
    }
    context->userSlot.loadResult = result;
    return result;
}

// For the text formats only the first line is judged, so a file that opens with a blank line or a
// heading is refused. A file that cannot be opened is reported for these formats, but not for the
// binary one.
int PalCheckFile(const char *path, int format) {
    if (format == PAL_FORMAT_BINARY) return PalIsBinaryFile(path);
    FILE *f = PalTextOpen(path, 0);
    if (f == nullptr) {
        PalFileError(1, path);
        return 0;
    }
    char line[PAL_LINE_LENGTH + 1];
    int result = 0;
    if (PalReadLine(f, line)) {
        if (format == PAL_FORMAT_QUOTED) {
            char name[PAL_NAME_SIZE];
            unsigned long v[4];
            // The numbers alone do not do: a name of nothing but blanks is refused, as it is in
            // PalReadTextFile.
            result = PalParseQuoted(line, name, v) && PalHasVisible(name);
        } else if (format == PAL_FORMAT_INKLINE) {
            char kind;
            unsigned long v[2];
            result = PalSkipSpace(line, &kind) && (kind == 'P' || kind == 'U') &&
                     PalParseTwo(std::strchr(line, kind) + 1, v);
        }
    }
    PalTextClose(f);
    return result;
}

void PalResetUserPalette(PalContext *context, const char *path) {
    if (context == nullptr) return;
    PalSlot *slot = &context->userSlot;
    PalReplaceEntries(slot, MemAlloc(1, 0, PAL_RESET_CAPACITY * sizeof(PalEntry)), 0);
    slot->mustSave = 1;
    slot->modified = 0;
    // The palette takes the name of the given file, or without one the default user file in the
    // context's palette directory.
    if (path != nullptr) {
        PalCopyText(slot->fileName, path, PAL_PATH_SIZE);
    } else {
        char joined[2 * MAX_PATH];
        std::snprintf(joined, sizeof joined, "%s%s", context->paletteDir, LoadStr(IDS_PAL_USER_FILE));
        PalCopyText(slot->fileName, joined, PAL_PATH_SIZE);
    }
}

int PalReadTextFile(PalContext *context, const char *path) {
    // Opened before the reset below, so a file that cannot be opened leaves the present palette in
    // place.
    FILE *f = OpenText(context, path);
    if (f == nullptr) return 0;
    PalResetUserPalette(context, path);
    PalEntry *entries = nullptr;
    // The reset made the count 0, so this sizes the array to 3007 entries at once. The loop can
    // then write through one locked pointer without growing the block, which could move it.
    if (PalGrow(context, PAL_TYPE_USER, PAL_USER_MAX + 1)) {  // room for the full palette and one more
        entries = static_cast<PalEntry *>(MemLock(context->userSlot.entries, 2));
        if (entries == nullptr) ErrorBox(1001, kPalErrorSource, 1612, nullptr, 1);
    }
    if (entries == nullptr) {
        PalTextClose(f);
        return 0;
    }
    WaitCursorBegin();
    char line[PAL_LINE_LENGTH + 1];
    int count = 0;
    for (int lines = 1; count < PAL_USER_MAX && PalReadLine(f, line); ++lines) {
        char name[PAL_NAME_SIZE];
        unsigned long v[4];
        // Lines that do not fit are skipped without a message and use up no entry.
        if (PalParseQuoted(line, name, v) && PalHasVisible(name)) {
            PalEntry *entry = &entries[count++];
            std::memset(entry, 0, sizeof *entry);
            entry->color.model = CLR_CMYK_PERCENT;
            entry->color.paletteType = 5;
            for (int i = 0; i < 4; ++i) entry->color.comp[i] = static_cast<uint8_t>(Clamp100(v[i]));
            PalCopyText(entry->name, name, PAL_NAME_SIZE);
        }
        if (lines % 25 == 0) WaitCursorStep();
    }
    // The entries were written directly, not through PalAppendColor, so the slot learns their
    // number only here.
    context->userSlot.count = count;
    MemUnlock(context->userSlot.entries);
    PalSaveUserPaletteName(context);
    context->userSlot.mustSave = 1;
    PalTextClose(f);
    WaitCursorEnd();
    // Cleared although mustSave is set: the palette matches its file, with no edits by the user.
    context->userSlot.modified = 0;
    return 1;
}

int PalReadTextFile2(PalContext *context, const char *path) {
    FILE *f = OpenText(context, path);
    if (f == nullptr) return 0;
    PalResetUserPalette(context, path);
    // Called before the loop, in which ParseInkLine asks for ink names.
    PalEnsureInks();
    WaitCursorBegin();
    char line[PAL_LINE_LENGTH + 1];
    for (int lines = 1; context->userSlot.count < PAL_USER_MAX && PalReadLine(f, line); ++lines) {
        ClrColor color;
        char name[PAL_NAME_SIZE];
        // The palette stays unlocked here because PalAppendColor may have to grow the array. It
        // also advances the count that the loop tests.
        if (ParseInkLine(line, &color, name)) PalAppendColor(context, &color, name);
        if (lines % 25 == 0) WaitCursorStep();
    }
    PalTextClose(f);
    WaitCursorEnd();
    PalSaveUserPaletteName(context);
    // Last, because each PalAppendColor marks the palette as modified.
    context->userSlot.modified = 0;
    return 1;
}

int PalSaveUserPalette(PalContext *context) {
    if (context == nullptr) return 0;
    PalSlot *slot = &context->userSlot;
    // Palettes from the two text formats are not written back; the call counts as a success and
    // the file stays as it is.
    if (HasExtension(slot->fileName, IDS_PAL_EXT_QUOTED) || HasExtension(slot->fileName, IDS_PAL_EXT_INKLINE)) return 1;
    const int count = slot->count;
    const PalEntry *entries = static_cast<const PalEntry *>(MemLock(slot->entries, 0));
    // An empty palette may go without a locked array, since the loop below then reads no entry; it
    // is saved as the four header bytes.
    if (entries == nullptr && count > 0) {
        ErrorBox(1001, kPalErrorSource, 1502, nullptr, 1);
        return 0;
    }
    // The whole file is made first, so a write that fails leaves no half palette behind
    // that a later load would take as whole.
    std::vector<uint8_t> out;
    out.reserve(HEADER_SIZE + static_cast<size_t>(count) * (MIN_ENTRY_SIZE + PAL_NAME_SIZE));
    const unsigned written = count > 0xFFFF ? 0xFFFF : static_cast<unsigned>(count);
    // Two 16-bit fields, low byte first, as Cursor::U16 reads them. The newer magic is written
    // whatever form the palette was loaded from.
    for (unsigned v : {static_cast<unsigned>(PAL_MAGIC), written}) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    for (unsigned i = 0; i < written; ++i) {
        const uint8_t *record = reinterpret_cast<const uint8_t *>(&entries[i].color);
        out.insert(out.end(), record, record + RECORD_SIZE);
        // The length byte takes the place of the terminator, so names have no fixed size: an entry
        // named "Red" takes 12 + 1 + 3 = 16 bytes, an unnamed one 13.
        const size_t n = strnlen(entries[i].name, PAL_NAME_SIZE - 1);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), entries[i].name, entries[i].name + n);
    }
    // The bytes have been copied into out, so the entries need not stay locked during the file
    // work.
    MemUnlock(slot->entries);
    FILE *f = std::fopen(slot->fileName, "wb");
    if (f == nullptr) {
        PalFileError(1, slot->fileName);
        return 0;
    }
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose is tested first so that the stream is closed even after a short write. Its own result
    // matters too: buffered bytes may reach the disk only then, and a full disk shows up here.
    if (std::fclose(f) != 0 || !ok) {
        PalFileError(2, slot->fileName);
        return 0;
    }
    PalSaveUserPaletteName(context);
    return 1;
}
