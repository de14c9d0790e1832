// The model name and the image-detector read-back the main window's first
// showing asks for.
#include <gtest/gtest.h>

#include "foundation/link/tests/KyrComFixture.h"

namespace {

using KyrComShowing = KyrComTest;

// Asks one question of the instrument per case: the model name, which comes from slot 25 of the
// system server, and the detector, which is read from item 13.2 of the block. The record must hold
// exactly one call, so a second query during the same read would fail the case.
TEST_F(KyrComShowing, ModelNameIsAskedOfTheSystemServer)
{
    sim().setModelName(QStringLiteral("KYR-9000"));
    EXPECT_EQ(com().GetModelName(), QStringLiteral("KYR-9000"));
    EXPECT_EQ(record(), QStringList{QStringLiteral("ISockSystem.25()")});
}

TEST_F(KyrComShowing, AFailedModelNameQueryRaises)
{
    sim().failCall(SockServer::System, 25);
    EXPECT_THROW((void)com().GetModelName(), EOleError);
}

TEST_F(KyrComShowing, DetectorReadBackFollowsTheLowByteOfTheMonitorItem)
{
    const struct {
        // Only the low byte decides: 0x0100 has a bit set but a zero low byte and gives false,
        // while 0x0101 and 2 give true.
        int32_t word;
        bool electron;
    } cases[] = {{0, false}, {1, true}, {2, true}, {0x0100, false}, {0x0101, true}};
    for (const auto& k : cases) {
        putItem(13, 2, SimValue::int32(k.word));
        EXPECT_EQ(com().GetDetectorSE(), k.electron) << k.word;
        EXPECT_EQ(com().IsElectronDetector(), k.electron) << k.word;
    }
}

TEST_F(KyrComShowing, TheSimulatedColumnReportsTheDetectorItSelected)
{
    EXPECT_TRUE(com().GetDetectorSE());  // power-on: the electron detector
    // Switching in the simulator reaches the next read without an explicit refresh.
    sim().setElectronDetector(false);
    EXPECT_FALSE(com().GetDetectorSE());
    sim().setElectronDetector(true);
    EXPECT_TRUE(com().IsElectronDetector());
}

}  // namespace
