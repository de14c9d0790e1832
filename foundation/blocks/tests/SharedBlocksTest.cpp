/*
 * Exercises the shared memory blocks through named getters and setters as well as through raw
 * items addressed by a table number and an item number. The second constructor argument picks the
 * role: true creates a block as master and fills in its start values, false opens what a master
 * has made. Many tests write raw items and read them back through a getter, or compare the view at
 * fixed byte offsets, so a change of layout shows up here. Settings that are also saved are
 * checked in INI files below the test root. Block names are shared state between tests, which is
 * why the fixture removes them.
 */
#include <cstring>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "foundation/blocks/KyrBlockData.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/shm/BlockLayout.h"
#include "platform/testing/TestEnv.h"

namespace
{

// Names of this test process are removed after each test, so that a block
// opened without an owner never meets the next test.
class SharedBlocks : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // A test that opens a block under a further name must add that name here, or its contents
        // can reach the next test. "Odd" is the name the tests use for blocks that belong to no
        // server.
        for (const QString& name : { kyrshm::kMonitorBlock, kyrshm::kIonBlock, kyrshm::kStageBlock,
                 kyrshm::kMonitoringSEMBlock, kyrshm::kCanDialBlock, QStringLiteral("Odd") }) {
            kyrshm::RemoveObject(name);
            // The mutex is a named object of its own, with a name derived from the block's, so
            // removing the block does not remove it.
            kyrshm::RemoveObject(kyrshm::MutexName(name));
        }
    }
    // Creates the folder below the test root and returns it in the Windows form the blocks expect.
    // A test that skips this call has no data folder, and saves then depend on what it sets
    // itself.
    QString dataFolder()
    {
        QDir().mkpath(testenv::root() + QStringLiteral("/KYR/Data"));
        return QStringLiteral("C:\\KYR\\Data");
    }
    // The host path of a file in that same folder, for looking at what a block saved under the
    // Windows path.
    QString dataPath(const QString& file) { return testenv::root() + QStringLiteral("/KYR/Data/") + file; }
};

// Copies the bytes instead of casting the pointer, so that offset may be any byte position without
// alignment or aliasing trouble. The caller keeps offset + 4 within the view.
int32_t int32At(const uint8_t* view, int offset)
{
    int32_t v;
    std::memcpy(&v, view + offset, 4);
    return v;
}

} // namespace

TEST_F(SharedBlocks, ABlockWithoutAServerReadsZeroAndLosesWritesWithoutAMessage)
{
    TKyrMonitData monitor(kyrshm::kMonitorBlock, false);
    EXPECT_FALSE(monitor.HasView());
    // Starts at the opposite of the expected result, so the check proves that the getter sets it.
    TBlockAccess r = TBlockAccess::Done;
    EXPECT_EQ(monitor.GetScanMode(&r), 0);
    EXPECT_EQ(r, TBlockAccess::NoBlock);
    EXPECT_EQ(monitor.SetMoveFlag(1), TBlockAccess::NoBlock);
    EXPECT_TRUE(testenv::dialogs().requests.empty());
}

TEST_F(SharedBlocks, AMappingTheSystemRefusesIsReportedAndLeavesABlockWithoutView)
{
    // A size of 0 is what makes the mapping fail here. Unlike a missing server, which stays
    // silent, a failed creation raises one message.
    TSharedMemory block(QStringLiteral("Odd"), 0, true);
    EXPECT_FALSE(block.HasView());
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Shared Memmory Failed (Master)") });
    uint8_t b = 0;
    // Without a view the stream calls return -1, which differs from the 0 of a read that starts at
    // the end.
    EXPECT_EQ(block.Read(&b, 1), -1);
    EXPECT_EQ(block.Write(&b, 1), -1);
}

