// Palette contexts: the library's start and stop with the first and last context, the
// three palette slots, lookups, user palette editing and the logical palette.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "base/base.h"
#include "graphics/colour/clrcms.h"
#include "graphics/colour/clrdevice.h"
#include "graphics/colour/clrink.h"
#include "graphics/colour/palctx.h"
#include "graphics/colour/palfile.h"
#include "graphics/colour/palpriv.h"
#include "resources/resource.h"

namespace {

// Reference-counted contexts each own three entry blocks, held by handle: a user palette that is
// edited, a list, and one fixed slot that the file and ink palettes take turns in. A lookup picks
// the slot for a type, loads it if needed, locks the block, reads, and unlocks. An edit grows the
// block first, then locks, changes, unlocks, marks the palette changed and, in several cases,
// tells the owner window. The first opened context starts the stores, shared settings and
// messages, and the last one closed tears them down. Display code asks for a logical palette once
// per context and reselects it afterwards.
const char kMain[] = "palmain.cpp";

// The library: open contexts, the shared settings and the file-error texts.
int g_contexts = 0;
// Guards the creation of the shared settings in StartLibrary; StopLibrary clears it so that a
// later start builds them again.
bool g_sharedSettings = false;
// Set when PalEnsureInks itself loaded the catalogue. StopLibrary releases the catalogue on this
// flag alone, so one that was already filled by other code is left in place.
bool g_inksLoaded = false;
char g_messages[5][100];  // caption, format, and the verbs open, write, read
// Result buffer of PalColorName, shared by all contexts and overwritten by its next call.
char g_colorName[PAL_COLOR_NAME_SIZE];
const PalDisplayCalls *g_display = nullptr;

// Indexes into g_messages; the order has to match the ids and fallbacks arrays in LoadMessages.
enum { MSG_CAPTION, MSG_FORMAT, MSG_OPEN, MSG_WRITE, MSG_READ };

// Fills g_messages from the resources, taking the built-in English text where a resource string is
// empty. Texts are cut to 99 characters plus the terminator.
void LoadMessages() {
    const UINT ids[5] = {IDS_PAL_FILE_ERROR_CAPTION, IDS_PAL_FILE_ERROR, IDS_PAL_FILE_VERB_OPEN,
                         IDS_PAL_FILE_VERB_WRITE, IDS_PAL_FILE_VERB_READ};
    // The format is passed to snprintf in PalFileError with two strings, the verb and then the
    // path, so a translated format must keep two %s in that order.
    const char *const fallbacks[5] = {"Palette File", "Unable to %s the file %s.", "open", "write", "read"};
    for (int i = 0; i < 5; ++i) lstrcpynA(g_messages[i], ClrMessageText(ids[i], fallbacks[i]), sizeof g_messages[i]);
}

// What the context conversions learn of a context.
int PaletteContextInfo(PalContext *context, ClrContextInfo *info) {
    // A return of 0 leaves info untouched.
    if (context == nullptr) return 0;
    info->settings = context->settings;
    info->useSeparations = context->useSeparations;
    // A palette device is reported only after PalRealize has obtained a palette. Until then the
    // conversions see false here, even on a palette display.
    info->paletteDisplay = context->paletteDisplay && context->realised && context->hasPalette &&
                           context->logicalPalette != nullptr;
    return 1;
}

// The block store comes up before the memory manager, and is taken down again if the latter fails,
// so a false return leaves neither running and the next open can try again.
bool StartLibrary() {
    if (!BlkStoreInit()) return false;
    if (!MemInit()) {
        BlkStoreTerm();
        return false;
    }
    if (!g_sharedSettings) {
        CmsSettings *defaults = CmsCreateSettings();
        CmsSettings *separations = CmsCreateSettings();
        // The separation settings may be missing: the null result is still handed on as the shared
        // value, and only the slot setup is skipped.
        if (separations != nullptr) {
            // Output through the engine, call by call, for the separation paths.
            for (int slot : {2, 3, 7, 6, 8, 21, 9, 10, 14, 13, 15, 22}) CmsSetSlot(separations, slot, 1);
        }
        CmsSetSharedSettings(defaults, separations);
        g_sharedSettings = true;
    }
    // From here on the conversions can ask about a context through PaletteContextInfo; StopLibrary
    // withdraws the callback before the memory manager ends.
    ClrSetContextInfoProc(PaletteContextInfo);
    LoadMessages();
    return true;
}

// Undoes StartLibrary, with the memory manager and block store last because the settings and the
// ink catalogue are released first. The shared pointers are cleared right after their objects are
// destroyed, so nobody can fetch a dead one.
void StopLibrary() {
    CmsDestroySettings(CmsGetSeparationsSettings());
    CmsDestroySettings(CmsGetDefaultSettings());
    CmsSetSharedSettings(nullptr, nullptr);
    g_sharedSettings = false;
    if (g_inksLoaded) InkReleaseCatalog();
    g_inksLoaded = false;
    ClrSetContextInfoProc(nullptr);
    MemTerm();
    BlkStoreTerm();
}

// Releases the entries but leaves the type, file name and change flags alone. Callers that empty
// the fixed slot for good must reset its type themselves, as PalShowType does.
void FreeSlot(PalSlot *slot) {
    if (slot->entries != 0) MemUnlockFree(&slot->entries);
    slot->entries = 0;
    slot->count = 0;
}

int ReportLock(const char *source, int line) { return ErrorBox(1001, source, line, nullptr, 1); }

// The type's name prefix id, or 0 for types without one.
UINT PrefixId(int type) {
    switch (type) {
    case 1: return IDS_PAL_PREFIX_1;
    case 2: return IDS_PAL_PREFIX_2;
    case 7: return IDS_PAL_PREFIX_7;
    case 8: return IDS_PAL_PREFIX_8;
    case 9: return IDS_PAL_PREFIX_9;
    case 10: return IDS_PAL_PREFIX_10;
    case 11: return IDS_PAL_PREFIX_11;
    default: return 0;
    }
}

// Types whose entries are brought into the fixed slot on demand: the fixed files and the ink
// palette, 3.
bool IsLoadedType(int type) { return PalIsFixedFileType(type) || type == 3; }

// The slot a type's count and entries come from (loading a fixed type first).
PalSlot *SlotFor(PalContext *context, int type) {
    // These types share the one fixed slot, so asking for another of them replaces the entries. A
    // pointer or count obtained for type 1 must not be used after a call for type 2.
    if (IsLoadedType(type)) {
        PalLoad(context, type, nullptr);
        return &context->fixedSlot;
    }
    switch (type) {
    case 4: return &context->listSlot;
    case 5: return &context->userSlot;
    // Type 6 reads whatever the fixed slot holds at the moment, without loading anything.
    case 6: return &context->fixedSlot;
    default: return nullptr;
    }
}

void SetName(PalEntry *entry, const char *name) { PalCopyText(entry->name, name, PAL_NAME_SIZE); }

// Sets the flags only. Telling the window is a separate step, PalNotifyChanged, which must wait
// until the entries are unlocked.
void MarkChanged(PalContext *context) {
    context->userSlot.modified = 1;
    context->userSlot.mustSave = 1;
}

// Locks the user palette; null (reported) when it cannot be.
PalEntry *LockUser(PalContext *context, int line) {
    PalEntry *entries = static_cast<PalEntry *>(MemLock(context->userSlot.entries, 2));
    if (entries == nullptr) ReportLock(kPalErrorSource, line);
    return entries;
}

// Makes room for one more user entry (capacity count + 2 before a store at count).
bool GrowUser(PalContext *context) {
    // With 10 entries this asks for 12: one for the new entry at index 10 and one spare. A block
    // that is already large enough is kept, so many appends need no reallocation.
    const uint32_t bytes = static_cast<uint32_t>(context->userSlot.count + 2) * sizeof(PalEntry);
    if (context->userSlot.entries == 0) {
        context->userSlot.entries = MemAlloc(1, 0, bytes);
        return context->userSlot.entries != 0;
    }
    if (MemGetSize(context->userSlot.entries) >= bytes) return true;
    return MemReAlloc(context->userSlot.entries, bytes, 0) != 0;
}

}  // namespace

