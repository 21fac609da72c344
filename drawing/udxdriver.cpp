// Output driver base: what every driver can express through its other operations.
#include "drawing/udxdriver.h"

#include <cstring>
#include <new>

#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/geometry/geometry.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/udxfactory.h"
#include "drawing/udxfront.h"
#include "drawing/udxentry.h"

/* ---- Pointer stack ---- */

UdxPointerStack::~UdxPointerStack() {
    while (last_) Pop();
}

// The list is circular: last_ is the oldest node and its next is the newest, so one pointer serves
// both ends. After pushing A and then B, last_ is A, A points to B and B points back to A. Returns
// 0 without memory, and the value then stays with the caller.
int UdxPointerStack::Push(void *value) {
    Node *node = new (std::nothrow) Node{nullptr, value};
    if (!node) return 0;
    if (last_) {
        node->next = last_->next;
        last_->next = node;
    } else {
        node->next = node;
        last_ = node;
    }
    return 1;
}

// Takes the newest node, which is last_->next, so values come back in reverse order of pushing.
// Null means an empty stack, but a stored null looks the same; loops that stop on null need
// non-null values.
void *UdxPointerStack::Pop() {
    if (!last_) return nullptr;
    Node *first = last_->next;
    void *value = first->value;
    if (first == last_)
        last_ = nullptr;
    else
        last_->next = first->next;
    delete first;
    return value;
}

/* ---- Driver ---- */

int UdxHostedDriver::SetHostCallbacks(const UdxHostCallbacks *callbacks, UdxHostCallbacks *previous) {
    // The old record is copied before anything is written, so callbacks and previous may point to
    // the same record. Either may be null: without callbacks the call only reads the current
    // record.
    const UdxHostCallbacks old = host_;
    if (callbacks) host_ = *callbacks;
    if (previous) *previous = old;
    return 1;
}

int UdxHostedDriver::CallHostProc1(uint32_t item) { return CallHost(host_.item1, item); }

int UdxHostedDriver::CallHostProc2(uint32_t item) { return CallHost(host_.item2, item); }

UdxOutputDriver::~UdxOutputDriver() {
    // Saved mappings and the driver's own transform copies go with the driver; a
    // transform pushed singly stays its caller's.
    while (void *saved = mappingStack_.Pop()) delete static_cast<UdxMapping *>(saved);
    FreeColorChain();
}

int UdxOutputDriver::IsRectVisible(const WorldRect *) { return 1; }

// Stops at the first nonzero result; characters already drawn stay drawn. A driver whose DrawChar
// goes through DrawCharThroughChars must override this method too, or the two would call each
// other without end.
int UdxOutputDriver::DrawChars(int count, const uint16_t *codes, const POINT *points) {
    for (int i = 0; i < count; ++i) {
        const int result = DrawChar(codes[i], &points[i]);
        if (result) return result;
    }
    return 0;
}

// Runs a whole text object in fixed nesting: object, group, style, characters. Each failure closes
// only what was opened, innermost first, and returns the first error.
int UdxOutputDriver::SimpleText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                                int32_t rotation, const AffineMatrix *matrix, const POINT *points, const char *text,
                                int length, const WorldRect *rect) {
    int32_t scratch = 0;
    int result = BeginTextObject(&scratch);
    if (result) return result;
    result = BeginTextGroup(style, matrix, rect);
    if (result) {
        EndTextObject();
        return result;
    }
    result = SetTextStyle(style, face, styleBits, size, rotation);
    if (result) {
        EndTextGroup();
        EndTextObject();
        return result;
    }
    // A negative length means the text ends at its zero byte; null text then counts as empty.
    if (length < 0) length = text ? static_cast<int>(std::strlen(text)) : 0;
    std::vector<uint16_t> codes;
    try {
        // At least one element is allocated, so DrawChars gets a real array even for a length of
        // zero.
        codes.resize(length > 0 ? length : 1);
    } catch (const std::bad_alloc &) {
        EndTextGroup();
        EndTextObject();
        return UDX_ERR_NO_MEMORY;
    }
    // The cast through uint8_t keeps bytes above 127 positive where char is signed: byte 0xE9
    // becomes 233, not 0xFFE9.
    for (int i = 0; i < length; ++i) codes[i] = static_cast<uint8_t>(text[i]);
    result = DrawChars(length, codes.data(), points);
    EndTextGroup();
    EndTextObject();
    return result;
}

