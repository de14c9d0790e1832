/*
 * Shows the chamber camera's live picture with a millimetre scale, two horizontal lines and a
 * calibration cross over it. Positions are kept in camera pixels; LayoutOverlays turns them into
 * panel pixels by panel size and zoom, and the drag handlers turn them back. FormCreate loads the
 * settings, FormShow opens the camera and starts the preview, FormClose stops and saves, and
 * FormDestroy releases the camera. LayoutOverlays stops a running preview, so StartPreview has to
 * follow where the picture should go on. Handle 0 means no camera, and the overlays work without
 * one.
 */
#include "foundation/config/InstalledOptions.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/vcl/FrontWindow.h"
#include "screens/camera/PopViewForm.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/numeric/CheckedNumber.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Font.h"
#include "screens/camera/PopViewBrightCtrlForm.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/eds/EDSMessage.h"
#include "screens/manager/ScreenManager.h"

// The constructor does not set this pointer; the cross layer and the brightness window test it for
// null before use.
TFormPopView* FormPopView = nullptr;

namespace
{
Q_LOGGING_CATEGORY(lcPopView, "kyr.screens.camera")

const QString kPopViewFormSection = QStringLiteral("PARAMETER");

// The window's place and the scale and lines on the camera picture, in
// screen and camera pixels; the defaults are the window's design values.
constexpr settings::Key PopViewKey(const char* key, settings::Type type, const char* def)
{
    // The range only follows the type of the key; no key has narrower limits of its own.
    const settings::Range r = type == settings::Type::Integer ? settings::kAnyWholeNumber : settings::kAnyNumber;
    return { "PARAMETER", key, type, def, r.min, r.max, "pixels", false, "" };
}
// LoadSettings reads through this table and SaveSettings writes the same names, so a new key has
// to be added in all three places.
const settings::File kPopViewFile {
    "PopViewPara.ini",
    "TFormPopView",
    false,
    {
        PopViewKey("DispSizeX", settings::Type::Integer, "648"),
        PopViewKey("DispSizeY", settings::Type::Integer, "507"),
        PopViewKey("DispPosiLeft", settings::Type::Integer, "630"),
        PopViewKey("DispPosiTop", settings::Type::Integer, "105"),
        PopViewKey("ScalePosiX", settings::Type::Integer, "517"),
        PopViewKey("ScalePosiY", settings::Type::Integer, "91"),
        PopViewKey("ScaleSizeX", settings::Type::Float, "84"),
        PopViewKey("ScaleSizeY", settings::Type::Float, "240"),
        PopViewKey("EucentricPosi", settings::Type::Float, "206"),
        PopViewKey("CursorPosi", settings::Type::Float, "326"),
    },
};
// Has to stand after kPopViewFile, as objects of one source file are initialised in the order they
// are written.
const settings::Declare kDeclarePopViewFile(kPopViewFile);
const QColor kLime(0, 255, 0);
const QColor kYellow(255, 255, 0);

int roundInt(double v)
{
    return static_cast<int>(Round(v));
}

// The calibration cross, drawn over the picture on the panel.
class CrossLayer : public QWidget
{
public:
    explicit CrossLayer(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("CalibrationCross"));
        // The cross covers the whole panel and lies on top, so without this it would catch the
        // clicks meant for the scale and the lines.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!FormPopView)
            return;
        QPainter p(this);
        FormPopView->CrossPaint(p);
    }
};

QAction* item(QMenu* menu, const char* name, const char* caption, bool checkable = false, bool checked = false)
{
    QAction* a = menu->addAction(QString::fromLatin1(caption));
    a->setObjectName(QLatin1String(name));
    a->setCheckable(checkable);
    a->setChecked(checked);
    return a;
}
} // namespace

