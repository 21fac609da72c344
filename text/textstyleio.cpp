/* The style block of a save: the font list, the default style numbers and the marked
 * styles; and its load: fonts matched to the reader's faces, styles renumbered,
 * re-parented and normalised, the objects of the load given the new numbers and faces. */
#include <cstdlib>
#include <cstring>

#include "graphics/fonts/fonts.h"
#include "base/base.h"
#include "text/text.h"
#include "text/textstore.h"
#include "text/textstyleio.h"

namespace {

bool OwnTable(const TextEnvironment *env) {
    return env && (env->envFlags & TEXT_ENV_OWNS_STYLES) && env->styleTable;
}

int AddFontProc(int32_t face, uint32_t styleWord, void *context, void *) {
    return AddSavedTextFont(static_cast<TextEnvironment *>(context), face, styleWord);
}

int MarkStyleProc(int32_t number, void *context, void *) {
    TextEnvironment *env = static_cast<TextEnvironment *>(context);
    MarkStyleChain(env->styleTable, number);
    // The style's own font is collected with the marked styles.
    return 1;
}

/* The empty record list: size, count, index offset, the end entry. */
const uint32_t kEmptyList[4] = {16, 0, 12, 16};

bool Raw(void *stream, TextStreamProc proc, void *buffer, int32_t size, int32_t *count) {
    if (!proc || !proc(stream, buffer, size, 0)) return false;
    if (count) *count += size;
    return true;
}

}  // namespace

int AddSavedTextFont(TextEnvironment *env, int32_t face, uint32_t styleWord) {
    if (!env || !env->savedFonts) return 0;
    const int32_t n = RecListGetCount(env->savedFonts);
    for (int32_t i = 0; i < n; i++) {
        TextSavedFont f;
        if (RecListGetCopy(env->savedFonts, i, &f, sizeof f) == static_cast<int32_t>(sizeof f) && f.face == face &&
            f.styleWord == styleWord)
            return 1;
    }
    TextSavedFont f;
    std::memset(&f, 0, sizeof f);
    f.face = face;
    f.styleWord = styleWord;
    FMLookupFontMatch(face, styleWord, f.panose);
    FaceInfo info;
    if (FMGetFaceInfo(face, &info)) std::strncpy(f.faceName, info.faceName, sizeof f.faceName - 1);
    return RecListAppend(env->savedFonts, &f, sizeof f) > 0;
}

int CollectTextObjectStyles(TextEnvironment *env, TextObject *object) {
    if (!OwnTable(env) || !env->styleIoReady || !env->savedFonts || !object) return 1;
    int ok = 1;
    for (int32_t i = 0; i < object->paragraphs.count; i++)
        ok &= object->paragraphs.items[i]->EnumFonts(nullptr, AddFontProc, MarkStyleProc, env);
    return ok;
}

int BeginTextStyleSave(TextEnvironment *env, void *, TextStreamProc, int32_t *count) {
    if (count) *count = 0;
    if (!env) return 0;
    int ready = 1;
    if (OwnTable(env)) {
        RecListDestroy(env->loadedObjects);
        env->loadedObjects = 0;
        SetAllStyleMarks(env->styleTable, 0);
        RecListDestroy(env->savedFonts);
        env->savedFonts = RecListCreate();
        ready = env->savedFonts != 0;
    }
    env->styleIoReady = ready;
    return ready;
}

