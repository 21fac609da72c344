// Fountain presets: files written by ffpresets_check.py (fixtures\) loaded in every
// version, the preset box's add, replace and delete with their questions, and the file
// written after a change, decoded again by the same script (out\).
#include "fills/ui/ffpresetbox.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/gdi/gdi.h"
#include "testsupport/campaign.h"
#include "testsupport/heapcheck.h"
#include "testsupport/mutate.h"
#include "testsupport/msgboxes.h"
#include "fills/tests/outlinetest.h"
#include "base/base.h"

namespace {

// A file that can't be opened and an empty file both come back as an empty vector, so a caller
// that needs content has to check; the damage test does so before it takes a remainder by the
// size.
std::vector<uint8_t> ReadFile(const std::string &path) {
    std::vector<uint8_t> bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    return bytes;
}

// Mode "wb" truncates, so a shorter file leaves no tail of the one written before it. The ASSERT
// returns from this function alone; the calling test carries on.
void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Reads up to the first zero byte, so the name field must hold a terminator.
std::string Name(const uint8_t *record) { return std::string(reinterpret_cast<const char *>(record)); }

// Gives a view into the record's bytes, not a copy. The vector behind the pointer must outlive the
// reference, which is why the tests first keep the result of Records() in a variable, or use the
// part within one expression.
const FountainFill &Part(const uint8_t *record) {
    return *reinterpret_cast<const FountainFill *>(record + FFP_NAME_SIZE);
}

class FountainPresets : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(install_.ready());
        // An older stop of an ink reads the ink catalogue: without one it is reported in a box.
        testfiles::WriteText(install_.config() + "\\NORVINKS.TXT", "11 200 30 40 \"Eleven\"\r\n");
        file_ = install_.custom() + "\\" + FFP_FILE_NAME;
        // The preset functions are handed just the owner window and the dialog record, and the
        // record is not told of this box, so the box carries the control id FFD_PRESET_BOX as a
        // child of the owner.
        box_ = CreateWindowA("COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | WS_VSCROLL, 10, 10, 200, 200,
                             owner_.hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(FFD_PRESET_BOX)), nullptr,
                             nullptr);
        ASSERT_NE(box_, nullptr);
        // calloc leaves angle, colours and the first stop's position at 0, so the starting part is
        // a square fill with stops at 0 and 100. One FountainFill has room for the 101 stops that
        // a later test writes.
        part_ = static_cast<FountainFill *>(calloc(1, sizeof(FountainFill)));
        part_->kind = FOUNTAIN_SQUARE;
        part_->stopCount = 2;
        part_->stops[1].position = 100;
        record_.part = part_;
    }
    // Runs after a failed ASSERT in a test body as well, so the list and the part are freed on
    // that path too. The box needs no call here: a child window is destroyed with its parent.
    void TearDown() override {
        RecListDestroy(record_.presets);
        free(part_);
    }
    // The FALSE lets the copy overwrite, so a test can install one fixture after another under the
    // same name. The source path is relative to the working directory.
    void Install(const char *fixture) {
        ASSERT_TRUE(CopyFileA((std::string("fixtures\\") + fixture).c_str(), file_.c_str(), FALSE)) << fixture;
    }
    // Copies the records out in list order, each cut to the byte count that was returned, so
    // size() can be compared with FfpRecordSize. A count of 0 or less becomes an empty vector,
    // which keeps the indexes in step with the list.
    std::vector<std::vector<uint8_t>> Records() {
        std::vector<std::vector<uint8_t>> out;
        for (int32_t i = 0; i < RecListGetCount(record_.presets); ++i) {
            std::vector<uint8_t> r(FFP_RECORD_MAX);
            const int32_t n = RecListGetCopy(record_.presets, i, r.data(), FFP_RECORD_MAX);
            r.resize(n > 0 ? n : 0);
            out.push_back(r);
        }
        return out;
    }
    std::vector<std::string> BoxNames() {
        std::vector<std::string> names;
        const int n = static_cast<int>(SendMessageA(box_, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[64] = {};
            SendMessageA(box_, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            names.push_back(text);
        }
        return names;
    }
    // Also replaces the text of the edit field with the chosen entry; -1 clears both selection and
    // text.
    void Select(int index) { SendMessageA(box_, CB_SETCURSEL, index, 0); }
    // Sets the edit field of the drop-down box, as if the user had typed a name.
    void Type(const char *text) { SetWindowTextA(box_, text); }

    outlinetest::Installation install_{"ffpresets"};
    outlinetest::OwnerWindow owner_;
    std::string file_;
    HWND box_ = nullptr;
    FountainFill *part_ = nullptr;
    FountainDialogRecord record_ = {};
};

// FfpLoad returns 0 in both passes and still leaves a usable list of one record. The second pass
// loads over the list of the first and again expects exactly one, so a load replaces the old
// records and does not add to them.
TEST_F(FountainPresets, AbsentOrForeignFileGivesTheBuiltInBlend) {
    for (const char *fixture : {(const char *)nullptr, "other.ffp"}) {
        if (fixture) Install(fixture);
        EXPECT_EQ(FfpLoad(&record_), 0);
        const auto records = Records();
        ASSERT_EQ(records.size(), 1u);
        const FountainFill &p = Part(records[0].data());
        EXPECT_EQ(Name(records[0].data()), "Black to White");
        EXPECT_EQ(records[0].size(), FfpRecordSize(2));
        EXPECT_EQ(p.kind, FOUNTAIN_LINEAR);
        EXPECT_EQ(p.screen.angle, 45000000);
        EXPECT_EQ(p.screen.frequency, 60);
        EXPECT_EQ(p.steps, 0);
        EXPECT_EQ(p.midPointSwitch, 0);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(p.stops[i].color.model, CLR_CMYK_PERCENT);
            EXPECT_EQ(p.stops[i].color.paletteType, 5);
            // Component 3 is black: the first stop has 100 per cent at position 0 and the second
            // has none at position 100, which makes the blend from black to white.
            EXPECT_EQ(p.stops[i].color.comp[3], i == 0 ? 100 : 0);
            EXPECT_EQ(p.stops[i].position, i == 0 ? 0 : 100);
        }
    }
    FfpFillBox(owner_.hwnd, &record_);
    EXPECT_EQ(BoxNames(), std::vector<std::string>{"Black to White"});
}

