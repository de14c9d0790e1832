/*
 * Tests the F.O.V. table, Fine Shift, ACB Target and the brightness chart on the screen manager's
 * simulated instrument. The window tests create their form with CreateForm, act through its
 * controls or call its handlers, and read the outcome from the form, the screen manager or the
 * instrument; the conversions and the histogram are also checked directly. The forms are globals,
 * so TearDown frees them after each test, along with the FactoryForm that pitch() may have
 * created.
 */
#include <gtest/gtest.h>

#include <QTableWidgetItem>

#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/base/Clock.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/RZNEdit.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "process_view/FactoryForm.h"
#include "screens/ImageInfo.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "shell/toolwin/ACBTaget.h"
#include "shell/toolwin/BeamShiftCtrl.h"
#include "shell/toolwin/BrightnessChart.h"
#include "shell/toolwin/MagSelectDlg.h"

namespace
{
class ToolWindows : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        KyrOption = new TOption(home);
        // The ACB targets are kept with a real frame grabber only.
        debugsettings::Values v = debugsettings::Live();
        v.genesis = 0;
        debugsettings::SetLive(v);
    }
    void TearDown() override
    {
        FreeForms();
        if (FactoryForm) {
            delete FactoryForm;
            FactoryForm = nullptr;
        }
        // The info is a member of the fixture, so both main forms must drop their pointers to it
        // before it is destroyed.
        Form_KyrMain->AppImageInfo = nullptr;
        Form_KyrMainSub->AppImageInfo = nullptr;
        ScreenManagerTest::TearDown();
    }
    // The processing view's image shows p µm per pixel.
    void pitch(double p)
    {
        // Fine Shift moves in pixels of this image: at 0.2 µm per pixel, a step of five pixels is
        // 1 µm.
        info.Pitch = p;
        info.ZoomRatio = 1.0;
        if (!FactoryForm)
            FactoryForm = new TFactoryForm();
        Form_KyrMain->AppImageInfo = &info;
        Form_KyrMainSub->AppImageInfo = &info;
    }
    // Sets the full scale of the beam shift in µm. It spans 20 units, so 1 µm is 0.2 units at 100
    // and 0.05 units at 400.
    void fullScale(int m)
    {
        SimConfig c = sim().config();
        c.maxBeamShift = m;
        sim().setConfig(c);
    }
    // Calls the handler for the mouse button going down and sends no release, so the arrow timer
    // started by the press stays enabled.
    static void press(TSpeedButton* b) { b->OnMouseDown(b, TMouseButton::mbLeft, {}, 1, 1); }
    // The F.O.V. table on the electron beam's steps min..max.
    TMagSelectDlg& electronTable(int32_t min, int32_t max)
    {
        CreateForm(MagSelectDlg);
        TScanCtrl& eb = *sm().BeamCtrl->EbScanCtrl;
        eb.MagIndexMin = min;
        eb.MagIndexMax = max;
        // The limits are already in place when the table is switched to the electron beam.
        MagSelectDlg->SetKind(beamkind::Eb);
        return *MagSelectDlg;
    }
    // The table on steps 0..45 with index 23 selected.
    TMagSelectDlg& electronTableAtIndex23()
    {
        TMagSelectDlg& d = electronTable(0, 45);
        d.StringGrid_FOVDrawCell();
        // The grid takes the row before the column here, while the table's own functions take the
        // column first.
        d.StringGrid_FOV->setCurrentCell(3, 2); // index 23
        return d;
    }
    TImageInfo info;
};
} // namespace

// ---------------------------------------------------------------- F.O.V.

