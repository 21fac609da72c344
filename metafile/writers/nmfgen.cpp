/* The token metafile generator: output table, record writers and path dispatch. */
#include "metafile/writers/nmfgen.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "graphics/geometry/geometry.h"
#include "graphics/records/records.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"
#include "graphics/fonts/fonts.h"
#include "graphics/gdi/gdi.h"
#include "base/base.h"
#include "metafile/writers/nmfgenstate.h"
#include "metafile/writers/nmfsimplify.h"
#include "metafile/writers/nmftext.h"
#include "metafile/stream/mfstream.h"

namespace {

// Shared by the whole process, not held per context: selecting or creating another table changes
// where records of existing contexts go.
NmfCallbackTable *g_table = nullptr;
// While this is nonzero, NmfGenCreate keeps the table that NmfGenSelectCallbacks stored and does
// not put the text writer in its place.
int g_supplied = 0;
// The status of the latest finished record. Failures found here, with no callback involved, either
// set it to 0 or leave it as it was.
uint16_t g_lastStatus = 0;
// The 50% black fill that NmfGenEmitSplit puts in place of kinds the receiver does not take.
// NmfGenCreate fills it in, so no path may be emitted before that.
FillRecord g_grey;
NmfClipAccumulation g_accumulation;

/* Runs a record's operations in order until one returns a status; a missing operation
 * counts as success. Finish stores the status and gives 1 or -1. */
class Ops {
public:
    // The context's user pointer is kept because each callback takes it as its last argument.
    explicit Ops(NmfGenContext *ctx) : user_(ctx->user) {}
    template <class Fn, class... Args>
    Ops &Do(Fn fn, Args... args) {
        // The first nonzero status sticks and turns the later calls of the chain into no-ops.
        // Their arguments are still evaluated, so these must be valid even after a failure.
        if (status_ == 0 && fn) status_ = fn(args..., user_);
        return *this;
    }
    bool Ok() const { return status_ == 0; }
    int Finish() {
        // Success stores 0 here too, so an error code has to be fetched before the next record is
        // written.
        g_lastStatus = status_;
        return status_ == 0 ? 1 : -1;
    }

private:
    void *user_;
    uint16_t status_ = 0;
};

// With no table chosen, the empty one has null entries throughout, so records count as written
// although nothing goes out.
const NmfCallbackTable &Table() {
    static const NmfCallbackTable kEmpty = {};
    return g_table ? *g_table : kEmpty;
}

// 254 internal units make one output unit. The division drops the fraction toward zero: 508 gives
// 2, 253 gives 0 and -300 gives -1.
int32_t Thou(int32_t internal) { return internal / 254; }
// Angles are held in millionths of a degree and sent in tenths: 45 degrees is 45000000 and goes
// out as 450.
int32_t Tenths(int32_t millionths) { return millionths / 100000; }
// A node whose type bits are all clear is reported as a cusp (1); the other node types give 0.
int Cusp(uint8_t node) { return (node & NODE_TYPE_MASK) == 0 ? 1 : 0; }

void SetCmykPercent(ClrColor *colour, int c, int m, int y, int k) { *colour = ClrMakeCmykPercent(c, m, y, k); }

/* ---- Output entries ---- */

int EntryBeginFile(NmfGenContext *ctx, const int32_t *box) {
    static const int32_t kNoBox[4] = {0, 0, 0, 0};
    int32_t thou[4];
    const int32_t *b = box ? box : kNoBox;
    for (int i = 0; i < 4; ++i) thou[i] = Thou(b[i]);
    const NmfCallbackTable &t = Table();
    // The brace follows only when the header callback returned 0, since Do skips the rest after a
    // failure.
    return Ops(ctx).Do(t.header, 0, static_cast<const int32_t *>(thou)).Do(t.openBrace).Finish();
}
int EntryEndFile(NmfGenContext *ctx) { return Ops(ctx).Do(Table().closeBrace).Finish(); }
int EntryMapping(NmfGenContext *ctx, int32_t n) { return Ops(ctx).Do(Table().mapping, n).Finish(); }
int EntryMiterLimit(NmfGenContext *ctx, int32_t n) { return Ops(ctx).Do(Table().miterLimit, n).Finish(); }

/* The ten stream fields of a tiled fill: tile size, first tile offsets, row or column
 * offset, flags and the picture rectangle. */
int EntryVectorFill(NmfGenContext *ctx, const FillRecord *fill) {
    // This failure does not touch g_lastStatus, so the last error still tells of the record
    // before.
    if (!fill) return -1;
    const TiledFill &f = fill->tiled;
    // Sizes and the picture rectangle are lengths and get converted; the offsets and flags go out
    // as they are stored.
    return Ops(ctx)
        .Do(Table().vectorFill, Thou(f.tileWidth), Thou(f.tileHeight), static_cast<int32_t>(f.firstX),
            static_cast<int32_t>(f.firstY), static_cast<int32_t>(f.rowColOffset), static_cast<int32_t>(f.tileFlags),
            Thou(f.pictureRect[0]), Thou(f.pictureRect[1]), Thou(f.pictureRect[2]), Thou(f.pictureRect[3]))
        .Finish();
}
int EntryVectorFillEnd(NmfGenContext *ctx) { return Ops(ctx).Do(Table().vectorFillEnd).Finish(); }
int EntryGroup(NmfGenContext *ctx) { return Ops(ctx).Do(Table().group).Finish(); }
int EntryGroupEnd(NmfGenContext *ctx) { return Ops(ctx).Do(Table().groupEnd).Finish(); }

int EntryMonoImage(NmfGenContext *ctx, const int32_t *rect, const NmfImageRows *image, const FillRecord *colour) {
    Ops ops(ctx);
    // A one-bit image takes its colour from the outline record written ahead of it. A missing
    // colour or FILL_NONE becomes noOutline, a uniform fill gives its own colour, and other fill
    // kinds fall back to black.
    if (!colour || colour->type == FILL_NONE) {
        ops.Do(Table().noOutline);
    } else {
        int32_t cmyk[4], tint = 0;
        char name[32];
        ClrColor black;
        SetCmykPercent(&black, 0, 0, 0, 100);
        NmfColourToCmyk(colour->type == FILL_UNIFORM ? &colour->uniform.color : &black, cmyk, name, &tint);
        ops.Do(Table().outline, cmyk[0], cmyk[1], cmyk[2], cmyk[3], static_cast<const char *>(name), tint);
    }
    // The colour must be out before the pixels; if it failed, the image is not started.
    if (ops.Finish() < 0) return -1;
    // Depth 1 is asked for whatever the source has, so NmfEmitBitmap converts a deeper image
    // itself.
    return NmfEmitBitmap(ctx, rect, image, 1);
}

int EntryText(NmfGenContext *ctx, const char *face, uint32_t style, int32_t x, int32_t y, int32_t size,
              int32_t angle, int32_t alignment, int32_t a, int32_t b, int32_t c, const char *text) {
    // The font record comes first because the text record names neither face nor style. The same
    // order holds in the other text entries below.
    if (NmfSelectFont(ctx, face, style) < 0) return -1;
    return Ops(ctx)
        .Do(Table().text, Thou(x), Thou(y), Thou(size), Tenths(angle), alignment, a, b, c, text ? text : "")
        .Finish();
}

int EntryTextPositions(NmfGenContext *ctx, const char *face, uint32_t style, int32_t size, const char *text,
                       const int32_t *angles, const POINT *positions, const int32_t *box) {
    if (NmfSelectFont(ctx, face, style) < 0) return -1;
    const char *s = text ? text : "";
    const size_t n = std::strlen(s);
    // The spare elements keep both arrays non-empty for an empty string, so data() has something
    // to point at. Two characters give 3 angles and 6 coordinates, the last of them zero.
    std::vector<int32_t> a(n + 1, 0), p(2 * n + 2, 0);
    for (size_t i = 0; i < n; ++i) {
        a[i] = angles ? Tenths(angles[i]) : 0;
        // Null angles or positions leave zeros in the arrays instead of failing. Positions are
        // laid out as x, y pairs, character i at 2 * i and 2 * i + 1.
        if (positions) {
            p[2 * i] = Thou(positions[i].x);
            p[2 * i + 1] = Thou(positions[i].y);
        }
    }
    int32_t b[4] = {0, 0, 0, 0};
    if (box)
        for (int i = 0; i < 4; ++i) b[i] = Thou(box[i]);
    // The arrays are locals, so their pointers are good only during the callback; a receiver that
    // needs them later has to copy them.
    return Ops(ctx)
        .Do(Table().textPositions, size, b[0], b[1], b[2], b[3], s, static_cast<const int32_t *>(a.data()),
            static_cast<const int32_t *>(p.data()))
        .Finish();
}

int EntryEllipse(NmfGenContext *ctx, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t start,
                 int32_t end, int32_t kind, int32_t rotation) {
    // Centre, size and the three angles are converted, while kind passes through as a plain code.
    return Ops(ctx)
        .Do(Table().ellipse, Thou(cx), Thou(cy), Thou(width), Thou(height), Tenths(start), Tenths(end), kind,
            Tenths(rotation))
        .Finish();
}

int EntryRectangle(NmfGenContext *ctx, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t radius,
                   int32_t rotation) {
    return Ops(ctx)
        .Do(Table().rectangle, Thou(cx), Thou(cy), Thou(width), Thou(height), Thou(radius), Tenths(rotation))
        .Finish();
}

int EntryTextObject(NmfGenContext *ctx, const int32_t *rect) {
    // A null rectangle is sent as four zeros and is not an error.
    static const int32_t kNone[4] = {0, 0, 0, 0};
    const int32_t *r = rect ? rect : kNone;
    return Ops(ctx).Do(Table().textObject, Thou(r[0]), Thou(r[1]), Thou(r[2]), Thou(r[3])).Finish();
}
int EntryTextObjectEnd(NmfGenContext *ctx) { return Ops(ctx).Do(Table().textObjectEnd).Finish(); }

int EntryTextBox(NmfGenContext *ctx, const char *face, uint32_t style, const POINT *corners, const char *text) {
    // Four corners are read without a count, so the caller must supply all of them; they go out in
    // the caller's order.
    if (!corners) return -1;
    if (NmfSelectFont(ctx, face, style) < 0) return -1;
    return Ops(ctx)
        .Do(Table().textBox, Thou(corners[0].x), Thou(corners[0].y), Thou(corners[1].x), Thou(corners[1].y),
            Thou(corners[2].x), Thou(corners[2].y), Thou(corners[3].x), Thou(corners[3].y), text ? text : "")
        .Finish();
}

int EntryCharacter(NmfGenContext *ctx, const char *face, uint32_t style, int32_t x, int32_t y, int32_t size,
                   int32_t angle, int32_t character) {
    if (NmfSelectFont(ctx, face, style) < 0) return -1;
    return Ops(ctx).Do(Table().character, Thou(x), Thou(y), Thou(size), Tenths(angle), character).Finish();
}

// The initialisers are positional: they must stay in the member order of NmfOutputTable. The
// generator reaches them through ctx->output, two of them being the record writers further down.
const NmfOutputTable kOutputTable = {
    EntryBeginFile, EntryEndFile,   EntryMapping,       EntryMiterLimit, EntryVectorFill,    EntryVectorFillEnd,
    EntryGroup,     EntryGroupEnd,  NmfEmitPathRecords, NmfEmitBitmap,   EntryMonoImage,     EntryText,
    EntryTextPositions, EntryEllipse, EntryRectangle,  EntryTextObject, EntryTextObjectEnd, EntryTextBox,
    EntryCharacter,
};

/* ---- Figures ---- */

/* Closed and open figures (a figure is closed when its last node carries bit 3). */
void CountFigures(const uint8_t *nodes, int count, int *closed, int *open) {
    *closed = *open = 0;
    // Node types are looked at one step ahead: a figure ends at the last node or where the next
    // node is a move. For move, line, line closed, move, line the result is one closed and one
    // open figure.
    for (int i = 0; i < count; ++i) {
        const bool last = i + 1 == count || NodeKind(nodes[i + 1]) == NODE_KIND_MOVE;
        if (!last) continue;
        // The flag on the final node alone decides; a closed flag elsewhere in the figure is not
        // looked at.
        if (nodes[i] & NODE_CLOSED)
            ++*closed;
        else
            ++*open;
    }
}

// Carries the context and the attributes through the untyped data pointer of the path splitters to
// EmitPiece.
struct PieceData {
    NmfGenContext *ctx;
    const FillRecord *fill;
    const OutlineRecord *outline;
    int failed;
};

int EmitPiece(const POINT *points, const uint8_t *nodes, int count, void *data) {
    PieceData *d = static_cast<PieceData *>(data);
    // Each piece becomes a full path record with its own attributes, so a split path repeats its
    // outline and fill for every piece.
    if (d->ctx->output->path(d->ctx, count, points, nodes, d->fill, d->outline) < 0) {
        d->failed = 1;
        // Returning 0 reports the failed record to the splitter, whose own zero result
        // NmfGenEmitSplit turns into -1.
        return 0;
    }
    return 1;
}

/* The hairline a simple device draws in place of a fill. */
void HairlineFor(const FillRecord *fill, OutlineRecord *out) {
    std::memset(out, 0, sizeof(*out));
    // Bit 0 stays clear, which is what makes an outline count as drawn in NmfGenEmitPath,
    // NmfGenEmitSplit and NmfEmitOutline.
    out->flags = 2;
    // Thou turns a width of 5 into 0, so the width record for this line carries 0.
    out->width = 5;
    // Stretch 100 with the angle cleared above is the plain pen, the same values that
    // NmfGenEmitPath tests for.
    out->stretch = 100;
    MtxIdentity(&out->transform);
    // Fills without one single colour are drawn in black. A fill already replaced by g_grey is
    // uniform and therefore gives a 50% black line.
    if (fill->type == FILL_UNIFORM)
        out->color = fill->uniform.color;
    else
        SetCmykPercent(&out->color, 0, 0, 0, 100);
}

}  // namespace

