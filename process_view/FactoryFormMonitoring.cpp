// The monitoring panel's choices: monitoring on, a cycle after each slice or
// every interval, the SEM image scale of the monitoring images, and
// thickness control, which shortens the last interval to what the thickness
// forecast leaves and then ends the argon milling.
#include <algorithm>
#include <cmath>

#include <QLoggingCategory>

#include "foundation/controls/KyrBtn.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "process_view/FactoryFormBuild.h"
#include "process_view/MSEMImageForm.h"
#include "process_view/MonitoringPropertyForm.h"
#include "process_view/ThicknessAnalizerForm.h"

Q_LOGGING_CATEGORY(lcProcessMonitoring, "kyr.process.monitoring")

namespace factoryformmonitoring
{

// The SEM scale steps the zoom buttons move between.
constexpr int kMinMagIndex = 3;
// Both limits can be reached: a step up needs an index below 22, a step down one above 3. An index
// that starts outside the range can only be stepped back towards it.
constexpr int kMaxMagIndex = 22;
constexpr TColor kGrey = 8421504;

} // namespace factoryformmonitoring

// Needs Panel_MSEMCtrl, the SEM and SIM radio buttons and Label_SEMMag to exist already; the other
// controls are made here. Both zoom buttons share one handler, which tells them apart by its
// Sender.
void TFactoryForm::createMonitoringControls()
{
    using namespace factoryformlayout;
    Panel_MSEMCtrl->resize(208, 165);
    RdButton_SEMSelect->OnClick = [this](QObject* s) { RdButton_SEMSelectClick(s); };
    RdButton_SIMSelect->OnClick = [this](QObject* s) { RdButton_SIMSelectClick(s); };
    CkBox_Monitoring = new TCheckBox(QStringLiteral("Monitoring"), Panel_MSEMCtrl);
    CkBox_Monitoring->setObjectName(QStringLiteral("CkBox_Monitoring"));
    CkBox_Monitoring->setToolTip(QStringLiteral("Monitoring On/Off"));
    CkBox_Monitoring->setGeometry(6, 78, 96, 20);
    CkBox_Monitoring->OnClick = [this](QObject* s) { CkBox_MonitoringClick(s); };
    SPB_SEMMagdown = button(Panel_MSEMCtrl, "SPB_SEMMagdown", QStringLiteral("Zoom Out"), QRect(104, 78, 48, 20), 0);
    SPB_SEMMagdown->OnClick = [this](QObject* s) { SPB_SEMMagUpDownClick(s); };
    SPB_SEMMagUp = button(Panel_MSEMCtrl, "SPB_SEMMagUp", QStringLiteral("Zoom In"), QRect(154, 78, 48, 20), 0);
    SPB_SEMMagUp->OnClick = [this](QObject* s) { SPB_SEMMagUpDownClick(s); };
    Label_SEMMag->setToolTip(QStringLiteral("Monitor Image Scale (um)"));
    RadioGroup_SEMDivNum = new TRadioGroup(Panel_MSEMCtrl);
    RadioGroup_SEMDivNum->setObjectName(QStringLiteral("RadioGroup_SEMDivNum"));
    RadioGroup_SEMDivNum->setTitle(QStringLiteral("Thumbnail"));
    RadioGroup_SEMDivNum->setItems({ QStringLiteral("Off"), QStringLiteral("4"), QStringLiteral("16") });
    RadioGroup_SEMDivNum->setGeometry(104, 100, 100, 62);
    auto* mode = new TGroupBox(QStringLiteral("Interrupt Mode"), Panel_MSEMCtrl);
    mode->setObjectName(QStringLiteral("GroupBox_InterruptMode"));
    mode->setGeometry(6, 100, 96, 62);
    RadioButtonOneSlice = new TRadioButton(QStringLiteral("Each Slice"), mode);
    RadioButtonOneSlice->setObjectName(QStringLiteral("RadioButtonOneSlice"));
    RadioButtonOneSlice->setGeometry(4, 14, 88, 18);
    RadioButtonOneSlice->setChecked(true);
    RadioButtonOneSlice->OnClick = [this](QObject* s) { RadioButtonOneSliceClick(s); };
    RadioButtonTimeInterval = new TRadioButton(QStringLiteral("Time"), mode);
    RadioButtonTimeInterval->setObjectName(QStringLiteral("RadioButtonTimeInterval"));
    RadioButtonTimeInterval->setGeometry(4, 36, 50, 18);
    RadioButtonTimeInterval->OnClick = [this](QObject* s) { RadioButtonTimeIntervalClick(s); };
    BtnMonitoringInterval = button(mode, "BtnMonitoringInterval", QStringLiteral(" 30"), QRect(54, 34, 38, 20), 0);
    BtnMonitoringInterval->OnClick = [this](QObject* s) { BtnMonitoringIntervalClick(s); };
    // Goes with "Each Slice" being checked at the start. The click handlers of the two radio
    // buttons keep this button and its label in step with the mode from then on.
    BtnMonitoringInterval->setEnabled(false);
    Label_MonitoringInterval = label(mode, "Label_MonitoringInterval", QStringLiteral("sec"), QPoint(60, 16));
    Label_MonitoringInterval->setEnabled(false);
    auto* thickness = new TGroupBox(QStringLiteral("Thickness Ctrl."), Panel_MSEMCtrl);
    thickness->setObjectName(QStringLiteral("GroupBox_ThicknessCtrl"));
    thickness->setGeometry(136, 26, 70, 50);
    CheckBoxThicknessCtrl = new TCheckBox(QStringLiteral("Enable"), thickness);
    CheckBoxThicknessCtrl->setObjectName(QStringLiteral("CheckBoxThicknessCtrl"));
    CheckBoxThicknessCtrl->setGeometry(4, 14, 64, 16);
    CheckBoxThicknessCtrl->OnClick = [this](QObject* s) { CheckBoxThicknessCtrlClick(s); };
    KyrBtnOpenThicknessChart
        = button(thickness, "KyrBtnOpenThicknessChart", QStringLiteral("Para."), QRect(4, 30, 62, 18), 0);
    KyrBtnOpenThicknessChart->OnClick = [this](QObject* s) { KyrBtnOpenThicknessChartClick(s); };
    // ApplyThicknessControl compares this timer's interval with FMonitoringInterval * 1000 to tell
    // a normal interval from a shortened one, so code that changes either has to keep both in
    // agreement.
    TimerMonitoring = timer(this, "TimerMonitoring", 30000, false);
    // PENDING(TFactoryForm): TimerMonitoringTimer, which presses "Monit. Scan" while the image scans and "Monitoring" is checked.
    Timer_MonitorSequence = timer(this, "Timer_MonitorSequence", 500, false);
    // PENDING(TFactoryForm): Timer_MonitorSequenceTimer, the monitoring cycle of "Monit. Scan", ending with ApplyThicknessControl.
}

