// "Ap Align", the A-type SEM alignment dialog, made by the adjustment window
// against the simulated column: the pad and bars in the four modes, the
// linked aperture alignment, Reset, the monitor, storing and restoring the
// aperture table, Save with the SEM conditions, and the wobbler aids.
#include <algorithm>

#include <QApplication>
#include <QKeyEvent>

#include "columns/asem/ZSemAlignAdjustDlg.h"
#include "columns/asem/tests/ZSemAdjFixture.h"
#include "columns/ColumnFile.h"
#include "columns/can/ZSEMCanIF.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Paths.h"
#include "platform/vcl/ExtCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/scanmode/KYRPropertyDlg_ScanCond.h"

using zsemadjformtest::ZSemAdjWindow;

namespace zsemaligndlgtest
{
// Fixture for the dialog tests. Its name differs only in letter case from ZSEMAlignDlg, the global
// pointer to the dialog, so the two are easily mixed up when editing.
class ZSemAlignDlg : public ZSemAdjWindow
{
protected:
    // Runs create() on each call and hands out the dialog that came with the adjustment window. A
    // test calls it once, first, and keeps the reference, because z() and the global pointers have
    // nothing to point at before it.
    TZSEMAlignDlg& dlg()
    {
        create();
        return *ZSEMAlignDlg;
    }
    static TZSEMData& z() { return *FormZSemAdj->ZSEMData; }
    // The first data byte of the last frame of an identifier the column got; -1 for none.
    int lastData(uint32_t id)
    {
        // The search runs backwards over the received frames, so the newest match wins. A data
        // byte lies in 0 to 255, so -1 cannot be mistaken for one.
        const std::vector<TCanObject> frames = column().received();
        for (auto f = frames.rbegin(); f != frames.rend(); ++f)
            if (f->Id == id)
                return f->Data[0];
        return -1;
    }
    // Chooses a mode as a user's click would: the button is put down first and then its handler is
    // called by hand with the button as sender.
    static void mode(TZSEMAlignDlg& d, TKyrBtn* b)
    {
        b->setDown(true);
        d.KyrBtn_ApAlignTypeClick(b);
    }
};
} // namespace zsemaligndlgtest

using zsemaligndlgtest::ZSemAlignDlg;

// Needs no window, as Scaled is static. Exact halves go to the even neighbour (0.5 to 0, 1.5 and
// 2.5 both to 2), while 491.505 and 30.5004 lie just above a half and so go up to 492 and 31.
TEST(ZSemAlignDlgRounding, HalvesGoToTheEvenNeighbour)
{
    struct Case {
        double value;
        int32_t expected;
    };
    // The two rows with kBaseScale take a bar at its end, 1000, to 32767 and -32767. Rounding
    // absorbs a product that falls a hair beside the whole number.
    for (const Case c : { Case { 0.5, 0 }, Case { 1.5, 2 }, Case { 2.5, 2 }, Case { -0.5, 0 }, Case { -1.5, -2 },
             Case { 1000 * TZSEMAlignDlg::kBaseScale, 32767 }, Case { -1000 * TZSEMAlignDlg::kBaseScale, -32767 },
             Case { 491.505, 492 }, Case { 30.5004, 31 } })
        EXPECT_EQ(TZSEMAlignDlg::Scaled(c.value), c.expected) << c.value;
}

TEST_F(ZSemAlignDlg, IsMadeHiddenWithTheAdjustWindowAndItsButtonShowsIt)
{
    TZSEMAlignDlg& d = dlg();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.Mode(), TZSEMAlignDlg::kApOffset);
    // Pad clicks are measured from this point, so the pixel sums in the pad test depend on it.
    EXPECT_EQ(d.PadCentre(), QPoint(101, 101));
    EXPECT_EQ(d.Label_XYScrollTitle->Caption(), QStringLiteral("Ap Align"));
    w().KyrBtn_ShowApAlignForm->OnClick(w().KyrBtn_ShowApAlignForm);
    EXPECT_TRUE(d.isVisible());
    // The monitor timer is tied to the dialog being shown: it runs after the button's click and
    // stops again on Close.
    EXPECT_TRUE(d.Timer_ApAlignMonitor->enabled());
    d.Close();
    EXPECT_FALSE(d.Timer_ApAlignMonitor->enabled());
}

