/*
 * Checks the free functions through which other windows reach the processing view, and how the
 * view keeps its program lists, files and areas in step. The functions work on the global
 * FactoryForm, which the fixture creates on top of the screen manager's setup; once it is deleted
 * they answer with an empty or null result. The list tests first write program files into the
 * view's folder, then select them through the functions or the keyboard and compare the lists, the
 * loaded program and the laid out areas.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "foundation/config/KyrSysInfo.h"
#include "platform/base/IniFile.h"
#include "platform/testing/UserInput.h"

#include "platform/vcl/StdCtrls.h"
#include "foundation/windows/ProcessView.h"
#include "process_view/FactoryForm.h"
#include "foundation/controls/KyrBtn.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

namespace
{
// The order of setup matters: the home path has to be in place before the base fixture and the
// view are built, and it is removed only after both are gone.
class FactoryAccessTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        // The program folder lies in the test's own data location.
        KyrSysInfo = new TKyrSysInfo();
        KyrSysInfo->HomePath = QDir(testenv::root()).filePath(QStringLiteral("Data"));
        ScreenManagerTest::SetUp();
        CreateForm(FactoryForm);
    }
    void TearDown() override
    {
        // One test deletes the view itself, so this relies on the global being null by then;
        // deleting null does nothing.
        delete FactoryForm;
        ScreenManagerTest::TearDown();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
};
} // namespace

// One image pixel's worth of scan steps is one pixel pitch of the view's field.
TEST_F(FactoryAccessTest, ScanStepsBecomeMicrometresAtTheViewsMagnification)
{
    const uint8_t kind = sm().GetBeamKindOfForm(FactoryForm);
    // Two magnifications, so a factor taken once and kept would fail on the second.
    for (int index : { 4, 9 }) {
        sm().SetMagIndexOfForm(FactoryForm, index);
        // DacStepX is the number of scan steps to one image pixel, so this asks for ten pixels and
        // expects ten times the field factor.
        const std::optional<double> um = ProcessViewPixelsToUm(10.0 * sm().DacStepX);
        ASSERT_TRUE(um.has_value());
        EXPECT_DOUBLE_EQ(*um, 10.0 * GetFovFactor(kind, sm().GetMagIndexOfForm(FactoryForm))) << index;
    }
    EXPECT_EQ(ProcessViewImageInfo(), sm().GetImageInfoOfForm(FactoryForm));
}

TEST_F(FactoryAccessTest, TheViewOwnsTheProgramFileAndTakesItsAccessWithIt)
{
    EXPECT_EQ(ViewProgramFile(), FactoryForm->FProgramFile.get());
    // Made without a program file, it takes its folder from the view's.
    TProgramData loose;
    EXPECT_EQ(loose.Folder(), FactoryForm->FProgramFile->Folder);
    // From here the accessors have no view to ask, so the conversion gives no value, which callers
    // must tell apart from zero micrometres.
    delete FactoryForm;
    EXPECT_FALSE(ProcessViewPixelsToUm(64.0).has_value());
    EXPECT_EQ(ViewProgramFile(), nullptr);
}

TEST_F(FactoryAccessTest, TheAreasTakeTheMouseOnlyWhileTheEditButtonIsDown)
{
    // Being transparent to the mouse is the starting state, with clicks passing through the areas
    // to what lies beneath.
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
    // The view's own program folder, where choosing a file looks.
    FactoryForm->RefreshProgramFile();
    // The reference stays usable throughout, because selecting a program file refills this same
    // object; the address is compared below.
    TProgramFile& file = *FactoryForm->FProgramFile;
    file.Name = QStringLiteral("MPS");
    file.ProgType = progtype::Mps;
    file.DataNames = { QStringLiteral("Pads"), QStringLiteral("Lines") };
    file.SaveToFile();
    // Only the program Lines gets areas, two equal ones, so finding two areas later shows that
    // index 1 was loaded and not Pads.
    TProgramData lines(&file);
    lines.Name = QStringLiteral("Lines");
    lines.ProgType = progtype::Mps;
    TProcParam a;
    a.Width = 3.0;
    a.Kind = pkDepo;
    lines.AddArea(a);
    lines.AddArea(a);
    lines.SaveMultiArea();
    // Builds the list of names anew, so that it includes the file just saved.
    FactoryForm->RefreshProgramFileNames();
    EXPECT_EQ(ProcessViewProgramFileNames(), QStringList { QStringLiteral("MPS") });
    EXPECT_EQ(ProcessViewProgramFileIndex(), 0);
    EXPECT_EQ(ProcessViewProgramFile(), &file);
    EXPECT_EQ(ProcessViewProgramData(), FactoryForm->FProgramData.get());
    EXPECT_EQ(ProcessViewProcArea(), FactoryForm->ProcArea);

    // Emptied in memory, so the names checked next can only have come from the file on disk.
    file.DataNames.clear();
    ProcessViewSelectProgramFile(0);
    EXPECT_EQ(file.DataNames, (QStringList { "Pads", "Lines" }));
    EXPECT_EQ(FactoryForm->CbBox_ProgramData->Items(), file.DataNames);

    // Filling the list and choosing its index is one step, and acting on the choice is the next:
    // ProcessViewProgramListChange makes Lines current and loads its areas.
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
    // Hands the position and size set on the program to the area control, which then lays its
    // areas out as a program.
    ProcessViewBuildProgramAreas();
    EXPECT_TRUE(FactoryForm->ProcArea->ProgramLayout);
    EXPECT_DOUBLE_EQ(FactoryForm->ProcArea->ProgramPosX, 2.5);
    EXPECT_DOUBLE_EQ(FactoryForm->ProcArea->ProgramSize, 6.0);
}

// Choosing another program file lays out that file's program: the edits of
// the file left are written first, and the drift panel names the new file.
TEST_F(FactoryAccessTest, ChoosingAnotherProgramFileLoadsItsProgramAfterSavingTheOneLeft)
{
    FactoryForm->RefreshProgramFile();
    TProgramFile& file = *FactoryForm->FProgramFile;
    struct Made {
        QString file;
        QString program;
        double width;
        int areas;
    };
    // One file object writes both files in turn, under a new name each time. The widths and area
    // counts differ, 2.0 with one area against 5.0 with two, so the checks can tell which program
    // is laid out.
    for (const Made& m : { Made { "Alpha", "Pads", 2.0, 1 }, Made { "Beta", "Lines", 5.0, 2 } }) {
        file.Name = m.file;
        file.DataNames = { m.program };
        file.SaveToFile();
        TProgramData program(&file);
        program.Name = m.program;
        TProcParam a;
        a.Width = m.width;
        for (int i = 0; i < m.areas; ++i)
            program.AddArea(a);
        program.SaveMultiArea();
    }
    FactoryForm->RefreshProgramFileNames();
    // Alpha is entry 0 and Beta the one after it, so a single Down key moves from one to the
    // other.
    FactoryForm->CbBox_ProgramFile->setItemIndex(0);
    FactoryForm->RefreshProgramFile();
    ASSERT_EQ(FactoryForm->CbBox_ProgramFile->Text(), QStringLiteral("Alpha"));
    ASSERT_EQ(FactoryForm->FProgramData->Name, QStringLiteral("Pads"));

    // An edit of the program type dialog not yet written.
    file.TiltAngle = 12.5;
    // Marks the tilt angle as unsaved, which is what leaving the file has to act on.
    file.Modified = true;
    // Goes through the combo box as a user would, so the box's own change handling is tested along
    // with the loading.
    userinput::Key(FactoryForm->CbBox_ProgramFile, Qt::Key_Down);

    EXPECT_EQ(FactoryForm->CbBox_ProgramFile->Text(), QStringLiteral("Beta"));
    EXPECT_EQ(file.Name, QStringLiteral("Beta"));
    EXPECT_EQ(FactoryForm->CbBox_ProgramData->Items(), QStringList { QStringLiteral("Lines") });
    EXPECT_EQ(FactoryForm->FProgramData->Name, QStringLiteral("Lines"));
    ASSERT_EQ(FactoryForm->ProcArea->KYRProc()->Count(), 2);
    EXPECT_DOUBLE_EQ(FactoryForm->ProcArea->KYRProc()->GetItem(0)->Param.Width, 5.0);
    EXPECT_TRUE(FactoryForm->SPB_PROGRAM->isEnabled());
    EXPECT_EQ(FactoryForm->Label_DriftData->Caption(), QStringLiteral("Beta"));
    EXPECT_FALSE(file.Modified);
    // The object now stands for Beta, so Alpha's path is asked for by name. The fallback of 0.0
    // differs from 12.5, so an edit that was not written would show.
    EXPECT_DOUBLE_EQ(IniFile(file.PrfFileName(QStringLiteral("Alpha"))).ReadFloat(QStringLiteral("GENERAL"), QStringLiteral("TILTANGLE"), 0.0), 12.5);
}
