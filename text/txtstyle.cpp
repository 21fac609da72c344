/* Style records: attribute groups in keyed lists, storing format records into them,
 * and their stored form. */
#include "text/txtstyle.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "fills/fills.h"
#include "base/base.h"
#include "text/textcommon.h"

namespace {

// Keeps the attribute groups of one style as raw bytes in a keyed list, fills groups from a text
// format record, and streams the list out and back. The list deals only in bytes, so SetGroup is
// where ownership of the fill, outline and bullet handles inside those bytes is settled;
// StoreFormatGroups, RemoveGroup and Destroy go through it. WriteTo sends a head, then the block
// with its handle slots turned into marks, then the handles, and ReadFrom must ask for them in
// that same order. A record without a list refuses stores and finds no group.
uint32_t Get32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

/* The handle slots a group owns, read from its bytes. */
struct GroupHandles {
    // Both pointers are borrowed: they tell which objects the group bytes refer to, and SetGroup
    // decides what to delete.
    WFillHandle *fill = nullptr;
    WOutlineHandle *outline = nullptr;
};

// Gives nulls when the bytes are null, the key owns no handles, or the size is not the exact one
// for the key. A bullet counts as an owner only with flag bit 0 set, so pointers in an unflagged
// bullet are not deleted through SetGroup.
GroupHandles HandlesOf(uint32_t key, const void *bytes, uint32_t size) {
    GroupHandles h;
    if (!bytes) return h;
    if (key == TG_FILL && size == 4) {
        std::memcpy(&h.fill, bytes, 4);
    } else if (key == TG_OUTLINE && size == 4) {
        std::memcpy(&h.outline, bytes, 4);
    } else if (key == TG_BULLET && size == sizeof(TextBulletGroup)) {
        TextBulletGroup g;
        std::memcpy(&g, bytes, sizeof g);
        if (g.flags & 1) {
            h.fill = g.bullet.fill;
            h.outline = g.bullet.outline;
        }
    }
    return h;
}

}  // namespace

// Keys go up in fives, but not each step is a key: 215 and 265 fall to the default and give 0.
int32_t TextGroupSize(uint32_t key) {
    switch (key) {
    case TG_NAME: return -1;
    case TG_FILL:
    case TG_OUTLINE: return 4;
    case TG_FONT: return sizeof(TextFontGroup);
    case TG_PLACEMENT: return sizeof(TextPlacementGroup);
    case TG_ALIGNMENT: return sizeof(TextAlignmentGroup);
    case TG_SPACING: return sizeof(TextSpacingGroup);
    case TG_TABS: return sizeof(TextTabsGroup);
    case TG_BULLET: return sizeof(TextBulletGroup);
    case TG_INDENTS: return sizeof(TextIndentsGroup);
    case TG_HYPHENATION: return sizeof(TextHyphenationGroup);
    case TG_DECORATIONS: return sizeof(TextDecorationsGroup);
    case TG_TRAILER: return sizeof(TextTrailerGroup);
    default: return 0;
    }
}

int TextCheckStyleBlock(const void *data, uint32_t size) {
    // The offsets read below get no range test of their own, so this check has to come first.
    if (!KeyListCheckBlock(data, size, 0)) return 0;
    const uint8_t *block = static_cast<const uint8_t *>(data);
    const uint32_t n = Get32(block + 4);
    const uint32_t index = Get32(block + 8);
    const uint32_t keys = Get32(block + 12);
    for (uint32_t i = 0; i < n; i++) {
        // Keys lie in the reverse order of the records: with three records, the key of record 0 is
        // at keys + 8 and that of record 2 at keys + 0.
        const uint32_t key = Get32(block + keys + 4 * (n - 1 - i));
        const uint32_t at = Get32(block + index + 4 * i);
        // A record's length is the distance to the next index entry, so the index holds n + 1
        // entries.
        const uint32_t length = Get32(block + index + 4 * (i + 1)) - at;
        const int32_t want = TextGroupSize(key);
        if (want == 0) return 0;
        if (want > 0 && length != static_cast<uint32_t>(want)) return 0;
        // A name of length 0 is refused too, since it has no room for its terminator.
        if (want < 0 && !std::memchr(block + at, 0, length)) return 0;
    }
    return 1;
}

// The list may fail to be made, which leaves groups at 0; callers test Valid before they use a new
// record.
TextStyleRecord::TextStyleRecord()
    : number(-1), parent(-1), styleKind(0), useCount(0), reserved(0), keepValue(0), builtIn(0), writeMark(0),
      groups(KeyListCreate(0)) {}

