// The callback driver: each operation goes to its entry of the caller's table when
// there is one, else to the output driver base.
#include "drawing/udxcallback.h"

#include <new>

namespace {

// Calls an untyped entry as a function of the user data and the given arguments.
template <typename... Args>
int32_t CallEntry(UdxCallbackProc entry, uint32_t userData, Args... args) {
    // The signature is deduced from the arguments at the call, so an entry must be declared with
    // exactly those types, the user data first and an int32_t result. BeginLayer, for example,
    // calls a function taking (uint32_t, int32_t). Changing a parameter type in one of the methods
    // below therefore changes what the caller's table has to supply.
    return reinterpret_cast<int32_t (*)(uint32_t, Args...)>(entry)(userData, args...);
}

}  // namespace

// The table's entry for the operation when it has one, else the output driver's.
#define UDX_CALLBACK(index, Operation, ...)                                                             \
    if (UdxCallbackProc entry = Entry(index)) return CallEntry(entry, table_->userData, ##__VA_ARGS__); \
    return UdxOutputDriver::Operation(__VA_ARGS__)

// Keeps the pointer and does not copy the table, so each operation reads the entry as it stands at
// that moment. table_ is set before the body runs, which Entry relies on.
UdxCallbackDriver::UdxCallbackDriver(UdxFront *owner, const UdxCallbackTable *table)
    : UdxOutputDriver(owner), table_(table) {
    // The result is dropped, so the open entry has no way to refuse the driver.
    if (UdxCallbackProc open = Entry(UDX_CB_OPEN)) CallEntry(open, table_->userData);
}

// Runs before the base destructors, so the table and whatever its user data refers to must still
// be valid when the driver is deleted.
UdxCallbackDriver::~UdxCallbackDriver() {
    if (UdxCallbackProc close = Entry(UDX_CB_CLOSE)) CallEntry(close, table_->userData);
}


int UdxCallbackDriver::AddClippingRegion(const GduShape *region, int combine, int flag) {
    // The table's entry takes the region and the combine mode only.
    if (UdxCallbackProc entry = Entry(UDX_CB_ADD_CLIPPING_REGION)) return CallEntry(entry, table_->userData, region, combine);
    // The macro would hand all three arguments to the entry, so this method is written out; the
    // base still receives flag.
    return UdxOutputDriver::AddClippingRegion(region, combine, flag);
}

// Either the entry or the base runs, not both. A table that fills only one half of a Begin/End
// pair sends the other half to the base, which then sees an end without its begin or the reverse.
int UdxCallbackDriver::BeginLayer(int32_t layer) { UDX_CALLBACK(UDX_CB_BEGIN_LAYER, BeginLayer, layer); }
// With no arguments the ## before __VA_ARGS__ removes the comma, and the entry is called with the
// user data alone.
int UdxCallbackDriver::BeginGroup() { UDX_CALLBACK(UDX_CB_BEGIN_GROUP, BeginGroup); }
int UdxCallbackDriver::BeginPage() { UDX_CALLBACK(UDX_CB_BEGIN_PAGE, BeginPage); }

int UdxCallbackDriver::BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) {
    UDX_CALLBACK(UDX_CB_BEGIN_TEXT_GROUP, BeginTextGroup, style, matrix, rect);
}

int UdxCallbackDriver::BeginTextObject(void *tag) { UDX_CALLBACK(UDX_CB_BEGIN_TEXT_OBJECT, BeginTextObject, tag); }

// The entry's number is returned as it is, so a table that fills this slot has to answer each code
// it may be asked about, including those it does not know; there is no second question to the
// base.
int UdxCallbackDriver::QueryCapability(int code, const void *argument) {
    UDX_CALLBACK(UDX_CB_QUERY_CAPABILITY, QueryCapability, code, argument);
}

int UdxCallbackDriver::ClearClipping() { UDX_CALLBACK(UDX_CB_CLEAR_CLIPPING, ClearClipping); }
int UdxCallbackDriver::Comment(const void *data, int32_t kind) { UDX_CALLBACK(UDX_CB_COMMENT, Comment, data, kind); }

int UdxCallbackDriver::DrawChar(uint32_t code, const POINT *point) {
    UDX_CALLBACK(UDX_CB_DRAW_CHAR, DrawChar, code, point);
}

