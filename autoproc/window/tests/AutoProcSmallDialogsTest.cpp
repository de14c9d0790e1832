// The small windows around the auto execution window: the information strip,
// the recipe/group choice, the template source and the automatic die shift.

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>

#include "autoproc/dialogs/AutoProcInfoForm.h"
#include "autoproc/dialogs/AutoShiftDieNumberForm.h"
#include "autoproc/dialogs/BranchOperationForm.h"
#include "autoproc/dialogs/SelectTemplateSourceForm.h"
#include "autoproc/window/tests/AutoProcFixture.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/windows/AutoProcWindow.h"
#include "foundation/windows/LinkageWindow.h"
#include "linkage/waferinfo/FormSetWaferInfo.h"
#include "platform/base/Clock.h"
#include "platform/base/SysUtils.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/capture/FormSmothingPara.h"

namespace
{

// Answers messages as the shared answerer does, and lets a test act at the
// n-th one (a button released while a run shows its message).
class HookedDialogs : public DialogAnswerer
{
public:
    std::function<void(int)> onMessage;
    int count = 0;
    int message(const DialogRequest& request) override
    {
        // Counted before the hook runs, so the first message is number 1 and a hook waiting for
        // number 0 does not fire.
        ++count;
        if (onMessage)
            onMessage(count);
        // The hook has already acted here, so whatever it changed is in place when the code that
        // showed the message carries on.
        return DialogAnswerer::message(request);
    }
};

// Adds the information strip and the die shift window to the shared window fixture, and routes
// dialogs through the hooked answerer. Both windows are made after the main window and deleted
// before it.
class AutoProcSmallDialogs : public autoprocfixture::AutoProcWindow
{
protected:
    void SetUp() override
    {
        AutoProcWindow::SetUp();
        FormAutoProcInfo = new TFormAutoProcInfo();
        FormAutoShiftDieNumber = new TFormAutoShiftDieNumber();
        InstallDialogService(&hooked);
    }
    void TearDown() override
    {
        // The shared answerer goes back in first, because the hooked one is a member of this
        // fixture and dies with it.
        InstallDialogService(&testenv::dialogs());
        delete FormAutoShiftDieNumber;
        delete FormAutoProcInfo;
        AutoProcWindow::TearDown();
    }
    static TFormAutoShiftDieNumber& shift() { return *FormAutoShiftDieNumber; }
    // Plays a press of the start button. Showing the form first resets its status and pass number,
    // and the button is set down before its handler is called because the same handler also serves
    // the release. The passes run inside this call, so callers can check the outcome as soon as it
    // returns.
    void startShift(int count)
    {
        shift().FormShow(nullptr);
        shift().EditShiftNumber->setText(QString::number(count));
        shift().KyrBtnStartAutoDieShiftExecution->setDown(true);
        shift().KyrBtnStartAutoDieShiftExecutionClick(nullptr);
    }
    HookedDialogs hooked;
};

TEST_F(AutoProcSmallDialogs, TheSmoothingParametersOpenForServiceUsersOnly)
{
    FormSmothingPara = new TFormSmothingPara();
    KyrSysInfo = new TKyrSysInfo();
    // The two levels stand on either side of the limit: 2 must leave the window hidden and 3 must
    // open it.
    for (const int level : { 2, 3 }) {
        // Hidden at the start of each round so that visibility can come only from the call under
        // test.
        FormSmothingPara->hide();
        KyrSysInfo->Login(QStringLiteral("u"), 1, static_cast<uint8_t>(level));
        w().ShowSmoothingPara(nullptr);
        EXPECT_EQ(FormSmothingPara->isVisible(), level >= 3) << level;
    }
    delete KyrSysInfo;
    KyrSysInfo = nullptr;
    delete FormSmothingPara;
    FormSmothingPara = nullptr;
}

TEST_F(AutoProcSmallDialogs, TheBranchChoiceStaysForTheNextShowingEvenAfterCancel)
{
    TFormBranchOperation d;
    EXPECT_EQ(d.TargetOperation, TFormBranchOperation::kRecipe);
    EXPECT_TRUE(d.RadioButtonRecipe->Checked());
    // The hook stands in for the user while the dialog is modal: it picks the group, cancels, and
    // hands back the result the dialog set.
    hooked.onModal = [&d](QWidget*) {
        d.RadioButtonRecipeGroup->setChecked(true);
        d.RadioButtonRecipeGroupClick(nullptr);
        d.BtnCancelClick(nullptr);
        return d.ModalResult();
    };
    EXPECT_EQ(d.ShowModal(), mrCancel);
    // This showing presses OK without touching the radio buttons, so the group choice found
    // afterwards can only come from the cancelled showing.
    hooked.onModal = [&d](QWidget*) {
        d.BtnOKClick(nullptr);
        return d.ModalResult();
    };
    EXPECT_EQ(d.ShowModal(), mrOk);
    EXPECT_EQ(d.TargetOperation, TFormBranchOperation::kRecipeGroup);
    EXPECT_TRUE(d.RadioButtonRecipeGroup->Checked());
}

TEST_F(AutoProcSmallDialogs, TheTemplateSourceOffersTheRegisteredDataFirst)
{
    TFormSelectTemplateSource d;
    EXPECT_EQ(d.RadioGroupSource->ItemIndex(), 0);
    EXPECT_EQ(d.RadioGroupSource->Items().value(0), QStringLiteral("Registed Process Data and Image."));
    // The texts are compared exactly, including the blank at the end of this one.
    EXPECT_EQ(d.RadioGroupSource->Items().value(1), QStringLiteral("Current Process Data and Image. "));
    d.Show();
    d.BtnCancelClick(nullptr);
    EXPECT_EQ(d.ModalResult(), mrCancel);
    EXPECT_FALSE(d.isVisible());
}

TEST_F(AutoProcSmallDialogs, TheStripFollowsTheRecipeAndShowsAndHidesWithTheWindow)
{
    newRecipe(QStringLiteral("Strip"));
    recipes().Edit();
    recipes().FieldByName(QStringLiteral("AdjustValXForMatch")).SetAsFloat(1.5);
    recipes().FieldByName(QStringLiteral("AdjustValYForMatch")).SetAsFloat(-0.25);
    recipes().Post();
    w().FormShow(nullptr);
    ASSERT_TRUE(FormAutoProcInfo->isVisible());
    EXPECT_EQ(FormAutoProcInfo->pos(), QPoint(0, 0));
    EXPECT_EQ(FormAutoProcInfo->DBTextAdjustValX->text(), QStringLiteral("1.5"));
    EXPECT_EQ(FormAutoProcInfo->DBTextAdjustValY->text(), QStringLiteral("-0.25"));
    // The strip is not shown again between this edit and the check, so its text has to follow the
    // table by itself.
    recipes().Edit();
    recipes().FieldByName(QStringLiteral("AdjustValXForMatch")).SetAsFloat(2);
    recipes().Post();
    EXPECT_EQ(FormAutoProcInfo->DBTextAdjustValX->text(), QStringLiteral("2")) << "a posted edit shows at once";

    // The run folder of the monitoring images carries the batch and slot.
    FormAutoProcInfo->SetIdentifiers(QStringLiteral("LOT7"), QStringLiteral("S3"));
    // Batch and slot are joined by an underscore into the last folder name: LOT7 and S3 give
    // LOT7_S3.
    EXPECT_TRUE(w().MakeMsemFolder(testenv::root()).endsWith(QStringLiteral("/LOT7_S3")));
    // Start empties them.
    w().AddRecipeToLists(recipes().FieldByName(QStringLiteral("RecipeID")).AsInteger(), QStringLiteral("Strip"));
    // The recipe listed above matters: with an empty list the start is refused with a message. The
    // button is set down first, as a real press would leave it before the handler runs.
    w().KyrBtnStart->setDown(true);
    w().KyrBtnStartClick(nullptr);
    EXPECT_EQ(FormAutoProcInfo->KyrLabelLotID->text(), QString());

    w().FormHide(nullptr);
    EXPECT_FALSE(FormAutoProcInfo->isVisible());
}

TEST_F(AutoProcSmallDialogs, OtherWindowsRunAndCloseTheWindowAsItsButtonsDo)
{
    w().Show();
    AutoProcShowExecutionPage();
    EXPECT_EQ(w().PageControlFace->ActivePage(), w().TabSheetExe);
    EXPECT_FALSE(AutoProcStopSequence()) << "nothing runs";
    // With no recipe listed the start is refused as the button's is.
    EXPECT_EQ(AutoProcExecRecipeCount(), 0);
    // A refused start must also let the button up again, so both the single message and the button
    // state are checked along with the running flag.
    AutoProcStartSequence();
    EXPECT_EQ(hooked.count, 1);
    EXPECT_FALSE(w().KyrBtnStart->Down());
    EXPECT_FALSE(AutoProcRunning());
    AutoProcClose();
    EXPECT_FALSE(w().isVisible());
}

TEST_F(AutoProcSmallDialogs, OtherWindowsAcceptAWaferEntryAsItsOkDoes)
{
    // The fixture does not make this form, so the test creates it and clears the global pointer
    // when done.
    FormSetWaferInfo = new TFormSetWaferInfo();
    // The one call fills the entry form, passes both values on to the strip and closes with OK.
    // The slot stays text, so the leading zero of 07 survives.
    SetWaferInfoAccept(QStringLiteral("B200"), QStringLiteral("07"));
    EXPECT_EQ(FormSetWaferInfo->ComboLotID->Text(), QStringLiteral("B200"));
    EXPECT_EQ(AutoProcInfoLotID(), QStringLiteral("B200"));
    EXPECT_EQ(AutoProcInfoSlotID(), QStringLiteral("07"));
    EXPECT_EQ(FormSetWaferInfo->ModalResult(), mrOk);
    delete FormSetWaferInfo;
    FormSetWaferInfo = nullptr;
}

TEST_F(AutoProcSmallDialogs, TheWaferEntryWritesTheStrip)
{
    FormSetWaferInfo = new TFormSetWaferInfo();
    FormSetWaferInfo->ComboLotID->setText(QStringLiteral("A100"));
    FormSetWaferInfo->ComboSlotID->setText(QStringLiteral("05"));
    // Same result as the accept call in the test above, but reached from the form's own OK button
    // with the fields filled by hand.
    FormSetWaferInfo->BtnOKClick(nullptr);
    EXPECT_EQ(FormAutoProcInfo->KyrLabelLotID->text(), QStringLiteral("A100"));
    EXPECT_EQ(FormAutoProcInfo->KyrLabelSlotID->text(), QStringLiteral("05"));
    delete FormSetWaferInfo;
    FormSetWaferInfo = nullptr;
}

TEST_F(AutoProcSmallDialogs, DieShiftPassesRunTheListAndAReleaseEndsAfterTheCurrentPass)
{
    // The service menu's item shows the window, which does not wait.
    w().MenuAutoShiftDieNumber->trigger();
    EXPECT_TRUE(shift().isVisible());

    struct Case {
        int count;
        int releaseAt; // 0: never
        int runs;
        const char* status;
    };
    // In the second case 10 passes are asked for and the button is released at message 3. That
    // message belongs to the third pass, which still counts, so 3 runs are made and the status
    // stops at 3/10. The first and last cases run to their full count.
    for (const Case c : { Case { 1, 0, 1, "   1/1" }, Case { 10, 3, 3, "   3/10" }, Case { 3, 0, 3, "   3/3" } }) {
        SCOPED_TRACE(c.count);
        hooked.count = 0;
        // Each pass presses the window's Start; with no recipe listed each
        // press shows its message, which counts the passes.
        hooked.onMessage = [this, c](int n) {
            // The release arrives while the start handler is still running its passes, so the
            // handler is entered a second time from inside the first call. With the button up,
            // that inner call asks for the end and starts no new series.
            if (n == c.releaseAt) {
                shift().KyrBtnStartAutoDieShiftExecution->setDown(false);
                shift().KyrBtnStartAutoDieShiftExecutionClick(nullptr);
            }
        };
        startShift(c.count);
        EXPECT_EQ(hooked.count, c.runs);
        EXPECT_EQ(shift().LabelStatus->text(), QLatin1String(c.status));
        // After a run this is the number of the last pass made; showing the form again, as below,
        // puts it back to 1.
        EXPECT_EQ(shift().CurrentShiftNo, c.runs);
        EXPECT_FALSE(shift().KyrBtnStartAutoDieShiftExecution->Down());
        EXPECT_FALSE(shift().Running());
    }
    shift().FormShow(nullptr);
    EXPECT_EQ(shift().LabelStatus->text(), QStringLiteral("---/---"));
    EXPECT_EQ(shift().CurrentShiftNo, 1);
}

TEST_F(AutoProcSmallDialogs, ADieShiftNumberOutsideOneToAThousandIsRefusedByNameAndNoPassRuns)
{
    w().MenuAutoShiftDieNumber->trigger();
    ASSERT_TRUE(shift().isVisible());
    // Typing and clicking go through the real widgets here, unlike startShift, which sets the text
    // and calls the handler directly.
    QWidget* edit = userinput::Get(&shift(), QStringLiteral("EditShiftNumber"));
    QWidget* start = userinput::Get(&shift(), QStringLiteral("KyrBtnStartAutoDieShiftExecution"));
    // A word, the values just outside each end of the range, a fraction, a number far too large
    // for an integer, and a negative one.
    for (const char* typed : { "abc", "0", "1001", "2.5", "1e308", "-4" }) {
        SCOPED_TRACE(typed);
        // Cleared for each entry, so the comparison below sees this entry's message and would fail
        // on a second one.
        hooked.clear();
        ASSERT_TRUE(userinput::Retype(edit, QLatin1String(typed)));
        ASSERT_TRUE(userinput::Click(start));
        EXPECT_EQ(hooked.texts(),
            QStringList { QStringLiteral("Die Shift Number: '%1' is not a whole number from 1 to 1000.")
                              .arg(QLatin1String(typed)) });
        // A refusal puts back the last accepted number, which is still 100 as none of these
        // entries was taken. The status stays at its dashes, showing that no pass began.
        EXPECT_EQ(shift().EditShiftNumber->text(), QStringLiteral("100"));
        EXPECT_EQ(shift().LabelStatus->text(), QStringLiteral("---/---"));
        EXPECT_FALSE(shift().KyrBtnStartAutoDieShiftExecution->Down());
    }
    // A number of the range is taken and stays for the next refusal.
    hooked.clear();
    ASSERT_TRUE(userinput::Retype(edit, QStringLiteral("2")));
    ASSERT_TRUE(userinput::Click(start));
    // Both passes are made even though no recipe is listed; the start message of a pass does not
    // end the series.
    EXPECT_EQ(shift().LabelStatus->text(), QStringLiteral("   2/2"));
    ASSERT_TRUE(userinput::Retype(edit, QStringLiteral("x")));
    ASSERT_TRUE(userinput::Click(start));
    EXPECT_EQ(shift().EditShiftNumber->text(), QStringLiteral("2"));
}

TEST_F(AutoProcSmallDialogs, DieShiftPassesFileEachRunUnderTheDayAndTimeWithThePassNumber)
{
    FormSetWaferInfo = new TFormSetWaferInfo();
    // A thickness-controlled recipe needs an identification at each start.
    newRecipe(QStringLiteral("Thick"));
    recipes().Edit();
    recipes().FieldByName(QStringLiteral("ThickCtrlEnabled")).SetAsBoolean(true);
    recipes().Post();
    w().AddRecipeToLists(recipes().FieldByName(QStringLiteral("RecipeID")).AsInteger(), QStringLiteral("Thick"));
    int asked = 0;
    // Any entry dialog would be counted and cancelled here.
    hooked.onModal = [&asked](QWidget*) {
        ++asked;
        return mrCancel;
    };
    // Two passes are run so that the suffix on the slot can be seen to follow the pass: the second
    // pass replaces what the first wrote.
    startShift(2);
    EXPECT_EQ(asked, 0) << "no entry dialog while the passes run";
    const QDateTime now = Now();
    EXPECT_EQ(FormAutoProcInfo->KyrLabelLotID->text(), FormatDateTime(QStringLiteral("yyyymmdd"), now));
    // Just the ending is compared, because the time of day in front of it depends on when the pass
    // started.
    EXPECT_TRUE(FormAutoProcInfo->KyrLabelSlotID->text().endsWith(QStringLiteral("_2")))
        << FormAutoProcInfo->KyrLabelSlotID->text().toStdString();
    delete FormSetWaferInfo;
    FormSetWaferInfo = nullptr;
}

} // namespace

