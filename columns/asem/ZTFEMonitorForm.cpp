/*
 * Shows a gun's running values on the chart inherited from the base form. A sample is taken from
 * the read-backs the CAN link holds, plus one vacuum query, and is then scaled to percent of full
 * scale, or to a power of ten for the vacuum. The sampling period can come from a caller or from
 * the radio group, and a guard flag keeps the two from calling each other. The stored view depends
 * on SpanDays, which the span choice sets and LoadStoredSpan turns into a cutoff for archive
 * files. The tip exchange date and the archive date share one time file beside the log.
 */
#include "columns/asem/ZTFEMonitorForm.h"

#include <cmath>
#include <limits>

#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFileInfo>
#include <QLineSeries>
#include <QValueAxis>

#include "columns/ColumnFile.h"
#include "columns/asem/ASEMTFEData.h"
#include "columns/can/ZSEMCanIF.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsReader.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/StdCtrls.h"

TFormZTFEMonitor* FormZTFEMonitor = nullptr;

namespace ztfemonitorform
{
// StartMonitor recognises the fast period by this exact value; another interval is shown as
// "10sec" but still passed on unchanged.
constexpr int kFastMs = 1000;
constexpr int kSlowMs = 10000;
// Indexed by the first two items of RadioGroup_StoreLoad, so the order must match the captions.
constexpr int kSpanDays[] = { 10, 30 };
// The exchange date "All Data" falls back to when none is recorded.
constexpr const char* kNoExchange = "1980/01/01 00:00";
} // namespace ztfemonitorform

TFormZTFEMonitor::TFormZTFEMonitor(QWidget* parent)
    : TFormTFEMonitor(parent)
{
    setObjectName(QStringLiteral("FormZTFEMonitor"));
    // The suppressor voltage is not read back on this column.
    CheckBox_SupV->setVisible(false);
    // The full-scale values in these captions are the divisors in ScaleSample: 40 kV and 1000 uA
    // both draw at 100. Change them together.
    CheckBox_AccV->setText(QStringLiteral("AccV (40KV)"));
    CheckBox_EmiA->setText(QStringLiteral("EmiA (1000uA)"));
    CheckBox_Vac->setText(QStringLiteral("Vac"));
    KyrBtn_Still->setCaption(QStringLiteral("Store Load"));

    RdGroup_Interval = new TRadioGroup(Panel_GraghCtrl);
    RdGroup_Interval->setObjectName(QStringLiteral("RdGroup_Interval"));
    RdGroup_Interval->setTitle(QStringLiteral("Interval"));
    RdGroup_Interval->setGeometry(8, 56, 160, 34);
    RdGroup_Interval->setColumns(2);
    RdGroup_Interval->setItems({ QStringLiteral(" 1sec"), QStringLiteral("10sec") });
    // Selected before OnClick is assigned, so building the form cannot start the sampling.
    RdGroup_Interval->setItemIndex(1);
    RdGroup_Interval->OnClick = [this](QObject* s) { RdGroup_IntervalClick(s); };

    RadioGroup_StoreLoad = new TRadioGroup(Panel_GraghCtrl);
    RadioGroup_StoreLoad->setObjectName(QStringLiteral("RadioGroup_StoreLoad"));
    RadioGroup_StoreLoad->setTitle(QStringLiteral("StoreLoad"));
    RadioGroup_StoreLoad->setGeometry(584, 40, 184, 50);
    RadioGroup_StoreLoad->setColumns(2);
    RadioGroup_StoreLoad->setItems(
        { QStringLiteral("For Ten Days"), QStringLiteral("For One Month"), QStringLiteral("All Data") });
    RadioGroup_StoreLoad->setItemIndex(0);
    RadioGroup_StoreLoad->OnClick = [this](QObject* s) { RadioGroup_StoreLoadClick(s); };

    QChart* chart = Chart_TFEMonitor->chart();
    AxisRight = new QValueAxis(chart);
    AxisRight->setObjectName(QStringLiteral("AxisRight"));
    // Eleven ticks over -10 to 0 give one tick per decade.
    AxisRight->setRange(-10, 0);
    AxisRight->setTickCount(11);
    AxisRight->setLabelFormat(QStringLiteral("%.0f"));
    AxisRight->setTitleText(QStringLiteral("Vac(1\u00D710^n)"));
    chart->addAxis(AxisRight, Qt::AlignRight);
    // The series leaves the left percent axis first, or it would be tied to two vertical scales.
    // The right axis must already belong to the chart when it is attached.
    Series_Vac->detachAxis(AxisLeft);
    Series_Vac->attachAxis(AxisRight);
}

QString TFormZTFEMonitor::timeFilePath()
{
    return JoinPath(QFileInfo(Log().LogPath()).absolutePath(), QLatin1String(TASEMTFEData::kTimeFile));
}

void TFormZTFEMonitor::FormCreate(QObject* Sender)
{
    TFormTFEMonitor::FormCreate(Sender);
    // Ten days, matching the item preselected in RadioGroup_StoreLoad.
    SpanDays = ztfemonitorform::kSpanDays[0];
}

void TFormZTFEMonitor::StartMonitor(int IntervalMs)
{
    // Moving the radio group may run its click handler, which calls StartMonitor again; the flag
    // makes that handler return at once.
    settingInterval_ = true;
    RdGroup_Interval->setItemIndex(IntervalMs == ztfemonitorform::kFastMs ? 0 : 1);
    settingInterval_ = false;
    TFormTFEMonitor::StartMonitor(IntervalMs);
}

void TFormZTFEMonitor::StopMonitor()
{
    TFormTFEMonitor::StopMonitor();
}

