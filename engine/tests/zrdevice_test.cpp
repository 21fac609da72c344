// Engine life cycle, device classes and instances, windows of clients, the window-less
// device and the event queue.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/zrint.h"

namespace zrdevice_test {

// Binary mode keeps the \r\n line ends, which several tests match exactly. When there is no log
// the result is an empty string.
std::string ReadLog() {
    std::ifstream f("ZRDEBUG.LOG", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A device class whose size the test chooses, built on the window-less operations.
int32_t g_fakeWidth = 800, g_fakeHeight = 600;
// The window-less initialize runs first because it fills in the instance data that is overwritten
// here; if it fails, nothing is touched and 0 is passed on. The extent is the longer side, so an
// 800x600 device gets 800. The globals are read when a device is opened, not when its class is
// registered, so a test must set them before ZrOpenDevice.
int FakeInitialize(int32_t instance, int32_t mode, int32_t flag) {
    if (!zr_windowless_ops.initialize(instance, mode, flag)) return 0;
    ZrDeviceData *d = zr_instances[instance].data;
    d->width = g_fakeWidth;
    d->height = g_fakeHeight;
    d->aspect = 1.0;
    d->extent = g_fakeWidth > g_fakeHeight ? g_fakeWidth : g_fakeHeight;
    return 1;
}
// A copy of the window-less table with one entry replaced, so the other operations behave as they
// do on the window-less device.
ZrDeviceOps MakeFakeOps() {
    ZrDeviceOps ops = zr_windowless_ops;
    ops.initialize = FakeInitialize;
    return ops;
}
// Registration tells tables apart by address, not by content: these three are filled alike, yet
// the first two get class numbers of their own. Two fill the table beside the three built-in
// classes, and the third is there to be refused.
ZrDeviceOps g_fake[3] = {MakeFakeOps(), MakeFakeOps(), MakeFakeOps()};

// Gives a test a freshly started engine with logging on. ZrInit has to return 1 here, so a test
// run earlier must not leave the engine running.
class Engine : public ::testing::Test {
protected:
    // The variable is set before ZrInit so that logging covers start-up as well.
    void SetUp() override {
        _putenv("ZRDEBUG=1");
        ASSERT_EQ(ZrInit(), 1);
    }
    // ZrExit may be called in any state, so a test may have stopped the engine itself. An empty
    // value removes the variable from the environment, which leaves logging off for tests that do
    // not use this fixture.
    void TearDown() override {
        ZrExit();
        _putenv("ZRDEBUG=");
    }
};

// The result of ZrInit is not a running count: 1 means the engine was started, 2 that it was
// already running, and the third call still gives 2. Nor do calls have to be paired, since one
// ZrExit after three ZrInit calls stops the engine and the next ZrInit returns 1 again.
TEST(EngineLifeCycle, InitCountsAndRestartsAfterExit) {
    EXPECT_EQ(ZrInit(), 1);
    EXPECT_EQ(ZrInit(), 2);
    EXPECT_EQ(ZrInit(), 2);
    ZrExit();
    EXPECT_EQ(zr_engine_state, -1);
    EXPECT_EQ(ZrInit(), 1);
    ZrExit();
    ZrExit();  // safe in any state
    EXPECT_EQ(ZrOpenDevice(ZR_CLASS_DISPLAY, 0, -1), -1) << "no device without a running engine";
}

// The stream is a temporary, so the old log is closed before ZrInit has to delete it. A file still
// present at the end would mean that it was kept or that something was written with logging off.
TEST(EngineLifeCycle, StartDeletesOldLogEvenWhenLogIsOff) {
    { std::ofstream("ZRDEBUG.LOG") << "old run\n"; }
    ASSERT_EQ(ZrInit(), 1);
    ZrExit();
    std::ifstream f("ZRDEBUG.LOG");
    EXPECT_FALSE(f.good());
}

// The whole file is compared, so one extra line written during start-up or exit makes this fail.
TEST_F(Engine, ExitWritesOnlyTheMemoryReportLine) {
    ZrExit();
    EXPECT_EQ(ReadLog(), "ZrDebug: _md_cleanup: Checking for missing free's.\r\n");
    ASSERT_EQ(ZrInit(), 1);
}

// The built-in classes already hold numbers 0 to 2, so registering them again just returns those
// numbers. The fakes take 3 and 4, and the next new table gets -1 and a line in the log.
TEST_F(Engine, ClassesAreFixedAndTheTableHoldsFive) {
    EXPECT_EQ(ZrRegisterDevClass(&zr_windowless_ops), ZR_CLASS_WINDOWLESS);
    EXPECT_EQ(ZrRegisterDevClass(&zr_display_ops), ZR_CLASS_DISPLAY);
    EXPECT_EQ(ZrRegisterDevClass(&zr_postscript_ops), ZR_CLASS_POSTSCRIPT);
    EXPECT_EQ(ZrRegisterDevClass(&g_fake[0]), 3);
    EXPECT_EQ(ZrRegisterDevClass(&g_fake[0]), 3) << "same table, same number";
    EXPECT_EQ(ZrRegisterDevClass(&g_fake[1]), 4);
    EXPECT_EQ(ZrRegisterDevClass(&g_fake[2]), -1);
    EXPECT_NE(ReadLog().find("ZrDebug: *_md_register_dev_class: Device class table full!!\r\n"), std::string::npos);
}

TEST_F(Engine, FiveInstancesAtMostAndFailedOpenLeavesEntryFree) {
    // Instance 0 is the window-less device that start-up opened.
    EXPECT_NE(_ZrInstanceData(0), nullptr);
    EXPECT_EQ(zr_instances[0].devClass, ZR_CLASS_WINDOWLESS);

    // The PostScript class cannot be opened here; its entry must stay free.
    EXPECT_EQ(ZrOpenDevice(ZR_CLASS_POSTSCRIPT, 0, 0), -1);
    EXPECT_EQ(zr_instances[1].devClass, -1);
    EXPECT_EQ(zr_instances[1].userWindow, 0);
    // Own-window display without a program instance handle fails the same way.
    EXPECT_EQ(ZrOpenDevice(ZR_CLASS_DISPLAY, 0, 0), -1);
    EXPECT_EQ(zr_instances[1].devClass, -1);
    EXPECT_NE(ReadLog().find("*_mdd_initialize: !DEVICE_FLAGS_USER && hInst == NULL!"), std::string::npos);

    // Gets number 1 because both failed opens above left that entry free.
    EXPECT_EQ(ZrOpenDisplay(0), 1);
    EXPECT_EQ(_ZrInstanceUserWindow(1), 1);
    EXPECT_EQ(ZrOpenDevice(ZR_CLASS_WINDOWLESS, 0, 0), 2);
    EXPECT_EQ(_ZrInstanceUserWindow(2), 0);
    EXPECT_EQ(ZrOpenDevice(ZR_CLASS_WINDOWLESS, 0, 0), 3);
    EXPECT_EQ(ZrOpenDevice(ZR_CLASS_WINDOWLESS, 0, 0), 4);
    // Entries 0 to 4 are now taken, the start-up device included, so a sixth instance is refused.
    EXPECT_EQ(ZrOpenDevice(ZR_CLASS_WINDOWLESS, 0, 0), -1);
    EXPECT_EQ(ZrOpenDevice(-1, 0, 0), -1);

    EXPECT_EQ(ZrCloseDevice(3, 0), 1);
    EXPECT_EQ(zr_instances[3].devClass, -1);
    EXPECT_EQ(ZrCloseDevice(3, 0), 0) << "already closed";
    EXPECT_EQ(ZrCloseDevice(7, 1), 0);
    // The lowest free entry is handed out, here the gap left by closing 3.
    EXPECT_EQ(ZrOpenDevice(ZR_CLASS_WINDOWLESS, 0, 0), 3);
}

// Both sides are divided by the longer one: 800x600 gives 800/800 = 1.0 and 600/800 = 0.75.
// Registering the same table in each round returns the same class, so the class table does not
// fill up, and closing the device frees its entry for the next round.
TEST_F(Engine, DeviceExtentsSpanOneAlongTheLongerSide) {
    struct Case {
        int32_t w, h;
        double x, y;
    } cases[] = {{800, 600, 1.0, 0.75}, {600, 800, 0.75, 1.0}, {1024, 1024, 1.0, 1.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        g_fakeWidth = c.w;
        g_fakeHeight = c.h;
        int cls = ZrRegisterDevClass(&g_fake[0]);
        int inst = ZrOpenDevice(cls, 0, 0);
        ASSERT_GE(inst, 0);
        double x = 0, y = 0;
        _ZrDeviceExtents(inst, &x, &y);
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_DOUBLE_EQ(y, c.y);
        EXPECT_EQ(ZrCloseDevice(inst, 1), 1);
    }
}

// With an extent of 600, 0.5 maps to pixel 300, and back again 150/600 = 0.25 and 450/600 = 0.75.
// Unequal x and y in the second call would show swapped axes.
TEST_F(Engine, PixelConversions) {
    g_fakeWidth = 600;
    g_fakeHeight = 600;
    int inst = ZrOpenDevice(ZrRegisterDevClass(&g_fake[0]), 0, 0);
    int16_t px = 0, py = 0;
    ZrMapToDevice(inst, 0.5, 0.5, &px, &py);
    EXPECT_EQ(px, 300);
    EXPECT_EQ(py, 300);
    double x = 0, y = 0;
    ZrDeviceToMap(inst, 150, 450, &x, &y);
    EXPECT_DOUBLE_EQ(x, 0.25);
    EXPECT_DOUBLE_EQ(y, 0.75);
}

TEST_F(Engine, WindowlessClientGeometry) {
    ZrClientRecord *c = _ZrCreateClientRect(0, 0.0, 0.0, 1.0, 1.0);
    ASSERT_NE(c, nullptr);
    ZrWindowEntry *w = _ZrWindow(c->window);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->state, ZR_WIN_OPEN);
    EXPECT_EQ(w->flags, 0u) << "engine-owned window";
    EXPECT_EQ(w->width, 1024);
    EXPECT_EQ(w->height, 1024);
    EXPECT_DOUBLE_EQ(c->sizeX, 1.0);
    EXPECT_DOUBLE_EQ(c->sizeY, 1.0);
    EXPECT_DOUBLE_EQ(c->originX, 0.5);
    EXPECT_DOUBLE_EQ(c->originY, 0.5);
    EXPECT_EQ(c->dstate.winXMin, 0);
    // The clip limits are twice the window's size in pixels: 2 * 1024 = 2048.
    EXPECT_EQ(c->dstate.winXMax, 2048);
    EXPECT_EQ(c->dstate.winYMax, 2048);
    EXPECT_EQ(c->dstate.window, c->window);
    std::string log = ReadLog();
    EXPECT_NE(log.find("ZrDebug: _mdn_resize_window: base_x=0.000000 base_y=0.000000\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("ZrDebug: _mdn_resize_window: size_x=1.000000 size_y=1.000000\r\n"), std::string::npos);
    EXPECT_NE(log.find("ZrDebug: _mdn_resize_window: origin_x=0.500000 origin_y=0.500000\r\n"), std::string::npos);

    // The number is kept because the table entry is examined after the client has been deleted.
    int number = c->window;
    EXPECT_EQ(ZrDeleteWindow(c), 1);
    EXPECT_EQ(_ZrWindow(number)->state, ZR_WIN_FREE);
    EXPECT_EQ(_ZrWindow(number)->instance, -1);
    EXPECT_NE(ReadLog().find("ZrDebug: _mdn_delete_window: Deleting winnum 0 (zr_window="), std::string::npos);
}

// The two ways to create a client exclude each other: ZrCreateClient needs an instance in user
// mode, _ZrCreateClientRect one that is not. A zero or negative side is refused too, while
// deleting a null client counts as success.
TEST_F(Engine, ClientCreationRefusals) {
    EXPECT_EQ(ZrCreateClient(0, nullptr), nullptr) << "window-less instance is not in user mode";
    EXPECT_EQ(ZrCreateClient(-1, nullptr), nullptr);
    ASSERT_EQ(ZrOpenDisplay(0), 1);
    EXPECT_EQ(_ZrCreateClientRect(1, 0, 0, 0.5, 0.5), nullptr) << "display is in user mode";
    EXPECT_EQ(_ZrCreateClientRect(0, 0, 0, 0.0, 0.5), nullptr);
    EXPECT_EQ(_ZrCreateClientRect(0, 0, 0, 0.5, -1.0), nullptr);
    EXPECT_EQ(ZrAllocColor(0, 10, 20, 30, 0), 0) << "window-less device has no colours";
    EXPECT_EQ(ZrDeleteWindow(nullptr), 1);
}

TEST_F(Engine, TwentyWindowsAtMost) {
    std::vector<ZrClientRecord *> clients;
    for (int i = 0; i < ZR_MAX_WINDOWS; ++i) {
        ZrClientRecord *c = _ZrCreateClientRect(0, 0, 0, 0.1, 0.1);
        ASSERT_NE(c, nullptr) << i;
        EXPECT_EQ(c->window, i);
        clients.push_back(c);
    }
    EXPECT_EQ(_ZrCreateClientRect(0, 0, 0, 0.1, 0.1), nullptr);
    ASSERT_EQ(ZrDeleteWindow(clients[7]), 1);
    ZrClientRecord *again = _ZrCreateClientRect(0, 0, 0, 0.1, 0.1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->window, 7) << "first free window is reused";
    // ZrExit closes instance 0 with force, deleting every client.
}

TEST_F(Engine, CloseWithoutForceRefusesWhileWindowsAreOpen) {
    ASSERT_EQ(ZrOpenDisplay(0), 1);
    ZrClientRecord *c = ZrCreateClient(1, nullptr);
    ASSERT_NE(c, nullptr);
    int number = c->window;
    EXPECT_EQ(_ZrWindow(number)->flags, uint32_t(ZR_WINFLAG_CALLER | ZR_WINFLAG_SIZABLE));
    // Without force the close changes nothing: window and instance both stay usable. With force,
    // below, the window is freed along with the instance.
    EXPECT_EQ(ZrCloseDevice(1, 0), 0);
    EXPECT_EQ(_ZrWindow(number)->state, ZR_WIN_OPEN);
    EXPECT_NE(_ZrInstanceData(1), nullptr);
    EXPECT_EQ(ZrCloseDevice(1, 1), 1);
    EXPECT_EQ(_ZrWindow(number)->state, ZR_WIN_FREE);
    EXPECT_EQ(_ZrInstanceData(1), nullptr);
}

TEST_F(Engine, ClientSizeNeedsAnAttachedContext) {
    ASSERT_EQ(ZrOpenDisplay(0), 1);
    ZrClientRecord *c = ZrCreateClient(1, nullptr);
    ASSERT_NE(c, nullptr);
    double sx = c->sizeX, sy = c->sizeY;
    // No context is attached yet, so the call returns 0 and must leave the old size in place.
    EXPECT_EQ(ZrSetClientSize(c, 0.3, 0.2), 0);
    EXPECT_EQ(c->sizeX, sx);
    EXPECT_EQ(c->sizeY, sy);

    HDC dc = CreateCompatibleDC(nullptr);
    // The bitmap gives the memory context a clip box of 400x300, larger than the window size set
    // below, so the window decides the clip limits.
    HBITMAP bmp = CreateCompatibleBitmap(dc, 400, 300);
    HGDIOBJ old = SelectObject(dc, bmp);
    ZrSetWindowDC(c, dc);
    EXPECT_TRUE(_ZrClientWindowFlags(c) & ZR_WINFLAG_DC);
    double nx = 0, ny = 0;
    // Going through the display's own scale makes the window exactly 200x100 pixels whatever the
    // size of the screen.
    ZrDeviceToMap(1, 200, 100, &nx, &ny);
    EXPECT_EQ(ZrSetClientSize(c, nx, ny), 1);
    ZrWindowEntry *w = _ZrWindow(c->window);
    EXPECT_EQ(w->width, 200);
    EXPECT_EQ(w->height, 100);
    // 400 is 2 * 200, the doubled window width, and not the width of the bitmap; likewise 200 is 2
    // * 100.
    EXPECT_EQ(c->dstate.winXMax, 400) << "clip is the window inside the context's clip box";
    EXPECT_EQ(c->dstate.winYMax, 200);
    ZrSetWindowDC(c, nullptr);
    EXPECT_FALSE(_ZrClientWindowFlags(c) & ZR_WINFLAG_DC);
    EXPECT_EQ(ZrDeleteWindow(c), 1);
    // GDI does not delete a bitmap that is still selected into a context, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
}

// ---- Event queue ----------------------------------------------------------------

class EventQueue : public Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        // The display must become instance 1, because Queue and Wait below address that number.
        ASSERT_EQ(ZrOpenDisplay(0), 1);
        // Handles that no real window has: the queue only compares them.
        a_ = ZrCreateClient(1, hwndA_);
        // Created after a_, so it comes later in the window table; the any-client test relies on
        // this order.
        b_ = ZrCreateClient(1, hwndB_);
        ASSERT_NE(a_, nullptr);
        ASSERT_NE(b_, nullptr);
    }
    void Queue(HWND hwnd, int32_t code, int32_t x = 0, int32_t y = 0) {
        ZrEventArgs e = {hwnd, code, x, y};
        _md_queue_event_on(1, &e);
    }
    // The final 0 asks not to block, so an empty queue gives ZR_EV_NONE at once. The client
    // pointer works both ways: it names whose events are wanted and receives the client that was
    // served. Callers that pass no coordinates get throwaway ones.
    int Wait(ZrClientRecord **client, int16_t *x = nullptr, int16_t *y = nullptr) {
        int16_t dx = -99, dy = -99;
        return _md_wait_event_on(1, client, x ? x : &dx, y ? y : &dy, 0);
    }
    HWND hwndA_ = reinterpret_cast<HWND>(0x5A10), hwndB_ = reinterpret_cast<HWND>(0x5A20);
    ZrClientRecord *a_ = nullptr, *b_ = nullptr;
};

// Motion is dropped when it is queued, not when it is read: the first three moves do not turn up
// after motion is enabled. Once enabled, moves are not merged, and come back in order as (0,0),
// (1,2), (2,4).
TEST_F(EventQueue, MotionIsDroppedUnlessEnabled) {
    for (int i = 0; i < 3; ++i) Queue(hwndA_, ZR_EV_MOTION, i, i);
    Queue(hwndA_, ZR_EV_LEFT_DOWN, 40, 50);
    ZrClientRecord *client = a_;
    int16_t x = 0, y = 0;
    EXPECT_EQ(Wait(&client, &x, &y), ZR_EV_LEFT_DOWN);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 50);
    EXPECT_EQ(Wait(&client), ZR_EV_NONE);

    _md_enable_motion(a_, 1);
    for (int i = 0; i < 3; ++i) Queue(hwndA_, ZR_EV_MOTION, i, 2 * i);
    Queue(hwndA_, ZR_EV_LEFT_DOWN, 40, 50);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Wait(&client, &x, &y), ZR_EV_MOTION);
        EXPECT_EQ(x, i);
        EXPECT_EQ(y, 2 * i);
    }
    EXPECT_EQ(Wait(&client), ZR_EV_LEFT_DOWN);
}

