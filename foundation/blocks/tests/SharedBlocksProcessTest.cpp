// Two processes meeting in the same blocks: the test creates them as the
// hardware servers do, a helper process opens them as the program does.

#include <cstdio>
#include <sched.h>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>

#include "foundation/blocks/KyrBlockData.h"
#include "platform/shm/BlockLayout.h"
#include "platform/shm/Extended80.h"
#include "platform/testing/TestEnv.h"

namespace {

struct ItemCase {
    QString block;
    uint8_t table;
    int32_t item;
    TItemKind kind;
    int offset;
    double first;   // written by the test, read by the helper
    double second;  // written by the helper, read by the test
};

const std::vector<ItemCase>& itemCases()
{
    using K = TItemKind;
    static const std::vector<ItemCase> cases = {
        {kyrshm::kMonitorBlock, 5, 0, K::Byte, 460, 0xA5, 0x5A},
        {kyrshm::kMonitorBlock, 10, 1, K::Word, 3210, -1, 0x1234},
        {kyrshm::kMonitorBlock, 6, 200, K::Word, 992, 2, 7},
        {kyrshm::kMonitorBlock, 19, 151, K::Word, 3870, 1, -300},
        {kyrshm::kMonitorBlock, 3, 0, K::Integer, 436, 12, -7},
        {kyrshm::kMonitorBlock, 18, 1, K::Integer, 3564, -1, 150},
        {kyrshm::kMonitorBlock, 15, 2, K::Double, 3536, -30.5, 5.0e-3},
        {kyrshm::kMonitorBlock, 1, 7, K::Extended, 70, 12.3456, -0.001},
        {kyrshm::kMonitorBlock, 9, 14, K::Extended, 3134, 1e-7, 42.0},
        {kyrshm::kStageBlock, 4, 7, K::Extended, 28, 1234.5, -2.25},
        {kyrshm::kStageBlock, 4, 6, K::Integer, 24, 90000, -45000},
        {kyrshm::kStageBlock, 4, 24, K::Word, 224, -1, 0},
        {kyrshm::kIonBlock, 8, 16, K::Extended, 108, 3.5, 7.25},
        {kyrshm::kIonBlock, 8, 18, K::Word, 128, 5, 6},
        {kyrshm::kMonitoringSEMBlock, 20, 0, K::Double, 0, 4.5, 1.25},
        {kyrshm::kMonitoringSEMBlock, 20, 23, K::Integer, 240, 2, 3},
        {kyrshm::kMonitoringSEMBlock, 21, 38, K::Double, 592, -9.5, 9.5},
        {kyrshm::kCanDialBlock, 26, 10, K::Integer, 40, 255, 1},
        {kyrshm::kCanDialBlock, 26, 3, K::Integer2, 12, 77, -88},
    };
    return cases;
}

// The little-endian bytes that an item of the kind holds for the value.
QByteArray expectedBytes(TItemKind kind, double value)
{
    QByteArray b(ItemKindSize(kind), '\0');
    auto put = [&](uint64_t v) {
        for (int i = 0; i < b.size(); ++i)
            b[i] = static_cast<char>(v >> (8 * i));
    };
    switch (kind) {
    case TItemKind::Byte:
    case TItemKind::Word:
    case TItemKind::Integer:
    case TItemKind::Integer2: put(static_cast<uint64_t>(static_cast<int64_t>(value))); break;
    case TItemKind::Double: {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        put(bits);
        break;
    }
    case TItemKind::Extended: {
        const kyrshm::Extended80 e = kyrshm::EncodeExtended(value);
        b = QByteArray(reinterpret_cast<const char*>(e.data()), 10);
        break;
    }
    default: break;
    }
    return b;
}

TBlockAccess writeCase(TKyrSharedData& block, const ItemCase& c, double value)
{
    switch (c.kind) {
    case TItemKind::Byte: return block.WriteByte(c.table, c.item, static_cast<uint8_t>(value));
    case TItemKind::Word: return block.WriteWord(c.table, c.item, static_cast<int16_t>(value));
    case TItemKind::Integer: return block.WriteInteger(c.table, c.item, static_cast<int32_t>(value));
    case TItemKind::Double: return block.WriteDouble(c.table, c.item, value);
    case TItemKind::Extended: return block.WriteExtended(c.table, c.item, value);
    default: {
        const QByteArray b = expectedBytes(c.kind, value);
        return block.WriteItem(c.table, c.item, b.constData(), c.kind);
    }
    }
}

double readCase(TKyrSharedData& block, const ItemCase& c, TBlockAccess* r)
{
    switch (c.kind) {
    case TItemKind::Byte: return block.ReadByte(c.table, c.item, r);
    case TItemKind::Word: return block.ReadWord(c.table, c.item, r);
    case TItemKind::Integer: return block.ReadInteger(c.table, c.item, r);
    case TItemKind::Double: return block.ReadDouble(c.table, c.item, r);
    case TItemKind::Extended: return block.ReadExtended(c.table, c.item, r);
    default: {
        *r = block.ReadItem(c.table, c.item, c.kind);
        int32_t v;
        std::memcpy(&v, block.ValueBuffer(), 4);
        return v;
    }
    }
}

QStringList blockNames()
{
    return {kyrshm::kMonitorBlock, kyrshm::kIonBlock, kyrshm::kStageBlock, kyrshm::kMonitoringSEMBlock,
            kyrshm::kCanDialBlock};
}

class SharedBlocksAcrossProcesses : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const QString& name : blockNames()) {
            kyrshm::RemoveObject(name);
            kyrshm::RemoveObject(kyrshm::MutexName(name));
        }
    }
};

