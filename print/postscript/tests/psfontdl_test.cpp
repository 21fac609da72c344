// The document font download: names and suffixes, re-encoding, fonts the printer driver
// supplies (through the escape seam), Type 1 files copied as PFB and PFA through the
// program's own outline-font service, and damaged font files. The URW document and its
// text stay in the working folder, where psfontdl_check.py compares Ghostscript's
// rendering of it with that of a hand-written file.
#include <random>

#include "testsupport/heapcheck.h"
#include "print/postscript/psfontdl.h"
#include "print/postscript/tests/psfonttestenv.h"
#include "print/postscript/pstext.h"
#include "print/postscript/pstype1.h"
#include "print/postscript/pswriter.h"

namespace {

::testing::Environment *g_env = ::testing::AddGlobalTestEnvironment(new pstest::Env);

// Clears the whole record first, so a test sets only the name and the flags it cares about. A name
// too long for its field is cut and terminated.
FaceInfo Face(const char *name, uint32_t flags = 0) {
    FaceInfo info;
    std::memset(&info, 0, sizeof info);
    lstrcpynA(info.faceName, name, sizeof info.faceName);
    info.infoFlags = flags;
    return info;
}

TEST(FontNames, SuffixesAndNames) {
    // The last two rows are the edge cases: with both 0x40 and 0x1000 set the result is that of
    // 0x40 alone, and with no bit set the name stays as it is.
    const struct {
        uint32_t style;
        const char *name;
    } cases[] = {{0x1, "Face-Thin"}, {0x40, "Face"}, {0x80, "Face-NormalItalic"}, {0x1000, "Face-Bold"},
                 {0x2000, "Face-BoldItalic"}, {0x20000, "Face-BlackItalic"}, {0x1040, "Face"}, {0, "Face"}};
    for (const auto &c : cases) {
        char name[90] = "Face";
        PsAppendWeightSuffix(name, sizeof name, c.style);
        EXPECT_STREQ(name, c.name) << c.style;
    }
    // Eight bytes hold seven characters and the terminator, so "Face-BoldItalic" is cut to
    // "Face-Bo" and nothing is written past the buffer.
    char small[8] = "Face";
    PsAppendWeightSuffix(small, sizeof small, 0x2000);
    EXPECT_STREQ(small, "Face-Bo");
    char out[90];
    PsBitmapFontName(out, sizeof out, 7, 42333, "Arial-Bold");
    EXPECT_STREQ(out, "B7-42333Arial-Bold");
    // A negative face index keeps its sign, which gives "R-261-" here where index 5 would give
    // "R5-". The driver fonts below have such indices.
    PsReencodedFontName(out, sizeof out, -261, "Times-Roman");
    EXPECT_STREQ(out, "R-261-Times-Roman");
    PsFontEntry entry;
    // Filled with a non-zero byte so that the terminators and the status checked below must come
    // from the call and cannot be left over from cleared memory.
    std::memset(&entry, 0xB0, sizeof entry);
    PsSetFontEntryNames(&entry, "Key", "Name", 0);
    EXPECT_EQ(entry.dscStatus, 3);
    EXPECT_STREQ(entry.faceKey, "Key");
    EXPECT_STREQ(entry.psName, "Name");
    // The arguments are the entry's own fields, swapped. Both names must be copied before either
    // is written, or the first write would destroy the source of the second.
    PsSetFontEntryNames(&entry, entry.psName, entry.faceKey, 2);
    EXPECT_EQ(entry.dscStatus, 2);
    EXPECT_STREQ(entry.faceKey, "Name");
    EXPECT_STREQ(entry.psName, "Key");
}

// Resident fonts: two sizes re-encoded once; stream output without font handling writes
// nothing; symbol and "MSTT" fonts keep their names.
TEST(FontDownload, ResidentFonts) {
    const int tahoma = fmtest::FaceIndex("Tahoma");
    ASSERT_GE(tahoma, 0);
    {
        pstest::Job doc("resident.ps");
        // This bit turns the font handling on. The second block leaves it out, and there the font
        // stays as outlines and nothing is written.
        doc.job->printOptions = 1u << 28;
        // The same bold face at 42333 and 84666 units, about 12 and 24 points. Both entries must
        // share one re-encoded name.
        doc.Add(tahoma, 254000 / 6, 0x1000, "Ab");
        doc.Add(tahoma, 254000 / 3, 0x1000, "cd");
        PsFontList *list = doc.Lock();
        ASSERT_EQ(PsDownloadFonts(doc.job, 1), 1);
        const std::string name = "R" + std::to_string(tahoma) + "-Tahoma-Bold";
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(PsFontKind(&list->entries[i]), PS_FONT_KIND_POSTSCRIPT) << i;
            EXPECT_EQ(list->entries[i].psName, name) << i;
            EXPECT_EQ(list->entries[i].dscStatus, 1) << i;
        }
        const std::string text = doc.Text();
        // Counted as exactly one: the second size reuses the font that the first one defined.
        EXPECT_EQ(pstest::Count(text, "TessivaneReencodeVect /_" + name + " /Tahoma-Bold Z\r\n"), 1u) << text;
        EXPECT_EQ(pstest::Count(text, "]\r\n"), 1u);
        EXPECT_EQ(text.find("[ "), 0u);
        // The text up to the closing bracket holds the encoding vector. Its 15 line ends mean that
        // it is broken into 16 lines.
        EXPECT_EQ(pstest::Count(text.substr(0, text.find("]\r\n")), "\r\n"), 15u);
    }
    {
        pstest::Job doc("nothing.ps");
        doc.Add(tahoma, 254000 / 6, 0x1000, "Ab");
        PsFontList *list = doc.Lock();
        ASSERT_EQ(PsDownloadFonts(doc.job, 1), 1);
        EXPECT_EQ(PsFontKind(&list->entries[0]), PS_FONT_KIND_OUTLINES);
        EXPECT_EQ(doc.Text(), "");
    }
    pstest::Job doc("names.ps");
    doc.Add(tahoma, 254000 / 6, 0x40, "Ab");
    PsFontList *list = doc.Lock();
    const FaceInfo symbol = Face("Wingdings", INFO_SYMBOL), text = Face("Arial");
    // Starts with a text that neither call should leave behind, so the comparisons prove that the
    // name was really written.
    char newName[90] = "unchanged";
    PsReencodeFont(doc.job, 0, &list->entries[0], list, 0, &symbol, "Wingdings", newName);
    EXPECT_STREQ(newName, "Wingdings");
    // The face is an ordinary one without the symbol flag, so here it is the "MSTT" name alone
    // that prevents the re-encoding.
    PsReencodeFont(doc.job, 0, &list->entries[0], list, 0, &text, "MSTT31c1f0", newName);
    EXPECT_STREQ(newName, "MSTT31c1f0");
    EXPECT_EQ(doc.Text(), "");
}

