// The import file dialog under Wine, driven from inside its own modal run: a folder of
// BMP samples written by fltfiledlg_check.py, a three-page test file, and filter calls
// of the test's own that read the samples. The preview's pixels and the settings file
// go back to the Python script.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "classlib/classlib.h"
#include "filters/ui/cropdlg.h"
#include "filters/ui/fltfiledlg.h"
#include "filters/ui/filtersui.h"
#include "testsupport/fltlibs_support.h"
#include "testsupport/msgboxes.h"
#include "filters/ui/resampledlg.h"
#include "resources/resource.h"
#include "testsupport/testfiles.h"
#include "base/base.h"
#include "metafile/players/players.h"

namespace {

class FileDlgTestApp : public CWinApp {
public:
    FileDlgTestApp() : CWinApp("File Dialog Test") {}
};
FileDlgTestApp theApp;

testfiles::ResourceLibrary *g_resources = nullptr;
std::string g_workDir;

struct Env : ::testing::Environment {
    void SetUp() override {
        AfxWinInit(::GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOW);
        g_resources = new testfiles::ResourceLibrary();
        char path[MAX_PATH];
        GetCurrentDirectoryA(sizeof path, path);
        g_workDir = path;
    }
    void TearDown() override {
        delete g_resources;
        AfxWinTerm();
    }
};
::testing::Environment *g_env = ::testing::AddGlobalTestEnvironment(new Env);

// The test's folder, taken before any dialog runs (the system's dialog moves the current
// folder while it is open).
std::string WorkDir() { return g_workDir; }
std::string Samples() { return WorkDir() + "\\samples"; }
std::string SettingsFile() { return WorkDir() + "\\filedlg.ini"; }

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        HWND top = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        if (top && IsDialogMessageA(top, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Pumps until the condition holds (bounded; the machine may be slow).
bool PumpUntil(const std::function<bool()> &done) {
    for (int i = 0; i < 1500; ++i) {
        Pump();
        if (done()) return true;
        Sleep(20);
    }
    return done();
}

/* ---- The samples and the test's filter calls ---- */

struct Sample {
    std::vector<uint8_t> bytes;
    uint32_t width = 0, height = 0, bits = 0, colours = 0;
};

bool ReadSample(const char *path, Sample *s) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    std::fseek(f, 0, SEEK_END);
    s->bytes.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    const size_t n = std::fread(s->bytes.data(), 1, s->bytes.size(), f);
    std::fclose(f);
    if (n < 54 || s->bytes[0] != 'B' || s->bytes[1] != 'M') return false;
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, &s->bytes[at], 4);
        return v;
    };
    s->width = u32(18);
    s->height = u32(22);
    s->bits = s->bytes[28];
    s->colours = u32(46);
    if (!s->colours && s->bits <= 8) s->colours = 1u << s->bits;
    return true;
}

bool IsPages(const char *path) {
    const char *dot = std::strrchr(path, '.');
    return dot && lstrcmpiA(dot, ".pgs") == 0;
}

constexpr uint32_t kBmpFormat = 0x301, kPagesFormat = 0x3F1;
constexpr int kPages = 3;
constexpr uint8_t kPageColours[kPages][3] = {{255, 0, 0}, {0, 160, 0}, {0, 0, 255}};  // red, green, blue

struct Calls {
    int opens = 0, imports = 0, closes = 0, openRequests = 0;
    uint32_t lastImportPage = 0;
    uint32_t lastImportFlags = 0;
    int escapeAt = -1;  // progress step at which Escape is pressed; -1 never
    HWND escapeTarget = nullptr;  // the focus the Escape was posted to
    bool importStopped = false;
};
Calls g_calls;

int FakeOpen(FilterRequest *r) {
    ++g_calls.opens;
    ++g_calls.openRequests;
    const char *path = reinterpret_cast<const char *>(static_cast<uintptr_t>(r->fileName));
    if (!path) return 0;
    if (IsPages(path)) {
        r->formatId = kPagesFormat;
        r->width = 40;
        r->height = 30;
        r->outputDepth = 24;
        r->pageCount = kPages;
        return 1;
    }
    Sample s;
    if (!ReadSample(path, &s)) {
        r->errorNumber = FLT_ERR_UNKNOWN_FORMAT;
        return 0;
    }
    r->formatId = kBmpFormat;
    r->width = s.width;
    r->height = s.height;
    r->outputDepth = s.bits;
    r->pageCount = 1;
    if (s.bits == 8) {
        // The palette block of the request: red, green, blue triples.
        HGLOBAL block = GlobalAlloc(GPTR, 3 * s.colours);
        uint8_t *p = static_cast<uint8_t *>(block);
        for (uint32_t i = 0; i < s.colours; ++i) {
            p[3 * i] = s.bytes[54 + 4 * i + 2];
            p[3 * i + 1] = s.bytes[54 + 4 * i + 1];
            p[3 * i + 2] = s.bytes[54 + 4 * i];
        }
        r->palette = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block));
        r->paletteCount = s.colours;
    }
    return 1;
}

