// Shared fill and outline objects: defaults, copies, equality, edits and archives.
#include "fills/wrcattr.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/base.h"
#include "classlib/core/clscore.h"
#include "fills/fillimage.h"
#include "metafile/players/players.h"
#include "drawing/drawing.h"
#include "fills/wrclist.h"
#include "fills/patlib.h"
#include "resources/resource.h"
#include "fills/txrlib.h"
#include "print/procs/psprocs.h"
#include "fills/fillspriv.h"

// Keeps the attributes of drawn objects, an outline or a fill, as one raw record per
// reference-counted object, and copies, compares, edits, draws and archives those records. A
// fill's record is allocated to the size of its type, so changing type means freeing it and making
// another. Patterns, arrowheads, pictures and tile data sit in the records as handles, which
// copying shares, duplicates or counts by type. Tile drawing runs from a tile data handle to the
// fill that owns it and on to its picture. Archives hold 0 or 1 in place of handles, with the
// contents after the record, and loading turns those contents into handles of this process.
IMPLEMENT_SERIAL(WRefCountOutline, CObject, 1)
IMPLEMENT_SERIAL(WRefCountFill, CObject, 1)

namespace {

// Clears the whole colour before setting fields, because both Equal methods compare records with
// memcmp and a leftover byte in an unused component would make two like colours differ.
void SetRgb(ClrColor *color, uint8_t b0, uint8_t b1, uint8_t b2) {
    std::memset(color, 0, sizeof *color);
    color->model = CLR_RGB;
    color->paletteType = 5;
    color->comp[0] = b0;
    color->comp[1] = b1;
    color->comp[2] = b2;
}

/* The dialogs' entries; every one is null while no dialogs are installed. */
const FillDialogHooks &Dialogs() {
    // Returning an all-null table lets callers test a single entry without first testing the table
    // pointer. The installed table is looked up on each call, so nothing here holds on to one that
    // has since been replaced.
    static const FillDialogHooks none = {};
    const FillDialogHooks *hooks = FillGetDialogHooks();
    return hooks != nullptr ? *hooks : none;
}

/* The preparation the pattern and texture edits make before their records. */
void PrepareEdit() {
    if (Dialogs().prepareEdit != nullptr) Dialogs().prepareEdit();
}

/* A picture fill (tiled or texture) about to be edited: a record of another type, or
 * none, is made anew and set up by init, its tile data owned by the fill. False when it
 * cannot be made. */
bool HoldPictureRecord(WRefCountFill *fill, uint16_t type, void (*init)(FillRecord *)) {
    // A record of the right type is kept with its picture, so the dialog starts from the present
    // fill. Any other record is freed by MakeRecord before the dialog opens, and a cancelled edit
    // does not bring it back.
    if (fill->m_record == nullptr || fill->m_record->type != type) {
        if (!fill->MakeRecord(type)) return false;
        init(fill->m_record);
        // The owner is set after init because it is written into the tile data of the part that
        // init has just set up. DrawFillTile later finds the fill through it.
        SetFillTileDataOwner(&fill->m_record->tiled, fill);
    }
    return true;
}

// These two give the part initialisers the FillRecord signature that HoldPictureRecord takes as
// its function pointer.
void InitTiledRecord(FillRecord *record) { InitSharedTiledPart(&record->tiled); }
void InitTextureRecord(FillRecord *record) { InitSharedTexturePart(&record->texture); }

/* An edited picture is drawn over the square of half a million units. */
void SetEditedPictureRect(TiledFill *part) {
    const int32_t rect[4] = {0, 500000, 500000, 0};
    std::memcpy(part->pictureRect, rect, sizeof rect);
}

// Throws, so callers need no return after it. Raw record memory held at that point must be freed
// first, as the fill's Serialize does, since nothing else would free it.
[[noreturn]] void Damaged() { AfxThrowArchiveException(CArchiveException::genericException); }

/* The procedure library's start held over one load of graphic objects: taken by the
 * first check inside the loading brackets, so the index is read once per load (and not
 * at all for a load without procedures), and given back when both brackets close. */
struct ProcedureHold {
    bool fills = false, outlines = false, started = false;
};
ProcedureHold &Hold() {
    // One hold serves the whole process, so fills and outlines loaded together share a single
    // start of the library.
    static ProcedureHold hold;
    return hold;
}

/* A stored procedure atom is kept only when the procedure library lists it: atoms of
 * the library are the process's, so one of another run, or one the library no longer
 * holds, names nothing here. Outside a load the check starts and stops the library
 * itself. */
bool ProcedureListed(uint16_t atom) {
    // Atom 0 means no procedure and is answered before the library is touched.
    if (atom == 0) return false;
    ProcedureHold &hold = Hold();
    const bool loading = hold.fills || hold.outlines;
    // Inside a load the library is started by the first check and `started` stops later ones from
    // starting it again. With three atoms checked in one load there is one PsProcsInit here,
    // matched by one PsProcsTerm in HoldProcedureChecks. Outside a load each check makes its own
    // pair.
    if (!loading || !hold.started) PsProcsInit();
    if (loading) hold.started = true;
    const bool listed = PsProcsIsListed(atom) != 0;
    if (!loading) PsProcsTerm();
    return listed;
}

/* A procedure atom means nothing in another run: a screen naming one the library
 * does not list becomes the device's default screen. */
void CheckScreen(HalftoneScreen *screen) {
    // The function is tested first, so a screen that names no procedure does not start the
    // library. Both fields are cleared together, leaving no stale atom behind.
    if (screen->function == 3 && !ProcedureListed(screen->procedure)) {
        screen->function = 0;
        screen->procedure = 0;
    }
}

// Writes bytes alone, with no length. The caller must have written the count already, as the
// reader takes it first through ReadCount.
void WritePieces(CArchive &ar, const uint8_t *data, uint32_t count) {
    while (count > 0) {
        const uint32_t n = count < FILL_ARCHIVE_PIECE ? count : FILL_ARCHIVE_PIECE;
        ar.Write(data, n);
        data += n;
        count -= n;
    }
}

/* Reads count bytes in pieces; into `data` when it is not null, else they are skipped. */
void ReadPieces(CArchive &ar, uint8_t *data, uint32_t count) {
    uint8_t scratch[FILL_ARCHIVE_PIECE];
    while (count > 0) {
        const uint32_t n = count < FILL_ARCHIVE_PIECE ? count : FILL_ARCHIVE_PIECE;
        ar.ReadExact(data != nullptr ? data : scratch, n);
        if (data != nullptr) data += n;
        count -= n;
    }
}

/* A count read from the archive, refused before anything is allocated for it when
 * the archive does not hold that many bytes. */
uint32_t ReadCount(CArchive &ar) {
    DWORD count = 0;
    ar >> count;
    ar.EnsureReadable(count);
    return count;
}

/* An arrowhead block: n >= 1 points, node bytes from 10, points after them (offset
 * n + 6 or n + 7 from 4) and 9n + 11 bytes in all. */
bool ArrowheadIsSound(const uint8_t *block, uint32_t size) {
    // The smallest block has one point: 9 * 1 + 11 = 20 bytes. Anything shorter is refused before
    // the two header fields are read.
    if (size < 20) return false;
    uint16_t n = 0, pointsOffset = 0;
    std::memcpy(&n, block + 4, 2);
    std::memcpy(&pointsOffset, block + 6, 2);
    if (n < 1) return false;
    // With n = 4 the node bytes take 10 to 13, so the points start at 14 or, with one byte of
    // padding, at 15. Counted from byte 4 these are offsets 10 and 11, which are n + 6 and n + 7.
    if (pointsOffset != n + 6u && pointsOffset != n + 7u) return false;
    // For n = 4 the block must be 47 bytes. The size is the same for both offsets, and n is at
    // most 65535, so the product cannot overflow 32 bits.
    return size == 9u * n + 11u;
}

// Answers the interned handle, or 0 for an empty or unallocated block. The bytes are read into a
// vector and checked before any block is allocated, so a short or damaged archive throws with no
// handle left to free.
uint32_t ReadArrowhead(CArchive &ar) {
    const uint32_t count = ReadCount(ar);
    if (count == 0) return 0;
    std::vector<uint8_t> bytes(count);
    ReadPieces(ar, bytes.data(), count);
    if (!ArrowheadIsSound(bytes.data(), count)) Damaged();
    const MemHandle h = MemAlloc(1, 0, count);
    void *p = MemLock(h, 0);
    if (p == nullptr) return 0;
    std::memcpy(p, bytes.data(), count);
    MemUnlock(h);
    return InternOutlineData(h);
}

/* A handle field as stored: 1 when what it holds follows the record in the archive, 0
 * when nothing does. The handle's own value is this process's and would make two saves
 * of one drawing differ. */
uint32_t Follows(uint32_t handle) { return handle != 0 ? 1 : 0; }

/* The used bytes of a fill record with each handle field as stored: the pattern and the
 * tile picture say whether they follow; the tile data is rebuilt by every reader. */
void WriteStoredRecord(CArchive &ar, const FillRecord &record, uint32_t length) {
    // The handles are changed in a copy, leaving the live record alone. Only the first `length`
    // bytes are filled in and only those are written.
    FillRecord stored;
    std::memcpy(&stored, &record, length);
    if (FillTypeIsTwoColour(record.type)) {
        stored.twoColor.pattern = Follows(record.twoColor.pattern);
    } else if (FillTypeIsTiled(record.type)) {
        // A texture's picture is drawn anew from its description, and never stored.
        stored.tiled.picture = record.type == FILL_TEXTURE ? 0 : Follows(record.tiled.picture);
        // The tile data handle differs from run to run, so it is stored as 0 to keep two saves of
        // one drawing alike.
        stored.tiled.tileData = 0;
    }
    ar.Write(&stored, length);
}

// Writes a count and then the bytes. The record before it has already said that a block follows,
// so a block that cannot be locked must still write its count, as 0, which the readers take as no
// block.
void WriteBlock(CArchive &ar, uint32_t handle) {
    const uint32_t size = MemGetSize(handle);
    const auto *p = static_cast<const uint8_t *>(MemLock(handle, 0));
    if (p == nullptr) {
        ar << static_cast<DWORD>(0);
        return;
    }
    ar << static_cast<DWORD>(size);
    WritePieces(ar, p, size);
    MemUnlock(handle);
}

// The owner must be a WRefCountFill pointer, because DrawFillTile casts this untyped pointer
// straight back to that type. Answers 0 when the block cannot be had.
uint32_t NewSharedTileData(void *owner) {
    const MemHandle h = MemAlloc(1, 0, FILL_TILE_DATA_SHARED_SIZE);
    auto *data = static_cast<FillTileData *>(MemLock(h, 0));
    if (data == nullptr) return 0;
    data->owner = owner;
    MemUnlock(h);
    return h;
}

// Null means that this type of fill has no screen, or that there is no record. The pointer leads
// into the record itself, so it dies with the next FreeRecord or MakeRecord.
HalftoneScreen *ScreenOf(FillRecord *record) {
    if (record == nullptr) return nullptr;
    switch (record->type) {
        case FILL_UNIFORM: return &record->uniform.screen;
        case FILL_FOUNTAIN: return &record->fountain.screen;
        case FILL_MONOBITMAP1:
        case FILL_MONOBITMAP2: return &record->twoColor.screen;
        default: return nullptr;
    }
}

}  // namespace