TFormPopView::TFormPopView(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormPopView"));
    setCaption(QStringLiteral("Pop View"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    resize(648, 507);

    PanelPopViewBase = new TPanel(this);
    PanelPopViewBase->setObjectName(QStringLiteral("PanelPopViewBase"));
    PanelPopViewBase->setBevelOuter(TPanelBevel::bvNone);
    PanelPopViewBase->setBevelInner(TPanelBevel::bvNone);
    PanelPopViewBase->setColor(clBlack);
    PanelPopViewBase->setGeometry(rect());
    ScaleSheet = new TPaintBox(PanelPopViewBase);
    ScaleSheet->setObjectName(QStringLiteral("ScaleSheet"));
    EucentricLine = new TPaintBox(PanelPopViewBase);
    EucentricLine->setObjectName(QStringLiteral("EucentricLine"));
    OffsetLine = new TPaintBox(PanelPopViewBase);
    OffsetLine->setObjectName(QStringLiteral("OffsetLine"));
    // Hidden to match its menu item, which starts unchecked; the scale and the eucentric line
    // start visible and checked.
    OffsetLine->setVisible(false);
    CalibrationCross = new CrossLayer(PanelPopViewBase);
    CalibrationCross->setVisible(false);

    ScaleSheet->OnPaint = [this](QPainter& p) { ScaleSheetPaint(p); };
    EucentricLine->OnPaint = [this](QPainter& p) { LinePaint(p, kLime, penWidth()); };
    OffsetLine->OnPaint = [this](QPainter& p) { LinePaint(p, kYellow, penWidth()); };
    ScaleSheet->OnMouseDown = [this](Qt::MouseButton b, int x, int y) { ScaleSheetMouseDown(b, x, y); };
    ScaleSheet->OnMouseMove = [this](int x, int y) { ScaleSheetMouseMove(x, y); };
    ScaleSheet->OnMouseUp = [this](Qt::MouseButton b, int x, int y) { ScaleSheetMouseUp(b, x, y); };
    EucentricLine->OnMouseDown = [this](Qt::MouseButton b, int x, int y) { EucentricLineMouseDown(b, x, y); };
    EucentricLine->OnMouseMove = [this](int x, int y) { EucentricLineMouseMove(x, y); };
    EucentricLine->OnMouseUp = [this](Qt::MouseButton b, int x, int y) { EucentricLineMouseUp(b, x, y); };
    OffsetLine->OnMouseDown = [this](Qt::MouseButton b, int x, int y) { OffsetLineMouseDown(b, x, y); };
    OffsetLine->OnMouseMove = [this](int x, int y) { OffsetLineMouseMove(x, y); };
    OffsetLine->OnMouseUp = [this](Qt::MouseButton b, int x, int y) { OffsetLineMouseUp(b, x, y); };

    PopupImageMenu = new QMenu(this);
    PopupImageMenu->setObjectName(QStringLiteral("PopupImageMenu"));
    MenuImageCorrection = item(PopupImageMenu, "MenuImageCorrection", "Image Correction");
    MenuDigitalZoom = PopupImageMenu->addMenu(QStringLiteral("Digital Zoom"));
    MenuDigitalZoom->setObjectName(QStringLiteral("MenuDigitalZoom"));
    SubMenuX1 = item(MenuDigitalZoom, "SubMenuX1", "   x1.0", true, true);
    SubMenuX2 = item(MenuDigitalZoom, "SubMenuX2", "   x2.0", true);
    // An action group is exclusive by default, so choosing one zoom unchecks the other.
    auto* zoomGroup = new QActionGroup(this);
    zoomGroup->addAction(SubMenuX1);
    zoomGroup->addAction(SubMenuX2);
    MenuDisplayInfo = PopupImageMenu->addMenu(QStringLiteral("Display Information"));
    MenuDisplayInfo->setObjectName(QStringLiteral("MenuDisplayInfo"));
    SubMenuScale = item(MenuDisplayInfo, "SubMenuScale", "Scale", true, true);
    SubMenuEucentricLine = item(MenuDisplayInfo, "SubMenuEucentricLine", "Eucentric Line", true, true);
    SubMenuLineCursol = item(MenuDisplayInfo, "SubMenuLineCursol", "Line Cursol", true);
    MenuCalibrateMode = item(PopupImageMenu, "MenuCalibrateMode", "Calibration Mode ON");
    MenuCalibrateScale = item(PopupImageMenu, "MenuCalibrateScale", "Calibrate Scale");
    connect(MenuImageCorrection, &QAction::triggered, this, [this] { MenuImageCorrectionClick(); });
    connect(SubMenuX1, &QAction::triggered, this, [this] { SubMenuZoomClick(SubMenuX1); });
    connect(SubMenuX2, &QAction::triggered, this, [this] { SubMenuZoomClick(SubMenuX2); });
    // Qt switches the check before the handler runs; the handlers switch it themselves.
    const auto toggleItem = [this](QAction* a, void (TFormPopView::*handler)()) {
        connect(a, &QAction::triggered, this, [this, a, handler] {
            // With the scale shown, Qt turns the check off, this line turns it on again, and the
            // handler turns it off and hides the scale. Without this line the two switches would
            // cancel out.
            a->setChecked(!a->isChecked());
            (this->*handler)();
        });
    };
    toggleItem(SubMenuScale, &TFormPopView::SubMenuScaleClick);
    toggleItem(SubMenuEucentricLine, &TFormPopView::SubMenuEucentricLineClick);
    toggleItem(SubMenuLineCursol, &TFormPopView::SubMenuLineCursolClick);
    connect(MenuCalibrateMode, &QAction::triggered, this, [this] { MenuCalibrateModeClick(); });
    connect(MenuCalibrateScale, &QAction::triggered, this, [this] { MenuCalibrateScaleClick(); });
    connect(PopupImageMenu, &QMenu::aboutToShow, this, [this] { PopupImageMenuPopup(); });
    PanelPopViewBase->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PanelPopViewBase, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { PopupImageMenu->popup(PanelPopViewBase->mapToGlobal(at)); });

    TimerResizeMonitor = new TTimer(this);
    TimerResizeMonitor->setInterval(500);
    TimerResizeMonitor->setEnabled(false);
    TimerResizeMonitor->OnTimer = [this] { TimerResizeMonitorTimer(); };
    TimerDrawScale = new TTimer(this);
    TimerDrawScale->setInterval(10);
    TimerDrawScale->setEnabled(false);
    TimerDrawScale->OnTimer = [this] { TimerDrawScaleTimer(); };
}

TFormPopView::~TFormPopView() = default;

// Without KyrSysInfo the level is 0, which keeps the service functions (level 3 and up) closed.
int TFormPopView::rawUserLevel() const
{
    return KyrSysInfo ? KyrSysInfo->UserLevel : 0;
}

// Panel pixels per camera pixel: a 648 pixel wide panel and a 640 pixel wide camera give 1.0125.
// Width and height have factors of their own because the panel need not have the camera's aspect.
// An unknown camera size gives 1.0, which avoids a division by zero.
double TFormPopView::ScaleX() const
{
    return FCamWidth > 0 ? PanelPopViewBase->width() / static_cast<double>(FCamWidth) : 1.0;
}

double TFormPopView::ScaleY() const
{
    return FCamHeight > 0 ? PanelPopViewBase->height() / static_cast<double>(FCamHeight) : 1.0;
}

// With a 640 pixel wide camera the pen becomes two pixels thick from a panel width of 960.
int TFormPopView::penWidth() const
{
    return ScaleX() < 1.5 ? 1 : 2;
}

// --- Window ---

void TFormPopView::FormCreate(QObject*)
{
    // These values must be in place before LoadSettings, which keeps the present value for a
    // missing key and ends with a layout that needs the camera size and the zoom. 640 by 480
    // stands until a camera reports its own size.
    FScaleLeft = 517;
    FScaleTop = 91;
    FScaleWidth = 84.0;
    FScaleHeight = 240.0;
    FEucentricPosi = 206.0;
    FOffsetPosi = 326.0;
    FCamWidth = 640;
    FCamHeight = 480;
    FZoom = 1.0;
    LoadSettings();
    TimerResizeMonitor->setEnabled(false);
    TimerDrawScale->setEnabled(false);
    FCameraNotInit = true;
    setStayOnTop(true);
}

void TFormPopView::FormShow(QObject*)
{
    const bool option = MainHasOption("IR CCD");
    // Without the option and below level 3 the camera is not looked for and no message appears.
    // The flag then stays set, so a later showing can still try.
    if (FCameraNotInit && (option || rawUserLevel() >= 3)) {
        // Cleared before the attempt, so a camera that was not found is not searched for, or
        // reported, at each showing.
        FCameraNotInit = false;
        FCamera = ArtCam_Initialize(PanelPopViewBase);
        if (FCamera == 0) {
            // Without a camera the view stays empty; every camera call is skipped.
            MessageDlgPos(QStringLiteral("Chamber camera can Not be found."), TMsgDlgType::mtError, mbOK, 0, 400, 400);
        } else {
            FCamWidth = ArtCam_Width(FCamera);
            FCamHeight = ArtCam_Height(FCamera);
            // The scale factors depend on the camera size just read, so the overlays are placed
            // anew.
            LayoutOverlays();
            ArtCam_SetColorMode(FCamera, 8);
            ArtCam_SetWaitTime(FCamera, 200);
            // 128 of 255 is about 50 per cent, the same as the Default button of the brightness
            // window.
            ArtCam_SetBrightness(FCamera, 128);
            ArtCam_SetContrast(FCamera, 128);
            ArtCam_SetHue(FCamera, 0);
            ArtCam_SetSaturation(FCamera, 128);
        }
    }
    maintewindow::SwitchInfraredLight(true);
    StartPreview();
}

void TFormPopView::FormClose(QObject*, TCloseAction&)
{
    StopPreview();
    SaveSettings();
    // An infrared light whose state is unknown counts as off, and then nothing is left to do.
    if (!maintewindow::InfraredLightOn().value_or(false) || !ScreenManager)
        return;
    const bool edsShowing = Form_EDSMessage && Form_EDSMessage->Shown;
    const TScanCtrl* fib = ScreenManager->GetFibScanCtrl();
    const bool fibOnView = fib && fib->CurrentIndex == 0;
    // The light goes off on closing only while the EDS message window is shown or the FIB scan
    // control is at index 0; otherwise it stays on.
    if (edsShowing || fibOnView)
        ScreenManager->SwitchInfraredLightOff();
}

void TFormPopView::FormDestroy(QObject*)
{
    // The timers stop first, since a resize tick would lay out the preview of a camera that is
    // being closed. Setting the handle to 0 makes later camera calls here skip.
    TimerResizeMonitor->setEnabled(false);
    TimerDrawScale->setEnabled(false);
    if (FCamera != 0) {
        ArtCam_Close(FCamera);
        ArtCam_Release(FCamera);
        FCamera = 0;
    }
}

// May be called while the preview runs, as the flag prevents a second start. If the camera
// refuses, the flag stays false and the next call tries again.
void TFormPopView::StartPreview()
{
    if (!FPreviewing && FCamera != 0 && ArtCam_Preview(FCamera))
        FPreviewing = true;
    // The camera's widget shares the panel with the overlays and would hide them if it lay above.
    if (QWidget* preview = ArtCam_PreviewWidget(FCamera))
        preview->lower();
    // Runs without a camera too, so the scale and lines are still redrawn.
    TimerDrawScale->setEnabled(true);
}

void TFormPopView::StopPreview()
{
    // If the camera refuses to stop, the flag stays set and the next call tries again; the redraw
    // timer stops in either case.
    if (FPreviewing && FCamera != 0 && ArtCam_StopPreview(FCamera))
        FPreviewing = false;
    TimerDrawScale->setEnabled(false);
}

// --- Sizes ---

void TFormPopView::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    // The picture keeps the camera's aspect once the camera told its size.
    if (!resizing_ && FCamera != 0 && FCamWidth > 0) {
        // The width leads and the height follows: 648 wide with a 640 by 480 camera gives 486.
        const int wanted = roundInt(width() * static_cast<double>(FCamHeight) / FCamWidth);
        if (height() != wanted) {
            // resize() can enter this handler again, and the flag keeps that inner call from
            // correcting the size once more.
            resizing_ = true;
            resize(width(), wanted);
            resizing_ = false;
        }
    }
    PanelPopViewBase->setGeometry(rect());
    // The panel follows at once, but the overlays and the preview wait for the timer, so they are
    // not rebuilt at every step of a drag.
    TimerResizeMonitor->setEnabled(true);
}

