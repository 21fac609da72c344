// The outline-font service as installed: this program is built into the folder that
// scripts/install-server.sh fills (fminstalled_install), beside the server, its resource
// library, the service and the service's face table, and finds the service there as the
// server does: by its library name, from the program's own folder. The font manager starts
// as the server's does, lists the table's face as a service face, and draws text through the
// service; fontcheck.py (fminstalled_draw_check) recomputes each drawing's ink box from the
// face's font file.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "graphics/fonts/fonts.h"
#include "graphics/fonts/FMfntpriv.h"
#include "graphics/cgi/cgi.h"
#include "testsupport/fmtestenv.h"
#include "testsupport/surface.h"

namespace {

const char kServed[] = "DejaVu Serif";   // in the installed face table
const char kSystems[] = "DejaVu Sans";   // a system face the table does not name

std::string Folder(HMODULE module) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(module, path, sizeof path);
    std::string s(path, n);
    return s.substr(0, s.find_last_of('\\'));
}

bool Exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class Installed : public fmtest::StartedSuite {
protected:
    static void SetUpTestSuite() {
        SetEnvironmentVariableA("NORVA_TYPE1_FACES", nullptr);  // the installed table, not a test's
        StartedSuite::SetUpTestSuite();
    }
};

TEST_F(Installed, TheServiceIsLoadedFromBesideTheServer) {
    ASSERT_TRUE(started_->ok());
    const std::string here = Folder(nullptr);
    for (const char *file : {"norvamap.exe", "davevev.dll", "ATM32T.dll", "faces.tab"})
        EXPECT_TRUE(Exists(here + "\\" + file)) << file << " is not installed in " << here;
    const HMODULE service = GetModuleHandleA("ATM32T");
    ASSERT_NE(service, nullptr) << "start-up did not load the service";
    EXPECT_EQ(lstrcmpiA(Folder(service).c_str(), here.c_str()), 0) << Folder(service);
}

TEST_F(Installed, StartUpListsTheTablesFaceAsTheServices) {
    FaceInfo info;
    int notFound = 1;
    ASSERT_TRUE(FMFindFaceByName(kServed, &info, &notFound));
    ASSERT_EQ(notFound, 0);
    EXPECT_EQ(info.faceKind, 0);
    EXPECT_TRUE(info.styleMask & 0x40) << std::hex << info.styleMask;
    ASSERT_TRUE(FMFindFaceByName(kSystems, &info, &notFound));
    ASSERT_EQ(notFound, 0);
    EXPECT_EQ(info.faceKind, 1);
}

// Plain text takes the direct path, skewed text the service's bitmaps, large skewed text the
// outlines the service reads; each is drawn through a font realised on the service's face.
TEST_F(Installed, TextIsDrawnThroughTheService) {
    FILE *out = std::fopen(fmtest::WorkFile("draw.txt").c_str(), "w");
    ASSERT_NE(out, nullptr);
    {
        const FontHandle dump = FMCreateFont(ctx_, fmtest::FaceIndex(kServed), 0x40, 100, nullptr, 0, 0);
        ASSERT_NE(dump, 0);
        ASSERT_EQ(FMSlotOf(dump)->faceKind, 0);
        ASSERT_NE(FMSlotOf(dump)->unitFont, nullptr);
        ASSERT_TRUE(fmtest::DumpFont(ctx_->hdc, "dejavuserif.ttf"));
        FMReleaseFont(dump);
    }
    AffineMatrix identity;
    MtxIdentity(&identity);
    const AffineMatrix skew = fmtest::DrawSkew();
    const struct {
        const char *name;
        int width, height, size;
        const AffineMatrix *m;
        const char *text;
        POINT origin;
        int least;
    } cases[] = {
        {"installed_direct", 900, 200, 60, &identity, "Norva Map", {20, 120}, 500},
        {"installed_bitmaps", 900, 200, 60, &skew, "Norva Map", {20, 120}, 500},
        {"installed_filled", 4600, 2600, 2100, &skew, "Ng", {60, 2000}, 100000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::DibSurface surface(c.width, c.height);
        EXPECT_GT(fmtest::DrawCase(out, c.name, surface, kServed, "dejavuserif.ttf", c.size, *c.m, c.text, c.origin)
                      .pixels,
                  c.least);
    }
    std::fclose(out);
}

}  // namespace
