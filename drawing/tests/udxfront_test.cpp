// The drawing context and the entries: creation rule, cancel, call counter, pushes and
// pops, container rule, recording, device types, start and stop, and the entries
// that do more than call one operation.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/gdi/gdi.h"
#include "drawing/helpers/drawhelpers.h"
#include "testsupport/gdutest.h"
#include "testsupport/udxfake.h"

namespace udxfront_test {

// A tint as the drawing context passes it: the address of a colour transform.
int32_t TintOf(int amount) {
    // Three transforms are cached by amount and kept for the whole run, so an address handed out
    // stays valid after the test that asked for it. The tests use 30, 60 and 20, which fills the
    // slots.
    static ClrXform *xforms[3] = {};
    static int amounts[3] = {};
    // The first empty slot is filled with the requested amount and then matches at once. A known
    // amount is found in its earlier slot and gives the same address again.
    for (int i = 0; i < 3; ++i) {
        if (!xforms[i]) {
            xforms[i] = ClrXformCreate(nullptr, amount, CLR_XFORM_TINT);
            amounts[i] = amount;
        }
        if (amounts[i] == amount) return static_cast<int32_t>(reinterpret_cast<intptr_t>(xforms[i]));
    }
    // Reached when all three slots hold other amounts; a further amount needs a larger cache.
    return 0;
}

using udxtest::DriverType;
using udxtest::Kinds;
using udxtest::LastDriver;
using udxtest::RecordingDriver;
using Chain = std::vector<std::string>;

// The display driver's answers: no clipping, no complex fills for a null argument.
const std::map<int, int> kDisplayLike = {{UDX_CAP_CLIPPING, 0}, {UDX_CAP_COMPLEX_FILLS, 0}, {UDX_CAP_MAPPING, 1},
                                         {UDX_CAP_TINT, 0}, {UDX_CAP_TRANSFORM, 0}, {UDX_CAP_CONTAINERS, 0}};

// Each row lists the capabilities the driver lacks and the chain UdxCreate must build, from the
// front to the driver. Missing clipping adds the clip filter, and missing case effects, text
// matrix or image types add the complex filter, which stands before clip. Missing containers, tint
// or PostScript fills add nothing at creation.
TEST(UdxFront, CreationRuleByCapabilities) {
    const struct {
        std::map<int, int> answers;
        Chain chain;
    } cases[] = {
        {kDisplayLike, {"front", "complex", "clip", "driver"}},
        {{}, {"front", "driver"}},
        {{{UDX_CAP_CLIPPING, 0}}, {"front", "clip", "driver"}},
        {{{UDX_CAP_CASE_EFFECTS, 0}}, {"front", "complex", "driver"}},
        {{{UDX_CAP_TEXT_MATRIX, 0}, {UDX_CAP_IMAGE_TYPES, 0}}, {"front", "complex", "driver"}},
        {{{UDX_CAP_CONTAINERS, 0}, {UDX_CAP_TINT, 0}, {UDX_CAP_POSTSCRIPT_FILLS, 0}}, {"front", "driver"}},
    };
    for (const auto &c : cases) {
        // Declared before UdxCreate, which answers null for a type that has no driver.
        DriverType type(UDX_DEV_DISPLAY, c.answers);
        UdxDeviceOptions options;
        UdxInitDeviceOptions(&options, nullptr, nullptr);
        UdxFront *front = UdxCreate(UDX_DEV_DISPLAY, &options);
        ASSERT_NE(front, nullptr);
        EXPECT_EQ(Kinds(front), c.chain);
        EXPECT_EQ(UdxGetDeviceType(front), UDX_DEV_DISPLAY);
        UdxDestroy(front);
    }
}

// The display types take the limit from the options, while the callback and binary metafile types
// answer 45000000 whatever is set. The options are set to 30000000 so that the two sources can be
// told apart.
TEST(UdxFront, MiterLimitByDeviceType) {
    UdxDeviceOptions options;
    UdxInitDeviceOptions(&options, nullptr, nullptr);
    options.miterLimit = 30000000;
    EXPECT_EQ(UdxMiterLimitFor(UDX_DEV_DISPLAY, &options), 30000000);
    EXPECT_EQ(UdxMiterLimitFor(UDX_DEV_DISPLAY_NOCLIP, &options), 30000000);
    EXPECT_EQ(UdxMiterLimitFor(UDX_DEV_CALLBACK, &options), 45000000);
    EXPECT_EQ(UdxMiterLimitFor(UDX_DEV_BINARY_META, &options), 45000000);
}

// A filter maker that fails, for the filter kind under test.
UdxDevice *NoFilter(int, UdxFront *, UdxDevice *, const UdxFilterArgs *) { return nullptr; }
int32_t g_lastMiter = 0;
// Records the limit it is given and returns a working pass-through filter, so the chain is
// complete and creation can succeed.
UdxDevice *KeepMiter(int, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *args) {
    g_lastMiter = args->miterLimit;
    return new UdxPassThroughFilter(owner, next);
}

// UdxCreate gives a whole chain or null. A missing driver, a type without meaning such as -3, a
// filter maker that fails and a driver that is not ready all end in null.
TEST(UdxFront, CreateRefusesAnIncompleteChain) {
    EXPECT_EQ(UdxCreate(UDX_DEV_SIMPLE_GDI, nullptr), nullptr);  // no driver for the type
    EXPECT_EQ(UdxCreate(7, nullptr), nullptr);
    EXPECT_EQ(UdxCreate(-3, nullptr), nullptr);
    EXPECT_EQ(UdxCreate(100000, nullptr), nullptr);
    DriverType type(UDX_DEV_DISPLAY, kDisplayLike);
    // One maker fails at a time and is put back at the end of the round, so each refusal is due to
    // the kind being tested. The display-like answers make both filters necessary.
    for (int kind : {UDX_FILTER_CLIP, UDX_FILTER_COMPLEX_OBJECT}) {
        UdxFilterMaker previous = UdxRegisterFilter(kind, NoFilter);
        EXPECT_EQ(UdxCreate(UDX_DEV_DISPLAY, nullptr), nullptr) << kind;
        UdxRegisterFilter(kind, previous);
    }
    // A driver that is not ready.
    udxtest::NextAnswers() = {};
    // The lambda captures nothing and so converts to the plain function pointer that registration
    // takes. The driver is created normally, but its cleared ready value must make UdxCreate
    // refuse it.
    UdxRegisterDriver(UDX_DEV_CALLBACK, [](UdxFront *owner, void *) -> UdxDevice * {
        RecordingDriver *d = new RecordingDriver(owner);
        d->ready = 0;
        return d;
    });
    EXPECT_EQ(UdxCreate(UDX_DEV_CALLBACK, nullptr), nullptr);
    UdxRegisterDriver(UDX_DEV_CALLBACK, nullptr);
    // The filters are given the mitre angle of the device data.
    UdxFilterMaker previous = UdxRegisterFilter(UDX_FILTER_CLIP, KeepMiter);
    // The answers were emptied for the driver above. They must lack clipping again, or no clip
    // filter would be made and KeepMiter would not be called.
    udxtest::NextAnswers() = kDisplayLike;
    UdxDeviceOptions options;
    UdxInitDeviceOptions(&options, nullptr, nullptr);
    options.miterLimit = 12345;
    UdxFront *front = UdxCreate(UDX_DEV_DISPLAY, &options);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(g_lastMiter, 12345);
    UdxDestroy(front);
    UdxRegisterFilter(UDX_FILTER_CLIP, previous);
}

// The counter belongs to the entries and not to the driver. The expected values run 1 after the
// path, 4 after three characters, 5 after one more, 4 after the text with count -1, and 6 after
// the two shapes.
TEST(UdxFront, CancelAndCallCounter) {
    DriverType type(UDX_DEV_CALLBACK);
    UdxFront *front = UdxCreate(UDX_DEV_CALLBACK, nullptr);
    ASSERT_NE(front, nullptr);
    RecordingDriver *driver = LastDriver();
    const uint16_t codes[4] = {'a', 'b', 'c', 0};
    const POINT points[4] = {};
    const uint8_t nodes[2] = {0, 0x40};
    const WorldRect r = {0, 10, 10, 0};
    const UdxStyle style = {};
    // Counted before forwarding: a failing call still counts.
    driver->fail["PolyCurve"] = 100;
    EXPECT_EQ(UdxPolyCurve(front, &style, 2, points, nodes, &r, nullptr), 100);
    EXPECT_EQ(UdxGetObjectCount(front), 1);
    driver->fail.clear();
    EXPECT_EQ(UdxDrawChars(front, 3, codes, points), 0);
    EXPECT_EQ(UdxGetObjectCount(front), 4);
    EXPECT_EQ(UdxDrawChar(front, 0x10041, points), 0);
    EXPECT_EQ(UdxGetObjectCount(front), 5);
    EXPECT_EQ(UdxSimpleWideText(front, &style, 1, 0, 100, 0, nullptr, points, codes, -1, &r), 0);
    // A count of -1 lowers the total from 5 to 4, because the counter does not measure the text
    // first.
    EXPECT_EQ(UdxGetObjectCount(front), 4);  // the count argument is added as given
    EXPECT_EQ(UdxEllipse(front, &style, 0, 0, 100, 50, 0, 0, 0, 0, &r, nullptr), 0);
    EXPECT_EQ(UdxRectangle(front, &style, 0, 0, 100, 50, 0, 0, &r, nullptr), 0);
    EXPECT_EQ(UdxGetObjectCount(front), 6);
    UdxSetObjectCount(front, 40);
    EXPECT_EQ(UdxGetObjectCount(front), 40);

    front->Abort();
    // Emptied after the abort, so that the check below sees just the calls made on a cancelled
    // context.
    driver->log.clear();
    // All of these calls run while the table is being filled. A cancelled context must answer 50,
    // leave the counter at 40 and pass nothing to the driver.
    const struct {
        const char *name;
        int result;
    } cancelled[] = {
        {"DrawChars", UdxDrawChars(front, 3, codes, points)},
        {"DrawChar", UdxDrawChar(front, 'a', points)},
        {"PolyCurve", UdxPolyCurve(front, &style, 2, points, nodes, &r, nullptr)},
        {"Rectangle", UdxRectangle(front, &style, 0, 0, 1, 1, 0, 0, &r, nullptr)},
        {"BeginTextObject", UdxBeginTextObject(front, nullptr)},
        {"BeginTextGroup", UdxBeginTextGroup(front, &style, nullptr, &r)},
        {"PushTint", UdxPushTint(front, 50)},
        {"PopTint", UdxPopTint(front)},
        {"BeginPage", UdxBeginPage(front)},
        {"AddClippingRegion", UdxAddClippingRegion(front, nullptr, 1)},
        {"RemoveLastClippingRegion", UdxRemoveLastClippingRegion(front)},
        {"BeginTextStream", UdxBeginTextStream(front, 1)},
    };
    for (const auto &c : cancelled) EXPECT_EQ(c.result, 50) << c.name;
    EXPECT_EQ(UdxGetObjectCount(front), 40);
    EXPECT_TRUE(driver->log.empty());
    // Operations without the cancel test still arrive.
    EXPECT_EQ(UdxEndTextObject(front), 0);
    EXPECT_EQ(UdxBeginLayer(front, 2), 0);
    EXPECT_EQ(UdxCharInfo(front, 1), 0);
    EXPECT_EQ(driver->log, (Chain{"EndTextObject", "BeginLayer", "CharInfo"}));
    UdxDestroy(front);
}

TEST(UdxFront, AddClipPassesFlagOne) {
    DriverType type(UDX_DEV_CALLBACK);
    UdxFront *front = UdxCreate(UDX_DEV_CALLBACK, nullptr);
    ASSERT_NE(front, nullptr);
    const GduShape shape = {GDU_SHAPE_PATH, 0, nullptr, nullptr};
    EXPECT_EQ(UdxAddClippingRegion(front, &shape, 1), 0);
    // The fake keeps the flag it was handed among its counts, so the single 1 shows that the
    // argument reached the driver unchanged.
    EXPECT_EQ(LastDriver()->counts, std::vector<int>{1});
    UdxDestroy(front);
}

// When the driver cannot tint, each push puts a filter directly behind the front, and each pop
// removes the nearest one.
TEST(UdxFront, TintFiltersPushAndPop) {
    DriverType type(UDX_DEV_DISPLAY, kDisplayLike);
    UdxFront *front = UdxCreate(UDX_DEV_DISPLAY, nullptr);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(UdxPushTint(front, TintOf(30)), 0);
    EXPECT_EQ(Kinds(front), (Chain{"front", "tint", "complex", "clip", "driver"}));
    UdxDevice *first = front->Next();
    EXPECT_EQ(UdxPushTint(front, TintOf(60)), 0);
    EXPECT_EQ(Kinds(front), (Chain{"front", "tint", "tint", "complex", "clip", "driver"}));
    // The newer filter points at the older one, so a pop has to bring back the very same first
    // device and not an equal copy.
    EXPECT_EQ(front->Next()->Next(), first);
    EXPECT_EQ(UdxPopTint(front), 0);
    EXPECT_EQ(front->Next(), first);
    EXPECT_EQ(UdxPopTint(front), 0);
    // With no tint filter left the pop answers 200 and must not remove the complex or clip filter
    // that now stands first.
    EXPECT_EQ(UdxPopTint(front), 200);
    EXPECT_EQ(Kinds(front), (Chain{"front", "complex", "clip", "driver"}));
    UdxDestroy(front);
    // A driver that tints itself gets the calls.
    DriverType tints(UDX_DEV_CALLBACK);
    front = UdxCreate(UDX_DEV_CALLBACK, nullptr);
    EXPECT_EQ(UdxPushTint(front, TintOf(30)), 0);
    EXPECT_EQ(UdxPopTint(front), 0);
    EXPECT_EQ(LastDriver()->log, (Chain{"PushTint", "PopTint"}));
    UdxDestroy(front);
}

// Mapping is left to the driver while nothing clips, and becomes a filter once the device or a
// filter holds a clip region. The two fields set on the fake switch between these states.
TEST(UdxFront, MappingAndTransformFilters) {
    const WorldRect logical = {0, 1000, 1000, 0}, target = {0, 25400, 25400, 0};
    const AffineMatrix matrix = {1, 0, 0, 0, 1, 0};
    DriverType type(UDX_DEV_DISPLAY, kDisplayLike);
    UdxFront *front = UdxCreate(UDX_DEV_DISPLAY, nullptr);
    ASSERT_NE(front, nullptr);
    RecordingDriver *driver = LastDriver();
    // Without clip regions the driver maps itself.
    EXPECT_EQ(UdxPushMappingMode(front, &logical, &target), 0);
    EXPECT_EQ(UdxPopMappingMode(front), 0);
    EXPECT_EQ(driver->log, (Chain{"PushMappingMode", "PopMappingMode"}));
    EXPECT_EQ(UdxPopMappingMode(front), 100);  // nothing pushed: the driver base's answer
    driver->log.clear();
    // With a region held by the device: filters, removed nearest first.
    for (int order = 0; order < 2; ++order) {
        driver->deviceClip = 1;
        EXPECT_EQ(UdxAddGlobalTransfo(front, &matrix), 0);
        EXPECT_EQ(UdxPushMappingMode(front, &logical, &target), 0);
        EXPECT_EQ(Kinds(front), (Chain{"front", "mapping", "transform", "complex", "clip", "driver"}));
        if (order == 0) {
            EXPECT_EQ(UdxPopMappingMode(front), 0);
            EXPECT_EQ(Kinds(front), (Chain{"front", "transform", "complex", "clip", "driver"}));
            EXPECT_EQ(UdxRestoreLastGlobalTransfo(front), 0);
        } else {
            // Restoring the transform first removes the mapping filter, because the nearest goes
            // whichever of the two calls is made; the transform filter is then removed by
            // PopMappingMode. Callers have to undo their pushes in reverse order to get the right
            // one back.
            EXPECT_EQ(UdxRestoreLastGlobalTransfo(front), 0);
            EXPECT_EQ(Kinds(front), (Chain{"front", "transform", "complex", "clip", "driver"}));
            EXPECT_EQ(UdxPopMappingMode(front), 0);
        }
        EXPECT_EQ(Kinds(front), (Chain{"front", "complex", "clip", "driver"}));
        // With both filters gone there is no transform to restore and the answer is 200, whereas
        // PopMappingMode without a filter got 100 from the driver base above.
        EXPECT_EQ(UdxRestoreLastGlobalTransfo(front), 200);
    }
    // A filter that clips also turns mapping into a filter's job.
    driver->deviceClip = 0;
    driver->filterClipping = 1;
    EXPECT_EQ(UdxPushMappingMode(front, &logical, &target), 0);
    EXPECT_EQ(Kinds(front), (Chain{"front", "mapping", "complex", "clip", "driver"}));
    EXPECT_EQ(UdxPopMappingMode(front), 0);
    // The log was last emptied before the loop, so none of the filtered mapping calls may have
    // reached the driver.
    EXPECT_TRUE(driver->log.empty());
    UdxDestroy(front);
}

int g_pushFails = 0;
// Counts its calls, so the test can tell a maker that failed from one that was not asked.
UdxDevice *FailingTint(int, UdxFront *, UdxDevice *, const UdxFilterArgs *) {
    ++g_pushFails;
    return nullptr;
}

TEST(UdxFront, PushWithoutMemoryGives201) {
    DriverType type(UDX_DEV_DISPLAY, kDisplayLike);
    UdxFront *front = UdxCreate(UDX_DEV_DISPLAY, nullptr);
    ASSERT_NE(front, nullptr);
    UdxFilterMaker previous = UdxRegisterFilter(UDX_FILTER_TINT, FailingTint);
    // A plain 10 will do instead of the address of a transform, because the failing maker does not
    // look at its arguments. The chain must be left as it was.
    EXPECT_EQ(UdxPushTint(front, 10), 201);
    EXPECT_EQ(g_pushFails, 1);
    EXPECT_EQ(Kinds(front), (Chain{"front", "complex", "clip", "driver"}));
    UdxRegisterFilter(UDX_FILTER_TINT, previous);
    UdxDestroy(front);
}

// The complex-fill filter stands in front for one PolyCurve with a container.
int g_complexFillMade = 0;
// Runs while the chain still begins with the old first device: the new filter is linked to that
// device before the front is switched over to it.
UdxDevice *CountedComplexFill(int kind, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *) {
    ++g_complexFillMade;
    EXPECT_EQ(kind, UDX_FILTER_COMPLEX_FILL);
    EXPECT_EQ(owner->Next(), next);
    return new UdxPassThroughFilter(owner, next);
}

TEST(UdxFront, ContainerRule) {
    DriverType type(UDX_DEV_CALLBACK, {{UDX_CAP_CONTAINERS, 0}});
    UdxFilterMaker previous = UdxRegisterFilter(UDX_FILTER_COMPLEX_FILL, CountedComplexFill);
    UdxFront *front = UdxCreate(UDX_DEV_CALLBACK, nullptr);
    ASSERT_NE(front, nullptr);
    const POINT points[2] = {};
    const uint8_t nodes[2] = {0, 0x40};
    UdxContainerRecord container = {1, 0, 0};
    const UdxStyle withContainer = {nullptr, nullptr, nullptr, nullptr, &container};
    const UdxStyle plain = {};
    // Making the path fail checks two things at once: the 100 comes back through the temporary
    // filter, and the filter is removed after an error too.
    LastDriver()->fail["PolyCurve"] = 100;
    EXPECT_EQ(UdxPolyCurve(front, &withContainer, 2, points, nodes, nullptr, nullptr), 100);
    EXPECT_EQ(g_complexFillMade, 1);
    EXPECT_EQ(Kinds(front), (Chain{"front", "driver"}));
    // A style without a container goes straight to the driver, so the number of filters made stays
    // at 1.
    EXPECT_EQ(UdxPolyCurve(front, &plain, 2, points, nodes, nullptr, nullptr), 100);
    EXPECT_EQ(g_complexFillMade, 1);
    // Not while recording.
    EXPECT_EQ(UdxBeginRecording(front, nullptr), 0);
    // A recording is running, so even the style with a container makes no filter and the count
    // stays at 1.
    EXPECT_EQ(UdxPolyCurve(front, &withContainer, 2, points, nodes, nullptr, nullptr), 100);
    EXPECT_EQ(g_complexFillMade, 1);
    EXPECT_EQ(UdxEndRecording(front), 0);
    UdxRegisterFilter(UDX_FILTER_COMPLEX_FILL, previous);
    UdxDestroy(front);
}

// Recording is a filter directly behind the front and cannot be nested. It can be ended only while
// it stands first, so whatever was pushed after it has to be popped before.
TEST(UdxFront, RecordingOrder) {
    DriverType type(UDX_DEV_DISPLAY, kDisplayLike);
    UdxFront *front = UdxCreate(UDX_DEV_DISPLAY, nullptr);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(UdxEndRecording(front), 200);
    EXPECT_EQ(UdxBeginRecording(front, nullptr), 0);
    EXPECT_EQ(Kinds(front)[1], "recording");
    EXPECT_EQ(UdxBeginRecording(front, nullptr), 200);
    EXPECT_EQ(UdxPushTint(front, TintOf(20)), 0);
    // The tint filter now stands before the recording, so ending answers 200 and the recording
    // carries on; after the pop the same call succeeds.
    EXPECT_EQ(UdxEndRecording(front), 200);
    EXPECT_EQ(front->IsRecording(), 1);
    EXPECT_EQ(UdxPopTint(front), 0);
    EXPECT_EQ(UdxEndRecording(front), 0);
    EXPECT_EQ(front->IsRecording(), 0);
    EXPECT_EQ(Kinds(front), (Chain{"front", "complex", "clip", "driver"}));
    UdxDestroy(front);
}

TEST(UdxFront, DeviceTypeAnswer) {
    DriverType type(UDX_DEV_PREVIEW);
    UdxFront *front = UdxCreate(UDX_DEV_PREVIEW, nullptr);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(UdxGetDeviceType(front), UDX_DEV_PREVIEW);
    // The type is asked of the driver at each call, not remembered from creation, so the changed
    // answer shows at once.
    LastDriver()->type = UDX_DEV_PRINTER;
    EXPECT_EQ(UdxGetDeviceType(front), UDX_DEV_PRINTER);
    UdxDestroy(front);
    // A context without a device has nothing to ask and answers 0.
    UdxFront bare(static_cast<UdxDevice *>(nullptr));
    EXPECT_EQ(bare.GetDeviceType(), 0);
}

// The first UdxInit takes one use of the Gdu library and the last UdxTerm gives it back. Calls in
// between change only the Udx count: two inits raise the Gdu count by 1, and the first of the two
// terms leaves it there.
TEST(UdxEntries, InitAndTermCount) {
    gdutest::Environment environment;
    ASSERT_TRUE(environment.config.ok());
    // Read after the environment is set up, so that uses taken by the setup are part of the
    // baseline.
    const int before = GduUseCount();
    EXPECT_EQ(UdxInit(), 1);
    EXPECT_EQ(UdxInit(), 1);
    EXPECT_EQ(GduUseCount(), before + 1);
    EXPECT_EQ(UdxTerm(), 1);
    EXPECT_EQ(GduUseCount(), before + 1);
    EXPECT_EQ(UdxUseCount(), 1);
    EXPECT_EQ(UdxTerm(), 1);
    EXPECT_EQ(GduUseCount(), before);
    EXPECT_EQ(UdxTerm(), 1);  // one too many changes nothing
    EXPECT_EQ(UdxUseCount(), 0);
}

TEST(UdxEntries, DeviceOptionDefaults) {
    EXPECT_EQ(UdxInitDeviceOptions(nullptr, nullptr, nullptr), 0);
    UdxDeviceOptions options;
    // A non-zero pattern in every byte makes a word that the call forgets to set stand out from
    // one it clears to 0.
    std::memset(&options, 0x5A, sizeof options);
    // Made-up addresses that are compared but not followed: they have to turn up unchanged in
    // words 0 and 6.
    CGIContext *output = reinterpret_cast<CGIContext *>(0x100);
    PalContext *palette = reinterpret_cast<PalContext *>(0x200);
    EXPECT_EQ(UdxInitDeviceOptions(&options, output, palette), 1);
    const int32_t *words = reinterpret_cast<const int32_t *>(&options);
    const std::map<int, int32_t> set = {{0, 0x100}, {1, 1}, {6, 0x200}, {12, 1}, {13, 45000000},
                                        {14, 3},    {15, 50}, {17, 1}};
    // Every word outside the table must be 0, so a new non-zero default has to be entered in the
    // table too.
    for (int w = 0; w < 32; ++w) {
        auto it = set.find(w);
        EXPECT_EQ(words[w], it == set.end() ? 0 : it->second) << "word " << w;
    }
}

// The byte text entry answers 0 without calling the driver, although the driver's own SimpleText
// does draw. The wide entry, given the same style, must reach it.
TEST(UdxEntries, SimpleTextDrawsNothingWideTextDraws) {
    DriverType type(UDX_DEV_CALLBACK);
    UdxFront *front = UdxCreate(UDX_DEV_CALLBACK, nullptr);
    ASSERT_NE(front, nullptr);
    FillRecord fill = {};
    fill.type = 1;
    const UdxStyle style = {&fill, nullptr, nullptr, nullptr, nullptr};
    const POINT points[2] = {};
    // There is no closing zero, so the count has to be passed as 2; -1 would read past the array.
    const uint16_t codes[2] = {'h', 'i'};
    EXPECT_EQ(UdxSimpleText(front, &style, 1, 0, 100, 0, nullptr, points, "hi", 2, nullptr), 0);
    EXPECT_TRUE(LastDriver()->log.empty());
    EXPECT_EQ(UdxSimpleWideText(front, &style, 1, 0, 100, 0, nullptr, points, codes, 2, nullptr), 0);
    EXPECT_FALSE(LastDriver()->log.empty());
    UdxDestroy(front);
}

TEST(UdxEntries, DrawBitmapKinds) {
    DriverType type(UDX_DEV_CALLBACK);
    UdxFront *front = UdxCreate(UDX_DEV_CALLBACK, nullptr);
    ASSERT_NE(front, nullptr);
    RecordingDriver *driver = LastDriver();
    const WorldRect rect = {100, 900, 500, 300};
    UdxImage *empty = nullptr;
    // A null image is refused with 100 and not counted, which is why the object count at the end
    // is 2 after three calls.
    EXPECT_EQ(UdxDrawBitmap(front, empty, &rect), 100);
    BmpImage *mono = BmpCreate(BMP_MONO, 8, 8, 1000, 1000);
    BmpImage *grey = BmpCreate(BMP_GREY, 8, 8, 1000, 1000);
    ASSERT_TRUE(mono && grey);
    // The handles do not take over the bitmaps: the test releases each handle first and then
    // destroys both bitmaps itself.
    UdxImage *monoHandle = UdxCreateImageFromBitmap(mono), *greyHandle = UdxCreateImageFromBitmap(grey);
    EXPECT_EQ(UdxDrawBitmap(front, monoHandle, &rect), 0);
    EXPECT_EQ(UdxDrawBitmap(front, greyHandle, &rect), 0);
    ASSERT_EQ(driver->counts, (std::vector<int>{2, 5}));
    // Ends the test if a call is missing, as both copies are indexed below. The mono image comes
    // with a fill and an outline, the grey one with neither.
    ASSERT_EQ(driver->styleCopies.size(), 2u);
    // The styles' records are gone after the call; only whether they were given is kept.
    EXPECT_NE(driver->styleCopies[0].fill, nullptr);
    EXPECT_NE(driver->styleCopies[0].outline, nullptr);
    EXPECT_EQ(driver->styleCopies[1].fill, nullptr);
    EXPECT_EQ(driver->styleCopies[1].outline, nullptr);
    // White uniform fill and a black plain outline 254 wide, stretch 100, identity nib.
    EXPECT_EQ(driver->records, (Chain{"fill 1 5 765", "outline 2 254 100 5 0 1.000000 1.000000"}));
    EXPECT_EQ(UdxGetObjectCount(front), 2);
    UdxReleaseImage(monoHandle);
    UdxReleaseImage(greyHandle);
    BmpDestroy(mono);
    BmpDestroy(grey);
    UdxDestroy(front);
}

}  // namespace udxfront_test
