// Intern lists, data caches, copy-on-write handles, the library's start and stop, and the
// edit operations with their real dialogs worked from inside the modal loops.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "resources/resource.h"
#include "base/base.h"
#include "ui/colour/colourui.h"
#include "fills/ui/fillsui.h"
#include "classlib/classlib.h"
#include "graphics/colour/colour.h"
#include "ui/framework/framework.h"
#include "fills/ui/fcpattern.h"
#include "fills/fillhandle.h"
#include "fills/ui/fountaindlg.h"
#include "testsupport/msgboxes.h"
#include "fills/tests/outlinetest.h"
#include "fills/patlib.h"
#include "fills/ui/patterndlg.h"
#include "fills/wrcattr.h"
#include "fills/wrclist.h"
#include "fills/txrlib.h"

namespace {

// Arguments come in blue, green, red order, the order comp stores them in. The whole struct is
// zeroed first because SameColour compares raw bytes, so any unused byte must have a fixed value.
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
    // A made-up address that only serves as a non-null value. Tests on this fixture must stay on
    // paths that pass it along without reading through it.
    ClrUIContext *color = reinterpret_cast<ClrUIContext *>(0x1000);
    FillUIContext *dialog = nullptr;
    void SetUp() override {
        // Memory comes up first and goes down last, since the contexts and the library are made
        // and released in between.
        MemInit();
        dialog = CreateFillUIContext(color);
        ASSERT_EQ(InitFillOutlineLibrary(color, dialog), 1);
    }
    // Undoes SetUp in reverse: the library stops while the dialog context it was given still
    // exists, and memory ends after both.
    void TearDown() override {
        ExitFillOutlineLibrary();
        DestroyFillUIContext(dialog);
        MemTerm();
    }
};

// Intern answers the object that stays in the list. An equal newcomer is taken over, so the test
// never deletes it, and its count is added to the listed one: 3 + 2 = 5.
TEST_F(Library, InterningMergesCountsAndListsAnObjectOnce) {
    WRCOutlineList list;
    auto *listed = new WRefCountOutline(1);
    // Counts are set by hand because no handle holds these objects. Different values make the
    // merged sum easy to tell from either part.
    listed->m_refCount = 3;
    ASSERT_EQ(list.Intern(listed), listed);
    // Interning a listed object again must not add its count to itself. If it did, the total
    // checked below would be 3 + 3 + 2 = 8 instead of 5.
    ASSERT_EQ(list.Intern(listed), listed) << "the same object twice";
    auto *equal = new WRefCountOutline(1);
    equal->m_refCount = 2;
    EXPECT_EQ(list.Intern(equal), listed);
    EXPECT_EQ(listed->m_refCount, 5);
    EXPECT_EQ(list.GetCount(), 1);
    auto *other = new WRefCountOutline(0);
    EXPECT_EQ(list.Intern(other), other);
    EXPECT_EQ(list.GetCount(), 2);
    // Remove only unlists here and hands the pointer back. The object stays alive, which is why
    // the test can pass it again and then delete it itself.
    EXPECT_EQ(list.Remove(other, 0), other);
    EXPECT_EQ(list.Remove(other, 0), nullptr) << "not listed: nothing is destroyed";
    delete other;
}

TEST_F(Library, EqualDataBlocksShareTheFirstHandle) {
    // Makes a 38-byte block filled with one value, so two blocks are equal exactly when their fill
    // values are. It is unlocked before it is handed over.
    auto block = [](uint8_t fill) {
        const MemHandle h = MemAlloc(1, 0, 38);
        std::memset(MemLock(h, 0), fill, 38);
        MemUnlock(h);
        return h;
    };
    // The cache is shared by the whole library, so the test measures growth from this count rather
    // than expecting an absolute number.
    const int before = OutlineDataCacheCount();
    const MemHandle first = block(5), second = block(5), third = block(6);
    EXPECT_EQ(InternOutlineData(first), first);
    EXPECT_EQ(InternOutlineData(second), first);
    // A null answer from MemLock is how the test sees that a handle no longer names a block.
    EXPECT_EQ(MemLock(second, 0), nullptr) << "the second block is freed";
    EXPECT_EQ(InternOutlineData(third), third);
    EXPECT_EQ(InternOutlineData(0), 0u);
    // Four calls add two entries: the duplicate resolves to the first block and the zero handle is
    // answered with zero without being listed.
    EXPECT_EQ(OutlineDataCacheCount(), before + 2);
}

