/* Feature drawing hooks: renditions of features (VREND), the feature draw context,
 * anchors and screen labels, tile sets (EXECUTE), and texts written along the
 * polylines the interpreter clips. Every count, offset and table taken from an
 * instruction is checked against the instruction's own data. */
#include "engine/zrhooks.h"

#include "engine/dlist/dldb.h"
#include "engine/dlist/dllabel.h"
#include "engine/dlist/dlrun.h"
#include "engine/zrstyle.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

const double kPlacementX = -0.5;
const double kPlacementY = 0.25;

struct Anchor {
    int16_t x, y;
    uint32_t colour; /* upper 16 bits the alignment, lower 16 bits the colour */
};

/* The anchor table of the last ANCHORS. */
struct AnchorTable {
    // The origin in force when ANCHORS ran; ASET adds an anchor's x and y to it.
    int16_t originX, originY;
    int32_t highlight;
    // Above 0 only when anchors points to that many filled entries, which ASET relies on for its
    // range check.
    int32_t count;
    Anchor *anchors;
} g_anchors = {0, 0, 0, 0, nullptr};

DlScreenLabel *g_label = nullptr;

// One zero header, the CALL_SCALED header, its 8 longwords of target and a RET, 11 in all. It is
// shared: each _ZrScaledCall overwrites the call that came before.
uint32_t g_scaledCall[11];

