/* Rulers: a horizontal ruler along the top of a view, a vertical one along its left
 * side and a corner window where they meet. The engine (one RulerEngine per set of
 * rulers) keeps their windows, units, scales, offsets and origin, the column lists
 * and the indent and tab blocks, converts ruler values (internal units) to pixels,
 * places the windows, draws the XOR pointer marks and tracking lines and starts
 * marker drags. The windows are of the class "VKX60_Ruler" (rulerwnd.cpp), which
 * paints the scales and turns mouse work on markers into notifications.
 *
 * The contract every caller follows:
 * - Roles of the ruler windows (the creation record, RulerGetWindow and
 *   RulerGetWindowRect): 0 vertical, 1 horizontal, 2 corner.
 * - Ruler bits (flags): 1 the horizontal ruler, 2 the vertical ruler; the corner
 *   takes part whenever a bit is given.
 * - RulerSetNotify(engine, window, id): notifications arrive at the window as
 *   message RULER_NOTIFY_MESSAGE with wParam = MAKEWPARAM(id, event) and lParam the
 *   engine; an id of 0 keeps the present one.
 * - RulerSetOrigin(engine, point, flags) sets each chosen ruler's own axis: bit 1
 *   origin x from point.x, bit 2 origin y from point.y, in internal units.
 * - Every function takes the engine first; a null engine does nothing and gives 0.
 * - Column lists hold 0 to 32 pairs; a list with another count is refused. A scale of
 *   0 or below is refused. An active column or tab index outside its list is ignored.
 *
 * User-interface thread only. */
#ifndef NORVA_RULERS_H
#define NORVA_RULERS_H

#include <windows.h>
#include <commctrl.h>

#include <cstdint>

#include "base/base.h"

#define RULER_NOTIFY_MESSAGE 0x5500

/* Events in the high word of a notification's wParam. */
enum : int {
    RULER_EV_INDENT_BEGIN = 1142, /* an indent marker was pressed: call RulerTrack(4) */
    RULER_EV_INDENT_END = 1143,   /* an indent drag ended; the indent block is updated */
    RULER_EV_STOP_BEGIN = 1144,   /* a column edge was pressed; its drag starts */
    RULER_EV_STOP_END = 1145,     /* a column edge moved; the column lists are updated */
    RULER_EV_TAB_BEGIN = 1146,    /* a tab marker was pressed: call RulerTrack(5) */
    RULER_EV_TAB_END = 1147,      /* a tab drag ended; the tab block is updated */
    RULER_EV_TRACK_END = 1148,    /* a line or frame track (types 0 to 3) ended */
    RULER_EV_CANCEL = 1149,       /* a drag was cancelled (Esc or lost capture) */
    RULER_EV_HELP = 1150          /* F1 or a right click on a ruler */
};

/* Roles. */
enum : int { RULER_VERTICAL = 0, RULER_HORIZONTAL = 1, RULER_CORNER = 2 };
/* Ruler bits. */
enum : int { RULER_BIT_HORZ = 1, RULER_BIT_VERT = 2 };

#define RULER_MAX_STOPS 32
#define RULER_MAX_TABS 64

/* A column list: count pairs of (width, gap) after a lead value, internal units. */
struct RulerStopList {
    int32_t count;
    int32_t lead;
    int32_t pairs[RULER_MAX_STOPS][2];
};

/* The tab block: count and a spare header value, then 64 entries whose third value
 * is the tab's position (internal units from the active column's left edge). */
struct RulerTabBlock {
    int32_t count;
    int32_t header2;
    int32_t entries[RULER_MAX_TABS][3];
};
static_assert(sizeof(RulerTabBlock) == 776, "the tab block is 776 bytes");

