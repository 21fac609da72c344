/* The token metafile player: every record of the stream becomes drawing-interface calls
 * on the player's drawing context with its current fill and outline. */
#include "metafile/players/nmfplyr/nmfplayer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/geometry/geometry.h"
#include "graphics/colour/colour.h"
#include "metafile/players/nmfplyr/nmfinterp.h"
#include "metafile/players/players.h"
#include "metafile/stream/mfstream.h"
#include "base/base.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"

namespace {

// The player that NmfPlayerBegin and NmfPlayerEnd manage. Operations called with a null user value
// work on it.
NmfPlayer *g_current = nullptr;

constexpr int32_t kInternalPerThou = 254;
constexpr int32_t kMinWidth = 762;          /* three thousandths of an inch */
constexpr int32_t kPathBytesLimit = 65535;  /* of either path array */
constexpr int32_t kPathGrowth = 128;
constexpr int64_t kImageBytesLimit = 64 * 1024 * 1024;
constexpr int64_t kFullTurn = 360000000;    /* millionths of a degree */

// Null when there is neither a user value nor a current player. The operations test for that and
// report success without doing anything.
NmfPlayer *Resolve(void *user) { return user ? static_cast<NmfPlayer *>(user) : g_current; }

/* A length of the stream in internal units: scaled when the scale is on, then 254 times. */
int32_t Length(const NmfPlayer *p, int32_t v) {
    // A scaled value is cut to a whole stream unit before the multiplication, so 3 at a scale of
    // 0.5 becomes 1.5, then 1, then 254 and not 381. Without a scale 10 gives 2540.
    double d = v;
    if (p->scaleOn) d *= p->scale;
    return GeoTruncate(std::trunc(d) * kInternalPerThou);
}

/* Tenths of a degree to millionths, brought into one turn so it cannot overflow. */
int32_t Angle(int32_t tenths) { return static_cast<int32_t>((int64_t(tenths) * 100000) % kFullTurn); }

/* A record colour: a known ink name gives the ink and tint, else CMYK in per cent. */
ClrColor RecordColour(int32_t c, int32_t m, int32_t y, int32_t k, const char *name, int32_t tint) {
    ClrColor colour = {};
    if (name && name[0]) {
        // A name that is not found is no error: the colour falls through to the four process
        // values of the same record.
        const int ink = InkFindByName(name, 0);
        if (ink >= 0) {
            colour.model = CLR_SPOT;
            colour.paletteType = 3;
            ClrSetShort(&colour, 0, ink);
            ClrSetShort(&colour, 2, std::max(0, std::min(100, static_cast<int>(tint))));
            return colour;
        }
    }
    colour.model = CLR_CMYK_PERCENT;
    colour.paletteType = 5;
    // The record's values run from 0 to 255 and are held to that range before the conversion, so
    // the cast to a byte cannot wrap. 255 becomes 100, and 128 becomes 12927 / 255 = 50.
    const int32_t v[4] = {c, m, y, k};
    for (int i = 0; i < 4; ++i) {
        const int32_t clamped = std::max<int32_t>(0, std::min<int32_t>(255, v[i]));
        colour.comp[i] = static_cast<uint8_t>((clamped * 100 + 127) / 255);
    }
    return colour;
}

// The outline of a new player: kind 1, the one OpNoOutline sets, so nothing is stroked until an
// outline or dash record comes. The stretch of 100 and the identity transform leave the pen
// undistorted.
void InitOutline(OutlineRecord *o) {
    std::memset(o, 0, sizeof *o);
    o->flags = 1;
    o->width = 1;
    o->stretch = 100;
    MtxIdentity(&o->transform);
    o->color = RecordColour(0, 0, 0, 255, nullptr, 0);
}

/* Drops the current fill; a two-colour pattern's pixels are the player's. */
void DropFill(NmfPlayer *p) {
    if ((p->fill.type == FILL_MONOBITMAP1 || p->fill.type == FILL_MONOBITMAP2) && p->fill.twoColor.pattern)
        MemFree(p->fill.twoColor.pattern);
    // Zeroing also forgets a vector fill's tileData without freeing it. That handle belongs to the
    // recording, which lives in the player's list until the player is destroyed.
    std::memset(&p->fill, 0, sizeof p->fill);
}

void SetOutlineKind(NmfPlayer *p, uint16_t kind) {
    p->outline.flags = static_cast<uint16_t>((p->outline.flags & ~OUTLINE_KIND_MASK) | kind);
}

// The style points into the player, so it reflects the fill and outline of the moment and must be
// used while the player lives.
UdxStyle StyleOf(const NmfPlayer *p) { return UdxStyle{&p->fill, &p->outline, nullptr, nullptr, nullptr}; }

/* NMF_ERR_GENERAL when the current fill over a shape's box is beyond the reader's limits:
 * a pattern chain deeper than NMF_VECTOR_DEPTH_MAX or more than NMF_TILE_LIMIT tiles. A
 * pattern used inside an open recording raises that recording's level. */
uint16_t CheckFill(NmfPlayer *p, const WorldRect &b) {
    const FillRecord &f = p->fill;
    const bool two = f.type == FILL_MONOBITMAP1 || f.type == FILL_MONOBITMAP2;
    if (!two && f.type != FILL_VECTOR) return NMF_OK;
    if (f.type == FILL_VECTOR) {
        // A recording starts at level 0. Using it as a fill makes level 1; if that happens inside
        // another open recording, that one is raised to 1, and using it in turn makes level 2. The
        // chain is thus counted without replaying anything.
        int32_t level = 1;
        for (const NmfVectorRecording *r = p->recordings; r; r = r->next)
            if (r->self == f.tiled.tileData) level = r->level + 1;
        if (level > NMF_VECTOR_DEPTH_MAX) return NMF_ERR_GENERAL;
        // Finds the open recording that is being drawn into now. The level is only ever raised, as
        // one deep pattern among shallow ones decides how deep a replay goes.
        for (NmfVectorRecording *r = p->recordings; r; r = r->next)
            if (!r->finished && r->context && r->context == p->context) {
                r->level = std::max(r->level, level);
                break;
            }
    }
    const int32_t tileWidth = two ? f.twoColor.tileWidth : f.tiled.tileWidth;
    const int32_t tileHeight = two ? f.twoColor.tileHeight : f.tiled.tileHeight;
    const uint16_t flags = two ? f.twoColor.tileFlags : f.tiled.tileFlags;
    // A relative tile is a per cent of the box. Devices lay no tile smaller than their
    // pixel: a smaller tile counts as a thousandth of an inch.
    const bool relative = (flags & FILL_TILE_RELATIVE) != 0;
    const double smallest = relative ? 1.0 : kInternalPerThou;
    const double width = relative ? 100.0 : std::fabs(double(b.right) - b.left);
    const double height = relative ? 100.0 : std::fabs(double(b.top) - b.bottom);
    // Tiles are counted per direction, rounded up, and multiplied. A relative tile of 25 by 50 per
    // cent gives 4 * 2 = 8. The floor under the divisor keeps a tile size of 0 from dividing by
    // zero, and a box without width or height still counts as one tile that way. Doubles keep the
    // product from overflowing.
    const double across = std::ceil(width / std::max(smallest, std::fabs(double(tileWidth))));
    const double up = std::ceil(height / std::max(smallest, std::fabs(double(tileHeight))));
    return std::max(1.0, across) * std::max(1.0, up) > NMF_TILE_LIMIT ? uint16_t{NMF_ERR_GENERAL} : uint16_t{NMF_OK};
}

/* NMF_ERR_GENERAL when a dashed outline of the given length (in internal units) would hold
 * more than NMF_DASH_LIMIT whole patterns. Elements count in pen widths, never thinner
 * than the thinnest pen the stream can set. */
uint16_t CheckDashes(const NmfPlayer *p, double length) {
    const OutlineRecord &o = p->outline;
    // Kind 4 is the dashed outline that OpDash sets; the other kinds have no pattern to count.
    if ((o.flags & OUTLINE_KIND_MASK) != 4) return NMF_OK;
    double elements = 0;
    for (int i = 0; i < o.dashCount && i < NMF_DASH_MAX; ++i) elements += o.dashes[i];
    if (elements <= 0) return NMF_OK;
    // Dashes of 2 and 3 with the thinnest pen repeat after 5 * 762 = 3810 units. Elements that add
    // up to 0 were let through above, so this is not 0 when the length is divided by it.
    const double period = elements * std::max<double>(kMinWidth, o.width);
    return length / period > NMF_DASH_LIMIT ? uint16_t{NMF_ERR_GENERAL} : uint16_t{NMF_OK};
}

/* An outline within the box is no longer than its perimeter, plus the two radii a pie or
 * chord may add. */
double OutlineLengthIn(const WorldRect &b) {
    const double w = std::fabs(double(b.right) - b.left), h = std::fabs(double(b.top) - b.bottom);
    return 3 * (w + h);
}

// Ends the image in progress and may be called without one. The bitmap was obtained from the
// image, so its pointer is dropped and not released by itself. With image null, the pixel
// operations that follow do nothing.
void ReleaseImage(NmfPlayer *p) {
    if (p->image) UdxReleaseImage(p->image);
    p->image = nullptr;
    p->bitmap = nullptr;
    if (p->unpackMemory) MemUnlockFree(&p->unpackMemory);
    p->unpackBuffer = nullptr;
}

void FreePath(NmfPlayer *p) {
    if (p->pathPointMemory) MemUnlockFree(&p->pathPointMemory);
    if (p->pathNodeMemory) MemUnlockFree(&p->pathNodeMemory);
    p->pathPoints = nullptr;
    p->pathNodes = nullptr;
    p->pathCount = p->pathCapacity = 0;
}

int PlayVectorFill(UdxFront *target, uint32_t item, uintptr_t userData);

/* The drawing context of a "@vF" recording: a binary metafile with 32-bit coordinates
 * over the recording's stream. Patterns used inside the tile are earlier recordings,
 * so the recording driver asks this player for them. */
UdxFront *MakeRecordingContext(NmfPlayer *p, NmfVectorRecording *r) {
    // The recording embeds both the device description and its stream, so it must stay at its
    // address while the context lives. That is why it sits in memory kept locked until
    // FreeRecording.
    std::memset(&r->device, 0, sizeof r->device);
    r->device.stream = &r->stream;
    r->device.wide = 1;
    r->device.hostCallbacks.draw = PlayVectorFill;
    r->device.hostCallbacks.userData = reinterpret_cast<uintptr_t>(p);
    return UdxCreate(UDX_DEV_BINARY_META, &r->device);
}

/* Host callback: plays the finished recording keyed by item into the target. */
int PlayVectorFill(UdxFront *target, uint32_t item, uintptr_t userData) {
    NmfPlayer *p = reinterpret_cast<NmfPlayer *>(userData);
    if (!p || !target) return 0;
    for (NmfVectorRecording *r = p->recordings; r; r = r->next) {
        if (r->self != item) continue;
        if (!r->finished || !r->stream.memory) return 0;
        if (!r->player) {
            // playOpen is tested on its own because the stream may have been opened by an earlier
            // call in which the player could not be created; it is then not opened twice.
            if (!r->playOpen && !OpenMetaStream(r->stream.memory, META_MEMORY_STREAM, 1, &r->playStream)) return 0;
            r->playOpen = 1;
            r->player = NmxPlayerCreate(&r->playStream);
            if (!r->player) return 0;
        }
        // A pattern that asks for itself while it is being played would recurse without end, so
        // the inner request is refused.
        if (r->playing) return 0;
        r->playing = 1;
        const int ok = NmxPlayerPlayAll(r->player, target) == 0;
        r->playing = 0;
        return ok;
    }
    return 0;
}

/* The recording's context first: finishing it may play other recordings. */
void FinishRecording(NmfVectorRecording *r) {
    if (r->context) UdxDestroy(r->context);
    r->context = nullptr;
    if (r->streamOpen) CloseMetaStream(&r->stream);
    r->streamOpen = 0;
}

// Takes things down in order of use: the context and its stream, the player, the stream the player
// reads, then the memory both streams used. The handle is copied out first because the recording
// itself lies in the block being freed.
void FreeRecording(NmfVectorRecording *r) {
    // Does nothing more when the recording was finished before, as finishing clears the context
    // and streamOpen.
    FinishRecording(r);
    if (r->player) NmxPlayerFree(r->player);
    if (r->playOpen) CloseMetaStream(&r->playStream);
    if (r->stream.memory) GlobalFree(static_cast<HGLOBAL>(r->stream.memory));
    MemHandle self = r->self;
    MemUnlockFree(&self);
}

/* Adds one point (and node) to the path arrays, growing them by 128 points. */
uint16_t PathAdd(NmfPlayer *p, int32_t x, int32_t y, uint8_t node) {
    // Capacity grows in steps of 128 points of 8 bytes. 63 steps give 8064 points and 64512 bytes;
    // the next step would need 65536, above the limit, so point 8065 is refused with NMF_ERR_LOCK.
    if (p->pathCount >= p->pathCapacity) {
        const int64_t capacity = int64_t(p->pathCapacity) + kPathGrowth;
        if (capacity * 8 > kPathBytesLimit) return NMF_ERR_LOCK;
        const uint32_t pointBytes = static_cast<uint32_t>(capacity * 8), nodeBytes = static_cast<uint32_t>(capacity);
        const int okPoints = p->pathPointMemory ? MemReAllocLock(&p->pathPointMemory, &p->pathPoints, pointBytes)
                                                : MemAllocLock(&p->pathPointMemory, &p->pathPoints, pointBytes);
        if (!okPoints) return NMF_ERR_LOCK;
        const int okNodes = p->pathNodeMemory ? MemReAllocLock(&p->pathNodeMemory, &p->pathNodes, nodeBytes)
                                              : MemAllocLock(&p->pathNodeMemory, &p->pathNodes, nodeBytes);
        if (!okNodes) return NMF_ERR_LOCK;
        // Raised only after both arrays have grown. If the node array fails, the old capacity
        // still holds for both and the path so far remains usable.
        p->pathCapacity = static_cast<int32_t>(capacity);
    }
    p->pathPoints[2 * p->pathCount] = x;
    p->pathPoints[2 * p->pathCount + 1] = y;
    p->pathNodes[p->pathCount] = node;
    ++p->pathCount;
    return NMF_OK;
}

/* Bounds of a rectangle or ellipse given by centre, half sizes and rotation; false when
 * they leave the 32-bit coordinates the devices draw in (the corners would wrap). */
bool RotatedBounds(int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t rotation, WorldRect *b) {
    // The extent along x is |cos * w| + |sin * h| and along y the same with the roles swapped.
    // Floor and ceiling round outwards so the box does not cut the shape, and the doubles let the
    // range test see values that 32 bits could not hold.
    const double turn = rotation / 1000000.0 * 3.14159265358979323846 / 180.0;
    const double c = std::cos(turn), s = std::sin(turn);
    const double dx = std::fabs(c * w) + std::fabs(s * h), dy = std::fabs(s * w) + std::fabs(c * h);
    const double left = std::floor(cx - dx), right = std::ceil(cx + dx);
    const double bottom = std::floor(cy - dy), top = std::ceil(cy + dy);
    if (left < INT32_MIN || right > INT32_MAX || bottom < INT32_MIN || top > INT32_MAX) return false;
    *b = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
          static_cast<int32_t>(bottom)};
    return true;
}

