// The device interface: slot order, the defaults at the end of a chain, forwarding,
// the chain links, the pass-through filter, host callbacks and the instruction table.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "testsupport/udxfake.h"

namespace {

using udxtest::Kinds;
using udxtest::RecordingDriver;

// The vtable entry a virtual member occupies (Itanium layout: the destructor takes two).
template <typename F>
int VtableEntry(F member) {
    // Mirrors a member pointer of the Itanium ABI: for a virtual function the first word is 1 plus
    // the byte offset in the vtable, and the second is the adjustment of this. The bytes are
    // copied because no cast leads from a member pointer to an integer.
    struct Raw {
        uintptr_t ptr;
        ptrdiff_t adjust;
    } raw;
    static_assert(sizeof(F) == sizeof(Raw), "a member pointer is two words");
    std::memcpy(&raw, &member, sizeof raw);
    // An odd first word marks a virtual function. With four-byte pointers entry 2 lies at offset 8
    // and is stored as 9, so (9 - 1) / 4 gives 2. A non-virtual member gives -1, which no row of
    // the slot table can match.
    return raw.ptr & 1 ? static_cast<int>((raw.ptr - 1) / sizeof(void *)) : -1;
}

// Pins the order in which the virtual functions are declared. Adding, removing or moving one in
// UdxDevice shifts the entries after it, including the output driver's own, which start at slot
// 91.
TEST(UdxChain, SlotOrder) {
    using D = UdxDevice;
    const struct {
        int slot;
        int entry;
    } slots[] = {
        {1, VtableEntry(&D::Abort)}, {2, VtableEntry(&D::CloneChain)}, {3, VtableEntry(&D::IsRectVisible)},
        {4, VtableEntry(&D::GetObjectCount)}, {5, VtableEntry(&D::SetObjectCount)},
        {6, VtableEntry(&D::BeginTextObject)}, {7, VtableEntry(&D::EndTextObject)},
        {8, VtableEntry(&D::BeginTextGroup)}, {9, VtableEntry(&D::EndTextGroup)},
        {10, VtableEntry(&D::SetTextStyle)}, {11, VtableEntry(&D::DrawChar)}, {12, VtableEntry(&D::DrawChars)},
        {13, VtableEntry(&D::SimpleText)}, {14, VtableEntry(&D::SimpleWideText)},
        {15, VtableEntry(&D::SetTextAttributes)}, {16, VtableEntry(&D::PolyCurve)},
        {17, VtableEntry(&D::DrawImage)}, {18, VtableEntry(&D::FillBackground)}, {19, VtableEntry(&D::Rectangle)},
        {20, VtableEntry(&D::Ellipse)}, {21, VtableEntry(&D::AddClippingRegion)},
        {22, VtableEntry(&D::RemoveLastClippingRegion)}, {23, VtableEntry(&D::SetClippingRegion)},
        {24, VtableEntry(&D::ClearClipping)}, {25, VtableEntry(&D::HasDeviceClip)},
        {26, VtableEntry(&D::IsFilterClipping)}, {27, VtableEntry(&D::FindClipFilter)},
        {28, VtableEntry(&D::PushTint)}, {29, VtableEntry(&D::PopTint)}, {30, VtableEntry(&D::PushColorTransform)},
        {31, VtableEntry(&D::PushColorTransformChain)}, {32, VtableEntry(&D::PopColorTransforms)},
        {33, VtableEntry(&D::FindTintFilter)}, {34, VtableEntry(&D::PushMappingMode)},
        {35, VtableEntry(&D::PopMappingMode)}, {36, VtableEntry(&D::QueryCapability)},
        {37, VtableEntry(&D::BeginPage)}, {38, VtableEntry(&D::EndPage)}, {39, VtableEntry(&D::BeginLayer)},
        {40, VtableEntry(&D::EndLayer)}, {41, VtableEntry(&D::BeginGroup)}, {42, VtableEntry(&D::EndGroup)},
        {43, VtableEntry(&D::Comment)}, {44, VtableEntry(&D::SetThumbnail)},
        {45, VtableEntry(&D::PlayEmbeddedMetafile)}, {46, VtableEntry(&D::BeginEmbedded)},
        {47, VtableEntry(&D::EndEmbedded)}, {48, VtableEntry(&D::EndLensEffect)}, {49, VtableEntry(&D::IsReady)},
        {50, VtableEntry(&D::GetDeviceType)}, {51, VtableEntry(&D::ToDeviceUnits)},
        {52, VtableEntry(&D::FromDeviceUnits)}, {53, VtableEntry(&D::SnapToDevicePixels)},
        {54, VtableEntry(&D::GetNativePenLimit)}, {55, VtableEntry(&D::GetFountainSteps)},
        {56, VtableEntry(&D::SetHostCallbacks)}, {57, VtableEntry(&D::SetGlobalTransfo)},
        {58, VtableEntry(&D::AddGlobalTransfo)}, {59, VtableEntry(&D::RestoreLastGlobalTransfo)},
        {60, VtableEntry(&D::FindTransformFilter)}, {61, VtableEntry(&D::BeginTextStream)},
        {62, VtableEntry(&D::EndTextStream)}, {63, VtableEntry(&D::TextFrame)},
        {64, VtableEntry(&D::BeginParagraph)}, {65, VtableEntry(&D::EndParagraph)},
        {66, VtableEntry(&D::CharInfo)}, {67, VtableEntry(&D::Characters)}, {68, VtableEntry(&D::AcceptsRecording)},
        {69, VtableEntry(&D::FillPolygon)}, {70, VtableEntry(&D::DrawPolyline)}, {71, VtableEntry(&D::FillPath)},
        {72, VtableEntry(&D::StrokePath)}, {73, VtableEntry(&D::FillPathWithPattern)},
        {74, VtableEntry(&D::FillPathWithDib)}, {75, VtableEntry(&D::DrawBitmap)},
        {76, VtableEntry(&D::BeginFillTile)}, {77, VtableEntry(&D::CopyIntoContext)},
        {78, VtableEntry(&D::DiscardFillTile)}, {79, VtableEntry(&D::EndFillTile)},
        {80, VtableEntry(&D::FillPathWithTile)}, {81, VtableEntry(&D::ReleaseFillTile)},
        {82, VtableEntry(&D::DrawFillTileContent)}, {83, VtableEntry(&D::WriteRawData)},
        {84, VtableEntry(&D::SetFillRule)}, {85, VtableEntry(&D::RestoreFillRule)},
        {86, VtableEntry(&D::SetHalftoneScreen)}, {87, VtableEntry(&D::ClearHalftoneScreen)},
        {88, VtableEntry(&D::CallHostProc1)}, {89, VtableEntry(&D::CallHostProc2)},
        {90, VtableEntry(&D::DrawThroughHost)},
        {91, VtableEntry(&UdxOutputDriver::SetDeviceMapping)}, {92, VtableEntry(&UdxOutputDriver::GetDeviceMapping)},
        {93, VtableEntry(&UdxOutputDriver::SetColorTransform)}, {94, VtableEntry(&UdxOutputDriver::DriverSlot94)},
        {95, VtableEntry(&UdxOutputDriver::DriverSlot95)}, {96, VtableEntry(&UdxOutputDriver::DriverSlot96)},
    };
    // Checks the table itself: a skipped or repeated slot number fails here even if its vtable
    // entry happens to agree with it.
    int expected = 1;
    for (const auto &s : slots) {
        EXPECT_EQ(s.slot, expected++);
        EXPECT_EQ(s.entry, s.slot + 1) << "slot " << s.slot;  // entries 0 and 1: the destructor
    }
    // Each row adds one to a start of 1, so 97 means that all 96 slots were listed and none is
    // missing at the end.
    EXPECT_EQ(expected, 97);
}

// What a device without a next device answers, slot by slot.
TEST(UdxChain, DefaultsWithoutNextDevice) {
    UdxDevice d;
    WorldRect r = {0, 10, 10, 0};
    POINT pts[2] = {{5, 6}, {7, 8}};
    // Starts at -1, a value found in neither source point, so that a conversion writing here would
    // show.
    POINT out[2] = {{-1, -1}, {-1, -1}};
    uint8_t nodes[2] = {0, 0x40};
    int32_t word = 0;
    UdxStyle style = {};
    // The calls run while the array is being filled, from top to bottom on the same device; the
    // loop afterwards only compares and names the row that failed. Similar operations need not
    // share a default: SimpleText answers 0 where SimpleWideText answers 202, so a changed default
    // needs its own row changed.
    const struct {
        const char *name;
        int got, want;
    } rows[] = {
        {"IsRectVisible", d.IsRectVisible(&r), 1}, {"GetObjectCount", d.GetObjectCount(), 0},
        {"BeginTextObject", d.BeginTextObject(&word), 0}, {"EndTextObject", d.EndTextObject(), 0},
        {"BeginTextGroup", d.BeginTextGroup(&style, nullptr, &r), 202}, {"EndTextGroup", d.EndTextGroup(), 202},
        {"SetTextStyle", d.SetTextStyle(&style, 1, 0, 100, 0), 202}, {"DrawChar", d.DrawChar('a', pts), 202},
        {"DrawChars", d.DrawChars(1, nullptr, pts), 202},
        {"SimpleText", d.SimpleText(&style, 1, 0, 1, 0, nullptr, pts, "ab", 2, &r), 0},
        {"SimpleWideText", d.SimpleWideText(&style, 1, 0, 1, 0, nullptr, pts, nullptr, 0, &r), 202},
        {"SetTextAttributes", d.SetTextAttributes(&style), 202},
        {"PolyCurve", d.PolyCurve(&style, 2, pts, nodes, &r, nullptr), 202},
        {"DrawImage", d.DrawImage(&style, nullptr, 0, &r, nullptr, &r, 0, 0), 202},
        {"FillBackground", d.FillBackground(0, nullptr), 202},
        {"Rectangle", d.Rectangle(&style, 0, 0, 10, 10, 0, 0, &r, nullptr), 202},
        {"Ellipse", d.Ellipse(&style, 0, 0, 10, 10, 0, 0, 0, 0, &r, nullptr), 202},
        {"AddClippingRegion", d.AddClippingRegion(nullptr, 0, 1), 202},
        {"RemoveLastClippingRegion", d.RemoveLastClippingRegion(), 202},
        {"SetClippingRegion", d.SetClippingRegion(nullptr), 202}, {"ClearClipping", d.ClearClipping(), 202},
        {"HasDeviceClip", d.HasDeviceClip(), 0}, {"IsFilterClipping", d.IsFilterClipping(), 0},
        {"PushTint", d.PushTint(50), 202}, {"PopTint", d.PopTint(), 202},
        {"PushColorTransform", d.PushColorTransform(nullptr), 202},
        {"PushColorTransformChain", d.PushColorTransformChain(nullptr), 202},
        {"PopColorTransforms", d.PopColorTransforms(1), 202}, {"PushMappingMode", d.PushMappingMode(&r, &r), 202},
        {"PopMappingMode", d.PopMappingMode(), 202}, {"QueryCapability", d.QueryCapability(6, nullptr), 1},
        {"BeginPage", d.BeginPage(), 0}, {"EndPage", d.EndPage(), 0}, {"BeginLayer", d.BeginLayer(3), 0},
        {"EndLayer", d.EndLayer(), 0}, {"BeginGroup", d.BeginGroup(), 0}, {"EndGroup", d.EndGroup(), 0},
        {"Comment", d.Comment("x", 1), 0}, {"SetThumbnail", d.SetThumbnail("x", 1), 0},
        {"PlayEmbeddedMetafile", d.PlayEmbeddedMetafile(nullptr), 202},
        {"BeginEmbedded", d.BeginEmbedded(1, &word), 0}, {"EndEmbedded", d.EndEmbedded(0), 0},
        {"IsReady", d.IsReady(), 1}, {"GetDeviceType", d.GetDeviceType(), 0},
        {"ToDeviceUnits", d.ToDeviceUnits(2, pts, out), 0}, {"FromDeviceUnits", d.FromDeviceUnits(2, pts, out), 0},
        {"SnapToDevicePixels", d.SnapToDevicePixels(pts, pts + 1), 0},
        {"GetNativePenLimit", d.GetNativePenLimit(), 1}, {"GetFountainSteps", d.GetFountainSteps(), 30},
        {"SetHostCallbacks", d.SetHostCallbacks(nullptr, nullptr), 0},
        {"SetGlobalTransfo", d.SetGlobalTransfo(nullptr), 202}, {"AddGlobalTransfo", d.AddGlobalTransfo(nullptr), 202},
        {"RestoreLastGlobalTransfo", d.RestoreLastGlobalTransfo(), 202},
        {"BeginTextStream", d.BeginTextStream(1), 0}, {"EndTextStream", d.EndTextStream(), 0},
        {"TextFrame", d.TextFrame(1, 2, 3, 4), 0}, {"BeginParagraph", d.BeginParagraph(1), 0},
        {"EndParagraph", d.EndParagraph(), 0}, {"CharInfo", d.CharInfo(1), 0},
        {"Characters", d.Characters(0, nullptr, nullptr), 0}, {"AcceptsRecording", d.AcceptsRecording(), 1},
        {"FillPolygon", d.FillPolygon(pts, 2, nullptr), 202}, {"DrawPolyline", d.DrawPolyline(pts, 2, nullptr), 202},
        {"FillPath", d.FillPath(pts, nodes, 2, nullptr), 202}, {"StrokePath", d.StrokePath(pts, nodes, 2, nullptr), 202},
        {"FillPathWithPattern", d.FillPathWithPattern(nullptr, nullptr, 2, pts, nodes, nullptr, nullptr, &r), 202},
        {"FillPathWithDib", d.FillPathWithDib(nullptr, 2, pts, nodes, nullptr, nullptr, &r), 202},
        {"DrawBitmap", d.DrawBitmap(&style, nullptr, 0, 2, pts, nodes, &r, &r, nullptr, 0), 202},
        {"CopyIntoContext", d.CopyIntoContext(nullptr), 0}, {"DiscardFillTile", d.DiscardFillTile(nullptr), 202},
        {"FillPathWithTile", d.FillPathWithTile(nullptr, nullptr, 2, pts, nodes, &r, &r), 202},
        {"ReleaseFillTile", d.ReleaseFillTile(nullptr), 202}, {"DrawFillTileContent", d.DrawFillTileContent(1), 0},
        {"WriteRawData", d.WriteRawData("x", 0), 0}, {"SetFillRule", d.SetFillRule(1), 0},
        {"RestoreFillRule", d.RestoreFillRule(), 0}, {"SetHalftoneScreen", d.SetHalftoneScreen(nullptr), 0},
        {"ClearHalftoneScreen", d.ClearHalftoneScreen(), 0}, {"CallHostProc1", d.CallHostProc1(1), 0},
        {"CallHostProc2", d.CallHostProc2(1), 0}, {"DrawThroughHost", d.DrawThroughHost(nullptr, 1), 0},
    };
    for (const auto &row : rows) EXPECT_EQ(row.got, row.want) << row.name;
    // The conversions leave the destination alone when nothing answers them.
    EXPECT_EQ(out[0].x, -1);
    EXPECT_EQ(out[1].y, -1);
    // This search ends at the device itself, while the tint and transform searches give null. A
    // non-null result is therefore no proof that a clip filter exists.
    EXPECT_EQ(d.FindClipFilter(), &d);
    EXPECT_EQ(d.FindTintFilter(), nullptr);
    EXPECT_EQ(d.FindTransformFilter(), nullptr);
    EXPECT_EQ(d.BeginFillTile(nullptr), nullptr);
    EXPECT_EQ(d.EndFillTile(nullptr), nullptr);
    // These three return nothing, so it is enough that they can be called with no device behind.
    // The count set to 5 is not kept, and the next line still reads 0.
    d.Abort();
    d.SetObjectCount(5);
    d.EndLensEffect(3);
    EXPECT_EQ(d.GetObjectCount(), 0);
}

// A device with answers of its own, to tell forwarding from the base's answer.
class Answering : public UdxDevice {
public:
    // The answers in this class differ from the base's own: 0 against 1 here, 7 against 0 for the
    // object count, 9 against 0 for SimpleText, 12 against 30 for the fountain steps and 44
    // against 202 for DrawChar. Each result thus names the device that gave it.
    int IsRectVisible(const WorldRect *) override { return 0; }
    int GetObjectCount() override { return 7; }
    int SimpleText(const UdxStyle *, int32_t, int32_t, int32_t, int32_t, const AffineMatrix *, const POINT *,
                   const char *, int, const WorldRect *) override {
        return 9;
    }
    int GetFountainSteps() override { return 12; }
    int DrawChar(uint32_t, const POINT *) override { return 44; }
    void Abort() override { aborted = 1; }
    // Abort returns nothing, so this flag is the only sign that it was passed on.
    int aborted = 0;
};

TEST(UdxChain, BaseAnswersFiveOperationsItselfFiltersForward) {
    UdxDevice base;
    // Not deleted in this test: a device linked into a chain goes away with the chain, as
    // LinksInsertRemoveFind checks with a front.
    Answering *behind = new Answering;
    base.InsertAfter(behind);
    const WorldRect r = {0, 1, 1, 0};
    // The device behind would say 0, so 1 shows that the base did not ask it. The count,
    // SimpleText and Abort stay with the base in the same way.
    EXPECT_EQ(base.IsRectVisible(&r), 1);
    EXPECT_EQ(base.GetObjectCount(), 0);
    EXPECT_EQ(base.SimpleText(nullptr, 0, 0, 0, 0, nullptr, nullptr, "", 0, &r), 0);
    base.Abort();
    EXPECT_EQ(behind->aborted, 0);
    // Forwarded: without a next device the base would give 30 here and 202 for DrawChar.
    EXPECT_EQ(base.GetFountainSteps(), 12);
    EXPECT_EQ(base.DrawChar('x', nullptr), 44);

    // Same device behind, but the filter passes on IsRectVisible and SimpleText, which the base
    // keeps to itself. The object count is not passed on even here: it reads 0, not 7.
    UdxPassThroughFilter filter(nullptr, new Answering);
    EXPECT_EQ(filter.IsRectVisible(&r), 0);
    EXPECT_EQ(filter.SimpleText(nullptr, 0, 0, 0, 0, nullptr, nullptr, "", 0, &r), 9);
    EXPECT_EQ(filter.GetObjectCount(), 0);
    EXPECT_EQ(filter.DrawChar('x', nullptr), 44);
}

// Builds the shortest complete chain, a front followed by a recording driver. The caller deletes
// only the front, which takes the driver with it. Both pointers are optional: one receives the
// driver, the other is handed to the driver to report its destruction.
UdxFront *MakeFrontWithDriver(RecordingDriver **driver, int *destroyed = nullptr) {
    // The typed null selects the constructor that takes a device. The driver can only be linked
    // afterwards, because its own constructor needs the front as owner.
    UdxFront *front = new UdxFront(static_cast<UdxDevice *>(nullptr));
    RecordingDriver *d = new RecordingDriver(front);
    d->destroyed = destroyed;
    front->InsertAfter(d);
    if (driver) *driver = d;
    return front;
}

TEST(UdxChain, LinksInsertRemoveFind) {
    int destroyed = 0;
    RecordingDriver *driver = nullptr;
    UdxFront *front = MakeFrontWithDriver(&driver, &destroyed);
    EXPECT_EQ(driver->Owner(), front);
    EXPECT_EQ(driver->FindPredecessor(), front);
    EXPECT_EQ(front->FindLastDevice(), driver);
    EXPECT_EQ(driver->FindLastDevice(), driver);

    // Made with neither owner nor next device; InsertAfter has to supply both, giving front,
    // filter, driver.
    UdxPassThroughFilter *filter = new UdxPassThroughFilter(nullptr, nullptr);
    front->InsertAfter(filter);
    EXPECT_EQ(filter->Owner(), front);
    EXPECT_EQ(filter->Next(), driver);
    EXPECT_EQ(filter->FindPredecessor(), front);
    EXPECT_EQ(driver->FindPredecessor(), filter);
    // Takes out one device and closes the gap, so the front leads to the driver again. The
    // filter's own link must be cleared as well: otherwise deleting the filter below would take
    // the driver with it. From here on the filter belongs to the caller.
    EXPECT_EQ(front->RemoveNext(), filter);
    EXPECT_EQ(filter->Next(), nullptr);
    EXPECT_EQ(front->Next(), driver);
    EXPECT_EQ(driver->FindPredecessor(), front);
    delete filter;  // alone: the driver lives on
    EXPECT_EQ(destroyed, 0);

    // Has no owner and stands in no chain, so there is no predecessor to find.
    UdxDevice stranger;
    EXPECT_EQ(stranger.FindPredecessor(), nullptr);
    // A front with nothing behind it is itself the last device, so the search does not end in
    // null.
    UdxFront bare(static_cast<UdxDevice *>(nullptr));
    EXPECT_EQ(bare.FindLastDevice(), &bare);
    // The driver goes exactly once, together with the front; the filter's earlier deletion left
    // the counter at 0.
    delete front;
    EXPECT_EQ(destroyed, 1);
}

TEST(UdxChain, CloneKeepsNoFilter) {
    RecordingDriver *driver = nullptr;
    UdxFront *front = MakeFrontWithDriver(&driver);
    front->InsertAfter(new UdxPassThroughFilter(nullptr, nullptr));
    front->InsertAfter(new UdxPassThroughFilter(nullptr, nullptr));
    // Pass-through filters are listed as "device", so the two in the middle are the filters
    // inserted above.
    EXPECT_EQ(Kinds(front), (std::vector<std::string>{"front", "device", "device", "driver"}));
    // Gives the source a count and a cancelled state, so that the zeros read from the copy below
    // show that neither was carried over.
    front->SetObjectCount(9);
    front->Abort();
    // The copy ends in this driver, not in the source's own. The two chains share no device, which
    // is why both are deleted at the end.
    RecordingDriver *fresh = new RecordingDriver(nullptr);
    UdxDevice *copy = front->CloneChain(fresh);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Kinds(copy), (std::vector<std::string>{"front", "driver"}));
    EXPECT_EQ(copy->Next(), fresh);
    UdxFront *copyFront = static_cast<UdxFront *>(copy);
    // The copied front must own itself; an owner copied from the source would point into the other
    // chain.
    EXPECT_EQ(copyFront->Owner(), copyFront);
    EXPECT_EQ(copyFront->GetObjectCount(), 0);
    EXPECT_EQ(copyFront->IsCancelled(), 0);
    EXPECT_EQ(copyFront->DeviceTypeGiven(), 0);
    // A plain base device copies itself.
    UdxDevice plain;
    // InsertAfter places a device directly behind plain, so the filter inserted second stands
    // before this driver: plain, filter, driver. The copy keeps plain and the new end only.
    plain.InsertAfter(new RecordingDriver(nullptr));
    plain.InsertAfter(new UdxPassThroughFilter(nullptr, nullptr));
    RecordingDriver *end = new RecordingDriver(nullptr);
    UdxDevice *plainCopy = plain.CloneChain(end);
    EXPECT_EQ(Kinds(plainCopy), (std::vector<std::string>{"device", "driver"}));
    EXPECT_EQ(plainCopy->Next(), end);
    delete plainCopy;
    delete copy;
    delete front;
}

