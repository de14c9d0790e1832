// The field-emission monitor on the simulated gun: sampling into the log,
// the archive check at the first opening of the log, the curves from a log
// read from its end, range and paging.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QChartView>
#include <QLineSeries>

#include "columns/tfe/TFEMonitorForm.h"
#include "columns/tfe/TfeLog.h"
#include "columns/tfe/tests/TfeMonitorFixture.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace tfemonitortest
{
// One minute in milliseconds, the unit of the chart's time axis.
constexpr qint64 kMinute = 60 * 1000;

// Gives each test a home folder and helpers to make the window, build logs and read the live log
// back. The system information has to exist before home() or logPath() is called, as both take
// their path from it.
class TfeMonitorFormTest : public TfeMonitorWorld
{
protected:
    void SetUp() override
    {
        TfeMonitorWorld::SetUp();
        KyrSysInfo = new TKyrSysInfo();
        QDir().mkpath(KyrSysInfo->GetHomePath());
    }
    // Dialogs are cleared before the window is made, so a message raised during its creation still
    // counts in the test.
    static TFormTFEMonitor& create()
    {
        testenv::dialogs().clear();
        CreateForm(FormTFEMonitor);
        return *FormTFEMonitor;
    }
    static QString home() { return KyrSysInfo->GetHomePath(); }
    static QString logPath() { return QDir(home()).filePath(QStringLiteral("TFELog.txt")); }
    // Splits at LF only, so each row keeps its CR. The empty piece after the last line end is
    // dropped, and an empty file gives no rows.
    static QList<QByteArray> logRows()
    {
        QList<QByteArray> rows = testenv::readFile(logPath()).split('\n');
        if (!rows.isEmpty() && rows.last().isEmpty())
            rows.removeLast();
        return rows;
    }
    // A log of `rows` samples `stepS` seconds apart from `from`.
    static QByteArray makeLog(const QDateTime& from, int rows, int stepS, bool withVac = true)
    {
        QByteArray out;
        TTFELogSample s;
        for (int i = 0; i < rows; ++i) {
            // The values repeat after 7, 13 and 5 rows, which keeps them within 5.0 to 5.6, 40 to
            // 52 and 20 to 24. A test can therefore plant a value outside these ranges and
            // recognise it.
            s.RAccV = 5.0 + (i % 7) * 0.1;
            s.REmiA = 40.0 + (i % 13);
            s.RVac = 20.0 + (i % 5);
            QByteArray line = TTfeLog::FormatRow(from.addSecs(static_cast<qint64>(i) * stepS), s);
            // RVac is the last column, so cutting at the last comma gives a row of the older
            // layout, which ends after WSupV.
            if (!withVac)
                line.truncate(line.lastIndexOf(','));
            out += line + "\r\n";
        }
        return out;
    }
    static qint64 ms(const QDateTime& t) { return t.toMSecsSinceEpoch(); }
};
} // namespace tfemonitortest

using tfemonitortest::kMinute;
using tfemonitortest::TfeMonitorFormTest;

TEST_F(TfeMonitorFormTest, AFreshRootGetsTheSchemaAndAnEmptyLogAndATickAppendsTheGunsReadBacks)
{
    TFormTFEMonitor& f = create();
    EXPECT_EQ(testenv::readFile(QDir(home()).filePath("TFELog.sch")).count("\r\n"), 17);
    EXPECT_EQ(QFileInfo(logPath()).size(), 0);
    EXPECT_FALSE(f.Timer_MainProcess->enabled());
    com().SetMSemAccV(-5.0);
    WaitWithMessages(60000);
    f.StartMonitor(1000);
    EXPECT_TRUE(f.Timer_MainProcess->enabled());
    EXPECT_EQ(f.Timer_MainProcess->interval(), 1000);
    WaitWithMessages(1000);
    const QList<QByteArray> rows = logRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].endsWith('\r'));
    TTFELogRecord r;
    // The split at LF left the CR on the row; it is cut off before parsing.
    ASSERT_TRUE(TTfeLog::ParseRow(rows[0].chopped(1), r));
    // Eleven numbers need eleven commas. The date and the time share the part before the first
    // comma, so 11 + 2 gives 13 items.
    EXPECT_EQ(rows[0].count(',') + 2, 13) << "date and time, then eleven numbers";
    // The voltage was set to -5.0 but the log holds its magnitude. The tolerance is half of the
    // third decimal, the most that rounding to three decimals can take away.
    EXPECT_NEAR(r.Sample.RAccV, std::fabs(com().GetMSemAccV()), 0.0005);
    // The log keeps the vacuum in units of 1e-8 Pa, hence the factor 1e8.
    EXPECT_NEAR(r.Sample.RVac, std::fabs(com().GetGunVacuum() * 1e8), 0.0005);
    EXPECT_GT(r.Sample.RVac, 0.0);
    EXPECT_EQ(f.SampleCount(), 1u);
    EXPECT_EQ(f.Series(TFormTFEMonitor::kAccV)->count(), 1);
    f.StopMonitor();
    EXPECT_FALSE(f.Timer_MainProcess->enabled());
    WaitWithMessages(5000);
    EXPECT_EQ(logRows().size(), 1);
}