// The memory is zeroed, so every handle field starts as none. Its size fits this type alone, so a
// record must not be turned into another type by writing to its type field.
FillRecord *AllocFillRecordMemory(uint16_t type) {
    auto *record = static_cast<FillRecord *>(std::calloc(1, FillRecordAllocSize(type)));
    if (record != nullptr) record->type = type;
    return record;
}

// Frees the memory alone. Handles inside it must have been released, or still be 0; FreeRecord is
// the way to drop a complete record.
void FreeFillRecordMemory(FillRecord *record) { std::free(record); }

/* ---- WRefCountOutline --------------------------------------------------------------- */

WRefCountOutline::WRefCountOutline(int32_t drawn) : m_refCount(0) {
    // The whole record is cleared, padding included, because Equal compares it byte by byte.
    std::memset(&m_record, 0, sizeof m_record);
    // Flag value 1 stands for no outline: the screen methods answer 0 for it, and picking a colour
    // turns it into 2.
    m_record.flags = drawn ? 2 : 1;
    m_record.width = 50;
    m_record.stretch = 100;
    MtxIdentity(&m_record.transform);
    SetRgb(&m_record.color, 0, 128, 0);
}

WRefCountOutline::WRefCountOutline(int32_t width, const ClrColor *color, int32_t dashIndex, int32_t startArrow,
                                   int32_t endArrow)
    : m_refCount(0) {
    std::memset(&m_record, 0, sizeof m_record);
    m_record.flags = 2;
    m_record.width = width;
    m_record.stretch = 100;
    MtxIdentity(&m_record.transform);
    if (color != nullptr) m_record.color = *color;
    if (dashIndex != 0) SetDashFromLibrary(dashIndex);
    if (startArrow != 0) SetArrowheadFromLibrary(&m_record.startArrow, startArrow);
    if (endArrow != 0) SetArrowheadFromLibrary(&m_record.endArrow, endArrow);
}

