// The callback driver: each operation goes to its entry of the caller's table when
// there is one, else to the output driver base.
#include "drawing/udxcallback.h"

#include <new>

namespace {

// Calls an untyped entry as a function of the user data and the given arguments.
template <typename... Args>
int32_t CallEntry(UdxCallbackProc entry, uint32_t userData, Args... args) {
    return reinterpret_cast<int32_t (*)(uint32_t, Args...)>(entry)(userData, args...);
}

}  // namespace

UdxCallbackDriver::UdxCallbackDriver(UdxFront *owner, const UdxCallbackTable *table)
    : UdxOutputDriver(owner), table_(table) {
    if (UdxCallbackProc open = Entry(UDX_CB_OPEN)) CallEntry(open, table_->userData);
}

UdxCallbackDriver::~UdxCallbackDriver() {
    if (UdxCallbackProc close = Entry(UDX_CB_CLOSE)) CallEntry(close, table_->userData);
}


int UdxCallbackDriver::AddClippingRegion(const GduShape *region, int combine, int flag) {
    // The table's entry takes the region and the combine mode only.
    if (UdxCallbackProc entry = Entry(UDX_CB_ADD_CLIPPING_REGION)) return CallEntry(entry, table_->userData, region, combine);
    return UdxOutputDriver::AddClippingRegion(region, combine, flag);
}

int UdxCallbackDriver::BeginLayer(int32_t layer) {
    if (UdxCallbackProc entry = Entry(UDX_CB_BEGIN_LAYER)) return CallEntry(entry, table_->userData, layer);
    return UdxOutputDriver::BeginLayer(layer);
}

int UdxCallbackDriver::BeginGroup() {
    if (UdxCallbackProc entry = Entry(UDX_CB_BEGIN_GROUP)) return CallEntry(entry, table_->userData);
    return UdxOutputDriver::BeginGroup();
}

int UdxCallbackDriver::BeginPage() {
    if (UdxCallbackProc entry = Entry(UDX_CB_BEGIN_PAGE)) return CallEntry(entry, table_->userData);
    return UdxOutputDriver::BeginPage();
}

int UdxCallbackDriver::BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) {
    if (UdxCallbackProc entry = Entry(UDX_CB_BEGIN_TEXT_GROUP)) return CallEntry(entry, table_->userData, style, matrix, rect);
    return UdxOutputDriver::BeginTextGroup(style, matrix, rect);
}

int UdxCallbackDriver::BeginTextObject(void *tag) {
    if (UdxCallbackProc entry = Entry(UDX_CB_BEGIN_TEXT_OBJECT)) return CallEntry(entry, table_->userData, tag);
    return UdxOutputDriver::BeginTextObject(tag);
}

int UdxCallbackDriver::QueryCapability(int code, const void *argument) {
    if (UdxCallbackProc entry = Entry(UDX_CB_QUERY_CAPABILITY)) return CallEntry(entry, table_->userData, code, argument);
    return UdxOutputDriver::QueryCapability(code, argument);
}

int UdxCallbackDriver::ClearClipping() {
    if (UdxCallbackProc entry = Entry(UDX_CB_CLEAR_CLIPPING)) return CallEntry(entry, table_->userData);
    return UdxOutputDriver::ClearClipping();
}

int UdxCallbackDriver::Comment(const void *data, int32_t kind) {
    if (UdxCallbackProc entry = Entry(UDX_CB_COMMENT)) return CallEntry(entry, table_->userData, data, kind);
    return UdxOutputDriver::Comment(data, kind);
}

int UdxCallbackDriver::DrawChar(uint32_t code, const POINT *point) {
    if (UdxCallbackProc entry = Entry(UDX_CB_DRAW_CHAR)) return CallEntry(entry, table_->userData, code, point);
    return UdxOutputDriver::DrawChar(code, point);
}

