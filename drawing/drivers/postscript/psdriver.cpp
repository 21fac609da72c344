// The PostScript driver: drawing operations as PostScript engine calls.
#include "drawing/drivers/postscript/psdriver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "graphics/fonts/fonts.h"
#include "graphics/gdi/gdi.h"
#include "graphics/geometry/geometry.h"
#include "graphics/records/records.h"
#include "print/job/job.h"
#include "print/postscript/postscript.h"
#include "drawing/drivers/postscript/pswarn.h"

// ReadHook and WriteHook copy raw bytes between the two types, so a size mismatch would leave
// members unset or read past the end; this stops the build instead.
static_assert(sizeof(PrintFillRenderHook) == sizeof(UdxHostCallbacks),
              "the job's fill-render hook is a host callback record");

namespace {

// Bits of the job's outputOptions. Either of the first two asks for the warning filter; kUseLevel2
// turns the level 1 checks off again in BeginPage.
constexpr uint32_t kLevel1Limits = 1u << 9;
constexpr uint32_t kFountainBanding = 1u << 10;
constexpr uint32_t kUseLevel2 = 1u << 11;
// World units run 254000 to the inch and PostScript points 72, so 254000 units become 72.0 points.
constexpr double kPointsPerUnit = 72.0 / 254000.0;

// The fill must stay the first member: the constructor allocates this block through a fill pointer
// and casts that pointer back to find the outline.
struct WorkRecords {
    FillRecord fill;
    OutlineRecord outline;
};

// A fill and an outline record in one locked block, freed when it goes out of scope.
class Work {
public:
    // A failed allocation is not thrown, so callers must test ok() before using fill() or
    // outline(), which dereference the block unchecked.
    Work() { MemAllocLockChecked(&handle_, &records_, sizeof(WorkRecords), __FILE__, __LINE__); }
    ~Work() {
        if (handle_) MemUnlockFree(&handle_);
    }
    // A copy would share the handle, and both destructors would free the same block.
    Work(const Work &) = delete;
    Work &operator=(const Work &) = delete;
    bool ok() const { return handle_ != 0 && records_ != nullptr; }
    FillRecord *fill() { return &records_->fill; }
    OutlineRecord *outline() { return &records_->outline; }

private:
    MemHandle handle_ = 0;
    WorkRecords *records_ = nullptr;
};

void ReadHook(const PrintFillRenderHook &hook, UdxHostCallbacks *callbacks) {
    std::memcpy(callbacks, &hook, sizeof *callbacks);
}
void WriteHook(PrintFillRenderHook *hook, const UdxHostCallbacks &callbacks) {
    std::memcpy(hook, &callbacks, sizeof *hook);
}

bool PrinterOutput(const PrintJobRecord *job) { return (job->flags & PRINT_OUTPUT_MASK) == PRINT_OUTPUT_PS_PRINTER; }

// A null record counts as no fill, so optional style members can be passed straight in.
bool HasFill(const FillRecord *fill) { return fill && fill->type != FILL_NONE; }
bool OutlineDrawn(const OutlineRecord *outline) {
    return outline && (outline->flags & OUTLINE_KIND_MASK) != 1;
}

// May be null; the callers test it before touching the object count.
UdxFront *OutputContext(const PrintJobRecord *job) { return static_cast<UdxFront *>(job->outputContext); }

}  // namespace

// Takes over the job's fill-render hook for the driver's lifetime. The previous callbacks are kept
// twice: host_ is what DrawThroughHost calls, saved_ is what the destructor puts back. A failed
// allocation of the text records is not reported here but shows later, when SetTextStyle finds
// work_ empty.
UdxPostScriptDriver::UdxPostScriptDriver(UdxFront *owner, PrintJobRecord *job) : UdxHostedDriver(owner), job_(job) {
    ReadHook(job_->fillRenderHook, &host_);
    saved_ = host_;
    // Starting from a copy of the host's record means that any member InitHostCallbacks leaves
    // alone keeps the host's value.
    UdxHostCallbacks mine = host_;
    InitHostCallbacks(&mine);
    WriteHook(&job_->fillRenderHook, mine);
    MemAllocLockChecked(&work_, &workRecords_.fill, sizeof(WorkRecords), __FILE__, __LINE__);
    if (work_ && workRecords_.fill)
        workRecords_.outline = &reinterpret_cast<WorkRecords *>(workRecords_.fill)->outline;
    else
        workRecords_ = {nullptr, nullptr};
    MtxIdentity(&textMatrix_);
    // Only the wish is noted here; BeginPage builds the filter and links it into the owner's
    // chain.
    filterWanted_ = (job_->outputOptions & (kLevel1Limits | kFountainBanding)) != 0;
}

