/* The style table: numbered styles under three built-in roots, resolved through their
 * chains of parents into text format records, use-counted and shared. Every walk up a
 * chain is bounded by the table's size, so a cycle read from a damaged document cannot
 * hang it. */
#include <cstring>
#include <new>
#include <vector>

#include "fills/fills.h"
#include "base/base.h"
#include "resources/resource.h"
#include "text/txtstyle.h"
#include "text/textcommon.h"

// Owns styles by number and resolves each through its parents into one format record, kept in a
// small ring of cache slots. Resolved records borrow their fill, outline and bullet handles from
// the styles, so a change to a style or a parent has to empty the cache. AddStyleUse and
// ReleaseStyle count along the whole chain, and a style goes with its last use unless kept or
// built in. Loading runs ReadTextStyleTable, MapLoadedStyleNumber for the stored references, then
// DropUnusedLoadedStyles; saving marks chains, then calls WriteTextStyleTable.
TextStyleTable::TextStyleTable()
    : baseStyle(-1), freeTextStyle(-1), frameTextStyle(-1), nextStyleNumber(10), resolveCache(nullptr), cacheNext(0),
      cacheOk(0), iterPos(-1) {
    std::memset(&scratchFormat, 0, sizeof scratchFormat);
    // When this allocation fails cacheOk stays 0, and FindTextStyle resolves into scratchFormat
    // instead.
    resolveCache = new (std::nothrow) CacheSlot[TEXT_CACHE_SLOTS];
    if (resolveCache) {
        for (int i = 0; i < TEXT_CACHE_SLOTS; i++) {
            std::memset(&resolveCache[i].format, 0, sizeof(TextFormatRecord));
            // -1 marks an empty slot; Enter refuses it as a style number.
            resolveCache[i].number = -1;
        }
        cacheOk = 1;
    }
}

// The map owns its records, so pointers got from Lookup or FindTextStyle end with the table.
TextStyleTable::~TextStyleTable() {
    for (auto &entry : styleMap) delete entry.second;
    styleMap.clear();
    delete[] resolveCache;
    renumberMap.clear();
}

TextStyleRecord *TextStyleTable::Lookup(int32_t number) const {
    if (number == -1 || number == -2) return nullptr;
    auto it = styleMap.find(number);
    return it == styleMap.end() ? nullptr : it->second;
}

// Writes the style first and its root last: with 12 under 11 under 10 the result is 12, 11, 10. If
// 11 named 12 as its parent, the result would be 12, 11. An unknown number gives 0.
int TextStyleTable::Chain(int32_t number, TextStyleRecord **out, int capacity) const {
    int n = 0;
    const int bound = Size();
    TextStyleRecord *s = Lookup(number);
    while (s && n < capacity && n < bound) {
        for (int i = 0; i < n; i++) {
            if (out[i] == s) return n;  // a cycle: the walk ends where it closes
        }
        out[n++] = s;
        s = Lookup(s->parent);
    }
    return n;
}

void TextStyleTable::EmptyCacheSlot(int32_t) {
    // A store into a style changes what every style below it resolves to, so no
    // resolved record survives it.
    if (!resolveCache) return;
    // Only the numbers are reset. The old records stay in the slots until a later resolve takes
    // them over.
    for (int i = 0; i < TEXT_CACHE_SLOTS; i++) resolveCache[i].number = -1;
}

// On 0 the caller still owns the record. The limits are those of a signed 16-bit number, the form
// in which WriteTo stores it.
int TextStyleTable::Enter(TextStyleRecord *record) {
    if (!record || record->number < -32768 || record->number > 32767 || record->number == -1 ||
        record->number == -2 || styleMap.count(record->number))
        return 0;
    styleMap[record->number] = record;
    return 1;
}

// Ownership passes to the caller. Children keep the removed number as their parent, and their
// chains then end early.
TextStyleRecord *TextStyleTable::Detach(int32_t number) {
    auto it = styleMap.find(number);
    if (it == styleMap.end()) return nullptr;
    TextStyleRecord *r = it->second;
    styleMap.erase(it);
    EmptyCacheSlot(number);
    return r;
}