// Keeps what reaches DrawThroughHost, so the test can follow a call made through the callback
// record back to the object. It answers 1 because the base answers 0.
class HostDrawn : public UdxDevice {
public:
    int DrawThroughHost(CGIContext *output, uint32_t item) override {
        lastOutput = output;
        lastItem = item;
        return 1;
    }
    CGIContext *lastOutput = nullptr;
    uint32_t lastItem = 0;
};

// Doubles x and multiplies y by the user value; with 3 as user value (3, 4) becomes (6, 12). The
// user value is cast to LONG because the product would otherwise be unsigned, which the braces do
// not accept for a signed coordinate. The 77 shows that the result is handed back.
intptr_t Doubler(int count, const POINT *source, POINT *destination, uintptr_t user) {
    for (int i = 0; i < count; ++i) destination[i] = {source[i].x * 2, source[i].y * static_cast<LONG>(user)};
    return 77;
}

// Serves only as a recognisable address and is not called in this test.
int Fourth(UdxFront *, uint32_t, uintptr_t) { return 1; }

TEST(UdxChain, HostCallbacksAndPointConverter) {
    HostDrawn device;
    UdxHostCallbacks callbacks;
    // Filled with a pattern so that the nulls expected in item1 and item2 must have been written
    // by InitHostCallbacks, not left over from a zeroed record.
    std::memset(&callbacks, 0xAB, sizeof callbacks);
    // Set before the call because InitHostCallbacks must leave this field as the caller had it.
    callbacks.fourth = Fourth;
    EXPECT_EQ(device.InitHostCallbacks(&callbacks), 1);
    EXPECT_EQ(callbacks.draw, &UdxForwardHostDraw);
    EXPECT_EQ(callbacks.item1, nullptr);
    EXPECT_EQ(callbacks.item2, nullptr);
    EXPECT_EQ(callbacks.fourth, &Fourth);
    // The device travels as the user value: draw is a plain function and has no other way to find
    // the object it should call.
    EXPECT_EQ(callbacks.userData, reinterpret_cast<uintptr_t>(&device));
    // A made-up address that is only passed along and compared; it must not be dereferenced on the
    // way. It goes in as a front and arrives as the output context with the same value.
    UdxFront *fake = reinterpret_cast<UdxFront *>(0x1234);
    EXPECT_EQ(callbacks.draw(fake, 42, callbacks.userData), 1);
    EXPECT_EQ(device.lastItem, 42u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(device.lastOutput), 0x1234u);

    // The 3 in the first field is what Doubler receives as its user value, hence 4 * 3 = 12 for
    // the second y below.
    const UdxPointConverter converter = {3, 0, Doubler};
    const POINT in[2] = {{1, 2}, {3, 4}};
    POINT out[2];
    EXPECT_EQ(UdxCallPointConverter(2, in, out, &converter), 77);
    EXPECT_EQ(out[1].x, 6);
    EXPECT_EQ(out[1].y, 12);
}