TEST_F(ZSemAlignDlg, PadClickMovesTheModesValueAndIsHeldAtTheBarsEnds)
{
    TZSEMAlignDlg& d = dlg();
    struct Case {
        TKyrBtn* TZSEMAlignDlg::*button;
        int x, y;
        const char* title;
        // The column's totals afterwards: aperture X, Y and gun X, Y.
        int16_t apX, apY, gunX, gunY;
    };
    // One pixel from the centre is ten bar units. Offset modes add the bar to the base: x 151 is
    // 50 pixels, 500, plus base 7 gives 507. Base modes multiply by 32.767: y 96 is -5 pixels,
    // -50, giving -1638.35 and so -1638, with the offset at 0.
    const Case cases[] = {
        { &TZSEMAlignDlg::KyrBtn_ApAlignOffset, 151, 81, "Ap Align", 500 + 7, -200 - 3, 11, -5 },
        { &TZSEMAlignDlg::KyrBtn_GunAlignOffset, 0, 250, "Gun Align", 7, -3, -1000 + 11, 1000 - 5 },
        { &TZSEMAlignDlg::KyrBtn_ApAlignAt, 201, 96, "Ap Align At", 32767, -1638, 11, -5 },
        { &TZSEMAlignDlg::KyrBtn_GunAlignAt, 96, 101, "Gun Align At", 7, -3, -1638, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Offsets 0 with bases (7, -3) and (11, -5) before each click.
        z().ApAlignX = z().ApAlignY = z().GunAlignX = z().GunAlignY = 0;
        // Setting the bases after the offsets are zeroed also brings the column's totals back. The
        // second row relies on this: it expects aperture X at 7 although the first row left it at
        // 507.
        z().SetApAlignAtXY(7, -3);
        z().SetGunAlignAtXY(11, -5);
        mode(d, d.*c.button);
        EXPECT_EQ(d.Label_XYScrollTitle->Caption(), QLatin1String(c.title));
        d.PaintBox_ApAlignMouseDown(c.x, c.y);
        EXPECT_EQ(can().ApAlignX, c.apX);
        EXPECT_EQ(can().ApAlignY, c.apY);
        EXPECT_EQ(can().GunAlignX, c.gunX);
        EXPECT_EQ(can().GunAlignY, c.gunY);
        // The bars stop at 1000 either way. A click at x 0 would give -1010 and is held at -1000,
        // and y 250 would give 1490 and is held at 1000.
        EXPECT_EQ(d.ScrollBar_ApHorizon->Position(), std::clamp((c.x - 101) * 10, -1000, 1000));
        EXPECT_EQ(d.ScrollBar_ApVertival->Position(), std::clamp((c.y - 101) * 10, -1000, 1000));
    }
}

TEST_F(ZSemAlignDlg, ABaseBarAtTheEndSendsTheWholeWordAndTheMonitorShowsTheRawBase)
{
    TZSEMAlignDlg& d = dlg();
    // With the offsets at zero the column's total equals the base alone, so a base of 32767 can be
    // compared directly and nothing is added to a value already at the top of a signed 16-bit
    // word.
    z().SetApAlignXY(0, 0);
    mode(d, d.KyrBtn_ApAlignAt);
    EXPECT_DOUBLE_EQ(d.Scale(), 32.767);
    // Bar 1000 times 32.767 is 32767, and bar -15 is -491.505, which rounds to -492.
    d.ScrollBar_ApHorizon->Scroll(TScrollCode::scPosition, 1000);
    d.ScrollBar_ApVertival->Scroll(TScrollCode::scPosition, -15);
    EXPECT_EQ(z().ApAlignAtX, 32767);
    EXPECT_EQ(can().ApAlignX, 32767);
    EXPECT_EQ(z().ApAlignAtY, -492) << "-491.505 to the nearest";
    // The bars start elsewhere: the monitor brings them back from the base.
    d.ScrollBar_ApHorizon->setPosition(0);
    d.ScrollBar_ApVertival->setPosition(0);
    // The tick turns the base back into bar units: 32767 / 32.767 is 1000, and -492 / 32.767 is
    // about -15.02, which shows as -15. The labels keep the unscaled base, so label and bar differ
    // in this mode.
    d.Timer_ApAlignMonitorTimer();
    EXPECT_EQ(d.Label_ApAlignXValue->Caption(), QStringLiteral("32767"));
    EXPECT_EQ(d.Label_ApAlignYValue->Caption(), QStringLiteral("-492"));
    EXPECT_EQ(d.ScrollBar_ApHorizon->Position(), 1000);
    EXPECT_EQ(d.ScrollBar_ApVertival->Position(), -15);
}

TEST_F(ZSemAlignDlg, LinkedApertureFollowsTheGunMoveByTheSameAmounts)
{
    TZSEMAlignDlg& d = dlg();
    // Zero bases make the column's totals equal to the offsets, which the last two checks of the
    // loop compare.
    z().SetGunAlignAtXY(0, 0);
    z().SetApAlignAtXY(0, 0);
    z().SetGunAlignXY(100, 40);
    z().SetApAlignXY(-30, 70);
    mode(d, d.KyrBtn_GunAlignOffset);
    // The second pass goes on from the first one's result. Alone, the gun goes from (100, 40) to
    // (150, 20) and the aperture stays at (-30, 70). Linked, the gun goes to (200, 0) and the
    // aperture moves by the same (50, -20) to (20, 50).
    for (const bool linked : { false, true }) {
        SCOPED_TRACE(linked ? "linked" : "alone");
        d.CkBox_LinkApAlign->setChecked(linked);
        // Read anew in each pass, before the bars move, because the checks compare the change and
        // not fixed values.
        const int32_t apX = z().ApAlignX, apY = z().ApAlignY;
        const int32_t gunX = z().GunAlignX, gunY = z().GunAlignY;
        d.ScrollBar_ApHorizon->Scroll(TScrollCode::scPosition, gunX + 50);
        d.ScrollBar_ApVertival->Scroll(TScrollCode::scPosition, gunY - 20);
        EXPECT_EQ(z().GunAlignX, gunX + 50);
        EXPECT_EQ(z().GunAlignY, gunY - 20);
        EXPECT_EQ(z().ApAlignX, linked ? apX + 50 : apX);
        EXPECT_EQ(z().ApAlignY, linked ? apY - 20 : apY);
        EXPECT_EQ(can().ApAlignX, z().ApAlignX);
        EXPECT_EQ(can().GunAlignY, z().GunAlignY);
    }
}

TEST_F(ZSemAlignDlg, ResetZeroesOnlyTheOffsetModes)
{
    TZSEMAlignDlg& d = dlg();
    struct Case {
        TKyrBtn* TZSEMAlignDlg::*button;
        bool linked;
        bool apZeroed, gunZeroed;
    };
    // The link widens a reset of the gun offset to the aperture offset as well. In the two base
    // modes the reset leaves both offsets alone, even with the link checked.
    for (const Case c : { Case { &TZSEMAlignDlg::KyrBtn_ApAlignOffset, false, true, false },
             Case { &TZSEMAlignDlg::KyrBtn_GunAlignOffset, false, false, true },
             Case { &TZSEMAlignDlg::KyrBtn_GunAlignOffset, true, true, true },
             Case { &TZSEMAlignDlg::KyrBtn_ApAlignAt, true, false, false },
             Case { &TZSEMAlignDlg::KyrBtn_GunAlignAt, true, false, false } }) {
        z().SetApAlignXY(120, -80);
        z().SetGunAlignXY(-60, 90);
        mode(d, d.*c.button);
        SCOPED_TRACE(d.Mode());
        d.CkBox_LinkApAlign->setChecked(c.linked);
        // The bar is set to 300 by hand after the mode is chosen, so a later 0 must come from the
        // reset. In the base modes it has to stay at 300.
        d.ScrollBar_ApHorizon->setPosition(300);
        d.KyrBtn_XRScrollResetClick(d.KyrBtn_XRScrollReset);
        EXPECT_EQ(z().ApAlignX == 0 && z().ApAlignY == 0, c.apZeroed);
        EXPECT_EQ(z().GunAlignX == 0 && z().GunAlignY == 0, c.gunZeroed);
        EXPECT_EQ(d.ScrollBar_ApHorizon->Position(), c.apZeroed || c.gunZeroed ? 0 : 300);
    }
}

TEST_F(ZSemAlignDlg, StoreAndRestoreKeepTheValuesPerApertureAndCondenserMode)
{
    TZSEMAlignDlg& d = dlg();
    z().SetGunAlignAtXY(11, -5);
    z().SetApAlignAtXY(7, -3);
    z().SetGunAlignXY(100, 40);
    z().SetApAlignXY(-30, 70);
    // This local hides the fixture's mode() helper inside the test, so the helper cannot be called
    // here by its plain name. The save test does the same.
    const int mode = z().GetCLMode();
    const int ap = z().GetApertureNo();
    // A copy, not a reference, of the record for the other condenser mode, taken before the store
    // so that the old value can be compared afterwards.
    const TZSEMApData before = *z().Aperture(mode == 1 ? 2 : 1, ap);
    // Mind the order of the arguments: StoreApAlignData takes the aperture first, Aperture() takes
    // the mode first. Both are plain integers here, so the compiler would not notice a swap.
    d.StoreApAlignData(ap, mode);
    const TZSEMApData& r = *z().Aperture(mode, ap);
    EXPECT_EQ(std::vector<int32_t>({ r.GunAlignAtX, r.GunAlignAtY, r.ApAlignAtX, r.ApAlignAtY, r.GunAlignX, r.GunAlignY,
                  r.ApAlignX, r.ApAlignY }),
        std::vector<int32_t>({ 11, -5, 7, -3, 100, 40, -30, 70 }));
    EXPECT_EQ(z().Aperture(mode == 1 ? 2 : 1, ap)->GunAlignX, before.GunAlignX) << "the other mode is untouched";
    // Moved away, Restore brings the column back to the stored values.
    z().SetGunAlignAtXY(0, 0);
    z().SetApAlignAtXY(0, 0);
    z().SetGunAlignXY(1, 2);
    z().SetApAlignXY(3, 4);
    d.KyrBtn_RestoreClick(d.KyrBtn_Restore);
    // The column gets base plus offset: 11 + 100 = 111, -5 + 40 = 35, 7 - 30 = -23 and -3 + 70 =
    // 67. The bases are checked separately below, as a right total alone would not show that they
    // came back too.
    EXPECT_EQ(can().GunAlignX, 111);
    EXPECT_EQ(can().GunAlignY, 35);
    EXPECT_EQ(can().ApAlignX, -23);
    EXPECT_EQ(can().ApAlignY, 67);
    EXPECT_EQ(z().GunAlignAtX, 11);
    EXPECT_EQ(z().ApAlignAtY, -3);
}

TEST_F(ZSemAlignDlg, SaveAsksForEachMatchingConditionInOrderAndCancelKeepsIt)
{
    TZSEMAlignDlg& d = dlg();
    const int mode = z().GetCLMode();
    const int ap = z().GetApertureNo();
    // Acc is in kilovolts and a condition's EHT in volts, so 10.0 matches 10000, and 10001 further
    // down is enough to rule a condition out.
    z().Acc = 10.0;
    // First every condition is made a non-match by giving it another aperture, with -1 as a mark
    // for "not written". The lines after the loop then turn chosen ones into matches.
    for (int i = TZSEMData::kFirstCondition; i <= TZSEMData::kLastCondition; ++i) {
        TZSEMBeamCond& c = *z().Condition(i);
        c.ApertureNo = ap == 1 ? 2 : 1;
        c.EHT = 10000;
        c.CLMode = mode;
        c.ApAlignX = c.ApAlignY = -1;
    }
    // The number in the question is the index less 9: condition 11 is asked about as SEM2 and 13
    // as SEM4.
    z().Condition(11)->ApertureNo = ap; // SEM2
    z().Condition(13)->ApertureNo = ap; // SEM4
    z().Condition(12)->ApertureNo = ap; // SEM3, on another voltage
    z().Condition(12)->EHT = 10001;
    z().SetApAlignXY(25, -35);
    testenv::dialogs().clear();
    // Answers are queued before the click and used up in order: Cancel goes to SEM2 and OK to
    // SEM4. A third question would show up in the list of texts.
    testenv::dialogs().answer(mrCancel);
    testenv::dialogs().answer(mrOk);
    d.KyrBtn_ApAlignSaveClick(d.KyrBtn_ApAlignSave);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList({ QStringLiteral("Update SEM2 Ap Align O.K ?"), QStringLiteral("Update SEM4 Ap Align O.K ?") }));
    EXPECT_EQ(z().Condition(11)->ApAlignX, -1) << "cancelled";
    EXPECT_EQ(z().Condition(13)->ApAlignX, 25);
    EXPECT_EQ(z().Condition(13)->ApAlignY, -35);
    // The aperture table takes the new values although one of the condition questions was
    // cancelled.
    EXPECT_EQ(z().Aperture(mode, ap)->ApAlignX, 25);
    EXPECT_TRUE(QFileInfo::exists(JoinPath(ColumnsHomePath(), TZSEMData::kLastAPFile)));
    EXPECT_TRUE(QFileInfo::exists(JoinPath(ColumnsHomePath(), TZSEMData::kBaseAPFile)));
}