// A clip counts only when its four values are all nonzero. A new player is zeroed and so starts
// without one, and a clip record of zeros turns it off.
bool ClipActive(const NmfPlayer *p) { return p->clip[0] && p->clip[1] && p->clip[2] && p->clip[3]; }

// Moves a point onto the nearest edge of the clip. The corners may come in either order, so they
// are sorted here. Points are moved, not cut: a line that crosses the edge changes its slope.
void ClampToClip(const NmfPlayer *p, POINT *pt) {
    const int32_t lo = std::min(p->clip[0], p->clip[2]), hi = std::max(p->clip[0], p->clip[2]);
    const int32_t bottom = std::min(p->clip[1], p->clip[3]), top = std::max(p->clip[1], p->clip[3]);
    pt->x = std::max(lo, std::min(hi, static_cast<int32_t>(pt->x)));
    pt->y = std::max(bottom, std::min(top, static_cast<int32_t>(pt->y)));
}

/* ---- Text ---- */

/* Draws codes at positions (local to the matrix): one call when the angles agree, else one
 * call per character with its own angle and position. The angles turn the glyphs beyond
 * what the matrix does (a matrix that already turns the run comes with angles of 0). */
uint16_t DrawCodes(NmfPlayer *p, const uint16_t *codes, const POINT *positions, const int32_t *angles, int count,
                   int32_t size, const AffineMatrix *matrix) {
    if (!p->context || count <= 0) return NMF_OK;
    const UdxStyle style = StyleOf(p);
    bool oneAngle = true;
    // The comparison starts at 1, so a single character counts as one angle and takes the short
    // way.
    for (int i = 1; i < count; ++i) oneAngle = oneAngle && angles[i] == angles[0];
    // A generous box around the characters: one size to the left and below, two sizes to the right
    // and one above each position, then taken through the matrix. At position 0 and size 10 it
    // spans x -10 to 20 and y -10 to 10 before the matrix.
    auto box = [&](const POINT *at, int n, const AffineMatrix *m) {
        std::vector<POINT> c;
        for (int i = 0; i < n; ++i) {
            c.push_back({at[i].x - size, at[i].y - size});
            c.push_back({at[i].x + 2 * size, at[i].y + size});
        }
        MtxTransformPointsEx(c.data(), m, static_cast<int>(c.size()), 1);
        WorldRect b;
        MtxBoundsOfPoints(c.data(), static_cast<int>(c.size()), &b);
        return b;
    };
    // Checked once for the whole run, before anything is drawn, so a refused fill does not leave
    // half a text behind.
    if (const uint16_t limit = CheckFill(p, box(positions, count, matrix))) return limit;
    if (oneAngle) {
        const WorldRect b = box(positions, count, matrix);
        return NmfPlayerMapError(UdxSimpleWideText(p->context, &style, p->faceId, static_cast<int32_t>(p->styleBits),
                                                   size, angles[0], matrix, positions, codes, count, &b));
    }
    for (int i = 0; i < count; ++i) {
        const POINT origin = {0, 0};
        AffineMatrix own;
        // Turn first, then move to the position, then the caller's matrix: in another order the
        // character would swing around the run's origin instead of its own. The text call gets
        // angle 0 since the matrix already turns the glyph.
        MtxIdentity(&own);
        MtxRotate(&own, angles[i]);
        MtxTranslate(&own, positions[i].x, positions[i].y);
        MtxConcat(&own, matrix);
        const WorldRect b = box(&origin, 1, &own);
        const int r = UdxSimpleWideText(p->context, &style, p->faceId, static_cast<int32_t>(p->styleBits), size, 0,
                                        &own, &origin, &codes[i], 1, &b);
        // Stops at the first failure; the characters before it stay drawn.
        if (r) return NmfPlayerMapError(r);
    }
    return NMF_OK;
}

