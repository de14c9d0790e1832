// The A-type SEM adjustment window's optics controls against the simulated
// column: magnification, the operation-panel dials, the EHT and lens
// wobblers, the aperture and stigma-balance grids, the acceleration and
// rotation edits, and the detector page's modes, factors and supplies.
#include <QApplication>
#include <QKeyEvent>
#include <QRadioButton>

#include "columns/asem/tests/ZSemAdjFixture.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/vcl/ExtCtrls.h"
#include "screens/manager/ScreenManager.h"

using zsemadjformtest::ZSemAdjWindow;

namespace zsemadjopticspagestest
{
// The dial settings of the operation panel as the hardware server got them.
QStringList dialsOf(const QStringList& calls)
{
    // Keeps only what stands between the parentheses: the section after the first "(" still ends
    // in ")", which the chop removes. "ConfigDac(2,10,27,0,65535,1,2,30)" becomes
    // "2,10,27,0,65535,1,2,30", the form that dac() builds. The order of the calls is kept, so
    // comparing lists also checks the order of sending.
    QStringList out;
    for (const QString& c : calls)
        if (c.startsWith(QStringLiteral("ConfigDac(")))
            out << c.section(QLatin1Char('('), 1).chopped(1);
    return out;
}
// Builds the expected argument text of one ConfigDac call. The second and fourth arguments are the
// same for every dial tested here, so they are fixed at 10 and 0 in the pattern.
QString dac(int dial, int code, int end, int dir, int k, int step)
{
    return QStringLiteral("%1,10,%2,0,%3,%4,%5,%6").arg(dial).arg(code).arg(end).arg(dir).arg(k).arg(step);
}
} // namespace zsemadjopticspagestest

// The press itself makes the first step and each timer tick one more, so a hold of n ticks moves n
// + 1 places unless an end of the list stops it.
TEST_F(ZSemAdjWindow, ZoomButtonsStepTheIndexWhileHeldAndStopAtTheListsEnds)
{
    create();
    struct Case {
        int start;
        bool up;
        int ticks;
        int expected;
    };
    // From 10 up with two ticks: the press gives 11, the ticks 12 and 13. From 22 up, the press
    // reaches 23 and the three ticks stay there. The case from 10 down must remain last, because
    // the checks after the loop rest on the index 9 it leaves.
    for (const Case c : { Case { 22, true, 3, 23 }, Case { 23, true, 2, 23 }, Case { 1, false, 4, 0 },
             Case { 10, true, 2, 13 }, Case { 10, false, 0, 9 } }) {
        SCOPED_TRACE(testing::Message() << c.start << (c.up ? " up" : " down"));
        // The start index is written straight into the data, so a case does not depend on where
        // the one before it ended.
        w().ZSEMData->MagIndex = c.start;
        TSpeedButton* b = c.up ? w().SPB_MagUp : w().SPB_Magdown;
        w().SPB_MagMouseDown(b, TMouseButton::mbLeft);
        EXPECT_TRUE(w().Timer_MagCtrl->enabled());
        // The tick handler is called by hand, which makes the number of steps exact instead of
        // depending on elapsed time.
        for (int i = 0; i < c.ticks; ++i)
            w().Timer_MagCtrlTimer();
        w().SPB_MagMouseUp(b, TMouseButton::mbLeft);
        EXPECT_FALSE(w().Timer_MagCtrl->enabled());
        EXPECT_EQ(w().ZSEMData->GetMagIndex(), c.expected);
        EXPECT_EQ(w().CbBox_Mag->ItemIndex(), c.expected) << "the list shows the index after release";
        EXPECT_EQ(w().Edit_Mag->text(), w().MagList.value(c.expected));
    }
    // The column gets the magnification of the field of view chosen.
    EXPECT_EQ(can().Magnification,
        static_cast<int32_t>(std::nearbyint(w().ZSEMData->MagCoef / TZSEMData::FieldOfView(9))));
    // A right button does nothing.
    w().SPB_MagMouseDown(w().SPB_MagUp, TMouseButton::mbRight);
    // Both effects of a press are ruled out: the index has not stepped and the repeat timer has
    // not started.
    EXPECT_EQ(w().ZSEMData->GetMagIndex(), 9);
    EXPECT_FALSE(w().Timer_MagCtrl->enabled());
}

