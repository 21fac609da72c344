// Vector patterns: the RIFF reader over the files of vecpat_fixtures.py (sound and
// damaged; its manifest says what a reader made from the form description finds),
// the browse dialog's answers, the directory setting, and imports through the
// project's drawing filter with the filter manager's file dialog replaced.
#include "fills/vecpat.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/fltlibs_support.h"
#include "graphics/bitmap/bitmap.h"
#include "base/base.h"
#include "fills/fillimage.h"
#include "testsupport/heapcheck.h"
#include "testsupport/msgboxes.h"
#include "testsupport/testfiles.h"
#include "drawing/helpers/drawhelpers.h"
#include "testsupport/udxrecord.h"
#include "fills/vecpatseam.h"
#include "fills/vectile.h"

namespace {

// Checks the vector pattern code from the raw file readers up to the played tile. The reader tests
// compare each fixture with a line of the manifest, which must be there before they run. The
// browse test swaps the open dialog for a function that answers from a global script. The import
// tests share a fixture that starts a filter session behind a replaced manager table, whose dialog
// only counts and cancels. Hooks and tables are process-wide, so each test that installs one puts
// the former one back.
const ::testing::Environment *const kDrawing = ::testing::AddGlobalTestEnvironment(new fltlibs::DrawingEnvironment);

// Ends in a backslash, so callers append a bare file name. It depends on the current directory,
// which has to be the one holding the fixtures folder.
std::string Fixtures() { return testfiles::CurrentDir() + "\\fixtures\\"; }

// One line of the manifest, with the fields in the order in which Manifest() extracts them.
struct Expected {
    std::string name;
    // A kind of 0 means that no preview is asked for at all. colours counts palette entries of
    // four bytes, imageSize is the size of the pixel block in bytes, and rect is the answer
    // expected from VecPatReadRect().
    int kind = 0, preview = 0, width = 0, height = 0, bits = 0, colours = 0, imageSize = 0, rect = 0;
    // Left, top, right and bottom, compared only when rect is not 0.
    int32_t r[4] = {};
};

// A missing manifest gives an empty list rather than an error; the size check in the calling test
// turns that into a failure.
std::vector<Expected> Manifest() {
    std::vector<Expected> all;
    std::ifstream in(Fixtures() + "manifest.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        Expected e;
        s >> e.name >> e.kind >> e.preview >> e.width >> e.height >> e.bits >> e.colours >> e.imageSize >> e.rect >>
            e.r[0] >> e.r[1] >> e.r[2] >> e.r[3];
        // Extraction fails unless all thirteen fields are there, so blank or short lines are
        // dropped. Fields are split at white space, so a file name in the manifest cannot contain
        // a space.
        if (s) all.push_back(e);
    }
    return all;
}

// Takes each fixture through the whole reading side: open, kind, preview, close, rectangle,
// drawing to a device context and drawing to an image. Damaged files are held to the manifest's
// answers as well, not merely to surviving the read.
TEST(VecPatReader, AgreesWithTheFormDescriptionOnSoundAndDamagedFiles) {
    testsupport::MessageBoxRecorder boxes;
    const std::vector<Expected> files = Manifest();
    ASSERT_GT(files.size(), 1000u) << "vecpat_fixtures.py runs first";
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(GetDC(nullptr), 64, 64);
    HGDIOBJ old = SelectObject(dc, bitmap);
    int sound = 0, damaged = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const Expected &e = files[i];
        SCOPED_TRACE(e.name);
        const std::string path = Fixtures() + e.name;
        RiffReader *reader = nullptr;
        // Even positions in the manifest use the unbuffered reader and odd ones the buffered
        // reader, so a file's mode changes when lines are inserted before it.
        const int buffered = static_cast<int>(i % 2);
        ASSERT_EQ(RiffOpen(path.c_str(), 0, buffered, &reader), 1);
        EXPECT_EQ(RiffGetFileKind(reader), e.kind);
        // Starting from a value that is not 0 shows whether a failed read really clears both
        // handles.
        MemHandle info = 0xB0B0, pixels = 0xB0B0;
        const int got = e.kind != 0 ? RiffReadPreview(reader, e.kind, &info, &pixels) : 0;
        EXPECT_EQ(got, e.preview);
        if (got) {
            const auto *h = static_cast<const BITMAPINFOHEADER *>(MemLock(info, 0));
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->biSize, 40u);
            EXPECT_EQ(h->biWidth, e.width);
            EXPECT_EQ(h->biHeight, e.height);
            EXPECT_EQ(h->biBitCount, e.bits);
            // The 40 byte header is followed by the palette alone: 256 colours make 40 + 1024 =
            // 1064 bytes. The pixels have a block of their own.
            EXPECT_EQ(MemGetSize(info), 40u + 4u * e.colours);
            EXPECT_EQ(MemGetSize(pixels), static_cast<uint32_t>(e.imageSize));
            // h points into this block, so every check of the header has to come before this line.
            MemFree(info);
            MemFree(pixels);
        } else if (e.kind != 0) {
            // After a failure both handles must be 0, or a caller that frees whatever it holds
            // would free a block that was never handed out.
            EXPECT_EQ(info, 0u);
            EXPECT_EQ(pixels, 0u);
        }
        EXPECT_EQ(RiffClose(reader), 1);

