// The binary-metafile driver: records through the metafile writer, keeps the open
// elements with their bounds and counts, writes reference data, index and information.
#include "metafile/writers/nmxdriver.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "graphics/colour/colour.h"
#include "drawing/drawing.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/gdi/gdi.h"
#include "drawing/drivers/prepass/resdriver.h"
#include "graphics/records/records.h"

/* ---- Helpers ------------------------------------------------------------------------- */

void NmxEmptyBounds(int32_t b[4]) {
    // The order is left, top, right, bottom, with the top as the larger y. Each side starts at the
    // far end of its range, so the first box merged in replaces all four.
    b[0] = INT32_MAX;
    b[1] = INT32_MIN;
    b[2] = INT32_MIN;
    b[3] = INT32_MAX;
}

// Both axes must be reversed. A box with a range on one axis only, as a strip-shaped clip gives,
// does not count as empty.
int NmxBoundsAreEmpty(const int32_t b[4]) { return b[0] > b[2] && b[3] > b[1]; }

NmxStoredBounds::NmxStoredBounds(const int32_t b[4], int wide) {
    // Only a box with a proper range on both axes is taken over; the reversed start values must
    // not reach the file.
    if (!NmxBoundsAreEmpty(b) && b[0] <= b[2] && b[3] <= b[1]) std::memcpy(v, b, sizeof v);
    // What was drawn beyond the 16-bit coordinates failed its own records; the box stops at
    // the edge of what the file can hold rather than leave the element without its end.
    constexpr int32_t kReach = 32767 * 254;
    // The limit is 32767 * 254 = 8322818, so a side at 9000000 is stored as 8322818. Wide files
    // keep the full 32-bit values.
    if (!wide)
        for (int32_t &x : v) x = std::max(-kReach, std::min(kReach, x));
}

namespace {
// The limits are tested before rounding, because lround has no defined result for a value outside
// its range.
int32_t Clamp(double v) {
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(std::lround(v));
}

/* Merges b into into, side by side; a side without a range (still empty) is left out. */
void MergeInto(int32_t into[4], const int32_t b[4]) {
    // The axes are judged separately: a strip from x 10 to 50 without a y range widens left and
    // right and leaves top and bottom alone.
    if (b[0] <= b[2]) {
        if (b[0] < into[0]) into[0] = b[0];
        if (b[2] > into[2]) into[2] = b[2];
    }
    if (b[3] <= b[1]) {
        if (b[1] > into[1]) into[1] = b[1];
        if (b[3] < into[3]) into[3] = b[3];
    }
}

// Mappings and transforms are missing here on purpose: Merge sends a box through them and on to an
// element further out.
bool TakesBounds(int32_t kind) {
    return kind == NMXD_FILE || kind == NMXD_PAGE || kind == NMXD_LAYER || kind == NMXD_GROUP ||
           kind == NMXD_PROCEDURE || kind == NMXD_STREAM || kind == NMXD_CLIP;
}

bool IsMatrixKind(int32_t kind) { return kind == NMXD_MAPPING || kind == NMXD_TRANSFORM; }

void RectBounds(const WorldRect &r, int32_t b[4]) {
    b[0] = r.left;
    b[1] = r.top;
    b[2] = r.right;
    b[3] = r.bottom;
}

// An outline whose lowest flag bit is set is treated as none, so nothing is measured for it.
bool Outlined(const UdxStyle *style) { return style && style->outline && !(style->outline->flags & 1); }

void FromRect(const WorldRect &r, int32_t b[4]) { RectBounds(r, b); }
}  // namespace

// All four corners are mapped and their extremes taken, since a rotation or a mirroring can turn
// any corner into the new left or top. For x' = -y, y' = x, the box with left 0, top 5, right 10,
// bottom 0 becomes left -5, top 10, right 0, bottom 0. A box lacking a range on either axis is
// left as it is.
void NmxMapBounds(const AffineMatrix &m, int32_t b[4]) {
    if (NmxBoundsAreEmpty(b) || b[0] > b[2] || b[3] > b[1]) return;
    const double x[2] = {static_cast<double>(b[0]), static_cast<double>(b[2])};
    const double y[2] = {static_cast<double>(b[3]), static_cast<double>(b[1])};
    double lx = 0, hx = 0, ly = 0, hy = 0;
    bool first = true;
    for (double px : x)
        for (double py : y) {
            const double tx = m.a * px + m.b * py + m.tx;
            const double ty = m.c * px + m.d * py + m.ty;
            if (first || tx < lx) lx = tx;
            if (first || tx > hx) hx = tx;
            if (first || ty < ly) ly = ty;
            if (first || ty > hy) hy = ty;
            first = false;
        }
    // Low sides are rounded down and high sides up, so the integer box still encloses the mapped
    // one.
    b[0] = Clamp(std::floor(lx));
    b[1] = Clamp(std::ceil(hy));
    b[2] = Clamp(std::ceil(hx));
    b[3] = Clamp(std::floor(ly));
}

// Builds the matrix that carries the logical rectangle onto the target. With logical x from 20 to
// 120 and target x from 10 to 210, the shift is -10, the scale 2 and the final tx 10 + 2 * (-10 -
// 10) = -30; so 20 maps to 10 and 120 to 210.
void NmxMappingMatrix(const WorldRect &logical, const WorldRect &target, AffineMatrix *m) {
    MtxIdentity(m);
    m->tx = static_cast<double>(target.left) - logical.left;
    m->ty = static_cast<double>(target.bottom) - logical.bottom;
    const double lw = static_cast<double>(logical.right) - logical.left;
    const double lh = static_cast<double>(logical.top) - logical.bottom;
    // A logical rectangle without width or height cannot give a ratio; scale 1 avoids the division
    // by zero and leaves a pure shift on that axis.
    const double sx = lw == 0 ? 1.0 : (static_cast<double>(target.right) - target.left) / lw;
    const double sy = lh == 0 ? 1.0 : (static_cast<double>(target.top) - target.bottom) / lh;
    // Scaling about the target's corner: x' = tl + sx * (x + dx - tl).
    m->a = sx;
    m->d = sy;
    m->tx = target.left + sx * (m->tx - target.left);
    m->ty = target.bottom + sy * (m->ty - target.bottom);
}

int NmxClipBounds(const GduShape &region, int32_t b[4]) {
    // Kinds that limit one axis, or none, leave the other sides at their empty values, which
    // MergeInto then skips.
    NmxEmptyBounds(b);
    switch (region.kind) {
    case 0:
        return 0;
    case 1:
        // A vertical strip: its two x values may come in either order, and y stays without a
        // range.
        b[0] = std::min(region.a, region.b);
        b[2] = std::max(region.a, region.b);
        return 0;
    case 2:
        b[3] = region.a;
        b[1] = region.b;
        return 0;
    case 3:
        // The rectangle arrives as top, left, bottom, right and is put into the order used for
        // bounds.
        b[0] = region.b;
        b[1] = region.a;
        b[2] = region.d;
        b[3] = region.c;
        return 0;
    case 4:
        // Takes every point of the path, control points included, so the box may be larger than
        // the curve but not smaller.
        for (int i = 0; i < region.count && region.points; ++i) {
            const POINT &p = region.points[i];
            if (p.x < b[0]) b[0] = p.x;
            if (p.x > b[2]) b[2] = p.x;
            if (p.y > b[1]) b[1] = p.y;
            if (p.y < b[3]) b[3] = p.y;
        }
        return 0;
    default:
        return NMX_OUT_OF_RANGE;
    }
}

// Puts the bit fields of a style word into the opposite order, the topmost field ending up lowest.
// The fields are 1, 2, 2, 3, 3, 3 and 18 bits wide: 0x80000000 becomes 1, and 1 becomes 0x4000.
uint32_t NmxRegroupStyle(uint32_t s) {
    return (s >> 31 & 1u) | (s >> 29 & 3u) << 1 | (s >> 27 & 3u) << 3 | (s >> 24 & 7u) << 5 | (s >> 21 & 7u) << 8 |
           (s >> 18 & 7u) << 11 | (s & 0x3FFFFu) << 14;
}

/* ---- Creation and finishing ---------------------------------------------------------- */

