// The A-type gun monitor on the simulated column: samples of the link's
// read-backs into the log, the three-day archive with its date kept, the
// vacuum axis, the sampling switched by the emission sequences, and the
// "Store Load" view.
#include <gtest/gtest.h>

#include <cmath>

#include <QDir>
#include <QFileInfo>
#include <QLineSeries>
#include <QValueAxis>

#include "columns/asem/ZTFEMonitorForm.h"
#include "columns/asem/tests/ZSEMSequenceFixture.h"
#include "columns/tfe/TfeLog.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

namespace ztfemonitortest
{
// Fixture for the gun monitor. It works on real files in the home folder, while the current time
// comes from the test clock.
class ZTFEMonitorTest : public ZSEMSequenceTest
{
protected:
    void SetUp() override
    {
        ZSEMSequenceTest::SetUp();
        // Must come before home() is used, which asks this object for the path.
        KyrSysInfo = new TKyrSysInfo();
        QDir().mkpath(home());
        // Fixes "now" at nine in the morning. The ages, archive names and day counts in the tests
        // are all reckoned from this moment.
        testenv::clock().setNow(QDateTime(QDate(2026, 12, 10), QTime(9, 0)));
    }
    void TearDown() override
    {
        // The window is freed before the system info, from which the log's folder is taken.
        FreeForms();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
        ZSEMSequenceTest::TearDown();
    }
    static TFormZTFEMonitor& create()
    {
        testenv::dialogs().clear();
        CreateForm(FormZTFEMonitor);
        return *FormZTFEMonitor;
    }
    static QString home() { return KyrSysInfo->GetHomePath(); }
    static QString logPath() { return QDir(home()).filePath(QStringLiteral("TFELog.txt")); }
    static QString timeFile() { return QDir(home()).filePath(QStringLiteral("KYRZTFETime.INI")); }
    // `rows` samples a minute apart from `from`, with a gun vacuum of 30.
    static QByteArray makeLog(const QDateTime& from, int rows)
    {
        // Rows are made by the program's own FormatRow, so the samples stay readable if the row
        // layout changes. A CR LF pair ends each row.
        QByteArray out;
        TTFELogSample s;
        s.RAccV = 20.0;
        s.REmiA = 150.0;
        s.RVac = 30.0;
        for (int i = 0; i < rows; ++i)
            out += TTfeLog::FormatRow(from.addSecs(60LL * i), s) + "\r\n";
        return out;
    }
    static void writeLog(const QString& path, const QByteArray& bytes)
    {
        // Also makes the archive folder, which does not exist in a fresh home. The file is closed
        // when the function returns, before the monitor reads it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
};
} // namespace ztfemonitortest

using ztfemonitortest::ZTFEMonitorTest;

TEST_F(ZTFEMonitorTest, ATickLogsTheLinksReadBacksAndAVacuumOfZeroDrawsNoPoint)
{
    TFormZTFEMonitor& f = create();
    f.StartMonitor(10000);
    // The log takes magnitudes in other units: -15000 becomes 15.0 and 2300 becomes 2.3 by
    // dividing by 1000, while the extraction current is divided by 10, so -1234 becomes 123.4.
    can().EHTMonit = -15000;
    can().FilMonit = 2300;
    can().ExtVMonit = 3000;
    can().ExtIMonit = -1234;
    f.Timer_MainProcessTimer();
    // trimmed() removes the line end after the last row, which would otherwise give an extra empty
    // piece in the split.
    const QList<QByteArray> rows = testenv::readFile(logPath()).trimmed().split('\n');
    ASSERT_EQ(rows.size(), 1);
    std::vector<TTFELogRecord> read;
    TTfeLog::ReadBytes(rows[0], read);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_DOUBLE_EQ(read[0].Sample.RAccV, 15.0);
    EXPECT_DOUBLE_EQ(read[0].Sample.RFilA, 2.3);
    EXPECT_DOUBLE_EQ(read[0].Sample.RExtV, 3.0);
    EXPECT_DOUBLE_EQ(read[0].Sample.REmiA, 123.4);
    EXPECT_DOUBLE_EQ(read[0].Sample.RVac, 0.0);
    ASSERT_EQ(f.Series_AccVADC->count(), 1);
    // The chart shows percent of full scale: 15 of 40 is 37.5, and 123.4 of 1000 is 12.34.
    EXPECT_DOUBLE_EQ(f.Series_AccVADC->at(0).y(), 15.0 / 40.0 * 100.0);
    EXPECT_DOUBLE_EQ(f.Series_EmiAADC->at(0).y(), 123.4 / 1000.0 * 100.0);
    // Zero has no logarithm, so it gets no point on the chart, although the log row holds it as
    // 0.0.
    EXPECT_EQ(f.Series_Vac->count(), 0);
    EXPECT_EQ(f.Series_SupVADC->count(), 0);
    EXPECT_TRUE(f.Timer_MainProcess->enabled());
}

TEST_F(ZTFEMonitorTest, AStoredVacuumGoesOnTheLogarithmicRightAxis)
{
    TFormZTFEMonitor& f = create();
    const QString path = QDir(home()).filePath(QStringLiteral("some.txt"));
    writeLog(path, makeLog(Now().addSecs(-600), 5));
    f.LoadLogFile(path);
    ASSERT_EQ(f.Series_Vac->count(), 5);
    // The stored 30 is divided by 10 to the 8th before the logarithm: log10(3e-7) is about -6.523.
    EXPECT_NEAR(f.Series_Vac->at(0).y(), std::log10(30.0 / 100000000.0), 1e-4);
    EXPECT_TRUE(f.Series_Vac->attachedAxes().contains(static_cast<QAbstractAxis*>(f.AxisRight)));
    EXPECT_EQ(f.Series_SupVADC->count(), 0);
}

TEST_F(ZTFEMonitorTest, ALogIsArchivedOnceThreeWholeDaysOldAtItsFirstOpeningAndItsFirstRowTimeKept)
{
    struct Case {
        int daysOld;
        bool archived;
    };
    for (const Case c : { Case { 2, false }, Case { 3, true } }) {
        SCOPED_TRACE(c.daysOld);
        // Each case starts with an empty home folder, and the window is freed before its files are
        // removed.
        FreeForms();
        QDir(home()).removeRecursively();
        QDir().mkpath(home());
        // The age goes by dates and not by elapsed hours: from 23:30:05 three days back to 9:00
        // now is less than two and a half days, yet the log counts as three days old.
        const QDateTime first(QDate(2026, 12, 10).addDays(-c.daysOld), QTime(23, 30, 5));
        const QByteArray body = makeLog(first, 3);
        writeLog(logPath(), body);
        create();
        const QString archive
            = QDir(home()).filePath(QStringLiteral("TFE/") + first.toString(QStringLiteral("MMdd")) + "TFELog.txt");
        EXPECT_FALSE(QFileInfo::exists(archive)) << "the window is made without looking at the log";
        // The first tick opens the log.
        FormZTFEMonitor->Timer_MainProcessTimer();
        EXPECT_EQ(QFileInfo::exists(archive), c.archived);
        // Without archiving, the tick adds its row behind the old ones, so the file still begins
        // with them. After archiving, the log starts anew with the tick's own row.
        EXPECT_EQ(testenv::readFile(logPath()).startsWith(body), !c.archived);
        if (c.archived)
            EXPECT_EQ(testenv::readFile(archive), body);
        // The archive's name holds just month and day, so the year and time of the first row
        // survive in this entry.
        const IniFile ini(timeFile());
        EXPECT_EQ(ini.ReadString(QStringLiteral("__TIME_INFOMATION"), QStringLiteral("TFE_WriteLogDate"), QString()),
            c.archived ? QStringLiteral("2026/12/07 23:30:05") : QString());
        // Only once a run: later appends do not look again.
        FormZTFEMonitor->Timer_MainProcessTimer();
        // Where nothing was archived the folder is absent, and listing it gives 0 files.
        EXPECT_EQ(QDir(QDir(home()).filePath(QStringLiteral("TFE"))).entryList(QDir::Files).size(), c.archived ? 1 : 0);
    }
}

TEST_F(ZTFEMonitorTest, TheEmissionSequencesSwitchTheSampling)
{
    TFormZTFEMonitor& f = create();
    f.StartMonitor(1000);
    EXPECT_EQ(f.RdGroup_Interval->ItemIndex(), 0);
    z().StartEmission();
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(f.Timer_MainProcess->enabled());
    EXPECT_EQ(f.Timer_MainProcess->interval(), 10000);
    EXPECT_EQ(f.RdGroup_Interval->ItemIndex(), 1);

    // Sampling is switched on again before the stop, so the timer found off at the end was stopped
    // by the sequence.
    f.StartMonitor(1000);
    z().StopEmission();
    ASSERT_TRUE(runToEnd());
    EXPECT_FALSE(f.Timer_MainProcess->enabled());
}

TEST_F(ZTFEMonitorTest, AFailedEmissionStartStopsTheSampling)
{
    TFormZTFEMonitor& f = create();
    f.StartMonitor(1000);
    column().setEhtStatus(1);
    // Lets time pass so that the changed EHT status can reach the link before the start looks at
    // it.
    WaitWithMessages(600);
    z().StartEmission();
    ASSERT_TRUE(runToEnd(1000));
    EXPECT_EQ(z().SequenceState, TZSEMData::kSequenceFailed);
    EXPECT_FALSE(f.Timer_MainProcess->enabled());
}

TEST_F(ZTFEMonitorTest, TheIntervalChoiceRestartsTheSamplingAtItsPeriod)
{
    TFormZTFEMonitor& f = create();
    // Choosing an interval is enough to start the sampling; StartMonitor has not been called in
    // this test.
    f.RdGroup_Interval->setItemIndex(0);
    EXPECT_TRUE(f.Timer_MainProcess->enabled());
    EXPECT_EQ(f.Timer_MainProcess->interval(), 1000);
    f.RdGroup_Interval->setItemIndex(1);
    EXPECT_EQ(f.Timer_MainProcess->interval(), 10000);
}

TEST_F(ZTFEMonitorTest, StoreLoadDrawsRecentArchivesWithThePresentLog)
{
    TFormZTFEMonitor& f = create();
    const QString archives = QDir(home()).filePath(QStringLiteral("TFE"));
    writeLog(QDir(archives).filePath(QStringLiteral("1205TFELog.txt")), makeLog(Now().addDays(-5), 4));
    writeLog(QDir(archives).filePath(QStringLiteral("1101TFELog.txt")), makeLog(Now().addDays(-39), 7));
    // Archives count by when they were written.
    QFile old(QDir(archives).filePath(QStringLiteral("1101TFELog.txt")));
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    // Uses the real clock, not the test clock, because the file system stamps the other archive
    // with real time. Qt can set the time only while the file is open.
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addDays(-400), QFileDevice::FileModificationTime));
    old.close();
    writeLog(logPath(), makeLog(Now().addSecs(-3600), 2));

    f.KyrBtn_StillClick(f.KyrBtn_Still);
    // Four rows from the recent archive and two from the present log. The seven rows of the old
    // archive would make it 13.
    EXPECT_EQ(f.SampleCount(), 6u);
    EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
}