TEST_F(ZSemAlignDlg, WobblerAidsFollowTheirControlsAndCloseReleasesThem)
{
    TZSEMAlignDlg& d = dlg();
    // The repeated true makes sure the period also changes on the way back from slow to fast,
    // whatever state the box started in.
    for (const bool fast : { true, false, true }) {
        d.CheckBox_EHTWobFast->setChecked(fast);
        EXPECT_EQ(z().EHTWobblerPeriod, fast ? 639 : 1200);
    }
    d.ScrollBar_EHTWobAmp->setPosition(70);
    d.KyrBtn_EFTWob->setDown(true);
    d.KyrBtn_EFTWob->OnClick(d.KyrBtn_EFTWob);
    EXPECT_TRUE(can().EHTWobblerOn);
    EXPECT_EQ(z().EHTWobblerAmp, 70);
    // Starting the wobbler also switches this choice in the adjustment window to 0, and closing
    // the dialog sets it to 1.
    EXPECT_EQ(w().RadioGroup_StigApAlign->ItemIndex(), 0);
    d.CheckBox_EHTWobFast->setChecked(false);
    EXPECT_EQ(can().EHTWobblerPeriod, 1200) << "the running wobbler takes the new period";
    // The sense is inverted: unchecked gives RotateMode 1, checked gives 0. Close checks the box
    // again, which the last two expectations cover.
    d.CkBox_RotationOffset->setChecked(false);
    EXPECT_EQ(can().RotateMode, 1);
    // The controls above worked on the hidden dialog. It is shown here so that Close acts on an
    // open dialog, as it does for a user.
    d.Show();
    d.Close();
    EXPECT_FALSE(can().EHTWobblerOn);
    EXPECT_FALSE(d.KyrBtn_EFTWob->Down());
    EXPECT_EQ(w().RadioGroup_StigApAlign->ItemIndex(), 1);
    EXPECT_TRUE(d.CkBox_RotationOffset->Checked());
    EXPECT_EQ(can().RotateMode, 0);
}