// The printer driver's fonts through a seam over the escapes.
struct FakeDriver {
    // The members are static because the seam takes plain function pointers and has no place for
    // an object. The test sets name and download for each case and reads calls to learn whether
    // the driver was asked.
    static const char *name;
    static int download;  // DOWNLOADFACE's answer
    static int calls;
    static int Escape(HDC, int code, int, const char *in, void *out) {
        ++calls;
        // Claims support for any escape, so the code under test goes on to the two that matter
        // here.
        if (code == QUERYESCSUPPORT) return 1;
        if (code == GETFACENAME) {
            std::strcpy(static_cast<char *>(out), name);
            return 1;
        }
        // Only a request whose first 32 bits are 0 gets the answer set by the test; other requests
        // succeed.
        if (code == DOWNLOADFACE) return *reinterpret_cast<const int32_t *>(in) == 0 ? download : 1;
        return 0;
    }
    static bool HasFace(HDC, const char *, int, int) { return true; }
};
const char *FakeDriver::name = "";
int FakeDriver::download = 1;
int FakeDriver::calls = 0;

TEST(FontDownload, DriverFonts) {
    const PsEscapeSeam seam = {FakeDriver::Escape, FakeDriver::HasFace};
    PsSetEscapeSeam(&seam);
    // Helvetica is re-encoded, which takes one line of output, while the two symbol fonts keep the
    // driver's name and write nothing. Where the download answers 0 the status is 1 instead of 2,
    // the value that the structuring comments list as needed.
    const struct {
        const char *driverName;
        int download;
        const char *line;
        const char *used;
        int status;
    } cases[] = {{"Helvetica", 1, "[] TessivaneReencodeVect /R-5-Helvetica /Helvetica Z\r\n", "R-5-Helvetica", 2},
                 {"symbol", 1, "", "symbol", 2},
                 {"ZapfDingbats", 0, "", "ZapfDingbats", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.driverName);
        FakeDriver::name = c.driverName;
        FakeDriver::download = c.download;
        pstest::Job doc("driver.ps");
        HDC dc = CreateCompatibleDC(nullptr);
        doc.Add(-5, 254000 / 6, 0x40, "Ab");
        doc.Add(-5, 254000 / 3, 0x40, "cd");
        PsFontList *list = doc.Lock();
        ASSERT_EQ(PsUseDriverFont(doc.job, &list->entries[0], list, 0, "Helvetica"), 1);
        // The second size takes the first one's name without asking the driver.
        PsSetFontKind(&list->entries[0], PS_FONT_KIND_POSTSCRIPT);
        // Reset so that the count covers only the second size; the call for the first one did ask
        // the driver.
        FakeDriver::calls = 0;
        ASSERT_EQ(PsUseDriverFont(doc.job, &list->entries[1], list, 1, "Helvetica"), 1);
        EXPECT_EQ(FakeDriver::calls, 0);
        for (int i = 0; i < 2; ++i) {
            EXPECT_STREQ(list->entries[i].psName, c.used);
            EXPECT_EQ(PsFontKind(&list->entries[i]), PS_FONT_KIND_POSTSCRIPT);
        }
        EXPECT_EQ(list->entries[0].dscStatus, c.status);
        // Checked after both sizes, so it also shows that the second one wrote nothing.
        EXPECT_EQ(doc.Text(), c.line);
        DeleteDC(dc);
    }
    // The seam is global, so it is taken out before the real escapes are tried and before later
    // tests run.
    PsSetEscapeSeam(nullptr);
    // Under Wine no printer escape is supported here: the driver supplies nothing.
    HDC dc = CreateCompatibleDC(nullptr);
    char name[90] = "";
    int kind = 0;
    EXPECT_EQ(PsDriverDownloadFace(dc, "Helvetica", 0, 0, name, &kind), 0);
    DeleteDC(dc);
}