TEST_F(SharedBlocks, TheStreamShortensReadsAtTheEndAndRefusesWritesPastIt)
{
    TKyrSharedData block(QStringLiteral("Odd"), true);
    ASSERT_TRUE(block.HasView());
    EXPECT_EQ(block.Size(), 3872);
    uint8_t eight[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    // Origin 2 counts from the end, so the position is 3872 - 4 = 3868. Eight bytes would end at
    // 3876, and the write is refused instead of being cut to four.
    block.Seek(-4, 2);
    EXPECT_EQ(block.Write(eight, 8), -1);
    block.Seek(3868, 0);
    // The same span is shortened for a read: 3872 - 3868 = 4 bytes arrive and the position stops
    // exactly at the end.
    EXPECT_EQ(block.Read(eight, 8), 4);
    EXPECT_EQ(block.Position(), 3872);
    EXPECT_EQ(block.Read(eight, 8), 0);
    // A position before the start reads nothing and must not touch memory ahead of the view.
    block.Seek(-1, 0);
    EXPECT_EQ(block.Read(eight, 1), 0);
    // The typed form refuses the whole write and leaves the bytes alone.
    EXPECT_EQ(block.WriteItemBytes(19, 151, eight, 8), TBlockAccess::OutsideLayout);
    EXPECT_EQ(block.ReadWord(19, 151), 0);
}

TEST_F(SharedBlocks, ATypedWriteAcrossTheEndOfAShortViewIsRefusedWhole)
{
    // A server's object two bytes into the detector kind (13.2 at 3500).
    kyrshm::SharedMapping server;
    // The integer 13.2 takes bytes 3500 to 3503, but this view ends after 3501, so only its first
    // half is mapped.
    ASSERT_EQ(server.open(kyrshm::kMonitorBlock, 3502, true), kyrshm::OpenStatus::Ok);
    server.data()[3500] = 0x11;
    server.data()[3501] = 0x22;
    TKyrSharedData block(kyrshm::kMonitorBlock, false);
    ASSERT_EQ(block.Size(), 3502);
    // The value -1 would turn every byte it reached into 0xFF. The markers 0x11 and 0x22 therefore
    // reveal even a partial write.
    EXPECT_EQ(block.WriteInteger(13, 2, -1), TBlockAccess::OutsideLayout);
    EXPECT_EQ(server.data()[3500], 0x11);
    EXPECT_EQ(server.data()[3501], 0x22);
    // An item that ends inside the view goes as usual.
    EXPECT_EQ(block.WriteDouble(13, 1, 2.5), TBlockAccess::Done);
    TBlockAccess r = TBlockAccess::NoBlock;
    EXPECT_EQ(block.ReadDouble(13, 1, &r), 2.5);
    EXPECT_EQ(r, TBlockAccess::Done);
}

TEST_F(SharedBlocks, MutexNamesFollowTheBlockAndAnEmptyNameTheApplication)
{
    TKyrSharedData block(kyrshm::kStageBlock, true);
    // The lock name is the block name plus "_MUT". Processes must derive the same name to exclude
    // each other, so the suffix is part of the agreement between them.
    EXPECT_EQ(block.Mutex().Name(), QStringLiteral("KyrStageData_MUT"));
    EXPECT_EQ(block.Mutex().Timeout(), 100);
    TMutex m;
    m.SetName(QString());
    EXPECT_EQ(m.Name(), QCoreApplication::applicationName() + QLatin1Char('_'));
    // Names are cut to 99 characters: of the 150 given here, the last 51 are dropped.
    m.SetName(QString(150, QLatin1Char('x')));
    EXPECT_EQ(m.Name().size(), 99);
}

TEST_F(SharedBlocks, ReadsOutsideTheBlocksLayoutAreRefused)
{
    TKyrMonitData monitor(kyrshm::kMonitorBlock, true);
    // The cases cover an item past the end of its table, a negative item and tables that take no
    // such read. Each must give 0 together with OutsideLayout, since 0 alone could also be a
    // stored value.
    struct Case {
        uint8_t table;
        int32_t item;
    };
    for (const Case c :
        { Case { 4, 23 }, Case { 6, 201 }, Case { 6, -1 }, Case { 2, 0 }, Case { 9, 23 }, Case { 40, 0 } }) {
        TBlockAccess r = TBlockAccess::Done;
        EXPECT_EQ(monitor.ReadInteger(c.table, c.item, &r), 0) << int(c.table) << "." << c.item;
        EXPECT_EQ(r, TBlockAccess::OutsideLayout) << int(c.table) << "." << c.item;
    }
}

TEST_F(SharedBlocks, AMasterSetsTheBlocksUpAsTheServersDo)
{
    // The start values differ from the zeros of fresh memory, so these checks show that the master
    // wrote them. The owner key -2 marks a stage that nobody owns.
    TKyrMonitData monitor(kyrshm::kMonitorBlock, true);
    TKyrStageData stage(kyrshm::kStageBlock, true);
    EXPECT_EQ(monitor.GetMoveFlag(), -1);
    EXPECT_EQ(monitor.GetDetectorKind(), 1);
    EXPECT_EQ(monitor.GetErrorCursor(), -1);
    EXPECT_EQ(monitor.GetCLType(), 1);
    EXPECT_EQ(stage.GetOwnerKey(), -2);
}

TEST_F(SharedBlocks, ASecondMasterKeepsTheLiveMastersTokenAndLeavesItsNames)
{
    TKyrStageData live(kyrshm::kStageBlock, true);
    const int32_t key = live.AcquireOwner(QStringLiteral("PROCESS_VIEW"));
    // Without a valid key the comparisons below would hold for a block that was never owned.
    ASSERT_GT(key, 0);
    {
        // This second master finds the block alive. It must not run the start setup, which would
        // put the owner key back to -2 while the first owner still works with its own key.
        TKyrStageData second(kyrshm::kStageBlock, true);
        EXPECT_TRUE(second.AnotherMaster());
        EXPECT_FALSE(second.Master());
        EXPECT_EQ(second.GetOwnerKey(), key);
    }
    EXPECT_TRUE(live.Master());
    EXPECT_EQ(live.GetOwnerKey(), key);
    // Opening by name after the second master is gone proves that its destructor left the names in
    // place. Had it removed them, this slave would find no block.
    TKyrStageData slave(kyrshm::kStageBlock, false);
    ASSERT_TRUE(slave.HasView());
    EXPECT_EQ(slave.GetOwnerName(), QStringLiteral("PROCESS_VIEW"));
}

TEST_F(SharedBlocks, TheStageOwnershipTokenIsTakenOnceAndReleasedOnlyByItsKey)
{
    TKyrStageData stage(kyrshm::kStageBlock, true);
    const int32_t key = stage.AcquireOwner(QStringLiteral("PROCESS_VIEW"));
    EXPECT_GE(key, 1);
    EXPECT_LE(key, 999);
    EXPECT_EQ(stage.GetOwnerName(), QStringLiteral("PROCESS_VIEW"));
    EXPECT_EQ(stage.GetOwnerKey(), key);
    EXPECT_EQ(stage.AcquireOwner(QStringLiteral("OTHER")), -1);
    // Picks a key that is wrong but still within 1 to 999: 999 becomes 1, and 41 would become 42.
    // The refusal then comes from the mismatch and not from the range.
    EXPECT_FALSE(stage.ReleaseOwner(key == 999 ? 1 : key + 1));
    EXPECT_EQ(stage.GetOwnerName(), QStringLiteral("PROCESS_VIEW"));
    EXPECT_TRUE(stage.ReleaseOwner(key));
    EXPECT_EQ(stage.GetOwnerName(), QString());
    EXPECT_EQ(stage.GetOwnerKey(), -2);
    // -2 equals the stored key of a free stage, so a plain comparison would accept it. Release
    // must refuse it all the same.
    EXPECT_FALSE(stage.ReleaseOwner(-2));
    EXPECT_GT(stage.AcquireOwner(QStringLiteral("OTHER")), 0);
}

TEST_F(SharedBlocks, ALongOwnerNameIsCutSoItsTerminatorStaysInsideTheSlot)
{
    TKyrStageData stage(kyrshm::kStageBlock, true);
    // The slot holds 100 bytes from offset 120: 99 characters up to 218 and the terminator at 219.
    // The key follows at 220, and a longer name would run into it.
    const int32_t key = stage.AcquireOwner(QString(150, QLatin1Char('N')));
    ASSERT_GT(key, 0);
    EXPECT_EQ(stage.GetOwnerName(), QString(99, QLatin1Char('N')));
    EXPECT_EQ(stage.View()[219], 0);
    EXPECT_EQ(int32At(stage.View(), 220), key);
}

TEST_F(SharedBlocks, StageStatusWordsAndPositionsComeFromTheirAxes)
{
    TKyrStageData stage(kyrshm::kStageBlock, true);
    // Each axis has two status words, so axis 4 uses words 8 and 9. The words start at byte 80,
    // which puts these two at 80 + 8 * 4 = 112 and at 116. Axis 0 gets only 0x4, which reads as
    // initialized but neither moving nor locked.
    ASSERT_EQ(stage.SetStatusWords({ 0x4, 0x0, 0, 0, 0, 0, 0, 0, 0x5, 0xB }), TBlockAccess::Done);
    EXPECT_EQ(int32At(stage.View(), 112), 0x5);
    EXPECT_EQ(int32At(stage.View(), 116), 0xB);
    bool moving = false, initialized = false, s0 = false, s1 = false;
    EXPECT_EQ(stage.GetAxisStatus(4, moving, initialized, s0, s1), TBlockAccess::Done);
    EXPECT_TRUE(moving && initialized && s0 && s1);
    EXPECT_TRUE(stage.IsAxisLocked(4));
    // An axis that does not exist is read as X.
    EXPECT_TRUE(stage.IsAxisInitialized(7));
    EXPECT_FALSE(stage.IsAxisMoving(7));
    EXPECT_FALSE(stage.IsAxisLocked(-1));

    // Items 4.7 and 4.8 hold positions as floating values, while 4.4 to 4.6 are integers. The
    // getter hides this difference by returning a float for either kind.
    EXPECT_EQ(stage.WriteExtended(4, 7, 1500.25), TBlockAccess::Done);
    EXPECT_EQ(stage.WriteInteger(4, 4, 3200), TBlockAccess::Done);
    EXPECT_EQ(stage.WriteInteger(4, 6, -900), TBlockAccess::Done);
    EXPECT_FLOAT_EQ(stage.GetAxisPosition(0), 1500.25f);
    EXPECT_FLOAT_EQ(stage.GetAxisPosition(2), 3200.0f);
    EXPECT_FLOAT_EQ(stage.GetAxisPosition(4), -900.0f);
    // The fallback for positions is not the one for status: axis 9 gives item 4.4, the same as
    // axis 2, and not the 1500.25 of X.
    EXPECT_FLOAT_EQ(stage.GetAxisPosition(9), 3200.0f);
    EXPECT_EQ(stage.SetJogFast(true), TBlockAccess::Done);
    // True is stored as a word with all bits set, 0xFFFF, and not as 1. The word sits at 224,
    // directly behind the four bytes of the owner key.
    EXPECT_EQ(stage.View()[224], 0xFF);
    EXPECT_EQ(stage.View()[225], 0xFF);
}

TEST_F(SharedBlocks, StageMemoryWritesSaveTheirKeyWithTheScaledValue)
{
    TKyrMonitData monitor(kyrshm::kMonitorBlock, true);
    monitor.SetDataFolder(dataFolder());
    struct Case {
        TStageMemory item;
        double value;
        const char* key;
        const char* text;
    };
    // Positions are saved in thousandths and rounded down, not towards zero: 12.3456 gives 12345.6
    // and then 12345, while -1.5005 gives -1500.5 and then -1501. EuOffset is rounded down without
    // scaling, so 3.7 becomes 3 and -0.5 becomes -1. The value 4.35 lies slightly below its
    // decimal form in binary, yet it must come out as 4350 and not 4349.
    const Case cases[] = {
        { TStageMemory::APositionX, 12.3456, "A_POSITION_X", "12345" },
        { TStageMemory::RotCenterY, 4.35, "ROT_CENTER_Y", "4350" },
        { TStageMemory::ZSafetyLimit, -1.5005, "Z_SAFETY_LIMIT", "-1501" },
        { TStageMemory::EuOffset, 3.7, "EU_OFFSET", "3" },
        { TStageMemory::EuOffset, -0.5, "EU_OFFSET", "-1" },
        { TStageMemory::BPositionR, 90.0, "B_POSITION_R", "90000" },
    };
    IniFile ini(dataPath(QStringLiteral("KYRInitData.INI")));
    for (const Case& c : cases) {
        EXPECT_EQ(monitor.SetStageMemory(c.item, c.value), TBlockAccess::Done);
        // The block keeps the value unrounded; only the file text is scaled and cut. An exact
        // comparison is right because the same double comes back.
        EXPECT_EQ(monitor.GetStageMemory(c.item), c.value);
        EXPECT_EQ(
            ini.ReadString(QStringLiteral("STAGE"), QString::fromLatin1(c.key), QString()), QString::fromLatin1(c.text))
            << c.key;
    }
    // An item the block refuses must not reach the file either, otherwise file and memory would
    // disagree after the next start.
    EXPECT_EQ(monitor.SetStageMemory(TStageMemory::OriFlat, 1.0), TBlockAccess::OutsideLayout);
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("STAGE"), QStringLiteral("ORI_FLAT")));
}

