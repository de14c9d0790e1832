// Stage memory and ion-column set values from the monitor block, and the
// stage server's Z-axis settings.
#include <QDir>

#include <gtest/gtest.h>

#include "foundation/blocks/KyrBlockData.h"
#include "foundation/link/tests/KyrComFixture.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"

namespace {

// Checks that each setting is kept in its proper place: stage memory in table 1 of the monitor
// block with a copy in the INI file, ion-column values in table 9, and Z-axis settings in the
// stage server. The helpers read block and file directly, past the link's getters, so a setter and
// getter sharing the same wrong item would still be noticed. SetUp() creates the data folder
// first, because the savers write their file there.
class KyrComStageSettings : public KyrComTest {
protected:
    void SetUp() override
    {
        // The base setup comes first because the folder's name is asked of the link it prepares.
        KyrComTest::SetUp();
        folder_ = MapWindowsPath(com().MonitData().DataFolder());
        QDir().mkpath(folder_);
    }
    QString saved(const QString& key)
    {
        IniFile ini(JoinPath(folder_, "KYRInitData.INI"));
        return ini.ReadString("STAGE", key, "<none>");
    }
    double memory(int index) { return item(1, index, BlockItemKind::Extended).toDouble(); }
    void putMemory(int index, double value) { putItem(1, index, SimValue::extended(value)); }
    // Changes these two fields in a copy of the present configuration and leaves the rest as it
    // was.
    static void configure(int iosType, int machineKind)
    {
        SimConfig config = sim().config();
        config.iosType = iosType;
        config.machineKind = machineKind;
        sim().setConfig(config);
    }

    QString folder_;
};

TEST_F(KyrComStageSettings, StageMemoryWritersWriteTheirItemAndSaveItsKey)
{
    struct Case {
        void (TKyrCom::*set)(double);
        double (TKyrCom::*get)();
        int index;
        const char* key;
    };
    // Indexes 3, 5 and 6 are left out here because they follow other rules: 3 is only read, 5 is
    // saved without scaling, and 6 is cut to a whole number.
    const Case cases[] = {
        {&TKyrCom::SetRotCenterX, &TKyrCom::GetRotCenterX, 0, "ROT_CENTER_X"},
        {&TKyrCom::SetRotCenterY, &TKyrCom::GetRotCenterY, 1, "ROT_CENTER_Y"},
        {&TKyrCom::SetZSafetyLimit, &TKyrCom::GetZSafetyLimit, 2, "Z_SAFETY_LIMIT"},
        {&TKyrCom::SetEucentric, &TKyrCom::GetEucentric, 4, "EUCENTRIC"},
        {&TKyrCom::SetAPositionX, &TKyrCom::GetAPositionX, 7, "A_POSITION_X"},
        {&TKyrCom::SetAPositionY, &TKyrCom::GetAPositionY, 8, "A_POSITION_Y"},
        {&TKyrCom::SetAPositionZ, &TKyrCom::GetAPositionZ, 9, "A_POSITION_Z"},
        {&TKyrCom::SetAPositionT, &TKyrCom::GetAPositionT, 10, "A_POSITION_T"},
        {&TKyrCom::SetAPositionR, &TKyrCom::GetAPositionR, 11, "A_POSITION_R"},
        {&TKyrCom::SetBPositionX, &TKyrCom::GetBPositionX, 12, "B_POSITION_X"},
        {&TKyrCom::SetBPositionY, &TKyrCom::GetBPositionY, 13, "B_POSITION_Y"},
        {&TKyrCom::SetBPositionZ, &TKyrCom::GetBPositionZ, 14, "B_POSITION_Z"},
        {&TKyrCom::SetBPositionT, &TKyrCom::GetBPositionT, 15, "B_POSITION_T"},
        {&TKyrCom::SetBPositionR, &TKyrCom::GetBPositionR, 16, "B_POSITION_R"},
    };
    double value = 1.25;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A new value for each row, from 2.25 up to 15.25, keeps a row from passing on what an
        // earlier one left behind.
        value += 1.0;
        (com().*c.set)(value);
        EXPECT_DOUBLE_EQ(memory(c.index), value);
        EXPECT_DOUBLE_EQ((com().*c.get)(), value);
        // The file holds thousandths as a whole number: 2.25 is saved as 2250.
        EXPECT_EQ(saved(c.key), QString::number(static_cast<int>(value * 1000)));
    }
    EXPECT_TRUE(record().isEmpty()) << "the stage memory is the block's, not a server's";
}

