// The scan rotation of a screen: the on/off button, the angle box with its
// history and the stage controller's presets, and the jog arrows. The main
// window (screen 1) and the side panel (screen 0) run this one routine for
// their own screen.
#include <cmath>

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QWidget>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/ScreenManager.h"
#include "foundation/windows/ScreenTools.h"
#include "stage/StageAddress.h"
#include "stage/StageControl.h"

namespace
{
Q_LOGGING_CATEGORY(lcScanRot, "kyr.shell.scanrotation")

constexpr double kJogStep = 0.05; // degrees
constexpr double kJogInterval = 0.3; // seconds
constexpr int kPresetRow = 5; // the stage controller's SCAN_R presets
constexpr int kHistoryItems = 5;
constexpr int kEngineerLevel = 3;

// Enter in the box and the opening of its list become the handlers of the
// screen's tools; the editable box's line edit sees the keys first, so both
// are watched. Enter is swallowed so the box never inserts the text itself.
class ScanRotBoxFilter : public QObject
{
public:
    ScanRotBoxFilter(TScreenTools* tools, TComboBox* box)
        : QObject(box)
        , tools_(tools)
        , box_(box)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                int code = 13;
                tools_->CbBox_ScanRotAngleKeyDown(box_, code);
                return code == 0;
            }
            if (key->key() == Qt::Key_F4
                || ((key->modifiers() & Qt::AltModifier) && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)))
                tools_->CbBox_ScanRotAngleDropDown(box_);
        } else if (event->type() == QEvent::MouseButtonPress && watched == box_) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                tools_->CbBox_ScanRotAngleDropDown(box_);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TScreenTools* tools_;
    TComboBox* box_;
};

// Trim of "%-.2f"; a negative angle gets a second minus in front so that the
// text reads back as an absolute angle, not as a step.
QString absoluteAngleText(double angle)
{
    QString text = Format(QStringLiteral("%-.2f"), { angle }).trimmed();
    if (text.startsWith(QLatin1Char('-')))
        text.prepend(QLatin1Char('-'));
    return text;
}

void jogSettings(double& step, double& interval)
{
    step = kJogStep;
    interval = kJogInterval;
    if (!KyrSysInfo || KyrSysInfo->UserLevel != kEngineerLevel)
        return;
    const auto jog = maintewindow::ScanRotationJogInProcess();
    if (!jog)
        return;
    step = jog->Step.value_or(step);
    interval = jog->Interval.value_or(interval);
}

bool sameBeamOnBothScreens()
{
    return ScreenManager && ScreenManager->GetBeamKind(0) == ScreenManager->GetBeamKind(1);
}
} // namespace

void TScreenTools::InstallScanRotation()
{
    if (!BtnScanRot || !CbBox_ScanRotAngle || !UpDown_ScanRot)
        return;
    FillAddressItems(CbBox_ScanRotAngle);
    CbBox_ScanRotAngle->setInsertPolicy(QComboBox::NoInsert);
    BtnScanRot->setToolTip(QStringLiteral("Scan Rotation On/Off"));
    BtnScanRot->OnClick = [this](QObject* sender) { BtnScanRotClick(sender); };
    UpDown_ScanRot->setMin(-32000);
    UpDown_ScanRot->setMax(32000);
    UpDown_ScanRot->OnClick = [this](QObject* sender, TUDBtnType button) { UpDown_ScanRotClick(sender, button); };
    auto* filter = new ScanRotBoxFilter(this, CbBox_ScanRotAngle);
    CbBox_ScanRotAngle->installEventFilter(filter);
    MarkKeyDownFirst(CbBox_ScanRotAngle);
    if (QLineEdit* edit = CbBox_ScanRotAngle->lineEdit()) {
        edit->installEventFilter(filter);
        MarkKeyDownFirst(edit);
    }
    QObject::connect(CbBox_ScanRotAngle, &QComboBox::activated, CbBox_ScanRotAngle,
        [this] { CbBox_ScanRotAngleClick(CbBox_ScanRotAngle); });
}

void TScreenTools::BtnScanRotClick(QObject*)
{
    if (!BtnScanRot || !ScreenManager)
        return;
    const int other = ScreenNumber == 0 ? 1 : 0;
    TScreenTools* mirror = ScreenManager->ToolsOf(other);
    const bool down = BtnScanRot->Down();
    if (UpDown_ScanRot)
        UpDown_ScanRot->setEnabled(down);
    if (down)
        ApplyTypedScanRotation();
    else
        ScreenManager->SetScreenScanRotAngle(ScreenNumber, 0.0);
    // Both screens on one beam share its one hardware rotation.
    if (mirror && mirror != this && sameBeamOnBothScreens()) {
        if (mirror->BtnScanRot)
            mirror->BtnScanRot->setDown(down);
        if (mirror->UpDown_ScanRot)
            mirror->UpDown_ScanRot->setEnabled(down);
    }
    // The rotation in the live image's information follows.
    if (EyeDown())
        UpdateImageInfo();
}