TEST_F(ZSemAdjWindow, CreationFillsTheMagnificationListAndShowsTheEditInsteadOfTheList)
{
    create();
    EXPECT_EQ(w().CbBox_Mag->Items(), w().MagList);
    // The index counts from 0, so the list needs one entry more than the last index.
    EXPECT_EQ(w().MagList.size(), TFormZSemAdj::kMagIndexLast + 1);
    EXPECT_EQ(w().Edit_Mag->text(), w().MagList.value(w().ZSEMData->GetMagIndex()));
    EXPECT_FALSE(w().Edit_Mag->text().isEmpty());
    w().Show();
    // isHidden() reports whether the control itself was hidden, so the window is shown first to
    // see the state that showing leaves behind.
    EXPECT_TRUE(w().CbBox_Mag->isHidden());
    EXPECT_TRUE(w().SPB_MagUp->isHidden());
    EXPECT_FALSE(w().Edit_Mag->isHidden());
    // The width is taken from the button itself, so only its left edge, top and height are fixed
    // by this check.
    EXPECT_EQ(w().KyrBtn_Mag->geometry(), QRect(68, 22, w().KyrBtn_Mag->width(), 26));
    w().Hide();
}

TEST_F(ZSemAdjWindow, TheStigmaAndApAlignChoicesProgramTheDialsSendTheirTuneTableAndReapplyTheMagnification)
{
    namespace t = zsemadjopticspagestest;
    create();
    MainteForm = new TMainteForm();
    EXPECT_EQ(MainteForm->DialTuneTables[3][6], 13) << "the tables start as the base table";
    // The two tables get different fillings so that the table arriving at the server tells which
    // one was picked: 7 for choice 0, 9 for choice 1.
    MainteForm->DialTuneTables[0].fill(7);
    MainteForm->DialTuneTables[3].fill(9);
    ScreenManager = new TScreenManager();
    // The column holds seven panel rows as text. The last three are the direction, the gain and
    // the step, and they come back as the last three arguments of the dial call.
    struct Case {
        int choice;
        QStringList column;
        QStringList dacs;
        int tuneEntry;
    };
    // The choice selects the target codes, 19 and 20 or 27 and 28, for the same dials 2 and 3. A
    // direction of 0 goes out as 1, while -1 stays -1. The step 4095 is still accepted, 4096 is
    // not.
    const Case cases[] = {
        { 0, { "0", "0", "0", "0", "-1", "3", "50" }, { t::dac(2, 19, 65535, -1, 3, 50), t::dac(3, 20, 65535, -1, 3, 50) },
            7 },
        { 1, { "0", "0", "0", "0", "0", "2", "4095" }, { t::dac(2, 27, 65535, 1, 2, 4095), t::dac(3, 28, 65535, 1, 2, 4095) },
            9 },
        // A step of 0, a step past 4095 or no gain: no dial, the rest still goes.
        { 1, { "0", "0", "0", "0", "1", "1", "0" }, {}, 9 },
        { 1, { "0", "0", "0", "0", "1", "1", "4096" }, {}, 9 },
        { 0, { "0", "0", "0", "0", "1", "0", "10" }, {}, 7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column.join(' ').toStdString());
        panelColumn(4, c.column);
        // The starting input of 5 explains the pair expected below: one step up to 6, then back to
        // 5.
        KyrCom->SetSignalInput1(5);
        // The opposite choice is set first, outside the recording, so that the recorded line is a
        // real change and its calls are the only ones in the list.
        w().RadioGroup_StigApAlign->setItemIndex(1 - c.choice);
        const QStringList sent = calls([&] {
            w().RadioGroup_StigApAlign->setItemIndex(c.choice);
        });
        EXPECT_EQ(t::dialsOf(sent), c.dacs);
        // Both choices read panel column 4, so when its values are refused neither of them clears
        // the mark and it stays at 1.
        EXPECT_EQ(GetTag(Form_Service->GridOpPnl), c.dacs.isEmpty() ? 1 : 0) << "the edit mark clears once sent";
        const QStringList tune = only(sent, QStringLiteral("SetDialTuneTable"));
        // One table is sent in each case, also when the dials were refused. The assertion stops
        // the test here because the table read next would otherwise be an old one.
        ASSERT_EQ(tune.size(), 1);
        std::vector<int32_t> table;
        KyrCom->GetDialTuneTable(3, table);
        // All 32 entries must carry the filling of the chosen table, so a partly sent table fails
        // too.
        EXPECT_EQ(table, std::vector<int32_t>(32, c.tuneEntry));
        EXPECT_EQ(only(sent, QStringLiteral("SetSignalInput")),
            (QStringList { QStringLiteral("SetSignalInput(1,6)"), QStringLiteral("SetSignalInput(1,5)") }));
    }
    // These globals outlive the test, so each is set to null after its delete and later code
    // cannot reach a destroyed object.
    delete ScreenManager;
    ScreenManager = nullptr;
    delete MainteForm;
    MainteForm = nullptr;
}

