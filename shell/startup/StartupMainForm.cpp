/*
 * Builds the start-up window, owns the GUI thread's instrument link and brings the instrument up
 * before anyone logs in. The constructor creates the controls with their timers stopped;
 * FormCreate then opens the link, waits for the controller, starts the ion-column and vacuum
 * panels, locks operation and arranges the screen by machine type and options. Showing and
 * activating the window start the timers. Link events go to the main form, while HandleServerEvent
 * refreshes the stage address here. Order matters: addresses and paths are set before the panels
 * start, and the destructor detaches the link before freeing it.
 */
#include "shell/startup/StartupMainForm.h"

#include <algorithm>
#include <cstring>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmap>

#include "foundation/windows/AppNumbers.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/StripControls.h"
#include "foundation/config/DebugDialog.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/config/ShellCalls.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/controls/OperationLog.h"
#include "foundation/link/KyrCom.h"
#include "foundation/link/MainLink.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/instrument/MagnificationSteps.h"
#include "platform/instrument/OleError.h"
#include "platform/instrument/SimKnobPanel.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vacuumpanel/VacuumFormX.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/RoomFit.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/controls/LocaleFont.h"
#include "screens/manager/Monitors.h"
#include "shell/menus/KeyState.h"
#include "shell/main/KyrMainForm.h"
#include "shell/events/ServerEventCodes.h"
#include "transfer/wafer/RobotControllerForRorze.h"

Q_LOGGING_CATEGORY(lcStartupForm, "kyr.shell.startupform")

TStartupForm* StartupForm = nullptr;

namespace
{
// The start-up screen's jobs that the address dialog, the developer settings
// and the system information set off.
const bool kStartupCallsRegistered = [] {
    // This runs during static initialisation, before there is a start-up form, so it stores
    // lambdas that look at StartupForm when they are called. A call made while the form does not
    // exist therefore does no harm to it.
    TShellCalls& calls = ShellCalls();
    calls.Reconnect = [] {
        if (StartupForm)
            StartupForm->Reconnect();
    };
    calls.CancelConnect = [] {
        if (StartupForm)
            StartupForm->ConnectPending = false;
    };
    calls.ShowSubChamber = [](bool shown) {
        if (StartupForm && StartupForm->VacuumFormX1)
            StartupForm->VacuumFormX1->UseSubChamber = shown;
    };
    // Nobody may log in again on a half-moved data location before the
    // restart: the main window goes back to the start-up screen, the user is
    // logged out and the login stays shut.
    calls.LockOutForRestart = [] {
        if (StartupForm)
            StartupForm->LogoutForRestart();
        else if (Form_KyrMain)
            Form_KyrMain->ShowStartupScreen();
    };
    return true;
}();
} // namespace

namespace
{

using servereventcodes::kStagePositionChanged;
// Bit 16 of the ion-column status word. FormCreate tests it to choose between the two beam groups,
// which lie at the same place.
constexpr int kSecondBeamGroupBit = 0x10000;
// The ion beam's start button: alone over the voltage list, or the first of
// three rows with the SEM's start button.
constexpr int kBeamOnHeight = 44;
// With its top at 24 the button ends at 54, just above the voltage list at 56; the full height of
// 44 would reach 68 and cover part of the list.
constexpr int kBeamOnHeightWithSem = 30;
constexpr int kBootMessageX = 400;
constexpr int kBootMessageY = 200;
// The longest the link is given to come up after the connect; the wait ends
// as soon as it reports the server connected.
constexpr int64_t kConnectSettleMs = 2000;
constexpr int64_t kConnectPollMs = 10;
constexpr int64_t kBootPollMs = 1000;
// The ion column's Tron controller sits at a fixed address of the
// installation; it is kept in the system configuration file.
constexpr const char* kIonTronSection = "ION TRON";
constexpr const char* kIonTronAddressKey = "IpAddress";

// After the connect: waits until the link reports the server connected, at
// most kConnectSettleMs; on real hardware that is when the server has reached
// the controller, on the simulated instrument at once.
void WaitForConnection(TKyrCom& link)
{
    // The wait blocks the calling thread and handles no window messages meanwhile. It returns no
    // result: running out of time is logged, and the caller goes on either way.
    const int64_t start = GetTickCount();
    for (;;) {
        const int64_t waited = GetTickCount() - start;
        if (waited >= kConnectSettleMs) {
            qCWarning(lcStartupForm) << "the link did not report the server connected within" << kConnectSettleMs
                                     << "ms; the start goes on";
            return;
        }
        try {
            if (link.IsServerConnected() != kWordFalse)
                return;
        } catch (const EOleError& e) {
            // A link that cannot tell gets the whole settle time.
            qCWarning(lcStartupForm) << "the link cannot tell whether it is connected:" << e.message();
            Sleep(kConnectSettleMs - waited);
            return;
        }
        // The last sleep is cut to the time that is left: after 1995 ms it is 5 ms, not 10, so the
        // limit is not overrun by a whole poll.
        Sleep(std::min(kConnectPollMs, kConnectSettleMs - waited));
    }
}

QString VmeBootMessage()
{
    return QStringLiteral("VME System Boot Trouble. Please Restart KYR Application. !!");
}

QString TronBootMessage()
{
    return QStringLiteral("Tron System Boot Trouble. Please Restart KYR Application. !!");
}

// The first n bytes of a version text against a reference, as C strings.
int CompareVersion(const QString& version, const char* reference, std::size_t n)
{
    // Characters are compared, not numbers: against "V4.1" with n = 4, "V4.20" is greater at the
    // fourth byte, while an empty text is less. A controller that returns no version yet thus
    // reads as too old, and the boot waits go on polling.
    const QByteArray bytes = version.toLatin1();
    return std::strncmp(bytes.constData(), reference, n);
}

bool HasOption(const char* name)
{
    // Answers false while the main form or its option object does not exist, so callers treat the
    // option as not fitted.
    return Form_KyrMain && Form_KyrMain->Option && Form_KyrMain->Option->IsOption(QString::fromLatin1(name));
}

// A window of the program by its global's name.
QWidget* WindowNamed(const char* name)
{
    // Looks through the top-level widgets by object name. A window not created yet, or one
    // embedded in another, is not found and gives null, which EnableWindow passes over.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name))
            return w;
    return nullptr;
}

void EnableWindow(const char* name, bool on)
{
    if (QWidget* w = WindowNamed(name))
        w->setEnabled(on);
}

TKyrBtn* MakeButton(QWidget* parent, const char* name, const QString& caption, const QRect& r)
{
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QLatin1String(name));
    b->setCaption(caption);
    b->setGeometry(r);
    return b;
}