TEST_F(ToolWindows, TheTableRunsDownTheColumns)
{
    CreateForm(MagSelectDlg);
    TMagSelectDlg& d = *MagSelectDlg;
    // Each column holds ten steps, so index 23 is column 2, row 3, and the last cell checked
    // below, (4, 9), is index 49.
    EXPECT_EQ(d.ColOfIndex(23), 2);
    EXPECT_EQ(d.RowOfIndex(23), 3);
    EXPECT_EQ(d.IndexOfCell(2, 3), 23);
    QStringList texts;
    MakeMagListB(texts, 3);
    ASSERT_EQ(d.Texts, texts);
    EXPECT_EQ(d.StringGrid_FOV->Cells(2, 3), texts[23]);
    EXPECT_EQ(d.StringGrid_FOV->Cells(4, 9), texts[49]);
}

TEST_F(ToolWindows, OnlyTheStepsTheBeamMayUseAreSelectableAndColoured)
{
    // Both bounds are usable steps: 4 and 30 are in, 3 and 31 are out.
    TMagSelectDlg& d = electronTable(4, 30);
    EXPECT_EQ(d.GridColor(), clYellow);
    EXPECT_EQ(d.CellColor(0, 3), clWhite); // index 3, below the minimum
    EXPECT_EQ(d.CellColor(0, 4), clYellow);
    EXPECT_EQ(d.CellColor(3, 0), clYellow); // index 30
    EXPECT_EQ(d.CellColor(3, 1), clWhite); // index 31
    struct Case {
        int col, row;
        bool selectable;
    };
    for (const Case c : { Case { 0, 3, false }, Case { 0, 4, true }, Case { 3, 0, true }, Case { 3, 1, false } }) {
        // Starts as true, so a refusal has to be written by the handler.
        bool can = true;
        d.StringGrid_FOVSelectCell(d.StringGrid_FOV, c.col, c.row, can);
        EXPECT_EQ(can, c.selectable) << c.col << "," << c.row;
    }
}

TEST_F(ToolWindows, ReleasingOverTheSelectedCellSetsTheMagnificationAndElsewhereNothing)
{
    TMagSelectDlg& d = electronTableAtIndex23();
    const int before = sm().GetEbMagIndex();
    // The selection is at column 2, row 3. Releasing one column to the left must change nothing;
    // the second release, over the selected cell, applies index 23.
    d.StringGrid_FOVMouseUp(1, 3);
    EXPECT_EQ(sm().GetEbMagIndex(), before);
    d.StringGrid_FOVMouseUp(2, 3);
    EXPECT_EQ(sm().GetEbMagIndex(), 23);
}

TEST_F(ToolWindows, ASetMagnificationRefreshesTheServedWindowsInformationOnlyWhileLive)
{
    TMagSelectDlg& d = electronTableAtIndex23();
    Form_KyrMain->AppImageInfo = &info;
    // A marker that stays as long as the information is not refreshed.
    info.DateTime = QStringLiteral("stale");
    Form_KyrMain->SPB_Eye->setDown(false);
    d.StringGrid_FOVMouseUp(2, 3);
    EXPECT_EQ(info.DateTime, QStringLiteral("stale"));
    Form_KyrMain->SPB_Eye->setDown(true);
    d.StringGrid_FOVMouseUp(2, 3);
    EXPECT_NE(info.DateTime, QStringLiteral("stale"));
}

TEST_F(ToolWindows, TheTimerFollowsThePresentIndexAndTheServedTableMode)
{
    CreateForm(MagSelectDlg);
    TMagSelectDlg& d = *MagSelectDlg;
    d.ShowFor(true);
    EXPECT_TRUE(d.Timer_FOVTable->enabled());
    Form_KyrMain->MagListMode = 1;
    // Called directly, so the test does not wait for the timer.
    d.Timer_FOVTableTimer(nullptr);
    EXPECT_EQ(d.TableMode, 1);
    const int index = d.Kind == beamkind::Eb ? sm().GetEbMagIndex() : sm().GetFibMagIndex();
    EXPECT_EQ(d.SelectedIndex, index);
    d.Close();
    EXPECT_FALSE(d.Timer_FOVTable->enabled());
}

// ---------------------------------------------------------------- Fine Shift