NmfClipAccumulation *NmfGenAccumulation(void) { return &g_accumulation; }

/* ---- Life ---- */

int NmfGenSelectCallbacks(NmfCallbackTable *table, int use) {
    // Call this before NmfGenCreate. With use 0 the old table pointer stays here, but the next
    // NmfGenCreate replaces it with the text writer's table.
    g_supplied = use;
    // Only the pointer is stored, so the caller's table must outlive the generator's use of it.
    if (use) g_table = table;
    return use;
}

NmfGenContext *NmfGenCreate(void *user, NmfGenOptions *options) {
    if (!options) return nullptr;
    // The context lives in a zeroed global block that stays locked until NmfGenFree, which keeps
    // the returned pointer valid. Fields not set below start as zero.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(NmfGenContext));
    if (!memory) return nullptr;
    NmfGenContext *ctx = static_cast<NmfGenContext *>(GlobalLock(memory));
    if (!ctx) {
        GlobalFree(memory);
        return nullptr;
    }
    // The clearing is done in the caller's own record, not in a copy. It must come before
    // ctx->options is filled, or the context would keep the capabilities.
    if (options->simpleDevice) {
        // Fields +4 to +39 and +44 to +99: the capabilities a simple device lacks.
        uint8_t *raw = reinterpret_cast<uint8_t *>(options);
        // The four bytes at +40 to +43 lie between the two ranges and keep the caller's value.
        std::memset(raw + 4, 0, 36);
        std::memset(raw + 44, 0, 56);
        if (options->clipEmitted) {
            void *block = nullptr;
            g_accumulation = NmfClipAccumulation{};
            // One block holds both arrays: NMF_CLIP_ROOM points, then as many node bytes, hence
            // sizeof(POINT) + 1 bytes for each entry. Points come first so that they sit at the
            // aligned start of the block.
            if (!MemAllocLockChecked(&g_accumulation.handle, &block, NMF_CLIP_ROOM * (sizeof(POINT) + 1), __FILE__,
                                     __LINE__)) {
                // Without the accumulation there is no usable context, so the block made above is
                // given back before returning null.
                GlobalUnlock(memory);
                GlobalFree(memory);
                return nullptr;
            }
            g_accumulation.points = static_cast<POINT *>(block);
            g_accumulation.nodes = static_cast<uint8_t *>(block) + NMF_CLIP_ROOM * sizeof(POINT);
            g_accumulation.count = 0;
        }
    }
    ctx->user = user;
    // The options are copied, so later changes to the caller's record do not reach this generator.
    ctx->options = *options;
    // The handle is kept because NmfGenFree needs it to unlock and release the block that the
    // context itself lies in.
    ctx->memory = memory;
    ctx->output = &kOutputTable;
    ctx->self = ctx;
    // With no supplied table, the user pointer must be an open HMMIO: it is cast and handed to the
    // text writer. With a supplied table it is passed to the callbacks untouched.
    if (!g_supplied) g_table = NmfTextWriterInit(static_cast<HMMIO>(user));
    std::memset(&g_grey, 0, sizeof(g_grey));
    g_grey.type = FILL_UNIFORM;
    SetCmykPercent(&g_grey.uniform.color, 0, 0, 0, 50);
    std::memset(ctx->textRect, 0, sizeof(ctx->textRect));
    // Paired with FountainTerm in NmfGenFree, so each created context needs its own free.
    FountainInit();
    return ctx;
}