WRefCountOutline::WRefCountOutline(const OutlineRecord *record, int32_t duplicate) : m_refCount(0) {
    std::memset(&m_record, 0, sizeof m_record);
    if (record != nullptr)
        CopyFromRecord(record, 1, 1, duplicate);
    else
        m_record.flags = 1;
}

WRefCountOutline::WRefCountOutline(const WRefCountOutline &other) : CObject(), m_refCount(0) {
    std::memset(&m_record, 0, sizeof m_record);
    CopyFromRecord(&other.m_record, 1, 1, 0);
}

WRefCountOutline::~WRefCountOutline() = default;

// The two switches choose what is taken. Colour alone leaves width, arrowheads and the rest as
// they are; the rest alone keeps this outline's own colour; with neither, nothing changes and the
// answer is 0. Without `duplicate` the arrowhead handles are shared with the source.
int32_t WRefCountOutline::CopyFromRecord(const OutlineRecord *record, int32_t copyColor, int32_t copyRest,
                                         int32_t duplicate) {
    if (record == nullptr) return 0;
    if (copyRest) {
        // The own colour is saved because the memcpy overwrites the full record, colour included.
        const ClrColor own = m_record.color;
        std::memcpy(&m_record, record, sizeof m_record);
        if (!copyColor) m_record.color = own;
        if (duplicate) {
            for (uint32_t *field : {&m_record.startArrow, &m_record.endArrow})
                if (*field != 0) *field = InternOutlineData(MemDuplicate(1, *field));
        }
    } else if (copyColor) {
        m_record.color = record->color;
    }
    return copyColor || copyRest ? 1 : 0;
}

void WRefCountOutline::SetRecordParts(const WRefCountOutline *other, int32_t copyColor, int32_t copyRest) {
    if (other != nullptr) CopyFromRecord(&other->m_record, copyColor, copyRest, 0);
}

// Arrowheads are compared by handle, not by content, so two outlines match only when their fields
// hold the same handles.
int32_t WRefCountOutline::Equal(const WRefCountOutline *other) const {
    if (other == nullptr) return 0;
    return std::memcmp(&m_record, &other->m_record, sizeof m_record) == 0 ? 1 : 0;
}

int32_t WRefCountOutline::EditWithDialog(HWND parent) {
    if (Dialogs().editOutline == nullptr) return 0;
    // The handles from before the dialog show which arrowheads it replaced. Those left as they
    // were are already the outline's own and need no second duplicate.
    const uint32_t start = m_record.startArrow, end = m_record.endArrow;
    const int32_t result = Dialogs().editOutline(parent, &m_record);
    // Arrowheads the dialog changed become interned duplicates of their own.
    if (result)
        for (uint32_t *field : {&m_record.startArrow, &m_record.endArrow})
            if (*field != 0 && *field != (field == &m_record.startArrow ? start : end))
                *field = InternOutlineData(MemDuplicate(1, *field));
    return result;
}