int FakeQueryPages(FilterRequest *r) {
    if (r->formatId != kPagesFormat) return 0;
    r->fileFlags |= FLT_FILE_BROWSE_PAGES;
    return 1;
}

int FakePrepare(FilterRequest *) { return 1; }

int FakeClose(FilterRequest *r) {
    ++g_calls.closes;
    if (r->palette) GlobalFree(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(r->palette)));
    r->palette = 0;
    r->paletteCount = 0;
    return 1;
}

int FakeImport(FilterRequest *r) {
    ++g_calls.imports;
    g_calls.lastImportPage = r->page;
    g_calls.lastImportFlags = r->flags;
    auto progress = reinterpret_cast<FilterProgressCallback>(static_cast<uintptr_t>(r->progressCallback));
    for (int step = 0; step <= 10; ++step) {
        if (step == g_calls.escapeAt) {
            // The user presses Escape while the preview is read.
            HWND focus = GetFocus();
            g_calls.escapeTarget = focus;
            PostMessageA(focus, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
            PostMessageA(focus, WM_KEYUP, VK_ESCAPE, 0xC0010001);
        }
        if (progress && !progress(static_cast<uint32_t>(step * 10), r->callerValue)) {
            g_calls.importStopped = true;
            r->errorNumber = FLT_ERR_CANCELLED;
            return 0;
        }
    }
    const char *path = reinterpret_cast<const char *>(static_cast<uintptr_t>(r->fileName));
    BmpImage *image = nullptr;
    if (IsPages(path)) {
        image = BmpCreate(BMP_RGB, 40, 30, 0, 0);
        const uint8_t *c = kPageColours[(r->page ? r->page : 1) - 1];
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                uint8_t *p = BmpPixelAddress(image, x, y);
                p[0] = c[2];
                p[1] = c[1];
                p[2] = c[0];
            }
    } else {
        Sample s;
        if (!ReadSample(path, &s)) return 0;
        const uint32_t size = static_cast<uint32_t>(s.bytes.size() - 14);
        void *dib = BmpAlloc(size);
        std::memcpy(dib, s.bytes.data() + 14, size);
        image = BmpFromDIBBytes(dib, size);
    }
    if (!image) return 0;
    r->outputData = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(image));
    return 1;
}

int FakeInfo(uint32_t id, FilterDescription *d) {
    static char bitmapName[] = "Test Bitmap", pagesName[] = "Test Pages", maker[] = "Test maker",
                version[] = "1.0", about[] = "Pictures for tests", help[] = "none";
    if (id != kBmpFormat && id != kPagesFormat) return 0;
    std::memset(d, 0, sizeof *d);
    d->formatName = id == kBmpFormat ? bitmapName : pagesName;
    d->texts[0] = about;
    d->texts[1] = maker;
    d->texts[2] = version;
    d->texts[3] = help;
    d->formatId = id;
    d->flags = FLT_CAT_IMPORT | FLT_CAT_RASTER;
    return 1;
}

int FakeFind(const char *, const char *name, uint32_t *id, uint32_t) {
    if (name && std::strcmp(name, "Test Bitmap") == 0) {
        *id = kBmpFormat;
        return 1;
    }
    return 0;
}

const FileDialogFilterOps kFakeOps = {FakeOpen, FakeQueryPages, FakePrepare, FakeImport, FakeClose, FakeInfo, FakeFind};

/* ---- Driving the dialog ---- */

std::function<void(ImportFileDialog *)> g_script;
void Shown(ImportFileDialog *dialog) {
    const HWND window = dialog->GetSafeHwnd();
    if (g_script) g_script(dialog);
    // A script that stopped early (a failed assertion) still ends the run.
    if (IsWindow(window) && IsWindowVisible(window)) PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
}

struct DialogRun {
    FilterRequest request = {};
    FileDialogSettings settings = {};
    int result = -1;
    std::string chosen;               // the first string of the handed-over block
    std::vector<std::string> parts;   // every string of it
    std::string settingsPath = SettingsFile();
};

/* Runs the dialog on a settings file of the run's own: a file left by an earlier run (in
   this program or an earlier start in the same working folder) would otherwise choose
   the starting action, the preview and the folder. */
void RunDialog(DialogRun *run, uint32_t options, const std::function<void(ImportFileDialog *)> &script) {
    DeleteFileA(run->settingsPath.c_str());
    run->request.size = sizeof run->request;
    run->request.settingsFile = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(run->settingsPath.c_str()));
    run->settings.options = options;
    std::snprintf(run->settings.initialPath, sizeof run->settings.initialPath, "%s\\", Samples().c_str());
    g_script = script;
    run->result = FltRunFileDialog(&run->request, nullptr, reinterpret_cast<FltDialogRecord *>(&run->settings));
    g_script = nullptr;
    if (run->request.fileName) {
        const char *block = reinterpret_cast<const char *>(static_cast<uintptr_t>(run->request.fileName));
        run->chosen = block;
        for (const char *p = block; *p; p += std::strlen(p) + 1) run->parts.push_back(p);
        GlobalFree(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(run->request.fileName)));
    }
}