/* ---- Shared with the palette files -------------------------------------------------------- */

void PalReplaceEntries(PalSlot *slot, MemHandle entries, int count) {
    // Takes ownership of the entries handle, which the slot frees later. The old block goes first,
    // so the handle passed in must not be the one the slot already holds. The slot's type is for
    // the caller to set.
    FreeSlot(slot);
    slot->entries = entries;
    slot->count = count;
}

void PalEnsureInks(void) {
    // Loads only when the catalogue is empty and was not loaded here before, so repeated calls are
    // cheap once inks exist. After a failed load the flag stays false and the next call tries
    // again.
    if (InkGetCount() == 0 && !g_inksLoaded) g_inksLoaded = InkLoadCatalog() != 0;
}

const char *PalFixedPrefix(int type) {
    // Types without a prefix, such as 3 and 5, give an empty string rather than null, so the
    // result can go straight into a format.
    const UINT id = PrefixId(type);
    return id != 0 ? LoadStr(id) : "";
}

/* ---- Life cycle --------------------------------------------------------------------------- */

int PalGetContextCount(void) { return g_contexts; }

PalContext *PalOpenContext(const char *settingsFile, HWND window, int typeShown) {
    // The library must run before a context is created, since the context's own memory comes from
    // the memory manager.
    if (g_contexts == 0 && !StartLibrary()) return nullptr;
    ++g_contexts;
    PalContext *context = PalCreateContext(settingsFile, window, typeShown);
    // The decrement runs only when creation failed. It takes back the count added above, and stops
    // the library again if this would have been the first context.
    if (context == nullptr && --g_contexts == 0) StopLibrary();
    return context;
}