int32_t WRefCountOutline::EditColor(HWND parent) {
    if (Dialogs().editColour == nullptr) return 0;
    // The dialog works on copies, so a cancelled edit leaves both the colour and the screen
    // untouched.
    ClrColor colour = m_record.color;
    HalftoneScreen screen = m_record.screen;
    if (!Dialogs().editColour(parent, 1, &colour, &screen)) return 0;
    m_record.color = colour;
    m_record.screen = screen;
    // Choosing a colour for an absent outline makes it a drawn one. Other flag values are left
    // alone.
    if (m_record.flags == 1) m_record.flags = 2;
    return 1;
}

int32_t WRefCountOutline::SetScreenSwitch(int32_t mode) {
    if (m_record.flags == 1) return 0;
    m_record.screen.screenSwitch = mode == 1 ? 1 : 0;
    return 1;
}

// Answers 0 for no outline, 1 for the switch on and 2 for off. SetScreenSwitch stores each mode
// but 1 as 0, so a mode of 2 set there reads back as 2.
int32_t WRefCountOutline::GetScreenMode() const {
    if (m_record.flags == 1) return 0;
    return m_record.screen.screenSwitch == 1 ? 1 : 2;
}

int32_t WRefCountOutline::SetDashFromLibrary(int32_t) {
    // The dash-style library comes with the pen dialog; it holds no style yet.
    EnsureOutlineLibraries();
    return 0;
}

int32_t WRefCountOutline::SetArrowheadFromLibrary(uint32_t *field, int32_t index) {
    if (field == nullptr) return 0;
    if (index == 0) {
        *field = 0;
        return 1;
    }
    // The arrowhead library comes with the pen dialog; it holds no arrowhead yet, so
    // every other index is above its count.
    EnsureOutlineLibraries();
    return 0;
}

void WRefCountOutline::Serialize(CArchive &ar) {
    if (ar.IsStoring()) {
        // The handles are replaced in a copy so that saving does not disturb the live outline. The
        // order is record, start block, end block, and the reader depends on it.
        OutlineRecord stored = m_record;
        stored.startArrow = Follows(m_record.startArrow);
        stored.endArrow = Follows(m_record.endArrow);
        ar.Write(&stored, sizeof stored);
        for (uint32_t field : {m_record.startArrow, m_record.endArrow})
            if (field != 0) WriteBlock(ar, field);
        return;
    }
    m_refCount = 0;
    OutlineRecord record;
    ar.ReadExact(&record, sizeof record);
    // The stored fields are read as yes or no before they are cleared; they tell which blocks
    // follow.
    const bool hasStart = record.startArrow != 0, hasEnd = record.endArrow != 0;
    // The writer's handles mean nothing here.
    record.startArrow = 0;
    record.endArrow = 0;
    CheckScreen(&record.screen);
    // The record goes in with both arrowheads at 0, so if reading one of them throws, the outline
    // is left without it and not with a handle from the writer.
    m_record = record;
    if (hasStart) m_record.startArrow = ReadArrowhead(ar);
    if (hasEnd) m_record.endArrow = ReadArrowhead(ar);
}

/* ---- WRefCountFill ------------------------------------------------------------------ */

WRefCountFill::WRefCountFill(int32_t uniform) : m_refCount(0), m_value(0), m_record(nullptr) {
    // The allocation can fail and leave m_record null. The other methods allow for this: Equal and
    // Serialize treat a null record as type 0.
    MakeRecord(uniform ? FILL_UNIFORM : FILL_NONE);
    if (uniform && m_record != nullptr) SetRgb(&m_record->uniform.color, 0, 64, 0);
}

WRefCountFill::WRefCountFill(const FillRecord *record, int32_t duplicate)
    : m_refCount(0), m_value(0), m_record(nullptr) {
    if (record != nullptr)
        CopyFrom(record, duplicate);
    else
        MakeRecord(FILL_NONE);
}

// Shares the pattern handle and does not duplicate it. The value is not carried over but starts at
// 0, and so does the reference count.
WRefCountFill::WRefCountFill(const WRefCountFill &other) : CObject(), m_refCount(0), m_value(0), m_record(nullptr) {
    CopyFrom(other.m_record, 0);
}

WRefCountFill::~WRefCountFill() { FreeRecord(); }

// Must run before a record is dropped, as it gives back what the record holds: the picture entry
// and the tile data for bitmaps and textures, the whole tiled part for vectors. Two-colour
// patterns need nothing here because the data cache keeps them. Calling it with no record does
// nothing.
void WRefCountFill::FreeRecord() {
    if (m_record == nullptr) return;
    switch (m_record->type) {
        case FILL_COLORBITMAP:
        case FILL_TEXTURE:
            FillReleaseImageEntry(m_record->tiled.picture);
            m_record->tiled.picture = 0;
            FreeFillTileData(&m_record->tiled.tileData);
            break;
        case FILL_VECTOR:
            FreeSharedTiledPart(&m_record->tiled);
            break;
        default:
            break;
    }
    FreeFillRecordMemory(m_record);
    m_record = nullptr;
}

// The old record goes first, so a failure leaves the fill with none, and any pointer taken into
// the old one is dead either way. The new record is all zero but for its type.
bool WRefCountFill::MakeRecord(uint16_t type) {
    FreeRecord();
    m_record = AllocFillRecordMemory(type);
    return m_record != nullptr;
}