        WorldRect rect = {1, 2, 3, 4};
        EXPECT_EQ(VecPatReadRect(path.c_str(), &rect), e.rect);
        if (e.rect) {
            EXPECT_EQ(rect.left, e.r[0]);
            EXPECT_EQ(rect.top, e.r[1]);
            EXPECT_EQ(rect.right, e.r[2]);
            EXPECT_EQ(rect.bottom, e.r[3]);
        }
        const RECT area = {0, 0, 64, 48};
        // Drawing answers 1 for every file that can be opened, with or without a usable preview.
        EXPECT_EQ(VecPatDrawPreview(path.c_str(), dc, &area, 1, nullptr), 1);
        // The second call has no device context and asks for an image instead. The bogus pointer
        // must be overwritten with null when there is no preview, since the release below goes by
        // the pointer alone.
        UdxImage *image = reinterpret_cast<UdxImage *>(0xDEAD);
        EXPECT_EQ(VecPatDrawPreview(path.c_str(), nullptr, &area, 0, &image), 1);
        if (!e.preview) {
            EXPECT_EQ(image, nullptr);
        }
        // Random files may have a readable header and still give no image, so only the hand-made
        // fixtures are required to produce one.
        if (e.name.rfind("random_", 0) != 0 && e.preview) {
            // Sound previews become images of their size.
            ASSERT_NE(image, nullptr);
            const BmpImage *b = UdxGetImageBitmap(image);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->width, e.width);
            // A negative height in a bitmap header marks rows stored from the top down; the image
            // reports the plain size, so -24 is expected as 24.
            EXPECT_EQ(b->height, e.height < 0 ? -e.height : e.height);
        }
        if (image != nullptr) UdxReleaseImage(image);
        // Checking after each file ties heap damage to the file that was just read.
        EXPECT_HEAPS_SOUND("drawing " << e.name);
        (e.name.rfind("random_", 0) == 0 ? damaged : sound) += 1;
    }
    // GDI does not delete a bitmap that is still selected into a device context, so the old one
    // goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    // Both counts guard against a fixture set that has shrunk, with which the loop would pass
    // while testing little.
    EXPECT_GT(sound, 20);
    EXPECT_GE(damaged, 1000) << "vecpat_fixtures.py writes a thousand random files";
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST(VecPatReader, MissingFilesAndArgumentsFail) {
    // Not null at first, so the check below proves that a failed open clears the pointer.
    RiffReader *reader = reinterpret_cast<RiffReader *>(0x1);
    EXPECT_EQ(RiffOpen((Fixtures() + "none.vpt").c_str(), 0, 0, &reader), 0);
    EXPECT_EQ(reader, nullptr);
    EXPECT_EQ(RiffOpen("", 0, 1, &reader), 0);
    WorldRect rect;
    EXPECT_EQ(VecPatReadRect((Fixtures() + "none.vpt").c_str(), &rect), 0);
    const RECT area = {0, 0, 10, 10};
    EXPECT_EQ(VecPatDrawPreview(nullptr, nullptr, &area, 0, nullptr), 0);
    EXPECT_EQ(VecPatDrawPreview((Fixtures() + "none.vpt").c_str(), nullptr, &area, 0, nullptr), 0);
}

