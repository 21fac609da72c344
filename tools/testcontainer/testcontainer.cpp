/* testcontainer: an OLE 2 container for testing embedding servers from the outside.
 *
 *     testcontainer <command> key=value ...
 *
 * It uses the system's OLE interfaces only, so that what it sees of a server is what
 * any container would see. It writes a log of key=value lines (log=, default
 * "<command>.log" in the working folder), one per event in the order they happened,
 * and bitmaps (BMP) of what it drew into the working folder. It always ends with the
 * line "end=ok" or "end=failed <step>"; the exit code is 0 or 1 accordingly. The
 * commands that talk to a server (embed, inplace, open, map) take [timeout=<seconds>]:
 * when nothing has been logged for that long (default 150) the run ends with exit code 3
 * and "end=failed hung <step>", after the session's processes and windows are logged.
 *
 * Commands:
 *   embed    clsid={...} server=<exe name> file=<compound file> [native=<stream name>]
 *            [recolor=<verb number>]
 *       Creates an embedded object of the class in sub-storage "Object1" of a new
 *       compound file with a cached metafile presentation, reports its class, user
 *       types, verbs, misc status and extent, shows and hides it, draws it through
 *       IViewObject::Draw and through IDataObject::GetData, runs the recolour verb, saves
 *       and closes it and waits for the server process to end; then reads the storage
 *       back (elements, native stream, presentation stream played by this program),
 *       loads the object without running it and draws the cache, runs it, draws and
 *       asks for its text, and closes it again.
 *   inplace  clsid={...} server=<exe name> [getdata=1] [verb=<number>]
 *            [extent=<cx>x<cy> zoom=<percent>] [move=<l>,<t>,<r>,<b>] [emptymove=1]
 *            [saves=<n>] [watch=<file>]
 *       Creates a new object in memory and activates it in place in a frame and site
 *       window of this program, logging every call of the in-place protocol that
 *       reaches the site and the frame, the window tree and a screenshot; moves the
 *       object, deactivates it and closes it. With getdata=1 it also discards the
 *       object's cache and asks the object for its metafile picture while it is in
 *       place, after the move (inplace_getdata, drawn into a bitmap of the moved
 *       rectangle's size). verb is the activating verb (default the primary one).
 *       With extent and zoom the object gets that extent first and is shown at the zoom:
 *       its rectangle is the extent in the screen's pixels times percent / 100 (dpi and
 *       inplace.pos logged). move is the moved rectangle (default 30,40,330,290);
 *       emptymove=1 then gives the object an empty rectangle (inplace.extent.empty) and
 *       the moved one again (inplace.extent.restored). saves=n saves the object n
 *       times into its storage while it is active. With watch=<file> it logs whether
 *       that file exists (watch.<i>=<exists> <size>) before the saves (watch.0), after
 *       each save and after the user interface goes (watch.uideactivate), and moves it
 *       aside to <file>.<i> each time.
 *   open     clsid={...} server=<exe name>
 *       Creates a new object in memory and opens it in the server's own window
 *       (OLEIVERB_OPEN): logs the window tree of every visible top-level window of the
 *       server (open.window<i>) and takes a screenshot of each (open_screen<i>), then
 *       closes the object. With menuwalk=<parts> [menukeys=<letters>] the user then walks the
       menus of the server's window with real keys and chooses some of their items
       (tcmenus.cpp) before the object is closed.
 *   map      clsid={...} server=<exe name> file=<compound file> [width=600 height=500]
 *            [extent=6000x5000] [timeout=<seconds>]
 *       A container's whole road with one object: creates it in a scratch storage with a
 *       cached metafile presentation, sets its extent, shows it (the object's first show)
 *       and hides it, then draws it through IViewObject::Draw (draw_first) and through
 *       IDataObject::GetData (getdata_first, its metafile also kept as getdata_first.wmf)
 *       into bitmaps of width x height. Saves it "as" the compound file (the old
 *       sub-storage copied into "Object1" first, then OleSave into it), closes it and
 *       waits for the server to end; reads the file
 *       back (elements, native stream size, presentation stream played by this
 *       program: pres), loads the object and draws its cache (draw_loaded), runs it,
 *       shows it again and draws what the server draws now (getdata_running), and
 *       closes it. Each pair that should be alike is logged as
 *       same.<a>.<b>=<number of differing pixels>. A step that does not come back
 *       within the timeout (default 150 s, counted for each step; steps are logged as
 *       step=<name> <ms since the start>) ends the run with "end=failed hung <step>",
 *       after the session's processes (hung.process) and visible top-level windows
 *       (hung.window: process, thread, class, title) are logged.
 *       With draw=[<kind>:]<l>,<t>,<r>,<b>[:<what>];... (thousandths of the view's client
 *       area) the user draws while the object is shown: in the server's own window the
 *       map view (the window with id 0xE900) is repainted, then each item is made with
 *       the server's tools through messages sent to the view. rect and ellipse are
 *       dragged with the Draw menu's rectangle and ellipse tools and then given what
 *       <what> lists: fountain (Fill > Fountain Fill...), pattern (Fill > Two-Colour
 *       Pattern...), vector (Fill > Vector Pattern..., its list of pattern files logged as
 *       drawn.vector.list and the first chosen from its drop-down grid, whose picture is
 *       vector_grid), texture (Fill >
 *       Texture...; a box shown in its place is logged as drawn.texture.box=<its text>,
 *       and a command that shows nothing as drawn.dialog.texture=(none)),
 *       dashed (Outline > Outline Pen..., its Style picker's first dashed
 *       style); each dialog the server opens is answered with OK (drawn.dialog.<what>=
 *       <its caption>). text clicks the text tool a third down the box's left edge and
 *       types <what>. An item without a kind is a rectangle dragged with tool=<command>
 *       (default the rectangle tool). Logged are the view's client size
 *       (drawview.client) and where it lies in the window's picture (drawview.origin), each
 *       item's box in client pixels (drawn=<l> <t> <r> <b>), the
 *       view's resolution (drawview.dpi) and a screenshot of the server's window
 *       (draw_screen); then the container updates the object (IOleObject::Update,
 *       draw.update.hr).
 *       With update=<file> (after draw=) the container does not update the object itself:
 *       it waits for the object's own change notice (edit.viewchange=<0|1>; all it got of
 *       the edit: edit.viewchanges=<n>) and draws its cache (draw_edited); then the user
 *       chooses File > Update in the server's window (its command posted to the window's
 *       frame), and the container answers the
 *       object's SaveObject by saving it and writing its document to <file> (storage
 *       "Object1"; update.saveobject=<0|1>). The presentation stored there is played
 *       (pres_update); both pictures are compared with what the server draws right after
 *       (getdata_update, its cache emptied for the question; kept as getdata_update.wmf).
 *       With print=<file> the user then prints from the server's window: a stand-in
 *       PostScript printer ("Norva Map Printer", port <file>) is installed as the
 *       default printer, the print command (57607) is posted to the window's frame as
 *       its menu would, and the print dialog is answered with OK (print.dialog=<its
 *       printer>); the run waits for the whole job in the file (print.bytes, print.ms)
 *       and logs the view's client size (print.view), the layout the page is fitted from.
 *       With preview=1 the user then opens Print Preview (57608 posted to the frame):
 *       the preview window's picture once settled (preview_screen.bmp; preview.window=
 *       <class> <width> <height>, preview.ms), then its Close (preview.closed=1 once the
 *       view is back).
 *   clipput  Puts text and a private format on the OLE clipboard and flushes it.
 *   clipget  Reads the OLE clipboard: its formats, its text and the private format.
 *   clipraw  format=<registered name>
 *       Reads the clipboard with the window system's calls only (no OLE): the names
 *       of the formats on it (clipraw.format), then whether the named format is there
 *       (clipraw.available), the kind of its handle (clipraw.global=1 for a global
 *       memory block), its size, its first 16-bit word (clipraw.count) and its bytes
 *       (clipraw.hex).
 */