// Answers 1 in every case, even when memory runs out; a null m_record is then the sign. The source
// must not be this fill's own record, since that is freed before the copy is read.
int32_t WRefCountFill::CopyFrom(const FillRecord *record, int32_t duplicate) {
    FreeRecord();
    if (record == nullptr) return 1;
    const uint16_t type = record->type;
    FillRecord *copy = AllocFillRecordMemory(type);
    if (copy == nullptr) return 1;
    // A vector record is not copied as bytes; its case below takes over the extra word and leaves
    // the tiled part to CopySharedTiledPart.
    if (type != FILL_VECTOR) std::memcpy(copy, record, FillRecordAllocSize(type));
    switch (type) {
        case FILL_MONOBITMAP1:
        case FILL_MONOBITMAP2:
            if (duplicate && copy->twoColor.pattern != 0)
                copy->twoColor.pattern = InternFillData(MemDuplicate(1, copy->twoColor.pattern));
            break;
        case FILL_COLORBITMAP:
        case FILL_TEXTURE:
            // Both fills now name the same picture entry, and FreeRecord releases it once for
            // each, so the copy must count its own reference.
            if (copy->tiled.picture != 0) FillAddRefImageEntry(copy->tiled.picture);
            CopySharedTiledPart(&copy->tiled, &record->tiled);
            // The tile data must name this fill. Were the source still named, a tile of the copy
            // would be drawn through the source, even after that had been destroyed.
            SetFillTileDataOwner(&copy->tiled, this);
            break;
        case FILL_VECTOR:
            copy->extraWord = record->extraWord;
            CopySharedTiledPart(&copy->tiled, &record->tiled);
            SetFillTileDataOwner(&copy->tiled, this);
            break;
        default:
            break;
    }
    m_record = copy;
    return 1;
}

// Starts the object over, with reference count and value back at 0. A null colour leaves the
// zeroed one from the allocation.
int32_t WRefCountFill::SetUniform(const ClrColor *color) {
    FreeRecord();
    m_refCount = 0;
    m_value = 0;
    if (!MakeRecord(FILL_UNIFORM)) return 0;
    if (color != nullptr) m_record->uniform.color = *color;
    return 1;
}

uint32_t WRefCountFill::GetRecordUsedSize() const { return m_record != nullptr ? FillRecordUsedSize(m_record) : 0; }

// Compares type, value, used size and then the used bytes. Patterns, pictures and tile data count
// by handle, so equal contents under different handles do not match.
int32_t WRefCountFill::Equal(const WRefCountFill *other) const {
    if (other == nullptr) return 0;
    const uint16_t a = m_record != nullptr ? m_record->type : 0;
    const uint16_t b = other->m_record != nullptr ? other->m_record->type : 0;
    if (a != b || m_value != other->m_value) return 0;
    const uint32_t size = GetRecordUsedSize();
    if (size != other->GetRecordUsedSize()) return 0;
    if (size == 0) return 1;
    return std::memcmp(m_record, other->m_record, size) == 0 ? 1 : 0;
}

// A fill without a record is edited as a uniform one. Types with no case here, such as PostScript
// fills, answer 0 unchanged. Textures are drawn at 256 by 256, the size that loading uses too.
int32_t WRefCountFill::EditByType(HWND parent) {
    if (FillGetDialogHooks() == nullptr) return 0;
    if (m_record == nullptr && !MakeRecord(FILL_UNIFORM)) return 0;
    switch (m_record->type) {
        case FILL_UNIFORM: return EditUniform(parent);
        case FILL_FOUNTAIN: return EditFountain(parent, 0);
        case FILL_MONOBITMAP1:
        case FILL_MONOBITMAP2: return EditTwoColorPattern(parent);
        case FILL_COLORBITMAP: return EditFullColorPattern(parent);
        case FILL_VECTOR: return EditVectorPattern(parent);
        case FILL_TEXTURE: return EditTexture(parent, 256, 256);
        default: return 0;
    }
}

int32_t WRefCountFill::EditUniform(HWND parent) {
    if (Dialogs().editColour == nullptr) return 0;
    // The change of type happens before the dialog opens, so after a cancel the fill stays a
    // mid-grey uniform one although the answer is 0.
    if (m_record == nullptr || m_record->type != FILL_UNIFORM) {
        if (!MakeRecord(FILL_UNIFORM)) return 0;
        SetRgb(&m_record->uniform.color, 128, 128, 128);
    }
    ClrColor colour = m_record->uniform.color;
    HalftoneScreen screen = m_record->uniform.screen;
    if (!Dialogs().editColour(parent, 0, &colour, &screen)) return 0;
    m_record->uniform.color = colour;
    m_record->uniform.screen = screen;
    return 1;
}

int32_t WRefCountFill::EditFountain(HWND parent, int32_t steps) {
    if (Dialogs().editFountain == nullptr) return 0;
    if (m_record == nullptr || m_record->type != FILL_FOUNTAIN) {
        if (!MakeRecord(FILL_FOUNTAIN)) return 0;
        FountainFill &f = m_record->fountain;
        // A new fountain runs linearly from black at position 0 to white at 100, with its middle
        // at 50. Two stops also keep it inside the range that Serialize accepts on loading.
        f.kind = FOUNTAIN_LINEAR;
        f.steps = 50;
        f.midPointSwitch = 1;
        f.midPoint = 50;
        f.stopCount = 2;
        SetRgb(&f.stops[0].color, 0, 0, 0);
        f.stops[0].position = 0;
        SetRgb(&f.stops[1].color, 255, 255, 255);
        f.stops[1].position = 100;
    }
    // A step count of 0 keeps the stored one. Another value is set before the dialog, so that the
    // dialog shows it, and it stays after a cancel.
    if (steps != 0) m_record->fountain.steps = static_cast<uint16_t>(steps);
    // The dialog edits in place: a cancelled edit leaves the part as it was.
    FountainFill work = m_record->fountain;
    if (!Dialogs().editFountain(parent, &work)) return 0;
    m_record->fountain = work;
    return 1;
}