TEST_F(Library, OutlineSettersAnswerZeroWhenNothingChanges) {
    WOutlineHandle a(1, nullptr);
    // Kept to show that a setter given the present value leaves the handle on the very same
    // object, not on an equal copy.
    const WRefCountOutline *start = a.GetShared();
    EXPECT_EQ(a.SetWidth(a.GetWidth()), 0);
    EXPECT_EQ(a.GetShared(), start);
    EXPECT_EQ(a.SetColor(a.GetColor()), 0);

    WOutlineHandle none(0, nullptr);
    EXPECT_EQ(none.GetWidth(), 0) << "kind 1 has no width";
    EXPECT_EQ(none.GetColor(), nullptr);
    EXPECT_EQ(none.GetScreenMode(), 0);
    // Setting a width on an outline that has none counts as a change even though no old width
    // exists: the outline turns into kind 2 and takes the 900.
    EXPECT_EQ(none.SetWidth(900), 1);
    EXPECT_EQ(none.GetKind(), 2u);
    EXPECT_EQ(none.GetWidth(), 900);

    // Two handles set to the same width from one start share one object.
    WOutlineHandle b(a);
    // The count goes 2 after the copy, drops when the first SetWidth moves one handle to a new
    // object, and is 2 again once the second handle's result is interned to that same object.
    EXPECT_EQ(a.GetShared()->m_refCount, 2);
    EXPECT_EQ(a.SetWidth(300), 1);
    EXPECT_EQ(b.SetWidth(300), 1);
    EXPECT_TRUE(a.IsSameAs(&b));
    EXPECT_EQ(a.GetShared()->m_refCount, 2);

    WOutlineHandle unbound(1, nullptr);
    // Leaves the handle without a shared object. SetColor must then make one, which comes out as
    // kind 2 with width 1.
    unbound.Bind(nullptr, 0);
    const ClrColor blue = Rgb(255, 0, 0);
    EXPECT_EQ(unbound.SetColor(&blue), 1);
    EXPECT_EQ(unbound.GetKind(), 2u);
    EXPECT_EQ(unbound.GetWidth(), 1);

    double nib[6];
    EXPECT_EQ(a.GetNibTransform(nib), 0) << "without the transform bit";
    // The transform can be read only while the kind carries this bit. Setting the bit is a change
    // of its own, and the first element then reads 1.0.
    EXPECT_EQ(a.SetKind(2 | OUTLINE_NIB_TRANSFORMED), 1);
    EXPECT_EQ(a.GetNibTransform(nib), 1);
    EXPECT_EQ(nib[0], 1.0);
}

TEST_F(Library, FillSettersAnswerAsTheHandlesDo) {
    FillRecord r;
    // The same record is reused for several fill types below, so it is cleared before each one to
    // keep bytes of the previous type out of the next.
    std::memset(&r, 0, sizeof r);
    r.type = FILL_UNIFORM;
    r.uniform.screen.screenSwitch = 1;
    WFillHandle uniform(&r, 0, nullptr);
    EXPECT_EQ(uniform.GetScreenMode(), 1);
    // The mode and the stored switch use different numbers: switch 1 reads as mode 1, while mode 2
    // is stored as switch 0. The second call with 2 therefore finds nothing to change and answers
    // 0.
    EXPECT_EQ(uniform.SetScreenMode(2), 1);
    EXPECT_EQ(uniform.GetRecord()->uniform.screen.screenSwitch, 0u);
    EXPECT_EQ(uniform.SetScreenMode(2), 0);
    // Filled with nines so that the zeros can only come from the call. The OR of the four values
    // is 0 only when each of them is.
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
    // A uniform colour is refused for a fill of another type. The call must not turn the fountain
    // into a uniform fill.
    EXPECT_EQ(fountain.SetUniformColor(&red), 0);
    EXPECT_EQ(fountain.GetType(), FILL_FOUNTAIN);

    std::memset(&r, 0, sizeof r);
    r.type = FILL_MONOBITMAP1;
    InitTwoColorPatternFill(&r.twoColor);
    WFillHandle pattern(&r, 0, nullptr);
    const WRefCountFill *before = pattern.GetShared();
    uint8_t tiling[FILL_TILING_BYTES];
    // Copied out so the bytes can be altered without touching the shared record behind the handle.
    std::memcpy(tiling, pattern.GetTiling(), sizeof tiling);
    // SetTiling answers 1 even for identical bytes, unlike the setters that answer 0 then. Only
    // the shared pointer tells whether anything changed.
    EXPECT_EQ(pattern.SetTiling(tiling), 1);
    EXPECT_EQ(pattern.GetShared(), before);
    // Only the lowest byte of the offset is written. The field reads back as 30 because its higher
    // bytes are zero.
    tiling[8] = 30;  // first tile x offset
    EXPECT_EQ(pattern.SetTiling(tiling), 1);
    EXPECT_NE(pattern.GetShared(), before);
    EXPECT_EQ(pattern.GetRecord()->twoColor.firstX, 30);

    std::memset(&r, 0, sizeof r);
    r.type = FILL_COLORBITMAP;
    InitTiledFill(&r.tiled);
    WFillHandle picture(&r, 0, nullptr);
    // A colour bitmap fill has no halftone screen to switch, so the mode reads 0 and setting the
    // switch is refused with 0.
    EXPECT_EQ(picture.GetScreenMode(), 0);
    EXPECT_EQ(picture.GetShared()->SetScreenSwitch(1), 0);
    const int32_t moved[4] = {0, 100, 100, 0};
    // The first call moves the tiles and answers 1. The second gives the rectangle already in
    // place and answers 0.
    EXPECT_EQ(picture.SetTileRect(moved), 1);
    EXPECT_EQ(picture.SetTileRect(moved), 0);

    // With no memory given, ConstructCopy allocates the handle, so the test deletes it. The copy
    // shares the object, taking the count from 1 to 2 and back.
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
    // A second holder of the same object. Without it the conversion could work in place unnoticed,
    // and the check on the old colour would prove nothing.
    WFillHandle keep(fill);
    EXPECT_EQ(fill.ConvertColors(invert), 1);
    const uint8_t *c = fill.GetUniformColor()->comp;
    // Inverting takes each component from 255: 10, 20 and 30 become 245, 235 and 225. Packing the
    // three into one number checks them in a single comparison.
    EXPECT_EQ(c[0] + c[1] * 256 + c[2] * 65536, 245 + 235 * 256 + 225 * 65536);
    EXPECT_EQ(keep.GetUniformColor()->comp[0], 10) << "the shared object is never changed";

    WOutlineHandle outline(1, nullptr);
    const ClrColor grey = Rgb(100, 100, 100);
    outline.SetColor(&grey);
    EXPECT_EQ(outline.ConvertColors(invert), 1);
    EXPECT_EQ(outline.GetColor()->comp[1], 155);
    // The handles do not take over the transform, so the test that created it also destroys it,
    // after the last conversion.
    ClrXformDestroy(invert);
}

