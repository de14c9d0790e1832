/*
 * Drives the scan condition dialog and the photo-scan window through their controls and checks
 * what arrives in the scan controls of the ion beam and the SEM. A test usually prepares options,
 * user level or scan-control values, then calls dialog() or twin(), changes a control and compares
 * the scan control with both windows. The two windows edit the same photo settings, so many tests
 * change one and look at the other. Edits reach the scan controls at once; OK adds the saving to
 * file. Handlers that normally run on a focus or page change are called by hand.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>

#include "foundation/config/AccessCtrl.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/NumEdit.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/vcl/PageControl.h"
#include "screens/autofocus/AutoFocusPages.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "screens/scanmode/KYRPropertyDlg_ScanCond.h"
#include "shell/toolwin/FormPreScanProperty.h"

namespace
{
// Supplies the options, access rights and user data the dialog reads, on top of the screen manager
// fixture that owns both scan controls. Neither window exists until a test first asks for one, so
// a test can decide what they find at creation.
class ScanCondDialog : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first; the objects below are built on its home folder and belong to
        // this test alone.
        ScreenManagerTest::SetUp();
        KyrOption = new TOption(home);
        KyrAccessCtrl = new TAccessCtrl(home);
        KyrSysInfo = new TKyrSysInfo();
        // Level 3 sees the full set of pages, so a test that does not care about access rights can
        // reach any control.
        KyrSysInfo->UserLevel = 3;
    }
    void TearDown() override
    {
        // The windows go before the user data and the screen manager, which their code uses.
        FreeForms();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        ScreenManagerTest::TearDown();
    }
    // Creates the dialog and the photo-scan window as the start-up does.
    TKYRPropertyDlg_ScanCond& dialog()
    {
        // The global pointer is the guard: the first call creates both windows, later calls return
        // the same dialog. Anything a test writes to the scan controls before that call is already
        // there when the dialog is built.
        if (!KYRPropertyDlg_ScanCond) {
            CreateForm(KYRPropertyDlg_ScanCond);
            CreateForm(FormPreScanProperty);
        }
        return *KYRPropertyDlg_ScanCond;
    }
    TFormPreScanProperty& twin()
    {
        // The photo-scan window is created inside dialog(), so its pointer may be used only after
        // this call.
        dialog();
        return *FormPreScanProperty;
    }
    // The operator picks an item of a combo box.
    static void pick(TComboBox* box, const QString& text)
    {
        // A text missing from the list gives index -1, which the next line reports.
        box->setItemIndex(box->Items().indexOf(text));
        // ASSERT leaves only this helper, before OnChange runs; the calling test goes on with the
        // old value and will probably report further failures.
        ASSERT_GE(box->ItemIndex(), 0) << text.toStdString();
        // The handler is called directly, standing for the operator's choice.
        box->OnChange(box);
    }
    static TScanCtrl& fib() { return *ScreenManager->GetFibScanCtrl(); }
    static TScanCtrl& eb() { return *ScreenManager->GetEbScanCtrl(); }
    // Captions of the visible pages, in order.
    QStringList visiblePages()
    {
        // Only the tab's own visibility counts, so the result does not depend on which page is
        // active. Calling this creates the dialog if it does not exist yet.
        QStringList out;
        TPageControl* pc = dialog().PageControl_ScanCond;
        for (int i = 0; i < pc->PageCount(); ++i)
            if (pc->Pages(i)->TabVisible())
                out << pc->Pages(i)->TabCaption();
        return out;
    }
};
} // namespace

TEST_F(ScanCondDialog, EverySpeedBoxOffersTheDwellListAndShowsAnUnlistedDwellAsItsFirstEntry)
{
    // Set before the dialog exists: 0.5 is not in the dwell list and 50 is, which gives one box of
    // each kind.
    fib().SetSpeedDwell(1, 0.5);
    fib().SetSpeedDwell(3, 50);
    TKYRPropertyDlg_ScanCond& d = dialog();
    const QStringList items = d.CbBox_Speed[0]->Items();
    ASSERT_EQ(items.size(), 21);
    EXPECT_EQ(items.first(), QStringLiteral("0.1"));
    EXPECT_EQ(items[1], QStringLiteral("1"));
    EXPECT_EQ(items.last(), QStringLiteral("500"));
    EXPECT_EQ(d.CbBox_PhotoSpeedSEM->Items(), items);
    // Box n belongs to dwell entry n, both counted from 0. The box falls back to its first entry
    // for 0.5, but merely showing it must not write 0.1 into the scan control.
    EXPECT_EQ(d.CbBox_Speed[1]->Text(), QStringLiteral("0.1"));
    EXPECT_DOUBLE_EQ(fib().GetSpeedDwell(1), 0.5); // unchanged until the operator picks one
    EXPECT_EQ(d.CbBox_Speed[3]->Text(), QStringLiteral("50"));
    // The default speed box lists speeds rather than dwells and ends with the choice that leaves
    // the speed as it is.
    EXPECT_EQ(d.CbBox_ScanSpeedDefault->Items().last(), QStringLiteral("Stay"));
}

TEST_F(ScanCondDialog, SpeedsOneToFiveGoToBothBeamsAndEachPhotoSpeedToItsOwn)
{
    TKYRPropertyDlg_ScanCond& d = dialog();
    // Remembered to prove at the end of the ion part that neither the shared speed nor the ion
    // photo speed touches the SEM's photo entry.
    const double semPhoto = eb().GetSpeedDwell(6);
    pick(d.CbBox_Speed[2], QStringLiteral("50"));
    EXPECT_DOUBLE_EQ(fib().GetSpeedDwell(2), 50);
    EXPECT_DOUBLE_EQ(eb().GetSpeedDwell(2), 50);
    int32_t range = 0;
    int32_t count = 0;
    // The expected range and count come from the same conversion the scan control offers, so the
    // test holds no code numbers of its own.
    TScanCtrl::DwellToScanCode(50, range, count);
    EXPECT_EQ(fib().GetDwellRange(2), range);
    EXPECT_EQ(eb().GetDwellCount(2), count);
    // The label is the time of a frame of a million points: 50 usec each makes 50 seconds.
    EXPECT_EQ(d.KyrLabel_sp1000Time[2]->Caption(), QStringLiteral("  0:50"));

    // Entry 5 is the ion beam's photo speed and entry 6 the SEM's. Both scan controls have both
    // entries, so the entry of the other beam has to be checked for staying unchanged.
    const double ionPhotoOfSem = eb().GetSpeedDwell(5);
    pick(d.CbBox_PhotoSpeedSIM, QStringLiteral("150"));
    EXPECT_DOUBLE_EQ(fib().GetSpeedDwell(5), 150);
    EXPECT_DOUBLE_EQ(eb().GetSpeedDwell(5), ionPhotoOfSem);
    EXPECT_EQ(twin().CbBox_PhotoSpeedSIM->Text(), QStringLiteral("150"));
    EXPECT_DOUBLE_EQ(eb().GetSpeedDwell(6), semPhoto);

    // The photo-scan window's SEM box forwards to the same handler.
    pick(twin().CbBox_PhotoSpeedSEM, QStringLiteral("20"));
    EXPECT_DOUBLE_EQ(eb().GetSpeedDwell(6), 20);
    EXPECT_NE(fib().GetSpeedDwell(6), 20);
    EXPECT_EQ(d.CbBox_PhotoSpeedSEM->Text(), QStringLiteral("20"));
}

TEST_F(ScanCondDialog, APhotoFrameTimeCountsTheDensity)
{
    // One million points at 150 usec take 150 s, and density factor 16 makes that 2400 s, or 40
    // minutes. The minutes are padded to three places.
    EXPECT_EQ(TKYRPropertyDlg_ScanCond::FrameTimeText(150, 16), QStringLiteral(" 40:00"));
    // A tenth of a second shows as zero; fractions of a second are not displayed.
    EXPECT_EQ(TKYRPropertyDlg_ScanCond::FrameTimeText(0.1, 1), QStringLiteral("  0:00"));
    EXPECT_EQ(TKYRPropertyDlg_ScanCond::FrameTimeText(75, 4), QStringLiteral("  5:00"));
    TKYRPropertyDlg_ScanCond& d = dialog();
    pick(d.CbBox_PhotoSpeedSIM, QStringLiteral("150"));
    // The radio group passes its index, not the factor: index 2 is stored as 2 and counts as 16 in
    // the frame time, which is why the label matches the 150 usec, factor 16 case above.
    d.RadioGroupScanDensitySIM->setItemIndex(2);
    EXPECT_EQ(fib().PhotoScanDensity, 2);
    EXPECT_EQ(d.KyrLabel_PhotoA1000Time->Caption(), QStringLiteral(" 40:00"));
    EXPECT_EQ(twin().KyrLabel_PhotoA1000Time->Caption(), QStringLiteral(" 40:00"));
    EXPECT_EQ(twin().RadioGroupScanDensitySIM->ItemIndex(), 2);
}

TEST_F(ScanCondDialog, PhotoSwitchesStayEqualInBothWindows)
{
    TKYRPropertyDlg_ScanCond& d = dialog();
    // Brings the boxes in line with the scan controls first. A box that already showed the target
    // state would not change below, and no handler would run.
    d.RefreshPhotoScanControls();
    const bool before = eb().PhotoLineSync;
    twin().CkBox_PhotoLineSyncSEM->setChecked(!before);
    EXPECT_EQ(eb().PhotoLineSync, !before);
    EXPECT_EQ(d.CkBox_PhotoLineSyncSEM->Checked(), !before);
    // The ion beam's box still follows its own scan control after the SEM's switch has moved.
    EXPECT_EQ(d.CkBox_PhotoLineSyncSIM->Checked(), fib().PhotoLineSync);

    // The same link in the other direction, from the dialog to the photo-scan window, and for one
    // beam only.
    d.CheckBoxPreScanSIM->setChecked(true);
    EXPECT_TRUE(fib().PhotoPreScan);
    EXPECT_FALSE(eb().PhotoPreScan);
    EXPECT_TRUE(twin().CheckBoxPreScanSIM->Checked());
}

TEST_F(ScanCondDialog, LineAccumulationFixesTheDensityAtX1InBothWindows)
{
    TKYRPropertyDlg_ScanCond& d = dialog();
    d.RefreshPhotoScanControls();
    // The density is moved off 0 first; otherwise the forced return to 0 further down could not be
    // told from no change.
    d.RadioGroupScanDensitySEM->setItemIndex(1);
    ASSERT_EQ(eb().PhotoScanDensity, 1);
    // Index 2 is line accumulation. Chosen in one window, it must lock the density at its first
    // entry and free the line count in both.
    twin().RdGroup_AccumuTypeSEM->setItemIndex(2);
    EXPECT_EQ(eb().PhotoAccumuType, 2);
    EXPECT_EQ(d.RdGroup_AccumuTypeSEM->ItemIndex(), 2);
    for (TRadioGroup* g : { d.RadioGroupScanDensitySEM, twin().RadioGroupScanDensitySEM }) {
        EXPECT_EQ(g->ItemIndex(), 0);
        EXPECT_FALSE(g->isEnabled());
    }
    // The reset reaches the scan control too, not just the radio groups on screen.
    EXPECT_EQ(eb().PhotoScanDensity, 0);
    EXPECT_TRUE(d.RGLineAccumNumSEM->isEnabled());
    EXPECT_TRUE(twin().RGLineAccumNumSEM->isEnabled());
    EXPECT_TRUE(d.RadioGroupScanDensitySIM->isEnabled()); // the ion beam is not in line accumulation

    // Leaving line accumulation swaps the two groups back: the density can be chosen again and the
    // line count is locked. The change is made in the dialog this time and checked in the other
    // window.
    d.RdGroup_AccumuTypeSEM->setItemIndex(1);
    EXPECT_TRUE(twin().RadioGroupScanDensitySEM->isEnabled());
    EXPECT_FALSE(twin().RGLineAccumNumSEM->isEnabled());

    // The scan control keeps the index of the chosen line count, not the count written on the
    // button.
    twin().RGLineAccumNumSIM->setItemIndex(3);
    EXPECT_EQ(fib().PhotoScanAddNum, 3);
    EXPECT_EQ(d.RGLineAccumNumSIM->ItemIndex(), 3);
}

TEST_F(ScanCondDialog, PagesFollowTheUserLevelTheAccessSwitchAndTheJsemOption)
{
    // The order matters as well as the content, because the lists are compared with the tabs from
    // left to right.
    const QStringList all { QStringLiteral("Setting"), QStringLiteral("Scan Speed"), QStringLiteral("Parameter"),
        QStringLiteral("Auto Focus Param."), QStringLiteral("AF Expert Param"), QStringLiteral("SEM Parameter") };
    const QStringList operatorPages { QStringLiteral("Setting"), QStringLiteral("Auto Focus Param.") };
    const QStringList staffPages { QStringLiteral("Setting"), QStringLiteral("Scan Speed"),
        QStringLiteral("Auto Focus Param.") };
    struct Case {
        int level;
        bool accessSwitch;
        bool jsem;
        QStringList pages;
        bool edit;
    };
    // Level 1 gets the operator pages, or the staff pages once the access switch is on. Level 2
    // has the staff pages without the switch, and level 3 has all of them. The JSEM option takes
    // the two auto focus pages away even from level 3.
    for (const Case& c : { Case { 1, false, false, operatorPages, false }, Case { 1, true, false, staffPages, true },
             Case { 2, false, false, staffPages, true }, Case { 3, false, false, all, true },
             Case { 3, false, true,
                 { QStringLiteral("Setting"), QStringLiteral("Scan Speed"), QStringLiteral("Parameter"),
                     QStringLiteral("SEM Parameter") },
                 true } }) {
        KyrSysInfo->UserLevel = static_cast<uint8_t>(c.level);
        KyrAccessCtrl->SetEnabled(QStringLiteral("Beam Condition Properties Edit"), c.accessSwitch);
        KyrOption->SetOption(QStringLiteral("JSEM"), c.jsem);
        // The same dialog serves every case, so the pages have to be worked out again at each
        // show; choosing them at creation would pass the first case only.
        dialog().show();
        EXPECT_EQ(visiblePages(), c.pages) << c.level << c.accessSwitch << c.jsem;
        EXPECT_EQ(dialog().CkBox_ScanCondEdit->isEnabled(), c.edit) << c.level;
        dialog().hide();
    }
}

TEST_F(ScanCondDialog, OptionsShowTheNeutraliserRowTheUserConditionsAndTheSemPhotoPanel)
{
    dialog().show();
    // isVisibleTo asks whether the control would be seen with the dialog open, so a hidden parent
    // between the two counts as well.
    EXPECT_FALSE(dialog().SPB_ScanUser1->isVisibleTo(&dialog()));
    EXPECT_FALSE(dialog().SPB_FileNameEShower->isVisibleTo(&dialog()));
    // Without its option the SEM photo speed is disabled, where the other two groups are hidden.
    EXPECT_FALSE(dialog().CbBox_PhotoSpeedSEM->isEnabled());
    dialog().hide();
    // The options change while the dialog is closed and take effect at the next show.
    for (const char* o : { "MSEM2 Neutralizer", "Expand Beam Condition", "Monitoring SEM" })
        KyrOption->SetOption(QLatin1String(o), true);
    dialog().show();
    EXPECT_TRUE(dialog().SPB_ScanUser3->isVisibleTo(&dialog()));
    EXPECT_TRUE(dialog().KyrLabel_FileNameEShower->isVisibleTo(&dialog()));
    EXPECT_TRUE(dialog().CbBox_PhotoSpeedSEM->isEnabled());
}

TEST_F(ScanCondDialog, TheSettingPageEditsTheChosenConditionInPlace)
{
    TKYRPropertyDlg_ScanCond& d = dialog();
    // The stored 6 has no speed of its own in the box: selecting the condition shows it as "Stay"
    // and writes it back as 7.
    fib().GetCondition(3)->DefaultSpeed = 6;
    fib().GetCondition(3)->Comment = QStringLiteral("middle beam");
    d.show();
    // The condition fields can be edited only after this switch is on.
    d.CkBox_ScanCondEdit->setChecked(true);
    EXPECT_TRUE(d.Panel_ScanCondElse->isEnabled());
    // Pressing the button makes condition 3 the one being edited and loads its fields.
    d.SPB_ScanMid->Click();
    EXPECT_EQ(d.CurrentIndex, 3);
    EXPECT_EQ(d.Edit_Comment->Text(), QStringLiteral("middle beam"));
    EXPECT_EQ(d.CbBox_ScanSpeedDefault->Text(), QStringLiteral("Stay"));
    EXPECT_EQ(fib().GetCondition(3)->DefaultSpeed, 7);

    pick(d.CbBox_ScanSpeedDefault, QStringLiteral("Speed 2"));
    // Speeds are stored from 0, so "Speed 2" becomes 1, while "Stay" is kept as 7.
    EXPECT_EQ(fib().GetCondition(3)->DefaultSpeed, 1);
    pick(d.CbBox_ScanSpeedDefault, QStringLiteral("Stay"));
    EXPECT_EQ(fib().GetCondition(3)->DefaultSpeed, 7);
    d.Edit_Comment->setText(QStringLiteral("mid, 30 kV"));
    // Setting the text does not move the focus, so the exit handler that stores the comment is
    // called here.
    d.Edit_CommentExit(d.Edit_Comment);
    EXPECT_EQ(fib().GetCondition(3)->Comment, QStringLiteral("mid, 30 kV"));
    EXPECT_NE(fib().CurrentIndex, 3); // choosing a button does not switch the beam
}

TEST_F(ScanCondDialog, ABeamSizeOfZeroOrLessIsRefused)
{
    fib().CurrentIndex = 2;
    TKYRPropertyDlg_ScanCond& d = dialog();
    d.show();
    const QString shown = d.NumEdit_BeamSize->text();
    ASSERT_EQ(shown, QStringLiteral("    1")); // no aperture table here: the row reads as 1 nm
    for (const char* entered : { "0", "-20", "x" }) {
        d.NumEdit_BeamSize->setText(QLatin1String(entered));
        // Setting the text of a line edit from code clears its modified flag; it is set again so
        // that the entry looks typed.
        d.NumEdit_BeamSize->setModified(true);
        d.NumEdit_BeamSizeExit(d.NumEdit_BeamSize);
        // Zero, a negative number and text that is no number end alike: the box returns to the
        // size it showed before.
        EXPECT_EQ(d.NumEdit_BeamSize->text(), shown) << entered;
    }
}

TEST_F(ScanCondDialog, WideViewPressesNoConditionButtonAndClearsOnlyTheComment)
{
    fib().CurrentIndex = kWideViewIndex;
    TKYRPropertyDlg_ScanCond& d = dialog();
    // Both texts are planted before the show to find out which of them it replaces: the comment is
    // emptied, the aperture number stays.
    d.Edit_Comment->setText(QStringLiteral("left over"));
    d.KyrLabel_ApNo->setCaption(QStringLiteral("7"));
    d.show();
    EXPECT_EQ(d.CurrentIndex, 9);
    for (const char* b : { "SPB_ScanView", "SPB_ScanUFine", "SPB_ScanMid", "SPB_ScanUser3" })
        EXPECT_FALSE(d.findChild<TSpeedButton*>(QLatin1String(b))->Down()) << b;
    EXPECT_EQ(d.Edit_Comment->Text(), QString());
    EXPECT_EQ(d.KyrLabel_ApNo->Caption(), QStringLiteral("7"));
}

TEST_F(ScanCondDialog, TimingPagesShowAndWriteTheLiveScanControls)
{
    fib().FastBlankCtrl = false;
    eb().AddSWait = 33;
    TKYRPropertyDlg_ScanCond& d = dialog();
    d.PageControl_ScanCond->setActivePage(d.TabSheet_SEMParameter);
    // The page handler fills the boxes from the scan controls; it is called here after the page
    // has been activated from code.
    d.PageControl_ScanCondChange(d.PageControl_ScanCond);
    EXPECT_TRUE(d.CkBox_FastBlankCtrl->Checked()); // stored inverted
    EXPECT_EQ(d.NumEdit_SEMAddSWait->text().trimmed(), QStringLiteral("33"));
    EXPECT_EQ(d.CbBox_IncX->Text(), QStringLiteral("4"));

    // Clearing the box stores true, the reverse of the display, just as the stored false above
    // showed a checked box.
    d.CkBox_FastBlankCtrl->setChecked(false);
    EXPECT_TRUE(fib().FastBlankCtrl);
    d.NumEdit_SEMAddSWait->setText(QStringLiteral("12.6"));
    d.ParameterExit(d.NumEdit_SEMAddSWait);
    // The wait is a whole number and rounds to the nearest: 12.6 becomes 13.
    EXPECT_EQ(eb().AddSWait, 13);
    d.NumEdit_AddBWait_AccK->setText(QStringLiteral("2.6"));
    d.ParameterExit(d.NumEdit_AddBWait_AccK);
    EXPECT_DOUBLE_EQ(fib().AddBWaitAccK, 3.0); // shown with a decimal, stored whole
    d.NumEdit_FastBWait->setText(QStringLiteral("2"));
    d.ParameterExit(d.NumEdit_FastBWait);
    // An entry under the lower limit is raised to it rather than refused, so 2 is stored as 4.
    EXPECT_EQ(fib().FastBWait, 4); // below its limit
    pick(d.CbBox_IncY, QStringLiteral("16"));
    EXPECT_EQ(fib().IncY, 16);

    d.Btn_CancelClick(nullptr); // Cancel keeps what the scan controls already hold
    EXPECT_TRUE(fib().FastBlankCtrl);
    EXPECT_EQ(eb().AddSWait, 13);
}

TEST_F(ScanCondDialog, ATypedAutoFocusValuePastASingleIsNotTaken)
{
    TKYRPropertyDlg_ScanCond& d = dialog();
    d.show();
    const struct {
        const char* text;
        // A single holds values up to about 3.4e38. So 1e39 and -4e38 are too large, and 1e308 is
        // too although a double can hold it; infinity and not-a-number are refused as well. The
        // decimal comma is an accepted spelling.
        bool taken;
    } cases[] = { { "1e39", false }, { "-4e38", false }, { "1e308", false }, { "inf", false }, { "nan", false },
        { "12,5", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts again from 20, so any other value afterwards means that the typed text
        // was taken.
        d.AfPages->IEAccumTimes->setText(QStringLiteral("20"));
        d.AfPages->NumBoxExit(d.AfPages->IEAccumTimes);
        d.AfPages->IEAccumTimes->setText(QLatin1String(c.text));
        d.AfPages->NumBoxExit(d.AfPages->IEAccumTimes);
        EXPECT_EQ(d.AutoFocusParams().FrameAccumTimes != 20, c.taken);
    }
}

TEST_F(ScanCondDialog, OkSavesTheScanControlsAndTheAutoFocusRecordWhileCancelOnlyRestoresTheRecord)
{
    TKYRPropertyDlg_ScanCond& d = dialog();
    const QString af = QDir(home).filePath(QStringLiteral("AutoFocus2.ini"));
    ASSERT_TRUE(QFile::exists(af)); // made with its defaults when the dialog was created
    d.show();
    d.AfPages->IEAccumTimes->setText(QStringLiteral("40"));
    d.AfPages->NumBoxExit(d.AfPages->IEAccumTimes);
    // The entry goes into the record when the box is left, limited on the way: 40 becomes 30.
    EXPECT_EQ(d.AutoFocusParams().FrameAccumTimes, 30);
    d.Btn_CancelClick(nullptr);
    // Cancel brings back the 16 the record held when the dialog was shown.
    EXPECT_EQ(d.AutoFocusParams().FrameAccumTimes, 16);

    // The second round starts with a new show, since Cancel ended the first.
    d.show();
    d.AfPages->IEAccumTimes->setText(QStringLiteral("20"));
    d.AfPages->NumBoxExit(d.AfPages->IEAccumTimes);
    pick(d.CbBox_Speed[4], QStringLiteral("250"));
    d.Btn_OKClick(nullptr);
    EXPECT_FALSE(d.isVisible());
    // Read through a new IniFile, so this checks what OK wrote to the file and not the dialog's
    // record.
    EXPECT_EQ(IniFile(af).ReadString(QStringLiteral("AutoFocus"), QStringLiteral("FrameAccumTimes"), QString()),
        QStringLiteral("20"));
    EXPECT_TRUE(QFile::exists(fib().GetFileName()));
    // The file numbers the speeds from 1, so box 4 is stored as button 5.
    EXPECT_DOUBLE_EQ(IniFile(fib().GetFileName()).ReadFloat(QStringLiteral("__SCAN_SPEED"),
                         QStringLiteral("SPEED_BUTTON5"), 0),
        250);
    EXPECT_EQ(d.SPB_ScanView->toolTip(), fib().GetCondition(0)->Comment);
}

TEST_F(ScanCondDialog, TheFrameAccumulationBoxesFollowTheRecordAndTheGrabber)
{
    TKYRPropertyDlg_ScanCond& d = dialog();
    struct Case {
        int32_t allow;
        bool hide;
        bool shown;
    };
    // 99999 shows the boxes whatever the grabber says and 0 hides them; with 1 the hide argument
    // decides.
    for (const Case& c : { Case { 99999, true, true }, Case { 99999, false, true }, Case { 0, false, false },
             Case { 1, false, true }, Case { 1, true, false } }) {
        d.AfPages->Params.AllowFrameAvg = c.allow;
        d.SetFrameAccumLayout(c.hide);
        // isHidden looks at the panel's own flag, so this works although the dialog is never shown
        // here.
        EXPECT_EQ(!d.AfPages->Panel_FrameAccum->isHidden(), c.shown) << c.allow << c.hide;
        // The two boxes below move up into the room of the hidden panel and back down when it
        // returns.
        EXPECT_EQ(d.AfPages->IeAFreduceX->y(), c.shown ? 383 : 300);
        EXPECT_EQ(d.AfPages->IeAFreduceH->y(), c.shown ? 415 : 355);
    }
}

TEST_F(ScanCondDialog, SpeedNumbersAndIndexesDifferByOne)
{
    EXPECT_EQ(TKYRPropertyDlg_ScanCond::SpeedNoToIndex(3), 2);
    EXPECT_EQ(TKYRPropertyDlg_ScanCond::SpeedIndexToNo(0), 1);
}

TEST_F(ScanCondDialog, TheNeutraliserFileIsChosenFromTheSemFolderAndACancelledChoiceMeansNoFile)
{
    KyrOption->SetOption(QStringLiteral("MSEM2 Neutralizer"), true);
    // Condition 1 is in use when the dialog opens, so that is the condition the chosen file must
    // end up in.
    fib().CurrentIndex = 1;
    TKYRPropertyDlg_ScanCond& d = dialog();
    d.show();
    EXPECT_EQ(d.KyrLabel_FileNameEShower->Caption(), QStringLiteral("No File"));
    const QString semFolder = QDir(KyrSysInfo->GetHomePath()).filePath(QStringLiteral("SEM"));
    // The folder has to be there for the file dialog to be able to start in it.
    QDir().mkpath(semFolder);
    const QString chosen = QDir(semFolder).filePath(QStringLiteral("Neutral.sem"));
    QString startedIn;
    // Plays the operator: it receives the modal window, acts on it and returns the result it
    // closes with. It captures local variables by reference, so it may only run while this test
    // does.
    testenv::dialogs().onModal = [&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        EXPECT_NE(fd, nullptr);
        if (!fd)
            return static_cast<int>(mrCancel);
        // Taken before the file is selected, because selecting a full path moves the file dialog
        // to that folder and would hide a wrong start.
        startedIn = fd->directory().absolutePath();
        EXPECT_EQ(fd->windowTitle(), QStringLiteral("SEM OPtics Data Files"));
        fd->selectFile(chosen);
        return static_cast<int>(mrOk);
    };
    d.SPB_FileNameEShower->Click();
    EXPECT_EQ(QDir(startedIn), QDir(semFolder));
    EXPECT_EQ(fib().GetCondition(1)->NeutralizeFile, chosen);
    EXPECT_EQ(d.KyrLabel_FileNameEShower->Caption(), chosen);

    testenv::dialogs().onModal = [](QWidget*) { return static_cast<int>(mrCancel); };
    d.SPB_FileNameEShower->Click();
    // Cancelling drops the file chosen before instead of keeping it.
    EXPECT_EQ(fib().GetCondition(1)->NeutralizeFile, QStringLiteral("No File"));
}

TEST_F(ScanCondDialog, ThePhotoScanHintNamesTheAccumulationAndTheDwellOfTheMainScreensBeam)
{
    // The main window's own photo button, or a stand-in where it has none.
    QWidget* photo = Form_KyrMain->findChild<QWidget*>(QStringLiteral("SPB_PhotoScanA"));
    // The hint is put on a button found by its object name, so a button with that name under the
    // main window is enough.
    if (!photo) {
        photo = new TSpeedButton(Form_KyrMain);
        photo->setObjectName(QStringLiteral("SPB_PhotoScanA"));
    }
    TKYRPropertyDlg_ScanCond& d = dialog();
    pick(d.CbBox_PhotoSpeedSIM, QStringLiteral("30"));
    d.RdGroup_AccumuTypeSIM->setItemIndex(0);
    // If the type was already 0, the line above changes nothing and may not update the hint; the
    // refresh does it in either case.
    d.RefreshPhotoScanControls();
    EXPECT_EQ(photo->toolTip(), QStringLiteral("Dot Accumulate (30usec)"));
    d.RdGroup_AccumuTypeSIM->setItemIndex(1);
    d.SetPhotoScanHint();
    // The texts are compared exactly: this one has no space before the bracket, the one for dot
    // accumulation has.
    EXPECT_EQ(photo->toolTip(), QStringLiteral("Frame Accumulate(30usec)"));
}

TEST_F(ScanCondDialog, CancelOnThePhotoScanWindowPutsItsPhotoOptionsBack)
{
    TFormPreScanProperty& w = twin();
    // The starting values are set before the show, which is the state Cancel must return to.
    pick(dialog().CbBox_PhotoSpeedSIM, QStringLiteral("100"));
    fib().PhotoLineSync = true;
    w.show();
    pick(w.CbBox_PhotoSpeedSIM, QStringLiteral("250"));
    w.CkBox_PhotoLineSyncSIM->setChecked(false);
    w.RadioGroupScanDensitySIM->setItemIndex(1);
    // The edits are already in the scan control at this point, so Cancel has to write the old
    // values back and not just close the window.
    ASSERT_DOUBLE_EQ(fib().GetSpeedDwell(5), 250);
    ASSERT_FALSE(fib().PhotoLineSync);
    w.Btn_CancelClick(nullptr);
    EXPECT_DOUBLE_EQ(fib().GetSpeedDwell(5), 100);
    EXPECT_TRUE(fib().PhotoLineSync);
    EXPECT_EQ(fib().PhotoScanDensity, 0);
    // The dialog's box must follow the restored value too.
    EXPECT_EQ(dialog().CbBox_PhotoSpeedSIM->Text(), QStringLiteral("100"));
    EXPECT_FALSE(w.isVisible());
}

TEST_F(ScanCondDialog, TheMovingAverageWeightGoesToTheMainScreensScanControlWithinItsLimits)
{
    Form_KyrMain->setGeometry(1280, 0, 256, 1024); // monitor 1: screen 1
    debugsettings::Values v = debugsettings::Live();
    v.genesis = 0; // a real frame grabber
    debugsettings::SetLive(v);
    TAxScanForm scan;
    sm().Screen1->ScanCtrl = &scan;
    // The scan form is a local object, while the screen keeps a plain pointer to it. Locals are
    // destroyed in reverse order, so this guard clears the pointer before the form goes, also when
    // an ASSERT ends the test early.
    struct Detach {
        ~Detach() { ScreenManager->Screen1->ScanCtrl = nullptr; }
    } detach;
    ASSERT_EQ(ScreenManager->GetScanControlOfForm(Form_KyrMain), &scan);
    TKYRPropertyDlg_ScanCond& d = dialog();
    EXPECT_EQ(d.NumEdMaWeight->text(), QStringLiteral(" 0.25"));
    // A weight within the limits is sent as typed; 3 is cut to the upper limit of 1.
    for (const auto& [entered, sent] : { std::pair { "0.5", 0.5 }, std::pair { "3", 1.0 } }) {
        d.NumEdMaWeight->setText(QLatin1String(entered));
        d.NumEdMaWeightExit(d.NumEdMaWeight);
        EXPECT_DOUBLE_EQ(scan.MovingAverageWeight(), sent) << entered;
    }
}

TEST_F(ScanCondDialog, EnterInATimingBoxWritesItsFieldAndMovesOn)
{
    TKYRPropertyDlg_ScanCond& d = dialog();
    d.PageControl_ScanCond->setActivePage(d.TabSheet_Parameter);
    d.PageControl_ScanCondChange(d.PageControl_ScanCond);
    d.NumEdit_AddFWait->setText(QStringLiteral("7"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The key is delivered directly and handled before the call returns. No exit handler is called
    // here, so the value can only have come from the key itself.
    QCoreApplication::sendEvent(d.NumEdit_AddFWait, &enter);
    EXPECT_EQ(fib().AddFWait, 7);
    // An accepted key does not travel on to the dialog around the box.
    EXPECT_TRUE(enter.isAccepted());
}
