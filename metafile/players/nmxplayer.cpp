// The binary-metafile player: header, tables, the record loop and the handle functions.
#include "metafile/players/nmxplayer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/base.h"
#include "graphics/colour/colour.h"
#include "graphics/gdi/gdi.h"
#include "metafile/stream/mfstream.h"
#include "metafile/players/nmxreader.h"
#include "metafile/players/nmxtext.h"
#include "graphics/records/records.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"

namespace {

// Plays the records of a binary metafile into a drawing context. Building the core reads the
// header, master index and tables; a play then enters a page chunk, and PlayRecords takes record
// heads from the reader and gives them to Handle, which decodes the fields and calls the context.
// Through the lent host callbacks the context can come back for fill cells, containers and what
// lies beneath a lens, so plays nest. Nested plays share one chunk reader, so functions that move
// it put the position back. The exported functions wrap a core in a tagged handle.
constexpr uint32_t kPlayerTag = 0x58504D4E;  // "NMPX"
// A play gives up when this many records have failed. Below the limit a failed record is skipped
// and the play goes on.
constexpr int kFailureLimit = 512;
// Bounds the record loops running inside one another, since a fill cell may use a fill whose own
// cell has to be played. Without it a procedure that refers to itself would exhaust the stack.
constexpr int kNestingLimit = 64;
// Bounds object lists that lead to procedures with lists of their own, so a list that reaches
// itself comes to an end.
constexpr int kListDepthLimit = 16;

// Truncates towards zero and holds the result inside 32 bits, because converting a double beyond
// that range is undefined. 3 at a scale of 254 gives 762, -5 at 0.5 gives -2, and 2000000000 at 2
// gives 2147483647.
int32_t Scaled(int32_t v, double scale) {
    const double d = std::trunc(v * scale);
    return d >= 2147483647.0 ? 2147483647 : d <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(d);
}

}  // namespace

/* The player core: one per handle. */
class NmxPlayerCore {
public:
    NmxPlayerCore(const MetaStream &stream, const NmxPlayerOptions *options);
    ~NmxPlayerCore();
    NmxPlayerCore(const NmxPlayerCore &) = delete;
    NmxPlayerCore &operator=(const NmxPlayerCore &) = delete;
    // False when any step of the constructor failed. The play and query methods test the same
    // flag.
    bool Ready() const { return ready_; }
    int PlayAll(UdxFront *context);
    int PlayPage(int page, UdxFront *context);
    int GetPageRect(int page, WorldRect *rect);
    int GetExtent(WorldRect *rect);
    // Decides who restarts the progress count: 2 makes PlayAll set a total for the file, 3 makes
    // each page set its own, and 0 does neither.
    void SetMode(int mode) { mode_ = mode; }
    /* Plays procedure `number` (table kinds 11 and 12) into the context; the host
     * callbacks lent to the context come here. */
    int DrawProcedure(int number, int kind, UdxFront *context);
    /* Draws what lies beneath a lens: its container's records up to the lens object. */
    int PlayPlacement(int32_t offset, UdxFront *context);

private:
    int ReadHeader();
    int LoadTables();
    // Plays from the current position until a record of stopKind has been handled. A stopKind of 1
    // means one whole object, from its opening record to the matching end.
    int PlayRecords(int stopKind, UdxFront *context);
    /* 0 success (*moved when the handler placed the stream itself), else the failure. */
    int Handle(const NmxRecordHead &head, UdxFront *c, bool *moved, bool *pageInvisible);
    int BeginPage(UdxFront *c, bool *invisible);
    /* Plays the objects an object list names (one whole object each); the stream
     * position is put back afterwards. */
    int PlayObjectList(int32_t at, UdxFront *c, int depth);
    /* Records of the container chunk at `offset` (a page or procedure) up to the reader's
     * stream end, its opening record skipped. */
    int PlayContainerPart(int chunkType, int32_t offset, UdxFront *c);
    /* Reads the first record of the container chunk just entered: 0 when it is of kind
     * `opening`. */
    int FirstRecord(int opening);
    // The image is owned by images_ and lent to the caller, who must not release it. Null when the
    // number is outside the table or the image cannot be read.
    UdxImage *Image(int number);
    /* Sets the image's link to the stored file of entry `number` of the image table: a
     * block-store entry made once per number. */
    int ApplyLink(UdxImage *image, int number);
    /* Starts the block store for this player, once. */
    bool Store();
    void RelativeTile(FillRecord *fill, const WorldRect &box) const;

    // Declared before reader_, which keeps a pointer to it, so that the reader is destroyed first.
    NmxChunkReader chunks_;
    std::unique_ptr<NmxReader> reader_;
    NmxPlayTables tables_;
    NmxPlayerOptions options_ = {};
    // Offsets from the master index. Slot 0 first carries the offset of the index itself, taken
    // from the header, and a slot that is not positive means the table is absent.
    int32_t slots_[NMX_MASTER_SLOTS] = {};
    WorldRect fileRect_ = {};
    // Converts file units to the drawing interface's units. ReadHeader sets it before a reader is
    // made, because the readers take it when they are built.
    double scale_ = 1.0;
    int platformCode_ = 0;
    bool platformWindows_ = false;
    int is16Bit_ = 0;
    // Flags of the page last begun, kept so that its end record undoes just what the start did:
    // bit 0 means the context's page was not opened, 0x10 that a mapping was pushed.
    int32_t pageFlags_ = 0;
    int tintDepth_ = 0;
    // Mappings pushed by records and not yet popped. The mapping a page pushes is not counted here
    // but tracked in pageFlags_.
    int mappingDepth_ = 0;
    int mode_ = 0;
    int32_t recordTotal_ = 0;
    int nesting_ = 0;
    // Records that failed since the current page began. Nested plays add to the same count, so a
    // failure inside a fill cell also marks the page as incomplete.
    int failures_ = 0;
    int32_t flags_ = 1; /* bit 0: page object lists may be recorded */
    // Set while a page's lenses are played for recording, so that this extra pass does not restart
    // the progress count.
    int recording_ = 0;
    std::vector<ClrXform *> tints_; /* pushed by this play and not yet popped */
    bool ready_ = false;
    // Holds a pointer to this object, which is one reason the core cannot be copied.
    UdxHostCallbacks host_ = {};
    std::map<int, UdxImage *> images_;                       /* stored-block images read so far, by number */
    std::map<int, BlockId> links_;                           /* image links made so far, by number */
    BlockId blockId_ = 0;                                    /* the stream's own entry, when registered */
    bool storeStarted_ = false;
    std::vector<std::unique_ptr<NmxAttributes>> textGroups_; /* the text-group stack: bundle */
    std::vector<std::unique_ptr<NmxAttributes>> textStyles_; /* and the style set inside */
};

// What callers hold. The tag is checked before core is used and is cleared when the player is
// freed.
struct NmxPlayer {
    uint32_t tag;
    NmxPlayerCore *core;
};

/* 16-bit files store a relative tile's size, not its per cent: it is turned back into
 * per cent of the object's box (the flag is dropped when the box has no size, and for
 * text and image records, which are given none). */
void NmxPlayerCore::RelativeTile(FillRecord *fill, const WorldRect &box) const {
    if (!is16Bit_) return;
    const bool two = fill->type == FILL_MONOBITMAP1 || fill->type == FILL_MONOBITMAP2;
    if (!two && fill->type != FILL_VECTOR) return;
    // References into the part of the record that matches the fill type, so the assignments below
    // change the fill itself.
    uint16_t &flags = two ? fill->twoColor.tileFlags : fill->tiled.tileFlags;
    int32_t &tileWidth = two ? fill->twoColor.tileWidth : fill->tiled.tileWidth;
    int32_t &tileHeight = two ? fill->twoColor.tileHeight : fill->tiled.tileHeight;
    if (!(flags & FILL_TILE_RELATIVE)) return;
    const double width = static_cast<double>(box.right) - box.left,
                 height = static_cast<double>(box.top) - box.bottom;
    if (width == 0 || height == 0) {
        flags &= ~FILL_TILE_RELATIVE;
        return;
    }
    // A stored width of 500 in a box 2000 wide becomes 25 per cent. The absolute value covers
    // boxes whose sides run the other way.
    tileWidth = static_cast<int32_t>(std::fabs(tileWidth / width * 100));
    tileHeight = static_cast<int32_t>(std::fabs(tileHeight / height * 100));
}

