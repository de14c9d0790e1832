// The application's message filter: mouse-wheel and middle-button
// magnification over the two screens, and the function-key shortcuts,
// whichever window has the focus.
#include "foundation/link/InstrumentLink.h"
#include "foundation/windows/AppNumbers.h"
#include "foundation/windows/SideStrip.h"
#include "shell/menus/AppMessageFilter.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "measure/MeasureMainForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Exceptions.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/FrontWindow.h"
#include "screens/ScreenCtrl.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "screens/store/FormImageIndexExtraView.h"
#include "screens/store/ImageIndexForm.h"
#include "shell/menus/ImageStoreCommand.h"
#include "shell/menus/KeyState.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/strips/AppControls.h"
#include "stage/PmemPanel.h"
#include "stage/StageControl.h"
#include "stage/StageSearch.h"

Q_LOGGING_CATEGORY(lcAppFilter, "kyr.shell.keys")

bool MiddleButtonHeld = false;
int MiddleButtonY = 0;

TAppMessageFilter::TAppMessageFilter(QObject* parent, TJudge judge)
    : QObject(parent)
    , judge_(std::move(judge))
{
}

// Every type listed here must be a QInputEvent, because eventFilter casts the event to that class
// to read its timestamp. Adding another kind of event would make that cast invalid.
bool TAppMessageFilter::Concerns(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::Wheel:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return true;
    default:
        return false;
    }
}

namespace
{
// The object itself does not count as its own ancestor, and a null object has none.
bool isAncestor(const QObject* ancestor, const QObject* of)
{
    for (const QObject* o = of ? of->parent() : nullptr; o; o = o->parent())
        if (o == ancestor)
            return true;
    return false;
}

// The receiver is the widget inside the window the event came through.
bool isInsideWindow(const QObject* window, const QObject* receiver)
{
    const auto* w = qobject_cast<const QWidget*>(receiver);
    return w && qobject_cast<const QWindow*>(window) && w->window()->windowHandle() == window;
}
} // namespace

// Returns true to stop the event and false to let it go on to its receiver. Without a judge of its
// own the filter stays passive until the main window exists and has finished its startup; with
// one, the main window is not asked for at all.
bool TAppMessageFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (!Concerns(event))
        return false;
    if (!judge_ && (!Form_KyrMain || !Form_KyrMain->StartupFinished))
        return false;
    const auto* input = static_cast<const QInputEvent*>(event);
    const int type = static_cast<int>(event->type());
    const quint64 timestamp = input->timestamp();
    // The address alone does not identify an event, since a later one can be built at the same
    // place, so type and timestamp must match as well. A key press judged at the window thus
    // passes unjudged at the widget inside it and at that widget's parents, with lastReceiver_
    // moving along.
    if (event == lastEvent_ && type == lastType_ && timestamp == lastTimestamp_
        && (isAncestor(watched, lastReceiver_) || isInsideWindow(lastReceiver_, watched))) {
        // A step of a delivery already judged: a handled event never gets
        // here, so this one was passed on.
        lastReceiver_ = watched;
        return false;
    }
    // Stored before the judging: a command may deliver other events before it returns, and their
    // newer record must not be overwritten afterwards.
    lastEvent_ = event;
    lastReceiver_ = watched;
    lastType_ = type;
    lastTimestamp_ = timestamp;
    return judge_ ? judge_(watched, event) : Form_KyrMain->AppMessageFilter(watched, event);
}

