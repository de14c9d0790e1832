/*
 * Carries out what a CAD program asks of the instrument over the session window and reports the
 * instrument's view back to it. At creation the form hangs handlers on the session; requests that
 * arrive there turn into stage moves, magnification steps, processing areas, overlays or screen
 * files. Positions from the peer are in micrometres, while the linkage and rotation helpers work
 * in millimetres, so factors of 1000 mark the border between them. The beam shift is added on the
 * way to the stage and taken off when the view centre is read. In the other direction the match
 * button and the one-second monitor build text commands, which go through one sending routine that
 * picks the peer by session kind. The origin offset and the depth stay in the form between
 * commands and shape the Advantest frames that follow.
 */
#include "foundation/config/WaferAlignValues.h"
#include "foundation/link/InstrumentLink.h"
#include "linkage/cad/SessionCtrl.h"

#include <cmath>
#include <optional>

#include <QApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/link/StageTravel.h"
#include "foundation/windows/LinkageWindow.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "linkage/FormAddToMap.h"
#include "linkage/FormMatchExtOrigin.h"
#include "linkage/window/LinkageForm.h"
#include "linkage/cad/CadFtp.h"
#include "linkage/cad/ExtSession.h"
#include "linkage/cad/MagAdjustManager.h"
#include "linkage/cad/RegistKnightsWindowPosition.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/windows/ProcessView.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcDefaultDlg.h"
#include "processing/ProcParam.h"
#include "screens/ImageInfo.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "foundation/windows/ScreenTools.h"
#include "foundation/windows/ShellTools.h"
#include "stage/StageTarget.h"

Q_LOGGING_CATEGORY(lcSessionCtrl, "kyr.linkage.cad.controller")

TFormSessionCtrl* FormSessionCtrl = nullptr;

namespace
{

const QString kCoordStage = QStringLiteral("Please Change Coordinate Type to KYR STAGE");
const QString kCoordStageOrPixel = QStringLiteral("Please Change Coordinate Type to KYR STAGE or Pixel.");
const QString kCoordStageDot = QStringLiteral("Please Change Coordinate Type to KYR STAGE.");

void sessionCtrlCoordMessage(const QString& text) { MessageBox(text, QStringLiteral("Message"), MB_OK); }

// A stage point (mm) carried from one stage rotation to another.
void sessionCtrlRotate(double x, double y, double fromAngle, double toAngle, double& px, double& py)
{
    const stagetarget::Turned t = stagetarget::CarryRotation(stagetarget::Live(), x, y, fromAngle, toAngle);
    px = t.x;
    py = t.y;
}

// Read afresh at each call, so a new wafer alignment takes effect with the next command.
double sessionCtrlAlignAngle() { return appvalues::AlignAngle(); }

// Without a link to the instrument the stage counts as standing still, so the monitor does not
// wait for it.
bool sessionCtrlAnyAxisMoving()
{
    if (!KyrCom)
        return false;
    for (int axis = 0; axis < 5; ++axis)
        if (KyrCom->IsStageAxisMoving(axis))
            return true;
    return false;
}

QImage sessionCtrlDesktop()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window id 0 asks Qt for the whole screen. A null pixmap is the sign that the platform gave
    // nothing, and the windows are then put together one by one below.
    QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
    if (!shot.isNull())
        return shot.toImage();
    // A platform that refuses to copy the desktop still lets the program copy
    // its own windows, each at its place.
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1280, 1024);
    QImage out(area.size(), QImage::Format_RGB888);
    out.fill(Qt::black);
    QPainter p(&out);
    // Window positions are global, so the screen's own corner is subtracted: with a screen that
    // starts at x = 1920, a window at 2000 is drawn at 80. Hidden windows are left out, and parts
    // covered by no window stay black.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            p.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
    return out;
}

// Returns whether the file was written; the caller decides if the rest of the copy still makes
// sense.
bool sessionCtrlSave24(const QImage& image, const QString& file)
{
    // The peer reads 24 bits per pixel.
    const bool ok = image.convertToFormat(QImage::Format_RGB888).save(file, "BMP");
    if (!ok)
        qCWarning(lcSessionCtrl) << "cannot write" << file;
    return ok;
}

} // namespace