// Reads one line from a helper, waiting at most a minute of real time: a
// helper built with the sanitizers starts slowly on a busy machine.
QByteArray readLine(QProcess& p)
{
    while (!p.canReadLine()) {
        if (!p.waitForReadyRead(60000))
            return {};
    }
    return p.readLine().trimmed();
}

void say(const char* line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

// Opens the blocks as the program does, checks what the test wrote (through
// the accessors and at the raw byte offsets) and writes its own values back.
KYR_TEST_HELPER(slave_side)
{
    int failures = 0;
    std::map<QString, std::unique_ptr<TKyrSharedData>> blocks;
    std::map<QString, std::unique_ptr<kyrshm::SharedMapping>> raw;
    for (const QString& name : blockNames()) {
        blocks[name] = std::make_unique<TKyrSharedData>(name, false);
        raw[name] = std::make_unique<kyrshm::SharedMapping>();
        if (raw[name]->open(name, kyrshm::BlockSize(name), false) != kyrshm::OpenStatus::Ok) {
            std::printf("cannot open %s\n", qPrintable(name));
            return 2;
        }
    }
    for (const ItemCase& c : itemCases()) {
        TBlockAccess r = TBlockAccess::Done;
        const double v = readCase(*blocks[c.block], c, &r);
        const QByteArray at(reinterpret_cast<const char*>(raw[c.block]->data()) + c.offset, ItemKindSize(c.kind));
        const double want = c.kind == TItemKind::Byte ? static_cast<uint8_t>(c.first) : c.first;
        if (!Succeeded(r) || v != want || at != expectedBytes(c.kind, c.first)) {
            std::printf("item %d.%d: read %g, want %g, bytes %s\n", c.table, c.item, v, want, at.toHex().constData());
            ++failures;
        }
        if (!Succeeded(writeCase(*blocks[c.block], c, c.second)))
            ++failures;
    }
    TKyrStageData stage(kyrshm::kStageBlock, false);
    if (stage.GetOwnerName() != QStringLiteral("TEST SIDE") ||
        std::memcmp(raw[kyrshm::kStageBlock]->data() + 120, "TEST SIDE", 10) != 0) {
        std::printf("owner name not seen\n");
        ++failures;
    }
    const char helperName[] = "HELPER";
    stage.WriteItemBytes(4, 22, helperName, sizeof helperName);
    return failures == 0 ? 0 : 1;
}

TEST_F(SharedBlocksAcrossProcesses, AnotherProcessSeesEveryItemKindAtItsOffsetAndTheReverse)
{
    std::map<QString, std::unique_ptr<TKyrSharedData>> blocks;
    for (const QString& name : blockNames())
        blocks[name] = std::make_unique<TKyrSharedData>(name, true);
    for (const ItemCase& c : itemCases())
        ASSERT_EQ(writeCase(*blocks[c.block], c, c.first), TBlockAccess::Done) << c.table << "." << c.item;
    TKyrSharedData& stage = *blocks[kyrshm::kStageBlock];
    ASSERT_EQ(stage.WriteItemBytes(4, 22, "TEST SIDE", 10), TBlockAccess::Done);

    QByteArray output;
    ASSERT_EQ(testenv::runHelper(QStringLiteral("slave_side"), {}, 30000, &output), 0) << output.constData();

    for (const ItemCase& c : itemCases()) {
        TKyrSharedData& block = *blocks[c.block];
        const QByteArray at(reinterpret_cast<const char*>(block.View()) + c.offset, ItemKindSize(c.kind));
        EXPECT_EQ(at.toHex(), expectedBytes(c.kind, c.second).toHex()) << c.table << "." << c.item;
        TBlockAccess r = TBlockAccess::Done;
        const double want = c.kind == TItemKind::Byte ? static_cast<uint8_t>(c.second) : c.second;
        EXPECT_EQ(readCase(block, c, &r), want) << c.table << "." << c.item;
    }
    EXPECT_EQ(std::memcmp(stage.View() + 120, "HELPER", 7), 0);
}

// Takes the monitor block's mutex, says so, and keeps it until it is killed.
KYR_TEST_HELPER(hold_mutex)
{
    TMutex mutex;
    mutex.SetName(kyrshm::MutexName(kyrshm::kMonitorBlock));
    if (!mutex.Open())
        return 2;
    mutex.OnExecute = [](TMutex*) {
        say("held");
        std::getchar();  // until the test kills this process
    };
    return mutex.Execute() == TMutexResult::Obtained ? 0 : 3;
}

TEST_F(SharedBlocksAcrossProcesses, AHolderKilledWhileHoldingTheMutexDelaysOthersOnlyByTheWait)
{
    TKyrMonitData monitor(kyrshm::kMonitorBlock, true);
    ASSERT_EQ(monitor.WriteInteger(3, 0, 42), TBlockAccess::Done);
    ASSERT_EQ(monitor.GetApPositionX(), 0);
    ASSERT_EQ(monitor.ReadInteger(3, 0), 42);

    QProcess holder;
    holder.start(testenv::programPath(), testenv::helperArguments(QStringLiteral("hold_mutex"), {}));
    ASSERT_EQ(readLine(holder), QByteArray("held"));

    // While the holder lives, each access gives up after the bounded wait:
    // the read hands back nothing rather than the 42 of the previous read,
    // and the write reports that it was lost.
    TBlockAccess r = TBlockAccess::Done;
    EXPECT_EQ(monitor.ReadInteger(3, 0, &r), 0);
    EXPECT_EQ(r, TBlockAccess::TimedOut);
    EXPECT_EQ(monitor.WriteInteger(3, 0, 7), TBlockAccess::TimedOut);

    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(60000));

    EXPECT_EQ(monitor.ReadInteger(3, 0, &r), 42);
    EXPECT_EQ(r, TBlockAccess::Recovered);
    EXPECT_EQ(monitor.WriteInteger(3, 0, 7), TBlockAccess::Done);
    EXPECT_EQ(monitor.ReadInteger(3, 0), 7);
}

