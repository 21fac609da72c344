// The font mapper's context, its table file and the resolution of requested faces. Lists
// and the table are heap objects; a list handle of none means no list. Names read from the
// table file are 64-byte fields that need not end inside the field: they are compared and
// copied with that bound.
#include "graphics/fonts/fmap.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/base.h"

namespace {

// The last resort of FMapResolve, shared by all contexts. FMapOpen sets it anew from the stock
// font, so a face chosen earlier through FMapSetDefaultFace has to be set again after an open.
FMapDefaultFace g_systemDefault;
char g_choiceLabels[2][16];
FMapDialogRunner g_dialogRunner = nullptr;

// A name field as text: at most 63 characters of a 64-byte field.
void CopyMapName(char *to, const char *from) {
    // The target must hold FMAP_NAME_SIZE bytes. A 70-character name is stored as its first 63
    // characters and a zero; a null source gives an empty name. Bytes after the zero are left
    // alone, so records bound for the file are cleared before their names are copied in.
    size_t n = 0;
    if (from)
        while (n < FMAP_NAME_SIZE - 1 && from[n]) ++n;
    if (n) std::memcpy(to, from, n);
    to[n] = 0;
}

// Case counts here: "Sans" and "sans" are two names. The bound lets two fields without a
// terminator compare equal once all 64 bytes agree.
bool SameName(const char *a, const char *b) { return std::strncmp(a, b, FMAP_NAME_SIZE) == 0; }

// Strips blanks at both ends, and only blanks: tabs stay. It works on a bounded copy, so the input
// may be null or unterminated, and a name of nothing but blanks comes out empty.
void Trim(const char *in, char *out) {
    char copy[FMAP_NAME_SIZE];
    CopyMapName(copy, in);
    const char *start = copy;
    while (*start == ' ') ++start;
    size_t n = std::strlen(start);
    while (n && start[n - 1] == ' ') --n;
    std::memcpy(out, start, n);
    out[n] = 0;
}

// An RCDATA resource of the resource library; null when missing.
const uint8_t *Resource(unsigned id, uint32_t *size) {
    // The returned bytes belong to the loaded module and are not freed by the callers. A missing
    // resource sets the size to 0 along with the null result.
    HINSTANCE module = UtilGetResourceModule();
    HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(10));  // RT_RCDATA
    HGLOBAL res = info ? LoadResource(module, info) : nullptr;
    *size = info ? SizeofResource(module, info) : 0;
    return res ? static_cast<const uint8_t *>(LockResource(res)) : nullptr;
}

// Appends the name pairs of an RCDATA resource until its empty string, its end, or the
// first failed append.
void FillPairs(ChunkList *list, const uint8_t *data, uint32_t size, bool substitution) {
    // Each pair is two zero-terminated strings back to back. In the six bytes A 0 B C 0 0 the
    // first name is at 0 and the second at 2; the next pair would start at 5, where the empty
    // string ends the list.
    uint32_t at = 0;
    while (at < size) {
        const char *first = reinterpret_cast<const char *>(data + at);
        // The terminator is looked for within the remaining bytes before strlen runs, so data cut
        // off in the middle of a string ends the loop instead of being read past its end.
        const void *end1 = std::memchr(first, 0, size - at);
        if (!end1 || !*first) return;
        at += static_cast<uint32_t>(std::strlen(first)) + 1;
        if (at >= size) return;
        const char *second = reinterpret_cast<const char *>(data + at);
        if (!std::memchr(second, 0, size - at)) return;
        at += static_cast<uint32_t>(std::strlen(second)) + 1;
        if (substitution) {
            FMapSubstitution s = {};
            CopyMapName(s.requested, first);
            CopyMapName(s.substitute, second);
            s.kind = 2;  // defaults name the face they stand for
            if (ChunkListAppend(list, &s) < 0) return;
        } else {
            FMapAlias a = {};
            CopyMapName(a.first, first);
            CopyMapName(a.second, second);
            if (ChunkListAppend(list, &a) < 0) return;
        }
    }
}