TFormSessionCtrl::TFormSessionCtrl(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormSessionCtrl"));
    setWindowTitle(QStringLiteral("Session Controller"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    GroupSync = new TGroupBox(this);
    GroupSync->setObjectName(QStringLiteral("GroupSync"));
    GroupSync->setCaption(QStringLiteral("Sync. Field of View"));
    GroupSync->setGeometry(8, 8, 216, 56);
    BtnSyncView = new TSpeedButton(GroupSync);
    BtnSyncView->setObjectName(QStringLiteral("BtnSyncView"));
    BtnSyncView->setCaption(QStringLiteral("Activate"));
    BtnSyncView->setGroupIndex(1);
    // A group with a single button that may also be up works as a toggle: one press activates the
    // synchronisation, the next releases it.
    BtnSyncView->setAllowAllUp(true);
    BtnSyncView->setGeometry(8, 20, 200, 28);
    GroupRequest = new TGroupBox(this);
    GroupRequest->setObjectName(QStringLiteral("GroupRequest"));
    GroupRequest->setCaption(QStringLiteral("Request Commands"));
    GroupRequest->setGeometry(8, 70, 216, 56);
    BtnMatchView = new TSpeedButton(GroupRequest);
    BtnMatchView->setObjectName(QStringLiteral("BtnMatchView"));
    BtnMatchView->setCaption(QStringLiteral("Matching View"));
    BtnMatchView->setGeometry(8, 20, 96, 28);
    KyrBtnViewPara = new TKyrBtn(GroupRequest);
    KyrBtnViewPara->setObjectName(QStringLiteral("KyrBtnViewPara"));
    KyrBtnViewPara->setCaption(QStringLiteral("View Parameter"));
    KyrBtnViewPara->setGeometry(112, 20, 96, 28);
    ImageComStat = new QLabel(this);
    ImageComStat->setObjectName(QStringLiteral("ImageComStat"));
    ImageComStat->setGeometry(16, 134, 200, 40);
    LabelComStat = new TLabel(this);
    LabelComStat->setObjectName(QStringLiteral("LabelComStat"));
    LabelComStat->setCaption(QStringLiteral("Sending..."));
    LabelComStat->setStyleSheet(QStringLiteral("color: lime;"));
    LabelComStat->setGeometry(80, 146, 80, 16);
    LabelComStat->hide();
    resize(232, 182);

    MovePictTimer = new TTimer(this);
    MovePictTimer->setInterval(100);
    // The strip moves only while a command is being sent; SendCommand switches this timer on and
    // off.
    MovePictTimer->setEnabled(false);
    MovePictTimer->OnTimer = [this] { MovePictTimerTimer(); };
    SyncMonit = new TTimer(this);
    SyncMonit->setInterval(1000);
    // The monitor starts switched off and runs once the sync button is down, whether the operator
    // or the peer put it there.
    SyncMonit->setEnabled(false);
    SyncMonit->OnTimer = [this] { SyncMonitTimer(); };

    BtnSyncView->OnClick = [this](QObject* s) { BtnSyncViewClick(s); };
    BtnMatchView->OnClick = [this](QObject* s) { BtnMatchViewClick(s); };
    // The table window is looked up at the click, not here, so it may be created after this form.
    KyrBtnViewPara->OnClick = [](QObject*) {
        if (MagAdjustManager)
            ShowInFront(MagAdjustManager);
    };
    showFrame(0);
}

TFormSessionCtrl::~TFormSessionCtrl()
{
    // The global is cleared only if it still points at this object, so destroying a second
    // instance does not take away the one in use.
    if (FormSessionCtrl == this)
        FormSessionCtrl = nullptr;
}

void TFormSessionCtrl::FormCreate(QObject*)
{
    // The monitor compares the shown image with these values, so an image at another place or
    // width than 0, 0 and 2400 is sent on the first tick that finds the stage at rest.
    LastViewX = 0.0;
    LastViewY = 0.0;
    LastViewWidth = 2400.0;
    MatchOffsetX = MatchOffsetY = 0.0;
    ProcessValue = 0.0;
    if (!FormExtSession)
        return;
    // Without a CAD linkage option nobody is to reach the instrument this way.
    const TOption options(TFormExtSession::HomePath());
    // Either option is enough to open the socket. The handlers are installed in both cases, so a
    // missing option closes the listening side but leaves the form wired.
    if (options.IsOption(QStringLiteral("CAD Linkage for Knights")) || options.IsOption(QStringLiteral("CAD Linkage for Advantest")))
        FormExtSession->ActivateServer();
    else
        qCInfo(lcSessionCtrl) << "no CAD linkage option installed: the session's listening socket stays closed";
    installHandlers();
}

void TFormSessionCtrl::FormDestroy(QObject*)
{
    // The monitor is stopped and the sync-lost callback removed because both reach into this
    // form's button and timer.
    SyncMonit->setEnabled(false);
    if (FormExtSession)
        FormExtSession->OnSyncLost = nullptr;
}

void TFormSessionCtrl::installHandlers()
{
    // The session must exist here; FormCreate returns before this call when it does not.
    TFormExtSession& s = *FormExtSession;
    using namespace std::placeholders;
    s.OnKniScanBeam = [this](QObject* o, bool e) { KniScanBeam(o, e); };
    s.OnKniChangeView = [this](QObject* o, int c, double a, double b, double x, double y) { KniChangeView(o, c, a, b, x, y); };
    s.OnKniGetCoordinate = [this](QObject* o, int c) { KniGetCoordinate(o, c); };
    s.OnKniMagnify = [this](QObject* o, bool up) { KniMagnify(o, up); };
    s.OnKniAbsoluteMoveStage = [this](QObject* o, int c, double x, double y, double z) { KniAbsoluteMoveStage(o, c, x, y, z); };
    s.OnKniRelativeMoveStage = [this](QObject* o, int c, double x, double y, double z) { KniRelativeMoveStage(o, c, x, y, z); };
    s.OnKniSendImage = [this](QObject* o, int f, const QString& n) { KniSendImage(o, f, n); };
    s.OnKniSetEtchFrame = [this](QObject* o, int c, double a, double b, double x, double y) { KniSetEtchFrame(o, c, a, b, x, y); };
    s.OnKniSetDepoFrame = [this](QObject* o, int c, double a, double b, double x, double y) { KniSetDepoFrame(o, c, a, b, x, y); };
    s.OnKniSetTrimFrame = [this](QObject* o, int c, double a, double b, double x, double y) { KniSetTrimFrame(o, c, a, b, x, y); };
    s.OnKniSyncView = [this](QObject* o, int c, bool e) { KniSyncView(o, c, e); };
    s.OnAdtMoveStage = [this](QObject* o, double x, double y) { AdtMoveStage(o, x, y); };
    s.OnAdtSetAlignPosi = [this](QObject* o, int id, double x, double y) { AdtSetAlignPosi(o, id, x, y); };
    s.OnAdtSetOriginOffset = [this](QObject* o, double x, double y) { AdtSetOriginOffset(o, x, y); };
    s.OnAdtSetProgPara = [this](QObject* o, double v) { AdtSetProgPara(o, v); };
    // Etch, slope and deposition differ only in the kind passed on. The last two values of each
    // command are dropped, since the depth comes from ProcessValue.
    s.OnAdtSetEtchFrame = [this](QObject*, double x, double y, double w, double h, double, int) { AdtSetFrame(pkEtch, x, y, w, h); };
    s.OnAdtSetSlopeFrame = [this](QObject*, double x, double y, double w, double h, double, int) { AdtSetFrame(pkSlope, x, y, w, h); };
    s.OnAdtSetDepoFrame = [this](QObject*, double x, double y, double w, double h, double, int) { AdtSetFrame(pkDepo, x, y, w, h); };
    s.OnAdtSetImageSize = [this](QObject* o, double v) { AdtSetImageSize(o, v); };
    s.OnAdtFitView = [this](QObject* o, double x, double y) { AdtFitView(o, x, y); };
    s.OnAdtRotate = [this](QObject* o, double r) { AdtRotate(o, r); };
    s.OnAdtScanCtrl = [this](QObject* o, int v) { AdtScanCtrl(o, v); };
    s.OnAdtScreenCopy = [this](QObject* o) { AdtScreenCopy(o); };
    // When the session reports the synchronisation lost, the button is lifted as well as the timer
    // stopped: a tick already under way looks at the button to decide whether to start the timer
    // again.
    s.OnSyncLost = [this] {
        BtnSyncView->setDown(false);
        SyncMonit->setEnabled(false);
    };
}

// Null without a screen manager as well as without an image window. Handlers rely on this: once
// the returned window is not null, they use ScreenManager without testing it again.
QWidget* TFormSessionCtrl::activeWindow() const { return ScreenManager ? ScreenManager->GetActiveImageForm() : nullptr; }

void TFormSessionCtrl::mousePressEvent(QMouseEvent* event)
{
    // The session window is for the service staff.
    if (FormExtSession && KyrSysInfo && KyrSysInfo->UserLevel >= 3)
        ShowInFront(FormExtSession);
    // The base class still gets the press, whatever the user level, so ordinary mouse handling
    // goes on.
    TForm::mousePressEvent(event);
}

void TFormSessionCtrl::InitFovTable()
{
    // A table that already has records is left alone, so adjusted widths are not overwritten by
    // the reference ones.
    if (!MagAdjustManager || MagAdjustManager->GetRecordCount() > 0)
        return;
    // Each code gets its factor times 800: a factor of 0.25 gives a reference width of 200 µm.
    for (int code = 0; code < kFovSteps; ++code)
        MagAdjustManager->AddMagCode(code, GetFovFactor(0, code) * kFovScale);
}

QPixmap TFormSessionCtrl::Frame(int index) const
{
    // A green dot travelling along the strip.
    QPixmap frame(200, 40);
    frame.fill(Qt::black);
    QPainter p(&frame);
    p.setPen(Qt::darkGreen);
    p.drawLine(10, 20, 190, 20);
    p.setBrush(Qt::green);
    // The dot runs from x = 10 to x = 190 in seven integer steps: index 0 gives 10, index 3 gives
    // 10 + 540 / 7 = 87, index 7 gives 190. The divisor kFrames - 1 puts the last frame exactly at
    // the end of the line.
    p.drawEllipse(QPoint(10 + index * 180 / (kFrames - 1), 20), 6, 6);
    return frame;
}

void TFormSessionCtrl::showFrame(int index) { ImageComStat->setPixmap(Frame(index)); }

void TFormSessionCtrl::MovePictTimerTimer()
{
    // The counter is wrapped before it is used, so the index passed on stays within 0 to 7.
    if (FrameCounter >= kFrames)
        FrameCounter = 0;
    showFrame(FrameCounter);
    ++FrameCounter;
}

// Sends one command to the peer of the current session and plays the strip once. With any other
// session kind nothing is sent, but the strip still runs. The call takes at least 80 ms and
// handles waiting events meanwhile, so other handlers of this form can run before it returns;
// callers must not count on unchanged state afterwards.
void TFormSessionCtrl::SendCommand(const QString& text)
{
    FrameCounter = 0;
    LabelComStat->show();
    MovePictTimer->setEnabled(true);
    if (FormExtSession) {
        if (FormExtSession->SessionKind() == TFormExtSession::kKnights)
            FormExtSession->SendToKnights(text);
        else if (FormExtSession->SessionKind() == TFormExtSession::kAdvantest)
            FormExtSession->SendToAdvantest(text);
    }
    // The timer stops before the loop, which now draws the frames itself; otherwise both would set
    // the picture and the dot would jump.
    MovePictTimer->setEnabled(false);
    for (int i = 0; i < kFrames; ++i) {
        showFrame(i);
        Sleep(10);
        // Lets the new frame be painted; without it the strip would show nothing until the loop
        // had ended.
        ProcessMessages();
    }
    LabelComStat->hide();
    showFrame(0);
}

// Picks the magnification for a wanted width and tells the session which width really results.
// Does nothing when the active window has no scan control.
void TFormSessionCtrl::SelectFovStep(double width)
{
    QWidget* w = activeWindow();
    if (!w || !ScreenManager->GetScanControlOfForm(w))
        return;
    const int kind = ScreenManager->GetBeamKindOfForm(w);
    // Both widths are rounded to whole thousandths of a micrometre before they are compared, so a
    // step that matches the wanted width is not missed through floating-point noise.
    const double wanted = std::nearbyint(width * 1000.0);
    int step = 0;
    // The search runs from the highest step down and stops at the first one wide enough. With
    // factors that fall as the step rises, a request of 150 µm passes over a step of 100 µm
    // (factor 0.125) and takes one of 200 µm (factor 0.25). If no step is wide enough, step 0
    // remains.
    for (int i = kFovSteps - 1; i >= 0; --i) {
        if (std::nearbyint(GetFovFactor(static_cast<uint8_t>(kind), i) * kFovScale * 1000.0) >= wanted) {
            step = i;
            break;
        }
    }
    step = std::clamp(step, 0, kFovSteps - 1);
    ScreenManager->SetMagIndexOfForm(w, step);
    // The session receives kNoFov when the table is absent or has no entry for the step, so it
    // does not go on reporting the width of an earlier view.
    double size = TMagAdjustManager::kNoFov;
    if (MagAdjustManager && MagAdjustManager->SelectMagCode(step))
        size = MagAdjustManager->GetAdjustedFov(step);
    if (FormExtSession)
        FormExtSession->SetImageSize(size);
}

void TFormSessionCtrl::BeamShiftOffset(double& ox, double& oy)
{
    // Zero without a screen manager, so callers can add the result unconditionally.
    ox = oy = 0.0;
    if (ScreenManager)
        ScreenManager->GetRotatedBeamShift(ox, oy);
}

void TFormSessionCtrl::ViewCentre(double& x, double& y)
{
    x = y = 0.0;
    if (!KyrCom)
        return;
    float px = 0, py = 0, pz = 0, pt = 0, pr = 0;
    KyrCom->GetStagePosition(px, py, pz, pt, pr);
    double ox = 0.0, oy = 0.0;
    BeamShiftOffset(ox, oy);
    // The shift counts with opposite signs in X and Y. Moves use the reverse, +ox and -oy, and the
    // two must stay matched: with the stage at 5000 µm and ox = 20 the centre reads 4.98 mm, and a
    // request for 4980 µm drives the stage back to 5000.
    x = (px - ox) / 1000.0;
    y = (py + oy) / 1000.0;
}

double TFormSessionCtrl::stageR()
{
    if (!KyrCom)
        return 0.0;
    float px = 0, py = 0, pz = 0, pt = 0, pr = 0;
    KyrCom->GetStagePosition(px, py, pz, pt, pr);
    // The link gives the rotation in thousandths: 90000 becomes 90.
    return pr / 1000.0;
}

// A rotation is defined for points, so both ends of the displacement, starting at the view centre,
// are carried over and then subtracted. Whatever the rotation adds to both ends, such as the
// position of its centre, drops out and only the turned displacement is left.
void TFormSessionCtrl::RotateDisplacement(double alignAngle, double dx, double dy, double r, double& ox, double& oy)
{
    double cx = 0.0, cy = 0.0;
    ViewCentre(cx, cy);
    double ax = cx, ay = cy, bx = cx + dx, by = cy + dy;
    sessionCtrlRotate(cx, cy, alignAngle, r, ax, ay);
    sessionCtrlRotate(cx + dx, cy + dy, alignAngle, r, bx, by);
    ox = bx - ax;
    oy = by - ay;
}

bool TFormSessionCtrl::waferToStage(double wx, double wy, double& sx, double& sy)
{
    // False without the linkage window or when the link cannot convert. A true result therefore
    // also proves that FormLinkageApp exists.
    return FormLinkageApp && FormLinkageApp->StageLink.WaferToStage(wx, wy, sx, sy);
}

// --- Knights ------------------------------------------------------------

void TFormSessionCtrl::KniScanBeam(QObject*, bool Enabled)
{
    QWidget* w = activeWindow();
    if (!w || !ScreenManager->IsEyeEnabledOfForm(w))
        return;
    // The button state is set first and its click run afterwards, so the click finds the state the
    // peer asked for.
    ScreenManager->SetEyeDownOfForm(w, Enabled);
    ScreenManager->ClickEyeOfForm(w);
}

void TFormSessionCtrl::KniChangeView(QObject*, int CoordType, double X0, double Y0, double X1, double Y1)
{
    if (CoordType != 0) {
        sessionCtrlCoordMessage(kCoordStage);
        return;
    }
    // The wanted rectangle becomes one width, the mean of its two sides. Corners 1000, 2000 and
    // 1100, 2080 give a width of 90 and a centre of 1050, 2040 before the beam shift. The corners
    // may come in either order.
    const double width = (std::fabs(X1 - X0) + std::fabs(Y1 - Y0)) / 2.0;
    double ox = 0.0, oy = 0.0;
    BeamShiftOffset(ox, oy);
    const double cx = (X0 + X1) / 2.0 + ox;
    const double cy = (Y0 + Y1) / 2.0 - oy;
    if (KyrCom)
        KyrCom->MoveStageXY(static_cast<float>(cx), static_cast<float>(cy));
    SelectFovStep(width);
}

void TFormSessionCtrl::KniGetCoordinate(QObject*, int CoordType)
{
    if (CoordType != 0) {
        sessionCtrlCoordMessage(kCoordStage);
        return;
    }
    double x = 0.0, y = 0.0;
    ViewCentre(x, y);
    float px = 0, py = 0, pz = 0, pt = 0, pr = 0;
    if (KyrCom)
        KyrCom->GetStagePosition(px, py, pz, pt, pr);
    // X and Y describe the view centre with the beam shift taken off, brought back from mm to µm;
    // Z is passed on as the link gives it. Without a link all three are zero.
    FormExtSession->SetInqX(x * 1000.0);
    FormExtSession->SetInqY(y * 1000.0);
    FormExtSession->SetInqZ(pz);
}

void TFormSessionCtrl::KniMagnify(QObject*, bool MagUp)
{
    QWidget* w = activeWindow();
    if (!w)
        return;
    // One step of the screen's own magnification repeat, as a press of its
    // zoom button makes: the condition's range, the box and the image
    // information follow.
    if (TScreenTools* tools = ScreenManager->ToolsOfForm(w))
        magrepeat::StepOnce(*tools, MagUp ? magrepeat::kRepeatIn : magrepeat::kRepeatOut);
}

// A target the peer sends past an axis's travel is refused by the link; the
// operator is told which axis and travel, and the session goes on.
void TFormSessionCtrl::moveTold(const std::function<void()>& move)
{
    // The moves passed in use KyrCom directly, so this test protects them too. Only a refused
    // travel is caught below; any other exception goes on to the caller.
    if (!KyrCom)
        return;
    try {
        move();
    } catch (const EStageTravel& e) {
        qCWarning(lcSessionCtrl).noquote() << "stage move refused:" << e.Message();
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
    }
}

void TFormSessionCtrl::KniAbsoluteMoveStage(QObject*, int CoordType, double X, double Y, double Z)
{
    if (CoordType != 0) {
        sessionCtrlCoordMessage(kCoordStage);
        return;
    }
    double ox = 0.0, oy = 0.0;
    BeamShiftOffset(ox, oy);
    // The target is a view position, hence the beam shift. The three zeros after the T and R
    // values mark X, Y and Z as absolute; the relative move passes ones in their place.
    moveTold([&] { KyrCom->MoveStageAxes(X + ox, Y - oy, Z, 0.0, 0.0, 0, 0, 0, 2, 2); });
}

void TFormSessionCtrl::KniRelativeMoveStage(QObject*, int CoordType, double X, double Y, double Z)
{
    if (CoordType != 0) {
        sessionCtrlCoordMessage(kCoordStage);
        return;
    }
    // A distance needs no beam shift, since the shift is the same before and after the move.
    moveTold([&] { KyrCom->MoveStageAxes(X, Y, Z, 0.0, 0.0, 1, 1, 1, 2, 2); });
}

void TFormSessionCtrl::KniSendImage(QObject*, int, const QString& FileName)
{
    QWidget* w = activeWindow();
    TAxScanForm* scan = w ? ScreenManager->GetScanControlOfForm(w) : nullptr;
    if (!scan)
        return;
    // The file has a fixed name, so each overlay takes the place of the one before.
    const QString local = JoinPath(TFormExtSession::HomePath(), QStringLiteral("ReceiveImage.tif"));
    QString host;
    // The picture is fetched from the machine that sent the request, so its address is taken from
    // the requesting socket. An empty address stops the transfer before Fetch is tried.
    if (QTcpSocket* sender = FormExtSession ? FormExtSession->RequestSocket() : nullptr)
        host = sender->peerAddress().toString();
    QString error;
    if (host.isEmpty() || !cadftp::Fetch(cadftp::SettingsFor(host), FileName, local, error)) {
        qCWarning(lcSessionCtrl).noquote() << "overlay" << FileName << "not fetched:" << (host.isEmpty() ? QStringLiteral("no peer") : error);
        MessageBox(QStringLiteral("Failure FTP Transfer"), QStringLiteral("Error"), MB_OK);
        return;
    }
    scan->LoadOverlayImage(local);
}

// Prepares an area in two halves: the entry is added here, but the values in param reach it only
// when the caller passes them to SetProcParam with the returned index. Any kind other than etch or
// deposition takes the slope defaults.
int TFormSessionCtrl::addArea(uint8_t kind, TProcParam& param)
{
    TKYRProcArea* view = ProcessViewProcArea();
    if (!view)
        return -1;
    TKYRProcArea& area = *view;
    TKYRProcData* data = area.KYRProc()->Add();
    data->SetLocked(false);
    if (KYRPropertyDlg_DefaultData) {
        if (kind == pkEtch)
            KYRPropertyDlg_DefaultData->GetEtchDefault(param);
        else if (kind == pkDepo)
            KYRPropertyDlg_DefaultData->GetDepoDefault(param);
        else
            KYRPropertyDlg_DefaultData->GetSlopeDefault(param);
    }
    // Set after the defaults are read, so the kind asked for holds whatever the defaults contain.
    param.Kind = kind;
    return area.KYRProc()->Count() - 1;
}

void TFormSessionCtrl::addKnightsFrame(uint8_t kind, int CoordType, double X0, double Y0, double X1, double Y1)
{
    if (CoordType == 1) {
        sessionCtrlCoordMessage(kCoordStageOrPixel);
        return;
    }
    TProcParam param;
    const int index = addArea(kind, param);
    if (index < 0)
        return;
    const double w = std::fabs(X0 - X1);
    const double h = std::fabs(Y0 - Y1);
    // Type 2 is in image pixels with Y pointing down, while the area has Y pointing up and Top as
    // its larger Y. Corners -50, -20 and 30, 40 at a scale of 0.5 give Left -25, Top 10, Width 40
    // and Height 30.
    if (CoordType == 2) {
        const double scale = ProcessViewProcArea()->ImageScale();
        param.Left = std::min(X0, X1) * scale;
        param.Top = std::max(-Y0, -Y1) * scale;
        param.Width = w * scale;
        param.Height = h * scale;
    } else {
        double x = 0.0, y = 0.0;
        ViewCentre(x, y);
        const double cx = (X0 + X1) / 2.0;
        const double cy = (Y0 + Y1) / 2.0;
        // Stage corners are made relative to the view centre. With the centre at 10 mm, X corners
        // 10010 and 10030 have their middle 20 µm to the right and a width of 20, so Left is 20 -
        // 10 = 10. Top adds half the height because it is the upper edge.
        param.Left = (cx - x * 1000.0) - w / 2.0;
        param.Top = (cy - y * 1000.0) + h / 2.0;
        param.Width = w;
        param.Height = h;
    }
    ProcessViewProcArea()->SetProcParam(index, param);
}

void TFormSessionCtrl::KniSetEtchFrame(QObject*, int c, double x0, double y0, double x1, double y1)
{
    addKnightsFrame(pkEtch, c, x0, y0, x1, y1);
}

void TFormSessionCtrl::KniSetDepoFrame(QObject*, int c, double x0, double y0, double x1, double y1)
{
    addKnightsFrame(pkDepo, c, x0, y0, x1, y1);
}

void TFormSessionCtrl::KniSetTrimFrame(QObject*, int CoordType, double, double, double, double)
{
    if (CoordType != 0)
        sessionCtrlCoordMessage(kCoordStageDot);
}

void TFormSessionCtrl::KniSyncView(QObject*, int, bool Enabled)
{
    BtnSyncView->setDown(Enabled);
    // The timer follows the button as it reads after the change, so the two agree. No SYNC command
    // goes back, as the peer itself made the request.
    SyncMonit->setEnabled(BtnSyncView->Down());
}

// --- Advantest ----------------------------------------------------------

void TFormSessionCtrl::AdtMoveStage(QObject*, double X, double Y)
{
    // A new position makes the marked origin invalid, so the offset is cleared even if the move
    // below cannot be made.
    MatchOffsetX = MatchOffsetY = 0.0;
    if (ScreenManager)
        ScreenManager->ResetBeamShift();
    if (!FormLinkageApp)
        return;
    stagetarget::WaferPoint point;
    point.x = X / 1000.0;
    point.y = Y / 1000.0;
    point.alignAngle = sessionCtrlAlignAngle();
    point.rotation = stageR();
    // A wafer not aligned lies where the linkage window's own moves put it.
    point.unlinkedOrigin = FormLinkageApp->UnlinkedOrigin();
    // The peer moves X and Y only: the target's Z plays no part.
    const std::optional<stagetarget::Target> target
        = stagetarget::ForWaferPoint(stagetarget::Live(), FormLinkageApp->StageLink, point);
    if (!target) {
        qCWarning(lcSessionCtrl) << "the wafer point" << X << Y << "has no stage position";
        return;
    }
    double ox = 0.0, oy = 0.0;
    // Read after the reset above, so just the shift that still remains is added to the target.
    BeamShiftOffset(ox, oy);
    if (KyrCom)
        KyrCom->MoveStageXY(static_cast<float>(target->x * 1000.0 + ox), static_cast<float>(target->y * 1000.0 - oy));
}

void TFormSessionCtrl::AdtSetAlignPosi(QObject*, int ID, double X, double Y)
{
    if (!FormLinkageApp)
        return;
    // The dialog is created at the first such command and then reused. It serves as the carrier of
    // the point, in mm, that the linkage window picks up in the next step.
    if (!FormAddToMap)
        CreateForm(FormAddToMap);
    FormAddToMap->SetPoint(X / 1000.0, Y / 1000.0, ID);
    FormLinkageApp->AddPositionFromDialog();
    FormLinkageApp->SetEquipment(97);
}

void TFormSessionCtrl::AdtSetOriginOffset(QObject*, double, double)
{
    // The command's own X and Y are not used: the operator marks the origin.
    if (!FormMatchExtOrigin)
        CreateForm(FormMatchExtOrigin);
    // The modal dialog keeps handling events, so the same command can arrive again while it is
    // open; the second one is ignored rather than opening it twice.
    if (FormMatchExtOrigin->isVisible())
        return;
    (void)::ShowModal(FormMatchExtOrigin);
    // The offset is read however the dialog was closed.
    FormMatchExtOrigin->GetOffset(MatchOffsetX, MatchOffsetY);
}

// Holds for all later Advantest frames until the next value; a frame sent before any value gets
// depth 0.
void TFormSessionCtrl::AdtSetProgPara(QObject*, double ProgVal) { ProcessValue = ProgVal; }

void TFormSessionCtrl::AdtSetFrame(uint8_t kind, double X, double Y, double W, double H)
{
    TProcParam param;
    const int index = addArea(kind, param);
    if (index < 0)
        return;
    double s0x = 0.0, s0y = 0.0, s1x = 0.0, s1y = 0.0;
    // The point is taken as a distance from the wafer origin: converting both and subtracting
    // leaves a stage displacement without the link's own offset.
    if (!waferToStage(0.0, 0.0, s0x, s0y) || !waferToStage(X / 1000.0, Y / 1000.0, s1x, s1y))
        return;
    double dx = 0.0, dy = 0.0;
    RotateDisplacement(sessionCtrlAlignAngle(), s1x - s0x, s1y - s0y, stageR(), dx, dy);
    const double px = dx * 1000.0 + MatchOffsetX;
    const double py = dy * 1000.0 + MatchOffsetY;
    // The peer gives the centre of the frame, the area wants its upper left corner. A displacement
    // of 0.05 mm with an offset of 2 µm puts the centre at 52; a width of 10 then gives Left 47.
    param.Left = px - W / 2.0;
    param.Top = py + H / 2.0;
    param.Width = W;
    param.Height = H;
    // The frame is defined by its depth, not by a dose, so the dose selection from the defaults is
    // switched off.
    param.DoseSelect = false;
    param.Depth = ProcessValue;
    ProcessViewProcArea()->SetProcParam(index, param);
}

void TFormSessionCtrl::AdtSetImageSize(QObject*, double ImgSize) { SelectFovStep(ImgSize); }

void TFormSessionCtrl::AdtFitView(QObject*, double X, double Y)
{
    double s0x = 0.0, s0y = 0.0, s1x = 0.0, s1y = 0.0;
    if (!waferToStage(0.0, 0.0, s0x, s0y) || !waferToStage(X / 1000.0, Y / 1000.0, s1x, s1y))
        return;
    // FormLinkageApp needs no test of its own here, because the conversions above fail without it.
    FormLinkageApp->AddPositionOffset(s1x - s0x, s1y - s0y);
    double rx = 0.0, ry = 0.0;
    RotateDisplacement(sessionCtrlAlignAngle(), X / 1000.0, Y / 1000.0, stageR(), rx, ry);
    double r0x = 0.0, r0y = 0.0, r1x = 0.0, r1y = 0.0;
    if (!waferToStage(0.0, 0.0, r0x, r0y) || !waferToStage(rx, ry, r1x, r1y))
        return;
    QWidget* w = activeWindow();
    if (!MainStripWindow() || !w)
        return;
    // The strip expects µm, the differences are in mm.
    const TStripOffset offset { (r1x - r0x) * 1000.0, (r1y - r0y) * 1000.0 };
    TStripOffset moved;
    CenterMainPoint(ScreenManager->GetDragLineOfForm(w), offset, moved);
}

void TFormSessionCtrl::AdtRotate(QObject*, double R)
{
    ShowMainStageRotationDialog(R);
}

void TFormSessionCtrl::AdtScanCtrl(QObject*, int ScanCtrl)
{
    QWidget* w = activeWindow();
    if (!w || !ScreenManager->IsEyeEnabledOfForm(w))
        return;
    // The button being down means the beam is scanning. Requests for a state already reached are
    // dropped, since another click would run the scan handling again.
    const bool live = ScreenManager->IsEyeDownOfForm(w);
    switch (ScanCtrl) {
    case 0:
        if (live) {
            ScreenManager->SetEyeDownOfForm(w, false);
            ScreenManager->ClickEyeOfForm(w);
        }
        break;
    case 1:
        if (!live) {
            // The condition's skip flag is cleared before the scan starts, so the start that
            // follows sees it cleared. Without an ion scan control or a current condition the scan
            // starts all the same.
            if (TScanCtrl* fib = ScreenManager->GetFibScanCtrl())
                if (TScanData* c = fib->GetCurrentCondition())
                    c->SetSkipCheck(false);
            ScreenManager->SetEyeDownOfForm(w, true);
            ScreenManager->ClickEyeOfForm(w);
        }
        break;
    case 2:
        if (!live) {
            // The photo scan is started like a press of its button, and only from a standing beam;
            // a running scan is not interrupted.
            if (TScreenTools* tools = ScreenManager->ToolsOfForm(w); tools && tools->SPB_PhotoScanA) {
                tools->SPB_PhotoScanA->setDown(true);
                tools->SPB_PhotoScanAClick(tools->SPB_PhotoScanA);
            }
        }
        break;
    default:
        break;
    }
}

// Leaves three pictures in the home folder: the desktop, the scan image at its place on an
// otherwise black picture, and the desktop with the scan image filled in. If the first cannot be
// written, the others are not tried.
void TFormSessionCtrl::AdtScreenCopy(QObject*)
{
    const QString home = TFormExtSession::HomePath();
    QImage a = sessionCtrlDesktop();
    const QString screenFile = JoinPath(home, QStringLiteral("Screen.bmp"));
    if (!sessionCtrlSave24(a, screenFile))
        return;
    a.load(screenFile);
    QWidget* w = activeWindow();
    TAxScanForm* scan = w ? ScreenManager->GetScanControlOfForm(w) : nullptr;
    if (GetGenesis() == 0 && scan) {
        QImage b(a.size(), QImage::Format_RGB888);
        b.fill(Qt::black);
        {
            QPainter p(&b);
            p.drawPixmap(scan->mapToGlobal(QPoint(0, 0)), scan->grab());
        }
        const QString imageFile = JoinPath(home, QStringLiteral("Image.bmp"));
        if (sessionCtrlSave24(b, imageFile)) {
            b.load(imageFile);
            // RGB888 has no alpha, so pixel() returns full opacity just as qRgb() does and the
            // comparison below depends on colour alone. It also lets setPixel() take a colour
            // rather than a palette index.
            a = a.convertToFormat(QImage::Format_RGB888);
            b = b.convertToFormat(QImage::Format_RGB888);
            // The image window's own key colour lets the live image show through.
            const QRgb key = qRgb(0xC0, 0xDC, 0xC0);
            for (int y = 0; y < a.height() && y < b.height(); ++y)
                for (int x = 0; x < a.width() && x < b.width(); ++x)
                    if (a.pixel(x, y) == key)
                        a.setPixel(x, y, b.pixel(x, y));
        }
    }
    // Also written when there was no scan image to fill in; it is then the plain desktop.
    sessionCtrlSave24(a, JoinPath(home, QStringLiteral("OverlayImage.bmp")));
}

// --- Synchronised view ----------------------------------------------------

void TFormSessionCtrl::NotifyScanState(int scanCode)
{
    // Just the Advantest peer is told; a scan code of 1 goes out as "SCAN(1);".
    if (!FormExtSession || FormExtSession->SessionKind() != TFormExtSession::kAdvantest)
        return;
    SendCommand(Format(QStringLiteral("SCAN(%d);"), { scanCode }));
}

void TFormSessionCtrl::BtnSyncViewClick(QObject*)
{
    // Only a Knights peer hears of the switch; for other sessions the monitor is simply started or
    // stopped.
    if (FormExtSession && FormExtSession->SessionKind() == TFormExtSession::kKnights)
        SendCommand(BtnSyncView->Down() ? QStringLiteral("SYNC 0,1") : QStringLiteral("SYNC 0,0"));
    SyncMonit->setEnabled(BtnSyncView->Down());
}

// Sends the present view to the peer. Called by the button and by the monitor, it does not touch
// the last-view values, so a press by hand does not keep the monitor from sending.
void TFormSessionCtrl::BtnMatchViewClick(QObject*)
{
    QWidget* w = activeWindow();
    const int index = w ? ScreenManager->GetMagIndexOfForm(w) : 0;
    const double fov = MagAdjustManager ? MagAdjustManager->GetAdjustedFov(index) : TMagAdjustManager::kNoFov;
    double x = 0.0, y = 0.0;
    ViewCentre(x, y);
    if (!FormExtSession)
        return;
    if (FormExtSession->SessionKind() == TFormExtSession::kKnights) {
        // Knights gets the two corners of a square around the view centre: 10 mm with a field of
        // 200 µm gives X from 9900 to 10100.
        const double x0 = x * 1000.0 - fov / 2.0;
        const double y0 = y * 1000.0 - fov / 2.0;
        SendCommand(Format(QStringLiteral("CHVIEW 0, %10.3f, %10.3f, %10.3f, %10.3f"), { x0, y0, x0 + fov, y0 + fov }));
    } else if (FormExtSession->SessionKind() == TFormExtSession::kAdvantest) {
        double px = 0.0, py = 0.0, wx = 0.0, wy = 0.0;
        // The wafer coordinates are defined at the alignment angle, so the centre is first turned
        // back from the present rotation. If the conversion then fails, neither the position nor
        // the width is sent.
        sessionCtrlRotate(x, y, stageR(), sessionCtrlAlignAngle(), px, py);
        // Counted from where the linkage window puts the wafer, as the peer's GOTO is.
        if (!LinkageStageToWafer(px, py, wx, wy))
            return;
        SendCommand(Format(QStringLiteral("GOTO(CHIP,%10.3f,%10.3f);"), { wx * 1000.0, wy * 1000.0 }));
        SendCommand(Format(QStringLiteral("IMAGE = %10.3f;\r"), { fov }));
    }
}

void TFormSessionCtrl::SyncMonitTimer()
{
    // Stopped for the length of the tick, because SendCommand handles events and a second tick
    // could otherwise start inside the first.
    SyncMonit->setEnabled(false);
    QWidget* w = activeWindow();
    const TImageInfo* info = w ? ScreenManager->GetImageInfoOfForm(w) : nullptr;
    // While an axis moves nothing is sent or remembered, so the change is still seen on a later
    // tick, once the stage has come to rest.
    if (!sessionCtrlAnyAxisMoving() && info) {
        const double x = info->PosiX;
        const double y = info->PosiY;
        const double width = info->GetDispWidth();
        // The comparison is with the last view sent, not the last tick, so slow drift adds up
        // until it passes a limit. A width going from 200 to 200.4 is not sent, to 200.5 it is.
        if (std::fabs(x - LastViewX) >= 0.001 || std::fabs(y - LastViewY) >= 0.001 || std::fabs(width - LastViewWidth) >= 0.5) {
            LastViewX = x;
            LastViewY = y;
            LastViewWidth = width;
            // Taken over before sending, so the events handled during the send already find the
            // new values.
            BtnMatchViewClick(BtnMatchView);
        } else if (FormExtSession && FormExtSession->SessionKind() == TFormExtSession::kKnights && BtnSyncView->Down()
                   && FormRegistKnightsWindowPosition && FormRegistKnightsWindowPosition->IsAlignEnabled()) {
            // Reached when the view has not changed, so a tick sends either the view or the window
            // rectangle, not both. While the view rests, the rectangle is repeated on each such
            // tick.
            SendCommand(FormRegistKnightsWindowPosition->WindowCommand());
        }
    }
    // The button is read again because the operator or the peer may have released it during the
    // send; the monitor then stays off.
    if (BtnSyncView->Down())
        SyncMonit->setEnabled(true);
}