UdxBinaryMetafileDriver::UdxBinaryMetafileDriver(UdxFront *owner, UdxBinaryMetafileDeviceData *data)
    : UdxOutputDriver(owner), data_(data) {
    embeddedStack_.Configure(2, 8);
    savedFlags_.Configure(2, 8);
    transforms_.Configure(2, 8);
    mappings_.Configure(2, 8);
    // The constructor cannot return an error, so it leaves one in the status. The writer then
    // stays null, which FinishFile checks before it does any work.
    if (!data || !data->stream) {
        status_ = UDX_ERR_FAILED;
        return;
    }
    stream_ = *data->stream;
    if (data->comment) comment_ = data->comment, hasComment_ = true;
    if (data->keywords) keywords_ = data->keywords, hasKeywords_ = true;
    host_ = data->hostCallbacks;
    InitHostCallbacks(&startHost_);
    measure_ = new (std::nothrow) UdxBoundsDevice(nullptr);

    NmxWriterOptions options = {};
    // Copies a run of bytes that starts at platform, so the members from there on must keep the
    // layout of NmxWriterOptions. Inserting or moving one of them shifts all the options after it.
    std::memcpy(&options, &data->platform, sizeof options);
    tables_ = new (std::nothrow) NmxRefTables();
    if (tables_) {
        if (data->wide)
            writer_ = new (std::nothrow) NmxWriter32(stream_, tables_, &data->hostCallbacks, &options);
        else
            writer_ = new (std::nothrow) NmxWriter16(stream_, tables_, &data->hostCallbacks, &options);
    }
    if (!writer_) {
        status_ = UDX_ERR_NO_MEMORY;
        return;
    }
    start_ = stream_.seek ? stream_.seek(stream_.file, 1, 0) : 0;
    // The type is remembered because Finish closes the outer chunk with it, and CloseChunk refuses
    // a type other than the one opened.
    formType_ = data->platform == 4 ? NMX_FORM_MAC : NMX_FORM;
    // Each step runs only if those before it succeeded. The file element has to be on the stack
    // before records are counted, and the header's position is kept so that Finish can patch it.
    int r = writer_->Chunks().OpenRiff(formType_, nullptr);
    if (r == 0) r = writer_->WriteHeader(data->headerValue, &headerPosition_);
    // The header chunk is followed by the whole-file element and the colour management.
    if (r == 0) r = Push(NMXD_FILE);
    if (r == 0) r = writer_->WriteColourManagement();
    if (r == 0) r = writer_->WriteExtent(data->extent);
    status_ = Failed(r);
}

// Finishing comes first: it still needs the writer, the tables and the measuring device. The
// images are released last, since blocks still pending are written from them.
UdxBinaryMetafileDriver::~UdxBinaryMetafileDriver() {
    FinishFile();
    delete writer_;
    delete tables_;
    delete measure_;
    for (UdxImage *image : heldImages_) UdxReleaseImage(image);
}

// The flag is set before the work starts and the result is kept, so finishing happens once, and a
// second call, such as the destructor's, repeats the first answer. Procedures can still be drawn
// while finishing: they run inside a section, where PageCheck does not open a page.
int UdxBinaryMetafileDriver::FinishFile() {
    if (!finished_) {
        finished_ = true;
        finishResult_ = writer_ && status_ == 0 ? Finish() : UDX_ERR_META_WRITE;
    }
    return finishResult_;
}

// Looks only at the last device of the front, which must be a binary metafile driver; otherwise
// there is nothing to finish.
int UdxFinishBinaryMetafile(UdxFront *context) {
    UdxDevice *last = context ? context->FindLastDevice() : nullptr;
    UdxBinaryMetafileDriver *driver =
        last && last->GetDeviceType() == UDX_DEV_BINARY_META ? dynamic_cast<UdxBinaryMetafileDriver *>(last) : nullptr;
    return driver ? driver->FinishFile() : UDX_ERR_UNSUPPORTED;
}

int UdxBinaryMetafileDriver::Finish() {
    // Every step is taken, the first failure answered: a value the file cannot hold fails
    // its own entry, not the frame that makes the rest of the file read again.
    const int undrawn = undrawn_;
    int first = 0;
    // Remembers the first failure but returns the result of the step at hand, so a caller can
    // react to its own step even after an earlier one failed.
    const auto step = [&first](int r) {
        if (first == 0) first = r;
        return r;
    };
    // The open page comes first, as closing it writes records and reference lists. What is still
    // pending is then written without jumps, because no page surrounds it any more.
    step(EndOpenPage());
    step(FlushReferences(false));
    // A chunk that could not be written may still be pending, so the loop stops at a failure;
    // asking again could bring up the same number for ever.
    for (int n; (n = tables_->FirstPending(4, 13)) != 0;)
        if (step(Failed(writer_->WriteLensChunk(n))) != 0) break;
    step(Failed(writer_->WriteArrowheads()));
    step(WriteFonts());
    step(Failed(writer_->WriteOutlineTable()));
    step(Failed(writer_->WriteOutlineTypeTable()));
    step(Failed(writer_->WritePenTable()));
    step(Failed(writer_->WriteDashTable()));
    step(Failed(writer_->WriteArrowPairTable()));
    step(Failed(writer_->WriteColourTable()));
    step(Failed(writer_->WriteScreenTable()));
    // The indexes follow the tables and items they are to point at. A position of zero or less
    // means failure.
    indexPosition_ = writer_->WriteIndexes();
    if (indexPosition_ <= 0) step(UDX_ERR_META_WRITE);
    if (step(Failed(writer_->Chunks().OpenList(NMX_INFO, &infoPosition_))) == 0) {
        // Zero-terminated copies in writable memory. A null pointer instead of a copy tells that
        // no text was given at all, which differs from an empty one.
        std::vector<char> keys(keywords_.begin(), keywords_.end()), text(comment_.begin(), comment_.end());
        keys.push_back('\0');
        text.push_back('\0');
        step(Failed(writer_->WriteKeywords(hasKeywords_ ? keys.data() : nullptr)));
        step(Failed(writer_->WriteInfoComment(hasComment_ ? text.data() : nullptr)));
        step(Failed(writer_->Chunks().CloseChunk(NMX_INFO)));
    } else {
        infoPosition_ = -1;
    }
    // Only mappings and transforms pushed outside every page may still lie on the file.
    for (size_t i = 1; i < elements_.size(); ++i)
        if (!IsMatrixKind(elements_[i].kind)) step(UDX_ERR_META_WRITE);
    if (elements_.empty() || elements_.front().kind != NMXD_FILE) {
        step(UDX_ERR_META_WRITE);
    } else {
        // Copied out because clearing the stack destroys the element, while its bounds and record
        // count still go into the header.
        const NmxOpenElement file = elements_.front();
        elements_.clear();
        step(Failed(writer_->PatchHeader(headerPosition_, indexPosition_, Stored(file.bounds).v, thumbnailPosition_,
                                         infoPosition_, file.recordCount)));
    }
    // The outer chunk closes last, as its size has to cover everything written before, the patched
    // header included.
    step(Failed(writer_->Chunks().CloseChunk(formType_)));
    // Items the host could not draw during this call turn a success into a failure. Those counted
    // earlier are left out by comparing with the count at the start.
    return first == 0 && undrawn_ != undrawn ? UDX_ERR_META_WRITE : first;
}

// A driver whose constructor failed is deleted here, so the caller gets either a working driver or
// null.
UdxDevice *UdxMakeBinaryMetafileDriver(UdxFront *owner, void *deviceData) {
    UdxBinaryMetafileDeviceData *data = static_cast<UdxBinaryMetafileDeviceData *>(deviceData);
    if (!data || !data->stream) return nullptr;
    UdxBinaryMetafileDriver *driver = new (std::nothrow) UdxBinaryMetafileDriver(owner, data);
    if (driver && driver->Status() != 0) {
        delete driver;
        return nullptr;
    }
    return driver;
}

/* ---- The open-element stack ---------------------------------------------------------- */

NmxOpenElement *UdxBinaryMetafileDriver::Current() {
    // Matrix elements are passed over: records are counted in the element around them. A clip
    // region is not passed over and collects its own count until it is removed.
    for (size_t i = elements_.size(); i-- > 0;)
        if (!IsMatrixKind(elements_[i].kind)) return &elements_[i];
    return nullptr;
}