int16_t Get16(const uint8_t *p) {
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Undoes the cast in _ZrMapCallback, so map records must lie at addresses that a signed 32-bit
// value can carry.
ZrMapRecord *MapOf(int32_t user) { return reinterpret_cast<ZrMapRecord *>(static_cast<intptr_t>(user)); }

void DefaultPlacement(DlState *s) {
    s->glyphOffsetX = kPlacementX;
    s->glyphOffsetY = kPlacementY;
}

// Matches the state's database against the binding itself or its overlay. Null is a normal result:
// VREND then uses the highlight colour, and EXECUTE a display factor of 1.
ZrMapOverlay *BindingOf(ZrMapRecord *map, const DlState *s) {
    if (!map || !s->db) return nullptr;
    for (ZrMapOverlay *b = map->overlays; b; b = b->next)
        if (b->db == s->db || (b->overlay && b->overlay->db == s->db)) return b;
    return nullptr;
}

int32_t Highlight(const ZrMapRecord *map) { return map && map->client ? map->client->highlight : 0; }

/* ---- VREND ----------------------------------------------------------------------- */

void Vrend(DlState *s, ZrMapRecord *map, const uint32_t *ip) {
    // The top 4 bits of the reference are the feature type. The looked-up word holds foreground,
    // background and style in its low three bytes: 0x0003FF05 is foreground 5, no background (255
    // becomes -1) and style 3. Bit 31 marks a word that dl_apply_rendition resolves instead.
    if (dl_count_of(ip) < 1) return;
    const uint32_t reference = static_cast<uint32_t>(dl_datum(ip, 0));
    ZrMapOverlay *binding = BindingOf(map, s);
    const uint32_t rendition = binding ? _ZrCTableLookup(binding, static_cast<int32_t>(reference))
                                       : static_cast<uint32_t>(Highlight(map));
    DefaultPlacement(s);
    dl_reset_rendition(map, 1);
    const int32_t type = static_cast<int32_t>(reference >> 28);
    if (rendition & 0x80000000u) {
        if (type >= ZR_FEATURE_LINE && type <= ZR_FEATURE_AREA) dl_apply_rendition(map, s, rendition, type);
        return;
    }
    const int32_t fg = rendition & 0xFF;
    const int32_t bgByte = (rendition >> 8) & 0xFF;
    const int32_t bg = bgByte == 0xFF ? -1 : bgByte;
    const int32_t style = (rendition >> 16) & 0xFF;
    switch (type) {
        case ZR_FEATURE_LINE:
            s->lineStyle = static_cast<int16_t>(style);
            s->lineFg = fg;
            s->lineBg = bg;
            break;
        case ZR_FEATURE_TEXT:
            s->textAlign = static_cast<int16_t>(style);
            s->textFg = fg;
            break;
        case ZR_FEATURE_AREA:
            s->fillStyle = _ZrFillStyle(s, style);
            s->fillFg = fg;
            s->fillBg = bg;
            break;
        default:
            break;
    }
}

/* ---- Anchors and labels ------------------------------------------------------------ */

void Anchors(DlState *s, ZrMapRecord *map, const uint32_t *ip) {
    // The old table goes first and its count with it, so each early return below leaves a table in
    // which ASET finds no anchor.
    _ZrFree(g_anchors.anchors);
    g_anchors.anchors = nullptr;
    g_anchors.count = 0;
    const int32_t count = dl_count_of(ip);
    if (count == 0) {
        g_label = nullptr;
        s->textAlign = 0;
        s->textFg = Highlight(map);
        s->textBg = -1;
        return;
    }
    /* The header length comes from the file: it must lie within the data. */
    const int32_t header = static_cast<uint16_t>(dl_half(ip, 0));
    if (header < 1 || header > count) {
        _ZrDebugf("*_ZrUserInstructionHook(ANCHORS): header of %ld longwords in %ld",
                  static_cast<long>(header), static_cast<long>(count));
        return;
    }
    // An anchor takes two longwords and an odd one at the end is ignored: 9 longwords with a
    // header of 4 hold 2 anchors.
    const int32_t n = (count - header) / 2;
    g_anchors.originX = static_cast<int16_t>(s->originX);
    g_anchors.originY = s->originY;
    g_anchors.highlight = Highlight(map);
    if (n > 0) {
        g_anchors.anchors = static_cast<Anchor *>(_ZrAllocate(sizeof(Anchor) * n));
        if (!g_anchors.anchors) return;
        for (int32_t i = 0; i < n; ++i) {
            // This counts longwords while dl_half counts halfwords, hence the doubling: with a
            // header of 4, the entry at i = 1 has x and y in halfwords 12 and 13 and its colour in
            // longword 7.
            const int32_t at = header + 2 * i;
            g_anchors.anchors[i].x = dl_half(ip, 2 * at);
            g_anchors.anchors[i].y = dl_half(ip, 2 * at + 1);
            g_anchors.anchors[i].colour = static_cast<uint32_t>(dl_datum(ip, at + 1));
        }
        g_anchors.count = n;
    }

    DlScreenLabel *label = g_label;
    if (!label) return;
    // A 1 in the second halfword announces a box in halfwords 4 to 7. Those are longwords 2 and 3,
    // so the header must have at least 4.
    if (dl_half(ip, 1) == 1 && header >= 4) {
        for (int i = 0; i < 4; ++i) label->box[i] = dl_half(ip, 4 + i);
    }
    // A label with the same number of lines keeps its array and loses just the texts; otherwise
    // the array is replaced. If that allocation fails, lineCount is 0 and the loop below does
    // nothing.
    if (label->lineCount != g_anchors.count) {
        dl_free_label_lines(label);
        if (g_anchors.count > 0) {
            label->lines = static_cast<DlLabelLine *>(_ZrAllocate(sizeof(DlLabelLine) * g_anchors.count));
            label->lineCount = label->lines ? g_anchors.count : 0;
        }
    } else {
        for (int32_t i = 0; i < label->lineCount; ++i) {
            _ZrFree(label->lines[i].text);
            label->lines[i].text = nullptr;
        }
    }
    for (int32_t i = 0; i < label->lineCount; ++i) {
        DlLabelLine &line = label->lines[i];
        line.x = g_anchors.anchors[i].x;
        line.y = g_anchors.anchors[i].y;
        line.colour = g_anchors.anchors[i].colour;
        line.symbol = -1;
        line.text = nullptr;
    }
    label->x = static_cast<int16_t>(s->originX);
    label->y = s->originY;
    if (label->x != label->lastX || label->y != label->lastY) label->flags |= DL_LABEL_VISIBLE;
}

// The anchor number counts from 1; 0, a number past the table or an instruction without data
// selects none. With a label in force the following text is stored in the label's line, otherwise
// the origin moves to the anchor for that text to be drawn there.
void Aset(DlState *s, const uint32_t *ip) {
    const int32_t count = dl_count_of(ip);
    const int32_t i = count >= 1 ? dl_datum(ip, 0) : 0;
    // The range is tested before the entry is read, and -32768 in either coordinate marks an
    // anchor that has no place.
    const bool set = i >= 1 && i <= g_anchors.count && g_anchors.anchors[i - 1].x != -32768 &&
                     g_anchors.anchors[i - 1].y != -32768;
    if (!set) {
        s->originX = 0xFFFF;
        s->originY = -1;
        s->textAlign = 0;
        s->textFg = s->textBg = -1;
        return;
    }
    const Anchor &a = g_anchors.anchors[i - 1];
    DlScreenLabel *label = g_label;
    if (label && label->lineCount > 0) {
        // A MOBILE after the last ANCHORS can have chosen a label with fewer lines than the anchor
        // table, so the index is checked again.
        if (i - 1 < label->lineCount) {
            DlLabelLine &line = label->lines[i - 1];
            line.colour = a.colour;
            // Looks past this instruction's header and data at the next one, so a list must not
            // end with an ASET: at least a RET has to follow.
            const uint32_t *next = ip + count + 1;
            if (dl_class_of(next) == DL_TEXT && dl_count_of(next) >= 2) {
                // Halfwords 0 to 2 precede the characters, and bit 0 of halfword 2 tells that the
                // last halfword is padding. With 4 longwords and the bit set, 8 - 1 - 3 leaves 4
                // characters.
                const int32_t n = 2 * dl_count_of(next) - (dl_half(next, 2) & 1) - 3;
                if (dl_code_of(next) == 1) {
                    if (n >= 1) line.symbol = static_cast<uint16_t>(dl_half(next, 3));
                } else if (n >= 0) {
                    _ZrFree(line.text);
                    // The byte after the characters is not written here: the terminator relies on
                    // _ZrAllocate returning zeroed memory.
                    line.text = static_cast<char *>(_ZrAllocate(static_cast<size_t>(n) + 1));
                    if (line.text)
                        for (int32_t c = 0; c < n; ++c)
                            line.text[c] = static_cast<char>(dl_half(next, 3 + c));
                }
            }
            if (count >= 2 && dl_datum(ip, 1) != -12345) line.x = static_cast<int16_t>(dl_datum(ip, 1));
        }
        s->textAlign = 0;
        s->textFg = s->textBg = -1;
        return;
    }
    s->originX = static_cast<uint16_t>(g_anchors.originX + a.x);
    s->originY = static_cast<int16_t>(g_anchors.originY + a.y);
    // The lower half is read as signed, so 0xFFFF means no colour and the alignment is dropped
    // too. For 0x00020007 the text gets alignment 2 and colour 7.
    const int16_t colour = static_cast<int16_t>(a.colour & 0xFFFF);
    if (colour < 0) {
        s->textAlign = 0;
        s->textFg = -1;
    } else {
        s->textAlign = static_cast<int16_t>(a.colour >> 16);
        s->textFg = colour;
    }
    s->textBg = -1;
}

// Finds the label by key or appends a new one, and makes it the one that ANCHORS and ASET fill.
// Labels are made in draw mode only, so a pick neither creates nor changes one.
void Mobile(DlState *s, ZrMapRecord *map, const uint32_t *ip) {
    if (s->mode != DL_MODE_DRAW || !map || dl_count_of(ip) < 2) return;
    const int32_t content = dl_datum(ip, 0), key = dl_datum(ip, 1);
    DlScreenLabel *label = map->labels, *last = nullptr;
    for (; label; label = label->next) {
        if (label->key == key) break;
        last = label;
    }
    if (!label) {
        label = static_cast<DlScreenLabel *>(_ZrAllocate(sizeof(DlScreenLabel)));
        if (!label) {
            g_label = nullptr;
            return;
        }
        label->content = content;
        label->key = key;
        label->flags = DL_LABEL_VISIBLE;
        label->lastX = label->lastY = -1;
        label->x = label->y = -1;
        label->box[0] = label->box[1] = -15;
        label->box[2] = label->box[3] = 15;
        std::memcpy(label->fonts, s->fonts, sizeof label->fonts);
        label->prev = last;
        if (last)
            last->next = label;
        else
            map->labels = label;
    } else if (label->content != content) {
        label->content = content;
        label->flags = DL_LABEL_VISIBLE;
    }
    g_label = label;
    label->x = label->y = -1;
}

/* ---- Tile sets ----------------------------------------------------------------------- */

/* Runs a display list in memory on a copy of the state, as a CALL would: the
 * caller's state is untouched when it returns. */
void RunCalled(DlState *s, const uint32_t *entry, void *block) {
    // Takes over block on each path: it is freed here, on failure below, or at the end as the
    // run's levelBuffer. The depth limit stops tile sets that call one another without end.
    if (s->depth >= DL_MAX_DEPTH) {
        _ZrFree(block);
        return;
    }
    DlState *run = static_cast<DlState *>(_ZrAllocate(sizeof(DlState)));
    if (!run) {
        _ZrFree(block);
        return;
    }
    std::memcpy(run, s, sizeof *run);
    run->depth = s->depth + 1;
    // The copied chain of saved levels belongs to the caller's state: left in place, the loop
    // below would unwind and free it.
    run->saved = nullptr;
    run->structure = 0;
    run->offset = 0;
    run->base = nullptr;
    run->levelBuffer = block;
    run->hit = 0;
    run->ip = entry + 1; /* past the zero header */
    dl_display(run);
    /* A hit returns without unwinding: the levels below are dropped here. */
    while (run->saved) {
        DlState *saved = run->saved;
        // The current level is released before the copy overwrites its pointers. When the loop
        // ends, run is the first level again and levelBuffer the block passed in.
        dl_release_current(run);
        _ZrFree(run->levelBuffer);
        std::memcpy(run, saved, sizeof *run);
        _ZrFree(saved);
    }
    dl_release_current(run);
    if (run->hit && s->mode == DL_MODE_HIT) s->hit = 1;
    _ZrFree(run->levelBuffer);
    _ZrFree(run);
}

void PutInstructionHeader(uint32_t *p, int cls, int code, int count) {
    *p = dl_make_header(cls, code, count);
}

// A cell is 12 longwords: a window header with 2 longwords of x, y, width and height, then a
// CALL_SCALED header with 8 of target. The structure number is therefore longword 4.
struct Cell {
    uint32_t *at; /* window instruction of the cell */
    int16_t Get(int i) const { return Get16(reinterpret_cast<const uint8_t *>(at + 1) + 2 * i); }
    void Set(int i, int16_t v) { std::memcpy(reinterpret_cast<uint8_t *>(at + 1) + 2 * i, &v, 2); }
    bool Branch() const { return dl_code_of(at) == DL_BRANCH && dl_class_of(at) == DL_CONTROL; }
    int32_t Structure() const { return static_cast<int32_t>(at[4]); }
    // Jumps over the whole cell. It overwrites x and y, so a merge must read them before this
    // call.
    void MakeBranch() {
        PutInstructionHeader(at, DL_CONTROL, DL_BRANCH, 1);
        at[1] = 12;
    }
};

void ExecuteTileSet(DlState *s, ZrMapRecord *map, const uint32_t *ip) {
    ZrTileSet set;
    if (!map || !_ZrReadTileSet(reinterpret_cast<const uint8_t *>(ip + 1), 4 * dl_count_of(ip), &set)) return;
    ZrMapOverlay *binding = BindingOf(map, s);
    const double scale = map->scale, f = binding ? binding->displayFactor : 1.0;
    const double fx = map->focusX, fy = map->focusY;
    const double *m = map->matrix;

    // Each level multiplies the density by factor until it exceeds target: with factor 2, target 8
    // and 5 levels it goes 1, 2, 4, 8, 16 and stops at level 4. With 3 levels it stops at density
    // 8, and the tile tables take over.
    double density = 1.0;
    const double target = 2.0 * scale / set.factor * f;
    int32_t level = 0;
    while (level < set.levels && target >= density) {
        density *= set.factor;
        ++level;
    }
    const int32_t code = level < set.levels ? static_cast<uint16_t>(Get16(set.codes + 2 * level))
                                            : static_cast<uint16_t>(Get16(set.table[0]));
    const uint32_t *entry = _ZrScaledCall(code, 0, 1.0 / density, set.xOrigin, set.yOrigin);
    ZrScaledTarget call;
    std::memcpy(&call, entry + 1, sizeof call);

    uint32_t *block = nullptr;
    if (level == set.levels) {
        // Refines the call for the tile under the focus. It is written back into g_scaledCall,
        // which is what runs when no grid of cells is built.
        const int32_t looked = _ZrTileAt(density, target, fx, fy, &set, &call);
        std::memcpy(g_scaledCall + 2, &call, sizeof call);
        double w = 0.0, h = 0.0;
        _ZrClientUsableSize(map->client, &w, &h);
        const double side = (w > h ? w : h) * f;
        if (looked > 0 && side > 1.0 && map->client) {
            int16_t cw = 0, ch = 0;
            ZrMapToDevice(map->client->instance, 1.0 / f, 1.0 / f, &cw, &ch);
            const int32_t W = (s->winXMax - s->winXMin) / 2, H = (s->winYMax - s->winYMin) / 2;
            if (cw > 0 && ch > 0 && W > 0 && H > 0) {
                // Rounds up: a width of 1000 with cells of 300 needs 999 / 300 + 1 = 4 columns.
                const int32_t C = (W - 1) / cw + 1, R = (H - 1) / ch + 1;
                const double det = m[0] * m[3] - m[1] * m[2];
                /* 12 longwords a cell, the zero header and the RET. */
                if (det == 0.0 || int64_t(C) * R > 100000) return;
                block = static_cast<uint32_t *>(_ZrAllocate(48u * C * R + 8));
                if (!block) return;
                // Half the surplus is cut off the first column and row, the rest off the last: 4
                // cells of 300 over 1000 become 200, 300, 300 and 200.
                const int32_t dx0 = (cw * C - W) >> 1, dy0 = (ch * R - H) >> 1;
                PutInstructionHeader(block, DL_CONTROL, DL_STOP, 0);
                uint32_t *p = block + 1;
                int32_t y = s->winYMin / 2, leftH = H;
                for (int32_t r = 0; r < R; ++r) {
                    int32_t height = r == 0 ? ch - dy0 : ch;
                    if (height > leftH) height = leftH;
                    int32_t x = s->winXMin / 2, leftW = W;
                    for (int32_t c = 0; c < C; ++c) {
                        int32_t width = c == 0 ? cw - dx0 : cw;
                        if (width > leftW) width = leftW;
                        PutInstructionHeader(p, DL_WINDOW, 0, 2);
                        Cell cell{p};
                        cell.Set(0, static_cast<int16_t>(x));
                        cell.Set(1, static_cast<int16_t>(y));
                        cell.Set(2, static_cast<int16_t>(width));
                        cell.Set(3, static_cast<int16_t>(height));
                        PutInstructionHeader(p + 3, DL_CONTROL, DL_CALL_SCALED, 8);
                        const int32_t px = x + static_cast<uint16_t>(width) / 2;
                        const int32_t py = y + static_cast<uint16_t>(height) / 2;
                        double mx = 0.0, my = 0.0;
                        ZrDeviceToMap(map->client->instance, static_cast<int16_t>(px),
                                      static_cast<int16_t>(py), &mx, &my);
                        // Takes the cell's centre back to tile coordinates: the client's origin
                        // and the matrix's shift come off first, with y turned over, then the 2 by
                        // 2 part is inverted through det.
                        const double u = mx - map->client->originX - m[4];
                        const double v = map->client->originY - my - m[5];
                        const double X = (m[3] * u - m[1] * v) / det, Y = (m[0] * v - m[2] * u) / det;
                        ZrScaledTarget tile = call;
                        tile.structure = 0; /* no tile found: the cell draws nothing */
                        _ZrTileAt(density, target, X, Y, &set, &tile);
                        std::memcpy(p + 4, &tile, sizeof tile);
                        p += 12;
                        x += width;
                        leftW -= width;
                    }
                    y += height;
                    leftH -= height;
                }
                PutInstructionHeader(p, DL_CONTROL, DL_RET, 0);
                /* Merge down the columns, then along the rows. */
                for (int32_t c = 0; c < C; ++c) {
                    Cell first{block + 1 + 12 * c};
                    for (int32_t r = 1; r < R; ++r) {
                        Cell cell{block + 1 + 12 * (r * C + c)};
                        // Cells of a column share x and width, so the structure alone decides.
                        // Tops 0 and 100 with heights of 100 give 100 - 0 + 100 = 200, and the
                        // cell taken in becomes a branch.
                        if (cell.Structure() == first.Structure()) {
                            first.Set(3, static_cast<int16_t>(cell.Get(1) - first.Get(1) + cell.Get(3)));
                            cell.MakeBranch();
                        } else {
                            first = cell;
                        }
                    }
                }
                for (int32_t r = 0; r < R; ++r) {
                    Cell first{nullptr};
                    for (int32_t c = 0; c < C; ++c) {
                        Cell cell{block + 1 + 12 * (r * C + c)};
                        if (cell.Branch()) continue;
                        // After the column pass the cells of a row can differ in height, so top
                        // and height must match as well for the union to be a rectangle.
                        if (first.at && cell.Structure() == first.Structure() &&
                            cell.Get(1) == first.Get(1) && cell.Get(3) == first.Get(3)) {
                            first.Set(2, static_cast<int16_t>(cell.Get(0) - first.Get(0) + cell.Get(2)));
                            cell.MakeBranch();
                        } else {
                            first = cell;
                        }
                    }
                }
            }
        }
    }
    std::memcpy(&call, g_scaledCall + 2, sizeof call);
    // The focus tile decides for the grid as well: if it has no structure or the scale product is
    // too large, the block is freed undrawn.
    if (call.structure != 0 && scale * call.scale <= 8.25) {
        ++map->runtimeDrawn;
        if (block)
            RunCalled(s, block, block);
        else
            RunCalled(s, g_scaledCall, nullptr);
    } else {
        _ZrFree(block);
    }
}

/* ---- Text along lines ----------------------------------------------------------------- */

uint32_t WindowOutcode(const DlState *s, int32_t x, int32_t y) {
    // One bit for each side of the window. When two end points share a bit, the segment lies
    // wholly beyond that side. Coordinates are doubled to match the window limits, which are kept
    // at twice the device unit.
    uint32_t code = 0;
    if (2 * x < s->winXMin) code |= 1;
    if (2 * x > s->winXMax) code |= 2;
    if (2 * y < s->winYMin) code |= 4;
    if (2 * y > s->winYMax) code |= 8;
    return code;
}

/* Two Newton steps towards 10 x the length, from a power of two near it. The
 * divisions are unsigned 32-bit where the square fits, as it does for every
 * on-screen segment: the library call for a 64-bit division costs more than the rest
 * of the step. */
int32_t SegmentLength(int32_t dx, int32_t dy) {
    // For dx 3 and dy 4, v is 2500, m is 2 and the start 40; the steps give 51 and then (49 + 51)
    // / 20 = 5.
    const int64_t v = 100 * (int64_t(dx) * dx + int64_t(dy) * dy);
    int m = 0;
    if (v > 400) {
        /* 1 + the largest k up to 10 with v > 400 * 4^k, that is (v - 1) / 400 >= 4^k. */
        const uint64_t q = static_cast<uint64_t>(v - 1) / 400;
        // A v above 400 makes q at least 1, which __builtin_clzll needs. The cap holds the start
        // at 20480 at most, which stands for 2048 pixels; much longer segments measure high, 10000
        // as 14684.
        const int log4 = (63 - __builtin_clzll(q)) / 2;
        m = 1 + (log4 < 10 ? log4 : 10);
    }
    int64_t g = 10 * (int64_t(1) << m);
    auto Divide = [v](int64_t d) {
        return v <= UINT32_MAX && d <= UINT32_MAX ? int64_t(uint32_t(v) / uint32_t(d)) : v / d;
    };
    g = (Divide(g) + g) / 2;
    if (g == 0) g = 1;
    return static_cast<int32_t>((Divide(g) + g) / 20);
}

// Rounds to the nearest of 0, 0.5, 0.707, 0.866 and 1 in units of 32767, the sign put back at the
// end. The sine of 45 degrees gives about 23170 and so 0x5A82.
int16_t TableValue(double v) {
    static const int16_t kSteps[] = {0, 0x4000, 0x5A82, 0x6ED9, 0x7FFF};
    const double a = std::fabs(v) * 32767.0;
    int16_t best = 0;
    for (int16_t step : kSteps)
        if (std::fabs(step - a) < std::fabs(best - a)) best = step;
    return static_cast<int16_t>(v < 0 ? -best : best);
}

}  // namespace