// Races for the stage token once per round. A round starts when the test
// publishes its number in a stage item nobody else uses; both racers watch
// that item in a tight loop so that they start their attempts together. The
// loop yields its core on every turn (on two cores two spinning racers would
// otherwise starve the test that starts the round) and gives up only after
// as long as the test waits for an answer: a busy machine can hold the test
// back for seconds.
KYR_TEST_HELPER(token_racer)
{
    TKyrStageData stage(kyrshm::kStageBlock, false);
    kyrshm::SharedMapping view;
    if (!stage.HasView() || view.open(kyrshm::kStageBlock, 228, false) != kyrshm::OpenStatus::Ok)
        return 2;
    const QString name = args.value(0);
    const int rounds = args.value(1).toInt();
    auto* roundWord = reinterpret_cast<int32_t*>(view.data() + kyrshm::ItemOffset(4, 0));
    say("ready");
    for (int round = 1; round <= rounds; ++round) {
        QElapsedTimer waited;
        waited.start();
        while (__atomic_load_n(roundWord, __ATOMIC_ACQUIRE) < round) {
            if (waited.elapsed() > 60000)
                return 3;  // the test went away
            sched_yield();
        }
        say(QByteArray::number(stage.AcquireOwner(name)).constData());
    }
    return 0;
}

TEST_F(SharedBlocksAcrossProcesses, OnlyOneOfTwoRacingProcessesTakesAFreeToken)
{
    TKyrStageData stage(kyrshm::kStageBlock, true);
    constexpr int kRounds = 200;
    QProcess racers[2];
    const QString names[2] = {QStringLiteral("RACER_A"), QStringLiteral("RACER_B")};
    for (int i = 0; i < 2; ++i) {
        racers[i].start(testenv::programPath(),
                        testenv::helperArguments(QStringLiteral("token_racer"), {names[i], QString::number(kRounds)}));
        ASSERT_EQ(readLine(racers[i]), QByteArray("ready"));
    }
    for (int round = 1; round <= kRounds; ++round) {
        ASSERT_EQ(stage.WriteInteger(4, 0, round), TBlockAccess::Done);
        int32_t keys[2];
        for (int i = 0; i < 2; ++i)
            keys[i] = readLine(racers[i]).toInt();
        const int winners = (keys[0] > 0) + (keys[1] > 0);
        ASSERT_EQ(winners, 1) << "round " << round << ": keys " << keys[0] << ", " << keys[1];
        const int w = keys[0] > 0 ? 0 : 1;
        ASSERT_EQ(keys[1 - w], -1) << "round " << round;
        ASSERT_EQ(stage.GetOwnerKey(), keys[w]) << "round " << round;
        ASSERT_EQ(stage.GetOwnerName(), names[w]) << "round " << round;
        ASSERT_TRUE(stage.ReleaseOwner(keys[w])) << "round " << round;
    }
    for (QProcess& p : racers)
        EXPECT_TRUE(p.waitForFinished(60000));
}
