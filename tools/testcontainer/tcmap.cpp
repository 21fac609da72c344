/* The map command: the server's wizard answered, its drawing tools used, views compared. */
#include "tools/testcontainer/testcontainerprivate.h"

#include <winspool.h>

#include "fills/ui/fillsui.h"
#include "resources/resource.h"
#include "testsupport/standinprinter.h"

using namespace tc;

// The map command ---------------------------------------------------------------------------

namespace {

// Wizards answered by WizardUser, and the window of the last.
volatile LONG g_wizardsAnswered = 0;
HWND volatile g_lastWizard = nullptr;

// The user at the server's map-creation wizard: its first page (a dialog of another
// process with the name box 1295, the domain list 1296 and the Next button 1298) gets
// OK pressed once a domain is selected, which finishes the wizard with that domain
// (logged as wizard.domain). Each page window is pressed once (a page that stays open
// after its check has a message box to show).
BOOL CALLBACK PressWizardOk(HWND hWnd, LPARAM lParam) {
    auto *pressed = reinterpret_cast<std::set<HWND> *>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    if (pid == g_myPid || !IsWindowVisible(hWnd) || pressed->count(hWnd) != 0) return TRUE;
    char cls[16] = "";
    GetClassNameA(hWnd, cls, sizeof cls);
    if (strcmp(cls, "#32770") != 0) return TRUE;
    // The print dialog (its printer list, 0x473): OK on the printer it offers. Only a run
    // that prints (print=) has one: other dialogs share the id (the font dialog's colour
    // list, the selected domains' map list) and are not this thread's to answer.
    if (!Arg("print").empty() && GetDlgItem(hWnd, 0x473) != nullptr && GetDlgItem(hWnd, IDOK) != nullptr) {
        char printer[256] = "";
        DWORD_PTR length = 0;
        SendMessageTimeoutA(GetDlgItem(hWnd, 0x473), WM_GETTEXT, sizeof printer, reinterpret_cast<LPARAM>(printer),
                            SMTO_NORMAL, 5000, &length);
        pressed->insert(hWnd);
        Log("print.dialog=%s", printer);
        PostMessageA(hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hWnd, IDOK)));
        return TRUE;
    }
    if (GetDlgItem(hWnd, 1296) == nullptr || GetDlgItem(hWnd, 1298) == nullptr) return TRUE;
    HWND ok = GetDlgItem(hWnd, IDOK);
    if (ok == nullptr) return TRUE;
    DWORD_PTR selected = static_cast<DWORD_PTR>(LB_ERR);
    if (!SendMessageTimeoutA(GetDlgItem(hWnd, 1296), LB_GETCURSEL, 0, 0, SMTO_NORMAL, 5000, &selected) ||
        static_cast<LRESULT>(selected) == LB_ERR)
        return TRUE;
    char name[256] = "";
    DWORD_PTR length = 0;
    SendMessageTimeoutA(GetDlgItem(hWnd, 1295), WM_GETTEXT, sizeof name, reinterpret_cast<LPARAM>(name),
                        SMTO_NORMAL, 5000, &length);
    pressed->insert(hWnd);
    Log("wizard.domain=%s", name);
    g_lastWizard = hWnd;
    InterlockedIncrement(&g_wizardsAnswered);
    PostMessageA(hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
    return TRUE;
}

}  // namespace

namespace tc {

LONG WizardsAnswered() { return g_wizardsAnswered; }

void AwaitWizardAfterVerb(const char *name, LONG answeredBefore, HRESULT verbResult) {
    if (Arg("server") != "norvamap.exe" || Arg("wizard", "1") == "0" || verbResult != S_OK) return;
    Log("%s.wizard_inside=%ld", name, g_wizardsAnswered - answeredBefore);
    // The container stays live meanwhile: it pumps its own messages while it waits.
    const bool done = PumpUntil(120000, [&] {
        HWND wizard = g_lastWizard;
        return g_wizardsAnswered > answeredBefore && (wizard == nullptr || !IsWindow(wizard));
    });
    // The server's change notices after the wizard reach the container here.
    PumpFor(500);
    Log("%s.wizard_done=%d", name, done ? 1 : 0);
}

DWORD WINAPI WizardUser(LPVOID) {
    std::set<HWND> pressed;
    for (;;) {
        EnumWindows(PressWizardOk, reinterpret_cast<LPARAM>(&pressed));
        Sleep(50);
    }
    return 0;
}


// Pixels that differ between two surfaces of the same size (all of them when the sizes
// differ).
long CountDifferent(const Surface &a, const Surface &b) {
    if (a.w != b.w || a.h != b.h) return static_cast<long>(a.w) * a.h;
    long n = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) ++n;
    return n;
}

}  // namespace tc