TEST_F(ToolWindows, AFastStepOfFivePixelsMovesTheBeamShiftAndCountsMicrometres)
{
    CreateForm(FormBeamShiftCtrl);
    TFormBeamShiftCtrl& w = *FormBeamShiftCtrl;
    pitch(0.2);
    fullScale(100); // 1 µm is 0.2 units
    com().SetBeamShiftX(0.0);
    com().SetBeamShiftY(0.0);
    // Five pixels of 0.2 µm make 1 µm, which is 0.2 units at this full scale.
    press(w.BtnIncX);
    EXPECT_EQ(w.KyrLabel_ShiftX->Caption(), QStringLiteral("X:  1.00um"));
    EXPECT_NEAR(com().GetBeamShiftX(), 0.2, 1e-9);
    // Up lowers both the beam shift's Y and its counter.
    press(w.BtnIncY);
    EXPECT_EQ(w.KyrLabel_ShiftY->Caption(), QStringLiteral("Y: -1.00um"));
    EXPECT_NEAR(com().GetBeamShiftY(), -0.2, 1e-9);
    // Slow is a tenth of Fast.
    w.BtnSlow->setDown(true);
    // A slow step is 0.1 µm, so the counter goes from 1.00 to 0.90.
    press(w.BtnDecX);
    EXPECT_EQ(w.KyrLabel_ShiftX->Caption(), QStringLiteral("X:  0.90um"));
    EXPECT_TRUE(w.Timer_FineShiftArrow->enabled());
}

TEST_F(ToolWindows, AStepBeyondTheRangeIsRefusedWithARedFlash)
{
    CreateForm(FormBeamShiftCtrl);
    TFormBeamShiftCtrl& w = *FormBeamShiftCtrl;
    pitch(0.2);
    fullScale(400); // one Fast step is 0.05 units
    // A step would lead to 9.99 + 0.05 = 10.04. It is refused as a whole, not shortened to the end
    // of the range.
    com().SetBeamShiftX(9.99);
    const QString before = w.KyrLabel_ShiftX->Caption();
    // Forgets the call that set the starting value, which would otherwise show up in the check
    // below.
    sim().clearCalls();
    press(w.BtnIncX);
    EXPECT_EQ(w.KyrLabel_ShiftX->Caption(), before);
    EXPECT_NEAR(com().GetBeamShiftX(), 9.99, 1e-9);
    EXPECT_TRUE(callsOf("SetBeamShiftX").isEmpty());
    // Red comes first and the label's own colour last, so the label ends up looking as before.
    ASSERT_EQ(w.LastFlash().size(), 2);
    EXPECT_EQ(w.LastFlash()[0], clRed);
    EXPECT_EQ(w.LastFlash()[1], w.KyrLabel_ShiftX->FontColor());
}

TEST_F(ToolWindows, ResetZeroesTheCountersAndLeavesTheBeamShift)
{
    CreateForm(FormBeamShiftCtrl);
    TFormBeamShiftCtrl& w = *FormBeamShiftCtrl;
    pitch(0.2);
    fullScale(100);
    com().SetBeamShiftX(0.0);
    press(w.BtnIncXIncY);
    EXPECT_EQ(w.KyrLabel_ShiftX->Caption(), QStringLiteral("X:  1.00um"));
    EXPECT_EQ(w.KyrLabel_ShiftY->Caption(), QStringLiteral("Y: -1.00um"));
    // The counters measure the travel since the last reset, so clearing them must not move the
    // beam back from 0.2.
    w.KyrBtn_Reset->Click();
    EXPECT_EQ(w.KyrLabel_ShiftX->Caption(), QStringLiteral("X:  0.00um"));
    EXPECT_EQ(w.KyrLabel_ShiftY->Caption(), QStringLiteral("Y:  0.00um"));
    EXPECT_NEAR(com().GetBeamShiftX(), 0.2, 1e-9);
}

// ---------------------------------------------------------------- ACB Target

