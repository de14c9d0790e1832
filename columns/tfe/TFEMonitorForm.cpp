/*
 * Samples the read-backs of the gun on a timer, logs each sample and draws six curves as
 * percentages over time. A tick reads a sample, adds it to points_ and the chart if the live view
 * is on, and appends it to the log in either view. A log is loaded backwards from its last rows,
 * only as far as the range or the paging needs, and redraw thins points_ to what the plot's pixels
 * can show. FormCreate has to run before sampling or showing, since it makes the log object. The
 * live log itself is read only once the window is visible.
 */
#include "columns/tfe/TFEMonitorForm.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QFileInfo>
#include <QLineSeries>
#include <QLoggingCategory>
#include <QPen>
#include <QRandomGenerator>
#include <QValueAxis>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"

Q_LOGGING_CATEGORY(lcTfeMonitorForm, "kyr.columns.tfemonitor")

TFormTFEMonitor* FormTFEMonitor = nullptr;

namespace tfemonitorform
{
constexpr qint64 kMinuteMs = 60 * 1000;
constexpr qint64 kDayMs = 24 * 60 * kMinuteMs;
// A log whose first row is more than three whole days old is archived.
constexpr int kArchiveAfterDays = 4;
// In the order of the items of the range group, whose index is the subscript here.
constexpr int kRangeMinutes[] = { 10, 30, 60, 120, 720, 1440 };
// The 60 minute entry, which agrees with the RangeMinutes that FormCreate sets.
constexpr int kDefaultRangeItem = 2;
constexpr int kFrameGroup = 1;
// The time axis has a tick every five minutes, made coarser so that at most
// this many intervals show.
constexpr int kMaxTickIntervals = 12;
// The chart's plot width when it has not been laid out yet (hidden window).
constexpr int kDefaultPlotPixels = 900;

// One row per curve, in the order of the curve constants, since checks_, series_ and the scaled
// values share that index. The figure in each caption is the value drawn at 100 %, so it has to
// agree with the divisors in Scaled.
struct CurveLook {
    const char* name;
    Qt::GlobalColor color;
    const char* check;
    const char* caption;
};
// Yellow, lime, fuchsia and aqua as the platform names them.
const CurveLook kCurves[TFormTFEMonitor::kCurveCount] = {
    { "Acc V", Qt::red, "CheckBox_AccV", "AccV (15KV)" },
    { "Sup V", Qt::yellow, "CheckBox_SupV", "SupV (500V)" },
    { "Ext V", Qt::green, "CheckBox_ExtV", "ExtV  (5KV)" },
    { "Fil A", Qt::blue, "CheckBox_FilA", "FilA   (5A)" },
    { "Emi A", Qt::magenta, "CheckBox_EmiA", "EmiA (100uA)" },
    { "Vac", Qt::cyan, "CheckBox_Vac", "Vac (10-8Pa)" },
};

TKyrBtn* makeButton(QWidget* parent, const char* name, const QString& caption, const QRect& r)
{
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QLatin1String(name));
    b->setCaption(caption);
    b->setGeometry(r);
    return b;
}
} // namespace tfemonitorform

TFormTFEMonitor::TFormTFEMonitor(QWidget* parent)
    : TForm(parent)
{
    using namespace tfemonitorform;
    setObjectName(QStringLiteral("FormTFEMonitor"));
    setWindowTitle(QStringLiteral("TFE Monitor"));
    resize(1000, 592);
    setStayOnTop(true);
    PageControl_TFEMonitor = new TPageControl(this);
    PageControl_TFEMonitor->setObjectName(QStringLiteral("PageControl_TFEMonitor"));
    PageControl_TFEMonitor->setGeometry(0, 0, 1000, 592);
    TabSheet_MonitorGraph = new TTabSheet(PageControl_TFEMonitor, QStringLiteral("Graph"));
    TabSheet_MonitorGraph->setObjectName(QStringLiteral("TabSheet_MonitorGraph"));
    buildControls();
    buildChart();
    Timer_MainProcess = new TTimer(this);
    Timer_MainProcess->setObjectName(QStringLiteral("Timer_MainProcess"));
    // Stays off until StartMonitor; a tick before FormCreate would find no log object.
    Timer_MainProcess->setEnabled(false);
    Timer_MainProcess->setInterval(LogInterval);
    Timer_MainProcess->OnTimer = [this] { Timer_MainProcessTimer(); };
    OpenDialog_TFELogFile = std::make_unique<TOpenDialog>();
    OpenDialog_TFELogFile->Name = QStringLiteral("OpenDialog_TFELogFile");
    OpenDialog_TFELogFile->Title = QStringLiteral("TFE LOG File");
    OpenDialog_TFELogFile->Filter = QStringLiteral("Txt File|*.txt");
    OpenDialog_TFELogFile->DefaultExt = QStringLiteral("txt");
}

