/* Lens objects: the recording pass collects a region per lens (its clip shape, bounds
 * and the modifiers that describe its effect) and combines overlapping lenses; the
 * drawing pass replays them, having the host redraw what lies beneath each lens through
 * devices that apply the effect, clipped to the region. */
#ifndef NORVA_DRAWING_FILTERS_UDXLENS_H
#define NORVA_DRAWING_FILTERS_UDXLENS_H

#include <cstddef>
#include <new>
#include <vector>

#include "graphics/colour/colour.h"
#include "graphics/gdi/gdi.h"
#include "graphics/geometry/geometry.h"
#include "drawing/filters/udxfisheye.h"

struct ClrChain;
class GduClipNode;

enum UdxLensKind : uint8_t { UDX_LENS_NONE = 0, UDX_LENS_COLOR = 1, UDX_LENS_MAGNIFY = 2, UDX_LENS_FISHEYE = 3,
                             UDX_LENS_WIREFRAME = 4 };

/* The lens pointer of a style, as far as the drawing interface reads it. */
struct UdxLensRecord {
    uint8_t kind;
    uint8_t reserved[3];
    uint32_t key;
    union {
        int16_t magnify;   /* tenths: 20 doubles */
        int16_t strength;  /* fish-eye, per cent */
        struct {
            uint8_t kind;
            uint8_t reserved;
            int16_t rate;
            ClrColor first, second;
        } color;
        UdxWireframe wireframe;
    };
    int32_t reserved40;
    int32_t frozen;
    int32_t viewX, viewY;
};
static_assert(offsetof(UdxLensRecord, key) == 4, "key at 4");
static_assert(offsetof(UdxLensRecord, color.rate) == 10, "colour rate at 10");
static_assert(offsetof(UdxLensRecord, color.second) == 24, "second colour at 24");
static_assert(offsetof(UdxLensRecord, frozen) == 44, "frozen flag at 44");
static_assert(sizeof(UdxLensRecord) == 56, "the lens record is 56 bytes");

class UdxModifier {
public:
    enum Kind { BASE = 0, MATRIX = 1, COLOR = 2, WIREFRAME = 3, FISHEYE = 4 };
    UdxModifier(int kind, uint32_t key) : kind_(kind), key_(key) {}
    virtual ~UdxModifier() = default;
    virtual UdxModifier *Clone() const { return nullptr; }
    virtual int ChangesGeometry() const { return 0; }
    virtual int IsNonLinear() const { return 0; }
    /* 1 when the next modifier was taken into this one (and deleted). */
    virtual int Absorb(UdxModifier *) { return 0; }
    virtual int ApplyToColor(int32_t *, int32_t *, int32_t *) { return 0; }
    /* The points of an owned path shape through the modifier (a bent path replaces the
     * shape's arrays when it needs more room); the new count. */
    virtual int TransformShape(GduShape *shape) { return shape->count; }
    /* Puts the device that applies the effect directly after the given one; 1 when one
     * was put in place. */
    virtual int InstallDevice(UdxDevice *) { return 0; }
    /* The rectangle's two corners through the modifier; 0 when it leaves them. */
    virtual int TransformRect(WorldRect *) { return 0; }
    int Kind() const { return kind_; }
    uint32_t Key() const { return key_; }

protected:
    int kind_;
    uint32_t key_;
};

class UdxMatrixModifier : public UdxModifier {
public:
    UdxMatrixModifier(uint32_t key, const AffineMatrix *m) : UdxModifier(MATRIX, key), matrix_(*m) {}
    UdxModifier *Clone() const override;
    int ChangesGeometry() const override { return 1; }
    int TransformShape(GduShape *shape) override;
    int InstallDevice(UdxDevice *device) override;
    int TransformRect(WorldRect *rect) override;
    const AffineMatrix &Matrix() const { return matrix_; }

private:
    AffineMatrix matrix_;
};

class UdxColorModifier : public UdxModifier {
public:
    /* Takes the transform over and tags it with the key. */
    UdxColorModifier(uint32_t key, ClrXform *xform);
    UdxColorModifier(uint32_t key, ClrChain *chain) : UdxModifier(COLOR, key), chain_(chain) {}
    ~UdxColorModifier() override;
    UdxModifier *Clone() const override;
    int Absorb(UdxModifier *next) override;
    int ApplyToColor(int32_t *r, int32_t *g, int32_t *b) override;
    int InstallDevice(UdxDevice *device) override;
    const ClrChain *Chain() const { return chain_; }

private:
    ClrChain *chain_ = nullptr;
};

class UdxWireframeModifier : public UdxModifier {
public:
    UdxWireframeModifier(uint32_t key, const UdxWireframe *record) : UdxModifier(WIREFRAME, key), record_(*record) {}
    UdxModifier *Clone() const override { return new (std::nothrow) UdxWireframeModifier(key_, &record_); }
    int ApplyToColor(int32_t *r, int32_t *g, int32_t *b) override;
    int InstallDevice(UdxDevice *device) override;

private:
    UdxWireframe record_;
};

class UdxFishEyeModifier : public UdxModifier {
public:
    UdxFishEyeModifier(uint32_t key, const UdxFishEye *lens) : UdxModifier(FISHEYE, key), lens_(*lens) {}
    UdxModifier *Clone() const override { return new (std::nothrow) UdxFishEyeModifier(key_, &lens_); }
    int ChangesGeometry() const override { return 1; }
    int IsNonLinear() const override { return 1; }
    int TransformShape(GduShape *shape) override;
    int InstallDevice(UdxDevice *device) override;
    int TransformRect(WorldRect *) override { return 1; }

private:
    UdxFishEye lens_;
};

