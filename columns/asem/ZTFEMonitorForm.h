#pragma once
// "TFE Monitor" of the A-type column: the gun monitor of the J-type column
// (same log, same chart and paging) reading the gun's read-backs from the
// column's CAN link. It adds the choice of the sampling period, the gun
// vacuum on a logarithmic right axis, and the "Store Load" view of the
// archives of the last ten days, month or tip. A log is archived once three
// whole days old; the first row's time of the archived log is kept as
// "TFE_WriteLogDate" in the gun's time file.
//
// The A-type SEM Optics Controller window makes it hidden at start-up and
// starts the 10 s sampling; the emission sequences switch it. GUI thread.

#include "columns/tfe/TFEMonitorForm.h"

class QValueAxis;
class TRadioGroup;

class TFormZTFEMonitor : public TFormTFEMonitor
{
    Q_OBJECT
public:
    static constexpr int kArchiveAfterWholeDays = 3;

    explicit TFormZTFEMonitor(QWidget* parent = nullptr);

    TRadioGroup* RdGroup_Interval = nullptr;
    TRadioGroup* RadioGroup_StoreLoad = nullptr;
    QValueAxis* AxisRight = nullptr;
    // How many days back "Store Load" reaches (-1: no archive qualifies).
    int SpanDays = 10;

    void FormCreate(QObject* Sender) override;
    void StartMonitor(int IntervalMs);
    void StopMonitor();

    void RdGroup_IntervalClick(QObject* Sender);
    void RadioGroup_StoreLoadClick(QObject* Sender);
    void KyrBtn_StillClick(QObject* Sender) override;
    // Draws the archives written within the last SpanDays days and the
    // present log; without such an archive, offers the open dialog.
    void LoadStoredSpan();

protected:
    bool ReadSample(TTFELogSample& s) override;
    [[nodiscard]] int ArchiveAfterDays() const override;
    void LogArchived(const TTfeLog::Outcome& archived) override;
    [[nodiscard]] std::array<double, kCurveCount> ScaleSample(const TTFELogSample& s) const override;

private:
    [[nodiscard]] QString timeFilePath();
    bool settingInterval_ = false;
};

extern TFormZTFEMonitor* FormZTFEMonitor;
