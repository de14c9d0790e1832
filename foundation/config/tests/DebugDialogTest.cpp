/*
 * Checks the system configuration dialog against its settings file, the getters that answer for
 * it, and a link that records its calls. A test writes the file first, because the dialog takes
 * its values from it at the start; changes to the controls then show in the getters at once, OK
 * saves them and applies a choice of real hardware to the link, and Cancel goes back to the
 * confirmed values. The main link and the window pointers are globals, so the fixture sets the
 * link before a test and clears it afterwards.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>

#include "foundation/config/DebugDialog.h"
#include "foundation/config/tests/ConfigurationFixture.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/MainLink.h"
#include "platform/base/IniFile.h"
#include "platform/base/SettingsReader.h"
#include "platform/instrument/OleError.h"
#include "platform/vacuumpanel/VacuumFormX.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace
{

// Writes down the calls that change the link, in order and with flags as 0 or 1, so that a test
// can compare the whole sequence. The address calls and the stage query leave no trace in the
// list.
struct DebugDialogLink : TMainLinkCalls {
    QStringList calls;
    void SetVirtualHardware(bool on) override { calls << QString("SetVirtualHardware(%1)").arg(on); }
    void SetConnect(bool on) override { calls << QString("SetConnect(%1)").arg(on); }
    void QuitServer() override { calls << "QuitServer"; }
    // Differs from the 2 that debug mode 98 gives, so a test can tell which source answered.
    uint8_t GetStageType() override { return 1; }
    QString GetIpAddress() override { return {}; }
    void SetIpAddress(const QString&) override { }
};

class DebugDialogTest : public ConfigurationTest
{
protected:
    void SetUp() override
    {
        ConfigurationTest::SetUp();
        SetMainLink(&link);
    }
    void TearDown() override
    {
        // The link is a member of this fixture and must not stay registered after it. The dialog's
        // pointer is cleared here, while the window itself is left to FreeForms in the base class.
        SetMainLink(nullptr);
        DebugDialog = nullptr;
        ConfigurationTest::TearDown();
    }
    void start(const QByteArray& debugIni = {})
    {
        // An empty argument writes no file at all, which is how the defaults are tested. Otherwise
        // the file has to be there before the dialog is created.
        if (!debugIni.isEmpty())
            testenv::writeFile("Data/KYRDebug.INI", debugIni);
        CreateForm(Form_KyrMain);
        CreateForm(DebugDialog);
    }
    static QString file() { return QDir(testenv::root()).filePath("Data/KYRDebug.INI"); }
    DebugDialogLink link;
};

} // namespace

TEST_F(DebugDialogTest, WithoutAFileEveryValueHasItsDefaultAndNoFileIsMade)
{
    start();
    EXPECT_EQ(GetMachineType(), 0);
    EXPECT_EQ(GetHardState(), kHardVirtual);
    EXPECT_EQ(GetScanBoard(), 1);
    // With no file the getter answers 1 while the live settings hold 0, so one cannot be used in
    // place of the other.
    EXPECT_EQ(debugsettings::Live().scanBoard, 0);
    EXPECT_EQ(GetGenesis(), 1);
    EXPECT_EQ(GetLanguage(), 0);
    EXPECT_EQ(GetBoardType(), 0);
    EXPECT_EQ(GetDebugMode(), 0);
    EXPECT_EQ(GetPatternMatch(), 0);
    for (bool flag : { IsScanEmulation(), IsSecondFIB(), IsFirstFIB(), IsIonTron(), IsStageTron(), IsHard3Tron() })
        EXPECT_FALSE(flag);
    EXPECT_EQ(DebugDialog->EditRedKey->Text(), "182");
    EXPECT_EQ(DebugDialog->EditGreenKey->Text(), "255");
    EXPECT_EQ(DebugDialog->EditBlueKey->Text(), "255");
    EXPECT_EQ(DebugDialog->RadioGroup_ScanType->ItemIndex(), 1);
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(DebugDialogTest, AnUnknownMachineTypeIsKeptUntilARowIsChosenAndConfirmed)
{
    start("[Debug Infomation]\r\nMachineType=9\r\n");
    EXPECT_EQ(GetMachineType(), 9);
    // The value 9 has no row of its own: the group shows row 0, yet the getter keeps 9, and
    // showing the dialog does not replace it.
    EXPECT_EQ(DebugDialog->RadioGroup_TypeOfModel->ItemIndex(), 0);
    DebugDialog->Show();
    EXPECT_EQ(GetMachineType(), 9);
    DebugDialog->RadioGroup_TypeOfModel->setItemIndex(1);
    EXPECT_FALSE(StartupForm); // no start-up window: nothing to tell
    // Row 0 is already displayed for the unknown value, so the test goes through row 1 to make the
    // choice of row 0 a real change.
    DebugDialog->RadioGroup_TypeOfModel->setItemIndex(0);
    DebugDialog->OKBtn->Click();
    EXPECT_EQ(IniFile(file()).ReadInteger(kDebugSection, "MachineType", -1), 0);
    EXPECT_FALSE(DebugDialog->isVisible());
}

// An 8-bit value past its range is refused and named, never wrapped into
// another machine: 300 would have read as 44.
TEST_F(DebugDialogTest, AValuePastItsEightBitsIsRefusedWithItsRangeNotWrapped)
{
    QStringList said;
    // The sink holds a reference to a local list, so it is installed just around the start, when
    // the file is read, and removed again.
    SetSettingRefusalSink([&said](const QString& line) { said << line; });
    start("[Debug Infomation]\r\nMachineType=300\r\nHardState=0\r\nSECOND_FIB=on\r\n");
    SetSettingRefusalSink({});
    EXPECT_EQ(GetMachineType(), 0);
    // One refused value does not spoil its neighbours: HardState=0 from the same file still
    // counts.
    EXPECT_EQ(GetHardState(), 0);
    EXPECT_FALSE(IsSecondFIB());
    EXPECT_TRUE(said.contains(QStringLiteral("Settings file %1, section [Debug Infomation], key MachineType: \"300\" "
                                             "is outside its range (a whole number from 0 to 255); the value used is "
                                             "0.")
                                  .arg(QDir::toNativeSeparators(file()))))
        << said.join('\n').toStdString();
    EXPECT_TRUE(said.filter(QStringLiteral("key SECOND_FIB: \"on\"")).size() == 1) << said.join('\n').toStdString();
    EXPECT_EQ(testenv::readFile(file()), "[Debug Infomation]\r\nMachineType=300\r\nHardState=0\r\nSECOND_FIB=on\r\n");
}

TEST_F(DebugDialogTest, CancelReturnsToTheConfirmedValuesAndLeavesTheFile)
{
    start("[Debug Infomation]\r\nHardState=0\r\nPatternMatch=1\r\n");
    const QByteArray before = testenv::readFile(file());
    DebugDialog->Show();
    DebugDialog->HardRadioGroup->setItemIndex(1);
    DebugDialog->MatchingRadioGroup->setItemIndex(0);
    DebugDialog->DebugModeSpinEdit->setValue(12);
    DebugDialog->RbMet2->click();
    // The controls act before any confirmation: row 1 is virtual hardware, where the file's 0 is
    // real, and the getters follow at once.
    EXPECT_EQ(GetHardState(), kHardVirtual);
    EXPECT_EQ(GetPatternMatch(), 0);
    EXPECT_EQ(GetDebugMode(), 12);
    EXPECT_EQ(GetBoardType(), 1);
    DebugDialog->CancelBtn->Click();
    EXPECT_EQ(GetHardState(), kHardReal);
    EXPECT_EQ(GetPatternMatch(), 1);
    EXPECT_EQ(GetDebugMode(), 0);
    EXPECT_EQ(GetBoardType(), 0);
    EXPECT_EQ(testenv::readFile(file()), before);
    // Neither trying a row nor cancelling may reach the instrument; the link hears of the hardware
    // choice after OK.
    EXPECT_TRUE(link.calls.isEmpty());
}

TEST_F(DebugDialogTest, AConfirmationThatCannotBeSavedWholeSaysSoAndLeavesTheFile)
{
    start("[Debug Infomation]\r\nMachineType=2\r\n");
    const QByteArray before = testenv::readFile(file());
    DebugDialog->Show();
    DebugDialog->RadioGroup_TypeOfModel->setItemIndex(3);
    testenv::dialogs().clear();
    {
        // The file has 35 bytes, so the limit is 75. A save writes 19 keys, and the names of the
        // first eight alone take 74 bytes, so the new content cannot fit and the old file must
        // survive byte for byte.
        testenv::FileSizeLimit limit(before.size() + 40);
        DebugDialog->OKBtn->Click();
    }
    EXPECT_EQ(testenv::readFile(file()), before);
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts().front().startsWith("The system configuration could not be saved"));
}

TEST_F(DebugDialogTest, ConfirmingRealHardwareReconnectsTheLinkAndVirtualDoesNotDisconnect)
{
    start();
    bool grabberReal = false;
    int grabberCalls = 0;
    DebugDialog->Display.ReinitGrabber = [&](bool real) {
        grabberReal = real;
        ++grabberCalls;
    };
    DebugDialog->Show();
    DebugDialog->HardRadioGroup->setItemIndex(0);
    DebugDialog->GenesisRadioGroup->setItemIndex(0);
    DebugDialog->CheckBox_2ndColumn->setChecked(true);
    DebugDialog->RGSysHard3Tron->setItemIndex(1);
    DebugDialog->OKBtn->Click();
    // The order matters: the server is told to use real hardware before the connection is made.
    EXPECT_EQ(link.calls, (QStringList { "SetVirtualHardware(0)", "SetConnect(1)" }));
    EXPECT_EQ(grabberCalls, 1);
    EXPECT_TRUE(grabberReal);
    const IniFile ini(file());
    // Confirming writes the full set of 19 keys in a fixed order, including those whose controls
    // were left alone.
    EXPECT_EQ(ini.ReadSection(kDebugSection),
        (QStringList { "MachineType", "HardState", "ScanBoard", "Genesis", "Language", "BoardType", "DebugMode",
            "PatternMatch", "DDrawEnabled", "DDrawRed", "DDrawGreen", "DDrawBlue", "ScanEmulation", "SECOND_FIB",
            "FIRST_FIB", "SYSTEM_ION_TRON", "SYSTEM_STAGE_TRON", "SYSTEM_VACUUM_TRON", "SYSTEM_HARD3_TRON" }));
    EXPECT_EQ(ini.ReadString(kDebugSection, "HardState", ""), "0");
    EXPECT_EQ(ini.ReadString(kDebugSection, "SECOND_FIB", ""), "1");
    EXPECT_EQ(ini.ReadString(kDebugSection, "SYSTEM_HARD3_TRON", ""), "1");
    EXPECT_TRUE(IsHard3Tron());

    link.calls.clear();
    DebugDialog->Show();
    DebugDialog->HardRadioGroup->setItemIndex(1);
    DebugDialog->OKBtn->Click();
    // Going back to virtual hardware sends nothing to the link, neither the mode nor a disconnect.
    EXPECT_TRUE(link.calls.isEmpty());
}

TEST_F(DebugDialogTest, RealHardwareWithoutALinkIsReportedNotPretended)
{
    SetMainLink(nullptr);
    start();
    DebugDialog->Show();
    DebugDialog->HardRadioGroup->setItemIndex(0);
    DebugDialog->OKBtn->Click();
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { "The instrument link is not available." });
    // The missing link prevents the connection, not the saving: the file still gets the 0 for real
    // hardware.
    EXPECT_EQ(IniFile(file()).ReadInteger(kDebugSection, "HardState", -1), 0);
}

TEST_F(DebugDialogTest, TheStageControllerKindComesFromTheLinkUnlessDebugModeIs98)
{
    start("[Debug Infomation]\r\nDebugMode=98\r\n");
    SetMainLink(nullptr);
    // Mode 98 answers 2 by itself, so no link is needed. With mode 3 the link is asked, and its
    // absence raises an exception instead of giving a guessed kind.
    EXPECT_EQ(GetStageControllerType(), 2);
    DebugDialog->DebugModeSpinEdit->setValue(3);
    EXPECT_THROW((void)GetStageControllerType(), EOleError);
    SetMainLink(&link);
    EXPECT_EQ(GetStageControllerType(), 1);
}

TEST_F(DebugDialogTest, DirectDrawingReachesTheScreensOnlyWhileTheMainWindowIsShown)
{
    start();
    QList<int> key;
    QList<bool> modes;
    DebugDialog->Display.SetDdrawColorKey = [&](uint8_t r, uint8_t g, uint8_t b) { key = { r, g, b }; };
    DebugDialog->Display.SetDdrawMode = [&](bool on) { modes << on; };
    DebugDialog->CheckBoxDDraw->setChecked(true);
    // The main window is not shown yet, so checking the box does not call the mode hook.
    EXPECT_TRUE(modes.isEmpty());
    Form_KyrMain->Show();
    DebugDialog->EditRedKey->setText("abc");
    DebugDialog->EditGreenKey->setText("300");
    DebugDialog->EditBlueKey->setText("17");
    DebugDialog->CheckBoxDDraw->setChecked(false);
    // Text that is no number gives 192, not the 182 displayed at the start, and a number is cut to
    // its low eight bits: 300 - 256 = 44.
    EXPECT_EQ(key, (QList<int> { 192, 44, 17 }));
    EXPECT_EQ(modes, QList<bool> { false });
}

TEST_F(DebugDialogTest, DollarWritesTheListOfVisibleWindows)
{
    start();
    Form_KyrMain->Show();
    DebugDialog->Show();
    // The key goes to an edit field and not to the dialog, to show that the shortcut also works
    // where the character could be typed.
    QKeyEvent dollar(QEvent::KeyPress, Qt::Key_Dollar, Qt::NoModifier, "$");
    EXPECT_TRUE(QApplication::sendEvent(DebugDialog->EditRedKey, &dollar));
    EXPECT_EQ(DebugDialog->EditRedKey->Text(), "182"); // taken before the edit saw it
    const QStringList lines
        = QString::fromUtf8(testenv::readFile(QDir(testenv::root()).filePath("Data/FormList.INI"))).split("\r\n");
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "Date : 26:01:05 09:00:00");
    EXPECT_EQ(lines[1], "Name,Active,FormState,FormStyle,WindowState,Showing,ControlState,ControlStyle");
    // Active may be 0 or 1, as it depends on which window is active at that moment; the other
    // columns are fixed for the main window.
    EXPECT_TRUE(lines.mid(2).filter(QRegularExpression("^Form_KyrMain,[01],0,0,0,1,0,0$")).size() == 1)
        << lines.join('|').toStdString();
    EXPECT_EQ(lines.mid(2).filter(QRegularExpression("^DebugDialog,")).size(), 1);
}

TEST_F(DebugDialogTest, ExitAsksTheServerToQuitOnlyWithQuitChosen)
{
    start();
    CreateForm(StartupForm);
    for (int row : { 0, 2 }) {
        // Exit hides the main window, so it is shown again for each row.
        Form_KyrMain->Show();
        DebugDialog->OS9RadioGroup->setItemIndex(row);
        StartupForm->BtnExit->Click();
        EXPECT_TRUE(link.calls.isEmpty());
        EXPECT_FALSE(Form_KyrMain->isVisible());
    }
    Form_KyrMain->Show();
    DebugDialog->OS9RadioGroup->setItemIndex(1);
    StartupForm->BtnExit->Click();
    // The quit request has to go out before the disconnect, while the server can still be reached.
    EXPECT_EQ(link.calls, (QStringList { "QuitServer", "SetConnect(0)" }));
    EXPECT_FALSE(Form_KyrMain->isVisible());
}

TEST_F(DebugDialogTest, TheTiltedColumnPanelIsMadeWhenThatColumnIsFitted)
{
    start("[Debug Infomation]\r\nSECOND_FIB=1\r\nMachineType=2\r\n");
    // The panel is there as soon as the dialog exists, because SECOND_FIB=1 was already in the
    // file.
    EXPECT_NE(DebugDialog->findChild<QWidget*>("Form_SubFIBCtrl"), nullptr);
    CreateForm(StartupForm);
    DebugDialog->RadioGroup_TypeOfModel->setItemIndex(1);
    // The start-up window follows the model row without waiting for OK: row 1 turns its sub
    // chamber off and row 6 turns it on.
    EXPECT_FALSE(StartupForm->VacuumFormX1->UseSubChamber);
    DebugDialog->RadioGroup_TypeOfModel->setItemIndex(6);
    EXPECT_TRUE(StartupForm->VacuumFormX1->UseSubChamber);
    EXPECT_EQ(GetMachineType(), 6);
}