TEST_F(ZSemAlignDlg, PageChangeMovesThePadAndPicksThePagesOffsetMode)
{
    TZSEMAlignDlg& d = dlg();
    // Starts from a base mode on purpose: the page change must end in the offset mode of the new
    // page, and coming back gives the aperture offset mode, not the base mode that was left.
    mode(d, d.KyrBtn_ApAlignAt);
    d.PageControl_ASEMAdjust->setActivePage(d.TabSheet_GunAlign);
    d.PageControl_ASEMAdjustChange(d.PageControl_ASEMAdjust);
    // Both pages share one panel with the pad and bars, which is moved to the page being shown.
    EXPECT_EQ(d.Panel_XYScrollBar->parentWidget(), d.TabSheet_GunAlign);
    EXPECT_EQ(d.Mode(), TZSEMAlignDlg::kGunOffset);
    EXPECT_TRUE(d.KyrBtn_GunAlignOffset->Down());
    d.PageControl_ASEMAdjust->setActivePage(d.TabSheet_ApAlign);
    d.PageControl_ASEMAdjustChange(d.PageControl_ASEMAdjust);
    EXPECT_EQ(d.Panel_XYScrollBar->parentWidget(), d.TabSheet_ApAlign);
    EXPECT_EQ(d.Mode(), TZSEMAlignDlg::kApOffset);
}