/* Where each character starts at the size, kerning included, and the run's width; false
 * without a font. */
bool Advances(NmfPlayer *p, const uint16_t *codes, int count, int32_t size, int32_t angle, std::vector<int32_t> *x,
              double *width) {
    const FontHandle font = FMCreateFont(nullptr, p->faceId, p->styleBits, size, nullptr, angle, 0);
    if (!font) return false;
    // The kerning offsets are the kerned advances summed: entry i is where character i + 1
    // starts, the last one the run's width.
    std::vector<int32_t> ends(count);
    const int ok = FMGetKernOffsets(font, codes, count, ends.data());
    FMReleaseFont(font);
    if (!ok) return false;
    // Offsets of 500, 900 and 1500 for three characters give starts of 0, 500 and 900 and a width
    // of 1500. count must be at least 1, as the last entry is read for the width; the callers
    // return early on empty text.
    x->assign(count, 0);
    for (int i = 1; i < count; ++i) (*x)[i] = ends[i - 1];
    *width = ends[count - 1];
    return true;
}

std::vector<uint16_t> CodesOf(const char *text) {
    std::vector<uint16_t> codes;
    // Goes through an unsigned byte, so characters from 128 up become 128 to 255 and are not
    // sign-extended to codes near 65535. A null text gives an empty run.
    for (const char *c = text; c && *c; ++c) codes.push_back(static_cast<uint8_t>(*c));
    return codes;
}

/* ---- The table's operations ---- */

uint16_t WINAPI OpHeader(int32_t, const int32_t *box, void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p || !box) return NMF_OK;
    // The second and fourth values trade places: {1, 2, 3, 4} is kept as {1, 4, 3, 2}.
    p->headerBox[0] = box[0];
    p->headerBox[1] = box[3];
    p->headerBox[2] = box[2];
    p->headerBox[3] = box[1];
    return NMF_OK;
}

uint16_t WINAPI OpFillOver(int32_t flag, void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p) return NMF_OK;
    // Values other than 0 and 1 leave the order of fill and outline as it was.
    if (flag == 0)
        p->outline.flags |= OUTLINE_BEHIND_FILL;
    else if (flag == 1)
        p->outline.flags &= static_cast<uint16_t>(~OUTLINE_BEHIND_FILL);
    return NMF_OK;
}

uint16_t WINAPI OpMapping(int32_t n, void *user) {
    NmfPlayer *p = Resolve(user);
    // A factor of 0 or less would divide by zero or mirror the drawing: ignored.
    if (!p || n <= 0) return NMF_OK;
    // The clip is kept in internal units with the scale worked in, so a new mapping first takes
    // the old scale out and then puts the new one in. With n going from 500 to 250 the scale goes
    // from 2 to 4 and a clip value of 1000 becomes 500, then 2000.
    if (p->scaleOn)
        for (int32_t &c : p->clip) c = GeoTruncate(c / p->scale);
    // 1000 is the neutral mapping; switching the scale off spares Length and OpPath the
    // multiplication and its truncation.
    if (n == 1000) {
        p->scaleOn = 0;
        p->scale = 1.0;
    } else {
        p->scale = 1000.0 / n;
        p->scaleOn = 1;
        for (int32_t &c : p->clip) c = GeoTruncate(c * p->scale);
    }
    return NMF_OK;
}

uint16_t WINAPI OpNoFill(void *user) {
    if (NmfPlayer *p = Resolve(user)) DropFill(p);
    return NMF_OK;
}

uint16_t WINAPI OpUniformFill(int32_t c, int32_t m, int32_t y, int32_t k, const char *name, int32_t tint, void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p) return NMF_OK;
    // Dropped before the type is set, since DropFill decides by the old type whether there is a
    // pattern to free.
    DropFill(p);
    p->fill.type = FILL_UNIFORM;
    p->fill.uniform.color = RecordColour(c, m, y, k, name, tint);
    return NMF_OK;
}

uint16_t WINAPI OpBitmapFill(int32_t f8, int32_t f12, int32_t f16, int32_t f18, int32_t flag22, int32_t f20,
                             int32_t fc, int32_t fm, int32_t fy, int32_t fk, int32_t bc, int32_t bm, int32_t by,
                             int32_t bk, int32_t width, int32_t height, HGLOBAL rows, void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p) return NMF_OK;
    // The stream's rows are padded to 32 bits, a fill's pattern rows to 16: each row is
    // copied to its place, in the same order.
    const int64_t rowBytes = ((int64_t(width) + 31) / 32) * 4;
    const int64_t bytes = rowBytes * height;
    // An empty or oversized pattern is passed over with success, and the fill in force stays.
    if (width <= 0 || height <= 0 || bytes >= int64_t(NMF_PATTERN_WORDS_LIMIT) * 4) return NMF_OK;
    // The size of the block is checked against what the rows need, because the copy below trusts
    // width and height.
    if (!rows || GlobalSize(rows) < static_cast<SIZE_T>(bytes)) return NMF_ERR_LOCK;
    const int64_t patternRow = DibMonoRowBytes(width), patternBytes = patternRow * height;
    MemHandle handle = 0;
    uint8_t *dib = nullptr;
    if (!MemAllocLock(&handle, &dib, static_cast<uint32_t>(48 + patternBytes))) return NMF_ERR_LOCK;
    const uint8_t *source = static_cast<const uint8_t *>(GlobalLock(rows));
    if (!source) {
        MemUnlockFree(&handle);
        return NMF_ERR_LOCK;
    }
    BITMAPINFOHEADER h;
    DibInitHeader(&h, width, height, 1);
    h.biSizeImage = static_cast<DWORD>(patternBytes);  // rows padded to 16 bits
    std::memcpy(dib, &h, 40);
    // Pixels start at byte 48, after the 40-byte header and the room for a one-bit bitmap's two
    // 4-byte colours.
    for (int64_t y = 0; y < height; ++y)
        std::memcpy(dib + 48 + y * patternRow, source + y * rowBytes, static_cast<size_t>(patternRow));
    GlobalUnlock(rows);
    MemUnlock(handle);
    // The old fill goes only after the new pattern is complete, so the failures above leave it in
    // force. From here the player owns the new handle and DropFill frees it; rows stays the
    // caller's and was only locked.
    DropFill(p);
    p->fill.type = FILL_MONOBITMAP1;
    TwoColorPatternFill &t = p->fill.twoColor;
    t.pattern = handle;
    t.tileWidth = f8;
    t.tileHeight = f12;
    t.firstX = static_cast<int16_t>(f16);
    t.firstY = static_cast<int16_t>(f18);
    t.tileFlags = flag22 ? 1 : 0;
    t.rowColOffset = static_cast<int16_t>(f20);
    t.foreground = RecordColour(fc, fm, fy, fk, nullptr, 0);
    t.background = RecordColour(bc, bm, by, bk, nullptr, 0);
    return NMF_OK;
}