std::string ItemText(HWND parent, int id) {
    char text[256] = "";
    GetWindowTextA(GetDlgItem(parent, id), text, sizeof text);
    return text;
}

// The file list of the Explorer-style dialog.
HWND FileList(HWND dialog) {
    HWND view = FindWindowExA(dialog, nullptr, "SHELLDLL_DefView", nullptr);
    return view ? FindWindowExA(view, nullptr, WC_LISTVIEWA, nullptr) : nullptr;
}

int FindItem(HWND list, const char *name) {
    const int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[MAX_PATH] = "";
        LVITEMA item = {};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(list, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
        if (_strnicmp(text, name, std::strlen(name)) == 0) return i;
    }
    return -1;
}

void SelectOnly(HWND list, int index) {
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = 0;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&item));
}

// The name box: the system's combo box where it has one, else its edit box.
void SetNameBox(HWND dialog, const char *text) {
    for (int id : {1148, 1152})
        if (HWND box = GetDlgItem(dialog, id)) SetWindowTextA(box, text);
}

// Chooses a file the way a user does: types its name into the name box and, where the
// dialog offers no selection for typed names, picks it in the list as well.
bool Choose(ImportFileDialog *d, const char *name) {
    HWND dlg = d->GetSafeHwnd();
    SetNameBox(dlg, name);
    HWND list = nullptr;
    if (!PumpUntil([&] { return (list = FileList(dlg)) != nullptr && FindItem(list, name) >= 0; })) {
        char folder[MAX_PATH] = "";
        SendMessageA(dlg, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
        std::fprintf(stderr, "no item %s: list %p, %d items, folder %s\n", name, static_cast<void *>(list),
                     list ? static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)) : -1, folder);
        return false;
    }
    SelectOnly(list, FindItem(list, name));
    const std::string want = Samples() + "\\" + name;
    const bool chosen = PumpUntil([&] { return lstrcmpiA(d->currentPath(), want.c_str()) == 0; });
    if (!chosen) std::fprintf(stderr, "chose %s, current path %s, want %s\n", name, d->currentPath(), want.c_str());
    return chosen;
}

void Press(HWND parent, int id) { SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(parent, id))); }

// The preview box painted into a 96 x 96 bitmap: blue, green, red rows from the top.
std::vector<uint8_t> PaintedBox(ImportFileDialog *d) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 96;
    info.bmiHeader.biHeight = -96;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void *bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT box = {0, 0, 96, 96};
    d->PaintPreview(dc, box);
    GdiFlush();
    std::vector<uint8_t> pixels(96 * 96 * 3);
    for (int y = 0; y < 96; ++y) std::memcpy(&pixels[y * 96 * 3], static_cast<uint8_t *>(bits) + y * 96 * 3, 96 * 3);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
}

// The size an XWD file has once written whole: its header, colours and rows (big-endian
// fields: header size, pixmap height, bytes per line, colour count); 0 until the header
// is there.
uint64_t XwdSize(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    uint8_t head[80] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (n < sizeof head) return 0;
    auto field = [&](int i) {
        return uint64_t(head[4 * i]) << 24 | uint64_t(head[4 * i + 1]) << 16 | uint64_t(head[4 * i + 2]) << 8 |
               head[4 * i + 3];
    };
    return field(0) + 12 * field(19) + field(12) * field(5);
}

// Runs xwd on the whole screen into FOLDER/filedialog.xwd (FOLDER a Unix path ending in a
// slash) and pumps until the file is whole: Wine does not wait on a Unix program.
void TakeScreenshot(const std::string &folder) {
    const std::string command = "/usr/bin/xwd -root -silent -out " + folder + "filedialog.xwd";
    const std::string local = WorkDir() + "\\filedialog.xwd";
    DeleteFileA(local.c_str());
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        ADD_FAILURE() << "xwd does not start";
        return;
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    const bool whole = PumpUntil([&] {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExA(local.c_str(), GetFileExInfoStandard, &data)) return false;
        const uint64_t size = uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow, want = XwdSize(local);
        return want > 0 && size >= want;
    });
    EXPECT_TRUE(whole) << "the screenshot " << local << " is not written whole";
}

void WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

