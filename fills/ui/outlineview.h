/* Outline previews: arrowheads and dash styles as small pictures in list items, sample
 * windows and the arrowhead editor's view, and the small helpers of the fill dialogs'
 * previews. Arrowheads are drawn in their own units: the line arrives from negative x
 * and ends at the origin, y grows upwards, the stem is 127000 units wide. */
#ifndef NORVA_FILLS_UI_OUTLINEVIEW_H
#define NORVA_FILLS_UI_OUTLINEVIEW_H

#include <windows.h>

#include <cstdint>

#include "base/base.h"

struct CGIContext;
struct DashStyle;
struct UdxDeviceOptions;
struct UdxHostCallbacks;
struct PalContext;

enum {
    ARROW_ORIENT_START = 1402,  // pointing left (mirrored)
    ARROW_ORIENT_END = 1403,    // pointing right
    ARROW_PATH_BUFFER = 1024,   // points of DrawArrowheadPath's buffer
};
constexpr int32_t ARROW_STEM_FAR = 2032000;  // where the stem starts, left of the origin

/* Owner-draw callbacks of the arrowhead lists: item 0 is the bare stem, item n the
 * library's entry n - 1. The fourth argument is not used. */
void DrawEndArrowheadItem(HDC dc, const RECT *rect, int item, uint32_t unused);
void DrawStartArrowheadItem(HDC dc, const RECT *rect, int item, uint32_t unused);
/* Owner-draw callback of the dash lists: item 0 solid, item n the library's style n - 1. */
void DrawDashItem(HDC dc, const RECT *rect, int item, uint32_t unused);
/* A line of the given thickness across the rectangle, dashed by the style (null or all
 * elements 0: solid). */
void DrawDashLine(HDC dc, const RECT *rect, int thickness, const DashStyle *style, int deleteBrush);

void DrawArrowheadInWindow(HWND window, const RECT *rect, MemHandle arrowhead, int orientation);
void DrawArrowheadPreview(CGIContext *ctx, const RECT *rect, MemHandle arrowhead, int orientation);
void DrawArrowheadEditorView(HWND window, MemHandle arrowhead, int zoom, const RECT *rect);
void SetArrowheadPreviewMapping(CGIContext *ctx, int zoom, const RECT *rect, int orientation);
void DrawArrowheadStem(CGIContext *ctx, int32_t x);
/* Fills the closed figures of the record in one polygon through the origin and strokes
 * the open ones with half width 63500; buffer holds ARROW_PATH_BUFFER points. */
void DrawArrowheadPath(CGIContext *ctx, POINT *buffer, const void *record);

/* The dotted blue pen of the arrowhead editor's guides and stem. */
HPEN ArrowEditorPen();

void InvalidateDlgItem(HWND dialog, int item);
void InitPreviewDeviceOptions(UdxDeviceOptions *options, CGIContext *output, PalContext *palette);
void InitTileCallbackRecord(UdxHostCallbacks *record);
void DrawCrossedRect(HDC dc, const RECT *rect);
/* A vector pattern file's preview over the rectangle, or the crossed box when the file
 * cannot be read. */
void VectorFileSample(HDC dc, const RECT *rect, const char *path);

#endif