uint16_t WINAPI OpNoOutline(void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p) return NMF_OK;
    // Changes the kind alone: width, dashes, join and cap survive for a later outline record.
    SetOutlineKind(p, 1);
    p->outline.color = RecordColour(0, 0, 0, 255, nullptr, 0);
    return NMF_OK;
}

uint16_t WINAPI OpOutline(int32_t c, int32_t m, int32_t y, int32_t k, const char *name, int32_t tint, void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p) return NMF_OK;
    // Kind 2 is the solid outline, so an outline record also ends dashing; a dash record has to
    // come after it to take effect.
    SetOutlineKind(p, 2);
    p->outline.color = RecordColour(c, m, y, k, name, tint);
    return NMF_OK;
}

uint16_t WINAPI OpDash(int32_t count, const int32_t *elements, void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p) return NMF_OK;
    // An empty dash list means a solid line, not a line without dashes to show.
    if (count <= 0 || !elements) {
        SetOutlineKind(p, 2);
        p->outline.dashCount = 0;
        return NMF_OK;
    }
    // Elements past NMF_DASH_MAX are dropped. The rest are held to 0..65535 because they are
    // stored in 16 bits, where 65536 would turn into 0.
    count = std::min(count, NMF_DASH_MAX);
    SetOutlineKind(p, 4);
    p->outline.dashCount = static_cast<uint16_t>(count);
    for (int i = 0; i < count; ++i)
        p->outline.dashes[i] = static_cast<uint16_t>(std::max<int32_t>(0, std::min<int32_t>(65535, elements[i])));
    return NMF_OK;
}

uint16_t WINAPI OpMiter(int32_t, void *) { return NMF_OK; }

uint16_t WINAPI OpJoin(int32_t n, void *user) {
    NmfPlayer *p = Resolve(user);
    if (p && n >= 0 && n <= 2) p->outline.join = static_cast<uint16_t>(n);
    return NMF_OK;
}

uint16_t WINAPI OpCap(int32_t n, void *user) {
    NmfPlayer *p = Resolve(user);
    if (p && n >= 0 && n <= 2) p->outline.cap = static_cast<uint16_t>(n);
    return NMF_OK;
}

uint16_t WINAPI OpWidth(int32_t n, void *user) {
    NmfPlayer *p = Resolve(user);
    // A stream width of 1 gives 254 and is raised to 762, so even a width of 0 draws a visible
    // line at the thinnest pen.
    if (p) p->outline.width = std::max(kMinWidth, Length(p, n));
    return NMF_OK;
}

uint16_t WINAPI OpClip(int32_t x1, int32_t y1, int32_t x2, int32_t y2, void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p) return NMF_OK;
    // Kept as given, corners in either order; ClampToClip sorts them. In this player the clip acts
    // on paths, through OpPath, and not on shapes, text or images.
    p->clip[0] = Length(p, x1);
    p->clip[1] = Length(p, y1);
    p->clip[2] = Length(p, x2);
    p->clip[3] = Length(p, y2);
    return NMF_OK;
}

/* A rectangle or ellipse in file units: scaled, its rotated bounds checked against the
 * dash and fill limits, then drawn by draw(player, style, x, y, w, h, turn, bounds). */
template <class Draw>
uint16_t PlayShape(void *user, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t rotation, Draw &&draw) {
    NmfPlayer *p = Resolve(user);
    if (!p || !p->context) return NMF_OK;
    // The sizes are converted before the bounds and the limits are worked out, because CheckDashes
    // and CheckFill compare with pen widths and tiles in internal units.
    const int32_t x = Length(p, cx), y = Length(p, cy), w = Length(p, width), h = Length(p, height);
    const int32_t turn = Angle(rotation);
    WorldRect b;
    if (!RotatedBounds(x, y, w, h, turn, &b)) return NMF_ERR_GENERAL;
    // The limits come before the draw call, so a refused shape puts nothing on the context.
    if (const uint16_t limit = CheckDashes(p, OutlineLengthIn(b))) return limit;
    if (const uint16_t limit = CheckFill(p, b)) return limit;
    const UdxStyle s = StyleOf(p);
    return NmfPlayerMapError(draw(p, &s, x, y, w, h, turn, &b));
}

uint16_t WINAPI OpRectangle(int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t radius, int32_t angle,
                            void *user) {
    return PlayShape(user, cx, cy, width, height, angle,
                     [&](NmfPlayer *p, const UdxStyle *s, int32_t x, int32_t y, int32_t w, int32_t h, int32_t turn,
                         const WorldRect *b) {
                         // The radius is the one length PlayShape does not convert, so it is
                         // scaled here.
                         return UdxRectangle(p->context, s, x, y, w, h, Length(p, radius), turn, b, nullptr);
                     });
}

uint16_t WINAPI OpEllipse(int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t start, int32_t end,
                          int32_t kind, int32_t rotation, void *user) {
    return PlayShape(user, cx, cy, width, height, rotation,
                     [&](NmfPlayer *p, const UdxStyle *s, int32_t x, int32_t y, int32_t w, int32_t h, int32_t turn,
                         const WorldRect *b) {
                         return UdxEllipse(p->context, s, x, y, w, h, Angle(start), Angle(end), kind, turn, b,
                                           nullptr);
                     });
}

uint16_t WINAPI OpCurveTo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t cusp,
                          void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p) return NMF_OK;
    // Appends two control points and the end. The points stay in stream units; OpPath scales them
    // when the path is drawn, so the mapping in force at that moment counts. Once one append fails
    // the others are skipped and the first error is returned.
    uint16_t r = PathAdd(p, x1, y1, 0xC0);
    if (!r) r = PathAdd(p, x2, y2, 0xC0);
    if (!r) r = PathAdd(p, x3, y3, cusp ? 0x84 : 0x94);
    return r;
}

uint16_t WINAPI OpLineTo(int32_t x, int32_t y, int32_t cusp, void *user) {
    NmfPlayer *p = Resolve(user);
    return p ? PathAdd(p, x, y, cusp ? 0x44 : 0x54) : uint16_t{NMF_OK};
}

uint16_t WINAPI OpMoveTo(int32_t x, int32_t y, void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p) return NMF_OK;
    // A figure start that ends the arrays is replaced.
    if (p->pathCount > 0 && p->pathNodes[p->pathCount - 1] == NMF_NODE_START) --p->pathCount;
    return PathAdd(p, x, y, NMF_NODE_START);
}