// Equal compares m_value along with the rest, so a fresh copy, whose value starts at 0, differs
// from a source with value 5 until the value is set as well.
TEST_F(Library, CopyConstructorOfASharedFillDropsTheValue) {
    WRefCountFill fill(1);
    fill.m_value = 5;
    WRefCountFill copy(fill);
    EXPECT_EQ(copy.m_value, 0u);
    EXPECT_FALSE(copy.Equal(&fill));
    copy.m_value = 5;
    EXPECT_TRUE(copy.Equal(&fill));
}

// Stores a shared fill and then reads it through an outline handle. The archive must reject the
// object by its class instead of letting the handle bind to a fill.
TEST_F(Library, HandlesReadWithTheClassCheck) {
    CMemFile mem;
    {
        WRefCountFill fill(1);
        CArchive ar(&mem, CArchive::store);
        ar.WriteObject(&fill);
        // Closing writes out what the archive still buffers. The inner scope also ends the storing
        // archive before the file is rewound for loading.
        ar.Close();
    }
    mem.SeekToBegin();
    CArchive ar(&mem, CArchive::load);
    WOutlineHandle handle(0, nullptr);
    // Stays -1 if Serialize throws nothing, so a missing exception fails the check below.
    int cause = -1;
    try {
        handle.Serialize(ar);
    } catch (CArchiveException &e) {
        cause = e.m_cause;
    }
    EXPECT_EQ(cause, CArchiveException::badClass);
    // The read stopped partway through an object, so the archive is abandoned instead of being
    // closed as a finished load.
    ar.Abort();
}

/* A handle read in the loading brackets and a copy made of it before they close: the
 * loaded shared object, equal to a kept one, is merged into it and freed at the close,
 * and the copy moves with the handle it was made from. */
template <typename Handle>
void CopyOfALoadedHandleMovesWithIt(int32_t (*begin)(), int32_t (*finish)()) {
    // Stays alive to the end of the function, so its object is the one that the loaded duplicate
    // is merged into.
    Handle kept(1, nullptr);
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        kept.Serialize(ar);
        ar.Close();
    }
    mem.SeekToBegin();
    CArchive ar(&mem, CArchive::load);
    // Inside the brackets a loaded object is not interned at once, which leaves a time when an
    // equal duplicate exists. The copy has to be made in that time to test the case.
    begin();
    auto *loaded = new Handle(0, nullptr);
    loaded->Serialize(ar);
    ASSERT_NE(loaded->GetShared(), kept.GetShared()) << "read as an object of its own";
    auto *copy = new Handle(*loaded);
    // Merging frees the duplicate. The handle that was read and the copy made from it both have to
    // be redirected, or the copy would point at released memory.
    finish();
    EXPECT_EQ(loaded->GetShared(), kept.GetShared());
    EXPECT_EQ(copy->GetShared(), kept.GetShared()) << "the copy still names the freed object";
    delete copy;
    delete loaded;
    ar.Close();
}

TEST_F(Library, ACopyOfALoadedHandleMovesWithItToTheInternedObject) {
    // Outlines and fills each have their own pair of loading brackets, so a handle type must be
    // passed with its matching begin and finish.
    CopyOfALoadedHandleMovesWithIt<WOutlineHandle>(&BeginOutlineHandleLoading, &FinishOutlineHandleLoading);
    CopyOfALoadedHandleMovesWithIt<WFillHandle>(&BeginFillHandleLoading, &FinishFillHandleLoading);
}

// SetUp has already started the library once. This start raises the count to 2 and one stop brings
// it back to 1, so the library keeps running until TearDown makes the last stop.
TEST_F(Library, StartsAndStopsAreCounted) {
    const int contexts = FillUIContextCount();
    ASSERT_EQ(InitFillOutlineLibrary(color, dialog), 1);
    EXPECT_EQ(FillOutlineUseCount(), 2);
    EXPECT_EQ(FillUIContextCount(), contexts) << "given contexts: none is made";
    ExitFillOutlineLibrary();
    EXPECT_EQ(FillOutlineUseCount(), 1);
}