UdxPostScriptDriver::~UdxPostScriptDriver() {
    // The job must still exist at this point, as its hook is written back. DrawThroughHost depends
    // on this order when it frees its copy of the job last.
    WriteHook(&job_->fillRenderHook, saved_);
    if (font_) FMReleaseFont(font_);
    if (work_) MemUnlockFree(&work_);
    delete retired_;
}

// Removes the warning filter in two steps once the job carries the "don't warn again" option. The
// first call unlinks it and parks it in retired_; the next call, from whichever operation comes
// then, deletes it. The destructor deletes one still parked.
void UdxPostScriptDriver::DropFilterIfAsked() {
    if (retired_) {
        delete retired_;
        retired_ = nullptr;
    }
    if (!filter_ || !(job_->outputOptions & PS_OUTPUT_DONT_WARN_AGAIN)) return;
    UdxDevice *before = filter_->FindPredecessor();
    if (before) before->RemoveNext();
    // The filter may be the caller of this operation: it is deleted at the next check.
    retired_ = filter_;
    filter_ = nullptr;
}

// Inside a pattern the printed block has to be enclosed as "@sax [{ ... }] @eax"; at depth 0
// nothing is added. CloseWrap repeats the same test, so the pattern depth must not change between
// the two calls or the brackets come out unbalanced.
void UdxPostScriptDriver::OpenWrap() {
    if (job_->engineState && PsPatternDepth(job_->engineState) > 0) PsPrintf(job_, "@sax [{");
}

void UdxPostScriptDriver::CloseWrap() {
    if (job_->engineState && PsPatternDepth(job_->engineState) > 0) PsPrintf(job_, "}] @eax");
}

// Counts an object only when it is drawn while another object's bitmap or vector fill is being
// written. PolyCurve and DrawImage call it after their own drawing.
void UdxPostScriptDriver::RaiseObjectCountInComplexFill() {
    UdxFront *output = OutputContext(job_);
    if (output && job_->engineState && job_->engineState->complexFillDepth > 0)
        UdxSetObjectCount(output, UdxGetObjectCount(output) + 1);
}

int UdxPostScriptDriver::IsRectVisible(const WorldRect *rect) {
    int visible = 1;
    if (clipSet_ && rect) {
        // Corners may come in either order, so they are sorted first; y grows upwards, which makes
        // top the larger value. With a clip from 0 to 100 across, a rectangle from 100 to 200 is
        // visible and one from 101 to 200 is not.
        const int32_t top = std::max(rect->top, rect->bottom), bottom = std::min(rect->top, rect->bottom);
        const int32_t left = std::min(rect->left, rect->right), right = std::max(rect->left, rect->right);
        // Touching the clip's edge counts as visible.
        visible = left <= clipBounds_.right && right >= clipBounds_.left && bottom <= clipBounds_.top &&
                  top >= clipBounds_.bottom;
    }
    DropFilterIfAsked();
    return visible;
}

// ---- Text ----

int UdxPostScriptDriver::BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) {
    // Only records the group's settings and prints nothing: the text object is opened by
    // SetTextStyle, which has to come before any DrawChar or DrawChars.
    textOpen_ = 0;
    // The style holds pointers, so the fill and outline it names must stay alive until
    // SetTextStyle has read them.
    attributes_ = style ? *style : UdxStyle{};
    if (matrix)
        textMatrix_ = *matrix;
    else
        MtxIdentity(&textMatrix_);
    groupRect_ = rect ? *rect : WorldRect{0, 0, 0, 0};
    // Filled text prints without its outline.
    textFilled_ = HasFill(attributes_.fill);
    if (textFilled_) attributes_.outline = nullptr;
    DropFilterIfAsked();
    return UDX_OK;
}