PalContext *PalCreateContext(const char *settingsFile, HWND window, int typeShown) {
    MemHandle handle = 0;
    PalContext *context = nullptr;
    if (!MemAllocLockChecked(&handle, &context, sizeof(PalContext), kMain, 120)) return nullptr;
    // Zeroing gives the three slots null handles and zero counts, which FreeSlot and GrowUser read
    // as empty.
    std::memset(context, 0, sizeof *context);
    context->ownHandle = handle;
    context->settings = CmsCreateSettings();
    CmsSetIntent(context->settings, 0);
    context->logicalPalette = nullptr;
    context->realised = 0;
    context->alwaysDither = 0;
    context->useSeparations = 1;

    // This pointer and paletteDir point into the context's own text arrays, so a context must not
    // be copied or moved; its block stays locked until PalCloseContext.
    context->settingsFile = context->settingsFileText;
    PalCopyText(context->settingsFileText, settingsFile, PAL_PATH_SIZE);
    context->paletteDir = context->paletteDirText;
    CfgGetCustomDir(context->paletteDirText, PAL_PATH_SIZE - 1);
    context->typeShown = static_cast<uint8_t>(typeShown);
    context->window = window;
    context->displayProof = 0;
    context->hasPalette = 0;
    context->paletteDisplay = ClrIsPaletteDevice(nullptr);
    context->fixedSlot.type = 0;
    context->listSlot.type = 4;
    context->userSlot.type = 5;

    char *userFile = context->userSlot.fileName;
    CfgGetUserPalette(userFile, PAL_PATH_SIZE, context->settingsFile);
    char appIni[MAX_PATH] = "", section[64], key[64];
    CfgGetAppIniPath(appIni, sizeof appIni);
    PalCopyText(section, LoadStr(IDS_CMS_SECTION), sizeof section);
    PalCopyText(key, LoadStr(IDS_PAL_SAVED_VALUE_KEY), sizeof key);
    // Read here and written back under the same section and key by PalCloseContext; without a
    // settings file path it starts as 0.
    context->savedValue = appIni[0] != '\0' ? static_cast<int32_t>(GetPrivateProfileIntA(section, key, 0, appIni)) : 0;
    // A user palette name without drive and name is reduced to its name part and placed in the
    // palette directory. No separator is inserted, so the directory text has to end with one.
    if (!PathHasDriveAndName(userFile)) {
        char name[MAX_PATH] = "";
        PathSplit(userFile, nullptr, name);
        char joined[MAX_PATH];
        std::snprintf(joined, sizeof joined, "%s%s", context->paletteDir, name);
        PalCopyText(userFile, joined, PAL_PATH_SIZE);
    }
    PalLoad(context, 5, userFile);
    // Posted rather than sent, so the window handles it from its message loop instead of during
    // this call, when the caller does not yet have the context pointer.
    if (context->paletteDisplay && window != nullptr) PostMessageA(window, WM_QUERYNEWPALETTE, 0, 0);
    return context;
}