// First checks the names, their order and the record sizes for each version, then the converted
// values of versions 2 and 1, and last a list too large for one 64 KiB block.
TEST_F(FountainPresets, EveryVersionLoadsAndDamagedRecordsAreLeftOut) {
    struct Case {
        const char *fixture;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"v3.ffp", {"Sunset", "Ocean"}},
        {"v2.ffp", {"Old"}},
        {"v1.ffp", {"Legacy"}},
    };
    for (const Case &c : cases) {
        Install(c.fixture);
        EXPECT_EQ(FfpLoad(&record_), 1) << c.fixture;
        std::vector<std::string> names;
        for (const auto &r : Records()) {
            names.push_back(Name(r.data()));
            // A record is as long as its own stop count requires, with no spare bytes after the
            // last stop.
            EXPECT_EQ(r.size(), FfpRecordSize(Part(r.data()).stopCount)) << c.fixture;
        }
        EXPECT_EQ(names, c.names) << c.fixture;
    }

    // Version 2: angles from tenths of a degree, the mid-point switched on at 50, stops
    // as they were.
    Install("v2.ffp");
    FfpLoad(&record_);
    // at() throws on an empty list, which the test framework reports as a failure. The copy keeps
    // the bytes alive for the reference taken next.
    auto old = Records().at(0);
    const FountainFill &p2 = Part(old.data());
    EXPECT_EQ(p2.kind, FOUNTAIN_RADIAL);
    EXPECT_EQ(p2.angle, 45000000);
    EXPECT_EQ(p2.screen.angle, 30000000);
    EXPECT_EQ(p2.screen.frequency, 53);
    EXPECT_EQ(p2.edgePad, 20);
    EXPECT_EQ(p2.centreX, 10);
    EXPECT_EQ(p2.centreY, -10);
    EXPECT_EQ(p2.midPointSwitch, 1);
    EXPECT_EQ(p2.midPoint, 50);
    // Stops the test before stops[2] is read: a record with fewer stops would end before it.
    ASSERT_EQ(p2.stopCount, 3);
    EXPECT_EQ(p2.stops[2].color.model, CLR_RGB);
    EXPECT_EQ(p2.stops[2].color.comp[0], 20);
    EXPECT_EQ(p2.stops[2].position, 100);

    // Version 1: older colours become CMYK per cent (a tint scales the inks).
    Install("v1.ffp");
    FfpLoad(&record_);
    auto legacy = Records().at(0);
    const FountainFill &p1 = Part(legacy.data());
    EXPECT_EQ(p1.kind, FOUNTAIN_SQUARE);
    EXPECT_EQ(p1.angle, -120000000);
    const uint8_t want[3][4] = {{10, 20, 30, 40}, {50, 25, 0, 0}, {0, 0, 0, 80}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p1.stops[i].color.model, CLR_CMYK_PERCENT) << i;
        EXPECT_EQ(std::memcmp(p1.stops[i].color.comp, want[i], 4), 0) << i;
    }
    EXPECT_EQ(p1.stops[1].position, 40);

    // A list block over 64 KiB loads whole.
    Install("big.ffp");
    EXPECT_EQ(FfpLoad(&record_), 1);
    const auto big = Records();
    ASSERT_EQ(big.size(), 45u);
    // The last record carries its index in both name and angle (44 and 44000000), so records
    // shifted or lost late in the list would show here.
    EXPECT_EQ(Name(big[44].data()), "Big 44");
    EXPECT_EQ(Part(big[44].data()).angle, 44000000);
}