TEST_F(ZTFEMonitorTest, AllDataWithoutAnExchangeDateSaysSoAndOffersTheFileChoice)
{
    TFormZTFEMonitor& f = create();
    f.KyrBtn_Still->setDown(true);
    // The first answer closes the "not found" message, the second declines to look for the file.
    testenv::dialogs().answer(mrOk);
    testenv::dialogs().answer(mrNo);
    f.RadioGroup_StoreLoad->setItemIndex(2);
    EXPECT_EQ(f.SpanDays, -1);
    const QStringList texts = testenv::dialogs().texts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("not found "))) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].endsWith(QStringLiteral("KYRZTFETime.INI"))) << texts[0].toStdString();
    EXPECT_EQ(texts[1], QStringLiteral("The file memorized before is not found.Do you look for by yourself?"));

    IniFile ini(timeFile());
    ASSERT_TRUE(ini.WriteString(QStringLiteral("__TIME_INFOMATION"), QStringLiteral("TFE_EXCHANGE"),
        QStringLiteral("2026/11/20 10:00")));
    f.KyrBtn_Still->setDown(false);
    // Moves the choice away first, because setting index 2 again while it is already 2 would be no
    // change.
    f.RadioGroup_StoreLoad->setItemIndex(0);
    f.RadioGroup_StoreLoad->setItemIndex(2);
    // Counted by dates: ten days to the end of a 30-day month and ten more. By the clock it is an
    // hour short of twenty days, from 10:00 to 9:00.
    EXPECT_EQ(f.SpanDays, 20);
}