/* The state record of a set of rulers. */
struct RulerEngine {
    HWND host;
    HWND notify;
    HWND view;
    int32_t notifyId;
    RulerStopList vertStops;
    RulerStopList horzStops;
    int32_t extra;
    int32_t indents[16];
    RulerTabBlock tabs;
    int32_t columnAxis;
    HWND vertical, horizontal, corner;
    int32_t heightMode;
    double horzResolution, vertResolution;
    double horzScale, vertScale;
    int32_t trackState;
    int32_t trackKind;
    int32_t currentTrackKind;
    UnitKind vertUnit, horzUnit;
    int32_t option;
    int32_t altHeight;
    int32_t markerFlag2, markerFlag8, markerFlag4;
    int32_t pixelConst[3];
    int32_t snapMin, snapMax;
    double snapStep;
    int32_t horzOffset, vertOffset;
    double originX, originY;
    POINT rulerPos;
    POINT markPos;
    POINT drawnMark;
    POINT trackStart;
    int32_t dragMin, dragMax;
    int32_t intPair[2];
    double doublePair[2];
    int32_t mode;
    int32_t markerKind, tabIndex;
    int32_t dragHotspotX, dragImageY;
    int32_t activeColumn;
    RECT horzArea, vertArea;
    RECT activeRect;
    int32_t markerStyle;
    HBITMAP bitmap;
    int32_t option2;
    int32_t style;
    /* Kept by the window class: the x of the image of a drag of type 6, the value or
     * row a drag concerns. */
    int32_t edgeImageX;
    int32_t dragValue;
    int32_t edgeLine; /* y of the XOR line of a row edge drag on the vertical ruler */
};

typedef RulerEngine *HRULER;

/* The creation record of a ruler window (CreateWindow's last argument). */
struct RulerCreateParam {
    HRULER engine;
    int32_t role;
};

/* Shared values of the window class that the engine reads (rulerwnd.cpp). */
struct RulerClassMetrics {
    HPEN trackPen;        /* XOR tracking pen */
    int verticalWidth;    /* the vertical ruler's width */
    int heights[3];       /* horizontal ruler height: modes 0/1, mode 2, alternate */
    int marker[5];        /* indent marker width a, height b, spacing, s3, s4 */
    HIMAGELIST images[2]; /* tab markers; indent markers and column edge */
};
const RulerClassMetrics *RulerGetClassMetrics();

/* ---- Window class ---- */
/* Registers "VKX60_Ruler" for the module (use-counted) and makes the shared pen and
 * image lists: nonzero on success. */
int RulerRegisterClass(HINSTANCE module);
int RulerUnregisterClass(HINSTANCE module);

/* ---- Creation and windows ---- */
HRULER RulerCreate();
void RulerDestroy(HRULER engine);
int RulerLiveCount();
void RulerSetHostWindow(HRULER engine, HWND window);
void RulerSetOwner(HRULER engine, HWND window);
int RulerSetNotify(HRULER engine, HWND window, int id);
HWND RulerGetWindow(HRULER engine, int role);
/* Role 0 or 1: that window's screen rectangle (empty when absent); 2: the ruler
 * thickness {0, 0, vertical width, horizontal height}. */
int RulerGetWindowRect(HRULER engine, int which, RECT *rect);
int RulerShow(HRULER engine, int flags, BOOL show);
void RulerDestroyWindows(HRULER engine, int flags);
void RulerInvalidate(HRULER engine, int flags);
void RulerRepaint(HRULER engine, int flags, BOOL erase);
int RulerLayout(HRULER engine, int flags);
void RulerSetPosition(HRULER engine, POINT point, int flags);
void RulerGetPosition(HRULER engine, POINT *point, int flags);
void RulerMoveWindows(HRULER engine, int flags, int x, int y, int width, int height);

/* ---- Measures ---- */
/* Scales of 0 or below are refused (0), as conversions divide by them. */
int RulerSetScale(HRULER engine, double horizontal, double vertical);
void RulerSetResolution(HRULER engine, double horizontal, double vertical);
void RulerSetUnit(HRULER engine, UnitKind unit, int flags);
void RulerSetOffset(HRULER engine, POINT point, int flags);
void RulerSetOrigin(HRULER engine, POINT point, int flags);
void RulerGetOrigin(HRULER engine, POINT *point);

