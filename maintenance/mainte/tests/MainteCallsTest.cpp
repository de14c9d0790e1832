// What the other areas reach of the maintenance window through its small
// headers: nothing (or the stated default) without the window, the window's
// own values and button states with it.
#include <gtest/gtest.h>

#include <QLineSeries>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/windows/ApertureTables.h"
#include "foundation/windows/GasGuns.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "maintenance/mainte/tests/MainteFixture.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/KYRDragLine.h"

// Compares what the small headers return with the members of the window itself, so each test
// either makes the window first or relies on there being none.
class MainteCalls : public MainteWindowFixture
{
protected:
    static TMainteForm& makeWindow()
    {
        // The global is set before DoCreate runs, so the window can already be found through it
        // while it is being created.
        MainteForm = new TMainteForm();
        MainteForm->DoCreate();
        return *MainteForm;
    }
    static TCheckBox& box(const char* name)
    {
        // The name has to be that of a check box of the window, since the caller is given a
        // reference to it.
        auto* b = MainteForm->findChild<TCheckBox*>(QLatin1String(name));
        EXPECT_NE(b, nullptr) << name;
        return *b;
    }
};

TEST_F(MainteCalls, WithoutTheWindowValuesAreAbsentAndOperationsDoNothing)
{
    // A window left by another test would make all the checks below meaningless, so the test stops
    // here if there is one.
    ASSERT_EQ(MainteForm, nullptr);
    EXPECT_FALSE(maintewindow::Present());
    EXPECT_FALSE(maintewindow::AcbAdmissionLevel());
    EXPECT_FALSE(maintewindow::MatchingAdmissionLevel());
    EXPECT_FALSE(maintewindow::RelayPointAcbTargetSEM());
    EXPECT_FALSE(maintewindow::RelativeMoving());
    EXPECT_FALSE(maintewindow::BaseBrightnessInUse());
    EXPECT_FALSE(maintewindow::SkipError());
    EXPECT_FALSE(maintewindow::InfraredLightOn());
    EXPECT_FALSE(maintewindow::UserProgDataPath(1));
    // The stage may move and the lens values count as kept: there is no
    // restriction and no table to keep them in.
    EXPECT_TRUE(maintewindow::RestoreStageTilt(true));
    EXPECT_TRUE(aptables::StoreApOptics());
    EXPECT_FALSE(aptables::ApProbeCurrent(nullptr, 5, 1));
    EXPECT_EQ(aptables::SelectedApTable(), nullptr);
    EXPECT_EQ(maintewindow::UserTable(), nullptr);
    EXPECT_EQ(maintewindow::TFEData(), nullptr);
    EXPECT_EQ(maintewindow::EShowerCurve(0), nullptr);
    EXPECT_EQ(gasguns::Etch(), nullptr);
    EXPECT_EQ(gasguns::Depo(), nullptr);
    // The path is passed by reference; the text put in beforehand shows that it is left alone
    // without a window.
    QString path = QStringLiteral("kept");
    maintewindow::GetUserDataPath(1, path);
    EXPECT_EQ(path, QLatin1String("kept"));
    // These return nothing to compare; it is enough that they come back without a window to work
    // on.
    maintewindow::SwitchInfraredLight(true);
    maintewindow::ResetGunStart();
}

TEST_F(MainteCalls, TheAutomaticProcessingSettingsAreTheOnesTheWindowShows)
{
    TMainteForm& w = makeWindow();
    for (const bool ticked : { true, false }) {
        box("CkBox_SkipError").setChecked(ticked);
        box("CkBox_UseBaseBrightness").setChecked(ticked);
        EXPECT_EQ(maintewindow::SkipError(), ticked);
        // The base brightness has a value only while its box is ticked, and is then the window's
        // own number. Unticked it is absent, which a caller can tell from a brightness of 0.
        EXPECT_EQ(maintewindow::BaseBrightnessInUse().has_value(), ticked);
        if (ticked)
            EXPECT_DOUBLE_EQ(*maintewindow::BaseBrightnessInUse(), w.GetBaseBrightness());
    }
    EXPECT_EQ(maintewindow::AcbAdmissionLevel(), w.GetAcbAdmissionLevel());
    EXPECT_EQ(maintewindow::MatchingAdmissionLevel(), w.GetMatchingAdmissionLevel());
    EXPECT_EQ(maintewindow::RelayPointAcbTargetSIM(), w.GetRelayPointAcbTargetSIM());
    EXPECT_EQ(maintewindow::RelativeMoving(), w.IsRelativeMoving());
    // These compare pointers: the caller gets the window's own object and not a copy, so it is
    // valid only as long as the window is.
    EXPECT_EQ(maintewindow::TFEData(), w.TFEData.get());
    EXPECT_EQ(gasguns::Etch(), w.EtchGasGun);
    EXPECT_EQ(maintewindow::EShowerCurve(2), w.EmiDataB);
}

