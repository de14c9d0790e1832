/*
 * Drives the window that adjusts the SEM column and checks what reaches the column. The tests call
 * the window's handlers or click its controls, then read the outcome from the column interface,
 * the SEM data object or the ports and outputs of the simulator. UpdateMonitor carries column
 * values back into bars and labels. The later tests follow whole conditions, which are read from
 * .sem files, applied in a fixed order of steps, parked in Temp.sem and restored, or saved under a
 * name the user picks.
 */
#include <tuple>

#include <QFileDialog>

#include "columns/sem/tests/SemFixture.h"
#include "columns/tests/FileDialogAnswer.h"
#include "screens/ScreenCtrl.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/NumEdit.h"
#include "platform/base/IniFile.h"
#include "platform/base/SysUtils.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"

// Base of the window tests. The small helpers imitate the user at the level of the event handlers,
// and writesTo reads back how often an output was written.
class SemAdjWindow : public SemAdjTest
{
protected:
    // Hands the position to the handler without moving the bar itself; a test that checks the
    // bar's position calls UpdateMonitor first.
    void scroll(TScrollBar* bar, int position) { bar->OnScroll(bar, TScrollCode::scTrack, position); }
    void press(TSpeedButton* b, bool down)
    {
        b->setDown(down);
        b->OnClick(b);
    }
    // Answers the next file dialog with a file of the SEM folder; records
    // the name it proposed.
    void chooseFile(const QString& name, QString* proposed = nullptr)
    {
        columntests::AnswerFileDialog(semFolder(), name, proposed);
    }
    // An image window on the second monitor: screen 1, the active one.
    void showImageOnActiveScreen()
    {
        image.setGeometry(1400, 100, 200, 200);
        sm().ActiveScreen = 1;
        sm().RecordOf(1)->ImageForm = &image;
    }
    // A member, because the screen record keeps its address after showImageOnActiveScreen has
    // returned.
    QWidget image;
    int writesTo(int address) const
    {
        int n = 0;
        for (const QString& w : callsOf("WriteAnalogOutput"))
            n += w.startsWith(QString::number(address) + ',');
        return n;
    }
};