int UdxOutputDriver::SimpleWideText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                                    int32_t rotation, const AffineMatrix *matrix, const POINT *points,
                                    const uint16_t *codes, int count, const WorldRect *rect) {
    const UdxStyle none = {};
    const UdxStyle &given = style ? *style : none;
    const OutlineRecord *outline = given.outline;
    // Kind 1 counts as no outline, just like a missing record.
    const bool outlineDrawn = outline && (outline->flags & OUTLINE_KIND_MASK) != 1;
    const bool behind = outlineDrawn && (outline->flags & OUTLINE_BEHIND_FILL);
    const bool filled = given.fill && given.fill->type != 0;
    // A negative count means the codes end at a zero code; null codes give zero characters.
    if (count < 0) {
        count = 0;
        while (codes && codes[count]) ++count;
    }
    // Outline behind, fill, outline in front: each a text object of its own.
    const struct {
        // At most two passes run, since the outline goes either behind or in front. With a fill
        // and a front outline, the second and third run; with neither fill nor outline, none runs
        // and the result is 0.
        bool runs, keepFill;
    } passes[3] = {{behind, false}, {filled, true}, {outlineDrawn && !behind, false}};
    int result = 0;
    for (const auto &pass : passes) {
        if (!pass.runs) continue;
        UdxStyle copy = given;
        if (pass.keepFill)
            copy.outline = nullptr;
        else
            copy.fill = nullptr;
        int32_t scratch = 0;
        result = BeginTextObject(&scratch);
        if (result) continue;
        result = BeginTextGroup(&copy, matrix, rect);
        if (!result) {
            result = SetTextStyle(style, face, styleBits, size, rotation);
            if (!result) result = DrawChars(count, codes, points);
            // The group is closed even after a failed style or draw call, and the earlier error
            // wins over the one from closing.
            const int closed = EndTextGroup();
            if (!result) result = closed;
        }
        const int ended = EndTextObject();
        if (!result) result = ended;
    }
    return result;
}

int UdxOutputDriver::Rectangle(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
                               int32_t radius, int32_t rotation, const WorldRect *bounds, WorldRect *drawn) {
    return GduDrawRectangleAsPolyCurve(this, style, cx, cy, width, height, radius, rotation, bounds, drawn);
}

int UdxOutputDriver::Ellipse(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
                             int32_t startAngle, int32_t endAngle, int32_t pie, int32_t rotation,
                             const WorldRect *bounds, WorldRect *drawn) {
    return GduDrawEllipseAsPolyCurve(this, style, cx, cy, width, height, startAngle, endAngle, pie, rotation, bounds,
                                     drawn);
}

/* ---- Colour transforms ---- */

int UdxOutputDriver::AddToChain(ClrXform *xform, PushKind kind) {
    // Room is reserved before the chain changes, so the push_back calls below cannot throw and
    // leave the chain and pushes_ out of step. A return of 0 means no memory; an owned transform
    // is destroyed on that path, so callers never free it themselves.
    try {
        pushes_.reserve(pushes_.size() + 1);
    } catch (const std::bad_alloc &) {
        if (kind == PUSH_OWNED) ClrXformDestroy(xform);
        return 0;
    }
    if (ClrChainAdd(colorChain_, xform)) {
        pushes_.push_back(kind);
    } else {
        // A full chain drops the transform; remember it so that its pop removes nothing.
        if (kind == PUSH_OWNED) ClrXformDestroy(xform);
        pushes_.push_back(PUSH_DROPPED);
    }
    return 1;
}