/* An action dialog that a test did not expect would wait for a user: fail instead. */
int UnexpectedActionDialog(CDialog &) {
    ADD_FAILURE() << "an action dialog was run";
    return IDCANCEL;
}

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousRunner_ = FltSetActionDialogRunner(UnexpectedActionDialog);
        ASSERT_TRUE(g_resources->loaded());
        ASSERT_NE(GetFileAttributesA((Samples() + "\\gradient.bmp").c_str()), INVALID_FILE_ATTRIBUTES)
            << "fltfiledlg_check.py writes the samples first";
        previousOps_ = FileDialogSetFilterOps(&kFakeOps);
        previousHook_ = FileDialogSetShownHook(Shown);
        g_calls = Calls();
    }
    void TearDown() override {
        FltSetActionDialogRunner(previousRunner_);
        FileDialogSetFilterOps(previousOps_);
        FileDialogSetShownHook(previousHook_);
        WinSetNewShellForTest(-1);
    }
    const FileDialogFilterOps *previousOps_ = nullptr;
    FileDialogShownHook previousHook_ = nullptr;
    FltActionDialogRunner previousRunner_ = nullptr;
};

TEST(FileDialogSettingsTest, RecordLayout) {
    EXPECT_EQ(sizeof(FileDialogSettings), 608u);
    EXPECT_EQ(offsetof(FileDialogSettings, initialPath), 268u);
    EXPECT_EQ(offsetof(FileDialogSettings, optionValue), 584u);
}

// Choosing a picture fills the information lines and builds a preview that the Python
// script compares with its own scaled copy; the screen is kept for review.
TEST_F(FileDialogTest, ChoosingFillsInformationAndPreview) {
    DialogRun run;
    std::string size, format, greySize, paletteSize;
    bool previewShown = false;
    std::vector<uint8_t> painted;
    RunDialog(&run, 0, [&](ImportFileDialog *d) {
        HWND tmpl = d->templateWindow();
        SendMessageA(GetDlgItem(tmpl, IDC_FD_PREVIEW), BM_SETCHECK, BST_CHECKED, 0);
        ASSERT_TRUE(Choose(d, "gradient.bmp"));
        size = ItemText(tmpl, IDC_FD_SIZE);
        format = ItemText(tmpl, IDC_FD_FORMAT);
        previewShown = d->previewShown();
        painted = PaintedBox(d);
        RedrawWindow(d->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Pump();
        // A screenshot of the whole screen through the X server's own tool, on request.
        const char *bin = std::getenv("NORVA_BINARY_DIR");
        if (bin && std::getenv("NORVA_FILEDLG_XWD")) TakeScreenshot(std::string(bin) + "/testwork/fltfiledlg_test/");
        ASSERT_TRUE(Choose(d, "grey8.bmp"));
        greySize = ItemText(tmpl, IDC_FD_SIZE);
        ASSERT_TRUE(Choose(d, "palette8.bmp"));
        paletteSize = ItemText(tmpl, IDC_FD_SIZE);
        Press(tmpl, IDC_FD_CANCEL);
    });
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.request.errorNumber, FLT_ERR_CANCELLED);
    EXPECT_EQ(size, "120 X 80 " + g_resources->String(IDS_FD_DEPTH_24));
    EXPECT_EQ(format, "Test Bitmap ");
    EXPECT_EQ(greySize, "16 X 16 " + g_resources->String(IDS_FD_DEPTH_GREY));
    EXPECT_EQ(paletteSize, "16 X 16 " + g_resources->String(IDS_FD_DEPTH_8));
    EXPECT_TRUE(previewShown);
    ASSERT_EQ(painted.size(), 96u * 96u * 3u);
    WriteFileBytes("preview.bgr", painted);
}

// A picture whose shown height rounds to nothing shows the empty box, not a picture.
TEST_F(FileDialogTest, ZeroDisplaySizeShowsNoPicture) {
    DialogRun run;
    std::vector<uint8_t> painted;
    bool shown = false;
    RunDialog(&run, 0, [&](ImportFileDialog *d) {
        SendMessageA(GetDlgItem(d->templateWindow(), IDC_FD_PREVIEW), BM_SETCHECK, BST_CHECKED, 0);
        ASSERT_TRUE(Choose(d, "strip.bmp"));
        shown = d->previewShown();
        painted = PaintedBox(d);
        Press(d->templateWindow(), IDC_FD_CANCEL);
    });
    EXPECT_TRUE(shown);
    ASSERT_EQ(painted.size(), 96u * 96u * 3u);
    int red = 0, dark = 0;
    for (size_t i = 0; i < painted.size(); i += 3) {
        if (painted[i + 2] > 200 && painted[i + 1] < 60 && painted[i] < 60) ++red;
        if (painted[i + 2] < 60 && painted[i + 1] < 60 && painted[i] < 60) ++dark;
    }
    EXPECT_EQ(red, 0);    // the strip is red: none of it is drawn
    EXPECT_GE(dark, 96);  // the two diagonals of the empty box
}