// A folder name outside ASCII: both readers open the file by the name as given (the
// ANSI code page) and read the same pattern as from the fixtures folder.
TEST(VecPatReader, OpensFilesInAFolderWithAnAccentedName) {
    // A hex escape runs on for as long as hex digits follow. Here the letter s, a space and the
    // closing quote end the three escapes; a letter from a to f in those places would become part
    // of the number.
    testfiles::TempDir folder{"motif\xE9s \xE0 caf\xE9"};
    const std::string path = folder.path() + "\\bricks.vpt";
    ASSERT_TRUE(CopyFileA((Fixtures() + "bricks.vpt").c_str(), path.c_str(), FALSE));
    for (int buffered = 0; buffered < 2; ++buffered) {
        SCOPED_TRACE(buffered ? "buffered" : "mmio");
        RiffReader *reader = nullptr;
        ASSERT_EQ(RiffOpen(path.c_str(), 0, buffered, &reader), 1);
        EXPECT_EQ(RiffGetFileKind(reader), 3);
        MemHandle info = 0, pixels = 0;
        ASSERT_EQ(RiffReadPreview(reader, 3, &info, &pixels), 1);
        const auto *h = static_cast<const BITMAPINFOHEADER *>(MemLock(info, 0));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->biWidth, 24);
        EXPECT_EQ(h->biBitCount, 8);
        MemFree(info);
        MemFree(pixels);
        EXPECT_EQ(RiffClose(reader), 1);
    }
    WorldRect rect = {};
    EXPECT_EQ(VecPatReadRect(path.c_str(), &rect), 1);
    // The right side of a pattern one inch wide.
    EXPECT_EQ(rect.right, 254000);
}

// ---- Browse dialog --------------------------------------------------------------------

struct DialogScript {
    // Set by the test before the call; the other fields are filled in by ScriptedDialog() for the
    // test to check.
    int answer = 0;
    int calls = 0;
    DWORD flags = 0;
    std::string initialDir, startName, extension;
};
// Global because the hook is a plain function without a context argument. The browse test resets
// it for each case, so calls starts at 0 again.
DialogScript g_script;

// Records what the browse code put into the dialog structure, then returns the scripted answer.
int ScriptedDialog(OPENFILENAMEA *ofn, int look) {
    ++g_script.calls;
    EXPECT_EQ(look, 1);
    g_script.flags = ofn->Flags;
    // The directory and the extension may be null, and a std::string cannot be built from a null
    // pointer.
    g_script.initialDir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
    g_script.startName = ofn->lpstrFile;
    g_script.extension = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
    // The user's choice lands in the buffer whatever the answer, as after a cancel.
    std::strcpy(ofn->lpstrFile, "C:\\CHOSEN\\PICKED.VPT");
    return g_script.answer;
}