class UdxModifierList {
public:
    UdxModifierList() = default;
    ~UdxModifierList();
    UdxModifierList(const UdxModifierList &) = delete;
    UdxModifierList &operator=(const UdxModifierList &) = delete;
    /* Takes the modifier over: absorbed by the last one, or appended. */
    void Append(UdxModifier *modifier);
    /* Clones of every modifier of the other list, appended in order. */
    void AppendClones(const UdxModifierList &other);
    size_t Count() const { return items_.size(); }
    UdxModifier *At(size_t i) const { return items_[i]; }
    int geometry = 0, nonLinear = 0;

private:
    std::vector<UdxModifier *> items_;
};

struct UdxLensRegion {
    uint32_t drawingKey = 0, originKey = 0;
    GduShape clip = {};
    WorldRect bounds = {};
    int32_t container = 0, geometry = 0, nonLinear = 0;
    UdxModifierList modifiers;
    std::vector<uint32_t> combinedKeys;

    UdxLensRegion() = default;
    ~UdxLensRegion();
    UdxLensRegion(const UdxLensRegion &) = delete;
    UdxLensRegion &operator=(const UdxLensRegion &) = delete;
    void AddModifier(UdxModifier *modifier);
    /* The part of this (later) region's area where the earlier region's area lies as
     * this region's lens shows it; null when they do not meet. */
    UdxLensRegion *Combine(const UdxLensRegion *earlier) const;
    /* Keys, flags, shape, bounds and modifier clones; not the combined keys. */
    UdxLensRegion *Copy() const;
};

/* Regions in recording order, owned. */
struct UdxLensRegionList {
    std::vector<UdxLensRegion *> regions;
    /* 1 for a list a caller gave to the recording: freeing it through the drawing
     * context leaves it alone. */
    int callerOwned = 0;
    ~UdxLensRegionList() { Clear(); }
    void Clear();
};

/* A region for the lens record, shape and key (null bounds: the shape's box); null when
 * it cannot be made. */
UdxLensRegion *UdxMakeLensRegion(const UdxLensRecord *lens, const GduShape *shape, uint32_t key,
                                 const WorldRect *bounds);
/* Adds the regions where lenses overlap, each right after the last region of its key. */
void UdxCombineLensRegions(UdxLensRegionList *list);

/* A filter of the lens passes: a rectangle or ellipse that AsPath picks goes on as the
 * path it draws, so that the pass, which acts on paths, sees it. */
class UdxLensPathFilter : public UdxPathShapeFilter {
public:
    using UdxPathShapeFilter::UdxPathShapeFilter;

protected:
    /* Those with a lens. */
    bool AsPath(const UdxStyle *style) const override { return style && style->lens; }
};

class UdxRecordingFilter : public UdxLensPathFilter {
public:
    /* Records into the given list (emptied first), or into a list of its own. */
    UdxRecordingFilter(UdxFront *owner, UdxDevice *next, UdxLensRegionList *list);
    ~UdxRecordingFilter() override;
    int IsRectVisible(const WorldRect *) override { return 1; }
    UDX_OVERRIDES(PolyCurve, QueryCapability);
    /* The combined list, now the caller's; null when nothing was recorded. */
    UdxLensRegionList *TakeRegions();

protected:
    /* Every one: the recording pass draws nothing of its own. */
    bool AsPath(const UdxStyle *) const override { return true; }

private:
    void RebuildContainerClip();
    UdxLensRegionList *list_;
    int ownsList_;
    GduClipNode *containers_ = nullptr;
    GduShape containerClip_ = {};
};

class UdxReplayFilter : public UdxLensPathFilter {
public:
    /* Takes the list over. */
    UdxReplayFilter(UdxFront *owner, UdxDevice *next, UdxLensRegionList *list);
    ~UdxReplayFilter() override;
    UDX_OVERRIDES(PolyCurve);
    const UdxLensRegionList *Regions() const { return list_; }

private:
    UdxLensRegionList *list_;
    int depth_ = 0;
};

/* Draws one region of a lens: the background and the host's redrawing of what lies
 * beneath, through the region's modifier devices, clipped to the region. */
class UdxBoundsClipDevice : public UdxLensPathFilter {
public:
    /* Takes the region over and installs its modifiers' devices behind itself. */
    UdxBoundsClipDevice(UdxFront *owner, UdxDevice *next, UdxReplayFilter *replay, UdxLensRegion *region);
    ~UdxBoundsClipDevice() override;
    UDX_OVERRIDES(PolyCurve);
    int DrawLens(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                 const WorldRect *bounds, WorldRect *drawn);

private:
    void Install();
    void Uninstall();
    void DrawPart(const GduShape *clip);

    UdxReplayFilter *replay_;
    UdxLensRegion *region_;
    UdxDevice *base_;
    int clipDepth_ = 0;
};

struct UdxFilterArgs;
UdxDevice *UdxMakeRecordingFilter(int kind, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *args);
UdxDevice *UdxMakeReplayFilter(int kind, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *args);
/* Puts the region-list procedures of the drawing context in place. */
void UdxRegisterLensRegions(void);

#endif