TEST_F(TfeMonitorFormTest, TheVirtualStateLogsRandomValuesInTheStatedRanges)
{
    setHardState(kHardVirtual);
    TFormTFEMonitor& f = create();
    f.StartMonitor(1000);
    WaitWithMessages(200 * 1000);
    f.StopMonitor();
    std::vector<TTFELogRecord> rows;
    ASSERT_TRUE(TTfeLog::ReadFile(logPath(), rows));
    ASSERT_EQ(rows.size(), 200u);
    // For each column, the largest value seen as a share of its limit. The bounds alone would also
    // pass for a log full of zeros, so every column must exceed half its limit at least once.
    double top[7] = {};
    for (const TTFELogRecord& r : rows) {
        const TTFELogSample& s = r.Sample;
        const double v[] = { s.RAccV, s.RFilA, s.RFilV, s.REmiA, s.RExtV, s.RSupV, s.RVac };
        const double limit[] = { 5.0, 3.0, 10.0, 100.0, 5.0, 500.0, 100.0 };
        for (int k = 0; k < 7; ++k) {
            EXPECT_GE(v[k], 0.0);
            EXPECT_LE(v[k], limit[k]);
            top[k] = std::max(top[k], v[k] / limit[k]);
        }
        EXPECT_EQ(s.WAccV + s.WFilA + s.WExtV + s.WSupV, 0.0);
    }
    for (double t : top)
        EXPECT_GT(t, 0.5) << "the values spread over their range";
}

TEST_F(TfeMonitorFormTest, ALogMoreThanThreeWholeDaysOldIsArchivedOnceAtItsFirstOpeningNotAtCreation)
{
    enum class Opening { Append, Show };
    struct Case {
        int daysOld;
        Opening opening;
        bool archived;
    };
    // Four and three days lie on either side of the archive limit, and each age is tried with both
    // ways of opening the log.
    for (const Case c : { Case { 4, Opening::Append, true }, Case { 4, Opening::Show, true },
             Case { 3, Opening::Append, false }, Case { 3, Opening::Show, false } }) {
        SCOPED_TRACE(testing::Message() << c.daysOld << (c.opening == Opening::Show ? " shown" : " appended"));
        // The archive check is done once for a window, so each case needs a new one. The folder is
        // emptied as well: both four-day cases archive under the same "mmdd" name, and a name
        // still taken would give the second a "_2" file.
        FreeForms();
        QDir(home()).removeRecursively();
        QDir().mkpath(home());
        const QDateTime first = Now().addDays(-c.daysOld);
        const QByteArray body = makeLog(first, 3, 60);
        testenv::writeFile(QStringLiteral("Data/TFELog.txt"), body);
        TFormTFEMonitor& f = create();
        const QString archive = QDir(home()).filePath("TFE/" + first.toString("MMdd") + "TFELog.txt");
        EXPECT_FALSE(QFileInfo::exists(archive)) << "the window is made without looking at the log";
        EXPECT_EQ(testenv::readFile(logPath()), body);
        if (c.opening == Opening::Show) {
            f.Show();
            // An archived log is not shown as the live one.
            EXPECT_EQ(f.SampleCount(), c.archived ? 0u : 3u);
        } else {
            f.Sample = TTFELogSample();
            f.WriteLogRow(Now());
        }
        EXPECT_EQ(QFileInfo::exists(archive), c.archived);
        if (c.archived)
            EXPECT_EQ(testenv::readFile(archive), body);
        // Once a run: a later write finds the check done.
        f.Sample = TTFELogSample();
        f.WriteLogRow(Now());
        // Showing the window writes no row, so only the write just above counts there; the append
        // case has written twice. An archived log leaves just these rows, a kept one adds its
        // three: appending at three days old gives 3 + 2 = 5.
        const int appended = c.opening == Opening::Show ? 1 : 2;
        EXPECT_EQ(logRows().size(), c.archived ? appended : 3 + appended);
        EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
        f.hide();
    }
}