// A PFB file of a text segment, a binary segment of 20 bytes and the end.
std::string SmallPfb(uint32_t binaryLength = 20, uint32_t claimed = 20) {
    const std::string text = "%!PS-AdobeFont-1.0: Small 001.000\rcurrentfile eexec\r";
    std::string pfb;
    auto header = [&](uint8_t type, uint32_t length) {
        pfb += char(0x80);
        pfb += char(type);
        // The length is stored with its lowest byte first. The text segment has 52 bytes, so its
        // header is 80 01 34 00 00 00.
        for (int i = 0; i < 4; ++i) pfb += char(length >> (8 * i));
    };
    header(1, static_cast<uint32_t>(text.size()));
    pfb += text;
    header(2, claimed);
    for (uint32_t i = 0; i < binaryLength; ++i) pfb += char(0xA0 + i);
    header(3, 0);
    return pfb;
}

// The handle works directly on the string's buffer without a copy, so the string must outlive it
// and must not be resized before mmioClose.
HMMIO MemoryFile(std::string &bytes) {
    MMIOINFO info;
    std::memset(&info, 0, sizeof info);
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = &bytes[0];
    info.cchBuffer = static_cast<LONG>(bytes.size());
    return mmioOpenA(nullptr, &info, MMIO_READ);
}