void NmfGenFree(NmfGenContext *ctx) {
    if (!ctx) return;
    // The accumulation is shared, so it is released only by a context whose options call for one.
    // The handle test skips a block that is already gone.
    if (ctx->options.simpleDevice && ctx->options.clipEmitted && g_accumulation.handle) {
        MemUnlockFree(&g_accumulation.handle);
        g_accumulation = NmfClipAccumulation{};
    }
    FountainTerm();
    // Read the handle before unlocking: ctx points into that very block and must not be used
    // afterwards.
    HGLOBAL memory = ctx->memory;
    GlobalUnlock(memory);
    GlobalFree(memory);
}

// A call can return -1 while this gives 0, for example after a font that FontFace does not find.
uint16_t NmfGenGetLastError(void) { return g_lastStatus; }

int NmfGenBeginFile(NmfGenContext *ctx, const int32_t *box) { return ctx ? ctx->output->beginFile(ctx, box) : -1; }
int NmfGenEndFile(NmfGenContext *ctx) { return ctx ? ctx->output->endFile(ctx) : -1; }
int NmfGenBeginGroup(NmfGenContext *ctx) { return ctx ? ctx->output->group(ctx) : -1; }
int NmfGenEndGroup(NmfGenContext *ctx) { return ctx ? ctx->output->groupEnd(ctx) : -1; }

int NmfGenBeginTextGroup(NmfGenContext *ctx, const int32_t *rect) {
    // A null context gives -1 without changing the last status; the other entry points of the
    // generator do the same.
    if (!ctx) return -1;
    // The rectangle is kept in internal units; EntryTextObject converts its own values for the
    // record. Null is remembered as zeros.
    if (rect)
        std::memcpy(ctx->textRect, rect, sizeof(ctx->textRect));
    else
        std::memset(ctx->textRect, 0, sizeof(ctx->textRect));
    return ctx->output->textObject(ctx, rect);
}

int NmfGenEndTextGroup(NmfGenContext *ctx) {
    if (!ctx) return -1;
    // Cleared before the end record is written, so the context forgets the rectangle even when
    // that record fails.
    std::memset(ctx->textRect, 0, sizeof(ctx->textRect));
    return ctx->output->textObjectEnd(ctx);
}

int NmfGenBeginVectorFill(NmfGenContext *ctx, const FillRecord *fill) {
    if (!ctx) return -1;
    // A receiver without tiled fills gets no record, and this counts as success.
    // NmfGenEndVectorFill makes the same test, which keeps begin and end balanced.
    return ctx->options.acceptsVectorFills ? ctx->output->vectorFill(ctx, fill) : 1;
}

int NmfGenEndVectorFill(NmfGenContext *ctx) {
    if (!ctx) return -1;
    return ctx->options.acceptsVectorFills ? ctx->output->vectorFillEnd(ctx) : 1;
}

/* ---- Paths ---- */

int NmfGenEmitPath(NmfGenContext *ctx, int count, const POINT *points, const uint8_t *nodes, const FillRecord *fill,
                   const OutlineRecord *outline) {
    if (!ctx) return -1;
    // An empty path is success, so callers need not filter it out.
    if (count <= 0 || !points || !nodes) return 1;
    // A lone move at the end draws nothing; a closed start after a node that is not
    // closed is kept.
    while (count > 0 && NodeKind(nodes[count - 1]) == NODE_KIND_MOVE) {
        // Of move, line, move the last node is dropped and 2 remain. A final move that is itself
        // closed stays when it is the sole node or when the node before it is not closed.
        if ((nodes[count - 1] & NODE_CLOSED) && (count == 1 || !(nodes[count - 2] & NODE_CLOSED))) break;
        --count;
    }
    if (count == 0) return 1;

    const NmfGenOptions &o = ctx->options;
    const bool simple = o.simpleDevice != 0;
    // Bit 0 of the flags means that the outline is not drawn, even though a record is present.
    const bool drawn = outline && !(outline->flags & 1);
    // A fountain fill the receiver cannot take is broken into bands. The exception is a simple
    // device without clipEmitted: it goes on to NmfGenEmitSplit, where the fill is dropped for a
    // line.
    if (fill && fill->type == FILL_FOUNTAIN && !o.acceptsFountains && !(simple && !o.clipEmitted))
        return NmfGenFountainBands(ctx, count, points, nodes, fill, outline);
    // A stretched or turned pen is worked out as a shape if the receiver has no pen shapes.
    // Undashed lines up to width 7 are left out of this: at width 7 the outline is passed on with
    // its pen, at width 8 it is converted.
    if (drawn && (outline->stretch != 100 || outline->angle != 0) && !o.acceptsPenShapes && !simple &&
        (outline->width > 7 || (outline->flags & OUTLINE_DASHED)))
        return NmfGenStrokeOutline(ctx, count, points, nodes, fill, outline);
    // A receiver of curves gets the nodes unchanged; for others the path goes through
    // NmfGenFlatten first.
    if (o.acceptsBezier) return NmfGenEmitSplit(ctx, count, points, nodes, fill, outline);
    return NmfGenFlatten(ctx, count, points, nodes, fill, outline);
}

