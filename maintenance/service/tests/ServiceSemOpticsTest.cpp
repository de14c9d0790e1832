/*
 * Drives the SEM optics pages of the service window for two kinds of column, with one fixture for
 * each. The J-type tests prepare the column data, open a page through open() and then work its
 * controls or call its handlers directly. Results are read back from the column data, the link and
 * the page's own texts. The A-type tests build the column window first, then the service window,
 * and look at the values that arrive in can(), in the column data or in the start file. Column
 * values that a page should display must be set before the page is opened.
 */
#include <gtest/gtest.h>

#include "columns/asem/ASEMCalibForm.h"

#include <QApplication>

#include "columns/asem/tests/ZSemAdjFixture.h"
#include "columns/sem/JSemAdjForm.h"
#include "columns/sem/SEMOpTableForm.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/controls/NumEdit.h"
#include "maintenance/service/tests/ServiceFixture.h"
#include "platform/base/IniFile.h"
#include "platform/db/Database.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"

// ---------------------------------------------------------------- J-type pages

class ServiceJSemOptics : public ServiceWindowTest
{
protected:
    // The service window is not made here: open() makes it on first use, so a test can still
    // change the column data beforehand. The options and the column form have to exist by then.
    void SetUp() override
    {
        ServiceWindowTest::SetUp();
        QDir().mkpath(KyrDataBaseFolder());
        KyrOption = new TOption(home);
        for (const char* o : { "Monitoring SEM", "JSEM" })
            KyrOption->SetOption(QString::fromLatin1(o), true);
        Form_TimeWaitMessage = new TForm_TimeWaitMessage();
        CreateForm(FormJSemAdj);
        // Messages raised while the forms were created must not count as results of a test.
        testenv::dialogs().clear();
    }
    // The service window is deleted first, while the column form and the options it works with
    // still exist; the base teardown comes last. Each global is cleared after its object is gone.
    void TearDown() override
    {
        delete Form_Service;
        Form_Service = nullptr;
        if (FormJSemAdj)
            FormJSemAdj->Free();
        FormJSemAdj = nullptr;
        delete Form_TimeWaitMessage;
        Form_TimeWaitMessage = nullptr;
        delete KyrOption;
        KyrOption = nullptr;
        ServiceWindowTest::TearDown();
    }
    static TJSEMData& jsem() { return *FormJSemAdj->JSEMData; }
    // The page is passed as a function because the tab belongs to a window that may not exist
    // until this call makes it. The inner page is selected before the outer change handler runs,
    // so that handler already finds the wanted page. A second call reuses the window.
    TForm_Service& open(TTabSheet* (*page)(TForm_Service&))
    {
        TForm_Service& s = Form_Service ? *Form_Service : makeService();
        s.FormShow(&s);
        s.PageControl_OpticsSEM->setActivePage(page(s));
        s.PageControlService->setActivePage(s.TabSheetOpticsSEM);
        s.PageControlServiceChange(s.PageControlService);
        // Opening a page may itself send values; the record starts empty for the action under
        // test.
        sim().clearCalls();
        return s;
    }
    static TTabSheet* axis(TForm_Service& s) { return s.TabSheet_OptSEMAxis; }
    static TTabSheet* afc(TForm_Service& s) { return s.TabSheet_OpticsSEMAFC; }
    static TTabSheet* initial(TForm_Service& s) { return s.TabSheet_OptSEMInitial; }
};

