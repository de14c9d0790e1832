/*
 * Keeps a small always-on-top window whose two buttons mirror which beam the scan chain serves,
 * with mode 0 for FIB and 1 for EB. A click, or SelectDialBeam acting as one, asks the screen
 * manager to switch the chain and then activates a screen showing that beam. In the other
 * direction, a one-second timer reads the mode from the instrument link and brings the button and
 * the active screen into line. The timer runs from FormShow to FormHide and also keeps the window
 * beside the side panel.
 */
#include "foundation/link/InstrumentLink.h"
#include "screens/KyrSubCtrl.h"

#include <QLoggingCategory>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Clock.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "foundation/windows/SideStrip.h"

Q_LOGGING_CATEGORY(lcDialSelector, "kyr.screens.dialselector")

TForm_KyrSubCtrl* Form_KyrSubCtrl = nullptr;

namespace
{
// Both buttons join group 1. Nothing here raises a button, so the code relies on the group to
// release one when the other goes down.
TKyrBtn* beamButton(QWidget* parent, const char* name, const char* caption, int x)
{
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(QLatin1String(caption));
    b->setGeometry(x, 20, 110, 36);
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    b->setFont(f);
    b->setGroupIndex(1);
    return b;
}
} // namespace

TForm_KyrSubCtrl::TForm_KyrSubCtrl(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("Form_KyrSubCtrl"));
    setWindowTitle(QStringLiteral("Dial Selector"));
    setStayOnTop(true);
    setFixedSize(248, 64);
    KyrGroupBoxOperationMode = new TKyrGroupBox(this);
    KyrGroupBoxOperationMode->setObjectName(QStringLiteral("KyrGroupBoxOperationMode"));
    KyrGroupBoxOperationMode->setTitle(QStringLiteral("Operation Dial Selector"));
    KyrGroupBoxOperationMode->setGeometry(2, 0, 244, 62);
    KyrBtn_EB = beamButton(KyrGroupBoxOperationMode, "KyrBtn_EB", "EB", 8);
    KyrBtn_FIB = beamButton(KyrGroupBoxOperationMode, "KyrBtn_FIB", "FIB", 126);
    KyrBtn_EB->setDown(true);
    KyrBtn_EB->OnClick = [this](QObject* s) { KyrBtnChangeBeamCtrlClick(s); };
    KyrBtn_FIB->OnClick = [this](QObject* s) { KyrBtnChangeBeamCtrlClick(s); };
    TimerMonitBeamCtrlMode = new TTimer(this);
    TimerMonitBeamCtrlMode->setObjectName(QStringLiteral("TimerMonitBeamCtrlMode"));
    TimerMonitBeamCtrlMode->setInterval(1000);
    TimerMonitBeamCtrlMode->setEnabled(false);
    TimerMonitBeamCtrlMode->OnTimer = [this] { TimerMonitBeamCtrlModeTimer(); };
}

void TForm_KyrSubCtrl::FormCreate(QObject*)
{
    move(0, 0);
}

void TForm_KyrSubCtrl::FormShow(QObject*)
{
    followSidePanel();
    TimerMonitBeamCtrlMode->setEnabled(true);
}

// With a 1920 x 1080 monitor and a 64 pixel high selector, a panel at (0, 0) of 300 x 900 has its
// bottom at 899; 899 + 64 fits within 1079, so the place is (0, 900). A 1040 high panel leaves no
// room, and the selector goes to (300, 0).
QPoint TForm_KyrSubCtrl::PlaceBySidePanel(const QRect& panel, const QRect& monitor, const QSize& size)
{
    // The panel's title, which carries the version and the clock, stays in
    // sight: the selector never lies over the panel.
    if (panel.bottom() + size.height() <= monitor.bottom())
        return { panel.left(), panel.bottom() + 1 };
    const bool towardRight = panel.center().x() < monitor.center().x();
    return { towardRight ? panel.right() + 1 : panel.left() - size.width(), panel.top() };
}

void TForm_KyrSubCtrl::followSidePanel()
{
    const QWidget* panel = SideStripWindow();
    if (!panel)
        return;
    const QList<QRect> monitors = Monitors();
    const int index = MonitorOfWindow(panel);
    // An index that matches no monitor falls back to the first, so the list must not be empty.
    const QRect monitor = index >= 0 && index < monitors.size() ? monitors.at(index) : monitors.first();
    const QPoint place = PlaceBySidePanel(panel->frameGeometry(), monitor, frameGeometry().size());
    // This runs at each tick, so a selector already in place is left alone.
    if (pos() != place)
        move(place);
}

void TForm_KyrSubCtrl::FormHide(QObject*)
{
    TimerMonitBeamCtrlMode->setEnabled(false);
}

void TForm_KyrSubCtrl::activateScreenOf(int beam)
{
    if (!ScreenManager)
        return;
    TScreenManager& sm = *ScreenManager;
    // When both screens show the same beam, neither is a better choice and the active one stays.
    if (sm.Screen1->BeamKind == sm.Screen0->BeamKind) {
        sm.ActivateScreen(sm.ActiveScreen);
        return;
    }
    const uint8_t kind = beam == 0 ? beamkind::Fib : beamkind::Eb;
    if (sm.Screen1->BeamKind == kind)
        sm.ActivateScreen(1);
    else if (sm.Screen0->BeamKind == kind)
        sm.ActivateScreen(0);
}

void TForm_KyrSubCtrl::showMode(int mode)
{
    if (mode == 0)
        KyrBtn_FIB->setDown(true);
    else if (mode == 1)
        KyrBtn_EB->setDown(true);
}

void TForm_KyrSubCtrl::KyrBtnChangeBeamCtrlClick(QObject* Sender)
{
    if (!KyrCom || !ScreenManager) {
        qCWarning(lcDialSelector) << "no instrument link or screen manager: the dials were not switched";
        return;
    }
    int beam = -1;
    if (Sender == KyrBtn_FIB)
        beam = 0;
    else if (Sender == KyrBtn_EB)
        beam = 1;
    // A beam already served ends here, without touching the active screen.
    if (beam < 0 || KyrCom->GetBeamCtrlMode() == beam)
        return;
    if (!ScreenManager->SelectScanBeam(beam == 0 ? beamkind::Fib : beamkind::Eb)) {
        // The press has already put the button down, so a refused switch must set it back from the
        // mode the link reports.
        showMode(KyrCom->GetBeamCtrlMode());
        return;
    }
    activateScreenOf(beam);
}

void TForm_KyrSubCtrl::SelectDialBeam(int beam)
{
    TKyrBtn* b = beam == 0 ? KyrBtn_FIB : beam == 1 ? KyrBtn_EB : nullptr;
    if (!b)
        return;
    b->setDown(true);
    KyrBtnChangeBeamCtrlClick(b);
}

void TForm_KyrSubCtrl::TimerMonitBeamCtrlModeTimer()
{
    // Placed before the link check so that the window follows the panel even without a link.
    followSidePanel();
    if (!KyrCom)
        return;
    const int mode = KyrCom->GetBeamCtrlMode();
    // The button state serves as the last mode seen: a screen is activated when the mode changes,
    // not at each tick, which leaves the operator free to choose another screen in between.
    if (mode == 0 && !KyrBtn_FIB->Down()) {
        KyrBtn_FIB->setDown(true);
        activateScreenOf(0);
    } else if (mode == 1 && !KyrBtn_EB->Down()) {
        KyrBtn_EB->setDown(true);
        activateScreenOf(1);
    }
}
