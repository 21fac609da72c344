// Library start-up: the resource library, the string ring, the use count and the
// registration of the shared window classes. The test program is its own resource
// and class module; its strings are in utillib_test.rc.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/controls/controls.h"
#include "base/base.h"
#include "testsupport/msgboxes.h"
#include "resources/resource.h"
#include "ui/uikit.h"
#include "base/tests/utillib_test_ids.h"

namespace {

const char *const kClassOrder[] = {
    "VKX60_TabCtl",       "VKX60_MoreBtn", "VKX60_UnitNumBox", "VKX60_Slider",
    "VKX60_ScrollSlider", "VKX60_Circle",  "VKX60_Arcball",
};

bool IsRegistered(const char *name) {
    WNDCLASSA wc;
    return GetClassInfoA(GetModuleHandleA(nullptr), name, &wc) != 0;
}

// Registers a class of that name with another window procedure, so that the
// library's own registration of it fails.
bool Block(const char *name) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = name;
    return RegisterClassA(&wc) != 0;
}

void Unblock(const char *name) { UnregisterClassA(name, GetModuleHandleA(nullptr)); }

class UtilLibTest : public ::testing::Test {
protected:
    void SetUp() override {
        UtilSetResourceModule(GetModuleHandleA(nullptr));
        UtilSetClassModule(GetModuleHandleA(nullptr));
        UiKitInstall();
        for (const char *name : kClassOrder) ASSERT_FALSE(IsRegistered(name)) << name;
    }
};

/* ---- Resource library ---------------------------------------------------------- */

TEST(LoadResourceDll, LoadsTheLibraryWithoutAWord) {
    testsupport::MessageBoxRecorder boxes;
    const char *binary = getenv("NORVA_BINARY_DIR");
    ASSERT_NE(binary, nullptr) << "NORVA_BINARY_DIR is not set";
    std::string path = std::string(binary) + "/bin/davevev.dll";
    HINSTANCE module = LoadResourceDll(path.c_str());
    ASSERT_NE(module, nullptr) << path;
    EXPECT_TRUE(boxes.boxes().empty());

    // Its strings reach LoadStr once it is the resource module.
    UtilSetResourceModule(module);
    char direct[256];
    ASSERT_GT(LoadStringA(module, IDS_ERRBOX_CAPTION, direct, sizeof direct), 0);
    EXPECT_STREQ(LoadStr(IDS_ERRBOX_CAPTION), direct);
    UtilSetResourceModule(nullptr);
    FreeLibrary(module);
}