void TFormPopView::TimerResizeMonitorTimer()
{
    // While the left button is held the timer stays on and looks again 500 ms later.
    if (QGuiApplication::mouseButtons() & Qt::LeftButton)
        return;
    TimerResizeMonitor->setEnabled(false);
    LayoutOverlays();
    // Needed because LayoutOverlays has stopped the preview.
    StartPreview();
}

void TFormPopView::LayoutOverlays()
{
    if (FCamWidth <= 0)
        return;
    if (FPreviewing)
        StopPreview();
    const QRect P = PanelPopViewBase->geometry();
    const double z = FZoom;
    // The zoomed picture is centred on the panel: 648 wide at zoom 2 gives 1296, starting 324
    // pixels left of the panel's edge.
    const int w = roundInt(P.width() * z);
    const int h = roundInt(P.height() * z);
    const int x = P.left() - (w - P.width()) / 2;
    const int y = P.top() - (h - P.height()) / 2;
    // The camera takes the place relative to the panel, so the panel's own offset is taken off
    // again.
    if (FCamera != 0)
        ArtCam_SetPreviewWindow(FCamera, PanelPopViewBase, x - P.left(), y - P.top(), w, h);
    const double sx = ScaleX();
    const double sy = ScaleY();
    const auto lineTop = [&](double stored) {
        const double e = stored * sy;
        return roundInt(e + (z - 1.0) * (e - (P.height() - kLineHeight) / 2.0));
    };
    EucentricLine->setGeometry(0, lineTop(FEucentricPosi), P.width(), kLineHeight);
    OffsetLine->setGeometry(0, lineTop(FOffsetPosi), P.width(), kLineHeight);
    const int sw = roundInt(FScaleWidth * sx * z);
    const int sh = roundInt(FScaleHeight * sy * z);
    const double L = FScaleLeft * sx;
    // The point zoomed about the panel's centre is the scale's vertical axis, not its left edge.
    // The ticks are drawn without the zoom, so the axis keeps its distance from the edge. The term
    // 10 * sx + penWidth() - 1 must match the axis in ScaleSheetPaint.
    const int left = roundInt(L + (z - 1.0) * (L + 10.0 * sx + penWidth() - 1 - P.width() / 2.0));
    // The sheet spans 8 mm, from +2 to -6, so its zero lies a quarter of the way down and is put
    // on the eucentric line: a sheet 240 pixels high starts 60 above it.
    const int top = roundInt(EucentricLine->y() + kLineHeight / 2.0 - sh * 2.0 / 8.0);
    ScaleSheet->setGeometry(left, top, sw, sh);
    CalibrationCross->setGeometry(PanelPopViewBase->rect());
    // Each raise puts the widget above those before, so the cross ends on top.
    for (QWidget* overlay : { static_cast<QWidget*>(ScaleSheet), static_cast<QWidget*>(EucentricLine),
             static_cast<QWidget*>(OffsetLine), CalibrationCross })
        overlay->raise();
}