// The catalogue written by SetUp holds ink 11 and nothing else, so one stop can be resolved. The
// others must fall back to number 0 without a message box.
TEST_F(FountainPresets, OlderInkStopsTakeTheirCatalogueNumbers) {
    testsupport::MessageBoxRecorder boxes;
    Install("v1ink.ffp");
    ASSERT_EQ(FfpLoad(&record_), 1);
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    const FountainFill &p = Part(records[0].data());
    ASSERT_EQ(p.stopCount, 3);
    // Index 1 is ink 11, in the catalogue; index 2 names an ink the catalogue lacks.
    const int16_t want[3][2] = {{11, 60}, {0, 100}, {0, 30}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.stops[i].color.model, CLR_SPOT) << i;
        EXPECT_EQ(p.stops[i].color.paletteType, 3) << i;
        int16_t pair[2];
        // A spot colour uses its four component bytes as two 16-bit numbers, the first being the
        // catalogue number. memcpy reads them without relying on alignment.
        std::memcpy(pair, p.stops[i].color.comp, 4);
        EXPECT_EQ(pair[0], want[i][0]) << i;
        EXPECT_EQ(pair[1], want[i][1]) << i;
    }
    // The streamed text is evaluated on failure alone, so front() is not called on an empty list.
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text;
}