void PalCloseContext(PalContext *context) {
    if (context == nullptr) return;
    // Only the last open context stores its user palette file name, so the closing order decides
    // which name is kept. The file name must be read before the context is freed below.
    if (g_contexts == 1) CfgSetUserPalette(context->userSlot.fileName, context->settingsFile);
    char appIni[MAX_PATH] = "", section[64], key[64], value[16];
    CfgGetAppIniPath(appIni, sizeof appIni);
    if (appIni[0] != '\0') {
        PalCopyText(section, LoadStr(IDS_CMS_SECTION), sizeof section);
        PalCopyText(key, LoadStr(IDS_PAL_SAVED_VALUE_KEY), sizeof key);
        std::snprintf(value, sizeof value, "%ld", static_cast<long>(context->savedValue));
        WritePrivateProfileStringA(section, key, value, appIni);
        CfgNoteSettingsWritten();
    }
    FreeSlot(&context->userSlot);
    FreeSlot(&context->fixedSlot);
    FreeSlot(&context->listSlot);
    CmsDestroySettings(context->settings);
    // The handle is stored inside the block it frees, so it is copied to a local first;
    // MemUnlockFree then works on memory that outlives the block.
    MemHandle own = context->ownHandle;
    MemUnlockFree(&own);
    // The library stops after this context's slots, settings and block are released, because all
    // of that needs the memory manager.
    if (g_contexts > 0 && --g_contexts == 0) StopLibrary();
}

// Empties the user and fixed slots and loads the new type if it is one of the loaded ones. The
// user palette is not read back here, even for type 5.
void PalShowType(PalContext *holder, int type) {
    if (holder == nullptr) return;
    FreeSlot(&holder->userSlot);
    FreeSlot(&holder->fixedSlot);
    // Type 0 marks the slot as holding no palette. If 3 were left here, PalBuildInkPalette would
    // take the freed slot for a finished ink palette and return without filling it.
    holder->fixedSlot.type = 0;
    if (IsLoadedType(type)) PalLoad(holder, type, nullptr);
    holder->typeShown = static_cast<uint8_t>(type);
}

int PalGetType(const PalContext *context) { return context != nullptr ? context->typeShown : 0; }

/* ---- Palettes ----------------------------------------------------------------------------- */

int PalGetCount(PalContext *context, int type) {
    // Loaded types are brought into the fixed slot first, so this is not a plain read: it can
    // replace the entries of another fixed type. An unknown type counts 0.
    if (context == nullptr) return 0;
    const PalSlot *slot = SlotFor(context, type);
    return slot != nullptr ? slot->count : 0;
}

PalEntry *PalLockColors(PalContext *context, int type, int flags) {
    if (context == nullptr) return nullptr;
    PalSlot *slot = SlotFor(context, type);
    if (type == 4 && context->listSlot.entries == 0) slot = &context->userSlot;
    // Types without a slot of their own fall back to the user palette, and PalUnlockColors treats
    // them alike.
    if (slot == nullptr) slot = &context->userSlot;
    return static_cast<PalEntry *>(MemLock(slot->entries, static_cast<uint32_t>(flags)));
}

void PalUnlockColors(PalContext *context, int type) {
    if (context == nullptr) return;
    // The slot is chosen directly, not through SlotFor, because SlotFor would call PalLoad for a
    // loaded type while its entries are still locked.
    const PalSlot *slot = type == 4 ? &context->listSlot : IsLoadedType(type) || type == 6 ? &context->fixedSlot
                                                                                           : &context->userSlot;
    MemUnlock(slot->entries);
}

// The out buffer must hold PAL_DECORATED_SIZE characters; a longer result is cut, and a null name
// leaves just the prefix.
void PalDecorateName(char *out, const char *name, int type) {
    if (out == nullptr) return;
    std::snprintf(out, PAL_DECORATED_SIZE, "%s%s", PalFixedPrefix(type), name != nullptr ? name : "");
}

// Either output may be null. The name comes back with the type's prefix, so its buffer needs
// PAL_DECORATED_SIZE characters.
int PalGetColor(PalContext *context, int type, int index, ClrColor *color, char *name) {
    const int count = PalGetCount(context, type);
    if (index < 0 || index >= count) return 0;
    const PalEntry *entries = PalLockColors(context, type, 0);
    if (entries == nullptr) {
        ReportLock(kPalErrorSource, 455);
        return 0;
    }
    if (color != nullptr) {
        *color = entries[index].color;
        // Colours from a loaded palette are stamped with the type asked for, in the caller's copy
        // only; for other types the stored value is returned.
        if (IsLoadedType(type)) color->paletteType = static_cast<uint16_t>(type);
    }
    if (name != nullptr) PalDecorateName(name, entries[index].name, type);
    PalUnlockColors(context, type);
    return 1;
}