int UdxCallbackDriver::DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect, const AffineMatrix *placement, const WorldRect *bounds, int32_t word1, int32_t word2) {
    if (UdxCallbackProc entry = Entry(UDX_CB_DRAW_IMAGE)) return CallEntry(entry, table_->userData, style, image, kind, imageRect, placement, bounds, word1, word2);
    return UdxOutputDriver::DrawImage(style, image, kind, imageRect, placement, bounds, word1, word2);
}

int UdxCallbackDriver::Ellipse(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t startAngle, int32_t endAngle, int32_t pie, int32_t rotation, const WorldRect *bounds, WorldRect *drawn) {
    if (UdxCallbackProc entry = Entry(UDX_CB_ELLIPSE)) return CallEntry(entry, table_->userData, style, cx, cy, width, height, startAngle, endAngle, pie, rotation, bounds, drawn);
    return UdxOutputDriver::Ellipse(style, cx, cy, width, height, startAngle, endAngle, pie, rotation, bounds, drawn);
}

int UdxCallbackDriver::EndLayer() {
    if (UdxCallbackProc entry = Entry(UDX_CB_END_LAYER)) return CallEntry(entry, table_->userData);
    return UdxOutputDriver::EndLayer();
}

int UdxCallbackDriver::EndGroup() {
    if (UdxCallbackProc entry = Entry(UDX_CB_END_GROUP)) return CallEntry(entry, table_->userData);
    return UdxOutputDriver::EndGroup();
}

int UdxCallbackDriver::EndPage() {
    if (UdxCallbackProc entry = Entry(UDX_CB_END_PAGE)) return CallEntry(entry, table_->userData);
    return UdxOutputDriver::EndPage();
}

int UdxCallbackDriver::EndTextGroup() {
    if (UdxCallbackProc entry = Entry(UDX_CB_END_TEXT_GROUP)) return CallEntry(entry, table_->userData);
    return UdxOutputDriver::EndTextGroup();
}

int UdxCallbackDriver::EndTextObject() {
    if (UdxCallbackProc entry = Entry(UDX_CB_END_TEXT_OBJECT)) return CallEntry(entry, table_->userData);
    return UdxOutputDriver::EndTextObject();
}

int UdxCallbackDriver::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes, const WorldRect *bounds, WorldRect *drawn) {
    if (UdxCallbackProc entry = Entry(UDX_CB_POLY_CURVE)) return CallEntry(entry, table_->userData, style, count, points, nodes, bounds, drawn);
    return UdxOutputDriver::PolyCurve(style, count, points, nodes, bounds, drawn);
}

int UdxCallbackDriver::IsRectVisible(const WorldRect *rect) {
    if (UdxCallbackProc entry = Entry(UDX_CB_IS_RECT_VISIBLE)) return CallEntry(entry, table_->userData, rect);
    return UdxOutputDriver::IsRectVisible(rect);
}

int UdxCallbackDriver::Rectangle(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t radius, int32_t rotation, const WorldRect *bounds, WorldRect *drawn) {
    if (UdxCallbackProc entry = Entry(UDX_CB_RECTANGLE)) return CallEntry(entry, table_->userData, style, cx, cy, width, height, radius, rotation, bounds, drawn);
    return UdxOutputDriver::Rectangle(style, cx, cy, width, height, radius, rotation, bounds, drawn);
}

int UdxCallbackDriver::RemoveLastClippingRegion() {
    if (UdxCallbackProc entry = Entry(UDX_CB_REMOVE_LAST_CLIPPING_REGION)) return CallEntry(entry, table_->userData);
    return UdxOutputDriver::RemoveLastClippingRegion();
}

int UdxCallbackDriver::SetTextStyle(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size, int32_t rotation) {
    if (UdxCallbackProc entry = Entry(UDX_CB_SET_TEXT_STYLE)) return CallEntry(entry, table_->userData, style, face, styleBits, size, rotation);
    return UdxOutputDriver::SetTextStyle(style, face, styleBits, size, rotation);
}