namespace {
// The player value is the pointer stored in host_. The result is turned round on the way out: the
// core answers NMX_OK for success, the context is given nonzero.
int DrawFillCell(UdxFront *context, uint32_t item, uintptr_t player) {
    return reinterpret_cast<NmxPlayerCore *>(player)->DrawProcedure(static_cast<int>(item), 12, context) ==
           NMX_OK;
}
int DrawContainer(UdxFront *context, uint32_t item, uintptr_t player) {
    return reinterpret_cast<NmxPlayerCore *>(player)->DrawProcedure(static_cast<int>(item), 11, context) ==
           NMX_OK;
}
// For this kind the item still indexes the procedure table, but DrawProcedure reads the entry as a
// placement header and plays what lies beneath the lens.
int DrawPlacement(UdxFront *context, uint32_t item, uintptr_t player) {
    return reinterpret_cast<NmxPlayerCore *>(player)->DrawProcedure(static_cast<int>(item), 13, context) ==
           NMX_OK;
}
}  // namespace

// Gives back what the play gathered, including tints whose closing record never came. Links may be
// views of the stream's own store entry, so they go before it, and the store is ended last and
// only if this player started it.
NmxPlayerCore::~NmxPlayerCore() {
    for (auto &entry : images_) UdxReleaseImage(entry.second);
    for (ClrXform *x : tints_) ClrXformDestroy(x);
    for (auto &entry : links_) BlkRelease(entry.second);
    if (blockId_) BlkRelease(blockId_);
    if (storeStarted_) BlkStoreTerm();
}

// Started on first need, so files without links do not touch the store. A failed start leaves the
// flag false and a later call tries again.
bool NmxPlayerCore::Store() {
    if (!storeStarted_) storeStarted_ = BlkStoreInit() != 0;
    return storeStarted_;
}

// Reads or copies the stored file once, keeps the store entry in links_ and sets it on the image.
// The stream position and chunk depth are the same afterwards, because this runs in the middle of
// an image record.
int NmxPlayerCore::ApplyLink(UdxImage *image, int number) {
    const auto found = links_.find(number);
    if (found != links_.end()) return UdxSetImageLink(image, static_cast<int32_t>(found->second), nullptr, 0) ? NMX_OK
                                                                                                          : NMX_READ_FAILED;
    // Table numbers start at 1, so entry n is element n - 1. Zero and negative numbers are refused
    // before the cast.
    if (number < 1 || static_cast<size_t>(number) > tables_.blocks.size() || !Store()) return NMX_READ_FAILED;
    const int32_t back = chunks_.Tell();
    const int depth = chunks_.Depth();
    int32_t length = 0;
    BlockId id = 0;
    // On success the stream stands at the first byte of the stored file and length holds its size.
    // Both branches below depend on that position.
    int r = reader_->EnterStoredFile(tables_.blocks[number - 1], &length);
    if (r == NMX_OK && blockId_) {
        // The file is in the store already: the link is a view of its data.
        id = BlkCreateView(blockId_, static_cast<DWORD>(chunks_.Origin() + chunks_.Tell()), static_cast<DWORD>(length));
        if (id == 0) r = NMX_READ_FAILED;
    } else if (r == NMX_OK) {
        // Without a store entry for the stream, the bytes are copied to a temporary file. It is
        // closed on both outcomes, while its store entry lives on through the id.
        HMMIO file = BlkCreateTempFile(&id, static_cast<DWORD>(length));
        r = file ? chunks_.CopyToMmio(file, length) : NMX_READ_FAILED;
        if (file) BlkClose(file);
    }
    while (chunks_.Depth() > depth) chunks_.Leave(NMX_IMAG);
    chunks_.Seek(back);
    DWORD user = 0;
    if (r == NMX_OK && BlkGetUserValue(id, &user) && BlkSetUserValue(id, user | 0x40) &&
        UdxSetImageLink(image, static_cast<int32_t>(id), nullptr, 0)) {
        // Remembered only after the link was set. On the failure path below the id is released
        // instead, so no half-made entry is found by the next record.
        links_[number] = id;
        return NMX_OK;
    }
    if (id) BlkRelease(id);
    return r != NMX_OK ? r : NMX_READ_FAILED;
}

// Looks the image up by number first, and on the first use reads it from its block. The reader may
// have entered several chunks by the time it returns, so they are left one by one until the old
// depth is reached.
UdxImage *NmxPlayerCore::Image(int number) {
    // An image used by several records is read once.
    const auto found = images_.find(number);
    if (found != images_.end()) return found->second;
    if (number < 1 || static_cast<size_t>(number) > tables_.blocks.size()) return nullptr;
    const int32_t back = chunks_.Tell();
    const int depth = chunks_.Depth();
    UdxImage *image = reader_->ReadImage(tables_.blocks[number - 1]);
    while (chunks_.Depth() > depth) chunks_.Leave(NMX_IMAG);
    chunks_.Seek(back);
    // A failed read is not remembered, so another record with the same number tries again.
    if (image) images_[number] = image;
    return image;
}

// The order matters: the header gives the coordinate size and scale, these choose the reader, the
// reader loads the master index, and the index places the tables. An early return leaves ready_
// false, and the create function then discards the object.
NmxPlayerCore::NmxPlayerCore(const MetaStream &stream, const NmxPlayerOptions *options) : chunks_(stream) {
    host_ = {DrawFillCell, DrawContainer, DrawPlacement, DrawContainer, reinterpret_cast<uintptr_t>(this)};
    if (options) options_ = *options;
    options_.reserved = 0;
    if (ReadHeader() != NMX_OK) return;
    // Two-byte and four-byte coordinates are laid out differently, so each has its own reader
    // behind one interface.
    if (is16Bit_)
        reader_.reset(new (std::nothrow) NmxReader16(&chunks_, scale_));
    else
        reader_.reset(new (std::nothrow) NmxReader32(&chunks_, scale_));
    if (!reader_) return;
    // The first argument is the index offset found in the header. The call then fills the whole
    // array, slot 0 included.
    if (reader_->ReadMasterIndex(slots_[0], slots_) != NMX_OK) return;
    // A Windows file read through a multimedia stream is in the block store itself, so
    // the files it holds can be linked to where they lie.
    if (platformWindows_ && (stream.flags & 0xFu) == META_KIND_MMIO && stream.file && Store())
        blockId_ = BlkAddMmio(static_cast<HMMIO>(stream.file));
    ready_ = LoadTables() == NMX_OK;
}

// Checks the signature, form type, platform and coordinate size, then takes the scale, the file
// rectangle, the record count and the master index offset. Text fields are read first because they
// do not depend on byte order.
int NmxPlayerCore::ReadHeader() {
    // RIFF (or RIFX) form "NMX1", then 'cont' first.
    char lead[12];
    // The twelve bytes are the four-letter signature, a length and the four-letter form type. The
    // length is not used here.
    if (chunks_.Seek(0) != 0 || chunks_.Read(lead, 12) != NMX_OK) return NMX_READ_FAILED;
    const bool big = std::memcmp(lead, "RIFX", 4) == 0;
    if ((!big && std::memcmp(lead, "RIFF", 4) != 0) || std::memcmp(lead + 8, "NMX1", 4) != 0)
        return NMX_READ_FAILED;
    if (chunks_.Enter(NMX_CONT, 12) != NMX_OK) return NMX_READ_FAILED;
    // The chunk must hold a whole header, so the reads below do not run past it.
    if (chunks_.Limit() - chunks_.Tell() < static_cast<int32_t>(sizeof(NmxHeader))) {
        chunks_.Leave(NMX_CONT);
        return NMX_READ_FAILED;
    }
    // One byte longer than the read, and zeroed. The smaller buffers also have a spare zero byte,
    // so fields that fill their width still end as strings.
    char text[63] = {};
    int r = chunks_.Read(text, 62);
    char name[33] = {}, platform[17] = {}, number[5] = {}, size[3] = {};
    std::memcpy(name, text, 32);
    std::memcpy(platform, text + 32, 16);
    std::memcpy(number, text + 48, 4);
    std::memcpy(size, text + 52, 2);
    const int code = NmxPlatformCode(platform);
    // The comparison starts at the second character and covers the 22 letters of the title, so the
    // first byte of the name may be anything.
    if (r == NMX_OK && (std::strncmp(name + 1, "Norva Binary Meta File", 22) != 0 || code == 1))
        r = NMX_READ_FAILED;
    if (r == NMX_OK && (code == 4) != big) r = NMX_READ_FAILED;  // the byte order must match the platform
    // Two or four bytes per coordinate. Text that is not a number gives 0 and is refused with the
    // other values.
    const int coordinate = std::atoi(size);
    if (r == NMX_OK && coordinate != 2 && coordinate != 4) r = NMX_READ_FAILED;
    platformCode_ = std::atoi(number);
    is16Bit_ = coordinate == 2;
    platformWindows_ = NmxPlatformIsWindows(code) != 0;
    // The platform is set before the first binary number is read, so that the shorts, doubles and
    // longs below are read in its byte order.
    if (r == NMX_OK) r = chunks_.SetPlatform(code);
    int16_t unit = 0;
    double unitSize = 0;
    int32_t values[11] = {};
    if (r == NMX_OK) r = chunks_.ReadShorts(&unit, 1);
    if (r == NMX_OK) r = chunks_.ReadDoubles(&unitSize, 1);
    if (r == NMX_OK) r = chunks_.ReadLongs(values, 11);
    const int left = chunks_.Leave(NMX_CONT);
    if (r != NMX_OK || left != NMX_OK) return NMX_READ_FAILED;
    // Unit code 0x40 multiplies by 0.0254, the metres in an inch; other codes take the size as
    // metres. The factor of ten million makes 0.001 inch a scale of 254.
    double scale = (unit == 0x40 ? unitSize * 0.0254 : unitSize) * 10000000.0;
    // Rejects zero, negative, infinite and not-a-number scales before coordinates are multiplied
    // by them.
    if (!std::isfinite(scale) || scale <= 0 || scale > 1e6) return NMX_READ_FAILED;
    // Removes the small error of the multiplication. Scaled truncates, so 10 units at 253.9999999
    // would give 2539 instead of 2540.
    if (std::fabs(scale - std::round(scale)) < 1e-6) scale = std::round(scale);
    scale_ = scale;
    slots_[0] = values[3];  // the master index
    // Scaled at once, so that page 0 of GetPageRect can hand it out without further work.
    fileRect_ = {Scaled(values[6], scale_), Scaled(values[7], scale_), Scaled(values[8], scale_),
                 Scaled(values[9], scale_)};
    recordTotal_ = values[10];
    return NMX_OK;
}

