/* Windows of the container and the logs of window trees, theirs and the server's. */
#include "tools/testcontainer/testcontainerprivate.h"

using namespace tc;

// Windows of the container -------------------------------------------------------------------

namespace tc {

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CLOSE) return 0;  // the run ends the window, not the user
    // MakeWindow registers its classes without a background brush, so DefWindowProcA would leave
    // the area unerased. The nonzero return tells the system that the erasing is done.
    if (msg == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(hwnd, &r);
        HBRUSH br = CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0));
        FillRect(reinterpret_cast<HDC>(wp), &r, br);
        // The brush is created anew for each erase and would leak a GDI handle each time if it
        // were kept. SiteProc paints with a stock brush, which needs no deletion.
        DeleteObject(br);
        return 1;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT CALLBACK SiteProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wp), &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        return 1;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// The buffer starts empty, so a failed call yields an empty string; a name longer than 127
// characters is cut.
std::string ClassOf(HWND h) {
    char buf[128] = "";
    GetClassNameA(h, buf, sizeof buf);
    return buf;
}

}  // namespace tc

namespace {

std::string CaptionOf(HWND h) {
    char buf[128] = "";
    GetWindowTextA(h, buf, sizeof buf);
    return buf;
}

}  // namespace

namespace tc {

// Whatever does not belong to this process counts as the server, so g_myPid must be set before the
// first call.
const char *Owner(HWND h) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    return pid == g_myPid ? "container" : "server";
}

// One line per window: depth|owner process|class|text|id|visible|rect in the root's
// client coordinates (the root itself first, depth 0).
void LogTree(const std::string &name, HWND root, HWND h, int depth) {
    RECT r;
    GetWindowRect(h, &r);
    // The rectangle is mapped as two points from the screen to the root's client area. A root at
    // screen 100,100 whose client area begins at 108,131 therefore logs its own left and top as
    // -8,-31.
    MapWindowPoints(nullptr, root, reinterpret_cast<POINT *>(&r), 2);
    // Printable turns a '|' inside a class or caption into \x7C, so the separators of the line
    // stay unambiguous.
    Log("%s.window=%d|%s|%s|%s|%ld|%d|%ld,%ld,%ld,%ld", name.c_str(), depth, Owner(h),
        Printable(ClassOf(h)).c_str(), Printable(CaptionOf(h)).c_str(),
        static_cast<long>(GetWindowLongPtrA(h, GWLP_ID)), IsWindowVisible(h) ? 1 : 0, r.left, r.top, r.right,
        r.bottom);
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) LogTree(name, root, c, depth + 1);
}

}  // namespace tc

namespace {

struct OwnedPopups {
    HWND owner;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectOwned(HWND h, LPARAM lp) {
    auto *o = reinterpret_cast<OwnedPopups *>(lp);
    // Climbing the whole owner chain also finds a popup owned by another popup of the root. The
    // break keeps a window from being added twice.
    for (HWND w = GetWindow(h, GW_OWNER); w; w = GetWindow(w, GW_OWNER))
        if (w == o->owner || IsChild(o->owner, w)) {
            o->found.push_back(h);
            break;
        }
    return TRUE;
}

}  // namespace

namespace tc {

// Owned popups are top-level windows, which the walk over children in LogTree cannot reach, so
// they are gathered separately and logged at depth 1, still in the root's coordinates.
void LogWindowTree(const std::string &name, HWND root) {
    LogTree(name, root, root, 0);
    OwnedPopups o = {root, {}};
    EnumWindows(CollectOwned, reinterpret_cast<LPARAM>(&o));
    for (HWND h : o.found) LogTree(name + ".owned", root, h, 1);
}

BOOL CALLBACK CollectPid(HWND h, LPARAM lp) {
    auto *p = reinterpret_cast<PidWindows *>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid == p->pid) p->found.push_back(h);
    return TRUE;
}

// Hidden windows are listed too, but only visible ones are counted; a process without top-level
// windows gives just the line visible=0.
void LogServerWindows(const std::string &name, DWORD pid) {
    PidWindows p = {pid, {}};
    EnumWindows(CollectPid, reinterpret_cast<LPARAM>(&p));
    int visible = 0;
    for (HWND h : p.found) {
        if (IsWindowVisible(h)) ++visible;
        Log("%s.toplevel=%s|%s|%d", name.c_str(), Printable(ClassOf(h)).c_str(), Printable(CaptionOf(h)).c_str(),
            IsWindowVisible(h) ? 1 : 0);
    }
    Log("%s.visible=%d", name.c_str(), visible);
}

HWND MakeWindow(const char *cls, WNDPROC proc, DWORD style, int x, int y, int w, int h, HWND parent,
                const char *title) {
    WNDCLASSA wc = {};
    // A class is registered once per name: a later call with the same name and another proc still
    // gets the first proc.
    if (!GetClassInfoA(GetModuleHandleA(nullptr), cls, &wc)) {
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.lpszClassName = cls;
        RegisterClassA(&wc);
    }
    return CreateWindowExA(0, cls, title, style, x, y, w, h, parent, nullptr, GetModuleHandleA(nullptr),
                           nullptr);
}

// The pixels come from the screen, so windows of other processes inside the rectangle are
// captured, and so is whatever covers it.
std::unique_ptr<Surface> CaptureScreen(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    auto s = std::make_unique<Surface>(r.right - r.left, r.bottom - r.top);
    HDC screen = GetDC(nullptr);
    BitBlt(s->dc, 0, 0, s->w, s->h, screen, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    return s;
}

void ScreenShot(HWND frame, const std::string &name) { CaptureScreen(frame)->Report(name); }

}  // namespace tc