int UdxCallbackDriver::SimpleText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size, int32_t rotation, const AffineMatrix *matrix, const POINT *points, const char *text, int length, const WorldRect *rect) {
    if (UdxCallbackProc entry = Entry(UDX_CB_SIMPLE_TEXT)) return CallEntry(entry, table_->userData, style, face, styleBits, size, rotation, matrix, points, text, length, rect);
    return UdxOutputDriver::SimpleText(style, face, styleBits, size, rotation, matrix, points, text, length, rect);
}

int UdxCallbackDriver::SimpleWideText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size, int32_t rotation, const AffineMatrix *matrix, const POINT *points, const uint16_t *codes, int count, const WorldRect *rect) {
    if (UdxCallbackProc entry = Entry(UDX_CB_SIMPLE_WIDE_TEXT)) return CallEntry(entry, table_->userData, style, face, styleBits, size, rotation, matrix, points, codes, count, rect);
    return UdxOutputDriver::SimpleWideText(style, face, styleBits, size, rotation, matrix, points, codes, count, rect);
}

int UdxCallbackDriver::SetThumbnail(const void *data, int32_t bytes) {
    if (UdxCallbackProc entry = Entry(UDX_CB_SET_THUMBNAIL)) return CallEntry(entry, table_->userData, data, bytes);
    return UdxOutputDriver::SetThumbnail(data, bytes);
}

int UdxCallbackDriver::SetHostCallbacks(const UdxHostCallbacks *callbacks, UdxHostCallbacks *previous) {
    if (UdxCallbackProc entry = Entry(UDX_CB_SET_HOST_CALLBACKS)) return CallEntry(entry, table_->userData, callbacks, previous);
    return UdxOutputDriver::SetHostCallbacks(callbacks, previous);
}

int UdxCallbackDriver::AcceptsRecording() {
    if (UdxCallbackProc entry = Entry(UDX_CB_ACCEPTS_RECORDING)) return CallEntry(entry, table_->userData);
    return UdxOutputDriver::AcceptsRecording();
}

int UdxCallbackDriver::SetGlobalTransfo(const AffineMatrix *matrix) {
    if (UdxCallbackProc entry = Entry(UDX_CB_SET_GLOBAL_TRANSFO)) return CallEntry(entry, table_->userData, matrix);
    return UdxOutputDriver::SetGlobalTransfo(matrix);
}

int UdxCallbackDriver::AddGlobalTransfo(const AffineMatrix *matrix) {
    if (UdxCallbackProc entry = Entry(UDX_CB_ADD_GLOBAL_TRANSFO)) return CallEntry(entry, table_->userData, matrix);
    return UdxOutputDriver::AddGlobalTransfo(matrix);
}

int UdxCallbackDriver::RestoreLastGlobalTransfo() {
    if (UdxCallbackProc entry = Entry(UDX_CB_RESTORE_LAST_GLOBAL_TRANSFO)) return CallEntry(entry, table_->userData);
    return UdxOutputDriver::RestoreLastGlobalTransfo();
}

int UdxCallbackDriver::BeginTextStream(int32_t word) {
    if (UdxCallbackProc entry = Entry(UDX_CB_BEGIN_TEXT_STREAM)) return CallEntry(entry, table_->userData, word);
    return UdxOutputDriver::BeginTextStream(word);
}

int UdxCallbackDriver::EndTextStream() {
    if (UdxCallbackProc entry = Entry(UDX_CB_END_TEXT_STREAM)) return CallEntry(entry, table_->userData);
    return UdxOutputDriver::EndTextStream();
}

int UdxCallbackDriver::TextFrame(int32_t a, int32_t b, int32_t c, int32_t d) {
    if (UdxCallbackProc entry = Entry(UDX_CB_TEXT_FRAME)) return CallEntry(entry, table_->userData, a, b, c, d);
    return UdxOutputDriver::TextFrame(a, b, c, d);
}

