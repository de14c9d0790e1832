// The ion-gun controller's history files read from fixtures written here:
// names and times, event records and beam-on periods with their samples.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <random>

#include "maintenance/utility/IonGunLog.h"
#include "maintenance/utility/tests/IonGunLogFixture.h"

namespace iongunlogtest
{

using namespace iongunlogfixture;

TEST(IonGunLog, NamesAndTimes)
{
    EXPECT_EQ(iongunlog::GetIonFileNo(QStringLiteral("IONData1.003")), QStringLiteral("003"));
    // A bare name yields the part after its dot, while this listing line yields the whole name
    // after the last space.
    EXPECT_EQ(iongunlog::GetIonFileNo(QStringLiteral("-rw 1 IONData1.007")), QStringLiteral("IONData1.007"));
    EXPECT_EQ(iongunlog::GetIonFileNo(QStringLiteral("name.")), QString()) << "the last character is not looked at";
    // With two equals signs the text after the last one is returned, so "a=" is dropped too.
    EXPECT_EQ(iongunlog::ValueAfterEqual(QStringLiteral("START=a=2026/01/05 09:00:00")), QStringLiteral("2026/01/05 09:00:00"));
    // 1:30:00 is 3600 + 1800 = 5400. A lone number counts as seconds, and one unreadable field
    // makes the whole text 0 rather than 7201.
    const struct {
        const char* text;
        int64_t seconds;
    } times[] = { { "1:30:00", 5400 }, { "0:45:10", 2710 }, { "", 0 }, { "75", 75 }, { "2:x:1", 0 } };
    for (const auto& t : times)
        EXPECT_EQ(iongunlog::TimeTextToSeconds(QString::fromLatin1(t.text)), t.seconds) << t.text;
    // Two sources of 1:30:00 and 0:45:10 in start order give these running totals.
    EXPECT_EQ(iongunlog::FormatRunningTotal(5400), QStringLiteral("   1:30: 0"));
    // 8110 seconds are 2 hours (7200), 15 minutes (900) and 10 seconds; short fields are padded
    // with blanks, not zeros.
    EXPECT_EQ(iongunlog::FormatRunningTotal(5400 + 2710), QStringLiteral("   2:15:10"));
    EXPECT_EQ(iongunlog::PaddedEventName(26).size(), 31);
}

TEST(IonGunLog, VacuumEventsAreCountedWithTheirPressuresAndACountPastTheEndIsCut)
{
    QByteArray f;
    put32(f, 5); // says five, holds two
    f += eventRecord("07-01", packed(2026, 3, 4), packed(9, 58, 12), 2.5e-5);
    f += eventRecord("07-01", packed(2026, 3, 4), packed(10, 0, 1), 3.0e-5);
    const auto counts = iongunlog::CountEvents(f);
    EXPECT_EQ(counts[iongunlog::kVacuumEvent], 2);
    // The sum over all kinds shows that no event was counted under a second kind.
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), 2);
    const auto events = iongunlog::ReadEvents(f);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(iongunlog::EventDateTimeText(events[0]), QStringLiteral("2026.03.04 09:58:12"));
    EXPECT_EQ(iongunlog::PressureText(events[1].pressurePa), QStringLiteral("3.00e-05Pa"));
    // A code outside the table counts nowhere; a file too short holds nothing.
    QByteArray other;
    put32(other, 1);
    other += eventRecord("99-99", 0, 0, 0.0);
    EXPECT_EQ(iongunlog::ReadEvents(other).front().kind, -1);
    // The explicit length is needed because the literal alone would end at its first zero byte;
    // two bytes are less than the four-byte count.
    EXPECT_TRUE(iongunlog::ReadEvents(QByteArray("\0\0", 2)).empty());
}

TEST(IonGunLog, TwoPeriodsOfThreeSamplesEachReadFromTheirOwnOffsets)
{
    QByteArray f;
    // Two start records and six samples make eight.
    put32(f, 8);
    f += startRecord(packed(1999, 12, 31), packed(23, 5, 0), 12.345);
    for (int i = 0; i < 3; ++i)
        f += sampleRecord(0, 0);
    f += startRecord(packed(2026, 1, 5), packed(9, 0, 0), 1.0);
    for (int i = 0; i < 3; ++i)
        f += sampleRecord(32768, 40000);
    const auto periods = iongunlog::ReadBeamOnPeriods(f);
    ASSERT_EQ(periods.size(), 2u);
    EXPECT_EQ(periods[0].count, 3);
    EXPECT_EQ(periods[1].count, 3);
    EXPECT_EQ(iongunlog::PeriodDateText(periods[0]), QStringLiteral("'99.12.31"));
    EXPECT_EQ(iongunlog::PeriodDateText(periods[1]), QStringLiteral("'26. 1. 5"));
    EXPECT_EQ(iongunlog::PeriodTimeText(periods[0]), QStringLiteral("23: 5"));
    // Past the four-byte count lie the four records of the first period and the second start
    // record, so the offset 94 is that of the first sample, not of its start record.
    EXPECT_EQ(periods[1].offset, 4 + 5 * 18);

    // Reading 0: full scale; 32768 and above: 0. The first period stops at
    // the next "S ", the second at the end of the file.
    const auto first = iongunlog::ReadBeamSamples(f, periods[0].offset);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_DOUBLE_EQ(first[0].AccV, 100.0);
    EXPECT_DOUBLE_EQ(first[0].ExtV, 10.0);
    EXPECT_DOUBLE_EQ(first[0].FilW, 100.0);
    const auto second = iongunlog::ReadBeamSamples(f, periods[1].offset);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_DOUBLE_EQ(second[0].AccV, 0.0);
    EXPECT_DOUBLE_EQ(second[0].Ibm, 0.0);
    // The file is 4 + 8 * 18 = 148 bytes, so this offset lies far past its end and must give an
    // empty list.
    EXPECT_TRUE(iongunlog::ReadBeamSamples(f, 1 << 20).empty());
}

TEST(IonGunLog, MangledFilesAreReadWithoutCrashing)
{
    // The fixed seed gives the same mangled files on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    QByteArray f;
    put32(f, 40);
    for (int i = 0; i < 40; ++i)
        f += i % 4 == 0 ? startRecord(packed(2026, 1, 1), 0, 1.0) : sampleRecord(100, 200);
    for (int round = 0; round < 2000; ++round) {
        QByteArray m = f;
        const int cuts = static_cast<int>(rng() % 6);
        for (int c = 0; c < cuts; ++c)
            m[static_cast<qsizetype>(rng() % m.size())] = static_cast<char>(rng());
        // The + 1 lets the cut keep the full length as well as leave nothing. It comes after the
        // byte changes because those take a remainder by the size, which must not be 0.
        m.truncate(static_cast<qsizetype>(rng() % (m.size() + 1)));
        for (const auto& p : iongunlog::ReadBeamOnPeriods(m))
            (void)iongunlog::ReadBeamSamples(m, p.offset);
        (void)iongunlog::ReadEvents(m);
        (void)iongunlog::CountEvents(m);
    }
    SUCCEED();
}

} // namespace iongunlogtest