// Settles which fill and outline the receiver can take, then writes the path as a single record if
// it fits. Otherwise it opens an outer group, with an inner group for each pass: a behind outline,
// the fill, a front outline.
int NmfGenEmitSplit(NmfGenContext *ctx, int count, const POINT *points, const uint8_t *nodes, const FillRecord *fill,
                    const OutlineRecord *outline) {
    if (!ctx) return -1;
    if (count <= 0 || !points || !nodes) return 1;
    const NmfGenOptions &o = ctx->options;
    const bool simple = o.simpleDevice != 0;

    const FillRecord *f = fill;
    bool grey = false;
    if (f) {
        switch (f->type) {
        case FILL_NONE:
        case FILL_UNIFORM:
            break;
        case FILL_FOUNTAIN:
            // A simple device loses its fill further down, so grey here matters for the hairline
            // colour and for fillGreyed.
            grey = simple && o.clipEmitted && o.hatchMode == 0;
            break;
        case FILL_MONOBITMAP1:
        case FILL_MONOBITMAP2:
            grey = !o.acceptsTwoColour;
            break;
        case FILL_COLORBITMAP:
        case FILL_VECTOR:
        case FILL_TEXTURE:
            // When these kinds are accepted, NmfEmitFill writes nothing for them and the path goes
            // out without a fill record of its own.
            grey = !o.acceptsVectorFills;
            break;
        default:
            // Kinds not listed above, FILL_POSTSCRIPT among them, become grey. That keeps them
            // away from NmfEmitFill, which fails on FILL_POSTSCRIPT.
            grey = true;
            break;
        }
    }
    // The replacement has to precede the simple-device step, because HairlineFor takes its colour
    // from f: 50% black for a greyed fill instead of full black.
    if (grey) f = &g_grey;
    ctx->fillGreyed = grey ? 1 : 0;

    bool drawn = outline && !(outline->flags & 1);
    // Declared outside the block below because outline may point at it for the rest of the
    // function.
    OutlineRecord hairline;
    if (simple) {
        // A filled shape with no drawn outline would vanish on a simple device, which gets no
        // fills; the hairline keeps its contour visible. An outline that is already drawn is used
        // as it is.
        if (!drawn && f && f->type != FILL_NONE) {
            HairlineFor(f, &hairline);
            outline = &hairline;
            drawn = true;
        }
        // From here on hasFill is false for a simple device, so the fill passes below are skipped.
        f = nullptr;
    }
    // Testing drawn first also covers a null outline, since drawn is false then.
    const bool behind = drawn && (outline->flags & OUTLINE_BEHIND_FILL);
    const bool hasFill = f && f->type != FILL_NONE;
    ctx->fill = f;
    ctx->outline = outline;

    int closed = 0, open = 0;
    CountFigures(nodes, count, &closed, &open);
    std::vector<POINT> closedPoints;
    std::vector<uint8_t> closedNodes;
    // Only a mix of closed and open figures is treated; a filled path made of open figures alone
    // keeps them open.
    if (hasFill && closed && open) {
        // A fill closes its open figures: one point more per figure at most.
        int starts = 0;
        for (int i = 0; i < count; ++i)
            if (NodeKind(nodes[i]) == NODE_KIND_MOVE) ++starts;
        // Three figures with 20 nodes get room for 24: one closing point for each figure and one
        // to spare.
        closedPoints.resize(static_cast<size_t>(count + starts + 1));
        closedNodes.resize(closedPoints.size());
        int n = 0;
        GduCloseAllFigures(points, nodes, count, closedPoints.data(), closedNodes.data(), &n);
        // The path now lies in the two local vectors, which is why they are declared at function
        // level and not in this block.
        points = closedPoints.data();
        nodes = closedNodes.data();
        count = n;
        // Closing changed the figures, and the split test below needs the new counts.
        CountFigures(nodes, count, &closed, &open);
    }

    // A maxPoints of 0 or 1 means no limit, since a piece needs at least two points.
    const int limit = o.maxPoints > 1 ? o.maxPoints : INT_MAX;
    const bool severalClosed = !o.acceptsMultiFigure && closed > 1;
    // Three cases need splitting: several closed figures for a receiver that takes one at a time,
    // too many nodes, and closed and open figures together.
    if (severalClosed || count > limit || (closed && open)) {
        // Pieces are no larger than the limit and never below 2. With a limit of 500, 1200 nodes
        // give 500, 300 nodes give 300 and a single node gives 2.
        const int pieceLimit = limit < count ? limit : (count > 2 ? count : 2);
        if (ctx->output->group(ctx) < 0) return -1;
        PieceData outlineOnly = {ctx, nullptr, outline, 0};
        // Written before the fill so that the fill covers the inner half of the line. Fill and
        // outline go out in separate passes because their pieces are cut by different functions.
        if (behind) {
            if (ctx->output->group(ctx) < 0) return -1;
            if (!GduSplitPathBySubpaths(points, nodes, count, pieceLimit, outline, EmitPiece, &outlineOnly)) return -1;
            if (ctx->output->groupEnd(ctx) < 0) return -1;
        }
        if (hasFill) {
            if (ctx->output->group(ctx) < 0) return -1;
            // Several closed figures may form holes in one another, so cutting them apart takes
            // the special splitter. One long figure is cut by node count alone.
            if (severalClosed) {
                if (NmfGenSplitComplexFill(ctx, points, nodes, count, f) < 0) return -1;
            } else {
                PieceData fillOnly = {ctx, f, nullptr, 0};
                if (!GduSplitPathForOutput(points, nodes, count, pieceLimit, EmitPiece, &fillOnly)) return -1;
            }
            if (ctx->output->groupEnd(ctx) < 0) return -1;
        }
        // The same outline pieces as above, but after the fill, so that the line lies on top.
        if (drawn && !behind) {
            if (ctx->output->group(ctx) < 0) return -1;
            if (!GduSplitPathBySubpaths(points, nodes, count, pieceLimit, outline, EmitPiece, &outlineOnly)) return -1;
            if (ctx->output->groupEnd(ctx) < 0) return -1;
        }
        return ctx->output->groupEnd(ctx);
    }

    bool outlineWritten = false;
    // Some receivers want a behind outline as a record of its own ahead of the fill; others get
    // both in one record and learn the order from fillOver.
    if (o.outlineFirst && behind) {
        if (ctx->output->path(ctx, count, points, nodes, nullptr, outline) < 0) return -1;
        outlineWritten = true;
    }
    // The outline is left out if it has already gone out. Without a fill there is then nothing
    // more to write, and the result is 1.
    if (hasFill || (drawn && !outlineWritten))
        return ctx->output->path(ctx, count, points, nodes, hasFill ? f : nullptr,
                                 outlineWritten ? nullptr : (drawn ? outline : nullptr));
    return 1;
}

/* ---- Records ---- */

int NmfEmitPathRecords(NmfGenContext *ctx, int count, const POINT *points, const uint8_t *nodes,
                       const FillRecord *fill, const OutlineRecord *outline) {
    if (!ctx) return -1;
    // A path too short to draw is success and writes no attributes either.
    if (count < 2 || !points || !nodes) return 1;
    // Attributes precede the geometry: outline first, then fill, then the path. NmfGenRectangle,
    // NmfGenEllipse and the text calls keep the same order.
    if (NmfEmitOutline(ctx, outline) < 0) return -1;
    if (ctx->options.simpleDevice) {
        // The fill argument is ignored for a simple device, whatever the caller passed.
        if (Ops(ctx).Do(Table().noFill).Finish() < 0) return -1;
    } else if (NmfEmitFill(ctx, fill) < 0) {
        return -1;
    }
    const NmfCallbackTable &t = Table();
    Ops ops(ctx);
    // A table with a path callback receives the whole path in one call, as x, y pairs plus the
    // node bytes; the separate move, line and curve callbacks are then not used.
    if (t.path) {
        std::vector<int32_t> xy(static_cast<size_t>(count) * 2);
        for (int i = 0; i < count; ++i) {
            xy[2 * i] = Thou(points[i].x);
            xy[2 * i + 1] = Thou(points[i].y);
        }
        return ops.Do(t.path, static_cast<const int32_t *>(xy.data()), nodes, static_cast<int32_t>(count)).Finish();
    }
    // Index of the current figure's first node; -1 until there is one.
    int start = -1;
    const auto closeFigure = [&](int last) {
        // An open figure ends without any record.
        if (start < 0 || !(nodes[last] & NODE_CLOSED)) return;
        // A closed figure whose last point is off its start gets a line back first. From start (0,
        // 0) and last point (2540, 0) that is a lineTo 0, 0 and then closeFigure. The comparison
        // uses internal units, before any rounding.
        if (points[last].x != points[start].x || points[last].y != points[start].y)
            ops.Do(t.lineTo, Thou(points[start].x), Thou(points[start].y), Cusp(nodes[start]));
        ops.Do(t.closeFigure);
    };
    for (int i = 0; i < count && ops.Ok(); ++i) {
        const int kind = NodeKind(nodes[i]);
        // The first node opens a figure even when it is not a move, so the output begins with
        // moveTo.
        if (kind == NODE_KIND_MOVE || start < 0) {
            if (start >= 0) closeFigure(i - 1);
            // The mark comes after the previous figure has been finished and before the new
            // moveTo. The first figure gets none, even with the flag set.
            if (start >= 0 && (nodes[i] & NODE_GROUP)) ops.Do(t.endOfContour);
            ops.Do(t.moveTo, Thou(points[i].x), Thou(points[i].y));
            start = i;
        } else if (kind == NODE_KIND_CONTROL) {
            // A curve takes three nodes, two controls and an end point. One cut short by the end
            // of the path is dropped; the records below the loop still follow.
            if (i + 2 >= count) break;
            ops.Do(t.curveTo, Thou(points[i].x), Thou(points[i].y), Thou(points[i + 1].x), Thou(points[i + 1].y),
                   Thou(points[i + 2].x), Thou(points[i + 2].y), Cusp(nodes[i + 2]));
            // Together with the loop's own step this moves on by three nodes.
            i += 2;
        } else {
            ops.Do(t.lineTo, Thou(points[i].x), Thou(points[i].y), Cusp(nodes[i]));
        }
    }
    // No move follows the last figure, so the loop has not closed it.
    closeFigure(count - 1);
    ops.Do(t.drawPath);
    return ops.Finish();
}