TEST_F(TfeMonitorFormTest, ALongLogIsShownFromItsEndAndReadBackOnlyAsFarAsTheOperatorPages)
{
    // Two days of a row a second, some 16 megabytes.
    constexpr int kRows = 2 * 24 * 3600;
    // The first row lies 172800 seconds back, so the last one is a second before now.
    const QDateTime from = Now().addSecs(-kRows);
    const QByteArray body = makeLog(from, kRows, 1);
    testenv::writeFile(QStringLiteral("Data/TFELog.txt"), body);
    // The whole log is parsed here as the reference for what the window reads piece by piece.
    std::vector<TTFELogRecord> whole;
    TTfeLog::ReadBytes(body, whole);
    ASSERT_EQ(whole.size(), static_cast<size_t>(kRows));
    TFormTFEMonitor& f = create();
    f.Show();
    const qint64 span = 60 * kMinute;
    const qint64 last = whole.back().Msecs;
    EXPECT_EQ(f.AxisMax(), last);
    EXPECT_EQ(f.AxisMin(), last - span);
    EXPECT_FALSE(f.AllRead());
    EXPECT_GE(f.SampleCount(), 3600u) << "the hour shown is read";
    // A quarter of the log is 43200 rows, half a day. Reading may go further back than the hour
    // shown, since it takes whole pieces, but it must stay below this.
    EXPECT_LT(f.SampleCount(), static_cast<size_t>(kRows) / 4) << "the rest waits";
    // What is drawn of the hour is what the whole log gives.
    const auto drawnAccV = [&f](qint64 lo, qint64 hi) {
        std::vector<QPointF> out;
        for (const QPointF& p : f.Series(TFormTFEMonitor::kAccV)->points())
            if (p.x() >= static_cast<qreal>(lo) && p.x() <= static_cast<qreal>(hi))
                out.push_back(p);
        return out;
    };
    const std::vector<QPointF> hour = drawnAccV(last - span, last);
    ASSERT_FALSE(hour.empty());
    EXPECT_EQ(hour.back().x(), static_cast<qreal>(last));

    // A wider range reads back as far as it shows.
    f.RadioGroup_GraghRange->setItemIndex(5);
    f.RadioGroup_GraghRangeClick(f.RadioGroup_GraghRange);
    EXPECT_EQ(f.AxisMin(), last - 24 * 60 * kMinute);
    EXPECT_GE(f.SampleCount(), static_cast<size_t>(24 * 3600));
    // The range covers 24 of the log's 48 hours, so earlier rows must still be unread.
    EXPECT_FALSE(f.AllRead());
    // "To First" reads the rest: the first row of the log leads.
    f.KyrBtn_Still->Click();
    f.KyrBtn_First->Click();
    EXPECT_TRUE(f.AllRead());
    EXPECT_EQ(f.SampleCount(), static_cast<size_t>(kRows));
    EXPECT_EQ(f.AxisMin(), whole.front().Msecs);
    // The first row has its second to itself, so exactly one point is drawn at that time.
    EXPECT_EQ(drawnAccV(whole.front().Msecs, whole.front().Msecs).size(), 1u);
    f.hide();
}

