/*
 * Registers the view's processing areas and checks what a registration leaves behind: one row in
 * the process data table and a set of files under ProcFiles. The fixture builds the view with its
 * drift, template and monitor windows and answers the modal dialogs by a hook, so one click on the
 * register button runs the whole path without an operator. The tests then reopen the table and
 * look for the files by name. Two tests add a linkage window, whose wafer fit and die grid give
 * the row its die offsets. The last two need no view: they check the die offset's arithmetic and
 * the growth of an old table layout.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>

#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "linkage/FormImgTemplate.h"
#include "linkage/map/DefectMap.h"
#include "linkage/om/SerialCom.h"
#include "linkage/tests/LinkageStageFixture.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Dialogs.h"
#include "platform/db/Table.h"
#include "platform/testing/TestEnv.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "process_view/tests/FactoryViewFixture.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcDataTable.h"
#include "screens/ImageInfo.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"

namespace factoryformregisttest
{
// The endings of the files one registration writes for a name. file() joins a name and an ending,
// so "ProcData1" and ".prc" give ProcFiles/ProcData1.prc below the home folder.
const QStringList kSuffixes { ".prc", ".dfp", ".dfs", "OrgImg.bmp", "RefImg.bmp", "RefImgCoarse.bmp",
    "RefImgFine.bmp", ".msp" };

// Every test here starts with an empty area list of its own making and with the dialogs set to
// accept. A test that wants a cancel calls answerTemplate again, which replaces the hook.
class FactoryRegistTest : public FactoryViewFixture
{
protected:
    void SetUp() override
    {
        FactoryViewFixture::SetUp();
        CreateForm(FormDriftCorrect);
        // The test root holds no contrast data: its message is not what is tested.
        testenv::dialogs().clear();
        // The template window has to exist before a registration: the hook set by answerTemplate
        // compares each modal window with it and presses its buttons.
        CreateForm(FormImgTemplate);
        CreateForm(FormMSEMImage);
        // The virtual frame grabber: the template comes from a bitmap file.
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 1;
        debugsettings::SetLive(v);
        picture = QDir(home).filePath(QStringLiteral("Template.bmp"));
        QImage image(800, 800, QImage::Format_RGB32);
        image.fill(Qt::gray);
        // The picture must be on disk before the first click, because the file dialog is answered
        // with its path.
        ASSERT_TRUE(image.save(picture));
        answerTemplate(mrOk);
    }
    // The operator picks the bitmap and then registers (or cancels) the frames.
    void answerTemplate(int result)
    {
        // The hook keeps `this` and a copy of the result and stays in force until another replaces
        // it, so one call serves any number of registrations in a test.
        testenv::dialogs().onModal = [this, result](QWidget* w) {
            if (auto* fd = qobject_cast<QFileDialog*>(w)) {
                fd->selectFile(picture);
                return static_cast<int>(mrOk);
            }
            // The click is what sets the template window's ModalResult, which is then handed back
            // as the dialog's answer. So the window's own button handlers run here, not only their
            // result.
            if (w == FormImgTemplate)
                (result == mrOk ? FormImgTemplate->Btn_Regist : FormImgTemplate->Btn_Cancel)->Click();
            return FormImgTemplate->ModalResult();
        };
    }
    static TKYRProcData& addArea(double time, uint8_t status = procstatus::Enable)
    {
        // The parameters keep their defaults, so a test can set what it needs through the returned
        // reference. Use it before the area list is cleared.
        TKYRProcData& a = *view().ProcArea->KYRProc()->Add();
        a.EstimatedTime = time;
        a.SetStatus(status);
        return a;
    }
    // One etch area registered from a picture taken at this stage place (mm).
    static void registerAtStage(double x, double y)
    {
        // The picture's data live on this stack frame. Both main windows point at them only for
        // the click and are set back to null before the return, or they would keep a pointer to a
        // dead object.
        TImageInfo info;
        info.PosiX = x;
        info.PosiY = y;
        Form_KyrMain->AppImageInfo = &info;
        Form_KyrMainSub->AppImageInfo = &info;
        addArea(1.0);
        view().BtnRegistProcData->Click();
        Form_KyrMain->AppImageInfo = nullptr;
        Form_KyrMainSub->AppImageInfo = nullptr;
    }
    static Table& table()
    {
        // Opening is asked for at each call, so a test can read the table right after a
        // registration. EXPECT is used since ASSERT cannot stand in a function that returns a
        // value.
        EXPECT_TRUE(view().OpenProcDataTable());
        return *view().TableProcData;
    }
    QString file(const QString& name, const QString& suffix) const
    {
        return QDir(home).filePath(QStringLiteral("ProcFiles/") + name + suffix);
    }
    QString picture;
};
} // namespace factoryformregisttest

using factoryformregisttest::FactoryRegistTest;
using factoryformregisttest::kSuffixes;

// The row's time leaves out disabled areas: of 2.0e6 and 5.0e6 only the first counts. The name's
// number is the ID plus one, so ID 0 is ProcData1.
TEST_F(FactoryRegistTest, RegistrationNumbersRowsAfterTheHighestIdAndWritesEightFiles)
{
    addArea(2.0e6);
    addArea(5.0e6, procstatus::Disable);
    view().BtnRegistProcData->Click();
    Table& t = table();
    ASSERT_EQ(t.RecordCount(), 1);
    t.First();
    EXPECT_EQ(t.FieldByName(QStringLiteral("ID")).AsInteger(), 0);
    EXPECT_EQ(t.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("ProcData1"));
    EXPECT_DOUBLE_EQ(t.FieldByName(QStringLiteral("ProcTime")).AsFloat(), 2.0e6);
    EXPECT_EQ(t.FieldByName(QStringLiteral("CoarseRefWidth")).AsInteger(), 300);
    EXPECT_EQ(t.FieldByName(QStringLiteral("FineImgOffsetX")).AsInteger(), 305 + 100 - 406 - 1);
    EXPECT_FALSE(t.FieldByName(QStringLiteral("RefImg")).IsNull());
    for (const QString& s : kSuffixes)
        EXPECT_TRUE(QFile::exists(file(QStringLiteral("ProcData1"), s))) << s.toStdString();
    EXPECT_TRUE(view().BtnRegistProcData->isEnabled());

    // Only the highest ID counts: deleting a lower row does not reuse a name.
    view().BtnRegistProcData->Click();
    // Rows 0 and 1 exist here. With row 0 deleted, one row is left with ID 1; numbering by row
    // count would give ID 1 again, numbering by the highest ID gives 2 and ProcData3.
    table().First();
    table().Delete();
    view().BtnRegistProcData->Click();
    table().Last();
    EXPECT_EQ(table().FieldByName(QStringLiteral("ID")).AsInteger(), 2);
    EXPECT_EQ(table().FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("ProcData3"));
}

TEST_F(FactoryRegistTest, AllDisabledAreasRegisterWithNoTimeAndACancelWritesNothing)
{
    addArea(3.0e6, procstatus::Disable);
    // The same area goes through a cancelled and then an accepted registration. The cancel must
    // leave neither row nor file, so the accepted one still becomes ProcData1.
    answerTemplate(mrCancel);
    view().BtnRegistProcData->Click();
    EXPECT_EQ(table().RecordCount(), 0);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("ProcData1"), QStringLiteral(".prc"))));

    answerTemplate(mrOk);
    view().BtnRegistProcData->Click();
    ASSERT_EQ(table().RecordCount(), 1);
    EXPECT_DOUBLE_EQ(table().FieldByName(QStringLiteral("ProcTime")).AsFloat(), 0.0);
}

// An area with drift correction registers if the reference is ready, or if an area before it uses
// the drift reference itself. With neither, the message appears and no row is added.
TEST_F(FactoryRegistTest, DriftCorrectionNeedsAReadyReferenceOrAnEarlierAreaUsingOne)
{
    struct Case {
        bool refReady;
        bool firstUsesReference;
        bool registers;
    };
    for (const Case& c : { Case { false, false, false }, Case { true, false, true }, Case { false, true, true } }) {
        view().ProcArea->KYRProc()->Clear();
        testenv::dialogs().clear();
        answerTemplate(mrOk);
        // Rows of the earlier cases stay in the table, so each case compares with the count before
        // its own click.
        const int before = table().RecordCount();
        FormDriftCorrect->FRefExists = c.refReady;
        addArea(1.0).Param.UseDriftReference = c.firstUsesReference;
        addArea(1.0).Param.DriftOnOff = true;
        view().BtnRegistProcData->Click();
        EXPECT_EQ(table().RecordCount(), before + (c.registers ? 1 : 0)) << c.refReady << c.firstUsesReference;
        EXPECT_EQ(testenv::dialogs().texts().contains(QStringLiteral("Drift Correction Data is Not Ready.")),
            !c.registers);
    }
    view().ProcArea->KYRProc()->Clear();
    testenv::dialogs().clear();
    view().BtnRegistProcData->Click();
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "Process Data is Not Ready." });
}

// The folder takes the name of the template image, so that write fails in the middle of a
// registration. What was written before it has to be removed again, and the button must come back
// for another try.
TEST_F(FactoryRegistTest, AFileThatCannotBeWrittenLeavesNoFilesAndNoRow)
{
    addArea(1.0);
    // A folder where the template image is to go.
    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("ProcData1"), QStringLiteral("OrgImg.bmp"))));
    view().BtnRegistProcData->Click();
    EXPECT_EQ(table().RecordCount(), 0);
    for (const char* s : { ".prc", ".dfp", ".dfs" })
        EXPECT_FALSE(QFile::exists(file(QStringLiteral("ProcData1"), QString::fromLatin1(s)))) << s;
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(view().BtnRegistProcData->isEnabled());
}

TEST_F(FactoryRegistTest, TheDieOffsetsOfARegistrationComeFromTheLinkageWindowsWaferFitAndDieGrid)
{
    // The window is a global that the registration looks at, so it is made before the click and
    // deleted and set to null at the end; a later test must not find a freed window.
    FormLinkageApp = new TFormLinkageApp();
    FormLinkageApp->OpenTables();
    FormLinkageApp->ApplyWaferInfo();
    // These two guard the numbers below: they hold only for a 10 mm die pitch with no sub-die
    // pitch worth the name.
    ASSERT_DOUBLE_EQ(FormLinkageApp->DefectMap->DiePitchX(), 10.0);
    ASSERT_LT(FormLinkageApp->DefectMap->SubDiePitchX(), 0.001);
    linkagestagefixture::FitWaferLink(FormLinkageApp->StageLink);
    // Stage (29.9, 35.0) mm is wafer (19.9, 15.0): 0.1 mm before the next die
    // in X (within the 0.2 mm threshold), half a die in Y.
    registerAtStage(29.9, 35.0);
    Table& t = table();
    ASSERT_EQ(t.RecordCount(), 1);
    t.First();
    EXPECT_NEAR(t.FieldByName(QStringLiteral("DieRefOffsetX")).AsFloat(), -0.1, 1e-9);
    EXPECT_NEAR(t.FieldByName(QStringLiteral("DieRefOffsetY")).AsFloat(), 5.0, 1e-9);
    // The stage place itself is stored unchanged beside the offsets.
    EXPECT_DOUBLE_EQ(t.FieldByName(QStringLiteral("StgX")).AsFloat(), 29.9);
    delete FormLinkageApp;
    FormLinkageApp = nullptr;
}

// A wafer read and not aligned: the linkage window puts the wafer's centre
// at the stage centre, and the die offsets count from that same place.
TEST_F(FactoryRegistTest, TheDieOffsetsOfAWaferNotAlignedCountFromWhereTheLinkageWindowPutsItsOrigin)
{
    FormLinkageApp = new TFormLinkageApp();
    FormLinkageApp->OpenTables();
    FormLinkageApp->ApplyWaferInfo();
    ASSERT_DOUBLE_EQ(FormLinkageApp->DefectMap->DiePitchX(), 10.0);
    ASSERT_FALSE(FormLinkageApp->StageLink.HasFit());
    // The wafer's centre 4 mm right of and 7.5 mm below the origin die's corner.
    FormLinkageApp->DefectMap->SetOrgOffsetX(-4.0);
    FormLinkageApp->DefectMap->SetOrgOffsetY(7.5);
    // Stage (29.9, 35.0) mm is wafer (33.9, 27.5) from the stage centre.
    registerAtStage(29.9 + GetStageCenterX(), 35.0 + GetStageCenterY());
    Table& t = table();
    ASSERT_EQ(t.RecordCount(), 1);
    t.First();
    // 33.9 is 3.9 past the third die line and 27.5 is 7.5 past the second. Both are more than 0.2
    // mm short of the next line, so neither turns negative.
    EXPECT_NEAR(t.FieldByName(QStringLiteral("DieRefOffsetX")).AsFloat(), 3.9, 1e-9);
    EXPECT_NEAR(t.FieldByName(QStringLiteral("DieRefOffsetY")).AsFloat(), 7.5, 1e-9);
    delete FormLinkageApp;
    FormLinkageApp = nullptr;
}

TEST(FactoryRegist, TheDieOffsetTurnsNegativeJustBeforeTheNextDie)
{
    struct Case {
        double coordinate, subPitch, diePitch, expected;
    };
    for (const Case& c : { Case { 4.9, 0.0, 5.0, -0.1 }, Case { 4.7, 0.0, 5.0, 4.7 }, Case { 12.3, 0.0, 5.0, 2.3 },
             Case { -0.5, 0.0, 5.0, 4.5 }, Case { 1.7, 0.0005, 5.0, 1.7 }, Case { 1.7, 1.0, 5.0, 0.7 },
             Case { 7.25, 0.0, 0.0, 7.25 } })
        EXPECT_NEAR(TFactoryForm::DieRefOffset(c.coordinate, c.subPitch, c.diePitch, 0.2), c.expected, 1e-9)
            << c.coordinate << " " << c.subPitch << " " << c.diePitch;
}

TEST(FactoryRegist, OldLayoutsGainExactlyTheMissingGroupsAndKeepTheirRows)
{
    const QString path = QDir(testenv::root()).filePath(QStringLiteral("Old.db"));
    {
        // The inner block ends the first table object before a second one opens the same file, so
        // what follows reads the layout and row from disk.
        Table t(path);
        TFieldDefs& f = t.FieldDefs();
        f.Add(QStringLiteral("ID"), TFieldType::ftInteger);
        f.Add(QStringLiteral("Name"), TFieldType::ftString, 20);
        f.Add(QStringLiteral("Bright"), TFieldType::ftFloat);
        f.Add(QStringLiteral("Contrast"), TFieldType::ftFloat);
        t.IndexDefs().Add(QString(), QStringLiteral("ID"), ixPrimary | ixUnique);
        t.CreateTable();
        t.Open();
        t.AppendRecord({ 7, QStringLiteral("ProcData8"), 1.5, 2.5 });
    }
    Table t(path);
    t.Open();
    EXPECT_EQ(procdata::AddMissingGroups(t), 7);
    // The four fields made above, then the sizes of the seven groups that were added: 22 new
    // fields, 26 in all.
    EXPECT_EQ(t.FieldCount(), 4 + 3 + 2 + 4 + 4 + 2 + 6 + 1);
    t.First();
    EXPECT_EQ(t.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("ProcData8"));
    // A row from before the change has no value in the new fields. A second call finds no group
    // missing and adds nothing.
    EXPECT_TRUE(t.FieldByName(QStringLiteral("BeamType")).IsNull());
    EXPECT_EQ(procdata::AddMissingGroups(t), 0);
}