TEST_F(SharedBlocks, TheZSafetyFlagIsSavedAsOnOrOffOnlyByTheSavingWriter)
{
    TKyrMonitData monitor(kyrshm::kMonitorBlock, true);
    monitor.SetDataFolder(dataFolder());
    IniFile ini(dataPath(QStringLiteral("KYRInitData.INI")));
    // This setter changes only the block, so no file appears, whereas SetZSafety below also saves
    // the key.
    EXPECT_EQ(monitor.SetZSafetyValue(true), TBlockAccess::Done);
    EXPECT_TRUE(monitor.GetZSafety());
    EXPECT_FALSE(QFileInfo::exists(ini.FileName()));
    monitor.SetZSafety(true);
    EXPECT_EQ(
        ini.ReadString(QStringLiteral("STAGE"), QStringLiteral("Z_SAFETY_FLAG"), QString()), QStringLiteral("ON"));
    monitor.SetZSafety(false);
    EXPECT_FALSE(monitor.GetZSafety());
    EXPECT_EQ(
        ini.ReadString(QStringLiteral("STAGE"), QStringLiteral("Z_SAFETY_FLAG"), QString()), QStringLiteral("OFF"));
    // The flag is stored as a number and counts as on only above 0.5. Exactly 0.5 is still off.
    EXPECT_EQ(monitor.WriteExtended(1, 22, 0.5), TBlockAccess::Done);
    EXPECT_FALSE(monitor.GetZSafety());
    EXPECT_EQ(monitor.WriteExtended(1, 22, 0.51), TBlockAccess::Done);
    EXPECT_TRUE(monitor.GetZSafety());
}

