/*
 * Checks how measurement results are stored in four binary files: .ca1 for calculated records,
 * .ca2 for result items, .mch for the match and .rep for cross-point pairs. Values are written
 * into the streams of a TResultSave, saved under a common base path, compared with fixed bytes and
 * read back through a second object. Further tests feed the readers cut, oversized and randomly
 * changed data. Reading goes in two steps, a Load call that fills a stream from its file and a
 * Read call that takes values out of it, and both report failure by returning false.
 */
#include <random>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "measure/ResultSave.h"
#include "measure/engine/LineCalc.h"
#include "platform/testing/TestEnv.h"

namespace resultsavetest
{

// The files of one point as the instrument's own program lays them out:
// one procedure (1.5, 1.25, -0.75, computed); two result items, the first
// with one segment (1, 2)-(3, 4) and one edge line (5, 6)-(7, 8), the second
// empty; a match of (2.5, -1.25); two cross-point pairs, (0, 3) at
// (100.5, 200.25) and (1, 2) not computed.
const QByteArray kCa1 = QByteArray::fromHex(
    "000000000000f03f000000000000f83f000000000000f43f000000000000e8bf000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000000000000000000000000001000000");
const QByteArray kCa2 = QByteArray::fromHex(
    "0200000001000000000000000000f03f000000000000004000000000000008400000000000001040010000000000000000001440000000"
    "00000018400000000000001c4000000000000020400000000000000000");
const QByteArray kMch = QByteArray::fromHex("000000000000f03f0000000000000440000000000000f4bf01000000");
const QByteArray kRep = QByteArray::fromHex(
    "000000000000f03f00000000020000000000000003000000000000000020594000000000000869400100000002000000000000000000000000"
    "00000000000000");

// Fills the first three places and leaves the rest zero, so whole areas can be compared with ==.
TResultArea Area(double d, double x, double y)
{
    TResultArea a {};
    a[0] = d;
    a[1] = x;
    a[2] = y;
    return a;
}

// Makes the folder and returns a path without an extension, as each Save and Load call adds its
// own. SaveCalc writes two files from it, .ca1 and .ca2.
QString Base()
{
    QDir().mkpath(testenv::root() + "/AutoProcData/R1");
    return testenv::root() + "/AutoProcData/R1/P_Q";
}

} // namespace resultsavetest

TEST(ResultSaveFiles, TheFourFilesAreWrittenByteForByteAndReadBack)
{
    using namespace resultsavetest;
    TResultSave save;
    save.ClearCalc();
    save.WriteCalcRecord(Area(1.5, 1.25, -0.75), true);
    TResultInfo info;
    TResultInfoSub* first = info.Start();
    first->Segments.push_back(TSegment({ 1, 2 }, { 3, 4 }));
    first->EdgeLines.push_back(TSegment({ 5, 6 }, { 7, 8 }));
    // A second item with nothing in it makes sure that empty lists are written with their counts
    // and read back as an item.
    info.Start();
    save.WriteResultInfo(info);
    save.WriteMatch(true, 2.5, -1.25);
    save.WriteRepos(2, 0, { { 0, 3, 100.5, 200.25 }, { 1, 2, 0, 0 } });
    ASSERT_TRUE(save.SaveCalc(resultsavetest::Base()));
    ASSERT_TRUE(save.SaveMatch(resultsavetest::Base()));
    ASSERT_TRUE(save.SaveRepos(resultsavetest::Base()));
    // Compared as hex text so that a difference can be read in the failure message.
    EXPECT_EQ(testenv::readFile(resultsavetest::Base() + ".ca1").toHex(), kCa1.toHex());
    EXPECT_EQ(testenv::readFile(resultsavetest::Base() + ".ca2").toHex(), kCa2.toHex());
    EXPECT_EQ(testenv::readFile(resultsavetest::Base() + ".mch").toHex(), kMch.toHex());
    EXPECT_EQ(testenv::readFile(resultsavetest::Base() + ".rep").toHex(), kRep.toHex());

    // A new object, so the values below can come from nowhere but the files.
    TResultSave back;
    ASSERT_TRUE(back.LoadCalc(resultsavetest::Base()));
    ASSERT_TRUE(back.LoadMatch(resultsavetest::Base()));
    ASSERT_TRUE(back.LoadRepos(resultsavetest::Base()));
    TResultArea area {};
    bool ok = false;
    ASSERT_TRUE(back.ReadCalcRecord(area, ok));
    EXPECT_EQ(area, Area(1.5, 1.25, -0.75));
    EXPECT_TRUE(ok);
    // One record was written, so the second read meets the end of the stream and says so with
    // false.
    EXPECT_FALSE(back.ReadCalcRecord(area, ok));
    ASSERT_TRUE(back.ReadResultInfo());
    ASSERT_EQ(back.ResultInfo->Count(), 2);
    ASSERT_EQ(back.ResultInfo->Items(0)->EdgeLines.size(), 1u);
    EXPECT_EQ(back.ResultInfo->Items(0)->EdgeLines[0].P2.Y, 8);
    EXPECT_EQ(back.ResultInfo->Items(0)->Segments[0].P1.X, 1);
    EXPECT_TRUE(back.ResultInfo->Items(1)->Segments.empty());
    double dx = 0, dy = 0;
    ASSERT_TRUE(back.ReadMatch(dx, dy, ok));
    EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(2.5, -1.25));
    int32_t count = 0, status = -1;
    std::vector<TReposPair> pairs;
    ASSERT_TRUE(back.ReadRepos(count, status, pairs));
    EXPECT_EQ(status, 0);
    ASSERT_EQ(count, 2);
    // Only the first pair carries a position; the whole struct is compared, indexes and
    // coordinates together.
    EXPECT_EQ(pairs[0], (TReposPair { 0, 3, 100.5, 200.25 }));
}