#include <windows.h>
#include <ole2.h>
#include <tlhelp32.h>

#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/testcontainer/testcontainerprivate.h"

using namespace tc;

namespace tc {

FILE *g_log = nullptr;
DWORD g_myPid = 0;

// One write per line: the wizard's user logs from its own thread.
void Log(const char *fmt, ...) {
    if (!g_log) return;
    char line[8192];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    fprintf(g_log, "%s\n", line);
    fflush(g_log);
    NoteProgress();
}

std::string Narrow(LPCOLESTR w) {
    if (!w) return "(null)";
    int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_ACP, 0, w, -1, &s[0], n, nullptr, nullptr);
    return s;
}

// Control characters (the "\2" of presentation stream names) as \xNN.
std::string Printable(const std::string &s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c == '|' || c >= 0x7F) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Hex(const std::vector<BYTE> &bytes) {
    std::string s;
    char buf[4];
    for (BYTE b : bytes) {
        snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
    }
    return s;
}

void PumpFor(DWORD ms) {
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= ms) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_ALLINPUT);
    }
}

// Steps of the commands ---------------------------------------------------------------------

}  // namespace tc

namespace {

std::map<std::string, std::string> g_args;

}  // namespace

namespace tc {

std::string Arg(const std::string &key, const std::string &def) {
    auto it = g_args.find(key);
    return it == g_args.end() ? def : it->second;
}

std::wstring Wide(const std::string &s) {
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
    return w;
}

void Check(HRESULT hr, const char *step) {
    Log("%s.hr=0x%08lX", step, hr);
    if (FAILED(hr)) throw Failed{step};
}

}  // namespace tc

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: testcontainer embed|inplace|open|map|clipput|clipget|clipraw key=value...\n");
        return 2;
    }
    std::string command = argv[1];
    for (int i = 2; i < argc; ++i) {
        const char *eq = strchr(argv[i], '=');
        if (eq) g_args[std::string(static_cast<const char *>(argv[i]), eq)] = eq + 1;
    }
    std::string logPath = Arg("log", command + ".log");
    g_log = fopen(logPath.c_str(), "w");
    if (!g_log) return 2;
    g_myPid = GetCurrentProcessId();
    Log("command=%s", command.c_str());

    HRESULT hr = OleInitialize(nullptr);
    Log("oleinit.hr=0x%08lX", hr);
    CreateThread(nullptr, 0, WizardUser, nullptr, 0, nullptr);
    // A command that talks to a server ends itself, saying where, when one of its steps
    // hangs: the test that ran it then reads how far it came instead of a killed run.
    if (command == "embed" || command == "inplace" || command == "open" || command == "map") {
        DWORD seconds = static_cast<DWORD>(atoi(Arg("timeout", "150").c_str()));
        if (seconds == 0) seconds = 150;
        SetStep("start");
        CreateThread(nullptr, 0, Watchdog, reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(seconds)), 0,
                     nullptr);
    }
    int rc = 0;
    try {
        if (command == "embed")
            RunEmbed();
        else if (command == "inplace")
            RunInPlace();
        else if (command == "open")
            RunOpen();
        else if (command == "map")
            RunMap();
        else if (command == "clipput")
            RunClipPut();
        else if (command == "clipget")
            RunClipGet();
        else if (command == "clipraw")
            RunClipRaw();
        else
            throw Failed{"command"};
        Log("end=ok");
    } catch (const Failed &f) {
        Log("end=failed %s", f.step.c_str());
        rc = 1;
    }
    OleUninitialize();
    fclose(g_log);
    return rc;
}