// --- Settings ---

void TFormPopView::LoadSettings()
{
    IniFile ini(JoinPath(KyrSysInfo ? KyrSysInfo->GetHomePath() : QString(), QStringLiteral("PopViewPara.ini")));
    // A key missing or refused keeps the value the window has.
    const auto value = [&](const char* key) {
        return ReadSetting(ini, kPopViewFile, kPopViewFormSection, QLatin1String(key));
    };
    const auto integer = [&](const char* key, int current) {
        const SettingValue v = value(key);
        return v.present && !v.refused ? v.integer : current;
    };
    const auto number = [&](const char* key, double current) {
        const SettingValue v = value(key);
        return v.present && !v.refused ? v.number : current;
    };
    const int w = integer("DispSizeX", width());
    const int h = integer("DispSizeY", height());
    // A coordinate of 0 is taken as a window not placed yet and is replaced by the design
    // position.
    const int l = integer("DispPosiLeft", x() != 0 ? x() : 630);
    const int t = integer("DispPosiTop", y() != 0 ? y() : 105);
    FScaleLeft = integer("ScalePosiX", FScaleLeft);
    FScaleTop = integer("ScalePosiY", FScaleTop);
    FScaleWidth = number("ScaleSizeX", FScaleWidth);
    FScaleHeight = number("ScaleSizeY", FScaleHeight);
    FEucentricPosi = number("EucentricPosi", FEucentricPosi);
    FOffsetPosi = number("CursorPosi", FOffsetPosi);
    setGeometry(l, t, w, h);
    // The resize event may come late for a hidden window, or not at all when the size stays the
    // same, so the overlays are placed here directly.
    LayoutOverlays();
}