// Creates a child placed relative to its parent. T needs a constructor taking the parent and a
// setCaption, since that call is compiled for each T. A null caption, such as QString() or the
// default, leaves the caption untouched; an empty but non-null one would be set.
template <class T> T* Make(QWidget* parent, const char* name, const QRect& r, const QString& caption = {})
{
    auto* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(r);
    if (!caption.isNull())
        w->setCaption(caption);
    return w;
}

// The picture of the login cover: the product name over a dark blue field.
QPixmap LoginPicture(const QSize& size)
{
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0.0, QColor(0, 32, 96));
    g.setColorAt(1.0, QColor(0, 0, 24));
    p.fillRect(pixmap.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(80, 160, 255), 2));
    const QPointF c(size.width() / 2.0, size.height() * 0.35);
    for (int r = 20; r <= 60; r += 20)
        p.drawEllipse(c, r, r * 0.45);
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPixelSize(34);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size.width(), static_cast<int>(size.height() * 0.7)), Qt::AlignCenter,
        QStringLiteral("KYR"));
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(QColor(180, 210, 255));
    p.drawText(QRect(0, static_cast<int>(size.height() * 0.55), size.width(), 40), Qt::AlignCenter,
        QStringLiteral("FIB - SEM System"));
    p.drawText(QRect(0, static_cast<int>(size.height() * 0.55) + 26, size.width(), 40), Qt::AlignCenter,
        QStringLiteral("Please Login"));
    return pixmap;
}