TEST_F(SharedBlocks, ASaveIntoAMissingDataFolderRaisesAfterTheBlockWasWritten)
{
    TKyrMonitData monitor(kyrshm::kMonitorBlock, true);
    monitor.SetDataFolder(QStringLiteral("C:\\Nowhere"));
    const QString cwd = QDir::currentPath();
    // The block is written before the save is tried, so a caller that catches the exception must
    // expect the new value to be in force already.
    EXPECT_THROW(monitor.SetStageMemory(TStageMemory::Eucentric, 5.0), EInOutError);
    EXPECT_EQ(monitor.GetStageMemory(TStageMemory::Eucentric), 5.0);
    EXPECT_EQ(QDir::currentPath(), cwd);
    TKyrMonitData unset(kyrshm::kMonitorBlock, false);
    // A block whose data folder was never set fails in the same way as one with a missing folder.
    EXPECT_THROW(unset.SetZSafety(true), EInOutError);
}

TEST_F(SharedBlocks, RegisteringTheFaradayCupStoresTheStagePositionInThousandths)
{
    TKyrMonitData monitor(kyrshm::kMonitorBlock, true);
    TKyrStageData stage(kyrshm::kStageBlock, true);
    monitor.SetDataFolder(dataFolder());
    // The stage items hold thousandths, and the registration divides by 1000: 12500 is stored as
    // 12.5 and the 180 of item 4.6 as 0.18. Saving multiplies by 1000 again, so the file shows the
    // stage's own figures.
    ASSERT_EQ(stage.WriteExtended(4, 7, 12500.0), TBlockAccess::Done);
    ASSERT_EQ(stage.WriteExtended(4, 8, -250.0), TBlockAccess::Done);
    ASSERT_EQ(stage.WriteInteger(4, 4, 7000), TBlockAccess::Done);
    ASSERT_EQ(stage.WriteInteger(4, 5, 30), TBlockAccess::Done);
    ASSERT_EQ(stage.WriteInteger(4, 6, 180), TBlockAccess::Done);
    EXPECT_EQ(RegisterFCupPosition(stage, monitor), TBlockAccess::Done);
    EXPECT_DOUBLE_EQ(monitor.GetStageMemory(TStageMemory::FCupPositionX), 12.5);
    EXPECT_DOUBLE_EQ(monitor.GetStageMemory(TStageMemory::FCupPositionR), 0.18);
    IniFile ini(dataPath(QStringLiteral("KYRInitData.INI")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("STAGE"), QStringLiteral("F_CUP_POSITION_X"), QString()),
        QStringLiteral("12500"));
    EXPECT_EQ(
        ini.ReadString(QStringLiteral("STAGE"), QStringLiteral("F_CUP_POSITION_Y"), QString()), QStringLiteral("-250"));
    EXPECT_EQ(
        ini.ReadString(QStringLiteral("STAGE"), QStringLiteral("F_CUP_POSITION_T"), QString()), QStringLiteral("30"));
}