void BuildLabel(char *label, size_t size, const char *name, unsigned suffixId) {
    std::snprintf(label, size, "%s%s", name, LoadStr(suffixId));
}

// A short write counts as a failure, since WriteFile can succeed with fewer bytes than asked for.
bool WriteAll(HANDLE file, const void *data, DWORD size) {
    DWORD written = 0;
    return WriteFile(file, data, size, &written, nullptr) && written == size;
}

// Gives the index of the first entry with exactly this name, or -1. With duplicates in the list
// the earlier one wins.
int FindAvailable(ChunkList *available, const char *name) {
    const int count = ChunkListCount(available);
    for (int i = 0; i < count; ++i) {
        const FMapEntry *e = FMapEntryAt(available, i);
        if (e && SameName(e->name, name)) return i;
    }
    return -1;
}

// The callback through which PanFindBest reads candidates from a face list. The cast is needed
// because FMapEntryAt takes a list that is not const; nothing is changed through it.
const uint8_t *EntryPanose(const void *list, int index) {
    const FMapEntry *e = FMapEntryAt(const_cast<ChunkList *>(static_cast<const ChunkList *>(list)), index);
    return e ? e->panose : nullptr;
}

// Renames the requests in place, so the caller's list keeps the new names. Direction 1 turns a
// record's first name into its second, any other value the reverse. The digits in request->panose
// stay as they were.
void ApplyAliases(FMapTable *table, ChunkList *requests, int direction) {
    const int count = ChunkListCount(requests), aliases = ChunkListCount(table->aliases);
    for (int i = 0; i < count; ++i) {
        FMapEntry *request = FMapEntryAt(requests, i);
        if (!request) continue;
        for (int k = 0; k < aliases; ++k) {
            const FMapAlias *a = static_cast<const FMapAlias *>(ChunkListAt(table->aliases, k));
            if (!a) continue;
            const char *match = direction == 1 ? a->first : a->second;
            const char *other = direction == 1 ? a->second : a->first;
            // The record must name the request; a record without its other name renames nothing.
            if (!SameName(match, request->name) || !other[0]) continue;
            CopyMapName(request->name, other);
            // One rename per request: without this stop, records A to B and B to C would carry a
            // request for A on to C, and the result would depend on the order of the records.
            break;
        }
    }
}

}  // namespace

// Handing back the previous runner lets a caller install its own for a while and then restore the
// old one.
FMapDialogRunner FMapSetDialogRunner(FMapDialogRunner runner) {
    const FMapDialogRunner previous = g_dialogRunner;
    g_dialogRunner = runner;
    return previous;
}

// ---- Process-wide defaults ----

const FMapDefaultFace *FMapSystemDefault() { return &g_systemDefault; }

const char *FMapChoiceLabel(int set) { return g_choiceLabels[set ? 1 : 0]; }

// The face is built in a local and assigned at the end, so the name passed in may point into the
// current default itself. A null name gives a default with an empty name.
void FMapSetDefaultFace(const char *faceName) {
    FMapDefaultFace face = {};
    CopyMapName(face.name, faceName);
    BuildLabel(face.label, sizeof face.label, face.name, IDS_FMAP_SYSTEM_LABEL);
    PanLookup(face.name, 0, -1, face.panose);
    g_systemDefault = face;
}

void FMapSetStockDefaultFace() {
    LOGFONTA lf = {};
    GetObjectA(GetStockObject(ANSI_VAR_FONT), sizeof lf, &lf);
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    FMapSetDefaultFace(lf.lfFaceName);
}

void FMapLoadChoiceLabels() {
    std::snprintf(g_choiceLabels[0], sizeof g_choiceLabels[0], "%s", LoadStr(IDS_FMAP_CHOICE_OFF));
    std::snprintf(g_choiceLabels[1], sizeof g_choiceLabels[1], "%s", LoadStr(IDS_FMAP_CHOICE_ON));
}

