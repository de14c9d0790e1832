// The J-type adjust window's factor edits: Enter applies and marks the
// factors changed, the up-downs step, whole-number edits round, and the
// rotation offset buttons.
#include "columns/sem/tests/JSemFixture.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/PageControl.h"

// Drives the factor pages of the J-type adjust window through their edits, up-downs and buttons,
// then compares the record, the column object and the controls. A value goes from a typed edit,
// through Enter, into the record, and from there back to the edit and its up-down. Tests write to
// the record once the window is up and then show a page or apply an edit, so the order of steps
// inside a test matters. Where the link traffic counts, the action runs inside calls(), which
// returns what was sent meanwhile.
class JSemAdjFactors : public JSemWindowTest
{
protected:
    // The change handler is called by hand, so the page's refresh is part of this step and does
    // not depend on setActivePage raising it.
    void showPage(TTabSheet* page)
    {
        w().PageControl_JSEMMain->setActivePage(page);
        w().PageControl_JSEMMainChange(w().PageControl_JSEMMain);
    }
    // Typing alone leaves the value pending; press gives the Enter that applies it, so the two
    // must stay in this order.
    void enter(TNumEdit* edit, const QString& text)
    {
        type(edit, text);
        press(edit);
    }
};

TEST_F(JSemAdjFactors, EnterAppliesAFactorAndLeavingWithTheMouseSendsNothing)
{
    showWindow();
    showPage(w().TabSheet_Aligner);
    // Cleared first, so that the true found below comes from this edit. The value 1.5 stands at
    // position 1500, a thousand positions to one unit.
    data().FactorChanged = false;
    enter(w().NumEdit_A1SXUK, QStringLiteral("1.5"));
    EXPECT_DOUBLE_EQ(data().GetAlign1ShiftXUK(), 1.5);
    EXPECT_EQ(w().UpDown_A1SXUK->Position(), 1500);
    EXPECT_TRUE(data().FactorChanged);

    type(w().NumEdit_A4TYLK, QStringLiteral("1.5"));
    // Read after the typing, so the comparison covers what leaving the edit does: the typed 1.5
    // must not reach the record.
    const double before = data().GetAlign4TiltYLK();
    EXPECT_TRUE(calls([&] {
        w().PnlHVBase->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }).isEmpty());
    EXPECT_DOUBLE_EQ(data().GetAlign4TiltYLK(), before);
}

TEST_F(JSemAdjFactors, AFieldSizeArrowAppliesTheOldPositionAndTheReleaseTheNewOne)
{
    showWindow();
    showPage(w().TabSheet_Aligner);
    w().UpDown_FSXXK->setPosition(10);
    // Ten positions make one unit here. The click still applies 10, that is 1.0, while moving on
    // to 11; the release then applies 11 as 1.1.
    w().UpDown_FSXXK->Click(TUDBtnType::btNext);
    EXPECT_DOUBLE_EQ(data().GetFSXXK(), 1.0);
    w().UpDown_FSXXK->MouseUp();
    EXPECT_DOUBLE_EQ(data().GetFSXXK(), 1.1);
    EXPECT_EQ(w().NumEdit_FSXXK->Text().trimmed(), "1.100");
}

TEST_F(JSemAdjFactors, WholeNumberEditsRoundBeforeTheyAreUsed)
{
    showWindow();
    struct Case {
        TTabSheet* page;
        TNumEdit* edit;
        const char* text;
        // A function, because the value has to be read after the edit was applied, not when the
        // table is built.
        std::function<double()> stored;
        double expected;
        const char* shown;
    };
    // Exact halves go to the even neighbour: 2.5 becomes 2 and 40.5 becomes 40, while 4.6 goes up
    // to 5 and 15.4 down to 15.
    const Case cases[] = {
        { w().TabSheet_HREU, w().NumEdit_EuWD, "4.6", [&] { return data().GetWD(); }, 5.0, "5.0" },
        { w().TabSheet_HREU, w().NumEdit_HRdeltaZ, "2.5", [&] { return data().HRDeltaZ; }, 2.0, "2.0" },
        { w().TabSheet_HREU, w().NumEdit_HRMaxTilt, "40.5", [&] { return data().HRMaxTilt; }, 40.0, "40.0" },
        { w().TabSheet_Else, w().NumEdit_UeMax, "15.4", [&] { return KyrCom->GetSemUeMax(); }, 15.0, "15.0" },
        { w().TabSheet_Else, w().NumEdit_BeamSize, "120.6", [&] { return data().BeamSize; }, 121.0, "121" },
    };
    for (const Case& c : cases) {
        // These pages belong to a second page control, which showPage does not switch.
        w().PageControl_SEMAdjust->setActivePage(c.page);
        w().PageControl_SEMAdjustChange(w().PageControl_SEMAdjust);
        QApplication::processEvents();
        data().FactorChanged = false;
        enter(c.edit, QString::fromLatin1(c.text));
        EXPECT_DOUBLE_EQ(c.stored(), c.expected) << c.text;
        EXPECT_EQ(c.edit->Text().trimmed(), QString::fromLatin1(c.shown)) << "the edit shows what was applied";
        if (c.edit == w().NumEdit_UeMax) {
            EXPECT_TRUE(data().FactorChanged);
        }
    }
}

