// Plate conversion: what each plate shows of a colour, a fill and an outline, as tables
// of cases for the printing driver's rule and the preview's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "testsupport/colourenv.h"
#include "testsupport/msgboxes.h"
#include "print/job/job.h"
#include "drawing/drivers/printer/prnplate.h"
#include "print/postscript/postscript.h"

namespace {

using colourtest::Make;

// Checks the conversion of colours, fills and outlines to one plate by comparing records, without
// drawing anything. A UdxPlateRule names the plate, says whether it shows its own ink or tints of
// black, and says whether registration colour takes its tint from the colour. The helpers build
// inputs and expected results; most tests fill in a rule by hand, while one derives it from a
// print job. What does not belong on the plate comes out as RGB white.
ClrColor Cmyk(int c, int m, int y, int k) { return Make(CLR_CMYK_PERCENT, c, m, y, k); }

// The ink number goes at offset 0 and the tint in per cent at offset 2, so Spot(7, 30) is 30% of
// ink 7.
ClrColor Spot(int ink, int tint) {
    ClrColor c = Make(CLR_SPOT, 0, 0, 0, 0, 3);
    ClrSetShort(&c, 0, ink);
    ClrSetShort(&c, 2, tint);
    return c;
}

// The third component carries the tint, which counts only on a spot plate with
// registrationFromTint set.
ClrColor Registration(int tintByte = 0) { return Make(CLR_REGISTRATION, 0, 0, tintByte, 0); }

ClrColor White() {
    ClrColor c;
    ClrInitRgbWhite(&c);
    return c;
}

// One conversion: the plate and the two switches make the rule, in goes through it and want is the
// result.
struct Case {
    const char *name;
    ClrColor plate;
    int coloured;
    int fromTint;
    ClrColor in;
    ClrColor want;
};

TEST(PlateConvert, ColoursTable) {
    testsupport::MessageBoxRecorder boxes;
    const ClrColor cyan = Cmyk(100, 0, 0, 0), magenta = Cmyk(0, 100, 0, 0), yellow = Cmyk(0, 0, 100, 0),
                   black = Cmyk(0, 0, 0, 100), ink7 = Spot(7, 100);
    // On the cyan plate, 20 40 60 0 keeps only its 20: as cyan when coloured, as black in grey. A
    // spot plate takes a tint only of its own ink number, so ink 8 leaves nothing on plate 7.
    // Registration prints at 100 unless both a spot plate and fromTint apply, when its tint of 60
    // is used.
    const Case cases[] = {
        {"cyan coloured keeps cyan", cyan, 1, 0, Cmyk(20, 40, 60, 0), Cmyk(20, 0, 0, 0)},
        {"cyan grey prints cyan as black", cyan, 0, 0, Cmyk(20, 40, 60, 0), Cmyk(0, 0, 0, 20)},
        {"magenta grey", magenta, 0, 0, Cmyk(10, 50, 0, 0), Cmyk(0, 0, 0, 50)},
        {"magenta coloured", magenta, 1, 0, Cmyk(10, 50, 0, 0), Cmyk(0, 50, 0, 0)},
        {"black plate keeps black", black, 0, 0, Cmyk(10, 20, 30, 40), Cmyk(0, 0, 0, 40)},
        {"nothing of the plate's ink is white", yellow, 0, 0, Cmyk(20, 40, 0, 10), White()},
        {"spot colour on a process plate", cyan, 0, 0, Spot(7, 50), White()},
        {"registration on a process plate, grey", cyan, 0, 0, Registration(), Cmyk(0, 0, 0, 100)},
        {"registration on a process plate, coloured", yellow, 1, 0, Registration(), Cmyk(0, 0, 100, 0)},
        {"tint of the plate's ink", ink7, 0, 0, Spot(7, 30), Cmyk(0, 0, 0, 30)},
        {"another ink on a spot plate", ink7, 0, 0, Spot(8, 30), White()},
        {"process colour on a spot plate", ink7, 0, 0, Cmyk(50, 50, 50, 50), White()},
        {"registration on a spot plate", ink7, 0, 0, Registration(60), Cmyk(0, 0, 0, 100)},
        {"registration on a grey preview's spot plate", ink7, 0, 1, Registration(60), Cmyk(0, 0, 0, 60)},
        {"registration tint only on spot plates", magenta, 0, 1, Registration(60), Cmyk(0, 0, 0, 100)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UdxPlateRule rule = {};
        rule.plate = c.plate;
        rule.coloured = c.coloured;
        rule.registrationFromTint = c.fromTint;
        const ClrColor got = UdxPlateConvertColour(&rule, &c.in);
        EXPECT_EQ(got.model, c.want.model);
        // Every result carries palette type 5, white included.
        EXPECT_EQ(got.paletteType, 5);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(got.comp[i], c.want.comp[i]) << "component " << i;
    }
}

TEST(PlateConvert, ColouredSpotPlateShowsTheInkAsCmyk) {
    testsupport::MessageBoxRecorder boxes;
    UdxPlateRule rule = {};
    rule.plate = Spot(3, 100);
    rule.coloured = 1;
    const ClrColor tint = Spot(3, 40);
    ClrColor want = {};
    // The converter takes a pointer to a colour it may change, so it gets a copy of the constant
    // tint.
    ClrColor source = tint;
    ClrConvertInContext(nullptr, &want, CLR_TARGET_OUTPUT_CMYK, &source);
    const ClrColor got = UdxPlateConvertColour(&rule, &tint);
    // The expected value comes from the colour conversion, because the CMYK make-up of an ink
    // depends on the installed colours. If it has no ink at all, the plate shows white, which is
    // RGB.
    if (want.comp[0] || want.comp[1] || want.comp[2] || want.comp[3]) {
        EXPECT_EQ(got.model, CLR_CMYK_PERCENT);
        EXPECT_EQ(0, std::memcmp(got.comp, want.comp, 4));
    } else {
        EXPECT_EQ(got.model, CLR_RGB);
    }
}

TEST(PlateConvert, RuleOfThePrintedPlate) {
    testsupport::MessageBoxRecorder boxes;
    PrintJobRecord *job = PrintJobRecordNew();
    ASSERT_NE(job, nullptr);
    job->engineState = static_cast<PsJobState *>(std::calloc(1, sizeof(PsJobState)));
    job->engineState->plateColour = Cmyk(0, 100, 0, 0);
    job->flags |= PRINT_FLAG_SEPARATIONS;
    UdxPlateRule rule = UdxPrinterPlateRule(job);
    EXPECT_EQ(rule.plate.comp[1], 100);
    EXPECT_EQ(rule.coloured, 0);
    job->flags |= PRINT_FLAG_COLOURED_SEPARATIONS;
    // The rule is a snapshot of the job, so it has to be made again after the flags change.
    rule = UdxPrinterPlateRule(job);
    EXPECT_EQ(rule.coloured, 1);
    const ClrColor in = Cmyk(10, 50, 0, 0), got = UdxPlateConvertColour(&rule, &in);
    EXPECT_EQ(got.comp[1], 50);
    EXPECT_EQ(got.comp[0], 0);
    PrintJobRecordFree(job);
}

TEST(PlateConvert, FillsAndOutlines) {
    testsupport::MessageBoxRecorder boxes;
    UdxPlateRule rule = {};
    rule.plate = Spot(5, 100);
    FillRecord in, out;
    // A fountain between two tints of the plate's ink stays on the plate.
    std::memset(&in, 0, sizeof in);
    in.type = FILL_FOUNTAIN;
    in.fountain.stopCount = 2;
    in.fountain.stops[0].color = Spot(5, 20);
    in.fountain.stops[1].color = Spot(5, 80);
    // A nonzero pattern in the output keeps fields that were never written from passing as
    // results.
    std::memset(&out, 0xB0, sizeof out);
    UdxPlateConvertFill(&rule, &out, &in);
    EXPECT_EQ(out.fountain.stops[0].color.comp[3], 20);
    EXPECT_EQ(out.fountain.stops[1].color.comp[3], 80);
    // With a third stop it is a process fountain: the spot stops leave the spot plate.
    in.fountain.stopCount = 3;
    in.fountain.stops[2].color = Spot(5, 50);
    UdxPlateConvertFill(&rule, &out, &in);
    // Stop 2 still has the plate's own ink, so it is the number of stops, not their colours, that
    // turns all three white.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out.fountain.stops[i].color.model, CLR_RGB) << "stop " << i;

    // Two-colour patterns convert both colours; tiled fills are copied unchanged.
    rule.plate = Cmyk(100, 0, 0, 0);
    std::memset(&in, 0, sizeof in);
    in.type = FILL_MONOBITMAP1;
    // Not a real handle; the conversion has to pass the number on unchanged.
    in.twoColor.pattern = 1234;
    in.twoColor.foreground = Cmyk(30, 0, 0, 0);
    in.twoColor.background = Cmyk(0, 30, 0, 0);
    UdxPlateConvertFill(&rule, &out, &in);
    EXPECT_EQ(out.twoColor.pattern, 1234u);
    // The foreground's 30% cyan becomes 30% black, while the background has only magenta and so
    // turns white on the cyan plate.
    EXPECT_EQ(out.twoColor.foreground.comp[3], 30);
    EXPECT_EQ(out.twoColor.background.model, CLR_RGB);
    std::memset(&in, 0, sizeof in);
    in.type = FILL_COLORBITMAP;
    in.tiled.tileData = 77;
    in.tiled.tileWidth = 1000;
    UdxPlateConvertFill(&rule, &out, &in);
    // Only the part that a tiled fill uses is compared; beyond it, out may still hold bytes from
    // the conversions above.
    EXPECT_EQ(0, std::memcmp(&out, &in, FILL_SIZE_TILED));

    OutlineRecord outline, converted;
    std::memset(&outline, 0, sizeof outline);
    outline.flags = 2;
    outline.width = 500;
    outline.color = Cmyk(40, 0, 0, 0);
    UdxPlateConvertOutline(&rule, &converted, &outline);
    EXPECT_EQ(converted.width, 500);
    EXPECT_EQ(converted.color.comp[3], 40);
    // Overwritten again so that the flags checked below must come from this call: a null outline
    // has to give a record that says no outline.
    std::memset(&converted, 0xB0, sizeof converted);
    UdxPlateConvertOutline(&rule, &converted, nullptr);
    EXPECT_EQ(converted.flags, 1);  // none
}

}  // namespace