TFormTFEMonitor::~TFormTFEMonitor() = default;

void TFormTFEMonitor::buildControls()
{
    using namespace tfemonitorform;
    Panel_GraghCtrl = new TPanel(TabSheet_MonitorGraph);
    Panel_GraghCtrl->setObjectName(QStringLiteral("Panel_GraghCtrl"));
    Panel_GraghCtrl->setGeometry(0, 0, 992, 92);
    for (int c = 0; c < kCurveCount; ++c) {
        auto* box = new TCheckBox(QLatin1String(kCurves[c].caption), Panel_GraghCtrl);
        box->setObjectName(QLatin1String(kCurves[c].check));
        // Three boxes to a row: curve 4 lands in column 1 of row 1, at x 120 and y 32.
        box->setGeometry(8 + (c % 3) * 112, 8 + (c / 3) * 24, 108, 20);
        box->setChecked(true);
        box->OnClick = [this](QObject* s) { CheckBox_Click(s); };
        checks_[c] = box;
    }
    // Further names for the same six boxes, not controls of their own.
    CheckBox_AccV = checks_[kAccV];
    CheckBox_SupV = checks_[kSupV];
    CheckBox_ExtV = checks_[kExtV];
    CheckBox_FilA = checks_[kFilA];
    CheckBox_EmiA = checks_[kEmiA];
    CheckBox_Vac = checks_[kVac];

    KyrBtn_Live = makeButton(Panel_GraghCtrl, "KyrBtn_Live", QStringLiteral("Live"), QRect(352, 8, 72, 32));
    KyrBtn_Still = makeButton(Panel_GraghCtrl, "KyrBtn_Still", QStringLiteral("Stored"), QRect(428, 8, 72, 32));
    for (TKyrBtn* b : { KyrBtn_Live, KyrBtn_Still })
        b->setGroupIndex(kFrameGroup);
    KyrBtn_Live->setDown(true);
    KyrBtn_Live->OnClick = [this](QObject* s) { KyrBtn_LiveClick(s); };
    KyrBtn_Still->OnClick = [this](QObject* s) { KyrBtn_StillClick(s); };
    KyrBtn_Load = makeButton(Panel_GraghCtrl, "KyrBtn_Load", QStringLiteral("Load"), QRect(504, 8, 72, 32));
    KyrBtn_Load->OnClick = [this](QObject* s) { KyrBtn_LoadClick(s); };
    // Holds the address of the member to fill, so that one loop can make the four buttons and set
    // their fields.
    struct Paging {
        TKyrBtn** button;
        const char* name;
        const char* caption;
        const char* hint;
        void (TFormTFEMonitor::*click)(QObject*);
    };
    const Paging paging[] = {
        { &KyrBtn_First, "KyrBtn_First", "|<", "To First", &TFormTFEMonitor::KyrBtn_FirstClick },
        { &KyrBtn_Prev, "KyrBtn_Prev", "<", "Previous", &TFormTFEMonitor::KyrBtn_PrevClick },
        { &KyrBtn_Next, "KyrBtn_Next", ">", "Next", &TFormTFEMonitor::KyrBtn_NextClick },
        { &KyrBtn_End, "KyrBtn_End", ">|", "To Last", &TFormTFEMonitor::KyrBtn_EndClick },
    };
    int x = 352;
    for (const Paging& p : paging) {
        TKyrBtn* b = makeButton(Panel_GraghCtrl, p.name, QLatin1String(p.caption), QRect(x, 48, 52, 32));
        b->setToolTip(QLatin1String(p.hint));
        // The handler is copied into the lambda, because the table is local and gone by the time a
        // button is pressed.
        b->OnClick = [this, click = p.click](QObject* s) { (this->*click)(s); };
        *p.button = b;
        x += 56;
    }
    Label_FileName = new TLabel(Panel_GraghCtrl);
    Label_FileName->setObjectName(QStringLiteral("Label_FileName"));
    Label_FileName->setGeometry(584, 16, 180, 20);
    RadioGroup_GraghRange = new TRadioGroup(Panel_GraghCtrl);
    RadioGroup_GraghRange->setObjectName(QStringLiteral("RadioGroup_GraghRange"));
    RadioGroup_GraghRange->setTitle(QStringLiteral("Range"));
    RadioGroup_GraghRange->setGeometry(772, 2, 212, 84);
    RadioGroup_GraghRange->setColumns(2);
    RadioGroup_GraghRange->setItems({ QStringLiteral("10 min"), QStringLiteral("30 min"), QStringLiteral("60 min"),
        QStringLiteral(" 2 Hour"), QStringLiteral("12 Hour"), QStringLiteral("24 Hour") });
    // Set before the handler is attached, so no click can reach the range code while the chart is
    // still to be built.
    RadioGroup_GraghRange->setItemIndex(kDefaultRangeItem);
    RadioGroup_GraghRange->OnClick = [this](QObject* s) { RadioGroup_GraghRangeClick(s); };
}

