/*
 * Checks the tilted ion column's control panel: which column its buttons select, when it follows
 * the selection by itself, and what it stores and shows. The fixture puts a window and a scan stub
 * into the record of screen 1, and a test decides through the stub whether the ion image counts as
 * scanning. The panel is made on the first call of panel(), so whatever it should load has to be
 * written before that. Time passes only as a test advances the test clock or calls the monitor
 * handler itself.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "columns/ColumnFile.h"
#include "columns/fib/SubFIBCtrlForm.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/tests/ScreenManagerFixture.h"

namespace subfibctrlformtest
{
// The ion image's scan board, scanning or not as the test says.
class IonScanStub : public TAxScanForm
{
public:
    int16_t IsScanning() override { return scanning ? 1 : 0; }
    bool scanning = false;
};
} // namespace subfibctrlformtest

// The panel on a machine with the tilted column, the ion image on screen 1.
class SubFibPanel : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        ScreenManagerTest::SetUp();
        com().TiltFibColumn = true;
        // The scan boards are real, so the screen's board says whether it scans.
        debugsettings::Values v = debugsettings::Live();
        // With this left on, the stub's answer would not decide whether the screen scans.
        v.genesis = 0;
        debugsettings::SetLive(v);
        // Screen 1 is the second monitor.
        ionWindow.setGeometry(1300, 0, 1000, 1000);
        Form_KyrMain->AppForm = &ionWindow;
        sm().RecordOf(1)->ImageForm = &ionWindow;
        sm().RecordOf(1)->ScanCtrl = &ionScan;
    }
    void TearDown() override
    {
        // The panel goes first, while the screen record it may use is still filled. The pointers
        // are then cleared because they lead to members of this fixture, which end with it.
        panel_.reset();
        sm().RecordOf(1)->ScanCtrl = nullptr;
        sm().RecordOf(1)->ImageForm = nullptr;
        Form_KyrMain->AppForm = nullptr;
        ScreenManagerTest::TearDown();
    }
    // Makes the panel on first use and runs DoCreate once; after panel_.reset() the next call
    // makes a new one that loads its settings again.
    TForm_SubFIBCtrl& panel()
    {
        if (!panel_) {
            panel_ = std::make_unique<TForm_SubFIBCtrl>();
            panel_->DoCreate();
        }
        return *panel_;
    }
    static QString initFile() { return QDir(ColumnsHomePath()).filePath(QStringLiteral("KYRInitData.INI")); }
    // The default of -1 stands for a missing key, which keeps it apart from a stored 0.
    static int storedWait(int missing = -1)
    {
        return IniFile(initFile()).ReadInteger(QStringLiteral("FIB-FIB"), QStringLiteral("SCAN_WAIT_TIME"), missing);
    }
    void setFixed(bool on)
    {
        panel().CheckBox_ContFixed->setChecked(on);
    }

    QWidget ionWindow;
    subfibctrlformtest::IonScanStub ionScan;
    std::unique_ptr<TForm_SubFIBCtrl> panel_;
};

TEST_F(SubFibPanel, StartsAutomaticWithTheUprightColumnShownAndTheSavedWaitTime)
{
    // Written before the first panel() call, since the panel takes the wait time when it is made.
    IniFile(initFile()).WriteInteger(QStringLiteral("FIB-FIB"), QStringLiteral("SCAN_WAIT_TIME"), 450);
    TForm_SubFIBCtrl& p = panel();
    EXPECT_EQ(p.windowTitle(), QStringLiteral("Tilt FIB Control"));
    EXPECT_FALSE(p.CheckBox_ContFixed->Checked());
    EXPECT_TRUE(p.KyrBtn_1stFIB->Down());
    EXPECT_FALSE(p.KyrBtn_1stFIB->isEnabled());
    EXPECT_FALSE(p.KyrBtn_2ndFIB->isEnabled());
    EXPECT_TRUE(p.KyrBtn_Tilt0->Down());
    EXPECT_EQ(p.SpinEditl_CotrastSetWaitTime->Value(), 450);
    EXPECT_EQ(p.SpinEditl_CotrastSetWaitTime->MaxValue(), 2000);
    // The panel has been created but not shown, and the monitor timer runs only while it is
    // visible.
    EXPECT_FALSE(p.TimerMonitBeamCtrlMode->enabled());
}

TEST_F(SubFibPanel, LeavingFixedModeSelectsTheUprightColumnOnlyWhileTheIonImageIsNotScanning)
{
    struct Case {
        bool scanning;
        uint8_t after;
    };
    const Case cases[] = { { true, 1 }, { false, 0 } };
    for (const Case& c : cases) {
        setFixed(true);
        EXPECT_TRUE(panel().KyrBtn_2ndFIB->isEnabled());
        // The tilted column is selected in both rounds, so a 0 afterwards can come only from
        // leaving fixed mode.
        com().SetFibSelect(1);
        ionScan.scanning = c.scanning;
        setFixed(false);
        EXPECT_EQ(com().GetFibSelect(), c.after) << (c.scanning ? "scanning" : "not scanning");
        EXPECT_FALSE(panel().KyrBtn_2ndFIB->isEnabled());
        // The buttons follow the selection at once.
        EXPECT_EQ(panel().KyrBtn_2ndFIB->Down(), c.after == 1);
    }
}

TEST_F(SubFibPanel, TheColumnButtonsSendTheirChoiceInFixedMode)
{
    setFixed(true);
    // The button is set down before Click because the choice sent is the one the buttons show.
    panel().KyrBtn_2ndFIB->setDown(true);
    panel().KyrBtn_2ndFIB->Click();
    EXPECT_EQ(com().GetFibSelect(), 1);
    panel().KyrBtn_1stFIB->setDown(true);
    panel().KyrBtn_1stFIB->Click();
    EXPECT_EQ(com().GetFibSelect(), 0);
    // "55" sends again what the column buttons show.
    com().SetFibSelect(1);
    panel().KyrBtn_Tilt55->setDown(true);
    panel().KyrBtn_Tilt55->Click();
    // The first column's button was the last one set down, so 0 goes out although the selection
    // had been changed to 1 directly.
    EXPECT_EQ(com().GetFibSelect(), 0);
}

TEST_F(SubFibPanel, InAutomaticModeTheButtonsMirrorTheScanStartsSelection)
{
    TForm_SubFIBCtrl& p = panel();
    p.show();
    EXPECT_TRUE(p.TimerMonitBeamCtrlMode->enabled());
    com().SetFibSelect(1);
    // One full period of the monitor, enough for a single pass.
    testenv::clock().advance(TForm_SubFIBCtrl::kMonitorMs);
    EXPECT_TRUE(p.KyrBtn_2ndFIB->Down());
    EXPECT_FALSE(p.KyrBtn_2ndFIB->isEnabled());
    com().SetFibSelect(0);
    testenv::clock().advance(TForm_SubFIBCtrl::kMonitorMs);
    EXPECT_TRUE(p.KyrBtn_1stFIB->Down());
    p.hide();
    EXPECT_FALSE(p.TimerMonitBeamCtrlMode->enabled());
}

TEST_F(SubFibPanel, TheWaitTimeIsWrittenOnHidingOnlyWhenItDiffersFromTheLoadedOne)
{
    struct Case {
        int changedTo;
        int stored;
    };
    // Loaded 300: back to 300 writes nothing; 0 is written.
    const Case cases[] = { { 300, -1 }, { 0, 0 } };
    for (const Case& c : cases) {
        QFile::remove(initFile());
        // Each round needs a panel that loads the 300 afresh; one kept from the round before would
        // compare with its own loaded value.
        panel_.reset();
        testenv::writeFile(QStringLiteral("Data/KYRInitData.INI"), "[OTHER]\r\nX=1\r\n");
        IniFile(initFile()).WriteInteger(QStringLiteral("FIB-FIB"), QStringLiteral("SCAN_WAIT_TIME"), 300);
        TForm_SubFIBCtrl& p = panel();
        // The key is removed after loading, so a later value in the file can only come from hiding
        // the panel, and -1 means nothing was written.
        IniFile(initFile()).DeleteKey(QStringLiteral("FIB-FIB"), QStringLiteral("SCAN_WAIT_TIME"));
        p.show();
        // The detour over 1000 shows that the final value is compared with the loaded one: a
        // change that was taken back does not count.
        p.SpinEditl_CotrastSetWaitTime->setValue(1000);
        p.SpinEditl_CotrastSetWaitTime->setValue(c.changedTo);
        p.hide();
        EXPECT_EQ(storedWait(), c.stored) << c.changedTo;
    }
}

TEST_F(SubFibPanel, TheBeamShiftShowsThreeDecimalsInSixPlacesAndResetGoesToZero)
{
    TForm_SubFIBCtrl& p = panel();
    com().SetBeamShift(1.23456, -0.5);
    p.TimerMonitBeamCtrlModeTimer();
    // 1.23456 rounds to 1.235 and gets a leading blank to fill six places; -0.500 fills them with
    // its sign.
    EXPECT_EQ(p.Label_ShiftXValue->Caption(), QStringLiteral(" 1.235um"));
    EXPECT_EQ(p.Label_ShiftYValue->Caption(), QStringLiteral("-0.500um"));
    p.KyrBtn_BeamShiftReset->Click();
    // A second pass is needed to bring the shift after the reset into the labels.
    p.TimerMonitBeamCtrlModeTimer();
    EXPECT_EQ(p.Label_ShiftXValue->Caption(), QStringLiteral(" 0.000um"));
}