// A caller has to check the result before using the client, which may still be ZR_ANY_CLIENT
// rather than a real record.
TEST_F(EventQueue, EmptyWaitLeavesClientUnchanged) {
    ZrClientRecord *client = ZR_ANY_CLIENT;
    int16_t x = 7, y = 8;
    EXPECT_EQ(Wait(&client, &x, &y), ZR_EV_NONE);
    EXPECT_EQ(client, ZR_ANY_CLIENT);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
}

// The event for b_ is queued first but served last, since windows are searched in table order;
// within one window the events keep their order of arrival. The client is reset before each wait
// because the previous one replaced it with the client served.
TEST_F(EventQueue, AnyClientServesWindowsInTableOrder) {
    Queue(hwndB_, 'b');
    Queue(hwndA_, 'a');
    Queue(hwndA_, ZR_EV_CLOSE);
    Queue(reinterpret_cast<HWND>(0x7777), 'x');  // no such window: dropped
    ZrClientRecord *client = ZR_ANY_CLIENT;
    EXPECT_EQ(Wait(&client), 'a');
    EXPECT_EQ(client, a_);
    client = ZR_ANY_CLIENT;
    EXPECT_EQ(Wait(&client), ZR_EV_CLOSE);
    client = ZR_ANY_CLIENT;
    EXPECT_EQ(Wait(&client), 'b');
    EXPECT_EQ(client, b_);
    client = ZR_ANY_CLIENT;
    EXPECT_EQ(Wait(&client), ZR_EV_NONE);
}

// The second window stays open, so the last wait still has a live window to search and must not
// find the deleted one's event.
TEST_F(EventQueue, DeletingAWindowFreesItsEvents) {
    Queue(hwndA_, 'q');
    EXPECT_NE(_ZrWindow(a_->window)->events, nullptr);
    int number = a_->window;
    ASSERT_EQ(ZrDeleteWindow(a_), 1);
    EXPECT_EQ(_ZrWindow(number)->events, nullptr);
    ZrClientRecord *client = ZR_ANY_CLIENT;
    EXPECT_EQ(Wait(&client), ZR_EV_NONE);
}

// The final 1 asks to block, yet the window-less instance must return at once; otherwise this test
// would hang.
TEST_F(Engine, WindowlessWaitNeverBlocksForAnyClient) {
    ZrClientRecord *client = ZR_ANY_CLIENT;
    int16_t x = 0, y = 0;
    EXPECT_EQ(_md_wait_event_on(0, &client, &x, &y, 1), ZR_EV_NONE);
}

}  // namespace zrdevice_test