TEST(FontDownload, Type1FileCopy) {
    pstest::Job doc("small.ps");
    std::string pfb = SmallPfb();
    HMMIO file = MemoryFile(pfb);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(PsDownloadType1File(doc.job, file, "Small"), 1);
    mmioClose(file, 0);
    // The text segment is copied with its bare CRs and gets a CR LF behind it; the binary one
    // becomes two hex digits a byte, A0 to B3. The segment headers and the end segment do not
    // appear.
    EXPECT_EQ(doc.Text(),
              "%%BeginResource: font Small\r\n%!PS-AdobeFont-1.0: Small 001.000\rcurrentfile eexec\r\r\n"
              "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3\r\n%%EndResource\r\n");
}

// Damaged files: segment lengths past the end, wrong markers, cuts and flipped bytes; the
// copy either succeeds whole or writes nothing at all.
TEST(FontDownload, DamagedFiles) {
    AffineMatrix identity;
    MtxIdentity(&identity);
    // The seed font is written by the program's own generator with two glyphs, so the test needs
    // no font file from outside.
    const FontHandle font = FMCreateFont(nullptr, fmtest::FaceIndex("DejaVu Sans"), 0x40, 1000, &identity, 0, 0);
    ASSERT_NE(font, 0);
    const std::string path = fmtest::WorkFile("seed.pfb");
    HMMIO out = mmioOpenA(const_cast<char *>(path.c_str()), nullptr, MMIO_CREATE | MMIO_READWRITE);
    const uint16_t codes[] = {'A', 'v'};
    ASSERT_EQ(PsWriteGeneratedType1("Seed", font, 2, codes, 0, out), 1);
    mmioClose(out, 0);
    FMReleaseFont(font);
    const std::string good = pstest::ReadFile(path);
    ASSERT_GT(good.size(), 600u);
    // Skips the 6-byte header and takes the length from its low two bytes: 2C 05, for example,
    // means 0x052C or 1324 bytes.
    std::string pfa = good.substr(6, uint8_t(good[2]) | uint8_t(good[3]) << 8);  // a text file: copied as it is

    pstest::Job doc("damaged.ps");
    HMMIO sink = static_cast<HMMIO>(doc.job->output);
    // A fixed seed makes every run use the same damage, so a round number in a failure message can
    // be reproduced.
    std::mt19937 random(1234);
    int copied = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        // Every third round damages the text file, the others the segmented one. As 3 and 7 share
        // no factor, each kind of damage meets both files within 21 rounds.
        std::string bytes = round % 3 == 2 ? pfa : good;
        const int kind = round % 7;
        if (kind == 0) {
            bytes.resize(random() % bytes.size());
        } else if (kind == 1 || kind == 2) {  // a length field
            size_t at = 0;
            // Steps over up to two segments, so that later length fields are hit as well. A first
            // segment of 1324 bytes leads to offset 1330. In the text file these bytes are no real
            // lengths; the bound check keeps the reads inside the string.
            for (int hop = random() % 3; hop > 0 && at + 6 < bytes.size(); --hop)
                at += 6 + (uint8_t(bytes[at + 2]) | uint8_t(bytes[at + 3]) << 8 | uint8_t(bytes[at + 4]) << 16);
            // Replaces one of the four length bytes. If the steps led past the end, the round runs
            // with the file undamaged.
            if (at + 6 <= bytes.size()) bytes[at + 2 + random() % 4] = char(random());
        } else {
            for (int n = 1 + random() % 8; n > 0; --n) bytes[random() % bytes.size()] = char(random());
        }
        // The cut above may leave no bytes at all, and MemoryFile needs at least one to point to.
        if (bytes.empty()) bytes = "%";
        HMMIO file = MemoryFile(bytes);
        ASSERT_NE(file, nullptr);
        // The sink's position is compared before and after the call, which shows what was written
        // without reading the growing file in each round.
        const LONG before = mmioSeek(sink, 0, SEEK_CUR);
        const int result = PsDownloadType1File(doc.job, file, "Seed");
        const LONG after = mmioSeek(sink, 0, SEEK_CUR);
        mmioClose(file, 0);
        EXPECT_HEAPS_SOUND("round " << round);
        // A refused font is not an output failure. Were the latch set, PsWriteBytes would return 0
        // in each later round and the test would stop testing anything.
        ASSERT_FALSE(doc.job->failed) << round;
        if (result) {
            ++copied;
            ASSERT_GT(after, before + 30) << round;
        } else {
            ++refused;
            ASSERT_EQ(after, before) << round;  // nothing of a refused font is written
        }
    }
    // Both outcomes must be frequent, otherwise the rounds would prove only one half of the rule.
    EXPECT_GT(copied, 100);
    EXPECT_GT(refused, 100);
    // The 21st byte counted into the segment is the 0x80 of the end header, so the next header
    // would start with 03 and lack its marker.
    std::string bad = SmallPfb(20, 21);  // one byte more than the file holds
    HMMIO file = MemoryFile(bad);
    const LONG before = mmioSeek(sink, 0, SEEK_CUR);
    EXPECT_EQ(PsDownloadType1File(doc.job, file, "Small"), 0);
    EXPECT_EQ(mmioSeek(sink, 0, SEEK_CUR), before);
    mmioClose(file, 0);
}