TEST_F(SemAdjWindow, ScrollBarsSendTheirScaledValuesAndTheShiftBarsDriveTheColumnDirectly)
{
    // Values of the data object that the shift bar must leave alone, since it writes to the column
    // directly; they are checked again after the loop.
    data().SetBeamShiftX(1.0);
    data().SetPanShiftX(2.0);
    // The first two cases are the ends of one scale: position 0 gives -0.06 and 4095 gives
    // 0.05997, one step of 0.12 / 4096 short of +0.06. The acceleration bar runs downwards
    // instead, 30 giving -3.0.
    const struct {
        TScrollBar* TFormSemAdj::*bar;
        int position;
        double (*sent)();
        double expected;
    } cases[] = {
        { &TFormSemAdj::ScrollBar_DRXK, 0, [] { return KyrCom->GetMSemDrxK(); }, -0.06 },
        { &TFormSemAdj::ScrollBar_DRXK, 4095, [] { return KyrCom->GetMSemDrxK(); }, 4095 * 0.12 / 4096 - 0.06 },
        { &TFormSemAdj::ScrollBar_Acc, 30, [] { return FormSemAdj->SEMData->GetAcc(); }, -3.0 },
        { &TFormSemAdj::ScrollBar_Aliner1ShiftX, 1024, [] { return KyrCom->GetMSemAlign1ShiftX(); }, -6.0 },
        { &TFormSemAdj::ScrollBar_Aliner2TiltYK, 2048, [] { return KyrCom->GetMSemAlign2TiltYK(); }, 2.5 },
        { &TFormSemAdj::ScrollBar_FSYK, 1024, [] { return KyrCom->GetMSemFsyK(); }, 1.0 },
        { &TFormSemAdj::ScrollBar_K2, 3072, [] { return KyrCom->GetMSemStigmaK2(); }, 1.5 },
        { &TFormSemAdj::ScrollBar_VBLK, 3072, [] { return KyrCom->GetMSemVblk(); }, 6.0 },
        { &TFormSemAdj::ScrollBar_ShiftX, 3000, [] { return KyrCom->GetMSemBeamShiftX(); }, -10.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((w().*c.bar)->objectName().toStdString());
        scroll(w().*c.bar, c.position);
        EXPECT_NEAR(c.sent(), c.expected, 1e-12);
    }
    EXPECT_DOUBLE_EQ(data().GetBeamShiftX(), 1.0);
    EXPECT_DOUBLE_EQ(data().GetPanShiftX(), 2.0);
    // The way back: the column's -10.0 becomes position 3000 again and is shown with the opposite
    // sign, and 0.05997 is shown rounded as 0.060.
    w().UpdateMonitor();
    EXPECT_EQ(w().Label_ShiftXValue->Caption(), QStringLiteral("10.000um"));
    EXPECT_EQ(w().ScrollBar_ShiftX->Position(), 3000);
    EXPECT_EQ(w().SliderOf(w().ScrollBar_DRXK)->Label->Caption(), QStringLiteral(" 0.060"));
    EXPECT_EQ(w().ScrollBar_Acc->Position(), 30);
    EXPECT_EQ(w().Label_AccValue->Caption(), QStringLiteral("-3.0V"));
}

TEST_F(SemAdjWindow, WobblerAmplitudesFollowTheModeAndOnlyTickedStigmaChannelsRun)
{
    // lensBits and stigmaBits are the port bits a mode must switch on. Bit 0x1 is set in each
    // running mode, 0x8 is added for O.L. and 0x4 for C.L.; a code of -1 means the amplitude
    // output is not checked.
    const struct {
        const char* what;
        int mode;
        int amp; // 0: no amplitude button down
        int code;
        int lensBits;
        int stigmaBits;
    } cases[] = {
        { "O.L. with 5: 0.05", 3, 5, 13, 0x1 | 0x8, 0 },
        { "C.L. with none: 0.3", 1, 0, 154, 0x1 | 0x4, 0 },
        { "C.L. Align with 1: 0.2", 2, 1, 51, 0x1, 0 },
        { "Def Align, X1 only", 4, 3, 154, 0x1, 0x2 },
        { "Stg Align, X1 only", 5, 3, 154, 0x1, 0x2 },
        { "OFF", 0, 3, -1, 0, 0 },
    };
    TSpeedButton* amps[] = { w().WobAmp1, w().WobAmp2, w().WobAmp3, w().WobAmp4, w().WobAmp5 };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (TSpeedButton* b : amps)
            b->setDown(false);
        if (c.amp > 0)
            amps[c.amp - 1]->setDown(true);
        w().RdGroup_WobblerMode->setItemIndex(-1);
        w().RdGroup_WobblerMode->setItemIndex(c.mode);
        if (c.code >= 0) {
            EXPECT_EQ(sim().analogOutput(0x709), c.code);
        }
        // The masks pick the wobbler's bits. Bit 0x2 of port 0x701 is the C.L. power and bit 0x1
        // of port 0x703 the coil clear, so both are left out.
        EXPECT_EQ(sim().outputPort(0x701) & 0xD, c.lensBits);
        EXPECT_EQ(sim().outputPort(0x703) & 0x1E, c.stigmaBits);
        EXPECT_EQ(!w().GrpStigmaSel->isHidden(), c.mode >= 4);
    }
    w().RdGroup_WobblerMode->setItemIndex(5);
    w().ChkStgY2->setChecked(true);
    EXPECT_EQ(sim().outputPort(0x703) & 0x1E, 0x2 | 0x10);
}

TEST_F(SemAdjWindow, TheStigmatorJogStopsAtTenAndTheTimerStepsWhileAButtonIsHeld)
{
    // From 9.95 a step of 0.1 would lead to 10.05; the jog stops at 10.0, and a second press stays
    // there.
    data().SetStigmaX(9.95);
    w().CbBox_StigXIncValue->setText(QStringLiteral("0.1"));
    for (int i = 0; i < 2; ++i) {
        w().KyrBtn_StigMouseDown(w().KyrBtn_StigXUp, TMouseButton::mbLeft, {}, 0, 0);
        EXPECT_DOUBLE_EQ(KyrCom->GetMSemStigmaX(), 10.0);
    }
    w().KyrBtn_StigMouseDown(w().KyrBtn_StigYDown, TMouseButton::mbLeft, {}, 0, 0);
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemStigmaY(), -0.1);
    // The right button does nothing; without a button held the timer neither.
    w().KyrBtn_StigMouseDown(w().KyrBtn_StigYDown, TMouseButton::mbRight, {}, 0, 0);
    w().Timer_StigJogTimer(nullptr);
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemStigmaY(), -0.1);
}