// Unwinds pushes_ from the newest entry, because its kinds line up with the chain's order. A
// dropped push has no chain entry, so popping for it would remove another push's transform.
void UdxOutputDriver::FreeColorChain() {
    if (!colorChain_) return;
    while (!pushes_.empty()) {
        const uint8_t kind = pushes_.back();
        pushes_.pop_back();
        if (kind == PUSH_DROPPED) continue;
        ClrXform *xform = ClrChainPop(colorChain_);
        if (kind == PUSH_OWNED) ClrXformDestroy(xform);
    }
    // Anything left was never recorded as a push; the chain holds no caller's transform.
    ClrChainDestroy(colorChain_);
    colorChain_ = nullptr;
}

// A null transform switches colour transforms off for one level but leaves the chain intact, so
// popping that level can bring the earlier transforms back.
int UdxOutputDriver::PushColorTransform(ClrXform *xform) {
    if (!colorChain_) {
        colorChain_ = ClrChainCreate();
        if (!colorChain_) return UDX_ERR_NO_MEMORY;
    }
    if (!xform) {
        SetColorTransform(nullptr);
        ++disabledColorLevels_;
        return 0;
    }
    if (!AddToChain(xform, PUSH_CALLERS)) return UDX_ERR_NO_MEMORY;
    // The result is ignored, so pushes still succeed on a driver that keeps the base
    // SetColorTransform, which answers unsupported.
    SetColorTransform(colorChain_);
    return 0;
}

// While transforms are disabled, the chain's entries are only counted. After a null push the level
// is 1; a chain of 3 makes it 4, popping 3 returns it to 1, and one more pop enables the
// transforms again.
int UdxOutputDriver::PushColorTransformChain(const ClrChain *chain) {
    if (disabledColorLevels_ > 0) {
        disabledColorLevels_ += ClrChainCount(chain);
        return 0;
    }
    if (!colorChain_) {
        colorChain_ = ClrChainCreate();
        if (!colorChain_) return UDX_ERR_NO_MEMORY;
    }
    const int count = ClrChainCount(chain);
    for (int i = 0; i < count; ++i) {
        // The driver adds copies that it owns and destroys when popped, so the given chain is only
        // read.
        ClrXform *copy = ClrXformCopy(chain->xforms[i]);
        if (!copy) return UDX_ERR_NO_MEMORY;
        if (!AddToChain(copy, PUSH_OWNED)) return UDX_ERR_NO_MEMORY;
    }
    SetColorTransform(colorChain_);
    return 0;
}

int UdxOutputDriver::PopColorTransforms(int count) {
    if (disabledColorLevels_ > 0) {
        disabledColorLevels_ -= count;
        if (disabledColorLevels_ > 0) return 0;
        disabledColorLevels_ = 0;
    } else {
        // Counts pushes rather than chain entries, so a dropped push uses up one step without
        // touching the chain. A count beyond the recorded pushes stops when they run out.
        for (int i = 0; i < count && !pushes_.empty(); ++i) {
            const uint8_t kind = pushes_.back();
            pushes_.pop_back();
            if (kind == PUSH_DROPPED) continue;
            ClrXform *xform = ClrChainPop(colorChain_);
            if (kind == PUSH_OWNED) ClrXformDestroy(xform);
        }
    }
    // The chain goes only when no push is recorded either, as dropped pushes may outlast the last
    // real entry. Clearing the pointer makes the call below pass null instead of a destroyed
    // chain.
    if (colorChain_ && ClrChainCount(colorChain_) == 0 && pushes_.empty()) {
        ClrChainDestroy(colorChain_);
        colorChain_ = nullptr;
    }
    SetColorTransform(colorChain_);
    return 0;
}

/* ---- Mapping ---- */

