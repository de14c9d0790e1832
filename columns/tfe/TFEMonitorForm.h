#pragma once
// "TFE Monitor": samples the read-backs of the J-type column's field-emission
// source on a timer, draws them as six curves over time (each as a
// percentage of its full scale), and appends every sample to the gun log
// (`TTfeLog`). The chart shows the live samples or a stored log, with paging.
// A log is read from its end backwards in pieces (`TTfeLogPieces`): the
// rows the time window shows first, earlier ones when the operator pages or
// widens the range back to them, so a gun's years of log cost nothing until
// they are looked at. The archive check runs at the first opening of the
// log in a run (the first row appended, or the first showing of the live
// log), not when the window is made.
//
// The maintenance window creates it (option "Monitoring SEM" without "ASEM")
// and drives the sampling: StartMonitor(1000) when a source start or shutdown
// begins, StartMonitor(10000) when a start ends, StopMonitor when the
// shutdown ends. GUI thread only.

#include <array>
#include <memory>
#include <vector>

#include <QDateTime>
#include <QStringList>

#include "columns/tfe/TfeLog.h"
#include "platform/vcl/Forms.h"

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;
class TCheckBox;
class TKyrBtn;
class TLabel;
class TOpenDialog;
class TPageControl;
class TPanel;
class TRadioGroup;
class TTabSheet;
class TTimer;

class TFormTFEMonitor : public TForm
{
    Q_OBJECT
public:
    // The curves, in the order of the check boxes.
    enum Curve { kAccV, kSupV, kExtV, kFilA, kEmiA, kVac, kCurveCount };

    explicit TFormTFEMonitor(QWidget* parent = nullptr);
    ~TFormTFEMonitor() override;

    TPageControl* PageControl_TFEMonitor = nullptr;
    TTabSheet* TabSheet_MonitorGraph = nullptr;
    TPanel* Panel_GraghCtrl = nullptr;
    QChartView* Chart_TFEMonitor = nullptr;
    QDateTimeAxis* AxisBottom = nullptr;
    QValueAxis* AxisLeft = nullptr;
    QLineSeries* Series_AccVADC = nullptr;
    QLineSeries* Series_SupVADC = nullptr;
    QLineSeries* Series_ExtVADC = nullptr;
    QLineSeries* Series_FilAADC = nullptr;
    QLineSeries* Series_EmiAADC = nullptr;
    QLineSeries* Series_Vac = nullptr;
    TCheckBox* CheckBox_AccV = nullptr;
    TCheckBox* CheckBox_SupV = nullptr;
    TCheckBox* CheckBox_ExtV = nullptr;
    TCheckBox* CheckBox_FilA = nullptr;
    TCheckBox* CheckBox_EmiA = nullptr;
    TCheckBox* CheckBox_Vac = nullptr;
    TKyrBtn* KyrBtn_Live = nullptr;
    TKyrBtn* KyrBtn_Still = nullptr;
    TKyrBtn* KyrBtn_Load = nullptr;
    TKyrBtn* KyrBtn_First = nullptr;
    TKyrBtn* KyrBtn_Prev = nullptr;
    TKyrBtn* KyrBtn_Next = nullptr;
    TKyrBtn* KyrBtn_End = nullptr;
    TLabel* Label_FileName = nullptr;
    TRadioGroup* RadioGroup_GraghRange = nullptr;
    TTimer* Timer_MainProcess = nullptr;
    std::unique_ptr<TOpenDialog> OpenDialog_TFELogFile;

    // The sampling period last set (ms).
    int LogInterval = 1000;
    // A loaded file is shown instead of the live curves.
    bool StoredView = false;
    // Width of the time axis in minutes.
    int RangeMinutes = 60;
    TTFELogSample Sample;
    // The live log is drawn into the chart when the window first shows it.
    bool LiveLoadPending = true;
    // The archive check has run in this run of the program.
    bool RotationChecked = false;
    // An append failed and was reported; a later good append clears it.
    bool AppendFailed = false;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormDestroy(QObject* Sender) override;

    void StartMonitor(int IntervalMs);
    void StopMonitor();
    void SetLogInterval(int IntervalMs);
    // Replaces the curves with the contents of a log file.
    void LoadLogFile(const QString& Path);
    // The same with the rows of several files, drawn in time order.
    void LoadLogFiles(const QStringList& Paths);

    void Timer_MainProcessTimer();
    void CheckBox_Click(QObject* Sender);
    void RadioGroup_GraghRangeClick(QObject* Sender);
    void KyrBtn_LoadClick(QObject* Sender);
    virtual void KyrBtn_StillClick(QObject* Sender);
    void KyrBtn_LiveClick(QObject* Sender);
    void KyrBtn_FirstClick(QObject* Sender);
    void KyrBtn_PrevClick(QObject* Sender);
    void KyrBtn_NextClick(QObject* Sender);
    void KyrBtn_EndClick(QObject* Sender);

    void OpenLog();
    void WriteLogRow(const QDateTime& T);
    void AddSample(const QDateTime& T);
    void SetGraphRange(int Minutes);
    void SetStoredView(bool Stored);

    // The gun log this window writes.
    [[nodiscard]] TTfeLog& Log() { return *log_; }
    // The time window of the chart (ms since the epoch).
    [[nodiscard]] qint64 AxisMin() const;
    [[nodiscard]] qint64 AxisMax() const;
    // The width of the time window (ms).
    [[nodiscard]] qint64 SpanMs() const;
    // Samples read so far behind the curves (the curves may hold fewer,
    // thinned).
    [[nodiscard]] size_t SampleCount() const { return points_.size(); }
    // Every row of the shown files has been read.
    [[nodiscard]] bool AllRead() const { return !pieces_ || pieces_->AtStart(); }
    [[nodiscard]] QLineSeries* Series(Curve c) const { return series_[c]; }

    // The six plotted values of a sample, as percentages of full scale.
    [[nodiscard]] static std::array<double, kCurveCount> Scaled(const TTFELogSample& s);

protected:
    // What a column-specific monitor changes: how a sample is read (false:
    // nothing to log this tick), how old a log is archived, what follows an
    // archive, and how a sample is drawn (a NaN value draws no point).
    virtual bool ReadSample(TTFELogSample& s);
    [[nodiscard]] virtual int ArchiveAfterDays() const;
    virtual void LogArchived(const TTfeLog::Outcome& archived);
    [[nodiscard]] virtual std::array<double, kCurveCount> ScaleSample(const TTFELogSample& s) const;
    void report(const QString& text);

private:
    struct PlotPoint {
        qint64 x;
        std::array<float, kCurveCount> y;
        // The file of the shown list it was read from (-1: sampled live).
        int file = -1;
    };
    void buildChart();
    void buildControls();
    void setAxis(qint64 minMs, qint64 maxMs);
    // Redraws the curves from the samples, thinned to the chart's pixel
    // width for the present span.
    void redraw();
    [[nodiscard]] int plotPixels() const;
    // Reads earlier pieces of the shown files until the first sample read is
    // at or before `earliest` or every row is read; true when rows were added
    // (the curves are then drawn again at the next redraw).
    bool readBackTo(qint64 earliest);

    std::unique_ptr<TTfeLog> log_;
    std::unique_ptr<TTfeLogPieces> pieces_;
    std::array<QLineSeries*, kCurveCount> series_ {};
    std::array<TCheckBox*, kCurveCount> checks_ {};
    std::vector<PlotPoint> points_;
    // Bucket width of the curves as last drawn (ms; 0 = every sample).
    qint64 drawnBucket_ = -1;
};

extern TFormTFEMonitor* FormTFEMonitor;
