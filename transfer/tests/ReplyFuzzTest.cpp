// Mutation runs over what outside peers and files hand the program: the
// robot loader's and the wafer robots' reply lines, the gas data files and
// the position memory table. Each run starts from well-formed seeds and
// mutates them (bit flips, cuts, repeats, splices, protocol tokens); every
// input must be taken without a crash, a sanitizer report or a hang.
//
// The suite runs a few hundred inputs a target; KYR_FUZZ_INPUTS sets the
// number (fuzz/reply_fuzz/run.sh runs 100000 under the sanitizers).
#include <chrono>
#include <cstdio>
#include <functional>
#include <atomic>
#include <random>
#include <thread>

#include <time.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QScopeGuard>

#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/net/LineFramer.h"
#include "platform/robotloader/RobotLoaderLink.h"
#include "stage/PosMemTable.h"
#include "transfer/gas/GasGunData.h"
#include "transfer/tests/TransferFixture.h"
#include "transfer/wafer/RobotControllerForRorze.h"

namespace
{

int fuzzInputs()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("KYR_FUZZ_INPUTS", &ok);
    return ok && n > 0 ? n : 300;
}

// A bound far above what one input takes, so only a hang passes it; the
// thread's own processor time, so that a busy machine does not pass it.
constexpr std::chrono::milliseconds kHangBound{ 5000 };
// Real time after which an input that has not ended is a hang.
constexpr std::chrono::seconds kWatchdogBound{ 120 };

std::chrono::nanoseconds threadTime()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

class Mutator
{
public:
    Mutator(std::vector<QByteArray> seeds, std::vector<QByteArray> tokens, uint32_t seed)
        : seeds_(std::move(seeds))
        , tokens_(std::move(tokens))
        , rng_(seed)
    {
    }
    QByteArray Next()
    {
        QByteArray b = pick(seeds_);
        const int rounds = 1 + static_cast<int>(rng_() % 6);
        for (int i = 0; i < rounds; ++i)
            mutate(b);
        return b;
    }

private:
    const QByteArray& pick(const std::vector<QByteArray>& from) { return from[rng_() % from.size()]; }
    qsizetype at(const QByteArray& b) { return b.isEmpty() ? 0 : static_cast<qsizetype>(rng_() % (b.size() + 1)); }
    void mutate(QByteArray& b)
    {
        switch (rng_() % 9) {
        case 0:
            if (!b.isEmpty())
                b[at(b) % b.size()] ^= static_cast<char>(1u << (rng_() % 8));
            break;
        case 1:
            b.insert(at(b), static_cast<char>(rng_() % 256));
            break;
        case 2:
            if (!b.isEmpty())
                b.remove(at(b) % b.size(), 1 + static_cast<qsizetype>(rng_() % 16));
            break;
        case 3:
            b.insert(at(b), pick(tokens_));
            break;
        case 4: {
            const qsizetype from = at(b);
            b.insert(at(b), b.mid(from, 1 + static_cast<qsizetype>(rng_() % 64)));
            break;
        }
        case 5:
            b.truncate(at(b));
            break;
        case 6:
            b = b.left(at(b)) + pick(seeds_).mid(at(pick(seeds_)));
            break;
        case 7: {
            static constexpr char kSyntax[] = "0123456789;/|:\r\n=[]-.,eE ";
            if (!b.isEmpty())
                b[at(b) % b.size()] = kSyntax[rng_() % (sizeof kSyntax - 1)];
            break;
        }
        default:
            // Now and then a long run of one byte, for the bounds.
            b.insert(at(b), QByteArray(static_cast<qsizetype>(rng_() % 20 == 0 ? 70000 : 300), pick(tokens_).front()));
            break;
        }
    }
    std::vector<QByteArray> seeds_;
    std::vector<QByteArray> tokens_;
    std::mt19937 rng_;
};

// Runs the target over the mutated inputs; a slow input fails, and one that
// does not end at all is ended by a watchdog with its number. The sanitizers
// of their build end the run at the first fault.
void run(const char* name, Mutator mutator, const std::function<void(const QByteArray&)>& target)
{
    const int n = fuzzInputs();
    std::atomic<int> current{ -1 };
    std::atomic<bool> done{ false };
    std::thread watchdog([&] {
        int seen = -2;
        auto since = std::chrono::steady_clock::now();
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const int now = current.load();
            if (now != seen) {
                seen = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > kWatchdogBound) {
                std::fprintf(stderr, "fuzz %s: input %d did not end: a hang\n", name, now);
                std::abort();
            }
        }
    });
    int slow = 0;
    for (int i = 0; i < n; ++i) {
        const QByteArray input = mutator.Next();
        current = i;
        const auto start = threadTime();
        try {
            target(input);
        } catch (const std::exception&) {
            // A refusal by exception is an orderly stop.
        }
        if (threadTime() - start > kHangBound) {
            ++slow;
            ADD_FAILURE() << name << " input " << i << " took over " << kHangBound.count()
                          << " ms: " << input.left(80).toHex().toStdString();
        }
    }
    done = true;
    watchdog.join();
    std::printf("fuzz %s: %d inputs, %d hangs\n", name, n, slow);
}

class ReplyFuzz : public TransferTest
{
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        // Every refused input leaves a warning; a run of thousands would drown the report.
        QLoggingCategory::setFilterRules(QStringLiteral("kyr.*.warning=false"));
    }
    void TearDown() override
    {
        QLoggingCategory::setFilterRules(QString());
        TransferTest::TearDown();
    }
};