// Angles count in steps of 3 degrees, 120 to a turn. The result is turned by half a circle: angle
// 0 gives cosine -32767. _ZrTextAlongLine passes each segment reversed, and the two cancel. Angles
// in the table snap to fixed steps; the others use the formula, whose minus signs are the same
// half turn.
void _ZrTextDirection(int32_t angle, int32_t *sine, int32_t *cosine) {
    static const int kTable[] = {0, 10, 15, 20, 30, 40, 45, 50, 60, 70, 75, 80, 90, 100, 105, 110, 120};
    const int32_t k = (angle + 60) % 120;
    const double pi = 3.14159265358979323846;
    for (int t : kTable) {
        if (t != k) continue;
        *sine = TableValue(std::sin(3.0 * k * pi / 180.0));
        *cosine = TableValue(std::cos(3.0 * k * pi / 180.0));
        return;
    }
    *sine = static_cast<int32_t>(-32767.0 * std::sin(3.0 * angle * pi / 180.0));
    *cosine = static_cast<int32_t>(-32767.0 * std::cos(3.0 * angle * pi / 180.0));
}

namespace {

/* The size and direction the characters' state was last given: the characters of one
 * segment share them, and setting them again costs more than drawing a stroke. */
struct CharacterSetup {
    bool valid = false;
    int32_t size = 0;
    int64_t px = 0, py = 0;
};

/* One character through a small display list on a copy of the client's state. */
void DrawCharacter(DlState *base, CharacterSetup *setup, int32_t x, int32_t y, int32_t dx, int32_t dy,
                   int32_t sine, int32_t cosine, int32_t size, uint8_t c) {
    int64_t px = int64_t(dx) * cosine - int64_t(dy) * sine;
    int64_t py = int64_t(dx) * sine + int64_t(dy) * cosine;
    if (px == 0 && py == 0) return;
    while (px > 0x4000 || px < -0x4000 || py > 0x4000 || py < -0x4000) px /= 2, py /= 2;
    // Halving and doubling bring the larger component between 0x4000 and 0x7FFF, to fit a packed
    // halfword while keeping the direction: 3276700 is halved to 12799 and doubled once to 25598.
    while (px != 0 || py != 0) {
        if (!(px < 0x4000 && px > -0x4000 && py < 0x4000 && py > -0x4000)) break;
        px *= 2, py *= 2;
    }
    uint32_t list[8];
    list[0] = dl_make_header(DL_TEXT_ATTR, DL_TEXT_SIZE, 1);
    list[1] = static_cast<uint32_t>(size);
    list[2] = dl_make_header(DL_TEXT_ATTR, DL_TEXT_SCREEN_PATH, 1);
    list[3] = (static_cast<uint32_t>(px) & 0xFFFF) | (static_cast<uint32_t>(py) << 16);
    /* A device-unit text instruction puts the character on its point whatever the
     * client's matrix. */
    list[4] = dl_make_header(DL_PDC_TEXT, 0, 2);
    list[5] = (static_cast<uint32_t>(x) & 0xFFFF) | (static_cast<uint32_t>(y) << 16);
    list[6] = static_cast<uint32_t>(c) << 16; /* flags 0: one character */
    list[7] = dl_make_header(DL_CONTROL, DL_RET, 0);
    /* Drawing a character leaves the state's text size and matrix as they were. */
    const bool same = setup->valid && setup->size == size && setup->px == px && setup->py == py;
    *setup = {true, size, px, py};
    // With the same size and direction the list is entered at the text instruction, past the two
    // attribute instructions.
    base->ip = same ? list + 4 : list;
    base->hit = 0;
    dl_display(base);
}

}  // namespace