namespace {

typedef std::vector<TextStyleRecord *> ChainList;

ChainList ChainOf(const TextStyleTable *table, int32_t number) {
    // Room for as many styles as the table holds is enough, since no chain has more. An unknown
    // number gives an empty list, which the resolvers that read chain[0] must not be handed.
    ChainList chain(table->Size() > 0 ? table->Size() : 1);
    chain.resize(table->Chain(number, chain.data(), static_cast<int>(chain.size())));
    return chain;
}

// Reads the group of this one style, ignoring ancestors. An absent group or one of another size
// gives false and an all-zero struct, so its flags can be read without a further test.
template <class G>
bool OwnGroup(const TextStyleRecord *s, uint32_t key, G *g) {
    std::memset(g, 0, sizeof *g);
    return s->GetGroupSize(key) == sizeof *g && s->GetGroup(key, g, sizeof *g);
}

/* A whole group: from the nearest style of the chain that has it. */
template <class G>
bool ResolveWhole(const ChainList &chain, uint32_t key, G *g, bool *ownDefined) {
    // The search starts at the style itself. ownDefined becomes true only for a group found there
    // with flag bit 0 set; an inherited one gives its value but counts as not defined here.
    for (size_t i = 0; i < chain.size(); i++) {
        if (OwnGroup(chain[i], key, g)) {
            *ownDefined = i == 0 && (g->flags & 1);
            return true;
        }
    }
    return false;
}

// The seven masks cut the 32-bit style word into parts that cover it without overlap. Entry p
// belongs to font flag 4 << p, so flag bits 2 to 8 match entries 0 to 6.
const uint32_t kStylePartBits[7] = {0x3ffff, 0x1c0000, 0xe00000, 0x7000000, 0x18000000, 0x60000000, 0x80000000u};

/* Per-value groups: from the root down, each style's flagged values replace those above. */
TextFontGroup ResolveFont(const ChainList &chain) {
    TextFontGroup r;
    std::memset(&r, 0, sizeof r);
    // Counts down from the root to the style; the test before the decrement keeps the unsigned
    // index from wrapping.
    for (size_t k = chain.size(); k-- > 0;) {
        TextFontGroup g;
        const bool has = OwnGroup(chain[k], TG_FONT, &g);
        if (k + 1 == chain.size()) {
            // The root is taken whole, whatever its flags say, since nothing lies above it. A root
            // without the group starts everything at zero.
            r = g;
            continue;
        }
        if (!has) continue;
        // With a root of face 3 and size 24, a child flagged only for size 36 resolves to face 3
        // and size 36.
        if (g.flags & 1) r.font.face = g.font.face;
        if (g.flags & 2) r.font.size = g.font.size;
        for (int p = 0; p < 7; p++) {
            if (g.flags & (4u << p))
                r.font.styleWord = (r.font.styleWord & ~kStylePartBits[p]) | (g.font.styleWord & kStylePartBits[p]);
        }
    }
    // The flags and the remaining font fields come from the style's own group, and are zero when
    // it has none. ResolveInto turns these flags into its mask.
    TextFontGroup own;
    OwnGroup(chain[0], TG_FONT, &own);
    r.flags = own.flags;
    r.font.reserved = own.font.reserved;
    r.font.face2 = own.font.face2;
    r.font.face3 = own.font.face3;
    r.font.style2 = own.font.style2;
    r.font.style3 = own.font.style3;
    return r;
}

// Works as ResolveFont does, for groups whose values are plain int32 in a row. The values callback
// gives the first of them, and flagBit[i] is the flag bit that guards value i.
template <class G, int N>
G ResolveValues(const ChainList &chain, uint32_t key, int32_t *(*values)(G *), const int (&flagBit)[N]) {
    G r;
    std::memset(&r, 0, sizeof r);
    for (size_t k = chain.size(); k-- > 0;) {
        G g;
        const bool has = OwnGroup(chain[k], key, &g);
        if (k + 1 == chain.size()) {
            r = g;
            continue;
        }
        if (!has) continue;
        for (int i = 0; i < N; i++) {
            if (g.flags & (1u << flagBit[i])) values(&r)[i] = values(&g)[i];
        }
    }
    G own;
    OwnGroup(chain[0], key, &own);
    r.flags = own.flags;
    return r;
}

// Treats the three placement fields as one array, so their order in the struct has to match
// kPlacementBits.
int32_t *PlacementValues(TextPlacementGroup *g) { return &g->verticalShift; }
int32_t *SpacingValues(TextSpacingGroup *g) { return g->values; }
int32_t *IndentValues(TextIndentsGroup *g) { return g->indents; }
const int kPlacementBits[3] = {0, 1, 2};
const int kIndentBits[4] = {0, 1, 2, 3};

/* Resolves the chain into a cleared record, stopping at the first whole group that no
 * style of the chain has. */
void ResolveInto(const ChainList &chain, TextFormatRecord *r) {
    std::memset(r, 0, sizeof *r);
    // An empty chain gives an all-zero record.
    if (chain.empty()) return;
    bool own = false;
    // fill, outline
    {
        size_t i = 0;
        // Presence decides, not the handle: a nearer style whose fill group holds null hides the
        // fill of its ancestors.
        for (; i < chain.size() && !chain[i]->HasGroup(TG_FILL); i++) {}
        if (i == chain.size()) return;
        // The handle is lent by the style that has it; the record must not delete it.
        r->fill = chain[i]->Fill();
        // The mask tells what the style itself defines. A value found in an ancestor is filled in
        // but left unmarked.
        if (i == 0) r->groupMask |= TF_FILL;
    }
    {
        size_t i = 0;
        for (; i < chain.size() && !chain[i]->HasGroup(TG_OUTLINE); i++) {}
        if (i == chain.size()) return;
        r->outline = chain[i]->Outline();
        if (i == 0) r->groupMask |= TF_OUTLINE;
    }
    const TextFontGroup font = ResolveFont(chain);
    r->font = font.font;
    // Reverses the packing in StoreFormatGroups: group bits 2 to 8 go back to mask bits 3 to 9.
    r->groupMask |= ((font.flags & 1) ? TF_FACE : 0u) | ((font.flags & 2) ? TF_SIZE : 0u) | ((font.flags << 1) & TF_STYLE_PARTS);

    const TextPlacementGroup place = ResolveValues(chain, TG_PLACEMENT, PlacementValues, kPlacementBits);
    r->verticalShift = place.verticalShift;
    r->horizontalShift = place.horizontalShift;
    r->charAngle = place.charAngle;
    r->groupMask |= ((place.flags & 1) ? TF_VSHIFT : 0u) | ((place.flags & 2) ? TF_HSHIFT : 0u) |
                    ((place.flags & 4) ? TF_ANGLE : 0u);

    TextAlignmentGroup align;
    // When no style of the chain has the group, this and all later fields stay zero.
    if (!ResolveWhole(chain, TG_ALIGNMENT, &align, &own)) return;
    r->alignment = align.alignment;
    if (own) r->groupMask |= TF_ALIGNMENT;

    const TextSpacingGroup spacing = ResolveValues(chain, TG_SPACING, SpacingValues, kTextSpacingFlagBit);
    std::memcpy(&r->charSpacing, spacing.values, sizeof spacing.values);
    for (int i = 0; i < 10; i++) {
        if (spacing.flags & (1u << kTextSpacingFlagBit[i])) r->groupMask |= kTextSpacingMask[i];
    }

    TextDecorationsGroup decorations;
    if (!ResolveWhole(chain, TG_DECORATIONS, &decorations, &own)) return;
    std::memcpy(r->decorations, decorations.rows, sizeof r->decorations);
    if (own) r->recordFlags |= TF_REC_DECORATIONS;

    TextTabsGroup tabs;
    if (!ResolveWhole(chain, TG_TABS, &tabs, &own)) return;
    r->tabs = tabs.tabs;
    if (own) r->groupMask |= TF_TABS;

    TextBulletGroup bullet;
    if (!ResolveWhole(chain, TG_BULLET, &bullet, &own)) return;
    // The fill and outline pointers inside the bullet are borrowed as well.
    r->bullet = bullet.bullet;
    if (own) r->groupMask |= TF_BULLET;

    const TextIndentsGroup indents = ResolveValues(chain, TG_INDENTS, IndentValues, kIndentBits);
    std::memcpy(r->indents, indents.indents, sizeof r->indents);
    // Flags 5 become 0x28000000, the reverse of the shift made when storing.
    r->groupMask |= (indents.flags & 0xf) << 27;

    TextHyphenationGroup hyph;
    if (!ResolveWhole(chain, TG_HYPHENATION, &hyph, &own)) return;
    r->hyphenation = hyph.hyphenation;
    if (own) r->groupMask |= TF_HYPHENATION;

    TextTrailerGroup trailer;
    if (!ResolveWhole(chain, TG_TRAILER, &trailer, &own)) return;
    std::memcpy(r->trailer, trailer.trailer, sizeof r->trailer);
    if (own) r->recordFlags |= TF_REC_TRAILER;
}

// Looks at neither uses nor children, which are the caller's concern. An unknown number does
// nothing.
void DestroyStyle(TextStyleTable *table, int32_t number) { delete table->Detach(number); }

/* ---- Equality of resolved values ---- */

bool SameTabs(const TextTabTable &a, const TextTabTable &b) {
    if (a.stopCount != b.stopCount) return false;
    // Keeps the loop within the stops array whatever count was read; a negative count compares no
    // stops.
    const int n = a.stopCount < 0 ? 0 : (a.stopCount > TEXT_MAX_TABS ? TEXT_MAX_TABS : a.stopCount);
    for (int i = 0; i < n; i++) {
        if (a.stops[i].kind != b.stops[i].kind || a.stops[i].position != b.stops[i].position) return false;
    }
    return true;
}

bool SameBullet(const TextBulletRecord &a, const TextBulletRecord &b) {
    if ((a.present != 0) != (b.present != 0)) return false;
    // When both codes are 32 or less, the font, shift and handles are ignored, so codes 0 and 32
    // count as equal. One code above 32 is enough for the full comparison.
    if (a.code > 32 || b.code > 32) {
        if (a.font.face != b.font.face || a.font.size != b.font.size || a.font.styleWord != b.font.styleWord ||
            a.verticalShift != b.verticalShift || a.code != b.code || !WFillHandle::IsSameAs(a.fill, b.fill) ||
            !WOutlineHandle::IsSameAs(a.outline, b.outline))
            return false;
    }
    return true;
}

bool SameHyphenation(const TextHyphenationRecord &a, const TextHyphenationRecord &b) {
    if ((a.enabled != 0) != (b.enabled != 0)) return false;
    // With hyphenation off on both sides the zone has no effect and is not compared.
    return !a.enabled || a.zone == b.zone;
}

bool SameDecorations(const TextDecorationLine *a, const TextDecorationLine *b) {
    for (int i = 0; i < TEXT_DECORATION_ROWS; i++) {
        // The flag is compared as on or off, but offset and thickness must match even for rows
        // that are off.
        if ((a[i].flag != 0) != (b[i].flag != 0) || a[i].offset != b[i].offset || a[i].thickness != b[i].thickness)
            return false;
    }
    return true;
}

bool SameTrailer(const int32_t *a, const int32_t *b) {
    // Element 0 is compared as zero or nonzero; elements 1, 3, 4, 7 and 8 take no part.
    if ((a[0] != 0) != (b[0] != 0)) return false;
    for (int i : {2, 5, 6, 9, 10, 11, 12}) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// A number for a new style. Numbers run up from nextStyleNumber; a loaded block may name
// one near the top of the range, which must not end the making of styles, so past the top
// the lowest free number is taken. -1 when every number is taken.
int32_t TakeStyleNumber(TextStyleTable *table) {
    // After a loaded style 32767 the counter stands at 32768 and the search from 10 takes over.
    // That search reserves nothing, so the caller has to enter the style before asking for another
    // number.
    if (table->nextStyleNumber <= 32767) return table->nextStyleNumber++;
    for (int32_t n = 10; n <= 32767; n++) {
        if (!table->Lookup(n)) return n;
    }
    return -1;
}

}  // namespace

// Compares resolved values and leaves the masks out: a style that inherits its size can equal one
// that sets the same size. A null on either side gives 0.
int TextFormatsEqual(const TextFormatRecord *a, const TextFormatRecord *b) {
    if (!a || !b) return 0;
    if (!WFillHandle::IsSameAs(a->fill, b->fill) || !WOutlineHandle::IsSameAs(a->outline, b->outline)) return 0;
    if (a->font.size != b->font.size || a->font.styleWord != b->font.styleWord || a->font.face != b->font.face)
        return 0;
    // The 40 bytes are the ten int32 spacing values that start at charSpacing.
    if (std::memcmp(&a->charSpacing, &b->charSpacing, 40) != 0) return 0;
    if (a->alignment != b->alignment) return 0;
    if (!SameTabs(a->tabs, b->tabs)) return 0;
    if (std::memcmp(a->indents, b->indents, sizeof a->indents) != 0) return 0;
    if (!SameBullet(a->bullet, b->bullet)) return 0;
    if (!SameHyphenation(a->hyphenation, b->hyphenation)) return 0;
    if (!SameDecorations(a->decorations, b->decorations)) return 0;
    return SameTrailer(a->trailer, b->trailer) ? 1 : 0;
}

int ResetTextStyleTable(TextStyleTable *table) {
    if (!table) return 0;
    for (auto &entry : table->styleMap) delete entry.second;
    table->styleMap.clear();
    // Cached records still point at handles of the styles just deleted.
    table->EmptyCacheSlot(-1);
    table->nextStyleNumber = 10;
    table->baseStyle = table->freeTextStyle = table->frameTextStyle = -1;
    int ok = 1;
    const UINT names[3] = {IDS_TEXT_STYLE_BASE, IDS_TEXT_STYLE_FREE, IDS_TEXT_STYLE_FRAME};
    int32_t *slots[3] = {&table->baseStyle, &table->freeTextStyle, &table->frameTextStyle};
    for (int k = 0; k < 3; k++) {
        TextStyleRecord *s = new (std::nothrow) TextStyleRecord;
        // Failing here leaves the roots made so far in the table.
        if (!s || !s->Valid()) {
            delete s;
            return 0;
        }
        // The roots get numbers 10, 11 and 12 and kinds 1, 2 and 3; the kinds have to agree with
        // KindSlot.
        s->number = table->nextStyleNumber++;
        s->styleKind = k + 1;
        s->builtIn = 1;
        const char *name = LoadStr(names[k]);
        if (!name) name = "";
        // The length includes the terminator, without which TextCheckStyleBlock would refuse the
        // style when it is loaded again. A refused name makes the result 0 but keeps the style.
        if (!s->SetGroup(TG_NAME, name, static_cast<uint32_t>(std::strlen(name) + 1))) ok = 0;
        table->Enter(s);
        *slots[k] = s->number;
    }
    return ok;
}

int32_t GetBaseTextStyle(const TextStyleTable *table) { return table ? table->baseStyle : -1; }
int32_t GetFreeTextStyle(const TextStyleTable *table) { return table ? table->freeTextStyle : -1; }
int32_t GetFrameTextStyle(const TextStyleTable *table) { return table ? table->frameTextStyle : -1; }
int HasTextStyle(const TextStyleTable *table, int32_t number) { return table && table->Lookup(number) ? 1 : 0; }
int IsTextStyle(const TextStyleTable *table, int32_t number) { return HasTextStyle(table, number); }

// The table keeps the record it returns. Later calls for other styles take over its slot in turn,
// and changes to the table make it stale, so a caller that resolves a second style copies the
// first record.
TextFormatRecord *FindTextStyle(TextStyleTable *table, int32_t number) {
    static TextFormatRecord empty;
    if (!table) {
        std::memset(&empty, 0, sizeof empty);
        return &empty;
    }
    // Unknown numbers fall back to the frame-text default once; a table without one
    // answers with an empty record.
    if (!table->Lookup(number)) number = table->frameTextStyle;
    TextFormatRecord *r;
    if (table->cacheOk) {
        for (int i = 0; i < TEXT_CACHE_SLOTS; i++) {
            // Without the test for -1, a table that has no frame style would match an emptied slot
            // and return its old contents.
            if (table->resolveCache[i].number == number && number != -1) return &table->resolveCache[i].format;
        }
        r = &table->resolveCache[table->cacheNext].format;
    } else {
        r = &table->scratchFormat;
    }
    std::memset(r, 0, sizeof *r);
    if (!table->Lookup(number)) return r;
    if (table->cacheOk) {
        table->resolveCache[table->cacheNext].number = number;
        // Slots are reused in a ring, so slot 4 is followed by slot 0, however recently the record
        // there was asked for.
        table->cacheNext = (table->cacheNext + 1) % TEXT_CACHE_SLOTS;
    }
    ResolveInto(ChainOf(table, number), r);
    return r;
}

// Counts a use on the style and each of its ancestors: two uses of a style under 10 raise the
// count of 10 by two. ReleaseStyle takes back one such use. An unknown number gives -1 and counts
// nothing.
int32_t AddStyleUse(TextStyleTable *table, int32_t number) {
    if (!table || !table->Lookup(number)) return -1;
    for (TextStyleRecord *s : ChainOf(table, number)) s->useCount++;
    return number;
}

// Sets the caller's number to -1 in any case, so the same use cannot be given back twice through
// it.
void ReleaseStyle(TextStyleTable *table, int32_t *number) {
    if (!number) return;
    if (table && table->Lookup(*number)) {
        // The chain is collected before anything is destroyed; afterwards the way from a removed
        // style to its parent would be lost.
        const ChainList chain = ChainOf(table, *number);
        for (TextStyleRecord *s : chain) {
            if (s->useCount > 0) s->useCount--;
        }
        for (TextStyleRecord *s : chain) {
            // Goes from the style towards the root and ends at the first one still used, kept or
            // built in, so the ancestors above that one stay too.
            if (s->useCount != 0 || s->keepValue || s->builtIn) break;
            DestroyStyle(table, s->number);
        }
    }
    *number = -1;
}

// The new style has no groups of its own and therefore resolves to its parent's values. It starts
// with no use; the caller adds one or destroys it.
int32_t CreateStyleBasedOn(TextStyleTable *table, const TextStyleRecord *record) {
    if (!table || !record) return -1;
    TextStyleRecord *s = new (std::nothrow) TextStyleRecord;
    if (!s || !s->Valid()) {
        delete s;
        return -1;
    }
    s->parent = record->number;
    s->styleKind = record->styleKind;
    s->number = TakeStyleNumber(table);
    // Until Enter succeeds the record belongs to this function, so both failures delete it.
    if (s->number < 0 || !table->Enter(s)) {
        delete s;
        return -1;
    }
    return s->number;
}

int32_t CreateStyleBasedOnNumber(TextStyleTable *table, int32_t number) {
    return table ? CreateStyleBasedOn(table, table->Lookup(number)) : -1;
}

void DeleteTextStyle(TextStyleTable *table, int32_t number) {
    // Removes the style even when it is in use or is a parent; later lookups of the number find
    // nothing.
    if (table) DestroyStyle(table, number);
}

// Returns the number given, also when the style is unknown or the store is refused. Handles inside
// the value pass to the style when the store succeeds.
int32_t SetStyleGroupValue(TextStyleTable *table, int32_t number, const void *value, uint32_t size, uint32_t key) {
    TextStyleRecord *s = table ? table->Lookup(number) : nullptr;
    if (!s) return number;
    s->SetGroup(key, value, size);
    // SetGroup knows nothing of the table, so its callers have to empty the cache.
    table->EmptyCacheSlot(number);
    return number;
}

namespace {

/* A fill or outline group gets a copy of the handle. */
template <class Handle>
int32_t SetTextStyleHandle(TextStyleTable *table, int32_t number, uint32_t key, const Handle *handle) {
    TextStyleRecord *s = table ? table->Lookup(number) : nullptr;
    if (!s) return number;
    // The style gets its own copy and the caller keeps the handle passed in.
    Handle *copy = Handle::ConstructCopy(nullptr, handle);
    // The style's own handle is released by the replacement.
    if (!s->SetGroup(key, &copy, 4)) delete copy;
    table->EmptyCacheSlot(number);
    return number;
}

}  // namespace

int32_t SetTextStyleFill(TextStyleTable *table, int32_t number, const WFillHandle *fill) {
    return SetTextStyleHandle(table, number, TG_FILL, fill);
}

int32_t SetTextStyleOutline(TextStyleTable *table, int32_t number, const WOutlineHandle *outline) {
    return SetTextStyleHandle(table, number, TG_OUTLINE, outline);
}

// Finds the nearest group in raw form, without merging flagged values as the resolvers do and
// without falling back to the frame style. Handles copied out still belong to the style.
int FindStyleGroup(TextStyleTable *table, int32_t number, uint32_t key, void *value, uint32_t size) {
    if (!table) return 0;
    for (TextStyleRecord *s : ChainOf(table, number)) {
        if (s->HasGroup(key)) return s->GetGroup(key, value, size);
    }
    return 0;
}

WFillHandle *GetTextStyleFill(TextStyleTable *table, int32_t number) {
    WFillHandle *h = nullptr;
    // Null stands both for a chain without a fill group and for a group that holds no fill.
    return FindStyleGroup(table, number, TG_FILL, &h, 4) ? h : nullptr;
}

WOutlineHandle *GetTextStyleOutline(TextStyleTable *table, int32_t number) {
    WOutlineHandle *h = nullptr;
    return FindStyleGroup(table, number, TG_OUTLINE, &h, 4) ? h : nullptr;
}

int32_t StoreFormatInStyle(TextStyleTable *table, int32_t number, const TextFormatRecord *format) {
    TextStyleRecord *s = table ? table->Lookup(number) : nullptr;
    if (!s || !format) return -1;
    // A result of -1 can still leave the style changed, as groups stored before the failure
    // remain.
    return StoreFormatGroups(table, s, format) ? number : -1;
}

// The record has to be in the table already, because FindTextStyle would resolve the frame style
// in place of an unknown number.
int32_t FindEqualTextStyle(TextStyleTable *table, const TextStyleRecord *record) {
    if (!table || !record) return -1;
    // Each resolution may take over a cache slot, the trial's included: work on a copy.
    TextFormatRecord trial = *FindTextStyle(table, record->number);
    for (auto &entry : table->styleMap) {
        const TextStyleRecord *s = entry.second;
        // Only styles of the same kind are compared. The map runs in rising order, so the lowest
        // matching number wins.
        if (s == record || s->styleKind != record->styleKind) continue;
        if (TextFormatsEqual(&trial, FindTextStyle(table, s->number))) return s->number;
    }
    return -1;
}

int SameDefinedGroups(TextStyleTable *table, int32_t a, int32_t b) {
    if (!table) return 0;
    // Copied because resolving the second style may reuse the slot of the first.
    const TextFormatRecord ra = *FindTextStyle(table, a);
    const TextFormatRecord *rb = FindTextStyle(table, b);
    return ra.groupMask == rb->groupMask && (ra.recordFlags & 3) == (rb->recordFlags & 3);
}

// Looks for a style that already resolves to the wanted result and makes a new one only when there
// is none. The number returned carries one use, which the caller gives back with ReleaseStyle.
int32_t DeriveStyleInTable(TextStyleTable *table, int32_t number, const TextFormatRecord *format) {
    TextStyleRecord *a = table ? table->Lookup(number) : nullptr;
    if (!a || !format) return -1;
    int32_t parent = number;
    // The trial is a real table entry because only entered styles can be resolved. It uses up a
    // number even though it is always removed again.
    const int32_t trial = CreateStyleBasedOn(table, a);
    if (trial != -1) {
        TextStyleRecord *t = table->Lookup(trial);
        if (StoreFormatGroups(table, t, format)) {
            const int32_t equal = FindEqualTextStyle(table, t);
            if (equal != -1) {
                DestroyStyle(table, trial);
                // The match may be the starting style itself, when the format changes nothing in
                // effect.
                return AddStyleUse(table, equal);
            }
        }
        // When the new style would define the same groups and values as the starting one, it goes
        // beside it rather than below. If 14 under 10 sets only a size, deriving another size from
        // 14 gives a style under 10, which keeps chains from growing with each edit.
        if (TextStyleRecord::SameGroupShape(a, t) && SameDefinedGroups(table, number, trial) &&
            table->Lookup(a->parent))
            parent = a->parent;
        DestroyStyle(table, trial);
    }
    const int32_t made = CreateStyleBasedOnNumber(table, parent);
    if (made == -1) return -1;
    if (!StoreFormatGroups(table, table->Lookup(made), format)) {
        // Nothing uses the new style yet: it goes without touching its ancestors' uses.
        DestroyStyle(table, made);
        return -1;
    }
    return AddStyleUse(table, made);
}

// The position is kept in the table, so only one walk can run at a time.
int32_t FirstTextStyle(TextStyleTable *table) {
    if (!table || table->styleMap.empty()) return -1;
    table->iterPos = table->styleMap.begin()->first;
    return table->iterPos;
}

int32_t NextTextStyle(TextStyleTable *table) {
    if (!table || table->iterPos == -1) return -1;
    // Searching above the last number, rather than keeping an iterator, lets the walk go on after
    // that style has been removed.
    auto it = table->styleMap.upper_bound(table->iterPos);
    table->iterPos = it == table->styleMap.end() ? -1 : it->first;
    return table->iterPos;
}

int CountMarkedStyles(const TextStyleTable *table) {
    int n = 0;
    if (table) {
        // Has to count by the same test that WriteTextStyleTable uses to pick its entries, since
        // this number goes into the stored header.
        for (auto &entry : table->styleMap) n += entry.second->writeMark ? 1 : 0;
    }
    return n;
}

void SetAllStyleMarks(TextStyleTable *table, int32_t value) {
    if (!table) return;
    for (auto &entry : table->styleMap) entry.second->writeMark = value;
}

void MarkStyleChain(TextStyleTable *table, int32_t number) {
    if (!table) return;
    for (TextStyleRecord *s : ChainOf(table, number)) {
        // A marked style is taken to have marked ancestors, which holds while marks are set by
        // whole chains or for all styles at once.
        if (s->writeMark) break;
        s->writeMark = 1;
    }
}

// Turns a number from the loaded block into the table's own: if stored 12 was entered as 15, the
// result is 15 with one use added. A number that the last load did not bring comes back unchanged
// and gets no use.
int32_t MapLoadedStyleNumber(TextStyleTable *table, int32_t stored) {
    if (!table) return stored;
    auto it = table->renumberMap.find(stored);
    if (it == table->renumberMap.end()) return stored;
    return AddStyleUse(table, it->second);
}

// Removes groups that only repeat what the parent resolves to. The style then inherits these
// values and no longer marks them as its own. A style without a living parent is left alone.
void ReduceStyleToParent(TextStyleTable *table, int32_t number) {
    TextStyleRecord *s = table ? table->Lookup(number) : nullptr;
    if (!s || !table->Lookup(s->parent)) return;
    // Both are copies because the second resolve may take the first one's slot. Their handles
    // remain borrowed: once a group is dropped, the handles rs took from it are gone.
    const TextFormatRecord rs = *FindTextStyle(table, number);
    const TextFormatRecord rp = *FindTextStyle(table, s->parent);
    bool removed = false;
    auto drop = [&](uint32_t key, bool same) {
        if (same && s->HasGroup(key)) {
            s->RemoveGroup(key);
            removed = true;
        }
    };
    // The comparison is worked out before drop runs, so both handles still exist while they are
    // compared.
    drop(TG_FILL, WFillHandle::IsSameAs(rs.fill, rp.fill));
    drop(TG_OUTLINE, WOutlineHandle::IsSameAs(rs.outline, rp.outline));
    drop(TG_ALIGNMENT, rs.alignment == rp.alignment);
    drop(TG_TABS, SameTabs(rs.tabs, rp.tabs));
    drop(TG_BULLET, SameBullet(rs.bullet, rp.bullet));
    drop(TG_HYPHENATION, rs.hyphenation.enabled && rp.hyphenation.enabled && rs.hyphenation.zone == rp.hyphenation.zone);
    drop(TG_DECORATIONS, SameDecorations(rs.decorations, rp.decorations));
    drop(TG_TRAILER, SameTrailer(rs.trailer, rp.trailer));
    TextSpacingGroup sp;
    if (OwnGroup(s, TG_SPACING, &sp)) {
        bool same = true;
        const int32_t *vs = &rs.charSpacing, *vp = &rp.charSpacing;
        for (int i = 0; i < 10; i++) {
            // Only flagged values count, as the others already come from above. A group with no
            // flags therefore goes as well.
            if ((sp.flags & (1u << kTextSpacingFlagBit[i])) && vs[i] != vp[i]) same = false;
        }
        drop(TG_SPACING, same);
    }
    TextIndentsGroup in;
    if (OwnGroup(s, TG_INDENTS, &in)) {
        bool same = true;
        for (int i = 0; i < 4; i++) {
            if ((in.flags & (1u << i)) && rs.indents[i] != rp.indents[i]) same = false;
        }
        drop(TG_INDENTS, same);
    }
    // RemoveGroup does not reach the table's cache.
    if (removed) table->EmptyCacheSlot(number);
}

namespace {

// Points into the table, so the caller can both read and fill the slot. Kinds other than 1, 2 and
// 3 have none.
int32_t *KindSlot(TextStyleTable *table, int32_t kind) {
    switch (kind) {
    case 1: return &table->baseStyle;
    case 2: return &table->freeTextStyle;
    case 3: return &table->frameTextStyle;
    default: return nullptr;
    }
}

/* Whether the parent chain of a style comes back to it within the table's size. */
bool ClosesCycle(const TextStyleTable *table, const TextStyleRecord *s) {
    // Starts at the parent, so a style that names itself is caught on the first step. A walk that
    // outlasts the table is caught in a cycle further up, and counts as one too.
    int32_t p = s->parent;
    for (int steps = 0; steps <= table->Size(); steps++) {
        const TextStyleRecord *q = table->Lookup(p);
        if (!q) return false;
        if (q == s) return true;
        p = q->parent;
    }
    return true;
}

}  // namespace

// Enters the styles first and links them afterwards. A failed entry ends the reading, but the
// styles already entered stay and are still linked, so a result of 0 does not mean an unchanged
// table.
int ReadTextStyleTable(TextStyleTable *table, void *stream, TextStreamProc proc, int32_t *count) {
    if (count) *count = 0;
    if (!table || !proc) return 0;
    // The renumbering covers one load only; stored references have to be mapped before the next
    // read.
    table->renumberMap.clear();
    SetAllStyleMarks(table, 0);
    int32_t head[4];
    if (!proc(stream, head, sizeof head, 0)) return 0;
    if (count) *count += sizeof head;
    // A negative count is refused. Nothing is allocated from the count, so one that is too large
    // just ends at the first entry that cannot be read.
    int ok = head[3] >= 0 ? 1 : 0;
    std::vector<TextStyleRecord *> loaded;
    for (int32_t i = 0; ok && i < head[3]; i++) {
        TextStyleRecord *s = new (std::nothrow) TextStyleRecord;
        if (!s || !s->Valid() || !s->ReadFrom(stream, proc, count)) {
            delete s;
            ok = 0;
            break;
        }
        const int32_t stored = s->number;
        // A number already taken, or one of the two reserved values, is replaced by a new one.
        if (table->Lookup(stored) || stored == -1 || stored == -2) {
            s->number = TakeStyleNumber(table);
        } else if (table->nextStyleNumber <= stored) {
            // Moves the counter past the loaded number: with the counter at 13, a stored 40 sets
            // it to 41.
            table->nextStyleNumber = stored + 1;
        }
        int32_t *slot = KindSlot(table, s->styleKind);
        // The built-in mark stays only if the kind has a slot and that slot names no living style.
        if (s->builtIn && (!slot || table->Lookup(*slot))) s->builtIn = 0;
        // Catches a full number range, and also a negative stored number, which ends the load.
        if (s->number < 0 || !table->Enter(s)) {
            delete s;
            ok = 0;
            break;
        }
        table->renumberMap[stored] = s->number;
        s->writeMark = 1;
        loaded.push_back(s);
    }
    // Parents follow the renumbering; a root of a known kind takes its empty slot or
    // hangs below the style in it.
    std::vector<int32_t> mapped(loaded.size(), 0);
    // Parents are mapped only after all entries are in, because a style may be stored before its
    // parent.
    for (size_t i = 0; i < loaded.size(); i++) {
        TextStyleRecord *s = loaded[i];
        auto it = table->renumberMap.find(s->parent);
        // -1 is tested separately because an entry stored under -1 is renumbered too and would
        // otherwise adopt each root.
        if (s->parent != -1 && it != table->renumberMap.end()) {
            s->parent = it->second;
            mapped[i] = 1;
        }
    }
    for (size_t i = 0; i < loaded.size(); i++) {
        TextStyleRecord *s = loaded[i];
        if (mapped[i]) continue;
        int32_t *slot = KindSlot(table, s->styleKind);
        // The first style of a kind without a default becomes that default; later ones without a
        // loaded parent go below it.
        if (slot && !table->Lookup(*slot)) {
            *slot = s->number;
            s->parent = -1;
        } else if (slot && *slot != s->number) {
            // A loaded root of kind 1 in a table whose base style is 10 becomes a child of 10.
            s->parent = *slot;
        } else if (!slot || *slot != s->number) {
            s->parent = -1;
        }
    }
    // A parent that would close a cycle is replaced by the kind's built-in.
    for (TextStyleRecord *s : loaded) {
        if (!ClosesCycle(table, s)) continue;
        int32_t *slot = KindSlot(table, s->styleKind);
        s->parent = (slot && *slot != s->number && table->Lookup(*slot)) ? *slot : -1;
        // The default may itself lead back to this style; then the style is cut loose as a root.
        if (ClosesCycle(table, s)) s->parent = -1;
    }
    // Parents were changed directly, so records resolved before are out of date, and the reduction
    // below depends on resolving.
    table->EmptyCacheSlot(-1);
    for (TextStyleRecord *s : loaded) ReduceStyleToParent(table, s->number);
    return ok;
}

// Call it after the stored references have been mapped, as MapLoadedStyleNumber is what gives
// loaded styles their uses.
void DropUnusedLoadedStyles(TextStyleTable *table) {
    if (!table) return;
    std::vector<int32_t> unused;
    for (const auto &entry : table->renumberMap) {
        const TextStyleRecord *s = table->Lookup(entry.second);
        // An ancestor of a style in use has a count of its own, so it is not collected here.
        if (s && s->useCount == 0) unused.push_back(entry.second);
    }
    table->renumberMap.clear();
    // Asks whether another style names this one as parent; a style that names itself does not hold
    // itself in place.
    auto named = [table](int32_t number) {
        for (const auto &entry : table->styleMap) {
            if (entry.second->parent == number && entry.first != number) return true;
        }
        return false;
    };
    // A style goes once no style names it as parent; a default it became is emptied.
    for (bool removed = true; removed;) {
        // Passes repeat until one removes nothing. With 13 under 12 under 11 listed in rising
        // order, the first pass removes 13, the second 12 and the third 11.
        removed = false;
        for (int32_t &number : unused) {
            if (number == -1 || named(number)) continue;
            const TextStyleRecord *s = table->Lookup(number);
            int32_t *slot = s ? KindSlot(table, s->styleKind) : nullptr;
            // Read and cleared while the style still exists, since its kind is needed to find the
            // slot.
            if (slot && *slot == number) *slot = -1;
            DestroyStyle(table, number);
            // Marks the entry as done, so later passes skip it.
            number = -1;
            removed = true;
        }
    }
}

int WriteTextStyleTable(TextStyleTable *table, void *stream, TextStreamProc proc, int32_t *count) {
    if (count) *count = 0;
    if (!table || !proc) return 0;
    // The count is taken before the loop clears any mark. Parents are stored by number only, so
    // their styles should be marked too, as MarkStyleChain does.
    int32_t head[4] = {table->baseStyle, table->freeTextStyle, table->frameTextStyle, CountMarkedStyles(table)};
    if (!proc(stream, head, sizeof head, 0)) return 0;
    if (count) *count += sizeof head;
    for (auto &entry : table->styleMap) {
        TextStyleRecord *s = entry.second;
        if (!s->writeMark) continue;
        // After a failure the styles already written have lost their marks and the rest keep them,
        // so a new attempt has to mark again.
        if (!s->WriteTo(stream, proc, count)) return 0;
        s->writeMark = 0;
    }
    return 1;
}

// Reports the fonts of each selected style and of its ancestors up to the root, so a shared
// ancestor is reported once for each style below it. A marked value of 0 selects the unmarked
// styles.
int EnumTextStyleFonts(TextStyleTable *table, int marked, TextFontEnumProc proc, void *context, void *user) {
    if (!table || !proc) return 0;
    for (auto &entry : table->styleMap) {
        if ((entry.second->writeMark != 0) != (marked != 0)) continue;
        int32_t number = entry.second->number;
        for (int steps = 0; number != -1; steps++) {
            TextStyleRecord *s = table->Lookup(number);
            // A missing parent, a style that is its own parent or an overlong walk ends the whole
            // enumeration with 0, not just this chain.
            if (!s || s->parent == s->number || steps > table->Size()) return 0;
            if (s->HasGroup(TG_FONT)) {
                // The resolved font is reported because the unflagged fields of the style's own
                // group are not in effect.
                const TextFontGroup font = ResolveFont(ChainOf(table, s->number));
                if (!proc(font.font.face, font.font.styleWord, context, user)) return 0;
            }
            TextBulletGroup bullet;
            if (OwnGroup(s, TG_BULLET, &bullet) && (bullet.flags & 1)) {
                if (!proc(bullet.bullet.font.face, bullet.bullet.font.styleWord, context, user)) return 0;
            }
            number = s->parent;
        }
    }
    return 1;
}

// Works in two passes over the marked styles: roots and bullets first, then the fonts of styles
// with a parent, which are compared with what they inherit. A callback that returns 0 stops it and
// leaves earlier changes in place.
int RemapTextStyleFonts(TextStyleTable *table, void *context, TextFontRemapProc proc) {
    if (!table || !proc) return 0;
    for (auto &entry : table->styleMap) {
        TextStyleRecord *s = entry.second;
        if (!s->writeMark) continue;
        if (s->parent == -1 && s->HasGroup(TG_FONT)) {
            // A root is a chain of one, so this is its own group with its own flags.
            TextFontGroup font = ResolveFont(ChainOf(table, s->number));
            if (!proc(&font.font.face, &font.font.styleWord, context)) return 0;
            if (!s->SetGroup(TG_FONT, &font, sizeof font)) return 0;
        }
        TextBulletGroup bullet;
        if (OwnGroup(s, TG_BULLET, &bullet) && (bullet.flags & 1)) {
            if (!proc(&bullet.bullet.font.face, &bullet.bullet.font.styleWord, context)) return 0;
            bullet.flags |= 1;
            // The same handles go back: they stay owned.
            if (!s->SetGroup(TG_BULLET, &bullet, sizeof bullet)) return 0;
        }
    }
    table->EmptyCacheSlot(-1);
    for (auto &entry : table->styleMap) {
        TextStyleRecord *s = entry.second;
        TextFontGroup own;
        // Only styles that set their own face are remapped here; the others take the face from
        // above.
        if (!s->writeMark || !table->Lookup(s->parent) || !OwnGroup(s, TG_FONT, &own) || !(own.flags & 1)) continue;
        if (!proc(&own.font.face, &own.font.styleWord, context)) return 0;
        const TextFontGroup up = ResolveFont(ChainOf(table, s->parent));
        // The flags are rebuilt from the differences to the parent's resolved font. If the
        // remapped face is 7 and the parent also has 7, with equal size and style word, no flag
        // remains and the group is removed, leaving the style to inherit.
        uint32_t flags = 0;
        if (own.font.face != up.font.face) flags |= 1;
        if (own.font.size != up.font.size) flags |= 2;
        for (int p = 0; p < 7; p++) {
            if ((own.font.styleWord ^ up.font.styleWord) & kStylePartBits[p]) flags |= 4u << p;
        }
        own.flags = flags;
        if (!flags)
            s->RemoveGroup(TG_FONT);
        else if (!s->SetGroup(TG_FONT, &own, sizeof own))
            return 0;
        table->EmptyCacheSlot(-1);
    }
    return 1;
}
