/*
 * Tests the pre-scan window on a simulated instrument and a test clock that the tests step
 * themselves. The fixture builds a fresh window for each test and serves it one gas, W on port 1,
 * through ProcessViewAccess. The sequence tests fill the controls with settings(), start the
 * pre-scan and advance the clock, then read the injector and valve words, the recorded scan calls
 * and the recorded dialogs. Other tests cover the settings file, the number edits, the choice of
 * the current gas and the layout.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>

#include "foundation/controls/KyrBtn.h"
#include "foundation/numeric/Sequencer.h"
#include "foundation/windows/ProcessView.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "shell/strips/scan/tests/ScreenToolsFixture.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/toolwin/FormPreScanProperty.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"

namespace
{
constexpr int kGasGunWord = 4; // 6.4: 0 up, 1 down, 2 travelling
constexpr int kGasValveWord = 31; // 7.31: 0 closed, 1 travelling, 2 open
} // namespace

class PreScanTest : public ScreenToolsTest
{
protected:
    void SetUp() override
    {
        ScreenToolsTest::SetUp();
        sm().ActiveScreen = 1;
        gas.GasName = QStringLiteral("W");
        gas.SetGunPort(1);
        ProcessViewAccess access;
        // Hands out the address of a fixture member, so TearDown has to replace this access before
        // the fixture is destroyed.
        access.CurrentGas = [this] { return &gas; };
        SetProcessViewAccess(access);
        makeWindow();
        // Drops dialogs recorded while the window was built, so that a test can expect an exact
        // number of messages.
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        // The window is deleted first, while the gas access and the base fixture are still in
        // place.
        delete FormPreScanProperty;
        FormPreScanProperty = nullptr;
        SetProcessViewAccess({});
        ScreenToolsTest::TearDown();
    }
    // Replaces the window, which lets a test write a new settings file and have it read again. On
    // the first call the pointer may be null, and deleting null does nothing.
    void makeWindow()
    {
        delete FormPreScanProperty;
        FormPreScanProperty = new TFormPreScanProperty();
        FormPreScanProperty->DoCreate();
    }
    TFormPreScanProperty& w() { return *FormPreScanProperty; }
    // Sets the controls directly, without the number check of EditNumberConfirm. Any injector word
    // but DOWN selects up, and any valve word but OPEN selects close. The scan speed is left as
    // the window has it.
    void settings(const char* injector, const char* valve, const char* wait, const char* frames)
    {
        w().RdGroup_GasInjector->setItemIndex(QLatin1String(injector) == QLatin1String("DOWN") ? 1 : 0);
        w().RadioButton_Open->setChecked(QLatin1String(valve) == QLatin1String("OPEN"));
        w().RadioButton_Close->setChecked(QLatin1String(valve) != QLatin1String("OPEN"));
        w().Edit_WaitTime->setText(QLatin1String(wait));
        w().Edit_FrameCount->setText(QLatin1String(frames));
    }
    // Runs the clock until the pre-scan ends (at most the given time).
    int64_t runPreScan(int64_t limitMs = 600000)
    {
        const int64_t start = GetTickCount();
        w().StartPreScan();
        // The 100 ms steps make the returned time coarse by up to one step. The limit keeps an
        // endless sequence from hanging the test, so a caller must look at IsPreScanRunning to
        // know whether the run really ended.
        while (w().IsPreScanRunning() && GetTickCount() - start < limitMs)
            testenv::clock().advance(100);
        return GetTickCount() - start;
    }
    // Gives up after 2000 steps, 200 s of test time, without reporting it, so a test should check
    // that the step was reached. The index counts from zero: index 4 is the step that messages
    // call step 5.
    void runUntilStep(uint32_t index)
    {
        for (int i = 0; i < 2000 && w().Sequencer->Index() != index; ++i)
            testenv::clock().advance(100);
    }

    TGasGunData gas;
};

// One settings file and what the controls must show after reading it. The file text leaves out the
// section line, which the test puts in front.
struct IniCase {
    const char* name;
    const char* file; // nullptr: no file
    int injector;
    bool open;
    const char* wait;
    const char* speed;
    const char* frames;
};

TEST_F(PreScanTest, TheSettingsFileReadsItsExactWordsAndDefaults)
{
    // A missing key and an unknown word fall back differently: without a GasInjector or GasValve
    // line the window shows Up and Open, while the unknown words "Up" and "open" give Down and
    // Close, because only the exact upper-case words match.
    const IniCase cases[] = {
        { "no file", nullptr, 0, true, "2", "2", "10" },
        { "upper case words", "GasInjector=UP\r\nGasValve=OPEN\r\nWaitTime=5\r\nScanSpeed=4\r\nFrameCount=3\r\n", 0,
            true, "5", "4", "3" },
        { "\"Up\" reads as Down, \"open\" as Close", "GasInjector=Up\r\nGasValve=open\r\n", 1, false, "2", "2", "10" },
        { "DOWN and CLOSE", "GasInjector=DOWN\r\nGasValve=CLOSE\r\n", 1, false, "2", "2", "10" },
        { "a speed not in the list leaves the second", "ScanSpeed=9\r\n", 0, true, "2", "2", "10" },
        { "texts that are no whole numbers give the defaults", "WaitTime=1.5\r\nFrameCount=ten\r\n", 0, true, "2",
            "2", "10" },
    };
    for (const IniCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a case that has no file would read one left behind earlier.
        QFile::remove(TFormPreScanProperty::SettingsFileName());
        if (c.file)
            testenv::writeFile(QStringLiteral("Data/PreScanProperty.ini"),
                QByteArray("[PRE_SCAN]\r\n") + QByteArray(c.file));
        // The settings are read while the window is built, so the file has to be in place first.
        makeWindow();
        EXPECT_EQ(w().RdGroup_GasInjector->ItemIndex(), c.injector);
        EXPECT_EQ(w().RadioButton_Open->isChecked(), c.open);
        EXPECT_EQ(w().RadioButton_Close->isChecked(), !c.open);
        EXPECT_EQ(w().Edit_WaitTime->Text(), QLatin1String(c.wait));
        EXPECT_EQ(w().CbBox_ScanSpeed->currentText(), QLatin1String(c.speed));
        EXPECT_EQ(w().Edit_FrameCount->Text(), QLatin1String(c.frames));
    }
}

TEST_F(PreScanTest, OkWritesTheSettingsAndCancelReadsThemBack)
{
    settings("DOWN", "CLOSE", "7", "4");
    // Index 4 is the fifth entry of the list, which the file below shows as speed 5.
    w().CbBox_ScanSpeed->setItemIndex(4);
    w().Btn_OKClick(w().Btn_OK);
    const IniFile ini(TFormPreScanProperty::SettingsFileName());
    EXPECT_EQ(ini.ReadString("PRE_SCAN", "GasInjector", ""), "DOWN");
    EXPECT_EQ(ini.ReadString("PRE_SCAN", "GasValve", ""), "CLOSE");
    EXPECT_EQ(ini.ReadString("PRE_SCAN", "WaitTime", ""), "7");
    EXPECT_EQ(ini.ReadString("PRE_SCAN", "ScanSpeed", ""), "5");
    EXPECT_EQ(ini.ReadString("PRE_SCAN", "FrameCount", ""), "4");

    // Every value differs from the saved one, so what Cancel shows afterwards can only come from
    // the file.
    settings("UP", "OPEN", "1", "1");
    w().Btn_CancelClick(w().Btn_Cancel);
    EXPECT_EQ(w().RdGroup_GasInjector->ItemIndex(), 1);
    EXPECT_TRUE(w().RadioButton_Close->isChecked());
    EXPECT_EQ(w().Edit_WaitTime->Text(), "7");
}

TEST_F(PreScanTest, ANumberEditTakesWholeNumbersAndRefusesOthersKeepingTheLastValidText)
{
    // An accepted number is written back in plain form, so the leading zeros go and 7 becomes the
    // text to fall back to.
    w().Edit_FrameCount->setText(QStringLiteral("007"));
    w().EditNumberConfirm(w().Edit_FrameCount);
    EXPECT_EQ(w().Edit_FrameCount->Text(), "7");
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());

    for (const char* bad : { "2.5", "abc", "" }) {
        SCOPED_TRACE(bad);
        // Cleared in every round, so that each refused text has to produce exactly one message of
        // its own.
        testenv::dialogs().clear();
        w().Edit_FrameCount->setText(QLatin1String(bad));
        w().EditNumberConfirm(w().Edit_FrameCount);
        EXPECT_EQ(w().Edit_FrameCount->Text(), "7");
        ASSERT_EQ(testenv::dialogs().texts().size(), 1);
        EXPECT_TRUE(testenv::dialogs().texts().first().contains(QLatin1String("Frame Count")));
    }
    // No wait time has been confirmed in this test, so the edit falls back to 2, the default for a
    // missing WaitTime.
    w().Edit_WaitTime->setText(QStringLiteral("x"));
    w().EditNumberConfirm(w().Edit_WaitTime);
    EXPECT_EQ(w().Edit_WaitTime->Text(), "2");
}

TEST_F(PreScanTest, AWholePreScanLowersTheInjectorOpensTheValveAndScansTheFrames)
{
    settings("DOWN", "OPEN", "3", "2");
    const int startsBefore = scan1.StartCalls;
    const int64_t took = runPreScan();
    EXPECT_FALSE(w().IsPreScanRunning());
    EXPECT_EQ(sim().vacuumStatus(kGasGunWord), 1);
    // Accepts 1, travelling, as well as 2, open; only a closed valve fails.
    EXPECT_NE(sim().valveState(kGasValveWord), 0);
    EXPECT_EQ(scan1.StartCalls, startsBefore + 1);
    // The frame count sits at position 12 in the arguments of StartFastScan and at position 6 in
    // the other start call, so the recorded name decides where to look.
    const bool fast = QLatin1String(scan1.LastStart.name) == QLatin1String("StartFastScan");
    EXPECT_EQ(scan1.LastStart.args.at(fast ? 12 : 6), 2) << scan1.LastStart.name;
    // The 3 s wait alone sets this lower bound; the travel of injector and valve can only add to
    // it.
    EXPECT_GE(took, 3000);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty()) << testenv::dialogs().texts().join('|').toStdString();
}

TEST_F(PreScanTest, WaitTimeZeroPassesAtOnceAndFrameCountZeroScansNothing)
{
    settings("UP", "CLOSE", "0", "0");
    const int startsBefore = scan1.StartCalls;
    const int64_t took = runPreScan();
    EXPECT_FALSE(w().IsPreScanRunning());
    EXPECT_EQ(scan1.StartCalls, startsBefore);
    // Ten steps of one 100 ms tick and one 100 ms pause each, nothing waits.
    EXPECT_LE(took, 2100);
}

TEST_F(PreScanTest, ReleasingPreScanWhileTheInjectorMovesLeavesItMovingAndTheValveAlone)
{
    settings("DOWN", "OPEN", "0", "1");
    w().StartPreScan();
    runUntilStep(4);
    // Gives the injector time to start; the assertion below then proves that the release really
    // falls into its movement.
    testenv::clock().advance(300);
    ASSERT_EQ(sim().vacuumStatus(kGasGunWord), 2);
    w().StopPreScan();
    EXPECT_FALSE(w().TimerSeqProc->enabled());
    // With the sequence timer off, the index stays at 4 however far the clock runs, so the valve
    // step is not reached.
    testenv::clock().advance(5000);
    EXPECT_EQ(sim().valveState(kGasValveWord), 0);
    EXPECT_EQ(w().Sequencer->Index(), 4u);
}

TEST_F(PreScanTest, AnInjectorThatNeverArrivesStopsThePreScanWithAMessageNamingTheStep)
{
    settings("DOWN", "OPEN", "0", "1");
    w().StartPreScan();
    runUntilStep(4);
    testenv::clock().advance(300);
    sim().setVacuumStatus(kGasGunWord, 2); // stuck halfway
    // The word stays between up and down, so the step cannot complete. The 200 s of test time
    // given here must be longer than the step is willing to wait.
    for (int i = 0; i < 2000 && w().IsPreScanRunning(); ++i)
        testenv::clock().advance(100);
    EXPECT_FALSE(w().IsPreScanRunning());
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_TRUE(testenv::dialogs().texts().first().contains(QLatin1String("step 5")));
    EXPECT_EQ(sim().valveState(kGasValveWord), 0);
}

TEST_F(PreScanTest, ClosingTheWindowClosesAnOpenValve)
{
    // Injector first, then valve, each with time to finish its travel. The assertion matters
    // because a valve that never opened would let the final check pass for nothing.
    gas.SetGunDown(true);
    testenv::clock().advance(3000);
    gas.SetValveOpen(true);
    testenv::clock().advance(2000);
    ASSERT_TRUE(gas.IsValveOpen());
    w().Show();
    w().Close();
    testenv::clock().advance(2000);
    EXPECT_EQ(sim().valveState(kGasValveWord), 0);
}

TEST_F(PreScanTest, TheScanButtonRefusesWhenNoScreenHasAFrameForTheBeam)
{
    sm().SetEyeEnabled(0, false);
    sm().SetEyeEnabled(1, false);
    // Put down beforehand, as a real click would leave it, so the check below shows that the
    // handler releases it.
    w().KyrBtn_ScanSEM->setDown(true);
    w().KyrBtn_ScanClick(w().KyrBtn_ScanSEM);
    EXPECT_FALSE(w().KyrBtn_ScanSEM->Down());
    EXPECT_TRUE(testenv::dialogs().texts().contains(QStringLiteral("SEM Image Frame is Not Available.")));
}

TEST_F(PreScanTest, TheProcessViewsGasIsTheOneWhoseNozzleIsDownElseTheFirstOfTheLists)
{
    // Removes the fixture's gas, so ProcessViewCurrentGas has to answer through the FactoryForm
    // created below.
    SetProcessViewAccess({});
    TGasGunCtrl etch;
    TGasGunCtrl depo;
    MainteForm = new TMainteForm();
    MainteForm->EtchGasGun = &etch;
    MainteForm->DepoGasGun = &depo;
    TGasGunData* pt = etch.AddGas();
    pt->GasName = QStringLiteral("Pt");
    // This local hides the fixture's w(), so from here on the window is reached only through
    // helpers such as settings().
    TGasGunData* w = depo.AddGas();
    w->GasName = QStringLiteral("W");
    // Built after both lists are filled, since its box must offer the etch gases ahead of the depo
    // gases.
    FactoryForm = new TFactoryForm();

    // Before the view was ever shown the pre-scan still finds a gas.
    EXPECT_EQ(ProcessViewCurrentGas(), pt);
    EXPECT_EQ(FactoryForm->CbBox_GasSelect->Items(), (QStringList { "Pt", "W" }));
    EXPECT_EQ(FactoryForm->CbBox_GasSelect->ItemIndex(), 0);

    w->GunDown = true; // a manual injector reports what it was told
    // A lowered nozzle outranks the order of the lists: W comes second and still becomes the
    // current gas.
    FactoryForm->RefreshGasSelection();
    EXPECT_EQ(ProcessViewCurrentGas(), w);
    EXPECT_EQ(FactoryForm->CbBox_GasSelect->Text(), "W");

    w->GunDown = false;
    FactoryForm->CbBox_GasSelect->setItemIndex(0);
    FactoryForm->CbBox_GasSelectChange(FactoryForm->CbBox_GasSelect);
    EXPECT_EQ(ProcessViewCurrentGas(), pt);

    // The pre-scan's valve step acts on it, and the view's gas box shows it.
    FactoryForm->CbBox_GasSelect->setItemIndex(1);
    // The box was moved to W without calling its change handler, so Pt is still the current gas
    // and the run has to bring the box back to it. Zero frames keep a scan out of the test.
    settings("UP", "OPEN", "0", "0");
    runPreScan();
    EXPECT_TRUE(pt->IsValveOpen());
    EXPECT_EQ(FactoryForm->CbBox_GasSelect->Text(), "Pt");

    delete FactoryForm;
    FactoryForm = nullptr;
    EXPECT_EQ(ProcessViewCurrentGas(), nullptr);
    // Both gas lists are locals of this test, so the form lets go of them before it is deleted.
    MainteForm->EtchGasGun = nullptr;
    MainteForm->DepoGasGun = nullptr;
    delete MainteForm;
    MainteForm = nullptr;
}

TEST_F(PreScanTest, EveryTextOfTheWindowIsWholeInsideItsControl)
{
    // Counts the measured texts, so that a window showing nothing cannot pass.
    int checked = 0;
    // Measures the text in the control's own font against the room it has. Blank texts are neither
    // checked nor counted.
    const auto fits = [&checked](const QWidget* w, const QString& text, int room) {
        if (text.trimmed().isEmpty())
            return;
        ++checked;
        EXPECT_LE(QFontMetrics(w->font()).horizontalAdvance(text), room)
            << w->objectName().toStdString() << " \"" << text.toStdString() << "\" in " << w->width();
    };
    const auto checkShown = [&] {
        for (const QLabel* l : w().findChildren<QLabel*>())
            if (l->isVisible())
                fits(l, l->text(), l->width());
        for (const QAbstractButton* b : w().findChildren<QAbstractButton*>()) {
            if (!b->isVisible())
                continue;
            if (qobject_cast<const TSpeedButton*>(b)) {
                fits(b, b->text(), b->width() - 4);
                continue;
            }
            const bool radio = qobject_cast<const QRadioButton*>(b);
            if (!radio && !qobject_cast<const QCheckBox*>(b))
                continue;
            // The text starts after the indicator and its spacing, and needs
            // its line's height inside the group.
            const QStyle* s = b->style();
            const int indicator
                = s->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, nullptr, b)
                + s->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
            fits(b, b->text(), b->width() - indicator);
            const QRect inGroup = b->geometry();
            // Leaves 2 pixels at the bottom of the group: in a group 40 high, an item whose top is
            // at 20 may have a line up to 18 high.
            EXPECT_LE(inGroup.top() + QFontMetrics(b->font()).height(), b->parentWidget()->height() - 2)
                << b->objectName().toStdString() << " \"" << b->text().toStdString() << "\"";
        }
        // A group's caption is drawn from 8 pixels in, inside the frame.
        for (const QGroupBox* g : w().findChildren<QGroupBox*>())
            if (g->isVisible())
                fits(g, g->title(), g->width() - 8 - 2);
    };
    // Radio items are laid out when their group is first shown.
    w().Show();
    // Only visible controls are measured, so each sheet is made the active one in turn, and the
    // events are processed before measuring.
    for (TTabSheet* page : { w().TabSheet_SIM, w().TabSheet_SEM }) {
        w().PageControl_Photo->setActivePage(page);
        QApplication::processEvents();
        checkShown();
    }
    EXPECT_GE(checked, 40);
    w().Hide();
}

TEST_F(PreScanTest, TheStripsMenuItemShowsTheWindowCentredOnItsScreen)
{
    // Moves the window to a corner first, so that the centring must come from the menu item.
    w().move(0, 0);
    ASSERT_TRUE(Form_KyrMainSub->MenuPhotoScanProperties);
    Form_KyrMainSub->MenuPhotoScanProperties->trigger();
    ASSERT_TRUE(w().isVisible());
    const QScreen* screen = QGuiApplication::screenAt(w().frameGeometry().center());
    ASSERT_TRUE(screen);
    const QPoint off = w().frameGeometry().center() - screen->geometry().center();
    // The Manhattan length adds both distances: 5 and 3 pixels off still pass, 5 and 4 do not.
    EXPECT_LE(off.manhattanLength(), 8) << "centred, not where it was last";
    w().hide();
}