TEST_F(ZSemAdjWindow, TheElectronBeamMagnificationIsSteppedWithinTheListAndBack)
{
    create();
    // A step of 0 keeps the dials out of this test, leaving the change of magnification to look
    // at.
    panelColumn(4, { "0", "0", "0", "0", "1", "1", "0" });
    ScreenManager = new TScreenManager();
    struct Case {
        int index;
        QStringList steps;
    };
    // Index 0 is treated as 1, giving 2 and then 1. At 23 there is no room for a step up, so the
    // pair is moved down: 23 and then 22. Index 1 takes the ordinary path, one up and back.
    for (const Case& c : { Case { 0, { "SetSignalInput(1,2)", "SetSignalInput(1,1)" } },
             Case { 23, { "SetSignalInput(1,23)", "SetSignalInput(1,22)" } },
             Case { 1, { "SetSignalInput(1,2)", "SetSignalInput(1,1)" } } }) {
        KyrCom->SetSignalInput1(c.index);
        // The click handler is called directly, so it runs for each index although the selected
        // choice does not change.
        const QStringList sent = calls([&] { w().RadioGroup_StigApAlignClick(w().RadioGroup_StigApAlign); });
        EXPECT_EQ(only(sent, QStringLiteral("SetSignalInput")), c.steps) << c.index;
    }
    delete ScreenManager;
    ScreenManager = nullptr;
}

TEST_F(ZSemAdjWindow, CreationGivesTheFocusDialToTheObjectiveLensAndTheStigmaDials)
{
    namespace t = zsemadjopticspagestest;
    // The panel must be filled before create(), because the creation itself reads these columns.
    // Column 4 feeds the two stigma dials, column 7 the focus dial.
    panelColumn(4, { "0", "0", "0", "0", "1", "2", "30" });
    panelColumn(7, { "0", "0", "0", "0", "-2", "4", "60" });
    // The mode starts at 2 so that the 1 found afterwards proves the creation set it.
    KyrCom->SetBeamCtrlMode(2);
    const QStringList sent = calls([] { create(); });
    // The whole list is compared, so the focus dial must come first and no other dial may be
    // programmed. Only the sign of the direction counts: the -2 of column 7 goes out as -1.
    EXPECT_EQ(t::dialsOf(sent),
        (QStringList { t::dac(6, 24, 32767, -1, 4, 60), t::dac(2, 27, 65535, 1, 2, 30), t::dac(3, 28, 65535, 1, 2, 30) }));
    EXPECT_EQ(KyrCom->GetBeamCtrlMode(), 1) << "the scan hardware serves the SEM first";
    // The fine focus takes the smaller span.
    const QStringList fine = calls([] { w().RadioGroup_FocusCoarseFine->setItemIndex(1); });
    // Fine focus changes the target code from 24 to 35 and the end value from 32767 to 4095.
    // Direction, gain and step still come from column 7.
    EXPECT_EQ(t::dialsOf(fine), QStringList { t::dac(6, 35, 4095, -1, 4, 60) });
}