/* ---- Lists and blocks ---- */
/* 1, or 0 for a count outside 0 to 32 (nothing is copied). */
int RulerSetHorzStops(HRULER engine, const RulerStopList *list);
int RulerSetVertStops(HRULER engine, const RulerStopList *list);
int RulerSetTabStops(HRULER engine, RulerStopList list);
int RulerGetHorzStops(HRULER engine, RulerStopList *list);
int RulerGetVertStops(HRULER engine, RulerStopList *list);
void RulerSetIndents(HRULER engine, const int32_t values[16]);
int RulerGetIndents(HRULER engine, int32_t values[16]);
void RulerSetTabs(HRULER engine, RulerTabBlock tabs);
int RulerGetTabs(HRULER engine, RulerTabBlock *tabs);
/* Ignored when negative or not below the horizontal list's count. */
void RulerSetActiveStop(HRULER engine, int index);

/* ---- Style and stored values ---- */
void RulerSetStyle(HRULER engine, int style);
void RulerSetAltHeight(HRULER engine, int flag);
void RulerSetOption(HRULER engine, int value);
void RulerSetOption2(HRULER engine, int value);
void RulerSetExtra(HRULER engine, int value);
void RulerSetMarkerFlag2(HRULER engine, int flag);
void RulerSetMarkerFlag4(HRULER engine, int flag);
void RulerSetMarkerFlag8(HRULER engine, int flag);
void RulerSetIntPair(HRULER engine, int a, int b);
void RulerSetDoublePair(HRULER engine, double a, double b);
void RulerSetBitmap(HRULER engine, HBITMAP bitmap);
int RulerGetTrackKind(HRULER engine);

/* The callers' names over the engine's values: indent markers are marker flag 2,
 * tab markers marker flag 4, movable column edges (the stop option) marker flag 8;
 * the corner bitmap is the stored bitmap (kept by the caller). */
void RulerSetIndentMarkers(HRULER engine, int on);
void RulerSetTabMarkers(HRULER engine, int on);
void RulerSetStopOption(HRULER engine, int on);
void RulerSetCornerBitmap(HRULER engine, HBITMAP bitmap);

/* ---- Tracking ---- */
void RulerMouseMove(HRULER engine, POINT point);
/* Follows the pointer: an idle engine starts following (state 1), then as
 * RulerMouseMove. */
void RulerTrackMouse(HRULER engine, POINT point);
void RulerTrack(HRULER engine, int type, int ruler, const POINT *point);

/* ---- Conversions (axis 1 horizontal, 0 vertical) ---- */
int RulerValueToPixels(HRULER engine, int axis, double value);
int RulerValueToClient(HRULER engine, int axis, double value);
int RulerPixelsToValue(HRULER engine, int axis, int pixels);
int RulerClientToValue(HRULER engine, int axis, int position);
int RulerColumnPosition(HRULER engine, int axis, double value);
int RulerSnap(HRULER engine, double value);
/* Span of a column list in pixels on an axis (see the areas); 0 when invalid. */
int RulerListSpan(HRULER engine, const RulerStopList *list, int axis);

/* ---- For the window class ---- */
/* Recomputes the areas and the active column rectangle of the chosen rulers. */
void RulerRecomputeAreas(HRULER engine, int flags);
/* Draws the pointer marks and tracking lines for the mark position. */
void RulerDrawMarks(HRULER engine);
/* Draws the drawn pointer mark of a ruler window again inside clip (after a paint
 * covered it), leaving the engine's record as it is. */
void RulerRedrawMark(HRULER engine, HWND ruler, const RECT *clip);
/* Sends a notification; 0 without a notify window. */
LRESULT RulerNotify(HRULER engine, int event);

#endif