void TFormTFEMonitor::buildChart()
{
    using namespace tfemonitorform;
    auto* chart = new QChart();
    chart->legend()->setAlignment(Qt::AlignTop);
    AxisBottom = new QDateTimeAxis(chart);
    AxisBottom->setObjectName(QStringLiteral("AxisBottom"));
    AxisBottom->setFormat(QStringLiteral("hh:mm:ss MM/dd"));
    AxisLeft = new QValueAxis(chart);
    AxisLeft->setObjectName(QStringLiteral("AxisLeft"));
    AxisLeft->setRange(0, 100);
    // Eleven ticks make ten steps of 10 % each.
    AxisLeft->setTickCount(11);
    AxisLeft->setLabelFormat(QStringLiteral("%.0f%%"));
    chart->addAxis(AxisBottom, Qt::AlignBottom);
    chart->addAxis(AxisLeft, Qt::AlignLeft);
    for (int c = 0; c < kCurveCount; ++c) {
        auto* s = new QLineSeries(chart);
        s->setName(QLatin1String(kCurves[c].name));
        QPen pen(kCurves[c].color);
        pen.setWidth(2);
        s->setPen(pen);
        // The series has to belong to the chart before it can be attached, and so do the axes,
        // which is why they were added above the loop.
        chart->addSeries(s);
        s->attachAxis(AxisBottom);
        s->attachAxis(AxisLeft);
        series_[c] = s;
    }
    Series_AccVADC = series_[kAccV];
    Series_SupVADC = series_[kSupV];
    Series_ExtVADC = series_[kExtV];
    Series_FilAADC = series_[kFilA];
    Series_EmiAADC = series_[kEmiA];
    Series_Vac = series_[kVac];
    // The view takes ownership of the chart, and with it of the axes and series.
    Chart_TFEMonitor = new QChartView(chart, TabSheet_MonitorGraph);
    Chart_TFEMonitor->setObjectName(QStringLiteral("Chart_TFEMonitor"));
    Chart_TFEMonitor->setGeometry(0, 92, 992, 470);
    Chart_TFEMonitor->setRenderHint(QPainter::Antialiasing, false);
}

void TFormTFEMonitor::FormCreate(QObject*)
{
    using namespace tfemonitorform;
    const QString home = KyrSysInfo ? KyrSysInfo->GetHomePath() : MapWindowsPath(QStringLiteral("C:\\KYR\\Data"));
    log_ = std::make_unique<TTfeLog>(home);
    OpenDialog_TFELogFile->InitialDir = log_->ArchiveFolderPath();
    KyrBtn_Live->setDown(true);
    StoredView = true; // so that the live view below is applied in full
    SetStoredView(false);
    // Allows OpenLog one archive check from here on.
    RotationChecked = false;
    RangeMinutes = 60;
    // Tells FormShow and StartMonitor that the live log has still to be read.
    LiveLoadPending = true;
    Label_FileName->setCaption(QString());
    // Makes the files (schema, empty log). The archive check waits for the
    // first opening of the log: a gun's log grows with its age, and the
    // start reads none of it.
    const TTfeLog::Outcome prepared = log_->Prepare();
    if (!prepared.Message.isEmpty())
        report(prepared.Message);
    // Shows the hour up to now until rows are loaded; SpanMs takes its length from RangeMinutes,
    // set above.
    setAxis(Now().toMSecsSinceEpoch() - SpanMs(), Now().toMSecsSinceEpoch());
}