TEST_F(SemAdjWindow, TheTiltOffsetIsWrittenBackAsFiftyFiveAndABadOneKeepsFiftyFiveWithAMessage)
{
    const QString ini = QDir(home).filePath(QStringLiteral("KyrMSem.ini"));
    EXPECT_EQ(IniFile(ini).ReadString(QStringLiteral("GENERAL"), QStringLiteral("SEM_TILT_OFFSET"), {}),
        QStringLiteral("55"));
    EXPECT_EQ(w().Label_ScanRotOffsetValue->Caption(), QStringLiteral("  0.000 deg"));

    IniFile(ini).WriteString(QStringLiteral("GENERAL"), QStringLiteral("SEM_TILT_OFFSET"), QStringLiteral("42.5"));
    w().LoadTiltOffset();
    EXPECT_DOUBLE_EQ(sm().BeamCtrl->ColumnAngle, 42.5);

    IniFile(ini).WriteString(QStringLiteral("GENERAL"), QStringLiteral("SEM_TILT_OFFSET"), QStringLiteral("fifty"));
    // The bad text is met while a new window is being created. The angle must go from 42.5 to the
    // default 55 with one message, and the rest of the creation must still take place.
    FormSemAdj->Free();
    FormSemAdj = nullptr;
    CreateForm(FormSemAdj);
    EXPECT_DOUBLE_EQ(sm().BeamCtrl->ColumnAngle, 55.0);
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    const QString text = testenv::dialogs().texts().first();
    EXPECT_TRUE(text.contains(QLatin1String("KyrMSem.ini")) && text.contains(QLatin1String("SEM_TILT_OFFSET")))
        << text.toStdString();
    // The creation went on.
    EXPECT_EQ(w().RdGroup_WobblerMode->Items().size(), 6);
    EXPECT_TRUE(w().KyrBtn_Adjust->Down());
    EXPECT_FALSE(KyrCom->IsMSemCLAlignMode());
}

TEST_F(SemAdjWindow, ResetButtonsResetOnEveryClick)
{
    // The values are spoilt again in each pass, so a button that acted on its first click alone
    // would be found out in the second.
    for (int i = 0; i < 2; ++i) {
        data().SetOLCoarse(0.25);
        w().KyrBtn_OverLoadReset->Click();
        EXPECT_EQ(sim().analogOutput(0x70A), 4095);
        EXPECT_EQ(sim().analogOutput(0x70B), 4095);
        KyrCom->WriteReg(0x712, 100);
        w().KyrBtn_StigmaReset->Click();
        EXPECT_EQ(sim().analogOutput(0x712), 0);
    }
}

TEST_F(SemAdjWindow, TheFirstCoilMovementAfterTheCoilWasOffReachesTheCoil)
{
    ASSERT_FALSE(data().CoilOn());
    // The middle position 2048 is zero current, so 3072 is 1024 steps above it. The first movement
    // has to switch the coil on and also bring its value to the output, with a single write.
    scroll(w().ScrollBar_CoilX, 3072); // +0.125 A
    EXPECT_TRUE(data().CoilOn());
    EXPECT_TRUE(w().KyrBtn_CoilOnOff->Down());
    EXPECT_EQ(writesTo(0x718), 1);
    EXPECT_NEAR(data().GetCoilX(), 0.125, 0.001);
    w().UpdateMonitor();
    EXPECT_EQ(w().Label_CoilXValue->Caption(), QStringLiteral(" 0.125A"));
    EXPECT_EQ(w().Label_CoilXVValue->Caption(), QStringLiteral(" 5.000V"));
    EXPECT_EQ(w().ScrollBar_CoilX->Position(), 3072);
    press(w().KyrBtn_CoilOnOff, false);
    EXPECT_EQ(sim().analogOutput(0x718), 2048);
    // A coil clear drives the coil through zero for a second.
    w().KyrBtn_CoilClear->Click();
    EXPECT_EQ(sim().storedValue(QStringLiteral("MSem.CoilClearPulseMs")).toLongLong(), 1000);
}