// Does nothing when no text object is open, so a repeated call is harmless. Clearing font_ makes
// later characters fail with UDX_ERR_ORDER until SetTextStyle is called again.
int UdxPostScriptDriver::EndTextGroup() {
    if (textOpen_) {
        PsEndTextObject(job_);
        if (font_) FMReleaseFont(font_);
        font_ = 0;
        textOpen_ = 0;
    }
    return UDX_OK;
}

// Each style change closes the open text object and starts another, because fill, outline and
// matrix are given to the engine when the object begins. The group's matrix and rectangle are
// reused from BeginTextGroup.
int UdxPostScriptDriver::SetTextStyle(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                                      int32_t rotation) {
    fontKey_ = face;
    styleBits_ = styleBits;
    size_ = size;
    rotation_ = rotation;
    if (textOpen_) EndTextGroup();
    if (!work_) return UDX_ERR_NO_MEMORY;
    InitFillRecord(workRecords_.fill, attributes_.fill);
    InitOutlineRecord(workRecords_.outline, attributes_.outline);
    PsApplyOverprint(job_, workRecords_.fill, workRecords_.outline, 1);
    // The passed style is tested rather than attributes_, since BeginTextGroup has already removed
    // the outline there for filled text. A caller's visible outline therefore still suppresses the
    // spread outline.
    if (textFilled_ && !OutlineDrawn(style ? style->outline : nullptr))
        PsAddSpreadOutline(job_, workRecords_.fill, workRecords_.outline, 1, size);
    if (!PsBeginTextObject(job_, &textMatrix_, workRecords_.fill, workRecords_.outline, &groupRect_))
        return UDX_ERR_FAILED;
    // Set before the font is created, so that if creation fails EndTextGroup still closes the
    // object just begun.
    textOpen_ = 1;
    font_ = FMCreateFont(nullptr, face, static_cast<uint32_t>(styleBits), size, &textMatrix_, rotation, fontFlags_);
    if (!font_) return UDX_ERR_FAILED;
    // For a substituted font the key becomes a hash of the face's name instead of the face number;
    // if the face information cannot be read, the number stays.
    if (FMIsSubstitutedFontShared(font_)) {
        FaceInfo info;
        if (FMGetFaceInfo(face, &info)) fontKey_ = PsHashName(info.faceName);
    }
    PsInvalidateFont(job_);
    return UDX_OK;
}

int UdxPostScriptDriver::DrawChar(uint32_t code, const POINT *point) {
    // A missing font means SetTextStyle has not succeeded since the last group ended.
    if (!font_ || !point) return UDX_ERR_ORDER;
    const PsFontDescriptor font = {fontKey_, size_, static_cast<uint32_t>(styleBits_)};
    PsShowTextRun(job_, font_, &font, workRecords_.fill, workRecords_.outline, static_cast<uint16_t>(code), *point,
                  rotation_, &textMatrix_);
    if (PrinterOutput(job_)) PrintRunProgress(job_);
    return UDX_OK;
}

int UdxPostScriptDriver::DrawChars(int count, const uint16_t *codes, const POINT *points) {
    // Null arrays are accepted when count is 0, and the call then succeeds without printing.
    if (!font_ || (count > 0 && (!codes || !points))) return UDX_ERR_ORDER;
    UdxFront *output = OutputContext(job_);
    const int before = output ? UdxGetObjectCount(output) : 0;
    const PsFontDescriptor font = {fontKey_, size_, static_cast<uint32_t>(styleBits_)};
    for (int i = 0; i < count; ++i) {
        PsShowTextRun(job_, font_, &font, workRecords_.fill, workRecords_.outline, codes[i], points[i], rotation_,
                      &textMatrix_);
        // The object count goes up by one per character while the run is written, then returns to
        // its starting value below. With 10 objects and 3 characters it passes through 11, 12 and
        // 13 and ends at 10, so the run adds nothing itself.
        if (output) UdxSetObjectCount(output, UdxGetObjectCount(output) + 1);
        if (PrinterOutput(job_)) PrintRunProgress(job_);
    }
    if (output) UdxSetObjectCount(output, before);
    return UDX_OK;
}

