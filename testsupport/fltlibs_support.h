// What the tests of the project's filter libraries share: an installation in a
// temporary folder (configuration folder with NORVAAPP.INI and NORVAFLT.INI, a filters
// folder holding copies of the built libraries, the machine's ConfigDir pointing at it)
// and a call of a listed filter's entry through the manager, under the guard.
//
//     fltlibs::Installation setup("mytest", fltlibs::ShippedListings());
//     ASSERT_TRUE(setup.ok());
//     FilterInitRecord init = setup.InitRecord(FLT_INIT_RASTER | FLT_INIT_DRAWING);
//     FltInitialize(&init);
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/base.h"
#include "graphics/fonts/fonts.h"
#include "drawing/drawing.h"
#include "filters/filters.h"
#include "testsupport/msgboxes.h"
#include "testsupport/privreg.h"
#include "testsupport/testfiles.h"
#include "metafile/players/players.h"

namespace fltlibs {

// One filter of the list: its section, library file and entry.
struct Listing {
    std::string section, library;
    int entry = 0;
    uint32_t formatId = 0;
    std::string formatName, extensions;
    uint32_t flags = 0;
    std::string type = "NORVAFILTER - A";
};

// The libraries installation lists (dlls/filters/shipped_filters.txt).
inline std::vector<Listing> ShippedListings() {
    const char *source = std::getenv("NORVA_SOURCE_DIR");
    std::ifstream in(std::string(source ? source : ".") + "/dlls/filters/shipped_filters.txt");
    std::vector<Listing> listings;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        for (size_t start = 0;;) {
            const size_t bar = line.find('|', start);
            f.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        if (f.size() != 7) continue;
        Listing l;
        l.section = f[0];
        l.library = f[1];
        l.entry = std::stoi(f[2]);
        l.formatId = static_cast<uint32_t>(std::stoul(f[3], nullptr, 0));
        l.formatName = f[4];
        l.extensions = f[5];
        l.flags = static_cast<uint32_t>(std::stoul(f[6], nullptr, 0));
        listings.push_back(l);
    }
    return listings;
}

// Where the build puts the libraries.
inline std::string BuiltLibrary(const std::string &file) {
    const char *bin = std::getenv("NORVA_BINARY_DIR");
    return std::string(bin ? bin : ".") + "\\bin\\filters\\" + file;
}

// The filter list with the manager's own key names (texts of the resource library),
// listed under the application section `application`.
inline std::string FilterListText(const std::vector<Listing> &listings, const std::string &application) {
    auto key = [](UINT id) {
        char text[260] = "";
        LoadStringA(UtilGetResourceModule(), id, text, sizeof text);
        return std::string(text);
    };
    std::string text = "[" + application + "]\r\n";
    for (size_t i = 0; i < listings.size(); ++i)
        text += key(24886) + std::to_string(i + 1) + "=" + listings[i].section + "," + listings[i].library + "\r\n";
    for (const Listing &l : listings) {
        text += "[" + l.section + "]\r\n" + key(24877) + "=" + l.type + "\r\n" + key(24878) + "=" +
                std::to_string(l.entry) + "\r\n" + key(24879) + "=" + l.formatName + "\r\n" + key(24880) + "=" +
                l.extensions + "\r\n" + key(24881) + "=" + std::to_string(l.formatId) + "\r\n" + key(24882) + "=" +
                std::to_string(l.flags) + "\r\n" + key(24883) + "=0\r\n" + key(24884) + "=0\r\n";
        const std::string further[4] = {l.formatName, "Norva", "6.0", l.formatName};
        for (int i = 0; i < 4; ++i) text += key(24934 + i) + "=" + further[i] + "\r\n";
    }
    return text;
}

// Copies the listed libraries into the filters folder and writes their list into the
// configuration folder; false when a library could not be copied. A shipped library stays
// loaded from its first load, and its file can be neither removed nor replaced: one an
// earlier installation of the same name loaded is kept, the loader answers its path with it.
inline bool InstallLibraries(const std::string &filters, const std::string &config,
                             const std::vector<Listing> &listings, const std::string &application) {
    testfiles::MakeDirs(filters + "\\");
    bool ok = true;
    for (const Listing &l : listings) {
        const std::string installed = filters + "\\" + l.library;
        if (GetModuleHandleA(installed.c_str())) continue;
        ok = CopyFileA(BuiltLibrary(l.library).c_str(), installed.c_str(), FALSE) && ok;
    }
    testfiles::WriteText(config + "\\NORVAFLT.INI", FilterListText(listings, application));
    return ok;
}

// A private installation under the test's working folder. The resource library must
// be the current resource module (testfiles::ResourceLibrary) before it is made.
class Installation {
public:
    Installation(const std::string &name, const std::vector<Listing> &listings, const std::string &application = "Test")
        : root_(name), application_(application) {
        config_ = root_.path() + "\\Config";
        filters_ = root_.path() + "\\Filters";
        testfiles::MakeDirs(config_ + "\\");
        ok_ = machine_.active() && registry_.Set(config_);
        testfiles::WriteText(config_ + "\\norvaapp.ini", "[Config]\r\nFiltersDir=" + filters_ + "\r\n");
        ok_ = InstallLibraries(filters_, config_, listings, application) && ok_;
        settings_ = root_.path() + "\\app.ini";
        CfgResetForTest();
    }
    ~Installation() {
        FltTerminate();
        CfgResetForTest();
    }
    Installation(const Installation &) = delete;
    Installation &operator=(const Installation &) = delete;

