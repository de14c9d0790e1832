/*
 * Drives the process view's handlers and buttons and checks what they leave behind in the view,
 * the drift window, the beam-shift link, the main window and the dialog log. Cases plant state
 * directly in fields, run a handler or a click, and read the result back; table-driven ones reset
 * that state at the start of a pass. Much of the state hangs on global pointers, so a case that
 * points one at an object of its own must clear it before it ends. Cases about the login level
 * write the login fields first and then make the view apply them with ApplyUserFolder.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/mainte/tests/MainteParameters.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "processing/ProcDataDlg.h"
#include "processing/ProgramPropertyDlg.h"
#include "screens/manager/ViewTables.h"
#include "shell/main/KyrMainForm.h"
#include "shell/startup/StartupMainForm.h"
#include "process_view/tests/FactoryViewFixture.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"

namespace factoryformhandlerstest
{

// Adds a live FormDriftCorrect to the shared view setup, because the reference-frame and restore
// cases use that global without a null check.
class FactoryHandlersTest : public FactoryViewFixture
{
protected:
    void SetUp() override
    {
        FactoryViewFixture::SetUp();
        CreateForm(FormDriftCorrect);
    }
    // Appends an area and writes its size straight into Param, without going through the area
    // control. The area belongs to the control's list, so the returned reference must not be used
    // after ProcArea->Clear(). The handle stays 0 unless the case depends on which handle laid the
    // area out.
    static TKYRProcData& addArea(double width, double height, uint8_t handle = 0)
    {
        TKYRProcData& a = *view().ProcArea->KYRProc()->Add();
        a.Param.Width = width;
        a.Param.Height = height;
        a.DragHandle = handle;
        return a;
    }
    // Changes the login record only; the view's folder and buttons follow when ApplyUserFolder is
    // called afterwards.
    static void logIn(uint8_t level)
    {
        KyrSysInfo->LoggedIn = true;
        KyrSysInfo->UserLevel = level;
    }
};

} // namespace factoryformhandlerstest

using factoryformhandlerstest::FactoryHandlersTest;

TEST_F(FactoryHandlersTest, TheReferenceFrameSitsOnTheDriftWindowsReferenceWindow)
{
    // The frame is expected one pixel up and left of the stored corner, with the stored size: left
    // 200 and top 300 give 199 and 299, and the size stays 150.
    FormDriftCorrect->FRefLeft = 200;
    FormDriftCorrect->FRefTop = 300;
    FormDriftCorrect->FRefImageSize = 150;
    // Shown beforehand so that the later check proves ShowRefArea(true) hid the line overlay,
    // rather than finding it hidden from the start.
    view().PaintBox_LineRef1->show();
    view().ShowRefArea(true);
    EXPECT_EQ(view().Shape_RefArea->geometry(), QRect(199, 299, 150, 150));
    // isVisibleTo asks whether the frame would show if the view did, so the check holds although
    // this case never shows the view itself.
    EXPECT_TRUE(view().Shape_RefArea->isVisibleTo(&view()));
    EXPECT_FALSE(view().PaintBox_LineRef1->isVisibleTo(&view()));
    view().ShowRefArea(false);
    EXPECT_FALSE(view().Shape_RefArea->isVisibleTo(&view()));
}

// Both switches share one handler, CkBox_DriftClick, which has to tell them apart by the box
// passed to it. The two rows swap the roles of the interval edits, so touching the wrong one shows
// up in either direction.
TEST_F(FactoryHandlersTest, EachCorrectionSwitchEnablesItsOwnLabelAndInterval)
{
    struct Case {
        TCheckBox* box;
        TLabel* label;
        TSpinEdit* interval;
        TSpinEdit* other;
    };
    for (const Case& c : { Case { view().CkBox_Drift, view().Label_DriftData, view().NumEditDriftInt,
                               view().NumEditDriftIntLine },
             Case { view().CkBox_DriftLine, view().Label_DriftDataLine, view().NumEditDriftIntLine,
                 view().NumEditDriftInt } }) {
        // The frame is put up first because switching a correction off must also take it down.
        view().ShowRefArea(true);
        // Enabled before the click so that the check below can tell that the handler left the
        // other switch's interval alone.
        c.other->setEnabled(true);
        c.box->setChecked(false);
        // The handler reads the state the box already has, so the check mark is set before the
        // call.
        view().CkBox_DriftClick(c.box);
        EXPECT_EQ(c.label->FontColor(), clGrayText);
        EXPECT_FALSE(c.interval->isEnabled());
        EXPECT_TRUE(c.other->isEnabled());
        EXPECT_FALSE(view().Shape_RefArea->isVisibleTo(&view()));
        c.box->setChecked(true);
        view().CkBox_DriftClick(c.box);
        EXPECT_EQ(c.label->FontColor(), clBlack);
        EXPECT_TRUE(c.interval->isEnabled());
    }
}

// RestoreSavedDrift is a one-shot restore: it copies the saved tilt-start values back and drops
// TiltCorrected, the flag that marks them as pending.
TEST_F(FactoryHandlersTest, ATiltedAreaGivesBackTheBeamShiftDriftAndReferenceOfItsStart)
{
    view().TiltCorrected = true;
    view().TiltStartBeamShiftX = 1.25;
    view().TiltStartBeamShiftY = -0.5;
    view().TiltStartDriftDotX = 12.0;
    view().TiltStartDriftDotY = -7.0;
    view().TiltReference.CenterX = 33;
    view().TiltReference.OriginY = 4.5;
    // The current shift and drift are moved away from the saved values, so a restore that did
    // nothing would fail: X shift goes from 0 to 1.25 and drift X from 50 back to 12.
    KyrCom->SetBeamShiftX(0.0);
    KyrCom->SetBeamShiftY(0.0);
    view().SetDriftDotX(50);
    view().RestoreSavedDrift();
    EXPECT_FALSE(view().TiltCorrected);
    EXPECT_DOUBLE_EQ(KyrCom->GetBeamShiftX(), 1.25);
    EXPECT_DOUBLE_EQ(KyrCom->GetBeamShiftY(), -0.5);
    EXPECT_NEAR(view().GetDriftDotX(), 12.0, 1e-9);
    EXPECT_NEAR(view().GetDriftDotY(), -7.0, 1e-9);
    // The saved reference goes back into the drift window's own fields, not into the view, and the
    // frame is shown again as part of the restore.
    EXPECT_EQ(FormDriftCorrect->FCenterX, 33);
    EXPECT_DOUBLE_EQ(FormDriftCorrect->FOriginY, 4.5);
    EXPECT_TRUE(view().Shape_RefArea->isVisibleTo(&view()));
}

// This restore is guarded by TiltRecovered and takes the Area values, a separate set from the
// TiltStart values used by RestoreSavedDrift. Keep the two sets apart when changing either one.
TEST_F(FactoryHandlersTest, AStoppedRunGivesBackTheBeamShiftAndDriftParametersOfTheAreaStart)
{
    view().TiltRecovered = true;
    view().AreaBeamShiftX = -2.0;
    view().AreaBeamShiftY = 3.0;
    // Two fields are given distinctive values, while the comparison at the end covers the
    // parameter record through its equality operator.
    view().AreaDriftParams.CalcSize = 64;
    view().AreaDriftParams.TiltStep = 9;
    view().RestoreStartBeamShift();
    EXPECT_FALSE(view().TiltRecovered);
    EXPECT_DOUBLE_EQ(KyrCom->GetBeamShiftX(), -2.0);
    EXPECT_DOUBLE_EQ(KyrCom->GetBeamShiftY(), 3.0);
    EXPECT_EQ(FormDriftCorrect->Param, view().AreaDriftParams);
}

TEST_F(FactoryHandlersTest, TheProgramAndGasButtonsCarryTheirHints)
{
    const std::pair<QWidget*, const char*> hints[] = {
        { view().SPB_ProgramProperty, "Open Program Data Properties" },
        { view().SPB_GGUp, "Gas Injector Up" },
        { view().SPB_GGDown, "Gas Injector Down" },
        { view().CbBox_GasSelect, "Select Gas Injector" },
    };
    // The object name is streamed into the failure message because the loop would otherwise not
    // say which control lacks its hint.
    for (const auto& [control, hint] : hints)
        EXPECT_EQ(control->toolTip(), QString::fromLatin1(hint)) << control->objectName().toStdString();
}

// What counts as a program depends on its type. A Normal program needs at least one area; a Cross
// program needs the marker, and the third row shows that an area without the marker is not enough.
TEST_F(FactoryHandlersTest, ProgramPropertiesNeedAProgramOnTheImage)
{
    CreateForm(KYRPropertyDlg_ProgProperty);
    struct Case {
        uint8_t type;
        bool marker;
        int areaCount;
        bool shown;
    };
    for (const Case& c : { Case { progtype::Normal, false, 0, false }, Case { progtype::Normal, false, 1, true },
             Case { progtype::Cross, false, 1, false }, Case { progtype::Cross, true, 1, true } }) {
        // The view, the dialog and the message log are shared by the four rows, so areas,
        // visibility and recorded texts are cleared before each one.
        view().ProcArea->Clear();
        KYRPropertyDlg_ProgProperty->hide();
        testenv::dialogs().clear();
        view().FProgramFile->ProgType = c.type;
        for (int i = 0; i < c.areaCount; ++i)
            addArea(2.0, 1.0);
        view().ProcArea->SetMarkerShown(c.marker);
        view().SPB_ProgramProperty->Click();
        EXPECT_EQ(KYRPropertyDlg_ProgProperty->isVisible(), c.shown) << int(c.type) << c.marker << c.areaCount;
        // Exactly one outcome per click: either the dialog opens and nothing is logged, or the
        // single message appears and the dialog stays hidden.
        EXPECT_EQ(testenv::dialogs().texts(), c.shown ? QStringList() : QStringList { "No Program Data" });
    }
}

TEST_F(FactoryHandlersTest, ATemSamplesRoughCutsKeepTheSizesTheirHandlesGaveThem)
{
    CreateForm(KYRPropertyDlg_ProgProperty);
    view().FProgramFile->ProgType = progtype::Tem;
    // Width and height differ within the first two areas to show which dimension is taken. The
    // area with handle 5 gives its width, 4.0, to FProgSizeA; the one with handle 8 gives its
    // height, 2.5, to FProgSizeB. The area with handle 1 supplies neither.
    addArea(4.0, 9.0, 5);
    addArea(6.0, 2.5, 8);
    addArea(7.0, 7.0, 1);
    // A Tem program is given its marker here as well, so that the properties handler has a program
    // on the image to work with.
    view().ProcArea->SetMarkerShown(true);
    view().SPB_ProgramPropertyClick(nullptr);
    EXPECT_DOUBLE_EQ(view().FProgSizeA, 4.0);
    EXPECT_DOUBLE_EQ(view().FProgSizeB, 2.5);
}

TEST_F(FactoryHandlersTest, AnAreaProgramAddsItsStoredAreasInEditMode)
{
    TProgramData& program = *view().FProgramFile->GetCurrentData();
    program.ProgType = progtype::Normal;
    program.Name = QStringLiteral("Pads");
    TProcParam p;
    p.Width = 3.0;
    p.Height = 2.0;
    program.AddArea(p);
    // The same parameter record is reused with a new width, which makes the second stored area
    // recognisable by its 5.0 after the layout.
    p.Width = 5.0;
    program.AddArea(p);
    // The locked areas of an earlier layout go; areas drawn by hand stay.
    addArea(1.0, 1.0).SetLocked(true);
    addArea(1.0, 1.0);
    view().SPB_PROGRAM->Click();
    EXPECT_EQ(view().FProgramData->Name, QStringLiteral("Pads"));
    // One locked and one free area plus two stored ones would make four; the locked one is
    // removed, which leaves three. The free area keeps index 0 and the stored ones follow in
    // order, so index 2 is the 5.0 wide area.
    ASSERT_EQ(areas(), 3);
    EXPECT_DOUBLE_EQ(view().ProcArea->KYRProc()->GetItem(2)->Param.Width, 5.0);
    // Laying out a program also switches the edit button on and refreshes the total, without a
    // separate call from here.
    EXPECT_TRUE(view().SPB_EditOnOff->Down());
    EXPECT_EQ(view().Label_TotalData->Caption(), QStringLiteral("Total:  3"));
}

// Two presses of the program button are compared: one while the wrong injector is down, which must
// change nothing but raise a message, and one with it up, which must select and lower the right
// one.
TEST_F(FactoryHandlersTest, AProgramLowersTheInjectorOfTheFirstAreaStillToBeDoneThatUsesAGas)
{
    TGasGunCtrl etch;
    TGasGunCtrl depo;
    MainteForm = new TMainteForm();
    // The form is given the addresses of two controllers on this stack, so they must be taken out
    // again before the case returns.
    MainteForm->EtchGasGun = &etch;
    MainteForm->DepoGasGun = &depo;
    TGasGunData* pt = etch.AddGas();
    pt->GasName = QStringLiteral("Pt");
    TGasGunData* w = depo.AddGas();
    w->GasName = QStringLiteral("W");
    // Called after both gases exist so that the selection list can offer them.
    view().RefreshGasSelection();
    // A finished deposition and a plain etch are passed over.
    TKYRProcData& done = addArea(1.0, 1.0);
    done.Param.Kind = pkDepo;
    done.Param.DepoGas = QStringLiteral("Pt");
    // The finished area asks for Pt, the gas that is already down at the first press. Were it not
    // passed over, Pt would be the wanted gas and there would be nothing to change, so the message
    // below also proves the skip.
    done.SetStatus(procstatus::Finished);
    TProgramData& program = *view().FProgramFile->GetCurrentData();
    program.ProgType = progtype::Normal;
    TProcParam p;
    // The first stored area keeps the default kind and names no gas; the second is a deposition
    // with W. Expecting W therefore shows that the search goes on past the first area.
    p.Enable = true;
    program.AddArea(p);
    p.Kind = pkDepo;
    p.DepoGas = QStringLiteral("W");
    program.AddArea(p);
    view().FProgramFile->AutoGunOn = true;

    // Another injector already down must be raised first.
    pt->GunDown = true;
    // CurrentGas and GunDown are set together so that the view sees Pt as both selected and
    // lowered.
    view().CurrentGas = pt;
    view().SPB_PROGRAM->Click();
    EXPECT_TRUE(testenv::dialogs().texts().contains(QStringLiteral("Change Gas Injector")));
    // The refused press must leave the selection on Pt and the W injector up.
    EXPECT_EQ(view().CurrentGas, pt);
    EXPECT_FALSE(w->IsGunDown());

    // The injector is raised and the areas from the first press are removed, so the second press
    // starts from an empty image with only the program's own two areas to search.
    pt->GunDown = false;
    view().ProcArea->Clear();
    testenv::dialogs().clear();
    view().SPB_PROGRAM->Click();
    EXPECT_FALSE(testenv::dialogs().texts().contains(QStringLiteral("Change Gas Injector")));
    EXPECT_EQ(view().CurrentGas, w);
    EXPECT_EQ(view().CbBox_GasSelect->Text(), QStringLiteral("W"));
    // Lowering goes through the view's gun monitoring as well, so its tag, the Down button and the
    // injector itself have to agree.
    EXPECT_EQ(view().GasGunMonitorTag, 1);
    EXPECT_TRUE(view().SPB_GGDown->Down());
    EXPECT_TRUE(w->IsGunDown());

    // The controllers are detached before the form is deleted because they live on the stack, and
    // the global is cleared so that later code does not follow a dead pointer.
    MainteForm->EtchGasGun = nullptr;
    MainteForm->DepoGasGun = nullptr;
    delete MainteForm;
    MainteForm = nullptr;
}

// Covers the pre-scan that runs along with a program layout: the field of view comes from the
// program's Window, the speed from PreSpeedNo, and the review is requested through the timer's
// tag.
TEST_F(FactoryHandlersTest, AProgramWithAPreScanSetsTheViewsFieldAndSpeedAndAsksForTheReview)
{
    TProgramData& program = *view().FProgramFile->GetCurrentData();
    program.ProgType = progtype::Normal;
    program.Window = 20.0;
    view().FProgramFile->PreScanOn = true;
    view().FProgramFile->PreSpeedNo = 3;
    // The tag works as a step number. From idle, 0, the press moves it to 3; a tag already at 4 is
    // left there, so a review under way is not set back.
    for (const auto& [before, after] : { std::pair { 0, 3 }, std::pair { 4, 4 } }) {
        // The timer is stopped before each press, so finding it enabled afterwards is the press's
        // doing.
        view().Timer_ReviewCheck->setEnabled(false);
        SetTag(view().Timer_ReviewCheck, before);
        view().SPB_PROGRAM->Click();
        EXPECT_EQ(GetTag(view().Timer_ReviewCheck), after);
        EXPECT_TRUE(view().Timer_ReviewCheck->enabled());
    }
    // The expected index is computed from the field of 20.0 by the same conversion function, so
    // the case does not depend on the magnification table.
    EXPECT_EQ(sm().GetMagIndexOfForm(&view()), GetMagIndexFromFov(2, 20.0));
    EXPECT_EQ(sm().GetScanSpeedOfForm(&view()), 3);
    // Stopped again so that no review tick is left running when the case ends.
    view().Timer_ReviewCheck->setEnabled(false);
}

TEST_F(FactoryHandlersTest, TheLoginsLevelDecidesTheTrimButtonAndTheIonColumnIsTold)
{
    // Levels 1 and 2 must give a disabled, blank button and level 3 an enabled one. The caption is
    // compared with its trailing spaces.
    for (uint8_t level : { 1, 2, 3 }) {
        logIn(level);
        view().ApplyUserFolder();
        EXPECT_EQ(view().SPB_TRIM->isEnabled(), level == 3) << int(level);
        EXPECT_EQ(view().SPB_TRIM->Caption(), level == 3 ? QStringLiteral("ADVANCE                    ") : QString());
        // UserLevelChanged hands back the level just applied, which is the value meant for the ion
        // column.
        EXPECT_EQ(view().UserLevelChanged(), level);
    }
    // Without a folder of its own the user has the common programs only.
    EXPECT_TRUE(view().RadioButtonCommon->Checked());
    EXPECT_FALSE(view().RadioButtonCommon->isEnabled());
    EXPECT_FALSE(view().RadioButtonUser->isEnabled());
    // The folder is kept with a Windows separator and compared as text, before any mapping to a
    // local path.
    EXPECT_EQ(view().FProgramFile->Folder, KyrSysInfo->GetHomePath() + QStringLiteral("\\Program"));
}

TEST_F(FactoryHandlersTest, TheMainWindowsLogoutPassesMinusOneToTheIonColumnControlThroughThisView)
{
    // The startup form lives on this stack while the global points at it, hence the reset to null
    // at the end.
    TStartupForm startup;
    StartupForm = &startup;
    logIn(2);
    // Starting from 1 with a login at 2 makes the final -1 distinct from both earlier levels.
    startup.ActiveIonCtrlX1->setUserLevel(1);
    Form_KyrMain->ApplyLogout();
    EXPECT_EQ(startup.ActiveIonCtrlX1->UserLevel(), -1);
    StartupForm = nullptr;
}

TEST_F(FactoryHandlersTest, AUserBelowLevelThreeChoosesTheProgramFolderTheMaintenanceWindowKeepsForHim)
{
    MainteParameters mainte;
    const QString own = QDir(testenv::root()).filePath(QStringLiteral("Own"));
    // The user is stored once, with level 1, and the rows change only the login's level. The
    // choice must therefore follow the login, while the folder comes from the stored record for
    // user 42.
    mainte.addUser(42, 1, own);
    KyrSysInfo->UserId = 42;
    const struct {
        uint8_t level;
        // One flag covers both button states: a user who may choose also starts on the personal
        // folder, and at level 3 the button is neither enabled nor checked.
        bool choice;
        QString folder;
    } cases[] = { { 1, true, own }, { 2, true, own }, { 3, false, KyrSysInfo->GetHomePath() } };
    for (const auto& c : cases) {
        logIn(c.level);
        view().ApplyUserFolder();
        EXPECT_EQ(view().RadioButtonUser->isEnabled(), c.choice) << int(c.level);
        EXPECT_EQ(view().RadioButtonUser->Checked(), c.choice) << int(c.level);
        EXPECT_EQ(view().FProgramFile->Folder, c.folder + QStringLiteral("\\Program")) << int(c.level);
    }
}

TEST_F(FactoryHandlersTest, ALevelThreeUserListsTheCommonProgramFilesWhateverPersonalSays)
{
    MainteParameters mainte;
    const QString own = QDir(testenv::root()).filePath(QStringLiteral("Own"));
    mainte.addUser(42, 3, own);
    KyrSysInfo->UserId = 42;
    // One program file in each folder, so the list shows which folder is read.
    for (const QString& file : { own + QStringLiteral("\\Program\\Mine.prf"),
             KyrSysInfo->GetHomePath() + QStringLiteral("\\Program\\Shared.prf") }) {
        // The names use Windows separators, so they are mapped to a local path before the
        // directories and files are made.
        const QString path = MapWindowsPath(file);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[GENERAL]\r\nPROGTYPE=0\r\n");
    }
    // Level 2 comes last on purpose: after two passes that list Shared, the list has to be read
    // again to show Mine. Level 4 shows that the rule is three and above.
    for (const auto& [level, listed] : { std::pair { 3, "Shared" }, std::pair { 4, "Shared" }, std::pair { 2, "Mine" } }) {
        logIn(static_cast<uint8_t>(level));
        view().ApplyUserFolder();
        // "Personal" pressed, even where the login left it unusable.
        view().RadioButtonUser->setEnabled(true);
        view().RadioButtonUser->setChecked(true);
        view().RadioButtonUserClick(view().RadioButtonUser);
        // The list holds the file name without its folder or the .prf ending.
        EXPECT_EQ(view().CbBox_ProgramFile->Items(), QStringList { QLatin1String(listed) }) << level;
    }
}

TEST_F(FactoryHandlersTest, TheOptionsDecideCadNavigationAndTheSemChamberReading)
{
    // Another case may already have created the options, so they are made here only when the
    // global is still null.
    if (!KyrOption)
        KyrOption = new TOption(home);
    // Monitoring is on in both rows, which leaves differential pumping as the only one of these
    // options that decides the chamber labels.
    KyrOption->SetOption(QStringLiteral("Monitoring SEM"), true);
    for (const auto& [cad, differential] : { std::pair { false, false }, std::pair { true, true } }) {
        KyrOption->SetOption(QStringLiteral("CAD Linkage for Advantest"), cad);
        KyrOption->SetOption(QStringLiteral("SEM Differential Pumping"), differential);
        Form_KyrMain->ApplyOptionLayout();
        EXPECT_EQ(view().CadNavi->isEnabled(), cad);
        // The process-data dialog offers the beam choice, and the view shows the SEM chamber, together.
        CreateForm(KYRPropertyDlg_ProcessData);
        EXPECT_EQ(view().Label_SEMChamber->isVisibleTo(view().Panel_HardwareMonitor), differential);
        EXPECT_EQ(view().Label_SEMChamberValue->isVisibleTo(view().Panel_HardwareMonitor), differential);
        // Deleted in each pass so that the next dialog is built after the options have changed,
        // and cleared because CreateForm fills this same global.
        delete KYRPropertyDlg_ProcessData;
        KYRPropertyDlg_ProcessData = nullptr;
    }
}

TEST_F(FactoryHandlersTest, TheImageMenuOffersItsEditorsWithAreasAndNoneWhileProcessing)
{
    // Separators are recorded as dashes so that one list comparison covers the order and the
    // grouping as well as the captions.
    QStringList captions;
    for (const QAction* a : view().PopupMenu_ImageArea->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(captions,
        (QStringList { "Properties", "Program Properties", "-", "Delete All", "Delete Selected Data", "Select All", "-",
            "Scan", "-", "Create Program Data", "Create Etch Data", "Create Depo Data", "Line Style", "-",
            "Properties Dialog", "Save Process Data", "-", "Export Image", "Display Information", "-",
            "Stretch Mode Setting", "Auto Bitmap Generator", "-", "CAD Navigation", "Monitor Review", "Micro Probe", "-",
            "Append Image To KRF", "-", "Check Array Process Position", "Set BMP To Vector Converter" }));
    EXPECT_FALSE(view().MI_Property->isEnabled());
    EXPECT_FALSE(view().MI_ProgramProperty->isEnabled());
    // Creating and deleting through the menu must update the property entries at once; the popup
    // handler is not called in between.
    view().MI_CreateEtchData->trigger();
    EXPECT_EQ(areas(), 1);
    EXPECT_TRUE(view().MI_Property->isEnabled());
    view().MI_AllDeleteProcessData->trigger();
    EXPECT_EQ(areas(), 0);
    EXPECT_FALSE(view().MI_Property->isEnabled());
    view().LockOperation();
    // While operation is locked the menu is kept from opening by itself; unlocking must restore
    // that.
    EXPECT_FALSE(view().PopupMenuAutoPopup);
    view().UnlockOperation();
    EXPECT_TRUE(view().PopupMenuAutoPopup);
}

TEST_F(FactoryHandlersTest, TheViewHoldsItsPlaceAndSizeWhileLocked)
{
    view().show();
    EXPECT_TRUE(view().FLockPosition);
    EXPECT_TRUE(view().FLockSize);
    const QRect placed = view().geometry();
    EXPECT_EQ(placed.size(), QSize(1024, 1024));
    // With both locks set, a move and a resize are attempted and the geometry must come out
    // unchanged.
    view().move(placed.topLeft() + QPoint(40, 30));
    view().resize(500, 400);
    EXPECT_EQ(view().geometry(), placed);
    // Lifting the position lock alone lets the same move through, while the size stays at 1024 by
    // 1024, so the two locks work independently.
    view().FLockPosition = false;
    view().move(placed.topLeft() + QPoint(40, 30));
    EXPECT_EQ(view().pos(), placed.topLeft() + QPoint(40, 30));
    EXPECT_EQ(view().size(), QSize(1024, 1024));
    view().hide();
}