// The placement matrix comes before bounds here, while DrawBitmap passes bounds first. Entries for
// the two cannot share an argument list.
int UdxCallbackDriver::DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect, const AffineMatrix *placement, const WorldRect *bounds, int32_t word1, int32_t word2) {
    UDX_CALLBACK(UDX_CB_DRAW_IMAGE, DrawImage, style, image, kind, imageRect, placement, bounds, word1, word2);
}

// Eleven arguments follow the user data. drawn is handed over as a plain pointer, so when an entry
// takes the call it is also the one to write the drawn area.
int UdxCallbackDriver::Ellipse(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t startAngle, int32_t endAngle, int32_t pie, int32_t rotation, const WorldRect *bounds, WorldRect *drawn) {
    UDX_CALLBACK(UDX_CB_ELLIPSE, Ellipse, style, cx, cy, width, height, startAngle, endAngle, pie, rotation, bounds, drawn);
}

int UdxCallbackDriver::EndLayer() { UDX_CALLBACK(UDX_CB_END_LAYER, EndLayer); }
int UdxCallbackDriver::EndGroup() { UDX_CALLBACK(UDX_CB_END_GROUP, EndGroup); }
int UdxCallbackDriver::EndPage() { UDX_CALLBACK(UDX_CB_END_PAGE, EndPage); }
int UdxCallbackDriver::EndTextGroup() { UDX_CALLBACK(UDX_CB_END_TEXT_GROUP, EndTextGroup); }
int UdxCallbackDriver::EndTextObject() { UDX_CALLBACK(UDX_CB_END_TEXT_OBJECT, EndTextObject); }

// The count precedes the points here; FillPath and StrokePath pass it after the nodes.
int UdxCallbackDriver::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes, const WorldRect *bounds, WorldRect *drawn) {
    UDX_CALLBACK(UDX_CB_POLY_CURVE, PolyCurve, style, count, points, nodes, bounds, drawn);
}

int UdxCallbackDriver::IsRectVisible(const WorldRect *rect) {
    UDX_CALLBACK(UDX_CB_IS_RECT_VISIBLE, IsRectVisible, rect);
}

int UdxCallbackDriver::Rectangle(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t radius, int32_t rotation, const WorldRect *bounds, WorldRect *drawn) {
    UDX_CALLBACK(UDX_CB_RECTANGLE, Rectangle, style, cx, cy, width, height, radius, rotation, bounds, drawn);
}

// Independent of the slot for AddClippingRegion: a table that takes additions but leaves this one
// empty has the base remove a region it was not given.
int UdxCallbackDriver::RemoveLastClippingRegion() {
    UDX_CALLBACK(UDX_CB_REMOVE_LAST_CLIPPING_REGION, RemoveLastClippingRegion);
}

int UdxCallbackDriver::SetTextStyle(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size, int32_t rotation) {
    UDX_CALLBACK(UDX_CB_SET_TEXT_STYLE, SetTextStyle, style, face, styleBits, size, rotation);
}

// Narrow and wide text have separate slots, so filling this one leaves SimpleWideText with the
// base.
int UdxCallbackDriver::SimpleText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size, int32_t rotation, const AffineMatrix *matrix, const POINT *points, const char *text, int length, const WorldRect *rect) {
    UDX_CALLBACK(UDX_CB_SIMPLE_TEXT, SimpleText, style, face, styleBits, size, rotation, matrix, points, text, length, rect);
}

int UdxCallbackDriver::SimpleWideText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size, int32_t rotation, const AffineMatrix *matrix, const POINT *points, const uint16_t *codes, int count, const WorldRect *rect) {
    UDX_CALLBACK(UDX_CB_SIMPLE_WIDE_TEXT, SimpleWideText, style, face, styleBits, size, rotation, matrix, points, codes, count, rect);
}

int UdxCallbackDriver::SetThumbnail(const void *data, int32_t bytes) {
    UDX_CALLBACK(UDX_CB_SET_THUMBNAIL, SetThumbnail, data, bytes);
}

// When an entry takes the call, previous holds only what that entry writes to it.
int UdxCallbackDriver::SetHostCallbacks(const UdxHostCallbacks *callbacks, UdxHostCallbacks *previous) {
    UDX_CALLBACK(UDX_CB_SET_HOST_CALLBACKS, SetHostCallbacks, callbacks, previous);
}

int UdxCallbackDriver::AcceptsRecording() { UDX_CALLBACK(UDX_CB_ACCEPTS_RECORDING, AcceptsRecording); }