int NmfEmitOutline(NmfGenContext *ctx, const OutlineRecord *outline) {
    if (!ctx) return -1;
    const NmfCallbackTable &t = Table();
    Ops ops(ctx);
    // With no record there is nothing to say about order either, so fillOver is not written here;
    // an outline that is merely switched off does get it.
    if (!outline) return ops.Do(t.noOutline).Finish();
    ops.Do(t.fillOver, (outline->flags & OUTLINE_BEHIND_FILL) ? 0 : 1);
    if (outline->flags & 1) return ops.Do(t.noOutline).Finish();
    int32_t cmyk[4], tint = 0;
    char name[32];
    NmfColourToCmyk(&outline->color, cmyk, name, &tint);
    int32_t dashes[NMF_DASH_MAX] = {};
    int32_t dashCount = 0;
    if (outline->flags & OUTLINE_DASHED) {
        // Longer patterns are cut at NMF_DASH_MAX. An undashed outline still sends a dash record,
        // with count 0.
        dashCount = std::min<int32_t>(outline->dashCount, NMF_DASH_MAX);
        // Dash elements are multiples of the pen width: no length unit to convert.
        for (int i = 0; i < dashCount; ++i) dashes[i] = outline->dashes[i];
    }
    // The attribute callbacks run in this fixed order and stop at the first status, so a failed
    // colour leaves join, cap, width, dash and pen unset.
    return ops.Do(t.outline, cmyk[0], cmyk[1], cmyk[2], cmyk[3], static_cast<const char *>(name), tint)
        .Do(t.lineJoin, static_cast<int32_t>(outline->join))
        .Do(t.lineCap, static_cast<int32_t>(outline->cap))
        .Do(t.width, Thou(outline->width))
        .Do(t.dash, dashCount, static_cast<const int32_t *>(dashes))
        .Do(t.penShape, static_cast<int32_t>(outline->stretch), Tenths(outline->angle))
        .Finish();
}

namespace {

/* "@mbF": the pattern block is a one-bit DIB (header, colour table, rows padded to 16
 * bits); the stream carries the rows in their order padded to 32 bits, so each row goes
 * out to its place in a new global block of ((width + 31) / 32) * 4 * height bytes. Rows
 * the block does not hold stay zero. */
int EmitMonoBitmapFill(NmfGenContext *ctx, const FillRecord *fill) {
    const TwoColorPatternFill &t = fill->twoColor;
    // A fill without a pattern block is written as no fill and is not a failure.
    if (!t.pattern) return Ops(ctx).Do(Table().noFill).Finish();
    const uint32_t stored = MemGetSize(t.pattern);
    const uint8_t *dib = static_cast<const uint8_t *>(MemLock(t.pattern, 0));
    if (!dib || stored < sizeof(BITMAPINFOHEADER)) {
        if (dib) MemUnlock(t.pattern);
        // The status is cleared because no callback refused anything; an older code would mislead
        // the caller.
        g_lastStatus = 0;
        return -1;
    }
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib, sizeof(h));
    // A biClrUsed of 0 means the full table of a one-bit image, two entries. With a 40-byte header
    // the rows then start at 48.
    const int64_t colours = h.biClrUsed ? h.biClrUsed : 2;
    const int64_t offset = h.biSize + 4 * colours;
    // A negative height marks a top-down DIB. Just its size is used, and the rows keep their
    // stored order.
    const int64_t width = h.biWidth, height = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
    // Rows are padded to 32 bits: 40 pixels need (40 + 31) / 32 * 4 = 8 bytes, where a row padded
    // to 16 bits takes 6.
    const int64_t streamRow = (width + 31) / 32 * 4;
    const int64_t rowsSize = streamRow * height;
    const int64_t available = static_cast<int64_t>(stored) - offset;
    // Checked in 64 bits before the allocation, so odd header values cannot overflow the size. The
    // block has to stay below NMF_PATTERN_WORDS_LIMIT 32-bit words.
    if (width <= 0 || height <= 0 || available < 0 || rowsSize >= int64_t(NMF_PATTERN_WORDS_LIMIT) * 4) {
        MemUnlock(t.pattern);
        g_lastStatus = 0;
        return -1;
    }
    HGLOBAL rows = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(rowsSize));
    uint8_t *copy = rows ? static_cast<uint8_t *>(GlobalLock(rows)) : nullptr;
    if (!copy) {
        if (rows) GlobalFree(rows);
        MemUnlock(t.pattern);
        g_lastStatus = 0;
        return -1;
    }
    const int64_t patternRow = DibMonoRowBytes(LONG(width));
    // Copying stops at the first row that is not stored in full, which keeps the reads inside the
    // pattern block.
    for (int64_t y = 0; y < height && (y + 1) * patternRow <= available; ++y)
        std::memcpy(copy + y * streamRow, dib + offset + y * patternRow, static_cast<size_t>(patternRow));
    // Unlocked before it is handed over: the callback gets a handle and has to lock it itself.
    GlobalUnlock(rows);
    MemUnlock(t.pattern);
    int32_t fore[4], back[4], tint = 0;
    char name[32];
    NmfColourToCmyk(&t.foreground, fore, name, &tint);
    // Name and tint are overwritten here, which does no harm because the bitmapFill record carries
    // just the two CMYK colours.
    NmfColourToCmyk(&t.background, back, name, &tint);
    const int result = Ops(ctx)
                           .Do(Table().bitmapFill, t.tileWidth, t.tileHeight, static_cast<int32_t>(t.firstX),
                               static_cast<int32_t>(t.firstY), t.tileFlags ? 1 : 0,
                               static_cast<int32_t>(t.rowColOffset), fore[0], fore[1], fore[2], fore[3], back[0],
                               back[1], back[2], back[3], static_cast<int32_t>(width), static_cast<int32_t>(height),
                               rows)
                           .Finish();
    // The block is freed as soon as the callback returns, whether it succeeded or not, so the
    // receiver must copy the rows it wants to keep.
    GlobalFree(rows);
    return result;
}

}  // namespace

int NmfEmitFill(NmfGenContext *ctx, const FillRecord *fill) {
    if (!ctx) return -1;
    const NmfCallbackTable &t = Table();
    Ops ops(ctx);
    // A missing fill and FILL_NONE give the same record; the callers pass null for a simple device
    // on purpose.
    if (!fill || fill->type == FILL_NONE) return ops.Do(t.noFill).Finish();
    switch (fill->type) {
    case FILL_UNIFORM: {
        int32_t cmyk[4], tint = 0;
        char name[32];
        NmfColourToCmyk(&fill->uniform.color, cmyk, name, &tint);
        return ops.Do(t.uniformFill, cmyk[0], cmyk[1], cmyk[2], cmyk[3], static_cast<const char *>(name), tint)
            .Finish();
    }
    case FILL_FOUNTAIN: {
        const FountainFill &f = fill->fountain;
        static const int32_t kTypes[5] = {0, 0, 1, 3, 4};
        // Kinds 0 to 4 become 0, 0, 1, 3 and 4; a higher kind is sent as 0.
        const int32_t type = f.kind <= 4 ? kTypes[f.kind] : 0;
        const int count = std::min<int>(f.stopCount, FOUNTAIN_MAX_STOPS);
        // One stop more than needed, so the pointer is valid for a fountain without stops. The
        // entries last only for the callback.
        std::vector<NmfFountainStop> stops(static_cast<size_t>(count) + 1);
        for (int i = 0; i < count; ++i) {
            int32_t cmyk[4];
            NmfColourToCmyk(&f.stops[i].color, cmyk, stops[i].name, &stops[i].tint);
            stops[i].c = cmyk[0];
            stops[i].m = cmyk[1];
            stops[i].y = cmyk[2];
            stops[i].k = cmyk[3];
            stops[i].position = f.stops[i].position;
        }
        return ops
            .Do(t.fountain, Tenths(f.angle), f.centreX, f.centreY, static_cast<int32_t>(f.edgePad), type,
                static_cast<int32_t>(f.steps), static_cast<int32_t>(f.blend), static_cast<int32_t>(count),
                static_cast<const NmfFountainStop *>(stops.data()))
            .Finish();
    }
    case FILL_MONOBITMAP1:
        return EmitMonoBitmapFill(ctx, fill);
    case FILL_POSTSCRIPT:
    case FILL_MONOBITMAP2:
        // These two kinds have no record here; the failure carries status 0.
        g_lastStatus = 0;
        return -1;
    default:
        // Nothing is written and the call succeeds, so the tiled kinds pass through; their records
        // come from NmfGenBeginVectorFill and NmfGenEndVectorFill.
        return 1;
    }
}