// Copies PAN_DIGITS bytes; a null target is ignored.
void FMapGetNoFitPanose(uint8_t *out) {
    if (out) std::memcpy(out, kPanNoFit, PAN_DIGITS);
}

// ---- The table ----

int FMapDefaultTablePath(char *buffer, int size) {
    // The directory and the name are joined with nothing between them. The result is the length
    // the full path needs, even if the buffer was too small; FMapOpen relies on that to detect a
    // path cut short.
    char windows[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, sizeof windows);
    return std::snprintf(buffer, static_cast<size_t>(size), "%s%s", windows, LoadStr(IDS_FMAP_TABLE_NAME));
}

void FMapTableFree(FMapTable *table) {
    if (!table) return;
    ChunkListFree(table->substitutions);
    ChunkListFree(table->aliases);
    std::free(table);
}

// Only the two lists carry a modified flag. A caller that changed nothing but settings has to
// close with FMAP_SAVE_ALWAYS to have them written.
int FMapTableModified(const FMapTable *table) {
    return table && ((table->substitutions && table->substitutions->header.modified) ||
                     (table->aliases && table->aliases->header.modified));
}

FMapTable *FMapTableLoad(const char *path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    // Zeroed memory makes both list pointers null until they are read, so the failure path below
    // can tell FMapTableFree about a table at any stage.
    FMapTable *table = static_cast<FMapTable *>(std::calloc(1, sizeof(FMapTable)));
    const DWORD fileSize = GetFileSize(file, nullptr);
    DWORD read = 0;
    bool ok = table && fileSize != INVALID_FILE_SIZE &&
              ReadFile(file, &table->header, sizeof table->header, &read, nullptr) && read == sizeof table->header &&
              table->header.magic1 == 0x1204 && table->header.magic2 == 0x1002;
    if (ok) {
        // The path is kept because FMapTableSave writes back to the place the table came from.
        std::snprintf(table->path, sizeof table->path, "%s", path);
        const uint32_t at = table->header.settingsAt;
        // The offset is compared with the file size before the subtraction, which is unsigned and
        // would wrap for an offset past the end. With a 300-byte file, offset 120 leaves exactly
        // the 180 bytes needed, 121 is refused by the second test and 400 by the first.
        ok = at <= fileSize && fileSize - at >= sizeof table->settings &&
             SetFilePointer(file, static_cast<LONG>(at), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
             ReadFile(file, &table->settings, sizeof table->settings, &read, nullptr) &&
             read == sizeof table->settings;
    }
    if (ok) {
        table->substitutions = ChunkListRead(file, table->header.substitutionsAt, fileSize, CHUNK_SUBSTITUTIONS,
                                             sizeof(FMapSubstitution));
        table->aliases = ChunkListRead(file, table->header.aliasesAt, fileSize, CHUNK_ALIASES, sizeof(FMapAlias));
        // Both lists must be readable; a table with only one of them is dropped as a whole.
        ok = table->substitutions && table->aliases;
    }
    CloseHandle(file);
    if (!ok) {
        FMapTableFree(table);
        return nullptr;
    }
    // Stored names end inside their fields from here on.
    table->settings.defaultFace[FMAP_NAME_SIZE - 1] = 0;
    table->settings.defaultLabel[FMAP_NAME_SIZE - 1] = 0;
    return table;
}

int FMapTableSave(FMapTable *table) {
    if (!table || !table->substitutions || !table->aliases) return FMAP_FAILED;
    // The old file is replaced only by a complete new one, so that a failed write keeps the
    // user's substitutions.
    char temporary[sizeof table->path + 8];
    // The new file lies beside the old one, so the final move is a rename within one directory.
    // The eight extra bytes leave room for the suffix.
    std::snprintf(temporary, sizeof temporary, "%s.new", table->path);
    HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FMAP_FAILED;
    // Changes go into a copy of the header. The table's own header takes the new offsets only
    // after the file is in place, so a failed save leaves it as loaded.
    FMapFileHeader header = table->header;
    header.magic1 = 0x1204;
    header.magic2 = 0x1002;
    // The blocks lie end to end: the header takes 20 bytes, the 180 bytes of settings end at 200,
    // and the aliases follow the substitutions. These offsets hold only while the writes below
    // keep this order with nothing between them.
    header.settingsAt = 20;
    header.substitutionsAt = 200;
    header.aliasesAt = 200 + ChunkListFileSize(table->substitutions);
    bool ok = WriteAll(file, &header, sizeof header) && WriteAll(file, &table->settings, sizeof table->settings) &&
              ChunkListWrite(file, table->substitutions) && ChunkListWrite(file, table->aliases) &&
              SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 && WriteAll(file, &header, sizeof header);
    // CloseHandle stands first so that it runs even after a failed write. The file was opened
    // without sharing, so it must be closed before it can be moved or deleted.
    ok = CloseHandle(file) && ok;
    ok = ok && MoveFileExA(temporary, table->path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        DeleteFileA(temporary);
        return FMAP_FAILED;
    }
    table->header = header;
    return FMAP_OK;
}

FMapTable *FMapTableCreate(const char *path) {
    // The probe is made only when nothing exists at the path. CREATE_NEW keeps it from emptying a
    // file that appears in the meantime, and the empty probe is removed so that a later failure
    // leaves nothing behind.
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
        // Proves that the place is writable before anything is built.
        HANDLE probe = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE) return nullptr;
        CloseHandle(probe);
        DeleteFileA(path);
    }
    uint32_t settingsSize = 0, subsSize = 0, aliasSize = 0;
    const uint8_t *settings = Resource(IDR_FMAP_SETTINGS, &settingsSize);
    const uint8_t *subs = Resource(IDR_FMAP_SUBSTITUTIONS, &subsSize);
    const uint8_t *aliases = Resource(IDR_FMAP_ALIASES, &aliasSize);
    // The settings and substitution resources are required; a missing alias resource just leaves
    // the alias list empty.
    if (!settings || settingsSize < 36 || !subs) return nullptr;
    FMapTable *table = static_cast<FMapTable *>(std::calloc(1, sizeof(FMapTable)));
    if (!table) return nullptr;
    std::snprintf(table->path, sizeof table->path, "%s", path);
    table->header.magic1 = 0x1204;
    table->header.magic2 = 0x1002;
    // The 36 bytes cover enabled, ask and threshold (4 + 4 + 2) and the first 26 characters of
    // defaultFace. The rest of the block is still zero from calloc, which also ends the name. The
    // digits and the label are derived from that name, so they come after this copy.
    std::memcpy(&table->settings, settings, 36);
    PanLookup(table->settings.defaultFace, 0, -1, table->settings.defaultPanose);
    BuildLabel(table->settings.defaultLabel, sizeof table->settings.defaultLabel, table->settings.defaultFace,
               IDS_FMAP_TABLE_LABEL);
    table->substitutions = ChunkListInit(CHUNK_SUBSTITUTIONS, sizeof(FMapSubstitution), 1, 256);
    table->aliases = ChunkListInit(CHUNK_ALIASES, sizeof(FMapAlias), 1, 256);
    if (!table->substitutions || !table->aliases) {
        FMapTableFree(table);
        return nullptr;
    }
    FillPairs(table->substitutions, subs, subsSize, true);
    if (aliases) FillPairs(table->aliases, aliases, aliasSize, false);
    // The defaults are not a change of the user's: a table nobody changed is not written again.
    table->substitutions->header.modified = 0;
    table->aliases->header.modified = 0;
    if (FMapTableSave(table) != FMAP_OK) {
        FMapTableFree(table);
        return nullptr;
    }
    return table;
}