// Takes effect at the next SetTextStyle; a text object already open keeps the fill and outline
// records it was begun with.
int UdxPostScriptDriver::SetTextAttributes(const UdxStyle *style) {
    attributes_ = style ? *style : UdxStyle{};
    return UDX_OK;
}

// ---- Paths and images ----

int UdxPostScriptDriver::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                                   const WorldRect *bounds, WorldRect *) {
    // Stands as the answer if the work records cannot be allocated. The inner block frees those
    // records before the filter check runs.
    int result = UDX_ERR_NO_MEMORY;
    {
        Work work;
        if (work.ok()) {
            InitFillRecord(work.fill(), style ? style->fill : nullptr);
            InitOutlineRecord(work.outline(), style ? style->outline : nullptr);
            PsApplyOverprint(job_, work.fill(), work.outline(), 0);
            PsAddSpreadOutline(job_, work.fill(), work.outline(), 0, 0);
            PsJobState *state = job_->engineState;
            // These fills may draw objects of their own, so the shared engine depth is raised
            // around the path for RaiseObjectCountInComplexFill to see.
            const bool complex = work.fill()->type == FILL_COLORBITMAP || work.fill()->type == FILL_VECTOR;
            if (complex && state) ++state->complexFillDepth;
            const int written = PsDrawPath(job_, count, points, nodes, work.fill(), work.outline(), bounds);
            // Lowered before the count is raised, so the path does not count as part of its own
            // fill. At the outermost level the depth goes 0, 1, 0 and nothing is added; inside
            // another fill it goes 1, 2, 1 and the path counts.
            if (complex && state) --state->complexFillDepth;
            RaiseObjectCountInComplexFill();
            result = written ? UDX_OK : UDX_ERR_FAILED;
        }
    }
    DropFilterIfAsked();
    return result;
}

// The link text is a borrowed pointer, so the image must outlive the returned record.
PsImage PsWriterImage(UdxImage *image) {
    return PsImage{UdxGetImageBitmap(image), image ? image->linkText : nullptr, UdxImageHasNameLinkOnly(image)};
}

int UdxPostScriptDriver::DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                                   const AffineMatrix *placement, const WorldRect *bounds, int32_t, int32_t) {
    if (!imageRect) return UDX_ERR_FAILED;
    const WorldRect &r = *imageRect;
    const WorldRect &b = bounds ? *bounds : *imageRect;
    // Both edges belong to the image, hence the added 1, and the height is negative because rows
    // run downwards. A rectangle from 0 to 99 across and 0 down to -49 gives 100 by -50.
    const int32_t width = std::abs(r.right - r.left) + 1;
    const int32_t height = -(std::abs(r.top - r.bottom) + 1);
    // The placement acts about the bounds' lower left corner; the writers take
    // coordinates relative to the image's upper left corner.
    AffineMatrix about;
    MtxIdentity(&about);
    MtxTranslate(&about, -b.left, -b.bottom);
    if (placement) MtxConcat(&about, placement);
    MtxTranslate(&about, b.left, b.bottom);
    AffineMatrix matrix;
    MtxIdentity(&matrix);
    // Moves the origin to the image's upper left corner first, so that the relative coordinates
    // below land back in page position before the placement is applied.
    MtxTranslate(&matrix, r.left, r.top);
    MtxConcat(&matrix, &about);
    WorldRect relative;
    // The bounds as seen from the image's corner. With the image's left at 1000 and bounds from
    // 1200 to 1500, left is 200 and right is 500.
    relative.left = b.left - r.left;
    relative.top = b.top - r.top;
    relative.right = relative.left + (b.right - b.left);
    relative.bottom = relative.top - (b.top - b.bottom);

    int result = UDX_ERR_NO_MEMORY;
    {
        Work work;
        if (work.ok()) {
            InitFillRecord(work.fill(), style ? style->fill : nullptr);
            InitOutlineRecord(work.outline(), style ? style->outline : nullptr);
            // Stays 1 for a kind the switch does not know, so such an image is skipped and
            // reported as UDX_OK. A negative value is later turned into the out-of-memory error, 0
            // into a plain failure.
            int written = 1;
            const PsImage source = PsWriterImage(image);
            const PsImage *given = image ? &source : nullptr;
            switch (kind) {
            case 0:
            case 2:
                PsApplyOverprint(job_, work.fill(), work.outline(), 0);
                written = PsDrawMonoBitmap(job_, given, width, height, &relative, &matrix, work.fill(), work.outline());
                break;
            case 1:
            case 4: {
                // Zeroed, so the name reads as an empty string if the image has no link to store;
                // the size matches the limit passed to UdxGetImageLink.
                char *name = static_cast<char *>(std::calloc(1, 260));
                if (!name) {
                    written = -1;
                    break;
                }
                int32_t link = 0;
                UdxGetImageLink(image, &link, name, 260);
                written = PsDrawPlacedImage(job_, given, static_cast<BlockId>(link), width, height, &relative, &matrix,
                                            work.fill(), work.outline(), name);
                std::free(name);
                break;
            }
            case 3:
            case 5:
            case 6:
                written = PsDrawImage(job_, given, width, height, &relative, &matrix, work.fill(), work.outline());
                break;
            default:
                break;
            }
            RaiseObjectCountInComplexFill();
            result = written < 0 ? UDX_ERR_NO_MEMORY : written ? UDX_OK : UDX_ERR_FAILED;
        }
    }
    DropFilterIfAsked();
    return result;
}

