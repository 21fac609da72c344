// The filter manager: the filter list of NORVAFLT.INI (key order, duplicates, lists 1
// and 2, refused library names), session flags, queries, library slots with busy
// libraries, and the host tables as a filter library sees them from inside.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"
#include "drawing/drivers/display/display.h"
#include "graphics/geometry/geometry.h"
#include "metafile/stream/mfstream.h"
#include "metafile/players/nmfplyr/nmfplayer.h"
#include "metafile/players/players.h"
#include "ui/print/printjobrun.h"
#include "base/base.h"
#include "graphics/cgi/cgi.h"
#include "ui/ui.h"
#include "graphics/fonts/fonts.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "filters/colrange.h"
#include "filters/drawimage.h"
#include "filters/filesvc.h"
#include "filters/fltcms.h"
#include "filters/fltguard.h"
#include "filters/flthost.h"
#include "filters/fltmanager.h"
#include "filters/tests/hostprobe.h"
#include "filters/oleimport.h"
#include "testsupport/privreg.h"
#include "testsupport/testfiles.h"
#include "testsupport/udxfake.h"

namespace {

// Writes a filter list and copies of one probe library into a temporary folder, starts the manager
// on them and checks what it lists, loads and hands to a filter. Section records become INI text
// through SectionText and WriteList, and Start initialises the manager with the settings file of
// the test. For calls into the library, Send acquires the filter, calls its entry under the guard
// and releases it again, while a shared HostProbe carries expectations in and observations out.
// The expected tables are plain lists of addresses, held as 32-bit numbers as in the tables
// themselves. Image masks are tested at the end without the manager.
template <typename F>
uint32_t At(F *function) {
    return reinterpret_cast<uint32_t>(reinterpret_cast<void *>(function));
}
typedef int (*RequestCall)(FilterRequest *);

// The host table as filters are promised it, slot by slot.
std::vector<uint32_t> ExpectedHostTable() {
    // The position in this list is the slot number, counted from 0, so an entry put in or taken
    // out shifts all the slots behind it. PrintJobRun, for example, is slot 32 and
    // ProgressSetRangeEnd slot 66. The casts choose one signature, because At cannot deduce its
    // type from an overloaded name.
    return {
        At(static_cast<RequestCall>(FltImportFile)), At(static_cast<RequestCall>(FltExportFile)),
        At(static_cast<RequestCall>(FltOpenFile)), At(static_cast<RequestCall>(FltCloseFile)),
        At(static_cast<RequestCall>(FltFreeImportInfo)), At(UdxCreate), At(UdxDestroy), At(FltHostImportWindowsMetafile),
        At(UdxPlayEmbeddedMetafile), At(FltHostPlayStream), At(OpenMetaStream), At(CloseMetaStream),
        At(UdxGetImageBitmap), At(UdxCreateImageCopy), At(UdxCreateImage), At(UdxReleaseImage),
        At(UdxSetImageMaskFromImage), At(UdxSetImageLink), At(UdxSetImageLinkText), At(UdxBeginPage),
        At(UdxEndPage), At(UdxAddClippingRegion), At(UdxRemoveLastClippingRegion), At(UdxSimpleWideText),
        At(UdxPolyCurve), At(UdxDrawImage), At(UdxRectangle), At(CGIDeleteDC), At(CGISetMapMode),
        At(CGISetWindowOrg), At(CGISetWindowExt), At(CGICreateMetaFile), At(PrintJobRun), At(PrintJobCreate),
        At(PrintJobFree), At(BlkOpen), At(BlkCreateTempFile), At(BlkClose), At(BlkGetFileName), At(BlkRelease),
        At(BlkRead), At(BlkSeek), At(BlkGetSize), At(FileSvcOpen), At(FileSvcClose), At(FileSvcWrite),
        At(FileSvcGetPathName), At(FileSvcMove), At(FileSvcInit), At(FileSvcTerm), At(FileSvcGetTempDirectory),
        At(HelpWmHelp), At(HelpWmContextMenu), At(PathCombine), At(WinCenterOnParent), At(CfgGetProgramsDir),
        At(CfgGetDataDir), At(CfgGetConfigDir), At(MtxInverseTransformPoints), At(MtxInvert), At(MtxConcat),
        At(MtxIdentity), At(MtxGetScale), At(MtxGetRotation), At(MtxRotateAbout), At(MtxScaleAbout),
        At(ProgressSetRangeEnd), At(ProgressSetPos), At(WaitCursorBegin), At(WaitCursorEnd), At(WaitCursorStep),
        At(BmpCloneHeader), At(BmpCreateCompatible), At(BmpCopyRectFromFileImage), At(BmpCopyRectToFileImage),
        At(BmpGetImageRect), At(BmpMakeRect), At(BmpPixelAddress), At(BmpDestroy), At(BmpAttachPixels),
        At(BmpConvert), At(BmpCreate), At(BmpFromDIBShared), At(BmpCreateContext), At(BmpDestroyContext),
        At(DrawImageRect), At(BmpCreateDisplay), At(BmpSetImageOrigin), At(BmpSetSourceOrigin), At(BmpSetScale),
        At(BmpFillRect), At(BmpDrawToDC), At(OleImportFile), At(ClrLabToRgb), At(ClrRgbToLab), At(ClrRgbToCmy),
        At(ClrCmyToRgb), At(ClrConvert), At(FMGetDefaultFace), At(FMMatchFaceNameStyle), At(FMCodeStrLen),
        At(FMMultiByteToCodes), At(CmsConvertImageArea), At(CmsBegin), At(CmsEnd), At(CmsConvertRow),
        At(MapCmsResult), At(FMCreateMatchList), At(FMAddMatchRequest), At(FMResolveMatchList),
        At(FMGetMatchResult), At(FMFreeMatchList), At(MemInit), At(MemTerm), At(MemAlloc), At(MemReAlloc),
        At(MemLock), At(MemUnlock), At(MemFree), At(static_cast<int (*)(MemHandle *, void **, uint32_t)>(MemAllocLock)),
        At(static_cast<int (*)(MemHandle *, void **, uint32_t)>(MemReAllocLock)), At(MemUnlockFree),
        At(NmfPlayerBegin), At(NmfPlayerEnd), At(CfgGetFiltersDir), At(CGICreateEnhMetaFile),
        At(BmpDestroyFileImage), At(BmpWrapFileImage), At(MakeColourRangeMask), At(UdxGetImageFullCopy),
        At(UdxReplaceImageMask), At(UdxMaskIsFull), At(BmpPutPackedRows), At(BmpCreatePalette),
        At(BmpSetPaletteEntry), At(BmpPaletteClassify), At(BmpAttachIndexedPixels), At(RegisterClipFormats),
        At(FMGetFaceInfo),
    };
}

// The draw table: the context in slot 0, forwarders (any nonzero), empty 30 and 53.
std::vector<uint32_t> ExpectedDrawTable(uint32_t context) {
    // Forwarders are known here only as not null, since their addresses are not named in this
    // test. They stand in slots 1 to 6, 13 to 16 and 52; what they do is checked by calling some
    // of them.
    const uint32_t F = kProbeAnyNonzero;
    return {
        context, F, F, F, F, F, F, At(UdxBeginPage), At(UdxEndPage), At(UdxBeginLayer), At(UdxEndLayer),
        At(UdxBeginGroup), At(UdxEndGroup), F, F, F, F, At(UdxPushTint), At(UdxPopTint), At(UdxAddClippingRegion),
        At(UdxRemoveLastClippingRegion), At(UdxClearClipping), At(UdxPushMappingMode), At(UdxPopMappingMode),
        At(UdxToDeviceUnits), At(UdxFromDeviceUnits), At(UdxDeviceOp53), At(UdxSetGlobalTransfo),
        At(UdxAddGlobalTransfo), At(UdxRestoreLastGlobalTransfo), 0, At(UdxDrawImage), At(UdxRectangle),
        At(UdxEllipse), At(UdxPolyCurve), At(UdxSimpleWideText), At(UdxSimpleText), At(UdxBeginTextObject),
        At(UdxEndTextObject), At(UdxBeginTextGroup), At(UdxEndTextGroup), At(UdxSetTextStyle), At(UdxDrawChars),
        At(UdxDrawChar), At(UdxBeginTextStream), At(UdxEndTextStream), At(UdxTextFrame), At(UdxBeginParagraph),
        At(UdxEndParagraph), At(UdxCharInfo), At(UdxCharacters), At(UdxComment), F, 0, At(UdxIsRectVisible),
        At(UdxSetThumbnail),
    };
}

std::string ProbeLibrary() {
    // Without the variable the library is looked for in filters below the current folder.
    const char *bin = std::getenv("NORVA_BINARY_DIR");
    return std::string(bin ? bin : ".") + "\\filters\\hostprobe.dll";
}

// One section of the filter list. The defaults describe a raster importer at entry 0, and the
// default type is exactly 15 characters long, the length that decides between list 1 and list 2.
struct Section {
    std::string name, type = "NORVAFILTER - A";
    int entry = 0;
    std::string formatName, extensions;
    uint32_t formatId = 0, flags = FLT_CAT_IMPORT | FLT_CAT_RASTER;
    std::vector<std::string> options;
    bool dropExtensions = false;
};

// Numbers are written in decimal, so format 0x303 becomes FormatId=771. Options are counted from
// 1, and OptionCount is taken from the vector so that it agrees with the lines that follow.
std::string SectionText(const Section &s) {
    std::string t = "[" + s.name + "]\r\nType=" + s.type + "\r\nEntry=" + std::to_string(s.entry) +
                    "\r\nFormatName=" + s.formatName + "\r\n";
    // Leaves the whole key out, which is a different case from a key with no value.
    if (!s.dropExtensions) t += "Extensions=" + s.extensions + "\r\n";
    t += "FormatId=" + std::to_string(s.formatId) + "\r\nFlags=" + std::to_string(s.flags) +
         "\r\nExtra=0\r\nDescription=d\r\nMaker=m\r\nVersion=1\r\nHelp=h\r\nOptionCount=" +
         std::to_string(s.options.size()) + "\r\n";
    for (size_t i = 0; i < s.options.size(); ++i) t += "Option" + std::to_string(i + 1) + "=" + s.options[i] + "\r\n";
    return t;
}

class Manager : public ::testing::Test {
protected:
    void SetUp() override {
        // The print run's calls, installed as the application does before the manager starts.
        static const FltPrintJobCalls printRun = {PrintJobRun, PrintJobCreate, PrintJobFree};
        FltSetPrintJobCalls(&printRun);
        // The progress window's calls, installed there as well.
        static const FltProgressCalls progress = {ProgressSetRangeEnd, ProgressSetPos};
        // These two are expected in slots 66 and 67 of the host table.
        FltSetProgressCalls(&progress);
        ASSERT_TRUE(machine_.active());
        ASSERT_TRUE(resources_.loaded());
        config_ = root_.path() + "\\Config";
        filters_ = root_.path() + "\\Filters";
        testfiles::MakeDirs(config_);
        testfiles::MakeDirs(filters_ + "\\sub");
        registry_.Set(config_);
        testfiles::WriteText(config_ + "\\norvaapp.ini", "[Config]\r\nFiltersDir=" + filters_ + "\r\n");
        // The reset follows the registry value and the INI file, so that folders asked for from
        // here on are those of this test.
        CfgResetForTest();
        ASSERT_TRUE(CopyFileA(ProbeLibrary().c_str(), (filters_ + "\\probe.dll").c_str(), FALSE)) << ProbeLibrary();
        CopyFileA(ProbeLibrary().c_str(), (filters_ + "\\other.dll").c_str(), FALSE);
        // This copy and outside.dll really exist, so when a list entry naming them is refused, a
        // missing file cannot be the reason.
        CopyFileA(ProbeLibrary().c_str(), (filters_ + "\\sub\\inner.dll").c_str(), FALSE);
        CopyFileA(ProbeLibrary().c_str(), (root_.path() + "\\outside.dll").c_str(), FALSE);
        settings_ = root_.path() + "\\app.ini";
    }
    // The members are destroyed after this, so the manager stops while the temporary folder and
    // the private registry still exist. Some tests have already terminated the manager themselves,
    // so a second call must do no harm.
    void TearDown() override {
        FltTerminate();
        CfgResetForTest();
    }
    // The keys stand under [Test], the same name Start passes as appName. They are written just as
    // given, so a test can leave gaps or malformed values in the numbering.
    void WriteList(const std::vector<std::string> &keys, const std::vector<Section> &sections) {
        std::string text = "[Test]\r\n";
        for (const std::string &k : keys) text += k + "\r\n";
        for (const Section &s : sections) text += SectionText(s);
        testfiles::WriteText(config_ + "\\NORVAFLT.INI", text);
    }
    // Can be called again on a running manager, as the session test does to change the flags. The
    // record goes back through out after the call, because a report start returns its values and
    // lists in it. The settings path is passed as an address, which stays valid because settings_
    // is a member.
    int Start(uint32_t flags, FilterInitRecord *out = nullptr) {
        FilterInitRecord init = {};
        init.size = 64;
        init.flags = flags;
        init.appName = reinterpret_cast<uint32_t>("Test");
        init.settingsFile = reinterpret_cast<uint32_t>(settings_.c_str());
        const int result = FltInitialize(&init);
        if (out) *out = init;
        return result;
    }
    static FilterManager &M() { return FilterManager::Instance(); }
    // False for a format that was never listed and also for one the session flags switched off;
    // FltFindFilter still finds the latter.
    bool Listed(uint32_t formatId) {
        FilterDescription d;
        return FltGetFilterInfo(formatId, &d) != 0;
    }