// Setting, adding and restoring the matrix are three separate slots. A table that keeps its own
// matrix stack needs all of them, or part of the changes go to the base instead.
int UdxCallbackDriver::SetGlobalTransfo(const AffineMatrix *matrix) {
    UDX_CALLBACK(UDX_CB_SET_GLOBAL_TRANSFO, SetGlobalTransfo, matrix);
}

int UdxCallbackDriver::AddGlobalTransfo(const AffineMatrix *matrix) {
    UDX_CALLBACK(UDX_CB_ADD_GLOBAL_TRANSFO, AddGlobalTransfo, matrix);
}

int UdxCallbackDriver::RestoreLastGlobalTransfo() {
    UDX_CALLBACK(UDX_CB_RESTORE_LAST_GLOBAL_TRANSFO, RestoreLastGlobalTransfo);
}

int UdxCallbackDriver::BeginTextStream(int32_t word) { UDX_CALLBACK(UDX_CB_BEGIN_TEXT_STREAM, BeginTextStream, word); }
int UdxCallbackDriver::EndTextStream() { UDX_CALLBACK(UDX_CB_END_TEXT_STREAM, EndTextStream); }

int UdxCallbackDriver::TextFrame(int32_t a, int32_t b, int32_t c, int32_t d) {
    UDX_CALLBACK(UDX_CB_TEXT_FRAME, TextFrame, a, b, c, d);
}

int UdxCallbackDriver::BeginParagraph(int32_t word) { UDX_CALLBACK(UDX_CB_BEGIN_PARAGRAPH, BeginParagraph, word); }
int UdxCallbackDriver::EndParagraph() { UDX_CALLBACK(UDX_CB_END_PARAGRAPH, EndParagraph); }
int UdxCallbackDriver::CharInfo(int32_t word) { UDX_CALLBACK(UDX_CB_CHAR_INFO, CharInfo, word); }

int UdxCallbackDriver::Characters(int count, const void *data, const int32_t *words) {
    UDX_CALLBACK(UDX_CB_CHARACTERS, Characters, count, data, words);
}

int UdxCallbackDriver::FillPolygon(const POINT *points, int count, const ClrColor *color) {
    UDX_CALLBACK(UDX_CB_FILL_POLYGON, FillPolygon, points, count, color);
}

int UdxCallbackDriver::DrawPolyline(const POINT *points, int count, const ClrColor *color) {
    UDX_CALLBACK(UDX_CB_DRAW_POLYLINE, DrawPolyline, points, count, color);
}

// Same argument order as StrokePath, so one function type serves both entries.
int UdxCallbackDriver::FillPath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color) {
    UDX_CALLBACK(UDX_CB_FILL_PATH, FillPath, points, nodes, count, color);
}

// The slots run against the numbers in the names: CallHostProc2 is entry 43 and CallHostProc1 is
// entry 44.
int UdxCallbackDriver::CallHostProc2(uint32_t item) { UDX_CALLBACK(UDX_CB_CALL_HOST_PROC2, CallHostProc2, item); }
int UdxCallbackDriver::CallHostProc1(uint32_t item) { UDX_CALLBACK(UDX_CB_CALL_HOST_PROC1, CallHostProc1, item); }

int UdxCallbackDriver::StrokePath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color) {
    UDX_CALLBACK(UDX_CB_STROKE_PATH, StrokePath, points, nodes, count, color);
}

// Ten arguments follow the user data, and the last is passed on even though its name says it is
// unused; an entry has to declare it.
int UdxCallbackDriver::DrawBitmap(const UdxStyle *style, UdxImage *image, int kind, int clipCount, const POINT *clipPoints, const uint8_t *clipNodes, const WorldRect *imageRect, const WorldRect *bounds, const AffineMatrix *placement, int32_t unused) {
    UDX_CALLBACK(UDX_CB_DRAW_BITMAP, DrawBitmap, style, image, kind, clipCount, clipPoints, clipNodes, imageRect, bounds, placement, unused);
}

#undef UDX_CALLBACK

// deviceData is taken as a UdxCallbackTable without a check. When memory runs out the result is
// null and the open entry has not been called.
UdxDevice *UdxMakeCallbackDriver(UdxFront *owner, void *deviceData) {
    return new (std::nothrow) UdxCallbackDriver(owner, static_cast<const UdxCallbackTable *>(deviceData));
}