// The step between characters is ics and the gap between texts iss. A positive repeat is the
// number of texts wanted, -1 fills the line with evenly spread ones, and -2 runs on to the end,
// even with part of a text. Mode 1 first trims the ends that lie outside the window.
void _ZrTextAlongLine(DlState *state, ZrMapRecord *map, int32_t count, const int16_t *points, int32_t mode,
                      int32_t repeat, int32_t ics, int32_t iss, int32_t angle, int32_t fg, int32_t bg,
                      int32_t offset, int32_t size, const char *text) {
    if (!state || !points || !text || ics <= 0) return;
    const int32_t chars = static_cast<int32_t>(std::strlen(text));
    if (chars == 0) return;
    const int32_t S = chars * ics;
    const int32_t h = repeat == -2 ? ics / 2 : repeat == -1 ? ics : 2 * ics;

    int32_t first = 0, last = count - 1;
    if (mode == 1) {
        while (first + 1 < last && (WindowOutcode(state, points[2 * first], points[2 * first + 1]) &
                                    WindowOutcode(state, points[2 * first + 2], points[2 * first + 3])))
            ++first;
        while (last - 1 > first && (WindowOutcode(state, points[2 * last], points[2 * last + 1]) &
                                    WindowOutcode(state, points[2 * last - 2], points[2 * last - 1])))
            --last;
    }
    const int32_t n = last - first + 1;
    if (n < 2) return;
    const int16_t *p = points + 2 * first;

    /* Most lines are too short for their text. Up to 4096 pixels a segment measures
     * at most m + m / 8 for m = |dx| + |dy|: when even that total leaves no room,
     * neither pass below would place a character. */
    if (repeat != -2) {
        int64_t bound = 0;
        bool bounded = true;
        for (int32_t i = 0; i + 1 < n && bounded; ++i) {
            const int32_t m = std::abs(p[2 * i] - p[2 * i + 2]) + std::abs(p[2 * i + 1] - p[2 * i + 3]);
            bounded = m <= 4096;
            bound += m + m / 8 + 1;
        }
        if (bounded && bound - h < S) return;
    }

    /* Nothing below is set up until the first character is placed, and short lines
     * measure on the stack. */
    int32_t local[256];
    int32_t *lengths = n <= 256 ? local : static_cast<int32_t *>(_ZrAllocate(sizeof(int32_t) * n));
    if (!lengths) return;
    int32_t total = 0, longCount = 0;
    for (int32_t i = 0; i + 1 < n; ++i) {
        lengths[i] = SegmentLength(p[2 * i] - p[2 * i + 2], p[2 * i + 1] - p[2 * i + 3]);
        total += lengths[i];
        // Room for the text and two steps free at each end: 5 characters at 10 need 50 + 40 = 90.
        if (repeat > 0 && lengths[i] >= S + 4 * ics) ++longCount;
    }

    /* The state the characters are drawn with. */
    DlState chars_state;
    DlState *ds = nullptr;
    CharacterSetup setup;
    int32_t sine = 0, cosine = 0;
    auto Ready = [&]() {
        if (ds) return;
        ds = &chars_state;
        _ZrTextDirection(angle, &sine, &cosine);
        ZrClientRecord *client = map ? map->client : nullptr;
        dl_prepare_copy(ds, client ? &client->dstate : state);
        // Without a callback the characters' own strokes cannot come back into _ZrPolylineHook.
        ds->callback = nullptr;
        ds->handlers = &dl_handler_table;
        ds->mode = DL_MODE_DRAW;
        ds->flags = DL_FLAG_CLIP_ALL;
        ds->originX = 0;
        ds->originY = 0;
        ds->winXMin = state->winXMin;
        ds->winXMax = state->winXMax;
        ds->winYMin = state->winYMin;
        ds->winYMax = state->winYMax;
        ZrDeviceData *d = _ZrWindowDeviceData(ds->window);
        ds->textScale = 0.666 * (d ? d->width : 0);
        ds->textFg = fg;
        ds->textBg = bg;
        ds->textAlign = 0;
        ds->glyphOffsetX = -0.25;
        ds->glyphOffsetY = -0.1 * offset - 0.25;
        _md_set_transform(ds);
    };

    auto Place = [&](int32_t seg, int32_t at, uint8_t c) {
        Ready();
        const int32_t x0 = p[2 * seg], y0 = p[2 * seg + 1], x1 = p[2 * seg + 2], y1 = p[2 * seg + 3];
        const int32_t L = lengths[seg] > 0 ? lengths[seg] : 1;
        const int32_t x = x0 + static_cast<int32_t>(int64_t(x1 - x0) * at / L);
        const int32_t y = y0 + static_cast<int32_t>(int64_t(y1 - y0) * at / L);
        DrawCharacter(ds, &setup, x, y, x0 - x1, y0 - y1, sine, cosine, size, c);
    };

    const int32_t segments = n - 1;
    if (repeat > 0 && longCount >= repeat) {
        // E counts the long segments left and skip those to pass over before the next text. With 7
        // long segments and repeat 2, skip is 1, so the second takes a text; skip is then 5 / 1 /
        // 2 = 2, and the fifth takes the other.
        int32_t E = longCount, skip = (longCount / repeat) / 2;
        for (int32_t seg = 0; seg < segments && repeat > 0; ++seg) {
            if (lengths[seg] < S + 4 * ics) continue;
            if (repeat < E && skip-- != 0) {
                --E;
                continue;
            }
            int32_t at = (lengths[seg] - S) / 2;
            for (int32_t c = 0; c < chars; ++c, at += ics) Place(seg, at, static_cast<uint8_t>(text[c]));
            skip = repeat == 1 ? 0 : (E - 1) / (repeat - 1) / 2;
            --repeat;
            --E;
        }
    } else {
        int32_t R = total - h, gap = iss;
        if (repeat == -1) {
            // Widens the gap to use up the room: 230 left, S 50 and iss 20 give q = 3 and a gap of
            // (230 - 150) / 3 = 26.
            const int32_t q = S + iss > 0 ? R / (S + iss) : 0;
            if (q > 0) gap = (R - q * S) / q;
        }
        if (repeat == -2 || R >= S) {
            int32_t seg = 0, at = h;
            bool done = false;
            while (!done) {
                for (int32_t c = 0; c < chars; ++c) {
                    while (seg < segments && at > lengths[seg]) at -= lengths[seg++];
                    // The position is carried over the corners, each passed segment taken off it,
                    // so a text can bend round them. Here the line has run out.
                    if (seg >= segments) {
                        done = true;
                        break;
                    }
                    Place(seg, at, static_cast<uint8_t>(text[c]));
                    at += ics;
                }
                if (done) break;
                if (repeat > 0 && --repeat == 0) break;
                at += gap;
                R -= S + gap;
                if (repeat != -2 && R < S) break;
                if (gap + S <= 0) break; /* the walk would never move on */
            }
        }
    }
    // The transform was last set for the characters' copy, so the caller's own is put back; if no
    // character was placed, nothing was changed.
    if (ds) _md_set_transform(state);
    if (lengths != local) _ZrFree(lengths);
}