// Tells the test whether the dialog start got as far as registering the markers or stopped at an
// earlier step.
int g_markersCalls = 0;
// Answers 0, which the dialog start takes as a failed step, after counting the call.
int FailMarkers(bool) {
    ++g_markersCalls;
    return 0;
}

TEST_F(Library, AFailedDialogStartLeavesNothingStarted) {
    FillMarkersRegisterProc previous = SetFillMarkersRegisterProc(FailMarkers);
    const int before = FillDialogResourceCount();
    EXPECT_EQ(StartFillDialogResources(), 0);
    EXPECT_EQ(FillDialogResourceCount(), before);
    // Put back before the skip below and before the second start, so that the failing procedure
    // outlives neither.
    SetFillMarkersRegisterProc(previous);
    // With no call counted, the start failed for want of the bitmaps and not through FailMarkers.
    // A second start would fail the same way, so the rest cannot be checked.
    if (g_markersCalls == 0) GTEST_SKIP() << "no 3-D bitmap set here: the start stops before the markers";
    EXPECT_EQ(StartFillDialogResources(), 1);
    EXPECT_EQ(FillDialogResourceCount(), 1);
    StopFillDialogResources();
    EXPECT_EQ(FillDialogResourceCount(), 0);
}

// ---- The edit operations with their real dialogs, ended from inside the modal loops ----

int g_answer = IDCANCEL;           // how the dialogs end
// Adds up over all dialogs of a test, so a loop that opens one dialog per round expects 1, then 2.
// SetUp sets it back to 0.
int g_shown = 0;                   // dialogs that came up
std::function<void(HWND)> g_user;  // what the user does before the dialog ends

// Runs as the shown hook of the real dialogs: it lets g_user act and then ends the dialog with
// g_answer. The command is posted, not sent, so the hook returns first and the modal loop handles
// it like a click.
void WorkAndEnd(HWND dialog) {
    ++g_shown;
    if (g_user) g_user(dialog);
    // A posted command would reach the dialog even with its OK button disabled, which no user
    // could do. The test fails here instead, and ending the dialog keeps the modal loop from
    // running on forever.
    if (g_answer == IDOK && !IsWindowEnabled(GetDlgItem(dialog, IDOK))) {
        ADD_FAILURE() << "OK is disabled";
        EndDialog(dialog, IDCANCEL);
        return;
    }
    PostMessageA(dialog, WM_COMMAND, g_answer, 0);
}

// What the last colour dialog call was handed, kept so that the tests can check it after the edit
// returns.
struct ColourCall {
    ClrUIContext *context = nullptr;
    std::string title;
    int helpId = 0;
    ClrColor given = {};
};
ColourCall g_colourCall;
const ClrColor kPicked = Rgb(9, 8, 7);

// Takes the place of the colour dialog once SetUp installs it through CDGSetEditColorRunner. It
// notes its arguments, writes a recognisable colour and screen, and answers g_answer at once
// without opening a window.
int PickColour(ClrUIContext *context, HWND, const char *title, ClrColor *colour, HalftoneScreen *screen, int helpId) {
    ++g_shown;
    g_colourCall.context = context;
    g_colourCall.title = title != nullptr ? title : "";
    g_colourCall.helpId = helpId;
    // Must come before the write below, because both go through the same pointer.
    g_colourCall.given = *colour;
    // Written on Cancel too: a caller must take nothing from a cancelled dialog.
    *colour = kPicked;
    screen->frequency = 99;
    return g_answer;
}

// Reaches the fountain part that an open dialog is editing, through the record held in its window
// data. Answers null when the dialog has no record, so callers test the result.
FountainFill *DialogFountain(HWND dialog) {
    auto *r = static_cast<FountainDialogRecord *>(WinLockData(dialog));
    FountainFill *part = r != nullptr ? r->part : nullptr;
    WinUnlockData(dialog);
    return part;
}

// Takes a copy of raw bytes, so a record can be compared with its own earlier state after an edit
// has worked on it in place.
std::vector<uint8_t> Bytes(const void *p, size_t n) {
    const auto *b = static_cast<const uint8_t *>(p);
    return std::vector<uint8_t>(b, b + n);
}