void WriteTextStyles(TextEnvironment *env, void *stream, TextStreamProc proc, int32_t *count) {
    if (count) *count = 0;
    if (!env || !env->styleIoReady || !OwnTable(env)) return;
    TextStyleTable *table = env->styleTable;
    // The fonts of the marked styles and their ancestors; the walk stops early at a
    // missing or cyclic parent and the block is written all the same.
    if (env->savedFonts) EnumTextStyleFonts(table, 1, AddFontProc, env, nullptr);
    void *block = env->savedFonts ? MemLock(env->savedFonts, 0) : nullptr;
    // Without the list the block stays readable: an empty record list instead.
    const void *list = block ? block : kEmptyList;
    int32_t size = static_cast<int32_t>(block ? RecListBlockSize(block) : sizeof kEmptyList);
    bool ok = Raw(stream, proc, &size, 4, count) && Raw(stream, proc, const_cast<void *>(list), size, count);
    if (block) MemUnlock(env->savedFonts);
    RecListDestroy(env->savedFonts);
    env->savedFonts = 0;
    if (!ok) return;
    int32_t body = 0;
    WriteTextStyleTable(table, stream, proc, &body);
    if (count) *count += body;
}

int BeginTextStyleLoad(TextEnvironment *env, void *, TextStreamProc, int32_t *count) {
    if (count) *count = 0;
    if (!env) return 0;
    int ready = 1;
    if (OwnTable(env)) {
        RecListDestroy(env->loadedObjects);
        env->loadedObjects = RecListCreate();
        RecListDestroy(env->savedFonts);
        env->savedFonts = 0;
        ready = env->loadedObjects != 0;
    }
    env->styleIoReady = ready;
    return ready;
}

int CheckTextFontList(const void *block, uint32_t size) {
    if (!block || size < sizeof(RecListHeader) + 4 || size > TEXT_FONT_LIST_MAX) return 0;
    RecListHeader h;
    std::memcpy(&h, block, sizeof h);
    if (h.size != size || h.indexOffset != sizeof(RecListHeader)) return 0;
    const uint64_t indexEnd = h.indexOffset + 4ull * (static_cast<uint64_t>(h.count) + 1);
    if (indexEnd > size) return 0;
    const uint8_t *bytes = static_cast<const uint8_t *>(block);
    uint32_t previous = 0;
    for (uint32_t i = 0; i <= h.count; i++) {
        uint32_t offset;
        std::memcpy(&offset, bytes + h.indexOffset + 4 * i, 4);
        if (offset < indexEnd || offset > size) return 0;
        if (i > 0 && offset - previous != sizeof(TextSavedFont)) return 0;
        if (i > 0 && offset < previous) return 0;
        previous = offset;
    }
    return 1;
}

int BuildFontRemapTable(const void *fontList, TextFontRemapEntry **table, int32_t *count, int, int mode) {
    if (!fontList || !table || !count) return 0;
    *table = nullptr;
    *count = 0;
    const int32_t n = RecListCountLocked(fontList);
    TextFontRemapEntry *entries =
        static_cast<TextFontRemapEntry *>(std::calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(TextFontRemapEntry)));
    FontMatchList *list = FMCreateMatchList();
    if (!entries || !list) {
        std::free(entries);
        FMFreeMatchList(list);
        return 0;
    }
    bool ok = true;
    for (int32_t i = 0; i < n && ok; i++) {
        uint32_t size = 0;
        const void *record = RecListGetAt(const_cast<void *>(fontList), i, &size);
        if (!record || size != sizeof(TextSavedFont)) {
            ok = false;
            break;
        }
        TextSavedFont f;
        std::memcpy(&f, record, sizeof f);
        f.faceName[sizeof f.faceName - 1] = 0;
        entries[i].oldFace = f.face;
        entries[i].oldStyle = f.styleWord;
        entries[i].requestIndex = FMAddMatchRequest(list, f.faceName, &f.styleWord, f.panose);
        ok = entries[i].requestIndex >= 0;
    }
    // Resolved without the mapper's dialog when the mode asks for none.
    if (ok && FMResolveMatchList(list, mode, nullptr) != 0) ok = false;
    for (int32_t i = 0; i < n && ok; i++) {
        int face = 0;
        uint32_t style = 0;
        FMGetMatchResult(list, entries[i].requestIndex, &face, &style);
        entries[i].newFace = face;
        // The style's decoration and script parts are the stored ones.
        entries[i].newStyle = (entries[i].oldStyle & ~0x3ffffu) | (style & 0x3ffffu);
    }
    FMFreeMatchList(list);
    if (!ok) {
        std::free(entries);
        return 0;
    }
    *table = entries;
    *count = n;
    return 1;
}

