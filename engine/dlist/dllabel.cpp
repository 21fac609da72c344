/* Screen labels, the button panel and the logo picture. Each draws through small
 * display lists built in memory and run by the interpreter. */
#include "engine/dlist/dllabel.h"

#include "engine/dlist/dldb.h"
#include "engine/dlist/dlrun.h"

#include <cstring>

namespace {

// Tests the boxes at the position each label was last drawn at, not its requested one, because it
// is the pixels already on screen that matter when one label is restored. Edges are inclusive, so
// a box ending at 10 and one starting at 10 do overlap.
bool Overlap(const DlScreenLabel *a, const DlScreenLabel *b) {
    const int32_t al = a->lastX + a->box[0], at = a->lastY + a->box[1], ar = a->lastX + a->box[2],
                  ab = a->lastY + a->box[3];
    const int32_t bl = b->lastX + b->box[0], bt = b->lastY + b->box[1], br = b->lastX + b->box[2],
                  bb = b->lastY + b->box[3];
    return ar >= bl && br >= al && ab >= bt && bb >= at;
}

// Saves the screen area under the label, then runs one small display list per line. Without a
// client nothing is saved, and the caller's state supplies the transform.
void DrawLabel(ZrMapRecord *map, DlState *state, DlScreenLabel *label) {
    ZrClientRecord *client = map->client;
    const ZrWindowEntry *w = client ? _ZrWindow(client->window) : nullptr;
    if (client) {
        int32_t x = label->x + label->box[0], y = label->y + label->box[1];
        int32_t width = label->box[2] - label->box[0], height = label->box[3] - label->box[1];
        const int32_t ww = w ? w->width : 0, wh = w ? w->height : 0;
        // Each clamp shortens the extent before moving the corner: x = -5 with width 40 becomes x
        // = 0, width 35. A missing window entry counts as size 0, so the saved area is then empty.
        if (x < 0) width += x, x = 0;
        if (y < 0) height += y, y = 0;
        if (x > ww) x = ww;
        if (y > wh) y = wh;
        if (x + width > ww) width = ww - x;
        if (y + height > wh) height = wh - y;
        if (width < 0) width = 0;
        if (height < 0) height = 0;
        // The save has to come before any line is drawn, otherwise a later restore would bring
        // back the label itself.
        label->saved = _md_save_image(client, x, y, width, height);
    }
    const DlState *cs = client ? &client->dstate : state;
    for (int32_t i = 0; i < label->lineCount; ++i) {
        const DlLabelLine &line = label->lines[i];
        int32_t font, length;
        if (line.text) {
            font = 2;
            length = static_cast<int32_t>(std::strlen(line.text));
        } else if (line.symbol != -1) {
            font = 1;
            length = 1;
        } else {
            continue;
        }
        // Three leading halves plus one per character, padded to an even number to fill whole
        // longwords. Length 4 gives 3 + 4 + 1 = 8 halves, 4 longwords, with h[2] = 1 marking the
        // pad; length 5 gives 8 halves without a pad.
        const int32_t halves = 3 + length + (length % 2 == 0 ? 1 : 0);
        const int32_t longs = halves / 2;
        // The two extra longwords hold the instruction header and the closing RET.
        auto *list = static_cast<uint32_t *>(_ZrAllocate(sizeof(uint32_t) * (longs + 2)));
        if (!list) continue;
        list[0] = dl_make_header(DL_PDC_TEXT, static_cast<uint8_t>(font), static_cast<uint16_t>(longs));
        auto *h = reinterpret_cast<uint16_t *>(list + 1);
        h[0] = 0;
        h[1] = 0;
        h[2] = length % 2 == 0 ? 1 : 0;
        // Going through uint8_t keeps characters from 0x80 up from being sign-extended into the
        // 16-bit half.
        for (int32_t c = 0; c < length; ++c)
            h[3 + c] = line.text ? static_cast<uint8_t>(line.text[c]) : static_cast<uint16_t>(line.symbol);
        list[longs + 1] = dl_make_header(DL_CONTROL, DL_RET, 0);

        DlState run;
        dl_prepare_copy(&run, state);
        // The transform and window limits come from cs, so with a client they follow its current
        // view even where the passed state differs.
        std::memcpy(run.matrix, cs->matrix, sizeof run.matrix);
        run.fixed = cs->fixed;
        run.winXMin = cs->winXMin;
        run.winXMax = cs->winXMax;
        run.winYMin = cs->winYMin;
        run.winYMax = cs->winYMax;
        std::memcpy(run.fonts, label->fonts, sizeof run.fonts);
        run.originX = static_cast<uint16_t>(label->x + line.x);
        run.originY = static_cast<int16_t>(label->y + line.y);
        const bool highlight = (label->flags & DL_LABEL_HIGHLIGHT) != 0;
        run.textFg =
            highlight ? (client ? client->highlight & 0xFF : 0) : static_cast<int32_t>(line.colour & 0xFF);
        run.textBg = -1;
        // The line's colour word packs two values: 0x00020007 gives foreground 7 from the low byte
        // and alignment 2 from bits 16 to 23. Highlighting replaces the foreground but not the
        // alignment.
        run.textAlign = static_cast<int16_t>((line.colour >> 16) & 0xFF);
        run.ip = list;
        dl_run(&run, highlight ? DL_MODE_RESOLVED : DL_MODE_DRAW, nullptr, nullptr, 0);
        _ZrFree(list);
    }
    // Overlap and the next dl_draw_labels call rely on this being where the pixels really are; -1
    // stands for not drawn.
    label->lastX = label->x;
    label->lastY = label->y;
}

// Allocated by the first dl_draw_buttons call and reused for every panel; each call rebuilds the
// list from its start.
uint32_t *g_buttonBuffer = nullptr;

}  // namespace