TextStyleRecord::~TextStyleRecord() { Destroy(); }

// The handle groups are removed first because destroying the list would drop their bytes without
// deleting the objects. Clearing groups makes a second call harmless, as when the destructor
// follows an explicit Destroy.
void TextStyleRecord::Destroy() {
    if (!groups) return;
    RemoveGroup(TG_FILL);
    RemoveGroup(TG_OUTLINE);
    RemoveGroup(TG_BULLET);
    KeyListDestroy(groups);
    groups = 0;
}

// On success the record owns the handles in the new bytes; on 0 they stay with the caller and the
// old group stays in place. The old handles must be read before the store overwrites them, and are
// deleted only after it has succeeded.
int TextStyleRecord::SetGroup(uint32_t key, const void *bytes, uint32_t size) {
    if (!groups) return 0;
    // Sized for the bullet, the largest group that owns handles. A bigger group, such as the
    // 780-byte tabs, skips the read.
    uint8_t old[sizeof(TextBulletGroup)];
    const uint32_t oldSize = GetGroupSize(key);
    GroupHandles before;
    if (oldSize && oldSize <= sizeof old && KeyListGet(groups, key, old, sizeof old) == static_cast<int32_t>(oldSize))
        before = HandlesOf(key, old, oldSize);
    if (KeyListSet(groups, key, bytes, size) != 0) return 0;
    // The replaced group's handles go unless the same ones were stored back.
    const GroupHandles after = HandlesOf(key, bytes, size);
    if (before.fill && before.fill != after.fill) delete before.fill;
    if (before.outline && before.outline != after.outline) delete before.outline;
    return 1;
}

// An absent group leaves the caller's buffer untouched; a present one that is shorter than the
// buffer leaves zeros behind it.
int TextStyleRecord::GetGroup(uint32_t key, void *bytes, uint32_t size) const {
    if (!groups || !KeyListHasKey(groups, key)) return 0;
    if (bytes && size) std::memset(bytes, 0, size);
    return KeyListGet(groups, key, bytes, size) >= 0 ? 1 : 0;
}

int TextStyleRecord::HasGroup(uint32_t key) const { return groups && KeyListHasKey(groups, key); }

uint32_t TextStyleRecord::GetGroupSize(uint32_t key) const { return groups ? KeyListGetSize(groups, key) : 0; }

void TextStyleRecord::RemoveGroup(uint32_t key) {
    // Null bytes carry no handles, so SetGroup sees the old ones as replaced and deletes them.
    if (HasGroup(key)) SetGroup(key, nullptr, 0);
}

// The handle stays owned by the record and lasts until the group is replaced or removed. Null may
// also mean a group that is present but holds no fill; HasGroup tells the two apart.
WFillHandle *TextStyleRecord::Fill() const {
    WFillHandle *h = nullptr;
    if (GetGroupSize(TG_FILL) == 4) GetGroup(TG_FILL, &h, 4);
    return h;
}

WOutlineHandle *TextStyleRecord::Outline() const {
    WOutlineHandle *h = nullptr;
    if (GetGroupSize(TG_OUTLINE) == 4) GetGroup(TG_OUTLINE, &h, 4);
    return h;
}

// Compares which groups are present, not what is in them. It is not symmetric: only the first
// style is refused for being built in or kept. The name is among the keys, so a named style never
// matches an unnamed one.
int TextStyleRecord::SameGroupShape(const TextStyleRecord *a, const TextStyleRecord *b) {
    if (!a || !b || a->keepValue || a->builtIn) return 0;
    for (uint32_t key = 200; key <= 265; key += 5) {
        if ((a->HasGroup(key) != 0) != (b->HasGroup(key) != 0)) return 0;
    }
    return 1;
}