int UdxCallbackDriver::BeginParagraph(int32_t word) {
    if (UdxCallbackProc entry = Entry(UDX_CB_BEGIN_PARAGRAPH)) return CallEntry(entry, table_->userData, word);
    return UdxOutputDriver::BeginParagraph(word);
}

int UdxCallbackDriver::EndParagraph() {
    if (UdxCallbackProc entry = Entry(UDX_CB_END_PARAGRAPH)) return CallEntry(entry, table_->userData);
    return UdxOutputDriver::EndParagraph();
}

int UdxCallbackDriver::CharInfo(int32_t word) {
    if (UdxCallbackProc entry = Entry(UDX_CB_CHAR_INFO)) return CallEntry(entry, table_->userData, word);
    return UdxOutputDriver::CharInfo(word);
}

int UdxCallbackDriver::Characters(int count, const void *data, const int32_t *words) {
    if (UdxCallbackProc entry = Entry(UDX_CB_CHARACTERS)) return CallEntry(entry, table_->userData, count, data, words);
    return UdxOutputDriver::Characters(count, data, words);
}

int UdxCallbackDriver::FillPolygon(const POINT *points, int count, const ClrColor *color) {
    if (UdxCallbackProc entry = Entry(UDX_CB_FILL_POLYGON)) return CallEntry(entry, table_->userData, points, count, color);
    return UdxOutputDriver::FillPolygon(points, count, color);
}

int UdxCallbackDriver::DrawPolyline(const POINT *points, int count, const ClrColor *color) {
    if (UdxCallbackProc entry = Entry(UDX_CB_DRAW_POLYLINE)) return CallEntry(entry, table_->userData, points, count, color);
    return UdxOutputDriver::DrawPolyline(points, count, color);
}

int UdxCallbackDriver::FillPath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color) {
    if (UdxCallbackProc entry = Entry(UDX_CB_FILL_PATH)) return CallEntry(entry, table_->userData, points, nodes, count, color);
    return UdxOutputDriver::FillPath(points, nodes, count, color);
}

int UdxCallbackDriver::CallHostProc2(uint32_t item) {
    if (UdxCallbackProc entry = Entry(UDX_CB_CALL_HOST_PROC2)) return CallEntry(entry, table_->userData, item);
    return UdxOutputDriver::CallHostProc2(item);
}

int UdxCallbackDriver::CallHostProc1(uint32_t item) {
    if (UdxCallbackProc entry = Entry(UDX_CB_CALL_HOST_PROC1)) return CallEntry(entry, table_->userData, item);
    return UdxOutputDriver::CallHostProc1(item);
}

int UdxCallbackDriver::StrokePath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color) {
    if (UdxCallbackProc entry = Entry(UDX_CB_STROKE_PATH)) return CallEntry(entry, table_->userData, points, nodes, count, color);
    return UdxOutputDriver::StrokePath(points, nodes, count, color);
}

int UdxCallbackDriver::DrawBitmap(const UdxStyle *style, UdxImage *image, int kind, int clipCount, const POINT *clipPoints, const uint8_t *clipNodes, const WorldRect *imageRect, const WorldRect *bounds, const AffineMatrix *placement, int32_t unused) {
    if (UdxCallbackProc entry = Entry(UDX_CB_DRAW_BITMAP)) return CallEntry(entry, table_->userData, style, image, kind, clipCount, clipPoints, clipNodes, imageRect, bounds, placement, unused);
    return UdxOutputDriver::DrawBitmap(style, image, kind, clipCount, clipPoints, clipNodes, imageRect, bounds, placement, unused);
}


UdxDevice *UdxMakeCallbackDriver(UdxFront *owner, void *deviceData) {
    return new (std::nothrow) UdxCallbackDriver(owner, static_cast<const UdxCallbackTable *>(deviceData));
}