TEST_F(SharedBlocks, MonitoringSEMCoefficientsAreSavedButBeamValuesAreNot)
{
    TMonitoringSEMData msem(kyrshm::kMonitoringSEMBlock, true);
    msem.SetDataFolder(dataFolder());
    // Coefficients are saved with three decimals, so 1.23456 becomes 1.235. The other two items
    // change the block only, which the section listing below confirms by holding a single key.
    EXPECT_EQ(msem.SetValue(TMSemItem::A1SXk, 1.23456), TBlockAccess::Done);
    EXPECT_EQ(msem.SetValue(TMSemItem::WorkingDistance, 6.0), TBlockAccess::Done);
    EXPECT_EQ(msem.SetValue(TMSemItem::BeamShiftOutputX, -3.5), TBlockAccess::Done);
    EXPECT_EQ(msem.GetValue(TMSemItem::WorkingDistance), 6.0);
    IniFile ini(dataPath(QStringLiteral("MonitoringSEMData.INI")));
    EXPECT_EQ(
        ini.ReadString(QStringLiteral("Coefficient"), QStringLiteral("A1SXk"), QString()), QStringLiteral("1.235"));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Coefficient")), QStringList { QStringLiteral("A1SXk") });
    EXPECT_EQ(TMonitoringSEMData::CoefficientKey(0), QStringLiteral("VA1SX"));
    EXPECT_EQ(TMonitoringSEMData::CoefficientKey(24), QStringLiteral("A2TYk"));
    // Keys run from 0 to 24. An index past the last one gives an empty name instead of an error.
    EXPECT_EQ(TMonitoringSEMData::CoefficientKey(25), QString());
}

