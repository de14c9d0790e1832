/*
 * Checks the communication log window against a simulated column, and how the CAN back end and
 * interface are chosen. The fixture opens the link, which also provides the form, and the tests
 * then drive the form's menu items and buttons and read the memo back. The trace switches are
 * globals shared between the window and the link, so the fixture resets them after each test. The
 * last two tests need no link and check the configuration functions directly.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QFontDialog>

#include "columns/can/ACanLink.h"
#include "columns/can/ComLogForm.h"
#include "columns/can/tests/ZSEMCanFixture.h"
#include "foundation/config/DebugSettings.h"
#include "platform/base/Dialogs.h"
#include "platform/can/SimCanDriver.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"

namespace
{
class ComLog : public KyrComTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because the link is opened on its com(). If opening fails,
        // the assertion ends SetUp before log_ is set and the test body does not run.
        KyrComTest::SetUp();
        ASSERT_TRUE(OpenACanLink(&com(), std::make_unique<SimCanDriver>()));
        log_ = Form_ComLog;
    }
    void TearDown() override
    {
        CloseACanLink();
        // These globals outlive the link, so a filter left on would carry over into the next test.
        CanTraceSend = CanTraceReceive = CanTraceStatus = CanTraceDisplay = false;
        KyrComTest::TearDown();
    }
    QStringList lines() const
    {
        const QString text = log_->Memo_ComLog->toPlainText();
        // Splitting an empty text would give one empty string, which would count as a line; an
        // empty memo has to give an empty list.
        return text.isEmpty() ? QStringList() : text.split('\n');
    }
    TForm_ComLog* log_ = nullptr;
};
} // namespace

TEST_F(ComLog, OpensWithDisplayOnAndEveryFilterOff)
{
    EXPECT_EQ(log_->windowTitle(), QStringLiteral("Communication Log"));
    EXPECT_TRUE(log_->SpeedButton_Disp->Down());
    EXPECT_TRUE(CanTraceDisplay);
    for (QAction* item : { log_->Menu_Send, log_->Menu_Recieve, log_->Menu_Status })
        EXPECT_FALSE(item->isChecked());
    EXPECT_TRUE(log_->Memo_ComLog->isReadOnly());
    EXPECT_EQ(log_->Label_Connection->Caption(), QStringLiteral("Connected: simulated A-type column"));
}

TEST_F(ComLog, TheFilterItemsChooseWhatIsTracedAndDispAndClearActOnTheMemo)
{
    log_->Menu_Send->trigger();
    EXPECT_TRUE(CanTraceSend);
    CANCom->SetCLMode(2);
    // The second trigger switches the filter off again, so the SetCLMode(1) that follows must
    // leave no line.
    log_->Menu_Send->trigger();
    CANCom->SetCLMode(1);
    log_->Menu_Status->trigger();
    (void)CANCom->GetMag();
    // One line for each filter: the send of mode 2, with the mode in the first data byte, and the
    // status query made by GetMag.
    EXPECT_EQ(lines(), QStringList({ "ID:0x0000050C DLC:2 Data:  02 00", "ID:0x00000191 Flag:01" }));

    log_->SpeedButton_Disp->setDown(false);
    log_->SpeedButton_Disp->Click();
    EXPECT_FALSE(CanTraceDisplay);
    (void)CANCom->GetMag();
    // The status filter is still on, so the count staying at 2 shows that the display switch alone
    // holds the trace back.
    EXPECT_EQ(lines().size(), 2);

    log_->SpeedButton_Clear->Click();
    EXPECT_TRUE(lines().isEmpty());
    log_->Menu_Recieve->trigger();
    EXPECT_TRUE(CanTraceReceive);
}

TEST_F(ComLog, TheFontDialogChangesTheMemoFontOnlyWhenConfirmed)
{
    const QFont before = log_->Memo_ComLog->font();
    QFont chosen = before;
    chosen.setFamily(QStringLiteral("Serif"));
    chosen.setPointSize(21);
    // Cancel has to run first: it expects the memo to keep its old font, which the confirmed round
    // then replaces.
    for (int answer : { int(mrCancel), int(mrOk) }) {
        QFont offered;
        testenv::dialogs().onModal = [&](QWidget* w) {
            auto* dialog = static_cast<QFontDialog*>(w);
            dialog->setCurrentFont(chosen);
            // The font is read back from the dialog, since the dialog may settle on a slightly
            // different font than the one asked for; the memo is compared with this one.
            offered = dialog->currentFont();
            return answer;
        };
        log_->Menu_Font->trigger();
        EXPECT_NE(offered, before);
        EXPECT_EQ(log_->Memo_ComLog->font(), answer == mrOk ? offered : before);
    }
    // The handler captures locals of this test by reference, so it must not stay installed after
    // the test returns.
    testenv::dialogs().onModal = nullptr;
}

TEST_F(ComLog, AMissingDriverIsReportedOnceAndShownAsNotConnected)
{
    // SetUp has already opened a working link, which must go before the case without a driver can
    // be tried. Clearing the recorded dialogs then makes the exact list below prove a single
    // report.
    CloseACanLink();
    testenv::dialogs().clear();
    EXPECT_FALSE(OpenACanLink(&com(), nullptr));
    // The form is fetched again because the pointer taken in SetUp belongs to the link that was
    // closed.
    log_ = Form_ComLog;
    EXPECT_EQ(testenv::dialogs().texts(), QStringList({ "Unable to load CAN32.DLL" }));
    EXPECT_EQ(log_->Label_Connection->Caption(), QStringLiteral("Not connected: no CAN driver"));
    // CANCom must exist even though opening returned false: a missing driver leaves a usable but
    // unconnected link.
    EXPECT_FALSE(CANCom->IsConnected());
}

TEST(ACanLink, TheConfigurationChoosesTheBackEnd)
{
    // With the first argument false the hardware state makes no difference; only when it is true
    // does that state choose between simulation and SocketCAN.
    EXPECT_EQ(CanBackendFor(false, kHardVirtual), TCanBackend::None);
    EXPECT_EQ(CanBackendFor(false, kHardReal), TCanBackend::None);
    EXPECT_EQ(CanBackendFor(true, kHardVirtual), TCanBackend::Simulated);
    EXPECT_EQ(CanBackendFor(true, kHardReal), TCanBackend::SocketCan);
    EXPECT_EQ(MakeCanDriver(TCanBackend::None, QString()), nullptr);
    EXPECT_EQ(
        MakeCanDriver(TCanBackend::SocketCan, QStringLiteral("vcan0"))->name(), QStringLiteral("SocketCAN vcan0"));
}

TEST(ACanLink, TheInterfaceComesFromTheConfigurationWithCan0ByDefault)
{
    const QString home = testenv::root() + QStringLiteral("/KYR/Data");
    // The default has to be checked before the file is written, because the same folder is read
    // again afterwards.
    EXPECT_EQ(ConfiguredCanInterface(home), QStringLiteral("can0"));
    testenv::writeFile(
        QStringLiteral("KYR/Data/KYRDebug.INI"), "[Debug Infomation]\r\nHardState=0\r\n[CAN]\r\nInterface=vcan0\r\n");
    EXPECT_EQ(ConfiguredCanInterface(home), QStringLiteral("vcan0"));
}
