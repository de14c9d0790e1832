/*
 * Drives the FIB adjust window through its own controls and checks what comes out in three places:
 * the calls recorded by the simulated instrument, the condition record behind the window, and the
 * captions and slider positions. Most tests clear the recorded calls just before the action under
 * test, so that values set while preparing do not count. Captions are refreshed by calling
 * UpdateMonitor directly, not by waiting for the timer. Dialogs are answered by a handler that
 * must be installed before the button that opens them is clicked.
 */
#include <cmath>

#include <QFileDialog>

#include "columns/fib/OptAdjForm.h"
#include "columns/fib/tests/FibFixture.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"

class FibAdj : public FibTest
{
protected:
    TFormFibAdj& w() { return *FormFibAdj; }
    // Answers the next file dialog with a file of the FIB folder; records
    // the name it proposed.
    void chooseFile(const QString& name, QString* proposed = nullptr)
    {
        // The handler stays installed until it is replaced or TearDown clears it, so the string
        // behind proposed must live as long as dialogs can open. A dialog that is not a file
        // dialog, such as a message, is answered with Cancel.
        testenv::dialogs().onModal = [this, name, proposed](QWidget* dlg) {
            auto* fd = qobject_cast<QFileDialog*>(dlg);
            if (!fd)
                return static_cast<int>(mrCancel);
            // Read before selectFile below, which replaces the name the window proposed.
            if (proposed)
                *proposed = fd->selectedFiles().value(0);
            fd->selectFile(QDir(fibFolder()).filePath(name));
            return static_cast<int>(mrOk);
        };
    }
};

TEST_F(FibAdj, EverySliderScaleMapsBothWaysWithTheFloorRule)
{
    const struct {
        TScrollBar* TFormFibAdj::*bar;
        int position;
        double value;
    } cases[] = {
        { &TFormFibAdj::ScrollBar_CL, 2048, 5.0 },
        { &TFormFibAdj::ScrollBar_Aliner1ShiftX, 1024, -5.0 },
        { &TFormFibAdj::ScrollBar_Aliner1TiltYK, 3072, 1.0 },
        { &TFormFibAdj::ScrollBar_Aliner2TiltXK, 1024, -1.0 },
        { &TFormFibAdj::ScrollBar_Aliner2ShiftYK, 2048, 0.0 },
        { &TFormFibAdj::ScrollBar_MAGGainXK, 1024, 0.5 },
        { &TFormFibAdj::ScrollBar_MAGRatioYK, 2048, 1.0 },
        { &TFormFibAdj::ScrollBar_AxisLoX, 2047, 2047.0 },
        // 0.7 x 4096 is 2867.2: the floor.
        { &TFormFibAdj::ScrollBar_FSXK, 2867, 1.0 },
        { &TFormFibAdj::ScrollBar_ShiftY, 3000, 5.0 },
    };
    for (const auto& c : cases) {
        const TFormFibAdj::Slider* s = w().SliderOf(w().*c.bar);
        ASSERT_NE(s, nullptr);
        // The tolerance is needed where a value falls between positions: 1.0 of the field size
        // lies at 2867.2, so position 2867 stands for about 0.99993.
        EXPECT_NEAR(s->Scale.ValueOf(c.position), c.value, 1e-3) << (w().*c.bar)->objectName().toStdString();
        EXPECT_EQ(s->Scale.PositionOf(c.value), c.position) << (w().*c.bar)->objectName().toStdString();
    }
    // Floor, not rounding: 0.0049 V of the lens scale is 2.007 positions.
    const TFormFibAdj::Slider* cl = w().SliderOf(w().ScrollBar_CL);
    EXPECT_EQ(cl->Scale.PositionOf(0.0049), 2);
    // -0.0001 V is -0.04 positions, which the floor takes to -1 where truncation would give 0.
    // PositionOf therefore does not limit its result to the slider's range.
    EXPECT_EQ(cl->Scale.PositionOf(-0.0001), -1);
    // The aligner-2 shift factors run over +-3, the other factors over +-2.
    EXPECT_DOUBLE_EQ(w().SliderOf(w().ScrollBar_Aliner2ShiftXK)->Scale.ValueOf(0), -3.0);
    EXPECT_DOUBLE_EQ(w().SliderOf(w().ScrollBar_Aliner1ShiftXK)->Scale.ValueOf(0), -2.0);
    // The beam shift bars end at 4000, not 4095, which is why position 3000 gives a round 5.0 in
    // the table above.
    EXPECT_EQ(w().ScrollBar_ShiftX->Max(), 4000);
    EXPECT_EQ(w().ScrollBar_CL->LargeChange(), 50);
    EXPECT_EQ(w().ScrollBar_OLC->LargeChange(), 100);
}