// The multi-page file shows the page scroll bar; scrolling previews the next page and
// acceptance hands over the page shown.
TEST_F(FileDialogTest, PagesScrollAndHandOver) {
    DialogRun run;
    bool barShown = false;
    int low = -1, high = -1;
    uint32_t pageAfterScroll = 0;
    RunDialog(&run, 0, [&](ImportFileDialog *d) {
        HWND tmpl = d->templateWindow();
        SendMessageA(GetDlgItem(tmpl, IDC_FD_PREVIEW), BM_SETCHECK, BST_CHECKED, 0);
        ASSERT_TRUE(Choose(d, "three.pgs"));
        HWND bar = GetDlgItem(tmpl, IDC_FD_PAGES);
        barShown = IsWindowVisible(bar) != 0;
        GetScrollRange(bar, SB_CTL, &low, &high);
        SendMessageA(tmpl, WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), reinterpret_cast<LPARAM>(bar));
        pageAfterScroll = g_calls.lastImportPage;
        Press(tmpl, IDC_FD_ACCEPT);
    });
    EXPECT_TRUE(barShown);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, kPages - 1);
    EXPECT_EQ(pageAfterScroll, 2u);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.request.page, 2u);
    EXPECT_EQ(run.request.formatId, kPagesFormat);
    EXPECT_EQ(run.chosen, Samples() + "\\three.pgs");
    EXPECT_EQ(run.settings.fileNameOffset, Samples().size() + 1);
}

// The dialog over the project's own filter libraries: the bitmap library reads the
// gradient and fills the lines, the paged test library, listed for a
// format whose files the detection knows, gives the page scroll bar and the page shown;
// the accepted run's settings file is read back in Python.
TEST_F(FileDialogTest, OverTheFilterLibraries) {
    // The drawing interface's colour set-up reports what this bare installation lacks
    // (settings, ink list); the dialog's import does not depend on it.
    testsupport::MessageBoxRecorder boxes;
    FileDialogSetFilterOps(nullptr);
    MemInit();
    BlkStoreInit();
    UdxStartMetafiles();
    const uint32_t raster = FLT_CAT_IMPORT | FLT_CAT_RASTER;
    const std::vector<fltlibs::Listing> listings = {
        {"BMP", "fltbmp.dll", 0, kBmpFormat, "Windows bitmap", "*.BMP;*.DIB", raster | 0x1F},
        {"Paged", "fltpages.dll", 0, 0x305, "Paged pictures", "*.GIF", raster},
    };
    {
        fltlibs::Installation setup("filedlg_libs", listings);
        ASSERT_TRUE(setup.ok());
        FilterInitRecord init = setup.InitRecord(FLT_INIT_RASTER);
        ASSERT_EQ(FltInitialize(&init), 1);
        DialogRun run;
        run.settingsPath = WorkDir() + "\\libs.ini";
        std::string size, format;
        bool barShown = false;
        int low = -1, high = -1;
        bool firstShown = false, secondShown = false;
        std::vector<uint8_t> gradient, page;
        RunDialog(&run, 0, [&](ImportFileDialog *d) {
            HWND tmpl = d->templateWindow();
            SendMessageA(GetDlgItem(tmpl, IDC_FD_PREVIEW), BM_SETCHECK, BST_CHECKED, 0);
            ASSERT_TRUE(Choose(d, "gradient.bmp"));
            size = ItemText(tmpl, IDC_FD_SIZE);
            format = ItemText(tmpl, IDC_FD_FORMAT);
            firstShown = d->previewShown();
            gradient = PaintedBox(d);
            ASSERT_TRUE(Choose(d, "three.gif"));
            HWND bar = GetDlgItem(tmpl, IDC_FD_PAGES);
            barShown = IsWindowVisible(bar) != 0;
            GetScrollRange(bar, SB_CTL, &low, &high);
            SendMessageA(tmpl, WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), reinterpret_cast<LPARAM>(bar));
            secondShown = d->previewShown();
            page = PaintedBox(d);
            Press(tmpl, IDC_FD_ACCEPT);
        });
        EXPECT_EQ(size, "120 X 80 " + g_resources->String(IDS_FD_DEPTH_24));
        EXPECT_EQ(format.rfind("Windows bitmap ", 0), 0u) << format;
        EXPECT_TRUE(barShown);
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, 2);
        // The libraries scale a preview import into its rectangle: page 2 of the paged
        // library (8 x 4 pixels of grey 0x40) fills the box's middle band, 96 x 48, whole.
        // The gradient's box goes to the Python check, which compares it with Pillow's
        // scaled copy (upright, as the test's own filter calls show it).
        EXPECT_TRUE(firstShown);
        EXPECT_TRUE(secondShown);
        ASSERT_EQ(gradient.size(), 96u * 96u * 3u);
        WriteFileBytes("libs_preview.bgr", gradient);
        ASSERT_EQ(page.size(), 96u * 96u * 3u);
        int grey = 0;
        for (size_t i = 24 * 96 * 3; i < 72 * 96 * 3; i += 3)
            grey += page[i] == 0x40 && page[i + 1] == 0x40 && page[i + 2] == 0x40;
        EXPECT_GE(grey, 96 * 48 * 95 / 100);
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.request.page, 2u);
        EXPECT_EQ(run.request.formatId, 0x305u);
        EXPECT_EQ(run.chosen, Samples() + "\\three.gif");
    }
    UdxStopMetafiles();
    BlkStoreTerm();
    MemTerm();
}

