/* The display-list interpreter: runs a display state through the structures of a
 * data base onto the state's device, and the handlers it gives lines, fills,
 * attributes, name sets and bounding boxes to. */
#ifndef NORVA_DLRUN_H
#define NORVA_DLRUN_H

#include "engine/zrint.h"
#include "engine/dlist/dlinstr.h"

#include <cstdint>

/* Handlers a display state carries, in slot order; each works on the state's
 * current instruction. */
struct DlHandlerTable {
    void (*attr)(DlState *state);    /* LINE_ATTR, TEXT_ATTR, FILL_ATTR */
    void (*nameset)(DlState *state); /* NAMESET */
    void (*bbox)(DlState *state);    /* BOUNDING_BOX */
    void (*line)(DlState *state);    /* LINE */
    void (*fill)(DlState *state);    /* FILL */
};

extern const DlHandlerTable dl_handler_table;

void dl_attr_handler(DlState *state);
void dl_nameset_handler(DlState *state);
void dl_bbox_handler(DlState *state);
void dl_line_handler(DlState *state);
void dl_fill_handler(DlState *state);

enum {
    /* Saved levels allowed before a run is given up: a structure that calls itself,
     * directly or through others, must not take memory without end. */
    DL_MAX_DEPTH = 64,
    /* Points the line handler sends at once; later batches start with the last
     * point of the one before. */
    DL_POINT_BATCH = 100,
    /* Instructions a level may run per longword of its structure before the
     * structure is taken to loop and is returned from. */
    DL_STEPS_PER_LONGWORD = 8,
};
/* Instructions one run may take over all its levels: calls inside loops multiply
 * what each level may do, and this bounds the product. */
enum : int32_t { DL_RUN_STEPS = 1 << 24 };

/* Mode flags. */
enum : uint32_t {
    DL_MODEFLAG_OUTLINE = 0x1, /* the current feature has a fill outline */
    DL_MODEFLAG_RING = 0x2,    /* a fill outline is being drawn: lines close */
    DL_MODEFLAG_FLOAT = 0x4,   /* the device takes the double matrix */
    /* Set by the device for a drawing run: a single solid polygon wholly inside the
     * window goes to its fillPolygon slot in device pixels, to be filled with the pixels the
     * scan converter would give it (centres inside, left and top edges in, non-zero
     * winding). */
    DL_MODEFLAG_DEVICE_FILLS = 0x8,
};

/* Window rectangle in device units: x minimum, x maximum, y minimum, y maximum. */
void dl_set_window(DlState *state, const int16_t rect[4]);
/* Runs the state's structure in a mode (1 draw, 2 hit test, 3 resolved renditions)
 * with an attribute table of attributeCount 16-bit words for COMPARE; the draw
 * phases bracket every mode but 2. */
void dl_run(DlState *state, int32_t mode, DlCallback *callback, const int16_t *attributes,
            int32_t attributeCount);
/* Runs in the mode, attribute table and hit flag the caller set, going on where the
 * last hit left it; the hit flag. */
int32_t dl_pick_run(DlState *state, DlCallback *callback);
/* Gives a state that starts at the top of a structure fresh instruction budgets. */
void dl_new_run(DlState *state);
void dl_display(DlState *state);
/* Releases the loaded structure, keeping the place so that it is reloaded there. */
void dl_release_current(DlState *state);

/* metric 1 width, 2 height, 3 ascent, in device pixels. */
int32_t dl_text_metric(DlState *state, int32_t font, int32_t metric);
void dl_text_extent(DlState *state, int32_t font, const char *text, int32_t *width, int32_t *height);

/* result = first o second (second applied first); result may be either input. */
void dl_matrix_multiply(const double first[6], const double second[6], double result[6]);
/* 1, or 0 when a row's largest value reaches 2^28 (or is not finite): the fixed
 * form is then left as it was. */
int dl_matrix_to_fixed(const double matrix[6], DlFixedMatrix *fixed);
/* The fixed form of the state's text matrix, made from it when first asked for after
 * a text path changed it. */
const DlFixedMatrix *dl_text_fixed(DlState *state);
/* Device matrix of the client composed with the overlay matrix (overlay first). */
void dl_set_overlay_matrix(DlState *state, ZrClientRecord *client, const double overlay[6]);

/* A device coordinate saturated to 16 bits. */
inline int16_t dl_clamp16(int64_t v) {
    if (v > INT16_MAX) return INT16_MAX;
    if (v < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(v);
}

/* Fixed-point mapping of a stored point into half device units, saturating at the
 * 32-bit range. Inline: the line handler maps every point through them. */
inline int32_t dl_fixed_half(int64_t v, int shift) {
    /* A row of zeros has shift 0: its result is 0 whatever the shift. */
    if (shift > 0) v = shift >= 63 ? (v < 0 ? -1 : 0) : v >> shift;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}
inline int32_t dl_fixed_x(const DlFixedMatrix *m, int32_t x, int32_t y) {
    return dl_fixed_half(int64_t(x) * m->a + int64_t(y) * m->b + m->e, m->shiftX - 1);
}
inline int32_t dl_fixed_y(const DlFixedMatrix *m, int32_t x, int32_t y) {
    return dl_fixed_half(int64_t(x) * m->c + int64_t(y) * m->d + m->f, m->shiftY - 1);
}

#endif
