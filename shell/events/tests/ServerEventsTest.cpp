#include <memory>

#include <QFile>

#include <gtest/gtest.h>

#include "foundation/config/FormErrMsg.h"
#include "foundation/config/tests/ConfigurationFixture.h"
#include "foundation/controls/KYRStatusLabel.h"
#include "foundation/controls/OperationLog.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/instrument/SockServers.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "shell/KyrMainForm.h"
#include "shell/KyrMainFormSub.h"
#include "shell/StartupMainForm.h"
#include "shell/startup/MainBlock.h"

namespace
{

// The whole start-up on virtual hardware: every window the events reach exists.
class ServerEventsTest : public ConfigurationTest
{
protected:
    void SetUp() override
    {
        ConfigurationTest::SetUp();
        sim().reset();
        blocks_ = std::make_unique<SimSharedBlocks>();
        SetMonitorProvider([] { return QList<QRect> { QRect(0, 0, 1280, 1024) }; });
        testenv::writeFile("Data/KYRDebug.INI", "[Debug Infomation]\r\nHardState=1\r\n");
        CreateApplicationWindows({});
        ProcessMessages();
        testenv::dialogs().requests.clear();
    }
    void TearDown() override
    {
        ConfigurationTest::TearDown();
        SetMonitorProvider({});
        blocks_.reset();
        sim().reset();
    }
    static SimInstrument& sim() { return SimInstrument::instance(); }
    // A code announced by the simulated servers on both roads, delivered.
    static void raise(int code)
    {
        sim().raiseEvent(code);
        ProcessMessages();
        ProcessMessages();
    }
    static int count(const QString& text) { return testenv::dialogs().texts().count(text); }
    static QStringList logLines()
    {
        QFile f(OperationLogPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    std::unique_ptr<SimSharedBlocks> blocks_;
};

} // namespace

TEST_F(ServerEventsTest, CodesBeforeTheStartUpHasFinishedAreDroppedOnBothRoads)
{
    Form_KyrMain->StartupFinished = false;
    sim().raiseHardwareError(3);
    ProcessMessages();
    ProcessMessages();
    raise(1134);
    PostOleMessage(1140);
    ProcessMessages();
    EXPECT_FALSE(FormErrMsg->isVisible());
    EXPECT_FALSE(Form_KyrMain->SPB_Eye->Down());
    EXPECT_EQ(count(QStringLiteral("Scan Parameter Error !!!")), 0);

    Form_KyrMain->StartupFinished = true;
    sim().raiseHardwareError(4);
    ProcessMessages();
    ProcessMessages();
    EXPECT_TRUE(FormErrMsg->isVisible());
}

TEST_F(ServerEventsTest, AnEventAnnouncedOnBothRoadsIsHandledOnceAndAPostedMessageAloneIsHandled)
{
    raise(1140);
    EXPECT_EQ(count(QStringLiteral("Scan Parameter Error !!!")), 1);
    PostOleMessage(1140);
    ProcessMessages();
    EXPECT_EQ(count(QStringLiteral("Scan Parameter Error !!!")), 2);
}

TEST_F(ServerEventsTest, ScanStartAndStopReachTheMainWindowButNotTheSidePanel)
{
    TSpeedButton* mainEye = Form_KyrMain->SPB_Eye;
    TSpeedButton* sideEye = Form_KyrMainSub->SPB_Eye;
    raise(1134);
    EXPECT_TRUE(mainEye->Down());
    EXPECT_FALSE(sideEye->Down());

    sideEye->setDown(true);
    raise(1135);
    EXPECT_FALSE(mainEye->Down());
    EXPECT_TRUE(sideEye->Down());
}

TEST_F(ServerEventsTest, TheScanBoardsTriggersReachTheWindowOfTheirDisplayOnly)
{
    auto* sideScan = new TAxScanForm(Form_KyrMainSub);
    sideScan->SetDisplayId(3);
    Form_KyrMainSub->AppScanControl = sideScan;
    Form_KyrMain->ScanBoardStartStop(nullptr, 0, 1, 0, 0x103);
    EXPECT_TRUE(Form_KyrMainSub->SPB_Eye->Down());
    EXPECT_FALSE(Form_KyrMain->SPB_Eye->Down());
    Form_KyrMain->ScanBoardStartStop(nullptr, 0, 2, 0, 3);
    EXPECT_FALSE(Form_KyrMainSub->SPB_Eye->Down());

    // A display of no window sends no code.
    Form_KyrMain->ScanBoardStartStop(nullptr, 0, 1, 0, 7);
    EXPECT_FALSE(Form_KyrMainSub->SPB_Eye->Down());
    EXPECT_FALSE(Form_KyrMain->SPB_Eye->Down());
    Form_KyrMainSub->AppScanControl = nullptr;
}

TEST_F(ServerEventsTest, AStageMoveRefreshesTheStatusPageAndTheStartUpScreensAddress)
{
    Form_KyrMain->PageCtrl_MultiOp->setActivePage(Form_KyrMain->Sheet_Status);
    StartupForm->Show();
    sim().setAxisPosition(0, 12345.0);
    sim().setAxisPosition(4, -90000.0);
    sim().refresh();
    raise(1128);
    EXPECT_EQ(Form_KyrMain->Label_AdrX->Caption(), QStringLiteral("  12.345"));
    EXPECT_EQ(Form_KyrMain->Label_AdrR->Caption(), QStringLiteral(" -90.000"));
    EXPECT_EQ(StartupForm->StageAdrsX->Caption(), QStringLiteral(" 12.345"));

    // Another page shown: the Status page is left alone.
    Form_KyrMain->PageCtrl_MultiOp->setActivePage(Form_KyrMain->Sheet_ImageCtrl);
    sim().setAxisPosition(0, 1000.0);
    sim().refresh();
    raise(1128);
    EXPECT_EQ(Form_KyrMain->Label_AdrX->Caption(), QStringLiteral("  12.345"));
    EXPECT_EQ(StartupForm->StageAdrsX->Caption(), QStringLiteral("  1.000"));
}

TEST_F(ServerEventsTest, AStageLimitOverWritesTheAlarmAndFivePositionLines)
{
    const int before = static_cast<int>(logLines().size());
    raise(1147);
    const QStringList lines = logLines().mid(before);
    ASSERT_EQ(lines.size(), 6) << qPrintable(lines.join('\n'));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Alarm: Stage Limit Over -------- Limit State is O")));
    const char* heads[] = { "Message: Stg Posi: (", "Message: LimitMIN: (", "Message: LimitMAX: (",
        "Message: OLE  MIN: (", "Message: OLE  MAX: (" };
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(lines[i + 1].contains(QLatin1String(heads[i]))) << qPrintable(lines[i + 1]);
}

TEST_F(ServerEventsTest, TheStatusPageTimerRunsOnlyWhileThePageIsShownAndShowsTheLampTexts)
{
    TForm_KyrMain& w = *Form_KyrMain;
    w.PageCtrl_MultiOp->setActivePage(w.Sheet_Status);
    w.PageCtrl_MultiOpChange(w.PageCtrl_MultiOp);
    EXPECT_TRUE(w.TimerMonitor->enabled());
    w.PageCtrl_MultiOp->setActivePage(w.Sheet_DieMap);
    w.PageCtrl_MultiOpChange(w.PageCtrl_MultiOp);
    EXPECT_FALSE(w.TimerMonitor->enabled());

    struct Case {
        int code;
        const char* caption;
        TKYRStatus lamp;
        const char* hint;
    };
    const Case cases[] = {
        { 1006, " BUSY", TKYRStatus::ssGREEN, "" },
        { 1011, " OFF", TKYRStatus::ssGREEN, "Beam Off" },
        { 1010, " GOOD", TKYRStatus::ssGREEN, "Beam On" },
        { 1020, " ERROR", TKYRStatus::ssRED, "Error" },
        { 1012, " BUSY", TKYRStatus::ssYELLOW, "Unknown Status" },
        { 999, " BUSY", TKYRStatus::ssYELLOW, "Unknown Status" },
    };
    for (const Case& c : cases) {
        w.ShowIonStatus(c.code);
        EXPECT_EQ(w.SLabel_IonNow->Caption(), QLatin1String(c.caption)) << c.code;
        EXPECT_EQ(w.SLabel_IonNow->State(), c.lamp) << c.code;
        EXPECT_EQ(w.SLabel_IonNow->toolTip(), QLatin1String(c.hint)) << c.code;
    }
}

TEST_F(ServerEventsTest, AMagnificationChangeBelowTheBeamsLowestStepIsRaisedToIt)
{
    ASSERT_TRUE(ScreenManager && ScreenManager->BeamCtrl && ScreenManager->BeamCtrl->FibScanCtrl);
    ASSERT_EQ(ScreenManager->GetBeamKind(1) == 1 || ScreenManager->GetBeamKind(1) == 3, false);
    ScreenManager->BeamCtrl->FibScanCtrl->SetMagIndexMin(6);
    ScreenManager->SetFibMagIndex(2);
    Form_KyrMain->HandleServerEvent(1138);
    EXPECT_EQ(ScreenManager->GetFibMagIndex(), 6);
    // The open list keeps its selection.
    Form_KyrMain->MagListDropped = true;
    const int shown = Form_KyrMain->CbBox_Mag->ItemIndex();
    ScreenManager->SetFibMagIndex(9);
    Form_KyrMain->HandleServerEvent(1138);
    EXPECT_EQ(Form_KyrMain->CbBox_Mag->ItemIndex(), shown);
}