TEST_F(ZSemAdjWindow, TheEHTWobblerStartsWithItsAmplitudeAndHandsTheDialsToTheAperture)
{
    namespace t = zsemadjopticspagestest;
    create();
    // A valid step is needed here, since without it no dial call would be left to check after the
    // wobbler goes off.
    panelColumn(4, { "0", "0", "0", "0", "1", "1", "10" });
    press(w().KyrBtn_EFTWob, true);
    EXPECT_TRUE(can().EHTWobblerOn);
    EXPECT_EQ(w().ZSEMData->EHTWobblerAmp, 40);
    EXPECT_EQ(w().RadioGroup_StigApAlign->ItemIndex(), 0) << "Ap Align";
    const QStringList sent = calls([] { press(w().KyrBtn_EFTWob, false); });
    EXPECT_FALSE(can().EHTWobblerOn);
    EXPECT_EQ(w().RadioGroup_StigApAlign->ItemIndex(), 1) << "Stigma";
    // Switching off gives dial 2 its stigma code 27 back. value(0) yields an empty string if
    // nothing was sent, so the check fails without reading past the list.
    EXPECT_EQ(t::dialsOf(sent).value(0), t::dac(2, 27, 65535, 1, 1, 10));
    struct Case {
        bool fast;
        int32_t period;
    };
    for (const Case c : { Case { true, 639 }, Case { false, 1200 } }) {
        w().CheckBox_EHTWobFast->setChecked(c.fast);
        EXPECT_EQ(can().EHTWobblerPeriod, c.period);
    }
    // Moving the bar changes the stored amplitude at once, replacing the 40 found after the start.
    w().ScrollBar_EHTWobAmp->Scroll(TScrollCode::scTrack, 100);
    EXPECT_EQ(w().ZSEMData->EHTWobblerAmp, 100);
}

TEST_F(ZSemAdjWindow, TheLensWobblerSendsItemCycleAndAmplitudesAtEachPress)
{
    create();
    // These four settings are only prepared here; the press below is what carries them to the
    // column.
    w().RadioGroup_WobItem->setItemIndex(3);
    w().SpinEdit_WobCycle->setValue(120);
    w().SpinEdit_WobAmp->setValue(800);
    w().SpinEdit_WobSteAmp->setValue(20);
    press(w().KyrBtn_WobblerOL, true);
    EXPECT_TRUE(can().WobblerOn);
    EXPECT_EQ(can().WobblerItem, 4) << "items count from 1";
    EXPECT_EQ(can().WobblerCycle, 120);
    EXPECT_EQ(can().WobblerAmp, 800);
    EXPECT_EQ(can().WobblerStepAmp, 20);
    // A change while on waits for the next press.
    w().RadioGroup_WobItem->setItemIndex(9);
    EXPECT_EQ(can().WobblerItem, 4);
    press(w().KyrBtn_WobblerOL, false);
    EXPECT_FALSE(can().WobblerOn);
    press(w().KyrBtn_WobblerOL, true);
    // The tenth item, index 9, arrives only now, as 10, because switching on reads the controls
    // afresh.
    EXPECT_EQ(can().WobblerItem, 10);
}

