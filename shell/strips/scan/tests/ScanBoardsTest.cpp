/*
 * Calls the main form's scan-board handlers directly and checks what they leave behind. Interrupts
 * end up as lines in the scan report window, lens-fine values as a CAN code or a percentage on the
 * instrument link, and refused values as a message dialog. The handlers work through global
 * objects, so the fixture sets those up before it builds the main form and takes them down after
 * it.
 */
#include <memory>

#include <QDir>

#include "columns/can/tests/ZSEMCanFixture.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/link/InstrumentLink.h"
#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/FormScanInfo.h"
#include "foundation/config/DebugSettings.h"
#include "shell/main/KyrMainForm.h"

class ScanBoardsTest : public ZSEMCanTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because it provides link_ and can_, which the two globals
        // only borrow.
        ZSEMCanTest::SetUp();
        KyrCom = link_.get();
        CANCom = can_.get();
        for (const char* name : { "KyrExecPath", "KyrHomePath", "KyrDataPath" })
            if (const QString folder = qEnvironmentVariable(name); !folder.isEmpty())
                QDir().mkpath(folder);
        KyrSysInfo = new TKyrSysInfo();
        FormScanInfo = new TFormScanInfo();
        main_ = std::make_unique<TForm_KyrMain>();
    }
    void TearDown() override
    {
        // The main form goes while the globals it works with still exist. The borrowed pointers
        // are cleared before the base fixture's own teardown, so they don't outlive its objects.
        main_.reset();
        delete FormScanInfo;
        FormScanInfo = nullptr;
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        CANCom = nullptr;
        KyrCom = nullptr;
        ZSEMCanTest::TearDown();
    }
    QStringList scanLines() const { return FormScanInfo->ScanMemo->Lines(); }

    std::unique_ptr<TForm_KyrMain> main_;
};

TEST_F(ScanBoardsTest, BoardInterruptsAreLoggedForEngineersOnlyWhenTheyCarryAnErrorOrAHighInput)
{
    struct Case {
        uint8_t level;
        int dio;
        int error;
        const char* line; // nullptr: nothing logged
    };
    // At level 3 a line appears when the error is non-zero or an input from bit 0x0080 up is set:
    // 0x007F stays silent, 0x0080 is logged. Levels 2 and 1 log nothing, even with a high input or
    // an error.
    const Case cases[] = {
        { 3, 0x007F, 0, nullptr },
        { 3, 0x0080, 0, "(0) DIO=0080 ERR=0000" },
        { 3, 0x0001, 0x12, "(0) DIO=0001 ERR=0012" },
        { 2, 0x0080, 0, nullptr },
        { 1, 0x0000, 5, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << int(c.level) << " dio " << c.dio << " error " << c.error);
        FormScanInfo->ScanMemo->setLines({});
        KyrSysInfo->UserLevel = c.level;
        main_->ScanBoardDspIrq(nullptr, 0, c.dio, c.error);
        if (c.line)
            EXPECT_EQ(scanLines(), QStringList { QLatin1String(c.line) });
        else
            EXPECT_TRUE(scanLines().isEmpty() || scanLines() == QStringList { QString() });
    }
}

TEST_F(ScanBoardsTest, TheElectronBoardsLensFineOnAnATypeColumnIsACanCodeOfTheTenthScale)
{
    // The column type is read back from this constant, and it decides whether the value becomes a
    // CAN code or a percentage.
    com().SetSemConstInt(37, 3);
    ASSERT_EQ(KyrCom->GetSemType(), 3);
    struct Case {
        double value;
        int16_t code;
    };
    // Half of 4095 goes to the even neighbour.
    const Case cases[] = { { 5.0, 2048 }, { 0.0, 0 }, { 10.0, 4095 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        main_->ScanBoardSetExternal(nullptr, 1, 19, c.value);
        EXPECT_EQ(can().OLFine, c.code);
    }
}

TEST_F(ScanBoardsTest, ALensFineOffTheBoardsScaleIsRefusedWithAMessageAndNothingIsSent)
{
    const struct {
        int semType;
        double value;
    } cases[] = { { 3, 12.5 }, { 3, -3.0 }, { 1, 11.0 }, { 1, -0.5 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.semType << " " << c.value);
        com().SetSemConstInt(37, c.semType);
        // A valid 4.0 first gives both outputs a known state. Both are compared afterwards
        // whatever the column type, so a refused value can't slip out by the other route.
        main_->ScanBoardSetExternal(nullptr, 1, 19, 4.0);
        const int16_t code = can().OLFine;
        const double percent = KyrCom->GetJSemOL();
        // Cleared after the valid send, so the single message counted below belongs to the refused
        // value.
        testenv::dialogs().clear();
        main_->ScanBoardSetExternal(nullptr, 1, 19, c.value);
        EXPECT_EQ(can().OLFine, code);
        EXPECT_NEAR(KyrCom->GetJSemOL(), percent, 0.01);
        const QStringList texts = testenv::dialogs().texts();
        ASSERT_EQ(texts.size(), 1);
        EXPECT_TRUE(texts[0].contains(QString::number(c.value)) && texts[0].contains(QStringLiteral("0 to 10")))
            << texts[0].toStdString();
    }
}

TEST_F(ScanBoardsTest, TheJTypeLensFineIsAPercentage)
{
    com().SetSemConstInt(37, 1);
    main_->ScanBoardSetExternal(nullptr, 1, 19, 4.5);
    EXPECT_NEAR(KyrCom->GetJSemOL(), 45.0, 0.01);
    // The top of the scale is itself accepted: 10.0 gives 100 percent, as 4.5 gives 45.
    main_->ScanBoardSetExternal(nullptr, 1, 19, 10.0);
    EXPECT_NEAR(KyrCom->GetJSemOL(), 100.0, 0.01);
}

TEST_F(ScanBoardsTest, TheInitialisationFlagsFollowTheConfiguration)
{
    debugsettings::Values v = debugsettings::Live();
    v.debugMode = 2;
    v.patternMatch = 1;
    debugsettings::SetLive(v);
    // The mask covers two bits, 0x4000 and 0x0100. Both settings change together, so this checks
    // the pair and not which setting drives which bit.
    EXPECT_EQ(TForm_KyrMain::ScanBoardInitFlags() & 0x4100, 0x4100);
    v.debugMode = 0;
    v.patternMatch = 0;
    debugsettings::SetLive(v);
    EXPECT_EQ(TForm_KyrMain::ScanBoardInitFlags() & 0x4100, 0);
    // The live settings outlast this test, so they go back to default values for the tests that
    // follow.
    debugsettings::SetLive({});
}