TEST_F(TfeMonitorFormTest, ALogReadFromItsEndStillEndsAtItsFirstEmptyLine)
{
    // Rows, an empty line, more rows: only those before the empty line are
    // rows, however far back the reading starts.
    const QDateTime from = Now().addSecs(-40000);
    const QByteArray before = makeLog(from, 20000, 1);
    const QByteArray after = makeLog(from.addSecs(20000), 20000, 1);
    // The first part already ends with CR LF, so one more makes the empty line. The part after it
    // is about 1.8 million bytes, more than the default piece of 1 MiB, so at that size rows are
    // handed out before the empty line is found and have to be dropped again.
    testenv::writeFile(QStringLiteral("Data/TFE/0101TFELog.txt"), before + "\r\n" + after);
    TFormTFEMonitor& f = create();
    f.KyrBtn_Still->Click();
    f.LoadLogFile(QDir(home()).filePath(QStringLiteral("TFE/0101TFELog.txt")));
    f.KyrBtn_First->Click();
    // Had the rows after the empty line been kept, this would be 40000.
    EXPECT_EQ(f.SampleCount(), 20000u);
    std::vector<TTFELogRecord> rows;
    TTfeLog::ReadBytes(before, rows);
    EXPECT_EQ(f.AxisMin(), rows.front().Msecs);
    f.KyrBtn_End->Click();
    // The end is the last row before the empty line, not the last row in the file.
    EXPECT_EQ(f.AxisMax(), rows.back().Msecs);
}

TEST_F(TfeMonitorFormTest, AnAppendErrorIsReportedOnceSamplingGoesOnAndAGoodAppendClearsIt)
{
    setHardState(kHardVirtual);
    TFormTFEMonitor& f = create();
    f.StartMonitor(1000);
    {
        // Ten bytes are fewer than the time stamp of a row alone, so no append can succeed until
        // the limit goes out of scope at the end of the block.
        testenv::FileSizeLimit limit(10);
        WaitWithMessages(3000);
        EXPECT_TRUE(f.Timer_MainProcess->enabled());
        EXPECT_TRUE(f.AppendFailed);
    }
    // Three samples failed but one message was shown: AppendFailed stays set and holds back the
    // others.
    EXPECT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_EQ(QFileInfo(logPath()).size(), 0) << "no part of a failed row stays";
    EXPECT_EQ(f.SampleCount(), 3u) << "the curves go on";
    WaitWithMessages(1000);
    EXPECT_FALSE(f.AppendFailed);
    // Only the new sample is in the file; the three that failed are not written later.
    EXPECT_EQ(logRows().size(), 1);
    {
        testenv::FileSizeLimit limit(10);
        WaitWithMessages(1000);
    }
    EXPECT_EQ(testenv::dialogs().texts().size(), 2) << "a new failure after a good row is told again";
}

TEST_F(TfeMonitorFormTest, TheFirstStartDrawsTheLiveLogAndAnOldLayoutLoadsWithTheVacuumAtZero)
{
    const QDateTime from = Now().addSecs(-3600);
    // Without the vacuum column, so the rows have 12 items instead of 13.
    testenv::writeFile(QStringLiteral("Data/TFELog.txt"), makeLog(from, 60, 60, false));
    TFormTFEMonitor& f = create();
    EXPECT_EQ(f.SampleCount(), 0u);
    f.StartMonitor(10000);
    EXPECT_EQ(f.SampleCount(), 0u) << "the log is read when the window shows it, not at the start";
    f.Show();
    EXPECT_EQ(f.SampleCount(), 60u);
    QLineSeries* vac = f.Series(TFormTFEMonitor::kVac);
    ASSERT_EQ(vac->count(), 60);
    for (const QPointF& p : vac->points())
        EXPECT_EQ(p.y(), 0.0);
    // Curves are drawn in percent of full scale: 5.0 kV of 15 kV is 33.33. The tolerance allows
    // for the point values having passed through float.
    EXPECT_NEAR(f.Series(TFormTFEMonitor::kAccV)->at(0).y(), 5.0 / 15.0 * 100.0, 1e-4);
    EXPECT_EQ(f.Series(TFormTFEMonitor::kAccV)->at(0).x(), static_cast<qreal>(ms(from)));
    // Later starts keep the curves as they are.
    f.StartMonitor(1000);
    // A second reading of the log would have doubled the count to 120.
    EXPECT_EQ(f.SampleCount(), 60u);
}