// Frees the lines but not the label, and leaves it empty so that a second call does nothing.
void dl_free_label_lines(DlScreenLabel *label) {
    if (!label) return;
    for (int32_t i = 0; i < label->lineCount && label->lines; ++i) _ZrFree(label->lines[i].text);
    _ZrFree(label->lines);
    label->lines = nullptr;
    label->lineCount = 0;
}

// Saved images are released without being restored, so label pixels stay on screen until something
// else paints over them.
void dl_free_labels(ZrMapRecord *map) {
    if (!map) return;
    DlScreenLabel *label = map->labels;
    while (label) {
        DlScreenLabel *next = label->next;
        if (label->saved) _md_free_image(map->client, label->saved);
        dl_free_label_lines(label);
        _ZrFree(label);
        label = next;
    }
    map->labels = nullptr;
}

// Works in strict order: mark what must be redrawn, restore old pixels, draw, clear the flags. A
// label with REDRAW but not VISIBLE is erased without being drawn again, unless an overlapping
// earlier label pulls it in.
void dl_draw_labels(ZrMapRecord *map, DlState *state) {
    if (!map || !state) return;
    DlScreenLabel *last = nullptr;
    for (DlScreenLabel *l = map->labels; l; l = l->next) {
        if ((l->flags & DL_LABEL_VISIBLE) && l->lastX != -1) l->flags |= DL_LABEL_REDRAW;
        last = l;
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (DlScreenLabel *l = map->labels; l; l = l->next) {
            if (!(l->flags & DL_LABEL_REDRAW) || (l->flags & DL_LABEL_PROPAGATED)) continue;
            // Only labels later in the list are pulled in, since they are drawn on top. If A
            // overlaps B and B overlaps C, redrawing A marks B, which in turn marks C. PROPAGATED
            // lets each label spread its mark once, which ends the loop.
            for (DlScreenLabel *o = l->next; o; o = o->next) {
                if (!Overlap(l, o)) continue;
                if ((o->flags & (DL_LABEL_VISIBLE | DL_LABEL_REDRAW)) != (DL_LABEL_VISIBLE | DL_LABEL_REDRAW))
                    changed = true;
                o->flags |= DL_LABEL_VISIBLE | DL_LABEL_REDRAW;
            }
            l->flags |= DL_LABEL_PROPAGATED;
            changed = true;
        }
    }
    // Restoring runs last to first because a later label's saved image may contain pixels of an
    // earlier one. Going forwards would put those stale pixels back.
    for (DlScreenLabel *l = last; l; l = l->prev) {
        if ((l->flags & DL_LABEL_REDRAW) && l->saved) {
            _md_restore_image(map->client, l->saved);
            _md_free_image(map->client, l->saved);
            l->saved = nullptr;
        }
    }
    for (DlScreenLabel *l = map->labels; l; l = l->next) {
        if ((l->flags & DL_LABEL_VISIBLE) && l->content && l->x != -1 && l->y != -1) {
            if (l->saved) {
                /* A label drawn again without being restored keeps one saved area. */
                _md_free_image(map->client, l->saved);
                l->saved = nullptr;
            }
            DrawLabel(map, state, l);
        } else if (!l->content || l->x == -1 || l->y == -1) {
            // Forgetting the position keeps the marking pass from treating this label as one
            // already on screen.
            l->lastX = l->lastY = -1;
        }
    }
    // Flags are requests for a single call, highlight included, so callers must set them again
    // before the next draw.
    for (DlScreenLabel *l = map->labels; l; l = l->next) l->flags = 0;
}

/* ---- Button panel ---------------------------------------------------------------------- */