TEST_F(ReplyFuzz, RobotLoaderRepliesAreFramedAndClassifiedWithoutFault)
{
    const QByteArray ops[] = { "HAND?", "ALIGNER?", "SLOT?", "COUNT?", "ERROR?", "PICK", "PLACE", "INIT1", "MAP" };
    Mutator m({ "OK HAND? 1\n", "OK COUNT? 25\nOK SLOT? 0\n", "NG PICK unknown\n", "OK ERROR? 32767\r\n",
                "OK MAP 1\nOK 1\n" },
              { "OK ", "NG ", "HAND?", " ", "\n", "\r", "-", "2147483648", "99999999999999999999" }, 11);
    run("robot loader", std::move(m), [&](const QByteArray& input) {
        LineFramer framer('\n', '\r', 4096);
        size_t k = 0;
        for (const LineFramer::Piece& p : framer.Feed(input)) {
            EXPECT_LE(p.line.size(), 4096);
            int value = 0;
            (void)RobotLoaderLink::Classify(p.line, ops[k++ % std::size(ops)], value);
        }
        (void)framer.TakeFragment();
    });
}

TEST_F(ReplyFuzz, WaferRobotRepliesAreTakenWithoutFault)
{
    TFormRobotControllerForRorze link;
    const QString commands[] = { "GET:MAPDT/P1;", "GET:CLAMP/ARM1;", "GET:STATE/P2;", "GET:STATE/LP1;", "MOV:OPEN/P1;",
                                 "SET:ALIGN/SCHB;", "MOV:ALIGN;", "MOV:INIT/ALL;" };
    Mutator m({ "ACK:MAPDT/P1;\rINF:MAPDT/P1/0110000000000000000000000;\r", "INF:CLAMP/ON/ARM1;\r",
                "INF:STATE/P2/108;\r", "INF:STATE/LP1/C000;\r", "CAN:OPEN/P1|BUSY;\r", "NAK:ALIGN;\r",
                "ACK:ERR/OPEN/P1;\r", "ABS:ALIGN/SCHB;\r", "INF:READY;\r\n", "INF:INIT/ALL;\r" },
              { "INF:", "ACK:", "NAK:", "CAN:", "ABS:", "MAPDT/P", "CLAMP/", "STATE/", "|", ";", "/", "\r", "ERR" },
              12);
    uint32_t i = 0;
    run("wafer robot", std::move(m), [&](const QByteArray& input) {
        const int ch = static_cast<int>(i % 2);
        link.Idle[ch] = (i % 5) == 0;
        link.Pending[ch] = TFormRobotControllerForRorze::CommandBody(commands[i % std::size(commands)]);
        ++i;
        link.ReceiveBytes(ch, input);
        for (int s = 0; s < TFormRobotControllerForRorze::kSlots; ++s)
            EXPECT_GE(link.GetSlotState(ch, s), -1);
    });
}

TEST_F(ReplyFuzz, GasDataFilesAreReadOrRefusedWithoutFault)
{
    const QString path = TGasGunData::GasFilePath(QStringLiteral("Fuzz"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Each input is a new file just written: without this every key would read it again.
    IniFile::SetSettleTime(0);
    const auto settle = qScopeGuard([] { IniFile::SetSettleTime(1000000000); });
    Mutator m({ "[HEADER]\r\nGAS_NAME=Fuzz\r\nGUN_ENABLE=1\r\nGUN_PORT=3\r\nLIFE_TIME=100\r\nSTART_TIME=2026/03/04 "
                "10:17\r\nDEPOSETCOUNT=2\r\n[PROC_RATE]\r\nSi=0.3\r\n[SETTING_DATA_00]\r\nSET_NAME=a\r\nTHICK_RATE=0.1\r\n"
                "[SETTING_DATA_01]\r\nBEAM_TYPE=1\r\n",
                "[HEADER]\r\nDELTA_X=1e308\r\nDELTA_Y=-0,5\r\nFLOWVALUE=\"12\"\r\n" },
              { "[", "]", "=", "\r\n", "HEADER", "SETTING_DATA_", "DEPOSETCOUNT=", "1e999", "nan", "\"", ";" }, 13);
    run("gas data", std::move(m), [&](const QByteArray& input) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(input);
        f.close();
        TGasGunData gas;
        (void)gas.LoadFromFile(QStringLiteral("Fuzz"));
        EXPECT_GE(gas.SettingCount, 0);
        EXPECT_LE(gas.SettingCount, kMaxGasSettings);
        testenv::dialogs().clear();
    });
}

TEST_F(ReplyFuzz, PositionMemoryTablesAreReadWithoutFaultAndReadBackAlike)
{
    auto record = [](const char* name, const char* comment, int32_t v) {
        return TPosMemRecord{ QLatin1String(name), QLatin1String(comment), v, -v, v, v, -v };
    };
    Mutator m({ posmemtable::Encode({}), posmemtable::Encode({ record("a.bmp", "caf\xe9", 5) }),
                posmemtable::Encode({ record("201213-101010-5.bmp", "2020/12/13 10:10", 1), record("b.bmp", "", -7) }) },
              { QByteArray(4, '\xff'), QByteArray(4, '\0'), QByteArray("\x7f\xff\xff\xff", 4), QByteArray(536, 'x') }, 14);
    run("position memory", std::move(m), [&](const QByteArray& input) {
        posmemtable::Decoded d;
        if (!posmemtable::Decode(input, d))
            return;
        EXPECT_LE(static_cast<qsizetype>(d.Records.size()), input.size() / posmemtable::kRecordSize);
        posmemtable::Decoded back;
        ASSERT_TRUE(posmemtable::Decode(posmemtable::Encode(d.Records), back));
        ASSERT_EQ(back.Records.size(), d.Records.size());
        for (size_t r = 0; r < d.Records.size(); ++r) {
            EXPECT_EQ(back.Records[r].FileName, d.Records[r].FileName);
            EXPECT_EQ(back.Records[r].Comment, d.Records[r].Comment);
        }
    });
}

} // namespace