// ---- Engine comment blocks ----

int UdxPostScriptDriver::SetClippingRegion(const GduShape *region) {
    // Storage for a rectangle turned into a path; points and nodes may refer to it until the end
    // of the call.
    POINT rectPoints[5];
    uint8_t rectNodes[5];
    int count = 0;
    const POINT *points = nullptr;
    const uint8_t *nodes = nullptr;
    if (region && region->kind == GDU_SHAPE_PATH && region->count > 0 && region->points && region->nodes) {
        count = region->count;
        points = region->points;
        nodes = region->nodes;
    } else if (region && region->kind == GDU_SHAPE_RECT) {
        // The shape stores a rectangle as top, left, bottom, right in a to d, while WorldRect
        // starts with left, so the pairs are swapped.
        const WorldRect rect = {region->b, region->a, region->d, region->c};
        PsMakeRectPath(rectPoints, rectNodes, &rect);
        count = 5;
        points = rectPoints;
        nodes = rectNodes;
    } else {
        // An empty path or another kind of shape is refused before anything is printed, and the
        // clip in force stays as it was.
        DropFilterIfAsked();
        return UDX_ERR_CLIP;
    }
    OpenWrap();
    PsPrintf(job_, "%%%%SetClippingRegion: %d points\r\n", count);
    PsPrintf(job_, "@rs\r\n");
    PsPrintf(job_, "@gs @np \r\n");
    PsWritePathPoints(job_, count, points, nodes, 0, 0, nullptr, nullptr);
    // eoclip can only narrow the current clip, so undoing it takes the @gr printed by
    // ClearClipping, which answers the @gs above.
    PsPrintf(job_, "eoclip @np\r\n");
    PsPrintf(job_, "@sv\r\n");
    CloseWrap();
    PsPrintf(job_, "\r\n\r\n");
    clipSet_ = 1;
    // IsRectVisible tests against this box, not the path itself, so a rectangle in a corner of the
    // box outside the path still counts as visible.
    MtxBoundsOfPoints(points, count, &clipBounds_);
    DropFilterIfAsked();
    return UDX_OK;
}

int UdxPostScriptDriver::ClearClipping() {
    // Without a clip there is no @gs to answer, and an extra @gr would undo some other state.
    if (!clipSet_) return UDX_OK;
    OpenWrap();
    PsPrintf(job_, "%%%%ClearClipping\r\n");
    PsPrintf(job_, "@rs\r\n");
    PsPrintf(job_, "@gr\r\n");
    PsPrintf(job_, "@sv");
    CloseWrap();
    PsPrintf(job_, "\r\n\r\n");
    clipSet_ = 0;
    return UDX_OK;
}