TEST_F(ZSemAdjWindow, TheApertureGridsShowBothModesOfEveryApertureAndFollowTheirChanges)
{
    create();
    // The first argument of Aperture() is the mode, the second the aperture number. In the grids
    // the number is the column, and the rows of mode 2, marked "(H)", follow those of mode 1.
    TZSEMData& d = *w().ZSEMData;
    d.Aperture(1, 3)->GunAlignAtX = -120;
    d.Aperture(1, 3)->ApAlignY = 77;
    d.Aperture(2, 6)->ApAlignAtY = 31000;
    d.Aperture(1, 1)->StigBalXM = 4095;
    d.Aperture(2, 2)->StigBalYM = 0;
    // The fields were written directly into the data, which does not redraw the grids, so both are
    // refreshed by hand.
    w().RefreshApDataGrid();
    w().RefreshStigBalanceGrid();
    struct Cell {
        TStringGrid* grid;
        int col, row;
        const char* text;
    };
    // Gun Align At X sits in row 2 for mode 1 and in row 10 for mode 2. Numbers are padded on the
    // left, and balances are shown as a share of 4095, so 4095 reads 100.00% and 2048 reads
    // 50.01%.
    for (const Cell c : { Cell { w().StringGrid_ApData, 3, 2, " -120" }, Cell { w().StringGrid_ApData, 3, 9, "   77" },
             Cell { w().StringGrid_ApData, 6, 15, "31000" }, Cell { w().StringGrid_ApData, 0, 10, "(H)Gun Align At X" },
             Cell { w().StringGrid_ApData, 6, 1, " 120.0" }, Cell { w().StringGrid_StigmaBalance, 1, 3, "100.00%" },
             Cell { w().StringGrid_StigmaBalance, 2, 9, " 0.00%" },
             Cell { w().StringGrid_StigmaBalance, 4, 2, "50.01%" },
             Cell { w().StringGrid_StigmaBalance, 0, 9, "(H)Stig Gain Y-" } })
        EXPECT_EQ(c.grid->Cells(c.col, c.row), QLatin1String(c.text)) << c.col << "," << c.row;
    // A change of aperture shows the tables at once.
    d.Aperture(1, 4)->GunAlignY = 555;
    // Item 3 is aperture 4, as items count from 0. No refresh is called here, so the new 555 can
    // show only if the change of choice redraws the grid.
    w().RadioGroup_ApNo->setItemIndex(3);
    EXPECT_EQ(w().StringGrid_ApData->Cells(4, 5), QStringLiteral("  555"));
}

TEST_F(ZSemAdjWindow, StigmaBalanceBarsGoToTheColumnAndTheRefreshShowsTheColumnsValues)
{
    create();
    w().Show();
    w().PageControl_SEMMain->setActivePage(w().TabSheet_StigBalance);
    w().ScrollBar_StigmaBalanceYM->Scroll(TScrollCode::scTrack, 1000);
    EXPECT_EQ(can().StigBalYM, 1000);
    can().StigBalXP = 4095;
    can().StigBalYP = 5000;
    // Marking the slider as held stands for an operator dragging it. The refresh must not pull the
    // bar from 300 to the column's value meanwhile.
    w().ScrollBar_StigmaBalanceXM->setSliderDown(true);
    w().ScrollBar_StigmaBalanceXM->setPosition(300);
    w().Timer_MonitorTimer();
    EXPECT_EQ(w().Label_StigmaBalanceXPValue->Caption(), QStringLiteral("100.00%"));
    // The column holds the 1000 sent by the bar above, and 1000 / 4095 is 24.42%.
    EXPECT_EQ(w().Label_StigmaBalanceYMValue->Caption(), QStringLiteral("24.42%"));
    EXPECT_EQ(w().ScrollBar_StigmaBalanceXP->Position(), 4095);
    EXPECT_EQ(w().ScrollBar_StigmaBalanceYP->Position(), 4095) << "beyond the bar, held at its end";
    EXPECT_EQ(w().ScrollBar_StigmaBalanceXM->Position(), 300) << "a held bar stays";
    w().ScrollBar_StigmaBalanceXM->setSliderDown(false);
    w().Hide();
}

