// The drawing interface's start-up makes display contexts available and its last stop
// takes them away again, leaving makers registered by others alone.
#include <gtest/gtest.h>

#include "../../udx/udxclip.h"
#include "../../udx/udxcomplex.h"
#include "../../udx/udxentry.h"
#include "../../udx/udxfactory.h"
#include "cgi/cgi.h"
#include "dispdriver.h"
#include "gdutest.h"
#include "surface.h"

namespace {

UdxDevice *Other(UdxFront *, void *) { return nullptr; }

TEST(UdxDisplayStart, InitRegistersDisplayDrivers) {
    gdutest::Started started;
    ASSERT_TRUE(started.ok);
    testsupport::DibSurface surface(64, 64, RGB(255, 255, 255));
    CGIContext *cgi = CGIAttachDC(surface.dc());
    UdxDeviceOptions options;
    UdxInitDeviceOptions(&options, cgi, nullptr);

    EXPECT_EQ(UdxCreate(UDX_DEV_DISPLAY, &options), nullptr);  // nothing started yet
    UdxInit();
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
    UdxTerm();
    EXPECT_EQ(UdxCreate(UDX_DEV_DISPLAY, &options), nullptr);

    // A maker registered by someone else stays, before and after.
    UdxRegisterDriver(UDX_DEV_DISPLAY, Other);
    UdxInit();
    EXPECT_EQ(UdxRegisterDriver(UDX_DEV_DISPLAY, Other), Other);
    UdxTerm();
    EXPECT_EQ(UdxRegisterDriver(UDX_DEV_DISPLAY, nullptr), Other);
    CGIDetachDC(cgi);
}

}  // namespace