int NmfSelectFont(NmfGenContext *ctx, const char *face, uint32_t style) {
    if (!ctx) return -1;
    char name[80] = {};
    // Long names are cut to 79 bytes; the zeroed buffer supplies the terminator.
    if (face) std::strncpy(name, face, sizeof(name) - 1);
    // Bit 0x2000 stands for bold and italic at once. A style of 0x1080 gives weight 700 and italic
    // 1, 0x2000 gives the same, and 0 gives 400 and 0.
    const int32_t weight = (style & 0x1000) || (style & 0x2000) ? 700 : 400;
    const int32_t italic = (style & 0x80) || (style & 0x2000) ? 1 : 0;
    return Ops(ctx).Do(Table().font, static_cast<const char *>(name), 0, weight, italic).Finish();
}

int NmfColourToCmyk(const ClrColor *colour, int32_t cmyk[4], char name[32], int32_t *tint) {
    // Set first, so that name and tint have valid values for colours that are not spot colours and
    // for a null colour. Neither pointer may be null.
    name[0] = '\0';
    *tint = 0;
    int ok = 0;
    // Black is what remains when there is no colour or the conversion does not deliver; the result
    // is then 0, with cmyk at 0, 0, 0, 255.
    int c = 0, m = 0, y = 0, k = 100;
    if (colour) {
        // A spot colour sends its ink name and tint as well as a CMYK equivalent. An ink without a
        // name leaves the name empty.
        if (colour->model == CLR_SPOT) {
            char ink[INK_NAME_SIZE] = {};
            if (InkGetName(ClrGetShort(colour, 0), ink, sizeof(ink))) {
                std::strncpy(name, ink, 31);
                name[31] = '\0';
            }
            *tint = static_cast<uint16_t>(ClrGetShort(colour, 2));
        }
        ClrColor percent = {};
        ClrConvertInContext(nullptr, &percent, CLR_CMYK_PERCENT, colour);
        // The model tells whether the conversion took place. Components are capped at 100 so that
        // the scaling below stays within 255.
        if (percent.model == CLR_CMYK_PERCENT) {
            c = std::min<int>(percent.comp[0], 100);
            m = std::min<int>(percent.comp[1], 100);
            y = std::min<int>(percent.comp[2], 100);
            k = std::min<int>(percent.comp[3], 100);
            ok = 1;
        }
    }
    // The part common to cyan, magenta and yellow moves into black. 60, 40, 20, 10 percent has 20
    // in common and becomes 40, 20, 0, 30, which goes out as 102, 51, 0, 77.
    const int grey = std::min(c, std::min(m, y));
    c -= grey;
    m -= grey;
    y -= grey;
    // Adding the common part may pass 100, so black is capped again.
    k = std::min(100, k + grey);
    const int v[4] = {c, m, y, k};
    // Percent times 2.55, rounded half up; in integers, since 2.55 has no exact double.
    for (int i = 0; i < 4; ++i) cmyk[i] = (v[i] * 255 + 50) / 100;
    return ok;
}

/* ---- Images ---- */

namespace {

/* The depth sent for an image of `bits` as the options allow; 0 sends nothing. */
int ImageDepth(const NmfGenOptions &o, int bits) {
    // Depths in order of preference. An 8-bit image goes to 24 bits before it is reduced to 1; a
    // 24-bit image tries 8 bits second.
    const int order4or8[3] = {8, 24, 1};
    const int order24[3] = {24, 8, 1};
    const int *order = nullptr;
    if (bits == 4 || bits == 8)
        order = order4or8;
    else if (bits == 24 || bits == 32)
        order = order24;
    else
        return 0;
    // The first depth that the options accept wins. For a source of 8 bits and a receiver of 24
    // and 1 bits the result is 24.
    for (int i = 0; i < 3; ++i) {
        if ((order[i] == 1 && o.accepts1Bit) || (order[i] == 8 && o.accepts8Bit) || (order[i] == 24 && o.accepts24Bit))
            return order[i];
    }
    return 0;
}

bool Indexed(int bits) { return bits == 1 || bits == 4 || bits == 8; }

/* The image converted by the bitmap engine into an indexed image of 2 to the target
 * depth colours, or into RGB for 24 bits; row 0 is the bottom row. Indexed sources keep
 * their own colours at 8 bits, other sources take the standard 236-colour palette, one
 * bit is black and white (set bits white). */
class ConvertedImage {
public:
    ConvertedImage() = default;
    // Copying is ruled out because the destructor releases plain pointers; two copies would
    // destroy the same images.
    ConvertedImage(const ConvertedImage &) = delete;
    ConvertedImage &operator=(const ConvertedImage &) = delete;
    ~ConvertedImage() {
        // Images go before the palettes they were made with. The pixel vector is a member and is
        // freed after this body, when the source image no longer refers to it.
        BmpDestroy(target_);
        BmpDestroy(source_);
        BmpDestroyPalette(sourcePalette_);
        BmpDestroyPalette(targetPalette_);
    }

    bool Make(const NmfImageRows *image, int bits) {
        // Source also decides the 8-bit branch below: sourcePalette_ is set for indexed images
        // alone.
        if (!Source(image)) return false;
        if (bits == 24) {
            target_ = BmpCreate(BMP_RGB, image->width, image->height, 0, 0);
        } else if (bits == 8 && sourcePalette_) {
            targetPalette_ = BmpCreatePalette(BMP_PAL_COLOUR, NMF_PALETTE_ENTRIES);
            if (!targetPalette_) return false;
            for (int i = 0; i < sourcePalette_->count; ++i) {
                // Palette entries are stored blue, green, red, while the setter takes red, green,
                // blue.
                const uint8_t *e = sourcePalette_->entries + 3 * i;
                BmpSetPaletteEntry(targetPalette_, i, e[2], e[1], e[0]);
            }
            target_ = BmpCreateIndexed(targetPalette_, image->width, image->height, 8, 1, 0, 0);
        } else if (bits == 8) {
            target_ = BmpCreate(BMP_REQ_STD236, image->width, image->height, 0, 0);
        } else {
            targetPalette_ = BmpCreatePalette(BMP_PAL_BLACK_WHITE, 2);
            if (!targetPalette_) return false;
            target_ = BmpCreateIndexed(targetPalette_, image->width, image->height, 1, 1, 0, 0);
        }
        if (!target_) return false;
        // Nearest colours without dithering: the receiver gets each pixel's own colour.
        BmpContext *context = BmpCreateContext();
        if (!context) return false;
        BmpSetDitherMode(context, 1);
        const int done = BmpConvert(context, target_, 0, 0, source_, 0, 0, image->width, image->height);
        BmpDestroyContext(context);
        return done != 0;
    }