int filesWritten = 0;
void countWrite(AtomicWriteStep step)
{
    // One Created step stands for one rewrite of a file, so the other steps must not be counted.
    if (step == AtomicWriteStep::Created)
        ++filesWritten;
}

// A condition sets its coefficients in one batch: the file is written once
// and ends byte for byte as the single saves leave it, a key set twice
// included; a failure is raised at the commit, after the block took every value.
TEST_F(SharedBlocks, ABatchOfCoefficientsWritesTheFileOnceAsSingleSavesWould)
{
    TMonitoringSEMData msem(kyrshm::kMonitoringSEMBlock, true);
    msem.SetDataFolder(dataFolder());
    const QString path = dataPath(QStringLiteral("MonitoringSEMData.INI"));
    // The comment line, the foreign section and the existing key show that a save keeps what it
    // does not own and replaces a value in place.
    const QByteArray seed = "; kept\r\n[Coefficient]\r\nDGXk= 9.000\r\n[Other]\r\nx=1\r\n";
    // A1SXk occurs twice, so its last value, 2.0, must win. WorkingDistance is no coefficient and
    // must leave no trace in the file.
    const std::pair<TMSemItem, double> sets[] = { { TMSemItem::A1SXk, 1.23456 }, { TMSemItem::DGXk, -0.5 },
        { TMSemItem::WorkingDistance, 6.0 }, { TMSemItem::VA2TY, 12.3456 }, { TMSemItem::A1SXk, 2.0 } };
    testenv::writeFile(QStringLiteral("KYR/Data/MonitoringSEMData.INI"), seed);
    for (const auto& [item, value] : sets)
        msem.SetValue(item, value);
    const QByteArray single = testenv::readFile(path);
    EXPECT_TRUE(single.contains("A1SXk= 2.000")) << single.constData();

    // Both runs have to start from the same bytes for the comparison to mean anything.
    testenv::writeFile(QStringLiteral("KYR/Data/MonitoringSEMData.INI"), seed);
    filesWritten = 0;
    SetAtomicWriteStepHook(&countWrite);
    {
        TMonitoringSEMData::TCoefficientBatch batch(msem);
        {
            // Batches nest. Committing the inner one only hands its values on, and the file is
            // written when the outermost batch commits.
            TMonitoringSEMData::TCoefficientBatch inner(msem);
            for (const auto& [item, value] : sets)
                msem.SetValue(item, value);
            inner.Commit();
        }
        EXPECT_EQ(filesWritten, 0);
        batch.Commit();
    }
    // The hook is global to the process and is taken off before the next saves, which are not
    // meant to be counted.
    SetAtomicWriteStepHook(nullptr);
    EXPECT_EQ(filesWritten, 1);
    EXPECT_EQ(testenv::readFile(path), single);

    // Left by an exception, a batch still saves what it holds.
    try {
        TMonitoringSEMData::TCoefficientBatch batch(msem);
        msem.SetValue(TMSemItem::FSYk, 0.25);
        throw EInOutError(QStringLiteral("stopped"));
    } catch (const EInOutError&) {
    }
    EXPECT_EQ(IniFile(path).ReadString(QStringLiteral("Coefficient"), QStringLiteral("FSYk"), QString()),
        QStringLiteral("0.250"));

    TMonitoringSEMData unset(kyrshm::kMonitoringSEMBlock, false);
    TMonitoringSEMData::TCoefficientBatch batch(unset);
    // Inside a batch the setter cannot fail for lack of a folder, because the file is not touched
    // yet. The error comes out at Commit, with the value already in the block.
    EXPECT_EQ(unset.SetValue(TMSemItem::A2TYk, 3.0), TBlockAccess::Done);
    EXPECT_EQ(unset.GetValue(TMSemItem::A2TYk), 3.0);
    EXPECT_THROW(batch.Commit(), EInOutError);
}

