#include <gtest/gtest.h>

#include "columns/asem/ZSemAdjForm.h"
#include "platform/axscan/AxScanForm.h"
#include "processing/AreaScanCalc.h"
#include "processing/KYRProcArea.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

// An electron-beam area on the A-type column takes the beam size of its
// SEM condition from the column's optics record.
class AreaScanATypeBeam : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        com().SetSemConstInt(37, 3);
        FormZSemAdj = new TFormZSemAdj();
        FormZSemAdj->ZSEMData = std::make_unique<TZSEMData>();
        sm().GetEbScanCtrl()->SemConditionNames = { "Wide", "Mid", "Fine", "Spot", "Tiny" };
    }
    void TearDown() override
    {
        delete FormZSemAdj;
        FormZSemAdj = nullptr;
        ScreenManagerTest::TearDown();
    }
};

TEST_F(AreaScanATypeBeam, TheConditionsBeamSizeInNanometresBecomesTheDiameterInMicrometres)
{
    FormZSemAdj->ZSEMData->Condition(12)->BeamSize = 250.0;
    TKYRProcData area(nullptr);
    area.Param.BeamType = 1;
    area.Param.ScanCondName = QStringLiteral("Fine");
    EXPECT_DOUBLE_EQ(GatherAreaScanInputs(area).BeamDiameter, 0.25);
    // A name the column does not know falls to the first condition.
    FormZSemAdj->ZSEMData->Condition(10)->BeamSize = 40.0;
    area.Param.ScanCondName = QStringLiteral("Gone");
    EXPECT_DOUBLE_EQ(GatherAreaScanInputs(area).BeamDiameter, 0.04);
}