TEST_F(KyrComStageSettings, TheEucentricOffsetIsSavedInWholeUnits)
{
    com().SetEuOffset(-2.5);
    EXPECT_DOUBLE_EQ(memory(5), -2.5);
    EXPECT_DOUBLE_EQ(com().GetEuOffset(), -2.5);
    // Unlike the other keys, this one is not multiplied by 1000, and -2.5 becomes -3, not the -2
    // that plain truncation would give. The block keeps the exact fraction.
    EXPECT_EQ(saved("EU_OFFSET"), "-3");
}

TEST_F(KyrComStageSettings, ReadOnlyStageMemoryComesStraightFromTheBlock)
{
    putMemory(3, 45.5);
    EXPECT_DOUBLE_EQ(com().GetOriFlat(), 45.5);
    // The cup position occupies items 17 to 21 in the order X, Y, Z, T, R, each 10 above the one
    // before, so a swapped pair would show.
    for (int i = 0; i < 5; ++i)
        putMemory(17 + i, 10.0 * i - 7.5);
    EXPECT_DOUBLE_EQ(com().GetFCupPositionX(), -7.5);
    EXPECT_DOUBLE_EQ(com().GetFCupPositionY(), 2.5);
    EXPECT_DOUBLE_EQ(com().GetFCupPositionZ(), 12.5);
    EXPECT_DOUBLE_EQ(com().GetFCupPositionT(), 22.5);
    EXPECT_DOUBLE_EQ(com().GetFCupPositionR(), 32.5);
}

TEST_F(KyrComStageSettings, TheTiltDirectionIsTheWholePartOfItsItem)
{
    // The fraction is cut off, not rounded: 2.9 gives 2, and a value a hair below 1 gives 0. A
    // number too large for an int, such as 1e300, gives 0 as well.
    const std::pair<double, int> cases[] = {{2.9, 2}, {0.0, 0}, {3.0, 3}, {1.0 - 1e-12, 0}, {1e300, 0}};
    for (auto [stored, direction] : cases) {
        putMemory(6, stored);
        EXPECT_EQ(com().GetTiltDirec(), direction) << stored;
    }
}

TEST_F(KyrComStageSettings, TheZSafetyFlagIsOnAboveOneHalfAndOnlySaveZSafetyWritesTheFile)
{
    // The threshold itself still counts as off: 0.5 is false and 0.51 is true.
    const std::pair<double, bool> cases[] = {{0.5, false}, {0.51, true}, {0.0, false}, {1.0, true}};
    for (auto [stored, on] : cases) {
        putMemory(22, stored);
        EXPECT_EQ(com().GetZSafety(), on) << stored;
    }

    putMemory(22, 0.0);
    com().SetZSafety(true);
    EXPECT_DOUBLE_EQ(memory(22), 1.0);
    EXPECT_TRUE(com().GetZSafety());
    // SetZSafety() changes the block alone, so its setting is not in the file until SaveZSafety()
    // is called, which updates both.
    EXPECT_EQ(saved("Z_SAFETY_FLAG"), "<none>");

    com().SaveZSafety(true);
    EXPECT_EQ(saved("Z_SAFETY_FLAG"), "ON");
    com().SaveZSafety(false);
    EXPECT_DOUBLE_EQ(memory(22), 0.0);
    EXPECT_EQ(saved("Z_SAFETY_FLAG"), "OFF");
}

TEST_F(KyrComStageSettings, IonColumnSetValuesAndMagnificationIndexesComeFromTableNine)
{
    struct Case {
        double (TKyrCom::*get)();
        int index;
    };
    const Case cases[] = {
        {&TKyrCom::GetCLSet, 0},      {&TKyrCom::GetOLCSet, 1},     {&TKyrCom::GetOLFSet, 2},
        {&TKyrCom::GetOLSFSet, 3},    {&TKyrCom::GetStigmaXSet, 4}, {&TKyrCom::GetStigmaYSet, 5},
        {&TKyrCom::GetFineXSet, 6},   {&TKyrCom::GetFineYSet, 7},   {&TKyrCom::GetBeamShiftX, 8},
        {&TKyrCom::GetBeamShiftY, 9},
    };
    // All items are filled before any is read, so a getter that takes its neighbour's index meets
    // a different number.
    for (const Case& c : cases)
        putItem(9, c.index, SimValue::extended(0.5 + c.index));
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ((com().*c.get)(), 0.5 + c.index) << "9." << c.index;

    // One word packs three numbers from the lowest byte up: 0x01 is the step, 0x02 and 0x03 are
    // the indexes. The 0x7F on top must not leak into any of them.
    putItem(9, 10, SimValue::int32(0x7F030201));
    EXPECT_EQ(com().GetMagStep(), 1);
    EXPECT_EQ(com().GetMagIndex1(), 2);
    EXPECT_EQ(com().GetMagIndex2(), 3);
}

