/*
 * Checks how a scan rotation gets from the angle box, the arrows or the preset list to the FIB
 * column, on both the main and the sub screen. A typed text is parsed as an absolute or a relative
 * angle, sent if the rotation button is down, and entered in the box's history. The box holds ten
 * items: five of history, then five presets. Both screens share one rotation through KyrCom, so a
 * change on one shows on the other while they are on the same beam.
 */
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/NumEdit.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "screens/ImageInfo.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "stage/StageControl.h"

namespace
{
QStringList history(TComboBox* box)
{
    return box->Items().mid(0, 5);
}
} // namespace

class ScanRotationTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        // Both screens are put on the FIB because sentAngle reads only the FIB rotation.
        for (int s : { 0, 1 })
            sm().RecordOf(s)->BeamKind = beamkind::Fib;
        testenv::dialogs().clear();
    }
    // The cast gives both branches of the conditional the common base type; the two forms are
    // different classes.
    TScreenTools& tools(int screen) { return screen == 1 ? static_cast<TScreenTools&>(*Form_KyrMain) : *Form_KyrMainSub; }
    double sentAngle() { return KyrCom->GetFibScanRotation(); }
    // Enters a text as a user would, through the key handler. The handler sets the key to 0 to
    // mark Enter as used up, and it also presses the rotation button, which a direct call of
    // ApplyTypedScanRotation does not.
    void type(int screen, const QString& text)
    {
        tools(screen).CbBox_ScanRotAngle->setText(text);
        int key = 13;
        tools(screen).CbBox_ScanRotAngleKeyDown(tools(screen).CbBox_ScanRotAngle, key);
        EXPECT_EQ(key, 0);
    }
};

TEST_F(ScanRotationTest, TypedAnglesOnEitherScreenGiveTheTableOfRotationsAndHistories)
{
    struct Case {
        const char* typed;
        double present;
        double sent;
        const char* shown;
        QStringList history;
    };
    // One sign makes the angle relative to the present one: +10 at 355 gives 365, wrapped to 5,
    // and -20 at -350 gives -370, wrapped to -10. No sign, a double minus or "+-" makes it
    // absolute, so the present 90 is ignored. A relative entry leaves two history items, the
    // result above the typed step; an absolute one leaves one.
    const Case cases[] = {
        { "45", 0.0, 45.0, "45.00", { "45.00", "", "", "", "" } },
        { "+10", 355.0, 5.0, "5.00", { "5.00", "+10.00", "", "", "" } },
        { "-20", -350.0, -10.0, "--10.00", { "--10.00", "-20.00", "", "", "" } },
        { "-30", 10.0, -20.0, "--20.00", { "--20.00", "-30.00", "", "", "" } },
        { "--20", 90.0, -20.0, "--20.00", { "--20.00", "", "", "", "" } },
        { "+-5", 90.0, -5.0, "--5.00", { "--5.00", "", "", "", "" } },
    };
    for (int screen : { 1, 0 }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "screen " << screen << ": " << c.typed);
            tools(screen).CbBox_ScanRotAngle->setItems(QStringList(10, QString()));
            // The button starts up, so finding it down afterwards shows that Enter pressed it.
            tools(screen).BtnScanRot->setDown(false);
            KyrCom->SetFibScanRotation(c.present);
            type(screen, QLatin1String(c.typed));
            EXPECT_TRUE(tools(screen).BtnScanRot->Down());
            EXPECT_TRUE(tools(screen).UpDown_ScanRot->isEnabled());
            EXPECT_NEAR(sentAngle(), c.sent, 1e-4);
            EXPECT_EQ(tools(screen).CbBox_ScanRotAngle->Text(), QLatin1String(c.shown));
            EXPECT_EQ(history(tools(screen).CbBox_ScanRotAngle), c.history);
        }
    }
}

TEST_F(ScanRotationTest, AnAbsoluteNegativeResultReadsBackAsTheSameAngle)
{
    KyrCom->SetFibScanRotation(10.0);
    type(1, QStringLiteral("-30"));
    ASSERT_EQ(Form_KyrMain->CbBox_ScanRotAngle->Text(), QStringLiteral("--20.00"));
    // From 100 a relative reading of the text would give 80, so -20 proves that the double minus
    // is taken as absolute.
    KyrCom->SetFibScanRotation(100.0);
    type(1, Form_KyrMain->CbBox_ScanRotAngle->Text());
    EXPECT_NEAR(sentAngle(), -20.0, 1e-4);
}

TEST_F(ScanRotationTest, ATextThatDoesNotParseBeepsAndChangesNothing)
{
    KyrCom->SetFibScanRotation(12.0);
    type(1, QStringLiteral("45"));
    const QStringList before = Form_KyrMain->CbBox_ScanRotAngle->Items();
    for (const char* bad : { "", "abc", "1.2.3", "+x" }) {
        SCOPED_TRACE(bad);
        testenv::dialogs().clear();
        // Differs from the 45 applied earlier, so a resend of the old angle would show.
        KyrCom->SetFibScanRotation(12.0);
        Form_KyrMain->CbBox_ScanRotAngle->setText(QLatin1String(bad));
        Form_KyrMain->ApplyTypedScanRotation();
        EXPECT_EQ(testenv::dialogs().beeps, 1);
        EXPECT_NEAR(sentAngle(), 12.0, 1e-9);
        EXPECT_EQ(Form_KyrMain->CbBox_ScanRotAngle->Items(), before);
    }
}