// Answers whether a record for this name may be added: 1 when the name is not empty and has none
// yet. A null table also gives 0, which FMapAddSubstitution counts on.
int FMapCheckSubstitution(FMapTable *table, const char *requested) {
    if (!table || !requested || !requested[0]) return 0;
    const int count = ChunkListCount(table->substitutions);
    for (int i = 0; i < count; ++i) {
        const FMapSubstitution *s = static_cast<const FMapSubstitution *>(ChunkListAt(table->substitutions, i));
        if (s && SameName(s->requested, requested)) return 0;
    }
    return 1;
}

int FMapAddSubstitution(FMapTable *table, const char *requested, const char *substitute, int kind) {
    FMapSubstitution s = {};
    // Trimming comes before the duplicate check, so "  Sans " is refused when "Sans" already has a
    // record. A null or blank name becomes empty and is refused as well.
    Trim(requested, s.requested);
    // Only a named face is trimmed. For kinds 0 and 1 the substitute is stored as given, and
    // FMapResolve compares it with the available names exactly, blanks included.
    if (kind == 2)
        Trim(substitute, s.substitute);
    else
        CopyMapName(s.substitute, substitute);
    s.kind = static_cast<uint8_t>(kind);
    if (!FMapCheckSubstitution(table, s.requested)) return 0;
    return ChunkListAppend(table->substitutions, &s) >= 0;
}

