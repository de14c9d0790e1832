// What other units read and set of the controls both strips carry under the
// same names (foundation/windows/StripControls.h).
#include "foundation/windows/StripControls.h"

#include <QLatin1String>
#include <QString>

#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/MainStrip.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/AppControls.h"
#include "shell/strips/AppSelect.h"
#include "shell/strips/KyrMainFormSub.h"

namespace
{
// Screen 0 belongs to the side panel and screen 1 to the main window. Any other number gives null,
// so the calls below do nothing or answer false.
QWidget* stripWindow(int screen)
{
    if (screen == 0)
        return Form_KyrMainSub;
    if (screen == 1)
        return Form_KyrMain;
    return nullptr;
}

// Looks the control up by object name and type at each call, so a strip that lacks it, or is not
// there yet, is simply passed over.
template <typename T> T* stripControl(int screen, const QString& name)
{
    QWidget* window = stripWindow(screen);
    return window ? window->findChild<T*>(name) : nullptr;
}

TCheckBox* dispSwitch(int screen, TDispSwitch s)
{
    return stripControl<TCheckBox>(screen, QLatin1String(DispSwitchBox(s)));
}

// Number 3 gives "KyrBtnSem3", and for the A-type column "KyrBtnSem3A".
QString semButtonName(int number, bool aType)
{
    return QStringLiteral("KyrBtnSem%1%2").arg(number).arg(aType ? QStringLiteral("A") : QString());
}
} // namespace

bool StripHasDispSwitch(int screen, TDispSwitch s)
{
    return dispSwitch(screen, s) != nullptr;
}

// False means either off or not there; StripHasDispSwitch tells the two apart.
bool StripDispSwitchOn(int screen, TDispSwitch s)
{
    const TCheckBox* box = dispSwitch(screen, s);
    return box && box->Checked();
}

void SetStripDispSwitch(int screen, TDispSwitch s, bool on)
{
    if (TCheckBox* box = dispSwitch(screen, s))
        box->setChecked(on);
}

void ShowStripDispSwitch(int screen, TDispSwitch s, bool visible)
{
    if (TCheckBox* box = dispSwitch(screen, s))
        box->setVisible(visible);
}

// Each strip is handled by itself, so one without the box does not keep the other from showing the
// text.
void ShowStripsAsemAcc(const QString& text)
{
    for (int screen : { 1, 0 })
        if (auto* box = stripControl<TComboBox>(screen, QStringLiteral("CbBox_ASEMAcc")))
            box->setText(text);
}

void ShowStripsAsemAperture(int item)
{
    if (auto* main = stripControl<TComboBox>(1, QStringLiteral("CbBox_ASEMApNo"))) {
        main->setItemIndex(item);
        // The index is read back from the main strip's box, so the side panel shows what that box
        // really took. If the main strip has no such box, the caller's item is used unchanged.
        item = main->ItemIndex();
    }
    if (auto* side = stripControl<TComboBox>(0, QStringLiteral("CbBox_ASEMApNo")))
        side->setItemIndex(item);
}

void ShowStripsAsemHighCurrent(bool on)
{
    for (int screen : { 1, 0 })
        if (auto* box = stripControl<TCheckBox>(screen, QStringLiteral("CkBox_ASemHiCurrent")))
            box->setChecked(on);
}

bool StripAsemHighCurrent(int screen)
{
    const auto* box = stripControl<TCheckBox>(screen, QStringLiteral("CkBox_ASemHiCurrent"));
    return box && box->Checked();
}

void ShowStripsSemConditionFile(const QString& name)
{
    for (int screen : { 1, 0 })
        if (auto* label = stripControl<TLabel>(screen, QStringLiteral("KyrLabelSelectedSemConditionFile")))
            label->setCaption(name);
}

void SetStripsSemButtonHint(int number, bool aType, const QString& hint)
{
    const QString name = semButtonName(number, aType);
    QString shown = hint;
    if (auto* main = stripControl<TKyrBtn>(1, name)) {
        main->setToolTip(hint);
        // As with the aperture, the side panel gets the hint as the main button holds it, or the
        // caller's text if there is no main button.
        shown = main->toolTip();
    }
    if (auto* side = stripControl<TKyrBtn>(0, name))
        side->setToolTip(shown);
}

void SetMainIonConditionHint(int index, const QString& hint)
{
    // The range 0 to 8 is checked before the button is asked for, so a wrong index never reaches
    // IonConditionButton.
    if (Form_KyrMain && index >= 0 && index < 9)
        if (TKyrBtn* b = Form_KyrMain->IonConditionButton(index))
            b->setToolTip(hint);
}

void SetMainScanSpeedHint(int index, const QString& hint)
{
    if (Form_KyrMain)
        if (TSpeedButton* b = Form_KyrMain->SpeedButton(index))
            b->setToolTip(hint);
}

void SetMainPhotoScanHint(const QString& hint)
{
    if (Form_KyrMain && Form_KyrMain->SPB_PhotoScanA)
        Form_KyrMain->SPB_PhotoScanA->setToolTip(hint);
}

void ShowSideSemCentering(uint8_t mode)
{
    if (!Form_KyrMainSub)
        return;
    // Mode 1 is panning; each other value, not just 0, puts the linking button down.
    if (TKyrBtn* button = mode == 1 ? Form_KyrMainSub->KyrBtn_Panning : Form_KyrMainSub->KyrBtn_Linkinging)
        button->setDown(true);
}

void ShowSideDoubleCursor(bool down)
{
    if (!Form_KyrMainSub || !Form_KyrMainSub->KyrBtnDoubleCursor)
        return;
    // The button is touched only if its state differs from the one asked for.
    if (Form_KyrMainSub->KyrBtnDoubleCursor->Down() != down)
        Form_KyrMainSub->KyrBtnDoubleCursor->setDown(down);
}

bool SideAppButtonDown(TMainApp app)
{
    // The enum's number is used as the application index on strip 0, so the order of TMainApp must
    // match the one AppButtonOf expects.
    return appsel::down(appsel::AppButtonOf(0, static_cast<int>(app)));
}
