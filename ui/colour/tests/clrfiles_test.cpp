// Palette file commands through scripted file dialogs, the confirmation and error boxes,
// and the paint pictures: loading with the fitting rule (checked by paint_ref.py) and
// saving with the setting.
#include "ui/colour/tests/colouruitest.h"

#include <cstring>
#include <deque>
#include <string>

#include "ui/colour/clrfiles.h"
#include "base/base.h"
#include "graphics/colour/colour.h"
#include "resources/resource.h"

namespace {

using colouruitest::Parent;

// Answers file dialogs from a script and records what each one asked.
struct Dialogs {
    // One scripted reply. With ok false the dialog counts as cancelled and the other two fields
    // are not used. The filter counts from 1: the tests below get format 0 from filter 1 and
    // format 2 from filter 3.
    struct Answer {
        bool ok;
        std::string path;
        int filter;
    };
    // Static because the hook is a plain function with no object to work on. Instances therefore
    // share these lists, and the constructor has to empty them.
    static inline std::deque<Answer> script;
    static inline std::vector<ClrFileDialogRequest> asked;
    // The strings are copied while the hook runs, so a test can read them later without relying on
    // the text in the request still being there.
    static inline std::vector<std::string> titles, directories, names, filters;
    static int Hook(const ClrFileDialogRequest *r, char *path, int *filter) {
        asked.push_back(*r);
        titles.push_back(r->title);
        directories.push_back(r->directory);
        names.push_back(r->fileName);
        std::string f;
        // The filter is a run of terminated strings closed by an empty one. Each step passes one
        // string and its terminator, so "A\0*.a\0\0" is recorded as "A|*.a|".
        for (const char *p = r->filter; *p != '\0'; p += std::strlen(p) + 1) f += std::string(p) + "|";
        filters.push_back(f);
        // A dialog the script did not foresee is answered as cancelled, but it has already been
        // recorded and still shows up in the count of asked.
        if (script.empty()) return 0;
        // Taken by value, since pop_front destroys the element that a reference would name.
        const Answer a = script.front();
        script.pop_front();
        if (!a.ok) return 0;
        // Path and filter are written only for an accepted answer. The scripted path must fit the
        // caller's buffer with its terminator, as nothing here knows that size.
        std::strcpy(path, a.path.c_str());
        *filter = a.filter;
        return 1;
    }
    Dialogs() {
        // Setting a hook returns the one before it, which the destructor puts back so that the
        // script does not reach beyond this object's life.
        previous = ClrSetFileDialogHook(Hook);
        script.clear();
        asked.clear();
        titles.clear();
        directories.clear();
        names.clear();
        filters.clear();
    }
    ~Dialogs() { ClrSetFileDialogHook(previous); }
    ClrFileDialogHook previous;
};

class ClrFilesTest : public colouruitest::Fixture {
protected:
    std::string Dir() { return testfiles::CurrentDir(); }
    std::string Str(UINT id) { return LoadStr(id); }
    // Numbering starts again at 0 on each call, so a second call repeats n0 and its colour. The
    // blue value 3 * i stays within a byte up to i = 85.
    void AddColours(int n) {
        for (int i = 0; i < n; ++i) {
            const ClrColor c = colouruitest::Rgb(i, 2 * i, 3 * i);
            PalAppendColor(context, &c, ("n" + std::to_string(i)).c_str());
        }
    }
    // The test framework builds a new fixture for each test, so the hook is in place with empty
    // lists before a body runs and is taken out afterwards.
    Dialogs dialogs;
};

TEST_F(ClrFilesTest, SavingATextPaletteAsksForABinaryName) {
    AddColours(3);
    const std::string text = Dir() + "\\colours.pal";
    std::strcpy(context->userSlot.fileName, text.c_str());
    // One answer for each of the two saves below: the first has an extension that is refused, the
    // second the binary one.
    Dialogs::script = {{true, Dir() + "\\other.txt", 1}, {true, Dir() + "\\saved.cpl", 1}};
    EXPECT_EQ(PalFileSave(context, nullptr, 0), 0);
    // A refused name ends the save instead of asking again, which leaves the second answer in the
    // script for the next call.
    ASSERT_EQ(Dialogs::asked.size(), 1u);
    EXPECT_EQ(Dialogs::titles[0], Str(IDS_CLR_TITLE_SAVE_PALETTE));
    EXPECT_EQ(Dialogs::names[0], "colours.pal");
    EXPECT_EQ(Dialogs::asked[0].open, 0);
    // The slot keeps its text name after the refusal, so the next save has to ask again.
    EXPECT_STREQ(context->userSlot.fileName, text.c_str());
    ASSERT_EQ(config.boxes.boxes().size(), 1u);
    EXPECT_NE(config.boxes.boxes()[0].text.find("other.txt"), std::string::npos);
    // The whole masked value is compared because the icon styles share bits: the exclamation icon
    // is 0x30 and the question icon 0x20, so a test for non-zero would accept both.
    EXPECT_EQ(config.boxes.boxes()[0].style & MB_ICONEXCLAMATION, static_cast<UINT>(MB_ICONEXCLAMATION));
    // A name with the binary extension is taken and the palette written.
    EXPECT_EQ(PalFileSave(context, nullptr, 0), 1);
    EXPECT_EQ(std::string(context->userSlot.fileName), Dir() + "\\saved.cpl");
    EXPECT_EQ(context->userSlot.modified, 0);
    EXPECT_TRUE(PalIsBinaryFile((Dir() + "\\saved.cpl").c_str()));
    // Binary name and no save-as: written without a dialog.
    Dialogs::asked.clear();
    AddColours(1);
    EXPECT_EQ(PalFileSave(context, nullptr, 0), 1);
    EXPECT_TRUE(Dialogs::asked.empty());
    // A name without an extension is refused with the palette message.
    std::strcpy(context->userSlot.fileName, "noextension");
    EXPECT_EQ(PalFileSave(context, nullptr, 0), 0);
    // The boxes are a running total: one for other.txt and one for this refusal.
    EXPECT_EQ(config.boxes.boxes().size(), 2u);
}

TEST_F(ClrFilesTest, OpeningChecksTheChosenFormat) {
    AddColours(4);
    const std::string saved = Dir() + "\\four.cpl";
    std::strcpy(context->userSlot.fileName, saved.c_str());
    ASSERT_EQ(PalFileSave(context, nullptr, 0), 1);
    // Without this reset the count of 4 checked after opening could simply be the colours added
    // above.
    PalResetUserPalette(context, nullptr);
    // The junk file has the right extension, so only its contents can get it refused.
    testfiles::WriteText(Dir() + "\\junk.cpl", "not a palette at all");
    Dialogs::script = {{true, Dir() + "\\junk.cpl", 1}, {true, saved, 1}};
    int format = -1;
    EXPECT_EQ(PalFileOpenOrNew(context, nullptr, &format, 0, 0), 0);
    ASSERT_EQ(config.boxes.boxes().size(), 1u);
    char expected[512];
    // The message resource is itself a format string that takes the path, so the expected text is
    // built from it the same way.
    std::snprintf(expected, sizeof expected, Str(IDS_CLR_ERR_NOT_PALETTE).c_str(), (Dir() + "\\junk.cpl").c_str());
    EXPECT_EQ(config.boxes.boxes()[0].text, expected);
    EXPECT_EQ(Dialogs::asked[0].open, 1);
    EXPECT_TRUE(Dialogs::asked[0].flags & OFN_FILEMUSTEXIST);
    EXPECT_EQ(Dialogs::titles[0], Str(IDS_CLR_TITLE_OPEN_PALETTE));
    EXPECT_EQ(Dialogs::filters[0], "Colour palettes (*.cpl)|*.cpl|Ink colour lists (*.ipl)|*.ipl|Named colour lists (*.pal)|*.pal|");
    EXPECT_EQ(PalFileOpenOrNew(context, nullptr, &format, 0, 0), 1);
    // The format is the filter index less one: 1 gives 0 here, and below 2 gives 1 and 3 gives 2.
    EXPECT_EQ(format, 0);
    EXPECT_EQ(PalGetCount(context, PAL_TYPE_USER), 4);
    // The filter index gives the format.
    Dialogs::script = {{true, saved, 2}};
    char out[MAX_PATH + 1];
    ASSERT_EQ(ClrFileDialogKind(CLR_FD_OPEN_PALETTE, "", nullptr, 1, 0, "c:\\fallback\\", out, &format), 1);
    EXPECT_EQ(format, 1);
    EXPECT_EQ(Dialogs::directories.back(), "c:\\fallback\\");
    Dialogs::script = {{true, saved, 3}};
    ASSERT_EQ(ClrFileDialogKind(CLR_FD_OPEN_PALETTE, "", nullptr, 1, 0, "", out, &format), 1);
    EXPECT_EQ(format, 2);
    // A cancelled dialog changes nothing and says nothing.
    const size_t boxes = config.boxes.boxes().size();
    Dialogs::script = {{false, "", 1}};
    EXPECT_EQ(PalFileOpenOrNew(context, nullptr, &format, 0, 0), 0);
    EXPECT_EQ(config.boxes.boxes().size(), boxes);
}

TEST_F(ClrFilesTest, ANewPaletteIsEmptyAndAnnounced) {
    Parent window;
    context->window = window.hwnd;
    AddColours(2);
    context->userSlot.modified = 0;
    // Confirmation asked and refused: nothing happens.
    config.boxes.setAnswer(IDNO);
    EXPECT_EQ(PalFileOpenOrNew(context, nullptr, nullptr, 1, 1), 0);
    ASSERT_EQ(config.boxes.boxes().size(), 1u);
    // The whole style is compared. The second button is the default, so pressing Enter at the
    // question means No.
    EXPECT_EQ(config.boxes.boxes()[0].style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    // The question comes before any file dialog, so refusing it leaves nothing asked.
    EXPECT_TRUE(Dialogs::asked.empty());
    EXPECT_EQ(PalGetCount(context, PAL_TYPE_USER), 2);
    // Without confirmation: named through the new-palette dialog, emptied, announced.
    std::strcpy(context->userSlot.fileName, (Dir() + "\\current.cpl").c_str());
    Dialogs::script = {{true, Dir() + "\\fresh.cpl", 1}};
    std::vector<UINT> seen;
    // The answer No is still set in the recorder, so a question at this point would be refused
    // too. The fourth argument asks for the confirmation and the last selects a new palette.
    EXPECT_EQ(PalFileOpenOrNew(context, nullptr, nullptr, 0, 1), 1);
    ASSERT_EQ(Dialogs::asked.size(), 1u);
    EXPECT_EQ(Dialogs::titles[0], Str(IDS_CLR_TITLE_NEW_PALETTE));
    EXPECT_EQ(Dialogs::names[0], "");
    EXPECT_EQ(PalGetCount(context, PAL_TYPE_USER), 0);
    EXPECT_EQ(std::string(context->userSlot.fileName), Dir() + "\\fresh.cpl");
    EXPECT_EQ(context->userSlot.modified, 0);
    // The window is a local and goes before the fixture's teardown, so the context must not keep
    // its handle.
    context->window = nullptr;
}

TEST_F(ClrFilesTest, PaintPicturesLoadFittedAndSave) {
    const std::string folder = Dir() + "\\pictures";
    // The pointer is fetched once and used after every load and for the final comparison, so the
    // test relies on loading into the same image object.
    BmpImage *picture = ClrUIGetFields(context)->dialogPaintImage;
    ASSERT_NE(picture, nullptr);
    // The three pictures must already be in the folder, as the test does not make them. What was
    // loaded is written beside each one for paint_ref.py.
    for (const char *name : {"wide.bmp", "near.bmp", "tall.bmp"}) {
        CfgSetPaintArea((folder + "\\" + name).c_str(), config.Ini().c_str());
        CfgResetForTest();
        ASSERT_EQ(ClrLoadPaintImage(context, nullptr, 0), 1) << name;
        EXPECT_EQ(ClrBmpWrite(picture, (folder + "\\loaded_" + name).c_str()), 0);
    }
    EXPECT_TRUE(config.boxes.boxes().empty());
    // Asked: the picture dialog; a damaged file is reported with its message.
    testfiles::WriteText(folder + "\\damaged.bmp", "BM and nothing more");
    Dialogs::script = {{true, folder + "\\damaged.bmp", 1}};
    EXPECT_EQ(ClrLoadPaintImage(context, nullptr, 1), 0);
    EXPECT_EQ(Dialogs::titles.back(), Str(IDS_CLR_TITLE_LOAD_IMAGE));
    EXPECT_EQ(Dialogs::names.back(), "");
    ASSERT_EQ(config.boxes.boxes().size(), 1u);
    char expected[512];
    std::snprintf(expected, sizeof expected, Str(IDS_CLR_ERR_NOT_BITMAP).c_str(), (folder + "\\damaged.bmp").c_str());
    EXPECT_EQ(config.boxes.boxes()[0].text, expected);
    // Not asked: a missing file says nothing.
    CfgSetPaintArea((folder + "\\missing.bmp").c_str(), config.Ini().c_str());
    CfgResetForTest();
    EXPECT_EQ(ClrLoadPaintImage(context, nullptr, 0), 0);
    EXPECT_EQ(config.boxes.boxes().size(), 1u);
    // Saving writes the picture and remembers where.
    Dialogs::script = {{true, folder + "\\mine.bmp", 1}};
    ASSERT_EQ(ClrSavePaintImage(context, nullptr, 1), 1);
    EXPECT_EQ(Dialogs::titles.back(), Str(IDS_CLR_TITLE_SAVE_IMAGE));
    BmpImage *back = nullptr;
    ASSERT_EQ(ClrBmpRead((folder + "\\mine.bmp").c_str(), &back), 0);
    // Rows are compared one at a time over 3 bytes a pixel. The stride may differ between the two
    // images, and padding at the end of a row carries no meaning.
    for (int y = 0; y < picture->height; ++y)
        EXPECT_EQ(0, std::memcmp(back->pixels + y * back->stride, picture->pixels + y * picture->stride,
                                 3 * static_cast<size_t>(picture->width)));
    BmpDestroy(back);
    CfgResetForTest();
    char setting[MAX_PATH];
    CfgGetPaintArea(setting, sizeof setting, config.Ini().c_str());
    // Compared without regard to case, as Windows treats file names.
    EXPECT_EQ(lstrcmpiA(setting, (folder + "\\mine.bmp").c_str()), 0) << setting;
    int w = 0, h = 0;
    ClrRollupPaintAreaUnits(&w, &h);
    EXPECT_EQ(w, 74);
    EXPECT_EQ(h, 72);
}

}  // namespace