// ---- The context ----

int FMapOpen(FMapHandle *context, const char *tablePath) {
    if (!context) return FMAP_FAILED;
    *context = nullptr;
    FMapContext *c = static_cast<FMapContext *>(std::calloc(1, sizeof(FMapContext)));
    if (!c) return FMAP_NO_MEMORY;
    char path[MAX_PATH];
    // A path cut short would name another file: one too long is refused.
    const int length = tablePath && *tablePath ? std::snprintf(path, sizeof path, "%s", tablePath)
                                               : FMapDefaultTablePath(path, sizeof path);
    if (length < 0 || length >= static_cast<int>(sizeof path)) {
        std::free(c);
        return FMAP_FAILED;
    }
    // Opened before the table, because creating one already calls PanLookup. From here on each
    // failure has to be matched by PanDbClose; for a context handed out, FMapClose does it.
    if (PanDbOpen() != 0) {
        std::free(c);
        return FMAP_FAILED;
    }
    c->table = FMapTableLoad(path);
    // Any failed load leads here, whether the file is absent or does not read as a table, and the
    // defaults are then written to the same path.
    if (!c->table) c->table = FMapTableCreate(path);
    if (!c->table || PanMatchInit(&c->match, sizeof c->match) <= 0) {
        FMapTableFree(c->table);
        std::free(c);
        PanDbClose();
        return FMAP_FAILED;
    }
    FMapSetStockDefaultFace();
    FMapLoadChoiceLabels();
    *context = c;
    return FMAP_OK;
}

// The context is gone after this call whatever it returns, a failed save included; only a null
// handle leaves nothing to free. The save comes first because it needs the table. A mode other
// than the two save modes closes without writing.
int FMapClose(FMapHandle context, int mode) {
    if (!context) return FMAP_FAILED;
    int result = FMAP_OK;
    if (!context->table) {
        result = FMAP_FAILED;
    } else if (mode == FMAP_SAVE_ALWAYS || (mode == FMAP_SAVE_IF_MODIFIED && FMapTableModified(context->table))) {
        if (FMapTableSave(context->table) != FMAP_OK) result = FMAP_WRITE_FAILED;
    }
    PanMatchEnd(&context->match);
    FMapTableFree(context->table);
    std::free(context);
    PanDbClose();
    return result;
}

int FMapIsEnabled(FMapHandle context) {
    return context && context->table ? context->table->settings.enabled != 0 : 0;
}

// ---- Face lists ----