TEST_F(ZSemAdjWindow, TheApertureAndBalanceSavesWriteTheCommonFiles)
{
    create();
    const QString base = QDir(home()).filePath(QStringLiteral("BaseAPData.ini"));
    const QString last = QDir(home()).filePath(QStringLiteral("LastAPData.ini"));
    // Files left from before are removed, so finding them afterwards proves that the save wrote
    // both.
    QFile::remove(base);
    QFile::remove(last);
    w().KyrBtn_ApSaveClick(w().KyrBtn_ApSave);
    EXPECT_TRUE(QFileInfo::exists(base));
    EXPECT_TRUE(QFileInfo::exists(last));
    // The balance of the column's aperture is stored and shown in its grid.
    can().CLMode = 1;
    can().ApNo = 2;
    can().SetStigBalanceXP(1000);
    w().KyrBtn_StigBalanceSaveClick(w().KyrBtn_StigBalanceSave);
    EXPECT_EQ(w().ZSEMData->Aperture(1, 2)->StigBalXP, 1000);
    // Column 2 is the aperture number and row 2 the X+ balance of mode 1; 1000 of 4095 reads
    // 24.42%.
    EXPECT_EQ(w().StringGrid_StigmaBalance->Cells(2, 2), QStringLiteral("24.42%"));
}

TEST_F(ZSemAdjWindow, TheAccelerationEditStoresTheSetValueAndSetSendsIt)
{
    create();
    // Frames from the creation are dropped, so the empty list below speaks only of leaving the
    // edit.
    column().clearReceived();
    w().NumEdit_VAcc->setDoubleValue(12.35);
    w().NumEdit_VAccExit(w().NumEdit_VAcc);
    // The edit's value is kept as it stands in Acc and times 1000 as the target: 12.35 becomes
    // 12350.
    EXPECT_EQ(can().TargetEHT, 12350);
    EXPECT_DOUBLE_EQ(w().ZSEMData->Acc, 12.35);
    EXPECT_TRUE(column().received().empty()) << "leaving the edit sends nothing";
    w().NumEdit_VAcc->setDoubleValue(8.0);
    // The exit handler is not called for the 8.0, so the button itself must take the value from
    // the edit.
    press(w().KyrBtn_AccSet, false);
    EXPECT_EQ(can().TargetEHT, 8000);
    // The refresh shows the set value unless it is the edit's own.
    w().Show();
    w().PageControl_SEMMain->setActivePage(w().TabSheet_Column);
    struct Case {
        int32_t target;
        double shown;
    };
    // A target of 40000 would read 40.0 but the edit stops at 30.0; 0 is shown as it is.
    for (const Case c : { Case { 15000, 15.0 }, Case { 40000, 30.0 }, Case { 0, 0.0 } }) {
        can().TargetEHT = c.target;
        w().RefreshMonitor();
        EXPECT_DOUBLE_EQ(w().NumEdit_VAcc->DoubleValue(), c.shown) << c.target;
    }
    w().Hide();
}

TEST_F(ZSemAdjWindow, TheRotationUpDownSendsThePositionBeforeEachStepAndTheLastAtRelease)
{
    create();
    // The up-down counts tenths of a degree, so position 100 stands for 10.0.
    w().UpDown_ScanRotation->setPosition(100);
    w().UpDown_ScanRotation->Click(TUDBtnType::btNext);
    EXPECT_DOUBLE_EQ(w().ZSEMData->GetScanRotation(), 10.0) << "the position at the step's start";
    EXPECT_EQ(w().UpDown_ScanRotation->Position(), 101);
    // The click sent the position before its step, so without this release the column would stay
    // one step behind, at 10.0 instead of 10.1.
    w().UpDown_ScanRotation->MouseUp();
    EXPECT_DOUBLE_EQ(w().ZSEMData->GetScanRotation(), 10.1);
    // The edit sends degrees and moves the up-down to what the column reads.
    w().NumEdit_ScanRotation->setDoubleValue(-45.5);
    w().NumEdit_ScanRotationExit(w().NumEdit_ScanRotation);
    EXPECT_DOUBLE_EQ(w().ZSEMData->GetScanRotation(), -45.5);
    EXPECT_EQ(w().UpDown_ScanRotation->Position(), -455);
    // The rotate mode goes out with the rotation again.
    column().clearReceived();
    w().RadioGroup_RotateMode->setItemIndex(2);
    EXPECT_EQ(can().RotateMode, 2);
    std::vector<uint16_t> ids;
    for (const TCanObject& f : column().received())
        ids.push_back(static_cast<uint16_t>(f.Id)); // a copy: the frame is packed
    // Choosing a mode sends exactly two frames, and their order is part of the check.
    EXPECT_EQ(ids, (std::vector<uint16_t> { 0x539, 0x50B }));
}