// Escape during a preview import stops the import; the Cancel it makes is swallowed once
// and the dialog stays; the next Cancel closes it.
TEST_F(FileDialogTest, EscapeStopsPreviewAndSwallowsOneCancel) {
    DialogRun run;
    bool openAfterEscape = false, stopped = false, shownAfterEscape = true, closedBySecondCancel = false;
    bool focused = false, escapeInDialog = false, escapeTaken = false;
    RunDialog(&run, 0, [&](ImportFileDialog *d) {
        HWND dlg = d->GetSafeHwnd();
        const auto inDialog = [dlg](HWND w) { return w != nullptr && (w == dlg || IsChild(dlg, w)); };
        // A key goes to the focus, which the dialog has only once it is active: on a busy
        // machine that may come after it is first shown. Without it the Escape would be a
        // message to no window, which never becomes the dialog's Cancel.
        SetForegroundWindow(dlg);
        focused = PumpUntil([&] { return inDialog(GetFocus()); });
        SendMessageA(GetDlgItem(d->templateWindow(), IDC_FD_PREVIEW), BM_SETCHECK, BST_CHECKED, 0);
        g_calls.escapeAt = 3;
        g_calls.escapeTarget = nullptr;
        ASSERT_TRUE(Choose(d, "gradient.bmp"));
        stopped = g_calls.importStopped;
        escapeInDialog = inDialog(g_calls.escapeTarget);
        g_calls.escapeAt = -1;
        shownAfterEscape = d->previewShown();
        // The Escape still waiting reaches the dialog as its Cancel.
        MSG key;
        escapeTaken = PumpUntil([&] { return !PeekMessageA(&key, nullptr, WM_KEYDOWN, WM_KEYUP, PM_NOREMOVE); });
        openAfterEscape = IsWindow(dlg) && IsWindowVisible(dlg);
        // Only one Cancel is swallowed: the next one ends the dialog at once.
        PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
        closedBySecondCancel = PumpUntil([&] { return !IsWindow(dlg) || !IsWindowVisible(dlg); });
    });
    EXPECT_TRUE(focused);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(escapeInDialog);
    EXPECT_TRUE(escapeTaken);
    EXPECT_FALSE(shownAfterEscape);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_TRUE(closedBySecondCancel);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.request.errorNumber, FLT_ERR_CANCELLED);
}

/* The action dialogs answer through their runner: the crop one sets a rectangle, the
 * resample one a rectangle and resolutions; IDCANCEL is the user's cancel. */
int g_actionAnswer = IDOK;
int g_cropRuns = 0, g_resampleRuns = 0;
int ActionRunner(CDialog &dialog) {
    if (auto *crop = dynamic_cast<CropDialog *>(&dialog)) {
        ++g_cropRuns;
        if (g_actionAnswer == IDOK) {
            const int32_t rect[4] = {10, 5, 70, 45};
            std::memcpy(crop->m_request->rect, rect, sizeof rect);
        }
        return g_actionAnswer;
    }
    if (auto *resample = dynamic_cast<ResampleDialog *>(&dialog)) {
        ++g_resampleRuns;
        if (g_actionAnswer == IDOK) {
            const int32_t rect[4] = {0, 0, 60, 40};
            std::memcpy(resample->m_request->rect, rect, sizeof rect);
            resample->m_request->xResolution = 11811024;
            resample->m_request->yResolution = 5905512;
        }
        return g_actionAnswer;
    }
    return IDCANCEL;
}