// Prints a transformation that carries the logical rectangle onto the target, with offsets
// measured in points from the page's lower left corner. It stays in force until PopMappingMode.
int UdxPostScriptDriver::PushMappingMode(const WorldRect *logical, const WorldRect *target) {
    if (!logical || !target) return UDX_ERR_FAILED;
    const WorldRect &a = *logical, &b = *target;
    // A side without extent, on either rectangle, keeps the scale at 1.
    const double sx = b.right == b.left || a.right == a.left
                          ? 1.0
                          : static_cast<double>(b.right - b.left) / static_cast<double>(a.right - a.left);
    const double sy = b.top == b.bottom || a.top == a.bottom
                          ? 1.0
                          : static_cast<double>(b.bottom - b.top) / static_cast<double>(a.bottom - a.top);
    const double x = (static_cast<double>(job_->pageRect.left) - b.left) * kPointsPerUnit;
    const double y = (static_cast<double>(job_->pageRect.bottom) - b.bottom) * kPointsPerUnit;
    OpenWrap();
    PsPrintf(job_, "%%%%PushMappingMode\r\n");
    PsPrintf(job_, "@rs\r\n");
    PsPrintf(job_, "@gs\r\n");
    // PostScript applies the last printed step first: shift the logical corner onto the target's,
    // then scale about that corner. With the page's left at 0, logical 0 to 254000 and target
    // 254000 to 762000, the scale is 2 and the shifts are 72, -72 and 72. The right edge at 72
    // points goes to 144, 72, 144 and finally 216, which is 762000 units.
    PsPrintf(job_, "%f %f Tl\r\n", -x, -y);
    PsPrintf(job_, "%f %f scale\r\n", sx, sy);
    PsPrintf(job_, "%f %f Tl\r\n", x, y);
    PsPrintf(job_, "%f %f Tl\r\n", (static_cast<double>(b.left) - a.left) * kPointsPerUnit,
             (static_cast<double>(b.bottom) - a.bottom) * kPointsPerUnit);
    PsPrintf(job_, "@sm\r\n");
    PsPrintf(job_, "@sv\r\n");
    CloseWrap();
    PsPrintf(job_, "\r\n");
    return UDX_OK;
}

// The @gr answers the @gs of the matching push. Nothing here counts the pushes, so the caller must
// pair the calls.
int UdxPostScriptDriver::PopMappingMode() {
    OpenWrap();
    PsPrintf(job_, "%%%%PopMappingMode\r\n");
    PsPrintf(job_, "@rs\r\n");
    PsPrintf(job_, "@gr @sm\r\n");
    PsPrintf(job_, "@sv\r\n");
    CloseWrap();
    PsPrintf(job_, "\r\n");
    return UDX_OK;
}

int UdxPostScriptDriver::SetHalftoneScreen(const HalftoneScreen *screen) {
    if (!screen) return UDX_OK;
    PsScreen converted;
    PsConvertScreenRecord(screen, &converted);
    // A screen outside these ranges is ignored without an error, and any screen set earlier
    // remains.
    if (converted.angle < -360.0 || converted.angle > 360.0 || converted.frequency < 0 || converted.frequency > 1000)
        return UDX_OK;
    PsPrintf(job_, "%%%%SetHalftoneScreen\r\n");
    PsPrintf(job_, "@rs\r\n");
    // Keeps the current screen's three values under their own names, before the new screen is
    // written, so ClearHalftoneScreen can hand them back to @D.
    PsPrintf(job_, "/$s_dsp $dsp def\r\n");
    PsPrintf(job_, "/$s_dsa $dsa def\r\n");
    PsPrintf(job_, "/$s_dsf $dsf def\r\n");
    PsWriteHalftoneScreen(job_, &converted, 'D');
    PsPrintf(job_, "@sv\r\n");
    screenSet_ = 1;
    return UDX_OK;
}

int UdxPostScriptDriver::ClearHalftoneScreen() {
    if (!screenSet_) return UDX_OK;
    PsPrintf(job_, "%%%%ClearHalftoneScreen\r\n");
    PsPrintf(job_, "@rs\r\n");
    PsPrintf(job_, "$s_dsf $s_dsa $s_dsp @D\r\n");
    PsPrintf(job_, "@sv\r\n");
    screenSet_ = 0;
    return UDX_OK;
}