namespace {

// Serves reading and writing alike, the direction being up to proc. The count grows only after a
// successful call and may be null.
int StreamRaw(void *stream, TextStreamProc proc, void *buffer, int32_t size, int32_t *count) {
    if (!proc(stream, buffer, size, 0)) return 0;
    if (count) *count += size;
    return 1;
}

/* A stored handle slot says whether the handle follows the block (1) or not (0): the
 * handle itself is an object of the archive, and its address in this process is
 * nothing to a reader (nor the same in two saves of one style). */
void MarkSlot(uint8_t *slot) {
    void *handle = nullptr;
    std::memcpy(&handle, slot, sizeof handle);
    const uint32_t follows = handle != nullptr ? 1 : 0;
    std::memcpy(slot, &follows, 4);
}

/* Marks every handle slot of a copy of a style's groups. */
void MarkHandleSlots(uint8_t *block) {
    // Overwrites pointers, so it must run on a copy of the block; on the live list the style would
    // lose its handles.
    uint32_t length = 0;
    for (uint32_t key : {TG_FILL, TG_OUTLINE}) {
        auto *slot = static_cast<uint8_t *>(_KeyListFind(block, key, &length));
        if (slot != nullptr && length == 4) MarkSlot(slot);
    }
    auto *bullet = static_cast<uint8_t *>(_KeyListFind(block, TG_BULLET, &length));
    if (bullet == nullptr || length != sizeof(TextBulletGroup)) return;
    uint8_t *fill = bullet + offsetof(TextBulletGroup, bullet) + offsetof(TextBulletRecord, fill);
    uint8_t *outline = bullet + offsetof(TextBulletGroup, bullet) + offsetof(TextBulletRecord, outline);
    // Without the flag the group owns no handle and none follows.
    if (Get32(bullet) & 1) {
        MarkSlot(fill);
        MarkSlot(outline);
    } else {
        std::memset(fill, 0, 4);
        std::memset(outline, 0, 4);
    }
}

}  // namespace

int TextStyleRecord::WriteTo(void *stream, TextStreamProc proc, int32_t *count) const {
    if (!groups || !proc) return 0;
    // The number is stored as a signed 16-bit value, which is why TextStyleTable::Enter limits the
    // range. Use count and write mark are not stored, as they belong to the running table.
    int32_t head[7] = {static_cast<int16_t>(number), parent, styleKind, reserved, keepValue, builtIn, 0};
    const void *block = MemLock(groups, 0);
    if (!block) return 0;
    const uint32_t size = KeyListBlockSize(block);
    // The copy lets the slots be marked without touching the live group, and the list be unlocked
    // before the stream is called.
    std::vector<uint8_t> stored(static_cast<const uint8_t *>(block), static_cast<const uint8_t *>(block) + size);
    MemUnlock(groups);
    MarkHandleSlots(stored.data());
    head[6] = static_cast<int32_t>(size);
    if (!StreamRaw(stream, proc, head, sizeof head, count) ||
        !StreamRaw(stream, proc, stored.data(), static_cast<int32_t>(size), count))
        return 0;
    // A present group sends its slot even when the handle is null, because ReadFrom asks for a
    // handle whenever the group is there.
    if (HasGroup(TG_FILL)) {
        WFillHandle *fill = Fill();
        if (!proc(stream, &fill, 0, 1)) return 0;
    }
    if (HasGroup(TG_OUTLINE)) {
        WOutlineHandle *outline = Outline();
        if (!proc(stream, &outline, 0, 2)) return 0;
    }
    TextBulletGroup bullet;
    if (GetGroupSize(TG_BULLET) == sizeof bullet && GetGroup(TG_BULLET, &bullet, sizeof bullet) && (bullet.flags & 1)) {
        // Unlike the fill and outline groups, a bullet sends only the handles it has; the 1 or 0
        // left in each slot tells the reader which will come.
        if (bullet.bullet.fill && !proc(stream, &bullet.bullet.fill, 0, 1)) return 0;
        if (bullet.bullet.outline && !proc(stream, &bullet.bullet.outline, 0, 2)) return 0;
    }
    return 1;
}