TEST_F(TfeMonitorFormTest, TheRangeGivesTheWindowWidthAndTheLiveViewScrollsByAFifthOfIt)
{
    setHardState(kHardVirtual);
    TFormTFEMonitor& f = create();
    f.RadioGroup_GraghRange->setItemIndex(5);
    f.RadioGroup_GraghRangeClick(f.RadioGroup_GraghRange);
    EXPECT_EQ(f.AxisMax() - f.AxisMin(), 24 * 60 * kMinute);
    EXPECT_EQ(f.AxisMax(), ms(Now())) << "an empty chart shows the last day";

    // Only the index is set here; StartMonitor is what takes the ten-minute range up.
    f.RadioGroup_GraghRange->setItemIndex(0);
    f.StartMonitor(1000);
    const qint64 min = f.AxisMin();
    const qint64 max = f.AxisMax();
    EXPECT_EQ(max - min, 10 * kMinute);
    WaitWithMessages(1000);
    // The chart ended at the present, so the first sample falls at the right edge and moves the
    // window by a fifth of its width, 2 of 10 minutes.
    EXPECT_EQ(f.AxisMin(), min + 2 * kMinute);
    EXPECT_EQ(f.AxisMax(), max + 2 * kMinute);
    // Sixty more samples cover one minute, which fits into the two minutes just gained.
    WaitWithMessages(60000);
    EXPECT_EQ(f.AxisMax(), max + 2 * kMinute) << "samples inside the window do not scroll it";
}

TEST_F(TfeMonitorFormTest, PagingAStoredLogMovesByFourFifthsOfTheSpanAndStopsAtItsEnds)
{
    const QDateTime from(QDate(2026, 1, 2), QTime(6, 0));
    // 181 rows a minute apart cover exactly 180 minutes, three times the one-hour span. In minutes
    // from the first row, the last window is 120 to 180.
    testenv::writeFile(QStringLiteral("Data/TFE/0102TFELog.txt"), makeLog(from, 181, 60));
    TFormTFEMonitor& f = create();
    f.KyrBtn_Still->Click();
    EXPECT_TRUE(f.StoredView);
    EXPECT_TRUE(f.KyrBtn_Load->isEnabled());
    EXPECT_TRUE(f.KyrBtn_Prev->isEnabled());
    EXPECT_FALSE(f.Label_FileName->isHidden());
    // Stands in for the operator at the file dialog: picks the file and answers OK. Any other kind
    // of dialog is cancelled, so the test fails instead of using a null pointer.
    testenv::dialogs().onModal = [](QWidget* dialog) {
        auto* d = qobject_cast<QFileDialog*>(dialog);
        EXPECT_TRUE(d != nullptr);
        if (!d)
            return static_cast<int>(mrCancel);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("TFE LOG File"));
        d->selectFile(QDir(d->directory()).filePath("0102TFELog.txt"));
        return static_cast<int>(mrOk);
    };
    f.KyrBtn_Load->Click();
    // The handler is taken away again so that it does not answer later dialogs.
    testenv::dialogs().onModal = nullptr;
    EXPECT_EQ(f.Label_FileName->Caption(), QStringLiteral("0102TFELog.txt"));
    ASSERT_EQ(f.SampleCount(), 181u);
    const qint64 first = ms(from);
    const qint64 last = ms(from.addSecs(180 * 60));
    const qint64 span = 60 * kMinute;
    EXPECT_EQ(f.AxisMin(), last - span) << "a long log shows its end";
    f.KyrBtn_First->Click();
    EXPECT_EQ(f.AxisMin(), first);
    EXPECT_EQ(f.AxisMax(), first + span);
    f.KyrBtn_Prev->Click();
    EXPECT_EQ(f.AxisMin(), first) << "Previous at the first sample stays";
    EXPECT_EQ(f.AxisMax(), first + span);
    f.KyrBtn_Next->Click();
    // Four fifths of 60 minutes is 48, so the window now covers 48 to 108 and keeps 12 minutes of
    // the page before.
    EXPECT_EQ(f.AxisMin(), first + span * 8 / 10);
    f.KyrBtn_End->Click();
    EXPECT_EQ(f.AxisMax(), last);
    f.KyrBtn_Next->Click();
    EXPECT_EQ(f.AxisMax(), last) << "Next at the last sample stays";
    f.KyrBtn_Prev->Click();
    // From 120 to 180 back by 48 minutes gives 72 to 132.
    EXPECT_EQ(f.AxisMin(), last - span - span * 8 / 10);

    // Back to live: the live log (empty) is shown again.
    f.KyrBtn_Live->Click();
    EXPECT_FALSE(f.StoredView);
    EXPECT_TRUE(f.Label_FileName->isHidden());
    EXPECT_FALSE(f.KyrBtn_Load->isEnabled());
    EXPECT_EQ(f.SampleCount(), 0u);
}

