/*
 * Checks how the service window loads, saves, sends and verifies the machine constants, using a
 * constants file, a simulated instrument and a settable clock. Creating the window already loads
 * the file and sends it, so a test that needs certain constants writes them first and then clears
 * the recorded calls before the step it measures. Results are read from the global MachineConstant
 * and PrevMachineConstant, from the file, from the dialogs and from the start-up window's status
 * bar. Sends are counted by the stigma YM write, which stands for one send of the constants.
 */
#include <gtest/gtest.h>

#include "columns/ColumnFile.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/vcl/ComCtrls.h"
#include "maintenance/service/tests/ServiceFixture.h"
#include "shell/startup/StartupMainForm.h"

namespace machineconstanttest
{
// The four stigma values as "X,Y,XM,YM".
QString stigmaText(const std::array<int32_t, 4>& v)
{
    return QStringLiteral("%1,%2,%3,%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
}

// Stigma YM sends: on IOS2 an integer constant (6, 17), elsewhere output 0x310.
int stigmaSends(bool ios2)
{
    // 784 is 0x310 in decimal, as the recorded calls print it. The comma at the end of each prefix
    // keeps longer numbers out: "6,17," does not match a call starting "6,170,".
    int n = 0;
    for (const QString& c : callsOf(ios2 ? "SetIntConstant" : "WriteAnalogOutput"))
        n += c.startsWith(ios2 ? QStringLiteral("6,17,") : QStringLiteral("784,")) ? 1 : 0;
    return n;
}

// A file whose only adjusted acceleration is 10 kV.
const QByteArray kTenKvOnly = "[MACHINE_CONSTANT]\r\nStigmaX=2100\r\nStigmaY=2200\r\nStigmaXM=2300\r\nStigmaYM=2400\r\n"
                              "Stigma_10KV_Adjusted=1\r\nStigmaX_10KV=1100\r\nStigmaY_10KV=1200\r\n"
                              "StigmaXM_10KV=1300\r\nStigmaYM_10KV=1400\r\n";
} // namespace machineconstanttest

using namespace machineconstanttest;

class ServiceMachineConstant : public ServiceWindowTest
{
protected:
    void TearDown() override
    {
        // The start-up window goes before the base class takes down the rest. Deleting null does
        // nothing, so tests without that window pass through here too, and the reset pointer keeps
        // the next test from finding a dead window.
        delete StartupForm;
        StartupForm = nullptr;
        ServiceWindowTest::TearDown();
    }
    // The start-up window whose status bar takes the retry count.
    QString startupStatus()
    {
        // Without a start-up window, or with a bar that has no panels, the status reads as empty
        // instead of failing.
        if (!StartupForm)
            return {};
        auto& panels = StartupForm->StsBarStartup->Panels();
        return panels.empty() ? QString() : panels[0].Text;
    }
    void makeStartup()
    {
        StartupForm = new TStartupForm();
        // The bar needs one panel, since the retry text is read from the first.
        StartupForm->StsBarStartup->Panels().resize(1);
    }
};

// The two sets have different defaults: a missing stigma is 2000 in the current set but 1 in the
// previous one, while MagX is 1.0 in both.
TEST_F(ServiceMachineConstant, AnEmptyFileLoadsTheDefaultsAndThePreviousSetHasStigmaOne)
{
    writeConstants("");
    TForm_Service& s = makeService();
    s.LoadMachineConstant();
    EXPECT_EQ(MachineConstant.MagX, 1.0);
    EXPECT_EQ(MachineConstant.AxisX, 1);
    EXPECT_EQ(MachineConstant.StigmaX, 2000);
    EXPECT_EQ(MachineConstant.Align1TiltXK, -0.642);
    EXPECT_EQ(MachineConstant.Align2ShiftYK, -0.435);
    EXPECT_EQ(MachineConstant.DefCax, 0.0);
    EXPECT_EQ(MachineConstant.DefVby, 1.0);
    // The fourth value of an acceleration's entry is its YM, after X, Y and XM.
    EXPECT_EQ(MachineConstant.KVStigma[7][3], 2000);
    for (bool adjusted : MachineConstant.Adjusted)
        EXPECT_FALSE(adjusted);
    EXPECT_EQ(PrevMachineConstant.StigmaX, 1);
    EXPECT_EQ(PrevMachineConstant.MagX, 1.0);
    EXPECT_EQ(PrevMachineConstant.AxisLoY, 1);
}

// A load is all or nothing, over both sections. Each bad file has a good MagX=1.3 ahead of its bad
// value, so a load that assigned values while reading would leave 1.3 behind instead of 1.25.
TEST_F(ServiceMachineConstant, AValueThatIsNoNumberRefusesTheFileNamingFileAndKeyAndTheValuesInUseStay)
{
    writeConstants("[MACHINE_CONSTANT]\r\nMagX=1.25\r\n[MACHINE_CONSTANT(PREV)]\r\nMagX=1.5\r\n");
    TForm_Service& s = makeService();
    // Shows that creation took the good file; without this the later checks for 1.25 would prove
    // nothing.
    ASSERT_EQ(MachineConstant.MagX, 1.25);
    // The first file has its bad value in the current section, the second in the previous one. The
    // second must leave the current set alone as well.
    for (const QByteArray& bad : { QByteArray("[MACHINE_CONSTANT]\r\nMagX=1.3\r\nAxisY=12a\r\n"),
             QByteArray("[MACHINE_CONSTANT]\r\nMagX=1.3\r\n[MACHINE_CONSTANT(PREV)]\r\nDEF_Cby=x\r\n") }) {
        writeConstants(bad);
        try {
            s.LoadMachineConstant();
            // Reached only if the load did not throw.
            ADD_FAILURE() << "a bad value was taken";
        } catch (const EColumnFileError& e) {
            EXPECT_TRUE(e.text.contains(QStringLiteral("KYRMachineConstant.Ini"))) << e.text.toStdString();
            EXPECT_TRUE(e.text.contains(QStringLiteral("AxisY")) || e.text.contains(QStringLiteral("DEF_Cby")))
                << e.text.toStdString();
        }
        EXPECT_EQ(MachineConstant.MagX, 1.25);
        EXPECT_EQ(PrevMachineConstant.MagX, 1.5);
    }
}

// Each save stamps the current section with the clock's time and moves the set saved before, with
// its stamp, into the previous section. The clock is set by hand before each save so that the two
// stamps differ and can be told apart.
TEST_F(ServiceMachineConstant, ASecondSaveMovesTheFirstAndItsDateIntoThePreviousSection)
{
    writeConstants("[MACHINE_CONSTANT]\r\nRatioX=1.75\r\nStigma_05KV_Adjusted=1\r\nStigmaX_05KV=1234\r\n");
    TForm_Service& s = makeService();
    testenv::clock().setNow(QDateTime(QDate(2026, 3, 4), QTime(10, 20)));
    s.SaveMachineConstant();
    // Taken between the saves, as this is the value the second save has to carry over.
    const double firstShift = MachineConstant.ShiftX;
    testenv::clock().setNow(QDateTime(QDate(2026, 3, 5), QTime(11, 30)));
    s.SaveMachineConstant();

    const IniFile ini(TForm_Service::MachineConstantFile());
    EXPECT_EQ(ini.ReadString(QStringLiteral("MACHINE_CONSTANT"), QStringLiteral("Date"), {}), QStringLiteral("26/03/05 11:30"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("MACHINE_CONSTANT(PREV)"), QStringLiteral("Date"), {}), QStringLiteral("26/03/04 10:20"));
    EXPECT_EQ(PrevMachineConstant.ShiftX, firstShift);
    // Not IOS2: the ratio is kept as loaded; the per-acceleration keys stay
    // in the file and never go to the previous section.
    EXPECT_EQ(ini.ReadString(QStringLiteral("MACHINE_CONSTANT"), QStringLiteral("RatioX"), {}), QStringLiteral("1.75"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("MACHINE_CONSTANT"), QStringLiteral("StigmaX_05KV"), {}), QStringLiteral("1234"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("MACHINE_CONSTANT(PREV)"), QStringLiteral("StigmaX_05KV")));
    // Loading again shows that the file holds both sets, and not just the variables in memory.
    s.LoadMachineConstant();
    EXPECT_EQ(MachineConstant.RatioX, 1.75);
    EXPECT_EQ(PrevMachineConstant.ShiftX, firstShift);
}

// An acceleration that is not adjusted takes the values of the nearest higher one that is, and the
// general stigma if there is none. With only 10 kV adjusted, indexes 6, 7, 8, 0 and 1 get 1100 to
// 1400, and 2, 3, 4, 5 and 9 get 2100 to 2400. The index does not follow the voltage: 6 is 2 kV
// and falls back upwards to 10 kV, while 2 to 5 do not.
TEST_F(ServiceMachineConstant, StigmaFallsBackToTheNearestHigherAdjustedAccelerationWithOnlyTenKvAdjusted)
{
    writeConstants(kTenKvOnly);
    makeService();
    const struct {
        uint8_t acc;
        const char* sent;
    } cases[] = { { 6, "1100,1200,1300,1400" }, { 7, "1100,1200,1300,1400" }, { 8, "1100,1200,1300,1400" },
        { 0, "1100,1200,1300,1400" }, { 1, "1100,1200,1300,1400" }, { 2, "2100,2200,2300,2400" },
        { 3, "2100,2200,2300,2400" }, { 4, "2100,2200,2300,2400" }, { 5, "2100,2200,2300,2400" },
        { 9, "2100,2200,2300,2400" } };
    for (const auto& c : cases)
        EXPECT_EQ(stigmaText(TForm_Service::StigmaConstantFor(MachineConstant, c.acc)), QLatin1String(c.sent))
            << int(c.acc);
}

TEST_F(ServiceMachineConstant, TheIonAccelerationChangeSendsTheStigmaOfTheNewAcceleration)
{
    useIos2();
    writeConstants(kTenKvOnly);
    makeService();
    // Both pointers are followed two lines below, so the test stops here if either is missing.
    ASSERT_TRUE(ScreenManager->BeamCtrl && ScreenManager->BeamCtrl->FibScanCtrl);
    sim().clearCalls();
    // Index 6 has no values of its own in this file, so the change has to send the 10 kV set: YM
    // 1400 and X 1100.
    ScreenManager->BeamCtrl->FibScanCtrl->SetAccIndex(6);
    EXPECT_EQ(com().GetStigmaYMConst(), 1400);
    EXPECT_EQ(com().GetStigmaXConst(), 1100);
}

// Without a file, sending and verifying do nothing and show no message, even when called directly.
// With a file, creation alone writes YM once.
TEST_F(ServiceMachineConstant, CreationSendsTheFileAndWithoutAFileNothingIsSentOrVerified)
{
    makeService();
    EXPECT_EQ(stigmaSends(false), 0);
    Form_Service->VerifyMachineConstant();
    Form_Service->SendMachineConstant();
    Form_Service->SendStigmaConstant(1);
    EXPECT_EQ(stigmaSends(false), 0);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    // The first window is removed and its pointer cleared so that the next one is created afresh
    // and reads the file just written.
    delete Form_Service;
    Form_Service = nullptr;

    writeConstants("[MACHINE_CONSTANT]\r\nStigmaYM=2345\r\n");
    makeService();
    EXPECT_EQ(callsOf("WriteAnalogOutput").filter(QStringLiteral("784,2345")).size(), 1);
}

TEST_F(ServiceMachineConstant, VerificationOnIos2SendsNothingWhenTheReadBacksMatch)
{
    useIos2();
    writeConstants("[MACHINE_CONSTANT]\r\nMagX=1.2\r\nMagY=1.2\r\nRatioX=1.1\r\nDEF_Vax=0.9\r\nDEF_Cby=0.1\r\n");
    makeService();
    // Drops the sends made at creation, so that only those of the verification are counted.
    sim().clearCalls();
    Form_Service->VerifyMachineConstant();
    EXPECT_EQ(stigmaSends(true), 0);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

// A mismatch that cannot be cured ends after ten sends. The count on the status bar is then one
// higher, 11, and a single message asks for a restart.
TEST_F(ServiceMachineConstant, VerificationGivesUpAfterTenSendsAndShowsEleven)
{
    useIos2();
    // The link limits the ratio to 10: the read-back never matches.
    writeConstants("[MACHINE_CONSTANT]\r\nRatioX=20\r\n");
    makeService();
    makeStartup();
    sim().clearCalls();
    Form_Service->VerifyMachineConstant();
    EXPECT_EQ(stigmaSends(true), 10);
    EXPECT_TRUE(startupStatus().endsWith(QStringLiteral("Retry Machine Constant Set (11)"))) << startupStatus().toStdString();
    EXPECT_EQ(testenv::dialogs().texts(),
        QStringList { QStringLiteral("Can Not Set Machine Constant. Please Restart KYR Application.") });
}

// Two cases that send nothing but end differently. Virtual hardware is skipped without a call or a
// message. With the vacuum not ready the verification counts one try, shows its message and stops.
TEST_F(ServiceMachineConstant, VerificationWithTheVacuumNotReadyGivesUpAtOnceAndVirtualHardwareIsNotChecked)
{
    writeConstants("[MACHINE_CONSTANT]\r\nStigmaYM=2345\r\n");
    makeService();
    makeStartup();
    sim().clearCalls();
    setVirtual(true);
    Form_Service->VerifyMachineConstant();
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
    EXPECT_EQ(sim().calls().size(), 0u);

    setVirtual(false);
    setVacuumReady(false);
    sim().clearCalls();
    Form_Service->VerifyMachineConstant();
    EXPECT_EQ(stigmaSends(false), 0);
    EXPECT_EQ(startupStatus(), QStringLiteral("Retry Machine Constant Set (1)"));
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
}

// The comparison has to use the value meant for the present acceleration, not the general one. At
// index 1 that is the 10 kV YM, 1400.
TEST_F(ServiceMachineConstant, VerificationElsewhereComparesWhatTheSendPutThereAtThisAcceleration)
{
    writeConstants(kTenKvOnly);
    makeService();
    makeStartup();
    com().SetAccIndex(1);
    // The controller holds the 10 kV value: no false failure.
    sim().setRealConstant(3, 4 + 3, 1400);
    sim().clearCalls();
    Form_Service->VerifyMachineConstant();
    EXPECT_EQ(stigmaSends(false), 0);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());

    // A different value: one send, then the give-up, as this hardware has no IOS2 revision.
    sim().setRealConstant(3, 4 + 3, 2400);
    sim().clearCalls();
    Form_Service->VerifyMachineConstant();
    EXPECT_EQ(stigmaSends(false), 1);
    EXPECT_EQ(startupStatus(), QStringLiteral("Retry Machine Constant Set (1)"));
}

// The verification lets timers run while it waits, so other code can ask for a send in the middle
// of it. The timer tries both a send and a second verification, and both must be turned away.
TEST_F(ServiceMachineConstant, ASendStartedWhileAVerificationWaitsIsRefused)
{
    writeConstants("[MACHINE_CONSTANT]\r\nStigmaYM=2345\r\n");
    makeService();
    makeStartup();
    TTimer timer;
    timer.setInterval(100);
    int fired = 0;
    timer.OnTimer = [&fired] {
        ++fired;
        Form_Service->SendMachineConstant();
        Form_Service->VerifyMachineConstant();
    };
    timer.setEnabled(true);
    // 1 differs from the file's 2345, which makes the verification send and then wait long enough
    // for the timer to fire.
    sim().setRealConstant(3, 4 + 3, 1);
    sim().clearCalls();
    Form_Service->VerifyMachineConstant();
    timer.setEnabled(false);
    // If the timer had never fired, the single send counted below would say nothing about refusal.
    EXPECT_GT(fired, 0);
    EXPECT_EQ(stigmaSends(false), 1);
}

TEST_F(ServiceMachineConstant, TheSlowUpTableHasItsDefaultsAndWritesItsKeysInOrder)
{
    TForm_Service& s = makeService();
    EXPECT_EQ(s.SlowUpParam[0].UpperLimit, 26.0);
    EXPECT_EQ(s.SlowUpParam[1].TimeConstant, 0.5);
    EXPECT_EQ(s.SlowUpParam[3].UpperLimit, 6.0);
    s.SlowUpParam[2].TimeConstant = 12.5;
    s.SaveSlowUpParameter();
    const IniFile ini(TForm_Service::MachineConstantFile());
    EXPECT_EQ(ini.ReadSection(QStringLiteral("SLOWUP_PARAMETER")),
        (QStringList { "FIB_CL_UPPER_LIMIT", "FIB_CL_TIME_CONSTANT", "FIB_OL_UPPER_LIMIT", "FIB_OL_TIME_CONSTANT",
            "SEM_CL1_UPPER_LIMIT", "SEM_CL1_TIME_CONSTANT", "SEM_CL2_UPPER_LIMIT", "SEM_CL2_TIME_CONSTANT" }));
    // Emptied first, so that 12.5 can only come back from the file.
    s.SlowUpParam = {};
    s.LoadSlowUpParameter();
    EXPECT_EQ(s.SlowUpParam[2].TimeConstant, 12.5);
}

// SaveStigmaConstant counts accelerations from one: 7 writes the entry at index 6.
// StigmaConstantFor takes the index itself, 6.
TEST_F(ServiceMachineConstant, TheStigmaOfOneAccelerationIsWrittenUnderItsOwnKeys)
{
    writeConstants("");
    TForm_Service& s = makeService();
    MachineConstant.Adjusted[6] = true; // 2 kV
    MachineConstant.KVStigma[6] = { 11, 12, 13, 14 };
    s.SaveStigmaConstant(7);
    const IniFile ini(TForm_Service::MachineConstantFile());
    // Exactly five keys: saving one acceleration leaves the general constants out of the file.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("MACHINE_CONSTANT")),
        (QStringList { "Stigma_02KV_Adjusted", "StigmaX_02KV", "StigmaY_02KV", "StigmaXM_02KV", "StigmaYM_02KV" }));
    EXPECT_EQ(ini.ReadString(QStringLiteral("MACHINE_CONSTANT"), QStringLiteral("StigmaXM_02KV"), {}), QStringLiteral("13"));
    s.LoadMachineConstant();
    EXPECT_EQ(TForm_Service::StigmaConstantFor(MachineConstant, 6), (std::array<int32_t, 4> { 11, 12, 13, 14 }));
}