bool SameColour(const ClrColor &a, const ClrColor &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/* Adds `count` 8 by 8 patterns to the (empty) library; pattern k has its first k rows white. */
void AddPatterns(int count) {
    // Rows are placed by the library's own row size, which can be larger than the one byte that
    // eight one-bit pixels need.
    const uint32_t row = PatternRowBytes(8);
    for (int k = 0; k < count; ++k) {
        const MemHandle block = MemAlloc(1, 0, PATLIB_HEADER_BYTES + 8 * row);
        auto *p = static_cast<uint8_t *>(MemLock(block, 0));
        auto *header = reinterpret_cast<BITMAPINFOHEADER *>(p);
        header->biSize = 40;
        header->biWidth = header->biHeight = 8;
        header->biPlanes = header->biBitCount = 1;
        header->biSizeImage = 8 * row;
        // The palette follows the 40-byte header with four bytes per entry, so entry 1 begins at
        // byte 44. Its three colour bytes are set to white, the colour that set bits select.
        p[44] = p[45] = p[46] = 255;
        for (int y = 0; y < k; ++y) p[PATLIB_HEADER_BYTES + y * row] = 0xFF;
        MemUnlock(block);
        // The index must equal k, which holds only if the library was empty at the start.
        // PatLibAdd leaves the block with the caller, who frees it next.
        ASSERT_EQ(PatLibAdd(block), k);
        MemFree(block);
    }
}

/* The library over a real colour context in a private installation; every edit dialog
 * is worked by the hooks. */
class EditDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(install_.ready());
        BlkStoreInit();
        // Remembers that the block store was started. When an assertion ends SetUp early, TearDown
        // still runs and must undo only what was done.
        blocks_ = true;
        MruControlRegisterClass();
        // Closes any pattern library left open by an earlier test, so that this one works on the
        // library of its own installation.
        PatLibClose();
        char ini[MAX_PATH] = "";
        CfgGetAppIniPath(ini, sizeof ini);
        colours_ = ClrUICreate(ini, nullptr, PAL_TYPE_USER, nullptr);
        ASSERT_NE(colours_, nullptr);
        FillDialogsInstall();
        dialog_ = CreateFillUIContext(colours_);
        ASSERT_NE(dialog_, nullptr);
        ASSERT_EQ(InitFillOutlineLibrary(colours_, dialog_), 1);
        // These globals outlive a test, so each one starts again from Cancel, no dialogs shown and
        // no user action.
        g_answer = IDCANCEL;
        g_shown = 0;
        g_user = nullptr;
        g_colourCall = ColourCall();
        FountainDialogSetShownHook(WorkAndEnd);
        PatternDialogSetShownHook(WorkAndEnd);
        FullColorDialogSetShownHook(WorkAndEnd);
        CDGSetEditColorRunner(PickColour);
    }
    void TearDown() override {
        // The hooks are global too and are cleared before anything is torn down, so nothing left
        // from this test can act on a later dialog.
        FountainDialogSetShownHook(nullptr);
        PatternDialogSetShownHook(nullptr);
        FullColorDialogSetShownHook(nullptr);
        CDGSetEditColorRunner(nullptr);
        g_user = nullptr;
        // Some tests stop the library themselves, and then there is nothing left to stop. The
        // contexts go after it, the dialog context before the colour context it was made from.
        if (FillOutlineUseCount() > 0) ExitFillOutlineLibrary();
        if (dialog_ != nullptr) DestroyFillUIContext(dialog_);
        if (colours_ != nullptr) ClrUIDestroy(colours_);
        PatLibClose();
        if (blocks_) BlkStoreTerm();
    }

    outlinetest::Installation install_{"fillhandle_dialogs"};
    testsupport::MessageBoxRecorder boxes_;
    ClrUIContext *colours_ = nullptr;
    FillUIContext *dialog_ = nullptr;
    bool blocks_ = false;
};

// Without the dialogs installed every edit member answers cancelled, opens nothing and
// leaves the handle as it was, whatever the fill's type.
TEST_F(EditDialogs, WithoutTheDialogsEveryEditIsCancelled) {
    // Returns the hooks that were installed, which the end of the test puts back for the tests
    // that follow.
    const FillDialogHooks *installed = FillSetDialogHooks(nullptr);
    // The answer is OK on purpose: should a dialog open after all, its edit would be accepted and
    // show up in the comparisons.
    g_answer = IDOK;
    WOutlineHandle outline(1, nullptr);
    const OutlineRecord outlineBefore = *outline.GetRecord();
    EXPECT_EQ(outline.EditWithDialog(nullptr), 0);
    EXPECT_EQ(outline.EditColor(nullptr), 0);
    EXPECT_EQ(std::memcmp(outline.GetRecord(), &outlineBefore, sizeof outlineBefore), 0);
    for (const bool uniform : {true, false}) {
        SCOPED_TRACE(uniform);
        WFillHandle fill(uniform ? 1 : 0, nullptr);
        WRefCountFill *shared = fill.GetShared();
        const uint32_t type = fill.GetType();
        EXPECT_EQ(fill.EditWithDialog(nullptr), 0);
        EXPECT_EQ(fill.EditUniform(nullptr), 0);
        EXPECT_EQ(fill.EditFountain(nullptr, 20), 0);
        EXPECT_EQ(fill.EditTwoColorPattern(nullptr), 0);
        EXPECT_EQ(fill.EditFullColorPattern(nullptr), 0);
        EXPECT_EQ(fill.EditVectorPattern(nullptr), 0);
        EXPECT_EQ(fill.EditTexture(nullptr, 256, 256), 0);
        EXPECT_EQ(fill.GetShared(), shared);
        EXPECT_EQ(fill.GetType(), type);
    }
    EXPECT_EQ(g_shown, 0);
    EXPECT_EQ(g_colourCall.helpId, 0) << "no colour dialog ran";
    EXPECT_EQ(FillDialogResourceCount(), 0) << "nothing of the dialogs was started";
    FillSetDialogHooks(installed);
}

