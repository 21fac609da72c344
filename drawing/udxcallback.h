/* The callback driver (device type 12): the drawing operations of a drawing context
 * handed to a caller's table of plain functions. An empty entry leaves the operation
 * to the output driver base. */
#ifndef NORVA_DRAWING_UDXCALLBACK_H
#define NORVA_DRAWING_UDXCALLBACK_H

#include <cstddef>
#include <cstdint>

#include "drawing/udxdriver.h"

/* An entry: called with the table's user data first, then the operation's arguments
 * (see the index below); its result is the operation's. Stored untyped. */
typedef void (*UdxCallbackProc)(void);

enum UdxCallbackIndex {
    UDX_CB_OPEN = 0,
    UDX_CB_CLOSE = 1,
    UDX_CB_ADD_CLIPPING_REGION = 2, /* region, combine: the third argument is not passed */
    UDX_CB_BEGIN_LAYER = 3,
    UDX_CB_BEGIN_GROUP = 4,
    UDX_CB_BEGIN_PAGE = 5,
    UDX_CB_BEGIN_TEXT_GROUP = 6,
    UDX_CB_BEGIN_TEXT_OBJECT = 7,
    UDX_CB_QUERY_CAPABILITY = 8,
    UDX_CB_CLEAR_CLIPPING = 9,
    UDX_CB_COMMENT = 10,
    UDX_CB_DRAW_CHAR = 11,
    UDX_CB_RESERVED_12 = 12, /* never called: DrawChars arrives as DrawChar calls */
    UDX_CB_DRAW_IMAGE = 13,
    UDX_CB_ELLIPSE = 14,
    UDX_CB_END_LAYER = 15,
    UDX_CB_END_GROUP = 16,
    UDX_CB_END_PAGE = 17,
    UDX_CB_END_TEXT_GROUP = 18,
    UDX_CB_END_TEXT_OBJECT = 19,
    UDX_CB_POLY_CURVE = 20,
    UDX_CB_IS_RECT_VISIBLE = 21,
    UDX_CB_RECTANGLE = 22,
    UDX_CB_REMOVE_LAST_CLIPPING_REGION = 23,
    UDX_CB_SET_TEXT_STYLE = 24,
    UDX_CB_SIMPLE_TEXT = 25,
    UDX_CB_SIMPLE_WIDE_TEXT = 26,
    UDX_CB_SET_THUMBNAIL = 27,
    UDX_CB_SET_HOST_CALLBACKS = 28,
    UDX_CB_ACCEPTS_RECORDING = 29,
    UDX_CB_SET_GLOBAL_TRANSFO = 30,
    UDX_CB_ADD_GLOBAL_TRANSFO = 31,
    UDX_CB_RESTORE_LAST_GLOBAL_TRANSFO = 32,
    UDX_CB_BEGIN_TEXT_STREAM = 33,
    UDX_CB_END_TEXT_STREAM = 34,
    UDX_CB_TEXT_FRAME = 35,
    UDX_CB_BEGIN_PARAGRAPH = 36,
    UDX_CB_END_PARAGRAPH = 37,
    UDX_CB_CHAR_INFO = 38,
    UDX_CB_CHARACTERS = 39,
    UDX_CB_FILL_POLYGON = 40,
    UDX_CB_DRAW_POLYLINE = 41,
    UDX_CB_FILL_PATH = 42,
    UDX_CB_CALL_HOST_PROC2 = 43,
    UDX_CB_CALL_HOST_PROC1 = 44,
    UDX_CB_STROKE_PATH = 45,
    UDX_CB_DRAW_BITMAP = 46,
    UDX_CB_ENTRIES = 47,
};

/* The device data of type 12, the caller's until the drawing context is destroyed. */
struct UdxCallbackTable {
    UdxCallbackProc entries[UDX_CB_ENTRIES];
    uint32_t userData;
};
static_assert(sizeof(void *) != 4 || sizeof(UdxCallbackTable) == 192, "47 entries and the user data");
static_assert(sizeof(void *) != 4 || offsetof(UdxCallbackTable, userData) == 188, "user data in word 47");

class UdxCallbackDriver : public UdxOutputDriver {
public:
    /* Calls the open entry. The table may be null: the base then does everything. */
    UdxCallbackDriver(UdxFront *owner, const UdxCallbackTable *table);
    /* Calls the close entry. */
    ~UdxCallbackDriver() override;

    int GetDeviceType() override { return UDX_DEV_CALLBACK; }
    UDX_OVERRIDES(AddClippingRegion, BeginLayer, BeginGroup, BeginPage, BeginTextGroup, BeginTextObject,
                  QueryCapability, ClearClipping, Comment, DrawChar, DrawImage, Ellipse, EndLayer, EndGroup,
                  EndPage, EndTextGroup, EndTextObject, PolyCurve, IsRectVisible, Rectangle,
                  RemoveLastClippingRegion, SetTextStyle, SimpleText, SimpleWideText, SetThumbnail,
                  SetHostCallbacks, AcceptsRecording, SetGlobalTransfo, AddGlobalTransfo,
                  RestoreLastGlobalTransfo, BeginTextStream, EndTextStream, TextFrame, BeginParagraph,
                  EndParagraph, CharInfo, Characters, FillPolygon, DrawPolyline, FillPath, CallHostProc2,
                  CallHostProc1, StrokePath, DrawBitmap);

private:
    UdxCallbackProc Entry(int index) const { return table_ ? table_->entries[index] : nullptr; }
    const UdxCallbackTable *table_;
};

/* The maker of device type 12 (the device data is the table, null allowed). */
UdxDevice *UdxMakeCallbackDriver(UdxFront *owner, void *deviceData);

#endif
