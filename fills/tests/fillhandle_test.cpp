// Intern lists, data caches, copy-on-write handles and the library's start and stop.
#include <gtest/gtest.h>

#include <cstring>

#include "clsarchive.h"
#include "clsfile.h"
#include "clrxform.h"
#include "fillhandle.h"
#include "memhandle.h"
#include "msgboxes.h"
#include "wrcattr.h"
#include "wrclist.h"

namespace {

ClrColor Rgb(uint8_t b, uint8_t g, uint8_t r) {
    ClrColor c;
    std::memset(&c, 0, sizeof c);
    c.model = CLR_RGB;
    c.paletteType = 5;
    c.comp[0] = b;
    c.comp[1] = g;
    c.comp[2] = r;
    return c;
}

/* The library runs on contexts of the test's own, so no colour context is made. */
struct Library : ::testing::Test {
    testsupport::MessageBoxRecorder boxes;
    ClrUIContext *color = reinterpret_cast<ClrUIContext *>(0x1000);
    FillUIContext *dialog = nullptr;
    void SetUp() override {
        MemInit();
        dialog = CreateFillUIContext(color);
        ASSERT_EQ(InitFillOutlineLibrary(color, dialog), 1);
    }
    void TearDown() override {
        ExitFillOutlineLibrary();
        DestroyFillUIContext(dialog);
        MemTerm();
    }
};

TEST_F(Library, InterningMergesCountsAndListsAnObjectOnce) {
    WRCOutlineList list;
    auto *listed = new WRefCountOutline(1);
    listed->m_refCount = 3;
    ASSERT_EQ(list.Intern(listed), listed);
    ASSERT_EQ(list.Intern(listed), listed) << "the same object twice";
    auto *equal = new WRefCountOutline(1);
    equal->m_refCount = 2;
    EXPECT_EQ(list.Intern(equal), listed);
    EXPECT_EQ(listed->m_refCount, 5);
    EXPECT_EQ(list.GetCount(), 1);
    auto *other = new WRefCountOutline(0);
    EXPECT_EQ(list.Intern(other), other);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.Remove(other, 0), other);
    EXPECT_EQ(list.Remove(other, 0), nullptr) << "not listed: nothing is destroyed";
    delete other;
}

TEST_F(Library, EqualDataBlocksShareTheFirstHandle) {
    auto block = [](uint8_t fill) {
        const MemHandle h = MemAlloc(1, 0, 38);
        std::memset(MemLock(h, 0), fill, 38);
        MemUnlock(h);
        return h;
    };
    const int before = OutlineDataCacheCount();
    const MemHandle first = block(5), second = block(5), third = block(6);
    EXPECT_EQ(InternOutlineData(first), first);
    EXPECT_EQ(InternOutlineData(second), first);
    EXPECT_EQ(MemLock(second, 0), nullptr) << "the second block is freed";
    EXPECT_EQ(InternOutlineData(third), third);
    EXPECT_EQ(InternOutlineData(0), 0u);
    EXPECT_EQ(OutlineDataCacheCount(), before + 2);
}

TEST_F(Library, OutlineSettersAnswerZeroWhenNothingChanges) {
    WOutlineHandle a(1, nullptr);
    const WRefCountOutline *start = a.GetShared();
    EXPECT_EQ(a.SetWidth(a.GetWidth()), 0);
    EXPECT_EQ(a.GetShared(), start);
    EXPECT_EQ(a.SetColor(a.GetColor()), 0);

    WOutlineHandle none(0, nullptr);
    EXPECT_EQ(none.GetWidth(), 0) << "kind 1 has no width";
    EXPECT_EQ(none.GetColor(), nullptr);
    EXPECT_EQ(none.GetScreenMode(), 0);
    EXPECT_EQ(none.SetWidth(900), 1);
    EXPECT_EQ(none.GetKind(), 2u);
    EXPECT_EQ(none.GetWidth(), 900);

    // Two handles set to the same width from one start share one object.
    WOutlineHandle b(a);
    EXPECT_EQ(a.GetShared()->m_refCount, 2);
    EXPECT_EQ(a.SetWidth(300), 1);
    EXPECT_EQ(b.SetWidth(300), 1);
    EXPECT_TRUE(a.IsSameAs(&b));
    EXPECT_EQ(a.GetShared()->m_refCount, 2);

    WOutlineHandle unbound(1, nullptr);
    unbound.Bind(nullptr, 0);
    const ClrColor blue = Rgb(255, 0, 0);
    EXPECT_EQ(unbound.SetColor(&blue), 1);
    EXPECT_EQ(unbound.GetKind(), 2u);
    EXPECT_EQ(unbound.GetWidth(), 1);

    double nib[6];
    EXPECT_EQ(a.GetNibTransform(nib), 0) << "without the transform bit";
    EXPECT_EQ(a.SetKind(2 | OUTLINE_NIB_TRANSFORMED), 1);
    EXPECT_EQ(a.GetNibTransform(nib), 1);
    EXPECT_EQ(nib[0], 1.0);
}

