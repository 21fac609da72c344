/* Styles as keyed lists of attribute groups, and the style table that resolves them
 * into text format records through their chains of parents. */
#ifndef NORVA_TEXT_TXTSTYLE_H
#define NORVA_TEXT_TXTSTYLE_H

#include <cstdint>
#include <map>

#include "base/base.h"
#include "text/txtformat.h"

/* Group keys. */
enum : uint32_t {
    TG_NAME = 200,
    TG_FILL = 205,
    TG_OUTLINE = 210,
    TG_FONT = 220,
    TG_PLACEMENT = 225,
    TG_ALIGNMENT = 230,
    TG_SPACING = 235,
    TG_TABS = 240,
    TG_BULLET = 245,
    TG_INDENTS = 250,
    TG_HYPHENATION = 255,
    TG_DECORATIONS = 260,
    TG_TRAILER = 270,
};

struct TextFontGroup {
    uint32_t flags;  /* bit 0 face, bit 1 size, bits 2-8 the style-word parts */
    TextFontRecord font;
};
struct TextPlacementGroup {
    uint32_t flags;  /* bit 0 vertical, 1 horizontal, 2 angle */
    int32_t verticalShift, horizontalShift, charAngle;
};
struct TextAlignmentGroup {
    uint32_t flags;
    uint32_t alignment;
};
struct TextSpacingGroup {
    uint32_t flags;
    int32_t values[10];  /* in record order, charSpacing to spacingUnit */
};
struct TextTabsGroup {
    uint32_t flags;
    TextTabTable tabs;
};
struct TextBulletGroup {
    uint32_t flags;
    TextBulletRecord bullet;
};
struct TextIndentsGroup {
    uint32_t flags;
    int32_t indents[4];
};
struct TextHyphenationGroup {
    uint32_t flags;
    TextHyphenationRecord hyphenation;
};
struct TextDecorationsGroup {
    uint32_t flags;
    TextDecorationLine rows[TEXT_DECORATION_ROWS];
};
struct TextTrailerGroup {
    uint32_t flags;
    int32_t trailer[13];
};
static_assert(sizeof(TextFontGroup) == 36, "font group 36 bytes");
static_assert(sizeof(TextPlacementGroup) == 16, "placement group 16 bytes");
static_assert(sizeof(TextAlignmentGroup) == 8, "alignment group 8 bytes");
static_assert(sizeof(TextSpacingGroup) == 44, "spacing group 44 bytes");
static_assert(sizeof(TextTabsGroup) == 780, "tabs group 780 bytes");
static_assert(sizeof(TextBulletGroup) == 68, "bullet group 68 bytes");
static_assert(sizeof(TextIndentsGroup) == 20, "indents group 20 bytes");
static_assert(sizeof(TextHyphenationGroup) == 28, "hyphenation group 28 bytes");
static_assert(sizeof(TextDecorationsGroup) == 148, "decorations group 148 bytes");
static_assert(sizeof(TextTrailerGroup) == 56, "trailer group 56 bytes");

/* Stored size of a group, -1 for any size (the name), 0 for an unknown key. */
int32_t TextGroupSize(uint32_t key);

/* (stream, buffer, size, type): type 0 raw bytes, 1 a fill handle slot, 2 an outline
 * handle slot; nonzero on success. */
typedef int (*TextStreamProc)(void *stream, void *buffer, int32_t size, int type);

/* Largest keyed-list block a stored style may announce. */
constexpr uint32_t TEXT_STYLE_MAX_BLOCK = 1u << 20;

class TextStyleRecord {
public:
    TextStyleRecord();
    ~TextStyleRecord();  /* Destroy */
    TextStyleRecord(const TextStyleRecord &) = delete;
    TextStyleRecord &operator=(const TextStyleRecord &) = delete;

    int Valid() const { return groups != 0; }
    /* Releases the owned handles and the list. */
    void Destroy();

    /* 1, or 0 when the list refuses. Replacing group 245 releases the handles of the
     * bullet it replaces unless the new bullet holds the same ones. */
    int SetGroup(uint32_t key, const void *bytes, uint32_t size);
    /* Copies the group out (at most `size` bytes); 1 when present. */
    int GetGroup(uint32_t key, void *bytes, uint32_t size) const;
    int HasGroup(uint32_t key) const;
    uint32_t GetGroupSize(uint32_t key) const;
    /* Removes the group, releasing the handles it owns. */
    void RemoveGroup(uint32_t key);
    /* Owned handles, null when the group is absent. */
    WFillHandle *Fill() const;
    WOutlineHandle *Outline() const;

    static int SameGroupShape(const TextStyleRecord *a, const TextStyleRecord *b);

    int WriteTo(void *stream, TextStreamProc proc, int32_t *count) const;
    /* Reads one stored entry. A damaged entry (sizes that do not agree, groups out of
     * the block or at the wrong size, a name without its end) is refused with 0, and so
     * is a failed stream call; the record then owns nothing it did not read. */
    int ReadFrom(void *stream, TextStreamProc proc, int32_t *count);

    int32_t number;
    int32_t parent;
    int32_t styleKind;
    int32_t useCount;
    int32_t reserved;
    int32_t keepValue;
    int32_t builtIn;
    int32_t writeMark;
    MemHandle groups;
};

/* 1 when `size` bytes hold a keyed-list block whose records are each a group at its
 * size, a name ending inside its record. */
int TextCheckStyleBlock(const void *block, uint32_t size);