TEST_F(JSemAdjFactors, RotationOffsetSetAddsTheScanRotationAndClearZeroesIt)
{
    showWindow();
    data().SetScanRotOffset(350.0);
    KyrCom->SetSemScanRotation(20.0);
    w().KyrBtn_SRotSetClick(w().KyrBtn_SRotSet);
    // 350 + 20 = 370, and a full turn less leaves 10. The up-down holds this as 100, ten positions
    // to a degree.
    EXPECT_DOUBLE_EQ(data().GetScanRotOffset(), 10.0);
    EXPECT_EQ(w().NumEdit_ScanRotOffset->Text().trimmed(), "10.000");
    EXPECT_EQ(w().UpDown_ScanRotOffset->Position(), 100);
    w().KyrBtn_SRotClearClick(w().KyrBtn_SRotClear);
    EXPECT_DOUBLE_EQ(data().GetScanRotOffset(), 0.0);
    EXPECT_EQ(w().UpDown_ScanRotOffset->Position(), 0);
}

TEST_F(JSemAdjFactors, GoEucentricReturnsOnlyAfterGoHr)
{
    showWindow();
    data().SetWD(8.0);
    // No click on the HR button has gone before, so there is nothing to return from: no axis moves
    // and WD keeps its 8.0.
    EXPECT_TRUE(calls([&] { w().KyrBtn_EucentricClick(w().KyrBtn_Eucentric); }).filter("MoveAxes").isEmpty());
    EXPECT_DOUBLE_EQ(data().GetWD(), 8.0);
    data().HRDeltaZ = 2.0;
    // The click takes HRDeltaZ off WD, 8.0 - 2.0 = 6.0; the return further down adds it again.
    w().KyrBtn_HRClick(w().KyrBtn_HR);
    EXPECT_DOUBLE_EQ(data().GetWD(), 6.0);
    // Set after the click, so the return has to use these two values. They reappear as the 100 and
    // 2000 of the MoveAxes call.
    w().HRSavedY = 100.0;
    w().HRSavedZ = 2000.0;
    const QStringList moves = calls([&] { w().KyrBtn_EucentricClick(w().KyrBtn_Eucentric); }).filter("MoveAxes");
    EXPECT_EQ(moves, QStringList { "MoveAxes(0,100,2000,0,0,2,0,0,2,2)" });
    EXPECT_DOUBLE_EQ(data().GetWD(), 8.0);
    EXPECT_TRUE(calls([&] { w().KyrBtn_EucentricClick(w().KyrBtn_Eucentric); }).filter("MoveAxes").isEmpty())
        << "a second return does nothing";
    EXPECT_DOUBLE_EQ(data().GetWD(), 8.0);
}

TEST_F(JSemAdjFactors, ThePagesShowTheRecordsFactorsAndOnlyTheFittedSedFactors)
{
    showWindow();
    // Written to the record after the window is up, so the positions below show the refresh made
    // by showPage.
    data().SetMagRatioYK(1.234);
    data().SetSedA2(0.5);
    data().SetSedK3(2.0);
    showPage(w().TabSheet_Aligner);
    EXPECT_EQ(w().UpDown_MagRatioKy->Position(), 1234);
    showPage(w().TabSheet_Detector);
    EXPECT_EQ(w().UpDown_SEDK_A2->Position(), 50);
    // At a hundred positions to one unit the stored 2.0 would stand at 200, so 100 proves that it
    // was not taken over.
    EXPECT_EQ(w().UpDown_SEDK_K3->Position(), 100) << "the disabled factors are not shown";
    EXPECT_FALSE(w().NumEdit_SEDK_K3->isEnabled());
    for (TUpDown* up : { w().UpDown_SEDK_A3, w().UpDown_SEDK_A4 }) {
        EXPECT_EQ(up->Position(), 100) << qPrintable(up->objectName());
        EXPECT_FALSE(up->isEnabled());
    }
}