void InstallAppMessageFilter()
{
    // The application owns the filter, and the QPointer turns null when it is deleted, so a later
    // application object gets a new filter. Without an application nothing happens, and the call
    // can be repeated.
    static QPointer<TAppMessageFilter> filter;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new TAppMessageFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

// With one monitor the answer is always true. With more, only the cursor's x counts: if the second
// monitor in the list starts at 1280, then 1280 is on screen 1 and 1279 is not.
bool TForm_KyrMain::IsMouseOnScreen1() const
{
    const QList<QRect> monitors = Monitors();
    if (monitors.size() < 2)
        return true;
    return QCursor::pos().x() >= monitors.at(1).left();
}

namespace
{
// The casts give both windows a common type for the conditional. The result is null while the
// chosen window does not exist, so callers check it.
TScreenTools* screenTools(bool screen1)
{
    return screen1 ? static_cast<TScreenTools*>(Form_KyrMain) : static_cast<TScreenTools*>(Form_KyrMainSub);
}

// A top-level window is brought up through ShowInFront, while a child widget is simply shown in
// its place. A null widget is ignored.
void toggle(QWidget* w)
{
    if (!w)
        return;
    if (w->isVisible())
        w->hide();
    else if (w->isWindow())
        ShowInFront(w);
    else
        w->show();
}

// Presses or releases a tool button and runs the handler its window gave it.
void toggleAndClick(TSpeedButton* b, QObject* sender)
{
    if (!b)
        return;
    // The button changes state before its handler runs, so the handler finds the new state, as
    // after a mouse click.
    b->setDown(!b->Down());
    if (b->OnClick)
        b->OnClick(sender);
}
} // namespace

// Does the work of one judged event and returns true when it has used the event up. The wheel and
// the middle button choose their screen by the cursor, the function keys by Shift.
bool TForm_KyrMain::AppMessageFilter(QObject*, QEvent* Event)
{
    if (!StartupFinished)
        return false;
    const bool twoMonitors = MonitorCount() >= 2;
    try {
        switch (Event->type()) {
        case QEvent::Wheel: {
            const auto* wheel = static_cast<const QWheelEvent*>(Event);
            const bool forward = wheel->angleDelta().y() > 0;
            const bool screen1 = !twoMonitors || IsMouseOnScreen1();
            bool handled = false;
            // One magnification step of the live screen under the cursor.
            auto step = [forward](auto& window) {
                if (forward) {
                    window.MagUpPress(TMouseButton::mbLeft, Qt::NoModifier, 0, 0);
                    window.MagUpRelease(TMouseButton::mbLeft, Qt::NoModifier, 0, 0);
                } else {
                    window.MagDownPress(TMouseButton::mbLeft, Qt::NoModifier, 0, 0);
                    window.MagDownRelease(TMouseButton::mbLeft, Qt::NoModifier, 0, 0);
                }
            };
            // Only a live image is magnified: screen 1 goes by this window's eye button, the side
            // screen by SideLiveImageOn.
            if (screen1 && appsel::down(SPB_Eye)) {
                step(*this);
                handled = true;
            } else if (!screen1 && SideLiveImageOn()) {
                step(*Form_KyrMainSub);
                handled = true;
            }
            // A still picture of the measurement window: the wheel sizes its
            // reference frame, once for each strip that shows the window.
            for (TScreenTools* tools : { screenTools(true), screenTools(false) }) {
                if (tools && tools->AppIndex == appsel::kMeasure && !appsel::down(tools->SPB_Eye)) {
                    if (MeasureForm)
                        MeasureForm->ResizeRefFrame(wheel->angleDelta().y());
                    handled = true;
                }
            }
            // A wheel turn that nothing here used goes on to the widget under the cursor, so lists
            // can still scroll.
            return handled;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<const QMouseEvent*>(Event);
            if (mouse->button() != Qt::MiddleButton)
                return false;
            const bool screen1 = !twoMonitors || IsMouseOnScreen1();
            TScreenTools* tools = screenTools(screen1);
            // Without a live image on that screen the middle button is left to the widget it was
            // meant for.
            if (!tools || !appsel::down(tools->SPB_Eye))
                return false;
            // The window's magnification timer zooms while the button is held.
            if (Event->type() == QEvent::MouseButtonPress) {
                // The flag and the starting height are set before the timer is enabled, so its
                // first tick finds them valid. The release goes the other way round and stops the
                // timer before it clears the flag.
                MiddleButtonHeld = true;
                MiddleButtonY = static_cast<int>(mouse->globalPosition().y());
                if (tools->Timer_MagCtrl)
                    tools->Timer_MagCtrl->setEnabled(true);
            } else {
                if (tools->Timer_MagCtrl)
                    tools->Timer_MagCtrl->setEnabled(false);
                MiddleButtonHeld = false;
            }
            return true;
        }
        case QEvent::KeyPress:
            return functionKey(static_cast<const QKeyEvent*>(Event)->key());
        case QEvent::KeyRelease: {
            const auto* key = static_cast<const QKeyEvent*>(Event);
            // Ctrl counts if either the event or the followed key state reports it. The & binds
            // tighter than the ||, so the mask applies to the event's modifiers alone.
            if (key->key() != Qt::Key_Print || !(key->modifiers() & Qt::ControlModifier || IsKeyHeld(Qt::Key_Control)))
                return false;
            // Ctrl+Print Screen prints every monitor, stacked on one page
            // when there are two or more.
            PrintAllMonitors();
            return true;
        }
        default:
            return false;
        }
    } catch (const Exception& e) {
        // A command that fails has still used its event, so the key or click does not reach the
        // focused widget as well. Exceptions of other types are not caught here.
        qCWarning(lcAppFilter) << "shortcut failed:" << e.Message();
        return true;
    }
}

// Runs the command of a shortcut key and tells whether the key was used. The two switches belong
// together: a key added to the second must also be listed in the first, or it is turned away
// before it gets there.
bool TForm_KyrMain::functionKey(int key)
{
    // Typing passes through here on every key: leave the others before the
    // monitors and the keyboard state are asked.
    switch (key) {
    case Qt::Key_F2:
    case Qt::Key_Pause:
    case Qt::Key_F5:
    case Qt::Key_F6:
    case Qt::Key_F7:
    case Qt::Key_F8:
    case Qt::Key_F9:
    case Qt::Key_F11:
    case Qt::Key_F12:
        break;
    default:
        return false;
    }
    const bool twoMonitors = MonitorCount() >= 2;
    // The followed keys and the window system are both asked, so either one is enough to report
    // Shift.
    const bool shift = IsKeyHeld(Qt::Key_Shift)
        || (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
    // Shift means the side screen only when there are two monitors; with one, F12 and Shift+F12
    // both act on screen 1.
    const bool screen1 = !(twoMonitors && shift);
    TScreenTools* tools = screenTools(screen1);
    switch (key) {
    case Qt::Key_F2: {
        // Without this option the key is passed on. With it the key is used up even if there is no
        // link, and a beam mode other than 0 or 1 is left as it is.
        if (!Option || !Option->IsOption(QStringLiteral("Monitoring SEM")))
            return false;
        if (KyrCom && ScreenManager) {
            const int mode = KyrCom->GetBeamCtrlMode();
            if (mode == 0)
                (void)ScreenManager->SelectScanBeam(1);
            else if (mode == 1)
                (void)ScreenManager->SelectScanBeam(0);
        }
        return true;
    }
    case Qt::Key_Pause:
        if (KyrCom)
            KyrCom->StopStageAll();
        return true;
    case Qt::Key_F5:
        // The second FIB does not open this window, but the key is still used up; F6 and F7 follow
        // the same rule.
        if (!IsSecondFIB())
            toggle(FormStageControl);
        return true;
    case Qt::Key_F6:
        if (!IsSecondFIB())
            toggle(Form_Search);
        return true;
    case Qt::Key_F7:
        if (!IsSecondFIB())
            toggle(PmForm);
        return true;
    case Qt::Key_F8:
        if (twoMonitors) {
            // An open extra view is closed first, whichever screen Shift chose. Otherwise F8 shows
            // the store for screen 1 and Shift+F8 for screen 0.
            if (FormImageIndexExtraView && FormImageIndexExtraView->isVisible())
                FormImageIndexExtraView->hide();
            else if (tools)
                ShowImageStoreForScreen(screen1 ? 1 : 0);
        } else {
            toggle(FormImageIndex);
        }
        return true;
    case Qt::Key_F9:
        // The keys choose their screen by Shift, not by the cursor.
        toggleAndClick(tools ? tools->SPB_ACB : nullptr, this);
        return true;
    case Qt::Key_F11: {
        // F11 and F12 need an enabled eye button on the chosen strip; if there is none, the key
        // goes on to the focused widget.
        if (!tools || !tools->SPB_Eye || !tools->SPB_Eye->isEnabled())
            return false;
        if (!ScreenManager)
            return true;
        TScreenCtrl* screen = screen1 ? ScreenManager->GetMainScreenCtrl() : ScreenManager->GetSubScreenCtrl();
        QWidget* window = screen ? screen->ImageForm : nullptr;
        TScanCtrl* ion = ScreenManager->GetFibScanCtrl();
        TScanData* condition = ion ? ion->GetCurrentCondition() : nullptr;
        // The check is skipped just for this start and switched on again on both ways out,
        // including an exception. A condition that already skips its check takes the other branch,
        // so this key does not reset a setting it did not make.
        if (condition && !condition->SkipCheck) {
            condition->SetSkipCheck(true);
            try {
                ScreenManager->StartScanOfForm(window, 1);
            } catch (...) {
                condition->SetSkipCheck(false);
                throw;
            }
            condition->SetSkipCheck(false);
        } else {
            ScreenManager->StartScanOfForm(window, 1);
        }
        return true;
    }
    case Qt::Key_F12: {
        if (!tools || !tools->SPB_Eye || !tools->SPB_Eye->isEnabled())
            return false;
        // Works like a click on the eye button: the state is flipped first, then the strip's own
        // handler acts on it.
        tools->SPB_Eye->setDown(!tools->SPB_Eye->Down());
        tools->SPB_EyeClick(this);
        return true;
    }
    default:
        return false;
    }
}