TEST_F(ZSemAdjWindow, TheCoefficientPageShowsTheDataAndTheMagnificationBarSendsOnlyANewValue)
{
    create();
    w().ZSEMData->ShiftK = 123.5;
    w().PageControl_SEMMain->setActivePage(w().TabSheet_Coeffcient);
    // The page-change handler is what loads the data into the edits; ShiftK was set behind the
    // window's back and shows only after it.
    w().PageControl_SEMMainChange(w().PageControl_SEMMain);
    EXPECT_DOUBLE_EQ(w().NumEdit_ShiftCoefX->DoubleValue(), 123.5);
    EXPECT_DOUBLE_EQ(w().NumEdit_MagCoef->DoubleValue(), 0.14) << "the creation applied the edit's default";
    w().NumEdit_MagCoef->setDoubleValue(2.5);
    // The edits of this page share one exit handler, which gets the edit as its argument; here it
    // must store into MagCoef.
    w().CoefEditExit(w().NumEdit_MagCoef);
    EXPECT_DOUBLE_EQ(w().ZSEMData->MagCoef, 2.5);
    w().MagBar->Scroll(TScrollCode::scTrack, 5000);
    EXPECT_EQ(can().Magnification, 5000);
    EXPECT_EQ(w().Label_SetMagVal->Caption(), QStringLiteral("5000"));
    // Clearing the received frames lets the repeated scroll to 5000 be judged alone.
    column().clearReceived();
    w().MagBar->Scroll(TScrollCode::scTrack, 5000);
    EXPECT_TRUE(column().received().empty()) << "the column has that magnification";
    w().Timer_MonitorTimer();
    // This label shows the value read back from the column, while the one checked above shows the
    // value that was set.
    EXPECT_EQ(w().Label_GetMagVal->Caption(), QStringLiteral("5000"));
}

TEST_F(ZSemAdjWindow, DetectorModesFactorsAndUseBoxesGoToTheSignalHardwareAndFollowIt)
{
    create();
    struct Case {
        TKyrBtn* button;
        void (TKyrCom::*operation)(uint8_t);
        uint8_t mode;
    };
    for (const Case c : { Case { w().DetectorModesR.Sub, &TKyrCom::SetSedOperationR, 2 },
             Case { w().DetectorModesL.None, &TKyrCom::SetSedOperationL, 1 },
             Case { w().DetectorModesW.Add, &TKyrCom::SetSedOperationW, 0 } }) {
        // The expected calls are recorded from the link's own operation instead of being spelled
        // out. The link is then moved to another mode, so the button press has something to
        // change.
        const QStringList expected = calls([&] { (KyrCom->*c.operation)(c.mode); });
        (KyrCom->*c.operation)(c.mode == 0 ? 2 : 0);
        c.button->setDown(true);
        const QStringList sent = calls([&] { c.button->OnClick(c.button); });
        // The length is checked first because more calls may follow; only the leading ones must
        // equal the recorded operation.
        ASSERT_GE(sent.size(), expected.size());
        EXPECT_EQ(sent.mid(0, expected.size()), expected) << int(c.mode);
    }
    // The page shows the link's factors and choices; the refresh sends none of them.
    KyrCom->SetSedK2(2.5);
    KyrCom->SetSedKUse(0, true);
    KyrCom->SetSedKUse(2, false);
    w().Show();
    w().PageControl_SEMMain->setActivePage(w().TabSheet_Detector);
    const QStringList refresh = calls([] { w().Timer_MonitorTimer(); });
    EXPECT_DOUBLE_EQ(w().NumEdit_SEDK_K2->DoubleValue(), 2.5);
    // The numbers of the boxes and the link's indexes differ: index 0 belongs to the box Use2 and
    // index 2 to Use1.
    EXPECT_TRUE(w().CheckBox_SEDK_Use2->Checked());
    EXPECT_FALSE(w().CheckBox_SEDK_Use1->Checked());
    // The refresh sets the boxes from the link, and that must not count as an operator's click, or
    // each tick would send the values back.
    EXPECT_TRUE(only(refresh, QStringLiteral("SetSedKUse")).isEmpty());
    // The operator's click on a box sends it.
    w().CheckBox_SEDK_Use1->click();
    EXPECT_TRUE(KyrCom->GetSedKUse(2));
    w().Hide();
}