/* Stores the groups the format defines into the style; 1 when all stored. Empties the
 * table's cache slot of the style (table may be null). */
int StoreFormatGroups(TextStyleTable *table, TextStyleRecord *style, const TextFormatRecord *format);

constexpr int TEXT_CACHE_SLOTS = 5;

class TextStyleTable {
public:
    TextStyleTable();
    ~TextStyleTable();
    TextStyleTable(const TextStyleTable &) = delete;
    TextStyleTable &operator=(const TextStyleTable &) = delete;

    TextStyleRecord *Lookup(int32_t number) const;
    int Size() const { return static_cast<int>(styleMap.size()); }

    /* The record list of a resolved chain, bounded by the table's size: ancestors in
     * order from the style itself; a cycle or a missing parent ends it. */
    int Chain(int32_t number, TextStyleRecord **out, int capacity) const;

    void EmptyCacheSlot(int32_t number);
    /* Enters a record under its number, taking ownership (0 when the number is taken). */
    int Enter(TextStyleRecord *record);
    /* Removes a record from the map without destroying it. */
    TextStyleRecord *Detach(int32_t number);

    std::map<int32_t, TextStyleRecord *> styleMap;
    int32_t baseStyle;
    int32_t freeTextStyle;
    int32_t frameTextStyle;
    int32_t nextStyleNumber;
    struct CacheSlot {
        TextFormatRecord format;
        int32_t number;
    };
    CacheSlot *resolveCache;
    int32_t cacheNext;
    int32_t cacheOk;
    TextFormatRecord scratchFormat;
    std::map<int32_t, int32_t> renumberMap;
    int32_t iterPos;  /* number last returned; the walk goes on above it */
};

int ResetTextStyleTable(TextStyleTable *table);
int32_t GetBaseTextStyle(const TextStyleTable *table);
int32_t GetFreeTextStyle(const TextStyleTable *table);
int32_t GetFrameTextStyle(const TextStyleTable *table);
int HasTextStyle(const TextStyleTable *table, int32_t number);
int IsTextStyle(const TextStyleTable *table, int32_t number);
/* Never null: a table without a frame-text style gives an empty record. */
TextFormatRecord *FindTextStyle(TextStyleTable *table, int32_t number);
int32_t AddStyleUse(TextStyleTable *table, int32_t number);
void ReleaseStyle(TextStyleTable *table, int32_t *number);
int32_t DeriveStyleInTable(TextStyleTable *table, int32_t number, const TextFormatRecord *format);
int32_t CreateStyleBasedOn(TextStyleTable *table, const TextStyleRecord *record);
int32_t CreateStyleBasedOnNumber(TextStyleTable *table, int32_t number);
void DeleteTextStyle(TextStyleTable *table, int32_t number);
int32_t SetStyleGroupValue(TextStyleTable *table, int32_t number, const void *value, uint32_t size, uint32_t key);
int32_t SetTextStyleFill(TextStyleTable *table, int32_t number, const WFillHandle *fill);
int32_t SetTextStyleOutline(TextStyleTable *table, int32_t number, const WOutlineHandle *outline);
WFillHandle *GetTextStyleFill(TextStyleTable *table, int32_t number);
WOutlineHandle *GetTextStyleOutline(TextStyleTable *table, int32_t number);
/* Copies the group of the style or its nearest ancestor into `value` (at most `size`
 * bytes); 1 when found. */
int FindStyleGroup(TextStyleTable *table, int32_t number, uint32_t key, void *value, uint32_t size);
int32_t StoreFormatInStyle(TextStyleTable *table, int32_t number, const TextFormatRecord *format);
int32_t FindEqualTextStyle(TextStyleTable *table, const TextStyleRecord *record);
int SameDefinedGroups(TextStyleTable *table, int32_t a, int32_t b);
int TextFormatsEqual(const TextFormatRecord *a, const TextFormatRecord *b);
int32_t FirstTextStyle(TextStyleTable *table);
int32_t NextTextStyle(TextStyleTable *table);

int CountMarkedStyles(const TextStyleTable *table);
void SetAllStyleMarks(TextStyleTable *table, int32_t value);
void MarkStyleChain(TextStyleTable *table, int32_t number);
int32_t MapLoadedStyleNumber(TextStyleTable *table, int32_t stored);
/* Loads the styles of a stored block (header of four int32, then the entries) into the
 * table; 1 when every entry was read. */
int ReadTextStyleTable(TextStyleTable *table, void *stream, TextStreamProc proc, int32_t *count);
/* Ends a load: the styles the last read entered that no use holds leave the table,
 * children before parents, and the renumbering is forgotten. A loaded style holds no use
 * of its own, so one that stayed unused would go with the first unrelated use given back. */
void DropUnusedLoadedStyles(TextStyleTable *table);
/* Writes the marked styles and clears their marks. */
int WriteTextStyleTable(TextStyleTable *table, void *stream, TextStreamProc proc, int32_t *count);
void ReduceStyleToParent(TextStyleTable *table, int32_t number);

typedef int (*TextFontEnumProc)(int32_t face, uint32_t styleWord, void *context, void *user);
typedef int (*TextFontRemapProc)(int32_t *face, uint32_t *styleWord, void *context);
int EnumTextStyleFonts(TextStyleTable *table, int marked, TextFontEnumProc proc, void *context, void *user);
int RemapTextStyleFonts(TextStyleTable *table, void *context, TextFontRemapProc proc);

#endif