TEST_F(SemAdjWindow, ShowingSelectsTenMillimetresOnlyWhenTheSelectionChanges)
{
    // Index 0 is 5 mm and index 1 is 10 mm. Show moves the selection from 0 to 1, and this change
    // sends 10 mm to the column.
    w().RdGroup_WD->setItemIndex(0);
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemWD(), 5.0);
    w().Show();
    EXPECT_EQ(w().RdGroup_WD->ItemIndex(), 1);
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemWD(), 10.0);
    EXPECT_TRUE(w().Timer_Monitor->enabled());
    w().Close();
    EXPECT_FALSE(w().Timer_Monitor->enabled());
    // The file sets 5 mm in the column but leaves the choice at index 1. Show then selects what is
    // already selected, so nothing is sent and the 5 mm remain.
    data().LoadFromFile(writeSem(QStringLiteral("wd.sem"), "SEM_WD=0\r\n"), false);
    w().Show();
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemWD(), 5.0);
    w().Close();
}

TEST_F(SemAdjWindow, ZeroSetMakesThePresentRotationTheZeroOfTheSemScanRotation)
{
    showImageOnActiveScreen();
    sm().SetBeamKind(1, 1);
    KyrCom->SetSemScanRotation(12.5);
    w().KyrBtn_SRot0Deg->Click();
    // The offset comes from the rotation set in the column, hence the tolerance. The data object
    // and the beam control hold the window's own value and must equal it exactly.
    EXPECT_NEAR(w().ScanRotOffset, 12.5, 1e-3);
    EXPECT_DOUBLE_EQ(data().ScanRotOffset, w().ScanRotOffset);
    EXPECT_DOUBLE_EQ(sm().BeamCtrl->RotationOffset, w().ScanRotOffset);
    EXPECT_EQ(w().Label_ScanRotOffsetValue->Caption(), QStringLiteral(" 12.500 deg"));
}

TEST_F(SemAdjWindow, TheSpotBeamEnablesProbeSetWhichNotesTheProbeCurrent)
{
    press(w().KyrBtn_Spot, true);
    // If the call is missing, value() returns an empty text, so the comparison fails without
    // reading past the list. On is sent as -1 and off as 0.
    EXPECT_EQ(callsOf("SetSpotMode").value(0), QStringLiteral("-1"));
    ASSERT_TRUE(w().KyrBtn_SaveProbe->isEnabled());
    w().KyrBtn_SaveProbe->Click();
    EXPECT_DOUBLE_EQ(data().Ip, KyrCom->GetProbeCurrent());
    EXPECT_EQ(w().Label_ProbeSavedValue->Caption(), Format(QStringLiteral("%8.2fpA"), { data().Ip }));
    press(w().KyrBtn_Spot, false);
    EXPECT_EQ(callsOf("SetSpotMode").value(1), QStringLiteral("0"));
    EXPECT_FALSE(w().KyrBtn_SaveProbe->isEnabled());
}

TEST_F(SemAdjWindow, EnterTakesTheBeamSizeAndATextThatIsNoNumberLeavesItWithAMessage)
{
    data().BeamSize = 100.0;
    // The messages are not cleared between the passes, so the counts are running totals. The
    // second text leaves the 250 of the first in place.
    for (const auto& [text, size, messages] :
        { std::tuple<const char*, double, int> { "250", 250.0, 0 }, { "2.5.0", 250.0, 1 } }) {
        w().NumEdit_BeamSize->setText(QLatin1String(text));
        char key = 13;
        w().NumEdit_BeamSizeKeyPress(w().NumEdit_BeamSize, key);
        EXPECT_EQ(key, 0);
        EXPECT_DOUBLE_EQ(data().BeamSize, size) << text;
        EXPECT_EQ(testenv::dialogs().texts().size(), messages) << text;
    }
}