TEST_F(ScanRotationTest, HistoryMovesAKnownEntryUpAndPushesOutTheOldestForANewOne)
{
    TComboBox* box = Form_KyrMain->CbBox_ScanRotAngle;
    box->setItems({ "1.00", "2.00", "3.00", "4.00", "5.00", "10.00", "20.00", "30.00", "40.00", "50.00" });
    // The text is formatted before it is looked up, so "4" matches "4.00", which moves to the top
    // without a duplicate.
    box->setText(QStringLiteral("4"));
    Form_KyrMain->ApplyTypedScanRotation();
    EXPECT_EQ(box->Items(), QStringList({ "4.00", "1.00", "2.00", "3.00", "5.00", "10.00", "20.00", "30.00", "40.00", "50.00" }));
    // "20.00" stands only among the presets, which the lookup leaves out. It therefore counts as
    // new and pushes 5.00 out of the history, while the preset stays where it is.
    box->setText(QStringLiteral("20"));
    Form_KyrMain->ApplyTypedScanRotation();
    EXPECT_EQ(box->Items(), QStringList({ "20.00", "4.00", "1.00", "2.00", "3.00", "10.00", "20.00", "30.00", "40.00", "50.00" }));
}

TEST_F(ScanRotationTest, WithTheButtonUpTheHistoryStillMovesButNothingIsSent)
{
    KyrCom->SetFibScanRotation(7.0);
    Form_KyrMain->BtnScanRot->setDown(false);
    Form_KyrMain->CbBox_ScanRotAngle->setText(QStringLiteral("33"));
    Form_KyrMain->ApplyTypedScanRotation();
    EXPECT_NEAR(sentAngle(), 7.0, 1e-9);
    EXPECT_EQ(Form_KyrMain->CbBox_ScanRotAngle->Items().first(), QStringLiteral("33.00"));
}

TEST_F(ScanRotationTest, ReleasingSendsZeroAndTheOtherScreenOnTheSameBeamFollows)
{
    type(1, QStringLiteral("30"));
    EXPECT_TRUE(Form_KyrMainSub->BtnScanRot->Down());
    EXPECT_TRUE(Form_KyrMainSub->UpDown_ScanRot->isEnabled());
    Form_KyrMain->BtnScanRot->setDown(false);
    // Setting the button up sends nothing by itself; the click handler sends the zero. The box
    // keeps 30.00, ready to be applied again.
    Form_KyrMain->BtnScanRotClick(Form_KyrMain->BtnScanRot);
    EXPECT_NEAR(sentAngle(), 0.0, 1e-9);
    EXPECT_FALSE(Form_KyrMainSub->BtnScanRot->Down());
    EXPECT_FALSE(Form_KyrMainSub->UpDown_ScanRot->isEnabled());
    EXPECT_EQ(Form_KyrMain->CbBox_ScanRotAngle->Text(), QStringLiteral("30.00"));

    // With the sub screen on another beam, a FIB rotation no longer presses its button.
    sm().RecordOf(0)->BeamKind = beamkind::Eb;
    type(1, QStringLiteral("30"));
    EXPECT_FALSE(Form_KyrMainSub->BtnScanRot->Down());
}

TEST_F(ScanRotationTest, TheRotationInTheLiveImagesInformationFollowsTheButton)
{
    TImageInfo info;
    Form_KyrMain->AppImageInfo = &info;
    Form_KyrMain->SPB_Eye->setDown(true);
    type(1, QStringLiteral("30"));
    EXPECT_NEAR(info.ScanR, 30.0, 1e-4);
    Form_KyrMain->SPB_Eye->setDown(false);
    type(1, QStringLiteral("40"));
    EXPECT_NEAR(info.ScanR, 30.0, 1e-4) << "a stored picture keeps the rotation it was taken with";
    // The form must let go of the pointer before the local info goes out of scope.
    Form_KyrMain->AppImageInfo = nullptr;
}

TEST_F(ScanRotationTest, ArrowsStepByTheJogAndDropStepsWithinTheInterval)
{
    KyrCom->SetFibScanRotation(0.0);
    type(0, QStringLiteral("0"));
    TScreenTools& t = tools(0);
    // btNext turns the angle down by the 0.05 step and btPrev turns it up.
    t.UpDown_ScanRotClick(t.UpDown_ScanRot, TUDBtnType::btNext);
    EXPECT_NEAR(sentAngle(), -0.05, 1e-6);
    EXPECT_EQ(t.CbBox_ScanRotAngle->Text(), QStringLiteral("--0.05"));
    testenv::clock().advance(300);
    t.UpDown_ScanRotClick(t.UpDown_ScanRot, TUDBtnType::btPrev);
    EXPECT_NEAR(sentAngle(), -0.05, 1e-6) << "a step 0.3 s after the last is dropped";
    // Makes 301 ms since the step that counted. The dropped click did not restart the interval,
    // and exactly 300 ms is still too soon.
    testenv::clock().advance(1);
    t.UpDown_ScanRotClick(t.UpDown_ScanRot, TUDBtnType::btPrev);
    EXPECT_NEAR(sentAngle(), 0.0, 1e-6);
    EXPECT_EQ(t.CbBox_ScanRotAngle->Text(), QStringLiteral("0.00"));

    t.BtnScanRot->setDown(false);
    testenv::clock().advance(1000);
    t.UpDown_ScanRotClick(t.UpDown_ScanRot, TUDBtnType::btPrev);
    EXPECT_NEAR(sentAngle(), 0.0, 1e-6) << "no step with the rotation off";
}