    const BmpImage *Target() const { return target_; }

private:
    /* The source rows bottom first at the engine's stride; 32-bit blue, green, red rows
     * lose their fourth byte, CMYK stays for the colour engine. */
    bool Source(const NmfImageRows *image) {
        // The cmyk mark counts for 32-bit rows alone.
        const bool cmyk = image->bits == 32 && image->cmyk;
        const int bits = image->bits == 32 && !cmyk ? 24 : image->bits;
        const int32_t stride = BmpStrideFor(image->width, bits);
        if (stride <= 0) return false;
        try {
            pixels_.assign(static_cast<size_t>(stride) * static_cast<size_t>(image->height), 0);
        } catch (const std::bad_alloc &) {
            // Running out of memory becomes an ordinary failure, which NmfEmitBitmap returns as
            // -1.
            return false;
        }
        // Bytes in use per row, rounded up: 10 pixels of 1 bit take 2 bytes.
        const int32_t copy = static_cast<int32_t>((static_cast<int64_t>(image->width) * bits + 7) / 8);
        for (int32_t r = 0; r < image->height; ++r) {
            const uint8_t *src = image->rows + static_cast<size_t>(r) * static_cast<size_t>(image->stride);
            // Turns the rows upside down: of three rows, source row 0 lands in row 2.
            uint8_t *dst = pixels_.data() + static_cast<size_t>(image->height - 1 - r) * static_cast<size_t>(stride);
            if (image->bits == 32 && !cmyk) {
                for (int32_t x = 0; x < image->width; ++x) std::memcpy(dst + 3 * x, src + 4 * x, 3);
            } else {
                // The smaller length keeps the read inside a source row with a short stride; the
                // rest of the target row stays zero.
                std::memcpy(dst, src, static_cast<size_t>(std::min(copy, image->stride)));
            }
        }
        if (Indexed(bits)) {
            // At least one colour and at most what the depth can address: a 4-bit image that
            // claims 300 entries gets 16, one that claims none gets 1.
            const int count = std::max(1, std::min<int>(image->paletteCount > 0 ? image->paletteCount : 0, 1 << bits));
            sourcePalette_ = BmpCreatePalette(BMP_PAL_COLOUR, count);
            if (!sourcePalette_) return false;
            for (int i = 0; image->palette && i < count && i < image->paletteCount; ++i)
                BmpSetPaletteEntry(sourcePalette_, i, image->palette[i].rgbRed, image->palette[i].rgbGreen,
                                   image->palette[i].rgbBlue);
            source_ = BmpAttachIndexedPixels(sourcePalette_, image->width, image->height, bits, 1, 0, 0,
                                             pixels_.data());
        } else if (bits == 24 || cmyk) {
            source_ = BmpAttachPixels(cmyk ? BMP_CMYK : BMP_RGB, image->width, image->height, 0, 0, pixels_.data());
        }
        // Depths that match neither branch, such as 16 bits, leave source_ null and fail here.
        return source_ != nullptr;
    }

    std::vector<uint8_t> pixels_;
    BmpPalette *sourcePalette_ = nullptr;
    BmpPalette *targetPalette_ = nullptr;
    BmpImage *source_ = nullptr;
    BmpImage *target_ = nullptr;
};

/* Rows go out as they are when the depth is kept, and 32-bit blue, green, red rows
 * lose only their fourth byte. */
bool KeptAsIs(const NmfImageRows *image, int bits) {
    return bits == image->bits || (bits == 24 && image->bits == 32 && !image->cmyk);
}

}  // namespace

int NmfEmitBitmap(NmfGenContext *ctx, const int32_t *rect, const NmfImageRows *image, int bits) {
    if (!ctx || !rect || !image || !image->rows) return -1;
    // Other depths have no record form; 4-bit and 32-bit sources must come in with a target depth
    // of 1, 8 or 24.
    if (bits != 1 && bits != 8 && bits != 24) return -1;
    // An image without area is skipped as success.
    if (image->width <= 0 || image->height <= 0 || image->stride <= 0) return 1;
    const NmfGenOptions &o = ctx->options;
    // Raw rows win over packed ones when both options are set; hex is the form when neither is.
    const int32_t form = o.rawRows ? NMF_PIXELS_RAW : (o.packRows ? NMF_PIXELS_PACKED : NMF_PIXELS_HEX);
    const int64_t rowBytes64 = (static_cast<int64_t>(image->width) * bits + 7) / 8;
    // Keeps the byte count well inside 32 bits, so the cast below loses nothing.
    if (rowBytes64 > INT32_MAX / 4) return -1;
    const int32_t rowBytes = static_cast<int32_t>(rowBytes64);

    // Another depth goes through the bitmap engine (and the colour engine for CMYK).
    ConvertedImage converted;
    const bool asIs = KeptAsIs(image, bits);
    if (!asIs && !converted.Make(image, bits)) return -1;
    // Null when the rows are kept as they are; the code below reads it solely for converted
    // images.
    const BmpImage *target = converted.Target();

    // 8 bits: the palette of the rows as red, green, blue, missing entries zero.
    uint8_t palette[NMF_PALETTE_BYTES] = {};
    if (bits == 8 && asIs) {
        for (int i = 0; image->palette && i < NMF_PALETTE_ENTRIES && i < image->paletteCount; ++i) {
            palette[3 * i] = image->palette[i].rgbRed;
            palette[3 * i + 1] = image->palette[i].rgbGreen;
            palette[3 * i + 2] = image->palette[i].rgbBlue;
        }
    } else if (bits == 8 && target->palette) {
        const int count = std::min<int>(target->palette->count, NMF_PALETTE_ENTRIES);
        for (int i = 0; i < count; ++i) {
            // Engine order blue, green, red is turned into the red, green, blue of the record.
            const uint8_t *e = target->palette->entries + 3 * i;
            palette[3 * i] = e[2];
            palette[3 * i + 1] = e[1];
            palette[3 * i + 2] = e[0];
        }
    }

    const NmfCallbackTable &t = Table();
    Ops ops(ctx);
    // The palette goes along at each depth, but it is all zero for 1 and 24 bits.
    ops.Do(t.bitmap, static_cast<int32_t>(bits), Thou(rect[0]), Thou(rect[1]), Thou(rect[2]), Thou(rect[3]),
           image->width, image->height, form == NMF_PIXELS_PACKED ? 1 : 0, static_cast<const uint8_t *>(palette));
    ops.Do(t.pixelsBegin, form);
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes) + 4), packed(static_cast<size_t>(PackBitsBound(rowBytes)));
    // From the last image row to the first: the engine's row 0, or the source's last row.
    for (int32_t n = 0; n < image->height && ops.Ok(); ++n) {
        // The record wants the bottom row first. Source rows run from the top, so of three rows 2,
        // 1, 0 are sent; a converted image was already turned over by Source.
        const uint8_t *src = asIs ? image->rows + static_cast<size_t>(image->height - 1 - n) *
                                                      static_cast<size_t>(image->stride)
                                  : BmpPixelAddress(target, 0, n);
        std::fill(row.begin(), row.end(), 0);
        if (bits == 24) {
            // A kept 32-bit image is read in steps of 4 bytes and its fourth byte passed over. Red
            // and blue change places on the way.
            const int step = asIs ? image->bits / 8 : 3;
            for (int32_t x = 0; x < image->width; ++x) {
                row[3 * x] = src[step * x + 2];
                row[3 * x + 1] = src[step * x + 1];
                row[3 * x + 2] = src[step * x];
            }
        } else {
            std::memcpy(row.data(), src, static_cast<size_t>(rowBytes));
        }
        if (form == NMF_PIXELS_PACKED) {
            // The packed length differs from row to row, so the count goes with each row.
            const int32_t count = PackBitsEncode(bits, row.data(), rowBytes, packed.data());
            ops.Do(t.pixels, form, static_cast<const uint8_t *>(packed.data()), count);
        } else {
            ops.Do(t.pixels, form, static_cast<const uint8_t *>(row.data()), rowBytes);
        }
    }
    ops.Do(t.pixelsEnd, form);
    return ops.Finish();
}

int NmfGenImage(NmfGenContext *ctx, const int32_t *rect, const NmfImageRows *image, const FillRecord *colour) {
    if (!ctx || !image) return -1;
    const int depth = ImageDepth(ctx->options, image->bits);
    // No usable depth means that the image is left out, not that the call fails. One-bit sources
    // end here too, since ImageDepth gives 0 for them.
    if (depth == 0) return 1;
    if (depth == 1) return ctx->output->monoImage(ctx, rect, image, colour);
    return ctx->output->image(ctx, rect, image, depth);
}

