// The metafile start registers the two metafile drivers and the embedded-metafile player on
// top of the drivers table, leaves a test's in place and takes back only its own.
#include <gtest/gtest.h>
#include <malloc.h>

#include "drawing/drawing.h"
#include "testsupport/gdutest.h"
#include "metafile/players/metastart.h"
#include "metafile/stream/mfstream.h"

namespace {

UdxDevice *OtherDriver(UdxFront *, void *) { return nullptr; }
int OtherPlayer(MetaStream *, UdxFront *) { return 0; }

TEST(UdxMetafileStart, RegistersDriversAndPlayerUntilTheLastStop) {
    gdutest::Started started;
    ASSERT_TRUE(started.ok);
    ASSERT_EQ(UdxGetMetafilePlayer(), nullptr);
    UdxStartMetafiles();
    UdxStartMetafiles();
    UdxStopMetafiles();
    for (int type : {UDX_DEV_TOKEN_META, UDX_DEV_BINARY_META, UDX_DEV_DISPLAY, UDX_DEV_RASTER}) {
        UdxDriverMaker maker = UdxRegisterDriver(type, nullptr);
        EXPECT_NE(maker, nullptr) << type;
        UdxRegisterDriver(type, maker);
    }
    // The binary-metafile player refuses a stream without a metafile in it.
    UdxMetafilePlayer play = UdxGetMetafilePlayer();
    ASSERT_NE(play, nullptr);
    MetaStream empty;
    ASSERT_TRUE(OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &empty));
    EXPECT_NE(play(&empty, nullptr), 0);
    CloseMetaStream(&empty);
    if (empty.memory) GlobalFree(empty.memory);
    UdxStopMetafiles();
    EXPECT_EQ(UdxGetMetafilePlayer(), nullptr);
    for (int type : {UDX_DEV_TOKEN_META, UDX_DEV_BINARY_META, UDX_DEV_DISPLAY, UDX_DEV_RASTER}) {
        EXPECT_EQ(UdxRegisterDriver(type, nullptr), nullptr) << type;
    }
    UdxStopMetafiles();  // one too many changes nothing
    EXPECT_EQ(UdxUseCount(), 0);
}

TEST(UdxMetafileStart, LeavesOthersDriversAndPlayerAlone) {
    gdutest::Started started;
    ASSERT_TRUE(started.ok);
    UdxRegisterDriver(UDX_DEV_BINARY_META, OtherDriver);
    UdxRegisterMetafilePlayer(OtherPlayer);
    UdxStartMetafiles();
    EXPECT_EQ(UdxRegisterDriver(UDX_DEV_BINARY_META, OtherDriver), OtherDriver);
    EXPECT_EQ(UdxGetMetafilePlayer(), OtherPlayer);
    UdxStopMetafiles();
    EXPECT_EQ(UdxRegisterDriver(UDX_DEV_BINARY_META, nullptr), OtherDriver);
    EXPECT_EQ(UdxRegisterMetafilePlayer(nullptr), OtherPlayer);
    // Put in place after the start: still there after the stop.
    UdxStartMetafiles();
    UdxRegisterMetafilePlayer(OtherPlayer);
    UdxStopMetafiles();
    EXPECT_EQ(UdxRegisterMetafilePlayer(nullptr), OtherPlayer);
}

}  // namespace