uint16_t WINAPI OpCloseFigure(void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p) return NMF_OK;
    // As the interpreter closes its paths: figure starts are the only node bytes below 64.
    int32_t first = p->pathCount - 1;
    while (first > 0 && p->pathNodes[first] > 63) --first;
    // An empty path, or a start with nothing after it, is an error. Start plus one node is
    // accepted but left open, since a figure needs three nodes to enclose something.
    if (first < 0 || p->pathNodes[first] > 63 || p->pathCount - first < 2) return NMF_ERR_LOCK;
    if (p->pathCount - first < 3) return NMF_OK;
    int32_t last = p->pathCount - 1;
    // A figure that does not end at its start gets a line back to it. For (0, 0), (10, 0), (10,
    // 10) a fourth node at (0, 0) is added. The coordinates are passed by value, so the arrays may
    // move while they grow.
    if (p->pathPoints[2 * last] != p->pathPoints[2 * first] ||
        p->pathPoints[2 * last + 1] != p->pathPoints[2 * first + 1]) {
        const uint16_t r = PathAdd(p, p->pathPoints[2 * first], p->pathPoints[2 * first + 1], NMF_NODE_LINE_CUSP);
        if (r) return r;
        last = p->pathCount - 1;
    }
    // The start changes from 0x04 to 0x08 and a last node of 0x44 becomes 0x4C. Both ends must
    // carry the closed bit. The start stays below 64, so later searches for a figure start still
    // find it.
    p->pathNodes[first] = static_cast<uint8_t>((p->pathNodes[first] | NMF_NODE_CLOSED) & ~0x04);
    p->pathNodes[last] |= NMF_NODE_CLOSED;
    return NMF_OK;
}

uint16_t WINAPI OpPath(const int32_t *points, const uint8_t *nodes, int32_t count, void *user);

uint16_t WINAPI OpDrawPath(void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p) return NMF_OK;
    // Passes p on instead of user, so the path is drawn by the player whose arrays are used even
    // when user was null.
    const uint16_t r = p->pathCount > 0 ? OpPath(p->pathPoints, p->pathNodes, p->pathCount, p) : uint16_t{NMF_OK};
    // Emptied even when drawing failed, or the next path would be joined to this one. The memory
    // is kept for reuse.
    p->pathCount = 0;
    return r;
}

uint16_t WINAPI OpPath(const int32_t *points, const uint8_t *nodes, int32_t count, void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p || !p->context || count <= 0 || !points || !nodes) return NMF_OK;
    std::vector<POINT> pts;
    std::vector<uint8_t> ns;
    try {
        // A path must begin with a figure start, which has the top two bits clear. If the first
        // node has them set, a start is put in front at the same point: a first node of 0x54 gets
        // a start of 0x14.
        const bool addStart = (nodes[0] & 0xC0) != 0;
        pts.reserve(count + 1);
        ns.reserve(count + 1);
        if (addStart) {
            pts.push_back({points[0], points[1]});
            ns.push_back(static_cast<uint8_t>(nodes[0] & 0x3F));
        }
        for (int32_t i = 0; i < count; ++i) {
            pts.push_back({points[2 * i], points[2 * i + 1]});
            ns.push_back(nodes[i]);
        }
    } catch (const std::bad_alloc &) {
        return NMF_ERR_LOCK;
    }
    // Scale, the current transform, then internal units.
    for (POINT &pt : pts) {
        double x = pt.x, y = pt.y;
        if (p->scaleOn) {
            x = std::trunc(x * p->scale);
            y = std::trunc(y * p->scale);
        }
        const AffineMatrix &m = p->transform;
        const double tx = m.a * x + m.c * y + m.tx, ty = m.b * x + m.d * y + m.ty;
        pt.x = GeoTruncate(std::trunc(tx) * kInternalPerThou);
        pt.y = GeoTruncate(std::trunc(ty) * kInternalPerThou);
    }
    // After the conversion, because the clip is kept in internal units, and before the bounds, so
    // that these describe what is drawn.
    if (ClipActive(p))
        for (POINT &pt : pts) ClampToClip(p, &pt);
    WorldRect b;
    MtxBoundsOfPoints(pts.data(), static_cast<int>(pts.size()), &b);
    // The control polygon is no shorter than the curves it holds.
    double length = 0;
    // Jumps from one figure to the next are added too, so for several figures the sum errs on the
    // large side.
    for (size_t i = 1; i < pts.size(); ++i)
        length += std::hypot(double(pts[i].x) - pts[i - 1].x, double(pts[i].y) - pts[i - 1].y);
    if (const uint16_t limit = CheckDashes(p, length)) return limit;
    if (const uint16_t limit = CheckFill(p, b)) return limit;
    const UdxStyle s = StyleOf(p);
    return NmfPlayerMapError(
        UdxPolyCurve(p->context, &s, static_cast<int>(pts.size()), pts.data(), ns.data(), &b, nullptr));
}

uint16_t WINAPI OpBitmap(int32_t bits, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t height,
                         int32_t, const uint8_t *palette, void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p) return NMF_OK;
    // An earlier image whose pixels did not end is dropped first. A failure below leaves image
    // null, and the pixel records that follow then pass without effect.
    ReleaseImage(p);
    if (bits != 1 && bits != 8 && bits != 24) return NMF_ERR_BIT_DEPTH;
    // Rows are padded to 32 bits: 10 pixels take 4 bytes at 1 bit, 12 at 8 bits and 32 at 24 bits.
    const int64_t rowLength = ((int64_t(bits) * width + 31) / 32) * 4;
    if (width <= 0 || height <= 0) return NMF_ERR_GENERAL;
    // Sizes the stream cannot mean are refused before anything is allocated.
    if (rowLength * height > kImageBytesLimit) return NMF_ERR_LOCK;
    const int32_t a = Length(p, x1), b = Length(p, y1), c = Length(p, x2), d = Length(p, y2);
    // The corners may come in either order. They are sorted into left, top, right, bottom with the
    // top at the greater y, so an image is not mirrored by its corners.
    p->imageRect[0] = std::min(a, c);
    p->imageRect[1] = std::max(b, d);
    p->imageRect[2] = std::max(a, c);
    p->imageRect[3] = std::min(b, d);
    p->imageBits = bits;
    p->imageWidth = width;
    p->imageHeight = height;
    p->imageRowLength = static_cast<int32_t>(rowLength);
    p->imageNextRow = 0;
    BmpPalette *colours = nullptr;
    // A 1-bit image needs no palette; for 8 bits one is required and its absence is an error, as
    // the pixels would have no colours.
    uint32_t type = bits == 1 ? BMP_MONO : BMP_RGB;
    if (bits == 8) {
        if (!palette) return NMF_ERR_GENERAL;
        colours = BmpCreatePalette(BMP_PAL_COLOUR, NMF_PALETTE_ENTRIES);
        if (!colours) return NMF_ERR_LOCK;
        // The palette keeps blue, green, red.
        for (int i = 0; i < NMF_PALETTE_ENTRIES; ++i)
            BmpSetPaletteEntry(colours, i, palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
        type = BMP_INDEXED;
    }
    p->image = UdxCreateImage(type, colours, width, height, 0, 0);
    // Given up here whether or not the image was made, so no path below has to remember it.
    if (colours) BmpDestroyPalette(colours);
    if (!p->image) return NMF_ERR_GENERAL;
    p->bitmap = UdxGetImageBitmap(p->image);
    if (!p->bitmap) {
        ReleaseImage(p);
        return NMF_ERR_GENERAL;
    }
    return NMF_OK;
}

uint16_t WINAPI OpPixelsBegin(int32_t form, void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p || !p->image) return NMF_OK;
    if (form == NMF_PIXELS_PACKED && !p->unpackMemory &&
        !MemAllocLock(&p->unpackMemory, &p->unpackBuffer, static_cast<uint32_t>(p->imageRowLength)))
        return NMF_ERR_LOCK;
    return NMF_OK;
}

uint16_t WINAPI OpPixels(int32_t form, const uint8_t *bytes, int32_t count, void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p || !p->image || !bytes || count < 0) return NMF_OK;
    // Rows beyond the height are passed over with success, which keeps a stream with too many of
    // them from writing past the bitmap.
    if (p->imageNextRow >= p->imageHeight) return NMF_OK;
    std::vector<uint8_t> row;
    try {
        // Starts as zeros, so a raw row shorter than the row length is filled up with zeros and
        // not with what was in memory.
        row.assign(static_cast<size_t>(p->imageRowLength), 0);
    } catch (const std::bad_alloc &) {
        // Giving up the image makes the later rows and the end record do nothing, so a half-read
        // image is not drawn.
        ReleaseImage(p);
        return NMF_ERR_GENERAL;
    }
    if (form == NMF_PIXELS_PACKED) {
        if (PackBitsDecode(p->imageBits, bytes, count, row.data(), p->imageRowLength) <= 0) {
            ReleaseImage(p);
            return NMF_ERR_GENERAL;
        }
    } else {
        std::memcpy(row.data(), bytes, static_cast<size_t>(std::min(count, p->imageRowLength)));
    }
    // Swaps the first and third byte of each pixel to turn the colour order around. The test on x
    // / 3 leaves the padding alone: at 10 pixels the swap stops after byte 29 of 32.
    if (p->imageBits == 24)
        for (int32_t x = 0; x + 2 < p->imageRowLength && x / 3 < p->imageWidth; x += 3) std::swap(row[x], row[x + 2]);
    uint8_t *target = BmpPixelAddress(p->bitmap, 0, p->imageNextRow);
    if (!target) {
        ReleaseImage(p);
        return NMF_ERR_GENERAL;
    }
    // The bitmap's stride may differ from the stream's padded row, so the shorter of the two is
    // copied.
    std::memcpy(target, row.data(), static_cast<size_t>(std::min(p->imageRowLength, p->bitmap->stride)));
    // Counts a row only once it is stored; the record itself carries no row number, so rows must
    // come in order.
    ++p->imageNextRow;
    return NMF_OK;
}