void UdxBinaryMetafileDriver::Count() {
    if (NmxOpenElement *e = Current()) ++e->recordCount;
}

// Turns a failed allocation into an error code. Without a matrix the element gets the identity, so
// mapping through it changes nothing.
int UdxBinaryMetafileDriver::Push(int32_t kind, const AffineMatrix *matrix) {
    NmxOpenElement e = {};
    e.kind = kind;
    NmxEmptyBounds(e.bounds);
    if (matrix) e.matrix = *matrix; else MtxIdentity(&e.matrix);
    try {
        elements_.push_back(e);
    } catch (...) {
        return UDX_ERR_META_WRITE;
    }
    return 0;
}

// Carries a box outward from the innermost element, mapping it through each matrix on the way, and
// stops at the first element that takes bounds. Outer elements receive it only when Close merges
// the finished element. A box from 0 to 10 drawn under a doubling transform inside a page reaches
// the page as 0 to 20.
void UdxBinaryMetafileDriver::Merge(const int32_t bounds[4]) {
    int32_t b[4];
    std::memcpy(b, bounds, sizeof b);
    for (size_t i = elements_.size(); i-- > 0;) {
        NmxOpenElement &e = elements_[i];
        if (IsMatrixKind(e.kind)) {
            NmxMapBounds(e.matrix, b);
        } else if (TakesBounds(e.kind)) {
            MergeInto(e.bounds, b);
            return;
        }
    }
}

// Ends the innermost element of the given kind and hands out a copy of it. Matrices and clip
// regions lying above it do not hinder the close, any other element does, and then the stack stays
// unchanged. A failure after that point comes from a clip removal record: the element is gone all
// the same, which callers can see from the kind in popped.
int UdxBinaryMetafileDriver::Close(int32_t kind, bool writeClips, bool merge, NmxOpenElement *popped) {
    size_t at = elements_.size();
    while (at > 0 && (IsMatrixKind(elements_[at - 1].kind) || elements_[at - 1].kind == NMXD_CLIP)) --at;
    if (at == 0 || elements_[at - 1].kind != kind) return UDX_ERR_META_WRITE;
    const size_t index = at - 1;
    // Clip regions opened inside go first; their records stay counted in the element.
    int r = 0;
    // Runs from the top down, so erasing an entry does not move those still to be visited.
    for (size_t i = elements_.size(); i-- > index + 1;) {
        if (elements_[i].kind != NMXD_CLIP) continue;
        elements_[index].recordCount += elements_[i].recordCount;
        elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(i));
        if (writeClips && r == 0) {
            r = Failed(writer_->RemoveLastClippingRegion());
            ++elements_[index].recordCount;
        }
    }
    *popped = elements_[index];
    // Drops the element together with any matrices left above it. This has to happen before the
    // merge, so that Merge starts at the parent and uses only the matrices around the closed
    // element.
    elements_.resize(index);
    if (NmxOpenElement *e = Current()) {
        ++e->childCount;
        // With merge set, the parent's count includes the records inside: a group with 7 records
        // adds 7 to its page. Streams and procedures are closed without it and count as a child
        // only.
        if (merge) e->recordCount += popped->recordCount;
    }
    if (merge && !NmxBoundsAreEmpty(popped->bounds)) Merge(popped->bounds);
    return r;
}

/* ---- Pages, layers, groups ----------------------------------------------------------- */

int UdxBinaryMetafileDriver::PageCheck() {
    // Drawing calls start here, so a caller may draw without beginning a page. Inside a procedure
    // section_ is nonzero and the records go there, with no page needed.
    if (page_ != 0 || section_ != 0) return 0;
    return OpenPage(1);
}

int UdxBinaryMetafileDriver::OpenPage(int implicit) {
    // Nothing more goes into a finished file.
    if (finished_) return UDX_ERR_META_WRITE;
    int r = EndOpenPage();
    if (r != 0) return r;
    // The flags start anew for each page: 1 marks a page opened implicitly, 8 a transform, 0x10 a
    // mapping, and 2 is added once an object with a lens is drawn. EndPage writes them.
    flags_ = implicit ? 1 : 0;
    // Mappings and transforms still in force when a page begins are written into its record, taken
    // from the tops of the stacks. This is how a mapping pushed before any page gets into the
    // file.
    const AffineMatrix *transform = static_cast<const AffineMatrix *>(transforms_.PeekAt(0));
    const NmxMappingEntry *mapping = static_cast<const NmxMappingEntry *>(mappings_.PeekAt(0));
    int32_t rects[8];
    if (transform) flags_ |= 8;
    if (mapping) {
        flags_ |= 0x10;
        RectBounds(mapping->logical, rects);
        RectBounds(mapping->target, rects + 4);
    }
    int number = 0;
    r = Failed(writer_->BeginPage(transform, mapping ? rects : nullptr, &number));
    if (r != 0) return r;
    page_ = static_cast<int16_t>(number);
    r = Push(NMXD_PAGE);
    // Counted after the push, so the page's own record is the first one in its count.
    Count();
    return r;
}

int UdxBinaryMetafileDriver::EndOpenPage() {
    // Pages of embedded items that are still open end with the real page, so their depth is
    // forgotten as well.
    nested_ = 0;
    return page_ ? ClosePage() : 0;
}

int UdxBinaryMetafileDriver::BeginPage() {
    if (page_ != 0) {
        // A page begun inside an open page is legal only for an embedded item. It makes no page
        // record: the item's entry is pushed a second time, and the matching EndPage takes that
        // copy off again.
        const NmxEmbeddedEntry *top = static_cast<const NmxEmbeddedEntry *>(embeddedStack_.PeekAt(0));
        if (!top) return 260;
        const NmxEmbeddedEntry copy = *top;
        if (!embeddedStack_.Push(&copy)) return UDX_ERR_META_WRITE;
        embeddedId_ = copy.id;
        ++nested_;
        return 0;
    }
    if (section_ != 0) return 0;
    return OpenPage(0);
}

int UdxBinaryMetafileDriver::EndPage() {
    if (page_ == 0) return 0;
    if (nested_ > 0) {
        embeddedStack_.Pop();
        const NmxEmbeddedEntry *top = static_cast<const NmxEmbeddedEntry *>(embeddedStack_.PeekAt(0));
        // Id 0 stands for no embedded item; BeginLayer and EndLayer go by that.
        embeddedId_ = top ? top->id : 0;
        --nested_;
        return 0;
    }
    // Closing the page also writes pending items, and one that the host could not draw is reported
    // here, provided nothing else failed.
    const int undrawn = undrawn_;
    const int r = ClosePage();
    return r == 0 && undrawn_ != undrawn ? UDX_ERR_META_WRITE : r;
}

int UdxBinaryMetafileDriver::ClosePage() {
    // Groups, streams and layers left open inside must go first, or Close would find them in its
    // way and refuse.
    int r = EndOpenElements(NMXD_PAGE);
    NmxOpenElement page = {};
    const int closed = Close(NMXD_PAGE, true, true, &page);
    if (r == 0) r = closed;
    // Without a popped page element there are no bounds or counts for an end record, so nothing
    // more is written.
    if (closed != 0) return r;
    const int16_t number = page_;
    const int ended = Failed(writer_->EndPage(flags_, Stored(page.bounds).v, static_cast<int16_t>(page.childCount),
                                              page.recordCount));
    if (r == 0) r = ended;
    // The reference lists follow the end record: one for the page, then one for each of its
    // layers, which are numbered from 1.
    const int list = Failed(writer_->WriteReferenceList(2, 0, number));
    if (r == 0) r = list;
    const NmxRefTables::Page *p = tables_->GetPage(number);
    for (int l = 1; p && l <= static_cast<int>(p->layers.size()); ++l) {
        const int layer = Failed(writer_->WriteReferenceList(9, number, l));
        if (r == 0) r = layer;
    }
    page_ = 0;
    layer_ = 0;
    groupDepth_ = 0;
    // Flushed after page_ has been cleared and the page has ended, so the items stand between
    // pages and no jump around them is needed.
    const int flushed = FlushReferences(false);
    return r != 0 ? r : flushed;
}