void TFormTFEMonitor::FormShow(QObject*)
{
    if (isMinimized())
        showNormal();
    // The live log is read when the window first shows it, not at the
    // start: a gun's log grows with its age. The samples taken meanwhile
    // are rows of it.
    if (!StoredView && LiveLoadPending) {
        // Cleared before the loading, so that another show or start while a message is open does
        // not load the log a second time.
        LiveLoadPending = false;
        // Comes before the reading, since the archive check may move the old log away.
        OpenLog();
        LoadLogFile(log_->LogPath());
        RadioGroup_GraghRangeClick(RadioGroup_GraghRange);
    }
}

void TFormTFEMonitor::FormDestroy(QObject*)
{
    // No tick may come once the window is being taken down.
    Timer_MainProcess->setEnabled(false);
}

void TFormTFEMonitor::report(const QString& text)
{
    qCWarning(lcTfeMonitorForm).noquote() << text;
    MessageDlg(text, TMsgDlgType::mtError, mbOK);
}

// ---------------------------------------------------------------- sampling

void TFormTFEMonitor::StartMonitor(int IntervalMs)
{
    // Stays off while the log is loaded, so that no sample is added to points that are about to be
    // cleared.
    Timer_MainProcess->setEnabled(false);
    SetLogInterval(IntervalMs);
    if (!StoredView) {
        // For a hidden window the loading is left to FormShow; sampling starts all the same.
        if (LiveLoadPending && isVisible()) {
            LiveLoadPending = false;
            OpenLog();
            LoadLogFile(log_->LogPath());
        }
        RadioGroup_GraghRangeClick(RadioGroup_GraghRange);
    }
    Timer_MainProcess->setEnabled(true);
}

void TFormTFEMonitor::StopMonitor()
{
    Timer_MainProcess->setEnabled(false);
}

void TFormTFEMonitor::SetLogInterval(int IntervalMs)
{
    LogInterval = IntervalMs;
    Timer_MainProcess->setInterval(IntervalMs);
}

void TFormTFEMonitor::Timer_MainProcessTimer()
{
    // Off for the length of the tick: a slow read or an open message box would otherwise let a
    // second tick run inside this one.
    Timer_MainProcess->setEnabled(false);
    const QDateTime T = Now();
    // Starts from an empty sample, so that a failed read cannot leave the previous numbers
    // standing.
    Sample = TTFELogSample();
    const bool sampled = ReadSample(Sample);
    if (sampled) {
        if (!StoredView) {
            const qint64 t = T.toMSecsSinceEpoch();
            // A sample at or past the right edge moves the window on by a fifth of the range. With
            // 60 minutes the step is 12, so 10:00 to 11:00 becomes 10:12 to 11:12 and the newest
            // 48 minutes stay in sight.
            if (t >= AxisMax()) {
                const qint64 step = Round(RangeMinutes * 0.2) * tfemonitorform::kMinuteMs;
                setAxis(AxisMin() + step, AxisMax() + step);
            }
            AddSample(T);
        }
        // Outside the check for the stored view: looking at an old file does not interrupt the
        // log.
        WriteLogRow(T);
    }
    Timer_MainProcess->setEnabled(true);
}

// Fills s and returns whether it may be plotted and logged. On false it can be partly filled, so
// the caller has to drop it whole.
bool TFormTFEMonitor::ReadSample(TTFELogSample& s)
{
    bool sampled = true;
    // Without hardware the values are random within plausible ranges, so that the window and the
    // log can be tried out.
    if (GetHardState() == kHardVirtual) {
        QRandomGenerator& r = *QRandomGenerator::global();
        s.RAccV = r.generateDouble() * 5.0;
        s.RFilA = r.generateDouble() * 3.0;
        s.RFilV = r.generateDouble() * 10.0;
        s.REmiA = r.generateDouble() * 100.0;
        s.RExtV = r.generateDouble() * 5.0;
        s.RSupV = r.generateDouble() * 500.0;
        s.RVac = r.generateDouble() * 100.0;
    } else if (KyrCom) {
        try {
            // Signs are dropped here, so both the log and the curves hold magnitudes.
            s.RAccV = std::fabs(KyrCom->GetMSemAccV());
            s.RFilA = std::fabs(KyrCom->GetMSemFilA());
            s.RFilV = std::fabs(KyrCom->GetMSemFilV());
            s.RSupV = std::fabs(KyrCom->GetMSemSupV());
            s.RExtV = std::fabs(KyrCom->GetMSemExtV());
            s.REmiA = std::fabs(KyrCom->GetMSemEmiA());
            // Brings the vacuum to units of 1e-8, which are also its percentage on the chart:
            // 5.0e-7 becomes 50.
            s.RVac = std::fabs(KyrCom->GetGunVacuum() * 1e8);
        } catch (const Exception& e) {
            // A sample that cannot be read is not logged as zeros.
            qCWarning(lcTfeMonitorForm) << "the gun read-backs cannot be read:" << e.Message();
            sampled = false;
        }
    } else {
        sampled = false;
    }
    return sampled;
}