TEST(UdxChain, InstructionTable) {
    // The set drops duplicates while entries counts rows, so 47 for both means that no instruction
    // number occurs twice.
    std::set<int32_t> numbers;
    int entries = 0;
    // The table carries no length; an entry with a null name ends it, and this loop would run past
    // the end without it.
    for (const UdxInstruction *e = g_udxInstructions; e->name; ++e, ++entries) numbers.insert(e->number);
    EXPECT_EQ(entries, 47);
    EXPECT_EQ(numbers.size(), 47u);
    EXPECT_EQ(g_udxInstructions[47].name, nullptr);
    // The numbers have gaps, so a lookup has to search by number and not index the table: 67 is
    // valid although there are only 47 entries. The absent 5 and the negative -1 must both give
    // null.
    const struct {
        int32_t number;
        const char *name;
    } lookups[] = {{0, "Null"}, {67, "PolyCurve"}, {74, "SetTextStyle"}, {85, "SetCharStyle"},
                   {86, "SimpleWideText"}, {111, "JumpAbsolute"}, {5, nullptr}, {-1, nullptr}};
    for (const auto &l : lookups) {
        const char *got = UdxInstructionName(l.number);
        // Null is compared as a pointer in its own branch, because the string comparison is meant
        // for rows that have a name.
        if (l.name)
            EXPECT_STREQ(got, l.name) << l.number;
        else
            EXPECT_EQ(got, nullptr) << l.number;
    }
}

// Checked when compiling, so a wrong size stops the build before any test runs; the body only
// makes the check appear in the test list.
TEST(UdxChain, RecordSizes) {
    static_assert(sizeof(UdxDeviceOptions) == 128, "options");
    // Five pointer-sized fields in 20 bytes means four-byte pointers, so this holds in a 32-bit
    // build only; eight-byte pointers would give 40.
    static_assert(sizeof(UdxHostCallbacks) == 20, "host callbacks");
    static_assert(sizeof(UdxMapping) == 32, "mapping");
    static_assert(sizeof(UdxStyle) == 20, "attributes");
    SUCCEED();
}

}  // namespace