TEST_F(MainteCalls, TheChamberLightIsSwitchedThroughTheWindowsButtons)
{
    TMainteForm& w = makeWindow();
    // The light starts switched off, so the first switch below is a real change. After it one
    // button is down and the other up.
    ASSERT_EQ(maintewindow::InfraredLightOff(), true);
    maintewindow::SwitchInfraredLight(true);
    EXPECT_TRUE(w.KyrBtn_IRLightON->Down());
    EXPECT_FALSE(w.KyrBtn_IRLightOFF->Down());
    EXPECT_EQ(maintewindow::InfraredLightOn(), true);
    maintewindow::SwitchInfraredLight(false);
    EXPECT_TRUE(w.KyrBtn_IRLightOFF->Down());
    EXPECT_EQ(maintewindow::InfraredLightOn(), false);
}

TEST_F(MainteCalls, AnATypeBeamConditionShowsItsApertureOrTheFirstAtTenKilovolts)
{
    options({ "ASEM" });
    makeWindow();
    auto* ap = MainteForm->findChild<TComboBox*>(QStringLiteral("CbBox_ApNoSEM2A"));
    auto* acc = MainteForm->findChild<TComboBox*>(QStringLiteral("CbBox_AccSEM2A"));
    ASSERT_TRUE(ap && acc);
    // Aperture 2 has to exist in the box for the first case to count as valid.
    ASSERT_GE(ap->Items().size(), 2);
    const struct {
        int apertureNo;
        int index;
        const char* acc;
    } cases[] = { { 2, 1, "5000" }, { 0, 0, "10000" }, { static_cast<int>(ap->Items().size()) + 1, 0, "10000" } };
    // Number 2 is valid and gives index 1 with the 5000 passed in. Numbers 0 and one past the last
    // entry are just outside the range, and both fall back to index 0 and 10000 although 5000 was
    // passed. The high current box follows its argument in each case.
    for (const auto& c : cases) {
        maintewindow::ShowASEMBeamCondition(2, 5000, c.apertureNo, c.apertureNo == 2);
        EXPECT_EQ(ap->ItemIndex(), c.index) << c.apertureNo;
        EXPECT_EQ(acc->Text(), QLatin1String(c.acc)) << c.apertureNo;
        EXPECT_EQ(box("CkBox_HiCurrentSEM2A").Checked(), c.apertureNo == 2);
    }
}

TEST_F(MainteCalls, TheScanRotationJogCountsOnlyWhileItsBoxIsTicked)
{
    TMainteForm& w = makeWindow();
    ASSERT_TRUE(w.CheckBox_SRotInProcs && w.NumEdit_SRotJogStep && w.NumEdit_SRotJogInterval);
    w.NumEdit_SRotJogStep->setDoubleValue(0.5);
    w.NumEdit_SRotJogInterval->setDoubleValue(2.0);
    w.CheckBox_SRotInProcs->setChecked(false);
    EXPECT_FALSE(maintewindow::ScanRotationJogInProcess());
    w.CheckBox_SRotInProcs->setChecked(true);
    const auto jog = maintewindow::ScanRotationJogInProcess();
    // Stops here if there is no jog, because the next lines read through it.
    ASSERT_TRUE(jog);
    EXPECT_EQ(jog->Step, 0.5);
    EXPECT_EQ(jog->Interval, 2.0);
}

TEST_F(MainteCalls, TheStageLimitStateAndGroupAreTheWindows)
{
    TMainteForm& w = makeWindow();
    for (const bool on : { true, false }) {
        w.KyrBtnLimitON->setDown(on);
        EXPECT_EQ(maintewindow::StageLimitsOn(), on);
        maintewindow::ShowStageLimitGroup(on);
        // isHidden tells whether the group itself was hidden. isVisible would be false for either
        // setting, because the window is not shown in this test.
        EXPECT_EQ(!w.KyrGroupBoxStageMovingLimit->isHidden(), on);
    }
}

TEST_F(MainteCalls, TheDragLineTakesTheColumnAnglesGivenAndKeepsTheOthers)
{
    maintewindow::TakeColumnAngles(45.0, 30.0, 52.0); // no window: nothing
    TMainteForm& w = makeWindow();
    ASSERT_NE(w.DragLine, nullptr);
    // Known starting angles, different from each other, so that an angle which should be kept can
    // be told from one that was overwritten or mixed up.
    w.DragLine->SEMColumnAngle = 1.0;
    w.DragLine->ArColumnAngle = 2.0;
    // The cases run on the same drag line and build on each other: the 45 given in the second is
    // what the third expects to find kept. The FIB angle is not optional and is taken each time,
    // even when it is 0.
    const struct {
        std::optional<double> sem, ar;
        double fib;
        double semAfter, arAfter;
    } cases[] = { { std::nullopt, std::nullopt, 0.0, 1.0, 2.0 }, { 45.0, std::nullopt, 52.0, 45.0, 2.0 },
        { std::nullopt, 30.0, 0.0, 45.0, 30.0 } };
    for (const auto& c : cases) {
        maintewindow::TakeColumnAngles(c.sem, c.ar, c.fib);
        EXPECT_DOUBLE_EQ(w.DragLine->SEMColumnAngle, c.semAfter);
        EXPECT_DOUBLE_EQ(w.DragLine->ArColumnAngle, c.arAfter);
        EXPECT_DOUBLE_EQ(w.DragLine->TiltedFibAngle, c.fib);
    }
}