bool TFormPopView::SaveSettings()
{
    IniFile ini(JoinPath(KyrSysInfo ? KyrSysInfo->GetHomePath() : QString(), QStringLiteral("PopViewPara.ini")));
    const bool ok = ini.WriteStrings(kPopViewFormSection,
        { { QStringLiteral("DispSizeX"), QString::number(width()) },
            { QStringLiteral("DispSizeY"), QString::number(height()) },
            { QStringLiteral("DispPosiLeft"), QString::number(x()) },
            { QStringLiteral("DispPosiTop"), QString::number(y()) },
            { QStringLiteral("ScalePosiX"), QString::number(FScaleLeft) },
            { QStringLiteral("ScalePosiY"), QString::number(FScaleTop) },
            { QStringLiteral("ScaleSizeX"), FloatToStr(FScaleWidth) },
            { QStringLiteral("ScaleSizeY"), FloatToStr(FScaleHeight) },
            { QStringLiteral("EucentricPosi"), FloatToStr(FEucentricPosi) },
            { QStringLiteral("CursorPosi"), FloatToStr(FOffsetPosi) } });
    // FormClose and MenuCalibrateModeClick ignore the result and go on, so this message is what
    // tells the operator.
    if (!ok) {
        qCWarning(lcPopView) << "cannot write" << ini.FileName();
        MessageDlgPos(QStringLiteral("Can Not save ") + ini.FileName(), TMsgDlgType::mtError, mbOK, 0, 400, 400);
    }
    return ok;
}