int TextStyleRecord::ReadFrom(void *stream, TextStreamProc proc, int32_t *count) {
    if (!proc) return 0;
    int32_t head[7];
    if (!StreamRaw(stream, proc, head, sizeof head, count)) return 0;
    const uint32_t size = static_cast<uint32_t>(head[6]);
    // Tested before allocating. A negative stored size turns into a huge unsigned one, -1 into
    // 4294967295, and fails the upper limit.
    if (size < 20 || size > TEXT_STYLE_MAX_BLOCK) return 0;
    MemHandle list = MemAlloc(0, 0, size);
    if (!list) return 0;
    uint8_t *block = static_cast<uint8_t *>(MemLock(list, 0));
    if (!block) {
        MemFree(list);
        return 0;
    }
    // Up to this point a failure leaves the record as it was; only a checked block gets to replace
    // its list.
    if (!StreamRaw(stream, proc, block, static_cast<int32_t>(size), count) || !TextCheckStyleBlock(block, size)) {
        MemUnlock(list);
        MemFree(list);
        return 0;
    }
    // A stored handle slot only says whether a handle follows (older writers stored
    // their addresses). Every slot is cleared before anything may read it.
    uint32_t length = 0;
    // These point into the locked block. After the unlock they are only compared with null, to
    // tell whether a group is present.
    uint8_t *fillSlot = static_cast<uint8_t *>(_KeyListFind(block, TG_FILL, &length));
    uint8_t *outlineSlot = static_cast<uint8_t *>(_KeyListFind(block, TG_OUTLINE, &length));
    uint8_t *bulletAt = static_cast<uint8_t *>(_KeyListFind(block, TG_BULLET, &length));
    bool bulletFill = false, bulletOutline = false;
    if (fillSlot) std::memset(fillSlot, 0, 4);
    if (outlineSlot) std::memset(outlineSlot, 0, 4);
    if (bulletAt) {
        TextBulletGroup g;
        std::memcpy(&g, bulletAt, sizeof g);
        if (g.flags & 1) {
            // Any nonzero slot counts as a handle to come, so a stored mark and a stored address
            // work alike.
            bulletFill = g.bullet.fill != nullptr;
            bulletOutline = g.bullet.outline != nullptr;
        }
        g.bullet.fill = nullptr;
        g.bullet.outline = nullptr;
        std::memcpy(bulletAt, &g, sizeof g);
    }
    MemUnlock(list);

    // The block is now safe to own: replacing this record's list releases only what
    // the slots hold, which is null until a handle is read.
    Destroy();
    groups = list;
    number = static_cast<int16_t>(head[0]);
    parent = head[1];
    styleKind = head[2];
    reserved = head[3];
    keepValue = head[4];
    builtIn = head[5];
    useCount = 0;
    writeMark = 0;

    if (fillSlot) {
        WFillHandle *fill = nullptr;
        if (!proc(stream, &fill, 0, 1)) return 0;
        // A refused store leaves the handle with this function, so it is deleted here.
        if (!SetGroup(TG_FILL, &fill, 4)) {
            delete fill;
            return 0;
        }
    }
    if (outlineSlot) {
        WOutlineHandle *outline = nullptr;
        if (!proc(stream, &outline, 0, 2)) return 0;
        if (!SetGroup(TG_OUTLINE, &outline, 4)) {
            delete outline;
            return 0;
        }
    }
    if (bulletFill || bulletOutline) {
        TextBulletGroup g;
        // Both handles are collected in a local copy and stored at once. Until that store nothing
        // else holds them, hence the deletes on the failing paths.
        GetGroup(TG_BULLET, &g, sizeof g);
        if (bulletFill && !proc(stream, &g.bullet.fill, 0, 1)) return 0;
        if (bulletOutline && !proc(stream, &g.bullet.outline, 0, 2)) {
            delete g.bullet.fill;
            return 0;
        }
        if (!SetGroup(TG_BULLET, &g, sizeof g)) {
            delete g.bullet.fill;
            delete g.bullet.outline;
            return 0;
        }
    }
    return 1;
}

/* ---- Storing a format record ---- */

namespace {

/* A store sets the flags of every value but the three justification limits. */
constexpr uint32_t kSpacingStoredFlags = 0x3c7;

/* A fill or outline group gets a copy of the handle; 0 when it could not be copied or
   stored. */
template <class Handle> int StoreHandleGroup(TextStyleRecord *style, uint32_t key, const Handle *handle) {
    Handle *copy = Handle::ConstructCopy(nullptr, handle);
    // Only a failed copy of an existing handle is an error; a format that marks the group but has
    // no handle still goes on to the store.
    if (handle && !copy) return 0;
    if (!style->SetGroup(key, &copy, 4)) {
        delete copy;
        return 0;
    }
    return 1;
}

}  // namespace