// The one place that sets the field, the button's caption and the timer together. In "Each Slice"
// mode the new interval is stored but the timer is not started.
void TFactoryForm::SetMonitoringInterval(int32_t Seconds)
{
    FMonitoringInterval = Seconds;
    BtnMonitoringInterval->setCaption(Format(QStringLiteral("%4d"), { Seconds }));
    // A 0 ms timer would fire without pause: no interval, no periodic cycles.
    if (Seconds <= 0) {
        TimerMonitoring->setEnabled(false);
        return;
    }
    // This also replaces an interval that thickness control had shortened, so the next
    // ApplyThicknessControl finds the full length and consults the forecast afresh.
    TimerMonitoring->setInterval(Seconds * 1000);
    if (RadioButtonTimeInterval->Checked())
        TimerMonitoring->setEnabled(true);
}

void TFactoryForm::BtnMonitoringIntervalClick(QObject*)
{
    // Stopped before the dialog opens, so that no timed cycle starts while the user is typing.
    TimerMonitoring->setEnabled(false);
    QString value = QString::number(FMonitoringInterval);
    if (!InputQuery(QStringLiteral("Monitoring Interval"), QStringLiteral("Please Enter: "), value))
        return;
    bool ok = false;
    // Whole seconds only: "2.5", an empty text or a number too large for an int clears ok and
    // leaves the stored interval as it was.
    const int entered = value.trimmed().toInt(&ok);
    if (!ok) {
        MessageDlgPos(QStringLiteral("Invalid Value! Please Retry."), TMsgDlgType::mtError, mbOK, 0, 400, 400);
        return;
    }
    // A negative entry counts as 0, so -5 turns periodic cycles off in the same way as 0 does.
    SetMonitoringInterval(std::max(0, entered));
}

// FMonitoringInterval is kept, so a later change back to "Time" goes on with the same number of
// seconds.
void TFactoryForm::RadioButtonOneSliceClick(QObject*)
{
    Label_MonitoringInterval->setEnabled(false);
    BtnMonitoringInterval->setEnabled(false);
    TimerMonitoring->setEnabled(false);
}

void TFactoryForm::RadioButtonTimeIntervalClick(QObject*)
{
    Label_MonitoringInterval->setEnabled(true);
    BtnMonitoringInterval->setEnabled(true);
    // With an interval of 0 the mode can be selected and the button used, but the timer waits
    // until SetMonitoringInterval gets a positive value.
    TimerMonitoring->setEnabled(FMonitoringInterval > 0);
}