void TScreenTools::ApplyTypedScanRotation()
{
    if (!CbBox_ScanRotAngle || !ScreenManager)
        return;
    QString display;
    float value = 0.0f;
    bool absolute = true;
    if (!TFormStageControl::ParseStageAddress(CbBox_ScanRotAngle->Text(), display, value, absolute)) {
        CbBox_ScanRotAngle->setFocus();
        Beep();
        return;
    }
    double angle = static_cast<double>(value) / 1000.0;
    // The parser gives three decimals; the box shows two (cut, not rounded).
    UpdateAddressHistory(CbBox_ScanRotAngle, display.left(display.size() - 1));
    if (!absolute) {
        angle += ScreenManager->GetScreenScanRotAngle(ScreenNumber);
        while (angle > 360.0)
            angle -= 360.0;
        while (angle < -360.0)
            angle += 360.0;
        UpdateAddressHistory(CbBox_ScanRotAngle, absoluteAngleText(angle));
    }
    if (BtnScanRot && BtnScanRot->Down())
        ScreenManager->SetScreenScanRotAngle(ScreenNumber, angle);
    // The newest entry is shown last: sending the angle writes it into the
    // boxes of its beam in plain notation, which reads back as a step when
    // it is negative.
    CbBox_ScanRotAngle->setItemIndex(0);
}

void TScreenTools::UpDown_ScanRotClick(QObject*, TUDBtnType Button)
{
    if (!BtnScanRot || !BtnScanRot->Down() || !ScreenManager)
        return;
    double step = kJogStep;
    double interval = kJogInterval;
    jogSettings(step, interval);
    const QDateTime now = Now();
    if (LastScanRotStep.isValid() && LastScanRotStep.msecsTo(now) / 1000.0 <= interval)
        return;
    double angle = ScreenManager->GetScreenScanRotAngle(ScreenNumber);
    angle += Button == TUDBtnType::btNext ? -step : step;
    ScreenManager->SetScreenScanRotAngle(ScreenNumber, angle);
    LastScanRotStep = now;
    if (CbBox_ScanRotAngle)
        CbBox_ScanRotAngle->setText(absoluteAngleText(angle));
}

void TScreenTools::CbBox_ScanRotAngleDropDown(QObject*)
{
    if (!CbBox_ScanRotAngle)
        return;
    if (!FormStageControl) {
        qCInfo(lcScanRot) << "no stage controller: the scan-rotation presets stay as they are";
        return;
    }
    FillAddressItems(CbBox_ScanRotAngle);
    const QString typed = CbBox_ScanRotAngle->Text();
    const int index = CbBox_ScanRotAngle->ItemIndex();
    QStringList items = CbBox_ScanRotAngle->Items();
    for (int i = 0; i < TFormStageControl::kPresets; ++i) {
        QString preset;
        FormStageControl->GetPresetAddress(kPresetRow, i, preset);
        items[kHistoryItems + i] = preset.left(preset.size() - 1);
    }
    CbBox_ScanRotAngle->setItems(items);
    // Refilling the list must not change what the box shows.
    if (index >= 0 && index < kHistoryItems)
        CbBox_ScanRotAngle->setItemIndex(index);
    CbBox_ScanRotAngle->setText(typed);
}

void TScreenTools::CbBox_ScanRotAngleKeyDown(QObject*, int& Key)
{
    if (Key != 13 || !BtnScanRot)
        return;
    BtnScanRot->setDown(true);
    BtnScanRotClick(BtnScanRot);
    Key = 0;
}

void TScreenTools::CbBox_ScanRotAngleClick(QObject*)
{
    if (!BtnScanRot || !CbBox_ScanRotAngle)
        return;
    BtnScanRot->setDown(true);
    BtnScanRotClick(BtnScanRot);
    if (QLineEdit* edit = CbBox_ScanRotAngle->lineEdit())
        edit->deselect();
    QWidget* next = CbBox_ScanRotAngle->nextInFocusChain();
    while (next && next != CbBox_ScanRotAngle && CbBox_ScanRotAngle->isAncestorOf(next))
        next = next->nextInFocusChain();
    if (next && next != CbBox_ScanRotAngle)
        next->setFocus(Qt::TabFocusReason);
}