// Loads the tables in a fixed order and stops at the first failure. Several loaders are given the
// whole of tables_ and can see what earlier calls put there, so keep the order when adding one.
// The first four tables are skipped when absent; the later loaders are called with offset 0
// instead.
int NmxPlayerCore::LoadTables() {
    auto at = [&](int slot) { return slots_[slot] > 0 ? slots_[slot] : 0; };
    int r = at(2) ? reader_->ReadPageIndex(at(2), &tables_.pages, &tables_.pageLists) : NMX_OK;
    if (r == NMX_OK && at(4)) r = reader_->ReadProcIndex(at(4), &tables_.procedures, &tables_.procedureLists);
    if (r == NMX_OK && at(5)) r = reader_->ReadTableList(at(5), 5, &tables_.bitmaps);
    if (r == NMX_OK && at(8)) r = reader_->ReadEffectIndex(at(8), &tables_.blocks);
    if (r == NMX_OK)
        r = reader_->LoadFonts(at(7), !options_.fontMatchFlag,
                               reinterpret_cast<HWND>(static_cast<intptr_t>(options_.fontMatchOption)),
                               &tables_);
    if (r == NMX_OK) r = reader_->LoadColourTable(at(21), &tables_.colours);
    if (r == NMX_OK) r = reader_->LoadScreenTable(at(18), &tables_.screens);
    if (r == NMX_OK) r = reader_->LoadOutlineTable(at(15), &tables_);
    if (r == NMX_OK) r = reader_->LoadOutlineTypeTable(at(16), &tables_);
    if (r == NMX_OK) r = reader_->LoadPenTable(at(19), &tables_);
    if (r == NMX_OK) r = reader_->LoadDashTable(at(20), &tables_);
    if (r == NMX_OK) r = reader_->LoadArrowPairs(at(17), &tables_);
    if (r == NMX_OK) r = reader_->LoadArrows(at(6), &tables_);
    return r;
}

// Plays the pages in table order. A page with dropped records does not stop the play but decides
// the final result, while any other failure ends it at once.
int NmxPlayerCore::PlayAll(UdxFront *context) {
    if (!ready_ || !context) return NMX_READ_FAILED;
    if (!recording_ && mode_ == 2 && options_.progressProc) {
        // The total covers the whole file. Pages leave the count alone in this mode, so progress
        // runs on from one page to the next.
        options_.done = 0;
        options_.total = recordTotal_;
    }
    int result = NMX_OK;
    for (size_t page = 1; page <= tables_.pages.size(); ++page) {
        const int r = PlayPage(static_cast<int>(page), context);
        if (r == NMX_RECORDS_DROPPED) result = r;
        else if (r != NMX_OK) return NMX_READ_FAILED;
    }
    return result;
}

int NmxPlayerCore::PlayPage(int page, UdxFront *context) {
    if (!ready_ || !context) return NMX_READ_FAILED;
    int32_t cookie = 0;
    // Nothing has been entered or moved yet, so a refusal can return directly. From here on the
    // context is owed an EndEmbedded whenever it gave a cookie.
    if (context->BeginEmbedded(options_.embedId, &cookie) != 0) return NMX_READ_FAILED;
    const int32_t back = chunks_.Tell();
    const int depth = chunks_.Depth();
    int r = page >= 1 && static_cast<size_t>(page) <= tables_.pages.size()
                ? chunks_.Enter(NMX_PAGE, tables_.pages[page - 1])
                : NMX_READ_FAILED;
    if (r == NMX_OK) {
        // Counted afresh for each page, so one damaged page does not use up the limit of the next.
        failures_ = 0;
        r = PlayRecords(10, context);
        // Records that failed were skipped: the page is not what the file holds.
        if (r == NMX_OK && failures_ > 0) r = NMX_RECORDS_DROPPED;
        // A page left early (invisible) has already been left.
        if (chunks_.Depth() > depth) chunks_.Leave(NMX_PAGE);
    }
    // Runs also when the page number is out of range or its chunk cannot be entered, so the
    // embedded drawing does not stay open.
    if (cookie) context->EndEmbedded(cookie);
    chunks_.Seek(back);
    return r;
}

// Page 0 means the whole file and answers from the header. For a real page the opening record is
// read just far enough to reach its rectangle, and nothing is drawn.
int NmxPlayerCore::GetPageRect(int page, WorldRect *rect) {
    if (!ready_ || !rect) return NMX_READ_FAILED;
    if (page == 0) {
        *rect = fileRect_;
        return NMX_OK;
    }
    if (page < 1 || static_cast<size_t>(page) > tables_.pages.size()) return NMX_READ_FAILED;
    const int32_t back = chunks_.Tell();
    int r = chunks_.Enter(NMX_PAGE, tables_.pages[page - 1]);
    if (r != NMX_OK) return r;
    r = FirstRecord(9);
    if (r == NMX_OK) {
        // The rectangle follows the page number and flags, so both must be read to reach it
        // although neither is used.
        r = reader_->Structure(1, [&](int) -> int {
            int16_t number = 0;
            int32_t flags = 0;
            int q = reader_->Short(&number);
            if (q == NMX_OK) q = reader_->Long(&flags);
            if (q == NMX_OK) q = reader_->ReadRect(rect);
            return q;
        });
        // FirstRecord leaves the record open. It is closed here before its chunk is left.
        reader_->EndRecord();
    }
    chunks_.Leave(NMX_PAGE);
    chunks_.Seek(back);
    return r;
}

// Prefers the extent chunk named by slot 23 and falls back to the file rectangle when there is
// none.
int NmxPlayerCore::GetExtent(WorldRect *rect) {
    if (!ready_ || !rect) return NMX_READ_FAILED;
    if (slots_[23] < 1) return GetPageRect(0, rect);
    const int32_t back = chunks_.Tell();
    int r = chunks_.Enter(NMX_XTNT, slots_[23]);
    if (r != NMX_OK) return r;
    int32_t v[4];
    // Four 32-bit values take 16 bytes, which must still lie inside the chunk.
    r = chunks_.Tell() + 16 <= chunks_.Limit() ? chunks_.ReadLongs(v, 4) : NMX_READ_FAILED;
    if (r == NMX_OK) *rect = {v[0], v[1], v[2], v[3]};
    chunks_.Leave(NMX_XTNT);
    chunks_.Seek(back);
    return r;
}