int UdxBinaryMetafileDriver::BeginLayer(int32_t layer) {
    // Inside an embedded item layers are ignored with success; its objects stay in the layer of
    // the surrounding page.
    if (embeddedId_ != 0) return 0;
    // Layers do not nest: beginning one ends the one before.
    int r = EndOpenLayer();
    if (r == 0) r = PageCheck();
    if (r != 0) return r;
    int number = 0;
    const NmxMappingEntry *mapping = static_cast<const NmxMappingEntry *>(mappings_.PeekAt(0));
    int32_t rects[8];
    if (mapping) {
        RectBounds(mapping->logical, rects);
        RectBounds(mapping->target, rects + 4);
    }
    // The layer word is written as the record's value; layers of a page share the
    // writer's unnamed entry.
    r = Failed(writer_->BeginLayer(nullptr, 0, layer, static_cast<const AffineMatrix *>(transforms_.PeekAt(0)),
                                   mapping ? rects : nullptr, &number));
    if (r != 0) return r;
    layer_ = static_cast<int16_t>(number);
    r = Push(NMXD_LAYER);
    // Kept because the end record repeats the layer word, and CloseLayer gets it back from the
    // popped element.
    if (r == 0) elements_.back().value1 = layer;
    Count();
    return r;
}

int UdxBinaryMetafileDriver::EndOpenLayer() { return layer_ ? EndLayer() : 0; }

int UdxBinaryMetafileDriver::EndLayer() {
    if (embeddedId_ != 0 || layer_ == 0) return 0;
    return CloseLayer();
}

int UdxBinaryMetafileDriver::CloseLayer() {
    int r = EndOpenElements(NMXD_LAYER);
    NmxOpenElement layer = {};
    const int closed = Close(NMXD_LAYER, true, true, &layer);
    if (r == 0) r = closed;
    if (closed != 0) return r;
    int32_t flags = 0;
    // The flag comes from the references collected for this layer: a single lens among them sets
    // bit 2.
    if (const std::vector<NmxRefEntry> *list = tables_->GetSubEntryData(9, page_, layer_))
        for (const NmxRefEntry &e : *list)
            if (e.kind == NMX_REF_LENS) flags |= 2;
    const int ended = Failed(writer_->EndLayer(flags, layer.value1));
    layer_ = 0;
    return r != 0 ? r : ended;
}

int UdxBinaryMetafileDriver::BeginGroup() {
    int r = PageCheck();
    if (r == 0) r = Failed(writer_->BeginGroup());
    if (r != 0) return r;
    // Raised as soon as the record is written, so that EndGroup, which does nothing at depth 0,
    // will write the matching end.
    ++groupDepth_;
    r = Push(NMXD_GROUP);
    Count();
    return r;
}

// Closes whatever is open above the nearest element of the given kind, innermost first, and goes
// on after a failure while reporting the first. With a page, a layer and two groups open, asking
// for the page ends both groups, then the layer. Matrices and clip regions are skipped here; Close
// deals with them.
int UdxBinaryMetafileDriver::EndOpenElements(int32_t kind) {
    int result = 0;
    for (;;) {
        size_t at = elements_.size();
        while (at > 0 && (IsMatrixKind(elements_[at - 1].kind) || elements_[at - 1].kind == NMXD_CLIP)) --at;
        if (at == 0 || elements_[at - 1].kind == kind) return result;
        const size_t before = elements_.size();
        int r = 0;
        switch (elements_[at - 1].kind) {
        case NMXD_GROUP: r = groupDepth_ > 0 ? EndGroup() : 0; break;
        case NMXD_STREAM: r = EndTextStream(); break;
        // Inside an embedded item EndLayer leaves the layer: its page ends it all the same.
        case NMXD_LAYER: r = layer_ ? CloseLayer() : 0; break;
        default: return result;  // another kind's element: the close names the failure
        }
        if (result == 0) result = r;
        // A round that did not shrink the stack would repeat for ever, so it ends the loop with a
        // failure.
        if (elements_.size() >= before) return result != 0 ? result : UDX_ERR_META_WRITE;
    }
}

int UdxBinaryMetafileDriver::EndGroup() {
    if (groupDepth_ == 0) return 0;
    NmxOpenElement group = {};
    int r = Close(NMXD_GROUP, true, true, &group);
    // If the group was popped and only a clip removal failed, the end record is still written, so
    // that the begin record does not stay without its partner.
    if (r != 0 && group.kind != NMXD_GROUP) return r;
    const int ended = Failed(writer_->EndGroup(Stored(group.bounds).v, static_cast<int16_t>(group.childCount),
                                               group.recordCount));
    --groupDepth_;
    return r != 0 ? r : ended;
}

/* ---- Objects ------------------------------------------------------------------------- */

NmxStyle UdxBinaryMetafileDriver::StyleOf(const UdxStyle *style, NmxLens *lens, NmxContainerFill *container) {
    // The returned style points at the lens and container the caller passes in, so both must live
    // until the record is written. A null style gives the default one and leaves them alone.
    NmxStyle s;
    if (!style) return s;
    s.fill = style->fill;
    s.outline = style->outline;
    s.canvas = style->canvas != nullptr;
    if (style->lens) {
        const UdxLensRecord &l = *style->lens;
        *lens = NmxLens{};
        lens->kind = l.kind;
        // Lens kind 1 carries a colour with its mode and rate; the other kinds carry a factor
        // only.
        if (l.kind == 1) {
            lens->mode = l.color.kind;
            lens->rate = l.color.rate;
            lens->colour = l.color.first;
        } else {
            lens->factor = l.magnify;
        }
        s.lens = lens;
    }
    if (style->container) {
        const UdxContainerRecord *c = static_cast<const UdxContainerRecord *>(style->container);
        *container = {c->hostData, c->hostData, static_cast<int32_t>(c->word1)};
        s.container = container;
    }
    return s;
}

// Called after a record has been written. Null bounds suit records that cover no area of their
// own, such as a text style. The lens flag is collected for the page or procedure being recorded.
void UdxBinaryMetafileDriver::ObjectDone(const UdxStyle *style, const int32_t bounds[4]) {
    if (bounds) Merge(bounds);
    Count();
    if (style && style->lens) flags_ |= 2;
}

// The common path of objects with a rectangle: make sure of a page, write the record, widen the
// open element, write what the record refers to. The record holds the caller's rectangle, while
// the element is widened by the measured one, since an outline reaches beyond the shape. If
// measuring fails, the caller's rectangle serves for both.
template <class Write, class Measure>
int UdxBinaryMetafileDriver::DrawObject(const UdxStyle *style, const WorldRect *rect, Write write, Measure measure) {
    int r = PageCheck();
    if (r != 0) return r;
    if (!rect) return UDX_ERR_META_WRITE;
    NmxLens lens;
    NmxContainerFill container;
    int32_t b[4];
    RectBounds(*rect, b);
    r = Failed(write(StyleOf(style, &lens, &container), b));
    // Flushed after a failure too, as the attempt may already have entered references into the
    // tables; the write's own failure is the one answered.
    if (r != 0) return Flushed(r);
    WorldRect drawn;
    if (Outlined(style) && measure_ && measure(&drawn) == 0) FromRect(drawn, b);
    ObjectDone(style, b);
    return Flushed(0);
}

int UdxBinaryMetafileDriver::BeginTextObject(void *tag) {
    const int r = PageCheck();
    // Only the low 16 bits of the tag are kept: 0x12345 is written as 0x2345.
    return r != 0 ? r : Counted(writer_->BeginTextObject(static_cast<int16_t>(reinterpret_cast<intptr_t>(tag))));
}

int UdxBinaryMetafileDriver::EndTextObject() {
    const int r = PageCheck();
    return r != 0 ? r : Counted(writer_->EndTextObject());
}

int UdxBinaryMetafileDriver::BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) {
    return DrawObject(
        style, rect,
        [&](const NmxStyle &s, const int32_t b[4]) { return writer_->BeginTextGroup(s, matrix, b, ObjectKey()); },
        [&](WorldRect *drawn) { return measure_->MeasureOutline(style->outline, rect, drawn); });
}

int UdxBinaryMetafileDriver::EndTextGroup() {
    const int r = PageCheck();
    return r != 0 ? r : Counted(writer_->EndTextGroup());
}