TEST(ResultSaveFiles, EndsFailuresAndCountsPastTheDataReadAsNothing)
{
    TResultSave save;
    // An empty calculation stream has no first record; the caller's values stay.
    TResultArea area = resultsavetest::Area(7, 8, 9);
    bool ok = true;
    EXPECT_FALSE(save.ReadCalcRecord(area, ok));
    EXPECT_EQ(area, resultsavetest::Area(7, 8, 9));
    EXPECT_TRUE(ok);
    // A repositioning that failed keeps its status and no pairs.
    save.WriteRepos(2, 3, { { 0, 1, 5, 5 }, { 2, 3, 6, 6 } });
    int32_t count = -1, status = -1;
    std::vector<TReposPair> pairs;
    ASSERT_TRUE(save.ReadRepos(count, status, pairs));
    EXPECT_EQ(status, 3);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(pairs.empty());

    // Tells the loop below which stream gets the bytes and which reader is called.
    enum class Stream { Calc, Info, Repos };
    struct Case {
        const char* what;
        Stream stream;
        QByteArray bytes;
    };
    // A reader must weigh each count against the bytes that are left before using it; trusting it
    // could mean a huge allocation or reading past the end.
    const Case cutOrHuge[] = {
        { "a record cut short", Stream::Calc, resultsavetest::kCa1.left(139) },
        { "an item count past the end", Stream::Info, QByteArray::fromHex("ffffff7f") },
        { "a segment count past the end", Stream::Info, QByteArray::fromHex("01000000ffffff0f") },
        { "an edge-line count past the end", Stream::Info, resultsavetest::kCa2.left(44) + QByteArray::fromHex("05000000") },
        { "a negative count", Stream::Info, QByteArray::fromHex("feffffff") },
        { "a pair count past the end", Stream::Repos, QByteArray::fromHex("000000000000f03f00000000ffffff7f") },
        { "a negative pair count", Stream::Repos, QByteArray::fromHex("000000000000f03f00000000ffffffff") },
    };
    for (const Case& c : cutOrHuge) {
        SCOPED_TRACE(c.what);
        TResultSave s;
        switch (c.stream) {
        case Stream::Calc:
            // The bytes go straight into the stream, so the reader is tested without a file or a
            // Load call.
            s.CalcStream.Bytes = c.bytes;
            EXPECT_FALSE(s.ReadCalcRecord(area, ok));
            EXPECT_EQ(area, resultsavetest::Area(7, 8, 9));
            break;
        case Stream::Info:
            s.InfoStream.Bytes = c.bytes;
            EXPECT_FALSE(s.ReadResultInfo());
            break;
        case Stream::Repos:
            s.ReposStream.Bytes = c.bytes;
            EXPECT_FALSE(s.ReadRepos(count, status, pairs));
            // The vector is passed to every pair case, so it must come back empty even though the
            // read failed.
            EXPECT_TRUE(pairs.empty());
        }
    }
    // Files that are not there load as false.
    EXPECT_FALSE(save.LoadCalc(testenv::root() + "/none"));
    EXPECT_FALSE(save.LoadMatch(testenv::root() + "/none"));
    EXPECT_FALSE(save.LoadRepos(testenv::root() + "/none"));
}