TEST_F(FibAdj, AValueOutsideTheRangePutsTheSliderAtItsEndAndTheLabelShowsTheTrueValue)
{
    // On a scale of -10 to 10 over 4096 positions, 12.5 would be position 4608 and -11.0 would be
    // -205, both past the ends.
    data().SetAlign1ShiftX(12.5);
    data().SetAlign1ShiftY(-11.0);
    w().SetScrollPositions(true);
    EXPECT_EQ(w().ScrollBar_Aliner1ShiftX->Position(), 4095);
    EXPECT_EQ(w().ScrollBar_Aliner1ShiftY->Position(), 0);
    w().UpdateMonitor();
    EXPECT_EQ(w().findChild<TLabel*>(QStringLiteral("Label_Aligner1ShiftXValue"))->Caption(), QStringLiteral("12.500V"));
}

TEST_F(FibAdj, EachDragStepAndTheEndOfTheDragSendTheValue)
{
    w().ScrollBar_OLC->Scroll(TScrollCode::scTrack, 1024);
    w().ScrollBar_OLC->Scroll(TScrollCode::scTrack, 2048);
    w().ScrollBar_OLC->Scroll(TScrollCode::scEndScroll, 2048);
    // Position 1024 of 4096 on the 0 to 10 scale is 2.5. The second 5 comes from the end of the
    // drag, which sends even though the value has not changed.
    EXPECT_EQ(callsOf("SetOLCoarse"), (QStringList { "2.5", "5", "5" }));
    w().ScrollBar_AxisUpY->Scroll(TScrollCode::scLineDown, 2049);
    EXPECT_EQ(data().GetAxisUpYK(), 2049);
    w().ScrollBar_ShiftX->Scroll(TScrollCode::scTrack, 3000);
    EXPECT_DOUBLE_EQ(data().GetBeamShiftX(), 5.0);
}

TEST_F(FibAdj, WithAdjustUpTheFieldSizesAndResetStillAct)
{
    w().KyrBtn_Adjust->setDown(false);
    w().KyrBtn_AdjustClick(w().KyrBtn_Adjust);
    for (QWidget* off : std::initializer_list<QWidget*> { w().GrBox_Acc, w().GrBox_CLOLSetting, w().GrBox_BeamShift,
             w().TabSheet_Align1, w().TabSheet_Align2, w().TabSheet_Scan })
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    // Qt reports a child of a disabled widget as disabled, so this slider and the reset button
    // must stand outside the groups switched off above.
    EXPECT_TRUE(w().ScrollBar_FSXK->isEnabled());
    EXPECT_TRUE(w().KyrBtn_BeamShiftZero->isEnabled());
    data().SetBeamShiftY(2.0);
    // Setting the shift is itself a recorded call, so the record is emptied before the click.
    sim().clearCalls();
    w().KyrBtn_BeamShiftZero->Click();
    // X was 0 already: only Y goes out.
    EXPECT_TRUE(callsOf("SetBeamShiftX").isEmpty());
    EXPECT_EQ(callsOf("SetBeamShiftY"), QStringList { "0" });
}

TEST_F(FibAdj, TheWobblerOffAlwaysSendsAmplitudeTwoAndSpeedOne)
{
    // The sent text is mode, amplitude, speed. The amplitude buttons send their number less one
    // and the speeds L, M and H send 0, 1 and 2. The first two rows press the same buttons, yet
    // mode 0 sends 2 and 1 instead of 4 and 2.
    const struct {
        int mode;
        TSpeedButton* TFormFibAdj::*amp;
        TSpeedButton* TFormFibAdj::*speed;
        const char* sent;
    } cases[] = {
        { 0, &TFormFibAdj::WobAmp5, &TFormFibAdj::WobSpdH, "0,2,1" },
        { 1, &TFormFibAdj::WobAmp5, &TFormFibAdj::WobSpdH, "1,4,2" },
        { 2, &TFormFibAdj::WobAmp1, &TFormFibAdj::WobSpdL, "2,0,0" },
        { 1, &TFormFibAdj::WobAmp3, &TFormFibAdj::WobSpdM, "1,2,1" },
    };
    for (const auto& c : cases) {
        (w().*c.amp)->setDown(true);
        (w().*c.speed)->setDown(true);
        w().RdGroup_WobblerMode->setItemIndex(c.mode);
        // Cleared after the mode is chosen, so that only the direct handler call below is counted.
        sim().clearCalls();
        w().WobblerModeAmpClick(w().RdGroup_WobblerMode);
        EXPECT_EQ(callsOf("SetWobbler"), QStringList { QLatin1String(c.sent) }) << c.sent;
    }
    EXPECT_EQ(w().RdGroup_WobblerMode->Items(),
        (QStringList { QStringLiteral("OFF"), QStringLiteral("C.L."), QStringLiteral("O.L.") }));
}