// Of the three answers only 2 counts as accepted. For 1 and 0 the caller's path must stay as it
// was although the dialog has written to its buffer, so browsing has to work on a copy.
TEST(VecPatBrowse, OnlyAnAcceptedFileCounts) {
    testfiles::ResourceLibrary resources;
    ASSERT_TRUE(resources.loaded());
    const VecPatOpenDialogProc previous = VecPatSetOpenDialog(ScriptedDialog);
    struct Case {
        int answer, result;
        const char *path;
    } cases[] = {{2, 1, "C:\\CHOSEN\\PICKED.VPT"}, {1, 0, "C:\\START\\A.VPT"}, {0, 0, "C:\\START\\A.VPT"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        g_script = DialogScript();
        g_script.answer = c.answer;
        char path[MAX_PATH] = "C:\\START\\A.VPT";
        EXPECT_EQ(VecPatBrowse(nullptr, path, sizeof path, "C:\\PATTERNS\\"), c.result);
        EXPECT_STREQ(path, c.path);
        EXPECT_EQ(g_script.calls, 1);
        EXPECT_EQ(g_script.flags, 0x180Cu);
        // The folder is passed in with a trailing backslash and must reach the dialog without it.
        EXPECT_EQ(g_script.initialDir, "C:\\PATTERNS");
        EXPECT_EQ(g_script.startName, "C:\\START\\A.VPT");
        EXPECT_LE(g_script.extension.size(), 3u);
    }
    // Without this, later tests in the same process would still get the scripted answers.
    VecPatSetOpenDialog(previous);
}

// ---- Imports through the drawing filter ----------------------------------------------

int g_dialogs = 0;
// The start record is const and of another type, so its leading bytes are copied into a record
// that FltInitialize() may write to. FltStartRecord must be at least as large as FilterInitRecord
// and begin with the same fields.
int ForwardInitialize(const FltStartRecord *start) {
    FilterInitRecord init;
    std::memcpy(&init, start, sizeof init);
    return FltInitialize(&init);
}
// This and the next two forwards cast the request instead of copying it. Both types must keep the
// same layout, and whatever the filter side writes is seen directly by the caller.
int ForwardOpen(FltFileRequest *r) { return FltOpenFile(reinterpret_cast<FilterRequest *>(r)); }
int ForwardImport(FltFileRequest *r) { return FltImportFile(reinterpret_cast<FilterRequest *>(r)); }
void ForwardClose(FltFileRequest *r) { FltCloseFile(reinterpret_cast<FilterRequest *>(r)); }
// Answers 0, which the import takes as a cancelled dialog. The count lets a test prove that a
// dialog was or was not asked for.
int NoDialog(FltFileRequest *, HWND, FltDialogRecord *dialog) {
    ++g_dialogs;
    EXPECT_EQ(dialog->value, 0x1E000u);
    EXPECT_EQ(dialog->options, 0x40000u);
    return 0;
}
// The manager's own stop: with this table installed FltTerminate() would come back here.
void ForwardTerminate() {
    const FltManagerProcs *installed = FltSetManager(nullptr);
    FltTerminate();
    // Goes back in so that the caller finds the table it had installed and later calls keep using
    // the forwards.
    FltSetManager(installed);
}
// The entries are matched by position, so their order has to follow the fields of FltManagerProcs.
const FltManagerProcs kManager = {ForwardInitialize, ForwardOpen, ForwardImport, ForwardClose, NoDialog,
                                  ForwardTerminate};

// Gives each test an installation of its own and a running session. The manager table goes in
// before the session starts, so the start already passes through the forwards.
class VecPatImports : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(resources_.loaded());
        setup_ = std::make_unique<fltlibs::Installation>("vecpat_import", fltlibs::ShippedListings(), "Tessivane");
        ASSERT_TRUE(setup_->ok());
        previous_ = FltSetManager(&kManager);
        VecPatSessionReset();
        ASSERT_NE(VecPatSessionStart(nullptr), 0);
        // Cleared last, so that the count belongs to the test body alone.
        g_dialogs = 0;
        sample_ = Fixtures() + "samples\\BRICKS.VPT";
    }
    void TearDown() override {
        // The session ends while kManager is still installed, so it closes through the same table
        // that started it.
        VecPatSessionEnd();
        FltSetManager(previous_);
    }
    testfiles::ResourceLibrary resources_;
    testsupport::MessageBoxRecorder boxes_;
    std::unique_ptr<fltlibs::Installation> setup_;
    // The sample imported as a drawing with ask = 2 and a path: no dialog is shown.
    void ImportSample(FillRecord *fill) {
        // An ASSERT in a helper returns from the helper only, so callers wrap this in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        std::memset(fill, 0, sizeof *fill);
        fill->type = FILL_VECTOR;
        ASSERT_EQ(InitVectorFill(&fill->tiled), 1);
        ASSERT_EQ(VecPatImport(VECPAT_IMPORT_DRAWING, fill, sample_.c_str(), 2, nullptr, nullptr), 1);
        EXPECT_EQ(g_dialogs, 0);
    }
    const FltManagerProcs *previous_ = nullptr;
    std::string sample_;
};