TEST(LoadResourceDll, MissingLibraryIsToldInATaskModalBox) {
    testsupport::MessageBoxRecorder boxes;
    struct Case {
        const char *label;
        std::string name;
    };
    const Case cases[] = {
        {"plain name", "no_such_library.dll"},
        {"long name", std::string(1500, 'x') + ".dll"},
        {"empty name", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        size_t before = boxes.boxes().size();
        EXPECT_EQ(LoadResourceDll(c.name.c_str()), nullptr);
        ASSERT_EQ(boxes.boxes().size(), before + 1);
        const testsupport::RecordedBox &box = boxes.boxes().back();
        EXPECT_EQ(box.text, "Unable to load resource DLL \n" + c.name + "!");
        EXPECT_EQ(box.caption, "Initialization Error");
        EXPECT_EQ(box.style, 0x2030u);
        EXPECT_EQ(box.owner, nullptr);
    }
}

/* ---- String ring --------------------------------------------------------------- */

// Moves the ring to its start and returns the address of the start: a 255-character
// text advances the position by 256, so the position passes 2,304 within ten calls
// and the next text lands at the start, below its predecessor.
const char *RewindRing() {
    const char *previous = LoadStr(IDS_TEST_LONG255);
    for (int i = 0; i < 12; i++) {
        const char *text = LoadStr(IDS_TEST_LONG255);
        if (text < previous) {
            // `text` is at the start; the next call must land there again.
            for (int j = 0; j < 9; j++) LoadStr(IDS_TEST_LONG255);
            return text;
        }
        previous = text;
    }
    return nullptr;
}

TEST_F(UtilLibTest, TenLongTextsFillTheRingAndTheEleventhReusesTheFirst) {
    const std::string expected = [] {
        std::string s;
        for (int i = 0; i < 255; i++) s += static_cast<char>('A' + i % 26);
        return s;
    }();
    const char *start = RewindRing();
    ASSERT_NE(start, nullptr);

    const char *texts[10];
    for (int i = 0; i < 10; i++) texts[i] = LoadStr(IDS_TEST_LONG255);
    EXPECT_EQ(texts[0], start);
    for (int i = 0; i < 10; i++) {
        SCOPED_TRACE(i);
        // Packed one after another; every one still intact after all ten.
        EXPECT_EQ(texts[i], start + 256 * i);
        EXPECT_EQ(std::string(texts[i]), expected);
    }
    EXPECT_EQ(LoadStr(IDS_TEST_LONG255), texts[0]);
}

TEST_F(UtilLibTest, LongTextsAreCutShortOnesPackedMissingOnesEmpty) {
    const char *start = RewindRing();
    ASSERT_NE(start, nullptr);

    std::string digits;
    for (int i = 0; i < 255; i++) digits += static_cast<char>('0' + i % 10);
    const char *cut = LoadStr(IDS_TEST_LONG300);
    EXPECT_EQ(cut, start);
    EXPECT_EQ(std::string(cut), digits);

    const char *shortText = LoadStr(IDS_TEST_SHORT);
    EXPECT_EQ(shortText, start + 256);
    EXPECT_STREQ(shortText, "abc");

    const char *missing = LoadStr(IDS_TEST_MISSING);
    EXPECT_EQ(missing, start + 260);
    EXPECT_STREQ(missing, "");
    // A missing text takes one byte.
    EXPECT_EQ(LoadStr(IDS_TEST_SHORT), start + 261);
    EXPECT_STREQ(shortText, "abc");
}

/* ---- Start-up and shut-down ---------------------------------------------------- */

TEST_F(UtilLibTest, UseCountKeepsTheServicesUpUntilTheLastTerm) {
    ASSERT_EQ(UtilLibInit(), 1);
    for (const char *name : kClassOrder) EXPECT_TRUE(IsRegistered(name)) << name;
    ASSERT_EQ(UtilLibInit(), 1);
    UtilLibTerm();
    for (const char *name : kClassOrder) EXPECT_TRUE(IsRegistered(name)) << name << " after one term";
    UtilLibTerm();
    for (const char *name : kClassOrder) EXPECT_FALSE(IsRegistered(name)) << name << " after the last term";

    // A third term does nothing, and does not keep the next start from working.
    UtilLibTerm();
    ASSERT_EQ(UtilLibInit(), 1);
    for (const char *name : kClassOrder) EXPECT_TRUE(IsRegistered(name)) << name << " after a new start";
    UtilLibTerm();
    for (const char *name : kClassOrder) EXPECT_FALSE(IsRegistered(name)) << name;
}

TEST_F(UtilLibTest, StartUpCountsOneMemoryUserAndShutDownEndsIt) {
    ASSERT_EQ(UtilLibInit(), 1);
    MemHandle h = MemAlloc(1, 0, 8);
    ASSERT_NE(MemLock(h, 2), nullptr);
    UtilLibTerm();
    // The last memory user is gone: whatever was held is freed.
    EXPECT_EQ(MemLock(h, 2), nullptr);
    EXPECT_EQ(MemGetHandleCount(), 0u);
}

TEST_F(UtilLibTest, AFailedClassStopsTheStartAndLeavesNothingBehind) {
    for (int blocked = 0; blocked < 7; blocked++) {
        const char *name = kClassOrder[blocked];
        SCOPED_TRACE(name);
        ASSERT_TRUE(Block(name));

        EXPECT_EQ(UtilLibInit(), 0);
        for (int i = 0; i < 7; i++) {
            if (i != blocked) {
                EXPECT_FALSE(IsRegistered(kClassOrder[i])) << kClassOrder[i];
            }
        }
        EXPECT_TRUE(IsRegistered(name)) << "the other owner's class was taken away";

        // The failed start counted no memory user: the last MemTerm below frees.
        MemInit();
        MemHandle h = MemAlloc(1, 0, 8);
        MemTerm();
        EXPECT_EQ(MemLock(h, 2), nullptr) << "a memory user was left counted";

        // Nothing of the failed attempt is left in the way of the next one.
        Unblock(name);
        ASSERT_EQ(UtilLibInit(), 1);
        for (const char *each : kClassOrder) EXPECT_TRUE(IsRegistered(each)) << each;
        UtilLibTerm();
    }
}

TEST_F(UtilLibTest, RegisterClassesAloneStopsAtTheFirstFailure) {
    ASSERT_TRUE(Block("VKX60_Slider"));
    EXPECT_EQ(UtilRegisterClasses(), 0);
    for (const char *later : {"VKX60_ScrollSlider", "VKX60_Circle", "VKX60_Arcball"})
        EXPECT_FALSE(IsRegistered(later)) << later;
    Unblock("VKX60_Slider");

    ASSERT_EQ(UtilRegisterClasses(), 1);
    for (const char *name : kClassOrder) EXPECT_TRUE(IsRegistered(name)) << name;
    UtilUnregisterClasses();
    for (const char *name : kClassOrder) EXPECT_FALSE(IsRegistered(name)) << name;
}

TEST_F(UtilLibTest, AnArcballClassCountsOnlyWithTheArcballProcedure) {
    // Registered beforehand by the arcball itself: accepted.
    ASSERT_EQ(ArcballRegisterClass(GetModuleHandleA(nullptr)), 1);
    ASSERT_EQ(UtilLibInit(), 1);
    UtilLibTerm();
    EXPECT_FALSE(IsRegistered("VKX60_Arcball"));

    // Registered with another procedure: refused, like any failed registration.
    ASSERT_TRUE(Block("VKX60_Arcball"));
    EXPECT_EQ(ArcballRegisterClass(GetModuleHandleA(nullptr)), 0);
    EXPECT_EQ(UtilLibInit(), 0);
    Unblock("VKX60_Arcball");
}

TEST_F(UtilLibTest, ArcballIsRegisteredForTheResourceModule) {
    // Resource module: the test program; class module: another module, whose
    // instance the classes can be registered for just the same.
    HINSTANCE other = GetModuleHandleA("kernel32.dll");
    ASSERT_NE(other, nullptr);
    UtilSetClassModule(other);
    ASSERT_EQ(UtilLibInit(), 1);
    WNDCLASSA wc;
    EXPECT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "VKX60_Arcball", &wc));
    EXPECT_TRUE(GetClassInfoA(other, "VKX60_TabCtl", &wc));
    EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), "VKX60_TabCtl", &wc));
    UtilLibTerm();
    EXPECT_FALSE(GetClassInfoA(other, "VKX60_TabCtl", &wc));
    EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), "VKX60_Arcball", &wc));
}

}  // namespace