// Reads the opening record, tests visibility, opens the page and its mapping in the context, and
// then lets a context that accepts recording draw the page's lens objects once in advance. The
// page's own records follow later, in PlayRecords.
int NmxPlayerCore::BeginPage(UdxFront *c, bool *invisible) {
    WorldRect rect = {}, mapping[2] = {};
    int32_t flags = 0;
    int32_t count = 0;
    int16_t number = 0;
    AffineMatrix matrix;
    MtxIdentity(&matrix);
    int r = reader_->Structure(3, [&](int part) -> int {
        int q = NMX_OK;
        if (part == 1) {
            int16_t value = 0;
            int32_t end = 0;
            q = reader_->Short(&number);
            if (q == NMX_OK) q = reader_->Long(&flags);
            if (q == NMX_OK) q = reader_->ReadRect(&rect);
            if (q == NMX_OK) q = reader_->Long(&end);
            if (q == NMX_OK) q = reader_->Short(&value);
            if (q == NMX_OK) q = reader_->Long(&count);
        } else if (part == 2) {
            q = reader_->ReadMatrix(&matrix);
        } else {
            uint8_t on = 0;
            q = reader_->Byte(&on);
            // The bit stored in the file is ignored. It is set again only when the mapping byte
            // says that two rectangles follow, so a later pop always has rectangles behind its
            // push.
            flags &= ~0x10;
            if (q == NMX_OK && on) {
                flags |= 0x10;
                q = reader_->ReadRect(&mapping[0]);
                if (q == NMX_OK) q = reader_->ReadRect(&mapping[1]);
            }
        }
        return q;
    });
    if (r != NMX_OK) return NMX_READ_FAILED;
    // When a single page is played, the page's own record count is the total. The recording pass
    // and nested plays do not reach this point with a count to restart.
    if (!recording_ && mode_ == 3 && options_.progressProc) {
        options_.done = 0;
        options_.total = count;
    }
    // Stored before the visibility test and the context calls, because the page's end record is
    // handled in another call and has no other way to learn them.
    pageFlags_ = flags;
    // An empty rectangle (never set) does not hide the page.
    const bool hasRect = rect.left != rect.right || rect.top != rect.bottom;
    if (hasRect && !c->IsRectVisible(&rect)) {
        *invisible = true;
        return NMX_OK;
    }
    // The page is opened before its mapping is pushed. The end record undoes the two in the
    // opposite order.
    if (!(flags & 1) && c->BeginPage() != 0) return NMX_READ_FAILED;
    if ((flags & 0x10) && c->PushMappingMode(&mapping[0], &mapping[1]) != 0) return NMX_READ_FAILED;
    // PlayPlacement clears the bit while it plays what lies beneath a lens, so recording does not
    // start again from inside itself.
    if (!(flags_ & 1) || !c->AcceptsRecording()) return NMX_OK;
    // The lenses of the page (and the transforms they sit under) are drawn once for the
    // context to record before the page is drawn.
    const int32_t list = number >= 1 && static_cast<size_t>(number) <= tables_.pageLists.size()
                             ? tables_.pageLists[number - 1]
                             : 0;
    recording_ = 1;
    // Once this has succeeded, EndRecording is called below even if the list fails, so the context
    // is not left recording.
    r = c->BeginRecording(nullptr) == 0 ? NMX_OK : NMX_READ_FAILED;
    if (r == NMX_OK) {
        r = PlayObjectList(list, c, 0);
        if ((flags & 8) && !MtxIsIdentity(&matrix) && c->RestoreLastGlobalTransfo() != 0) r = NMX_READ_FAILED;
        if (c->EndRecording() != 0) r = NMX_READ_FAILED;
    }
    recording_ = 0;
    return r;
}

// Plays the lenses and transforms an object list names, and follows procedures to their lists.
// Lists are loaded once and kept by offset. Items of other types are passed over.
int NmxPlayerCore::PlayObjectList(int32_t at, UdxFront *c, int depth) {
    if (at <= 0) return NMX_OK;  // no list
    if (depth >= kListDepthLimit) return NMX_READ_FAILED;
    auto found = tables_.objectLists.find(at);
    if (found == tables_.objectLists.end()) {
        std::vector<NmxListItem> items;
        if (reader_->LoadObjectList(at, &items) != NMX_OK) return NMX_READ_FAILED;
        found = tables_.objectLists.emplace(at, std::move(items)).first;
    }
    const std::vector<NmxListItem> items = found->second;  // a nested load may add lists
    const int32_t back = chunks_.Tell();
    int r = NMX_OK;
    for (const NmxListItem &item : items) {
        if (item.type == NMX_REF_LENS || item.type == NMX_REF_TRANSFORM) {
            // One whole object, from a record of the chunk being played.
            if (item.value < 0 || item.value >= chunks_.Limit() || chunks_.Seek(item.value) != item.value) {
                r = NMX_READ_FAILED;
                break;
            }
            // Stop kind 1 plays a single object. For a transform item that is one record; for an
            // object with an opening record it runs to the matching end.
            if ((r = PlayRecords(1, c)) != NMX_OK) break;
        } else if (item.type == NMX_REF_PROCEDURE) {
            const int n = item.value;
            if (n < 1 || static_cast<size_t>(n) > tables_.procedureLists.size()) {
                r = NMX_READ_FAILED;
                break;
            }
            // A procedure's list names records of its own chunk.
            if (tables_.procedureLists[n - 1] <= 0) continue;
            // Offsets in a procedure's list are checked against the limit of the chunk that is
            // open, so the procedure's chunk has to be entered before its list is played.
            if (chunks_.Enter(NMX_PROC, tables_.procedures[n - 1]) != NMX_OK) {
                r = NMX_READ_FAILED;
                break;
            }
            r = PlayObjectList(tables_.procedureLists[n - 1], c, depth + 1);
            chunks_.Leave(NMX_PROC);
            if (r != NMX_OK) break;
        }
    }
    chunks_.Seek(back);
    return r == NMX_OK ? NMX_OK : NMX_READ_FAILED;
}