// The strip stands under the strips where the monitor leaves room for it,
// else along the top of monitor 0: from its corner, or from the right edge
// of the strip window standing at that corner.
TEST(AutoProcInfoStrip, StandsUnderTheStripsOrAtTheTopBesideTheStripStandingAtTheCorner)
{
    // Room is the monitor height less the strip height, set against the 23 passed below. 1080 -
    // 1024 leaves 56, enough, so the place is (0, 1024); 1040 - 1024 leaves 16, too little, so it
    // moves to the right edge of the corner strip at x = 260. In the two-monitor case the strip at
    // 2300 lies off this monitor and, though listed first, does not count. Positions follow the
    // monitor's own corner: -1280 + 256 gives -1024.
    const struct {
        const char* name;
        QRect monitor;
        QList<QRect> strips;
        QPoint at;
    } cases[] = {
        { "no strip", QRect(0, 0, 1280, 1024), {}, QPoint(0, 0) },
        { "one 1920 x 1080 monitor: the room under the strips", QRect(0, 0, 1920, 1080),
            { QRect(0, 0, 260, 1024), QRect(1660, 0, 260, 1024) }, QPoint(0, 1024) },
        { "one 2560 x 1440 monitor: the room under the strips", QRect(0, 0, 2560, 1440),
            { QRect(1024, 0, 260, 1024), QRect(2300, 0, 260, 1024) }, QPoint(0, 1024) },
        { "two 1280 x 1024 monitors: beside the side panel", QRect(0, 0, 1280, 1024),
            { QRect(2300, 0, 260, 1024), QRect(0, 0, 260, 1024) }, QPoint(260, 0) },
        { "too little room under the strips", QRect(0, 0, 1280, 1040), { QRect(0, 0, 260, 1024) },
            QPoint(260, 0) },
        { "strips away from the corner of a monitor as tall as they are", QRect(0, 0, 2560, 1024),
            { QRect(1024, 0, 256, 1024), QRect(2304, 0, 256, 1024) }, QPoint(0, 0) },
        { "a monitor not at the origin", QRect(-1280, 0, 1280, 1024), { QRect(-1280, 0, 256, 1024) },
            QPoint(-1024, 0) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFormAutoProcInfo::PlaceBeside(c.monitor, c.strips, 23), c.at) << c.name;
}