TEST_F(TfeMonitorFormTest, ALongLogIsThinnedToThePixelWidthKeepingEveryExtremeAndTheLogUntouched)
{
    const QDateTime from = Now().addSecs(-86400);
    QByteArray body = makeLog(from, 86400, 1);
    // One sample with the acceleration at full scale and the emission at 0.
    TTFELogSample spike;
    spike.RAccV = 15.0;
    // Finds a line end past the first third and steps over its two characters, so the extra row
    // goes in between two whole rows.
    const int at = body.indexOf("\r\n", body.size() / 3) + 2;
    // Half a second after row 28800 puts the spike in time order before row 28801. Rows are
    // written to whole seconds, so it reads back within a second that already has a row.
    body.insert(at, TTfeLog::FormatRow(from.addSecs(28800).addMSecs(500), spike) + "\r\n");
    testenv::writeFile(QStringLiteral("Data/TFE/big.txt"), body);
    TFormTFEMonitor& f = create();
    f.RadioGroup_GraghRange->setItemIndex(5);
    f.LoadLogFile(QDir(home()).filePath("TFE/big.txt"));
    // Thinning concerns only what is drawn: all 86400 rows and the spike stay in memory.
    EXPECT_EQ(f.SampleCount(), 86401u);
    QLineSeries* acc = f.Series(TFormTFEMonitor::kAccV);
    // A pixel gives at most four points, so the bound allows for a plot about 1000 pixels wide,
    // with a few points to spare.
    EXPECT_LT(acc->count(), 4 * 1000 + 8);
    EXPECT_GT(acc->count(), 1000);
    double top = 0;
    for (const QPointF& p : acc->points())
        top = std::max(top, p.y());
    double low = 1000;
    for (const QPointF& p : f.Series(TFormTFEMonitor::kEmiA)->points())
        low = std::min(low, p.y());
    // Both extremes can come only from the spike: the other rows reach 5.6 kV at most and never
    // fall below 40 in emission. A thinning that took, say, every hundredth sample would probably
    // miss it.
    EXPECT_DOUBLE_EQ(top, 100.0);
    EXPECT_DOUBLE_EQ(low, 0.0);
    EXPECT_EQ(acc->at(0).x(), static_cast<qreal>(ms(from)));
    EXPECT_EQ(acc->at(acc->count() - 1).x(), static_cast<qreal>(ms(from.addSecs(86399))));
    EXPECT_EQ(testenv::readFile(QDir(home()).filePath("TFE/big.txt")), body);

    // A narrower window draws every sample again.
    f.RadioGroup_GraghRange->setItemIndex(0);
    f.RadioGroup_GraghRangeClick(f.RadioGroup_GraghRange);
    // Ten minutes over some 900 pixels is about 666 ms for each, less than the step between rows.
    // A pixel then holds no more than the spike and its neighbour, and up to four samples are
    // drawn as they are.
    EXPECT_EQ(acc->count(), 86401);
}