/* ---- Tiles ------------------------------------------------------------------------------ */

int _ZrReadTileSet(const uint8_t *data, int32_t bytes, ZrTileSet *set) {
    // The set's pointers lead into data, which must stay in place while the set is used. The fixed
    // part is 38 bytes, with two origins from 16 and three 16-bit numbers from 32; the level codes
    // and then the tables follow it.
    if (!data || !set || bytes < 38) return 0;
    std::memcpy(&set->xOrigin, data + 16, 8);
    std::memcpy(&set->yOrigin, data + 24, 8);
    set->factor = Get16(data + 32);
    set->levels = Get16(data + 34);
    set->tables = Get16(data + 36);
    // A factor of 2 or more keeps the density growing and makes each table after the first wider
    // than 1, as _ZrTileAt divides by size - 1.
    if (set->factor < 2 || set->levels < 0 || set->tables < 0 || set->tables >= 32) return 0;
    if (!std::isfinite(set->xOrigin) || !std::isfinite(set->yOrigin)) return 0;
    int64_t at = 38 + 2 * int64_t(set->levels);
    set->codes = data + 38;
    int64_t n = 1;
    for (int32_t j = 0; j <= set->tables; ++j) {
        // Factor 2 gives sides of 1, 3, 7, 15. Each table is checked against the data before its
        // pointer is stored.
        if (j > 0) n = set->factor * n + 1;
        if (at + 2 * n * n > bytes) return 0;
        set->table[j] = data + at;
        set->size[j] = static_cast<int32_t>(n);
        at += 2 * n * n;
    }
    return 1;
}