TEST_F(KyrComStageSettings, TheHard3BeamShiftPathAnswersTheAlignerValuesInsteadOfTheBlock)
{
    struct Case {
        int iosType, machineKind;
        bool alignerPath;
        QStringList asked;
    };
    // The second question, slot 40, is put only when the first has found iosType 1; with iosType 0
    // the block's value is used after a single call.
    const Case cases[] = {
        {1, 1, true, {"ISockSystem.46()", "ISockSystem.40()"}},
        {1, 0, false, {"ISockSystem.46()", "ISockSystem.40()"}},
        {0, 1, false, {"ISockSystem.46()"}},
    };
    // Set once for all rows, since configure() leaves the link's kept shifts and the constants
    // alone. They differ from the 6 to 9 put into the block, so each answer reveals its source.
    com().SetFibBeamShiftXHw(3.0);
    com().SetFibBeamShiftYHw(-4.0);
    sim().setRealConstant(6, 28, 1.5);
    sim().setRealConstant(6, 29, -1.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iosType * 10 + c.machineKind);
        configure(c.iosType, c.machineKind);
        putItem(9, 6, SimValue::extended(6.0));
        putItem(9, 7, SimValue::extended(7.0));
        putItem(9, 8, SimValue::extended(8.0));
        putItem(9, 9, SimValue::extended(9.0));
        // Leaves only the calls of the next getter in the record, which is compared before any
        // other getter runs.
        sim().clearCalls();
        EXPECT_DOUBLE_EQ(com().GetBeamShiftX(), c.alignerPath ? 3.0 : 8.0);
        EXPECT_EQ(record(), c.asked);
        EXPECT_DOUBLE_EQ(com().GetBeamShiftY(), c.alignerPath ? -4.0 : 9.0);
        EXPECT_DOUBLE_EQ(com().GetFineXSet(), c.alignerPath ? 1.5 : 6.0);
        EXPECT_DOUBLE_EQ(com().GetFineYSet(), c.alignerPath ? -1.5 : 7.0);
    }
}

TEST_F(KyrComStageSettings, ZAxisSettingsGoToTheStageServerAndComeBack)
{
    com().SetZWarningHeight(2500.5);
    com().SetUpConfirm(true);
    com().SetUpConfirmPosiMemo(false);
    com().SetZSpeed(800);
    com().SetZSlowSpeed(8);
    com().SetFastSpeedRatio(2.5);
    com().SetSlowSpeedRatio(0.25);
    // Booleans travel as words, -1 for true and 0 for false.
    EXPECT_EQ(record(), QStringList({"ISockStage.22(2500.5)", "ISockStage.24(-1)", "ISockStage.26(0)",
                                     "ISockStage.28(800)", "ISockStage.30(8)", "ISockStage.33(2.5)",
                                     "ISockStage.35(0.25)"}));
    const SimInstrument::StageSettings held = sim().stageSettings();
    EXPECT_EQ(held.zWarningHeight, 2500.5);
    EXPECT_TRUE(held.upConfirm);
    EXPECT_FALSE(held.upConfirmPosiMemo);
    EXPECT_EQ(held.zSpeed, 800);
    EXPECT_EQ(held.zSlowSpeed, 8);
    EXPECT_EQ(held.fastSpeedRatio, 2.5);
    EXPECT_EQ(held.slowSpeedRatio, 0.25);

    // The values are changed behind the link's back, so the getters pass only if they ask the
    // server and do not repeat what was set through the link.
    SimInstrument::StageSettings other = held;
    other.zWarningHeight = -100.0;
    other.upConfirm = false;
    other.upConfirmPosiMemo = true;
    other.zSpeed = 400;
    other.zSlowSpeed = 4;
    sim().setStageSettings(other);
    EXPECT_EQ(com().GetZWarningHeight(), -100.0);
    EXPECT_FALSE(com().GetUpConfirm());
    EXPECT_TRUE(com().GetUpConfirmPosiMemo());
    EXPECT_EQ(com().GetZSpeed(), 400);
    EXPECT_EQ(com().GetZSlowSpeed(), 4);
}

TEST_F(KyrComStageSettings, AFailingStageServerRaisesInTheCaller)
{
    sim().failCall(SockServer::Stage, 22, E_FAIL, 1);
    EXPECT_THROW(com().SetZWarningHeight(1.0), EOleError);
    sim().failCall(SockServer::Stage, 27, E_FAIL, 1);
    EXPECT_THROW((void)com().GetZSpeed(), EOleError);
    // The refused write leaves the server's earlier height of 10000 in place.
    EXPECT_EQ(sim().stageSettings().zWarningHeight, 10000.0);
}

}  // namespace