// Groups the format does not mark stay as they are, while a marked one is replaced whole, flags
// included. The first failure stops the run without undoing the groups already stored.
int StoreFormatGroups(TextStyleTable *table, TextStyleRecord *style, const TextFormatRecord *f) {
    if (!style || !f || !style->groups) return 0;
    int ok = 1;
    const uint32_t m = f->groupMask;
    if (ok && (m & TF_FILL)) ok = StoreHandleGroup(style, TG_FILL, f->fill);
    if (ok && (m & TF_OUTLINE)) ok = StoreHandleGroup(style, TG_OUTLINE, f->outline);
    if (ok && (m & TF_ANY_FONT)) {
        TextFontGroup g;
        // The style parts sit one bit higher in the mask than in the group: mask bit 3 becomes
        // group bit 2. ResolveInto shifts them back.
        g.flags = ((m & TF_FACE) ? 1u : 0u) | ((m & TF_SIZE) ? 2u : 0u) | ((m & TF_STYLE_PARTS) >> 1);
        g.font = f->font;
        ok = style->SetGroup(TG_FONT, &g, sizeof g);
    }
    if (ok && (m & TF_PLACEMENT)) {
        TextPlacementGroup g;
        g.flags = ((m & TF_VSHIFT) ? 1u : 0u) | ((m & TF_HSHIFT) ? 2u : 0u) | ((m & TF_ANGLE) ? 4u : 0u);
        g.verticalShift = f->verticalShift;
        g.horizontalShift = f->horizontalShift;
        g.charAngle = f->charAngle;
        ok = style->SetGroup(TG_PLACEMENT, &g, sizeof g);
    }
    if (ok && (m & TF_ALIGNMENT)) {
        TextAlignmentGroup g = {1, f->alignment};
        ok = style->SetGroup(TG_ALIGNMENT, &g, sizeof g);
    }
    if (ok && (m & TF_SPACING_BLOCK)) {
        TextSpacingGroup g;
        g.flags = 0;
        // Copies ten consecutive int32 fields, starting at charSpacing.
        std::memcpy(g.values, &f->charSpacing, sizeof g.values);
        for (int i = 0; i < 10; i++) {
            if (m & kTextSpacingMask[i]) g.flags |= 1u << kTextSpacingFlagBit[i];
        }
        // 0x3c7 keeps bits 0 to 2 and 6 to 9. The values behind bits 3 to 5 are still in the
        // group, but without a flag.
        g.flags &= kSpacingStoredFlags;
        ok = style->SetGroup(TG_SPACING, &g, sizeof g);
    }
    if (ok && (f->recordFlags & TF_REC_DECORATIONS)) {
        TextDecorationsGroup g;
        g.flags = 1;
        std::memcpy(g.rows, f->decorations, sizeof g.rows);
        ok = style->SetGroup(TG_DECORATIONS, &g, sizeof g);
    }
    if (ok && (m & TF_TABS)) {
        TextTabsGroup g;
        g.flags = 1;
        g.tabs = f->tabs;
        ok = style->SetGroup(TG_TABS, &g, sizeof g);
    }
    if (ok && (m & TF_BULLET)) {
        TextBulletGroup g;
        g.flags = 1;
        g.bullet = f->bullet;
        // The struct copy brought the format's own pointers; without these copies the style and
        // the format would both own the same objects.
        g.bullet.fill = WFillHandle::ConstructCopy(nullptr, f->bullet.fill);
        g.bullet.outline = WOutlineHandle::ConstructCopy(nullptr, f->bullet.outline);
        if ((f->bullet.fill && !g.bullet.fill) || (f->bullet.outline && !g.bullet.outline) ||
            !style->SetGroup(TG_BULLET, &g, sizeof g)) {
            delete g.bullet.fill;
            delete g.bullet.outline;
            ok = 0;
        }
    }
    if (ok && (m & TF_INDENTS)) {
        TextIndentsGroup g;
        // Bits 27 to 30 of the mask become bits 0 to 3: 0x28000000 gives 5, the first and third
        // indent.
        g.flags = (m & TF_INDENTS) >> 27;
        std::memcpy(g.indents, f->indents, sizeof g.indents);
        ok = style->SetGroup(TG_INDENTS, &g, sizeof g);
    }
    if (ok && (m & TF_HYPHENATION)) {
        TextHyphenationGroup g;
        g.flags = 1;
        g.hyphenation = f->hyphenation;
        ok = style->SetGroup(TG_HYPHENATION, &g, sizeof g);
    }
    if (ok && (f->recordFlags & TF_REC_TRAILER)) {
        TextTrailerGroup g;
        g.flags = 1;
        std::memcpy(g.trailer, f->trailer, sizeof g.trailer);
        ok = style->SetGroup(TG_TRAILER, &g, sizeof g);
    }
    // Done on failure as well, since earlier groups may already have changed the style.
    if (table) table->EmptyCacheSlot(style->number);
    return ok;
}
