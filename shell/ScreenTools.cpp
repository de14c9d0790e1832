/*
 * Creates the controls one image screen needs and keeps the chosen mouse action in step with its
 * radio group. A window that inherits the class calls CreateScreenTools once, before it places the
 * tools or asks SpeedButton for one; until then the pointers are null.
 */
#include "shell/ScreenTools.h"

#include <QWidget>

#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace
{
// Differs from the groups 1, 4, 5 and 6 of the toggles below, so choosing a speed does not release
// one of them.
constexpr int kSpeedGroup = 3;

template <typename T> T* make(QWidget* parent, const char* name)
{
    T* control = new T(parent);
    control->setObjectName(QLatin1String(name));
    return control;
}

// Each toggle has a group of its own and may be up, so a second click releases it.
TSpeedButton* toggle(QWidget* parent, const char* name, int group)
{
    TSpeedButton* b = make<TSpeedButton>(parent, name);
    b->setGroupIndex(group);
    b->setAllowAllUp(true);
    return b;
}
} // namespace

void TScreenTools::CreateScreenTools(QWidget* window)
{
    SPB_Eye = toggle(window, "SPB_Eye", 1);
    SPB_Speed1 = make<TSpeedButton>(window, "SPB_Speed1");
    SPB_Speed2 = make<TSpeedButton>(window, "SPB_Speed2");
    SPB_Speed3 = make<TSpeedButton>(window, "SPB_Speed3");
    SPB_Speed4 = make<TSpeedButton>(window, "SPB_Speed4");
    SPB_Speed5 = make<TSpeedButton>(window, "SPB_Speed5");
    for (int i = 0; i < 5; ++i)
        SpeedButton(i)->setGroupIndex(kSpeedGroup);
    SPB_SpotSelect = toggle(window, "SPB_SpotSelect", 4);
    SPB_MovingAVG = toggle(window, "SPB_MovingAVG", 5);
    BtnScanRot = toggle(window, "BtnScanRot", 6);
    CbBox_ScanRotAngle = make<TComboBox>(window, "CbBox_ScanRotAngle");
    CbBox_ScanRotAngle->setStyle(TComboBoxStyle::csDropDown);
    UpDown_ScanRot = make<TUpDown>(window, "UpDown_ScanRot");
    CbBox_Mag = make<TComboBox>(window, "CbBox_Mag");
    RdGroup_MouseAction = make<TRadioGroup>(window, "RdGroup_MouseAction");
}

TSpeedButton* TScreenTools::SpeedButton(int index) const
{
    switch (index) {
    case 0:
        return SPB_Speed1;
    case 1:
        return SPB_Speed2;
    case 2:
        return SPB_Speed3;
    case 3:
        return SPB_Speed4;
    case 4:
        return SPB_Speed5;
    default:
        return nullptr;
    }
}

void TScreenTools::SetMouseAction(uint8_t mode)
{
    MouseAction = mode;
    // The mode is stored even when it cannot be shown: with 5 items, mode 5 is kept in MouseAction
    // while the group's selection stays as it was.
    if (RdGroup_MouseAction && mode < RdGroup_MouseAction->Items().size())
        RdGroup_MouseAction->setItemIndex(mode);
}
