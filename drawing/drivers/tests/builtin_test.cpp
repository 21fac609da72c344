// The drivers table's start makes the built-in contexts available and its last stop
// takes them away again, leaving makers registered by others alone.
#include <gtest/gtest.h>

#include "drawing/drawing.h"
#include "drawing/drivers/builtin.h"
#include "graphics/cgi/cgi.h"
#include "drawing/drivers/display/display.h"
#include "testsupport/gdutest.h"
#include "testsupport/surface.h"
#include "print/job/job.h"

namespace {

UdxDevice *Other(UdxFront *, void *) { return nullptr; }

TEST(UdxDriversStart, StartRegistersDisplayDrivers) {
    gdutest::Started started;
    ASSERT_TRUE(started.ok);
    testsupport::DibSurface surface(64, 64, RGB(255, 255, 255));
    CGIContext *cgi = CGIAttachDC(surface.dc());
    UdxDeviceOptions options;
    UdxInitDeviceOptions(&options, cgi, nullptr);

    EXPECT_EQ(UdxCreate(UDX_DEV_DISPLAY, &options), nullptr);  // nothing started yet
    UdxStartDrivers();
    for (int type : {UDX_DEV_DISPLAY, UDX_DEV_METAFILE_DC}) {
        UdxFront *ctx = UdxCreate(type, &options);
        ASSERT_NE(ctx, nullptr) << type;
        EXPECT_EQ(UdxGetDeviceType(ctx), type);
        EXPECT_NE(dynamic_cast<UdxDisplayDriver *>(ctx->FindLastDevice()), nullptr);
        // No marked pass-through filters: the real ones, where the driver needs them.
        for (UdxDevice *d = ctx->Next(); d; d = d->Next()) EXPECT_EQ(UdxMarkedFilterKind(d), 0) << type;
        if (type == UDX_DEV_METAFILE_DC) {
            EXPECT_NE(dynamic_cast<UdxClipFilter *>(ctx->FindClipFilter()), nullptr);
        }
        UdxDestroy(ctx);
    }
    UdxStopDrivers();
    EXPECT_EQ(UdxCreate(UDX_DEV_DISPLAY, &options), nullptr);

    // A maker registered by someone else stays, before and after.
    UdxRegisterDriver(UDX_DEV_DISPLAY, Other);
    UdxStartDrivers();
    EXPECT_EQ(UdxRegisterDriver(UDX_DEV_DISPLAY, Other), Other);
    UdxStopDrivers();
    EXPECT_EQ(UdxRegisterDriver(UDX_DEV_DISPLAY, nullptr), Other);
    CGIDetachDC(cgi);
}

// Each row of the table: a maker in place before the start stays, one put in place after
// it stays after the stop, and nested starts keep the makers until the last stop.
TEST(UdxDriversStart, RowsLeaveOthersMakersAlone) {
    gdutest::Started started;
    ASSERT_TRUE(started.ok);
    const int types[] = {UDX_DEV_RASTER, UDX_DEV_CALLBACK, UDX_DEV_POSTSCRIPT, UDX_DEV_RESOURCE,
                         UDX_DEV_RESOURCE2, UDX_DEV_SIMPLE_GDI, UDX_DEV_PRINTER, UDX_DEV_SIMPLE_GDI_GREEK,
                         UDX_DEV_PREVIEW, UDX_DEV_DISPLAY_NOCLIP};
    for (int type : types) {
        EXPECT_EQ(UdxRegisterDriver(type, Other), nullptr) << type;
        UdxStartDrivers();
        EXPECT_EQ(UdxRegisterDriver(type, nullptr), Other) << type;  // left alone, now taken away
        UdxStopDrivers();
        EXPECT_EQ(UdxRegisterDriver(type, nullptr), nullptr) << type;

        UdxStartDrivers();
        UdxStartDrivers();
        UdxStopDrivers();
        UdxDriverMaker builtIn = UdxRegisterDriver(type, Other);
        EXPECT_NE(builtIn, nullptr) << type;
        EXPECT_NE(builtIn, Other) << type;
        UdxStopDrivers();
        EXPECT_EQ(UdxRegisterDriver(type, nullptr), Other) << type;  // replaced after the start
        UdxStopDrivers();                                            // one too many
        EXPECT_EQ(UdxRegisterDriver(type, nullptr), nullptr) << type;
    }
    for (int kind : {UDX_FILTER_COMPLEX_OBJECT, UDX_FILTER_COMPLEX_FILL, UDX_FILTER_TINT, UDX_FILTER_TRANSFORM,
                     UDX_FILTER_MAPPING, UDX_FILTER_RECORDING, UDX_FILTER_REPLAY}) {
        UdxStartDrivers();
        UdxFilterMaker builtIn = UdxRegisterFilter(kind, nullptr);
        EXPECT_NE(builtIn, nullptr) << kind;
        UdxRegisterFilter(kind, builtIn);
        UdxStopDrivers();
        EXPECT_EQ(UdxRegisterFilter(kind, nullptr), nullptr) << kind;
    }
}

// The print drivers' mitre-limit angle comes from the options record that the job
// record's printerDeviceState points to (for the GDI printer, the job record is the
// first word of the device data); without one, or once the drivers stop, 45 degrees.
TEST(UdxDriversStart, PrintDriversTakeTheJobsMiterLimit) {
    gdutest::Started started;
    ASSERT_TRUE(started.ok);
    UdxDeviceOptions options;
    UdxInitDeviceOptions(&options, nullptr, nullptr);
    options.miterLimit = 30000000;
    PrintJobRecord job{}, bare{};
    job.printerDeviceState = &options;
    void *printerData[2] = {&job, &options};
    void *barePrinterData[2] = {&bare, &options};
    struct Case {
        int type;
        const void *data;
        int32_t started, stopped;
    } cases[] = {
        {UDX_DEV_POSTSCRIPT, &job, 30000000, 45000000},
        {UDX_DEV_PREVIEW, &job, 30000000, 45000000},
        {UDX_DEV_PRINTER, printerData, 30000000, 45000000},
        {UDX_DEV_POSTSCRIPT, &bare, 45000000, 45000000},
        {UDX_DEV_PRINTER, barePrinterData, 45000000, 45000000},
        {UDX_DEV_CALLBACK, &options, 45000000, 45000000},
        {UDX_DEV_DISPLAY, &options, 30000000, 30000000},
    };
    UdxStartDrivers();
    for (const Case &c : cases) EXPECT_EQ(UdxMiterLimitFor(c.type, c.data), c.started) << c.type;
    UdxStopDrivers();
    for (const Case &c : cases) EXPECT_EQ(UdxMiterLimitFor(c.type, c.data), c.stopped) << c.type;
}

}  // namespace
