// The condition buttons both strips carry and how they follow the model.

#include <QLoggingCategory>
#include <QWidget>

#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/semcond/SemButtons.h"
#include "shell/main/KyrMainForm.h"
#include "foundation/windows/ScreenTools.h"

namespace
{
constexpr int kIonGroup = 1;
// Wide View may be all up; it stands beside the beam buttons (group 9),
// which may not, so it keeps a group of its own.
constexpr int kSideWideViewGroup = 19;
constexpr int kMagRepeatMs = 200;

const char* const kIonNames[9] = { "SPB_ScanView", "SPB_ScanUFine", "SPB_ScanFine", "SPB_ScanMid", "SPB_ScanRough",
    "SPB_ScanURough", "SPB_ScanUser1", "SPB_ScanUser2", "SPB_ScanUser3" };
const char* const kIonCaptions[9]
    = { "View", "UFine", "Fine", "Mid", "Rough", "URough", "User 1", "User 2", "User 3" };

// Down, also when the button is disabled (it is enabled for the moment).
void putDown(TSpeedButton* b)
{
    if (!b)
        return;
    const bool enabled = b->isEnabled();
    if (!enabled)
        b->setEnabled(true);
    b->setDown(true);
    if (!enabled)
        b->setEnabled(false);
}

// Up, also in a group that keeps one button down.
void release(TSpeedButton* b)
{
    if (!b || !b->Down())
        return;
    const bool allUp = b->AllowAllUp();
    b->setAllowAllUp(true);
    b->setDown(false);
    b->setAllowAllUp(allUp);
}
} // namespace

void TScreenTools::CreateZoomAndConditionTools(QWidget* window)
{
    SPB_MagUp = new TSpeedButton(window);
    SPB_MagUp->setObjectName(QStringLiteral("SPB_MagUp"));
    SPB_MagUp->setToolTip(QStringLiteral("Zoom In"));
    SPB_Magdown = new TSpeedButton(window);
    SPB_Magdown->setObjectName(QStringLiteral("SPB_Magdown"));
    SPB_Magdown->setToolTip(QStringLiteral("Zoom Out"));
    Timer_MagCtrl = new TTimer(window);
    Timer_MagCtrl->setObjectName(QStringLiteral("Timer_MagCtrl"));
    Timer_MagCtrl->setEnabled(false);
    Timer_MagCtrl->setInterval(kMagRepeatMs);

    QWidget* group = GroupBoxBeamConditionForSIM ? static_cast<QWidget*>(GroupBoxBeamConditionForSIM) : window;
    TKyrBtn** buttons[9] = { &SPB_ScanView, &SPB_ScanUFine, &SPB_ScanFine, &SPB_ScanMid, &SPB_ScanRough,
        &SPB_ScanURough, &SPB_ScanUser1, &SPB_ScanUser2, &SPB_ScanUser3 };
    for (int i = 0; i < 9; ++i) {
        auto* b = new TKyrBtn(group);
        b->setObjectName(QLatin1String(kIonNames[i]));
        b->setCaption(QLatin1String(kIonCaptions[i]));
        b->setGroupIndex(kIonGroup);
        // Three rows whole inside the group, below its title.
        b->setGeometry(8 + i % 3 * 76, 16 + i / 3 * 27, 72, 26);
        *buttons[i] = b;
    }
    KyrBtn_WideView = new TKyrBtn(window);
    KyrBtn_WideView->setObjectName(QStringLiteral("KyrBtn_WideView"));
    KyrBtn_WideView->setToolTip(QStringLiteral("Wide View"));
    KyrBtn_WideView->setCaption(QStringLiteral("Wide View"));
    KyrBtn_WideView->setGroupIndex(kSideWideViewGroup);
    KyrBtn_WideView->setAllowAllUp(true);
    KyrBtn_WideView->setVisible(false);
    KyrBtn_WideView->setEnabled(false);
}

TKyrBtn* TScreenTools::IonConditionButton(int index) const
{
    const TKyrBtn* const buttons[10] = { SPB_ScanView, SPB_ScanUFine, SPB_ScanFine, SPB_ScanMid, SPB_ScanRough,
        SPB_ScanURough, SPB_ScanUser1, SPB_ScanUser2, SPB_ScanUser3, KyrBtn_WideView };
    return index >= 0 && index < 10 ? const_cast<TKyrBtn*>(buttons[index]) : nullptr;
}

void TScreenTools::ShowConditionButtons()
{
    if (!ScreenManager || !ScreenManager->BeamCtrl)
        return;
    const int ion = ScreenManager->GetFibScanCtrl()->CurrentIndex;
    TKyrBtn* chosen = IonConditionButton(ion <= 9 ? ion : 0);
    for (int i = 0; i < 10; ++i) {
        if (IonConditionButton(i) != chosen)
            release(IonConditionButton(i));
    }
    putDown(chosen);

    // The window's own set; 16 (no condition) and 10 show the first button.
    const int sem = ScreenManager->GetEbScanCtrl()->CurrentIndex;
    const int number = sem >= 11 && sem <= 15 ? sem - 9 : 1;
    if (auto* self = dynamic_cast<QWidget*>(this))
        putDown(SemButton(self, number, MainHasOption("ASEM")));

    const int speed = ScreenManager->GetScanSpeed(ScreenNumber) & 0x7F;
    if (TSpeedButton* b = SpeedButton(speed))
        putDown(b);
}