int UdxOutputDriver::PushMappingMode(const WorldRect *logical, const WorldRect *target) {
    UdxMapping *saved = new (std::nothrow) UdxMapping();
    if (!saved) return UDX_ERR_NO_MEMORY;
    // The base GetDeviceMapping returns 0, so this push fails for a driver that does not override
    // it. The current mapping must be read before the new one replaces it.
    if (!GetDeviceMapping(saved)) {
        delete saved;
        return UDX_ERR_FAILED;
    }
    if (!mappingStack_.Push(saved)) {
        delete saved;
        return UDX_ERR_NO_MEMORY;
    }
    UdxMapping mapping;
    // Both origins sit at the bottom left corner, and the y extents run from bottom to top. With
    // the base ToDeviceUnits, a target from (0, 0) to (254000, 508000) gives viewport origin (0,
    // 200) and extents (100, -200).
    mapping.windowOrgX = logical->left;
    mapping.windowOrgY = logical->bottom;
    mapping.windowExtX = logical->right - logical->left;
    mapping.windowExtY = logical->top - logical->bottom;
    const POINT corners[2] = {{target->left, target->top}, {target->right, target->bottom}};
    POINT d[2] = {};
    ToDeviceUnits(2, corners, d);
    mapping.viewportOrgX = d[0].x;
    mapping.viewportOrgY = d[1].y;
    mapping.viewportExtX = d[1].x - d[0].x;
    mapping.viewportExtY = d[0].y - d[1].y;
    SetDeviceMapping(&mapping);
    return 0;
}

// Reinstates the mapping saved by the matching push and frees it; a pop without a push fails and
// leaves the mapping alone.
int UdxOutputDriver::PopMappingMode() {
    UdxMapping *saved = static_cast<UdxMapping *>(mappingStack_.Pop());
    if (!saved) return UDX_ERR_FAILED;
    SetDeviceMapping(saved);
    delete saved;
    return 0;
}

int UdxOutputDriver::PlayEmbeddedMetafile(MetaStream *stream) {
    UdxMetafilePlayer play = UdxGetMetafilePlayer();
    if (!stream || !play) return UDX_ERR_META_PLAY;
    // The player gets the owner, not this driver. Any nonzero answer from it becomes the one
    // playback error.
    return play(stream, owner_) ? UDX_ERR_META_PLAY : 0;
}

/* ---- Units: 2540 internal units to a device unit, truncated toward zero ---- */

int UdxOutputDriver::ToDeviceUnits(int count, const POINT *source, POINT *destination) {
    // Each coordinate is read before its own slot is written, so source and destination may be the
    // same array. 5079 becomes 1 and -2539 becomes 0.
    for (int i = 0; i < count; ++i) {
        destination[i].x = source[i].x / UDX_UNITS_PER_DEVICE_UNIT;
        destination[i].y = source[i].y / UDX_UNITS_PER_DEVICE_UNIT;
    }
    return 1;
}

// Reverses the scaling but not the truncation: 5079 converted to device units and back gives 2540.
int UdxOutputDriver::FromDeviceUnits(int count, const POINT *source, POINT *destination) {
    for (int i = 0; i < count; ++i) {
        destination[i].x = source[i].x * UDX_UNITS_PER_DEVICE_UNIT;
        destination[i].y = source[i].y * UDX_UNITS_PER_DEVICE_UNIT;
    }
    return 1;
}

int UdxOutputDriver::SetGlobalTransfo(const AffineMatrix *) { return UDX_ERR_UNSUPPORTED; }
int UdxOutputDriver::AddGlobalTransfo(const AffineMatrix *) { return UDX_ERR_UNSUPPORTED; }
int UdxOutputDriver::RestoreLastGlobalTransfo() { return UDX_ERR_UNSUPPORTED; }

int UdxOutputDriver::SetDeviceMapping(const UdxMapping *) { return 0; }
int UdxOutputDriver::GetDeviceMapping(UdxMapping *) { return 0; }
int UdxOutputDriver::SetColorTransform(ClrChain *) { return UDX_ERR_UNSUPPORTED; }
int UdxOutputDriver::DriverSlot94(intptr_t) { return 0; }
void UdxOutputDriver::DriverSlot95(intptr_t) {}
int UdxOutputDriver::DriverSlot96(intptr_t) { return UDX_ERR_UNSUPPORTED; }
