// The print filter device in front of a recording device: which operations reach it under
// each choice of the options, and the black fill that text takes on its way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fills/fills.h"
#include "ui/print/printfilterdev.h"
#include "print/job/job.h"
#include "testsupport/testfiles.h"

// Print settings are read from an installation of this program's own.
const testfiles::EmptyInstallation g_installation;

namespace {

/* Notes every operation that reaches it, with the fill of the last text style. */
class Recorder : public UdxDevice {
public:
    std::string calls;
    const FillRecord *textFill = nullptr;

    int BeginTextGroup(const UdxStyle *style, const AffineMatrix *, const WorldRect *) override {
        textFill = style ? style->fill : nullptr;
        return Note("G");
    }
    int EndTextGroup() override { return Note("g"); }
    int SetTextStyle(const UdxStyle *style, int32_t, int32_t, int32_t, int32_t) override {
        textFill = style ? style->fill : nullptr;
        return Note("S");
    }
    int DrawChar(uint32_t, const POINT *) override { return Note("c"); }
    int DrawChars(int, const uint16_t *, const POINT *) override { return Note("C"); }
    int PolyCurve(const UdxStyle *, int, const POINT *, const uint8_t *, const WorldRect *, WorldRect *) override {
        return Note("P");
    }
    int DrawImage(const UdxStyle *, UdxImage *, int, const WorldRect *, const AffineMatrix *, const WorldRect *,
                  int32_t, int32_t) override {
        return Note("I");
    }
    int FillPolygon(const POINT *, int, const ClrColor *) override { return Note("1"); }
    int DrawPolyline(const POINT *, int, const ClrColor *) override { return Note("2"); }
    int FillPath(const POINT *, const uint8_t *, int, const ClrColor *) override { return Note("3"); }
    int StrokePath(const POINT *, const uint8_t *, int, const ClrColor *) override { return Note("4"); }
    int Rectangle(const UdxStyle *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const WorldRect *,
                  WorldRect *) override {
        return Note("R");
    }

private:
    int Note(const char *what) {
        calls += what;
        return 7;  // distinct from the filter's own 0
    }
};

/* One pass of every filtered operation: a text group with a fill, one without, and the
   vector and image operations; the results joined as 0/7. */
std::string Drive(UdxDevice *device) {
    FillRecord red = {};
    red.type = FILL_UNIFORM;
    red.uniform.color.model = CLR_RGB;
    red.uniform.color.comp[2] = 255;
    const UdxStyle filled = {&red, nullptr, nullptr, nullptr, nullptr};
    const UdxStyle empty = {};
    const POINT p = {0, 0};
    const uint16_t codes[1] = {'A'};
    std::string results;
    auto add = [&](int r) { results += r == 0 ? '0' : '7'; };
    for (const UdxStyle *style : {&filled, &empty}) {
        add(device->BeginTextGroup(style, nullptr, nullptr));
        add(device->SetTextStyle(style, 0, 0, 100, 0));
        add(device->DrawChar('A', &p));
        add(device->DrawChars(1, codes, &p));
        add(device->EndTextGroup());
    }
    add(device->PolyCurve(&filled, 1, &p, nullptr, nullptr, nullptr));
    add(device->DrawImage(&filled, nullptr, 0, nullptr, nullptr, nullptr, 0, 0));
    add(device->FillPolygon(&p, 1, nullptr));
    add(device->DrawPolyline(&p, 1, nullptr));
    add(device->FillPath(&p, nullptr, 1, nullptr));
    add(device->StrokePath(&p, nullptr, 1, nullptr));
    add(device->Rectangle(&filled, 0, 0, 1, 1, 0, 0, nullptr, nullptr));
    return results;
}

}  // namespace

TEST(PrintFilterDevice, OperationsLetThroughByTheOptions) {
    const struct {
        uint32_t options;
        const char *calls;
        bool blackFill;
    } cases[] = {
        {0, "GScCgGScCgPI1234R", false},
        {PRINT_OUTPUT_NO_TEXT, "PI1234R", false},
        // Text off wins over text in black: no fill record, every group dropped.
        {PRINT_OUTPUT_NO_TEXT | PRINT_OUTPUT_TEXT_BLACK, "PI1234R", false},
        // In black a group without a fill is left out.
        {PRINT_OUTPUT_TEXT_BLACK, "GScCgPI1234R", true},
        {PRINT_OUTPUT_NO_IMAGES, "GScCgGScCgP1234R", false},
        {PRINT_OUTPUT_NO_VECTORS, "GScCgGScCgIR", false},
        {PRINT_OUTPUT_FILTERED, "R", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        PrintJobRecord *job = PrintJobRecordNew();
        job->outputOptions = c.options;
        Recorder *recorder = new Recorder;
        PrintFilterDevice *filter = new PrintFilterDevice(nullptr, recorder, job);
        const std::string results = Drive(filter);
        EXPECT_EQ(recorder->calls, c.calls);
        // An operation left out answers 0, one let through the recorder's answer.
        EXPECT_EQ(std::count(results.begin(), results.end(), '7'), static_cast<long>(recorder->calls.size()));
        EXPECT_EQ(filter->TextFill() != nullptr, c.blackFill);
        if (c.blackFill) {
            // Text reaches the next device with the filter's black fill, not the red one.
            EXPECT_EQ(recorder->textFill, filter->TextFill());
            EXPECT_EQ(filter->TextFill()->type, FILL_UNIFORM);
            EXPECT_EQ(filter->TextFill()->uniform.color.model, CLR_RGB);
            EXPECT_EQ(filter->TextFill()->uniform.color.comp[0] | filter->TextFill()->uniform.color.comp[1] |
                          filter->TextFill()->uniform.color.comp[2],
                      0);
        } else if (c.options == 0) {
            EXPECT_EQ(recorder->textFill, nullptr);  // the last group had no fill
        }
        delete filter;  // frees the recorder behind it
        PrintJobRecordFree(job);
    }
}