int32_t WRefCountFill::EditPostScript(HWND) { return 0; }

int32_t WRefCountFill::EditTwoColorPattern(HWND parent) {
    if (Dialogs().editPattern == nullptr) return 0;
    PrepareEdit();
    // A type-8 fill is edited as it is: replacing it would lose its pattern and colours.
    if (m_record == nullptr || (m_record->type != FILL_MONOBITMAP1 && m_record->type != FILL_MONOBITMAP2)) {
        if (!MakeRecord(FILL_MONOBITMAP1)) return 0;
        InitTwoColorPatternFill(&m_record->twoColor);
        // The loaded pattern is ours: the data cache keeps it, as for every fill's pattern.
        m_record->twoColor.pattern = InternFillData(m_record->twoColor.pattern);
    }
    const uint32_t before = m_record->twoColor.pattern;
    if (!Dialogs().editPattern(parent, m_record)) return 0;
    const uint32_t chosen = m_record->twoColor.pattern;
    // A newly chosen pattern is duplicated, so the fill keeps a block apart from the dialog's. An
    // unchanged handle is the fill's already.
    if (chosen != 0 && chosen != before) m_record->twoColor.pattern = InternFillData(MemDuplicate(1, chosen));
    return 1;
}

int32_t WRefCountFill::EditFullColorPattern(HWND parent) {
    if (Dialogs().editFullColour == nullptr) return 0;
    PrepareEdit();
    if (!HoldPictureRecord(this, FILL_COLORBITMAP, InitTiledRecord)) return 0;
    const uint32_t tileData = m_record->tiled.tileData;
    if (!Dialogs().editFullColour(parent, &m_record->tiled)) return 0;
    // The dialog is given the live tiled part and may write over this field, so the fill's own
    // tile data is put back and marked as its own again.
    m_record->tiled.tileData = tileData;
    SetFillTileDataOwner(&m_record->tiled, this);
    SetEditedPictureRect(&m_record->tiled);
    return 1;
}

int32_t WRefCountFill::EditVectorPattern(HWND parent) {
    if (Dialogs().editPattern == nullptr) return 0;
    PrepareEdit();
    if (!HoldPictureRecord(this, FILL_VECTOR, InitTiledRecord)) return 0;
    if (!Dialogs().editPattern(parent, m_record)) return 0;
    SetFillTileDataOwner(&m_record->tiled, this);
    return 1;
}

/* The texture rendered as a tile picture entry of the block store; 0 on failure. */
static uint32_t RenderTexturePicture(TextureSpec *spec, int32_t width, int32_t height);

int32_t WRefCountFill::EditTexture(HWND parent, int32_t width, int32_t height) {
    if (Dialogs().editTexture == nullptr) return 0;
    PrepareEdit();
    if (!HoldPictureRecord(this, FILL_TEXTURE, InitTextureRecord)) return 0;
    if (!Dialogs().editTexture(parent, m_record)) return 0;
    // The old picture shows the texture as it was before the edit, so its reference is given up
    // before a new one is drawn.
    FillReleaseImageEntry(m_record->tiled.picture);
    m_record->tiled.picture = 0;
    SetFillTileDataOwner(&m_record->tiled, this);
    SetEditedPictureRect(&m_record->tiled);
    m_record->tiled.tileWidth = 500000;
    m_record->tiled.tileHeight = 500000;
    // A zero size asks for the description alone: the edit succeeds and the fill has no picture.
    if (width == 0 || height == 0) return 1;
    m_record->tiled.picture = RenderTexturePicture(&m_record->texture.description, width, height);
    return m_record->tiled.picture != 0 ? 1 : 0;
}

// The DIB is freed once the image has been made, on the failing paths too. What comes back is a
// block-store entry, which the record then holds and FreeRecord releases.
static uint32_t RenderTexturePicture(TextureSpec *spec, int32_t width, int32_t height) {
    HGLOBAL dib = TxrRenderTileDib(spec, width, height);
    if (dib == nullptr) return 0;
    const void *bytes = GlobalLock(dib);
    UdxImage *image = bytes != nullptr ? FillImageFromPackedDib(static_cast<const uint8_t *>(bytes),
                                                                static_cast<uint32_t>(GlobalSize(dib)))
                                       : nullptr;
    if (bytes != nullptr) GlobalUnlock(dib);
    GlobalFreeAndClear(&dib);
    return image != nullptr ? FillAddImageEntry(image) : 0;
}

int32_t WRefCountFill::SetScreenSwitch(int32_t mode) {
    HalftoneScreen *screen = ScreenOf(m_record);
    if (screen == nullptr) return 0;
    screen->screenSwitch = mode == 1 ? 1 : 0;
    return 1;
}

int32_t WRefCountFill::GetScreenMode() const {
    const HalftoneScreen *screen = ScreenOf(m_record);
    if (screen == nullptr) return 0;
    return screen->screenSwitch != 0 ? 1 : 2;
}

