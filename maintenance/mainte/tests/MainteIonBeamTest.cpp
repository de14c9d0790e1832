// The "Ion Beam" page against a real FTP server standing in for the
// ion-gun controller: listing by source, copy and delete, the source grid
// and the analysis of one source.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QLineSeries>
#include <QListWidget>
#include <QTcpServer>

#include "maintenance/mainte/MainteApp.h"
#include "maintenance/mainte/tests/MainteFixture.h"
#include "maintenance/utility/tests/IonGunLogFixture.h"
#include "platform/ftp/FtpClient.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/LocalFtpServer.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"

namespace mainteionbeamtest
{

// The folder below the server's root where the test puts the source files; the checks on deletion
// use the same path.
const QString kHard = QStringLiteral("h0/KYR_V4/CUSTOMDATA/HARD/");

class MainteIonBeam : public MainteWindowFixture
{
protected:
    void SetUp() override
    {
        MainteWindowFixture::SetUp();
        QString why;
        // Without a server the test is skipped, not failed. A skip in SetUp leaves out the test
        // body, but TearDown still runs.
        if (!server_.Start(testenv::root() + QStringLiteral("/os9"), why, QStringLiteral("super"), QStringLiteral("wqzj")))
            GTEST_SKIP() << why.toStdString();
        using namespace iongunlogfixture;
        ASSERT_TRUE(server_.Serve(kHard + QStringLiteral("IONData1.003"),
            "START=2026/01/05 09:00:00\r\nSTOP=2026/01/05 10:30:00\r\nTIME=1:30:00\r\n"));
        QByteArray events;
        // The leading number is the count of the records that follow: two of code 07-01 with
        // different pressures, and one of 01-001 between them.
        put32(events, 3);
        events += eventRecord("07-01", packed(2026, 1, 5), packed(9, 0, 1), 2.5e-5);
        events += eventRecord("01-001", packed(2026, 1, 5), packed(9, 0, 2), 0.0);
        events += eventRecord("07-01", packed(2026, 1, 5), packed(9, 0, 3), 3.0e-5);
        ASSERT_TRUE(server_.Serve(kHard + QStringLiteral("IONData2.003"), events));
        QByteArray beam;
        // Four records: the start record and the three samples of the loop below.
        put32(beam, 4);
        beam += startRecord(packed(2026, 1, 5), packed(9, 0, 0), 5400.0);
        for (int i = 0; i < 3; ++i)
            beam += sampleRecord(0, 16384);
        ASSERT_TRUE(server_.Serve(kHard + QStringLiteral("IONData3.003"), beam));
        // Source 007 has only this first file, enough for it to be listed and to add 0:45:10 to
        // the live-time total.
        ASSERT_TRUE(server_.Serve(kHard + QStringLiteral("IONData1.007"),
            "START=2026/01/06 09:00:00\r\nSTOP=2026/01/06 09:45:10\r\nTIME=0:45:10\r\n"));
        // The configuration is read, changed in its address and set again, so its other values are
        // kept. This is done before page() makes the window.
        SimConfig c = SimInstrument::instance().config();
        c.ipAddress = QStringLiteral("127.0.0.1");
        SimInstrument::instance().setConfig(c);
    }
    TMainteForm& page()
    {
        TMainteForm& m = make();
        // The FTP client belongs to the window, so the port the server runs on can be set only
        // once the window is made, and must be set before connecting.
        m.FTPIon->Port = server_.port;
        return m;
    }
    // Connects, selects every listed source and copies them all.
    static void connectAndCopyAll(TMainteForm& m)
    {
    m.BtnFtpConnectClick(m.BtnFtpConnect);
    // Connecting and listing finish in the background; without the wait the list could still be
    // empty and nothing would be selected.
    m.FTPIon->WaitIdle();
    for (int i = 0; i < m.ListKyr->count(); ++i)
        m.ListKyr->item(i)->setSelected(true);
    m.BtnFtpCopyClick(m.BtnFtpCopy);
    }
    static QStringList items(const QListWidget* l)
    {
        QStringList out;
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
        // Sorted so that the checks do not depend on the order in which files were listed.
        out.sort();
        return out;
    }
    static void select(QListWidget* l, const QString& text)
    {
        // Sets the state of each item, so an earlier selection is dropped as well.
        for (int i = 0; i < l->count(); ++i)
            l->item(i)->setSelected(l->item(i)->text() == text);
    }
    ftptest::LocalFtpServer server_;
};

TEST_F(MainteIonBeam, ConnectListsEachSourceOnceCopyFetchesItsThreeFilesAndDeleteRemovesThem)
{
    TMainteForm& m = page();
    EXPECT_FALSE(m.BtnFtpCopy->isEnabled());
    m.BtnFtpConnectClick(m.BtnFtpConnect);
    m.FTPIon->WaitIdle();
    // Four files are served, three ending in 003 and one in 007; the list shows each ending once.
    EXPECT_EQ(items(m.ListKyr), (QStringList { QStringLiteral("003"), QStringLiteral("007") }));
    EXPECT_TRUE(m.BtnFtpCopy->isEnabled());
    EXPECT_EQ(m.StatusBarFtp->SimpleText(), QStringLiteral("List success"));

    select(m.ListKyr, QStringLiteral("003"));
    m.BtnFtpCopyClick(m.BtnFtpCopy);
    for (const char* f : { "IONData1.003", "IONData2.003", "IONData3.003" })
        EXPECT_TRUE(QFile::exists(QDir(m.IonFtpFolder).filePath(QString::fromLatin1(f)))) << f;
    // Only the selected source is fetched.
    EXPECT_FALSE(QFile::exists(QDir(m.IonFtpFolder).filePath(QStringLiteral("IONData1.007"))));
    EXPECT_EQ(items(m.ListPc), QStringList { QStringLiteral("003") });
    EXPECT_EQ(items(m.ListPc2), QStringList { QStringLiteral("003") });

    // A missing file is only a status.
    m.FTPIon->Download(QStringLiteral("IONData9.999"), QDir(m.IonFtpFolder).filePath(QStringLiteral("x")));
    m.FTPIon->WaitIdle();
    EXPECT_EQ(m.StatusBarFtp->SimpleText(), QStringLiteral("Download failure"));

    select(m.ListKyr, QStringLiteral("003"));
    // Source 003 is selected again explicitly, so the deletion does not rely on what the copy left
    // selected.
    m.BtnDeleteClick(m.BtnDelete);
    m.FTPIon->WaitIdle();
    EXPECT_EQ(items(m.ListKyr), QStringList { QStringLiteral("007") });
    // Looks in the folder the server serves, so the file is gone there and not just from the list.
    EXPECT_FALSE(QFile::exists(QDir(server_.served).filePath(kHard + QStringLiteral("IONData2.003"))));

    m.BtnFtpQuitClick(m.BtnFtpQuit);
    EXPECT_FALSE(m.BtnFtpCopy->isEnabled());
    EXPECT_EQ(m.ListKyr->count(), 0);
}

TEST_F(MainteIonBeam, ARefusedConnectionLeavesCopyAndDeleteDisabled)
{
    TMainteForm& m = page();
    // A port nobody listens on: take a free one and give it back.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    // The system chose this port as free. Once the probe is closed nothing listens on it, so the
    // connection is refused at once.
    m.FTPIon->Port = probe.serverPort();
    probe.close();
    m.BtnFtpConnectClick(m.BtnFtpConnect);
    m.FTPIon->WaitIdle();
    EXPECT_FALSE(m.BtnFtpCopy->isEnabled());
    EXPECT_FALSE(m.BtnDelete->isEnabled());
    EXPECT_EQ(m.ListKyr->count(), 0);
}

TEST_F(MainteIonBeam, TheSourceGridTotalsLiveTimesAndTheAnalysisShowsEventsPeriodsAndSamples)
{
    TMainteForm& m = page();
    connectAndCopyAll(m);
    auto* grid = m.ControlAs<TStringGrid>("GridIonLIst1");
    EXPECT_EQ(grid->Cells(1, 1), QStringLiteral("   003"));
    // Minutes and seconds are padded with blanks, so 1:30:00 appears as "1:30: 0".
    EXPECT_EQ(grid->Cells(5, 1), QStringLiteral("   1:30: 0"));
    // A running total: 1:30:00 of source 003 plus 0:45:10 of source 007 gives 2:15:10.
    EXPECT_EQ(grid->Cells(5, 2), QStringLiteral("   2:15:10"));

    m.IonSelect(1, 1);
    EXPECT_EQ(m.TextIonNo->text(), QStringLiteral("003"));
    EXPECT_EQ(m.TextStartTime->text(), QStringLiteral("2026/01/05 09:00"));
    EXPECT_EQ(m.TextLiveTime->text(), QStringLiteral("1:30:00"));
    // The page is made current before its change handler is called, since the handler is given
    // only the page control. The analysis of the source picked by IonSelect() is loaded here.
    m.PageStoredData->setActivePage(m.TabAna);
    m.OnChangeTabPage(m.PageStoredData);
    ASSERT_TRUE(m.IonAnalysisLoaded);
    auto* events = m.ControlAs<TStringGrid>("GridIonEvent");
    // Three records but two kinds of event, so one heading and two rows. "Beam ON" comes first
    // although the file begins with a vacuum event.
    ASSERT_EQ(events->RowCount(), 3);
    EXPECT_EQ(events->Cells(0, 1).trimmed(), QStringLiteral("Beam ON"));
    EXPECT_EQ(events->Cells(0, 2).trimmed(), QStringLiteral("Vacuum"));
    EXPECT_EQ(events->Cells(1, 2), QStringLiteral("2"));
    // The argument is a row of the event grid: 2 is the vacuum row, 1 the "Beam ON" row.
    m.GetEventData2(2);
    auto* detail = m.ControlAs<TStringGrid>("GridIonEventData");
    EXPECT_EQ(detail->ColCount(), 3) << "vacuum events show their pressure";
    // Row 2 is the second vacuum event, whose record was given 3.0e-5.
    EXPECT_EQ(detail->Cells(2, 2), QStringLiteral("3.00e-05Pa"));
    m.GetEventData2(1);
    EXPECT_EQ(detail->ColCount(), 2);

    auto* periods = m.ControlAs<TStringGrid>("GridIonData3");
    // The start record opens the period and is not counted as a sample: four records give 3.
    EXPECT_EQ(periods->Cells(4, 1).trimmed(), QStringLiteral("3"));
    m.GetBeamOnData2(1);
    auto* samples = m.ControlAs<TStringGrid>("GridIonData31");
    EXPECT_EQ(samples->Cells(1, 1), QStringLiteral("100.0"));
    EXPECT_EQ(samples->Cells(2, 1), QStringLiteral(" 5.000"));
    const auto series = m.ChartIon->chart()->series();
    ASSERT_EQ(series.size(), 7);
    // One point for each of the three samples. The cast is unchecked and relies on the chart's
    // first series being a line series.
    EXPECT_EQ(static_cast<QLineSeries*>(series[0])->count(), 3);
    EXPECT_EQ(series[0]->name(), QStringLiteral("AccV"));
}

} // namespace mainteionbeamtest