// Goes through "%s" so that percent signs in the text are printed as they are. The length argument
// is not used: the text must end with a null character.
int UdxPostScriptDriver::WriteRawData(const char *text, int32_t) {
    if (!text) return UDX_OK;
    PsPrintf(job_, "%s", text);
    PsPrintf(job_, "\r\n");
    return UDX_OK;
}

// ---- Answers, pages and the host ----

int UdxPostScriptDriver::QueryCapability(int code, const void *argument) {
    switch (code) {
    case UDX_CAP_POSTSCRIPT_FILLS:
    case UDX_CAP_COMPLEX_FILLS:
    case UDX_CAP_TEXT_MATRIX:
    case UDX_CAP_OUTLINED_TEXT:
    case UDX_CAP_FILLED_TEXT:
    case 10:
    case UDX_CAP_COMPLEX_OBJECTS:
    case UDX_CAP_MAPPING:
    case UDX_CAP_OUTLINE:
        return 1;
    case UDX_CAP_IMAGE_TYPES:
        // The argument points to an image type number; a null pointer or type 0 is answered with
        // no.
        return argument && *static_cast<const int32_t *>(argument) != 0;
    default:
        return 0;
    }
}

int UdxPostScriptDriver::BeginPage() {
    // The wish is cleared only once a filter is in the chain, so a page that cannot create one
    // leaves the next page to try again. Later pages only check whether the filter should go.
    if (filterWanted_) {
        PsWarningSettings settings = {};
        settings.resolution = job_->resolutionX;
        settings.level1Checks = (job_->outputOptions & kLevel1Limits) && !(job_->outputOptions & kUseLevel2);
        settings.fountainChecks = (job_->outputOptions & kFountainBanding) != 0;
        if (job_->flags & PRINT_FLAG_SEPARATIONS)
            settings.screenFrequency = PsGetMaxScreenFrequency(job_);
        else
            settings.screenFrequency = job_->defaultScreen.frequency ? job_->defaultScreen.frequency
                                                                     : PsGetDefaultScreenFrequency(job_->resolutionX);
        settings.palette = job_->colourContext;
        settings.job = job_;
        PsWarningFilter *filter = owner_ ? new (std::nothrow) PsWarningFilter(owner_, this, settings) : nullptr;
        if (filter) {
            owner_->InsertAfter(filter);
            filter_ = filter;
            filterWanted_ = 0;
        }
    } else {
        DropFilterIfAsked();
    }
    return UDX_OK;
}

// Lets the host draw an item in a temporary PostScript context built on a copy of the job. Returns
// the host's result, or 0 when there is no draw callback, no memory or no context.
int UdxPostScriptDriver::DrawThroughHost(CGIContext *, uint32_t item) {
    if (!host_.draw) return 0;
    // A shallow copy: its members still belong to the running job, so it is freed as a
    // plain block.
    PrintJobRecord *copy = static_cast<PrintJobRecord *>(std::malloc(sizeof(PrintJobRecord)));
    if (!copy) return 0;
    std::memcpy(copy, job_, sizeof *copy);
    // The copy gets the host's own callbacks, so a driver made on it starts from those and not
    // from the ones this driver installed.
    WriteHook(&copy->fillRenderHook, host_);
    int result = 0;
    if (UdxFront *context = UdxCreate(UDX_DEV_POSTSCRIPT, copy)) {
        if (owner_) owner_->CopyIntoContext(context);
        result = host_.draw(context, item, host_.userData);
        // Must come before the copy is freed, because a driver on it writes its saved hook back
        // into the job record when destroyed.
        UdxDestroy(context);
    }
    std::free(copy);
    return result;
}

// The transform is accepted but not used by this driver.
int UdxPostScriptDriver::SetColorTransform(ClrChain *) { return UDX_OK; }

// The device data must be a PrintJobRecord that outlives the driver. Null is returned when it is
// missing or memory runs out.
UdxDevice *UdxMakePostScriptDriver(UdxFront *owner, void *deviceData) {
    if (!deviceData) return nullptr;
    return new (std::nothrow) UdxPostScriptDriver(owner, static_cast<PrintJobRecord *>(deviceData));
}