    // Members are built in this order and destroyed in reverse, so registry_ exists only while the
    // private registry does.
    testsupport::PrivateMachineRegistry machine_;
    testfiles::ConfigDirValue registry_;
    testfiles::ResourceLibrary resources_;
    testfiles::TempDir root_{"fltmanager"};
    std::string config_, filters_, settings_;
};

// The format name carries the number in decimal: 0x301 gives "Probe 769" and 0x50E gives "Probe
// 1294", the names the searches further down use.
Section Filter(const std::string &name, uint32_t id, int entry = 0, const std::string &ext = "*.PRB") {
    Section s;
    s.name = name;
    s.formatId = id;
    s.entry = entry;
    s.formatName = "Probe " + std::to_string(id);
    s.extensions = ext;
    return s;
}

TEST_F(Manager, StartFailsWithoutTheKeyTexts) {
    WriteList({"Filter1=A,probe.dll"}, {Filter("A", 0x301)});
    // The test program has none of the resource library's texts.
    const HINSTANCE resources = UtilGetResourceModule();
    UtilSetResourceModule(GetModuleHandleA(nullptr));
    // An EXPECT and not an ASSERT, so that the test goes on and puts the resource module back. The
    // same list starts below, which shows that the texts were the cause and that a failed start
    // leaves nothing in the way.
    EXPECT_EQ(Start(2), 0);
    EXPECT_FALSE(M().started());
    UtilSetResourceModule(resources);
    EXPECT_EQ(Start(2), 1);
    EXPECT_TRUE(Listed(0x301));
}

TEST_F(Manager, KeysStopAtTheFirstGapAndDuplicatesListOnce) {
    // Shares probe.dll with A but names entry 7, so the two are different filters and not
    // duplicates.
    Section typeB = Filter("B", 0x302, 7);
    typeB.type = "NORVAFILTER - A with more text";
    Section other = Filter("C", 0x303);
    other.type = "OTHER";
    Section incomplete = Filter("E", 0x305);
    incomplete.dropExtensions = true;
    // Keys 1, 2 and 4 with no 3.
    WriteList({"Filter1=A,probe.dll", "Filter2=B,probe.dll", "Filter4=C,other.dll"},
              {Filter("A", 0x301), typeB, other});
    ASSERT_EQ(Start(2), 1);
    EXPECT_TRUE(Listed(0x301));
    EXPECT_TRUE(Listed(0x302));
    // C is well formed and its library exists; it is missing only because the reading ended at the
    // absent Filter3.
    EXPECT_FALSE(Listed(0x303));
    EXPECT_EQ(M().count(1), 2);
    EXPECT_EQ(M().count(2), 0);
    // The same library and entry twice: one filter. A value without a comma, a section
    // missing a key and a missing library are passed over; the reading goes on.
    FltTerminate();
    WriteList({"Filter1=A,probe.dll", "Filter2=A,probe.dll", "Filter3=nocomma", "Filter4=E,probe.dll",
               "Filter5=D,missing.dll", "Filter6=B,probe.dll", "Filter7=C,other.dll"},
              {Filter("A", 0x301), typeB, other, Filter("D", 0x304), incomplete});
    ASSERT_EQ(Start(2), 1);
    EXPECT_EQ(M().count(1), 2);  // A once, B (only 15 characters of the type count)
    EXPECT_EQ(M().count(2), 1);  // C
    EXPECT_FALSE(Listed(0x304));
    EXPECT_FALSE(Listed(0x305));
    // The description of a format only list 2 serves.
    FilterDescription d;
    // Filled with a pattern first, so a field the call leaves alone shows up. The null entry
    // checked below must therefore have been written, not left over.
    std::memset(&d, 0xB0, sizeof d);
    ASSERT_EQ(FltGetFilterInfo(0x303, &d), 1);
    EXPECT_STREQ(d.formatName, "Probe 771");
    EXPECT_EQ(lstrcmpiA(d.path, (filters_ + "\\other.dll").c_str()), 0) << d.path;
    EXPECT_EQ(lstrcmpiA(d.folder, (filters_ + "\\").c_str()), 0) << d.folder;
    EXPECT_EQ(d.enabled, 1u);
    EXPECT_EQ(d.primary, FLT_CAT_RASTER);
    // Being listed does not load the library; the entry stays null until the filter is loaded.
    EXPECT_EQ(d.entry, nullptr);
    // This is the Maker value that SectionText writes.
    EXPECT_STREQ(d.texts[1], "m");
}

TEST_F(Manager, LibraryNamesStayInsideTheFiltersFolder) {
    const std::string drive = root_.path() + "\\outside.dll";  // a full path, existing
    const struct {
        const char *file;
        uint32_t id;
    } refused[] = {
        {"sub\\inner.dll", 0x310}, {"sub/inner.dll", 0x311}, {"..\\outside.dll", 0x312},
        {"..", 0x313},             {"Z:probe.dll", 0x314},   {drive.c_str(), 0x315},
        {"", 0x316},
    };
    std::vector<std::string> keys = {"Filter1=A,probe.dll"};
    std::vector<Section> sections = {Filter("A", 0x301)};
    int n = 2;
    // The keys run on from Filter2 without a gap, since a gap would end the reading and make the
    // later names look refused. The first one becomes Filter2=R784,sub\inner.dll, as 0x310 is 784.
    for (const auto &r : refused) {
        const std::string name = "R" + std::to_string(r.id);
        keys.push_back("Filter" + std::to_string(n++) + "=" + name + "," + r.file);
        sections.push_back(Filter(name, r.id));
    }
    WriteList(keys, sections);
    ASSERT_EQ(Start(2), 1);
    EXPECT_TRUE(Listed(0x301));
    // Each refused section is complete, so the library name is what keeps it out.
    for (const auto &r : refused) EXPECT_FALSE(Listed(r.id)) << r.file;
}

TEST_F(Manager, SessionFlagsQueriesAndReport) {
    Section raster = Filter("A", 0x301, 0, "*.PRB;*.TIF");
    Section drawing = Filter("B", 0x50E, 7, "*.WMF");
    drawing.flags = FLT_CAT_IMPORT | FLT_CAT_EXPORT | FLT_CAT_DRAWING;
    drawing.options = {"3,Placeable"};
    Section plain = Filter("C", 0x801, 0, "*.TXT");
    // No raster or drawing category, so neither session flag can apply to it.
    plain.flags = FLT_CAT_IMPORT;
    plain.type = "OTHER";
    WriteList({"Filter1=A,probe.dll", "Filter2=B,probe.dll", "Filter3=C,other.dll"}, {raster, drawing, plain});
    ASSERT_EQ(Start(FLT_INIT_RASTER), 1);
    EXPECT_TRUE(Listed(0x301));
    EXPECT_FALSE(Listed(0x50E));
    EXPECT_TRUE(Listed(0x801));  // neither kind: keeps its flag
    ASSERT_EQ(Start(FLT_INIT_DRAWING), 1);
    EXPECT_FALSE(Listed(0x301));
    EXPECT_TRUE(Listed(0x50E));
    FilterDescription d;
    ASSERT_EQ(FltGetFilterInfo(0x50E, &d), 1);
    ASSERT_EQ(d.optionCount, 1u);
    // The number before the comma is stored as the first byte and the text follows directly behind
    // it: "3,Placeable" becomes a byte of value 3 and then "Placeable".
    EXPECT_EQ(d.options[0][0], 3);
    EXPECT_STREQ(d.options[0] + 1, "Placeable");
    // The import dialog's list: "All files" first, then the enabled importers.
    EXPECT_EQ(M().importDialog().count, 3u);
    EXPECT_EQ(M().importDialog().formatIds[0], 0u);
    EXPECT_EQ(M().importDialog().formatIds[1], 0x50Eu);

    // Extensions: compared in upper case, at most three characters, found after a dot.
    ASSERT_EQ(Start(FLT_INIT_RASTER | FLT_INIT_DRAWING), 1);
    // "ti" is enough to find *.TIF, while "tiff" is over the limit of three characters and finds
    // nothing. A name with no dot, or with nothing after it, gives 0.
    const struct {
        const char *path;
        uint32_t id;
    } paths[] = {{"c:\\a\\b.wmf", 0x50E}, {"b.Prb", 0x301}, {"b.ti", 0x301}, {"b.tiff", 0},
                 {"b.txt", 0x801},        {"b", 0},         {".", 0},        {"b.", 0}};
    for (const auto &p : paths) EXPECT_EQ(M().FormatFromExtension(p.path), p.id) << p.path;

    // FltFindFilter: categories, the exact name, the extension; the enabled flag is not asked.
    ASSERT_EQ(Start(FLT_INIT_RASTER), 1);
    // Preset to a value no format here has, so the check below proves that the call wrote the
    // number.
    uint32_t id = 0xDEADBEEF;
    // The drawing filter is off in this raster session and is found all the same.
    EXPECT_EQ(FltFindFilter("WMF", "Probe 1294", &id, FLT_CAT_EXPORT), 1);
    EXPECT_EQ(id, 0x50Eu);
    EXPECT_EQ(FltFindFilter("", "Probe 1294", &id, FLT_CAT_DRAWING), 1);
    // Three searches that fail on one condition each: the letter case of the name, an extension
    // the filter does not have, and the export category, which the raster filter lacks.
    EXPECT_EQ(FltFindFilter("WMF", "probe 1294", &id, FLT_CAT_EXPORT), 0);
    EXPECT_EQ(FltFindFilter("TIF", "Probe 1294", &id, FLT_CAT_EXPORT), 0);
    EXPECT_EQ(FltFindFilter("PRB", "Probe 769", &id, FLT_CAT_EXPORT), 0);

    // The library report: distinct folders, then the enabled libraries' paths.
    FilterInitRecord report;
    ASSERT_EQ(Start(FLT_INIT_REPORT, &report), 1);
    EXPECT_EQ(report.reportValue, 96u);
    const char *folders = reinterpret_cast<const char *>(report.folders);
    EXPECT_EQ(lstrcmpiA(folders, (filters_ + "\\").c_str()), 0) << folders;
    // The list is a run of zero-terminated strings closed by an empty one. A second zero right
    // behind the first string means there is one folder, although three filters are listed.
    EXPECT_EQ(folders[std::strlen(folders) + 1], '\0');
    const char *libraries = reinterpret_cast<const char *>(report.libraries);
    int listed = 0;
    for (const char *p = libraries; *p; p += std::strlen(p) + 1) ++listed;
    EXPECT_EQ(listed, 2);  // the raster filter and the plain one
    // Both lists were allocated for the caller of the start, who has to free them.
    GlobalFree(reinterpret_cast<HGLOBAL>(report.folders));
    GlobalFree(reinterpret_cast<HGLOBAL>(report.libraries));
}

// ---- Calls into the probe library ----

struct Recorded {
    // What one callback was last given, and how often it has been called. The count is carried
    // over from call to call, so the test compares it before and after instead of expecting a
    // fixed number.
    uint32_t context = 0, a = 0, b = 0, c = 0, calls = 0;
};
Recorded g_begin, g_end, g_slot1, g_slot16;
// The four callbacks answer 77 to 80, so the value that comes back through the library tells which
// of them was reached.
uint32_t BeginPage(uint32_t context, uint32_t a) {
    g_begin = {context, a, 0, 0, g_begin.calls + 1};
    return 77;
}
uint32_t EndPage(uint32_t context) {
    g_end = {context, 0, 0, 0, g_end.calls + 1};
    return 78;
}
uint32_t Slot1(uint32_t context, uint32_t a) {
    g_slot1 = {context, a, 0, 0, g_slot1.calls + 1};
    return 79;
}
uint32_t Slot16(uint32_t context, uint32_t a, uint32_t b, uint32_t c) {
    g_slot16 = {context, a, b, c, g_slot16.calls + 1};
    return 80;
}

// FltGuardCall passes a single pointer on, so the entry and its two arguments travel together in
// this struct and CallEntry unpacks them.
struct EntryCall {
    FilterEntryProc entry;
    uint32_t code;
    FilterRequest *request;
};
uint32_t CallEntry(void *context) {
    EntryCall *c = static_cast<EntryCall *>(context);
    return c->entry(c->code, c->request);
}

// Sends one code to a filter with the probe attached. Returns 0 and leaves error untouched when
// the format is unknown or cannot be acquired, so a result of 0 alone does not say that the filter
// was called.
uint32_t Send(uint32_t formatId, uint32_t code, HostProbe *probe, uint32_t *error) {
    int list = 0, index = 0;
    FilterManager &m = FilterManager::Instance();
    if (!m.FindFormat(formatId, &list, &index) || !m.AcquireFilter(formatId, index, list)) return 0;
    FilterRequest request = {};
    request.size = sizeof request;
    // The library finds the probe through this field, reads the expectations from it and writes
    // its observations back.
    request.callerHandle = reinterpret_cast<uint32_t>(probe);
    m.PrepareRequest(&request);
    request.drawTable = reinterpret_cast<uint32_t>(m.drawTable());
    // The entry is read after AcquireFilter because it is null until the library has been loaded.
    EntryCall call = {m.filter(list, index)->entry, code, &request};
    uint32_t guardError = 0;
    const uint32_t result = FltGuardCall(CallEntry, &call, &guardError);
    // Reached after a caught fault as well, since the guard returns here; otherwise the use would
    // stay counted and the slot could never be reused.
    m.ReleaseFilter(formatId);
    // A fault caught by the guard takes precedence over the number the filter left in the request.
    if (error) *error = guardError ? guardError : request.errorNumber;
    return result;
}

TEST_F(Manager, TheFilterSeesTheHostTablesFromInside) {
    WriteList({"Filter1=A,probe.dll", "Filter2=B,probe.dll"}, {Filter("A", 0x301), Filter("B", 0x302, 7)});
    ASSERT_EQ(Start(2), 1);
    const uint32_t context = 0x5150;
    M().drawTable()[0] = context;
    static HostProbe probe;
    const std::vector<uint32_t> host = ExpectedHostTable(), draw = ExpectedDrawTable(context);
    // The copies below take the size of the probe's arrays, so the lists must have the full length
    // before memcpy reads them.
    ASSERT_EQ(host.size(), 139u);
    ASSERT_EQ(draw.size(), 56u);
    std::memcpy(probe.expectedHost, host.data(), sizeof probe.expectedHost);
    std::memcpy(probe.expectedDraw, draw.data(), sizeof probe.expectedDraw);
    for (uint32_t id : {0x301u, 0x302u}) {
        SCOPED_TRACE(id);
        // Values that a passing run cannot leave behind: if the library did not fill a field, its
        // check fails. For the mismatch fields, -1 means that no slot differed.
        probe.firstHostMismatch = probe.firstDrawMismatch = 99;
        probe.drawSlot30 = probe.drawSlot53 = 0xDEADBEEF;
        probe.entry = 99;
        ASSERT_EQ(Send(id, 3, &probe, nullptr), 1u);
        EXPECT_EQ(probe.entry, id == 0x302 ? 7u : 0u);
        EXPECT_EQ(probe.firstHostMismatch, -1);
        EXPECT_EQ(probe.firstDrawMismatch, -1);
        EXPECT_EQ(probe.drawSlot30, 0u);
        EXPECT_EQ(probe.drawSlot53, 0u);
        char folder[MAX_PATH];
        CfgGetFiltersDir(folder, sizeof folder);
        EXPECT_STREQ(probe.filtersDir, folder);
    }
    // The probe must be able to fail: a wrong expectation is reported.
    probe.expectedHost[66] ^= 1;
    ASSERT_EQ(Send(0x301, 3, &probe, nullptr), 1u);
    EXPECT_EQ(probe.firstHostMismatch, 66);
    probe.expectedHost[66] ^= 1;

    // In an export session the forwarders reach the export filter's table with its own
    // context value; operations left 0 answer 0.
    FilterExportTable table = {};
    table.context = 0xC0FFEE;
    // The byte offsets count from 192 with four bytes an entry, giving indexes 2, 3 and 9. Index 0
    // belongs to slot 1, so slots 3 and 4 lead to 2 and 3.
    table.forward[(200 - 192) / 4] = reinterpret_cast<uint32_t>(&BeginPage);
    table.forward[(204 - 192) / 4] = reinterpret_cast<uint32_t>(&EndPage);
    table.forward[(228 - 192) / 4] = reinterpret_cast<uint32_t>(&Slot16);
    M().SetExportSession(&table);
    ASSERT_EQ(Send(0x301, 1, &probe, nullptr), 1u);
    EXPECT_EQ(probe.beginPage, 77u);
    EXPECT_EQ(g_begin.context, 0xC0FFEEu);
    EXPECT_EQ(g_begin.a, 0x1234u);
    EXPECT_EQ(probe.endPage, 78u);
    EXPECT_EQ(g_end.context, 0xC0FFEEu);
    // Nothing has been entered for slot 1 yet, so its forwarder answers 0 instead of calling
    // through an empty entry.
    EXPECT_EQ(probe.slot1, 0u);
    EXPECT_EQ(probe.slot16, 80u);
    // Checks three arguments and their order in one number: 1 + 2 * 10 + 3 * 100 = 321. Swapped
    // arguments would give another sum, such as 312.
    EXPECT_EQ(g_slot16.a + g_slot16.b * 10 + g_slot16.c * 100, 321u);
    // Changed after the session was set and seen by the next call, so the manager works on this
    // table and not on a copy of it.
    table.forward[0] = reinterpret_cast<uint32_t>(&Slot1);
    ASSERT_EQ(Send(0x301, 1, &probe, nullptr), 1u);
    EXPECT_EQ(probe.slot1, 79u);
    EXPECT_EQ(g_slot1.context, 0xC0FFEEu);
    EXPECT_EQ(g_slot1.a, 5u);
    // The manager refers to a local variable, so the session has to be ended before the table goes
    // out of scope.
    M().SetExportSession(nullptr);

    // Without a session, slots 3 and 4 begin and end a page on the import's drawing
    // context; the other forwarders answer 0.
    udxtest::DriverType type(UDX_DEV_DISPLAY);
    UdxDeviceOptions options;
    UdxInitDeviceOptions(&options, nullptr, nullptr);
    UdxFront *front = UdxCreate(UDX_DEV_DISPLAY, &options);
    ASSERT_NE(front, nullptr);
    udxtest::RecordingDriver *driver = udxtest::LastDriver();
    ASSERT_NE(driver, nullptr);
    // From here slot 0 must hold a real drawing context, because the page forwarders draw on it
    // when there is no session; the number used so far was just a marker.
    M().drawTable()[0] = reinterpret_cast<uint32_t>(front);
    // The sum before the call; if it is the same afterwards, none of the export callbacks was
    // reached.
    const uint32_t calls = g_begin.calls + g_end.calls + g_slot1.calls + g_slot16.calls;
    probe.slot1 = probe.slot16 = 0xDEADBEEF;
    ASSERT_EQ(Send(0x301, 1, &probe, nullptr), 1u);
    EXPECT_EQ(probe.beginPage, 0u);
    EXPECT_EQ(probe.endPage, 0u);
    EXPECT_EQ(probe.slot1, 0u);
    EXPECT_EQ(probe.slot16, 0u);
    EXPECT_EQ(g_begin.calls + g_end.calls + g_slot1.calls + g_slot16.calls, calls);
    // The recording driver notes page starts (its page end is the default).
    int begins = 0;
    for (const std::string &entry : driver->log) begins += entry == "BeginPage";
    EXPECT_EQ(begins, 1);
    UdxDestroy(front);
    // The context has just been destroyed, so its address must not stay in the table.
    M().drawTable()[0] = 0;
}

TEST_F(Manager, FullSlotsEvictOnlyLibrariesNobodyUses) {
    // 94 formats in 94 libraries: one more than there are slots.
    std::vector<std::string> keys;
    std::vector<Section> sections;
    // Every format gets a file of its own, since copies under different names load as separate
    // modules.
    auto library = [&](int i) { return filters_ + "\\p" + std::to_string(i) + ".dll"; };
    for (int i = 0; i < FLT_LIBRARY_SLOTS + 1; ++i) {
        ASSERT_TRUE(CopyFileA(ProbeLibrary().c_str(), library(i).c_str(), FALSE));
        const std::string name = "F" + std::to_string(i);
        // Keys count from 1 but files and formats from 0: the first is Filter1=F0,p0.dll with
        // format 1000.
        keys.push_back("Filter" + std::to_string(i + 1) + "=" + name + ",p" + std::to_string(i) + ".dll");
        sections.push_back(Filter(name, 1000 + i));
    }
    // And a format whose entry the library does not export.
    keys.push_back("Filter" + std::to_string(FLT_LIBRARY_SLOTS + 2) + "=X,probe.dll");
    sections.push_back(Filter("X", 2000, 12));
    WriteList(keys, sections);
    ASSERT_EQ(Start(2), 1);
    // The format with the missing entry is counted too, as the list is read without looking into
    // the libraries.
    ASSERT_EQ(M().count(1), FLT_LIBRARY_SLOTS + 2);
    // With use set, the filter is acquired and its slot stays busy until ReleaseFilter; otherwise
    // it is just loaded and may be evicted. The error is cleared first so that one from an earlier
    // call is not taken for the result of this one.
    auto load = [&](uint32_t id, bool use) {
        int list = 0, index = 0;
        if (!M().FindFormat(id, &list, &index)) return 0;
        M().SetError(0);
        return use ? M().AcquireFilter(id, index, list) : M().LoadFilter(id, index, list);
    };
    auto description = [&](uint32_t id) {
        int list = 0, index = 0;
        M().FindFormat(id, &list, &index);
        return M().filter(list, index);
    };
    EXPECT_EQ(load(2000, false), 0);
    EXPECT_EQ(M().error(), FLT_ERR_NO_FILTER);

    for (int i = 0; i < FLT_LIBRARY_SLOTS; ++i) ASSERT_EQ(load(1000 + i, true), 1) << i;
    // Every library busy: the further load fails and nothing is unloaded.
    EXPECT_EQ(load(1000 + FLT_LIBRARY_SLOTS, false), 0);
    EXPECT_EQ(M().error(), FLT_ERR_NO_FILTER);
    for (int i = 0; i < FLT_LIBRARY_SLOTS; ++i) {
        // Format 1000 + i sits in slot i, so slots are filled in order and the failed load of
        // format 2000 did not use one up.
        EXPECT_EQ(M().slot(i)->formatId, 1000u + i);
        EXPECT_NE(description(1000 + i)->entry, nullptr);
    }
    // A loaded format succeeds at once.
    EXPECT_EQ(load(1040, false), 1);
    // Slot 5 given back: it is the one reused, its cached entry cleared.
    M().ReleaseFilter(1005);
    EXPECT_EQ(load(1000 + FLT_LIBRARY_SLOTS, false), 1);
    EXPECT_EQ(M().slot(5)->formatId, 1000u + FLT_LIBRARY_SLOTS);
    EXPECT_EQ(description(1005)->entry, nullptr);
    // Windows no longer knows the module, so the library was really unloaded and not just dropped
    // from the table.
    EXPECT_EQ(GetModuleHandleA(library(5).c_str()), nullptr);
    EXPECT_NE(GetModuleHandleA(library(4).c_str()), nullptr);
    EXPECT_NE(description(1000 + FLT_LIBRARY_SLOTS)->entry, nullptr);
    EXPECT_NE(description(1000)->entry, nullptr);
    // With every use given back the first slot goes first.
    for (int i = 0; i < FLT_LIBRARY_SLOTS; ++i) M().ReleaseFilter(1000 + i);
    EXPECT_EQ(load(1005, false), 1);
    EXPECT_EQ(M().slot(0)->formatId, 1005u);
    EXPECT_EQ(description(1000)->entry, nullptr);
    EXPECT_EQ(GetModuleHandleA(library(0).c_str()), nullptr);
    EXPECT_NE(description(1005)->entry, nullptr);
}

TEST_F(Manager, DialogSettingsAndHelpers) {
    testfiles::WriteText(settings_, "[Import]\r\nLastType=0x1f\r\nFolder=C:\\pictures\r\nPreviewSize=9\r\n");
    WriteList({"Filter1=A,probe.dll"}, {Filter("A", 0x301)});
    FilterInitRecord init = {};
    init.size = 64;
    init.flags = 2;
    // Start leaves this at 0, so the record is filled in here to have the dialog settings read.
    init.loadSettings = 1;
    init.appName = reinterpret_cast<uint32_t>("Test");
    init.settingsFile = reinterpret_cast<uint32_t>(settings_.c_str());
    ASSERT_EQ(FltInitialize(&init), 1);
    // The number is written in hexadecimal in the file and read as such: 0x1f is 31.
    EXPECT_EQ(M().importDialog().first, 0x1Fu);
    EXPECT_STREQ(M().importDialog().folder, "C:\\pictures");
    EXPECT_EQ(M().importDialog().further[2], 9u);
    // The settings file does not set this value, so 1 is what the manager supplies itself.
    EXPECT_EQ(M().importDialog().further[3], 1u);
    EXPECT_EQ(M().keptValue(), 100u);
    FltTerminate();
    char text[64];
    GetPrivateProfileStringA("Import", "LastType", "", text, sizeof text, settings_.c_str());
    EXPECT_STREQ(text, "0x1f");
    GetPrivateProfileStringA("Import", "PreviewSize", "", text, sizeof text, settings_.c_str());
    EXPECT_STREQ(text, "9");

    const struct {
        int32_t number;
        const char *text;
    } numbers[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {125000, "125,000"}, {-1234567, "-1,234,567"}};
    for (const auto &n : numbers) {
        FormatThousands(n.number, text);
        EXPECT_STREQ(text, n.text);
    }
    // The folder comes back in a newly allocated block with its final backslash, and the caller
    // frees it. A path without a folder gives null and nothing to free.
    char *folder = PathFolder("C:\\a\\b.bmp");
    ASSERT_NE(folder, nullptr);
    EXPECT_STREQ(folder, "C:\\a\\");
    GlobalFree(folder);
    EXPECT_EQ(PathFolder("b.bmp"), nullptr);
    ShortenPathForDisplay("C:\\one\\two\\three\\four\\file.bmp", text, 26);
    EXPECT_STREQ(text, "C:\\one\\...\\four\\file.bmp");
    // The limit includes the terminating zero. "C:\...\file.bmp" has 15 characters and just fits
    // into 16; with 26 there is room for the 24 characters of the longer form above.
    ShortenPathForDisplay("C:\\one\\two\\three\\four\\file.bmp", text, 16);
    EXPECT_STREQ(text, "C:\\...\\file.bmp");
    // When even the file name does not fit, the path is simply cut: four characters and the zero
    // fill the five bytes.
    ShortenPathForDisplay("C:\\file.bmp", text, 5);
    EXPECT_STREQ(text, "C:\\f");
}

// Host slots 129 and 130, built for filters: the full-size copy with its mask (and the
// mask's header), and a mask replaced from a bitmap of another size.
TEST(ImageHandles, FullCopyAndMaskReplacement) {
    UdxImage *image = UdxCreateImage(BMP_RGB, nullptr, 8, 6, 0, 0);
    ASSERT_NE(image, nullptr);
    // Starts with a pointer that is not null, so the null found after the call must have been
    // written by it. The pointer itself is never followed.
    UdxImageMaskRecord record = {reinterpret_cast<BmpFileImage *>(1)};
    BmpFileImage *full = UdxGetImageFullCopy(image, &record);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(record.mask, nullptr);
    EXPECT_EQ(UdxGetMaskHeader(&record), nullptr);
    EXPECT_EQ(UdxGetMaskHeader(nullptr), nullptr);
    EXPECT_EQ(full->image->width, 8);
    EXPECT_EQ(full->image->height, 6);
    BmpDestroyFileImage(full);

    // Half the image's size in both directions, with all bits set, so that scaling to 8 by 6 must
    // again give a full mask.
    BmpImage *half = BmpCreate(BMP_MONO, 4, 3, 0, 0);
    ASSERT_NE(half, nullptr);
    BmpFillBytes(half, 0xFF);
    EXPECT_EQ(UdxReplaceImageMask(image, half), nullptr);  // there was none
    full = UdxGetImageFullCopy(image, &record);
    ASSERT_NE(full, nullptr);
    ASSERT_NE(record.mask, nullptr);
    EXPECT_EQ(record.mask->image->width, 8);  // scaled to the image
    EXPECT_EQ(UdxMaskIsFull(record.mask->image), 1);
    EXPECT_EQ(UdxGetMaskHeader(&record), record.mask->image);
    // The mask and the picture are separate objects and both belong to the caller, so each is
    // destroyed.
    BmpDestroyFileImage(record.mask);
    BmpDestroyFileImage(full);
    // Passing null takes the mask away and hands the old one to the caller. Its width of 8 shows
    // that it is the scaled mask and not the bitmap passed in, which is why both are destroyed
    // here.
    BmpImage *previous = UdxReplaceImageMask(image, nullptr);
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(previous->width, 8);
    BmpDestroy(previous);
    BmpDestroy(half);
    full = UdxGetImageFullCopy(image, &record);
    EXPECT_EQ(record.mask, nullptr);
    BmpDestroyFileImage(full);
    UdxReleaseImage(image);
}

}  // namespace
