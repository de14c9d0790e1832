#include <cmath>

#include "columns/ar/ArAdjForm.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

namespace
{
constexpr int32_t kArgonPort = 0x900;
constexpr int32_t kScanBit = 0x1;
} // namespace

class ArAdj : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        FormArAdj = new TFormArAdj();
        sim().clearCalls();
    }
    void TearDown() override
    {
        delete FormArAdj;
        FormArAdj = nullptr;
        ScreenManagerTest::TearDown();
    }
    static double expectedGain(int index)
    {
        return std::round(4095.0 * GetFovFactor(beamkind::Ar, index) / GetFovFactor(beamkind::Ar, 0));
    }
};

TEST_F(ArAdj, MagnificationStepScalesBothScanGainsToTheField)
{
    for (int index : { 0, 3, 10, 23 }) {
        FormArAdj->SetMagIndex(index);
        EXPECT_EQ(FormArAdj->MagIndex(), index);
        EXPECT_EQ(FormArAdj->CbBox_ArMag->ItemIndex(), index);
        EXPECT_NEAR(KyrCom->GetArMagGainX(), expectedGain(index), 1.0) << index;
        EXPECT_NEAR(KyrCom->GetArMagGainY(), expectedGain(index), 1.0) << index;
    }
    // Outside the table the step is bounded, never a negative or past-the-end item.
    FormArAdj->SetMagIndex(-4);
    EXPECT_EQ(FormArAdj->MagIndex(), 0);
    FormArAdj->SetMagIndex(500);
    EXPECT_EQ(FormArAdj->MagIndex(), FormArAdj->CbBox_ArMag->Items().size() - 1);
}

TEST_F(ArAdj, TheScreenManagersArgonMagnificationReachesTheWindow)
{
    sm().SetArMagIndex(7);
    EXPECT_EQ(FormArAdj->MagIndex(), 7);
    EXPECT_NEAR(KyrCom->GetArMagGainX(), expectedGain(7), 1.0);
}

TEST_F(ArAdj, SwitchingAScreenToArgonTakesTheIonChannelsStepAndBackToFibSwitchesTheGunOff)
{
    sm().SetFibMagIndex(5);
    sm().Screen1->BeamKind = beamkind::Fib;
    sm().Screen0->BeamKind = beamkind::Eb;
    FormArAdj->SetMagIndex(0);
    sm().SetBeamKind(0, beamkind::Ar);
    EXPECT_EQ(FormArAdj->MagIndex(), KyrCom->GetMagIndex1());

    FormArAdj->ArBeamOn();
    ASSERT_TRUE(KyrCom->TestPortBits(kArgonPort, kScanBit));
    sm().SetBeamKind(0, beamkind::Fib);
    EXPECT_FALSE(KyrCom->TestPortBits(kArgonPort, kScanBit));
    EXPECT_FALSE(FormArAdj->ArBeamIsOn());
}

TEST_F(ArAdj, ScanStartButtonSwitchesTheBeamAndTheSourceTimeCountsOnlyWhileOn)
{
    FormArAdj->DischargeValue = -0.4;
    FormArAdj->KyrBtn_ScanStart->setDown(true);
    FormArAdj->KyrBtn_ScanStartClick(FormArAdj->KyrBtn_ScanStart);
    EXPECT_TRUE(KyrCom->TestPortBits(kArgonPort, kScanBit));
    EXPECT_NEAR(KyrCom->GetArDischarge(), -0.4, 1e-3);
    testenv::clock().advance(90'000);
    FormArAdj->ArBeamOn(); // already on: the period is not restarted
    testenv::clock().advance(30'000);

    FormArAdj->KyrBtn_ScanStart->setDown(false);
    FormArAdj->KyrBtn_ScanStartClick(FormArAdj->KyrBtn_ScanStart);
    EXPECT_FALSE(KyrCom->TestPortBits(kArgonPort, kScanBit));
    testenv::clock().advance(60'000);
    FormArAdj->ArBeamOff();
    EXPECT_DOUBLE_EQ(FormArAdj->SourceTimeSeconds(), 120.0);
    EXPECT_EQ(FormArAdj->Label_SourceTime->Caption(), QStringLiteral("Source Time : 0:02:00"));
}
