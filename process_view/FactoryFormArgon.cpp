// The processing view's argon gun panels: the controller switches the gun's
// high voltage and argon mode through the argon adjust window and mills as a
// spot or as a timed scan on the view's screen; the status panel loads an
// optics file and shows the gun's readings.
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLoggingCategory>

#include "columns/ar/ArAdjForm.h"
#include "columns/ar/ArAngleForm.h"
#include "columns/ar/ArData.h"
#include "foundation/controls/KYRGauge.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ColumnWindows.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/run/ArScanWatch.h"
#include "process_view/FactoryForm.h"
#include "process_view/FactoryFormBuild.h"
#include "processing/KYRProcArea.h"
#include "screens/manager/ScreenManager.h"

// Builds two argon panels on the processing view and links their buttons to the argon windows, the
// screen manager and the gun's readings. A spot or scan press sets the view's screen going, and
// the release undoes it through the same click handler. A scan also records its press time and
// starts a timer whose ticks pass the discharge current and the set time to arscanwatch::Step,
// then act on its outcome. The buttons' down state is what tells whether milling is on, so code
// that ends milling must go through StopArMilling to run the release steps too.
Q_LOGGING_CATEGORY(lcProcessArgon, "kyr.process.argon")

namespace factoryformargon
{

// The scan-time edit hands its keys to the view first.
class ArTimerKeys : public QObject
{
public:
    // Parented to the view, so the filter is deleted with it and view_ needs no cleanup of its
    // own.
    explicit ArTimerKeys(TFactoryForm* view)
        : QObject(view)
        , view_(view)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Both the main Return key and the keypad Enter become '\r'; any other key becomes the
            // null character and goes on to the edit untouched.
            QChar c = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ? QChar(u'\r') : QChar();
            if (!c.isNull()) {
                // The handler takes the character by reference and clears it to say the key is
                // used up. Returning true then keeps the key from the edit; had the handler left
                // '\r' in place, the edit would still receive it.
                view_->NumEdit_ArTimerKeyPress(c);
                if (c.isNull())
                    return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TFactoryForm* view_;
};

// Makes one row of the status panel: a fixed caption at x 4 and an empty value label at x 96. Only
// the value label is returned, since the caption never changes and needs no name.
TLabel* reading(QWidget* parent, const char* name, const QString& caption, int y)
{
    factoryformlayout::label(parent, nullptr, caption, QPoint(4, y));
    return factoryformlayout::label(parent, name, QString(), QPoint(96, y));
}

} // namespace factoryformargon

void TFactoryForm::createArgonPanels()
{
    using namespace factoryformlayout;
    // Both argon panels take the same rectangle of Panel_EPMBase and start hidden, so showing one
    // without hiding the other would make them overlap.
    Panel_ArIon = panel(Panel_EPMBase, "Panel_ArIon", QRect(0, 0, 208, 165));
    Panel_ArIon->hide();
    KyrLabel_ArCtrlFileName = label(Panel_ArIon, "KyrLabel_ArCtrlFileName", QString(), QPoint(4, 4));
    // High voltage and argon mode have groups of their own, 41 and 42, so pressing one leaves the
    // other as it is.
    KyrBtn_ArHVOnArAdjust = button(Panel_ArIon, "KyrBtn_ArHVOnArAdjust", QStringLiteral("HV ON"), QRect(4, 24, 64, 28), 41);
    KyrBtn_ArHVOnArAdjust->setToolTip(QStringLiteral("Ar Ion Gun High Voltage On"));
    KyrBtn_ArHVOnArAdjust->OnClick = [this](QObject* s) { KyrBtn_ArHVOnArAdjustClick(s); };
    KyrBtn_ArSelect = button(Panel_ArIon, "KyrBtn_ArSelect", QStringLiteral("Ar Ion"), QRect(72, 24, 64, 28), 42);
    KyrBtn_ArSelect->setToolTip(QStringLiteral("Select Ar Ion Mode"));
    KyrBtn_ArSelect->OnClick = [this](QObject* s) { KyrBtn_ArSelectClick(s); };
    KyrBtn_ArAngle = button(Panel_ArIon, "KyrBtn_ArAngle", QStringLiteral("Angle"), QRect(140, 24, 64, 28), 0);
    KyrBtn_ArAngle->setToolTip(QStringLiteral("Ar Angle Adjust"));
    KyrBtn_ArAngle->OnClick = [this](QObject* s) { KyrBtn_ArAngleClick(s); };
    // One group: at most one of spot and scan mills at a time.
    KyrBtn_ArSpot = button(Panel_ArIon, "KyrBtn_ArSpot", QStringLiteral("Spot"), QRect(4, 58, 64, 28), 43);
    KyrBtn_ArSpot->setToolTip(QStringLiteral("Ar Ion Spot"));
    KyrBtn_ArSpot->OnClick = [this](QObject* s) { KyrBtn_ArSpotClick(s); };
    KyrBtn_ArScan = button(Panel_ArIon, "KyrBtn_ArScan", QStringLiteral("Scan"), QRect(72, 58, 64, 28), 43);
    KyrBtn_ArScan->setToolTip(QStringLiteral("Ar Ion Scan"));
    KyrBtn_ArScan->OnClick = [this](QObject* s) { KyrBtn_ArScanClick(s); };
    NumEdit_ArTimer = new TNumEdit(Panel_ArIon);
    NumEdit_ArTimer->setObjectName(QStringLiteral("NumEdit_ArTimer"));
    NumEdit_ArTimer->setToolTip(QStringLiteral("Ar Ion Scan Time(sec)"));
    NumEdit_ArTimer->setGeometry(140, 60, 64, 24);
    NumEdit_ArTimer->setMinValue(0.0);
    NumEdit_ArTimer->setMaxValue(3600.0);
    NumEdit_ArTimer->setRangeCheck(true);
    NumEdit_ArTimer->setNumFormat(QStringLiteral("%4.0f"));
    NumEdit_ArTimer->setDoubleValue(0.0);
    NumEdit_ArTimer->installEventFilter(new factoryformargon::ArTimerKeys(this));
    Label_ArPastTime = label(Panel_ArIon, "Label_ArPastTime", FormatProcTime(0.0), QPoint(4, 96));
    Label_ArPastTime->setToolTip(QStringLiteral("Ar Ion Past Time"));
    KYRGauge_ArScan = new TKYRGauge(Panel_ArIon);
    KYRGauge_ArScan->setObjectName(QStringLiteral("KYRGauge_ArScan"));
    KYRGauge_ArScan->setGeometry(72, 94, 132, 20);
    // Step's gauge value goes to this control unscaled, so it has to be on the same 0 to 100
    // scale.
    KYRGauge_ArScan->setMaxValue(100);
    KYRGauge_ArScan->setMinValue(0);
    KYRGauge_ArScan->setProgress(0);
    // Created stopped; a scan press starts it. A scan time that runs out between two ticks is
    // acted on at the next one, up to about half a second later.
    Timer_ArScanMonit = timer(this, "Timer_ArScanMonit", 500, false);
    Timer_ArScanMonit->OnTimer = [this] { Timer_ArScanMonitTimer(); };

    Panel_ArStatus = panel(Panel_EPMBase, "Panel_ArStatus", QRect(0, 0, 208, 165));
    Panel_ArStatus->hide();
    KyrLabel_ArFileName = label(Panel_ArStatus, "KyrLabel_ArFileName", QString(), QPoint(4, 4));
    KyrBtn_ArFileLoad = button(Panel_ArStatus, "KyrBtn_ArFileLoad", QStringLiteral("Load"), QRect(150, 2, 54, 22), 0);
    KyrBtn_ArFileLoad->setToolTip(QStringLiteral("Ar File Load"));
    KyrBtn_ArFileLoad->OnClick = [this](QObject* s) { KyrBtn_ArFileLoadClick(s); };
    using factoryformargon::reading;
    Label_ArAcc = reading(Panel_ArStatus, "Label_ArAcc", QStringLiteral("Acc :"), 26);
    Label_ArDischarge = reading(Panel_ArStatus, "Label_ArDischarge", QStringLiteral("Discharge :"), 42);
    Label_ArProbe = reading(Panel_ArStatus, "Label_ArProbe", QStringLiteral("Probe :"), 58);
    Label_ArAccVoltValue = reading(Panel_ArStatus, "Label_ArAccVoltValue", QStringLiteral("Acc (V) :"), 78);
    Label_ArAccCurValue = reading(Panel_ArStatus, "Label_ArAccCurValue", QStringLiteral("Acc (I) :"), 92);
    Label_ArCLVoltValue = reading(Panel_ArStatus, "Label_ArCLVoltValue", QStringLiteral("CL (V) :"), 106);
    Label_ArOLVoltValue = reading(Panel_ArStatus, "Label_ArOLVoltValue", QStringLiteral("OL (V) :"), 120);
    Label_ArDisVoltValue = reading(Panel_ArStatus, "Label_ArDisVoltValue", QStringLiteral("Dis. (V) :"), 134);
    Label_ArDisCurValue = reading(Panel_ArStatus, "Label_ArDisCurValue", QStringLiteral("Dis. (I) :"), 148);
}

bool TFactoryForm::ArMilling() const
{
    return KyrBtn_ArSpot->Down() || KyrBtn_ArScan->Down();
}

void TFactoryForm::KyrBtn_ArSpotClick(QObject*)
{
    if (KyrBtn_ArSpot->Down()) {
        // Moves the focus out of the scan-time edit before milling starts.
        if (NumEdit_ArTimer->hasFocus())
            focusNextChild();
        if (ScreenManager) {
            ScreenManager->SetSemCenteringMode(1);
            // The view's spot button is set first and its click run after, so that the click finds
            // the new state. The release below keeps the same order.
            ScreenManager->SetSpotButtonOfForm(this, true);
            ScreenManager->ClickSpotButtonOfForm(this);
        }
        FArMillingStarted = false;
        return;
    }
    // The centering mode goes back to 0 only when the processing list is empty; with entries left
    // in it, the mode set by the press stays.
    if (ScreenManager && ProcArea->KYRProc()->Count() == 0)
        ScreenManager->SetSemCenteringMode(0);
    Timer_ArScanMonit->setEnabled(false);
    if (ScreenManager) {
        ScreenManager->SetSpotButtonOfForm(this, false);
        ScreenManager->ClickSpotButtonOfForm(this);
    }
}

void TFactoryForm::KyrBtn_ArScanClick(QObject*)
{
    if (KyrBtn_ArScan->Down()) {
        if (NumEdit_ArTimer->hasFocus())
            focusNextChild();
        if (ScreenManager) {
            ScreenManager->SetSemCenteringMode(1);
            ScreenManager->SetEyeDownOfForm(this, true);
            ScreenManager->ClickEyeOfForm(this);
        }
        // Press and start times begin equal. Step may move the start time later on, while the
        // press time stays fixed for the whole scan.
        FArPressMs = GetTickCount();
        FArStartMs = FArPressMs;
        FArMillingStarted = false;
        Timer_ArScanMonit->setEnabled(true);
        return;
    }
    if (ScreenManager && ProcArea->KYRProc()->Count() == 0)
        ScreenManager->SetSemCenteringMode(0);
    Timer_ArScanMonit->setEnabled(false);
    if (ScreenManager) {
        ScreenManager->SetEyeDownOfForm(this, false);
        ScreenManager->ClickEyeOfForm(this);
    }
}

void TFactoryForm::StopArMilling()
{
    // Setting the button up and then calling its handler takes the handler's release branch,
    // because Down() is false by then. Spot and scan share a group, so the first one found down is
    // the only one. With neither down, nothing happens.
    for (TKyrBtn* b : { KyrBtn_ArScan, KyrBtn_ArSpot }) {
        if (b->Down()) {
            b->setDown(false);
            b->OnClick(b);
            return;
        }
    }
}

void TFactoryForm::Timer_ArScanMonitTimer()
{
    // Stopped for the length of the tick, so that no second tick can run while the message box
    // below is open. Only the path that goes on milling starts it again.
    Timer_ArScanMonit->setEnabled(false);
    // The same factor as in UpdateArStatus gives microamperes: a reading of 0.05 becomes 50.
    // Without the link the current counts as zero.
    const double dischargeUA = KyrCom ? KyrCom->GetArDischargeCurrent() * 1000.0 : 0.0;
    arscanwatch::State s { FArMillingStarted, FArStartMs, FArPressMs };
    // Read afresh at each tick, not kept from the press, so a changed scan time counts for the
    // scan already running.
    const double scanSeconds = NumEdit_ArTimer->DoubleValue();
    const arscanwatch::Tick t = arscanwatch::Step(s, GetTickCount(), dischargeUA, scanSeconds);
    // Step works on a local copy of the state; started and startMs must be written back or the
    // next tick would begin again from the old values.
    FArMillingStarted = s.started;
    FArStartMs = s.startMs;
    // The label's formatter is given millionths of a second, so 12.5 s is passed as 12500000.
    Label_ArPastTime->setCaption(FormatProcTime(t.elapsedSeconds * 1000000.0));
    KYRGauge_ArScan->setProgress(t.gauge);
    switch (t.outcome) {
    case arscanwatch::Outcome::TimeReached:
        StopArMilling();
        return;
    case arscanwatch::Outcome::NoDischarge:
        qCWarning(lcProcessArgon) << "no discharge within the scan time of" << scanSeconds << "s";
        // Milling is ended before the message appears, since the box waits for the operator and
        // the gun's scan must not run on meanwhile.
        StopArMilling();
        MessageDlg(QStringLiteral("Ar Ion Gun Not Ready!! Dischage Failure"), TMsgDlgType::mtError, mbOK);
        return;
    default:
        break;
    }
    Timer_ArScanMonit->setEnabled(true);
}

void TFactoryForm::KyrBtn_ArHVOnArAdjustClick(QObject*)
{
    // Passes on the button's new state, so one handler serves both switching on and switching off.
    if (FormArAdj)
        FormArAdj->PressHVOn(KyrBtn_ArHVOnArAdjust->Down());
}

void TFactoryForm::KyrBtn_ArSelectClick(QObject*)
{
    if (FormArAdj)
        FormArAdj->PressArMode(KyrBtn_ArSelect->Down());
}

void TFactoryForm::KyrBtn_ArAngleClick(QObject*)
{
    if (FormArAngle)
        FormArAngle->show();
}

void TFactoryForm::KyrBtn_ArFileLoadClick(QObject*)
{
    if (!FormArAdj)
        return;
    // The labels are rewritten whatever came of the load, from the data the adjust window then
    // holds.
    ArGunLoadFile();
    ShowArCondition();
}

void TFactoryForm::ShowArCondition()
{
    if (!FormArAdj || !FormArAdj->ArData)
        return;
    TArData& d = *FormArAdj->ArData;
    Label_ArAcc->setCaption(Format(QStringLiteral("%3.1fkV"), { d.GetAcc() }));
    Label_ArDischarge->setCaption(Format(QStringLiteral("%6.3fkV"), { d.GetDischarge() }));
    Label_ArProbe->setCaption(Format(QStringLiteral("%5.0fpA"), { d.Ip }));
}

void TFactoryForm::ShowArFileName(const QString& path)
{
    // Drops the folder and shows the bare name on both panels, so "optics/gun30.dat" reads
    // "gun30.dat". An empty path clears both labels.
    const QString name = QFileInfo(path).fileName();
    KyrLabel_ArFileName->setCaption(name);
    KyrLabel_ArCtrlFileName->setCaption(name);
}

void TFactoryForm::UpdateArStatus()
{
    // Without the link the labels keep their last text.
    if (!KyrCom)
        return;
    TKyrCom& k = *KyrCom;
    Label_ArAccVoltValue->setCaption(Format(QStringLiteral("%7.3f kV"), { k.GetArAccVoltage() }));
    // Currents are scaled by 1000 for display and voltages are not: a current reading of 0.0125
    // shows as 12.50 uA.
    Label_ArAccCurValue->setCaption(Format(QStringLiteral("%7.2f uA"), { k.GetArAccCurrent() * 1000.0 }));
    Label_ArCLVoltValue->setCaption(Format(QStringLiteral("%7.3f kV"), { k.GetArCLVoltage() }));
    Label_ArOLVoltValue->setCaption(Format(QStringLiteral("%7.3f kV"), { k.GetArOLVoltage() }));
    Label_ArDisVoltValue->setCaption(Format(QStringLiteral("%7.3f kV"), { k.GetArDischargeVoltage() }));
    Label_ArDisCurValue->setCaption(Format(QStringLiteral("%7.2f uA"), { k.GetArDischargeCurrent() * 1000.0 }));
}

void TFactoryForm::NumEdit_ArTimerKeyPress(QChar& Key)
{
    if (Key == QChar(u'\r')) {
        focusNextChild();
        // Clearing the key tells the event filter that Enter is dealt with here.
        Key = QChar();
    }
}