// Walks to ever finer tables, and the last one with a nonzero entry wins. The return value counts
// tables looked at, not tiles found, and structure is left alone if none is found: the caller
// presets it.
int32_t _ZrTileAt(double start, double target, double x, double y, const ZrTileSet *set,
                  ZrScaledTarget *result) {
    if (!set || !result) return 0;
    result->offset = 0;
    result->scale = set->factor / start;
    double density = start, m = 1.0;
    int32_t looked = 0;
    for (int32_t j = 1; j <= set->tables && target > density; ++j, density *= set->factor) {
        ++looked;
        m *= set->factor;
        const int32_t size = set->size[j];
        // Maps -(m - 1) to m - 1 onto 0 to size - 1, rounded, and holds points outside at the
        // edge. With factor 2, table 1 has m 2 and size 3: -1, 0 and 1 give 0, 1 and 2.
        auto Index = [&](double d) {
            if (d + (m - 1) < 0) return 0;
            if ((m - 1) - d < 0) return size - 1;
            return static_cast<int32_t>((d / (m - 1) + 1) * (size - 1) / 2 + 0.5);
        };
        const int32_t row = Index((set->yOrigin - y) * density);
        const int32_t column = Index((x - set->xOrigin) * density);
        if (row < 0 || row >= size || column < 0 || column >= size) continue;
        const int32_t entry =
            static_cast<uint16_t>(Get16(set->table[j] + 2 * (int64_t(row) * size + column)));
        if (entry == 0) continue;
        result->structure = entry;
        // Index undone: the tile's own place and not the point asked for. Column 2 of 3 with m 2
        // and density 4 lies 0.25 right of the origin.
        result->x = set->xOrigin + (2.0 * column / (size - 1) - 1) * (m - 1) / density;
        result->y = set->yOrigin - (2.0 * row / (size - 1) - 1) * (m - 1) / density;
        result->scale = 1.0 / density;
    }
    return looked;
}

