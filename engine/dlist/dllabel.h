/* Screen labels drawn over a map with the window area under each saved first, and
 * the button panel: square buttons showing symbols of the buttons overlay. */
#ifndef NORVA_DLLABEL_H
#define NORVA_DLLABEL_H

#include "engine/zrmap.h"
#include "engine/zrint.h"

#include <cstdint>

/* Label flags. */
enum : uint32_t {
    DL_LABEL_VISIBLE = 0x1,
    DL_LABEL_REDRAW = 0x2,
    DL_LABEL_PROPAGATED = 0x4,
    DL_LABEL_HIGHLIGHT = 0x8, /* drawn with the map's highlight rendition (mode 3) */
};

struct DlLabelLine {
    int16_t x, y;    /* offsets from the label's position */
    uint32_t colour; /* byte 0 the text colour, byte 2 the text alignment */
    int32_t symbol;  /* -1 for none */
    char *text;      /* owned, or null */
};

struct DlScreenLabel {
    DlScreenLabel *next, *prev;
    DldbRecord *fonts[DL_FONT_SLOTS];
    int32_t content;
    int32_t lineCount;
    uint32_t flags;
    ZrSavedArea *saved;
    int16_t lastX, lastY; /* -1, -1 when not on screen */
    int16_t x, y;         /* -1 when unplaced */
    int16_t box[4];       /* left, top, right, bottom, relative to the position */
    DlLabelLine *lines;
    int32_t key;
};

struct DlButton {
    int32_t symbol; /* current */
    int32_t drawn;  /* the symbol last drawn */
    int32_t spare[2];
    int32_t outline; /* colour index */
};

struct DlButtonPanel {
    ZrClientRecord *client;
    DldbRecord *db;
    DlButton *buttons;
    int16_t count;
    int16_t columns, firstX, firstY, cellWidth, cellHeight;
    int32_t ownsWindow; /* the client's window was made for the panel */
};

enum {
    DL_BUTTON_BUFFER = 2048, /* bytes of the panel's display list */
    DL_BUTTON_BYTES = 64,    /* per button */
    DL_MAX_BUTTONS = (DL_BUTTON_BUFFER - 4) / DL_BUTTON_BYTES,
    DL_MIN_BUTTON_CELL = 48,
};

void dl_draw_labels(ZrMapRecord *map, DlState *state);
void dl_free_labels(ZrMapRecord *map);
/* Frees a label's lines and their texts. */
void dl_free_label_lines(DlScreenLabel *label);
DlButtonPanel *dl_layout_buttons(DlButtonPanel *panel);
int dl_draw_buttons(DlButtonPanel *panel, int full);
void dl_refresh_buttons(ZrMapRecord *map);
int dl_free_button_panel(DlButtonPanel *panel);

/* The state a small list runs on: a copy of the given one, placed at no structure. */
void dl_prepare_copy(DlState *copy, const DlState *from);

#endif