// Decodes one record and makes the matching context call. It answers NMX_OK, a failure, or -1 when
// the kind has no handler. Fields are read completely before the context is called, so a damaged
// record draws nothing. The caller moves on to the next record unless *moved is set.
int NmxPlayerCore::Handle(const NmxRecordHead &head, UdxFront *c, bool *moved, bool *pageInvisible) {
    NmxReader &rd = *reader_;
    // The context answers 0 for success. Any other value becomes one failure code, which the
    // record loop counts.
    auto call = [](int result) { return result == 0 ? NMX_OK : NMX_READ_FAILED; };
    NmxContainerRef container = {};
    // Builds a style of pointers into the attributes and the local container reference. It copies
    // nothing, so the attributes must outlive the call that uses the style. Parts the record did
    // not carry stay null.
    auto style = [&container](const NmxAttributes &a) {
        UdxStyle s = {};
        if (a.hasFill) s.fill = &a.fill;
        if (a.hasOutline) s.outline = &a.outline;
        if (a.hasContainer) {
            container = {a.containerProcedure, a.containerValue};
            s.container = &container;
        }
        if (a.hasLens) s.lens = reinterpret_cast<const UdxLensRecord *>(&a.lens);
        return s;
    };
    switch (head.kind) {
        case 2: {
            std::vector<char> text;
            const int r = rd.Structure(1, [&](int) -> int { return rd.ReadString(&text); });
            if (r != NMX_OK) return r;
            if (text.empty()) text.push_back('\0');  // a record without its text field
            // The length passed on leaves out the terminator. For a record without text that makes
            // it 0.
            return call(c->Comment(text.data(), static_cast<int32_t>(text.size() - 1)));
        }
        case 9:
            return BeginPage(c, pageInvisible);
        case 10:
            // The mapping lies inside the page, so it is popped before the page is ended.
            if ((pageFlags_ & 0x10) && c->PopMappingMode() != 0) return NMX_READ_FAILED;
            return (pageFlags_ & 1) ? NMX_OK : call(c->EndPage());
        case 11: {
            // The layer's transform and mapping record the state the layer was begun in;
            // the records inside set it themselves.
            int16_t page = 0, layer = 0;
            std::vector<char> name;
            const int r = rd.Structure(3, [&](int part) -> int {
                int q = NMX_OK;
                if (part == 2) {
                    AffineMatrix m;
                    return rd.ReadMatrix(&m);
                }
                if (part == 3) {
                    uint8_t on = 0;
                    WorldRect mapping[2];
                    q = rd.Byte(&on);
                    if (q == NMX_OK && on) q = rd.ReadRect(&mapping[0]);
                    if (q == NMX_OK && on) q = rd.ReadRect(&mapping[1]);
                    return q;
                }
                int32_t v = 0;
                q = rd.Short(&page);
                if (q == NMX_OK) q = rd.Short(&layer);
                if (q == NMX_OK) q = rd.Long(&v);
                if (q == NMX_OK) q = rd.Long(&v);
                if (q == NMX_OK) q = rd.ReadString(&name);
                return q;
            });
            if (r != NMX_OK) return r;
            if (name.empty()) name.push_back('\0');
            // Only the name reaches the context. The other fields are read to get to it and to
            // check that the record is whole.
            return call(c->BeginLayer(static_cast<int32_t>(reinterpret_cast<intptr_t>(name.data()))));
        }
        case 12:
            return call(c->EndLayer());
        case 13: {
            WorldRect rect = {};
            int32_t end = 0;
            const int r = rd.Structure(1, [&](int) -> int {
                int16_t value = 0;
                int32_t count = 0;
                int q = rd.ReadRect(&rect);
                if (q == NMX_OK) q = rd.Short(&value);
                if (q == NMX_OK) q = rd.Long(&count);
                if (q == NMX_OK) q = rd.Long(&end);
                return q;
            });
            if (r != NMX_OK) return r;
            // A rectangle with no extent in either direction counts as never set, and its group is
            // drawn without asking whether it is visible.
            const bool hasRect = rect.left != rect.right || rect.top != rect.bottom;
            if (!hasRect || c->IsRectVisible(&rect)) return call(c->BeginGroup());
            // Skipping an invisible group only ever moves forward inside the page.
            if (end < head.end || end > chunks_.Limit() || chunks_.Seek(end) != end) return NMX_READ_FAILED;
            *moved = true;
            return NMX_OK;
        }
        case 14:
            return call(c->EndGroup());
        // The end of a procedure needs no call. The record loop stops here when it was started
        // with stop kind 18.
        case 18:
            return NMX_OK;
        case 20: {
            uint8_t value = 0;
            const int r = rd.Structure(1, [&](int) -> int { return rd.Byte(&value); });
            return r != NMX_OK ? r : call(c->BeginTextStream(value));
        }
        case 21:
            return call(c->EndTextStream());
        // Accepted without any effect. The record loop also leaves these two kinds out of the
        // progress count.
        case 22:
        case 23:
            return NMX_OK;
        case 65: {
            std::vector<uint16_t> codes;
            std::vector<POINT> points;
            const int r = rd.Structure(1, [&](int) -> int { return rd.ReadCharacters(&codes, &points); });
            if (r != NMX_OK) return r;
            return call(c->DrawChars(static_cast<int>(codes.size()), codes.data(), points.data()));
        }
        // Ellipse, curve and rectangle share their attributes, tile handling and visibility test,
        // and differ in the second part. The curve keeps its box in a third part, the other two at
        // the end of the second.
        case 66:
        case 67:
        case 68: {
            NmxAttributes a;
            std::vector<POINT> points;
            std::vector<uint8_t> nodes;
            int32_t v[7] = {};
            uint8_t flag = 0;
            WorldRect box = {};
            const int r = rd.Structure(3, [&](int part) -> int {
                if (part == 1) return rd.ReadAttributes(tables_, &a);
                int q = NMX_OK;
                if (head.kind == 67) return part == 2 ? rd.ReadPath(&points, &nodes) : rd.ReadRect(&box);
                if (part != 2) return NMX_OK;
                if (head.kind == 66) {
                    q = rd.ReadCoords(v, 4);
                    if (q == NMX_OK) q = rd.ReadAngles(v + 4, 3);
                    if (q == NMX_OK) q = rd.Byte(&flag);
                } else {
                    q = rd.ReadCoords(v, 4);
                    int32_t radius = 0;
                    if (q == NMX_OK) q = rd.Long(&radius);
                    // The corner radius is read as a plain long, unlike the coordinates. Files
                    // with four-byte coordinates store it ready for use, and 16-bit files need the
                    // scale applied here.
                    v[4] = Scaled(radius, rd.Wide() ? 1.0 : scale_);
                    if (q == NMX_OK) q = rd.ReadAngles(v + 5, 1);
                }
                if (q == NMX_OK) q = rd.ReadRect(&box);
                return q;
            });
            if (r != NMX_OK) return r;
            // The box is known only after all parts have been read, so the per cent conversion has
            // to wait until here.
            RelativeTile(&a.fill, box);
            // An object outside the visible area counts as success. Reporting it as a failure
            // would mark the page as having dropped records.
            if (!c->IsRectVisible(&box)) return NMX_OK;
            const UdxStyle s = style(a);
            if (head.kind == 67)
                return call(c->PolyCurve(&s, static_cast<int>(points.size()), points.data(), nodes.data(),
                                         &box, nullptr));
            if (head.kind == 66)
                return call(c->Ellipse(&s, v[0], v[1], v[2], v[3], v[4], v[5], flag, v[6], &box, nullptr));
            return call(c->DrawRectangle(&s, v[0], v[1], v[2], v[3], v[4], v[5], &box, nullptr));
        }
        case 69: {
            NmxAttributes a;
            WorldRect source = {}, target = {};
            AffineMatrix m;
            MtxIdentity(&m);
            int16_t kind = 0, number = 0, link = 0;
            const int r = rd.Structure(2, [&](int part) -> int {
                if (part == 1) return rd.ReadAttributes(tables_, &a);
                int q = rd.ReadRect(&source);
                if (q == NMX_OK) q = rd.ReadRect(&target);
                if (q == NMX_OK) q = rd.ReadMatrix(&m);
                if (q == NMX_OK) q = rd.Short(&kind);
                if (q == NMX_OK) q = rd.Short(&number);
                if (q == NMX_OK) q = rd.Short(&link);
                return q;
            });
            if (r != NMX_OK) return r;
            RelativeTile(&a.fill, WorldRect{});  // text and image records: never relative
            UdxImage *image = Image(number);
            if (!image) return NMX_READ_FAILED;
            // Link 0 means that the image has no stored file behind it. Other values are entry
            // numbers in the same table as the image number.
            if (link == 0) {
                const UdxStyle s = style(a);
                return call(c->DrawImage(&s, image, kind, &source, &m, &target, 0, 0));
            }
            // The link is set before drawing so that the context finds it on the image. If it
            // cannot be made, the record fails and is not drawn.
            const int linked = ApplyLink(image, link);
            if (linked != NMX_OK) return linked;
            // A link may be a view of this very stream: the device reading it moves the
            // stream, which the next record must not see.
            const int32_t back = chunks_.Tell();
            const UdxStyle s = style(a);
            const int drawn = call(c->DrawImage(&s, image, kind, &source, &m, &target, 0, 0));
            chunks_.Seek(back);
            return drawn;
        }
        case 70: {
            int16_t value = 0;
            const int r = rd.Structure(1, [&](int) -> int { return rd.Short(&value); });
            return r != NMX_OK
                       ? r
                       : call(c->BeginTextObject(reinterpret_cast<void *>(static_cast<intptr_t>(value))));
        }
        case 71:
            return call(c->EndTextObject());
        case 72: {
            // Allocated on the heap because the context is handed pointers into it that have to
            // stay valid for the records inside the group, long after this call returns.
            std::unique_ptr<NmxAttributes> a(new (std::nothrow) NmxAttributes);
            if (!a) return NMX_NO_MEMORY;
            AffineMatrix m;
            MtxIdentity(&m);
            WorldRect rect = {};
            const int r = rd.Structure(3, [&](int part) -> int {
                return part == 1   ? rd.ReadAttributes(tables_, a.get())
                       : part == 2 ? rd.ReadMatrix(&m)
                                   : rd.ReadRect(&rect);
            });
            if (r != NMX_OK) return r;
            RelativeTile(&a->fill, rect);
            // The bundle lives on the text-group stack until the group ends.
            textGroups_.push_back(std::move(a));
            // An empty entry keeps both stacks at the same height. Both are pushed before the
            // context is called, so the end record finds its pair even if the context refused the
            // group.
            textStyles_.emplace_back();
            const UdxStyle s = style(*textGroups_.back());
            return call(c->BeginTextGroup(&s, &m, &rect));
        }
        case 73: {
            // The context ends the group first, and only then are the attributes it was given
            // destroyed.
            const int r = c->EndTextGroup();
            if (!textGroups_.empty()) {
                textGroups_.pop_back();
                textStyles_.pop_back();
            }
            return r;
        }
        case 74:
        case 85: {
            // The style replaces the one of the innermost text group.
            if (textGroups_.empty()) return NMX_READ_FAILED;
            std::unique_ptr<NmxAttributes> a(new (std::nothrow) NmxAttributes);
            if (!a) return NMX_NO_MEMORY;
            const NmxPlayTables::Font *font = nullptr;
            int32_t size = 0, angle = 0;
            const int r = rd.Structure(2, [&](int part) -> int {
                return part == 1 ? rd.ReadAttributes(tables_, a.get())
                                 : rd.ReadFontReference(tables_, &font, &size, &angle, false);
            });
            if (r != NMX_OK || !font) return r != NMX_OK ? r : NMX_READ_FAILED;
            RelativeTile(&a->fill, WorldRect{});
            textStyles_.back() = std::move(a);
            // Built from the stored copy and not from a local one, so the pointers hold until the
            // next style record or the end of the group.
            const UdxStyle s = style(*textStyles_.back());
            return call(c->SetTextStyle(&s, font->face, static_cast<int32_t>(font->style), size, angle));
        }
        case 86: {
            NmxAttributes a;
            const NmxPlayTables::Font *font = nullptr;
            int32_t size = 0, angle = 0;
            AffineMatrix m;
            MtxIdentity(&m);
            std::vector<uint16_t> codes;
            std::vector<POINT> points;
            WorldRect box = {};
            // The four parts are attributes, font with matrix, characters, and box. The font
            // pointer refers to an entry of tables_, which stays in place during the play.
            const int r = rd.Structure(4, [&](int part) -> int {
                int q = NMX_OK;
                switch (part) {
                    case 1:
                        return rd.ReadAttributes(tables_, &a);
                    case 2:
                        q = rd.ReadFontReference(tables_, &font, &size, &angle, true);
                        return q != NMX_OK ? q : rd.ReadMatrix(&m);
                    case 3:
                        return rd.ReadCharacters(&codes, &points);
                    default:
                        return rd.ReadRect(&box);
                }
            });
            if (r != NMX_OK || !font) return r != NMX_OK ? r : NMX_READ_FAILED;
            if (!c->IsRectVisible(&box)) return NMX_OK;
            RelativeTile(&a.fill, WorldRect{});
            const UdxStyle s = style(a);
            return call(c->SimpleWideText(&s, font->face, static_cast<int32_t>(font->style), size, angle, &m,
                                          points.data(), codes.data(), static_cast<int>(codes.size()), &box));
        }
        case 88: {
            GduShape shape = {};
            std::vector<POINT> points;
            std::vector<uint8_t> nodes;
            int16_t modes[2] = {0, 0};
            const int r = rd.Structure(2, [&](int part) -> int {
                if (part == 2) {
                    const int q = rd.Short(&modes[0]);
                    return q != NMX_OK ? q : rd.Short(&modes[1]);
                }
                int16_t kind = 0;
                int q = rd.Short(&kind);
                if (q != NMX_OK) return q;
                shape.kind = kind;
                int32_t v[4] = {};
                // The shape kind decides how many coordinates follow: none for 0, two for 1 and 2,
                // four for 3, and a path for 4. An unknown kind fails, because the length of its
                // data is not known.
                switch (kind) {
                    case 0:
                        return NMX_OK;
                    case 1:
                    case 2:
                        if ((q = rd.ReadCoords(v, 2)) != NMX_OK) return q;
                        shape.a = v[0];
                        shape.b = v[1];
                        return NMX_OK;
                    case 3:  // each corner's two values are stored exchanged
                        if ((q = rd.ReadCoords(v, 4)) != NMX_OK) return q;
                        // Stored values 10 20 30 40 become a = 20, b = 10, c = 40, d = 30.
                        shape.a = v[1];
                        shape.b = v[0];
                        shape.c = v[3];
                        shape.d = v[2];
                        return NMX_OK;
                    case 4:
                        if ((q = rd.ReadPath(&points, &nodes)) != NMX_OK) return q;
                        shape.count = static_cast<int32_t>(points.size());
                        // Borrowed from the local vectors, which are not changed again before the
                        // context call.
                        shape.points = points.data();
                        shape.nodes = nodes.data();
                        return NMX_OK;
                    default:
                        return NMX_READ_FAILED;
                }
            });
            if (r != NMX_OK) return r;
            // A mode of 2 sets the matching argument. A record without its second part keeps both
            // modes at 0, so both arguments are false.
            return call(c->AddClippingRegion(&shape, modes[0] == 2, modes[1] == 2));
        }
        case 89:
            return call(c->RemoveLastClippingRegion());
        case 90:
            return call(c->ClearClipping());
        case 91: {
            WorldRect from = {}, to = {};
            const int r = rd.Structure(1, [&](int) -> int {
                const int q = rd.ReadRect(&from);
                return q != NMX_OK ? q : rd.ReadRect(&to);
            });
            if (r != NMX_OK || c->PushMappingMode(&from, &to) != 0) return NMX_READ_FAILED;
            // Counted only after the context has accepted the mapping, so a refused push is not
            // popped later.
            ++mappingDepth_;
            return NMX_OK;
        }
        case 92:
            // A pop without a push in this play is ignored. It would otherwise take off the page's
            // mapping or one the context had before.
            if (mappingDepth_ == 0) return NMX_OK;
            --mappingDepth_;
            return call(c->PopMappingMode());
        case 93:
        case 94: {
            AffineMatrix m;
            MtxIdentity(&m);  // a field without its matrix part adds no change
            // 93 keeps its matrix in the second part, 94 in the first.
            const int at = head.kind == 93 ? 2 : 1;
            const int r =
                rd.Structure(at, [&](int part) -> int { return part == at ? rd.ReadMatrix(&m) : NMX_OK; });
            if (r != NMX_OK) return r;
            // Kind 93 is read and checked but changes nothing in the context. Kind 94 adds its
            // matrix, and kind 95 takes the last one off again.
            return head.kind == 93 ? NMX_OK : call(c->AddGlobalTransfo(&m));
        }
        case 95:
            return call(c->RestoreLastGlobalTransfo());
        case 98: {
            NmxTextFrame frame;
            const int r = NmxReadTextFrame(rd, &frame);
            if (r != NMX_OK) return r;
            return call(c->TextFrame(static_cast<int32_t>(reinterpret_cast<intptr_t>(&frame.polygon)), frame.x,
                                     frame.y, static_cast<int32_t>(reinterpret_cast<intptr_t>(&frame.matrix))));
        }
        case 99: {
            // The paragraph record is passed by pointer and freed when this case returns.
            std::unique_ptr<NmxParagraph> paragraph(new (std::nothrow) NmxParagraph);
            if (!paragraph) return NMX_NO_MEMORY;
            const int r = NmxReadParagraph(rd, tables_, paragraph.get());
            if (r != NMX_OK) return r;
            return call(
                c->BeginParagraph(static_cast<int32_t>(reinterpret_cast<intptr_t>(&paragraph->record))));
        }
        case 100:
            return call(c->EndParagraph());
        case 101: {
            NmxAttributes a;
            TextCharInfoRecord info = {};
            const int r = rd.Structure(1, [&](int) -> int {
                int16_t flags = 0;
                int q = rd.Short(&flags);
                if (q != NMX_OK) return q;
                info.attrFlags = flags & 0xFF;
                // The flag bits say which fields are stored, and the fields follow in bit order
                // without gaps, so each must be read even if it were not needed. Flags 0x44 mean a
                // size and then a horizontal shift. Bits 1 and 2 share one font number.
                if (flags & 3) {
                    int16_t number = 0;
                    if ((q = rd.Short(&number)) != NMX_OK) return q;
                    if (number < 1 || static_cast<size_t>(number) > tables_.fonts.size()) return 301;
                    info.face = tables_.fonts[number - 1].face;
                    info.styleWord = tables_.fonts[number - 1].style;
                }
                if ((flags & 4) && (q = rd.ReadCoord(&info.size)) != NMX_OK) return q;
                if ((flags & 8) && (q = rd.ReadAngles(&info.charAngle, 1)) != NMX_OK) return q;
                if ((flags & 0x30) && (q = rd.ReadAttributes(tables_, &a)) != NMX_OK) return q;
                if ((flags & 0x40) && (q = rd.ReadCoord(&info.horizontalShift)) != NMX_OK) return q;
                if ((flags & 0x80) && (q = rd.ReadCoord(&info.verticalShift)) != NMX_OK) return q;
                return NMX_OK;
            });
            if (r != NMX_OK) return r;
            RelativeTile(&a.fill, WorldRect{});
            // The pointers are set after the tile flag has been adjusted and only for parts the
            // record carried. They refer to the local attributes, which last until the context
            // call returns.
            if (a.hasFill) info.fill = &a.fill;
            if (a.hasOutline) info.outline = &a.outline;
            return call(c->CharInfo(static_cast<int32_t>(reinterpret_cast<intptr_t>(&info))));
        }
        case 102: {
            std::vector<int16_t> codes;
            std::vector<int32_t> values;
            const int r = rd.Structure(1, [&](int) -> int {
                int32_t n = 0;
                int q = rd.Long(&n);
                if (q != NMX_OK) return q;
                // Each character takes two shorts, so a count of 3 needs 12 bytes. The test runs
                // in 64 bits and before the vectors are sized, so a damaged count cannot ask for
                // memory the record does not back.
                if (n < 0 || rd.Need(static_cast<int64_t>(n) * 4) != NMX_OK) return NMX_READ_FAILED;
                codes.resize(n);
                values.resize(n);
                // All the codes are stored first and then all the values, not in pairs.
                for (int32_t i = 0; i < n && q == NMX_OK; ++i) q = rd.Short(&codes[i]);
                for (int32_t i = 0; i < n && q == NMX_OK; ++i) {
                    int16_t v = 0;
                    q = rd.Short(&v);
                    values[i] = v;
                }
                return q;
            });
            if (r != NMX_OK) return r;
            return call(c->Characters(static_cast<int>(codes.size()), codes.data(), values.data()));
        }
        case 103: {
            // The tint is a colour transform: its kind, its colours (one in 16-bit files)
            // and amount, and its key; the colour library completes it.
            ClrXform *x = ClrXformCreate(nullptr, 0, 0);
            if (!x) return NMX_NO_MEMORY;
            const int r = rd.Structure(1, [&](int) -> int {
                uint8_t kind = 0, zero = 0;
                int16_t v[9] = {};
                int q = rd.Byte(&kind);
                if (q == NMX_OK) q = rd.Byte(&zero);
                // Four-byte files hold two colours and the amount in the first seven shorts,
                // 16-bit files one colour and the amount in the first four. The remaining two are
                // read so that the key after them is found.
                const int count = rd.Wide() ? 9 : 6;
                for (int i = 0; i < count && q == NMX_OK; ++i) q = rd.Short(&v[i]);
                int32_t key = 0;
                if (q == NMX_OK) q = rd.Long(&key);
                if (q != NMX_OK) return q;
                x->key = static_cast<uint32_t>(key);
                // Kinds from 8 upwards are replaced by 0, so the transform holds a value from 0 to
                // 7.
                x->kind = kind < 8 ? kind : 0;
                int32_t *colours[6] = {&x->red1, &x->green1, &x->blue1, &x->red2, &x->green2, &x->blue2};
                for (int i = 0; i < 3; ++i) *colours[i] = v[i];
                if (count == 9) {
                    for (int i = 3; i < 6; ++i) *colours[i] = v[i];
                    x->amount = v[6];
                } else {
                    x->amount = v[3];
                }
                return NMX_OK;
            });
            if (r != NMX_OK) {
                ClrXformDestroy(x);
                return r;
            }
            ClrXformSetup(x);
            // Until the context accepts the tint it belongs to this case, which destroys it on
            // failure. After that tints_ owns it, and either the closing record or the destructor
            // destroys it.
            if (c->PushTint(static_cast<int32_t>(reinterpret_cast<intptr_t>(x))) != 0) {
                ClrXformDestroy(x);
                return NMX_READ_FAILED;
            }
            tints_.push_back(x);
            ++tintDepth_;
            return NMX_OK;
        }
        case 104: {
            if (tintDepth_ == 0) return NMX_OK;
            --tintDepth_;
            // The context lets go of the tint before the transform behind it is destroyed.
            const int r = call(c->PopTint());
            if (!tints_.empty()) {
                ClrXformDestroy(tints_.back());
                tints_.pop_back();
            }
            return r;
        }
        case 111: {
            int32_t target = 0;
            const int r = rd.Structure(1, [&](int) -> int { return rd.Long(&target); });
            if (r != NMX_OK) return r;
            // Only forward, inside the chunk: a jump backwards could loop for ever.
            if (target < head.end || target > chunks_.Limit() || chunks_.Seek(target) != target)
                return NMX_READ_FAILED;
            *moved = true;
            return NMX_OK;
        }
        default:
            return -1;  // no handler
    }
}