void TFormZTFEMonitor::RdGroup_IntervalClick(QObject*)
{
    if (settingInterval_)
        return;
    // A click goes through StartMonitor even if the sampling had been stopped before.
    StartMonitor(RdGroup_Interval->ItemIndex() == 0 ? ztfemonitorform::kFastMs : ztfemonitorform::kSlowMs);
}

bool TFormZTFEMonitor::ReadSample(TTFELogSample& s)
{
    // Without the link the sample is left untouched and reported as not taken.
    if (!CANCom)
        return false;
    // The supply read-backs are those the link keeps from the column's
    // replies; only the gun vacuum is asked for here.
    s.RAccV = std::abs(CANCom->EHTMonit) / 1000.0;
    // Signs are dropped and raw counts become the units of the captions: an ExtIMonit of -2500
    // gives 250 uA, an EHTMonit of 40000 gives 40 kV.
    s.RFilA = std::abs(CANCom->FilMonit) / 1000.0;
    s.RExtV = std::abs(CANCom->ExtVMonit) / 1000.0;
    s.REmiA = std::abs(CANCom->ExtIMonit) / 10.0;
    s.RVac = std::fabs(CANCom->GetIPSVacuum());
    return true;
}

int TFormZTFEMonitor::ArchiveAfterDays() const
{
    return kArchiveAfterWholeDays;
}

// Kept in this gun's time file beside the log, not in the J-type gun's.
void TFormZTFEMonitor::LogArchived(const TTfeLog::Outcome& archived)
{
    IniFile ini(timeFilePath());
    // A failed write is only reported; nothing here undoes the archiving.
    if (!ini.WriteString(QLatin1String(TASEMTFEData::kTimeSection), QStringLiteral("TFE_WriteLogDate"),
            archived.FirstRow.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"))))
        report(QStringLiteral("Cannot write TFE_WriteLogDate to %1.").arg(timeFilePath()));
}

// The order of the results is the order of the curves. NaN leaves a curve without a point, as for
// the second one here. 20 kV gives 50; a vacuum reading of 1 gives log10(1e-8) = -8 on the right
// axis. ReadSample's fabs keeps the logarithm's argument from being negative.
std::array<double, TFormTFEMonitor::kCurveCount> TFormZTFEMonitor::ScaleSample(const TTFELogSample& s) const
{
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    // A vacuum of 0 is no reading: no point.
    return { s.RAccV / 40.0 * 100.0, none, s.RExtV / 5.0 * 100.0, s.RFilA / 5.0 * 100.0, s.REmiA / 1000.0 * 100.0,
        s.RVac != 0.0 ? std::log10(s.RVac / 100000000.0) : none };
}

void TFormZTFEMonitor::RadioGroup_StoreLoadClick(QObject*)
{
    using namespace ztfemonitorform;
    const int item = RadioGroup_StoreLoad->ItemIndex();
    if (item == 0 || item == 1) {
        SpanDays = kSpanDays[item];
    } else {
        // The exchange date is read from the gun's own time file, where the
        // tip exchange writes it: the J-type gun's parameter file, at a fixed
        // path, holds no time section, so "All Data" would never find it.
        const IniFile ini(timeFilePath());
        const QString text
            = ReadTextSetting(ini, QLatin1String(TASEMTFEData::kTimeSection), QStringLiteral("TFE_EXCHANGE"));
        const QDateTime exchange = ParseColumnDate(text);
        if (!exchange.isValid() || text == QLatin1String(kNoExchange)) {
            MessageDlg(QStringLiteral("not found %1").arg(QDir::toNativeSeparators(timeFilePath())),
                TMsgDlgType::mtInformation, mbOK);
            // Puts the cutoff one day ahead of now, so that archives written up to now are all too
            // old and LoadStoredSpan goes on to its question.
            SpanDays = -1;
        } else {
            // Counts calendar dates, not full 24-hour periods: from the 1st at 23:00 to the 4th at
            // 01:00 is 3.
            SpanDays = static_cast<int>(exchange.date().daysTo(Now().date()));
        }
    }
    // With the button up the new span is only remembered, for the next press.
    if (KyrBtn_Still->Down())
        LoadStoredSpan();
}

void TFormZTFEMonitor::KyrBtn_StillClick(QObject* Sender)
{
    TFormTFEMonitor::KyrBtn_StillClick(Sender);
    LoadStoredSpan();
}

void TFormZTFEMonitor::LoadStoredSpan()
{
    // Archives are chosen by the file's modification time; the times of the rows inside are not
    // looked at.
    const QDateTime cutoff = Now().addDays(-SpanDays);
    QStringList files;
    const QFileInfoList entries = QDir(Log().ArchiveFolderPath()).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& f : entries)
        if (f.lastModified() > cutoff)
            files.append(f.absoluteFilePath());
    if (!files.isEmpty()) {
        // The present log goes last, after the archives in name order. It does not count as a
        // find: with no archive in the span the question below is asked.
        files.append(Log().LogPath());
        LoadLogFiles(files);
        return;
    }
    // Answering No, or cancelling the dialog after it, leaves the chart as it is.
    if (MessageDlg(QStringLiteral("The file memorized before is not found.Do you look for by yourself?"),
            TMsgDlgType::mtConfirmation, mbYes | mbNo)
        != mrYes)
        return;
    if (!OpenDialog_TFELogFile->Execute(this))
        return;
    Label_FileName->setCaption(QFileInfo(OpenDialog_TFELogFile->FileName).fileName());
    // A file picked by hand is loaded alone, without the present log.
    LoadLogFile(OpenDialog_TFELogFile->FileName);
}