int TFormTFEMonitor::ArchiveAfterDays() const
{
    return tfemonitorform::kArchiveAfterDays;
}

// Does nothing here; OpenLog calls it when the archive check found a valid first row.
void TFormTFEMonitor::LogArchived(const TTfeLog::Outcome&) { }

// Runs before each row is appended as well as before loading. Prepare is repeated each time, while
// the archive check is made only once after FormCreate.
void TFormTFEMonitor::OpenLog()
{
    const TTfeLog::Outcome prepared = log_->Prepare();
    if (!prepared.Message.isEmpty())
        report(prepared.Message);
    // When the files could not be prepared the check stays open, and the next call tries it again.
    if (RotationChecked || !prepared.Ok)
        return;
    // Set before the attempt, so a failed archiving is reported once and not again with each row.
    RotationChecked = true;
    const TTfeLog::Outcome archived = log_->ArchiveIfOld(Now().date(), ArchiveAfterDays());
    if (!archived.Message.isEmpty())
        report(archived.Message);
    else if (!archived.MovedTo.isEmpty())
        qCInfo(lcTfeMonitorForm) << "the gun log is archived as" << archived.MovedTo;
    // Depends on the date of the first row alone, so it is also called when the log was too young
    // to be moved.
    if (archived.FirstRow.isValid())
        LogArchived(archived);
}

void TFormTFEMonitor::WriteLogRow(const QDateTime& T)
{
    OpenLog();
    QString why;
    if (log_->Append(T, Sample, &why)) {
        AppendFailed = false;
        return;
    }
    // Told once; sampling goes on and the next good row clears it.
    if (AppendFailed)
        return;
    AppendFailed = true;
    report(why);
}

// ---------------------------------------------------------------- curves

std::array<double, TFormTFEMonitor::kCurveCount> TFormTFEMonitor::Scaled(const TTFELogSample& s)
{
    // Percent of full scale, in the order of the curve constants: 7.5 kV of 15 gives 50. The
    // vacuum passes unchanged, being scaled when it was read.
    return { s.RAccV / 15.0 * 100.0, s.RSupV / 500.0 * 100.0, s.RExtV / 5.0 * 100.0, s.RFilA / 5.0 * 100.0,
        s.REmiA / 100.0 * 100.0, s.RVac };
}

// Live samples and loaded rows both go through here, so they meet on the same scale.
std::array<double, TFormTFEMonitor::kCurveCount> TFormTFEMonitor::ScaleSample(const TTFELogSample& s) const
{
    return Scaled(s);
}

void TFormTFEMonitor::AddSample(const QDateTime& T)
{
    const std::array<double, kCurveCount> y = ScaleSample(Sample);
    PlotPoint p { T.toMSecsSinceEpoch(), {} };
    for (int c = 0; c < kCurveCount; ++c) {
        // Kept as float to hold a long log in less memory; the chart gets the double.
        p.y[c] = static_cast<float>(y[c]);
        // A missing value stays in points_ as NaN but is not drawn, so the line joins its
        // neighbours.
        if (!std::isnan(y[c]))
            series_[c]->append(static_cast<qreal>(p.x), y[c]);
    }
    points_.push_back(p);
}

int TFormTFEMonitor::plotPixels() const
{
    // A width below 10 means the chart has no layout yet. The fallback also keeps the divisions by
    // this result away from zero.
    const qreal w = Chart_TFEMonitor->chart()->plotArea().width();
    return w >= 10.0 ? static_cast<int>(w) : tfemonitorform::kDefaultPlotPixels;
}