int RemapFontPair(int32_t *face, uint32_t *styleWord, void *context) {
    const TextStyleRemap *remap = static_cast<const TextStyleRemap *>(context);
    if (!remap || !face || !styleWord) return 1;
    for (int32_t i = 0; i < remap->count; i++) {
        const TextFontRemapEntry &e = remap->entries[i];
        if (e.oldFace == *face && e.oldStyle == *styleWord) {
            *face = e.newFace;
            *styleWord = e.newStyle;
            return 1;
        }
    }
    return 1;
}

int RemapStyleNumber(int32_t *number, void *context) {
    const TextStyleRemap *remap = static_cast<const TextStyleRemap *>(context);
    if (!remap || !number) return 1;
    // A paragraph read during a load holds no use yet: it takes one of its number now
    // (the table's mapping takes it for a renumbered one).
    if (remap->table && remap->table->renumberMap.count(*number)) {
        *number = MapLoadedStyleNumber(remap->table, *number);
    } else if (HasTextStyle(remap->table, *number)) {
        AddStyleUse(remap->table, *number);
    }
    return 1;
}

int ReadTextStyles(TextEnvironment *env, void *stream, TextStreamProc proc, int32_t *count) {
    if (count) *count = 0;
    if (!env || !env->styleIoReady) return 0;
    if (!OwnTable(env)) return 1;
    TextStyleTable *table = env->styleTable;
    int result = 0;
    int32_t size = 0;
    MemHandle listHandle = 0;
    void *list = nullptr;
    TextStyleRemap remap = {table, nullptr, 0};
    int32_t remapped = 0;
    do {
        if (!Raw(stream, proc, &size, 4, count)) break;
        // Refused before anything is allocated for it.
        if (size <= 0 || static_cast<uint32_t>(size) > TEXT_FONT_LIST_MAX) break;
        if (!MemAllocLock(&listHandle, &list, static_cast<uint32_t>(size))) break;
        if (!Raw(stream, proc, list, size, count)) break;
        if (!CheckTextFontList(list, static_cast<uint32_t>(size))) break;
        if (!BuildFontRemapTable(list, &remap.entries, &remap.count, 0, 1)) break;
        int32_t body = 0;
        const int read = ReadTextStyleTable(table, stream, proc, &body);
        if (count) *count += body;
        if (!read) break;
        bool ok = true;
        for (; ok && remapped < RecListGetCount(env->loadedObjects); remapped++) {
            TextObject *o = nullptr;
            if (RecListGetCopy(env->loadedObjects, remapped, &o, sizeof o) != static_cast<int32_t>(sizeof o) || !o)
                continue;
            ok = RemapTextObjectStyles(o, &remap, RemapFontPair, nullptr, nullptr, RemapStyleNumber) != 0;
        }
        if (!ok) break;
        if (!RemapTextStyleFonts(table, &remap, RemapFontPair)) break;
        result = 1;
    } while (false);
    std::free(remap.entries);
    // Objects the load did not renumber hold their styles as they are, so that their
    // destruction gives back only uses they took.
    for (int32_t i = remapped; i < RecListGetCount(env->loadedObjects); i++) {
        TextObject *o = nullptr;
        if (RecListGetCopy(env->loadedObjects, i, &o, sizeof o) == static_cast<int32_t>(sizeof o)) HoldTextObjectStyles(o);
    }
    RecListDestroy(env->loadedObjects);
    env->loadedObjects = 0;
    // The objects hold their uses now: what the load entered and none of them uses goes,
    // so that a refused load leaves the table as it found it.
    DropUnusedLoadedStyles(table);
    if (listHandle) {
        MemUnlock(listHandle);
        MemFree(listHandle);
    }
    env->savedFonts = 0;
    return result;
}