// The long part of a hint "short|long"; a hint without a bar is both.
QString LongHint(const QString& hint)
{
    // "Beam|Switches the beam" gives "Switches the beam". A bar at the very end gives an empty
    // text.
    const int bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

// The application's hint handler: the hint of the control under the mouse.
class HintFollower : public QObject
{
public:
    using QObject::QObject;

protected:
    // Installed on the application object, this sees the events of its widgets before they do. It
    // just watches: the base class's result is returned and the event goes on to its receiver.
    // Entering a control without a tool tip leaves the last hint standing. StartupForm is tested
    // because the filter belongs to the application and can outlive the form.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (StartupForm && event->type() == QEvent::Enter) {
            if (auto* w = qobject_cast<QWidget*>(watched); w && !w->toolTip().isEmpty())
                StartupForm->AppHint(w->toolTip());
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Gives days, hours, minutes and seconds and drops the milliseconds: 93784000 ms is 93784 s, that
// is 1 day and 7384 s, shown as "01 02:03:04". A negative time gives dashes. Two digits are a
// minimum width, so 100 days or more widen the text.
QString FormatElapsed(int64_t milliseconds)
{
    if (milliseconds < 0)
        return QStringLiteral("-- --:--:--");
    const int64_t seconds = milliseconds / 1000;
    const int64_t days = seconds / 86400;
    const int64_t rest = seconds % 86400;
    return QStringLiteral("%1 %2:%3:%4")
        .arg(days, 2, 10, QLatin1Char('0'))
        .arg(rest / 3600, 2, 10, QLatin1Char('0'))
        .arg(rest % 3600 / 60, 2, 10, QLatin1Char('0'))
        .arg(rest % 60, 2, 10, QLatin1Char('0'));
}

// Creates the controls and connects their handlers; the instrument link comes later, in
// FormCreate. Groups that exclude one another are stacked at the same place here and sorted out by
// ArrangeScreen, ArrangeBeamButtons and step 11 of FormCreate.
TStartupForm::TStartupForm(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("StartupForm"));
    setWindowTitle(QStringLiteral("Startup"));
    resize(1024, 1024);
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(13);
    setFont(font);

    StsBarStartup = Make<TStatusBar>(this, "StsBarStartup", QRect(0, 1004, 1024, 20));
    StsBarStartup->setPanels({ TStatusPanel { QString(), 50 } });

    // ---- The login column
    PnlLoginBase = Make<TPanel>(this, "PnlLoginBase", QRect(840, 0, 184, 1004));
    PnlLoginCtrl = Make<TPanel>(PnlLoginBase, "PnlLoginCtrl", QRect(0, 0, 184, 1004));
    PnlLoginDoor = Make<TPanel>(PnlLoginCtrl, "PnlLoginDoor", QRect(0, 0, 184, 217));
    BtnLogin = MakeButton(PnlLoginDoor, "BtnLogin", QStringLiteral("Login"), QRect(8, 8, 168, 60));
    // Login, Lock, Power and Beam get groups 1 to 4 by hand; the rest are counted up from 5. With
    // a group of its own a button latches without releasing another, and AllowAllUp lets a second
    // click release it, as with VCL speed buttons.
    BtnLogin->setGroupIndex(1);
    BtnLogin->setAllowAllUp(true);
    BtnLogin->OnClick = [this](QObject* s) { BtnLoginClick(s); };
    GroupBoxToMember = Make<TGroupBox>(PnlLoginDoor, "GroupBoxToMember", QRect(8, 74, 168, 66),
        QStringLiteral("To Member"));
    BtnMessage = MakeButton(GroupBoxToMember, "BtnMessage", QStringLiteral("Message"), QRect(8, 20, 152, 38));
    GroupBoxAccessCtrl = Make<TGroupBox>(PnlLoginDoor, "GroupBoxAccessCtrl", QRect(8, 144, 168, 66),
        QStringLiteral("Access Ctrl"));
    BtnLock = MakeButton(GroupBoxAccessCtrl, "BtnLock", QStringLiteral("Lock ON"), QRect(8, 20, 152, 38));
    BtnLock->setGroupIndex(2);
    BtnLock->setAllowAllUp(true);
    BtnLock->OnClick = [this](QObject* s) { BtnLockOnClick(s); };
    BtnMessage->OnClick = [this](QObject* s) { BtnMessageClick(s); };

    PnlEquipCtrl = Make<TPanel>(PnlLoginCtrl, "PnlEquipCtrl", QRect(0, 217, 184, 787));
    GroupBoxPower = Make<TGroupBox>(PnlEquipCtrl, "GroupBoxPower", QRect(8, 4, 168, 76),
        QStringLiteral("Power Ctrl "));
    createPowerButton();
    // QWidget::setParent hides the widget, so the power button has to be shown again once it is in
    // its group.
    BtnPowerOn->setParent(GroupBoxPower);
    BtnPowerOn->setGeometry(8, 22, 152, 44);
    BtnPowerOn->setGroupIndex(3);
    BtnPowerOn->setVisible(true);
    // This group and KyrGroupBeamCtrl2 below start at the same corner, since FormCreate shows just
    // one of them after reading the controller's status word.
    GroupBoxBeam = Make<TGroupBox>(PnlEquipCtrl, "GroupBoxBeam", QRect(8, 84, 168, 76),
        QStringLiteral("Beam Ctrl "));
    BtnBeamOn = MakeButton(GroupBoxBeam, "BtnBeamOn", QStringLiteral("Beam ON"), QRect(8, 22, 152, 44));
    BtnBeamOn->setGroupIndex(4);
    BtnBeamOn->setAllowAllUp(true);
    KyrGroupBeamCtrl2 = Make<TKyrGroupBox>(PnlEquipCtrl, "KyrGroupBeamCtrl2", QRect(8, 84, 168, 140),
        QStringLiteral("Beam Ctrl"));
    KyrBtnEmi = MakeButton(KyrGroupBeamCtrl2, "KyrBtnEmi", QStringLiteral("Emission"), QRect(8, 24, 152, 30));
    KyrBtnHvOn = MakeButton(KyrGroupBeamCtrl2, "KyrBtnHvOn", QStringLiteral("HV  ON"), QRect(8, 56, 152, 30));
    KyrBtnEmi->setVisible(false);
    KyrBtnHvOn->setVisible(false);
    KyrBtnBeamOn
        = MakeButton(KyrGroupBeamCtrl2, "KyrBtnBeamOn", QStringLiteral("Start"), QRect(8, 40, 152, kBeamOnHeight));
    KyrBtn_SEMStart
        = MakeButton(KyrGroupBeamCtrl2, "KyrBtn_SEMStart", QStringLiteral("SEM Start"), QRect(8, 92, 152, 32));
    // Emission gets 5, HV 6, Start 7 and SEM Start 8; the counter runs on and gives the twelve
    // latching sample buttons 9 to 20.
    int group = 5;
    for (TKyrBtn* b : { KyrBtnEmi, KyrBtnHvOn, KyrBtnBeamOn, KyrBtn_SEMStart }) {
        b->setGroupIndex(group++);
        b->setAllowAllUp(true);
    }
    Cb30k = Make<TComboBox>(KyrGroupBeamCtrl2, "Cb30k", QRect(8, 92, 152, 28));
    // The order matters beyond the screen: SendAccVoltage sends index + 1 to the link, so
    // inserting or moving an item changes the number a voltage is sent as.
    // ActiveIonCtrlX1KyrComboChg also looks up the text 30KV.
    Cb30k->setItems({ QStringLiteral("10KV"), QStringLiteral("15KV"), QStringLiteral("20KV"), QStringLiteral("25KV"),
        QStringLiteral("30KV") });
    Cb30k->setEnabled(false);

    // The simulated instrument's knob panel, in place of the hardware dial box.
    BtnKnobPanel = MakeButton(PnlEquipCtrl, "BtnKnobPanel", QStringLiteral("Knob Panel"), QRect(8, 360, 168, 44));
    BtnKnobPanel->setToolTip(QStringLiteral("The simulated instrument's operation-panel dials"));
    BtnKnobPanel->setVisible(SimKnobPanel::Available());
    BtnKnobPanel->OnClick = [this](QObject*) { (void)SimKnobPanel::ShowBeside(this); };

    // The three groups given this rectangle lie on top of one another, and placeSampleGroup shows
    // at most one. The fourth, for the sub-chamber, is 240 high instead of 200; it ends at 652 and
    // still clears the login information at 660.
    const QRect sampleRect(8, 412, 168, 200);
    GroupBoxSample = Make<TGroupBox>(PnlEquipCtrl, "GroupBoxSample", sampleRect, QStringLiteral("Sample"));
    auto* transfer = Make<TLabel>(GroupBoxSample, "LabelTransfer", QRect(8, 20, 152, 18), QStringLiteral("Transfer"));
    (void)transfer;
    BtnSampLoad = MakeButton(GroupBoxSample, "BtnSampLoad", QStringLiteral("Load"), QRect(8, 40, 74, 50));
    BtnSampUnload = MakeButton(GroupBoxSample, "BtnSampUnload", QStringLiteral("Unload"), QRect(86, 40, 74, 50));
    Make<TLabel>(GroupBoxSample, "LabelSubCham", QRect(8, 104, 152, 18), QStringLiteral("Sub Cham."));
    BtnSubEvac = MakeButton(GroupBoxSample, "BtnSubEvac", QStringLiteral("Evac"), QRect(8, 124, 74, 50));
    BtnSubVent = MakeButton(GroupBoxSample, "BtnSubVent", QStringLiteral("Vent"), QRect(86, 124, 74, 50));

    GroupBoxSampleForRobotLoader = Make<TGroupBox>(PnlEquipCtrl, "GroupBoxSampleForRobotLoader", sampleRect,
        QStringLiteral("Sample Loader"));
    KyrBtnRobotLoader
        = MakeButton(GroupBoxSampleForRobotLoader, "KyrBtnRobotLoader", QStringLiteral("Open"), QRect(8, 24, 152, 50));
    Make<TLabel>(GroupBoxSampleForRobotLoader, "LabelOpenCassette", QRect(8, 86, 152, 18),
        QStringLiteral("Open Cassette"));
    KyrLabelOpenCassetteStatus = Make<TLabel>(GroupBoxSampleForRobotLoader, "KyrLabelOpenCassetteStatus",
        QRect(40, 106, 90, 20), QStringLiteral(" ***** "));
    Make<TLabel>(GroupBoxSampleForRobotLoader, "LabelFoupCassette", QRect(8, 134, 152, 18),
        QStringLiteral("FOUP Cassette"));
    KyrLabelFoupCassetteStatus = Make<TLabel>(GroupBoxSampleForRobotLoader, "KyrLabelFoupCassetteStatus",
        QRect(40, 154, 90, 20), QStringLiteral(" ***** "));

    GroupBoxSampleForNoSubChamber = Make<TGroupBox>(PnlEquipCtrl, "GroupBoxSampleForNoSubChamber", sampleRect,
        QStringLiteral("Sample"));
    BtnSampleExchange = MakeButton(GroupBoxSampleForNoSubChamber, "BtnSampleExchange", QStringLiteral("Exchange"),
        QRect(8, 24, 152, 50));
    Make<TLabel>(GroupBoxSampleForNoSubChamber, "LabelChamber", QRect(8, 104, 152, 18), QStringLiteral("Chamber"));
    BtnMainEvac = MakeButton(GroupBoxSampleForNoSubChamber, "BtnMainEvac", QStringLiteral("Evac"), QRect(8, 124, 74, 50));
    BtnMainVent
        = MakeButton(GroupBoxSampleForNoSubChamber, "BtnMainVent", QStringLiteral("Vent"), QRect(86, 124, 74, 50));

    GroupBoxSampleForSubChamber = Make<TGroupBox>(PnlEquipCtrl, "GroupBoxSampleForSubChamber",
        QRect(8, 412, 168, 240), QStringLiteral("Sample"));
    BtnExchangeWithSubChamber = MakeButton(GroupBoxSampleForSubChamber, "BtnExchangeWithSubChamber",
        QStringLiteral("Exchange"), QRect(8, 24, 152, 44));
    Make<TLabel>(GroupBoxSampleForSubChamber, "LabelSubChamB", QRect(8, 74, 152, 18), QStringLiteral("Sub Cham."));
    BtnSubEvacB = MakeButton(GroupBoxSampleForSubChamber, "BtnSubEvacB", QStringLiteral("Evac"), QRect(8, 94, 74, 44));
    BtnSubVentB = MakeButton(GroupBoxSampleForSubChamber, "BtnSubVentB", QStringLiteral("Vent"), QRect(86, 94, 74, 44));
    Make<TLabel>(GroupBoxSampleForSubChamber, "LabelGateValve", QRect(8, 146, 152, 18), QStringLiteral("Gate Valve"));
    BtnValveOpen
        = MakeButton(GroupBoxSampleForSubChamber, "BtnValveOpen", QStringLiteral("Open"), QRect(8, 166, 74, 44));
    BtnValveClose
        = MakeButton(GroupBoxSampleForSubChamber, "BtnValveClose", QStringLiteral("Close"), QRect(86, 166, 74, 44));

    // The transfer, chamber and gate-valve buttons latch: a running sequence
    // shows as its button held down, and other windows read that state.
    for (TKyrBtn* b : { BtnSampLoad, BtnSampUnload, BtnSubEvac, BtnSubVent, BtnSampleExchange, BtnMainEvac,
             BtnMainVent, BtnExchangeWithSubChamber, BtnSubEvacB, BtnSubVentB, BtnValveOpen, BtnValveClose }) {
        b->setGroupIndex(group++);
        b->setAllowAllUp(true);
    }

    PnlLoginInfo = Make<TPanel>(PnlEquipCtrl, "PnlLoginInfo", QRect(8, 660, 168, 110));
    LabelUser = Make<TLabel>(PnlLoginInfo, "LabelUser", QRect(8, 8, 152, 22), QString());
    LabelStart = Make<TLabel>(PnlLoginInfo, "LabelStart", QRect(8, 40, 152, 22), QString());
    LabelPass = Make<TLabel>(PnlLoginInfo, "LabelPass", QRect(8, 72, 152, 22), QString());

    // The cover has the same rectangle as PnlEquipCtrl, so while raised it hides the power, beam
    // and sample controls and keeps the mouse off them. Exit sits on the cover and is reachable
    // when the cover is shown.
    PnlLoginCover = Make<TPanel>(PnlLoginCtrl, "PnlLoginCover", QRect(0, 217, 184, 787));
    ImgLoginAnime = new QLabel(PnlLoginCover);
    ImgLoginAnime->setObjectName(QStringLiteral("ImgLoginAnime"));
    ImgLoginAnime->setGeometry(8, 8, 168, 560);
    ImgLoginAnime->setPixmap(LoginPicture(ImgLoginAnime->size()));
    BtnExit = MakeButton(PnlLoginCover, "BtnExit", QStringLiteral("Exit"), QRect(8, 700, 168, 60));
    BtnExit->OnClick = [this](QObject* s) { BtnExitClick(s); };

    // ---- The instrument side
    StartBaseRight = Make<TPanel>(this, "StartBaseRight", QRect(0, 0, 840, 1004));
    Startupper = Make<TPanel>(StartBaseRight, "Startupper", QRect(0, 0, 840, 482));
    ActiveIonCtrlX1 = new TActiveIonCtrlX(Startupper);
    ActiveIonCtrlX1->MoveToHost(Startupper, true);
    StartLower = Make<TPanel>(StartBaseRight, "StartLower", QRect(0, 482, 840, 522));
    PnlVacBase = Make<TPanel>(StartLower, "PnlVacBase", QRect(0, 0, 840, 236));
    VacuumFormX1 = new TVacuumFormX(PnlVacBase);
    VacuumFormX1->setGeometry(8, 8, 520, 220);
    GroupBoxOptics = Make<TGroupBox>(PnlVacBase, "GroupBoxOptics", QRect(540, 8, 292, 136),
        QStringLiteral("Optics Setting"));
    // One caption and one value per set value; the status timer writes the
    // values.
    const char* optics[] = { "CL", "OL Coarse", "OL Fine", "OL S.Fine", "Stigma X", "Stigma Y", "Fine X", "Fine Y" };
    const char* opticsNames[] = { "CLSet", "OLCSet", "OLFSet", "OLSFSet", "StigmaXSet", "StigmaYSet", "FineXSet",
        "FineYSet" };
    // The three arrays run in step: entry i gives the caption, the object name and the member that
    // receives the pointer, so a new value has to go into the same place in each.
    TLabel** opticsValues[] = { &CLSet, &OLCSet, &OLFSet, &OLSFSet, &StigmaXSet, &StigmaYSet, &FineXSet, &FineYSet };
    for (int i = 0; i < 8; ++i) {
        // Four rows to a column: i = 5 (Stigma Y) gives column 1, row 1, so its caption lies at
        // 152, 48 and its value at 226, 48.
        const int col = i / 4;
        const int row = i % 4;
        Make<TLabel>(GroupBoxOptics, "", QRect(8 + col * 144, 22 + row * 26, 74, 20), QString::fromLatin1(optics[i]));
        *opticsValues[i] = Make<TLabel>(GroupBoxOptics, opticsNames[i], QRect(82 + col * 144, 22 + row * 26, 58, 20),
            QStringLiteral("  0.0%"));
    }
    GroupBoxHV = Make<TGroupBox>(PnlVacBase, "GroupBoxHV", QRect(540, 150, 292, 78), QStringLiteral("High Voltage"));
    Make<TLabel>(GroupBoxHV, "", QRect(8, 24, 60, 20), QStringLiteral("CL"));
    CLHV = Make<TLabel>(GroupBoxHV, "CLHV", QRect(70, 24, 80, 20), QStringLiteral(" 0.00kV"));
    Make<TLabel>(GroupBoxHV, "", QRect(8, 50, 60, 20), QStringLiteral("OL"));
    OLHV = Make<TLabel>(GroupBoxHV, "OLHV", QRect(70, 50, 80, 20), QStringLiteral(" 0.00kV"));

    GroupBoxStageAdrs = Make<TGroupBox>(StartLower, "GroupBoxStageAdrs", QRect(8, 244, 184, 176),
        QStringLiteral("Stage Address"));
    const char* axes[] = { "X", "Y", "Z", "T", "R" };
    TLabel** adrs[] = { &StageAdrsX, &StageAdrsY, &StageAdrsZ, &StageAdrsT, &StageAdrsR };
    const char* adrsNames[] = { "StageAdrsX", "StageAdrsY", "StageAdrsZ", "StageAdrsT", "StageAdrsR" };
    for (int i = 0; i < 5; ++i) {
        Make<TLabel>(GroupBoxStageAdrs, "", QRect(12, 24 + i * 28, 20, 20), QString::fromLatin1(axes[i]));
        *adrs[i] = Make<TLabel>(GroupBoxStageAdrs, adrsNames[i], QRect(40, 24 + i * 28, 90, 20), QString());
        Make<TLabel>(GroupBoxStageAdrs, "", QRect(136, 24 + i * 28, 40, 20),
            QString::fromLatin1(i < 3 ? "mm" : "deg"));
    }
    GroupBox_SEM = Make<TGroupBox>(StartLower, "GroupBox_SEM", QRect(200, 244, 300, 176), QStringLiteral("SEM"));
    GroupBox_2ndFIB
        = Make<TGroupBox>(StartLower, "GroupBox_2ndFIB", QRect(508, 244, 300, 176), QStringLiteral("Tilt FIB"));
    // Shares its corner with GroupBox_2ndFIB. The two do not meet, because ArrangeScreen returns
    // before its door part when there is a second FIB.
    GroupBoxDoor = Make<TGroupBox>(StartLower, "GroupBoxDoor", QRect(508, 244, 160, 76), QStringLiteral("Door"));
    // Shown by the machine types that have a door.
    GroupBoxDoor->setVisible(false);
    BtnDoorOpen = MakeButton(GroupBoxDoor, "BtnDoorOpen", QStringLiteral("Open"), QRect(8, 22, 70, 44));
    BtnDoorClose = MakeButton(GroupBoxDoor, "BtnDoorClose", QStringLiteral("Close"), QRect(82, 22, 70, 44));
    PanelRQ5 = Make<TPanel>(StartLower, "PanelRQ5", QRect(0, 426, 840, 96));
    KyrGroupBoxColumnEB = Make<TKyrGroupBox>(PanelRQ5, "KyrGroupBoxColumnEB", QRect(584, 8, 132, 80),
        QStringLiteral("EB Column"));

    // Each timer is created stopped, with a one-second period. FormShow starts the cassette and
    // equipment-state timers by machine type, FormActivate the monitor and, once someone is logged
    // in, the log counter.
    auto makeTimer = [this](const char* name) {
        auto* t = new TTimer(this);
        t->setObjectName(QLatin1String(name));
        t->setInterval(1000);
        t->setEnabled(false);
        return t;
    };
    TimerMonitor = makeTimer("TimerMonitor");
    TimerLogCnt = makeTimer("TimerLogCnt");
    TimerCassetteMonitor = makeTimer("TimerCassetteMonitor");
    TimerEquipStateView = makeTimer("TimerEquipStateView");
    TimerLogCnt->OnTimer = [this] { TimerLogCntTimer(); };
    WireEquipmentCommands();
    CreateEquipStateView();
}

// Takes the link apart from the outside in: first the adapter, which was built on a reference to
// the link, then the link itself. Done in the body, this happens before the form's members are
// destroyed.
TStartupForm::~TStartupForm()
{
    // Only this form's own adapter is withdrawn; a main link installed by someone else stays.
    // Without this step the global would point to a freed object.
    if (mainLink_ && MainLink() == mainLink_.get())
        SetMainLink(nullptr);
    mainLink_.reset();
    // Only the link this window built is its to free.
    if (ownLink_) {
        // The table and the event handler, whose lambda holds this, are detached before the
        // delete, so the link cannot reach either while it goes down. The global KyrCom is cleared
        // only if it still points to this link.
        ownLink_->SetApTable(nullptr);
        ownLink_->OnSystemEvent = nullptr;
        if (KyrCom == ownLink_)
            KyrCom = nullptr;
        delete ownLink_;
        ownLink_ = nullptr;
    }
}

// Brings up the window and the instrument in numbered steps whose order counts: the ion-column
// address may come from the connected link, the panels start with address and paths in place, and
// the choice of beam group reads a status word after the start. On real hardware the connect and
// boot waits block here.
void TStartupForm::FormCreate(QObject*)
{
    // 1. The window fills the 1024 x 1024 area at the left of the last
    // monitor (on one monitor too narrow for both strips, the area beside the
    // main window's strip), locked there by the lock the strips release
    // while they place it.
    const QList<QRect> monitors = Monitors();
    const std::optional<QRect> room = NarrowStripRoom(monitors);
    appsel::PlaceAndLock(this, QRect(room ? room->left() : monitors.last().left(), 0, 1024, 1024), MoveLocked,
        SizeLocked);
    ValveWorkPending = false;
    InterlockResetCount = 0;
    FollowKeyState();

    // 2. The GUI thread's instrument link.
    const QString home = KyrSysInfo ? KyrSysInfo->GetHomePath() : QString();
    ownLink_ = new TKyrCom(this);
    KyrCom = ownLink_;
    if (!MainLink()) {
        // The configuration windows reach the instrument through this link;
        // a link installed before it (a stand-in) is left in place.
        mainLink_ = std::make_unique<TKyrComMainLink>(*KyrCom);
        SetMainLink(mainLink_.get());
    }
    KyrCom->SetDataPath(home);
    KyrCom->SetClientTitle(QCoreApplication::applicationName());
    TableApCtrl = std::make_unique<Table>(QLatin1String(kKyrDataBaseAlias), QStringLiteral("ApOpticsCtrl"));
    // A table the maintenance has not made yet would fail every look-up.
    if (TableApCtrl->Exists())
        KyrCom->SetApTable(TableApCtrl.get());
    KyrCom->SetServerEventFlag(0, -1);
    KyrCom->OnSystemEvent = [this](int32_t code) { ForwardServerEvent(code); };
    KyrCom->ShowServerWindow(kWordFalse);
    KyrCom->SetClientKind(1);
    // The link starts out offline and unconnected; step 4 turns both round for real hardware
    // alone, so with a simulated instrument they stay this way through FormCreate.
    KyrCom->SetOffline(kWordTrue);
    KyrCom->SetConnect(kWordFalse);

    // 3. The SEM column kind.
    uint8_t semType = 0;
    // The first match decides: JSEM wins over ASEM, and NEW SEM counts only without either, giving
    // the same type 1 as JSEM. With none of them the type is 0.
    if (HasOption("JSEM"))
        semType = 1;
    else if (HasOption("ASEM"))
        semType = 3;
    else if (HasOption("NEW SEM"))
        semType = 1;
    KyrCom->SetSemType(semType);

    // 4. The ion-column controller's address.
    const bool real = GetHardState() != kHardVirtual;
    if (!real) {
        ActiveIonCtrlX1->ipAddress = QStringLiteral("0.0.0.0");
    } else {
        // The connect and the wait come before GetIpAddress, since without a Tron controller the
        // address is asked from the link itself. With one it is read from the settings file
        // instead.
        KyrCom->SetOffline(kWordFalse);
        KyrCom->SetConnect(kWordTrue);
        WaitForConnection(*KyrCom);
        if (IsIonTron()) {
            const IniFile ini(DebugSettingsFile(home));
            ActiveIonCtrlX1->ipAddress
                = ReadTextSetting(ini, QLatin1String(kIonTronSection), QLatin1String(kIonTronAddressKey));
            ActiveIonCtrlX1->Port = QStringLiteral("10030");
            ActiveIonCtrlX1->RemoteDataPath = QStringLiteral("/");
        } else {
            ActiveIonCtrlX1->ipAddress = KyrCom->GetIpAddress();
            ActiveIonCtrlX1->RemoteDataPath = QStringLiteral("/h0/kyr_v4");
        }
    }

    // 5. Data paths and the link's version record.
    ActiveIonCtrlX1->LocalDataPath = home;
    KyrCom->LoadVersionRecord(QCoreApplication::applicationFilePath());
    KyrCom->SetV1CloseTimer(kWordTrue);

    // 6. The real-time controller boots.
    if (real) {
        // Cleared first because WaitTronBoot only ever sets it, when the controller's version
        // calls for table B.
        if (Form_KyrMain)
            Form_KyrMain->ModelTableB = false;
        // A failed boot does not stop the start, so the results are dropped: bootFailed has by
        // then set ControllerNotReady, written the log and told the user.
        if (IsHard3Tron())
            (void)WaitTronBoot();
        else
            (void)WaitVmeBoot();
    }

    // 7. The panels start.
    ActiveIonCtrlX1->StartControl();
    VacuumFormX1->StartControl();
    if (QCoreApplication::instance()) {
        // The static pointer keeps a second start-up form from installing a second filter, which
        // would pass each hint on twice. The application object owns the filter.
        static HintFollower* hints = nullptr;
        if (!hints) {
            hints = new HintFollower(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(hints);
        }
    }
    WatchConnection = false;
    ActiveIonCtrlX1->SetDisplayFlag(false);

    // 8. Before a login only the login door, the cover and Exit are reachable.
    PnlLoginCover->setGeometry(PnlEquipCtrl->geometry());
    PnlLoginCover->raise();
    // LoggedIn must be false before LockOperation, which then stops after the main form and the
    // right side. The equipment groups are not disabled at this point but lie under the cover.
    LoggedIn = false;
    LabelUser->setCaption(QString());
    LabelStart->setCaption(QString());
    LabelPass->setCaption(QString());
    LockOperation();
    QFont userFont = LabelUser->font();
    SetLocaleFont(userFont);
    LabelUser->setFont(userFont);

    // 9. The screen by machine type.
    KyrBtnRobotLoader->setVisible(false);
    // This group and the loader button are hidden first, since ArrangeScreen shows them where the
    // machine has them but does not hide them elsewhere.
    GroupBox_2ndFIB->setVisible(false);
    ArrangeScreen();

    // 10. The monitoring SEM's start button.
    const bool monitoringSem = HasOption("Monitoring SEM");
    GroupBox_SEM->setVisible(monitoringSem);
    // The tilted column's group took the SEM group's place; with both
    // columns it stands beside it.
    if (monitoringSem && IsSecondFIB())
        GroupBox_2ndFIB->setLeft(GroupBox_SEM->geometry().right() + 9);
    ArrangeBeamButtons(monitoringSem);

    // 11. Newer ion-column controllers have the second beam group.
    const bool secondGroup
        = (ActiveIonCtrlX1->IntProperty(TActiveIonCtrlX::kStatusWordProperty) & kSecondBeamGroupBit) != 0;
    KyrGroupBeamCtrl2->setVisible(secondGroup);
    GroupBoxBeam->setVisible(!secondGroup);

    // 12. The equipment-state view of the KYR-DE.
    EquipState.fill(0);
    if (GetMachineType() == 5) {
        PanelRQ5->setVisible(true);
        KyrGroupBoxColumnEB->setVisible(HasOption("ASEM"));
    } else {
        PanelRQ5->setVisible(false);
    }

    // 13. On one monitor too narrow for both strips the window keeps to one
    // strip's room, beside the other strip's picture. Its commands of the
    // day's start (login, power, beams, sample) stand at its right, so a
    // room too narrow for it shows that side first.
    ShowRightSideFirst(this);
    appsel::FitToStripRoom(this);
}

// Lays out the Start button, the voltage list and SEM Start without overlap. With the SEM they run
// from 24 to 54, 56 to 84 and 92 to 124. Without it the Start button takes 40 to 84 and the list
// moves into the place at 92.
void TStartupForm::ArrangeBeamButtons(bool monitoringSem)
{
    if (monitoringSem) {
        KyrBtnBeamOn->setCaption(QStringLiteral("FIB Start"));
        KyrBtnBeamOn->setTop(24);
        // Three rows where there were two: the button ends above the list.
        KyrBtnBeamOn->setHeight(kBeamOnHeightWithSem);
        Cb30k->setTop(56);
        KyrBtn_SEMStart->setTop(92);
        KyrBtn_SEMStart->setVisible(true);
    } else {
        KyrBtn_SEMStart->setVisible(false);
        KyrBtnBeamOn->setCaption(QStringLiteral("Start"));
        KyrBtnBeamOn->setTop(40);
        KyrBtnBeamOn->setHeight(kBeamOnHeight);
        Cb30k->setTop(92);
    }
}

// Shows the given group and hides the other three; null hides all four and leaves their positions
// alone.
void TStartupForm::placeSampleGroup(TGroupBox* group)
{
    for (TGroupBox* g :
        { GroupBoxSample, GroupBoxSampleForRobotLoader, GroupBoxSampleForNoSubChamber, GroupBoxSampleForSubChamber })
        g->setVisible(g == group);
    if (group) {
        group->setLeft(8);
        group->setTop(412);
    }
}

void TStartupForm::ArrangeScreen()
{
    // The second-FIB layout has no vacuum panel and no sample group. High voltage and optics are
    // children of PnlVacBase and would vanish with it, so they move to StartLower and, as
    // setParent hides them, are shown again. The early return leaves the vacuum panel's
    // sub-chamber and cassette settings untouched.
    if (IsSecondFIB()) {
        PnlVacBase->setVisible(false);
        GroupBoxHV->setParent(StartLower);
        GroupBoxOptics->setParent(StartLower);
        GroupBoxHV->setLeft(GroupBoxOptics->Left());
        GroupBoxHV->setVisible(true);
        GroupBoxOptics->setVisible(true);
        placeSampleGroup(nullptr);
        GroupBox_2ndFIB->setLeft(200);
        GroupBox_2ndFIB->setTop(GroupBox_SEM->Top());
        GroupBox_2ndFIB->setVisible(true);
        return;
    }
    const uint8_t type = GetMachineType();
    // These defaults serve unlisted types as they stand and type 3 with a door added. Type 1
    // switches sub-chamber and cassette off, type 2 the cassette alone, and types 4 and 5 change
    // the group but keep both.
    TGroupBox* shown = GroupBoxSample;
    bool door = false;
    bool subChamber = true;
    bool cassette = true;
    switch (type) {
    case 1:
        shown = GroupBoxSampleForNoSubChamber;
        subChamber = false;
        cassette = false;
        break;
    case 2:
        shown = GroupBoxSampleForSubChamber;
        cassette = false;
        break;
    case 3:
        door = true;
        break;
    case 5:
        shown = GroupBoxSampleForRobotLoader;
        door = true;
        break;
    case 4:
        shown = GroupBoxSampleForRobotLoader;
        break;
    default:
        break;
    }
    placeSampleGroup(shown);
    if (shown == GroupBoxSampleForRobotLoader)
        KyrBtnRobotLoader->setVisible(true);
    GroupBoxDoor->setVisible(door);
    VacuumFormX1->UseSubChamber = subChamber;
    VacuumFormX1->UseCassette = cassette;
}

// Polls until the first four bytes of the version sort after V4.1; a text that starts with exactly
// V4.1 keeps it polling. There is no sleep after the last poll, so the sleeps number one less than
// kVmeBootPolls.
bool TStartupForm::WaitVmeBoot()
{
    QString version;
    for (int poll = 1; poll <= kVmeBootPolls; ++poll) {
        version = KyrCom->GetControllerVersion();
        if (CompareVersion(version, "V4.1", 4) > 0)
            return true;
        if (poll < kVmeBootPolls)
            Sleep(kBootPollMs);
    }
    qCWarning(lcStartupForm) << "the VME controller answered" << version << "after" << kVmeBootPolls << "polls";
    bootFailed(VmeBootMessage());
    return false;
}

bool TStartupForm::WaitTronBoot()
{
    int failures = 0;
    QString version;
    for (;;) {
        version = KyrCom->GetControllerVersion();
        // Seven bytes are compared and equality is enough, so "Ver1.00" itself passes. The
        // magnification table is settled here from the version, before FormCreate goes on to start
        // the panels.
        if (CompareVersion(version, "Ver1.00", 7) >= 0) {
            if (magsteps::TableOfControllerVersion(version) == magsteps::MagTable::B && Form_KyrMain)
                Form_KyrMain->ModelTableB = true;
            return true;
        }
        Sleep(kBootPollMs);
        ++failures;
        // The test for equality sends this once, on the failure that reaches kTronSwitchAfter, and
        // not again on later ones. When the wait gives up, the switch is set back.
        if (failures == kTronSwitchAfter)
            KyrCom->SetSystemSwitch(1, kWordTrue);
        if (failures >= kTronBootPolls) {
            qCWarning(lcStartupForm) << "the Tron controller answered" << version << "after" << failures << "polls";
            bootFailed(TronBootMessage());
            KyrCom->SetSystemSwitch(1, kWordFalse);
            return false;
        }
    }
}

void TStartupForm::bootFailed(const QString& message)
{
    // The flag and the log entry come before the message box, so both are in place while the box
    // is open.
    ControllerNotReady = true;
    // The start goes on; the log keeps that it did so against a controller
    // that had not answered ready.
    WriteOperationLogEntry(OperationLogKind::Message,
        message + QStringLiteral(" The program runs on with the real-time controller not ready."));
    MessageDlgPos(message, TMsgDlgType::mtError, mbOK, 0, kBootMessageX, kBootMessageY);
}

void TStartupForm::FormShow(QObject*)
{
    // Shown, the window has its frame, which its strip's room holds as well.
    appsel::FitToStripRoom(this);
    const uint8_t type = GetMachineType();
    // The robot and its cassette timer need loader type 4 or 5 and kHardReal. That test is
    // narrower than the one in FormCreate, which treats whatever is not kHardVirtual as real.
    if ((type == 4 || type == 5) && GetHardState() == kHardReal) {
        if (FormRobotControllerForRorze)
            FormRobotControllerForRorze->ConnectAll();
        TimerCassetteMonitor->setEnabled(true);
    }
    TimerEquipStateView->setEnabled(type == 5);
}

void TStartupForm::FormActivate(QObject*)
{
    // This runs on each activation, so a timer already running is left as it is.
    if (!TimerMonitor->enabled())
        TimerMonitor->setEnabled(true);
    if (LoggedIn && !TimerLogCnt->enabled())
        TimerLogCnt->setEnabled(true);
    // HandleServerEvent ignores events while the window is hidden, so the stage address may be out
    // of date; this call reads it afresh.
    HandleServerEvent(kStagePositionChanged);
}

// Disconnects the link but does not free it, which is left to the destructor. A failure is logged
// and not passed on, so the closing can continue.
void TStartupForm::FormDestroy(QObject*)
{
    TimerEquipStateView->setEnabled(false);
    if (KyrCom) {
        try {
            KyrCom->SetConnect(kWordFalse);
        } catch (const Exception& e) {
            qCWarning(lcStartupForm) << "the link could not be disconnected:" << e.Message();
        }
    }
}

void TStartupForm::FormCloseQuery(QObject*, bool& CanClose)
{
    if (IsAltF4Close(closeSpontaneous_))
        CanClose = false;
}

void TStartupForm::closeEvent(QCloseEvent* event)
{
    // Qt marks a close that comes from the window system as spontaneous, and one made by close()
    // in the program as not. The flag is held while the base class handles the event, for
    // FormCloseQuery to read, and cleared so that a later query does not see an old value.
    closeSpontaneous_ = event->spontaneous();
    TForm::closeEvent(event);
    closeSpontaneous_ = false;
}

void TStartupForm::WMWindowPosChanging(unsigned& flags) const
{
    appsel::AddPositionLockFlags(flags, MoveLocked, SizeLocked);
}

void TStartupForm::AppHint(const QString& hint)
{
    if (StsBarStartup->Panels().empty())
        return;
    StsBarStartup->Panels()[0].Text = LongHint(hint);
    StsBarStartup->update();
}

void TStartupForm::ForwardServerEvent(int Code)
{
    if (Form_KyrMain)
        Form_KyrMain->LinkServerEvent(Code);
}

// Refreshes the five stage labels on a position event. Other codes, a hidden window or a missing
// link end it at once; FormActivate makes up for events missed while hidden.
void TStartupForm::HandleServerEvent(int Code)
{
    if (!isVisible() || Code != kStagePositionChanged || !KyrCom)
        return;
    float x = 0, y = 0, z = 0, t = 0, r = 0;
    KyrCom->GetStagePosition(x, y, z, t, r);
    const float values[] = { x, y, z, t, r };
    TLabel* labels[] = { StageAdrsX, StageAdrsY, StageAdrsZ, StageAdrsT, StageAdrsR };
    // The link's values are divided by 1000 for display, T and R as well: 12345 becomes " 12.345",
    // padded to seven characters.
    for (int i = 0; i < 5; ++i)
        labels[i]->setCaption(Format(QStringLiteral("%7.3f"), { values[i] / 1000.0 }));
}

// Disables the main form and the right side, and after a login also the application windows and
// the equipment groups. The login door's buttons are not in the list, so Login and Lock are not
// disabled here.
void TStartupForm::LockOperation()
{
    if (Form_KyrMain)
        Form_KyrMain->setEnabled(false);
    StartBaseRight->setEnabled(false);
    if (!LoggedIn)
        return;
    // The application window in use, as the side panel's buttons show it.
    const std::pair<TMainApp, const char*> apps[] = { { TMainApp::Linkage, "FormLinkageApp" },
        { TMainApp::Image, "ViewFormSub" }, { TMainApp::Mainte, "MainteForm" }, { TMainApp::Service, "Form_Service" } };
    for (const auto& [app, window] : apps) {
        if (SideAppButtonDown(app)) {
            EnableWindow(window, false);
            break;
        }
    }
    EnableWindow("Form_KyrMainSub", false);
    EnableWindow("Form_KyrSubCtrl", false);
    for (QWidget* g : { static_cast<QWidget*>(GroupBoxPower), static_cast<QWidget*>(GroupBoxBeam),
             static_cast<QWidget*>(GroupBoxSample), static_cast<QWidget*>(GroupBoxSampleForRobotLoader),
             static_cast<QWidget*>(GroupBoxSampleForNoSubChamber), static_cast<QWidget*>(GroupBoxSampleForSubChamber),
             static_cast<QWidget*>(KyrGroupBeamCtrl2) })
        g->setEnabled(false);
}

// Counterpart of LockOperation. It enables all four application windows, not just the one in use,
// so the lock does not have to record which window it disabled.
void TStartupForm::UnlockOperation()
{
    if (Form_KyrMain)
        Form_KyrMain->setEnabled(true);
    StartBaseRight->setEnabled(true);
    if (!LoggedIn)
        return;
    setEnabled(true);
    for (const char* window :
        { "FormLinkageApp", "ViewFormSub", "MainteForm", "Form_Service", "Form_KyrMainSub", "Form_KyrSubCtrl" })
        EnableWindow(window, true);
    for (QWidget* g : { static_cast<QWidget*>(GroupBoxPower), static_cast<QWidget*>(GroupBoxBeam),
             static_cast<QWidget*>(GroupBoxSample), static_cast<QWidget*>(GroupBoxSampleForRobotLoader),
             static_cast<QWidget*>(GroupBoxSampleForNoSubChamber), static_cast<QWidget*>(GroupBoxSampleForSubChamber),
             static_cast<QWidget*>(KyrGroupBeamCtrl2) })
        g->setEnabled(true);
}

// WatchConnection, which FormCreate turned off, is set after SetConnect, so it stays as it was if
// the connect throws.
void TStartupForm::Reconnect()
{
    RequireMainLink().SetConnect(true);
    WatchConnection = true;
}

void TStartupForm::changeEvent(QEvent* event)
{
    // Qt sends ActivationChange both when the window gains and when it loses activation;
    // isActiveWindow lets just the gain through, so FormActivate is not run on leaving the window.
    TForm::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate(this);
}

