#include <gtest/gtest.h>

#include "process_view/FactoryForm.h"
#include "process_view/ProcessViewAccess.h"
#include "foundation/controls/KyrBtn.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

namespace
{
class FactoryAccessTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        CreateForm(FactoryForm);
    }
    void TearDown() override
    {
        delete FactoryForm;
        ScreenManagerTest::TearDown();
    }
};
} // namespace

// One image pixel's worth of scan steps is one pixel pitch of the view's field.
TEST_F(FactoryAccessTest, ScanStepsBecomeMicrometresAtTheViewsMagnification)
{
    const uint8_t kind = sm().GetBeamKindOfForm(FactoryForm);
    for (int index : { 4, 9 }) {
        sm().SetMagIndexOfForm(FactoryForm, index);
        const std::optional<double> um = ProcessViewPixelsToUm(10.0 * sm().DacStepX);
        ASSERT_TRUE(um.has_value());
        EXPECT_DOUBLE_EQ(*um, 10.0 * GetFovFactor(kind, sm().GetMagIndexOfForm(FactoryForm))) << index;
    }
    EXPECT_EQ(ProcessViewImageInfo(), sm().GetImageInfoOfForm(FactoryForm));
}

TEST_F(FactoryAccessTest, TheViewOwnsTheProgramFileAndTakesItsAccessWithIt)
{
    EXPECT_EQ(ViewProgramFile(), FactoryForm->FProgramFile.get());
    TProgramData loose;
    EXPECT_EQ(loose.Folder(), FactoryForm->FProgramFile->Folder);
    delete FactoryForm;
    EXPECT_FALSE(ProcessViewPixelsToUm(64.0).has_value());
    EXPECT_EQ(ViewProgramFile(), nullptr);
}

TEST_F(FactoryAccessTest, TheAreasTakeTheMouseOnlyWhileTheEditButtonIsDown)
{
    EXPECT_TRUE(FactoryForm->ProcArea->testAttribute(Qt::WA_TransparentForMouseEvents));
    FactoryForm->SPB_EditOnOff->setDown(true);
    FactoryForm->SPB_EditOnOffClick(FactoryForm->SPB_EditOnOff);
    EXPECT_FALSE(FactoryForm->ProcArea->testAttribute(Qt::WA_TransparentForMouseEvents));
    FactoryForm->SPB_EditOnOff->setDown(false);
    FactoryForm->SPB_EditOnOffClick(FactoryForm->SPB_EditOnOff);
    EXPECT_TRUE(FactoryForm->ProcArea->testAttribute(Qt::WA_TransparentForMouseEvents));
}