TEST_F(FibAdj, AScanModeOtherThanNormalGoesThroughNormalHalfASecondBefore)
{
    QList<int64_t> at;
    w().RdGroup_ScanMode->setItemIndex(0);
    sim().clearCalls();
    const int64_t start = GetTickCount();
    w().RdGroup_ScanMode->setItemIndex(3);
    EXPECT_EQ(callsOf("SetScanMode"), (QStringList { "1", "6" }));
    // Only a lower bound: the wait has to pass between the two sends, but other steps may add
    // time.
    EXPECT_GE(GetTickCount() - start, 500);
    EXPECT_TRUE(callsOf("SetOpticsSelect").isEmpty());
    sim().clearCalls();
    w().RdGroup_ScanMode->setItemIndex(0);
    EXPECT_EQ(callsOf("SetScanMode"), QStringList { "1" });
    // The optics selection goes out with the return to normal, using the current magnification
    // index, and not with the other mode above.
    EXPECT_EQ(callsOf("SetOpticsSelect"), QStringList { QString::number(KyrCom->GetMagIndex1()) });
}

TEST_F(FibAdj, ShowingSwitchesTheWobblerOffFollowsTheScanModeAndStartsTheMonitor)
{
    KyrCom->SetScanMode(5);
    sim().clearCalls();
    w().show();
    EXPECT_TRUE(w().Timer_Monitor->enabled());
    // Scan mode 5 of the instrument is entry 2 of the group; the entry's index is not the mode
    // number.
    EXPECT_EQ(w().RdGroup_ScanMode->ItemIndex(), 2);
    EXPECT_EQ(callsOf("SetWobbler"), QStringList { "0,2,1" });
    // The wobbler is put on again so that closing has something to switch off.
    w().RdGroup_WobblerMode->setItemIndex(1);
    sim().clearCalls();
    w().Close();
    EXPECT_FALSE(w().Timer_Monitor->enabled());
    EXPECT_EQ(callsOf("SetWobbler"), QStringList { "0,2,1" });
}

TEST_F(FibAdj, SaveWithoutAFileOrOverLastFibAsksWithTodaysNameAndSaveAfterSaveAsWritesSilently)
{
    // The quoted part is taken literally, so the name is FIB followed by two digits each of year,
    // month and day.
    const QString today = FormatDateTime(QStringLiteral("\"FIB\"yymmdd"), Now());
    QString proposed;
    chooseFile(QStringLiteral("mine.fib"), &proposed);
    w().KyrBtn_Save->Click();
    EXPECT_EQ(QFileInfo(proposed).completeBaseName(), today) << proposed.toStdString();
    const QString mine = QDir(fibFolder()).filePath(QStringLiteral("mine.fib"));
    EXPECT_EQ(data().FileName, mine);
    EXPECT_EQ(w().KyrLabel_FileName->Caption(), mine);
    EXPECT_EQ(w().Shape_FileName->toolTip(), mine);
    EXPECT_EQ(MainteForm->KyrLabel_FileName->Caption(), mine);
    EXPECT_TRUE(QFileInfo::exists(mine));

    int dialogs = 0;
    testenv::dialogs().onModal = [&](QWidget*) {
        ++dialogs;
        return static_cast<int>(mrCancel);
    };
    // Without removing the file, its existence below could be left over from the first save.
    QFile::remove(mine);
    w().KyrBtn_Save->Click();
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(QFileInfo::exists(mine));

    // "Last.fib" is never written by Save, however it is spelled.
    data().FileName = QDir(fibFolder()).filePath(QStringLiteral("LAST.FIB"));
    w().KyrBtn_Save->Click();
    // The one dialog is cancelled, so no file may appear under the refused name.
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(QFileInfo::exists(QDir(fibFolder()).filePath(QStringLiteral("LAST.FIB"))));
}