// URW faces through the outline-font service, copied as PFB and as PFA, and a line of
// Latin-1 text shown in them; a damaged file leaves the text as outlines.
TEST(FontDownload, UrwThroughTypeManager) {
    const std::string service = std::string(fmtest::BinaryDir()) + "/outlinefonts/ATM32T.dll";
    ASSERT_NE(LoadLibraryA(service.c_str()), nullptr) << service;
    // Wine lists no Type 1 faces: the text is measured in Liberation Sans, whose widths are
    // those of the URW face, and the type manager is asked for "Nimbus Sans".
    const int face = fmtest::FaceIndex("Liberation Sans");
    ASSERT_GE(face, 0);
    const std::string table = fmtest::WorkFile("type1.tab");
    // Names the table of faces and files that is written anew for each case below.
    SetEnvironmentVariableA("NORVA_TYPE1_FACES", table.c_str());
    const struct {
        const char *name;
        const char *file;
        int copied;
    } cases[] = {{"pfb", "NimbusSans-Regular.pfb", 1}, {"pfa", "NimbusSans-Regular.pfa", 1},
                 {"damaged", "damaged.pfb", 0}, {"missing", "no-such-file.pfb", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "damaged") {
            std::string pfb = pstest::ReadFile(fmtest::WorkFile("NimbusSans-Regular.pfb"));
            ASSERT_GT(pfb.size(), 1000u);
            // These are the lowest and the third byte of the length, so whatever the second holds,
            // the segment claims at least 0x7F00FF or 8323327 bytes.
            pfb[2] = char(0xFF);  // the first segment claims more than the file holds
            pfb[4] = char(0x7F);
            pstest::WriteFile(fmtest::WorkFile(c.file), pfb);
        }
        // The regular row leads to the file of this case. The bold row names another file, so
        // picking the wrong style would not give the expected font.
        pstest::WriteFile(table, "Nimbus Sans|0|NimbusSans-Regular|" + fmtest::WorkFile(c.file) + "\r\n" +
                                     "Nimbus Sans|2|NimbusSans-Bold|" + fmtest::WorkFile("none.pfb") + "\r\n");
        pstest::Job doc((std::string("urw-") + c.name + ".ps").c_str());
        doc.job->printOptions = (1u << 28) | (1u << 29);
        // The literal is split after \xDF because the "e" that follows is a hex digit and would be
        // read as part of the escape.
        const char *text = "Gr\xFC\xDF" "e caf\xE9";
        doc.Add(face, 254000 / 4, 0x40, text);
        PsFontList *list = doc.Lock();
        AffineMatrix identity;
        MtxIdentity(&identity);
        FontHandle font = FMCreateFont(nullptr, face, 0x40, 1000, &identity, 0, 0);
        ASSERT_NE(font, 0);
        const FaceInfo info = Face("Nimbus Sans");
        // Set to outlines beforehand, so a success has to change it and a failure has to leave it,
        // which is checked below.
        PsSetFontKind(&list->entries[0], PS_FONT_KIND_OUTLINES);
        EXPECT_EQ(PsDownloadType1Font(doc.job, font, &list->entries[0], list, 0, &info), c.copied);
        FMReleaseFont(font);
        EXPECT_EQ(PsFontKind(&list->entries[0]), c.copied ? PS_FONT_KIND_POSTSCRIPT : PS_FONT_KIND_OUTLINES);
        if (!c.copied) {
            // A font that cannot be copied must leave no trace, not even the opening resource
            // comment, so that the text can still be drawn as outlines.
            EXPECT_EQ(doc.Text(), "");
            continue;
        }
        const std::string reencoded = "R" + std::to_string(face) + "-NimbusSans-Regular";
        EXPECT_STREQ(list->entries[0].psName, reencoded.c_str());
        EXPECT_EQ(list->entries[0].dscStatus, 2);
        // The line of text, selected as the re-encoded copy, at 18 points from (1, 5) inches.
        FillRecord fill;
        std::memset(&fill, 0, sizeof fill);
        fill.type = FILL_UNIFORM;
        fill.uniform.color.model = CLR_CMYK_PERCENT;
        fill.uniform.color.paletteType = 5;
        fill.uniform.color.comp[3] = 100;
        // Made anew at 63500 units, which is 18 points; the font used for the download had size
        // 1000. The same number is expected in the selection line below.
        font = FMCreateFont(nullptr, face, 0x40, 254000 / 4, &identity, 0, 0);
        const WorldRect box = {0, 254000 * 6, 254000 * 6, 0};
        PsBeginTextObject(doc.job, &identity, &fill, nullptr, &box);
        PsInvalidateFont(doc.job);
        const PsFontDescriptor d = {face, 254000 / 4, 0x40};
        int32_t x = 254000;
        for (const char *ch = text; *ch; ++ch) {
            // The cast through uint8_t keeps codes above 127 positive. Where char is signed, FC
            // would otherwise become FFFC.
            const uint16_t code = uint8_t(*ch);
            ASSERT_EQ(PsShowTextRun(doc.job, font, &d, &fill, nullptr, code, POINT{x, 254000 * 5}, 0, nullptr), 1);
            int32_t w = 0;
            FMGetCharWidths(font, &code, 1, &w);
            // Each character is shown by its own call, placed where the one before it ended.
            // Because the positions follow on, the whole line is expected as a single string
            // below.
            x += w;
        }
        PsEndTextObject(doc.job);
        FMReleaseFont(font);
        const std::string out = doc.Text();
        EXPECT_EQ(pstest::Count(out, "%%BeginResource: font NimbusSans-Regular\r\n"), 1u);
        EXPECT_EQ(pstest::Count(out, "TessivaneReencodeVect /_" + reencoded + " /NimbusSans-Regular Z\r\n"), 1u);
        EXPECT_NE(out.find("/_" + reencoded + " 63500.00000 z\r\n"), std::string::npos) << out.substr(out.size() - 400);
        // Characters outside ASCII are written as octal escapes: FC is 374, DF is 337 and E9 is
        // 351.
        EXPECT_NE(out.find("(Gr\\374\\337e caf\\351) @t"), std::string::npos) << out.substr(out.size() - 400);
    }
    // Removed again because the environment belongs to the whole process and would reach tests
    // that run later.
    SetEnvironmentVariableA("NORVA_TYPE1_FACES", nullptr);
}

}  // namespace