TEST_F(FileDialogTest, ActionsHandOverRectangleAndResolutions) {
    const FltActionDialogRunner previous = FltSetActionDialogRunner(ActionRunner);
    struct Case {
        int action;
        int answer;
        int result;
        uint32_t flags;
        int32_t rect[4];
        uint32_t xres;
    };
    const Case cases[] = {
        {1, IDOK, 1, FLT_REQ_NO_RASTER_DIALOG, {10, 5, 70, 45}, 0},
        {2, IDOK, 1, FLT_REQ_NO_RASTER_DIALOG | FLT_REQ_CROP_UNCLIPPED, {0, 0, 60, 40}, 11811024},
        {1, IDCANCEL, 0, 0, {0, 0, 0, 0}, 0},
        {2, IDCANCEL, 0, FLT_REQ_NO_RASTER_DIALOG, {0, 0, 0, 0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action * 10 + c.answer);
        g_actionAnswer = c.answer;
        g_cropRuns = g_resampleRuns = 0;
        DialogRun run;
        RunDialog(&run, 0, [&](ImportFileDialog *d) {
            HWND tmpl = d->templateWindow();
            ASSERT_TRUE(Choose(d, "gradient.bmp"));
            SendMessageA(GetDlgItem(tmpl, IDC_FD_ACTION), CB_SETCURSEL, c.action, 0);
            Press(tmpl, IDC_FD_ACCEPT);
        });
        EXPECT_EQ(c.action == 1 ? g_cropRuns : g_resampleRuns, 1);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.settings.action, static_cast<uint32_t>(c.action));
        EXPECT_EQ(run.request.flags & (FLT_REQ_NO_RASTER_DIALOG | FLT_REQ_CROP_UNCLIPPED), c.flags);
        EXPECT_EQ(0, std::memcmp(run.request.rect, c.rect, sizeof c.rect));
        EXPECT_EQ(run.request.xResolution, c.xres);
        if (c.result) EXPECT_EQ(run.chosen, Samples() + "\\gradient.bmp");
        else {
            EXPECT_EQ(run.request.errorNumber, FLT_ERR_CANCELLED);
            EXPECT_EQ(run.request.fileName, 0u);
        }
    }
    FltSetActionDialogRunner(previous);
}

// The last accepted run leaves its choices in the settings file (read back in Python).
TEST_F(FileDialogTest, AcceptanceWritesSettings) {
    DialogRun run;
    run.settingsPath = WorkDir() + "\\accept.ini";
    DeleteFileA(run.settingsPath.c_str());
    RunDialog(&run, FDS_OPT_RADIO_GROUP | FDS_OPT_FOUR_ACTIONS, [&](ImportFileDialog *d) {
        HWND tmpl = d->templateWindow();
        SendMessageA(GetDlgItem(tmpl, IDC_FD_PREVIEW), BM_SETCHECK, BST_CHECKED, 0);
        SendMessageA(GetDlgItem(tmpl, IDC_FD_NO_RASTER_DIALOG), BM_SETCHECK, BST_CHECKED, 0);
        SendMessageA(GetDlgItem(tmpl, IDC_FD_RADIO1), BM_SETCHECK, BST_UNCHECKED, 0);
        SendMessageA(GetDlgItem(tmpl, IDC_FD_RADIO2), BM_SETCHECK, BST_CHECKED, 0);
        ASSERT_TRUE(Choose(d, "palette8.bmp"));
        SendMessageA(GetDlgItem(tmpl, IDC_FD_ACTION), CB_SETCURSEL, 3, 0);
        Press(tmpl, IDC_FD_ACCEPT);
    });
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.settings.action, 3u);
    EXPECT_EQ(run.settings.radioChoice, 2u);
    EXPECT_TRUE(run.request.flags & FLT_REQ_NO_RASTER_DIALOG);
    EXPECT_EQ(run.settings.setUp, 1u);
    EXPECT_STREQ(run.settings.title, g_resources->String(IDS_FD_TITLE).c_str());
}

// Several files whose names do not fit the 5200-byte buffer: reported, the dialog stays.
TEST_F(FileDialogTest, SelectionTooLongIsReportedNotCut) {
    testsupport::MessageBoxRecorder boxes;
    DialogRun run;
    bool openAfterOk = false;
    RunDialog(&run, FDS_OPT_MULTIPLE, [&](ImportFileDialog *d) {
        HWND dlg = d->GetSafeHwnd();
        std::string names;
        for (int i = 0; i < 45; ++i) {
            char name[200];
            std::snprintf(name, sizeof name, "\"long_%02d_%0120d.bmp\" ", i, 0);
            names += name;
        }
        SetNameBox(dlg, names.c_str());
        PostMessageA(dlg, WM_COMMAND, IDOK, 0);
        PumpUntil([&] { return !boxes.boxes().empty() || !IsWindow(dlg); });
        openAfterOk = IsWindow(dlg) != 0;
        if (openAfterOk) PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_TRUE(openAfterOk);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, g_resources->String(IDS_FD_TOO_MANY_FILES));
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.request.fileName, 0u);
}