// Together with CheckBoxThicknessCtrlClick this keeps one rule: while thickness control is
// checked, monitoring is checked too. Thickness control acts at the end of a monitoring cycle, so
// without cycles it could not end the milling.
void TFactoryForm::CkBox_MonitoringClick(QObject*)
{
    if (CkBox_Monitoring->Checked() || !CheckBoxThicknessCtrl->Checked())
        return;
    MessageDlgPos(QStringLiteral("Cannot turn off because Thickness Control is available."), TMsgDlgType::mtWarning,
        mbOK, 0, 400, 400);
    // Should setting the box raise OnClick again, the first test returns at once, because the box
    // is then checked.
    CkBox_Monitoring->setChecked(true);
}

// Switching thickness control off leaves monitoring as it is; only switching it on forces the
// other box.
void TFactoryForm::CheckBoxThicknessCtrlClick(QObject*)
{
    if (CheckBoxThicknessCtrl->Checked())
        CkBox_Monitoring->setChecked(true);
}

// Reads the state of the SEM button and not the Sender, which is why the SIM button's handler can
// simply call it.
void TFactoryForm::RdButton_SEMSelectClick(QObject*)
{
    const bool sem = RdButton_SEMSelect->Checked();
    SPB_SEMMagdown->setEnabled(sem);
    SPB_SEMMagUp->setEnabled(sem);
    Label_SEMMag->setFontColor(sem ? clBlack : factoryformmonitoring::kGrey);
}

void TFactoryForm::RdButton_SIMSelectClick(QObject* Sender)
{
    RdButton_SEMSelectClick(Sender);
}

void TFactoryForm::SPB_SEMMagUpDownClick(QObject* Sender)
{
    namespace c = factoryformmonitoring;
    if (!FormMonitoringProperty || !FormMonitoringProperty->CbBox_Mag)
        return;
    // The scale lives in this combo box. Reading the index from it on each click makes a choice in
    // the property window the starting point for the zoom buttons.
    TComboBox* list = FormMonitoringProperty->CbBox_Mag;
    int index = list->ItemIndex();
    if (Sender == SPB_SEMMagUp && index < c::kMaxMagIndex)
        ++index;
    else if (Sender == SPB_SEMMagdown && index > c::kMinMagIndex)
        --index;
    else
        return;
    // The list may hold fewer than 23 entries; a step up then ends at its last one.
    if (index >= list->Items().size())
        return;
    list->setItemIndex(index);
    // The image window gets the index only if it exists, while the list and the label change in
    // either case.
    if (FormMSEMImage)
        FormMSEMImage->Param.MagCode = index;
    Label_SEMMag->setCaption(list->Text());
}

void TFactoryForm::KyrBtnOpenThicknessChartClick(QObject*)
{
    if (FormThicknessAnalizer)
        FormThicknessAnalizer->show();
}

// Works in two calls, with the timer's interval as the only memory between them. With 30 s and a
// forecast of 0.4 slices, the first call finds 30000 ms and sets 12000. The next finds 12000,
// which is not the full length, so it stops the milling and restores 30000.
void TFactoryForm::ApplyThicknessControl()
{
    if (!RadioButtonTimeInterval->Checked())
        return;
    // If one of these conditions fails, the interval stays untouched and the timer is merely
    // switched on again below.
    if (CheckBoxThicknessCtrl->Checked() && ArMilling() && FormThicknessAnalizer && FormThicknessAnalizer->ProcessEnd
        && FMonitoringInterval > 0) {
        const int full = FMonitoringInterval * 1000;
        const double r = FormThicknessAnalizer->ForecastSliceCount;
        if (TimerMonitoring->interval() == full) {
            // A forecast of one slice or more still fills a whole interval, and one of zero or
            // less gives no usable length, so both keep the full interval.
            if (r > 0.0 && r < 1.0) {
                const int shortened = static_cast<int>(std::nearbyint(FMonitoringInterval * r * 1000.0));
                qCInfo(lcProcessMonitoring) << "the last interval shortened to" << shortened << "ms";
                // A tiny forecast can round to 0 ms, as 0.00001 of 30 s does; the floor of 1 keeps
                // the timer from firing without pause.
                TimerMonitoring->setInterval(std::max(1, shortened));
            }
        } else {
            StopArMilling();
            TimerMonitoring->setInterval(full);
        }
    }
    // Reached in "Time" mode whether or not thickness control acted, so periodic monitoring goes
    // on even after the milling has been stopped.
    TimerMonitoring->setEnabled(FMonitoringInterval > 0);
}