// Box index and list index must name the same preset, since Select works on the box and the result
// is compared with the list record.
TEST_F(FountainPresets, ApplyCopiesOnlyWholeRecords) {
    Install("v3.ffp");
    FfpLoad(&record_);
    FfpFillBox(owner_.hwnd, &record_);
    Select(1);
    ASSERT_EQ(FfpApply(owner_.hwnd, &record_), 1);
    const auto ocean = Records().at(1);
    EXPECT_EQ(part_->stopCount, 101);
    EXPECT_EQ(GduGetFountainFillSize(part_), 1664u);
    EXPECT_EQ(std::memcmp(part_, ocean.data() + FFP_NAME_SIZE, 1664), 0);

    // A record whose stop count claims more than it holds is not copied.
    std::vector<uint8_t> bad = ocean;
    // Keeps the bytes of two stops while the count inside still says 101.
    bad.resize(FfpRecordSize(2));
    const FountainFill before = *part_;
    RecListAppend(record_.presets, bad.data(), static_cast<uint32_t>(bad.size()));
    // The list and the box each get a third entry, so index 2 means the damaged record in both.
    SendMessageA(box_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Damaged"));
    Select(2);
    EXPECT_EQ(FfpApply(owner_.hwnd, &record_), 0);
    EXPECT_EQ(std::memcmp(part_, &before, sizeof before), 0);
    Select(-1);
    EXPECT_EQ(FfpApply(owner_.hwnd, &record_), 0);
}

// Follows one session in order: save without change, add, refused and accepted replacement,
// delete, save. Each step builds on the list and the box contents left by the one before.
TEST_F(FountainPresets, AddReplaceDeleteAskAndTheFileFollowsOnlyAChange) {
    testsupport::MessageBoxRecorder boxes(IDCANCEL);
    Install("v2.ffp");
    const auto original = ReadFile(file_);
    FfpLoad(&record_);
    FfpFillBox(owner_.hwnd, &record_);

    // Closing without a change leaves the older file alone.
    EXPECT_EQ(FfpSave(&record_), 0);
    EXPECT_EQ(ReadFile(file_), original);
    // The handle is 0 after a save, even one that wrote nothing, so the list has to be loaded
    // again before further use.
    EXPECT_EQ(record_.presets, 0u);

    FfpLoad(&record_);
    // Empties the box, so the names compared below come from this fill and not from the earlier
    // one.
    SendMessageA(box_, CB_RESETCONTENT, 0, 0);
    FfpFillBox(owner_.hwnd, &record_);
    Type("");
    EXPECT_EQ(FfpAdd(owner_.hwnd, &record_), 0);
    Type("Mine");
    ASSERT_EQ(FfpAdd(owner_.hwnd, &record_), 1);
    EXPECT_EQ(BoxNames(), (std::vector<std::string>{"Old", "Mine"}));
    EXPECT_EQ(Part(Records().at(1).data()).kind, FOUNTAIN_SQUARE);
    EXPECT_TRUE(boxes.boxes().empty());

    // The same name in another case asks; Cancel changes nothing and clears the selection.
    part_->kind = FOUNTAIN_CONICAL;
    Type("MINE");
    // Selecting the entry puts "Mine" into the edit field, so the name is typed once more
    // afterwards. The box then has a selection for Cancel to clear.
    Select(1);
    Type("MINE");
    EXPECT_EQ(FfpAdd(owner_.hwnd, &record_), 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, "Fountain Fill");
    EXPECT_EQ(boxes.boxes()[0].style & MB_OKCANCEL, static_cast<UINT>(MB_OKCANCEL));
    EXPECT_EQ(SendMessageA(box_, CB_GETCURSEL, 0, 0), CB_ERR);
    // The part in the dialog is conical by now; the record still being square shows that Cancel
    // stored nothing.
    EXPECT_EQ(Part(Records().at(1).data()).kind, FOUNTAIN_SQUARE);
    boxes.setAnswer(IDOK);
    Type("mine");
    EXPECT_EQ(FfpAdd(owner_.hwnd, &record_), 1);
    // The count stays at 2 and the new kind appears at index 1: a replacement keeps its place in
    // the list.
    EXPECT_EQ(Records().size(), 2u);
    EXPECT_EQ(Part(Records().at(1).data()).kind, FOUNTAIN_CONICAL);

    // Deleting names the preset in the question.
    Type("old");
    ASSERT_EQ(FfpDelete(owner_.hwnd, &record_), 1);
    // The question quotes the name as typed, "old", though the preset is stored as "Old".
    EXPECT_NE(boxes.boxes().back().text.find("\"old\""), std::string::npos) << boxes.boxes().back().text;
    EXPECT_EQ(BoxNames(), std::vector<std::string>{"Mine"});
    Type("nothing of that name");
    EXPECT_EQ(FfpDelete(owner_.hwnd, &record_), 0);

    // Fills all 101 stops with positions 0 to 100, the largest record these tests save.
    part_->stopCount = 101;
    for (int i = 0; i < 101; ++i) part_->stops[i].position = static_cast<uint16_t>(i);
    part_->stops[0].color.model = CLR_CMYK_PERCENT;
    part_->stops[0].color.comp[0] = 9;
    part_->angle = -5000000;
    Type("Full");
    ASSERT_EQ(FfpAdd(owner_.hwnd, &record_), 1);
    EXPECT_EQ(record_.presetsModified, 1);
    ASSERT_EQ(FfpSave(&record_), 1);

    // What the Python reader must find in the file.
    testfiles::MakeDirs("out");
    CopyFileA(file_.c_str(), "out\\TESSIVAN.FFP", FALSE);
    // The fields are name, stop count, kind, angle and the four components of the first stop. Both
    // presets were stored from a conical part, hence kind 3 twice; Full adds the angle -5000000
    // and the first component 9 set above.
    testfiles::WriteText("out\\expect.txt", "Mine|2|3|0|0,0,0,0\nFull|101|3|-5000000|9,0,0,0\n");

    FfpLoad(&record_);
    EXPECT_EQ(Records().size(), 2u);
}

// Whatever the bytes, a load must leave a list whose records are whole, and must not show a box.
// Fixed seeds make a failing round come out the same on the next run.
TEST_F(FountainPresets, DamagedFilesNeverOverread) {
    testsupport::MessageBoxRecorder boxes;
    std::mt19937 random(1234);
    const int rounds = testsupport::CampaignCases(100, 34000);  // for each of the three fixtures
    uint32_t caseNumber = 0;
    for (const char *fixture : {"v3.ffp", "v2.ffp", "v1.ffp"}) {
        const auto clean = ReadFile(std::string("fixtures\\") + fixture);
        ASSERT_FALSE(clean.empty());
        for (int round = 0; round < rounds; ++round) {
            auto bytes = clean;
            // The case number runs on across the fixtures, so no two rounds share a seed.
            testsupport::CaseRng anywhere(++caseNumber);
            const int hits = 1 + static_cast<int>(random() % 6);
            // The overwrites come before the cut, because the remainder needs a file that is not
            // empty.
            for (int h = 0; h < hits; ++h) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
            // Every fifth round shortens the file to between 0 and size - 1 bytes, so the next
            // step has to test for empty.
            if (round % 5 == 0) bytes.resize(random() % bytes.size());
            if (round % 2 && !bytes.empty()) testsupport::Mutate(bytes, anywhere);  // blocks moved, lengths extreme
            WriteFile(file_, bytes);
            FfpLoad(&record_);
            ASSERT_NE(record_.presets, 0u);
            for (const auto &r : Records()) {
                // The minimum size is checked first, because the next line reads the stop count
                // from inside the record.
                ASSERT_GE(r.size(), FfpRecordSize(2));
                ASSERT_EQ(r.size(), FfpRecordSize(Part(r.data()).stopCount)) << fixture << " round " << round;
                ASSERT_EQ(r[FFP_NAME_SIZE - 1], 0);
            }
            if (!boxes.boxes().empty()) {
                ADD_FAILURE() << fixture << " round " << round << " showed a box: " << boxes.boxes()[0].text;
                // The failure doesn't stop the loop, so the box is cleared to keep it from being
                // reported again in later rounds.
                boxes.clear();
            }
            EXPECT_HEAPS_SOUND(fixture << " round " << round);
        }
    }
}

}  // namespace