TEST_F(ZSemAlignDlg, ColumnSwitchesFollowTheirControls)
{
    TZSEMAlignDlg& d = dlg();
    for (const bool on : { true, false }) {
        SCOPED_TRACE(on);
        d.KyrBtn_EmiScan->setDown(on);
        d.KyrBtn_EmiScan->OnClick(d.KyrBtn_EmiScan);
        EXPECT_EQ(can().EmiScanOn, on);
        d.KyrBtn_CLReverse->setDown(on);
        d.KyrBtn_CLReverse->OnClick(d.KyrBtn_CLReverse);
        EXPECT_EQ(lastData(0x547), on ? 1 : 0);
        // The check box acts as soon as its state changes, whereas the two buttons above need
        // their OnClick called after setDown.
        d.CkBox_HiCurrent->setChecked(on);
        EXPECT_EQ(can().CLMode, on ? TZSEMData::kHighCurrentMode : TZSEMData::kNormalMode);
    }
    // A scan left on stops with the dialog.
    d.KyrBtn_EmiScan->setDown(true);
    d.KyrBtn_EmiScan->OnClick(d.KyrBtn_EmiScan);
    d.Show();
    d.Close();
    EXPECT_FALSE(can().EmiScanOn);
    EXPECT_FALSE(d.KyrBtn_EmiScan->Down());
}