// Two files that fit come back as the folder and the names, each zero-terminated, and
// are imported without an action even when the list still shows one.
TEST_F(FileDialogTest, SeveralFilesComeBackAsList) {
    testsupport::MessageBoxRecorder boxes;
    DialogRun run;
    RunDialog(&run, FDS_OPT_MULTIPLE, [&](ImportFileDialog *d) {
        HWND dlg = d->GetSafeHwnd();
        SendMessageA(GetDlgItem(d->templateWindow(), IDC_FD_ACTION), CB_SETCURSEL, 2, 0);
        SetNameBox(dlg, "\"grey8.bmp\" \"palette8.bmp\"");
        SendMessageA(dlg, WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.settings.action, 0u);
    const std::vector<std::string> want = {Samples(), "grey8.bmp", "palette8.bmp"};
    EXPECT_EQ(run.parts, want);
}

// Without the new shell the system's older dialog runs, with the action list over the
// network button; a dialog without that button (Wine's) gets no list.
TEST_F(FileDialogTest, OlderDialogPutsActionListOverNetworkButton) {
    WinSetNewShellForTest(0);
    DialogRun run;
    RECT list = {}, network = {};
    bool hasList = false, hasNetwork = false, explorer = true;
    int actions = 0;
    RunDialog(&run, 0, [&](ImportFileDialog *d) {
        HWND dlg = d->GetSafeHwnd();
        explorer = d->newShell();
        HWND combo = GetDlgItem(dlg, IDC_FD_ACTION);
        HWND button = GetDlgItem(dlg, 1037);
        hasList = combo != nullptr;
        hasNetwork = button != nullptr;
        if (combo) {
            GetWindowRect(combo, &list);
            actions = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
        }
        if (button) GetWindowRect(button, &network);
        PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_FALSE(explorer);
    EXPECT_EQ(run.result, 0);
    if (!hasNetwork) {
        EXPECT_FALSE(hasList);
        return;
    }
    ASSERT_TRUE(hasList);
    EXPECT_EQ(actions, 3);
    EXPECT_EQ(list.left, network.left);
    EXPECT_EQ(list.top, network.top - 40);
    EXPECT_EQ(list.right, network.right + 3);
    EXPECT_EQ(run.result, 0);
}

/* ---- The small dialogs, made modeless through the module's runner ---- */

std::function<int(CDialog &)> g_dialogScript;
int ScriptedDialog(CDialog &dialog) { return g_dialogScript ? g_dialogScript(dialog) : IDCANCEL; }

TEST_F(FileDialogTest, FilterInfoShowsDescriptionTexts) {
    const FileDialogDialogRunner previous = FileDialogSetDialogRunner(ScriptedDialog);
    std::string texts[4];
    g_dialogScript = [&](CDialog &dialog) {
        EXPECT_TRUE(dialog.Create(IDD_FILTER_INFO, nullptr));
        const int ids[4] = {IDC_FD_INFO_TEXT0, IDC_FD_INFO_TEXT1, IDC_FD_INFO_TEXT2, IDC_FD_INFO_TEXT3};
        for (int i = 0; i < 4; ++i) texts[i] = ItemText(dialog.GetSafeHwnd(), ids[i]);
        dialog.DestroyWindow();
        return IDOK;
    };
    FilterInfoDialog info(kBmpFormat, nullptr);
    FileDialogRunDialog(info);
    g_dialogScript = nullptr;
    FileDialogSetDialogRunner(previous);
    EXPECT_EQ(texts[0], "Pictures for tests");
    EXPECT_EQ(texts[1], "Test maker");
    EXPECT_EQ(texts[2], "1.0");
    EXPECT_EQ(texts[3], "none");
}

TEST_F(FileDialogTest, FolderListAddsDeletesAndSaves) {
    const std::string ini = WorkDir() + "\\folders.ini";
    DeleteFileA(ini.c_str());
    char *folders[5] = {_strdup("C:\\one"), _strdup("C:\\two"), nullptr, nullptr, nullptr};
    const FileDialogDialogRunner previous = FileDialogSetDialogRunner(ScriptedDialog);
    g_dialogScript = [&](CDialog &dialog) {
        EXPECT_TRUE(dialog.Create(IDD_FOLDER_LIST, nullptr));
        HWND dlg = dialog.GetSafeHwnd();
        HWND list = GetDlgItem(dlg, IDC_FD_FOLDER_LIST);
        EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 2);
        Press(dlg, IDC_FD_NEW);
        Pump();
        HWND edit = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETEDITCONTROL, 0, 0));
        if (edit) {
            SetWindowTextA(edit, "D:\\three");
            SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
        }
        Pump();
        SelectOnly(list, 0);
        Press(dlg, IDC_FD_DELETE);
        Pump();
        // Cancel saves the list as well.
        SendMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
        if (IsWindow(dlg)) dialog.DestroyWindow();
        return IDCANCEL;
    };
    FolderListDialog dialog(folders, nullptr);
    FileDialogRunDialog(dialog);
    g_dialogScript = nullptr;
    FileDialogSetDialogRunner(previous);
    FolderListWrite(ini.c_str(), folders);
    EXPECT_STREQ(folders[0], "C:\\two");
    EXPECT_STREQ(folders[1], "D:\\three");
    EXPECT_EQ(folders[2], nullptr);
    char *read[5] = {};
    FolderListRead(ini.c_str(), read);
    EXPECT_STREQ(read[0], "C:\\two");
    EXPECT_STREQ(read[1], folders[1]);
    EXPECT_EQ(read[4], nullptr);
    FolderListFree(read);
    FolderListFree(folders);
}

}  // namespace