TEST_F(SemAdjWindow, TypedBeamSizesAndStigmatorStepsPastASingleAreRefusedWithAMessage)
{
    // 1e39 and -4e38 fit a double but lie beyond a single, whose largest value is about 3.4e38. A
    // comma as the decimal sign and blanks around the number are accepted.
    const struct {
        const char* text;
        bool taken;
    } cases[] = {
        { "12,5", true }, { " 0.2 ", true }, { "1e39", false }, { "-4e38", false }, { "1e308", false },
        { "inf", false }, { "nan", false }, { "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        data().BeamSize = 100.0;
        testenv::dialogs().clear();
        w().NumEdit_BeamSize->setText(QLatin1String(c.text));
        char key = 13;
        w().NumEdit_BeamSizeKeyPress(w().NumEdit_BeamSize, key);
        EXPECT_EQ(data().BeamSize != 100.0, c.taken);
        EXPECT_EQ(testenv::dialogs().texts().size(), c.taken ? 0 : 1);

        data().SetStigmaY(1.0);
        const double before = KyrCom->GetMSemStigmaY();
        testenv::dialogs().clear();
        w().CbBox_StigXIncValue->setText(QLatin1String(c.text));
        w().KyrBtn_StigMouseDown(w().KyrBtn_StigYUp, TMouseButton::mbLeft, {}, 0, 0);
        EXPECT_EQ(KyrCom->GetMSemStigmaY() != before, c.taken);
        EXPECT_EQ(testenv::dialogs().texts().size(), c.taken ? 0 : 1);
    }
}

TEST_F(SemAdjWindow, AStigmaStepOutsideItsRangeIsRefusedByNameAndTheStigmatorStays)
{
    w().Show();
    ASSERT_TRUE(userinput::ClickTab(w().PageControl_SEMAdjust, QStringLiteral("Stigma")));
    QWidget* box = userinput::Get(&w(), QStringLiteral("CbBox_StigXIncValue"));
    QWidget* up = userinput::Get(&w(), QStringLiteral("KyrBtn_StigYUp"));
    ASSERT_TRUE(userinput::Retype(box, QStringLiteral("0.2")));
    data().SetStigmaY(1.0);
    testenv::dialogs().clear();
    ASSERT_TRUE(userinput::Click(up));
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemStigmaY(), 1.2);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    // One text that is no number, then values below and above the range of 0.001 to 20. Each must
    // leave the stigmator where it was, bring back the last accepted step 0.2 and keep the repeat
    // timer stopped.
    for (const char* typed : { "abc", "-0.5", "25", "1e308" }) {
        SCOPED_TRACE(typed);
        data().SetStigmaY(1.0);
        const double before = KyrCom->GetMSemStigmaY();
        testenv::dialogs().clear();
        ASSERT_TRUE(userinput::Retype(box, QLatin1String(typed)));
        ASSERT_TRUE(userinput::Click(up));
        EXPECT_EQ(testenv::dialogs().texts(),
            QStringList { QStringLiteral("Stigma Step: '%1' is not a number from 0.001 to 20.").arg(QLatin1String(typed)) });
        EXPECT_EQ(KyrCom->GetMSemStigmaY(), before);
        EXPECT_EQ(w().CbBox_StigXIncValue->Text(), QStringLiteral("0.2"));
        EXPECT_FALSE(w().Timer_StigJog->enabled()) << "a refused step does not repeat";
    }
    w().Close();
}

TEST_F(SemAdjWindow, TheSecondMonitoringSemHidesTheDistanceChoiceAndShowsAtSixAndAHalf)
{
    // The fixture's window was created before this column was installed, so a new one is made
    // after the change.
    install("Monitoring SEM 2");
    FormSemAdj->Free();
    FormSemAdj = nullptr;
    CreateForm(FormSemAdj);
    EXPECT_TRUE(w().RdGroup_WD->isHidden());
    w().Show();
    EXPECT_DOUBLE_EQ(KyrCom->GetMSemWD(), 6.5);
    w().Close();
}

TEST_F(SemAdjWindow, AdjustUpLocksTheColumnSettingsButNotTheCoilOrTheLowerPages)
{
    // With Adjust up the column settings are locked box by box and page by page; the page control
    // itself stays enabled, so the coil page can still be reached and used.
    press(w().KyrBtn_Adjust, false);
    for (QWidget* locked : std::initializer_list<QWidget*> { w().GrBox_Acc, w().GrBox_CLOLSetting, w().GrBox_BeamShift,
             w().TabSheet_Align1, w().TabSheet_Align2, w().TabSheet_Def })
        EXPECT_FALSE(locked->isEnabled()) << locked->objectName().toStdString();
    EXPECT_TRUE(w().TabSheet_Coil->isEnabled());
    EXPECT_TRUE(w().PageControl_SEMAdjust->isEnabled());
    press(w().KyrBtn_Adjust, true);
    EXPECT_TRUE(w().GrBox_Acc->isEnabled());
}