// The library's start and stop around edits that opened dialogs.
using LibraryStop = EditDialogs;

// A stop with use count 1 is the last one, and it must also end the dialog start that the pattern
// edit made. The interned block gives the cache something to free.
TEST_F(LibraryStop, TheOnceOnlyStartEndsWithTheLastStop) {
    const MemHandle pattern = MemAlloc(1, 0, 16);
    EXPECT_EQ(InternFillData(pattern), pattern);
    ASSERT_EQ(FillDialogResourceCount(), 0);
    {
        // The scope releases the handle before the library is stopped below.
        WFillHandle fill(1, nullptr);
        EXPECT_EQ(fill.EditTwoColorPattern(nullptr), 0) << "the pattern dialog is cancelled";
        EXPECT_EQ(g_shown, 1);
        EXPECT_EQ(fill.GetType(), FILL_UNIFORM) << "a cancelled edit keeps the handle";
    }
    // Started once by the pattern edit and once by the dialog, whose start lasts as long
    // as a dialog context.
    EXPECT_EQ(FillDialogResourceCount(), 2);
    // Takes the resource count from 2 to 1. The start that is left belongs to the dialog context,
    // which TearDown destroys.
    ExitFillOutlineLibrary();
    EXPECT_EQ(FillOutlineUseCount(), 0);
    EXPECT_EQ(FillDialogResourceCount(), 1) << "the once-only start has ended";
    EXPECT_EQ(FillDataCacheCount(), 0);
    EXPECT_EQ(MemLock(pattern, 0), nullptr) << "the cached blocks are freed";
}

// The start of the dialogs' resources starts the texture module too: the texture panel
// of the fill page reads the styles before any texture dialog has run.
TEST_F(LibraryStop, TheDialogStartStartsTheTextureModule) {
    const std::string styles = install_.custom() + "\\tessivan.txr";
    // Removed so that the module is first seen not ready. Once the file is written, a ready module
    // can only be the work of the dialog start.
    std::remove(styles.c_str());
    ASSERT_EQ(TxrLibInitQuiet(), 0) << "no styles: not ready";
    testfiles::WriteText(styles, "[Header]\r\nStylesLibraryName=\"Styles\"\r\nL0=\"Styles\"\r\n");
    // With a start already counted, the next one might only raise the count and do no work.
    ASSERT_EQ(FillDialogResourceCount(), 0);
    ASSERT_EQ(StartFillDialogResources(), 1);
    EXPECT_EQ(TxrIsReady(), 1);
    StopFillDialogResources();
}

// A new two-colour fill takes library pattern 0 as a block of its own: the edit hands
// it to the data cache, which the library's stop frees.
TEST_F(LibraryStop, TheLibraryPatternOfANewTwoColourFillIsFreedAtTheStop) {
    // Read after SetUp, so the fixture's own blocks are part of the baseline. The count can match
    // again only after the fill cache and the dialogs' resources have both been released.
    const uint32_t handles = MemGetHandleCount();
    AddPatterns(1);
    {
        WFillHandle fill(1, nullptr);
        EXPECT_EQ(fill.EditTwoColorPattern(nullptr), 0);
        EXPECT_EQ(g_shown, 1);
    }
    EXPECT_GE(FillDataCacheCount(), 1) << "the pattern is cached";
    ExitFillOutlineLibrary();
    UnloadFillDialogResources();
    EXPECT_EQ(MemGetHandleCount(), handles) << "a block was left behind";
}

// A fill of another type edited as a fountain starts with 50 steps; a steps argument
// replaces them before the dialog opens, and stays when it is cancelled.
TEST_F(EditDialogs, AFountainEditStartsWithFiftyStepsOrTheGivenOnes) {
    // A bare shared object is used because a handle drops its changes on Cancel. Here the
    // conversion to a fountain and the steps stay visible in the object after the cancelled edit.
    WRefCountFill fill(1);
    int seen = -1;
    // Holds a reference to a local variable, which is valid only during this test. TearDown clears
    // g_user afterwards.
    g_user = [&seen](HWND d) { seen = DialogFountain(d) != nullptr ? DialogFountain(d)->steps : -1; };
    const struct {
        int32_t steps;
        int expected;
    } cases[] = {{0, 50}, {32, 32}};
    // Both rounds use one fill. The first turns a uniform fill into a fountain and, given 0,
    // leaves its 50 steps; the second finds that fountain and replaces the 50 with 32.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.steps);
        EXPECT_EQ(fill.EditFountain(nullptr, c.steps), 0);
        EXPECT_EQ(seen, c.expected) << "what the dialog showed";
        ASSERT_EQ(fill.m_record->type, FILL_FOUNTAIN);
        EXPECT_EQ(fill.m_record->fountain.steps, c.expected);
    }
    EXPECT_EQ(g_shown, 2);
}