TEST_F(FibAdj, LoadingAppliesTheFileAndARefusedFileKeepsTheLabelAndSaysWhy)
{
    const QString good = writeFib(QStringLiteral("good.fib"), "FIB_Acc=30\r\nFIB_CL=2.5\r\nFIB_OL_Coarse=5\r\n"
                                                               "FIB_OL_Fine=5\r\nFIB_OL_SuperFine=5\r\n");
    // "two" is not a number. The valid acceleration line before it must not make the file
    // acceptable.
    writeFib(QStringLiteral("bad.fib"), "FIB_Acc=30\r\nFIB_CL=two\r\nFIB_OL_Coarse=5\r\n");
    chooseFile(QStringLiteral("good.fib"));
    w().KyrBtn_Load->Click();
    EXPECT_EQ(w().KyrLabel_FileName->Caption(), good);
    // 2.5 of 10 over 4096 positions is 1024.
    EXPECT_EQ(w().ScrollBar_CL->Position(), 1024);
    sim().clearCalls();
    chooseFile(QStringLiteral("bad.fib"));
    w().KyrBtn_Load->Click();
    EXPECT_EQ(w().KyrLabel_FileName->Caption(), good);
    // Stops here when no message came, since the next line reads the first one.
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts()[0].contains(QStringLiteral("\"FIB_CL\"")));
    EXPECT_TRUE(callsOf("SetCL").isEmpty());
}

TEST_F(FibAdj, TheMonitorShowsTheColumnAndTheProbeCurrentOnlyWhileSpotting)
{
    data().SetAxisLoYK(123);
    data().SetFieldSizeYK(1.25);
    w().UpdateMonitor();
    EXPECT_EQ(w().findChild<TLabel*>(QStringLiteral("Label_AxisLoYValue"))->Caption(), QStringLiteral(" 123"));
    EXPECT_EQ(w().findChild<TLabel*>(QStringLiteral("Label_FSYKValue"))->Caption(), QStringLiteral(" 1.250"));
    // Without the Spot button down the label shows stars in place of a reading.
    EXPECT_EQ(w().Label_ProbeNowValue->Caption(), QStringLiteral("*****"));
    w().KyrBtn_Spot->setDown(true);
    w().UpdateMonitor();
    EXPECT_EQ(w().Label_ProbeNowValue->Caption(), Format(QStringLiteral("%8.2fpA"), { KyrCom->GetProbeCurrent() }));
}

TEST_F(FibAdj, TheDetectorButtonsFollowTheColumnAndSelectIt)
{
    KyrCom->SetDetectorSelect(2);
    w().PageControl_FIBAdjust->setActivePage(w().TabSheet_Else);
    // The page handler is what brings the buttons in line with the detector chosen on the
    // instrument beforehand.
    w().PageControl_FIBAdjustChange(w().PageControl_FIBAdjust);
    EXPECT_TRUE(w().KyrBtn_DetecImageAdd->Down());
    w().KyrBtn_DetecImage2->Click();
    EXPECT_EQ(KyrCom->GetDetectorSelect(), 1);
}

TEST_F(FibAdj, WideDbSetWritesTheWideViewFileAndTheWideViewRow)
{
    MainteForm->SelectApTable(5);
    // Taken after SelectApTable, which decides the table that Table_ApData stands for. The row is
    // added first so that the button has a wide view row to fill.
    Table& t = *MainteForm->Table_ApData;
    t.Append();
    t.FieldByName(QStringLiteral("AP-No")).SetValue(TMainteForm::kWideViewApRow);
    t.Post();
    KyrCom->SetCL(6.5);
    data().SetMagGainXK(0.4);
    w().KyrBtn_WideDBSet->Click();
    EXPECT_TRUE(QFileInfo::exists(TFIBData::WideViewFileName()));
    EXPECT_DOUBLE_EQ(data().WideView.MagGainX, 0.4);
    // FieldByName reads the current row, so the wide view row must be found again before its lens
    // value is checked.
    ASSERT_TRUE(t.Locate(QStringLiteral("AP-No"), TMainteForm::kWideViewApRow));
    EXPECT_DOUBLE_EQ(t.FieldByName(QStringLiteral("C.L.")).AsFloat(), 6.5);
}
