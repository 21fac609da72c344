/* The callback driver (device type 12): the drawing operations of a drawing context
 * handed to a caller's table of plain functions. An empty entry leaves the operation
 * to the output driver base. */
#ifndef NORVA_UDX_UDXCALLBACK_H
#define NORVA_UDX_UDXCALLBACK_H

#include <cstddef>
#include <cstdint>

#include "udxdriver.h"

/* An entry: called with the table's user data first, then the operation's arguments
 * (see the index below); its result is the operation's. Stored untyped. */
typedef void (*UdxCallbackProc)(void);

/* Each value is a position in the table's entries array, so the numbers are a binary contract with
   the callers that fill a table: renumbering one would send an operation to a function with other
   parameters, and the untyped entries let no compiler notice. UdxCallbackDriver declares its
   overrides in the same order, which makes the two lists easy to check against each other. */
enum UdxCallbackIndex {
    UDX_CB_OPEN = 0,
    /* Called from the driver's destructor, whose body runs before the base class's, so the base
       part of the driver still exists during the call. */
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
    /* The slot has to stay although it is unused: it keeps DrawImage at 13, which is byte 52 of
       the table with 4-byte pointers. */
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
    /* The second host procedure comes before the first. Both operations take a single uint32_t, so
       swapping the two numbers would compile and quietly cross the calls. */
    UDX_CB_CALL_HOST_PROC2 = 43,
    UDX_CB_CALL_HOST_PROC1 = 44,
    UDX_CB_STROKE_PATH = 45,
    UDX_CB_DRAW_BITMAP = 46,
    /* The array size, not an operation: one more than the highest index, 46. A new operation would
       have to take 47 and move this to 48. */
    UDX_CB_ENTRIES = 47,
};

/* The device data of type 12, the caller's until the drawing context is destroyed. */
struct UdxCallbackTable {
    /* A function must be cast back to its real signature before it is called, since calling
       through a mismatched type is undefined. A table that is only partly filled needs its other
       entries null, not uninitialised, because null is what selects the base's behaviour. */
    UdxCallbackProc entries[UDX_CB_ENTRIES];
    /* 32 bits wide in every build, so it can hold a pointer only where pointers have 4 bytes;
       elsewhere a caller needs an index or a handle of its own. */
    uint32_t userData;
};
/* With 4-byte pointers, 47 * 4 = 188 bytes of entries plus 4 of user data make 192. With other
   pointer sizes the first operand is true and the layout goes unchecked, so a changed entry count
   fails only in a 32-bit build. */
static_assert(sizeof(void *) != 4 || sizeof(UdxCallbackTable) == 192, "47 entries and the user data");
/* Words are counted from zero: 188 / 4 = 47, directly after entries 0 to 46. */
static_assert(sizeof(void *) != 4 || offsetof(UdxCallbackTable, userData) == 188, "user data in word 47");

/* An adapter from virtual calls to the caller's plain functions. Open and close have no method
   here, as the constructor and destructor serve them. */
class UdxCallbackDriver : public UdxOutputDriver {
public:
    /* Calls the open entry. The table may be null: the base then does everything. */
    UdxCallbackDriver(UdxFront *owner, const UdxCallbackTable *table);
    /* Calls the close entry. */
    ~UdxCallbackDriver() override;

    /* Answered without the table, so a caller cannot change the type the driver reports. */
    int GetDeviceType() override { return UDX_DEV_CALLBACK; }
    int AddClippingRegion(const GduShape *region, int combine, int flag) override;
    int BeginLayer(int32_t layer) override;
    int BeginGroup() override;
    int BeginPage() override;
    int BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) override;
    int BeginTextObject(void *tag) override;
    int QueryCapability(int code, const void *argument) override;
    int ClearClipping() override;
    int Comment(const void *data, int32_t kind) override;
    int DrawChar(uint32_t code, const POINT *point) override;
    int DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                  const AffineMatrix *placement, const WorldRect *bounds, int32_t word1, int32_t word2) override;
    int Ellipse(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t startAngle,
                int32_t endAngle, int32_t pie, int32_t rotation, const WorldRect *bounds, WorldRect *drawn) override;
    int EndLayer() override;
    int EndGroup() override;
    int EndPage() override;
    int EndTextGroup() override;
    int EndTextObject() override;
    int PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                  const WorldRect *bounds, WorldRect *drawn) override;
    int IsRectVisible(const WorldRect *rect) override;
    int Rectangle(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t radius,
                  int32_t rotation, const WorldRect *bounds, WorldRect *drawn) override;
    int RemoveLastClippingRegion() override;
    int SetTextStyle(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                     int32_t rotation) override;
    int SimpleText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size, int32_t rotation,
                   const AffineMatrix *matrix, const POINT *points, const char *text, int length,
                   const WorldRect *rect) override;
    int SimpleWideText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size, int32_t rotation,
                       const AffineMatrix *matrix, const POINT *points, const uint16_t *codes, int count,
                       const WorldRect *rect) override;
    int SetThumbnail(const void *data, int32_t bytes) override;
    int SetHostCallbacks(const UdxHostCallbacks *callbacks, UdxHostCallbacks *previous) override;
    int AcceptsRecording() override;
    int SetGlobalTransfo(const AffineMatrix *matrix) override;
    int AddGlobalTransfo(const AffineMatrix *matrix) override;
    int RestoreLastGlobalTransfo() override;
    int BeginTextStream(int32_t word) override;
    int EndTextStream() override;
    int TextFrame(int32_t a, int32_t b, int32_t c, int32_t d) override;
    int BeginParagraph(int32_t word) override;
    int EndParagraph() override;
    int CharInfo(int32_t word) override;
    int Characters(int count, const void *data, const int32_t *words) override;
    int FillPolygon(const POINT *points, int count, const ClrColor *color) override;
    int DrawPolyline(const POINT *points, int count, const ClrColor *color) override;
    /* Has the same parameter list as StrokePath, so only the index, 42 here and 45 there, tells
       the two entries apart. */
    int FillPath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color) override;
    int CallHostProc2(uint32_t item) override;
    int CallHostProc1(uint32_t item) override;
    int StrokePath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color) override;
    int DrawBitmap(const UdxStyle *style, UdxImage *image, int kind, int clipCount, const POINT *clipPoints,
                   const uint8_t *clipNodes, const WorldRect *imageRect, const WorldRect *bounds,
                   const AffineMatrix *placement, int32_t unused) override;

private:
    /* Folds a missing table and an empty entry into one null result, so a single test decides
       between the caller's function and the base. The index is not checked and must be below
       UDX_CB_ENTRIES. */
    UdxCallbackProc Entry(int index) const { return table_ ? table_->entries[index] : nullptr; }
    /* Borrowed, not copied: the table must outlive the driver, including the close call in the
       destructor. Entry reads it afresh at each lookup, so an entry changed meanwhile takes effect
       at the next one. */
    const UdxCallbackTable *table_;
};

/* The maker of device type 12 (the device data is the table, null allowed). */
UdxDevice *UdxMakeCallbackDriver(UdxFront *owner, void *deviceData);

#endif