// Rebuilds the six curves from points_, which has to be in time order. The samples are grouped by
// the pixel they fall on, and each group adds at most four points to a curve, so peaks survive
// while a long log stays quick to draw.
void TFormTFEMonitor::redraw()
{
    // Milliseconds per pixel: 60 minutes on 900 pixels give 4000.
    const qint64 bucket = SpanMs() / plotPixels();
    drawnBucket_ = bucket;
    std::array<QList<QPointF>, kCurveCount> lines;
    const size_t n = points_.size();
    // No curve needs more than four points a pixel: the first, the lowest,
    // the highest and the last of the samples the pixel covers.
    size_t most = n;
    // Only a size to reserve. Two hours at 4000 ms touch about 1801 pixels, so at most some 7204
    // points are set aside for each curve.
    if (bucket > 0 && n > 0)
        most = std::min(n, 4 * static_cast<size_t>((points_.back().x - points_.front().x) / bucket + 1));
    for (auto& l : lines)
        l.reserve(static_cast<qsizetype>(most));
    size_t i = 0;
    while (i < n) {
        size_t j = i + 1;
        if (bucket > 0) {
            // The times of the pixel (those with the same truncated
            // quotient, so the pixel of 0 is twice as wide) are found once
            // instead of dividing every sample.
            const qint64 key = points_[i].x / bucket;
            // With a bucket of 4000, a time of 10500 has key 2 and covers 8000 to 11999. A time of
            // -5000 has key -1 and covers -7999 to -4000, since division rounds towards zero.
            const qint64 first = key > 0 ? key * bucket : key * bucket - (bucket - 1);
            const qint64 last = key < 0 ? key * bucket : key * bucket + (bucket - 1);
            while (j < n && points_[j].x >= first && points_[j].x <= last)
                ++j;
        }
        for (int c = 0; c < kCurveCount; ++c) {
            QList<QPointF>& out = lines[c];
            // Thinning could save nothing here, so all the samples are kept.
            if (j - i <= 4) {
                for (size_t k = i; k < j; ++k)
                    if (!std::isnan(points_[k].y[c]))
                        out.append(QPointF(static_cast<qreal>(points_[k].x), points_[k].y[c]));
                continue;
            }
            size_t lo = i;
            size_t hi = i;
            for (size_t k = i + 1; k < j; ++k) {
                // A sample without this value (NaN) is never the lowest or highest.
                if (std::isnan(points_[lo].y[c]))
                    lo = hi = k;
                if (points_[k].y[c] < points_[lo].y[c])
                    lo = k;
                if (points_[k].y[c] > points_[hi].y[c])
                    hi = k;
            }
            // The lowest and highest are put in time order, so the line never runs backwards.
            // Equal picks then stand side by side, and comparing each with the one before is
            // enough to drop repeats.
            size_t picks[4] = { i, std::min(lo, hi), std::max(lo, hi), j - 1 };
            for (int k = 0; k < 4; ++k)
                if ((k == 0 || picks[k] != picks[k - 1]) && !std::isnan(points_[picks[k]].y[c]))
                    out.append(QPointF(static_cast<qreal>(points_[picks[k]].x), points_[picks[k]].y[c]));
        }
        i = j;
    }
    for (int c = 0; c < kCurveCount; ++c) {
        series_[c]->replace(lines[c]);
        // Brings back the curves LoadLogFiles has hidden, as far as their boxes are ticked.
        series_[c]->setVisible(checks_[c]->Checked());
    }
}

void TFormTFEMonitor::LoadLogFile(const QString& Path)
{
    LoadLogFiles({ Path });
}

void TFormTFEMonitor::LoadLogFiles(const QStringList& Paths)
{
    for (QLineSeries* s : series_) {
        s->setVisible(false);
        s->clear();
    }
    points_.clear();
    // clear keeps the memory, and a long log may have taken much of it.
    points_.shrink_to_fit();
    pieces_ = std::make_unique<TTfeLogPieces>(Paths);
    // The last rows first; the range below reads back as far as it shows.
    readBackTo(std::numeric_limits<qint64>::max());
    // No real bucket is negative, so the range call below has to redraw, even for an empty log at
    // an unchanged scale.
    drawnBucket_ = -1;
    RadioGroup_GraghRangeClick(RadioGroup_GraghRange);
}