TEST_F(Library, FillSettersAnswerAsTheHandlesDo) {
    FillRecord r;
    std::memset(&r, 0, sizeof r);
    r.type = FILL_UNIFORM;
    r.uniform.screen.screenSwitch = 1;
    WFillHandle uniform(&r, 0, nullptr);
    EXPECT_EQ(uniform.GetScreenMode(), 1);
    EXPECT_EQ(uniform.SetScreenMode(2), 1);
    EXPECT_EQ(uniform.GetRecord()->uniform.screen.screenSwitch, 0u);
    EXPECT_EQ(uniform.SetScreenMode(2), 0);
    int32_t rect[4] = {9, 9, 9, 9};
    uniform.GetTileRect(rect);
    EXPECT_EQ(rect[0] | rect[1] | rect[2] | rect[3], 0) << "no tiles: an empty rectangle";
    EXPECT_EQ(uniform.SetValue(42), 0) << "SetValue answers 0 even on a change";
    EXPECT_EQ(uniform.GetValue(), 42u);

    std::memset(&r, 0, sizeof r);
    r.type = FILL_FOUNTAIN;
    InitFountainFill(&r.fountain);
    WFillHandle fountain(&r, 0, nullptr);
    const ClrColor red = Rgb(0, 0, 255);
    EXPECT_EQ(fountain.SetUniformColor(&red), 0);
    EXPECT_EQ(fountain.GetType(), FILL_FOUNTAIN);

    std::memset(&r, 0, sizeof r);
    r.type = FILL_MONOBITMAP1;
    InitTwoColorPatternFill(&r.twoColor);
    WFillHandle pattern(&r, 0, nullptr);
    const WRefCountFill *before = pattern.GetShared();
    uint8_t tiling[FILL_TILING_BYTES];
    std::memcpy(tiling, pattern.GetTiling(), sizeof tiling);
    EXPECT_EQ(pattern.SetTiling(tiling), 1);
    EXPECT_EQ(pattern.GetShared(), before);
    tiling[8] = 30;  // first tile x offset
    EXPECT_EQ(pattern.SetTiling(tiling), 1);
    EXPECT_NE(pattern.GetShared(), before);
    EXPECT_EQ(pattern.GetRecord()->twoColor.firstX, 30);

    std::memset(&r, 0, sizeof r);
    r.type = FILL_COLORBITMAP;
    InitTiledFill(&r.tiled);
    WFillHandle picture(&r, 0, nullptr);
    EXPECT_EQ(picture.GetScreenMode(), 0);
    EXPECT_EQ(picture.GetShared()->SetScreenSwitch(1), 0);
    const int32_t moved[4] = {0, 100, 100, 0};
    EXPECT_EQ(picture.SetTileRect(moved), 1);
    EXPECT_EQ(picture.SetTileRect(moved), 0);

    WFillHandle *copy = WFillHandle::ConstructCopy(nullptr, &uniform);
    EXPECT_EQ(uniform.GetShared()->m_refCount, 2);
    delete copy;
    EXPECT_EQ(uniform.GetShared()->m_refCount, 1);
}

TEST_F(Library, ConvertedColoursGoToACopy) {
    ClrXform *invert = ClrXformCreate(nullptr, 1000, CLR_XFORM_INVERT);
    ASSERT_NE(invert, nullptr);
    FillRecord r;
    std::memset(&r, 0, sizeof r);
    r.type = FILL_UNIFORM;
    r.uniform.color = Rgb(10, 20, 30);
    WFillHandle fill(&r, 0, nullptr);
    WFillHandle keep(fill);
    EXPECT_EQ(fill.ConvertColors(invert), 1);
    const uint8_t *c = fill.GetUniformColor()->comp;
    EXPECT_EQ(c[0] + c[1] * 256 + c[2] * 65536, 245 + 235 * 256 + 225 * 65536);
    EXPECT_EQ(keep.GetUniformColor()->comp[0], 10) << "the shared object is never changed";

    WOutlineHandle outline(1, nullptr);
    const ClrColor grey = Rgb(100, 100, 100);
    outline.SetColor(&grey);
    EXPECT_EQ(outline.ConvertColors(invert), 1);
    EXPECT_EQ(outline.GetColor()->comp[1], 155);
    ClrXformDestroy(invert);
}