uint16_t WINAPI OpPixelsEnd(int32_t, void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p || !p->image) return NMF_OK;
    int r = 0;
    // Without a context nothing is drawn, but the image is still released below.
    if (p->context) {
        const WorldRect rect = {p->imageRect[0], p->imageRect[1], p->imageRect[2], p->imageRect[3]};
        // Kind 1 is no outline. A 1-bit image then has no colour to be painted with and is drawn
        // as a plain bitmap.
        if (p->imageBits == 1 && (p->outline.flags & OUTLINE_KIND_MASK) != 1) {
            // The writer gives a one-bit image its colour as the outline's: the colour
            // paints the black pixels and the white ones show what lies beneath (the
            // writer draws the image's fill under it first).
            const UdxStyle style = {nullptr, &p->outline, nullptr, nullptr, nullptr};
            r = UdxDrawImage(p->context, &style, p->image, 2, &rect, nullptr, &rect, 0, 0);
        } else {
            r = UdxDrawBitmap(p->context, p->image, &rect);
        }
    }
    ReleaseImage(p);
    return NmfPlayerMapError(r);
}

uint16_t WINAPI OpFont(const char *face, int32_t, int32_t weight, int32_t italic, void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p) return NMF_OK;
    std::memset(p->face, 0, sizeof p->face);
    // At most one character less than the buffer is copied; the zeros set before it end a name
    // that was cut.
    if (face) std::strncpy(p->face, face, sizeof p->face - 1);
    // Weight has two outcomes, 700 and everything else, so 600 is drawn like the normal weight.
    // Italic picks the other bit of the pair.
    if (weight == 700)
        p->styleBits = italic ? 0x2000 : 0x1000;
    else
        p->styleBits = italic ? 0x80 : 0x40;
    int id = 0;
    uint32_t styles = 0;
    // An unknown face is an error and leaves faceId at the face that was found last.
    if (!FMLookupFaceByName(p->face, &id, &styles)) return NMF_ERR_GENERAL;
    p->faceId = id;
    return NMF_OK;
}

uint16_t WINAPI OpText(int32_t x, int32_t y, int32_t size, int32_t angle, int32_t alignment, int32_t, int32_t,
                       int32_t, const char *text, void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p || !p->context) return NMF_OK;
    const std::vector<uint16_t> codes = CodesOf(text);
    const int count = static_cast<int>(codes.size());
    if (count == 0) return NMF_OK;
    const int32_t s = Length(p, size), turn = Angle(angle);
    std::vector<int32_t> advance;
    double width = 0;
    if (!Advances(p, codes.data(), count, s, turn, &advance, &width)) return NMF_ERR_GENERAL;
    // Alignment 2 centres and 3 ends the text at the point; other values start it there. A run
    // 1000 wide starts at -500 or -1000 along its own baseline.
    const double shift = alignment == 2 ? width / 2 : alignment == 3 ? width : 0;
    std::vector<POINT> at(count);
    for (int i = 0; i < count; ++i) at[i] = {GeoTruncate(advance[i] - shift), 0};
    // The player's transform is borrowed for the run and must be put back, since OpPath applies it
    // to the paths that follow.
    const AffineMatrix saved = p->transform;
    MtxIdentity(&p->transform);
    // Turn, then move: the characters lie on a flat baseline at the origin, and the matrix turns
    // the whole run and carries it to the point. The zero angles below keep the glyphs from being
    // turned a second time.
    MtxRotate(&p->transform, turn);
    MtxTranslate(&p->transform, Length(p, x), Length(p, y));
    const std::vector<int32_t> angles(count, 0);
    const uint16_t r = DrawCodes(p, codes.data(), at.data(), angles.data(), count, s, &p->transform);
    p->transform = saved;
    return r;
}

// Corners: baseline start, baseline end, then the opposite side in the same order, so
// corner 3 lies above corner 1 (the bounds pass spans corners 1 and 4).
uint16_t WINAPI OpTextBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t, int32_t,
                          const char *text, void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p || !p->context) return NMF_OK;
    const std::vector<uint16_t> codes = CodesOf(text);
    const int count = static_cast<int>(codes.size());
    if (count == 0) return NMF_OK;
    // The first corner becomes the origin; the other two become the baseline vector and the side
    // vector seen from it.
    const double ax = Length(p, x1), ay = Length(p, y1);
    const double ux = Length(p, x2) - ax, uy = Length(p, y2) - ay;
    const double vx = Length(p, x3) - ax, vy = Length(p, y3) - ay;
    const double base = std::hypot(ux, uy);
    // A baseline without length has no direction, and the divisions below would fail, so such a
    // box draws nothing. The same goes for a height of 0.
    if (base <= 0) return NMF_OK;
    // Height across the baseline, and the side's direction scaled to unit height.
    const double height = std::fabs(ux * vy - uy * vx) / base;
    if (height <= 0) return NMF_OK;
    double degrees = std::atan2(uy, ux) * 180.0 / 3.14159265358979323846;
    if (ux == 0) degrees = uy > 0 ? 90.0 : -90.0;
    // The angle serves the measuring of the advances only; the drawing takes its direction from
    // the matrix.
    const int32_t turn = GeoTruncate(degrees * 1000000.0);
    const int32_t s = GeoTruncate(height);
    std::vector<int32_t> advance;
    double width = 0;
    if (!Advances(p, codes.data(), count, s, turn, &advance, &width)) return NMF_ERR_GENERAL;
    const AffineMatrix saved = p->transform;
    AffineMatrix &m = p->transform;
    // Maps one unit along the text to one unit along the baseline, and the full height to the side
    // vector, which slants the text when the side leans. For a baseline (100, 0) and a side (20,
    // 50) the height is 50, c is 0.4 and d is 1, so (0, 50) lands on (20, 50).
    m.a = ux / base;
    m.b = uy / base;
    m.c = vx / height;
    m.d = vy / height;
    m.tx = ax;
    m.ty = ay;
    std::vector<POINT> at(count);
    // The text starts at the first corner and keeps its natural width; it is not stretched to the
    // end of the baseline.
    for (int i = 0; i < count; ++i) at[i] = {advance[i], 0};
    const std::vector<int32_t> angles(count, 0);
    const uint16_t r = DrawCodes(p, codes.data(), at.data(), angles.data(), count, s, &m);
    p->transform = saved;
    return r;
}

uint16_t WINAPI OpCharacter(int32_t x, int32_t y, int32_t size, int32_t angle, int32_t character, void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p || !p->context) return NMF_OK;
    // Takes the low 8 bits of the record's value, like the characters of a text.
    const uint16_t code = static_cast<uint8_t>(character);
    const int32_t turn = Angle(angle);
    const AffineMatrix saved = p->transform;
    MtxIdentity(&p->transform);
    MtxRotate(&p->transform, turn);
    MtxTranslate(&p->transform, Length(p, x), Length(p, y));
    const POINT origin = {0, 0};
    const int32_t none = 0;
    const uint16_t r = DrawCodes(p, &code, &origin, &none, 1, Length(p, size), &p->transform);
    p->transform = saved;
    return r;
}

