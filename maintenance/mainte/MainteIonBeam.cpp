// "Ion Beam": the ion-gun controller's history files fetched over FTP from
// the controller, listed by source, and one source analysed (event counts,
// the events of one kind, the beam-on periods and one period's samples as a
// table and a chart). Every FTP result shows only in the status bar.
#include <algorithm>

#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QLineSeries>
#include <QFileInfo>
#include <QListWidget>
#include <QTableWidget>
#include <QValueAxis>

#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/utility/IonGunLog.h"
#include "maintenance/utility/SystemBkup.h"
#include "platform/base/Clock.h"
#include "platform/ftp/FtpClient.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"

namespace
{
// Copies ion-gun history files from the controller to a local folder and turns one source's files
// into tables and a chart. A source is known by the suffix shared by its three files: the first
// supplies the start, stop and live times of the list, the second the events, the third the
// beam-on periods and samples. Connecting triggers a listing, whose items fill the remote list;
// copying then refreshes the local lists and makes the download folder the one being read.
// Selecting a source only records its number and folder, and its files are analysed when the
// analysis tab is next opened. Double-clicking an event kind or a period reads the file again for
// the details, using keys kept in zero-width grid columns.
const QString kIonHardFolder = QStringLiteral("/h0/KYR_V4/CUSTOMDATA/HARD");

QStringList ionFiles(const QString& folder)
{
    // Only the first file of each set is matched, so a source appears once although it has up to
    // three files.
    return QDir(folder).entryList({ QStringLiteral("IONData1.*") }, QDir::Files, QDir::Name);
}

// The three history files of each source selected in the list, in list order.
QStringList selectedIonFiles(const QListWidget* list)
{
    // A selected source 012 yields IONData1.012, IONData2.012 and IONData3.012, in that order.
    // With nothing selected the list is empty.
    QStringList files;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            for (const char* format : { "IONData1.%1", "IONData2.%1", "IONData3.%1" })
                files << QString::fromLatin1(format).arg(list->item(i)->text());
    return files;
}

QByteArray readAllOf(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty result as an empty file, so callers need
    // no separate error path.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList linesOf(const QString& path)
{
    QStringList lines = QString::fromLatin1(readAllOf(path)).split(QLatin1Char('\n'));
    for (QString& l : lines)
        l.remove(QLatin1Char('\r'));
    // Splitting text that ends in a newline leaves an empty last element, which is dropped:
    // "a\nb\n" gives two lines. Empty content also splits into one empty element, so an unreadable
    // file gives no lines at all.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
} // namespace

void TMainteForm::SetupIonBeamPage()
{
    FTPIon = std::make_unique<FtpClient>();
    FTPIon->Port = 21;
    systembkup::ControllerFtpLogin(FTPIon->UserID, FTPIon->Password);
    // The callbacks are in place before any connection is started. The host is left out here
    // because BtnFtpConnectClick sets it for each connection.
    FTPIon->OnConnect = [this] { FTPIonConnect(); };
    FTPIon->OnSuccess = [this](ftp::Cmd c) { FTPIonSuccess(static_cast<int>(c)); };
    FTPIon->OnFailure = [this](ftp::Cmd c) { FTPIonFailure(static_cast<int>(c)); };
    FTPIon->OnListItem = [this](const QString& line) { FTPIonListItem(line); };

    const auto list = [](QWidget* parent, const char* name, QRect at) {
        auto* l = new QListWidget(parent);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(at);
        return l;
    };
    const auto button = [](QWidget* parent, const char* name, const char* caption, QRect at) {
        auto* b = new TButton(QString::fromLatin1(caption), parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(at);
        return b;
    };
    const auto group = [](QWidget* parent, const char* caption, QRect at) {
        auto* g = new TGroupBox(QString::fromLatin1(caption), parent);
        g->setGeometry(at);
        return g;
    };
    const auto caption = [](QWidget* parent, const char* text, QRect at) {
        auto* l = new TLabel(parent);
        l->setCaption(QString::fromLatin1(text));
        l->setGeometry(at);
        return l;
    };
    // "FTP Transfer": the local folders and sources on the left, the
    // controller's on the right, the copy button between them.
    TGroupBox* myDisk = group(TabFtp, "My Disk", { 8, 8, 380, 440 });
    // The folder list is an existing control that is moved into this group if it is found. Qt
    // hides a widget when its parent changes, hence the show() call.
    if (QWidget* dir = Control(QStringLiteral("DirListPc"))) {
        dir->setParent(myDisk);
        dir->setGeometry(8, 24, 240, 404);
        dir->show();
    }
    ListPc = list(myDisk, "ListPc", { 256, 24, 116, 404 });
    BtnFtpCopy = button(TabFtp, "BtnFtpCopy", "<< Copy", { 396, 200, 100, 32 });
    TGroupBox* remote = group(TabFtp, "Remote Disk", { 504, 8, 480, 440 });
    BtnDelete = button(remote, "BtnDelete", "Delete from HD", { 8, 24, 140, 32 });
    TGroupBox* connectGroup = group(remote, "FTP  Connect/Quit", { 8, 64, 232, 64 });
    BtnFtpConnect = button(connectGroup, "BtnFtpConnect", "Connect", { 8, 24, 100, 32 });
    BtnFtpQuit = button(connectGroup, "BtnFtpQuit", "Quit", { 120, 24, 100, 32 });
    ListKyr = list(remote, "ListKyr", { 8, 136, 232, 292 });
    // Several sources can be marked at once; copy and delete both work on the whole selection.
    ListKyr->setSelectionMode(QAbstractItemView::MultiSelection);
    // The controller reports no disk figures over FTP, so the two areas stay
    // as captions without values.
    TGroupBox* diskInfo = group(remote, "Disk Information", { 252, 24, 220, 88 });
    caption(diskInfo, "Free Area :", { 8, 24, 200, 24 });
    caption(diskInfo, "Total Area :", { 8, 52, 200, 24 });
    StatusBarFtp = new TStatusBar(TabFtp);
    StatusBarFtp->setObjectName(QStringLiteral("StatusBarFtp"));
    StatusBarFtp->setGeometry(0, 600, 995, 24);
    StatusBarFtp->setSimplePanel(true);
    // Copy and delete need a session, so they stay disabled until FTPIonConnect enables them, and
    // Quit disables them again.
    BtnFtpCopy->setEnabled(false);
    BtnDelete->setEnabled(false);
    BtnFtpConnect->OnClick = [this](QObject* s) { BtnFtpConnectClick(s); };
    BtnFtpQuit->OnClick = [this](QObject* s) { BtnFtpQuitClick(s); };
    BtnFtpCopy->OnClick = [this](QObject* s) { BtnFtpCopyClick(s); };
    BtnDelete->OnClick = [this](QObject* s) { BtnDeleteClick(s); };

    // "Select File".
    ListPc2 = list(TabDataRead, "ListPc2", { 8, 240, 240, 180 });
    if (auto* grid = ControlAs<TStringGrid>("GridIonLIst1"))
        grid->OnSelectCell = [this](QObject*, int col, int row, bool&) { IonSelect(col, row); };

    // "Data Analysys".
    PageDataAna = new TPageControl(TabAna);
    PageDataAna->setObjectName(QStringLiteral("PageDataAna"));
    PageDataAna->setGeometry(0, 80, 990, 520);
    TabIonEventData = new TTabSheet(PageDataAna, QStringLiteral("Event Data"));
    TabIonEventData->setObjectName(QStringLiteral("TabIonEventData"));
    TabIonBeamOn = new TTabSheet(PageDataAna, QStringLiteral("Beam ON Data"));
    TabIonBeamOn->setObjectName(QStringLiteral("TabIonBeamOn"));
    TabIonGraph = new TTabSheet(PageDataAna, QStringLiteral("Graph"));
    TabIonGraph->setObjectName(QStringLiteral("TabIonGraph"));
    // Moves an existing grid onto one of the new tabs and shows it again after the change of
    // parent. A name that is not found is skipped.
    const auto move = [this](const char* name, QWidget* parent, int left) {
        if (QWidget* w = Control(QLatin1String(name))) {
            w->setParent(parent);
            w->move(left, 8);
            w->show();
        }
    };
    move("GridIonEvent", TabIonEventData, 8);
    move("GridIonEventData", TabIonEventData, 340);
    move("GridIonData3", TabIonBeamOn, 8);
    move("GridIonData31", TabIonBeamOn, 420);
    if (auto* g = ControlAs<TStringGrid>("GridIonEvent"))
        connect(g, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { GetEventData2(row); });
    if (auto* g = ControlAs<TStringGrid>("GridIonData3"))
        connect(g, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { GetBeamOnData2(row); });
    auto* chart = new QChart();
    chart->setTitle(QStringLiteral("Ion Data"));
    // The order of these seven series must match chartValues in GetBeamOnData2, which fills them
    // by index. A series added or moved here needs the same change there.
    const struct {
        const char* name;
        TColor color;
    } lines[] = { { "AccV", clRed }, { "ExtV", clLime }, { "EmiA", clYellow }, { "Ibm", clBlue }, { "FilA", clWhite },
        { "FilV", clSilver }, { "FilW", clFuchsia } };
    auto* x = new QValueAxis();
    auto* y = new QValueAxis();
    y->setTitleText(QStringLiteral("kV(AccV,ExtV),V(FilV),A(EmiA,filA),uA(Ibm)"));
    // The axes are added to the chart before the series are attached, because Qt attaches a series
    // only to an axis that the chart already has.
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (const auto& l : lines) {
        auto* series = new QLineSeries();
        series->setName(QString::fromLatin1(l.name));
        series->setColor(ColorToQColor(l.color));
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
    }
    // The view takes ownership of the chart, which in turn owns its axes and series, so none of
    // them is deleted by hand.
    ChartIon = new QChartView(chart, TabIonGraph);
    ChartIon->setObjectName(QStringLiteral("ChartIon"));
    ChartIon->setGeometry(8, 8, 970, 480);
    // The four values under their captions; empty until a source is chosen.
    TGroupBox* info = group(TabAna, "Data Information", { 8, 4, 976, 72 });
    const auto value = [&](const char* name, const char* title, int left) {
        caption(info, title, { left, 20, 220, 20 });
        auto* l = new TLabel(info);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(left, 42, 220, 22);
        return l;
    };
    TextIonNo = value("TextIonNo", "Ion Src No.", 8);
    TextStartTime = value("TextStartTime", "Start Time", 248);
    TextStopTime = value("TextStopTime", "Stop Time", 488);
    TextLiveTime = value("TextLiveTime", "Live Time", 728);
    PageStoredData->OnChange = [this](QObject* s) { OnChangeTabPage(s); };

    // Both folders start out the same but are held separately: one receives downloads, the other
    // is read for analysis. They must be set before the two refresh calls below, which list their
    // files.
    IonFtpFolder = IonReadFolder = Control(QStringLiteral("DirListPc"))
        ? Control(QStringLiteral("DirListPc"))->property("folder").toString()
        : QString();
    DirListPcChange(this);
    DirListPc2Change(this);
}

void TMainteForm::BtnFtpConnectClick(QObject*)
{
    // Old entries go before connecting, since FTPIonListItem only appends. The address is read at
    // each click, so a changed one is used on the next connection.
    ListKyr->clear();
    FTPIon->Host = KyrCom ? KyrCom->GetIpAddress() : QString();
    FTPIon->Connect();
}

void TMainteForm::BtnFtpQuitClick(QObject*)
{
    FTPIon->Disconnect();
    BtnFtpCopy->setEnabled(false);
    BtnDelete->setEnabled(false);
    ListKyr->clear();
}

void TMainteForm::FTPIonConnect()
{
    // The folder change is requested before the listing so that the listing covers the history
    // folder.
    FTPIon->ChangeDir(kIonHardFolder);
    FTPIon->List();
    BtnFtpCopy->setEnabled(true);
    BtnDelete->setEnabled(true);
}

void TMainteForm::FTPIonSuccess(int kind)
{
    const QString name = ftp::CmdName(static_cast<ftp::Cmd>(kind));
    // A command without a name leaves the previous status text standing.
    if (!name.isEmpty())
        StatusBarFtp->setSimpleText(name + QStringLiteral(" success"));
}

void TMainteForm::FTPIonFailure(int kind)
{
    const QString name = ftp::CmdName(static_cast<ftp::Cmd>(kind));
    if (!name.isEmpty())
        StatusBarFtp->setSimpleText(name + QStringLiteral(" failure"));
}

void TMainteForm::FTPIonListItem(const QString& line)
{
    // Only plain file names of the folder become downloads later.
    if (line.startsWith(QLatin1String("IONData1.")) && ftp::IsPlainFileName(line))
        ListKyr->addItem(iongunlog::GetIonFileNo(line));
}

void TMainteForm::BtnFtpCopyClick(QObject*)
{
    FTPIon->Mode(2);
    FtpFileList = selectedIonFiles(ListKyr);
    if (FtpFileList.isEmpty())
        return;
    for (const QString& name : FtpFileList) {
        // The name becomes part of a local path below, so anything but a plain file name is passed
        // over and the loop goes on with the next file.
        if (!ftp::IsPlainFileName(name))
            continue;
        FTPIon->Download(name, QDir(IonFtpFolder).filePath(name));
        // The wait stands between the download and the refresh, so that the local list is read
        // after the transfer and files are taken one at a time.
        FTPIon->WaitIdle();
        DirListPcChange(BtnFtpCopy);
    }
    // Analysis switches to the download folder, so the newly copied sources appear in the
    // selection list even if another folder was being read.
    IonReadFolder = IonFtpFolder;
    DirListPc2Change(BtnFtpCopy);
}

void TMainteForm::BtnDeleteClick(QObject*)
{
    FtpFileList = selectedIonFiles(ListKyr);
    // Each selected source stands for three delete requests, one per history file.
    for (const QString& name : FtpFileList)
        FTPIon->Delete(name);
    // The list is emptied before the new listing, because arriving items are appended and the
    // remaining sources would otherwise appear twice.
    ListKyr->clear();
    FTPIon->List();
}

void TMainteForm::DirListPcChange(QObject*)
{
    ListPc->clear();
    for (const QString& f : ionFiles(IonFtpFolder))
        ListPc->addItem(iongunlog::GetIonFileNo(f));
}

void TMainteForm::DirListPc2Change(QObject*)
{
    ListPc2->clear();
    // Data already shown may not match the folder any more, so the next visit to the analysis tab
    // loads again. The selected source and its folder are kept.
    IonAnalysisLoaded = false;
    auto* grid = ControlAs<TStringGrid>("GridIonLIst1");
    const QStringList files = ionFiles(IonReadFolder);
    if (files.isEmpty() || !grid)
        return;
    for (const QString& f : files)
        ListPc2->addItem(iongunlog::GetIonFileNo(f));
    grid->setRowCount(static_cast<int>(files.size()) + 1);
    // By start text (without regard to case), then by path; each file once.
    struct Entry {
        QString start;
        QString path;
        QStringList lines;
    };
    std::vector<Entry> entries;
    for (const QString& f : files) {
        const QString path = QDir(IonReadFolder).filePath(f);
        const QStringList lines = linesOf(path);
        // A file without lines has no start text to sort by, so it gets no row here, though its
        // number is still in ListPc2.
        if (!lines.isEmpty())
            entries.push_back({ iongunlog::ValueAfterEqual(lines[0]), path, lines });
    }
    // Start times are compared as text, not as dates. The path decides between equal starts, so
    // the order, and with it the running total, is the same on each refresh.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int c = a.start.compare(b.start, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.path < b.path;
    });
    int64_t total = 0;
    int row = 1;
    for (const Entry& e : entries) {
        // The first three lines hold start, stop and live time. A file cut short gives empty text
        // for the missing ones instead of an index out of range.
        const auto value = [&e](int i) { return i < e.lines.size() ? iongunlog::ValueAfterEqual(e.lines[i]) : QString(); };
        grid->setCells(0, row, QString::asprintf("%03d", row));
        // The number is padded to six characters for alignment; IonSelect trims it again before
        // using it as a file suffix.
        grid->setCells(1, row, QStringLiteral("%1").arg(iongunlog::GetIonFileNo(QFileInfo(e.path).fileName()), 6));
        grid->setCells(2, row, value(0));
        grid->setCells(3, row, value(1));
        grid->setCells(4, row, value(2));
        // Column 5 shows the live time summed up to and including this row. Rows of 3600 and 1800
        // seconds give totals of 3600 and 5400.
        total += iongunlog::TimeTextToSeconds(value(2));
        grid->setCells(5, row, iongunlog::FormatRunningTotal(total));
        ++row;
    }
}

void TMainteForm::IonSelect(int, int row)
{
    auto* grid = ControlAs<TStringGrid>("GridIonLIst1");
    // Row 0 holds the headings, so selecting it changes nothing.
    if (!grid || row < 1)
        return;
    // Clearing the flag is what makes OnChangeTabPage load the new source; no file is read at this
    // point.
    IonAnalysisLoaded = false;
    SelectedIonNo = grid->Cells(1, row).trimmed();
    TextIonNo->setCaption(SelectedIonNo);
    // The folder is stored along with the number, so the later reads still find this source's
    // files after IonReadFolder has moved elsewhere.
    SelectedIonDir = IonReadFolder;
    // Drops the last colon and what follows it: 10:20:30 becomes 10:20. Text without a colon stays
    // whole.
    const auto upToLastColon = [](const QString& t) {
        const qsizetype c = t.lastIndexOf(QLatin1Char(':'));
        return c >= 0 ? t.left(c) : t;
    };
    TextStartTime->setCaption(upToLastColon(grid->Cells(2, row)));
    TextStopTime->setCaption(upToLastColon(grid->Cells(3, row)));
    TextLiveTime->setCaption(grid->Cells(4, row));
}

void TMainteForm::OnChangeTabPage(QObject*)
{
    // Loads only when the analysis tab is showing, a source is selected and its data is not loaded
    // yet. Switching back and forth therefore does not read the files again.
    if (PageStoredData->ActivePage() != TabAna || SelectedIonNo.isEmpty() || IonAnalysisLoaded)
        return;
    LoadIonEvents();
    LoadBeamOnList();
    IonAnalysisLoaded = true;
}

void TMainteForm::LoadIonEvents()
{
    auto* grid = ControlAs<TStringGrid>("GridIonEvent");
    const auto counts
        = iongunlog::CountEvents(readAllOf(QDir(SelectedIonDir).filePath(QStringLiteral("IONData2.") + SelectedIonNo)));
    int row = 1;
    grid->setColCount(3);
    // One heading row plus one row per kind that occurred: counts of 0, 4, 0, 2 give three rows.
    grid->setRowCount(1 + static_cast<int>(std::count_if(counts.begin(), counts.end(), [](int n) { return n > 0; })));
    for (int i = 0; i < iongunlog::kEventKinds; ++i) {
        if (counts[static_cast<size_t>(i)] == 0)
            continue;
        grid->setCells(0, row, iongunlog::PaddedEventName(i));
        grid->setCells(1, row, QString::number(counts[static_cast<size_t>(i)]));
        // Kinds with a zero count are skipped, so the row does not tell the kind. Its index is
        // kept in this column for GetEventData2.
        grid->setCells(2, row, QString::number(i));
        ++row;
    }
    grid->setColWidths(2, 0); // the index column is not shown
}

void TMainteForm::LoadBeamOnList()
{
    auto* grid = ControlAs<TStringGrid>("GridIonData3");
    const auto periods
        = iongunlog::ReadBeamOnPeriods(readAllOf(QDir(SelectedIonDir).filePath(QStringLiteral("IONData3.") + SelectedIonNo)));
    grid->setColCount(6);
    grid->setRowCount(static_cast<int>(periods.size()) + 1);
    int row = 1;
    for (const auto& p : periods) {
        grid->setCells(0, row, QString::number(row));
        grid->setCells(1, row, iongunlog::PeriodDateText(p));
        grid->setCells(2, row, iongunlog::PeriodTimeText(p));
        grid->setCells(3, row, QString::asprintf("%7.2f", p.value));
        grid->setCells(4, row, QString::asprintf("%5d", p.count));
        // The period's offset is stored as text in the hidden column; GetBeamOnData2 reads it back
        // to find the samples of the period.
        grid->setCells(5, row, QString::number(p.offset));
        ++row;
    }
    grid->setColWidths(5, 0); // the offset column is not shown
}

void TMainteForm::GetEventData2(int row)
{
    auto* events = ControlAs<TStringGrid>("GridIonEvent");
    auto* grid = ControlAs<TStringGrid>("GridIonEventData");
    if (row < 1 || row >= events->RowCount())
        return;
    // A cell that does not hold a number, such as a blank one, ends the call before the detail
    // grid is touched.
    bool ok = false;
    const int index = events->Cells(2, row).toInt(&ok);
    if (!ok)
        return;
    // Only the vacuum event carries a pressure, so only it gets the third column.
    const bool vacuum = index == iongunlog::kVacuumEvent;
    grid->setColCount(vacuum ? 3 : 2);
    grid->setColWidths(1, 200);
    if (vacuum) {
        grid->setColWidths(2, 150);
        grid->setCells(2, 0, QStringLiteral("VAC"));
    }
    grid->setCells(0, 0, QStringLiteral("No."));
    grid->setCells(1, 0, QStringLiteral("DATE"));
    // The size comes from the count already shown. A count of 3 gives four rows, and the check in
    // the loop stops n from running past the last one.
    grid->setRowCount(events->Cells(1, row).toInt() + 1);
    int n = 1;
    for (const auto& e : iongunlog::ReadEvents(readAllOf(QDir(SelectedIonDir).filePath(QStringLiteral("IONData2.") + SelectedIonNo)))) {
        if (e.kind != index || n >= grid->RowCount())
            continue;
        grid->setCells(0, n, QString::number(n));
        grid->setCells(1, n, iongunlog::EventDateTimeText(e));
        if (vacuum)
            grid->setCells(2, n, iongunlog::PressureText(e.pressurePa));
        ++n;
    }
}

void TMainteForm::GetBeamOnData2(int row)
{
    auto* periods = ControlAs<TStringGrid>("GridIonData3");
    auto* grid = ControlAs<TStringGrid>("GridIonData31");
    if (row < 1 || row >= periods->RowCount())
        return;
    QList<QLineSeries*> series;
    for (QAbstractSeries* s : ChartIon->chart()->series()) {
        // The cast holds because SetupIonBeamPage puts only line series into this chart. The old
        // points are cleared so that periods do not pile up.
        auto* l = static_cast<QLineSeries*>(s);
        l->clear();
        l->setVisible(true);
        series << l;
    }
    const int64_t offset = periods->Cells(5, row).toLongLong();
    const int count = periods->Cells(4, row).trimmed().toInt();
    // The stored count is just a first size. The loop adds rows if more samples arrive, and the
    // rows left over are cut off afterwards.
    grid->setRowCount(count + 1);
    const auto samples
        = iongunlog::ReadBeamSamples(readAllOf(QDir(SelectedIonDir).filePath(QStringLiteral("IONData3.") + SelectedIonNo)), offset);
    int i = 1;
    // Starting at 1.0 keeps the vertical axis from collapsing to zero height when there are no
    // samples or all values are zero.
    double top = 1.0;
    for (const auto& s : samples) {
        if (i >= grid->RowCount())
            grid->setRowCount(i + 1);
        grid->setCells(0, i, QString::number(i));
        grid->setCells(1, i, QString::asprintf("%4.1f", s.AccV));
        // The table columns run FilW, FilA, FilV, while the chart uses FilA, FilV, FilW, so the
        // two arrays cannot be merged.
        const double values[] = { s.ExtV, s.EmiA, s.Ibm, s.FilW, s.FilA, s.FilV };
        for (int c = 0; c < 6; ++c)
            grid->setCells(2 + c, i, QString::asprintf("%6.3f", values[c]));
        const double chartValues[] = { s.AccV, s.ExtV, s.EmiA, s.Ibm, s.FilA, s.FilV, s.FilW };
        for (int k = 0; k < series.size() && k < 7; ++k) {
            series[k]->append(i, chartValues[k]);
            top = std::max(top, chartValues[k]);
        }
        ++i;
    }
    // After the loop i is the number of samples plus one, which is the row count wanted. With a
    // count of 5 but 2 samples, six rows shrink to three; with no samples, one empty row stays
    // below the heading.
    if (i < grid->RowCount())
        grid->setRowCount(std::max(i, 2));
    const auto axes = ChartIon->chart()->axes();
    // The horizontal axis ends one past the last sample, so 5 samples give 0 to 6, and it is at
    // least 2 long. The vertical axis ends at the largest value of all seven series, which share
    // one scale.
    for (QAbstractAxis* a : axes)
        if (auto* v = qobject_cast<QValueAxis*>(a))
            v->setRange(0.0, a->alignment() == Qt::AlignBottom ? std::max(2, i) : top);
}