TEST_F(Library, CopyConstructorOfASharedFillDropsTheValue) {
    WRefCountFill fill(1);
    fill.m_value = 5;
    WRefCountFill copy(fill);
    EXPECT_EQ(copy.m_value, 0u);
    EXPECT_FALSE(copy.Equal(&fill));
    copy.m_value = 5;
    EXPECT_TRUE(copy.Equal(&fill));
    // A fill of another type edited as a fountain starts with 50 steps.
    EXPECT_EQ(copy.EditFountain(nullptr, 0), 0);
    EXPECT_EQ(copy.m_record->fountain.steps, 50);
    EXPECT_EQ(copy.EditFountain(nullptr, 32), 0);
    EXPECT_EQ(copy.m_record->fountain.steps, 32);
}

TEST_F(Library, HandlesReadWithTheClassCheck) {
    CMemFile mem;
    {
        WRefCountFill fill(1);
        CArchive ar(&mem, CArchive::store);
        ar.WriteObject(&fill);
        ar.Close();
    }
    mem.SeekToBegin();
    CArchive ar(&mem, CArchive::load);
    WOutlineHandle handle(0, nullptr);
    int cause = -1;
    try {
        handle.Serialize(ar);
    } catch (CArchiveException &e) {
        cause = e.m_cause;
    }
    EXPECT_EQ(cause, CArchiveException::badClass);
    ar.Abort();
}

TEST_F(Library, StartsAndStopsAreCounted) {
    const int contexts = FillUIContextCount();
    ASSERT_EQ(InitFillOutlineLibrary(color, dialog), 1);
    EXPECT_EQ(FillOutlineUseCount(), 2);
    EXPECT_EQ(FillUIContextCount(), contexts) << "given contexts: none is made";
    ExitFillOutlineLibrary();
    EXPECT_EQ(FillOutlineUseCount(), 1);
}

int g_markersCalls = 0;
int FailMarkers(bool) {
    ++g_markersCalls;
    return 0;
}

TEST_F(Library, AFailedDialogStartLeavesNothingStarted) {
    FillMarkersRegisterProc previous = SetFillMarkersRegisterProc(FailMarkers);
    const int before = FillDialogResourceCount();
    EXPECT_EQ(StartFillDialogResources(), 0);
    EXPECT_EQ(FillDialogResourceCount(), before);
    SetFillMarkersRegisterProc(previous);
    if (g_markersCalls == 0) GTEST_SKIP() << "no 3-D bitmap set here: the start stops before the markers";
    EXPECT_EQ(StartFillDialogResources(), 1);
    EXPECT_EQ(FillDialogResourceCount(), 1);
    StopFillDialogResources();
    EXPECT_EQ(FillDialogResourceCount(), 0);
}

TEST(LibraryStop, TheOnceOnlyStartEndsWithTheLastStop) {
    testsupport::MessageBoxRecorder boxes;
    MemInit();
    ClrUIContext *color = reinterpret_cast<ClrUIContext *>(0x1000);
    FillUIContext *dialog = CreateFillUIContext(color);
    InitFillOutlineLibrary(color, dialog);
    const MemHandle pattern = MemAlloc(1, 0, 16);
    EXPECT_EQ(InternFillData(pattern), pattern);
    {
        WFillHandle fill(1, nullptr);
        EXPECT_EQ(fill.EditTwoColorPattern(nullptr), 0) << "the pattern dialog answers cancelled";
        EXPECT_EQ(fill.GetType(), FILL_UNIFORM) << "a cancelled edit keeps the handle";
    }
    EXPECT_EQ(FillDialogResourceCount(), 1) << "started once by the pattern edit";
    ExitFillOutlineLibrary();
    EXPECT_EQ(FillOutlineUseCount(), 0);
    EXPECT_EQ(FillDialogResourceCount(), 0);
    EXPECT_EQ(FillDataCacheCount(), 0);
    EXPECT_EQ(MemLock(pattern, 0), nullptr) << "the cached blocks are freed";
    DestroyFillUIContext(dialog);
    MemTerm();
}

}  // namespace
