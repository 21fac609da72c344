// What the font manager's tests share: the resource library for the manager's texts, the
// faces the prefix lacks until they are copied in, and a started font manager.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "base/base.h"
#include "testsupport/msgboxes.h"
#include "testsupport/privreg.h"
#include "testsupport/surface.h"
#include "graphics/cgi/cgi.h"

namespace fmtest {

inline std::string BinaryDir() {
    const char *bin = std::getenv("NORVA_BINARY_DIR");
    return bin ? bin : ".";
}

// Tahoma, Symbol and Wingdings come with Wine's own font package but are listed only once in
// the prefix's Fonts folder; this process also adds them itself, since it started before.
inline void InstallWineFaces() {
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    const std::string fonts = std::string(windows) + "\\Fonts\\";
    CreateDirectoryA(fonts.c_str(), nullptr);
    for (const char *file : {"tahoma.ttf", "tahomabd.ttf", "symbol.ttf", "wingding.ttf"}) {
        const std::string source = std::string("Z:\\usr\\share\\wine\\fonts\\") + file;
        const std::string target = fonts + file;
        if (GetFileAttributesA(target.c_str()) == INVALID_FILE_ATTRIBUTES) {
            CopyFileA(source.c_str(), target.c_str(), TRUE);
            AddFontResourceA(target.c_str());
        }
    }
}

inline HMODULE LoadResources() {
    static HMODULE module = nullptr;
    if (!module) {
        const std::string path = BinaryDir() + "/bin/davevev.dll";
        module = LoadLibraryA(path.c_str());
        UtilSetResourceModule(module);
    }
    return module;
}

// The faces a list of text faces shows: all but those of the listed prefixes (the
// vertical and pictorial faces).
inline int ListedFaceCount() {
    int count = 0;
    FMEnumFaces(
        [](FaceInfo *info, void *n) {
            if (!(info->infoFlags & INFO_LISTED_PREFIX)) ++*static_cast<int *>(n);
            return 1;
        },
        &count, 0);
    return count;
}

// Path of a file in the test's working folder, where the Python checks find it.
inline std::string WorkFile(const char *name) {
    char dir[MAX_PATH];
    GetCurrentDirectoryA(sizeof dir, dir);
    return std::string(dir) + "\\" + name;
}

// A configuration of this process's own: the configuration folder in the working folder, its
// application ini naming the fonts folder, and a font ini with resident PostScript fonts.
class Configuration {
public:
    explicit Configuration(bool fontsDirExists = true) {
        const std::string dir = WorkFile("config");
        const std::string fonts = WorkFile(fontsDirExists ? "fonts" : "no-such-fonts-folder");
        CreateDirectoryA(dir.c_str(), nullptr);
        if (fontsDirExists) CreateDirectoryA(fonts.c_str(), nullptr);
        WritePrivateProfileStringA("Config", "FontsDir", fonts.c_str(), (dir + "\\norvaapp.ini").c_str());
        const std::string fnt = dir + "\\norvafnt.ini";
        WritePrivateProfileStringA("PSResidentFonts", "TahomaBold", "Tahoma-Bold,1", fnt.c_str());
        WritePrivateProfileStringA("PSResidentFonts", "TahomaNormal", "Tahoma\t0", fnt.c_str());
        WritePrivateProfileStringA("PSResidentFonts", "DejaVu SansNormal", "DejaVuSans", fnt.c_str());
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Norva\\Tessivane\\6.0", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr) == ERROR_SUCCESS) {
            RegSetValueExA(key, "ConfigDir", 0, REG_SZ, reinterpret_cast<const BYTE *>(dir.c_str()),
                           static_cast<DWORD>(dir.size() + 1));
            RegCloseKey(key);
        }
        CfgResetForTest();
    }
    ~Configuration() { CfgResetForTest(); }

private:
    testsupport::PrivateMachineRegistry machine_;
};

// Starts the font manager for the life of the object, recording any box it would show.
class Started {
public:
    explicit Started(bool fontsDirExists = true) : config_(fontsDirExists) {
        InstallWineFaces();
        LoadResources();
        ok_ = FMStartup();
    }
    ~Started() {
        if (ok_) FMShutdown();
    }
    bool ok() const { return ok_ != 0; }
    const testsupport::MessageBoxRecorder &boxes() const { return boxes_; }

private:
    Configuration config_;
    testsupport::MessageBoxRecorder boxes_;
    int ok_ = 0;
};

// A test suite whose cases share one started font manager and a screen context.
class StartedSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        started_ = new Started();
        ctx_ = CGIGetDC(nullptr);
    }
    static void TearDownTestSuite() {
        CGIReleaseDC(nullptr, ctx_);
        delete started_;
        started_ = nullptr;
    }
    static inline Started *started_ = nullptr;
    static inline CGIContext *ctx_ = nullptr;
};