// --- Brightness and calibration ---

void TFormPopView::SetBrightnessPercent(double percent)
{
    // Keeps the level sent to the camera between 0 and 255.
    const double p = std::clamp(percent, 0.0, 100.0);
    if (FCamera != 0)
        ArtCam_SetBrightness(FCamera, roundInt(255.0 * p / 100.0));
}

double TFormPopView::GetBrightnessPercent() const
{
    // The reverse of the conversion in SetBrightnessPercent.
    return FCamera != 0 ? ArtCam_GetBrightness(FCamera, 0) * 100.0 / 255.0 : 0.0;
}

double TFormPopView::GetOffsetLength() const
{
    // The scale's height stands for 8 mm. At scale and zoom 1 a height of 240 gives 30 pixels per
    // mm, so lines at 206 and 326, 120 apart, are 4.0 mm from each other.
    const double pixelsPerMm = FScaleHeight * ScaleX() * FZoom / 8.0;
    // Keeps a scale of almost no height from dividing by zero.
    if (pixelsPerMm < 0.001)
        return 0.0;
    return std::abs(EucentricLine->y() - OffsetLine->y()) / pixelsPerMm;
}

void TFormPopView::SetOffsetLength(double mm)
{
    // Solves the sum in GetOffsetLength for the height: the same 120 pixels declared as 5 mm give
    // 24 per mm and a height of 192. The lines stay and the scale changes. The length must not be
    // 0.
    FScaleHeight = 8.0 * (std::abs(EucentricLine->y() - OffsetLine->y()) / mm) / (ScaleX() * FZoom);
    LayoutOverlays();
}

void TFormPopView::MenuCalibrateScaleClick()
{
    // The preview rests while the question is open and starts again below, after a cancel too.
    StopPreview();
    QString text = Format(QStringLiteral("%3.1f"), { GetOffsetLength() });
    if (InputQuery(QStringLiteral("Calibrate Scale"), QStringLiteral("Please enter the Offset Length (mm)"), text)) {
        const double mm = StrToCheckedFloatDef(text.trimmed(), 0.0, 1.0, kMillimetreLimit);
        // Smaller values change nothing, which also keeps 0 out of the division in
        // SetOffsetLength.
        if (mm >= 0.1)
            SetOffsetLength(mm);
    }
    StartPreview();
}

// --- Menu ---

void TFormPopView::PopupImageMenuPopup()
{
    // Worked out at each opening, so a change of user level shows the next time the menu comes up.
    // The scale can be calibrated only while calibration mode is on.
    const bool service = rawUserLevel() >= 3;
    MenuCalibrateMode->setVisible(service);
    MenuCalibrateScale->setVisible(service);
    MenuCalibrateScale->setEnabled(service && FCalibrateMode);
}

void TFormPopView::MenuImageCorrectionClick()
{
    if (FormPopViewBrightCtrl)
        ShowInFront(FormPopViewBrightCtrl);
}

// Sets only the factor and the checks; the caller has to lay out the overlays afterwards.
void TFormPopView::setZoom(bool two)
{
    FZoom = two ? 2.0 : 1.0;
    SubMenuX1->setChecked(!two);
    SubMenuX2->setChecked(two);
}

void TFormPopView::SubMenuZoomClick(QObject* Sender)
{
    setZoom(Sender == SubMenuX2);
    LayoutOverlays();
    StartPreview();
}

void TFormPopView::SubMenuScaleClick()
{
    // The handler flips the check itself, so a menu click and a direct call from
    // MenuCalibrateModeClick do the same.
    SubMenuScale->setChecked(!SubMenuScale->isChecked());
    ScaleSheet->setVisible(SubMenuScale->isChecked());
    PanelPopViewBase->update();
}