uint16_t WINAPI OpTextPositions(int32_t size, int32_t, int32_t, int32_t, int32_t, const char *text,
                                const int32_t *angles, const int32_t *positions, void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p || !p->context || !angles || !positions) return NMF_OK;
    const std::vector<uint16_t> codes = CodesOf(text);
    const int count = static_cast<int>(codes.size());
    if (count == 0) return NMF_OK;
    std::vector<POINT> at(count);
    std::vector<int32_t> turns(count);
    bool oneLine = true;
    for (int i = 0; i < count; ++i) {
        at[i] = {Length(p, positions[2 * i]), Length(p, positions[2 * i + 1])};
        turns[i] = Angle(angles[i]);
        // Compared in stream units, before the conversion could make two different heights equal.
        oneLine = oneLine && positions[2 * i + 1] == positions[1];
    }
    const POINT first = at[0];
    // Positions are made relative to the first character, and the matrix carries that one's place.
    // Characters at x 300 and 500 become 0 and 200 with a move of 300.
    for (POINT &pt : at) pt = {pt.x - first.x, pt.y - first.y};
    const AffineMatrix saved = p->transform;
    uint16_t r = NMF_OK;
    if (oneLine) {
        MtxIdentity(&p->transform);
        MtxTranslate(&p->transform, first.x, first.y);
        // Angles may still differ on one line. They are handed on, and DrawCodes then splits the
        // run into single characters.
        r = DrawCodes(p, codes.data(), at.data(), turns.data(), count, size, &p->transform);
    } else {
        for (int i = 0; i < count && r == NMF_OK; ++i) {
            MtxIdentity(&p->transform);
            MtxRotate(&p->transform, turns[i]);
            // Adding the first position back gives the character's own place; each one is drawn at
            // the origin of its own matrix, already turned.
            MtxTranslate(&p->transform, first.x + at[i].x, first.y + at[i].y);
            const POINT origin = {0, 0};
            const int32_t none = 0;
            r = DrawCodes(p, &codes[i], &origin, &none, 1, size, &p->transform);
        }
    }
    p->transform = saved;
    return r;
}

uint16_t WINAPI OpGroup(void *user) {
    NmfPlayer *p = Resolve(user);
    return p && p->context ? NmfPlayerMapError(UdxBeginGroup(p->context)) : uint16_t{NMF_OK};
}

uint16_t WINAPI OpGroupEnd(void *user) {
    NmfPlayer *p = Resolve(user);
    return p && p->context ? NmfPlayerMapError(UdxEndGroup(p->context)) : uint16_t{NMF_OK};
}

uint16_t WINAPI OpNothing(void *) { return NMF_OK; }
uint16_t WINAPI OpNothingValue(int32_t, void *) { return NMF_OK; }

uint16_t WINAPI OpFountain(int32_t angle, int32_t xOffset, int32_t yOffset, int32_t pad, int32_t type, int32_t a,
                           int32_t b, int32_t count, const NmfFountainStop *stops, void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p) return NMF_OK;
    DropFill(p);
    p->fill.type = FILL_FOUNTAIN;
    FountainFill &f = p->fill.fountain;
    // Types 1, 3 and 4 have kinds of their own; 2 and unknown values become linear.
    f.kind = type == 1 ? FOUNTAIN_RADIAL : type == 3 ? FOUNTAIN_CONICAL : type == 4 ? FOUNTAIN_SQUARE : FOUNTAIN_LINEAR;
    f.edgePad = static_cast<int16_t>(pad);
    f.angle = Angle(angle);
    f.centreX = xOffset;
    f.centreY = yOffset;
    f.steps = static_cast<uint16_t>(a);
    f.blend = static_cast<uint16_t>(b);
    f.midPointSwitch = 1;
    f.midPoint = 50;
    // Without a stop array the count is taken as 0, so the loop does not read through a null
    // pointer. Stops beyond FOUNTAIN_MAX_STOPS are dropped to stay inside the fill's array.
    if (!stops || count < 0) count = 0;
    count = std::min<int32_t>(count, FOUNTAIN_MAX_STOPS);
    f.stopCount = static_cast<uint16_t>(count);
    for (int32_t i = 0; i < count; ++i) {
        const NmfFountainStop &s = stops[i];
        // The colours are worked out now, so the stops and their names are not needed after this
        // call. Positions are held to 0..100.
        f.stops[i].color = RecordColour(s.c, s.m, s.y, s.k, s.name, s.tint);
        f.stops[i].position = static_cast<uint16_t>(std::max<int32_t>(0, std::min<int32_t>(100, s.position)));
    }
    return NMF_OK;
}

uint16_t WINAPI OpLayer(const char *, void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p || !p->context) return NMF_OK;
    // Layers do not nest: a new one first ends the one that is open.
    if (p->layerOpen) {
        UdxEndLayer(p->context);
        p->layerOpen = 0;
    }
    const int r = UdxBeginLayer(p->context, ++p->layerNumber);
    // Set only when the layer did begin, so that the next layer record or NmfPlayerDestroy does
    // not end one that is not there.
    p->layerOpen = r == 0;
    return NmfPlayerMapError(r);
}

uint16_t WINAPI OpPenShape(int32_t stretch, int32_t angle, void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p) return NMF_OK;
    // Held to the 16-bit range before the cast, so a large stretch stays large instead of changing
    // its sign.
    p->outline.stretch = static_cast<int16_t>(std::max<int32_t>(-32768, std::min<int32_t>(32767, stretch)));
    p->outline.angle = Angle(angle);
    return NMF_OK;
}

uint16_t WINAPI OpVectorFill(int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5, int32_t v6, int32_t v7,
                             int32_t v8, int32_t v9, int32_t v10, void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p) return NMF_OK;
    // Each level holds a stream and a context: nesting stops at a small depth.
    if (p->vectorDepth >= NMF_VECTOR_DEPTH_MAX) return NMF_ERR_GENERAL;
    MemHandle handle = 0;
    NmfVectorRecording *r = nullptr;
    if (!MemAllocLock(&handle, &r, sizeof(NmfVectorRecording))) return NMF_ERR_LOCK;
    std::memset(r, 0, sizeof *r);
    // The handle identifies the recording: it is the key in the fill's tileData, and
    // PlayVectorFill searches for it.
    r->self = handle;
    if (!OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &r->stream)) {
        MemUnlockFree(&handle);
        return NMF_ERR_LOCK;
    }
    r->streamOpen = 1;
    // Remembered so that OpVectorFillEnd can return to it; with nested recordings these form a
    // chain back to the player's own context.
    r->previous = p->context;
    r->context = MakeRecordingContext(p, r);
    FillRecord &f = r->fill;
    f.type = FILL_VECTOR;
    f.tiled.tileData = handle;
    uint8_t *bytes = reinterpret_cast<uint8_t *>(&f);
    // Tile size and picture rectangle are lengths of the stream, in internal units here.
    const int32_t wide[6] = {Length(p, v1), Length(p, v2), Length(p, v7), Length(p, v8), Length(p, v9), Length(p, v10)};
    const int at[6] = {8, 12, 24, 28, 32, 36};
    // The values are placed by byte offset into the fill: six 32-bit lengths at 8, 12 and 24 to
    // 36, and four 16-bit values at 16 to 22. A change in the layout of the fill record has to be
    // followed here.
    for (int i = 0; i < 6; ++i) std::memcpy(bytes + at[i], &wide[i], 4);
    const int16_t narrow[4] = {static_cast<int16_t>(v3), static_cast<int16_t>(v4), static_cast<int16_t>(v5),
                               static_cast<int16_t>(v6)};
    for (int i = 0; i < 4; ++i) std::memcpy(bytes + 16 + 2 * i, &narrow[i], 2);
    // New recordings go to the front. OpVectorFillEnd relies on this to find the innermost open
    // one first.
    r->next = p->recordings;
    p->recordings = r;
    ++p->vectorDepth;
    // Records up to the matching end draw into the recording (nowhere without one).
    p->context = r->context;
    return NMF_OK;
}

