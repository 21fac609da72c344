/* The drawing filter library (format 0x703): the project's own RIFF drawing files, the
 * form vector patterns are kept in (README.md beside this file describes it).
 *
 * Code 3 reads the form; code 1 either draws the file's shapes through the draw table
 * into the request's drawing context (a drawing import, flag 0x8) or, for a picture
 * import, delivers the preview bitmap the file carries through the row callback (a
 * preview import scaled to its rectangle). Every size and count of the file is checked
 * against the mapped data before it is used. */
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fills/fills.h"
#include "graphics/geometry/geometry.h"
#include "graphics/records/records.h"
#include "dlls/filters/common/fltlib.h"

namespace {

using fltlib::Ptr;

// A drawing has no pixels of its own, so Open reports its size at this resolution: 254000 units
// come out as 100 pixels.
constexpr uint32_t kDpi = 100;
// One unit is a ten-thousandth of a millimetre, and a thousandth of an inch is 254 units, the
// factor ReadRect applies to the 16-bit rectangle.
constexpr int32_t kUnitsPerInch = 254000;
// Caps the count ReadShapes takes from the file before it sizes any vector, and keeps its 32-bit
// offsets such as 16 + 8 * count from wrapping.
constexpr uint32_t kMostNodes = 65536;

// Puts the first character in the lowest byte, the order Reader::U32 gives for the same four bytes
// of a file. The array of 5 admits just four characters and the terminator, so short ids need
// their padding space, as in "doc ".
constexpr uint32_t Id(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

/* A chunk's data inside the input. */
struct Span {
    // An offset from the start of the mapped input, not from the enclosing chunk, so any new
    // Reader over the same request can use it.
    uint32_t at = 0, size = 0;
    // Tells a missing chunk from one that is present with no data.
    bool found = false;
};

/* What the form holds, checked. */
struct Drawing {
    int version = 0;
    Span preview; /* the bitmap, after the DISP value or the imhd header */
    Span rect;    /* "ptrt" */
    Span shapes;  /* "pdrw" */
};

// Several form ids share a number because ReadForm and ReadRect choose chunk layouts by it alone.
// 0 means an unknown form, which ReadForm refuses.
int VersionOf(uint32_t form) {
    if (form == Id("VKX ")) return 300;
    if (form == Id("VKX4") || form == Id("VKST")) return 404;
    if (form == Id("VKX5") || form == Id("VKT5")) return 501;
    if (form == Id("vkx6") || form == Id("vkt6")) return 600;
    return 0;
}

/* Walks the chunks of [at, end): calls visit(id, listType, dataAt, size) for each; a
 * chunk running past the end fails the walk. */
template <typename Visit>
bool Walk(fltlib::Reader &r, uint32_t at, uint32_t end, Visit visit) {
    while (at < end) {
        // One to seven bytes left over cannot hold a chunk header and count as damage, not as
        // padding.
        if (end - at < 8) return false;
        const uint32_t id = r.U32(at), size = r.U32(at + 4);
        // An odd size is followed by a pad byte the size does not count: size 5 takes 5 + 1 + 8 =
        // 14 bytes. The sum is 64-bit because a size near 0xFFFFFFFF would otherwise wrap to a
        // small number and pass the test below.
        const uint64_t full = uint64_t(size) + (size & 1) + 8;
        if (r.failed() || full > end - at) return false;
        uint32_t type = 0, dataAt = at + 8, dataSize = size;
        // A list's first four data bytes are its type and are counted in its size; the visitor
        // gets only what follows them. Other chunks report type 0.
        if (id == Id("LIST")) {
            if (size < 4) return false;
            type = r.U32(at + 8);
            dataAt += 4;
            dataSize -= 4;
        }
        if (!visit(id, type, dataAt, dataSize)) return false;
        at += static_cast<uint32_t>(full);
    }
    return true;
}

// Finds the chunks without reading what is in them. *out is written only on success, and where a
// chunk occurs twice the later one wins.
bool ReadForm(const FilterRequest *request, Drawing *out) {
    fltlib::Reader r = fltlib::Input(request);
    if (r.U32(0) != Id("RIFF")) return false;
    Drawing d;
    d.version = VersionOf(r.U32(8));
    if (r.failed() || d.version == 0) return false;
    const uint32_t length = r.U32(4);
    // The length counts the form id at offset 8, hence at least 4. Once Fits has passed, 8 +
    // length cannot wrap; input beyond it is ignored.
    if (length < 4 || !r.Fits(8, length)) return false;
    const uint32_t end = 8 + length;
    const bool ok = Walk(r, 12, end, [&](uint32_t id, uint32_t type, uint32_t at, uint32_t size) {
        if (id == Id("DISP") && d.version >= 404) {
            // Answering true keeps the walk going, so the file stays usable as a drawing; a
            // picture import later fails with IDS_FLTLIB_NO_PICTURE.
            if (size < 4 || r.U32(at) != 8) return true; /* no usable preview */
            d.preview = {at + 4, size - 4, true};
        } else if (type == Id("page") && d.version == 300) {
            return Walk(r, at, at + size, [&](uint32_t inner, uint32_t, uint32_t a, uint32_t s) {
                // The bitmap starts 14 bytes into the chunk; the size test keeps s - 14 from
                // wrapping.
                if (inner == Id("imhd") && s >= 14) d.preview = {a + 14, s - 14, true};
                return true;
            });
        } else if (type == Id("doc ")) {
            // A damaged chunk inside the list fails this inner walk, and through its result the
            // whole form.
            return Walk(r, at, at + size, [&](uint32_t inner, uint32_t, uint32_t a, uint32_t s) {
                if (inner == Id("ptrt")) d.rect = {a, s, true};
                if (inner == Id("pdrw")) d.shapes = {a, s, true};
                return true;
            });
        }
        return true;
    });
    if (!ok || r.failed()) return false;
    *out = d;
    return true;
}

/* The preview bitmap, checked: header, colour table and rows inside its chunk. */
struct Preview {
    int32_t width = 0, height = 0;
    bool topDown = false;
    // coloursAt and pixelsAt are offsets into the whole input, like Span::at; stride is the byte
    // length of a stored row.
    uint32_t depth = 0, colours = 0, coloursAt = 0, pixelsAt = 0, stride = 0;
};

bool ReadPreview(const FilterRequest *request, const Span &s, Preview *out) {
    // 40 bytes cover every header field read below, so those reads stay inside the chunk.
    if (!s.found || s.size < 40) return false;
    fltlib::Reader r = fltlib::Input(request);
    const uint32_t headerSize = r.U32(s.at);
    // Longer headers are accepted; the colour table is then looked for after headerSize bytes, not
    // after 40.
    if (headerSize < 40 || headerSize > s.size) return false;
    Preview p;
    p.width = r.S32(s.at + 4);
    const int32_t height = r.S32(s.at + 8);
    p.depth = r.U16(s.at + 14);
    const uint32_t compression = r.U32(s.at + 16), image = r.U32(s.at + 20), used = r.U32(s.at + 32);
    // INT32_MIN is refused because the negation that gives the height below would overflow.
    if (r.failed() || r.U16(s.at + 12) != 1 || compression != 0 || p.width <= 0 || height == 0 ||
        height == INT32_MIN)
        return false;
    if (p.depth != 1 && p.depth != 4 && p.depth != 8 && p.depth != 24) return false;
    p.topDown = height < 0;
    p.height = height < 0 ? -height : height;
    // 24-bit pictures get a limit of 0, so one that declares colours is refused. For the other
    // depths a used count of 0 means the full table, 16 entries at 4 bits.
    const uint32_t most = p.depth <= 8 ? 1u << p.depth : 0;
    p.colours = used != 0 ? used : most;
    if (p.colours > most) return false;
    // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, stored in 32 bytes. Even the
    // largest width and height keep the product with the height inside 64 bits.
    const uint64_t stride = (uint64_t(p.width) * p.depth + 31) / 32 * 4;
    const uint64_t pixels = stride * uint64_t(p.height);
    const uint64_t tableEnd = uint64_t(headerSize) + 4ull * p.colours;
    // These tests come before the casts below: they bound the stride and tableEnd to 32 bits and
    // place the table and all rows inside the chunk. The header's image size must cover the rows,
    // so 0 is refused.
    if (pixels > 0x7FFFFFFF || image < pixels || tableEnd + pixels > s.size) return false;
    p.stride = static_cast<uint32_t>(stride);
    p.coloursAt = s.at + headerSize;
    p.pixelsAt = s.at + static_cast<uint32_t>(tableEnd);
    *out = p;
    return true;
}

/* The tile picture rectangle in internal units (left, top, right, bottom). */
bool ReadRect(const FilterRequest *request, const Drawing &d, int32_t rect[4]) {
    // Only versions 501 and 600 have a rectangle layout here; for others the answer is false and
    // rect is left as the caller set it.
    if (!d.rect.found) return false;
    fltlib::Reader r = fltlib::Input(request);
    if (d.version == 501 && d.rect.size >= 8) {
        // The cast to int16_t restores the sign: 0xFC18 is -1000, which becomes -254000 units.
        for (int i = 0; i < 4; ++i) rect[i] = int32_t(int16_t(r.U16(d.rect.at + 2 * i))) * 254;
    } else if (d.version == 600 && d.rect.size >= 16) {
        for (int i = 0; i < 4; ++i) rect[i] = r.S32(d.rect.at + 4 * i);
    } else {
        return false;
    }
    // Sides may come in either order, as Open takes absolute differences, but they may not
    // coincide.
    return !r.failed() && rect[0] != rect[2] && rect[1] != rect[3];
}

/* One shape of "pdrw": fill kind and red, green, blue; outline kind and red, green,
 * blue; outline width; node count; the points; the node bytes padded to 4. */
struct Shape {
    bool filled = false, stroked = false;
    uint8_t fill[3] = {}, pen[3] = {};
    int32_t width = 0;
    // points and nodes run in parallel: nodes[i] describes points[i], and both have the same
    // length.
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
};

/* Node bytes must make figures: a move first, control nodes in pairs before a curve. */
bool NodesValid(const std::vector<uint8_t> &nodes) {
    for (size_t i = 0; i < nodes.size(); ++i) {
        const int kind = NodeKind(nodes[i]);
        if (i == 0 && kind != NODE_KIND_MOVE) return false;
        if (kind == NODE_KIND_CONTROL) {
            // A control node passes as the first of a pair or as the second, with the curve node
            // right after the pair. A single control node or a run of three fails.
            const bool first = i + 2 < nodes.size() && NodeKind(nodes[i + 1]) == NODE_KIND_CONTROL &&
                               NodeKind(nodes[i + 2]) == NODE_KIND_CURVE;
            const bool second = i >= 1 && i + 1 < nodes.size() && NodeKind(nodes[i - 1]) == NODE_KIND_CONTROL &&
                                NodeKind(nodes[i + 1]) == NODE_KIND_CURVE;
            if (!first && !second) return false;
        }
        // With the pairs checked above, this gives each curve node two controls and a point before
        // them to start from; the shortest case is move, control, control, curve.
        if (kind == NODE_KIND_CURVE && (i < 3 || NodeKind(nodes[i - 1]) != NODE_KIND_CONTROL)) return false;
    }
    return true;
}

/* A closed figure of the file has the closed bit on its last node; a path of the drawing
 * interface has it on both ends, and its renderers fill only figures whose start has it. */
void MarkClosedFigures(std::vector<uint8_t> &nodes) {
    // i runs one past the last node so that the end of the list finishes the last figure as a move
    // would. For move, line, closed line, move, line, the first figure gets the bit on node 0 and
    // the second stays open.
    size_t start = 0;
    for (size_t i = 1; i <= nodes.size(); ++i) {
        if (i < nodes.size() && NodeKind(nodes[i]) != NODE_KIND_MOVE) continue;
        if ((nodes[start] | nodes[i - 1]) & NODE_CLOSED) {
            nodes[start] |= NODE_CLOSED;
            nodes[i - 1] |= NODE_CLOSED;
        }
        start = i;
    }
}

// Reads records laid end to end until the chunk is used up; an empty chunk gives no shapes and
// succeeds. Growing the vectors can throw, which Import catches. After a failure *out may hold the
// shapes read so far.
bool ReadShapes(const FilterRequest *request, const Span &s, std::vector<Shape> *out) {
    fltlib::Reader r = fltlib::Input(request);
    uint32_t at = s.at;
    const uint32_t end = s.at + s.size;
    while (at < end) {
        if (end - at < 16) return false;
        Shape shape;
        shape.filled = r.U8(at) == 1;
        shape.stroked = r.U8(at + 4) == 1;
        for (int i = 0; i < 3; ++i) {
            shape.fill[i] = static_cast<uint8_t>(r.U8(at + 1 + i));
            shape.pen[i] = static_cast<uint8_t>(r.U8(at + 5 + i));
        }
        shape.width = r.S32(at + 8);
        const uint32_t count = r.U32(at + 12);
        if (r.failed() || count < 2 || count > kMostNodes || shape.width < 0) return false;
        // The node bytes are padded to 4: 5 nodes take 16 + 40 + 8 = 64 bytes. The size is tested
        // against the chunk before the vectors are resized.
        const uint64_t bytes = 16 + 8ull * count + (count + 3) / 4 * 4;
        if (bytes > end - at) return false;
        shape.points.resize(count);
        shape.nodes.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            shape.points[i].x = r.S32(at + 16 + 8 * i);
            shape.points[i].y = r.S32(at + 20 + 8 * i);
            shape.nodes[i] = static_cast<uint8_t>(r.U8(at + 16 + 8 * count + i));
        }
        if (r.failed() || !NodesValid(shape.nodes)) return false;
        // DrawShapes hands the nodes on as they are, so the closed bits must be in place before
        // the shape is stored.
        MarkClosedFigures(shape.nodes);
        out->push_back(std::move(shape));
        at += static_cast<uint32_t>(bytes);
    }
    return true;
}

// Clears the whole record first, so that whatever is not set here is 0 and not left over from the
// stack.
void SetRgb(ClrColor *c, const uint8_t rgb[3]) {
    std::memset(c, 0, sizeof *c);
    c->model = CLR_RGB;
    c->paletteType = 5;
    c->comp[CLR_RED] = rgb[0];
    c->comp[CLR_GREEN] = rgb[1];
    c->comp[CLR_BLUE] = rgb[2];
}

typedef int (*PageProc)(void *context);
typedef int (*PathProc)(void *context, const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                        const WorldRect *bounds, WorldRect *drawn);

uint32_t DrawShapes(FilterRequest *request, const std::vector<Shape> &shapes) {
    const uint32_t *draw = Ptr<const uint32_t>(request->drawTable);
    // Slot 0 holds the context passed to each procedure, not a procedure. Everything is tested
    // before begin, so a refused request never leaves a page open.
    if (!draw || !draw[0] || !draw[7] || !draw[8] || !draw[34]) return fltlib::Fail(request, FLT_ERR_BAD_REQUEST);
    void *context = Ptr<void>(draw[0]);
    const PageProc begin = reinterpret_cast<PageProc>(Ptr<void>(draw[7]));
    const PageProc end = reinterpret_cast<PageProc>(Ptr<void>(draw[8]));
    const PathProc path = reinterpret_cast<PathProc>(Ptr<void>(draw[34]));
    begin(context);
    for (const Shape &shape : shapes) {
        FillRecord fill;
        std::memset(&fill, 0, sizeof fill);
        if (shape.filled) {
            fill.type = FILL_UNIFORM;
            SetRgb(&fill.uniform.color, shape.fill);
        }
        OutlineRecord pen;
        std::memset(&pen, 0, sizeof pen);
        pen.flags = 2;
        pen.width = shape.width;
        pen.stretch = 100;
        pen.transform.a = pen.transform.d = 1.0;
        SetRgb(&pen.color, shape.pen);
        // A null fill or outline is how the path procedure learns that the shape has none. The
        // records live on this loop's stack, valid only until path returns.
        const UdxStyle style = {shape.filled ? &fill : nullptr, shape.stroked ? &pen : nullptr, nullptr, nullptr,
                                nullptr};
        // Starts from the first point, which exists because ReadShapes demands two. y grows
        // upwards, so top takes the largest y: (0, 0) and (10, 5) give top 5 and bottom 0.
        WorldRect bounds = {shape.points[0].x, shape.points[0].y, shape.points[0].x, shape.points[0].y};
        for (const POINT &p : shape.points) {
            if (p.x < bounds.left) bounds.left = p.x;
            if (p.x > bounds.right) bounds.right = p.x;
            if (p.y > bounds.top) bounds.top = p.y;
            if (p.y < bounds.bottom) bounds.bottom = p.y;
        }
        WorldRect drawn = bounds;
        path(context, &style, static_cast<int>(shape.points.size()), shape.points.data(), shape.nodes.data(), &bounds,
             &drawn);
    }
    end(context);
    return 1;
}

// Open and Import both branch on this, so the size Open reports belongs to what Import delivers
// only while these flags stay the same.
bool PictureImport(const FilterRequest *request) {
    return (request->flags & FLT_REQ_IMAGE_MODE) && !(request->flags & FLT_REQ_PLACE_PICTURE);
}

uint32_t Open(FilterRequest *request) {
    Drawing d;
    if (!ReadForm(request, &d)) return fltlib::Fail(request, IDS_FLTLIB_DAMAGED);
    request->fileFlags = FLT_FILE_NO_RASTER_DIALOG;
    request->pageCount = 1;
    // NewPalette overwrites the request's palette field, so a block from an earlier open has to be
    // freed first.
    fltlib::FreePalette(request);
    if (PictureImport(request)) {
        Preview p;
        if (!ReadPreview(request, d.preview, &p)) return fltlib::Fail(request, IDS_FLTLIB_NO_PICTURE);
        if (p.depth <= 8) {
            uint8_t *palette = fltlib::NewPalette(request, p.colours);
            if (!palette) return fltlib::Fail(request, FLT_ERR_NO_MEMORY);
            const uint8_t *table = fltlib::Input(request).data() + p.coloursAt;
            // File entries are four bytes, palette entries three in the same blue, green, red
            // order: entry 2 goes from offset 8 to offset 6.
            for (uint32_t i = 0; i < p.colours; ++i) std::memcpy(palette + 3 * i, table + 4 * i, 3);
        }
        request->width = static_cast<uint32_t>(p.width);
        request->height = static_cast<uint32_t>(p.height);
        request->depth = request->outputDepth = p.depth;
        request->xResolution = request->yResolution = fltlib::ResolutionFromDpi(72);
    } else {
        // One inch square, 100 x 100 pixels, for a file with no rectangle or a version whose
        // layout ReadRect does not know.
        int32_t rect[4] = {0, kUnitsPerInch, kUnitsPerInch, 0};
        ReadRect(request, d, rect);
        // Differences are taken in 64 bits, since two 32-bit sides can lie further apart than
        // int32_t holds.
        const int64_t w = rect[2] > rect[0] ? int64_t(rect[2]) - rect[0] : int64_t(rect[0]) - rect[2];
        const int64_t h = rect[1] > rect[3] ? int64_t(rect[1]) - rect[3] : int64_t(rect[3]) - rect[1];
        // Rounds up so that a partial pixel still counts: 254000 units give 100 pixels, 254001
        // give 101.
        request->width = static_cast<uint32_t>((w * kDpi + kUnitsPerInch - 1) / kUnitsPerInch);
        request->height = static_cast<uint32_t>((h * kDpi + kUnitsPerInch - 1) / kUnitsPerInch);
        request->depth = request->outputDepth = 24;
        request->xResolution = request->yResolution = fltlib::ResolutionFromDpi(kDpi);
    }
    // Static because the request keeps its address after this call returns.
    static const char kDetail[] = "Drawing";
    request->formatDetailText = fltlib::Address(kDetail);
    return 1;
}

// Parses the input afresh; nothing from Open is kept except what it left in the request.
uint32_t Import(FilterRequest *request) {
    Drawing d;
    if (!ReadForm(request, &d)) return fltlib::Fail(request, IDS_FLTLIB_DAMAGED);
    if (!PictureImport(request)) {
        std::vector<Shape> shapes;
        // Keeps an allocation failure in the vectors from leaving the library as an exception; it
        // becomes an error number.
        try {
            if (d.shapes.found && !ReadShapes(request, d.shapes, &shapes))
                return fltlib::Fail(request, IDS_FLTLIB_DAMAGED);
        } catch (...) {
            return fltlib::Fail(request, FLT_ERR_NO_MEMORY);
        }
        return DrawShapes(request, shapes);
    }
    Preview p;
    if (!ReadPreview(request, d.preview, &p)) return fltlib::Fail(request, IDS_FLTLIB_NO_PICTURE);
    // The picture must still be the one Open described, since the size and depth in the request
    // are what the rows are checked against.
    if (request->width != static_cast<uint32_t>(p.width) || request->height != static_cast<uint32_t>(p.height) ||
        request->depth != p.depth)
        return fltlib::Fail(request, FLT_ERR_BAD_REQUEST);
    // This call carries no rows. An answer of 0 ends the import before any pixel is sent, and an
    // error number already in the request is kept.
    if (!fltlib::Rows(request, request, 0, 0, 0, 0, 0, 0)) {
        if (!request->errorNumber) request->errorNumber = FLT_ERR_NO_MEMORY;
        return 0;
    }
    const uint8_t *pixels = fltlib::Input(request).data() + p.pixelsAt;
    int32_t previewWidth = 0, previewHeight = 0;
    if (fltlib::PreviewSize(request, &previewWidth, &previewHeight)) {
        // ScaledRows counts from the top, so a bottom-up bitmap is read backwards: of 10 rows, row
        // 0 is the stored row 9.
        auto stored = [&](int32_t row) { return pixels + size_t(p.stride) * (p.topDown ? row : p.height - 1 - row); };
        return fltlib::ScaledRows(request, stored, p.width, p.height, p.depth, previewWidth, previewHeight);
    }
    // A top-down bitmap needs no flipped copy: the negative width makes row numbers fall, so of 10
    // rows the first stored goes out as 9 and the last as 0.
    const int32_t depth = static_cast<int32_t>(p.depth);
    /* The host's row 0 is the bottom row: a bottom-up bitmap goes as it lies. */
    return p.topDown ? fltlib::Rows(request, pixels, p.stride, -p.width, p.height, depth, p.height - 1, 100)
                     : fltlib::Rows(request, pixels, p.stride, p.width, p.height, depth, 0, 100);
}

}  // namespace

// The null export step makes RasterEntry refuse an export request; its close and free-info codes
// release the palette Open allocated.
extern "C" __declspec(dllexport) uint32_t WINAPI FilterEntry(uint32_t code, FilterRequest *request) {
    return fltlib::RasterEntry(code, request, Open, Import, nullptr);
}