TEST_F(JSemAdjFactors, AlignerAndFieldSizeFactorsBringTheBeamShiftBarsBackToTheShift)
{
    showWindow();
    showPage(w().TabSheet_Aligner);
    data().SetBeamShiftX(5.0);
    data().SetBeamShiftY(-4.0);
    // Floor((shift + 20) x 4000 / 40).
    const int x = 2500, y = 1600;
    for (TNumEdit* edit : { w().NumEdit_A1SXUK, w().NumEdit_A4TYLK, w().NumEdit_FSYYK }) {
        // The bars are moved away first, so finding them at (5 + 20) x 100 = 2500 and (-4 + 20) x
        // 100 = 1600 proves that the edit brought them back. Moving a bar this way must leave the
        // record's shift as it is.
        w().ScrollBar_ShiftX->setPosition(0);
        w().ScrollBar_ShiftY->setPosition(0);
        enter(edit, QStringLiteral("1.2"));
        EXPECT_EQ(w().ScrollBar_ShiftX->Position(), x) << edit->objectName().toStdString();
        EXPECT_EQ(w().ScrollBar_ShiftY->Position(), y) << edit->objectName().toStdString();
    }
    // A deflection factor leaves the bars alone.
    w().ScrollBar_ShiftX->setPosition(0);
    enter(w().NumEdit_Vax, QStringLiteral("1.2"));
    EXPECT_DOUBLE_EQ(data().GetVax(), 1.2);
    EXPECT_EQ(w().ScrollBar_ShiftX->Position(), 0);
}

TEST_F(JSemAdjFactors, AfcFactorsReachTheColumnAndTheTiltBaseIsOnlyKept)
{
    showWindow();
    showPage(w().TabSheet_AutoFocus);
    struct Case {
        TNumEdit* edit;
        std::function<double()> stored;
    };
    const Case cases[] = {
        { w().NumEdit_AFCScanK, [&] { return data().GetAfcScanK(); } },
        { w().NumEdit_AFC_OL_K, [&] { return data().GetAfcOLRate(); } },
        { w().NumEdit_AFCDEFXK, [&] { return data().GetAfcDefXK(); } },
        { w().NumEdit_AFCStigYK, [&] { return data().GetAfcStigYK(); } },
    };
    for (const Case& c : cases) {
        // The edit is made inside calls(), so this check also does the entering on which the next
        // one depends.
        EXPECT_FALSE(calls([&] { enter(c.edit, QStringLiteral("12.5")); }).isEmpty())
            << c.edit->objectName().toStdString();
        EXPECT_DOUBLE_EQ(c.stored(), 12.5) << c.edit->objectName().toStdString();
    }
    EXPECT_TRUE(calls([&] { enter(w().NumEdit_AFCScanKBaseK, QStringLiteral("3.25")); }).isEmpty());
    EXPECT_DOUBLE_EQ(data().AfcTiltK, 3.25);

    for (const bool down : { true, false }) {
        // The click handler goes by the toggle's state, so setDown has to come before it.
        w().KyrBtn_DynamicScan->setDown(down);
        w().KyrBtn_DynamicScan->OnClick(w().KyrBtn_DynamicScan);
        EXPECT_EQ(KyrCom->IsSemDynamicScan(), down);
    }
}

TEST_F(JSemAdjFactors, ARotationOffsetBeyondHalfATurnIsTakenIntoOneTurn)
{
    showWindow();
    w().PageControl_SEMAdjust->setActivePage(w().TabSheet_Else);
    w().PageControl_SEMAdjustChange(w().PageControl_SEMAdjust);
    QApplication::processEvents();
    // Emptied so that a request found after the edit can only be the edit's own.
    testenv::dialogs().clear();
    enter(w().NumEdit_ScanRotOffset, QStringLiteral("400"));
    EXPECT_TRUE(testenv::dialogs().requests.empty()) << "the edit has no range check";
    // 400 less one turn is 40. The position 400 is that 40.0 at ten positions to a degree, not the
    // number typed.
    EXPECT_DOUBLE_EQ(data().GetScanRotOffset(), 40.0);
    EXPECT_EQ(w().UpDown_ScanRotOffset->Position(), 400);
}