void TFormPopView::SubMenuEucentricLineClick()
{
    SubMenuEucentricLine->setChecked(!SubMenuEucentricLine->isChecked());
    EucentricLine->setVisible(SubMenuEucentricLine->isChecked());
    PanelPopViewBase->update();
}

void TFormPopView::SubMenuLineCursolClick()
{
    SubMenuLineCursol->setChecked(!SubMenuLineCursol->isChecked());
    OffsetLine->setVisible(SubMenuLineCursol->isChecked());
    PanelPopViewBase->update();
}

void TFormPopView::MenuCalibrateModeClick()
{
    FCalibrateMode = !FCalibrateMode;
    if (FCalibrateMode) {
        // Dragging is refused above zoom 1, so calibration starts from x1.0.
        SubMenuZoomClick(SubMenuX1);
        MenuCalibrateMode->setText(QStringLiteral("Calibration Mode OFF"));
        // These handlers toggle, so each is called only when its item is off; otherwise it would
        // hide the item.
        if (!SubMenuScale->isChecked())
            SubMenuScaleClick();
        if (!SubMenuEucentricLine->isChecked())
            SubMenuEucentricLineClick();
        if (!SubMenuLineCursol->isChecked())
            SubMenuLineCursolClick();
        EucentricLine->setCursor(Qt::SplitVCursor);
        OffsetLine->setCursor(Qt::SplitVCursor);
    } else {
        // Leaving the mode is what stores the calibrated positions and scale at once, without
        // waiting for the window to close.
        SaveSettings();
        MenuCalibrateMode->setText(QStringLiteral("Calibration Mode ON"));
        // Only the cursor line is put away; the scale and the eucentric line stay as they are.
        if (SubMenuLineCursol->isChecked())
            SubMenuLineCursolClick();
        EucentricLine->unsetCursor();
        OffsetLine->unsetCursor();
    }
    CalibrationCross->setVisible(FCalibrateMode && rawUserLevel() >= 3);
}

// --- Dragging (only at zoom 1 or below) ---

void TFormPopView::ScaleSheetMouseDown(Qt::MouseButton, int x, int)
{
    if (FZoom > 1.0)
        return;
    FScaleDragging = true;
    FScaleDragX = x;
    // The scale moves sideways only, as its height on the panel is tied to the eucentric line.
    FScaleDragTop = ScaleSheet->y();
}

void TFormPopView::ScaleSheetMouseMove(int x, int)
{
    if (!FScaleDragging || FZoom > 1.0)
        return;
    const int maxLeft = std::max(0, PanelPopViewBase->width() - ScaleSheet->width());
    // The pointer's x is relative to the sheet, which moves along, so the grab point stays fixed:
    // a sheet at 100 grabbed at 10 with the pointer at 15 moves to 105. The limits keep the sheet
    // on the panel.
    const int left = std::clamp(ScaleSheet->x() + x - FScaleDragX, 0, maxLeft);
    ScaleSheet->move(left, FScaleDragTop);
    FScaleLeft = roundInt(left / (ScaleX() * FZoom));
}

void TFormPopView::ScaleSheetMouseUp(Qt::MouseButton, int, int)
{
    FScaleDragging = false;
}

namespace
{
// Moves a line by the pointer and gives its new top in camera pixels.
double dragLine(TPaintBox* line, int y, int startY, const QWidget* panel, double sy, double z)
{
    const int maxTop = std::max(0, panel->height() - line->height());
    // The same sum as for the scale, but downwards, with the line kept inside the panel.
    const int top = std::clamp(line->y() + y - startY, 0, maxTop);
    line->move(line->x(), top);
    // At zoom 1 this undoes the layout: a top of 309 with a vertical factor of 1.5 is stored as
    // 206.
    return top / (sy * z);
}
} // namespace

void TFormPopView::EucentricLineMouseDown(Qt::MouseButton, int, int y)
{
    // The eucentric line can be moved only in calibration mode, while the offset line needs just a
    // zoom of 1 or below.
    if (FZoom > 1.0 || !FCalibrateMode)
        return;
    FEucentricDragging = true;
    FEucentricDragY = y;
}

void TFormPopView::EucentricLineMouseMove(int, int y)
{
    if (!FEucentricDragging || FZoom > 1.0)
        return;
    FEucentricPosi = dragLine(EucentricLine, y, FEucentricDragY, PanelPopViewBase, ScaleY(), FZoom);
}

