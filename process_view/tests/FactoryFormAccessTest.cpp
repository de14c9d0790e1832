#include <gtest/gtest.h>

#include <QDir>

#include "platform/vcl/StdCtrls.h"
#include "foundation/windows/ProcessView.h"
#include "process_view/FactoryForm.h"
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

// The program lists as the program editors and the program type dialog reach them.
TEST_F(FactoryAccessTest, TheProgramListsLoadFilesAndProgramsThroughTheSeam)
{
    const QString folder = QDir(testenv::root()).filePath(QStringLiteral("Programs"));
    TProgramFile& file = *FactoryForm->FProgramFile;
    file.SetFolder(folder);
    file.Name = QStringLiteral("MPS");
    file.ProgType = progtype::Mps;
    file.DataNames = { QStringLiteral("Pads"), QStringLiteral("Lines") };
    file.SaveToFile();
    TProgramData lines(&file);
    lines.Name = QStringLiteral("Lines");
    lines.ProgType = progtype::Mps;
    TProcParam a;
    a.Width = 3.0;
    a.Kind = pkDepo;
    lines.AddArea(a);
    lines.AddArea(a);
    lines.SaveMultiArea();
    FactoryForm->RefreshProgramFileNames();
    EXPECT_EQ(ProcessViewProgramFileNames(), QStringList { QStringLiteral("MPS") });
    EXPECT_EQ(ProcessViewProgramFileIndex(), 0);
    EXPECT_EQ(ProcessViewProgramFile(), &file);
    EXPECT_EQ(ProcessViewProgramData(), FactoryForm->FProgramData.get());
    EXPECT_EQ(ProcessViewProcArea(), FactoryForm->ProcArea);

    file.DataNames.clear();
    ProcessViewSelectProgramFile(0);
    EXPECT_EQ(file.DataNames, (QStringList { "Pads", "Lines" }));
    EXPECT_EQ(FactoryForm->CbBox_ProgramData->Items(), file.DataNames);

    ProcessViewSetProgramList(file.DataNames, 1);
    ProcessViewProgramListChange();
    EXPECT_EQ(file.CurrentIndex, 1);
    EXPECT_EQ(file.GetCurrentData()->Name, QStringLiteral("Lines"));
    EXPECT_EQ(FactoryForm->FProgramData->Areas.size(), 2u);
    ASSERT_EQ(FactoryForm->ProcArea->KYRProc()->Count(), 2);
    EXPECT_DOUBLE_EQ(FactoryForm->ProcArea->KYRProc()->GetItem(1)->Param.Width, 3.0);

    ProcessViewSetProgramListsEnabled(false);
    EXPECT_FALSE(FactoryForm->CbBox_ProgramData->isEnabled());
    EXPECT_FALSE(FactoryForm->CbBox_ProgramFile->isEnabled());
    ProcessViewSetProgramListsEnabled(true);
    EXPECT_TRUE(FactoryForm->CbBox_ProgramFile->isEnabled());
    ProcessViewSetDriftDataLabel(QStringLiteral("Deep"));
    EXPECT_EQ(FactoryForm->Label_DriftData->Caption(), QStringLiteral("Deep"));

    FactoryForm->FProgramData->XPos = 2.5;
    FactoryForm->FProgramData->Size = 6.0;
    ProcessViewBuildProgramAreas();
    EXPECT_TRUE(FactoryForm->ProcArea->ProgramLayout);
    EXPECT_DOUBLE_EQ(FactoryForm->ProcArea->ProgramPosX, 2.5);
    EXPECT_DOUBLE_EQ(FactoryForm->ProcArea->ProgramSize, 6.0);
}