TEST_F(VecPatImports, AGivenPathImportsWithoutTheDialog) {
    FillRecord fill;
    ASSERT_NO_FATAL_FAILURE(ImportSample(&fill));
    ASSERT_NE(fill.tiled.picture, 0u);
    const auto *data = static_cast<const FillTileData *>(MemLock(fill.tiled.tileData, 0));
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data->name, sample_.c_str());
    EXPECT_EQ(data->imageEntry, 0u);
    // The drawing's bounds: the mortar square of one inch.
    EXPECT_EQ(fill.tiled.pictureRect[0], 0);
    // The order is left, top, right, bottom with y growing upwards, so the top is larger than the
    // bottom.
    EXPECT_EQ(fill.tiled.pictureRect[1], 254000);
    EXPECT_EQ(fill.tiled.pictureRect[2], 254000);
    EXPECT_EQ(fill.tiled.pictureRect[3], 0);
    // The entry holds a binary metafile.
    HMMIO file = BlkOpen(fill.tiled.picture, 0);
    ASSERT_NE(file, nullptr);
    char head[12] = {};
    // Twelve bytes cover the RIFF mark, the four byte size, which is not checked, and the form
    // type at offset 8.
    EXPECT_EQ(mmioRead(file, head, 12), 12);
    BlkClose(file);
    EXPECT_EQ(std::memcmp(head, "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(head + 8, "NMX1", 4), 0);

    // Without a path the dialog is asked (and cancelled): nothing changes.
    const uint32_t picture = fill.tiled.picture;
    // The third argument from the end decides about the dialog. With 2 it is shown only when the
    // path is empty, with 1 it is shown even for a given path, and with 0 the path is used
    // directly, as for the damaged files below.
    EXPECT_EQ(VecPatImport(VECPAT_IMPORT_DRAWING, &fill, "", 2, nullptr, nullptr), 0);
    EXPECT_EQ(g_dialogs, 1);
    EXPECT_EQ(VecPatImport(VECPAT_IMPORT_DRAWING, &fill, sample_.c_str(), 1, nullptr, nullptr), 0);
    EXPECT_EQ(g_dialogs, 2);
    EXPECT_EQ(fill.tiled.picture, picture);
    // Damaged files leave the fill as it was.
    for (const char *damaged : {"form_zero.vpt", "list_past_form.vpt"}) {
        SCOPED_TRACE(damaged);
        EXPECT_EQ(VecPatImport(VECPAT_IMPORT_DRAWING, &fill, (Fixtures() + damaged).c_str(), 0, nullptr, nullptr), 0);
        EXPECT_EQ(fill.tiled.picture, picture);
    }
    FreeVectorFillPart(&fill.tiled);
    EXPECT_TRUE(boxes_.boxes().empty());
}

// Records the colour of every filled path beside what the shared recorder keeps.
struct FillColourRecorder : udxrec::Recorder {
    // One entry for each PolyCurve call, in call order, so fills[i] belongs to the i-th recorded
    // path.
    std::vector<ClrColor> fills;
    int PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes, const WorldRect *b,
                  WorldRect *drawn) override {
        // A call without a uniform fill still adds an entry, a default colour, which keeps the two
        // lists in step.
        fills.push_back(style && style->fill && style->fill->type == FILL_UNIFORM ? style->fill->uniform.color
                                                                                  : ClrColor{});
        return Recorder::PolyCurve(style, count, points, nodes, b, drawn);
    }
};