TEST_F(TfeMonitorFormTest, EveryRangeDrawsThePicksOfEachPixelOfTheTimeAxis)
{
    // Samples at uneven steps, so that pixels hold none, one, a few and many
    // of them and their edges fall between and onto samples.
    const QDateTime from = Now().addSecs(-2 * 86400);
    const int steps[] = { 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144 };
    QByteArray body;
    std::vector<TTFELogRecord> rows;
    QDateTime t = from;
    for (int i = 0; i < 20000; ++i) {
        TTFELogSample s;
        s.RAccV = (i * 7919 % 1013) * 0.01;
        // At i = 19999 the product is 2,094,475,271, just within a 32-bit int. It would overflow
        // from i = 20506 on, so a longer log needs a wider type here.
        s.REmiA = (i * 104729 % 997) * 0.1;
        s.RVac = i % 11;
        // The rows are kept as made and not read back. This works because the values have at most
        // two decimals, which the three decimals of the log hold in full.
        rows.push_back({ ms(t), s });
        body += TTfeLog::FormatRow(t, s) + "\r\n";
        t = t.addSecs(steps[i % std::size(steps)]);
    }
    testenv::writeFile(QStringLiteral("Data/TFE/uneven.txt"), body);
    TFormTFEMonitor& f = create();
    f.LoadLogFile(QDir(home()).filePath("TFE/uneven.txt"));
    // Every row read, as "To First" reads them: each range then draws from all.
    f.KyrBtn_FirstClick(f.KyrBtn_First);
    ASSERT_EQ(f.SampleCount(), rows.size());
    const qreal width = f.Chart_TFEMonitor->chart()->plotArea().width();
    // The expected points match only if the test counts pixels as the window does, including the
    // 900 assumed while the plot area has no usable width yet.
    const qint64 pixels = width >= 10.0 ? static_cast<qint64>(width) : 900;
    for (int item = 0; item < 6; ++item) {
        SCOPED_TRACE(item);
        f.RadioGroup_GraghRange->setItemIndex(item);
        f.RadioGroup_GraghRangeClick(f.RadioGroup_GraghRange);
        const qint64 bucket = f.SpanMs() / pixels;
        for (int c = 0; c < TFormTFEMonitor::kCurveCount; ++c) {
            SCOPED_TRACE(c);
            // A pixel's samples share the quotient of their time by its width;
            // more than four give their first, lowest, highest and last.
            QList<QPointF> want;
            const auto y = [&](size_t k) {
                // The value goes through float before it is compared, so that two samples that
                // become equal as float also tie here.
                return static_cast<qreal>(static_cast<float>(TFormTFEMonitor::Scaled(rows[k].Sample)[c]));
            };
            for (size_t i = 0; i < rows.size();) {
                size_t j = i + 1;
                // Pixels are counted from the epoch, not from the left edge of the window, so
                // scrolling does not regroup the samples. With 96000 ms to a pixel, 95999 and
                // 96000 fall into different ones. A width of 0 leaves each sample on its own and
                // avoids the division.
                while (bucket > 0 && j < rows.size() && rows[j].Msecs / bucket == rows[i].Msecs / bucket)
                    ++j;
                std::vector<size_t> picks;
                if (j - i <= 4) {
                    for (size_t k = i; k < j; ++k)
                        picks.push_back(k);
                } else {
                    size_t lo = i;
                    size_t hi = i;
                    for (size_t k = i + 1; k < j; ++k) {
                        // The strict comparisons keep the earliest of several equal samples, for
                        // the lowest and the highest alike.
                        lo = y(k) < y(lo) ? k : lo;
                        hi = y(k) > y(hi) ? k : hi;
                    }
                    // Ordering the two extremes by index keeps the points in time order, which
                    // also brings equal picks side by side for unique. Five rising samples 10 to
                    // 14 give 10, 10, 14, 14 and end as 10, 14.
                    picks = { i, std::min(lo, hi), std::max(lo, hi), j - 1 };
                    picks.erase(std::unique(picks.begin(), picks.end()), picks.end());
                }
                for (size_t k : picks)
                    want.append(QPointF(static_cast<qreal>(rows[k].Msecs), y(k)));
                i = j;
            }
            // The whole list is compared, so a missing, extra or reordered point fails as well as
            // a wrong value.
            EXPECT_EQ(f.Series(static_cast<TFormTFEMonitor::Curve>(c))->points(), want);
        }
    }
}

TEST_F(TfeMonitorFormTest, EachCheckBoxShowsAndHidesItsCurve)
{
    TFormTFEMonitor& f = create();
    f.CheckBox_EmiA->setChecked(false);
    EXPECT_FALSE(f.Series(TFormTFEMonitor::kEmiA)->isVisible());
    EXPECT_TRUE(f.Series(TFormTFEMonitor::kAccV)->isVisible());
    // The live log is empty here; what matters is that loading rebuilds the curves without making
    // the hidden one visible.
    f.LoadLogFile(logPath());
    EXPECT_FALSE(f.Series(TFormTFEMonitor::kEmiA)->isVisible()) << "a load keeps the choice";
    f.CheckBox_EmiA->setChecked(true);
    EXPECT_TRUE(f.Series(TFormTFEMonitor::kEmiA)->isVisible());
}