int FMapAddEntry(FMapHandle context, ChunkList **list, ...) {
    // The arguments after the list are pairs of a tag and a pointer, ended by FMAP_TAG_END. The
    // caller starts with a null list, which the first successful call creates.
    if (!context || !list) return FMAP_FAILED;
    va_list args;
    va_start(args, list);
    int result = FMAP_OK;
    FMapEntry entry = {};
    // Marks the digits as unknown. If no PANOSE tag replaces them, or its pointer is null, they
    // are looked up by name once all tags are read, so the order of the tags does not matter.
    entry.panose[0] = 0xFF;
    entry.flags = FMAP_CHOICE;
    int tag = va_arg(args, int);
    if (tag == FMAP_TAG_END) result = FMAP_NO_TAG;
    for (; result == FMAP_OK && tag != FMAP_TAG_END; tag = va_arg(args, int)) {
        switch (tag) {
        case FMAP_TAG_NAME: CopyMapName(entry.name, va_arg(args, const char *)); break;
        case FMAP_TAG_PANOSE: {
            const uint8_t *p = va_arg(args, const uint8_t *);
            if (p) std::memcpy(entry.panose, p, PAN_DIGITS);
            break;
        }
        case FMAP_TAG_VALUE: {
            const uint32_t *v = va_arg(args, const uint32_t *);
            if (v) entry.callerValue = *v;
            break;
        }
        default: result = FMAP_BAD_TAG; break;
        }
    }
    va_end(args);
    if (result == FMAP_OK && !*list) {
        *list = ChunkListInit(CHUNK_FACES, sizeof(FMapEntry), 1, 512);
        if (!*list) result = FMAP_NO_MEMORY;
    }
    if (result == FMAP_OK) {
        if (entry.panose[0] == 0xFF) PanLookup(entry.name, 0, -1, entry.panose);
        // A full list drops the entry; only a list that takes nothing at all is an error.
        if (ChunkListAppend(*list, &entry) < 0 && ChunkListCount(*list) == 0) result = FMAP_NO_MEMORY;
    }
    if (result != FMAP_OK) {
        // An error discards the whole list, with the entries added by earlier calls, and clears
        // the caller's handle.
        ChunkListFree(*list);
        *list = nullptr;
    }
    return result;
}

// Made for walking a list: the result is the next index, or -1 when there is none. In a list of
// three, index 1 gives 2 and index 2 gives -1 with its outputs filled. A bad index, an unknown tag
// or a call without tags also gives -1.
int FMapGetEntry(FMapHandle context, ChunkList *list, int index, ...) {
    if (!context || !list) return FMAP_FAILED;
    const FMapEntry *e = FMapEntryAt(list, index);
    if (!e) return -1;
    va_list args;
    va_start(args, index);
    int tag = va_arg(args, int);
    int result = tag == FMAP_TAG_END ? -1 : 0;
    for (; result == 0 && tag != FMAP_TAG_END; tag = va_arg(args, int)) {
        void *out = va_arg(args, void *);
        // The pointer is taken before the tag is looked at, so a null one skips its pair and the
        // following pairs stay in step.
        if (!out) continue;
        switch (tag) {
        // Each output has a fixed size: FMAP_NAME_SIZE bytes for the name, PAN_DIGITS for the
        // digits, 4 for the two values, 2 for distance and kind, 1 for the choice. The copies by
        // memcpy allow targets of any alignment.
        case FMAP_TAG_NAME: CopyMapName(static_cast<char *>(out), e->name); break;
        case FMAP_TAG_PANOSE: std::memcpy(out, e->panose, PAN_DIGITS); break;
        case FMAP_TAG_VALUE: std::memcpy(out, &e->callerValue, 4); break;
        case FMAP_TAG_CHOICE: *static_cast<uint8_t *>(out) = (e->flags & FMAP_CHOICE) ? 1 : 0; break;
        case FMAP_TAG_DISTANCE: std::memcpy(out, &e->distance, 2); break;
        case FMAP_TAG_KIND: {
            // The field is one byte but the caller receives two, so it is widened before the copy.
            const int16_t kind = e->matchKind;
            std::memcpy(out, &kind, 2);
            break;
        }
        case FMAP_TAG_MATCHED: std::memcpy(out, &e->matchedValue, 4); break;
        default: result = -1; break;
        }
    }
    va_end(args);
    if (result < 0) return -1;
    return index + 1 < ChunkListCount(list) ? index + 1 : -1;
}