// The record loop: read a head, handle or skip the record, count it, close it, and test whether to
// stop. A failed record is normally skipped and only counted, so NMX_OK here does not mean that
// everything was drawn; PlayPage looks at failures_ for that.
int NmxPlayerCore::PlayRecords(int stopKind, UdxFront *context) {
    if (++nesting_ > kNestingLimit) {
        --nesting_;
        ++failures_;
        return NMX_READ_FAILED;
    }
    // The callbacks are lent for this play only (the drivers answer 1 when they take
    // them): a context never keeps a call into a player that is gone.
    UdxHostCallbacks previous = {};
    const bool lent = context && context->SetHostCallbacks(&host_, &previous) != 0;
    // Counts open pages, layers, groups, text objects and text groups, for stop kind 1 alone. A
    // group holding one rectangle goes 1, 1, 0 and stops after its end record, while a lone
    // rectangle stays at 0 and stops at once.
    int objectDepth = 0;
    bool skipText = false, afterStream = false;
    const bool callbackDevice = context && context->GetDeviceType() == UDX_DEV_CALLBACK &&
                                context->QueryCapability(UDX_CAP_TEXT_STREAMS, nullptr) != 0;
    int result = NMX_OK;
    for (;;) {
        NmxRecordHead head = {};
        int atEnd = 0;
        // The end of the stream and an unreadable head both end the loop with the result so far. A
        // stream end set by PlayPlacement is how a play halts in front of the lens.
        if (reader_->NextRecord(&head, &atEnd) != NMX_OK || atEnd) break;
        bool moved = false, invisible = false, handled = true, counted = true;
        int r = NMX_OK;
        if (!context) {
            handled = false;
            counted = false;
        } else if (callbackDevice && !head.negated && (skipText || (afterStream && head.kind == 70)) &&
                   head.kind != 111) {
            // The callback device drew the text stream itself: its text object is skipped.
            skipText = head.kind != 71;
            // Skipping runs from the text object's opening record to its end record, both
            // included. Skipped records count neither as done nor as failed.
            handled = false;
            counted = false;
        } else {
            r = Handle(head, context, &moved, &invisible);
            // The special answer is turned into an ordinary failure here, while handled keeps the
            // difference for the tests below.
            if (r == -1) {
                handled = false;  // no handler: skipped, counted as failed
                r = NMX_READ_FAILED;
            }
            if (r == NMX_OK) {
                if (head.kind == 9 || head.kind == 11 || head.kind == 13 || head.kind == 70 ||
                    head.kind == 72)
                    ++objectDepth;
                if (head.kind == 10 || head.kind == 12 || head.kind == 14 || head.kind == 71 ||
                    head.kind == 73)
                    --objectDepth;
            }
        }
        // Holds for one record only, so a text object is skipped just when it directly follows the
        // end of a text stream that was handled.
        afterStream = callbackDevice && head.kind == 21 && r == NMX_OK && handled;
        if (counted && head.kind != 22 && head.kind != 23 && head.kind != 111 && handled) ++options_.done;
        if (invisible) {
            reader_->EndRecord();
            // An invisible page's chunk is left here. PlayPage compares depths so that it does not
            // leave it a second time.
            chunks_.Leave(NMX_PAGE);
            if (stopKind == 10) break;
            continue;
        }
        // A handler that placed the stream itself only needs its record closed. Skipping would
        // move the position back to the record that follows in the file.
        if (r == NMX_OK && moved)
            reader_->EndRecord();
        else if (reader_->SkipRecord() != NMX_OK)
            break;
        // A page its context could not end is unusable there: the play fails.
        if (r != NMX_OK && handled && head.kind == 10) {
            result = r;
            break;
        }
        // Kind 3 and status 202 do not count against the limit. Records without a handler do, so a
        // page that holds them is reported as having dropped records.
        if (r != NMX_OK && counted && head.kind != 3 && r != 202 && ++failures_ >= kFailureLimit) {
            result = 258;
            break;
        }
        // A nonzero answer from the progress callback ends the play with status 50.
        if (options_.progressProc && options_.progressProc(&options_.progressProc) != 0) {
            result = 50;
            break;
        }
        if (head.kind == stopKind || (stopKind == 1 && objectDepth <= 0)) break;
    }
    // Gives the context back the callbacks it had, which in a nested play are those of the outer
    // one. The loop's exits are all breaks, so they reach this line.
    if (lent) context->SetHostCallbacks(&previous, nullptr);
    --nesting_;
    return result;
}