uint16_t WINAPI OpVectorFillEnd(void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p || p->vectorDepth <= 0) return NMF_OK;
    NmfVectorRecording *r = p->recordings;
    while (r && r->finished) r = r->next;
    if (!r) return NMF_OK;
    // Lowered once per recording that is closed, so the depth counts the open ones and an end
    // record without a beginning changes nothing.
    --p->vectorDepth;
    r->finished = 1;
    // A recording its file could not be finished for gives no pattern.
    const bool recorded = r->context != nullptr && UdxFinishBinaryMetafile(r->context) == 0;
    if (r->context) UdxDestroy(r->context);
    r->context = nullptr;
    // Back to the context from before the recording, then the stream is closed. Its memory stays
    // with the recording, for PlayVectorFill opens it again to read.
    p->context = r->previous;
    if (r->streamOpen) CloseMetaStream(&r->stream);
    r->streamOpen = 0;
    // The fill in force may have been set by records inside the pattern. It is dropped before the
    // copy, or its bitmap memory would be lost.
    DropFill(p);
    // Without a recording there is no pattern to draw: the shapes go unfilled.
    // A plain copy: the key must stay the recording's handle, which the recording owns.
    if (recorded) std::memcpy(&p->fill, &r->fill, sizeof p->fill);
    return NMF_OK;
}

uint16_t WINAPI OpTextObject(int32_t, int32_t, int32_t, int32_t, void *user) {
    NmfPlayer *p = Resolve(user);
    if (!p || !p->context) return NMF_OK;
    int32_t scratch = 0;
    return NmfPlayerMapError(UdxBeginTextObject(p->context, &scratch));
}

uint16_t WINAPI OpTextObjectEnd(void *user) {
    NmfPlayer *p = Resolve(user);
    return p && p->context ? NmfPlayerMapError(UdxEndTextObject(p->context)) : uint16_t{NMF_OK};
}

void FillTable(NmfCallbackTable *t) {
    // Records that have no effect in this player get operations that simply report success, so a
    // stream holding them plays on.
    t->count = NMF_SLOT_TOTAL - 1;
    t->header = OpHeader;
    t->fillOver = OpFillOver;
    t->mapping = OpMapping;
    t->noFill = OpNoFill;
    t->uniformFill = OpUniformFill;
    t->bitmapFill = OpBitmapFill;
    t->noOutline = OpNoOutline;
    t->outline = OpOutline;
    t->dash = OpDash;
    t->miterLimit = OpMiter;
    t->lineJoin = OpJoin;
    t->lineCap = OpCap;
    t->width = OpWidth;
    t->clip = OpClip;
    t->rectangle = OpRectangle;
    t->ellipse = OpEllipse;
    t->curveTo = OpCurveTo;
    t->lineTo = OpLineTo;
    t->moveTo = OpMoveTo;
    t->closeFigure = OpCloseFigure;
    t->drawPath = OpDrawPath;
    t->bitmap = OpBitmap;
    t->font = OpFont;
    t->text = OpText;
    t->textBox = OpTextBox;
    t->character = OpCharacter;
    t->group = OpGroup;
    t->groupEnd = OpGroupEnd;
    t->openBrace = OpNothing;
    t->closeBrace = OpNothing;
    t->clipRegion = OpNothingValue;
    t->endOfContour = OpNothing;
    t->fountain = OpFountain;
    t->layer = OpLayer;
    t->penShape = OpPenShape;
    t->textPositions = OpTextPositions;
    t->vectorFill = OpVectorFill;
    t->vectorFillEnd = OpVectorFillEnd;
    t->path = OpPath;
    t->textObject = OpTextObject;
    t->textObjectEnd = OpTextObjectEnd;
    t->pixelsBegin = OpPixelsBegin;
    t->pixels = OpPixels;
    t->pixelsEnd = OpPixelsEnd;
}

/* Where NmfPlayStream's play reports its progress: the interpreter's report carries no
 * user value. Kept over a nested play and put back after it. */
struct StreamProgress {
    ProgressCallback callback;
    int32_t userValue;
};
StreamProgress g_streamProgress = {nullptr, 0};

int PlayProgress(int32_t code, int32_t *percent) {
    // Without a callback, or for another code, the answer is 1, which lets the play go on.
    if (code != NMF_PROGRESS_CODE || !percent || !g_streamProgress.callback) return 1;
    // Brings the callback's answer to 0 or 1; 0 stops the play.
    return g_streamProgress.callback(*percent, g_streamProgress.userValue) != 0 ? 1 : 0;
}

}  // namespace

NmfPlayer *NmfPlayerCreate(UdxFront *context) {
    MemHandle handle = 0;
    NmfPlayer *p = nullptr;
    if (!MemAllocLock(&handle, &p, sizeof(NmfPlayer))) return nullptr;
    std::memset(p, 0, sizeof *p);
    // The player lives inside the block this handle names, so it has to be kept for
    // NmfPlayerDestroy.
    p->self = handle;
    p->context = context;
    // context moves to a recording's context while a pattern is read; ownerContext stays, so that
    // the layer and the callbacks are undone on the right one.
    p->ownerContext = context;
    InitOutline(&p->outline);
    p->scale = 1.0;
    MtxIdentity(&p->transform);
    if (context) {
        // A driver that meets a vector fill calls back with the recording's key and this player.
        // The callbacks in place before are kept in savedHost and put back at the end.
        UdxHostCallbacks host = {};
        host.draw = PlayVectorFill;
        host.userData = reinterpret_cast<uintptr_t>(p);
        // The drivers answer 1 when they take the callback; 0 is a refusal.
        if (UdxSetHostCallbacks(context, &host, &p->savedHost) == 0) return p;
        p->hostInstalled = 1;
    }
    FillTable(&p->table);
    return p;
}

void NmfPlayerDestroy(NmfPlayer *p) {
    if (!p) return;
    // Every recording context is finished before any recording's player goes: a context's
    // last procedures may be drawn by the player of an older or a newer recording.
    for (NmfVectorRecording *r = p->recordings; r; r = r->next) FinishRecording(r);
    while (NmfVectorRecording *r = p->recordings) {
        p->recordings = r->next;
        // Unlinked before it is freed, as the link is stored in the recording itself.
        FreeRecording(r);
    }
    if (p->layerOpen && p->ownerContext) UdxEndLayer(p->ownerContext);
    // Must come before the player is freed: the installed callback holds its address, and the
    // context may outlive it.
    if (p->hostInstalled && p->ownerContext) UdxSetHostCallbacks(p->ownerContext, &p->savedHost, nullptr);
    ReleaseImage(p);
    FreePath(p);
    DropFill(p);
    if (g_current == p) g_current = nullptr;
    // Copied to a local because the handle is stored inside the memory it frees.
    MemHandle self = p->self;
    MemUnlockFree(&self);
}

// Plays a whole stream with a player of its own. Returns 1 for a status of 0 alone, so a stop by
// the callback, an error and a stream that drew nothing all give 0.
int NmfPlayStream(UdxFront *context, HMMIO stream, ProgressCallback progress, int32_t userValue) {
    NmfPlayer *p = NmfPlayerCreate(context);
    if (!p) return 0;
    // The progress target is process-wide. A callback or a pattern may start another play, so the
    // outer target is kept and put back.
    const StreamProgress outer = g_streamProgress;
    g_streamProgress = {progress, userValue};
    const int r = NmfPlayWithTable(stream, &p->table, PlayProgress, p);
    g_streamProgress = outer;
    NmfPlayerDestroy(p);
    return r == 0;
}

// Starts the shared player used by operations without a user value. Returns null while one is
// open, so an End must come before the next Begin.
NmfPlayer *NmfPlayerBegin(UdxFront *context) {
    if (g_current) return nullptr;
    g_current = NmfPlayerCreate(context);
    return g_current;
}

int NmfPlayerEnd(void) {
    if (!g_current) return 0;
    NmfPlayerDestroy(g_current);
    // Cleared in any case, so that a second End returns 0 and does not destroy the player again.
    g_current = nullptr;
    return 1;
}

// Turns a drawing-interface result into a status of this player. Only 0 is success; a code without
// a case of its own becomes NMF_ERR_GENERAL, so a new failure code is still reported as a failure.
uint16_t NmfPlayerMapError(int result) {
    switch (result) {
    case 0:
        return NMF_OK;
    case 50:
    case 202:
    case 353:
        return NMF_ERR_CANCELLED;
    case 201:
    case 302:
        return NMF_ERR_LOCK;
    case 301:
        return NMF_ERR_WRITE;
    case 303:
        return NMF_ERR_FAILED_DRAW;
    case 350:
        return NMF_ERR_PLAY;
    case 200:
    case 300:
    case 502:
        return NMF_ERR_ORDER;
    case 257:
    case 259:
    case 351:
    case 352:
        return NMF_ERR_MISSING;
    default:
        return NMF_ERR_GENERAL;
    }
}