TEST_F(ZSemAlignDlg, EmissionScanRunsTheElectronSpeedOneAtItsDwellAndGivesTheOldDwellBack)
{
    TZSEMAlignDlg& d = dlg();
    // The test makes this global itself, so it must also delete it and set it back to null, or
    // later tests would find a dangling pointer.
    ScreenManager = new TScreenManager();
    ScreenManager->DoCreate();
    TScanCtrl& eb = *ScreenManager->GetEbScanCtrl();
    eb.SetSpeedDwell(1, 0.4);
    int32_t range = 0, count = 0;
    // Works out the codes expected for a dwell of 1.3 with the same conversion function, so the
    // test holds no code numbers of its own.
    TScanCtrl::DwellToScanCode(1.3, range, count);
    d.KyrBtn_EmiScan->setDown(true);
    d.KyrBtn_EmiScan->OnClick(d.KyrBtn_EmiScan);
    EXPECT_DOUBLE_EQ(eb.GetSpeedDwell(1), 1.3);
    EXPECT_EQ(eb.GetDwellRange(1), range);
    EXPECT_EQ(eb.GetDwellCount(1), count);
    d.KyrBtn_EmiScan->setDown(false);
    d.KyrBtn_EmiScan->OnClick(d.KyrBtn_EmiScan);
    EXPECT_DOUBLE_EQ(eb.GetSpeedDwell(1), 0.4);
    TScanCtrl::DwellToScanCode(ScreenManager->GetFibScanCtrl()->GetSpeedDwell(1), range, count);
    EXPECT_EQ(eb.GetDwellRange(1), range) << "the codes come from the ion scan's speed one";
    EXPECT_EQ(eb.GetDwellCount(1), count);
    delete ScreenManager;
    ScreenManager = nullptr;
}

TEST_F(ZSemAlignDlg, EmissionScanReleaseTakesTheDwellTypedForTheSecondSpeed)
{
    TZSEMAlignDlg& d = dlg();
    ScreenManager = new TScreenManager();
    ScreenManager->DoCreate();
    auto* scanCond = new TKYRPropertyDlg_ScanCond();
    KYRPropertyDlg_ScanCond = scanCond;
    TScanCtrl& eb = *ScreenManager->GetEbScanCtrl();
    eb.SetSpeedDwell(1, 0.4);
    // Index 1 is the second speed. With the scan condition dialog present, the release takes the 5
    // in this box and not the 0.4 that was in force before the press.
    scanCond->CbBox_Speed[1]->setItems({ QStringLiteral("0.1"), QStringLiteral("5") });
    scanCond->CbBox_Speed[1]->setText(QStringLiteral("5"));
    d.KyrBtn_EmiScan->setDown(true);
    d.KyrBtn_EmiScan->OnClick(d.KyrBtn_EmiScan);
    EXPECT_DOUBLE_EQ(eb.GetSpeedDwell(1), 1.3);
    d.KyrBtn_EmiScan->setDown(false);
    d.KyrBtn_EmiScan->OnClick(d.KyrBtn_EmiScan);
    EXPECT_DOUBLE_EQ(eb.GetSpeedDwell(1), 5.0);
    // Taken down in the reverse order of making, the dialog before the screen manager.
    delete scanCond;
    KYRPropertyDlg_ScanCond = nullptr;
    delete ScreenManager;
    ScreenManager = nullptr;
}

TEST_F(ZSemAlignDlg, EnterMovesOnToTheNextControlAndIsSwallowed)
{
    TZSEMAlignDlg& d = dlg();
    d.Show();
    // Qt gives keyboard focus only within the active window, so the dialog has to be shown and
    // activated before setFocus can work.
    QApplication::setActiveWindow(&d);
    d.CkBox_HiCurrent->setFocus();
    // Without the focus to start with, the later check that it has moved on would pass for
    // nothing.
    ASSERT_TRUE(d.CkBox_HiCurrent->hasFocus());
    const bool checked = d.CkBox_HiCurrent->Checked();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(d.CkBox_HiCurrent, &press);
    EXPECT_FALSE(d.CkBox_HiCurrent->hasFocus());
    // The unchanged state shows that Enter moved the focus without also toggling the box.
    EXPECT_EQ(d.CkBox_HiCurrent->Checked(), checked);
    d.Close();
}