// ---------------------------------------------------------------- condition changes

TEST_F(SemAdjWindow, AConditionChangeRunsItsStepsInOrderBehindTheWaitWindow)
{
    const QString file = writeSem(QStringLiteral("c.sem"), "SEM_SCANROT_OFFSET=10\r\n");
    showImageOnActiveScreen();
    sm().SetBeamKind(1, 1);
    // With the old zero at 2, a rotation of 7 stands for 5 degrees. The file moves the zero to 10,
    // so the rotation must become 15 to keep those 5 degrees.
    sm().BeamCtrl->RotationOffset = 2.0;
    KyrCom->SetScanRotation(7.0); // 5 degrees relative to the old zero
    sim().clearCalls();
    const int64_t start = GetTickCount();
    ASSERT_TRUE(w().ChangeCondition(file, false));
    EXPECT_EQ(GetTickCount() - start, 5000);
    EXPECT_EQ(Form_TimeWaitMessage->Label_Message->Caption(), QStringLiteral("Please Wait ...\r\n SEM Condition is Changing"));
    EXPECT_FALSE(Form_TimeWaitMessage->isVisible());

    // The order: the file's values, C.L. power, both scan modes (normal last),
    // the lens clear, the coil clear.
    QStringList steps;
    // Turns each port call into a short text: S or C for set or clear, the port in decimal and the
    // bits. S1793:2 is bit 0x2 set in port 0x701.
    for (const SimCall& c : sim().calls()) {
        const QString args = c.args.isEmpty() ? QString() : c.args.value(0).toString() + ':' + c.args.value(1).toString();
        if (c.method == QLatin1String("SetPortBits") || c.method == QLatin1String("ClearPortBits"))
            steps << c.method.left(1) + args;
    }
    const int acc = steps.indexOf(QStringLiteral("C1792:4"));
    const int power = steps.indexOf(QStringLiteral("S1793:2"));
    const int olClear = steps.indexOf(QStringLiteral("S1793:16"));
    const int coilClear = steps.indexOf(QStringLiteral("S1795:1"));
    // indexOf gives -1 for a step that is missing. Testing acc alone is enough, because the rising
    // order then puts the other three above 0.
    EXPECT_TRUE(acc >= 0 && acc < power && power < olClear && olClear < coilClear) << steps.join(' ').toStdString();
    EXPECT_EQ(steps.mid(power + 1, 6).join(' '), QStringLiteral("S1792:2 C1792:1 C1792:4 C1792:2 S1792:1 S1792:4"));
    EXPECT_EQ(sim().storedValue(QStringLiteral("MSem.OLClearPulseMs")).toLongLong(), 3000);
    EXPECT_EQ(sim().storedValue(QStringLiteral("MSem.CoilClearPulseMs")).toLongLong(), 1000);
    EXPECT_TRUE(w().KyrBtn_PowerCL->Down());
    EXPECT_FALSE(w().KyrBtn_CoilOnOff->Down());

    // The electron-beam image keeps its rotation relative to the new zero.
    EXPECT_DOUBLE_EQ(w().ScanRotOffset, 10.0);
    EXPECT_DOUBLE_EQ(sm().BeamCtrl->RotationOffset, 10.0);
    EXPECT_NEAR(KyrCom->GetScanRotation(), 15.0, 1e-3);
}

TEST_F(SemAdjWindow, AConditionChangeOnTheIonBeamLeavesTheBeamControlsOffset)
{
    showImageOnActiveScreen();
    // Beam kind 0 is the ion beam. The window takes the new offset of 10, but the beam control
    // keeps its 2 while the ion image is active.
    sm().SetBeamKind(1, 0);
    sm().BeamCtrl->RotationOffset = 2.0;
    ASSERT_TRUE(w().ChangeCondition(writeSem(QStringLiteral("c.sem"), "SEM_SCANROT_OFFSET=10\r\n"), false));
    EXPECT_DOUBLE_EQ(w().ScanRotOffset, 10.0);
    EXPECT_DOUBLE_EQ(sm().BeamCtrl->RotationOffset, 2.0);
}