// The colour dialog runs over the library's colour context with the object's title and
// help topic. OK takes the colour and the screen and answers 1 (an outline of kind 1
// becomes drawn); Cancel answers 0 and leaves the record byte for byte.
TEST_F(EditDialogs, ColourEditsTakeTheColourOnlyOnOk) {
    enum Object { kNoOutline, kOutline, kUniform, kOtherFill };
    const struct {
        const char *what;
        Object object;
        int answer;
    } cases[] = {
        {"outline of kind 1, OK", kNoOutline, IDOK},    {"outline of kind 1, Cancel", kNoOutline, IDCANCEL},
        {"drawn outline, OK", kOutline, IDOK},          {"drawn outline, Cancel", kOutline, IDCANCEL},
        {"uniform fill, OK", kUniform, IDOK},           {"uniform fill, Cancel", kUniform, IDCANCEL},
        {"fill of type 0, OK", kOtherFill, IDOK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_answer = c.answer;
        const bool outline = c.object == kNoOutline || c.object == kOutline;
        // Argument 1 makes a drawn outline or a uniform fill, and 0 an outline of kind 1 or a fill
        // of type 0. Each round builds both objects but edits only one.
        WRefCountOutline pen(c.object == kOutline ? 1 : 0);
        WRefCountFill fill(c.object == kUniform ? 1 : 0);
        std::vector<uint8_t> before, after;
        int32_t result = -1;
        if (outline) {
            before = Bytes(&pen.m_record, sizeof pen.m_record);
            result = pen.EditColor(nullptr);
            after = Bytes(&pen.m_record, sizeof pen.m_record);
        } else {
            // The used size depends on the fill's type, so it is asked for again after the edit.
            before = Bytes(fill.m_record, fill.GetRecordUsedSize());
            result = fill.EditUniform(nullptr);
            after = Bytes(fill.m_record, fill.GetRecordUsedSize());
        }
        // Checked before the Cancel rows leave the loop, so the arguments are verified for both
        // answers.
        EXPECT_EQ(g_colourCall.context, colours_);
        EXPECT_EQ(g_colourCall.title, LoadStr(outline ? IDS_PEN_COLOUR_TITLE : IDS_FILL_UNIFORM_TITLE));
        EXPECT_EQ(g_colourCall.helpId, outline ? 8586 : 8585);
        if (c.object == kOtherFill) {
            ClrColor grey = Rgb(128, 128, 128);
            EXPECT_TRUE(SameColour(g_colourCall.given, grey)) << "a new uniform fill starts grey";
        }
        if (c.answer == IDCANCEL) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_EQ(result, 1);
        const ClrColor &colour = outline ? pen.m_record.color : fill.m_record->uniform.color;
        const HalftoneScreen &screen = outline ? pen.m_record.screen : fill.m_record->uniform.screen;
        EXPECT_TRUE(SameColour(colour, kPicked));
        EXPECT_EQ(screen.frequency, 99);
        if (outline) {
            // Holds for both outline rows: a kind 1 outline has become kind 2, and a drawn one has
            // stayed so.
            EXPECT_EQ(pen.m_record.flags, 2u) << "a drawn outline";
        } else {
            EXPECT_EQ(fill.m_record->type, FILL_UNIFORM);
        }
    }
}

// The handles: Cancel keeps the shared object, OK binds a new one.
TEST_F(EditDialogs, HandlesKeepTheirObjectOnCancel) {
    WFillHandle fill(1, nullptr);
    WOutlineHandle outline(0, nullptr);
    const WRefCountFill *fillBefore = fill.GetShared();
    const WRefCountOutline *outlineBefore = outline.GetShared();
    // SetUp left the answer at Cancel, so the first two edits are cancelled ones. The pointer
    // checks show that the handles did not even move to an equal copy.
    EXPECT_EQ(fill.EditUniform(nullptr), 0);
    EXPECT_EQ(outline.EditColor(nullptr), 0);
    EXPECT_EQ(fill.GetShared(), fillBefore);
    EXPECT_EQ(outline.GetShared(), outlineBefore);
    g_answer = IDOK;
    EXPECT_EQ(fill.EditUniform(nullptr), 1);
    EXPECT_EQ(outline.EditColor(nullptr), 1);
    ASSERT_NE(fill.GetUniformColor(), nullptr);
    EXPECT_TRUE(SameColour(*fill.GetUniformColor(), kPicked));
    ASSERT_NE(outline.GetColor(), nullptr);
    EXPECT_TRUE(SameColour(*outline.GetColor(), kPicked));
    EXPECT_EQ(outline.GetKind(), 2u);
}

// The fountain dialog edits its part in place while the user works: Cancel must leave
// the fill's part as it was; OK takes the edit.
TEST_F(EditDialogs, FountainCancelLeavesThePartAndOkTakesTheEdit) {
    // Writes straight into the part the dialog has open. After Cancel any of this in the fill
    // would show that the dialog worked on the fill's own part.
    g_user = [](HWND d) {
        if (FountainFill *part = DialogFountain(d)) {
            part->angle = 33000000;
            part->stops[0].color = Rgb(1, 2, 3);
        }
    };
    FillRecord r;
    std::memset(&r, 0, sizeof r);
    r.type = FILL_FOUNTAIN;
    InitFountainFill(&r.fountain);
    for (int answer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(answer);
        g_answer = answer;
        // Each round builds its fill from the same untouched record, so the OK round does not
        // depend on the Cancel round.
        WRefCountFill fill(&r, 0);
        const std::vector<uint8_t> before = Bytes(fill.m_record, FILL_SIZE_FOUNTAIN);
        const int32_t result = fill.EditFountain(nullptr, 0);
        EXPECT_EQ(g_shown, answer == IDCANCEL ? 1 : 2);
        if (answer == IDCANCEL) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(Bytes(fill.m_record, FILL_SIZE_FOUNTAIN), before);
            continue;
        }
        EXPECT_EQ(result, 1);
        EXPECT_EQ(fill.m_record->fountain.angle, 33000000);
        EXPECT_TRUE(SameColour(fill.m_record->fountain.stops[0].color, Rgb(1, 2, 3)));
    }
}