// The skew the drawing cases use for text that cannot be drawn as text: x leans by 0.35 y.
inline AffineMatrix DrawSkew() {
    AffineMatrix skew;
    MtxIdentity(&skew);
    MtxSetLinear(&skew, 1, 0, 0.35, 1);
    MtxSetOffset(&skew, 40, 0);
    return skew;
}

inline int FaceIndex(const char *name) {
    FaceInfo info;
    int notFound = 1;
    FMFindFaceByName(name, &info, &notFound);
    return notFound ? -1 : info.faceIndex;
}

// A face with exactly one style and one with plain and bold, from the font manager's list.
struct Faces {
    int single = -1, several = -1;
    uint32_t singleStyle = 0;
};
inline Faces FindFaces() {
    Faces f;
    for (int i = 0; i < FMGetFaceCount(); ++i) {
        FaceInfo info;
        if (!FMGetFaceInfo(i, &info) || !(info.infoFlags & INFO_TEXT)) continue;
        const uint32_t m = info.styleMask & FM_STYLE_BITS;
        if (m && !(m & (m - 1)) && f.single < 0) {
            f.single = i;
            f.singleStyle = m;
        }
        if ((m & 0x40) && (m & 0x1000) && f.several < 0) f.several = i;
    }
    return f;
}

// Writes the font selected in the context (the file Wine itself uses) into the working folder.
inline bool DumpFont(HDC dc, const std::string &file) {
    const DWORD size = GetFontData(dc, 0, 0, nullptr, 0);
    if (size == GDI_ERROR) return false;
    std::vector<char> bytes(size);
    if (GetFontData(dc, 0, 0, bytes.data(), size) != size) return false;
    FILE *f = std::fopen(WorkFile(file.c_str()).c_str(), "wb");
    if (!f) return false;
    std::fwrite(bytes.data(), 1, size, f);
    std::fclose(f);
    return true;
}

struct Outline {
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
};

// A character's GlyphOutline block, unpacked; the block is freed.
inline Outline ReadOutline(FontHandle font, uint16_t code) {
    Outline o;
    MemHandle block = 0;
    void *address = nullptr;
    if (!FMGetGlyphOutline(font, code, &block, &address) || !address) {
        ADD_FAILURE() << "no outline for " << code;
        return o;
    }
    const uint8_t *p = static_cast<const uint8_t *>(address);
    uint16_t n;
    std::memcpy(&n, p, 2);
    o.points.resize(n);
    o.nodes.resize(n);
    if (n) {
        std::memcpy(o.points.data(), p + 4, n * 8u);
        std::memcpy(o.nodes.data(), p + 4 + 8 * n, n);
    }
    EXPECT_GE(MemGetSize(block), 9u * n + 12);
    MemFree(block);
    return o;
}

struct InkBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int pixels = 0;
};

// Box and count of the pixels that are not white.
inline InkBox Ink(const testsupport::DibSurface &s) {
    GdiFlush();
    InkBox box;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if ((s.bits()[y * s.width() + x] & 0xFFFFFF) != 0xFFFFFF) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
                ++box.pixels;
            }
    return box;
}

// Draws the text in the face with the font's own advances from `origin` (logical, before
// the matrix) with a black brush, keeps a screenshot, and writes the case for the fontTools
// check: each glyph's device origin and the ink box.
inline InkBox DrawCase(FILE *out, const char *name, testsupport::DibSurface &surface, const char *face,
                       const char *file, int size, const AffineMatrix &m, const char *text, POINT origin) {
    CGIContext *ctx = CGIAttachDC(surface.dc());
    HGDIOBJ oldBrush = SelectObject(surface.dc(), GetStockObject(BLACK_BRUSH));
    const FontHandle font = FMCreateFont(ctx, FaceIndex(face), 0x40, size, &m, 0, 0);
    std::vector<uint16_t> codes(text, text + std::strlen(text));
    std::vector<int32_t> widths(codes.size()), positions;
    FMGetCharWidths(font, codes.data(), int(codes.size()), widths.data());
    int x = origin.x;
    std::fprintf(out, "case %s %s %d %g %g %g %g\n", name, file, size, m.a, m.b, m.c, m.d);
    for (size_t i = 0; i < codes.size(); ++i) {
        positions.push_back(x);
        positions.push_back(origin.y);
        POINT device{x, origin.y};
        MtxTransformPoints(&device, &m, 1);
        std::fprintf(out, "glyph %d %ld %ld\n", codes[i], device.x, device.y);
        x += widths[i];
    }
    const int drawn = font ? FMDrawChars(font, int(codes.size()), codes.data(), positions.data()) : 0;
    if (font) FMReleaseFont(font);
    SelectObject(surface.dc(), oldBrush);
    CGIDetachDC(ctx);
    InkBox box = Ink(surface);
    if (!drawn) box.pixels = -1;
    std::fprintf(out, "ink %d %d %d %d\n", box.left, box.top, box.right, box.bottom);
    surface.saveBmp(WorkFile((std::string(name) + ".bmp").c_str()));
    return box;
}

}  // namespace fmtest