TEST_F(SharedBlocks, TheHardwareErrorLogMovesAsideAtItsSizeLimit)
{
    const QString log = dataPath(QStringLiteral("KyrHardwareError.Log"));
    const QString backup = dataPath(QStringLiteral("BackKyrHardwareError.Log"));
    testenv::writeFile(QStringLiteral("KYR/Data/BackKyrHardwareError.Log"), "old backup");
    // One byte below the limit of 1048704, which is 1 MiB plus 128 bytes, so the log must stay
    // where it is.
    testenv::writeFile(QStringLiteral("KYR/Data/KyrHardwareError.Log"), QByteArray(1048703, 'x'));
    {
        TKyrMonitData monitor(kyrshm::kMonitorBlock, false);
    }
    EXPECT_EQ(QFileInfo(log).size(), 1048703);
    EXPECT_EQ(testenv::readFile(backup), QByteArray("old backup"));

    testenv::writeFile(QStringLiteral("KYR/Data/KyrHardwareError.Log"), QByteArray(1048704, 'y'));
    {
        // Constructing the object is enough to trigger the check, even as a slave with no block
        // present. The log then replaces the earlier backup.
        TKyrMonitData monitor(kyrshm::kMonitorBlock, false);
    }
    EXPECT_FALSE(QFileInfo::exists(log));
    EXPECT_EQ(QFileInfo(backup).size(), 1048704);
}