// A pattern chosen in the dialog belongs to the pattern library's cache: the fill takes
// a duplicate of it interned in the fill data cache, and after the stops no block is left.
TEST_F(EditDialogs, TwoColourOkTakesAnInternedDuplicateOfTheChosenPattern) {
    const uint32_t handles = MemGetHandleCount();
    // Two patterns are needed so that the choice, number 1, differs from pattern 0, which a new
    // two-colour fill starts with.
    AddPatterns(2);
    g_answer = IDOK;
    g_user = [](HWND d) {
        // Setting the selection from code does not tell the dialog, so the notification that a
        // user's choice would cause is sent by hand. The list selection then shows that the dialog
        // followed.
        DropDnGridSetCurSel(GetDlgItem(d, PAT_PREVIEW), 1);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(PAT_PREVIEW, DDN_SELECT),
                     reinterpret_cast<LPARAM>(GetDlgItem(d, PAT_PREVIEW)));
        EXPECT_EQ(SendDlgItemMessageA(d, PAT_LIST, LB_GETCURSEL, 0, 0), 1);
    };
    {
        WFillHandle fill(1, nullptr);
        ASSERT_EQ(fill.EditTwoColorPattern(nullptr), 1);
        ASSERT_EQ(fill.GetType(), FILL_MONOBITMAP1);
        const MemHandle pattern = fill.GetRecord()->twoColor.pattern;
        const MemHandle chosen = PatLibIntern(PatLibLoad(1));  // the block the dialog chose
        ASSERT_NE(chosen, 0u);
        EXPECT_NE(pattern, chosen) << "a block of the fill's own";
        EXPECT_EQ(PatLibEqual(pattern, chosen), 1);
        // The duplicate equals a cached block, so interning gives back the fill's handle and frees
        // the duplicate. Otherwise the handle count at the end would be one too high.
        EXPECT_EQ(InternFillData(MemDuplicate(1, chosen)), pattern) << "interned in the fill data cache";
    }
    // The fill handle is gone by now, so the two stops can release the cached blocks before they
    // are counted.
    ExitFillOutlineLibrary();
    UnloadFillDialogResources();
    EXPECT_EQ(MemGetHandleCount(), handles) << "a block was left behind";
}

// A type-8 fill is edited as it is, and the dialog opens with the tile geometry shown
// when the library's context asks for it.
TEST_F(EditDialogs, TwoColourEditKeepsType8AndFollowsTheGeometryOption) {
    AddPatterns(1);
    FillRecord r;
    std::memset(&r, 0, sizeof r);
    r.type = FILL_MONOBITMAP2;
    InitTwoColorPatternFill(&r.twoColor);
    // Hands the block to the fill data cache, so both rounds can build a fill on the same handle
    // and the library's stop frees it.
    r.twoColor.pattern = InternFillData(r.twoColor.pattern);
    // A colour chosen by the test, so that a part replaced by a fresh default would show in the
    // byte comparison.
    r.twoColor.foreground = Rgb(1, 2, 3);
    ASSERT_NE(r.twoColor.pattern, 0u);
    bool geometryShown = false;
    g_user = [&geometryShown](HWND d) {
        // Reads the control's own style bit. IsWindowVisible would also depend on whether the
        // dialog around it is visible yet.
        geometryShown = (GetWindowLongA(GetDlgItem(d, PAT_OFFSET_X), GWL_STYLE) & WS_VISIBLE) != 0;
    };
    for (int geometry : {0, 1}) {
        SCOPED_TRACE(geometry);
        // Changes the context the library was started with, so the option is read at each edit and
        // not only at the start.
        dialog_->tileGeometry = geometry;
        WRefCountFill fill(&r, 0);
        const std::vector<uint8_t> before = Bytes(fill.m_record, FILL_SIZE_TWOCOLOR);
        EXPECT_EQ(fill.EditTwoColorPattern(nullptr), 0);
        EXPECT_EQ(Bytes(fill.m_record, FILL_SIZE_TWOCOLOR), before) << "still type 8 with its own part";
        EXPECT_EQ(geometryShown, geometry == 1);
    }
    EXPECT_EQ(g_shown, 2);
}

}  // namespace