// A bitmap or texture without an image answers 0, but a vector fill answers 1 even when it has no
// picture and draws nothing.
int32_t WRefCountFill::DrawTile(UdxFront *target) {
    if (m_record == nullptr) return 0;
    WorldRect rect;
    std::memcpy(&rect, m_record->tiled.pictureRect, sizeof rect);
    switch (m_record->type) {
        case FILL_COLORBITMAP:
        case FILL_TEXTURE: {
            UdxImage *image = FillEntryImage(m_record->tiled.picture);
            if (image == nullptr) return 0;
            UdxDrawBitmap(target, image, &rect);
            return 1;
        }
        case FILL_VECTOR:
            if (m_record->tiled.picture != 0) NmxPlayStoredPage(m_record->tiled.picture, 1, &rect, target);
            return 1;
        default:
            return 0;
    }
}

// The way from a tile data handle back to its fill. The size is checked first so that `owner` is
// not read from a block too short to hold it.
int DrawFillTile(UdxFront *target, uint32_t tileData) {
    if (tileData == 0 || MemGetSize(tileData) < FILL_TILE_DATA_SHARED_SIZE) return 0;
    auto *data = static_cast<FillTileData *>(MemLock(tileData, 0));
    if (data == nullptr) return 0;
    auto *owner = static_cast<WRefCountFill *>(data->owner);
    // Only the owner pointer is needed, so the block is unlocked before drawing starts.
    MemUnlock(tileData);
    return owner != nullptr ? owner->DrawTile(target) : 0;
}

// Fits DrawFillTile to a callback with a third argument, which is ignored.
int DrawFillTileHost(UdxFront *target, uint32_t tileData, uintptr_t) { return DrawFillTile(target, tileData); }