    bool ok() const { return ok_; }
    const std::string &config() const { return config_; }
    const std::string &filters() const { return filters_; }
    // A start record for FltInitialize over this installation's list.
    FilterInitRecord InitRecord(uint32_t flags) const {
        FilterInitRecord init = {};
        init.size = sizeof init;
        init.flags = flags;
        init.appName = reinterpret_cast<uint32_t>(application_.c_str());
        init.settingsFile = reinterpret_cast<uint32_t>(settings_.c_str());
        return init;
    }

private:
    testsupport::PrivateMachineRegistry machine_;
    testfiles::ConfigDirValue registry_;
    testfiles::TempDir root_;
    std::string application_, config_, filters_, settings_;
    bool ok_ = false;
};

// Sends a function code to the filter listed for the format, loaded through the
// manager (LoadFilter with a use held for the call), with the host fields of the
// request filled. Returns the entry's result; *error receives the guard's error for a
// fault inside the filter, else the request's error number.
struct EntryCall {
    FilterEntryProc entry;
    uint32_t code;
    FilterRequest *request;
};
inline uint32_t CallEntry(void *context) {
    EntryCall *c = static_cast<EntryCall *>(context);
    return c->entry(c->code, c->request);
}
inline uint32_t Send(uint32_t formatId, uint32_t code, FilterRequest *request, uint32_t *error = nullptr) {
    FilterManager &m = FilterManager::Instance();
    int list = 0, index = 0;
    if (!m.FindFormat(formatId, &list, &index) || !m.AcquireFilter(formatId, index, list)) {
        if (error) *error = m.error();
        return 0;
    }
    m.PrepareRequest(request);
    EntryCall call = {m.filter(list, index)->entry, code, request};
    uint32_t guardError = 0;
    const uint32_t result = FltGuardCall(CallEntry, &call, &guardError);
    m.ReleaseFilter(formatId);
    if (error) *error = guardError ? guardError : request->errorNumber;
    return result;
}

// The drawing interface started for a test program that draws: memory handles, the
// block store (the metafile import copies placeable files through it), fonts, drivers (font and colour set-up may tell the user, so boxes are recorded).
class DrawingEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        boxes_ = new testsupport::MessageBoxRecorder;
        MemInit();
        BlkStoreInit();
        ASSERT_EQ(FMStartup(), 1);
        UdxStartMetafiles();
    }
    void TearDown() override {
        UdxStopMetafiles();
        FMShutdown();
        delete boxes_;
    }

private:
    testsupport::MessageBoxRecorder *boxes_ = nullptr;
};

// Wine's GDI plays a placeable Windows metafile (its 22-byte header skipped) over a white
// picture of width by height pixels; answers the pixels as 0xRRGGBB, top row first, or
// nothing when the metafile is refused.
inline std::vector<uint32_t> PlayPlaceableMetafile(const std::vector<uint8_t> &file, int width, int height) {
    if (file.size() <= 22) return {};
    HMETAFILE wmf = SetMetaFileBitsEx(static_cast<UINT>(file.size() - 22), file.data() + 22);
    if (!wmf) return {};
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<uint32_t> pixels;
    if (dib) {
        HGDIOBJ old = SelectObject(dc, dib);
        RECT all = {0, 0, width, height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetMapMode(dc, MM_ANISOTROPIC);
        SetViewportOrgEx(dc, 0, 0, nullptr);
        SetViewportExtEx(dc, width, height, nullptr);
        if (PlayMetaFile(dc, wmf)) {
            GdiFlush();
            const uint32_t *p = static_cast<const uint32_t *>(bits);
            pixels.assign(p, p + static_cast<size_t>(width) * height);
            for (uint32_t &v : pixels) v &= 0xFFFFFF;
        }
        SelectObject(dc, old);
        DeleteObject(dib);
    }
    DeleteDC(dc);
    DeleteMetaFile(wmf);
    return pixels;
}

}  // namespace fltlibs