// Reads pieces in front of points_ until the first point is no later than the given time or the
// files are used up. The largest time stops after the first piece with rows, the smallest reads
// everything. Returns whether points_ changed; the caller then has to redraw, as the series are
// not touched here.
bool TFormTFEMonitor::readBackTo(qint64 earliest)
{
    if (!pieces_)
        return false;
    bool grew = false;
    // A piece at least as large as what was read before, so that reading a
    // whole log back costs a few copies of it, not one per piece.
    constexpr qint64 kRowBytes = 90;
    while (!pieces_->AtStart() && (points_.empty() || points_.front().x > earliest)) {
        TTfeLogPieces::Piece piece;
        QString why;
        // At least 1 MiB, then as much as is already held: 100000 points ask for 9000000 bytes.
        const qint64 bytes = std::max<qint64>(qint64(1) << 20, static_cast<qint64>(points_.size()) * kRowBytes);
        if (!pieces_->ReadEarlier(piece, &why, bytes))
            break;
        // A message can come with a piece that is still used, so it is shown and the reading goes
        // on.
        if (!why.isEmpty())
            report(why);
        if (piece.DropLaterRowsOfFile) {
            const int file = piece.File;
            // The piece replaces what was read from its file before; points of other files stay.
            std::erase_if(points_, [file](const PlotPoint& p) { return p.file == file; });
        }
        // An empty piece is passed over, unless points were dropped for it: then the curves have
        // changed and must count as such.
        if (piece.Rows.empty() && !piece.DropLaterRowsOfFile)
            continue;
        std::vector<PlotPoint> joined;
        joined.reserve(piece.Rows.size() + points_.size());
        for (const TTFELogRecord& r : piece.Rows) {
            const std::array<double, kCurveCount> y = ScaleSample(r.Sample);
            PlotPoint p { r.Msecs, {}, piece.File };
            for (int c = 0; c < kCurveCount; ++c)
                p.y[c] = static_cast<float>(y[c]);
            joined.push_back(p);
        }
        // The piece holds earlier rows, so what was there goes behind it.
        joined.insert(joined.end(), points_.begin(), points_.end());
        points_.swap(joined);
        grew = true;
    }
    if (grew) {
        // The rows are in time order when one writer wrote them; a joined or
        // edited file may not be.
        const auto earlier = [](const PlotPoint& a, const PlotPoint& b) { return a.x < b.x; };
        // Sorted only when needed. The stable sort keeps rows of equal time in their order, and
        // redraw, the paging and the range all take the first and last point for the earliest and
        // latest.
        if (!std::is_sorted(points_.begin(), points_.end(), earlier))
            std::stable_sort(points_.begin(), points_.end(), earlier);
        drawnBucket_ = -1;
    }
    return grew;
}

// Only hides or shows the line; its points stay and go on growing.
void TFormTFEMonitor::CheckBox_Click(QObject* Sender)
{
    for (int c = 0; c < kCurveCount; ++c)
        if (checks_[c] == Sender)
            series_[c]->setVisible(checks_[c]->Checked());
}

// ---------------------------------------------------------------- time axis

qint64 TFormTFEMonitor::AxisMin() const
{
    return AxisBottom->min().toMSecsSinceEpoch();
}

qint64 TFormTFEMonitor::AxisMax() const
{
    return AxisBottom->max().toMSecsSinceEpoch();
}

qint64 TFormTFEMonitor::SpanMs() const
{
    using namespace tfemonitorform;
    // Caps the span at one day, however large RangeMinutes is.
    return RangeMinutes >= 1440 ? kDayMs : RangeMinutes * kMinuteMs;
}

void TFormTFEMonitor::setAxis(qint64 minMs, qint64 maxMs)
{
    using namespace tfemonitorform;
    AxisBottom->setRange(QDateTime::fromMSecsSinceEpoch(minMs), QDateTime::fromMSecsSinceEpoch(maxMs));
    const qint64 minutes = std::max<qint64>(1, (maxMs - minMs) / kMinuteMs);
    qint64 step = 5;
    // Doubles the step until 12 intervals or fewer remain: 1440 minutes go from 5 through 10, 20,
    // 40 and 80 to 160, which gives 9 intervals and 10 ticks.
    while (minutes / step > kMaxTickIntervals)
        step *= 2;
    AxisBottom->setTickCount(static_cast<int>(std::clamp<qint64>(minutes / step, 1, kMaxTickIntervals)) + 1);
}