DlButtonPanel *dl_layout_buttons(DlButtonPanel *panel) {
    if (!panel || !panel->client || panel->count <= 0) return nullptr;
    if (panel->count > DL_MAX_BUTTONS) {
        _ZrDebugf("*dl_layout_buttons: %d buttons, at most %d fit", panel->count, DL_MAX_BUTTONS);
        return nullptr;
    }
    const ZrWindowEntry *w = _ZrWindow(panel->client->window);
    if (!w) return nullptr;
    const int32_t width = w->width, height = w->height, n = panel->count;
    // Starts from as many columns as the width allows and derives the rows, rounding up. With room
    // for 8 columns, 10 buttons need 2 rows.
    int32_t a = width / DL_MIN_BUTTON_CELL;
    if (a <= 0) return nullptr;
    const int32_t c = (n + a - 1) / a;
    const int32_t cellHeight = height / c;
    if (cellHeight < DL_MIN_BUTTON_CELL) return nullptr;
    // Evens out the rows when the grid is at least as wide as it is high: 10 buttons in 2 rows use
    // 5 columns rather than 8, so the cells become wider.
    if (a >= c) a = (n + c - 1) / c;
    const int32_t cellWidth = width / a;
    panel->columns = static_cast<int16_t>(a);
    panel->cellWidth = static_cast<int16_t>(cellWidth);
    panel->cellHeight = static_cast<int16_t>(cellHeight);
    // This is the centre of the first cell, not its corner: width 400 with 5 columns of 80 gives
    // (400 - 320) / 2 = 40.
    panel->firstX = static_cast<int16_t>((width - (a - 1) * cellWidth) / 2);
    panel->firstY = static_cast<int16_t>((height - (c - 1) * cellHeight) / 2);
    return panel;
}

// With full set, clears the client and draws every button; otherwise draws just those whose symbol
// changed. The layout is recomputed each time, so it follows the current window size.
int dl_draw_buttons(DlButtonPanel *panel, int full) {
    if (!panel || !panel->client) return 0;
    if (!g_buttonBuffer) g_buttonBuffer = static_cast<uint32_t *>(_ZrAllocate(DL_BUTTON_BUFFER));
    if (!g_buttonBuffer) return 0;
    if (full) _ZrClearClient(panel->client);
    if (!dl_layout_buttons(panel)) return 0;
    uint32_t *p = g_buttonBuffer;
    /* The layout refuses more buttons than the buffer holds. */
    for (int32_t i = 0; i < panel->count; ++i) {
        // Each button takes 16 longwords, and the list needs one more for the RET; keep the buffer
        // size in step when adding instructions.
        DlButton &b = panel->buttons[i];
        if (!full && b.drawn == b.symbol) continue;
        // Buttons fill the grid row by row: with 5 columns, button 7 lands in column 2 of row 1.
        const int32_t cx = panel->firstX + panel->cellWidth * (i % panel->columns);
        const int32_t cy = panel->firstY + panel->cellHeight * (i / panel->columns);
        *p++ = dl_make_header(DL_FILL, DL_POLYGON, 4);
        *p++ = dl_pair(cx - 15, cy - 15);
        *p++ = dl_pair(cx + 16, cy - 15);
        *p++ = dl_pair(cx + 16, cy + 16);
        *p++ = dl_pair(cx - 15, cy + 16);
        *p++ = dl_make_header(DL_TEXT, 3, 2);
        *p++ = dl_pair(cx, cy);
        *p++ = dl_pair(0, b.symbol);
        *p++ = dl_make_header(DL_LINE_ATTR, DL_FG_COLOR, 1);
        *p++ = static_cast<uint32_t>(b.outline);
        *p++ = dl_make_header(DL_LINE, DL_POLY_LINE, 5);
        *p++ = dl_pair(cx - 15, cy - 15);
        *p++ = dl_pair(cx + 15, cy - 15);
        *p++ = dl_pair(cx + 15, cy + 15);
        *p++ = dl_pair(cx - 15, cy + 15);
        *p++ = dl_pair(cx - 15, cy - 15);
        b.drawn = b.symbol;
    }
    *p = dl_make_header(DL_CONTROL, DL_RET, 0);

    DlState run;
    dl_prepare_copy(&run, &panel->client->dstate);
    /* The list is in device units: stored v lands on device unit v. */
    run.fixed.a = 16384, run.fixed.b = 0, run.fixed.c = 0, run.fixed.d = 16384;
    run.fixed.e = 0, run.fixed.f = 0;
    // The shift must match the scale, as 16384 is 2 to the power 14: 100 * 16384 >> 14 is 100
    // again.
    run.fixed.shiftX = run.fixed.shiftY = 14;
    // The copied flag refers to the client's own transform, which has just been replaced.
    run.flags &= ~static_cast<uint32_t>(DL_FLAG_FIXED_FAILED);
    run.ip = g_buttonBuffer;
    run.fillFg = 2;
    // Slot 3 matches the code 3 given in the text instructions above.
    run.fonts[3] = panel->db;
    dl_run(&run, DL_MODE_DRAW, nullptr, nullptr, 0);
    _md_release_dc(&run);
    return 1;
}