int NmfGenImageGrey(NmfGenContext *ctx, const int32_t *rect, const NmfImageRows *image, const FillRecord *colour) {
    if (!ctx || !image) return -1;
    const NmfGenOptions &o = ctx->options;
    // Smallest accepted depth first, whatever the source has; NmfGenImage starts from the source's
    // depth instead.
    if (o.accepts1Bit) return ctx->output->monoImage(ctx, rect, image, colour);
    if (o.accepts8Bit) return ctx->output->image(ctx, rect, image, 8);
    if (o.accepts24Bit) return ctx->output->image(ctx, rect, image, 24);
    return 1;
}

int NmfGenRectangle(NmfGenContext *ctx, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t radius,
                    int32_t rotation, const FillRecord *fill, const OutlineRecord *outline) {
    if (!ctx) return -1;
    if (NmfEmitOutline(ctx, outline) < 0) return -1;
    // No grey replacement is made here as it is for paths: FILL_POSTSCRIPT or FILL_MONOBITMAP2
    // makes the call fail, and tiled kinds write no fill record.
    if (NmfEmitFill(ctx, ctx->options.simpleDevice ? nullptr : fill) < 0) return -1;
    return ctx->output->rectangle(ctx, cx, cy, width, height, radius, rotation);
}

int NmfGenEllipse(NmfGenContext *ctx, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t start,
                  int32_t end, int32_t kind, int32_t rotation, const FillRecord *fill, const OutlineRecord *outline) {
    if (!ctx) return -1;
    if (NmfEmitOutline(ctx, outline) < 0) return -1;
    if (NmfEmitFill(ctx, ctx->options.simpleDevice ? nullptr : fill) < 0) return -1;
    return ctx->output->ellipse(ctx, cx, cy, width, height, start, end, kind, rotation);
}

/* ---- Text ---- */

namespace {

/* The face name and style bits of a realised font; false when the font manager has
 * neither (the failure then carries no status). */
bool FontFace(int font, char face[80], uint32_t *style) {
    int index = 0;
    FaceInfo info = {};
    if (!FMGetFontFace(font, &index, style) || !FMGetFaceInfo(index, &info)) {
        g_lastStatus = 0;
        return false;
    }
    // The whole buffer is cleared and 79 bytes at most are copied, so the name is terminated even
    // when it was cut.
    std::memset(face, 0, 80);
    std::strncpy(face, info.faceName, 79);
    return true;
}

int TextAttributes(NmfGenContext *ctx, const FillRecord *fill, const OutlineRecord *outline) {
    if (NmfEmitOutline(ctx, outline) < 0) return -1;
    // The null fill makes NmfEmitFill write noFill for a simple device.
    return NmfEmitFill(ctx, ctx->options.simpleDevice ? nullptr : fill);
}

std::string Codes(const char *text, int count) {
    // Copies up to count characters but stops at a zero byte: "ab", zero, "c" with count 4 gives
    // "ab". The result is terminated, which the output entries rely on.
    if (!text || count <= 0) return std::string();
    size_t n = 0;
    while (n < static_cast<size_t>(count) && text[n]) ++n;
    return std::string(text, n);
}

}  // namespace

int NmfGenText(NmfGenContext *ctx, int font, int32_t x, int32_t y, int32_t size, const char *text, int count,
               int32_t rotation, int32_t alignment, int32_t a, int32_t b, int32_t c, const FillRecord *fill,
               const OutlineRecord *outline) {
    if (!ctx) return -1;
    char face[80];
    uint32_t style = 0;
    // The font is looked up before any record is written, so an unknown font leaves no stray
    // attributes in the output.
    if (!FontFace(font, face, &style) || TextAttributes(ctx, fill, outline) < 0) return -1;
    return ctx->output->text(ctx, face, style, x, y, size, rotation, alignment, a, b, c, Codes(text, count).c_str());
}

int NmfGenTextChars(NmfGenContext *ctx, int font, int32_t minX, int32_t maxX, int32_t maxY, int32_t minY,
                    int32_t size, const char *text, int count, const POINT *points, const int32_t *rotations,
                    const FillRecord *fill, const OutlineRecord *outline) {
    if (!ctx) return -1;
    char face[80];
    uint32_t style = 0;
    if (!FontFace(font, face, &style) || TextAttributes(ctx, fill, outline) < 0) return -1;
    // The box order is minX, maxX, maxY, minY, following the parameters and not a left, top,
    // right, bottom rectangle.
    const int32_t box[4] = {minX, maxX, maxY, minY};
    return ctx->output->textPositions(ctx, face, style, size, Codes(text, count).c_str(), rotations, points, box);
}

int NmfGenTextBox(NmfGenContext *ctx, int font, const POINT corners[4], const char *text, int count,
                  const FillRecord *fill, const OutlineRecord *outline) {
    if (!ctx || !corners) return -1;
    char face[80];
    uint32_t style = 0;
    if (!FontFace(font, face, &style) || TextAttributes(ctx, fill, outline) < 0) return -1;
    return ctx->output->textBox(ctx, face, style, corners, Codes(text, count).c_str());
}

int NmfGenChar(NmfGenContext *ctx, int font, int32_t x, int32_t y, int32_t size, int32_t code, int32_t rotation,
               const FillRecord *fill, const OutlineRecord *outline) {
    if (!ctx) return -1;
    char face[80];
    uint32_t style = 0;
    if (!FontFace(font, face, &style) || TextAttributes(ctx, fill, outline) < 0) return -1;
    return ctx->output->character(ctx, face, style, x, y, size, rotation, code);
}

void NmfGenDecomposeMatrix(const AffineMatrix *matrix, NmfMatrixParts *parts) {
    if (!parts) return;
    *parts = NmfMatrixParts{{0, 0}, 0, 0, 1.0, 1.0};
    // A null matrix leaves the identity parts set above: no shift, rotation or slant, and scales
    // of 1.
    if (!matrix) return;
    // The origin and the axis ends are transformed at length 1000 because POINT holds integers;
    // the scales therefore resolve steps of about a thousandth.
    POINT p[4] = {{0, 0}, {1000, 0}, {0, 1000}, {1000, 1000}};
    MtxTransformPoints(p, matrix, 4);
    parts->origin = p[0];
    parts->rotation = MtxGetRotation(matrix);
    // The axes' images with translation and rotation undone.
    const double r = -parts->rotation * 3.14159265358979323846 / 180e6;
    // The angle is negated, so this rotation turns the axes back by the matrix's own rotation.
    const double c = std::cos(r), s = std::sin(r);
    const double ux0 = static_cast<double>(p[1].x) - p[0].x, uy0 = static_cast<double>(p[1].y) - p[0].y;
    const double vx0 = static_cast<double>(p[2].x) - p[0].x, vy0 = static_cast<double>(p[2].y) - p[0].y;
    const double ux = ux0 * c - uy0 * s, uy = ux0 * s + uy0 * c;
    const double vx = vx0 * c - vy0 * s, vy = vx0 * s + vy0 * c;
    // Signed angle from the x axis image to the y axis image, in millionths of a degree; 90000000
    // means no slant.
    const double between = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy) * 180e6 / 3.14159265358979323846;
    // A negative angle means that the matrix mirrors, and the slant takes that sign.
    const double orientation = between < 0 ? -1.0 : 1.0;
    // How far the axes are from a right angle: 60 degrees between them gives a slant of 30, and
    // -60 gives -30 once the sign is applied.
    double slant = 90e6 - std::fabs(between);
    if (slant > 90e6) slant = 90e6;
    if (slant < -90e6) slant = -90e6;
    parts->slant = static_cast<int32_t>(std::lround(slant * orientation));
    parts->scaleX = ux / 1000.0;
    // The height of the y axis image is used, not its length, so a slant does not enlarge scaleY.
    // An image ending at (500, 2000) gives 2.0.
    parts->scaleY = vy / 1000.0;
}