TEST_F(ServiceJSemOptics, AnEditAppliesOnceAfterEnterAndNotWhenLeftWithout)
{
    TForm_Service& s = open(axis);
    TNumEdit* vax = s.NumEdit_SemDEF[0];
    const double before = jsem().GetVax();
    vax->setText(QStringLiteral("0.8"));
    vax->setModified(true);
    // Leaving the field with changed text but without Enter must drop the edit, even with the
    // modified mark set.
    vax->OnExit(vax);
    EXPECT_EQ(jsem().GetVax(), before);

    char key = 13;
    // Enter does not apply the value yet. It swallows the key by setting it to 0 and remembers the
    // field in PendingEnterEdit; the exit that follows applies the text and clears the pointer, so
    // one Enter is good for one exit.
    s.PendingEnterKeyPress(vax, key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(s.PendingEnterEdit, vax);
    vax->OnExit(vax);
    EXPECT_DOUBLE_EQ(jsem().GetVax(), 0.8);
    EXPECT_EQ(s.PendingEnterEdit, nullptr);

    // The voltage limits take whole kilovolts, halves to the even neighbour.
    for (const auto& [typed, held] : { std::pair { "14.5", 14.0 }, std::pair { "15.5", 16.0 }, std::pair { "15.6", 16.0 } }) {
        s.NumEdit_SemUeMax->setText(QLatin1String(typed));
        key = 13;
        s.PendingEnterKeyPress(s.NumEdit_SemUeMax, key);
        s.NumEdit_SemUeMax->OnExit(s.NumEdit_SemUeMax);
        // 14.5 goes down to 14, where rounding halves upwards would give 15; 15.6 shows that
        // values off the half go to the nearest whole number.
        EXPECT_DOUBLE_EQ(com().GetSemUeMax(), held) << typed;
    }
}

TEST_F(ServiceJSemOptics, TheFactorSaveButtonNamesTheVoltageOfTheTableRow)
{
    // 4.96 kV is not a round table voltage. The row chosen is that of 5000 V and the caption names
    // 5000, not 4960. The value is set before the window opens because the row is read right
    // afterwards.
    jsem().Acc = 4.96;
    TForm_Service& s = open(axis);
    EXPECT_EQ(s.FactorRow, TFormSEMOpTable::AccToIndex(5000));
    EXPECT_EQ(s.KyrBtn_SemFactorSave->Caption(), QStringLiteral("Acc:  5000 Factor Save"));
}

TEST_F(ServiceJSemOptics, TwoFocusCapturesGiveTheAfcToObjectiveLensFactor)
{
    double k = 0.0;
    // The factor is the change of the objective lens over the change of the AFC: (50.4 - 50.0) /
    // (10.0 - 0.0) = 0.04.
    ASSERT_TRUE(TForm_Service::AfcOLFactor(50.0, 10.0, 50.4, 0.0, k));
    EXPECT_NEAR(k, 0.04, 1e-12);
    // The two AFC values differ by only 0.00005 here, too little to divide by, so the function
    // reports failure instead of a huge factor.
    EXPECT_FALSE(TForm_Service::AfcOLFactor(50.0, 10.0, 50.4, 9.99995, k));

    TForm_Service& s = open(afc);
    const double rate = jsem().GetAfcOLRate();
    EXPECT_FALSE(s.KyrBtn_AfcOLSet->Enabled());
    s.KyrBtn_OLFocus->setDown(true);
    s.KyrBtn_OLFocusClick(s.KyrBtn_OLFocus);
    // One capture is not enough; the Set button waits for both.
    EXPECT_FALSE(s.KyrBtn_AfcOLSet->Enabled());
    // Neither lens moved between the captures: the AFC values agree, nothing is stored.
    s.KyrBtn_AFCFocus->setDown(true);
    s.KyrBtn_AFCFocusClick(s.KyrBtn_AFCFocus);
    EXPECT_TRUE(s.KyrBtn_AfcOLSet->Enabled());
    // Makes the two AFC values exactly equal, which leads the click into the refusal. The stored
    // rate stays, yet both focus buttons and both done flags are reset so that a new pair can be
    // captured.
    s.AfcAtOLFocus = s.AfcAtAfcFocus;
    s.KyrBtn_AfcOLSetClick(s.KyrBtn_AfcOLSet);
    EXPECT_EQ(jsem().GetAfcOLRate(), rate);
    EXPECT_FALSE(s.KyrBtn_AFCFocus->Down());
    EXPECT_FALSE(s.KyrBtn_OLFocus->Down());
    EXPECT_FALSE(s.OLFocusDone || s.AfcFocusDone);
    EXPECT_TRUE(s.KyrBtn_AfcOLSet->Enabled());

    // Captured values 50.0 / 10.0 and 50.4 / 0.0.
    s.OLAtOLFocus = 50.0, s.AfcAtOLFocus = 10.0, s.OLAtAfcFocus = 50.4, s.AfcAtAfcFocus = 0.0;
    // The refused attempt cleared the flags, so they are set again by hand together with the
    // captured values.
    s.OLFocusDone = s.AfcFocusDone = true;
    s.KyrBtn_AfcOLSetClick(s.KyrBtn_AfcOLSet);
    EXPECT_NEAR(jsem().GetAfcOLRate(), 0.04, 1e-12);
    EXPECT_EQ(s.NumEdit_AfcOLK->Text().trimmed(), QStringLiteral("0.0400"));
}

TEST_F(ServiceJSemOptics, TheClAlignmentStepsAndTheDeflectorStagesAndTheInitialPageReleasesAfcFocus)
{
    TForm_Service& s = open(initial);
    EXPECT_EQ(s.CbBox_JSEMAlignIncValue->currentText(), QStringLiteral("1"));
    // One step of 1 from 99.5 would reach 100.5; the value stops at the limit of 100.
    jsem().SetAlign1ShiftX(99.5);
    // The step is taken on the mouse press, so a press event is sent and no release is needed.
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(s.KyrBtn_CLAlignXUp, &down);
    EXPECT_NEAR(jsem().GetAlign1ShiftX(), 100.0, 0.01);
    EXPECT_EQ(s.Label_CLAlignX->Caption(), QStringLiteral("  100.00%"));

    // Both stages on is mode 0, the upper alone 1, the lower alone 2 and none 3.
    const struct {
        bool upper, lower;
        int mode;
    } modes[] = { { true, true, 0 }, { true, false, 1 }, { false, true, 2 }, { false, false, 3 } };
    for (const auto& m : modes)
        EXPECT_EQ(TForm_Service::DeflectorMode(m.upper, m.lower), m.mode);

    // Opening the page with "AFC Focus" down gives the dial back to the objective lens.
    s.KyrBtn_AFCFocus->setDown(true);
    // The refresh that runs when the page is opened is called directly here.
    s.RefreshSEMPage();
    EXPECT_FALSE(s.KyrBtn_AFCFocus->Down());
}

// ---------------------------------------------------------------- A-type pages

using zsemadjformtest::ZSemAdjWindow;

// Builds on the A-type column window's own fixture, so can() and w() show what the service page
// sends and changes there.
class ServiceASemOptics : public ZSemAdjWindow
{
protected:
    // create() has to come first, since the service pages work on the column window it makes. Each
    // call builds a new service window, so a test calls this once.
    TForm_Service& service()
    {
        create();
        Form_Service = new TForm_Service();
        sim().clearCalls();
        return *Form_Service;
    }
};

TEST_F(ServiceASemOptics, AnOrthogonalityBelowZeroGoesOutAsAWholeTurnMore)
{
    TForm_Service& s = service();
    s.ScrollBar_Orthogonal->Scroll(TScrollCode::scTrack, -300);
    // Below zero a full turn of 3600 is added: -300 + 3600 = 3300.
    EXPECT_EQ(can().Orthogonal, 3300);
    EXPECT_EQ(s.NumEdit_Orthogonal->Text().trimmed(), QStringLiteral("3300"));
    // The way back is checked too: the scroll bar turns the 3300 held by the column into -300
    // again, because its range runs to both sides of zero.
    s.ShowASEMCalibScrollBars();
    EXPECT_EQ(s.ScrollBar_Orthogonal->Position(), -300);
}

TEST_F(ServiceASemOptics, CalibrationWizardShowsTheWizardWhichRefusesWithoutTheProcessingView)
{
    TForm_Service& s = service();
    ASSERT_NE(FormASEMCalibration, nullptr);
    // Emptied so that the exact comparison below sees just the refusal.
    testenv::dialogs().clear();
    s.KyrBtn_CalibWizard->OnClick(s.KyrBtn_CalibWizard);
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Can not start Calibration !! Change Another Window.") });
    EXPECT_FALSE(FormASEMCalibration->isVisible());
}

TEST_F(ServiceASemOptics, MagnificationRangeValuesGoOutWholeWithHalvesToTheEvenNeighbour)
{
    TForm_Service& s = service();
    TNumEdit* coarseX = s.NumEdit_MagRange[0];
    for (const auto& [typed, sent] : { std::pair { "750.6", 751 }, std::pair { "750.5", 750 }, std::pair { "751.5", 752 } }) {
        coarseX->setText(QLatin1String(typed));
        // Unlike the J-type fields above, this one applies on exit without a preceding Enter.
        coarseX->OnExit(coarseX);
        EXPECT_EQ(can().MagAdjCX, sent) << typed;
    }
}

TEST_F(ServiceASemOptics, TheAfcPageTurnsTheRotateModeBackToNormalAndTheSameMagKSendsNothing)
{
    TForm_Service& s = service();
    // The mode is first moved away from normal, otherwise the 0 found after the refresh would
    // prove nothing.
    s.RadioGroup_RotateMode->setItemIndex(2);
    EXPECT_EQ(can().RotateMode, 2);
    s.PageControl_OpticsSEM->setActivePage(s.TabSheet_OptASEM_AFC);
    s.RefreshSEMPage();
    EXPECT_EQ(s.RadioGroup_RotateMode->ItemIndex(), 0);
    EXPECT_EQ(can().RotateMode, 0);

    TZSEMData& z = *w().ZSEMData;
    s.NumEdit_MagK->setText(FloatToStr(z.MagCoef));
    // The field holds the current coefficient, so leaving it is no change and must cause no
    // traffic; calls() returns what was recorded while the lambda ran.
    const QStringList same = calls([&] { s.NumEdit_MagK->OnExit(s.NumEdit_MagK); });
    EXPECT_TRUE(same.isEmpty()) << same.join(' ').toStdString();
    s.NumEdit_MagK->setText(QStringLiteral("0.2"));
    s.NumEdit_MagK->OnExit(s.NumEdit_MagK);
    EXPECT_EQ(z.MagCoef, 0.2);
}

TEST_F(ServiceASemOptics, TheAfcSaveWritesTheTiltFactorGroupOnly)
{
    TForm_Service& s = service();
    TZSEMData& z = *w().ZSEMData;
    const QString file = QDir(home()).filePath(QLatin1String(TFormZSemAdj::kFactorStartFile));
    // Read before anything is changed. The default "none" stands for a missing key, so the later
    // comparison also catches a key that was newly added.
    const QString shiftBefore = IniFile(file).ReadString(QStringLiteral("SEM_FACTOR"), QStringLiteral("SEM_SHIFT_K"), QStringLiteral("none"));
    // Changed in memory only: if the save wrote more than its own group, this value would turn up
    // in the file.
    z.ShiftK = 123.0;
    s.NumEdit_ASEMAfcBaseScanK->setText(QStringLiteral("-2.25"));
    s.NumEdit_ASEMAfcBaseScanK->OnExit(s.NumEdit_ASEMAfcBaseScanK);
    EXPECT_EQ(z.AFCTiltK, -2.25);
    s.KyrBtn_ASEMAfcSave->Click();
    const IniFile ini(file);
    EXPECT_EQ(ini.ReadString(QStringLiteral("SEM_FACTOR"), QStringLiteral("SEM_AFC_TILT_K"), {}), QStringLiteral("-2.25"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("SEM_FACTOR"), QStringLiteral("SEM_SHIFT_K"), QStringLiteral("none")), shiftBefore);
}

TEST_F(ServiceJSemOptics, TheMachineConstantPageShowsTheColumnsCoefficients)
{
    // Distinct values, set before the page opens, show that each field is filled from its own
    // coefficient with the right index, such as entry 3 for Vby.
    jsem().SetVby(-0.75);
    jsem().SetFSXYK(12.5);
    com().SetSemMagRatioYK(0.625);
    com().SetSemAlign4TiltYLK(1.25);
    com().SetSemBeamShiftX(3.5);
    TForm_Service& s = open(axis);
    EXPECT_EQ(s.NumEdit_SemDEF[3]->Text().trimmed(), QStringLiteral("-0.750"));
    EXPECT_EQ(s.NumEdit_SemFSXYK->Text().trimmed(), QStringLiteral("12.500"));
    EXPECT_EQ(s.NumEdit_SemRatioYK->Text().trimmed(), QStringLiteral("0.625"));
    EXPECT_EQ(s.NumEdit_Align4K[7]->Text().trimmed(), QStringLiteral("1.250"));
    EXPECT_EQ(s.Label_SemBeamShiftX->Caption(), QStringLiteral(" 3.500um"));
}

TEST_F(ServiceJSemOptics, SetAcc3kVLeavesTheIntermediateVoltageTheLensAndTheAlignersReady)
{
    TForm_Service& s = open(initial);
    // The lens starts below 10, which makes the button raise it to 70; the two aligners start off
    // zero so that their reset is visible.
    jsem().SetOL(5.0);
    jsem().SetAlign1TiltY(12.0);
    jsem().SetAlign4ShiftX(-7.0);
    s.KyrBtn_SetAcc3kVClick(s.KyrBtn_SetAcc3kV);
    EXPECT_EQ(jsem().GetVInt(), 8.0);
    EXPECT_NEAR(jsem().GetOL(), 70.0, 0.01);
    EXPECT_NEAR(jsem().GetAlign1TiltY(), 0.0, 0.01);
    EXPECT_NEAR(jsem().GetAlign4ShiftX(), 0.0, 0.01);
    // An objective lens already at 10 or more stays.
    jsem().SetOL(40.0);
    s.KyrBtn_SetAcc3kVClick(s.KyrBtn_SetAcc3kV);
    EXPECT_NEAR(jsem().GetOL(), 40.0, 0.01);
}

TEST_F(ServiceJSemOptics, LeavingTheTabReleasesAfcFocusAndStopsTheWobblers)
{
    TForm_Service& s = open(initial);
    s.KyrBtn_AFCFocus->setDown(true);
    s.KyrBtn_CL1Wobbler->setDown(true);
    // Setting Down does not run the handler, so it is called as well to have the wobbler really
    // started.
    s.KyrBtn_CL1Wobbler->OnClick(s.KyrBtn_CL1Wobbler);
    s.RadioButton_FocusCL1->setChecked(true);
    EXPECT_FALSE(s.RadioButton_FocusOL1->Checked());
    // Changing the active page alone is not relied on; the change handler is called next, and that
    // is where the buttons are released and the focus choice returns to OL1.
    s.PageControlService->setActivePage(s.TabShtOptHard3);
    s.PageControlServiceChange(s.PageControlService);
    EXPECT_FALSE(s.KyrBtn_AFCFocus->Down());
    EXPECT_FALSE(s.KyrBtn_CL1Wobbler->Down());
    EXPECT_TRUE(s.RadioButton_FocusOL1->Checked());
    EXPECT_FALSE(s.RadioButton_FocusCL1->Checked());
}