// On success the record is left open for the caller to read its fields, and the caller has to
// close it with EndRecord or SkipRecord.
int NmxPlayerCore::FirstRecord(int opening) {
    NmxRecordHead head = {};
    int atEnd = 0;
    const int r = reader_->NextRecord(&head, &atEnd);
    if (r == NMX_OK && (atEnd || head.kind != opening)) return NMX_READ_FAILED;
    return r;
}

// Entry point for the lent callbacks, often reached from inside a record of another play. Kind 13
// goes to PlayPlacement; kinds 11 and 12 share the path below, which enters the procedure, reads
// its count and plays it to its end record.
int NmxPlayerCore::DrawProcedure(int number, int kind, UdxFront *context) {
    if (!ready_ || !context || (kind != 11 && kind != 12 && kind != 13)) return NMX_READ_FAILED;
    if (number < 1 || static_cast<size_t>(number) > tables_.procedures.size()) return NMX_READ_FAILED;
    if (kind == 13) return PlayPlacement(tables_.procedures[number - 1], context);
    const int32_t back = chunks_.Tell();
    // The procedure gets its own progress count and depth. The saved options bring back those of
    // the outer play afterwards.
    const NmxPlayerOptions saved = options_;
    int r = chunks_.Enter(NMX_PROC, tables_.procedures[number - 1]);
    if (r != NMX_OK) return r;
    r = FirstRecord(17);
    if (r == NMX_OK) {
        int32_t count = 0;
        // Only the record count at the end is used, as the progress total. The fields before it
        // are read to reach it.
        r = reader_->Structure(1, [&](int) -> int {
            int32_t flags = 0, end = 0;
            int16_t value = 0;
            WorldRect rect;
            int q = reader_->Long(&flags);
            if (q == NMX_OK) q = reader_->ReadRect(&rect);
            if (q == NMX_OK) q = reader_->Long(&end);
            if (q == NMX_OK) q = reader_->Short(&value);
            if (q == NMX_OK) q = reader_->Long(&count);
            return q;
        });
        // Runs even when the fields could not be read, so that the opening record is closed before
        // the chunk is left.
        if (reader_->SkipRecord() != NMX_OK && r == NMX_OK) r = NMX_READ_FAILED;
        if (r == NMX_OK) {
            ++options_.depth;
            options_.done = 0;
            options_.total = count;
            r = PlayRecords(18, context);
        }
    }
    chunks_.Leave(NMX_PROC);
    chunks_.Seek(back);
    const int32_t failures = failures_;
    options_ = saved;
    failures_ = failures;
    return r;
}