TEST_F(ZSemAdjWindow, DetectorSuppliesSwitchAndSetTheirVoltagesAndShowTheSetValues)
{
    create();
    press(w().KyrBtn_ScinitillatorOn, true);
    press(w().KyrBtn_GridVoltOn, true);
    EXPECT_TRUE(can().ScintillatorOn);
    EXPECT_TRUE(can().GridOn);
    w().ScrollBar_CollectorV->Scroll(TScrollCode::scTrack, -250);
    w().ScrollBar_CapVolt->Scroll(TScrollCode::scTrack, 150);
    EXPECT_EQ(can().CollectorSet, -250);
    EXPECT_EQ(can().CapSet, 150);
    // The captions are padded to four places, which is why 150 has a leading blank and -250 has
    // none.
    EXPECT_EQ(w().Label_CollectorVValue->Caption(), QStringLiteral("-250"));
    EXPECT_EQ(w().Label_CapVoltValue->Caption(), QStringLiteral(" 150"));
    // The EHT page's refresh mirrors the link's switches.
    can().ScintillatorOn = false;
    // The switch was changed on the link alone, so the button can only come up if the refresh
    // reads the link's state. The grid button stays down as its supply is still on.
    w().RefreshEHTButtons();
    EXPECT_FALSE(w().KyrBtn_ScinitillatorOn->Down());
    EXPECT_TRUE(w().KyrBtn_GridVoltOn->Down());
}

TEST_F(ZSemAdjWindow, EnterInAnEditAppliesItByMovingOnToTheNextControl)
{
    create();
    w().Show();
    // Keyboard focus exists only in an active window, so the window is activated and the events
    // are processed before the edit takes the focus.
    QApplication::setActiveWindow(&w());
    w().PageControl_SEMMain->setActivePage(w().TabSheet_EHT);
    QApplication::processEvents();
    TNumEdit* edit = w().NumEdit_LinerVolt;
    edit->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    // Without the focus the edit could not lose it later, so the rest of the test would prove
    // nothing.
    ASSERT_TRUE(edit->hasFocus());
    edit->clear();
    for (const char* key : { "1", "2", "3", "4" }) {
        // The key code is counted from Key_1: for "3" the offset is 2, which gives Key_3. The text
        // goes along because the edit inserts the text, not the code.
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_1 + (key[0] - '1'), Qt::NoModifier, QLatin1String(key));
        QApplication::sendEvent(edit, &typed);
    }
    EXPECT_EQ(edit->text(), QStringLiteral("1234")) << "other keys reach the edit";
    // Typing alone must not send the value, so the 1234 found after Enter comes from leaving the
    // edit.
    EXPECT_NE(can().LinerSet, 1234);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(edit, &enter);
    // Pending events are processed so that a queued move of the focus has also taken place before
    // the checks.
    QApplication::processEvents();
    EXPECT_FALSE(edit->hasFocus()) << "the focus moved on";
    EXPECT_EQ(can().LinerSet, 1234);
    w().Hide();
}
