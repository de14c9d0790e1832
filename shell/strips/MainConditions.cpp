// Screen 1's beam-condition buttons and the condition-changed message, after
// which both strips show the same selection.

#include <QEvent>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/vcl/ButtonState.h"
#include "platform/vcl/Buttons.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/ioncondition/ConditionMessage.h"
#include "screens/manager/ScreenManager.h"
#include "screens/semcond/SemButtons.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"

namespace
{
constexpr int kWmUser106 = WM_USER + 106; // 0x46A

// Runs a control's click handler as a click would.
void runClick(QWidget* window, const char* name)
{
    // Only the handler is run; the button's state stays as it is, so a caller that wants it down
    // must set that first.
    auto* b = window ? window->findChild<TSpeedButton*>(QLatin1String(name)) : nullptr;
    if (b && b->OnClick)
        b->OnClick(b);
}

// A real frame grabber repaints the scan control when the window is
// disabled and enabled again.
void refreshWindow(TForm_KyrMain& f)
{
    if (GetGenesis() != 0 || !f.AppForm || !ScreenManager || !ScreenManager->GetScanControlOfForm(f.AppForm))
        return;
    f.setEnabled(false);
    f.setEnabled(true);
}
} // namespace

// Finds which of the nine ion condition buttons was pressed, selects that condition and then
// brings the speed buttons and the neutraliser into line with it.
void TForm_KyrMain::SPB_ScanClick(QObject* Sender)
{
    if (Sender == KyrBtn_WideView) {
        // KyrBtn_WideViewClick reads the button's state, so it is put down before the handler
        // runs.
        KyrBtn_WideView->setDown(true);
        runClick(this, "KyrBtn_WideView");
        return;
    }
    int index = -1;
    for (int i = 0; i < 9; ++i) {
        if (Sender == IonConditionButton(i))
            index = i;
    }
    if (index < 0 || !ScreenManager)
        return;
    ScreenManager->GetFibScanCtrl()->SelectCondition(static_cast<uint8_t>(index));
    // Read after the selection, so it is the new condition's speed. The mask drops the top bit:
    // 0x82 gives 2, the third speed button. A number without a button gives null and presses
    // nothing.
    if (TSpeedButton* b = SpeedButton(ScreenManager->GetScanSpeed(1) & 0x7F))
        b->setDown(true);
    refreshWindow(*this);
    // If the neutraliser button is down, its handler runs again with the button still down, now
    // under the new condition.
    if (SpeedButtonDown(this, "SPB_EShower"))
        runClick(this, "SPB_EShower");
}

// SEM conditions are numbered from 10: button 1 gives 10 and button 3 gives 12. A Sender that is
// none of the buttons also gives 10. The ASEM option decides which set of buttons is searched.
void TForm_KyrMain::ChangeBeamConditionForSEM(QObject* Sender)
{
    if (!ScreenManager)
        return;
    const bool aType = Option && Option->IsOption(QStringLiteral("ASEM"));
    uint8_t index = 10;
    for (int i = 1; i <= kSemButtons; ++i) {
        if (Sender == SemButton(this, i, aType))
            index = static_cast<uint8_t>(9 + i);
    }
    ScreenManager->GetEbScanCtrl()->SelectCondition(index);
    refreshWindow(*this);
}

void TForm_KyrMain::WMUser200()
{
    ShowConditionButtons();
    if (MainteForm)
        MainteForm->ShowSemCondition();
    if (Form_KyrMainSub)
        Form_KyrMainSub->ShowCurrentConditions();
}

void TForm_KyrMain::WMUser106()
{
}

// The event type is tested first because the static_cast checks nothing. Both messages handled
// here return true and do not reach TForm; all other events do.
bool TForm_KyrMain::event(QEvent* e)
{
    if (e->type() == TWindowMessage::EventType()) {
        const int msg = static_cast<TWindowMessage*>(e)->Msg;
        if (msg == kWmConditionChanged) {
            WMUser200();
            return true;
        }
        if (msg == kWmUser106) {
            WMUser106();
            return true;
        }
    }
    return TForm::event(e);
}