void TFormTFEMonitor::SetGraphRange(int Minutes)
{
    // Comes first, because SpanMs reads it.
    RangeMinutes = Minutes;
    const qint64 span = SpanMs();
    // The range counts back from the last row and not from the present, so an old log opens on its
    // own end.
    if (!points_.empty())
        readBackTo(points_.back().x - span);
    // The thinning depends only on the time per pixel, so the curves are rebuilt when that has
    // changed, be it through the range, the window's width or newly read rows.
    if (drawnBucket_ != span / plotPixels())
        redraw();
    qint64 first = 0;
    qint64 last = 0;
    if (points_.empty()) {
        last = Now().toMSecsSinceEpoch();
        first = last - span;
    } else {
        first = points_.front().x;
        last = points_.back().x;
    }
    // A log shorter than the range starts at the left edge: 20 minutes of rows in a 60 minute
    // range leave 40 empty on the right. A longer one shows its last span.
    if (last - first < span)
        setAxis(first, first + span);
    else
        setAxis(last - span, last);
}

void TFormTFEMonitor::RadioGroup_GraghRangeClick(QObject*)
{
    using namespace tfemonitorform;
    const int item = RadioGroup_GraghRange->ItemIndex();
    // No selection, or an index outside the table, falls back to 60 minutes.
    SetGraphRange(item >= 0 && item < static_cast<int>(std::size(kRangeMinutes)) ? kRangeMinutes[item]
                                                                                  : kRangeMinutes[kDefaultRangeItem]);
}

void TFormTFEMonitor::KyrBtn_FirstClick(QObject*)
{
    // The operator asks for the beginning: the rest of the files is read.
    if (readBackTo(std::numeric_limits<qint64>::min()))
        redraw();
    if (!points_.empty())
        setAxis(points_.front().x, points_.front().x + SpanMs());
}

void TFormTFEMonitor::KyrBtn_EndClick(QObject*)
{
    // Needs no reading, as a load begins with the last rows.
    if (!points_.empty())
        setAxis(points_.back().x - SpanMs(), points_.back().x);
}

void TFormTFEMonitor::KyrBtn_PrevClick(QObject*)
{
    if (points_.empty())
        return;
    const qint64 span = SpanMs();
    // A page is 80 % of the span, so 60 minutes move by 48 and 12 stay in view. The rows for the
    // new left edge are read before the limit below is taken, or the paging would stop at what
    // happens to be loaded.
    if (readBackTo(AxisMin() - span * 8 / 10))
        redraw();
    // Never starts before the first row; the window keeps its full width there.
    const qint64 from = std::max(AxisMin() - span * 8 / 10, points_.front().x);
    setAxis(from, from + span);
}

void TFormTFEMonitor::KyrBtn_NextClick(QObject*)
{
    if (points_.empty())
        return;
    const qint64 span = SpanMs();
    // Mirrors the previous page, with the last row as the limit on the right.
    const qint64 to = std::min(AxisMax() + span * 8 / 10, points_.back().x);
    setAxis(to - span, to);
}

// ---------------------------------------------------------------- views

void TFormTFEMonitor::SetStoredView(bool Stored)
{
    StoredView = Stored;
    Label_FileName->setVisible(Stored);
    for (TKyrBtn* b : { KyrBtn_Load, KyrBtn_First, KyrBtn_Prev, KyrBtn_Next, KyrBtn_End })
        b->setEnabled(Stored);
}

void TFormTFEMonitor::KyrBtn_StillClick(QObject*)
{
    KyrBtn_Still->setDown(true);
    // Keeps the curves already drawn and freezes them: new samples still reach the log but no
    // longer points_.
    SetStoredView(true);
}

void TFormTFEMonitor::KyrBtn_LiveClick(QObject*)
{
    KyrBtn_Live->setDown(true);
    // Already live: the curves are up to date, and reading the log again would gain nothing.
    if (!StoredView)
        return;
    SetStoredView(false);
    Label_FileName->setCaption(QString());
    // Read anew, since the samples taken during the stored view are in the log but not in points_.
    LoadLogFile(log_->LogPath());
}

void TFormTFEMonitor::KyrBtn_LoadClick(QObject*)
{
    // On cancel the present curves and file name stay.
    if (!OpenDialog_TFELogFile->Execute(this))
        return;
    Label_FileName->setCaption(QFileInfo(OpenDialog_TFELogFile->FileName).fileName());
    // The button works only in the stored view, so no live sample gets mixed into the points of
    // the chosen file.
    LoadLogFile(OpenDialog_TFELogFile->FileName);
}