TEST_F(ScanRotationTest, AnEngineerProcessingUsesTheMaintenanceJogSettings)
{
    MainteForm = new TMainteForm();
    KyrSysInfo = new TKyrSysInfo();
    MainteForm->CheckBox_SRotInProcs->setChecked(true);
    MainteForm->NumEdit_SRotJogStep->setDoubleValue(1.5);
    MainteForm->NumEdit_SRotJogInterval->setDoubleValue(2.0);
    KyrCom->SetFibScanRotation(0.0);
    type(1, QStringLiteral("0"));
    // Level 3 gets the maintenance step of 1.5 and interval of 2 s. Level 1 keeps 0.05 and 0.3 s
    // although the check box is set.
    for (uint8_t level : { 1, 3 }) {
        SCOPED_TRACE(int(level));
        KyrSysInfo->UserLevel = level;
        KyrCom->SetFibScanRotation(0.0);
        // Longer than either interval, so the first click of each round counts whatever came
        // before.
        testenv::clock().advance(5000);
        Form_KyrMain->UpDown_ScanRotClick(Form_KyrMain->UpDown_ScanRot, TUDBtnType::btPrev);
        EXPECT_NEAR(sentAngle(), level == 3 ? 1.5 : 0.05, 1e-6);
        // One second lies between the two intervals: level 1 takes a second step to 0.1, while
        // level 3 drops it and stays at 1.5.
        testenv::clock().advance(1000);
        Form_KyrMain->UpDown_ScanRotClick(Form_KyrMain->UpDown_ScanRot, TUDBtnType::btPrev);
        EXPECT_NEAR(sentAngle(), level == 3 ? 1.5 : 0.1, 1e-6);
    }
    delete KyrSysInfo;
    KyrSysInfo = nullptr;
    delete MainteForm;
    MainteForm = nullptr;
}

TEST_F(ScanRotationTest, TheListTakesTheStageControllersScanRotationPresetsAndAPickAppliesIt)
{
    FormStageControl = new TFormStageControl();
    // Stores 15, 30, 45, 60 and 75 as plain texts; the list shows them with two decimals.
    for (int i = 0; i < 5; ++i)
        FormStageControl->SetPresetAddress(5, i, QString::number(15 * (i + 1)));
    TComboBox* box = Form_KyrMain->CbBox_ScanRotAngle;
    box->setItems({ "1.00", "2.00", "3.00", "4.00", "5.00", "", "", "", "", "" });
    // Opening the list fills items 5 to 9 from the presets and leaves the history above them
    // alone.
    Form_KyrMain->CbBox_ScanRotAngleDropDown(box);
    EXPECT_EQ(box->Items().mid(5), QStringList({ "15.00", "30.00", "45.00", "60.00", "75.00" }));
    // Item 7 is the third preset, 45. Picking it works like typing it: 45.00 enters the history at
    // the top, 5.00 drops out, and the preset remains.
    box->setItemIndex(7);
    Form_KyrMain->CbBox_ScanRotAngleClick(box);
    EXPECT_NEAR(sentAngle(), 45.0, 1e-4);
    EXPECT_EQ(box->Items(), QStringList({ "45.00", "1.00", "2.00", "3.00", "4.00", "15.00", "30.00", "45.00", "60.00", "75.00" }));
    delete FormStageControl;
    FormStageControl = nullptr;
}

TEST_F(ScanRotationTest, EnterInTheBoxIsSwallowedAndApplies)
{
    // As in the program, the main window sees typed keys first and turns
    // Enter into a move to the next control; the box's own Enter comes first.
    TForm_KyrMain::InstallKeyPreview();
    QLineEdit* edit = Form_KyrMain->CbBox_ScanRotAngle->lineEdit();
    ASSERT_NE(edit, nullptr);
    Form_KyrMain->CbBox_ScanRotAngle->setText(QStringLiteral("12"));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Sent to the inner line edit, where typed keys arrive, so the key passes the installed
    // preview on its way.
    QCoreApplication::sendEvent(edit, &press);
    EXPECT_NEAR(sentAngle(), 12.0, 1e-4);
    // An editable Qt combo box by default adds the text as a new item on Enter; a count still at
    // 10 shows that this did not happen.
    EXPECT_EQ(Form_KyrMain->CbBox_ScanRotAngle->count(), 10);
}