void dl_refresh_buttons(ZrMapRecord *map) {
    if (map && map->buttons) dl_draw_buttons(map->buttons, 0);
}

int dl_free_button_panel(DlButtonPanel *panel) {
    if (!panel) return 0;
    ZrClientRecord *client = panel->client;
    // Unlinks the panel before it is freed, so that dl_refresh_buttons can't reach it through the
    // map.
    if (client && client->map && client->map->buttons == panel) client->map->buttons = nullptr;
    /* The shared buttons overlay stays open for every client. */
    if (panel->db && !(client && client->dstate.fonts[3] == panel->db)) dldb_close(panel->db);
    if (client && panel->ownsWindow) ZrDeleteWindow(client);
    _ZrFree(panel->buttons);
    _ZrFree(panel);
    return 1;
}

/* ---- Logo ------------------------------------------------------------------------------- */

namespace {

// One bit per pixel: 512 / 8 = 64 bytes a row.
enum { LOGO_ROWS = 200, LOGO_ROW_BYTES = 64, LOGO_WIDTH = 512 };

uint8_t g_logo[LOGO_ROWS * LOGO_ROW_BYTES];
// The encoded picture takes 1304 of these bytes.
uint8_t g_logoRuns[8192];
int32_t g_logoRunBytes = 0;
// Read position in the runs, kept between calls of dl_unpack_logo.
int32_t g_logoAt = 0;

// Writes a length as 255s plus a remainder below 255: 480 becomes 255, 225, and 255 becomes 255,
// 0. The length must not be 0, since a lone 0 byte ends a row.
void PutRun(int32_t length) {
    while (length >= 255) {
        g_logoRuns[g_logoRunBytes++] = 255;
        length -= 255;
    }
    g_logoRuns[g_logoRunBytes++] = static_cast<uint8_t>(length);
}

/* The picture: a frame round a band of three bars. Runs of 0 bits come first. */
void BuildLogoRuns() {
    for (int32_t r = 0; r < LOGO_ROWS; ++r) {
        if (r < 8 || r >= 192) {
            // A row holding just the end marker stays blank.
            g_logoRuns[g_logoRunBytes++] = 0;
            continue;
        }
        if (r < 12 || r >= 188) {
            PutRun(16);
            PutRun(480);
        } else if (r >= 80 && r < 120) {
            PutRun(16);
            PutRun(4);
            for (int i = 0; i < 3; ++i) {
                PutRun(i == 0 ? 56 : 40);
                PutRun(96);
            }
            PutRun(64);
            PutRun(4);
        } else {
            // Sets pixels 16 to 19 and 492 to 495, as 16 + 4 + 472 = 492.
            PutRun(16);
            PutRun(4);
            PutRun(472);
            PutRun(4);
        }
        g_logoRuns[g_logoRunBytes++] = 0;
    }
}

}  // namespace

// Returns a shared static buffer that the next call overwrites. Passing 0 rewinds to the first
// run; any other value continues, which after a complete unpack wraps to the start as well.
const uint8_t *dl_unpack_logo(int restart) {
    if (!g_logoRunBytes) BuildLogoRuns();
    if (restart == 0) g_logoAt = 0;
    std::memset(g_logo, 0, sizeof g_logo);
    for (int32_t r = 0; r < LOGO_ROWS; ++r) {
        uint8_t *row = g_logo + r * LOGO_ROW_BYTES;
        int32_t x = 0;
        bool ones = false;
        for (;;) {
            if (g_logoAt >= g_logoRunBytes) g_logoAt = 0;
            int32_t length = g_logoRuns[g_logoAt++];
            if (length == 0) break;
            // A 255 means more of the same run follows, so a 0 read here is a remainder and not
            // the end of the row.
            while (length % 255 == 0 && g_logoAt < g_logoRunBytes) {
                const int32_t more = g_logoRuns[g_logoAt++];
                length += more;
                if (more != 255) break;
            }
            for (int32_t i = 0; i < length && x < LOGO_WIDTH; ++i, ++x)
                if (ones) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            ones = !ones;
        }
    }
    return g_logo;
}

// Gives a run its own state with no nesting, leaving the source unchanged. The copy is shallow, so
// pointers not cleared here are still shared, and the caller must set ip before running it.
void dl_prepare_copy(DlState *copy, const DlState *from) {
    std::memcpy(copy, from, sizeof *copy);
    copy->depth = 0;
    copy->saved = nullptr;
    copy->structure = 0;
    copy->offset = 0;
    copy->base = nullptr;
    copy->db = nullptr;
    copy->levelBuffer = nullptr;
}