TEST_F(SemAdjWindow, RestoringWithoutTempSemAppliesNothingAndSaysSo)
{
    sim().clearCalls();
    EXPECT_FALSE(w().RestoreTempCondition());
    EXPECT_TRUE(sim().calls().empty());
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts().first().contains(QLatin1String("Temp.sem")));
    EXPECT_FALSE(Form_TimeWaitMessage->isVisible());
    EXPECT_DOUBLE_EQ(data().GetAcc(), 0.0);
}

TEST_F(SemAdjWindow, ParkingWritesTempSemOnlyInTheOwnConditionAndTheLabelsKeepTheUsersFile)
{
    const QString mine = writeSem(QStringLiteral("mine.sem"), "SEM_Ip=4\r\nSEM_Coil_On=1\r\n");
    chooseFile(QStringLiteral("mine.sem"));
    w().KyrBtn_LoadClick(w().KyrBtn_Load);
    ASSERT_EQ(data().FileName, mine);
    EXPECT_EQ(w().KyrLabel_FileName->Caption(), mine);
    EXPECT_EQ(w().Shape_FileName->toolTip(), mine);
    EXPECT_EQ(MainteForm->KyrLabel_FileName->Caption(), mine);
    EXPECT_EQ(w().Label_ProbeSavedValue->Caption(), QStringLiteral("    4.00pA"));
    EXPECT_TRUE(w().KyrBtn_CoilOnOff->Down());

    // SaveTempCondition stores under condition 16 and refuses under 3 without leaving a file.
    Form_KyrMain->LastNeutralizeCondition = 3;
    EXPECT_FALSE(w().SaveTempCondition());
    EXPECT_FALSE(QFileInfo::exists(TFormSemAdj::TempConditionFile()));
    Form_KyrMain->LastNeutralizeCondition = 16;
    // This value travels through the rest of the test: it is parked in Temp.sem, saved to the
    // user's file and, after -4.0 has replaced it, brought back by the restore.
    data().SetCL(-1.25);
    EXPECT_TRUE(w().SaveTempCondition());
    EXPECT_TRUE(QFileInfo::exists(TFormSemAdj::TempConditionFile()));
    // Parking writes to Temp.sem but must not take over its name, or the next Save would go there
    // instead of to the user's file.
    EXPECT_EQ(data().FileName, mine);
    EXPECT_EQ(w().KyrLabel_FileName->Caption(), mine);
    // A later Save writes the user's file.
    w().KyrBtn_Save->Click();
    EXPECT_EQ(IniFile(mine).ReadString(QStringLiteral("SEM_OPTICS"), QStringLiteral("SEM_CL"), {}),
        QStringLiteral("-1.25"));
    // And the parked condition comes back.
    data().SetCL(-4.0);
    ASSERT_TRUE(w().RestoreTempCondition());
    EXPECT_DOUBLE_EQ(data().GetCL(), -1.25);
}

TEST_F(SemAdjWindow, SaveWithoutAFileOrOnLastSemAsksForANameOfTodaysDate)
{
    QString proposed;
    chooseFile(QStringLiteral("x.sem"), &proposed);
    w().KyrBtn_Save->Click();
    // The quotation marks keep SEM as plain text in the format, so 14 December 2026 gives
    // SEM261214.
    EXPECT_EQ(QFileInfo(proposed).completeBaseName(), FormatDateTime(QStringLiteral("\"SEM\"yymmdd"), Now()));
    EXPECT_TRUE(QFileInfo::exists(QDir(semFolder()).filePath(QStringLiteral("x.sem"))));
    // Last.sem does not count as a name the user chose: Save must ask again and leave Last.sem
    // unwritten.
    data().FileName = QDir(semFolder()).filePath(QStringLiteral("Last.sem"));
    chooseFile(QStringLiteral("y.sem"));
    w().KyrBtn_Save->Click();
    EXPECT_FALSE(QFileInfo::exists(QDir(semFolder()).filePath(QStringLiteral("Last.sem"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(semFolder()).filePath(QStringLiteral("y.sem"))));
    EXPECT_EQ(w().KyrLabel_FileName->Caption(), QDir(semFolder()).filePath(QStringLiteral("y.sem")));
}
