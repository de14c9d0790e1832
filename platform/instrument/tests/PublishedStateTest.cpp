/*
 * Checks that what is done to the simulated instrument through its servers appears in the memory
 * blocks, where an item is addressed by table and index. Most tests make a server call and compare
 * the item it should change; drives and supplies need a WaitWithMessages before their final state
 * shows. Others cover the announcement of a change, the answers to configuration queries and the
 * filling of a newly attached block store.
 */
#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/instrument/tests/SimFixture.h"

namespace {

using PublishedState = SimInstrumentTest;

TEST_F(PublishedState, TheInstrumentInitialisesTheBlocksAsTheirMaster)
{
    EXPECT_TRUE(blocks().created());
    const struct {
        int table, index;
        BlockItemKind kind;
        // Wide enough to hold a word unsigned: 0xFFFF has to compare as 65535, while the Int32
        // items keep their -1 and -2.
        std::int64_t value;
    } cases[] = {
        {10, 1, BlockItemKind::Word, 0xFFFF},  // move flag
        {13, 2, BlockItemKind::Int32, 1},      // detector kind
        {18, 0, BlockItemKind::Int32, 0},      // acknowledge request
        {18, 1, BlockItemKind::Int32, -1},     // error cursor
        {19, 0, BlockItemKind::Word, 0},
        {19, 150, BlockItemKind::Word, 0},
        {10, 4, BlockItemKind::Int32, 1},      // condenser-lens type
        {4, 23, BlockItemKind::Int32, -2},     // stage owner key: free
        {6, 44, BlockItemKind::Word, 3},       // lift down
    };
    for (const auto& c : cases) {
        auto v = blocks().find(c.table, c.index);
        // Stops the test on a missing item, since the checks after it dereference the result.
        ASSERT_TRUE(v.has_value()) << c.table << "." << c.index;
        EXPECT_EQ(v->kind(), c.kind) << c.table << "." << c.index;
        EXPECT_EQ(v->toInt(), c.value) << c.table << "." << c.index;
    }
}

TEST_F(PublishedState, OpticsSetValuesAppearInTheMonitorBlock)
{
    auto optics = CoSockOptics::Create();
    const struct {
        HRESULT (ISockOptics::*set)(double);
        int item;
        double value;
    } cases[] = {
        {&ISockOptics::SetCL, 0, 7.5},        {&ISockOptics::SetOLCoarse, 1, 2.0},
        {&ISockOptics::SetOLFine, 2, 0.25},   {&ISockOptics::SetOLSuperFine, 3, 0.125},
        {&ISockOptics::SetStigmaX, 4, -1.5},  {&ISockOptics::SetStigmaY, 5, 1.5},
        {&ISockOptics::SetBeamShiftX, 8, 3.0}, {&ISockOptics::SetBeamShiftY, 9, -3.0},
        {&ISockOptics::SetContrast, 12, 40.0}, {&ISockOptics::SetGammaValue, 21, 0.8},
    };
    for (const auto& c : cases) {
        OleCheck(((*optics).*c.set)(c.value));
        // Compared exactly: even 0.8, which has no exact binary form, must come back as the same
        // double.
        EXPECT_EQ(item(9, c.item, BlockItemKind::Extended).toDouble(), c.value) << "9." << c.item;
    }
    // The condenser supply's kV: its type's -4 to 27.5 kV over the set values 0 to 10.
    EXPECT_DOUBLE_EQ(item(9, 14, BlockItemKind::Extended).toDouble(), -4.0 + 31.5 * 7.5 / 10.0) << "CL reading follows";
    // The lens supply's kV: the weighted drive of coarse, fine and super-fine at 30 kV.
    EXPECT_DOUBLE_EQ(item(9, 15, BlockItemKind::Extended).toDouble(), (0.9 * 2.0 + 0.09 * 0.25 + 0.009 * 0.125) * -3.5)
        << "OL reading follows";
    OleCheck(optics->SetGammaOn(kWordTrue));
    EXPECT_NE(item(9, 20, BlockItemKind::Word).toInt(), 0);
}

TEST_F(PublishedState, AMagnificationStepChangeIsPublishedAndAnnounced)
{
    RecordingSink sink;
    auto system = CoSockSystem::Create();
    std::uint32_t cookie = 0;
    OleCheck(system->Advise(&sink, cookie));
    auto optics = CoSockOptics::Create();
    OleCheck(optics->SetMagIndex(15));
    // The repeat is deliberate: the same step again must not add a second code to the sink.
    OleCheck(optics->SetMagIndex(15));
    // Messages are processed before the sink is examined, so that an announcement still waiting is
    // counted too.
    ProcessMessages();
    // Only the low byte is compared with the step.
    EXPECT_EQ(item(9, 10, BlockItemKind::Int32).toInt() & 0xFF, 15);
    EXPECT_EQ(sink.codes(), std::vector<int>{1138}) << "only a change is announced";
    // The server was given the address of a local sink, so the link is withdrawn before the sink
    // goes out of scope.
    OleCheck(system->Unadvise(cookie));
}

TEST_F(PublishedState, TheLiftTravelsBeforeItReportsItsNewPosition)
{
    auto vacuum = CoSockVacuum::Create();
    OleCheck(vacuum->SendCommand("LIFT_UP"));
    EXPECT_EQ(sim().lastVacuumCommand(), "LIFT_UP");
    // The position word is 2 while the lift travels, 1 when it is up and 3 when it is down.
    EXPECT_EQ(item(6, 44, BlockItemKind::Word).toInt(), 2);
    WaitWithMessages(3000);
    EXPECT_EQ(item(6, 44, BlockItemKind::Word).toInt(), 1);
    OleCheck(vacuum->SendCommand("LIFT_DOWN"));
    WaitWithMessages(3000);
    EXPECT_EQ(item(6, 44, BlockItemKind::Word).toInt(), 3);
    // An unknown command still returns success, and the lift stays where it is.
    OleCheck(vacuum->SendCommand("NO_SUCH_COMMAND"));
    EXPECT_EQ(item(6, 44, BlockItemKind::Word).toInt(), 3);
}

TEST_F(PublishedState, ASelectedApertureReadsAsUnknownUntilTheDriveArrives)
{
    auto aperture = CoSockAperture::Create();
    OleCheck(aperture->Select(4));
    // The number selected shows at once; item 3.5 stays nonzero until the drive arrives.
    EXPECT_EQ(item(3, 0, BlockItemKind::Int32).toInt(), 4);
    EXPECT_NE(item(3, 5, BlockItemKind::Word).toInt(), 0);
    WaitWithMessages(1000);
    EXPECT_EQ(item(3, 5, BlockItemKind::Word).toInt(), 0);
    OleCheck(aperture->SetPosition(120, -40));
    EXPECT_EQ(item(3, 1, BlockItemKind::Int32).toInt(), 120);
    EXPECT_EQ(item(3, 2, BlockItemKind::Int32).toInt(), -40);
}

TEST_F(PublishedState, ARelativeApertureMoveStepsFromWhereTheDriveStands)
{
    auto aperture = CoSockAperture::Create();
    OleCheck(aperture->SetPosition(120, -40));
    WaitWithMessages(1000);
    OleCheck(aperture->MoveBy(-300, 25));
    // The step adds to the position reached before: 120 - 300 = -180 and -40 + 25 = -15. The items
    // show the target at once, although the drive is still travelling.
    EXPECT_EQ(item(3, 1, BlockItemKind::Int32).toInt(), -180);
    EXPECT_EQ(item(3, 2, BlockItemKind::Int32).toInt(), -15);
    // -1 stands for a drive under way; otherwise the call gives the number of the aperture in
    // place.
    EXPECT_EQ(sim().apertureInPlace(), -1);
    WaitWithMessages(1000);
    EXPECT_EQ(sim().apertureInPlace(), 0);
    // A stuck drive keeps travelling: no aperture is in place until it is freed.
    sim().stickAperture(true);
    OleCheck(aperture->Select(3));
    // A normal move is over within the 1000 ms waited elsewhere, so a minute shows that the drive
    // is stuck and not just slow.
    WaitWithMessages(60000);
    EXPECT_EQ(sim().apertureInPlace(), -1);
    sim().stickAperture(false);
    WaitWithMessages(1000);
    EXPECT_EQ(sim().apertureInPlace(), 3);
}

TEST_F(PublishedState, SuppliesAndDetectorsKeepWhatTheyAreSent)
{
    auto eshower = CoSockEShower98::Create();
    auto cpd = CoSockCPD98::Create();
    auto hard = CoSockHard3::Create();
    auto msem = CoSockMonitoringSEM::Create();
    OleCheck(eshower->SetSetValue(2.5));
    OleCheck(cpd->SetSwitch(0xFF));
    OleCheck(hard->SetAccVoltage(5.0));
    OleCheck(msem->SetExtractorVoltage(4.0));
    OleCheck(msem->SetFilamentCurrent(2.0));
    EXPECT_EQ(item(12, 5, BlockItemKind::Double).toDouble(), 2.5);
    // One set value shows in two items of table 12.
    EXPECT_EQ(item(12, 2, BlockItemKind::Double).toDouble(), 2.5);
    // Of the 0xFF sent, the top bit is not kept.
    EXPECT_EQ(sim().storedValue("CPD.Switch").toInt(), 0x7F);
    EXPECT_EQ(item(15, 2, BlockItemKind::Double).toDouble(), 5.0);
    // At the rates the gun tests measure, 4.0 kV takes 8 s and 2.0 A takes 10 s.
    WaitWithMessages(30000); // the gun supplies reach their set-points
    double extractor = 0, emission = 0;
    OleCheck(msem->GetExtractorVoltage(extractor));
    OleCheck(msem->GetEmissionCurrent(emission));
    EXPECT_EQ(extractor, 4.0);
    EXPECT_GT(emission, 0.0);
}

TEST_F(PublishedState, ConfigurationQueriesAnswerTheInstrumentsSettings)
{
    SimConfig config;
    config.hardName = "HARD2";
    config.iosType = 1;
    config.machineKind = 1;
    config.maxBeamShift = 21;
    sim().setConfig(config);
    auto system = CoSockSystem::Create();
    QString name;
    // Each starts at 0, which no case expects, so a query that left its argument untouched would
    // fail.
    std::int32_t ios = 0, kind = 0, shift = 0;
    OleCheck(system->GetHardName(name));
    OleCheck(system->GetIosType(ios));
    OleCheck(system->GetMachineKind(kind));
    OleCheck(system->GetMaxBeamShift(shift));
    EXPECT_EQ(name, "HARD2");
    EXPECT_EQ(ios, 1);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(shift, 21);
    OleCheck(system->SetDataPath("D:\\Other"));
    QString path;
    OleCheck(system->GetDataPath(path));
    EXPECT_EQ(path, "D:\\Other");
}

TEST_F(PublishedState, TheBeamShiftFullScaleIsTheOneTheInstallationsFileSetsAtReset)
{
    IniFile file(JoinPath(KyrRoot(), QStringLiteral("Data/FIBSystem.INI")));
    // Resets before asking, because the file's value is taken over at reset; each call therefore
    // answers for the file as it stands then.
    const auto answer = [] {
        sim().reset();
        std::int32_t shift = 0;
        OleCheck(CoSockSystem::Create()->GetMaxBeamShift(shift));
        return shift;
    };
    EXPECT_EQ(answer(), 20) << "no file";
    // 20 is also the default, so it comes after 60, where it can only pass if the answer really
    // changes.
    for (int value : { 60, 20, 40 }) {
        ASSERT_TRUE(file.WriteInteger(QStringLiteral("OPTICS"), QStringLiteral("MAX_BEAMSHIFT"), value));
        EXPECT_EQ(answer(), value);
    }
    // Removes the key alone, so this is the fallback for a file without the setting, apart from
    // the missing file checked first.
    ASSERT_TRUE(file.DeleteKey(QStringLiteral("OPTICS"), QStringLiteral("MAX_BEAMSHIFT")));
    EXPECT_EQ(answer(), 20) << "no key";
}

TEST_F(PublishedState, AnAttachedWriterReceivesTheWholeStateAtOnce)
{
    MemoryBlockStore mine;
    sim().attachBlocks(&mine);
    EXPECT_TRUE(mine.created());
    // Nothing has changed since the attach, so this value comes from the initial fill; the vacuum
    // error below shows that later changes arrive as well.
    EXPECT_EQ(mine.find(4, 23)->toInt(), -2);
    EXPECT_TRUE(mine.find(4, 7).has_value());
    sim().setVacuumError(7);
    EXPECT_EQ(mine.find(5, 2)->toInt(), 7);
    // The simulator holds a pointer to a local store, so it is detached before the store is
    // destroyed.
    sim().attachBlocks(nullptr);
}

}  // namespace
