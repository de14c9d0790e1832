/*
 * Exercises the main window on a configuration folder and a simulated instrument: its overlay
 * settings, logout on closing, cover, position memory window, hosted scan controls and cursors. A
 * test calls start(), which writes the debug INI and then creates the form; the display tests then
 * put their own INI in place and call the form's load or save methods themselves. The results are
 * read from the form's fields, from the INI file or from globals such as KyrSysInfo and PmForm.
 * Order matters: the debug INI has to be on disk before the form is made.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "foundation/config/tests/ConfigurationFixture.h"
#include "measure/MeasureMainForm.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/instrument/SimInstrument.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "platform/vcl/Cursors.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/annotation/KYRScratchPad.h"
#include "shell/main/KyrMainForm.h"
#include "shell/startup/StartupMainForm.h"
#include "stage/PmemPanel.h"

namespace
{

class MainFormTest : public ConfigurationTest
{
protected:
    void SetUp() override
    {
        ConfigurationTest::SetUp();
        SimInstrument::instance().reset();
    }
    void start(const QByteArray& debug = "HardState=1\r\n")
    {
        testenv::writeFile("Data/KYRDebug.INI", "[Debug Infomation]\r\n" + debug);
        CreateForm(Form_KyrMain);
    }
    static QString dispInfo() { return DispInfoFile(KyrSysInfo->GetHomePath()); }
    QList<TCheckBox*> switches() const
    {
        return { Form_KyrMain->CkBox_MicronBar, Form_KyrMain->CkBox_Coordinate, Form_KyrMain->CkBox_Optics,
            Form_KyrMain->CkBox_DateTime, Form_KyrMain->CkBox_UserName, Form_KyrMain->CkBox_Title,
            Form_KyrMain->CkBox_Memo, Form_KyrMain->CkBox_CrossMark };
    }
};

} // namespace

TEST_F(MainFormTest, AMissingDisplayFileReadsAsTheDefaults)
{
    start();
    // Ticked first, so that the loop below proves loading clears a box and does not just leave it
    // alone.
    Form_KyrMain->CkBox_Memo->setChecked(true);
    Form_KyrMain->LoadDisplaySettings();
    for (TCheckBox* box : switches())
        EXPECT_FALSE(box->Checked()) << qPrintable(box->objectName());
    EXPECT_EQ(Form_KyrMain->ProcLineStyle, 1);
    EXPECT_EQ(Form_KyrMain->DispInfoColor, 0x00FF00u);
    EXPECT_EQ(Form_KyrMain->DispBackColor, 0xFFFFFFu);
    EXPECT_FALSE(Form_KyrMain->DispPaintInfoBack);
    EXPECT_EQ(Form_KyrMain->DispMicronBarColor, 0u);
    EXPECT_EQ(Form_KyrMain->DispMicronBarBackColor, 0xFFFFFFu);
    EXPECT_TRUE(Form_KyrMain->DispPaintMicronBarBack);
    EXPECT_EQ(Form_KyrMain->DispGridSize, 2);
    EXPECT_EQ(Form_KyrMain->DispGridPenWidth, 2);
    EXPECT_FALSE(QFile::exists(dispInfo()));
}

TEST_F(MainFormTest, ABlackInfoColourResetsEveryOverlaySettingAndAnotherColourReadsThemAll)
{
    start();
    const QByteArray rest = "DISP_BACK_COLOR=255\r\nDISP_PAINT_INFO=1\r\nDISP_MICRONBAR_COLOR=65535\r\n"
                            "DISP_MICRONBAR_BACK_COLOR=0\r\nDISP_PAINT_MICRONBAR=0\r\nDISP_GRID_SIZE=7\r\n"
                            "DISP_GRID_WIDTH=5\r\nDISP_OPTICS=1\r\nDISP_CROSSMARK=1\r\nPROC_LINE_STYLE=3\r\n";
    // A colour of 0 makes the loader ignore the overlay colours, paint flags and grid values in
    // rest, while the switches and PROC_LINE_STYLE are still read: the grid size stays 2 although
    // the file says 7.
    testenv::writeFile("Data/KyrDispInfo.ini", "[DESPLAY_SECTION]\r\nDISP_INFO_COLOR=0\r\n" + rest);
    Form_KyrMain->LoadDisplaySettings();
    EXPECT_TRUE(Form_KyrMain->CkBox_Optics->Checked());
    EXPECT_TRUE(Form_KyrMain->CkBox_CrossMark->Checked());
    EXPECT_FALSE(Form_KyrMain->CkBox_Memo->Checked());
    EXPECT_EQ(Form_KyrMain->ProcLineStyle, 3);
    EXPECT_EQ(Form_KyrMain->DispInfoColor, 0x00FF00u);
    EXPECT_EQ(Form_KyrMain->DispBackColor, 0xFFFFFFu);
    EXPECT_TRUE(Form_KyrMain->DispPaintMicronBarBack);
    EXPECT_EQ(Form_KyrMain->DispGridSize, 2);

    // 16711680 is 0xFF0000, not black, so the same remaining lines now count: grid size 7, pen
    // width 5, and both paint flags the opposite of their defaults.
    testenv::writeFile("Data/KyrDispInfo.ini", "[DESPLAY_SECTION]\r\nDISP_INFO_COLOR=16711680\r\n" + rest);
    Form_KyrMain->LoadDisplaySettings();
    EXPECT_EQ(Form_KyrMain->DispInfoColor, 0xFF0000u);
    EXPECT_EQ(Form_KyrMain->DispBackColor, 255u);
    EXPECT_TRUE(Form_KyrMain->DispPaintInfoBack);
    EXPECT_EQ(Form_KyrMain->DispMicronBarColor, 65535u);
    EXPECT_EQ(Form_KyrMain->DispMicronBarBackColor, 0u);
    EXPECT_FALSE(Form_KyrMain->DispPaintMicronBarBack);
    EXPECT_EQ(Form_KyrMain->DispGridSize, 7);
    EXPECT_EQ(Form_KyrMain->DispGridPenWidth, 5);
}

TEST_F(MainFormTest, TheLogoutWritesTheEightSwitchesAndLeavesTheColoursAsTheyWere)
{
    start();
    // The file starts with a comment, a colour, a grid size and DISP_MEMO=1, so the save has
    // something to keep and something to overwrite.
    testenv::writeFile("Data/KyrDispInfo.ini",
        "; overlay\r\n[DESPLAY_SECTION]\r\nDISP_INFO_COLOR=255\r\nDISP_GRID_SIZE=4\r\nDISP_MEMO=1\r\n");
    Form_KyrMain->CkBox_MicronBar->setChecked(true);
    Form_KyrMain->CkBox_UserName->setChecked(true);
    Form_KyrMain->SaveDisplaySwitches();
    const IniFile ini(dispInfo());
    // The file held only DISP_MEMO of the eight keys; the save has to add the other seven, with
    // DISP_COODINATE spelled as it is here.
    const QStringList keys = ini.ReadSection("DESPLAY_SECTION");
    for (const char* key : { "DISP_MICRONBAR", "DISP_COODINATE", "DISP_OPTICS", "DISP_DATETIME", "DISP_USERNAME",
             "DISP_TITLE", "DISP_MEMO", "DISP_CROSSMARK" })
        EXPECT_TRUE(keys.contains(QLatin1String(key))) << key;
    EXPECT_EQ(ini.ReadString("DESPLAY_SECTION", "DISP_MICRONBAR", "?"), "1");
    EXPECT_EQ(ini.ReadString("DESPLAY_SECTION", "DISP_USERNAME", "?"), "1");
    // The form's Memo box was not ticked, so the file's 1 becomes 0: the save writes the form's
    // state and does not merge it with the file's.
    EXPECT_EQ(ini.ReadString("DESPLAY_SECTION", "DISP_MEMO", "?"), "0");
    EXPECT_EQ(ini.ReadString("DESPLAY_SECTION", "DISP_INFO_COLOR", "?"), "255");
    EXPECT_EQ(ini.ReadString("DESPLAY_SECTION", "DISP_GRID_SIZE", "?"), "4");
    EXPECT_TRUE(testenv::readFile(dispInfo()).startsWith("; overlay\r\n"));

    Form_KyrMain->ProcLineStyle = 4;
    Form_KyrMain->SaveProcLineStyle();
    EXPECT_EQ(IniFile(dispInfo()).ReadInteger("DESPLAY_SECTION", "PROC_LINE_STYLE", -1), 4);
}

TEST_F(MainFormTest, OnlyADeveloperGetsTheColourChoiceOfTheOverlayText)
{
    for (int mode : { 0, 1 }) {
        // Modes 0 and 1 must open no dialog. The forms are freed after each pass so the next
        // start() can create them under its own settings.
        start("HardState=1\r\nDebugMode=" + QByteArray::number(mode) + "\r\n");
        Form_KyrMain->GpBox_DispInfoClick(Form_KyrMain->GpBox_DispInfo);
        EXPECT_TRUE(testenv::dialogs().requests.empty()) << mode;
        FreeForms();
    }
    start("HardState=1\r\nDebugMode=2\r\n");
    // Accepts the colour dialog, so the check on the file shows that even a confirmed choice is
    // not written.
    testenv::dialogs().onModal = [](QWidget*) { return mrOk; };
    Form_KyrMain->GpBox_DispInfoClick(Form_KyrMain->GpBox_DispInfo);
    ASSERT_EQ(testenv::dialogs().requests.size(), 1u);
    EXPECT_EQ(testenv::dialogs().requests.front().windowName, "ColorDialog_DispInfo");
    EXPECT_FALSE(QFile::exists(dispInfo())) << "the chosen colour is not written";
}

TEST_F(MainFormTest, ClosingWithAUserLoggedInLogsTheUserOutAndWithoutOneChangesNothing)
{
    start();
    CreateForm(StartupForm);
    // Sets the login in KyrSysInfo only; StartupForm->LoggedIn is still false, and closing then
    // leaves the user logged in.
    KyrSysInfo->Login("Operator", 3, 1);
    Form_KyrMain->Show();
    Form_KyrMain->Close();
    EXPECT_FALSE(Form_KyrMain->isVisible());
    EXPECT_TRUE(KyrSysInfo->LoggedIn) << "nobody had logged in through the start-up screen";

    Form_KyrMain->Show();
    // With the start-up screen's flag set, closing performs the logout and KyrSysInfo goes back to
    // its no-user values: Non Name, -1 and level 0.
    StartupForm->LoggedIn = true;
    StartupForm->LoginTime = Now().toMSecsSinceEpoch();
    Form_KyrMain->Close();
    EXPECT_FALSE(Form_KyrMain->isVisible());
    EXPECT_FALSE(KyrSysInfo->LoggedIn);
    EXPECT_EQ(KyrSysInfo->UserName, "Non Name");
    EXPECT_EQ(KyrSysInfo->UserId, -1);
    EXPECT_EQ(KyrSysInfo->UserLevel, 0);
}

TEST_F(MainFormTest, EnterMovesToTheNextControlAndIsEaten)
{
    start();
    // The handler takes the key by reference; 0 on return means it was used up, while an ordinary
    // letter passes through unchanged.
    char key = '\r';
    Form_KyrMain->FormKeyPress(Form_KyrMain, key);
    EXPECT_EQ(key, 0);
    key = 'a';
    Form_KyrMain->FormKeyPress(Form_KyrMain, key);
    EXPECT_EQ(key, 'a');
}

TEST_F(MainFormTest, TheApplicationWindowOfAnUnknownIndexIsTheStartupScreen)
{
    start();
    CreateForm(StartupForm);
    EXPECT_EQ(Form_KyrMain->GetApplicationForm(0), StartupForm);
    EXPECT_EQ(Form_KyrMain->GetApplicationForm(9), StartupForm);
    EXPECT_EQ(Form_KyrMain->GetApplicationForm(4), nullptr) << "the maintenance window was not made";
}

TEST_F(MainFormTest, TheCoverLiesOverTheWholeWindowUntilALogin)
{
    start();
    ASSERT_NE(Form_KyrMain->CoverPanel, nullptr);
    EXPECT_EQ(Form_KyrMain->CoverPanel->geometry(), Form_KyrMain->rect());
    // childAt gives the topmost child at a point. (128, 512) is the middle of the 256 by 1024
    // window, and the second point lies on a button the cover must hide.
    EXPECT_EQ(Form_KyrMain->childAt(QPoint(128, 512)), Form_KyrMain->CoverPanel);
    EXPECT_EQ(Form_KyrMain->childAt(Form_KyrMain->SPB_StartupSp->geometry().center()), Form_KyrMain->CoverPanel);
    EXPECT_EQ(Form_KyrMain->size(), QSize(256, 1024));
}

TEST_F(MainFormTest, ThePositionMemoryIsAWindowOfItsOwnThatGoesWithTheMainWindow)
{
    start();
    ASSERT_NE(PmForm, nullptr);
    EXPECT_EQ(PmForm->parentWidget(), Form_KyrMain);
    // A parent alone would embed it; being a window as well keeps it separate on screen while the
    // parent still owns it.
    EXPECT_TRUE(PmForm->isWindow());
    EXPECT_FALSE(PmForm->isVisible());
    // Deleting the parent deletes the position memory with it, and the global has to go back to
    // null so that nothing uses the dead pointer.
    delete Form_KyrMain;
    Form_KyrMain = nullptr;
    EXPECT_EQ(PmForm, nullptr);
}

TEST_F(MainFormTest, AHostedScanControlTakesThePlaceholdersChildrenAndFillsItsParentOnce)
{
    start();
    QWidget window;
    window.resize(400, 300);
    window.show();
    auto* placeholder = new QWidget(&window);
    placeholder->setGeometry(window.rect());
    auto* a = new QWidget(placeholder);
    auto* b = new QWidget(placeholder);
    TAxScanForm* control = nullptr;
    Form_KyrMain->HostScanControl(placeholder, control);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->parentWidget(), &window);
    EXPECT_EQ(a->parentWidget(), control);
    EXPECT_EQ(b->parentWidget(), control);
    EXPECT_TRUE(placeholder->children().isEmpty());
    EXPECT_EQ(control->geometry(), window.rect());
    window.resize(640, 480);
    EXPECT_EQ(control->geometry(), QRect(0, 0, 640, 480));
    // A second call with a control already set must keep it and not make another one.
    TAxScanForm* again = control;
    Form_KyrMain->HostScanControl(placeholder, again);
    EXPECT_EQ(again, control);
    // A placeholder on part of its parent keeps the control on its own
    // rectangle, clear of what lies beside it, and takes it along.
    auto* part = new QWidget(&window);
    part->setGeometry(10, 10, 50, 50);
    TAxScanForm* onPart = nullptr;
    Form_KyrMain->HostScanControl(part, onPart);
    ASSERT_NE(onPart, nullptr);
    EXPECT_EQ(onPart->geometry(), QRect(10, 10, 50, 50));
    window.resize(800, 600);
    EXPECT_EQ(onPart->geometry(), QRect(10, 10, 50, 50));
    QWidget other;
    other.resize(200, 200);
    other.show();
    part->setParent(&other);
    part->setGeometry(20, 30, 60, 60);
    part->show();
    EXPECT_EQ(onPart->parentWidget(), &other);
    EXPECT_EQ(onPart->geometry(), QRect(20, 30, 60, 60));
    // Its search-complete event reaches the measure view's matching score.
    TMeasureForm view;
    // The event finds the view through this global, which is pointed at the local form for one
    // call and cleared before that form is destroyed.
    MeasureForm = &view;
    control->OnSearchComplete(87.5, 60.0);
    MeasureForm = nullptr;
    EXPECT_EQ(view.KYRStatusBar_Measure->Panels()[2].Text, "Matching Score= 87.50% (Level=60.00%)");
}

TEST_F(MainFormTest, TheCreationRegistersTheFiveCursorsThatTheScratchPadThenShows)
{
    // Clears what earlier tests registered, so the checks can only pass through this start().
    screencursors::Clear();
    start();
    for (int n = 1; n <= 5; ++n) {
        EXPECT_TRUE(screencursors::Registered(n)) << n;
        EXPECT_FALSE(screencursors::Get(n).pixmap().isNull()) << n;
    }
    TScratchPad pad;
    pad.resize(200, 200);
    pad.AddMode = 1;
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 50), QPointF(50, 50), Qt::NoButton, Qt::NoButton,
        Qt::NoModifier);
    QApplication::sendEvent(&pad, &move);
    // Equal cache keys mean the two cursors share one pixmap, which is a stricter test than an
    // equal look.
    EXPECT_EQ(pad.cursor().pixmap().cacheKey(), screencursors::Get(screencursors::kPen).pixmap().cacheKey());
}