// Returns the index of the first equal colour, or -1. The name buffer is written only on a match,
// so callers can prepare a default in it.
int PalFindColor(PalContext *context, int type, const ClrColor *color, char *name) {
    const int count = PalGetCount(context, type);
    if (count <= 0 || color == nullptr) return -1;
    const PalEntry *entries = PalLockColors(context, type, 0);
    if (entries == nullptr) {
        ReportLock(kMain, 386);
        return -1;
    }
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i) {
        if (ClrEqual(&entries[i].color, color)) found = i;
    }
    if (found >= 0 && name != nullptr) PalDecorateName(name, entries[found].name, type);
    PalUnlockColors(context, type);
    return found;
}

// Tells entries of equal colour apart by name. The name must carry the type's prefix, as
// PalGetColor returns it, because each candidate is decorated before the comparison.
int PalFindNamedColor(PalContext *context, int type, const ClrColor *color, const char *name) {
    const int count = PalGetCount(context, type);
    if (count <= 0 || color == nullptr || name == nullptr) return -1;
    const PalEntry *entries = PalLockColors(context, type, 0);
    if (entries == nullptr) {
        ReportLock(kMain, 449);
        return -1;
    }
    int found = -1;
    char decorated[PAL_DECORATED_SIZE];
    for (int i = 0; i < count && found < 0; ++i) {
        if (!ClrEqual(&entries[i].color, color)) continue;
        PalDecorateName(decorated, entries[i].name, type);
        if (std::strcmp(decorated, name) == 0) found = i;
    }
    PalUnlockColors(context, type);
    return found;
}

const char *PalColorName(PalContext *context, int type, const ClrColor *color) {
    // A spot colour is named from the ink catalogue by the ink number in its first value, whatever
    // palette type was asked for.
    if (color != nullptr && color->model == CLR_SPOT) {
        PalEnsureInks();
        InkGetName(ClrGetShort(color, 0), g_colorName, PAL_COLOR_NAME_SIZE);
        return g_colorName;
    }
    // The default name goes in first and stays when the context is null, the colour is null or the
    // palette has no match.
    PalCopyText(g_colorName, LoadStr(IDS_PAL_DEFAULT_NAME), PAL_NAME_SIZE);
    char found[PAL_DECORATED_SIZE];
    if (context != nullptr && PalFindColor(context, type, color, found) >= 0)
        PalCopyText(g_colorName, found, PAL_NAME_SIZE);
    return g_colorName;
}

void PalBuildInkPalette(PalContext *context) {
    if (context == nullptr) return;
    PalEnsureInks();
    // The ink palette is already in the slot; the type is set to 3 only at the end of a complete
    // build.
    if (context->fixedSlot.type == 3) return;
    FreeSlot(&context->fixedSlot);
    const int count = InkGetCount();
    MemHandle handle = 0;
    PalEntry *entries = nullptr;
    // One entry more than there are inks, so an empty catalogue still asks for a block of non-zero
    // size.
    if (!MemAllocLockChecked(&handle, &entries, static_cast<uint32_t>(count + 1) * sizeof(PalEntry), kMain, 1190)) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        InkGetColorAt(i, &entries[i].color);
        // The name is looked up by the ink number of the colour just stored, so the colour has to
        // be fetched first.
        InkGetName(ClrGetShort(&entries[i].color, 0), entries[i].name, PAL_NAME_SIZE);
    }
    MemUnlock(handle);
    PalReplaceEntries(&context->fixedSlot, handle, count);
    context->fixedSlot.type = 3;
}

/* ---- User palette editing ------------------------------------------------------------------ */