// Writes into the static array and returns its second longword, past the zero header; the next
// call overwrites it. The target's fields run x, y, scale, unlike the arguments.
const uint32_t *_ZrScaledCall(int32_t structure, int32_t offset, double scale, double x, double y) {
    g_scaledCall[0] = dl_make_header(DL_CONTROL, DL_STOP, 0);
    g_scaledCall[1] = dl_make_header(DL_CONTROL, DL_CALL_SCALED, 8);
    const ZrScaledTarget t = {structure, offset, x, y, scale};
    std::memcpy(&g_scaledCall[2], &t, sizeof t);
    g_scaledCall[10] = dl_make_header(DL_CONTROL, DL_RET, 0);
    return &g_scaledCall[1];
}

DlScreenLabel *_ZrCurrentLabel(void) { return g_label; }

/* ---- Hooks ---------------------------------------------------------------------------------- */

void _ZrUserInstructionHook(DlState *state, int32_t user) {
    if (!state || !state->ip) return;
    ZrMapRecord *map = MapOf(user);
    const uint32_t *ip = state->ip;
    switch (dl_code_of(ip)) {
        // The structure goes into the upper 12 bits and the offset into the lower 20: structure 3
        // at offset 16 gives 0x300010. _ZrPolylineHook takes it apart to read the feature's name.
        case DL_UDA_FEATURE:
            /* Without a record it starts what belongs to no feature (a map's names):
             * a pick passes over it. */
            zr_current_feature =
                dl_count_of(ip) == 0
                    ? -1
                    : static_cast<int32_t>((static_cast<uint32_t>(state->structure) << 20) |
                                           (static_cast<uint32_t>(state->offset) & 0xFFFFFu));
            zr_current_feature_db = state->db;
            DefaultPlacement(state);
            dl_reset_rendition(map, 1);
            break;
        case DL_UDA_EXECUTE:
            ExecuteTileSet(state, map, ip);
            break;
        case DL_UDA_ANCHORS:
            Anchors(state, map, ip);
            break;
        case DL_UDA_ASET:
            Aset(state, ip);
            break;
        case DL_UDA_VREND:
            Vrend(state, map, ip);
            break;
        case DL_UDA_MOBILE:
            Mobile(state, map, ip);
            break;
        case DL_UDA_VEND:
            DefaultPlacement(state);
            state->modeFlags &= ~static_cast<uint32_t>(DL_MODEFLAG_OUTLINE);
            dl_reset_rendition(map, 1);
            break;
        default:
            break;
    }
}