TEST_F(ToolWindows, TargetsAndPercentagesConvertWithRoundingAndLimits)
{
    // 128 of 255 is 50.196 %, shown with one decimal as 50.2.
    EXPECT_EQ(Format(QStringLiteral("%4.1f"), { TFormACBTaget::TargetToPercent(128) }), QStringLiteral("50.2"));
    struct Case {
        double percent;
        int target;
    };
    // Half of 255 is 127.5 and rounds up to 128; 120 and -5 are first limited to 100 and 0 %.
    for (const Case c : { Case { 50, 128 }, Case { 120, 255 }, Case { -5, 0 }, Case { 100, 255 }, Case { 0, 0 } })
        EXPECT_EQ(TFormACBTaget::PercentToTarget(c.percent), c.target) << c.percent;
}

TEST_F(ToolWindows, ApplyStoresBothTargetsWithMonitoringSemAndCancelRestoresTheKeptOnes)
{
    KyrOption->SetOption(QStringLiteral("Monitoring SEM"), true);
    sm().SetStoredAcbTarget(0, 128);
    sm().SetStoredAcbTarget(1, 64);
    CreateForm(FormACBTaget);
    TFormACBTaget& w = *FormACBTaget;
    w.ShowAndFocus();
    EXPECT_EQ(w.AcbTargetFIB->text(), QStringLiteral("50.2"));
    EXPECT_TRUE(w.AcbTargetEB->isEnabled());
    w.AcbTargetFIB->setText(QStringLiteral("50"));
    w.AcbTargetEB->setText(QStringLiteral("120"));
    w.BtnApply->click();
    EXPECT_EQ(sm().GetStoredAcbTarget(0), 128);
    EXPECT_EQ(sm().GetStoredAcbTarget(1), 255);
    // Apply also renews what Cancel goes back to: the stored targets stay at 128 and 255 and do
    // not return to the 64 set at the start, and the unapplied 10 is dropped.
    w.AcbTargetFIB->setText(QStringLiteral("10"));
    w.BtnCancel->click();
    EXPECT_EQ(sm().GetStoredAcbTarget(0), 128);
    EXPECT_EQ(sm().GetStoredAcbTarget(1), 255);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(ToolWindows, WithoutMonitoringSemApplyAndCancelLeaveTheEbTargetAlone)
{
    KyrOption->SetOption(QStringLiteral("Monitoring SEM"), false);
    sm().SetStoredAcbTarget(1, 77);
    CreateForm(FormACBTaget);
    TFormACBTaget& w = *FormACBTaget;
    w.ShowAndFocus();
    EXPECT_FALSE(w.AcbTargetEB->isEnabled());
    EXPECT_TRUE(w.AcbTargetEB->text().isEmpty());
    w.AcbTargetFIB->setText(QStringLiteral("20"));
    w.BtnOK->click();
    // 20 % of 255 is 51. The EB target keeps its 77 because its edit is disabled and empty.
    EXPECT_EQ(sm().GetStoredAcbTarget(0), 51);
    EXPECT_EQ(sm().GetStoredAcbTarget(1), 77);
    w.ShowAndFocus();
    w.BtnCancel->click();
    EXPECT_EQ(sm().GetStoredAcbTarget(1), 77);
}

// ---------------------------------------------------------------- brightness chart

TEST_F(ToolWindows, LevelsMapToGainAndOffsetOfTheControl)
{
    CreateForm(FormBrightnessChart);
    TFormBrightnessChart& w = *FormBrightnessChart;
    struct Case {
        double lower, upper, gain, offset;
    };
    // The first two gains are 65536 divided by the number of levels, both ends included, in
    // percent: 0..32767 holds 32768 levels, hence 200. The offset is minus the lower level over
    // 655.36, so 16384 gives -25. A range of only two levels gives gain 0.
    for (const Case c : { Case { 0, 32767, 200, 0 }, Case { 16384, 65535, 65536.0 / 49152.0 * 100, -25 },
             Case { 100, 101, 0, -100 / 655.36 } }) {
        w.LowerLevel = c.lower;
        w.UpperLevel = c.upper;
        EXPECT_NEAR(w.GainPercent(), c.gain, 1e-9) << c.lower << ".." << c.upper;
        EXPECT_NEAR(w.OffsetPercent(), c.offset, 1e-9) << c.lower << ".." << c.upper;
    }
}

TEST_F(ToolWindows, TheHistogramMakesOneBarPer512IntensitiesLeavingOutTheBoundaries)
{
    // With one count everywhere, a bar's height also tells how many intensities it adds up.
    std::vector<uint32_t> counts(65536, 1);
    counts[513] = 1000; // a boundary: not shown
    counts[1500] = 7;
    TBrightBars b;
    MakeBrightBars(counts.data(), b);
    ASSERT_EQ(b.bars.size(), 127u);
    EXPECT_EQ(b.bars.front().x, 257);
    // The centres lie 512 apart starting at 257, so the last of 127 bars is at 257 + 126 * 512 =
    // 64769.
    EXPECT_EQ(b.bars.back().x, 64769);
    EXPECT_EQ(b.bars[0].height, 513); // intensities 0..512
    // This bar covers 514..1024 and so misses the 1000 counts at 513. The next one covers
    // 1026..1536, where the 7 counts at 1500 add 6 to the usual 511.
    EXPECT_EQ(b.bars[1].height, 511);
    EXPECT_EQ(b.bars[2].height, 511 + 6);
    EXPECT_EQ(b.max, 517);
}

TEST_F(ToolWindows, DraggingAHandlePastTheOtherKeepsBothLevelsOnTheAxis)
{
    CreateForm(FormBrightnessChart);
    TFormBrightnessChart& w = *FormBrightnessChart;
    TBrightnessChartView& chart = *w.ChartBrightness;
    // Taken off the target position so that the handle's middle, not its left edge, is aimed at
    // the level.
    const int half = w.ShapeLower->width() / 2 + 1;
    w.LowerLevel = 0;
    w.UpperLevel = 30000;
    w.ShapeLowerMoved(chart.XScreen(50000) - half);
    // 50000 lies beyond the upper level, so the lower one is held 512 below it, at 29488.
    EXPECT_EQ(w.LowerLevel, 30000 - 512);
    // Near the ends the crossing rule stops at the axis.
    w.LowerLevel = 0;
    w.UpperLevel = 100;
    w.ShapeLowerMoved(chart.XScreen(60000) - half);
    // 100 - 512 would be negative, so the level stops at 0. In the same way 65300 + 512 = 65812 is
    // beyond the axis and stops at 65535.
    EXPECT_EQ(w.LowerLevel, 0);
    w.LowerLevel = 65300;
    w.UpperLevel = 65535;
    w.ShapeUpperMoved(chart.XScreen(0) - half);
    EXPECT_EQ(w.UpperLevel, 65535);
}

TEST_F(ToolWindows, TheGammaBarSetsGammaAndDefaultPutsItBack)
{
    CreateForm(FormBrightnessChart);
    TFormBrightnessChart& w = *FormBrightnessChart;
    // The bar counts in tenths: position 15 is gamma 1.5 and position 10 is 1.0.
    w.TrackBarGamma->setPosition(15);
    EXPECT_DOUBLE_EQ(w.Gamma, 1.5);
    EXPECT_EQ(w.KyrLabelGamma->Caption(), QStringLiteral("1.5"));
    w.BtnReset->Click();
    EXPECT_DOUBLE_EQ(w.Gamma, 1.0);
    EXPECT_EQ(w.TrackBarGamma->Position(), 10);
    EXPECT_EQ(w.LowerLevel, 0);
    // The button restores the levels as well as gamma; the upper one returns to 32767.5, half of
    // 65535.
    EXPECT_EQ(w.UpperLevel, 32767.5);
}