namespace {

void LogSame(const char *a, const char *b, const Surface *sa, const Surface *sb) {
    if (sa && sb)
        Log("same.%s.%s=%ld", a, b, CountDifferent(*sa, *sb));
    else
        Log("same.%s.%s=(missing)", a, b);
}

std::unique_ptr<Surface> ViewDraw(IOleObject *obj, const std::string &name, int w, int h) {
    SetStep("draw");
    IViewObject *vo = nullptr;
    HRESULT hr = obj->QueryInterface(IID_IViewObject, reinterpret_cast<void **>(&vo));
    Log("%s.qi.hr=0x%08lX", name.c_str(), hr);
    if (FAILED(hr)) return nullptr;
    auto s = std::make_unique<Surface>(w, h);
    RECTL rc = {0, 0, w, h};
    hr = vo->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, s->dc, &rc, nullptr, nullptr, 0);
    vo->Release();
    Log("%s.hr=0x%08lX", name.c_str(), hr);
    if (FAILED(hr)) return nullptr;
    s->Report(name);
    return s;
}

}  // namespace

namespace tc {

// The metafile picture the server renders now, played as a container plays it.
std::unique_ptr<Surface> DataDraw(IOleObject *obj, const std::string &name, int w, int h) {
    SetStep("getdata");
    IDataObject *dobj = nullptr;
    HRESULT hr = obj->QueryInterface(IID_IDataObject, reinterpret_cast<void **>(&dobj));
    if (FAILED(hr)) {
        Log("%s.qi.hr=0x%08lX", name.c_str(), hr);
        return nullptr;
    }
    FORMATETC fe = {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    STGMEDIUM med = {};
    hr = dobj->GetData(&fe, &med);
    dobj->Release();
    Log("%s.hr=0x%08lX", name.c_str(), hr);
    if (FAILED(hr)) return nullptr;
    std::unique_ptr<Surface> s;
    if (med.tymed == TYMED_MFPICT && med.hMetaFilePict) {
        auto *mfp = static_cast<METAFILEPICT *>(GlobalLock(med.hMetaFilePict));
        if (mfp) {
            Log("%s.mfp=%ld %ld %ld", name.c_str(), mfp->mm, mfp->xExt, mfp->yExt);
            UINT bytes = GetMetaFileBitsEx(mfp->hMF, 0, nullptr);
            Log("%s.mfbytes=%u", name.c_str(), bytes);
            std::vector<BYTE> bits(bytes);
            if (bytes > 0 && GetMetaFileBitsEx(mfp->hMF, bytes, bits.data()) == bytes) {
                std::string path = name + ".wmf";
                FILE *f = fopen(path.c_str(), "wb");
                bool written = f && fwrite(bits.data(), 1, bytes, f) == bytes;
                if (f) written = fclose(f) == 0 && written;
                Log("%s.wmf=%s", name.c_str(), written ? path.c_str() : "(not written)");
            }
            s = std::make_unique<Surface>(w, h);
            Log("%s.played=%d", name.c_str(),
                PlayMetafileInto(*s, mfp->hMF, mfp->mm, mfp->xExt, mfp->yExt) ? 1 : 0);
            s->Report(name);
            GlobalUnlock(med.hMetaFilePict);
        }
    }
    ReleaseStgMedium(&med);
    return s;
}

}  // namespace tc

namespace {

struct FoundPane {
    DWORD pid;
    HWND top = nullptr, pane = nullptr;
};

BOOL CALLBACK FindPaneChild(HWND h, LPARAM lp) {
    auto *f = reinterpret_cast<FoundPane *>(lp);
    // A frame of many documents gives its client window the same id.
    if (GetWindowLongPtrA(h, GWLP_ID) == 0xE900 && IsWindowVisible(h) &&
        lstrcmpiA(ClassOf(h).c_str(), "MDIClient") != 0) {
        f->pane = h;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindPaneTop(HWND h, LPARAM lp) {
    auto *f = reinterpret_cast<FoundPane *>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid != f->pid || !IsWindowVisible(h)) return TRUE;
    EnumChildWindows(h, FindPaneChild, lp);
    if (f->pane == nullptr) return TRUE;
    f->top = h;
    return FALSE;
}

// A message to the server's window, handled before this returns (the server's tools
// track the mouse from its messages; none runs a loop of its own).
void SendTo(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(h, msg, wp, lp, SMTO_NORMAL, 60000, &result)) throw Failed{"draw send"};
}

// A dialog the server opened for a command, answered as its user would.
HWND WaitServerDialog(DWORD pid, const std::vector<HWND> &before, const char *what) {
    HWND dialog = WaitNew(pid, "#32770", before, 30000);
    char caption[128] = "";
    if (dialog != nullptr) GetWindowTextA(dialog, caption, sizeof caption);
    Log("drawn.dialog.%s=%s", what, dialog != nullptr ? Printable(caption).c_str() : "(none)");
    if (dialog == nullptr) throw Failed{std::string("draw dialog ") + what};
    return dialog;
}

void PressOk(HWND dialog, const char *what) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    if (!WaitGone(dialog, 30000)) throw Failed{std::string("draw dialog close ") + what};
}

// A command of the Draw menu that asks in a dialog, posted to the view (its modal loop
// runs in the server), the dialog answered with OK.
void DialogCommand(DWORD pid, HWND view, UINT command, const char *what) {
    const std::vector<HWND> before = VisibleOf(pid, "#32770");
    PostMessageA(view, WM_COMMAND, command, 0);
    PressOk(WaitServerDialog(pid, before, what), what);
}

// Outline Pen with the first dashed style: the Style button opens the style picker,
// whose second row (the first row is the solid line) is clicked.
void DashedOutline(DWORD pid, HWND view) {
    std::vector<HWND> before = VisibleOf(pid, "#32770");
    PostMessageA(view, WM_COMMAND, ID_ANNOT_OUTLINE_PEN, 0);
    HWND pen = WaitServerDialog(pid, before, "pen");
    before = VisibleOf(pid, "#32770");
    PostMessageA(pen, WM_COMMAND, MAKEWPARAM(PEN_DASH, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(pen, PEN_DASH)));
    HWND picker = WaitServerDialog(pid, before, "dashes");
    HWND grid = GetDlgItem(picker, IDC_GRIDPICKER_GRID);
    if (grid == nullptr) throw Failed{"draw dash grid"};
    RECT cells;
    GetClientRect(grid, &cells);
    POINT at = {cells.right / 2, cells.bottom * 3 / 20};
    MapWindowPoints(grid, picker, &at, 1);
    PostMessageA(picker, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    PostMessageA(picker, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    if (!WaitGone(picker, 30000)) throw Failed{"draw dash picker"};
    PressOk(pen, "pen");
}

// Items of the server's pattern and texture dialogs: the pattern dialog's hidden list of
// the library's entries (its vector pattern files) and the drop-down grid that shows
// them, the popup grid of that drop-down, and the texture dialog's preview.
const int kPatternList = 217, kPatternGrid = 201, kPopupGrid = 154, kTexturePreview = 651;

// The text of a message box the server shows (its static, 0xFFFF).
std::string BoxText(HWND box) {
    char text[512] = "";
    if (HWND label = GetDlgItem(box, 0xFFFF)) GetWindowTextA(label, text, sizeof text);
    return Printable(text);
}

// The server's visible top-level window holding the drop-down's popup grid.
HWND PopupGridOf(DWORD pid) {
    PidWindows p = {pid, {}};
    EnumWindows(CollectPid, reinterpret_cast<LPARAM>(&p));
    for (HWND h : p.found)
        if (IsWindowVisible(h))
            if (HWND grid = GetDlgItem(h, kPopupGrid)) return grid;
    return nullptr;
}

// Fill > Vector Pattern...: the dialog's list of pattern files is logged
// (drawn.vector.list=<entries, comma-separated>), the first is chosen as a user does,
// the grid dropped with Alt+Down (its picture: vector_grid) and its first cell taken
// with Home and Enter, and the dialog answered with OK. A list without entries leaves
// nothing to choose: the dialog is answered all the same.
void VectorPatternFill(DWORD pid, HWND view) {
    const std::vector<HWND> before = VisibleOf(pid, "#32770");
    PostMessageA(view, WM_COMMAND, ID_ANNOT_FILL_VECTOR, 0);
    HWND dialog = WaitServerDialog(pid, before, "vector");
    HWND list = GetDlgItem(dialog, kPatternList);
    const LRESULT count = list != nullptr ? SendMessageA(list, LB_GETCOUNT, 0, 0) : LB_ERR;
    std::string entries;
    for (LRESULT i = 0; i < count; ++i) {
        // Asked in wide characters: between processes the list's own kind comes back.
        WCHAR text[MAX_PATH] = L"";
        if (SendMessageW(list, LB_GETTEXTLEN, i, 0) < MAX_PATH)
            SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        entries += (i > 0 ? "," : "") + Printable(Narrow(text));
    }
    Log("drawn.vector.list=%s", entries.c_str());
    if (count > 0) {
        HWND grid = GetDlgItem(dialog, kPatternGrid);
        if (grid == nullptr) throw Failed{"draw vector grid"};
        PostMessageA(grid, WM_SYSKEYDOWN, VK_DOWN, 0);
        HWND popup = nullptr;
        PumpUntil(30000, [&] { return (popup = PopupGridOf(pid)) != nullptr; });
        if (popup == nullptr) throw Failed{"draw vector popup"};
        // What the user chooses from: the grid's cells (vector_grid).
        SettledShot(GetAncestor(popup, GA_ROOT), nullptr, 10000)->Report("vector_grid");
        PostMessageA(popup, WM_KEYDOWN, VK_HOME, 0);
        PostMessageA(popup, WM_KEYDOWN, VK_RETURN, 0);
        if (!WaitGone(GetAncestor(popup, GA_ROOT), 30000)) throw Failed{"draw vector pick"};
        Log("drawn.vector.picked=1");
    }
    PressOk(dialog, "vector");
}

// Fill > Texture...: the texture dialog answered with OK (drawn.dialog.texture=<its
// caption>). A box the command shows instead (drawn.texture.box=<its text>) is answered
// with OK, and so is each one after it. A command that shows nothing within 30 s (a
// server that answers its own boxes) logs drawn.dialog.texture=(none).
void TextureFill(DWORD pid, HWND view) {
    std::vector<HWND> before = VisibleOf(pid, "#32770");
    PostMessageA(view, WM_COMMAND, ID_ANNOT_FILL_TEXTURE, 0);
    for (;;) {
        HWND dialog = WaitNew(pid, "#32770", before, 30000);
        if (dialog == nullptr) {
            Log("drawn.dialog.texture=(none)");
            return;
        }
        if (GetDlgItem(dialog, kTexturePreview) != nullptr) {
            char caption[128] = "";
            GetWindowTextA(dialog, caption, sizeof caption);
            Log("drawn.dialog.texture=%s", Printable(caption).c_str());
            PressOk(dialog, "texture");
            return;
        }
        Log("drawn.texture.box=%s", BoxText(dialog).c_str());
        before = VisibleOf(pid, "#32770");
        PressOk(dialog, "texture box");
    }
}

// The map zoomed with the server's own View commands: zoom:full is Zoom to Full Extent,
// zoom:<percent> types the percentage into View > Zoom... and answers with OK. The
// window as it was before the first zoom is kept (zoom_before_screen).
void ZoomWithCommand(DWORD pid, const FoundPane &found, const std::string &how, bool first) {
    if (first) ScreenShot(found.top, "zoom_before_screen");
    if (how == "full") {
        SendTo(found.pane, WM_COMMAND, ID_MAP_ZOOM_FULL, 0);
    } else {
        if (how.empty() || how.find_first_not_of("0123456789") != std::string::npos) throw Failed{"zoom argument"};
        const std::vector<HWND> before = VisibleOf(pid, "#32770");
        PostMessageA(found.pane, WM_COMMAND, ID_MAP_ZOOM_PERCENT, 0);
        HWND dialog = WaitServerDialog(pid, before, "zoom");
        SendMessageA(GetDlgItem(dialog, IDC_ZOOMPCT_COMBO), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(how.c_str()));
        PressOk(dialog, "zoom");
    }
    // The view redraws the map, and the annotations that follow it, now.
    RedrawWindow(found.pane, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Log("zoomed=%s", how.c_str());
}

// The user's annotations, made with the server's own tools in its own window: each of
// draw=<kind>:<l>,<t>,<r>,<b>[:<what>];... in thousandths of the view's client area.
// rect, ellipse and star are dragged with the Draw menu's tool, then given what the
// list names (fountain: Fill > Fountain Fill..., pattern: Fill > Two-Colour Pattern...,
// vector: Fill > Vector Pattern... with its first pattern, texture: Fill > Texture...,
// dashed: Outline > Outline Pen... with a dashed style), each dialog answered with OK;
// text clicks the text tool at the box's left, a third down, and types <what>. A bare
// rectangle is dragged with tool=<command> (default the rectangle tool). An item
// zoom:<how> zooms the map between the drawings (ZoomWithCommand).
void DrawWithTool(DWORD pid) {
    SetStep("draw with the tool");
    FoundPane found;
    found.pid = pid;
    for (int tries = 0; tries < 100 && found.pane == nullptr; ++tries) {
        EnumWindows(FindPaneTop, reinterpret_cast<LPARAM>(&found));
        if (found.pane == nullptr) PumpFor(100);
    }
    if (found.pane == nullptr) throw Failed{"draw view"};
    RECT client;
    GetClientRect(found.pane, &client);
    Log("drawview.client=%ld %ld", client.right, client.bottom);
    // Where the view's client area lies in the window's picture (draw_screen).
    POINT origin = {0, 0};
    ClientToScreen(found.pane, &origin);
    RECT window;
    GetWindowRect(found.top, &window);
    Log("drawview.origin=%ld %ld", origin.x - window.left, origin.y - window.top);
    HDC viewDc = GetDC(found.pane);
    Log("drawview.dpi=%d %d", GetDeviceCaps(viewDc, LOGPIXELSX), GetDeviceCaps(viewDc, LOGPIXELSY));
    ReleaseDC(found.pane, viewDc);
    // The view lays out its areas when it paints.
    RedrawWindow(found.pane, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const WPARAM tool = static_cast<WPARAM>(atoi(Arg("tool", std::to_string(ID_TOOL_SHAPE_2)).c_str()));
    std::string items = Arg("draw");
    bool zoomed = false;
    for (size_t at = 0; at < items.size();) {
        size_t end = items.find(';', at);
        if (end == std::string::npos) end = items.size();
        std::string item = items.substr(at, end - at);
        at = end + 1;
        std::string kind;
        if (!item.empty() && isalpha(static_cast<unsigned char>(item[0]))) {
            const size_t colon = item.find(':');
            kind = item.substr(0, colon);
            item = colon == std::string::npos ? "" : item.substr(colon + 1);
        }
        if (kind == "zoom") {
            ZoomWithCommand(pid, found, item, !zoomed);
            zoomed = true;
            PumpFor(100);
            continue;
        }
        const size_t colon = item.find(':');
        const std::string what = colon == std::string::npos ? "" : item.substr(colon + 1);
        long l = 0, t = 0, r = 0, b = 0;
        if (sscanf(item.c_str(), "%ld,%ld,%ld,%ld", &l, &t, &r, &b) != 4) throw Failed{"draw argument"};
        const int x0 = MulDiv(client.right, l, 1000), y0 = MulDiv(client.bottom, t, 1000);
        const int x1 = MulDiv(client.right, r, 1000), y1 = MulDiv(client.bottom, b, 1000);
        if (kind == "text") {
            const int y = y0 + (y1 - y0) / 3;
            SendTo(found.pane, WM_COMMAND, ID_TOOL_TEXT, 0);
            SendTo(found.pane, WM_MOUSEMOVE, 0, MAKELPARAM(x0, y));
            SendTo(found.pane, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x0, y));
            SendTo(found.pane, WM_LBUTTONUP, 0, MAKELPARAM(x0, y));
            for (char c : what) SendTo(found.pane, WM_CHAR, static_cast<BYTE>(c), 1);
            // Another tool ends the editing; the text becomes an object.
            SendTo(found.pane, WM_COMMAND, ID_TOOL_SELECT, 0);
        } else {
            const WPARAM shape = kind == "ellipse" ? ID_TOOL_SHAPE_3
                                 : kind == "rect"  ? ID_TOOL_SHAPE_2
                                 : kind == "star"  ? ID_TOOL_SHAPE_1
                                                   : tool;
            SendTo(found.pane, WM_COMMAND, shape, 0);
            SendTo(found.pane, WM_MOUSEMOVE, 0, MAKELPARAM(x0, y0));
            SendTo(found.pane, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x0, y0));
            for (int i = 1; i <= 8; ++i)
                SendTo(found.pane, WM_MOUSEMOVE, MK_LBUTTON,
                       MAKELPARAM(x0 + (x1 - x0) * i / 8, y0 + (y1 - y0) * i / 8));
            SendTo(found.pane, WM_LBUTTONUP, 0, MAKELPARAM(x1, y1));
            // The new shape is the selection the Draw menu's commands change.
            for (size_t from = 0; from < what.size();) {
                size_t comma = what.find(',', from);
                if (comma == std::string::npos) comma = what.size();
                const std::string change = what.substr(from, comma - from);
                from = comma + 1;
                if (change == "fountain")
                    DialogCommand(pid, found.pane, ID_ANNOT_FILL_FOUNTAIN, "fountain");
                else if (change == "pattern")
                    DialogCommand(pid, found.pane, ID_ANNOT_FILL_TWO_COLOR, "pattern");
                else if (change == "dashed")
                    DashedOutline(pid, found.pane);
                else if (change == "vector")
                    VectorPatternFill(pid, found.pane);
                else if (change == "texture")
                    TextureFill(pid, found.pane);
                else
                    throw Failed{"draw change " + change};
            }
        }
        Log("drawn=%d %d %d %d", x0, y0, x1, y1);
        PumpFor(100);
    }
    RedrawWindow(found.pane, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ScreenShot(found.top, "draw_screen");
}

// The user prints the map from the server's window as its File menu does: the print
// command posted to the window's frame, the print dialog answered with OK (WizardUser)
// on the default printer, here the stand-in PostScript printer whose port is the file
// print=<file>. The job is whole once the document's trailer is in the file.
void PrintFromServerWindow(DWORD pid) {
    SetStep("print");
    const std::string port = Arg("print");
    FoundPane found;
    found.pid = pid;
    for (int tries = 0; tries < 100 && found.pane == nullptr; ++tries) {
        EnumWindows(FindPaneTop, reinterpret_cast<LPARAM>(&found));
        if (found.pane == nullptr) PumpFor(100);
    }
    if (found.pane == nullptr) throw Failed{"print view"};
    RECT client;
    GetClientRect(found.pane, &client);
    Log("print.view=%ld %ld", client.right, client.bottom);
    testsupport::StandInPrinter printer("Norva Map Printer", port);
    if (!printer.ok()) {
        Log("print.printer=%s", printer.error().c_str());
        throw Failed{"print printer"};
    }
    Log("print.default=%d", SetDefaultPrinterA(printer.name().c_str()) ? 1 : 0);
    DeleteFileA(port.c_str());
    PostMessageA(found.top, WM_COMMAND, MAKEWPARAM(57607, 0), 0);
    std::string text;
    const DWORD start = GetTickCount();
    bool whole = false;
    while (!whole && GetTickCount() - start < 120000) {
        PumpFor(250);
        text = testsupport::PrintedOrSpooledText(port);
        whole = text.find("%%EOF") != std::string::npos;
    }
    Log("print.bytes=%lu", static_cast<unsigned long>(text.size()));
    Log("print.ms=%lu", GetTickCount() - start);
    if (!whole) throw Failed{"print"};
}

// The user looks at the page before printing: File > Print Preview's command posted to
// the window's frame. The preview takes the view's place (its pane id); the picture of
// the preview window (preview_screen.bmp), once settled, shows the page as the printer
// would have it. The preview's Close gives the view back.
void PreviewFromServerWindow(DWORD pid) {
    SetStep("preview");
    FoundPane found;
    found.pid = pid;
    EnumWindows(FindPaneTop, reinterpret_cast<LPARAM>(&found));
    if (found.pane == nullptr) throw Failed{"preview view"};
    const HWND view = found.pane;
    const DWORD start = GetTickCount();
    PostMessageA(found.top, WM_COMMAND, MAKEWPARAM(57608, 0), 0);
    FoundPane preview;
    preview.pid = pid;
    PumpUntil(30000, [&] {
        preview.pane = nullptr;
        EnumWindows(FindPaneTop, reinterpret_cast<LPARAM>(&preview));
        return preview.pane != nullptr && preview.pane != view;
    });
    if (preview.pane == nullptr || preview.pane == view) throw Failed{"preview window"};
    RECT client;
    GetClientRect(preview.pane, &client);
    Log("preview.window=%s %ld %ld", Printable(ClassOf(preview.pane)).c_str(), client.right, client.bottom);
    SettledShot(preview.pane, nullptr, 10000)->Report("preview_screen");
    Log("preview.ms=%lu", GetTickCount() - start);
    PostMessageA(found.top, WM_COMMAND, MAKEWPARAM(0xE300, 0), 0);  // the preview's Close
    const bool back = PumpUntil(30000, [view] { return IsWindowVisible(view) != FALSE; });
    Log("preview.closed=%d", back ? 1 : 0);
    if (!back) throw Failed{"preview close"};
}

// What the running server draws now: the cache answers GetData first with what it was
// sent last, so it is emptied for the question and filled again from the object after.
std::unique_ptr<Surface> ServerDraw(IOleObject *obj, const std::string &name, int w, int h) {
    IOleCache2 *cache = nullptr;
    HRESULT hr = obj->QueryInterface(IID_IOleCache2, reinterpret_cast<void **>(&cache));
    if (FAILED(hr)) {
        Log("%s.cache.hr=0x%08lX", name.c_str(), hr);
        return nullptr;
    }
    hr = cache->DiscardCache(DISCARDCACHE_NOSAVE);
    Log("%s.discard.hr=0x%08lX", name.c_str(), hr);
    auto drawn = SUCCEEDED(hr) ? DataDraw(obj, name, w, h) : nullptr;
    IDataObject *data = nullptr;
    hr = obj->QueryInterface(IID_IDataObject, reinterpret_cast<void **>(&data));
    if (SUCCEEDED(hr)) {
        hr = cache->UpdateCache(data, UPDFCACHE_ALL, nullptr);
        data->Release();
    }
    Log("%s.refill.hr=0x%08lX", name.c_str(), hr);
    cache->Release();
    return drawn;
}

// The user's File > Update in the server's window after an edit (update=<file>). First,
// without the container asking, whether it heard of the edit (edit.viewchange; how often:
// edit.viewchanges) and what its cache shows (draw_edited); then the Update command posted to the window's frame as
// its menu does. The object's save request is answered by saving it and writing the
// container's file <file> (Site); the presentation stored there is played by this
// program (pres_update). Last, what the server draws (getdata_update, its metafile
// getdata_update.wmf), with which both are compared: asked for only now, since the
// question fills the cache anew.
// The server hands a picture with each change it makes while it shows the object (the
// wizard's domains, then their fill): the picture to draw is the last one, so the
// container waits until no view change has come for a while (bounded).
void AwaitViewsSettled(const Site *site) {
    const DWORD start = GetTickCount();
    int heard = site->viewChanges;
    DWORD last = start;
    while (GetTickCount() - start < 20000 && GetTickCount() - last < 1500) {
        PumpFor(50);
        if (site->viewChanges != heard) heard = site->viewChanges, last = GetTickCount();
    }
    Log("show.viewchanges=%d", heard);
}

void UpdateFromServerWindow(DWORD pid, IOleObject *obj, Site *site, int heardBefore, int w, int h) {
    SetStep("edit notice");
    Log("edit.viewchange=%d", PumpUntil(5000, [&] { return site->viewChanges > heardBefore; }) ? 1 : 0);
    // Any later notices of the same edit arrive meanwhile.
    PumpFor(1000);
    Log("edit.viewchanges=%d", site->viewChanges - heardBefore);
    auto cached = ViewDraw(obj, "draw_edited", w, h);

    SetStep("file update");
    FoundPane found;
    found.pid = pid;
    EnumWindows(FindPaneTop, reinterpret_cast<LPARAM>(&found));
    if (found.top == nullptr) throw Failed{"update window"};
    const std::string file = Arg("update");
    DeleteFileA(file.c_str());
    site->saveFile = Wide(file);
    const int saved = site->saveObjects;
    PostMessageA(found.top, WM_COMMAND, MAKEWPARAM(ID_FILE_UPDATE, 0), 0);
    const bool asked = PumpUntil(60000, [&] { return site->saveObjects > saved; });
    site->saveFile.clear();
    Log("update.saveobject=%d", asked ? 1 : 0);
    if (!asked) throw Failed{"file update"};
    // The server's call may still be on its way back.
    PumpFor(200);

    IStorage *root = nullptr, *sub = nullptr;
    Check(StgOpenStorage(Wide(file).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root),
          "update.open");
    HRESULT hr = root->OpenStorage(L"Object1", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub);
    if (FAILED(hr)) root->Release();
    Check(hr, "update.opensub");
    auto stored = PlayStoredPresentation(sub, w, h, "pres_update", false);
    sub->Release();
    root->Release();
    auto served = ServerDraw(obj, "getdata_update", w, h);
    LogSame("draw_edited", "getdata_update", cached.get(), served.get());
    LogSame("pres_update", "getdata_update", stored.get(), served.get());
}

}  // namespace

namespace tc {

void RunMap() {
    CLSID clsid;
    Check(CLSIDFromString(Wide(Arg("clsid")).c_str(), &clsid), "clsid");
    std::string server = Arg("server", "norvamap.exe");
    std::wstring file = Wide(Arg("file", "map.stg"));
    int w = atoi(Arg("width", "600").c_str()), h = atoi(Arg("height", "500").c_str());
    if (w <= 0 || h <= 0 || w > 4000 || h > 4000) throw Failed{"size"};
    SIZEL extent = {6000, 5000};
    sscanf(Arg("extent", "6000x5000").c_str(), "%ldx%ld", &extent.cx, &extent.cy);

    // The object first lives in a scratch storage, as in a container's untitled file.
    SetStep("create");
    IStorage *scratch = nullptr, *oldSub = nullptr;
    Check(
        StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DELETEONRELEASE,
                         0, &scratch),
        "stgcreate");
    Check(scratch->CreateStorage(L"Object1", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                 &oldSub),
          "substorage");

    Site *site = new Site;
    site->storage = oldSub;
    std::set<DWORD> before = ProcessesNamed(server);
    IOleObject *obj = nullptr;
    FORMATETC fe = {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    DWORD t0 = GetTickCount();
    HRESULT hr = OleCreate(clsid, IID_IOleObject, OLERENDER_FORMAT, &fe, site, oldSub,
                           reinterpret_cast<void **>(&obj));
    Log("create.ms=%lu", GetTickCount() - t0);
    // Whether OLE started a server tells a slow server from a missing registration.
    DWORD pid = NewProcess(before, server);
    Log("server.started=%d", pid ? 1 : 0);
    Check(hr, "create");
    site->object = obj;
    SetStep("sethostnames");
    obj->SetHostNames(L"Test Container", L"Object1");
    OleSetContainedObject(obj, TRUE);
    DWORD conn = 0;
    Check(obj->Advise(static_cast<IAdviseSink *>(site), &conn), "advise");
    SetViewAdvise(obj, site);

    SetStep("extent");
    LogExtent(obj, "extent.default");
    hr = obj->SetExtent(DVASPECT_CONTENT, &extent);
    Log("setextent.hr=0x%08lX", hr);
    LogExtent(obj, "extent");

    SetStep("show");
    RECT rc = {0, 0, w, h};
    int changes = site->viewChanges;
    const LONG answered = WizardsAnswered();
    hr = obj->DoVerb(OLEIVERB_SHOW, nullptr, site, 0, nullptr, &rc);
    Log("verb.show.hr=0x%08lX", hr);
    AwaitWizardAfterVerb("verb.show", answered, hr);
    Log("show.viewchange=%d", PumpUntil(5000, [&] { return site->viewChanges > changes; }) ? 1 : 0);
    AwaitViewsSettled(site);
    if (!Arg("draw").empty()) {
        const int heard = site->viewChanges;
        DrawWithTool(pid);
        if (!Arg("update").empty()) {
            UpdateFromServerWindow(pid, obj, site, heard, w, h);
        } else {
            // The container brings its cache up to date, as after any change it hears of.
            hr = obj->Update();
            Log("draw.update.hr=0x%08lX", hr);
        }
    }
    if (!Arg("print").empty()) PrintFromServerWindow(pid);
    if (!Arg("preview").empty()) PreviewFromServerWindow(pid);
    SetStep("hide");
    hr = obj->DoVerb(OLEIVERB_HIDE, nullptr, site, 0, nullptr, &rc);
    Log("verb.hide.hr=0x%08lX", hr);
    PumpFor(200);

    auto first = ViewDraw(obj, "draw_first", w, h);
    auto firstData = DataDraw(obj, "getdata_first", w, h);
    LogSame("draw_first", "getdata_first", first.get(), firstData.get());

    // Save as: the new file's sub-storage starts as a copy of the old one.
    SetStep("saveas");
    IStorage *root = nullptr, *sub = nullptr;
    Check(StgCreateDocfile(file.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root),
          "filecreate");
    Check(root->CreateStorage(L"Object1", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &sub),
          "filesub");
    Check(oldSub->CopyTo(0, nullptr, nullptr, sub), "copyto");
    IPersistStorage *ps = nullptr;
    Check(obj->QueryInterface(IID_IPersistStorage, reinterpret_cast<void **>(&ps)), "persist");
    Check(OleSave(ps, sub, FALSE), "save");
    Check(ps->SaveCompleted(sub), "savecompleted");
    ps->Release();
    site->storage = sub;
    Check(sub->Commit(STGC_DEFAULT), "commitsub");
    Check(root->Commit(STGC_DEFAULT), "commit");

    SetStep("close");
    CloseAndRelease(obj, conn, OLECLOSE_NOSAVE, "first");
    site->object = nullptr;
    sub->Release();
    root->Release();
    oldSub->Release();
    scratch->Release();
    sub = root = oldSub = scratch = nullptr;
    SetStep("serverend");
    WaitServerEnd(pid, "server");

    // The file as it lies on disk.
    SetStep("reopen");
    ReopenDocument(file, root, sub);
    std::vector<BYTE> native = ReadStream(sub, L"Contents", &hr);
    Log("native.hr=0x%08lX", hr);
    Log("native.size=%lu", static_cast<unsigned long>(native.size()));
    auto pres = PlayStoredPresentation(sub, w, h, "pres", false);
    LogSame("draw_first", "pres", first.get(), pres.get());

    SetStep("load");
    site->storage = sub;
    before = ProcessesNamed(server);
    Check(OleLoad(sub, IID_IOleObject, site, reinterpret_cast<void **>(&obj)), "load");
    site->object = obj;
    Log("loaded.running=%d", OleIsRunning(obj) ? 1 : 0);
    LogExtent(obj, "loaded.extent");
    auto loaded = ViewDraw(obj, "draw_loaded", w, h);
    LogSame("draw_first", "draw_loaded", first.get(), loaded.get());

    SetStep("run");
    pid = RunLoadedObject(obj, site, before, server, &conn);
    SetStep("show2");
    hr = obj->DoVerb(OLEIVERB_SHOW, nullptr, site, 0, nullptr, &rc);
    Log("verb.show2.hr=0x%08lX", hr);
    PumpFor(200);
    SetStep("hide2");
    hr = obj->DoVerb(OLEIVERB_HIDE, nullptr, site, 0, nullptr, &rc);
    Log("verb.hide2.hr=0x%08lX", hr);
    PumpFor(200);
    auto running = DataDraw(obj, "getdata_running", w, h);
    LogSame("getdata_first", "getdata_running", firstData.get(), running.get());

    SetStep("close2");
    CloseAndRelease(obj, conn, OLECLOSE_NOSAVE, "second");
    site->object = nullptr;
    sub->Release();
    root->Release();
    SetStep("serverend2");
    WaitServerEnd(pid, "server2");
    site->Release();
    SetStep("done");
}

}  // namespace tc