void TFormPopView::EucentricLineMouseUp(Qt::MouseButton, int, int)
{
    if (!FEucentricDragging)
        return;
    FEucentricDragging = false;
    // The scale does not follow during the drag; this layout brings its zero back onto the line.
    LayoutOverlays();
    StartPreview();
}

void TFormPopView::OffsetLineMouseDown(Qt::MouseButton, int, int y)
{
    if (FZoom > 1.0)
        return;
    FOffsetDragging = true;
    FOffsetDragY = y;
}

void TFormPopView::OffsetLineMouseMove(int, int y)
{
    if (!FOffsetDragging || FZoom > 1.0)
        return;
    FOffsetPosi = dragLine(OffsetLine, y, FOffsetDragY, PanelPopViewBase, ScaleY(), FZoom);
}

void TFormPopView::OffsetLineMouseUp(Qt::MouseButton, int, int)
{
    // No layout is needed here, because no other overlay is placed from the offset line.
    FOffsetDragging = false;
}

// --- Drawing ---

void TFormPopView::TimerDrawScaleTimer()
{
    if (FCamWidth <= 0)
        return;
    // Counts timer ticks, not paintings: update() only queues a paint, and Qt may merge several
    // into one.
    ++ScaleDrawings;
    ScaleSheet->update();
    EucentricLine->update();
    OffsetLine->update();
    CalibrationCross->update();
}

void TFormPopView::ScaleSheetPaint(QPainter& p)
{
    // A sheet narrower than 20 pixels is left blank.
    if (!ScaleSheet->isVisible() || ScaleSheet->width() < 20)
        return;
    const double sx = ScaleX();
    const int pw = penWidth();
    const int H = ScaleSheet->height();
    p.setPen(QPen(kLime, pw));
    QFont f = p.font();
    SetFontSize(f, std::max(1, roundInt(12 * sx)));
    p.setFont(f);
    const int tickEnd = roundInt(20 * sx);
    p.drawLine(0, 1, tickEnd, 1);
    p.drawText(QPoint(tickEnd, 1 + p.fontMetrics().ascent()),
        QStringLiteral("+") + Format(QStringLiteral("%2.1f"), { 2.0 }) + QStringLiteral("mm"));
    // One long tick per millimetre: 240 pixels give a tick every 30, and the second is the zero on
    // the eucentric line.
    for (int i = 1; i <= 8; ++i) {
        const int y = roundInt(i * H / 8.0);
        p.drawLine(roundInt(sx), y, roundInt(19 * sx), y);
    }
    // Odd sixteenths fall halfway between the millimetre ticks and give shorter half-millimetre
    // ones.
    for (int i = 1; i <= 15; i += 2) {
        const int y = roundInt(i * H / 16.0);
        p.drawLine(roundInt(4 * sx), y, roundInt(16 * sx), y);
    }
    // Drawn one pixel up, since a line at H would fall outside the sheet.
    p.drawLine(0, H - 1, tickEnd, H - 1);
    p.drawText(QPoint(tickEnd, H - 1 - p.fontMetrics().descent()),
        QStringLiteral("-") + Format(QStringLiteral("%2.1f"), { 6.0 }) + QStringLiteral("mm"));
    // LayoutOverlays uses the same offset to zoom the scale about its axis, so the two have to
    // change together.
    const int axis = roundInt(pw + 10 * sx - 1);
    p.drawLine(axis, 1, axis, H - 1);
}

void TFormPopView::LinePaint(QPainter& p, const QColor& color, int width)
{
    p.setPen(QPen(color, width));
    // The line runs through the middle of its box, the height at which LayoutOverlays sets the
    // scale's zero. The rest of the box gives the mouse room to grab it.
    const int y = kLineHeight / 2;
    p.drawLine(0, y, p.device()->width(), y);
}

void TFormPopView::CrossPaint(QPainter& p)
{
    // The level is tested again at each paint, so the cross disappears if the user level drops
    // while it is shown.
    if (!FCalibrateMode || rawUserLevel() < 3)
        return;
    p.setPen(QPen(QColor(255, 0, 0), 1));
    const int w = PanelPopViewBase->width();
    const int h = PanelPopViewBase->height();
    p.drawLine(0, 0, w - 1, h - 1);
    p.drawLine(w - 1, 0, 0, h - 1);
}