// Changes good files at random and runs each reader on them. The results are mostly not checked;
// the point is that the readers return, and that accepted counts fit the size of the data.
TEST(ResultSaveFiles, MangledFilesNeverCrashTheFourReaders)
{
    // A fixed seed repeats the same inputs on every run, so a failure can be reproduced.
    std::mt19937 random(20261210);
    // The environment variable can raise the number of inputs for a longer run. Unset, zero or
    // negative gives 300 for each of the four targets, 1200 in all.
    const int inputs = qEnvironmentVariableIntValue("KYR_FUZZ_INPUTS") > 0 ? qEnvironmentVariableIntValue("KYR_FUZZ_INPUTS") : 300;
    // The calculation record is doubled so that reading on to a following record is tried as well.
    const QByteArray seeds[] = { resultsavetest::kCa1 + resultsavetest::kCa1, resultsavetest::kCa2, resultsavetest::kMch,
        resultsavetest::kRep };
    for (int target = 0; target < 4; ++target)
        for (int n = 0; n < inputs; ++n) {
            QByteArray bytes = seeds[target];
            // One to six changes for each input, each of a kind chosen anew.
            const int edits = 1 + static_cast<int>(random() % 6);
            for (int e = 0; e < edits; ++e) {
                switch (random() % 4) {
                case 0:
                    // An earlier change may have cut the data to nothing, and a remainder by zero
                    // would crash the test itself.
                    if (!bytes.isEmpty())
                        bytes[static_cast<qsizetype>(random() % bytes.size())] = static_cast<char>(random());
                    break;
                case 1:
                    // The + 1 lets the cut fall anywhere from an empty file to the full length.
                    bytes.truncate(static_cast<qsizetype>(random() % (bytes.size() + 1)));
                    break;
                case 2:
                    bytes.append(static_cast<char>(random()));
                    break;
                default:
                    // A count field set to something large or negative.
                    if (bytes.size() >= 16) {
                        // Leaves room for four bytes: with 16 bytes the start is 0 to 12, and 12
                        // still ends at the last byte.
                        const qsizetype at = static_cast<qsizetype>(random() % (bytes.size() - 3));
                        const int32_t v = static_cast<int32_t>(random());
                        // Copied bytewise because the place need not be aligned for an int32_t.
                        std::memcpy(bytes.data() + at, &v, 4);
                    }
                }
            }
            const QString base = testenv::root() + QStringLiteral("/fuzz");
            const char* ext[] = { ".ca1", ".ca2", ".mch", ".rep" };
            QFile f(base + ext[target]);
            // Opening for writing alone empties the file, so nothing of the previous round remains
            // behind shorter data.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            f.close();
            TResultSave s;
            TResultArea area {};
            bool ok = false;
            double dx = 0, dy = 0;
            int32_t count = 0, status = 0;
            std::vector<TReposPair> pairs;
            switch (target) {
            case 0:
            case 1:
                // LoadCalc takes .ca1 and .ca2 together. The partner file is made empty here,
                // otherwise the last round of the other target could slip into this one.
                QFile(base + (target == 0 ? ".ca2" : ".ca1")).open(QIODevice::WriteOnly);
                (void)s.LoadCalc(base);
                // The limit of ten ends the loop even if a reader kept reporting success without
                // moving on.
                for (int r = 0; r < 10 && s.ReadCalcRecord(area, ok); ++r) { }
                if (s.ReadResultInfo()) {
                    // An item takes at least four bytes, so an accepted count times four cannot
                    // exceed the file.
                    ASSERT_LE(s.ResultInfo->Count() * 4, bytes.size());
                }
                break;
            case 2:
                (void)s.LoadMatch(base);
                (void)s.ReadMatch(dx, dy, ok);
                break;
            default:
                (void)s.LoadRepos(base);
                if (s.ReadRepos(count, status, pairs)) {
                    // The same bound for pairs, with the size one pair takes in the file.
                    ASSERT_LE(count * TResultSave::kReposPairSize, bytes.size());
                }
            }
        }
}