void _ZrPolylineHook(DlState *state, int32_t user, int32_t count, const int16_t *points) {
    ZrMapRecord *map = MapOf(user);
    if (map && map->feature.layers)
        _md_draw_styled_polyline(state, count, points, map->feature.layers);
    else
        _md_draw_polyline(state, count, points);
    if (!map || !(map->feature.flags & (ZR_FEATURE_CHARS | ZR_FEATURE_NAMES)) || count < 2 || !points) return;
    const ZrClassStyle *list = map->feature.classStyles;
    if (!list) return;
    /* Only a class with characters or names along its lines needs the copy. */
    bool texts = false;
    for (const ZrClassStyle *e = list; e->cls != 0 && !texts; ++e)
        texts = e->cls == map->feature.styleClass && (e->type == 'C' || e->type == 'T');
    if (!texts) return;
    int16_t local[2 * 256];
    int16_t *copy = count <= 256 ? local : static_cast<int16_t *>(_ZrAllocate(sizeof(int16_t) * 2 * count));
    if (!copy) return;
    // The names may reverse the points, which must not reach the caller's array.
    std::memcpy(copy, points, sizeof(int16_t) * 2 * count);
    bool oriented = false;
    for (const ZrClassStyle *e = list; e->cls != 0; ++e) {
        if (e->cls != map->feature.styleClass) continue;
        if (e->type == 'C' && (map->feature.flags & ZR_FEATURE_CHARS)) {
            _ZrTextAlongLine(state, map, count, copy, 0, -2, e->chars.ics, e->chars.iss, e->chars.angle,
                             e->chars.fg, e->chars.bg, e->chars.offset, e->chars.size, e->chars.str);
        } else if (e->type == 'T' && (map->feature.flags & ZR_FEATURE_NAMES) && e->text.priority != 0) {
            DldbRecord *db = zr_current_feature_db ? zr_current_feature_db : state->db;
            /* Structures from 2048 on set the sign bit: only -1 means no feature. */
            if (!db || zr_current_feature == -1) continue;
            // Unsigned, so that the shift brings in no sign bits and structures from 2048 on come
            // out right.
            const uint32_t at = static_cast<uint32_t>(zr_current_feature);
            uint32_t data[64];
            const int32_t got =
                dldb_read_data(db, static_cast<int32_t>(at >> 20), at & 0xFFFFFu, 0, 63, data);
            if (got <= 0) continue;
            char name[64 * 4 + 1];
            std::memcpy(name, data, 4 * static_cast<size_t>(got));
            name[4 * got] = 0;
            if (!name[0]) continue;
            if (!oriented) {
                const int32_t l = count - 1;
                // A name should read from left to right: the points are reversed if the last lies
                // left of the first or, at the same x, has the smaller y.
                if (copy[2 * l] < copy[0] || (copy[2 * l] == copy[0] && copy[2 * l + 1] < copy[1])) {
                    for (int32_t i = 0, j = l; i < j; ++i, --j) {
                        std::swap(copy[2 * i], copy[2 * j]);
                        std::swap(copy[2 * i + 1], copy[2 * j + 1]);
                    }
                }
                oriented = true;
            }
            _ZrTextAlongLine(state, map, count, copy, 1, e->text.repeat, e->text.ics, e->text.iss, 0,
                             e->text.fg, e->text.bg, e->text.offset, e->text.size, name);
        }
    }
    if (copy != local) _ZrFree(copy);
}

void _ZrMapCallback(DlCallback *callback, ZrMapRecord *map) {
    if (!callback) return;
    // Narrows the pointer to 32 bits, undone by MapOf. The record is not copied and must outlive
    // the callback.
    callback->user = static_cast<int32_t>(reinterpret_cast<intptr_t>(map));
    callback->userInstruction = _ZrUserInstructionHook;
    callback->polyline = _ZrPolylineHook;
}