int PalSetColor(PalContext *context, int index, ClrColor *color, const char *name) {
    if (context == nullptr || color == nullptr || index < 0) return -1;
    color->paletteType = 5;
    if (index >= context->userSlot.count) {
        char fallback[PAL_COLOR_NAME_SIZE];
        // PalColorName answers in its shared buffer, so the name is copied out before it is used
        // for the new entry.
        if (name == nullptr) PalCopyText(fallback, PalColorName(context, 5, color), sizeof fallback);
        return PalAppendColor(context, color, name != nullptr ? name : fallback);
    }
    PalEntry *entries = LockUser(context, 592);
    if (entries == nullptr) return -1;
    PalEntry *entry = &entries[index];
    bool changed = false;
    // A new colour replaces the old one without a check for duplicates, and a null name keeps the
    // entry's present name. Only a pure rename, with the colour equal, goes through the check
    // below.
    if (!ClrEqual(&entry->color, color)) {
        entry->color = *color;
        if (name != nullptr) SetName(entry, name);
        changed = true;
    } else if (name != nullptr && std::strncmp(entry->name, name, PAL_NAME_SIZE - 1) != 0) {
        // A rename is refused when another entry already has both this name and this colour; the
        // same name with a different colour is allowed. Only the first PAL_NAME_SIZE - 1
        // characters count.
        bool taken = false;
        for (int i = 0; i < context->userSlot.count && !taken; ++i) {
            taken = i != index && std::strncmp(entries[i].name, name, PAL_NAME_SIZE - 1) == 0 &&
                    ClrEqual(&entries[i].color, color);
        }
        if (taken) {
            char text[256], caption[128];
            PalCopyText(text, LoadStr(IDS_PAL_RENAME_EXISTS), sizeof text);
            PalCopyText(caption, LoadStr(IDS_PAL_RENAME_CAPTION), sizeof caption);
            UiMessageBox(context->window, text, caption, MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
        } else {
            SetName(entry, name);
            changed = true;
        }
    }
    MemUnlock(context->userSlot.entries);
    // A refused rename, or a call that changes nothing, still returns the index but neither marks
    // the palette nor sends a message.
    if (changed) {
        MarkChanged(context);
        PalNotifyChanged(context);
    }
    return index;
}

int PalAppendColor(PalContext *context, const ClrColor *color, const char *name) {
    if (context == nullptr || color == nullptr) return -1;
    // A full palette keeps what it holds: the caller learns that nothing was added.
    if (context->userSlot.count >= PAL_USER_MAX || !GrowUser(context)) return -1;
    // Locked only after GrowUser, since a reallocation may move the block and leave an earlier
    // pointer stale.
    PalEntry *entries = LockUser(context, 747);
    if (entries == nullptr) return -1;
    const int index = context->userSlot.count;
    entries[index].color = *color;
    SetName(&entries[index], name);
    ++context->userSlot.count;
    MemUnlock(context->userSlot.entries);
    MarkChanged(context);
    PalNotifyChanged(context);
    return index;
}

// Returns 1 when inserted, 0 for a null argument or an index outside the entries, and -1 when the
// palette is full or memory fails. An index equal to the count is rejected, so adding at the end
// is left to PalAppendColor. The window is not notified here.
int PalInsertColor(PalContext *context, const ClrColor *color, const char *name, int index) {
    if (context == nullptr || color == nullptr) return 0;
    const int count = context->userSlot.count;
    if (index < 0 || index >= count) return 0;
    if (count >= PAL_USER_MAX || !GrowUser(context)) return -1;
    PalEntry *entries = LockUser(context, 960);
    if (entries == nullptr) return -1;
    // With 5 entries and index 2, entries 2 to 4 move to 3 to 5, into the room GrowUser made. The
    // regions overlap, hence memmove.
    std::memmove(&entries[index + 1], &entries[index], static_cast<size_t>(count - index) * sizeof(PalEntry));
    entries[index].color = *color;
    SetName(&entries[index], name);
    ++context->userSlot.count;
    MemUnlock(context->userSlot.entries);
    MarkChanged(context);
    return 1;
}

int PalDeleteColor(PalContext *context, int index) {
    if (context == nullptr) return -1;
    const int count = context->userSlot.count;
    if (count <= 0 || index < 0 || index >= count) return -1;
    PalEntry *entries = LockUser(context, 685);
    if (entries == nullptr) return -1;
    std::memmove(&entries[index], &entries[index + 1], static_cast<size_t>(count - index - 1) * sizeof(PalEntry));
    // After the shift the last place still holds a copy of its old entry; it is cleared before the
    // count drops below it.
    std::memset(&entries[count - 1], 0, sizeof(PalEntry));
    context->userSlot.count = count - 1;
    MemUnlock(context->userSlot.entries);
    MarkChanged(context);
    // Gives the entry to select next: of 5 entries, deleting 2 returns 2, the one that moved up,
    // and deleting 4 returns 3. Deleting the only entry returns -1, as nothing is left.
    return index < count - 1 ? index : count - 2;
}

int PalMoveColor(PalContext *context, int from, int to) {
    if (context == nullptr) return 0;
    const int count = context->userSlot.count;
    if (from < 0 || from >= count || to < 0 || to >= count) return 0;
    PalEntry *entries = LockUser(context, 2388);
    if (entries == nullptr) return 0;
    const PalEntry moved = entries[from];
    // The entries between the two places close up by one: moving 1 to 3 turns A B C D into A C D
    // B, and moving 3 to 1 turns it into A D B C. Equal positions shift nothing but still count as
    // a change.
    if (from < to) {
        std::memmove(&entries[from], &entries[from + 1], static_cast<size_t>(to - from) * sizeof(PalEntry));
    } else if (to < from) {
        std::memmove(&entries[to + 1], &entries[to], static_cast<size_t>(from - to) * sizeof(PalEntry));
    }
    entries[to] = moved;
    MemUnlock(context->userSlot.entries);
    MarkChanged(context);
    PalNotifyChanged(context);
    return 1;
}

// Appends to the fixed slot, which type 6 reads, and returns its new total, or 0 if nothing was
// added. The slot's type is left as it was.
int PalAddListColors(PalContext *context, const ClrColor *colors, int n) {
    if (context == nullptr || colors == nullptr || n <= 0) return 0;
    PalSlot *slot = &context->fixedSlot;
    const uint32_t bytes = static_cast<uint32_t>(slot->count + n + 1) * sizeof(PalEntry);
    PalEntry *entries = nullptr;
    if (slot->entries == 0) {
        if (!MemAllocLockChecked(&slot->entries, &entries, bytes, kMain, 1260)) return 0;
    } else if (!MemReAllocLockChecked(&slot->entries, &entries, bytes, kMain, 1262)) {
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        entries[slot->count + i].color = colors[i];
        SetName(&entries[slot->count + i], "\\");
    }
    slot->count += n;
    MemUnlock(slot->entries);
    slot->modified = 1;
    slot->mustSave = 1;
    return slot->count;
}

// Resizes the block to hold n entries beyond the current count without changing the count; storing
// entries and counting them is up to the caller.
int PalGrow(PalContext *context, int type, int n) {
    if (context == nullptr) return 0;
    PalSlot *slot = type == 4 ? &context->listSlot : type == 5 ? &context->userSlot : &context->fixedSlot;
    if (IsLoadedType(type)) PalLoad(context, type, nullptr);
    // Summed in 64 bits so that a large n cannot wrap before the range check. With 10 entries, n
    // of -10 gives 0 and is refused.
    const int64_t wanted = static_cast<int64_t>(slot->count) + n;
    if (wanted < 1 || wanted > 0x7FFFFF) return 0;
    const uint32_t bytes = static_cast<uint32_t>(wanted) * sizeof(PalEntry);
    if (slot->entries == 0) {
        slot->entries = MemAlloc(1, 0, bytes);
        return slot->entries != 0;
    }
    return MemReAlloc(slot->entries, bytes, 0) != 0;
}

void PalNotifyChanged(PalContext *context) {
    if (context != nullptr && context->window != nullptr) {
        // SendMessage returns only after the window has handled it, and the handler may read the
        // palette at once, so callers finish the edit and unlock the entries first.
        SendMessageA(context->window, PAL_MSG_CHANGED, PAL_CHANGED_CODE, 0);
    }
}

/* ---- Display ------------------------------------------------------------------------------- */

void PalSetDisplayCalls(const PalDisplayCalls *calls) { g_display = calls; }

int PalRealize(PalContext *context, HDC dc) {
    if (context == nullptr) return 0;
    HDC screen = dc == nullptr ? GetDC(nullptr) : nullptr;
    HDC target = dc != nullptr ? dc : screen;
    int count = 0;
    // The first call fetches the shared palette built for the context's settings; later calls
    // select and realise the one already held.
    if (!context->realised) {
        HPALETTE palette = nullptr;
        count = PalGetSharedPalette(target, context->settings, &palette);
        context->logicalPalette = palette;
        context->hasPalette = palette != nullptr;
    } else if (context->logicalPalette != nullptr && target != nullptr) {
        SelectPalette(target, context->logicalPalette, FALSE);
        count = static_cast<int>(RealizePalette(target));
    }
    // Set even when no palette was obtained, so a device without one is asked once and later calls
    // return 0.
    context->realised = 1;
    if (context->display != nullptr && g_display != nullptr) {
        g_display->setPalette(context->display, context->logicalPalette);
    }
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return count;
}

// Returns the palette that was selected in the device context before, for the caller to put back,
// or null when nothing was selected.
HPALETTE PalSelect(PalContext *context, HDC dc) {
    if (context == nullptr) return nullptr;
    if (!context->realised) PalRealize(context, dc);
    if (context->display != nullptr && g_display != nullptr) {
        if (context->displayProof) {
            g_display->setDither(context->display, 6);
        } else if (g_display->getDither(context->display) == 6) {
            g_display->setDither(context->display, 3);
        }
    }
    if (context->logicalPalette == nullptr || dc == nullptr) return nullptr;
    return SelectPalette(dc, context->logicalPalette, FALSE);
}

HPALETTE PalGetRealisedPalette(const PalContext *context) {
    return context != nullptr && context->realised ? context->logicalPalette : nullptr;
}

HPALETTE PalGetLogicalPalette(const PalContext *context) { return context ? context->logicalPalette : nullptr; }

int PalGetAlwaysDither(const PalContext *context) { return context != nullptr ? context->alwaysDither : 0; }

int CmsSetEnabled(PalContext *context, int enabled) {
    if (context == nullptr) return 0;
    // On means intent 1 and off means intent 0; any other intent reads as off. Returns the former
    // state so a caller can restore it.
    const int was = CmsGetIntent(context->settings) == 1;
    CmsSetIntent(context->settings, enabled ? 1 : 0);
    return was;
}

// The value reaches the colour conversions through PaletteContextInfo; a new context starts with
// 1.
int ClrSetOutputProfile(PalContext *context, int useSeparations) {
    if (context == nullptr) return 0;
    const int previous = context->useSeparations;
    context->useSeparations = useSeparations;
    return previous;
}

/* ---- Settings ------------------------------------------------------------------------------ */

namespace {

// Leaves a path with drive and name as it is; otherwise any directory part is dropped and the name
// is joined to the palette directory.
void InPaletteDir(PalContext *context, char *path, int size) {
    if (PathHasDriveAndName(path)) return;
    char name[MAX_PATH] = "", joined[MAX_PATH];
    PathSplit(path, nullptr, name);
    std::snprintf(joined, sizeof joined, "%s%s", context->paletteDir, name);
    PalCopyText(path, joined, size);
}

}  // namespace

void PalGetFilePath(PalContext *context, char *path, int size) {
    if (context == nullptr || path == nullptr || size <= 0) return;
    CfgGetPaintArea(path, size, context->settingsFile);
    InPaletteDir(context, path, size);
}

void PalGetRollupFilePath(PalContext *context, char *path, int size) {
    if (context == nullptr || path == nullptr || size <= 0) return;
    CfgGetRollupPaintArea(path, size, context->settingsFile);
    InPaletteDir(context, path, size);
}

void PalSetFilePath(PalContext *context, const char *name) {
    // The name is stored as given; the palette directory is added only when PalGetFilePath reads
    // it back.
    if (context != nullptr && name != nullptr) CfgSetPaintArea(name, context->settingsFile);
}

void PalSaveUserPaletteName(PalContext *context) {
    // Stores the name at once, whereas PalCloseContext does so only for the last open context.
    if (context != nullptr) CfgSetUserPalette(context->userSlot.fileName, context->settingsFile);
}

const char *ClrMessageText(UINT id, const char *fallback) {
    const char *text = LoadStr(id);
    return text[0] != '\0' ? text : fallback;
}

void PalFileError(int kind, const char *path) {
    LoadMessages();  // again each time: the resource library may have come since
    // Kind 1 is open, 2 is write and other values are read. With the built-in texts, kind 2 and
    // a.pal give "Unable to write the file a.pal."
    const char *verb = g_messages[kind == 1 ? MSG_OPEN : kind == 2 ? MSG_WRITE : MSG_READ];
    char text[MAX_PATH + 256];
    std::snprintf(text, sizeof text, g_messages[MSG_FORMAT], verb, path != nullptr ? path : "");
    UiMessageBox(nullptr, text, g_messages[MSG_CAPTION], MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK);
}
