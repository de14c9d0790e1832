#pragma once
// "Vacuum Alert": a watchdog on the chamber pressure while a sample is loaded
// (the sub-chamber gate valve open) and while processing runs without gas.
// When the pressure stays at or above the case's threshold for the decision
// time, processing is stopped, the optics power switched off, the ion-gun
// and electron-gun valves closed, the alert shown and an alarm logged. The
// thresholds and the decision time are edited on the option page and kept in
// "VacAlertParaFile.ini".

#include <cstdint>

#include "platform/vcl/Forms.h"

class TButton;
class TEdit;
class TLabel;
class TPageControl;
class TPanel;
class TTabSheet;
class TTimer;

class TFormVacuumAlert : public TForm
{
    Q_OBJECT
public:
    explicit TFormVacuumAlert(QWidget* parent = nullptr);

    bool Alerting = false;
    int64_t AlertStart = 0;
    int32_t DecisionTime = 10000;
    double LoadVacParaVal = 1.0;
    int32_t LoadVacParaRatio = -3;
    double ProcVacParaVal = 1.0;
    int32_t ProcVacParaRatio = -3;
    double Threshold = 1.0;

    TPageControl* PageControl1;
    TTabSheet* TabSheetOption;
    TTabSheet* TabSheetMessage;
    TPanel* PanelAlertOption;
    TEdit* EditLoadVacParaValue;
    TEdit* EditLoadVacParaRatio;
    TEdit* EditDecisionTime;
    TEdit* EditProcVacParaValue;
    TEdit* EditProcVacParaRatio;
    TButton* BtnSave;
    TTimer* TimerVacAlert;

    void FormCreate(QObject* Sender) override;
    void FormDestroy(QObject* Sender) override;
    void ShowAlertParams();
    void LoadAlertParams();
    // Writes the edits' values; false, with nothing written, when an edit
    // holds a text its field does not take.
    bool SaveAlertParams();
    // The fields from the edits; false, the fields unchanged and the first
    // refusal shown, when an edit holds a text its field does not take.
    bool ReadAlertEdits();
    // The edit's text checked against its field's range: taken, or refused
    // with one message naming the field, the text and the range, and the
    // last text taken put back.
    bool TakeAlertEdit(TEdit* edit);
    // The watch step.
    void VacAlertTimer();
    // Stops processing, switches the optics power off, closes the gun valves,
    // shows the message page and logs the alarm (with virtual hardware, or
    // while the optics power is on).
    void RaiseAlert();

    [[nodiscard]] bool IsSampleInside();
    // The threshold of the present case, from the edits (Pa).
    [[nodiscard]] double GetThreshold();
    [[nodiscard]] int64_t GetDecisionTimeMs();
    // Processing runs with no gas flowing.
    [[nodiscard]] bool ProcessingQuiet();
    [[nodiscard]] static QString FilePath();

private:
    // The value of the edit's last text taken, or of its text when that is
    // taken by its field (typing under way).
    [[nodiscard]] double alertValue(TEdit* edit) const;
};

extern TFormVacuumAlert* FormVacuumAlert;