int UdxBinaryMetafileDriver::SetTextStyle(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                                          int32_t rotation) {
    int r = PageCheck();
    if (r != 0) return r;
    NmxLens lens;
    NmxContainerFill container;
    const NmxFontRef font = {face, static_cast<uint32_t>(styleBits), 0, 0, 0, 0, 0, size};
    r = Failed(writer_->SetCharStyle(StyleOf(style, &lens, &container), font, rotation, nullptr, ObjectKey()));
    if (r != 0) return Flushed(r);
    // A style draws nothing itself, so there are no bounds to merge; the record and a lens still
    // count.
    ObjectDone(style, nullptr);
    return Flushed(0);
}

int UdxBinaryMetafileDriver::DrawChar(uint32_t code, const POINT *point) {
    // One character is a run of length 1; the code is cut to the 16 bits the run form takes.
    const uint16_t c = static_cast<uint16_t>(code);
    return DrawChars(1, &c, point);
}

int UdxBinaryMetafileDriver::DrawChars(int count, const uint16_t *codes, const POINT *points) {
    const int r = PageCheck();
    // Points are handed on as pairs of 32-bit values, which is how Windows lays out a POINT.
    return r != 0 ? r
                  : Counted(writer_->DrawChars(count, reinterpret_cast<const int16_t *>(codes),
                                               reinterpret_cast<const int32_t *>(points)));
}

int UdxBinaryMetafileDriver::SimpleWideText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                                            int32_t rotation, const AffineMatrix *matrix, const POINT *points,
                                            const uint16_t *codes, int count, const WorldRect *rect) {
    const NmxFontRef font = {face, static_cast<uint32_t>(styleBits), 0, 0, 0, 0, 0, size};
    return DrawObject(
        style, rect,
        [&](const NmxStyle &s, const int32_t b[4]) {
            return writer_->SimpleWideText(s, font, rotation, matrix, count, reinterpret_cast<const int16_t *>(codes),
                                           reinterpret_cast<const int32_t *>(points), b, ObjectKey());
        },
        [&](WorldRect *drawn) { return measure_->MeasureOutline(style->outline, rect, drawn); });
}

int UdxBinaryMetafileDriver::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                                       const WorldRect *bounds, WorldRect *) {
    return DrawObject(
        style, bounds,
        [&](const NmxStyle &s, const int32_t b[4]) {
            return writer_->PolyCurve(s, reinterpret_cast<const int32_t *>(points), nodes, count, b, ObjectKey());
        },
        [&](WorldRect *drawn) { return measure_->PolyCurve(style, count, points, nodes, bounds, drawn); });
}

int UdxBinaryMetafileDriver::DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                                       const AffineMatrix *placement, const WorldRect *bounds, int32_t, int32_t) {
    int r = PageCheck();
    if (r != 0) return r;
    // All three are needed: the image itself, its source rectangle, and the bounds that serve as
    // target and as the fallback for measuring.
    if (!bounds || !imageRect || !image) return UDX_ERR_META_WRITE;
    NmxLens lens;
    NmxContainerFill container;
    int32_t source[4], target[4];
    RectBounds(*imageRect, source);
    RectBounds(*bounds, target);
    const uint32_t object = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(image));
    int32_t link = 0;  // the stored file the image is linked to goes into the file with it
    UdxGetImageLink(image, &link, nullptr, 0);
    // Blocks are numbered from 1, so those above this count were added by the call below: going
    // from 3 to 4 means that only block 4 is looked at.
    const int blocks = tables_->GetCount(NMX_TABLE_BLOCKS);
    r = Failed(writer_->DrawImage(StyleOf(style, &lens, &container), source, target, placement, kind, ObjectKey(),
                                  object, static_cast<uint32_t>(link), target));
    // A new block for the image: the file holds it until it is finished.
    for (int n = blocks + 1; n <= tables_->GetCount(NMX_TABLE_BLOCKS); ++n) {
        const NmxRefTables::Block *b = tables_->GetBlock(n);
        if (b && b->sourceKind == 17 && b->value == object) {
            try {
                // The block stores no data yet, only which image to read, so the image must not
                // disappear before the block is written. The extra reference is given back in the
                // destructor, or at once if the list cannot grow.
                heldImages_.push_back(UdxAddRefImage(image));
            } catch (...) {
                UdxReleaseImage(image);
                if (r == 0) r = UDX_ERR_NO_MEMORY;
            }
        }
    }
    if (r != 0) return Flushed(r);
    // The placed image covers its rectangle under the placement.
    int32_t b[4];
    // The target rectangle stands in when measuring fails. Unlike the other objects an image is
    // measured even without an outline, because its placement may rotate or skew it.
    std::memcpy(b, target, sizeof b);
    WorldRect drawn;
    if (measure_ && measure_->MeasureTransformedRect(imageRect, placement, &drawn) == 0) FromRect(drawn, b);
    ObjectDone(style, b);
    return Flushed(0);
}

int UdxBinaryMetafileDriver::Rectangle(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
                                       int32_t radius, int32_t rotation, const WorldRect *bounds, WorldRect *) {
    // Despite the name, these are the cx, cy, width and height arguments in that order, not corner
    // points.
    const int32_t corners[4] = {cx, cy, width, height};
    return DrawObject(
        style, bounds,
        [&](const NmxStyle &s, const int32_t b[4]) { return writer_->Rectangle(s, corners, radius, rotation, b, ObjectKey()); },
        [&](WorldRect *drawn) {
            return measure_->Rectangle(style, cx, cy, width, height, radius, rotation, bounds, drawn);
        });
}

int UdxBinaryMetafileDriver::Ellipse(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
                                     int32_t startAngle, int32_t endAngle, int32_t pie, int32_t rotation,
                                     const WorldRect *bounds, WorldRect *) {
    // The rotation travels as the third angle, after start and end; the pie switch stays an
    // argument of its own.
    const int32_t centre[2] = {cx, cy}, radii[2] = {width, height}, angles[3] = {startAngle, endAngle, rotation};
    return DrawObject(
        style, bounds,
        [&](const NmxStyle &s, const int32_t b[4]) { return writer_->Ellipse(s, centre, radii, angles, pie, b, ObjectKey()); },
        [&](WorldRect *drawn) {
            return measure_->Ellipse(style, cx, cy, width, height, startAngle, endAngle, pie, rotation, bounds, drawn);
        });
}

/* ---- Clipping, tints, mappings, transforms ------------------------------------------- */

int UdxBinaryMetafileDriver::AddClippingRegion(const GduShape *region, int combine, int flag) {
    int r = PageCheck();
    if (r != 0) return r;
    if (!region) return UDX_ERR_META_WRITE;
    int32_t b[4];
    // Computed before anything is written, so a region of unknown kind is refused without leaving
    // a record behind.
    r = NmxClipBounds(*region, b);
    if (r != 0) return r;
    NmxClipShape shape = {};
    shape.kind = static_cast<int16_t>(region->kind);
    shape.values[0] = region->a;
    shape.values[1] = region->b;
    shape.values[2] = region->c;
    shape.values[3] = region->d;
    // Only kind 4 is a path; the other kinds are fully described by the four values and keep a
    // null point list.
    if (region->kind == 4) {
        shape.count = region->count;
        shape.points = reinterpret_cast<const int32_t *>(region->points);
        shape.nodes = region->nodes;
    }
    r = Failed(writer_->AddClippingRegion(shape, combine, flag));
    if (r != 0) return r;
    // The region's box goes to the enclosing element before the clip element is pushed. Boxes
    // drawn later stop in the clip element and vanish with it, so clipped drawing does not widen
    // the page beyond the region.
    Merge(b);
    r = Push(NMXD_CLIP);
    Count();
    return r;
}

int UdxBinaryMetafileDriver::RemoveLastClippingRegion() {
    const int r = PageCheck();
    if (r != 0) return r;
    // The region must be the innermost element. A mapping or transform pushed after it has to be
    // popped first.
    if (elements_.empty() || elements_.back().kind != NMXD_CLIP) return UDX_ERR_META_WRITE;
    const int32_t inside = elements_.back().recordCount;
    elements_.pop_back();
    // The records counted inside the region now belong to the element around it.
    if (NmxOpenElement *e = Current()) e->recordCount += inside;
    return Counted(writer_->RemoveLastClippingRegion());
}