// The stored form is type, length and value, then the used record bytes, then what the type adds.
// A length of 0 ends it after the three numbers. Each type's writing case has a loading case below
// that must read exactly the same items, or everything after this fill is read from the wrong
// place.
void WRefCountFill::Serialize(CArchive &ar) {
    if (ar.IsStoring()) {
        const uint32_t type = m_record != nullptr ? m_record->type : 0;
        const uint32_t length = GetRecordUsedSize();
        ar << static_cast<DWORD>(type) << static_cast<DWORD>(length) << static_cast<DWORD>(m_value);
        if (length == 0) return;
        WriteStoredRecord(ar, *m_record, length);
        switch (type) {
            case FILL_MONOBITMAP1:
            case FILL_MONOBITMAP2:
                if (m_record->twoColor.pattern != 0) WriteBlock(ar, m_record->twoColor.pattern);
                break;
            case FILL_COLORBITMAP: {
                // The tile picture travels as a packed DIB; without one the count is 0
                // and the fill reads back as none.
                std::vector<uint8_t> dib;
                if (FillImageToPackedDib(FillEntryImage(m_record->tiled.picture), &dib)) {
                    ar << static_cast<DWORD>(dib.size());
                    WritePieces(ar, dib.data(), static_cast<uint32_t>(dib.size()));
                } else {
                    ar << static_cast<DWORD>(0);
                }
                break;
            }
            case FILL_VECTOR: {
                // Nothing is written here, not even a count, because the stored picture field is 0
                // and the reader then looks for none.
                if (m_record->tiled.picture == 0) break;
                HMMIO file = BlkOpen(m_record->tiled.picture, 0);
                const LONG size = file != nullptr ? BlkGetSize(m_record->tiled.picture) : 0;
                std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
                // The whole metafile is read into memory before its count is written. A failed
                // read can then still be stored as 0 and does not leave a promised count without
                // its bytes.
                if (file == nullptr || size <= 0 || mmioRead(file, reinterpret_cast<HPSTR>(bytes.data()), size) != size) {
                    ar << static_cast<DWORD>(0);
                } else {
                    ar << static_cast<DWORD>(size);
                    WritePieces(ar, bytes.data(), static_cast<uint32_t>(size));
                }
                if (file != nullptr) BlkClose(file);
                break;
            }
            case FILL_TEXTURE:
                // The count is a fixed 0, since the picture is drawn again on loading; the reader
                // refuses any other number.
                ar << static_cast<DWORD>(0);
                break;
            default:
                break;
        }
        return;
    }

    m_refCount = 0;
    FreeRecord();
    DWORD type = 0, length = 0, value = 0;
    ar >> type >> length >> value;
    m_value = value;
    if (length == 0) {
        if (type != 0) Damaged();
        return;
    }
    // The type is checked first because the record keeps 16 bits of it: 0x10002 would otherwise
    // pass as 2. The length limit keeps the read below inside the allocated memory.
    if (type > 0xFFFF || length > FillRecordAllocSize(type)) Damaged();
    FillRecord *record = AllocFillRecordMemory(static_cast<uint16_t>(type));
    if (record == nullptr) AfxThrowMemoryException();
    // The record is not yet held by the fill, so it has to be freed here before the exception goes
    // on.
    try {
        ar.ReadExact(record, length);
    } catch (...) {
        FreeFillRecordMemory(record);
        throw;
    }
    // Handles inside the bytes are the writer's: none of them is kept.
    uint32_t storedPattern = 0, storedPicture = 0;
    if (type == FILL_MONOBITMAP1 || type == FILL_MONOBITMAP2) {
        storedPattern = record->twoColor.pattern;
        record->twoColor.pattern = 0;
    } else if (FillTypeIsTiled(static_cast<uint16_t>(type))) {
        storedPicture = record->tiled.picture;
        record->tiled.picture = 0;
        record->tiled.tileData = 0;
    }
    const bool stopsSound = type != FILL_FOUNTAIN || (record->fountain.stopCount >= 1 &&
                                                      record->fountain.stopCount <= FOUNTAIN_MAX_STOPS);
    // The type inside the bytes must agree with the one before them, and the length must be
    // exactly the used size. The stop count is tested first, so the used size is not worked out
    // from a count outside its range.
    if (record->type != type || !stopsSound || length != FillRecordUsedSize(record)) {
        FreeFillRecordMemory(record);
        Damaged();
    }
    if (HalftoneScreen *screen = ScreenOf(record)) CheckScreen(screen);
    if (type == FILL_POSTSCRIPT && !ProcedureListed(record->postScript.procedure)) record->postScript.procedure = 0;
    // The fill owns the record from here on. The writer's handles have been cleared, so if a later
    // read throws, FreeRecord meets only zeros or handles made here.
    m_record = record;

    switch (type) {
        case FILL_MONOBITMAP1:
        case FILL_MONOBITMAP2: {
            if (storedPattern == 0) break;
            const uint32_t count = ReadCount(ar);
            if (count == 0) break;
            const MemHandle h = MemAlloc(1, 0, count);
            auto *p = static_cast<uint8_t *>(MemLock(h, 0));
            // Until InternFillData takes the block, it belongs to this code and must be unlocked
            // and freed if the read throws.
            try {
                ReadPieces(ar, p, count);  // skipped when the block could not be had
            } catch (...) {
                if (p != nullptr) MemUnlock(h);
                MemFree(h);
                throw;
            }
            if (p != nullptr) {
                MemUnlock(h);
                m_record->twoColor.pattern = InternFillData(h);
            }
            break;
        }
        case FILL_COLORBITMAP: {
            const uint32_t count = ReadCount(ar);
            if (count == 0) {
                std::memset(m_record, 0, FILL_SIZE_TILED);  // kept as no fill, as ever
                break;
            }
            std::vector<uint8_t> dib(count);
            ReadPieces(ar, dib.data(), count);
            UdxImage *image = FillImageFromPackedDib(dib.data(), count);
            if (image == nullptr) Damaged();
            m_record->tiled.picture = FillAddImageEntry(image);
            m_record->tiled.tileData = NewSharedTileData(this);
            break;
        }
        case FILL_VECTOR: {
            uint32_t count = 0;
            if (storedPicture != 0) count = ReadCount(ar);
            BlockId id = 0;
            if (count != 0) {
                // The metafile goes piece by piece into a block-store file. The loop runs to the
                // end even when the file could not be made, so that the archive moves past all
                // `count` bytes.
                HMMIO file = BlkCreateTempFile(&id, count);
                uint32_t left = count;
                std::vector<uint8_t> piece(FILL_ARCHIVE_PIECE);
                while (left > 0) {
                    const uint32_t n = left < FILL_ARCHIVE_PIECE ? left : FILL_ARCHIVE_PIECE;
                    try {
                        ar.ReadExact(piece.data(), n);
                    } catch (...) {
                        if (file != nullptr) BlkClose(file);
                        if (id != 0) BlkRelease(id);
                        throw;
                    }
                    // After a failed write the entry is released and the id set to 0. Later pieces
                    // are still read but no longer written, and the zero id marks the failure
                    // below.
                    if (file != nullptr && mmioWrite(file, reinterpret_cast<const char *>(piece.data()), n) != LONG(n)) {
                        BlkClose(file);
                        file = nullptr;
                        BlkRelease(id);
                        id = 0;
                    }
                    left -= n;
                }
                if (file != nullptr) BlkClose(file);
            }
            const uint32_t tileData = id != 0 ? NewSharedTileData(this) : 0;
            // A vector fill needs both its metafile and its tile data; with either missing it
            // loads as no fill. Freeing the bare memory is enough, because the record's own handle
            // fields are still 0.
            if (id == 0 || tileData == 0) {
                if (id != 0) BlkRelease(id);
                FreeFillRecordMemory(m_record);
                m_record = nullptr;
                break;
            }
            m_record->tiled.picture = id;
            m_record->tiled.tileData = tileData;
            break;
        }
        case FILL_TEXTURE: {
            DWORD stored = 0;
            ar >> stored;
            if (stored != 0) Damaged();
            // When the texture library cannot be started the picture stays 0, and the fill still
            // keeps its description.
            if (TxrIsReady() || TxrLibInitQuiet())
                m_record->tiled.picture = RenderTexturePicture(&m_record->texture.description, 256, 256);
            m_record->tiled.tileData = NewSharedTileData(this);
            if (m_record->tiled.tileData == 0) {
                FreeFillRecordMemory(m_record);
                m_record = nullptr;
            }
            break;
        }
        default:
            break;
    }
}

// Opens or closes one of the two loading brackets. They are flags and not counts, so one close
// ends a bracket however often it was opened. If fills close while outlines are still open, the
// library stays started; closing outlines then stops it, once, and only if some check had started
// it.
void HoldProcedureChecks(int outlines, int open) {
    ProcedureHold &hold = Hold();
    (outlines ? hold.outlines : hold.fills) = open != 0;
    if (!hold.fills && !hold.outlines && hold.started) {
        hold.started = false;
        PsProcsTerm();
    }
}