TEST_F(SharedBlocks, TheHardwareErrorListIsWalkedThroughTheCursor)
{
    TKyrMonitData monitor(kyrshm::kMonitorBlock, true);
    // Item 18.1 is the cursor. It is given a value of its own so that a search without result can
    // be seen to leave it alone.
    ASSERT_EQ(monitor.WriteInteger(18, 1, 5), TBlockAccess::Done);
    EXPECT_EQ(monitor.FirstError(), -1);
    EXPECT_EQ(monitor.GetErrorCursor(), 5);
    monitor.WriteWord(19, 3, 1);
    monitor.WriteWord(19, 7, 1);
    // FirstError searches from the start of the list and ignores the cursor: it finds 3 although
    // the cursor stood at 5. NextError goes on behind the cursor.
    EXPECT_EQ(monitor.FirstError(), 3);
    EXPECT_EQ(monitor.NextError(), 7);
    EXPECT_EQ(monitor.NextError(), -1);
    EXPECT_EQ(monitor.GetErrorCursor(), 7);
    // The cursor stayed at 7 when the walk ended, so an error raised later is still found by
    // calling NextError again.
    monitor.WriteWord(19, 150, 1);
    EXPECT_EQ(monitor.NextError(), 150);
    EXPECT_EQ(monitor.NextError(), -1);
    EXPECT_EQ(monitor.AcknowledgeErrors(), TBlockAccess::Done);
    EXPECT_EQ(monitor.ReadInteger(18, 0), 2);
}

TEST_F(SharedBlocks, MonitorReadersDecodeTheirItems)
{
    TKyrMonitData monitor(kyrshm::kMonitorBlock, true);
    monitor.WriteInteger(3, 0, 4);
    // A word other than 0 in 3.5 makes the aperture number invalid, whatever 3.0 holds.
    monitor.WriteWord(3, 5, 1);
    EXPECT_EQ(monitor.GetApNo(), -1);
    monitor.WriteWord(3, 5, 0);
    EXPECT_EQ(monitor.GetApNo(), 4);
    // One integer packs three values in its lower bytes: 0x01, 0x02 and 0x03. The top byte 0x7F
    // must not leak into any of them.
    monitor.WriteInteger(9, 10, 0x7F030201);
    EXPECT_EQ(monitor.GetMagStep(), 1);
    EXPECT_EQ(monitor.GetMagIndex1(), 2);
    EXPECT_EQ(monitor.GetMagIndex2(), 3);
    // Only the low byte counts, and that of 0x100 is 0.
    monitor.WriteInteger(13, 2, 0x100);
    EXPECT_EQ(monitor.GetDetectorKind(), 0);
    // The stored word is signed, but the status is returned as unsigned bits: -2 becomes 0xFFFE,
    // not a negative number.
    monitor.WriteWord(6, 3, -2);
    EXPECT_EQ(monitor.GetVacuumStatus(3), 0xFFFE);
}

namespace
{
// Knows aperture 3 only, so that both a found and a missing entry can be asked for.
struct FakeApertures : TApertureTable {
    std::optional<double> ProbeCurrent(int32_t n) override
    {
        return n == 3 ? std::optional<double>(1.5e-9) : std::nullopt;
    }
};
} // namespace

TEST_F(SharedBlocks, AnApertureMissingFromTheTableHasNoProbeCurrent)
{
    TKyrMonitData monitor(kyrshm::kMonitorBlock, false);
    // With no table set at all the result is 0.0, the same as for an aperture the table does not
    // know.
    EXPECT_EQ(monitor.GetApProbeCurrent(3), 0.0);
    FakeApertures table;
    monitor.SetApTable(&table);
    EXPECT_EQ(monitor.GetApProbeCurrent(3), 1.5e-9);
    EXPECT_EQ(monitor.GetApProbeCurrent(4), 0.0);
}

TEST_F(SharedBlocks, CanDialValuesAreLimitedToTheItemsTheLinkUses)
{
    TKyrCanDialData dial(kyrshm::kCanDialBlock, true);
    EXPECT_EQ(dial.SetDialValue(10, 200), TBlockAccess::Done);
    // Values are four-byte integers indexed from the start of the block, so item 10 lies at 10 * 4
    // = 40. Item 0 has a place by that rule but is refused, as is 11.
    EXPECT_EQ(int32At(dial.View(), 40), 200);
    EXPECT_EQ(dial.GetDialValue(10), 200);
    EXPECT_EQ(dial.SetDialValue(0, 1), TBlockAccess::OutsideLayout);
    EXPECT_EQ(dial.SetDialValue(11, 1), TBlockAccess::OutsideLayout);
}