int UdxBinaryMetafileDriver::ClearClipping() {
    int r = PageCheck();
    if (r == 0) r = Failed(writer_->ClearClipping());
    if (r != 0) return r;
    int32_t inside = 0;
    // One record clears all regions, so every clip element goes, and their counts are added up for
    // the element that is left as current.
    for (size_t i = elements_.size(); i-- > 0;)
        if (elements_[i].kind == NMXD_CLIP) {
            inside += elements_[i].recordCount;
            elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    if (NmxOpenElement *e = Current()) e->recordCount += inside;
    Count();
    return 0;
}

int UdxBinaryMetafileDriver::PushTint(int32_t tint) {
    // The tint word is the address of a colour transform record, whose fields are written out as
    // twelve values; the third is always 0.
    const ClrXform *x = reinterpret_cast<const ClrXform *>(static_cast<intptr_t>(tint));
    if (!x) return UDX_ERR_META_WRITE;
    // Outside a page the tint would stand outside every chunk: the page opens first.
    const int r = PageCheck();
    if (r != 0) return r;
    const int32_t values[12] = {static_cast<int32_t>(x->key), x->kind, 0, x->red1, x->green1, x->blue1,
                                x->red2, x->green2, x->blue2, x->amount, x->weight, x->rest};
    return Counted(writer_->PushTint(x->kind, values));
}

int UdxBinaryMetafileDriver::PopTint() {
    const int r = PageCheck();
    return r != 0 ? r : Counted(writer_->PopTint());
}

int UdxBinaryMetafileDriver::PushMappingMode(const WorldRect *logical, const WorldRect *target) {
    if (!logical || !target) return UDX_ERR_META_WRITE;
    NmxMappingEntry entry = {*logical, *target, {nullptr, nullptr}};
    // A mapping pushed before any page is carried by the page record.
    const bool written = page_ != 0 || section_ != 0;
    // With a page or procedure open the mapping needs its own record; otherwise it is only
    // remembered, and OpenPage writes the top one with the page.
    if (written) {
        int32_t rects[8];
        RectBounds(*logical, rects);
        RectBounds(*target, rects + 4);
        const int r = Failed(writer_->PushMappingMode(rects));
        if (r != 0) return r;
    }
    if (!mappings_.Push(&entry)) return UDX_ERR_META_WRITE;
    flags_ |= 0x10;
    AffineMatrix m;
    NmxMappingMatrix(*logical, *target, &m);
    // The matrix element makes Merge convert boxes. A mapping pushed before a page lies below the
    // page's element, so it acts on the page's box only on its way to the file's bounds.
    const int r = Push(NMXD_MAPPING, &m);
    if (written) Count();
    return r;
}

int UdxBinaryMetafileDriver::PopMappingMode() {
    const bool written = page_ != 0 || section_ != 0;
    if (written) {
        const int r = Failed(writer_->PopMappingMode());
        if (r != 0) return r;
    }
    mappings_.Pop();
    // The flag stays set while an outer mapping remains on the stack.
    if (mappings_.GetCount() == 0) flags_ &= ~0x10;
    // Pops must mirror the pushes: with another element on top the mapping cannot be taken off,
    // and the call fails.
    if (elements_.empty() || elements_.back().kind != NMXD_MAPPING) return UDX_ERR_META_WRITE;
    elements_.pop_back();
    if (written) Count();
    return 0;
}

int UdxBinaryMetafileDriver::AddGlobalTransfo(const AffineMatrix *matrix) {
    int r = PageCheck();
    if (r != 0) return r;
    if (!matrix) return UDX_ERR_META_WRITE;
    r = Failed(writer_->GlobalTransfo(0, matrix));
    if (r != 0) return r;
    // The stack holds the running product, since a page opened later carries just its top entry
    // and that has to express all transforms in force.
    AffineMatrix combined = *matrix;
    if (const AffineMatrix *current = static_cast<const AffineMatrix *>(transforms_.PeekAt(0))) {
        combined = *current;
        MtxConcat(&combined, matrix);
    }
    if (!transforms_.Push(&combined)) return UDX_ERR_META_WRITE;
    flags_ |= 8;
    // The element gets this matrix alone, not the product. Merge goes through the elements one by
    // one, and the product would apply the outer transforms twice.
    r = Push(NMXD_TRANSFORM, matrix);
    Count();
    return r;
}

int UdxBinaryMetafileDriver::RestoreLastGlobalTransfo() {
    int r = PageCheck();
    // Mode 2 without a matrix takes back what mode 0 with a matrix added.
    if (r == 0) r = Failed(writer_->GlobalTransfo(2, nullptr));
    if (r != 0) return r;
    transforms_.Pop();
    if (transforms_.GetCount() == 0) flags_ &= ~8;
    if (elements_.empty() || elements_.back().kind != NMXD_TRANSFORM) return UDX_ERR_META_WRITE;
    elements_.pop_back();
    Count();
    return 0;
}

/* ---- Comments, thumbnail, embedded items, host callbacks ---------------------------- */

int UdxBinaryMetafileDriver::Comment(const void *data, int32_t kind) {
    // A record outside every page or procedure would stand outside the chunks.
    if (page_ == 0 && section_ == 0) return 0;
    return Counted(writer_->Comment(static_cast<const char *>(data), kind));
}

int UdxBinaryMetafileDriver::SetThumbnail(const void *data, int32_t bytes) {
    if (bytes <= 0 || section_ != 0 || !data) return UDX_ERR_THUMBNAIL;
    // Once a page is open the thumbnail is ignored and success is answered.
    if (page_ != 0) return 0;
    // A file has one thumbnail; -1 means that none has been written yet.
    if (thumbnailPosition_ != -1) return UDX_ERR_THUMBNAIL;
    int32_t at = -1;
    const int r = Failed(writer_->WriteThumbnail(data, bytes, &at));
    if (r == 0) thumbnailPosition_ = at;
    return r;
}

int UdxBinaryMetafileDriver::BeginEmbedded(int32_t key, int32_t *result) {
    NmxEmbeddedEntry entry = {};
    bool found = false;
    // An item is known by its key. One that was begun before gets its stored entry back, so it
    // keeps its index and id however often it appears.
    for (const NmxEmbeddedEntry &e : embedded_)
        if (e.key == key) {
            entry = e;
            found = true;
            break;
        }
    if (!found) {
        entry = {key, static_cast<int32_t>(embedded_.size()) + 1, embeddedCounter_ + 1};
        try {
            if (embedded_.size() == embedded_.capacity()) embedded_.reserve(embedded_.size() + 8);
            embedded_.push_back(entry);
        } catch (...) {
            return UDX_ERR_FAILED;
        }
        // Advanced only after the entry is stored, so a failed allocation does not use up a
        // number.
        ++embeddedCounter_;
    }
    // The item's own id is current for the records inside it, new or known.
    embeddedId_ = entry.id;
    if (result) *result = entry.index;
    if (!embeddedStack_.Push(&entry)) return UDX_ERR_FAILED;
    // Outside pages and procedures the item is tracked on the stack but leaves no record;
    // EndEmbedded follows the same rule.
    if (page_ == 0 && section_ == 0) return 0;
    return Failed(writer_->BeginEmbedded(entry.id, key));
}

int UdxBinaryMetafileDriver::EndEmbedded(int32_t index) {
    NmxEmbeddedEntry top = {};
    if (!embeddedStack_.PopCopy(&top)) return UDX_ERR_FAILED;
    // Items must end in the reverse order of their beginning. The entry has already been popped
    // when a mismatch shows, and the id is set to -1 to mark the state as unknown.
    if (top.index != index) {
        embeddedId_ = -1;
        return UDX_ERR_FAILED;
    }
    const NmxEmbeddedEntry *enclosing = static_cast<const NmxEmbeddedEntry *>(embeddedStack_.PeekAt(0));
    // The enclosing item becomes current again, or 0 if there is none, which lets layers be
    // written once more.
    embeddedId_ = enclosing ? enclosing->id : 0;
    if (page_ == 0 && section_ == 0) return 0;
    return Failed(writer_->EndEmbedded());
}

int UdxBinaryMetafileDriver::SetHostCallbacks(const UdxHostCallbacks *callbacks, UdxHostCallbacks *previous) {
    // Must come before host_ changes: procedures referenced up to now are bound to the callbacks
    // still in force.
    if (tables_) StampProcedures();
    // The procedures referenced under the callbacks that go are drawn while their host is
    // there: a player takes its callbacks back just before it is freed.
    if (tables_ && callbacks && std::memcmp(callbacks, &host_, sizeof host_) != 0 && !finished_) FlushReferences(page_ != 0);
    // The old callbacks are handed out before they are replaced. Passing null for the new ones
    // only asks for the current set.
    if (previous) *previous = host_;
    if (callbacks) host_ = *callbacks;
    return 1;
}

/* ---- Text streams -------------------------------------------------------------------- */

int UdxBinaryMetafileDriver::BeginTextStream(int32_t word) {
    // Streams do not nest. The counters cleared below gather frames and paragraphs until
    // EndTextStream writes them into the end record.
    if (streamOpen_) return UDX_ERR_META_WRITE;
    paragraphOpen_ = false;
    NmxEmptyBounds(streamBounds_);
    streamRecords_ = 0;
    frames_ = paragraphs_ = 0;
    int r = PageCheck();
    if (r != 0) return r;
    // Noted after PageCheck, which may itself write a page record, and before the stream's own
    // record, so it marks where the stream begins.
    streamPosition_ = writer_->Tell();
    r = Failed(writer_->BeginTextStream(word));
    if (r == 0) r = Push(NMXD_STREAM);
    if (r != 0) return r;
    Count();
    streamOpen_ = true;
    return 0;
}

int UdxBinaryMetafileDriver::EndTextStream() {
    if (!streamOpen_) return 0;
    // A paragraph left open ends with its stream.
    int r = paragraphOpen_ ? EndParagraph() : 0;
    NmxOpenElement stream = {};
    // Closed without merging: bounds and record count go into the stream's end record and are not
    // passed on to the page.
    const int closed = Close(NMXD_STREAM, true, false, &stream);
    if (r == 0) r = closed;
    // A popped stream gets its end record even if its paragraph or a clip removal failed.
    if (r == 0 || stream.kind == NMXD_STREAM) {
        std::memcpy(streamBounds_, stream.bounds, sizeof streamBounds_);
        streamRecords_ = stream.recordCount;
        const int ended = Failed(
            writer_->EndTextStream(Stored(streamBounds_).v, frames_, paragraphs_, streamRecords_));
        if (r == 0) r = ended;
    }
    // Reset whatever the result, so that a new stream can begin after a failed one.
    streamOpen_ = paragraphOpen_ = false;
    streamPosition_ = -1;
    frames_ = paragraphs_ = 0;
    return r;
}

int UdxBinaryMetafileDriver::TextFrame(int32_t a, int32_t b, int32_t c, int32_t d) {
    if (!streamOpen_) return UDX_ERR_META_WRITE;
    // (frame polygon {count, points}, x, y, matrix)
    const int32_t *polygon = reinterpret_cast<const int32_t *>(static_cast<intptr_t>(a));
    // The polygon is a count followed by the address of its points. A null polygon is passed on as
    // zero points, leaving the frame with its position and matrix.
    const int count = polygon ? polygon[0] : 0;
    const int32_t *points = polygon ? *reinterpret_cast<const int32_t *const *>(polygon + 1) : nullptr;
    const int32_t pair[2] = {b, c};
    const int r = Failed(writer_->TextFrame(count, points, pair,
                                            reinterpret_cast<const AffineMatrix *>(static_cast<intptr_t>(d))));
    if (r != 0) return r;
    ++frames_;
    Count();
    return 0;
}

int UdxBinaryMetafileDriver::BeginParagraph(int32_t word) {
    if (!streamOpen_ || paragraphOpen_) return UDX_ERR_META_WRITE;
    const TextParagraphRecord *p = reinterpret_cast<const TextParagraphRecord *>(static_cast<intptr_t>(word));
    if (!p) return UDX_ERR_META_WRITE;
    // The paragraph record and the format record arrange the same data differently, so the format
    // is put together in a temporary one that lives just for the write.
    TextFormatRecord *f = new (std::nothrow) TextFormatRecord();
    if (!f) return UDX_ERR_NO_MEMORY;
    f->font = p->font;
    f->verticalShift = p->verticalShift;
    f->horizontalShift = p->horizontalShift;
    f->charAngle = p->charAngle;
    f->alignment = p->alignment;
    static_assert(sizeof p->spacing ==
                      offsetof(TextFormatRecord, decorations) - offsetof(TextFormatRecord, charSpacing),
                  "the spacing block is ten words in both records");
    // One copy fills all members from charSpacing up to decorations; the assertion above fails the
    // build if the two layouts drift apart.
    std::memcpy(&f->charSpacing, p->spacing, sizeof p->spacing);
    std::memcpy(f->decorations, p->decorations, sizeof f->decorations);
    f->tabs = p->tabs;
    f->bullet.present = p->hasBullet;
    f->bullet.value = p->zero;
    f->bullet.font = p->bulletFont;
    f->bullet.code = static_cast<decltype(f->bullet.code)>(p->bulletCode);
    f->bullet.verticalShift = p->bulletVerticalShift;
    f->bullet.attr2 = p->bulletHorizontalShift;
    f->bullet.charAngle = p->bulletAngle;
    std::memcpy(f->indents, p->indents, sizeof f->indents);
    f->hyphenation = p->hyphenation;
    std::memcpy(f->trailer, p->trailer, sizeof f->trailer);
    // Paragraph text and bullet carry a fill and an outline only; the other style parts keep their
    // defaults.
    NmxStyle text, bullet;
    text.fill = p->fill;
    text.outline = p->outline;
    bullet.fill = p->bulletFill;
    bullet.outline = p->bulletOutline;
    const int r = Failed(writer_->BeginParagraph(*f, text, bullet, ObjectKey()));
    delete f;
    if (r != 0) return Flushed(r);
    ++paragraphs_;
    paragraphOpen_ = true;
    // The bytes from offset 8 are kept as the paragraph's font. CharInfo falls back on them, and
    // the caller's record need not outlive this call.
    std::memcpy(paragraphFont_, reinterpret_cast<const uint8_t *>(p) + 8, sizeof paragraphFont_);
    Count();
    return Flushed(0);
}

int UdxBinaryMetafileDriver::EndParagraph() {
    if (!paragraphOpen_) return UDX_ERR_META_WRITE;
    const int r = Failed(writer_->EndParagraph());
    // Cleared before the result is looked at, so EndTextStream does not try to end the same
    // paragraph again after a failure.
    paragraphOpen_ = false;
    if (r != 0) return Flushed(r);
    Count();
    return Flushed(0);
}

int UdxBinaryMetafileDriver::CharInfo(int32_t word) {
    if (!paragraphOpen_) return UDX_ERR_META_WRITE;
    const TextCharInfoRecord *info = reinterpret_cast<const TextCharInfoRecord *>(static_cast<intptr_t>(word));
    if (!info) return UDX_ERR_META_WRITE;
    // Parts the record does not set come from the paragraph's font.
    TextFontRecord paragraphFont;
    std::memcpy(&paragraphFont, paragraphFont_, sizeof paragraphFont);
    // Either of the two low bits takes face and style from the record, and bit 4 takes the size.
    // With flags of 4 the size is the record's own, while face and style come from the paragraph.
    NmxFontRef font = {info->attrFlags & 3 ? info->face : paragraphFont.face,
                       info->attrFlags & 3 ? info->styleWord : paragraphFont.styleWord, 0, 0, 0, 0, 0,
                       info->attrFlags & 4 ? info->size : paragraphFont.size};
    NmxStyle style;
    style.fill = info->fill;
    style.outline = info->outline;
    const int r = Failed(writer_->CharInfo(info->attrFlags, &font, info->charAngle, style, info->horizontalShift,
                                           info->verticalShift, nullptr, ObjectKey()));
    if (r != 0) return Flushed(r);
    Count();
    return Flushed(0);
}

int UdxBinaryMetafileDriver::Characters(int count, const void *data, const int32_t *words) {
    if (!paragraphOpen_) return UDX_ERR_META_WRITE;
    return Counted(writer_->Characters(count, static_cast<const int16_t *>(data), words));
}

/* ---- Pending references -------------------------------------------------------------- */

int UdxBinaryMetafileDriver::Flushed(int r) {
    // Writes the references the last record left pending and combines the results. The caller's
    // failure comes first, then that of the flush; an item the host could not draw counts only if
    // both are fine.
    const int undrawn = undrawn_;
    const int flushed = FlushReferences(true);
    if (r == 0) r = flushed;
    return r == 0 && undrawn_ != undrawn ? UDX_ERR_META_WRITE : r;
}

// Procedures go first because drawing them can add images and blocks, which the later steps then
// pick up. With jumps set, each group of items is surrounded by a jump, as needed in the middle of
// a page.
int UdxBinaryMetafileDriver::FlushReferences(bool jumps) {
    StampProcedures();
    // Items that records inside a procedure refer to follow once it is finished.
    if (section_ != 0) return 0;
    int r = WriteProcedures(11, jumps);
    if (r == 0) r = WriteProcedures(12, jumps);
    if (r == 0) r = WriteImages(jumps);
    if (r == 0) r = WriteBlocks(jumps);
    return r;
}

template <class WriteOne>
int UdxBinaryMetafileDriver::WritePending(int kind, int procedureKind, bool jumps, WriteOne &&write) {
    // Checked first so that no jump record is written when there is nothing to skip.
    if (tables_->FirstPending(kind, procedureKind) == 0) return 0;
    int32_t jump = -1;
    int r = jumps ? Failed(writer_->JumpAbsolute(&jump)) : 0;
    // The next number is asked for in every round, since writing one item may add others to the
    // same table.
    for (int n; r == 0 && (n = tables_->FirstPending(kind, procedureKind)) != 0;) r = write(n);
    // The jump is completed even after a failure, so that it leads behind whatever has been
    // written and a reader can carry on from there.
    if (jump >= 0) {
        const int patched = Failed(writer_->PatchJump(jump));
        if (r == 0) r = patched;
    }
    return r;
}

int UdxBinaryMetafileDriver::WriteProcedures(int kind, bool jumps) {
    return WritePending(4, kind, jumps, [&](int n) { return WriteProcedure(n, kind); });
}

void UdxBinaryMetafileDriver::StampProcedures() {
    try {
        // Resizing fills only the new slots with the current callbacks and leaves earlier stamps
        // alone. Procedure n has its stamp at index n - 1.
        procedureHosts_.resize(tables_->ProcedureCount(), host_);
    } catch (...) {
        // Unstamped procedures are drawn by the callbacks current when they are written.
    }
}

int UdxBinaryMetafileDriver::WriteProcedure(int number, int kind) {
    const NmxRefTables::Procedure *p = tables_->GetProcedure(number);
    if (!p) return UDX_ERR_META_WRITE;
    // Taken out now because the tables may grow while the host draws, after which the pointer need
    // not be valid.
    const uint32_t item = p->key;
    StampProcedures();
    // A copy: procedures referenced inside this one add stamps.
    const UdxHostCallbacks host =
        static_cast<size_t>(number) <= procedureHosts_.size() ? procedureHosts_[number - 1] : host_;
    // The procedure collects flags of its own for its end record. Those of the surrounding page
    // wait on the stack and come back at the end, on failure too.
    if (!savedFlags_.Push(&flags_)) return UDX_ERR_META_WRITE;
    flags_ = 0;
    int r = Failed(writer_->BeginProcedure(number));
    if (r == 0) r = Push(NMXD_PROCEDURE);
    if (r == 0) {
        Count();
        // While this is raised, drawing calls land in the procedure: PageCheck opens no page, and
        // FlushReferences holds nested items back until the procedure is complete.
        ++section_;
        // Kind 11 is drawn by the item1 callback, any other kind by draw.
        const UdxHostProc proc = kind == 11 ? host.item1 : host.draw;
        // Without a procedure the item stays empty. One its host cannot draw keeps what was
        // drawn, and the file goes on: the failure is answered by what wrote it.
        if (proc && !proc(owner_, item, host.userData)) ++undrawn_;
        --section_;
        // The host may have left groups, layers or streams open; they end here so that Close finds
        // the procedure on top.
        const int inside = EndOpenElements(NMXD_PROCEDURE);
        if (r == 0) r = inside;
        NmxOpenElement procedure = {};
        // Not merged: the bounds and record count describe the procedure itself and go into its
        // end record, not into the page that refers to it.
        const int closed = Close(NMXD_PROCEDURE, true, false, &procedure);
        if (r == 0) r = closed;
        const int16_t children = static_cast<int16_t>(procedure.childCount);
        const int ended =
            Failed(writer_->EndProcedure(flags_, Stored(procedure.bounds).v, children, procedure.recordCount));
        if (r == 0) r = ended;
        const int list = Failed(writer_->WriteReferenceList(4, 0, number));
        if (r == 0) r = list;
    }
    savedFlags_.PopCopy(&flags_);
    return r;
}

// Turns each stored packed image into a bitmap just for the write and destroys it afterwards,
// whatever the result. A missing or unreadable one is a failure, which ends the loop in
// WritePending.
int UdxBinaryMetafileDriver::WriteImages(bool jumps) {
    return WritePending(5, 0, jumps, [&](int n) {
        const NmxRefTables::Resource *res = tables_->GetResource(5, n);
        BmpImage *image = res ? UdxImageFromPackedMono(res->handle) : nullptr;
        const int r = image ? Failed(writer_->WriteEngineImage(image, 5, n)) : UDX_ERR_META_WRITE;
        if (image) BmpDestroy(image);
        return r;
    });
}

int UdxBinaryMetafileDriver::WriteBlocks(bool jumps) {
    return WritePending(8, 0, jumps, [&](int n) {
        const NmxRefTables::Block *b = tables_->GetBlock(n);
        // The source kind tells what the block's value means, and so which writer can handle it:
        // stored data, a held image or a live image object. Any other kind has no data written and
        // gets offset 0.
        switch (b->sourceKind) {
        case 0:
            return Failed(writer_->WriteStoredBlock(b->value, n));
        case 9: case 33:
            return Failed(writer_->WriteHeldImage(b->value, n));
        case 17: {
            UdxImage *image = reinterpret_cast<UdxImage *>(static_cast<uintptr_t>(b->value));
            return Failed(writer_->WriteImageFromObject(image, n));
        }
        default:
            return Failed(tables_->SetChunkOffset(8, n, 0));
        }
    });
}

// All pending fonts share one chunk, opened only if there is at least one, so a file without fonts
// gets no empty chunk.
int UdxBinaryMetafileDriver::WriteFonts() {
    if (tables_->FirstPending(7) == 0) return 0;
    int r = Failed(writer_->Chunks().OpenChunk(NMX_RFNT, nullptr));
    if (r != 0) return r;
    for (int n; r == 0 && (n = tables_->FirstPending(7)) != 0;) {
        const NmxRefTables::Font *f = tables_->GetFont(n);
        // Taken before the entry's bytes go out, so the offset points at the start of this font
        // within the chunk, not at the chunk's header.
        tables_->SetChunkOffset(7, n, writer_->Tell());
        NmxValueWriter w;
        w.wide = writer_->Wide() != 0;
        w.bigEndian = writer_->Platform() == 4;
        // The style is passed twice, as it stands and with its bit fields regrouped.
        NmxPutFaceFont(w, f->face, f->style, static_cast<int32_t>(NmxRegroupStyle(f->style)));
        // The value writer has already laid the bytes out for the file's width and byte order, so
        // they go out raw; writing them as numbers would swap them again.
        r = Failed(writer_->Chunks().WriteBytes(w.bytes.data(), static_cast<int32_t>(w.bytes.size())));
        if (r == 0) r = Failed(w.status);
    }
    // Closed even after a failure, or the chunk would stay on the stack and the next close would
    // meet the wrong type.
    const int closed = Failed(writer_->Chunks().CloseChunk(NMX_RFNT));
    return r != 0 ? r : closed;
}