// The caller's variable is not cleared and must not be used again. The context is only checked for
// null.
int FMapFreeList(FMapHandle context, ChunkList *list) {
    if (!context || !list) return FMAP_FAILED;
    ChunkListFree(list);
    return FMAP_OK;
}

int FMapGetPanoseEx(FMapHandle context, int kind, int weightClass, int slant, const char *faceName, uint8_t *out) {
    // A null target asks for the size needed: PAN_DIGITS for kind 2, the only kind answered, and 0
    // for others. This works even without a context.
    if (!out) return kind == 2 ? PAN_DIGITS : 0;
    if (!context || kind != 2) return 0;
    if (!faceName)
        FMapGetNoFitPanose(out);
    else
        PanLookup(faceName, weightClass, slant, out);
    return PAN_DIGITS;
}

int FMapGetPanose(FMapHandle context, int kind, const char *faceName, uint8_t *out) {
    // Weight 0 and slant -1 are also what FMapAddEntry passes, so a name looked up here gets the
    // same digits as an entry added without its own.
    return FMapGetPanoseEx(context, kind, 0, -1, faceName, out);
}

// ---- Resolution ----

ChunkList *FMapResolve(FMapHandle context, ChunkList *available, ChunkList *requests, HWND parent,
                       int aliasDirection, int mode, int *cancelled) {
    // Cleared first, so that a null result from bad arguments, empty lists or lack of memory can
    // be told from the user's cancelling.
    if (cancelled) *cancelled = 0;
    if (!context || !context->table || !available || !requests) return nullptr;
    const int requestCount = ChunkListCount(requests), availableCount = ChunkListCount(available);
    if (requestCount == 0 || availableCount == 0) return nullptr;
    FMapTable *table = context->table;
    ChunkList *results = ChunkListInit(CHUNK_FACES, sizeof(FMapEntry), requestCount, 512);
    if (!results) return nullptr;
    // Done once before the loop, so each later stage sees the renamed requests. Any direction
    // other than 0 and 1 leaves the names alone.
    if (aliasDirection == 0 || aliasDirection == 1) ApplyAliases(table, requests, aliasDirection);
    PanMatchSetThreshold(&context->match, table->settings.threshold);
    PanMatchSetUseDefault(&context->match, 0);
    for (int i = 0; i < requestCount; ++i) {
        const FMapEntry *request = FMapEntryAt(requests, i);
        if (!request) continue;
        // Each request goes through the stages below until one settles it: exact name,
        // substitution record, PANOSE distance, then a default face. The results follow the order
        // of the requests, and callerValue ties each one to its request.
        FMapEntry result = {};
        result.flags = FMAP_CHOICE;
        result.callerValue = request->callerValue;
        // The index must name an existing entry, as there is no null check. The available face's
        // own value goes to matchedValue, while callerValue stays the request's.
        auto take = [&](int face, uint8_t kind) {
            const FMapEntry *a = FMapEntryAt(available, face);
            CopyMapName(result.name, a->name);
            std::memcpy(result.panose, a->panose, PAN_DIGITS);
            result.matchKind = kind;
            result.matchedValue = a->callerValue;
        };
        bool done = false;
        int face = FindAvailable(available, request->name);
        if (face >= 0) {
            take(face, FMAP_KIND_NAME);
            done = true;
        }
        // Records are consulted only when the requested face itself is not available: an installed
        // face wins over a substitution for it.
        const int subCount = ChunkListCount(table->substitutions);
        for (int k = 0; !done && k < subCount; ++k) {
            const FMapSubstitution *s = static_cast<const FMapSubstitution *>(ChunkListAt(table->substitutions, k));
            if (!s || !SameName(s->requested, request->name)) continue;
            char substitute[FMAP_NAME_SIZE];
            CopyMapName(substitute, s->substitute);
            face = FindAvailable(available, substitute);
            if (face >= 0) {
                take(face, FMAP_KIND_NAME);
                if (s->kind == 0) result.flags |= FMAP_TABLE_DEFAULT;
                if (s->kind == 1) result.flags |= FMAP_SYSTEM_DEFAULT;
                done = true;
            }
            // Only the first record for the name counts. If its substitute is not available
            // either, the request goes on to the PANOSE stage and not to a later record.
            break;
        }
        if (!done) {
            int best = 0;
            uint16_t distance = PAN_NO_MATCH;
            PanFindBest(&context->match, &best, &distance, request->panose, 1, available,
                        availableCount < CHUNK_MAX_RECORDS ? availableCount : CHUNK_MAX_RECORDS, EntryPanose,
                        request->panose[0]);
            // Matches by name skip this and keep distance 0. A request that ends at a default face
            // keeps the bits of PAN_NO_MATCH here.
            result.distance = static_cast<int16_t>(distance);
            if (distance != PAN_NO_MATCH) {
                take(best, FMAP_KIND_PANOSE);
                done = true;
            }
        }
        if (!done) {
            // The table's default face is used only if it is available. The name and digits then
            // come from the settings, and the available entry supplies just matchedValue.
            face = FindAvailable(available, table->settings.defaultFace);
            if (face >= 0) {
                CopyMapName(result.name, table->settings.defaultFace);
                std::memcpy(result.panose, table->settings.defaultPanose, PAN_DIGITS);
                result.flags |= FMAP_TABLE_DEFAULT;
                result.matchKind = FMAP_KIND_TABLE_DEFAULT;
                result.matchedValue = FMapEntryAt(available, face)->callerValue;
            } else {
                // The system default is taken without looking for it among the available faces, so
                // this stage cannot fail. No entry stands behind it, and matchedValue is set to
                // all ones to show that.
                CopyMapName(result.name, g_systemDefault.name);
                std::memcpy(result.panose, g_systemDefault.panose, PAN_DIGITS);
                result.flags |= FMAP_SYSTEM_DEFAULT;
                result.matchKind = FMAP_KIND_NAME;
                result.matchedValue = 0xFFFFFFFFu;
            }
        }
        // The caller gets a complete list or none: one failed append drops the results gathered so
        // far.
        if (ChunkListAppend(results, &result) < 0) {
            ChunkListFree(results);
            return nullptr;
        }
    }
    // Mode 0 shows the dialog, mode 1 leaves it to the table's ask setting, and any other mode
    // returns the choices unseen.
    const bool show = mode == 0 || (mode == 1 && table->settings.ask != 0);
    if (!show || !g_dialogRunner) return results;
    // The dialog reaches the three lists through the context, which borrows them for this call
    // alone. They are cleared right afterwards, because the caller may free them while the context
    // lives on.
    context->results = results;
    context->available = available;
    context->requests = requests;
    const int answer = g_dialogRunner(context, parent);
    context->results = context->available = context->requests = nullptr;
    // The list now belongs to the caller, who releases it with FMapFreeList. Any other answer
    // frees it here, and only FMAP_CANCELLED sets the cancelled flag; a failed dialog returns null
    // with the flag at 0.
    if (answer == FMAP_OK) return results;
    if (answer == FMAP_CANCELLED && cancelled) *cancelled = 1;
    ChunkListFree(results);
    return nullptr;
}