// The sample's drawing, imported through the filter with ask = 2 and a path, is what
// the fill's tile procedure plays: the mortar square over the whole tile rectangle,
// then the five bricks (vpt_writer.py's bricks()), in their colours, as closed figures.
TEST_F(VecPatImports, TheTileCallbackPlaysTheImportedDrawing) {
    FillRecord fill;
    ASSERT_NO_FATAL_FAILURE(ImportSample(&fill));
    auto *tile = static_cast<FillTileData *>(MemLock(fill.tiled.tileData, 0));
    ASSERT_NE(tile, nullptr);
    // The tile refers back to the local fill, which therefore has to outlive the callback below.
    tile->source = &fill;
    const int32_t destination[4] = {100000, 500000, 500000, 100000};  // 4 units for each of the drawing's 2540
    std::memcpy(tile->destination, destination, sizeof destination);
    MemUnlock(fill.tiled.tileData);

    auto *recorder = new FillColourRecorder;
    UdxFront front(recorder);
    EXPECT_EQ(VectorTileCallback(&front, fill.tiled.tileData, 0), 1);
    const std::vector<udxrec::Call> paths = recorder->Of("PolyCurve");
    ASSERT_EQ(paths.size(), 6u);
    ASSERT_EQ(recorder->fills.size(), 6u);
    auto bounds = [](const udxrec::Call &c) {
        // The limits start inside out, so the first point replaces all four.
        RECT r = {LONG_MAX, LONG_MIN, LONG_MIN, LONG_MAX};  // left, top (largest y), right, bottom
        for (const POINT &p : c.points) {
            r.left = std::min(r.left, p.x), r.right = std::max(r.right, p.x);
            r.bottom = std::min(r.bottom, p.y), r.top = std::max(r.top, p.y);
        }
        return r;
    };
    auto rgb = [](const ClrColor &c) { return RGB(c.comp[CLR_RED], c.comp[CLR_GREEN], c.comp[CLR_BLUE]); };
    const RECT mortar = bounds(paths[0]);
    EXPECT_NEAR(mortar.left, 100000, 8);
    EXPECT_NEAR(mortar.top, 500000, 8);
    EXPECT_NEAR(mortar.right, 500000, 8);
    EXPECT_NEAR(mortar.bottom, 100000, 8);
    EXPECT_EQ(paths[0].fillType, FILL_UNIFORM);
    EXPECT_EQ(rgb(recorder->fills[0]), RGB(230, 230, 220));
    // The first brick: x 6000 to 121000, y 248000 down to 133000 in the drawing's units.
    auto scaled = [](int64_t v) { return static_cast<LONG>(100000 + v * 400000 / 254000); };
    const RECT brick = bounds(paths[1]);
    EXPECT_NEAR(brick.left, scaled(6000), 8);
    EXPECT_NEAR(brick.right, scaled(121000), 8);
    EXPECT_NEAR(brick.top, scaled(248000), 8);
    EXPECT_NEAR(brick.bottom, scaled(133000), 8);
    // Closed figures as the drawing interface has them: the closed bit on both ends (the
    // file sets it on the last node only), which the renderers need to fill them.
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(paths[i].nodes.size(), 5u);
        // The mask keeps the closed bit, 0x08, and the two top bits that give the node's type:
        // 0x00 for a move, 0x40 for a line. Other bits may differ without failing the test.
        EXPECT_EQ(paths[i].nodes.front() & 0xC8, 0x08) << "a move that starts a closed figure";
        EXPECT_EQ(paths[i].nodes.back() & 0xC8, 0x48) << "a line that ends it";
    }
    for (size_t i = 1; i < paths.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rgb(recorder->fills[i]), RGB(178, 34, 34));
        const RECT r = bounds(paths[i]);
        // With y growing upwards, lying inside means a bottom no lower and a top no higher than
        // the mortar's.
        EXPECT_TRUE(r.left >= mortar.left && r.right <= mortar.right && r.bottom >= mortar.bottom &&
                    r.top <= mortar.top);
    }
    // A bitmap here would mean that the preview was played instead of the drawing.
    EXPECT_TRUE(recorder->Of("DrawBitmap").empty());
    // The front lives until the end of the test, so the recorder is detached before it is deleted.
    front.RemoveNext();
    delete recorder;
    FreeVectorFillPart(&fill.tiled);
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(VecPatImports, ThePreviewComesThroughTheFilter) {
    UdxImage *image = nullptr;
    ASSERT_EQ(VecPatLoadPreview(sample_.c_str(), &image), 1);
    ASSERT_NE(image, nullptr);
    const BmpImage *b = UdxGetImageBitmap(image);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 24);
    EXPECT_EQ(b->height, 24);
    UdxReleaseImage(image);
    // A failed load must replace this bogus pointer with null.
    image = reinterpret_cast<UdxImage *>(0x1);
    EXPECT_EQ(VecPatLoadPreview((Fixtures() + "disp_value_7.vpt").c_str(), &image), 0);
    EXPECT_EQ(image, nullptr);
    // Picture mode of the import takes the same road.
    ASSERT_EQ(VecPatImport(VECPAT_IMPORT_PICTURE, nullptr, sample_.c_str(), 2, nullptr, &image), 1);
    ASSERT_NE(image, nullptr);
    UdxReleaseImage(image);
    EXPECT_EQ(g_dialogs, 0);
}

TEST(VecPatDirectory, StoredInCapitalsWithABackslash) {
    testfiles::ResourceLibrary resources;
    ASSERT_TRUE(resources.loaded());
    fltlibs::Installation setup("vecpat_dir", {}, "Tessivane");
    ASSERT_TRUE(setup.ok());
    char dir[MAX_PATH] = "";
    ASSERT_GT(VecPatGetDir(dir, sizeof dir), 0);
    // Before any setting is stored, a default folder is answered.
    EXPECT_NE(std::string(dir).find("\\PATTERNS\\"), std::string::npos) << dir;
    const std::string mine = setup.config() + "\\my pats";
    VecPatSetDir(mine.c_str());
    ASSERT_GT(VecPatGetDir(dir, sizeof dir), 0);
    // The stored name had neither capitals nor a closing backslash; both are added on the way. The
    // comparison is case-sensitive, so it does prove the capitals.
    EXPECT_EQ(lstrcmpA(dir, testfiles::AsciiUpper(mine + "\\").c_str()), 0) << dir;
    char small[8];
    // A path that does not fit gives 0 rather than a shortened name.
    EXPECT_EQ(VecPatGetDir(small, sizeof small), 0);
}

}  // namespace
