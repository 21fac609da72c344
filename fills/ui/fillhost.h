/* The working record of the fill page and its panels, the sample painter of a panel, and
 * the two small window objects that the panels put on their items: the sample window
 * (item 6003) paints the current fill, the spacer (item 6018 of the uniform panel) hosts
 * a palette window while it is visible. Both find the record in their panel's user data
 * (GWL_USERDATA). */
#ifndef NORVA_FILLS_UI_FILLHOST_H
#define NORVA_FILLS_UI_FILLHOST_H

#include <windows.h>

#include <cstdint>

#include "classlib/classlib.h"
#include "fills/fills.h"
#include "base/base.h"

struct CGIContext;

/* Items of the fill panels the host windows sit on. */
enum {
    FILL_ITEM_SAMPLE = 6003,
    FILL_ITEM_PALETTE = 6018,
};

/* The palette window of the uniform panel: 6 rows of 7 swatches, not reorderable. */
enum { FILL_PALETTE_ROWS = 6, FILL_PALETTE_COLUMNS = 7 };

/* Owner operation on a record: perform 0 asks whether command 103 is available,
 * perform 1 carries it out. */
typedef int (*FillPatternCommand)(FillRecord *record, int perform);
/* Called with the current record when the user applies. */
typedef void (*FillChangeCallback)(const FillRecord *record);
/* Fills the object's rectangle, the document's drawing context and window; 0 when it
 * cannot. */
typedef int (*FillObjectRectCallback)(WorldRect *rect, CGIContext **context, HWND *window);
typedef void (*FillContextReleaseCallback)(CGIContext *context);
/* May move a logical point being dragged (to a grid, say). */
typedef void (*FillPointSnapCallback)(POINT *point);

/* The uniform part as the state keeps it: colour and screen. */
struct FillUniformPart {
    ClrColor color;
    HalftoneScreen screen;
};
static_assert(sizeof(FillUniformPart) == 28, "a saved uniform part is 28 bytes");
static_assert(sizeof(FountainFill) == 1664, "a saved fountain part is 1664 bytes");
static_assert(sizeof(TextureFill) == 248, "a saved texture part is 248 bytes");

/* Tile editing over the object. */
struct FillTileEditing {
    int32_t mode;        /* 0 off, 1 armed, 2 resizing, 3 moving the first tile, 4 offset */
    int32_t tileWidth;   /* logical units of the document's drawing context */
    int32_t tileHeight;
    int16_t firstX;      /* per cent of the tile size */
    int16_t firstY;
    int16_t rowColOffset;
    uint16_t flags;      /* FILL_TILE_COLUMN_OFFSET, FILL_TILE_RELATIVE */
    CGIContext *context;
    HWND window;
    WorldRect objectRect;
    HPEN oldPen;
    HCURSOR oldCursor;
    int32_t handleHalfWidth; /* logical units */
    int32_t handleHalfHeight;
    POINT press;         /* screen pixels */
    POINT grab;          /* press point minus handle centre */
    POINT cornerDistance;
    SIZE secondTile;     /* pixels */
    SIZE objectSize;
    int32_t measured[2];
};

/* The working record of the fill page, its panels, the sample painter and the library
 * pickers. */
struct FillDialogState {
    FillUIContext *context;
    HWND displayWindow;  /* the page at start, then the visible panel */
    HWND ownerWindow;    /* the window of the object being edited, 0 when none */
    int32_t currentButton; /* id of the pressed fill-type button, 6004 ... 6023 */
    FillRecord currentFill;
    FountainFill savedFountain;
    TwoColorPatternFill savedTwoColor;
    TextureFill savedTexture;
    TiledFill savedVector;     /* owns a copy of its tile data */
    FillUniformPart savedUniform;
    TiledFill savedFullColor;  /* its picture entry holds its own reference */
    int32_t fountainDrag;
    int32_t fountainAngleDrag;
    int32_t hideVector;
    HDC fountainDragDC;
    FillPatternCommand patternCommand;
    int32_t sampleDirty;
    HDC sampleDC;
    HBITMAP sampleBitmap;
    HBRUSH postScriptBrush;
    FillTileEditing tile;
    FillChangeCallback changeCallback;
    FillObjectRectCallback objectRectCallback;
    FillContextReleaseCallback contextReleaseCallback;
    FillPointSnapCallback pointSnapCallback;
    HWND paletteWindow;  /* the uniform panel's palette window while it is shown, else 0 */
    void *ownerValue;    /* given by the page's owner at set-up */
};

/* The state a panel keeps in its user data; null for a null window. */
FillDialogState *FillStateOfPanel(HWND panel);

/* The sample painter (fillsample.h). */
void PaintFillSample(HWND window, HDC dc, int currentButton, FillDialogState *state);

/* The sample item of a panel: paints the current fill, never erases its background. */
class WFillSampleWnd : public CWnd {
public:
    BOOL OnEraseBkgnd(CDC *dc);
    void OnNcPaint();
    void OnPaint();

    DECLARE_MESSAGE_MAP()
};

/* The palette item of the uniform panel: draws nothing and keeps a palette window over
 * itself exactly while it is visible. */
class WFillSpacerWnd : public CWnd {
public:
    BOOL OnEraseBkgnd(CDC *dc);
    void OnNcPaint();
    void OnPaint();
    void OnShowWindow(BOOL show, UINT status);

    DECLARE_MESSAGE_MAP()
};

#endif