// Expects the stream end to be set to the lens's record already. The opening record is skipped and
// not handled, so the page is not begun again in the context and pageFlags_ keeps the outer page's
// value.
int NmxPlayerCore::PlayContainerPart(int chunkType, int32_t offset, UdxFront *c) {
    const int depth = chunks_.Depth();
    int r = chunks_.Enter(chunkType, offset);
    if (r != NMX_OK) return r;
    const int32_t end = reader_->GetStreamEnd();
    // The lens's record must lie inside the container, after its opening record.
    NmxRecordHead head = {};
    int atEnd = 0;
    const int opening = chunkType == NMX_PAGE ? 9 : 17;
    r = reader_->NextRecord(&head, &atEnd);
    // Remembers that a record was opened, so that it is closed even when it turns out to be of the
    // wrong kind.
    const bool pushed = r == NMX_OK && !atEnd;
    // A stream end before the first record after the opening one, or beyond the chunk, would let
    // the play miss the lens, so it is refused.
    if (r == NMX_OK && (atEnd || head.kind != opening || end < head.end || end > chunks_.Limit()))
        r = NMX_READ_FAILED;
    if (r == NMX_OK) {
        r = reader_->SkipRecord();
        if (r == NMX_OK) r = PlayRecords(chunkType == NMX_PAGE ? 10 : 18, c);
    } else if (pushed) {
        reader_->EndRecord();
    }
    while (chunks_.Depth() > depth) chunks_.Leave(chunkType);
    return r;
}

// Reads where the lens lies, limits the stream to the records before it, and plays its container
// up to there. The stream end, flags, mode, position and options belong to the outer play and are
// put back whatever the result.
int NmxPlayerCore::PlayPlacement(int32_t offset, UdxFront *context) {
    const int32_t back = chunks_.Tell();
    const NmxPlayerOptions saved = options_;
    NmxPlacement placement;
    int r = reader_->ReadPlacementHeader(offset, &placement);
    if (r != NMX_OK) return NMX_READ_FAILED;
    ++options_.depth;
    const int32_t flags = flags_, end = reader_->GetStreamEnd();
    const int mode = mode_;
    flags_ &= ~1;  // nothing beneath a lens is recorded again
    // Set after the old value was saved and before the container is entered, because
    // PlayContainerPart reads it to check its range.
    reader_->SetStreamEnd(placement.recordOffset);
    switch (placement.type) {
        case 2:
        case 9: {
            // A page, or a layer of a page: the page's records up to the lens.
            const int page = placement.type == 2 ? placement.number : placement.page;
            mode_ = 3;
            r = page >= 1 && static_cast<size_t>(page) <= tables_.pages.size()
                    ? PlayContainerPart(NMX_PAGE, tables_.pages[page - 1], context)
                    : NMX_READ_FAILED;
            break;
        }
        case 4:
        case 11:
        case 12:
        case 13:
            // These types name their container by chunk offset and not by table number. An offset
            // that is not positive means that there is none.
            r = placement.containerOffset > 0 ? PlayContainerPart(NMX_PROC, placement.containerOffset, context)
                                              : NMX_READ_FAILED;
            break;
        default:
            r = NMX_READ_FAILED;
            break;
    }
    // Restored on failure too. Otherwise the outer play would stop at the lens's record as if the
    // file ended there.
    reader_->SetStreamEnd(end);
    flags_ = flags;
    mode_ = mode;
    chunks_.Seek(back);
    const int failures = failures_;
    options_ = saved;
    failures_ = failures;
    return r == NMX_OK ? NMX_OK : NMX_READ_FAILED;
}

/* ---- Handle functions ------------------------------------------------------------------ */

namespace {
// Answers null for a null handle or one without the tag, which the functions below report as a bad
// argument.
NmxPlayerCore *Core(NmxPlayer *player) {
    return player && player->tag == kPlayerTag ? player->core : nullptr;
}
}  // namespace

// Answers null when the stream is missing, memory runs out, or the header or a table cannot be
// read, so a handle always stands for a loaded player. The core is deleted on each of the failure
// paths after it was made.
NmxPlayer *NmxPlayerCreateEx(MetaStream *stream, const NmxPlayerOptions *options) {
    if (!stream) return nullptr;
    NmxPlayerCore *core = new (std::nothrow) NmxPlayerCore(*stream, options);
    if (!core || !core->Ready()) {
        delete core;
        return nullptr;
    }
    NmxPlayer *handle = new (std::nothrow) NmxPlayer{kPlayerTag, core};
    if (!handle) delete core;
    return handle;
}

NmxPlayer *NmxPlayerCreate(MetaStream *stream) { return NmxPlayerCreateEx(stream, nullptr); }

// The core goes first, since its destructor gives back images, links and tints. The tag is cleared
// before the handle itself is deleted.
void NmxPlayerFree(NmxPlayer *player) {
    NmxPlayerCore *core = Core(player);
    if (!core) return;
    delete core;
    player->tag = 0;
    delete player;
}

// The mode is set only around the play and put back to 0 on any result. Dropped records are
// reported as such, and other failures become one code, so a play stopped by the progress callback
// looks like a read failure here.
int NmxPlayerPlayAll(NmxPlayer *player, UdxFront *context) {
    NmxPlayerCore *core = Core(player);
    if (!core) return NMX_BAD_ARGUMENT;
    core->SetMode(2);
    const int r = core->PlayAll(context);
    core->SetMode(0);
    return r == NMX_OK || r == NMX_RECORDS_DROPPED ? r : NMX_READ_FAILED;
}

// Unlike the play of the whole file, this passes the page's result on unchanged, so status 50 from
// the progress callback and 258 from the failure limit reach the caller.
int NmxPlayerPlayPage(NmxPlayer *player, int page, UdxFront *context) {
    NmxPlayerCore *core = Core(player);
    if (!core) return NMX_BAD_ARGUMENT;
    core->SetMode(3);
    const int r = core->PlayPage(page, context);
    core->SetMode(0);
    return r;
}

// Page 0 asks for the rectangle of the whole file, and pages count from 1. A null extent is
// refused by the core and reported as a read failure.
int NmxPlayerGetInfo(NmxPlayer *player, int page, WorldRect *extent) {
    NmxPlayerCore *core = Core(player);
    if (!core) return NMX_BAD_ARGUMENT;
    return core->GetPageRect(page, extent) == NMX_OK ? NMX_OK : NMX_READ_FAILED;
}

int NmxPlayerGetExtent(NmxPlayer *player, WorldRect *extent) {
    NmxPlayerCore *core = Core(player);
    if (!core) return NMX_BAD_ARGUMENT;
    return core->GetExtent(extent) == NMX_OK ? NMX_OK : NMX_READ_FAILED;
}
