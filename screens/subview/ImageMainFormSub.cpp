/*
 * Builds and runs an image view window: a scan control carrying layers for display information, a
 * scratch pad, a drag line and three reference frames, plus a popup menu. The constructor makes
 * the panels, the scan control and the menu; FormCreate then adds the layers and attaches the form
 * to the screen manager and the side strip, and FormDestroy takes those pointers back. The drag
 * line receives the mouse, passes it on to the frames and, on release, runs the mouse action
 * chosen for this form. Menu commands work on the scan control that ScreenManager names for the
 * form or flip switches kept by the side strip.
 */
#include "screens/subview/ImageMainFormSub.h"

#include <cmath>
#include <cstdlib>

#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>

#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/windows/ColumnWindows.h"
#include "foundation/windows/LinkageWindow.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/ProcessView.h"
#include "foundation/windows/StageWindows.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/PictureScale.h"
#include "screens/view/DragActions.h"
#include "screens/view/ViewFormParts.h"
#include "screens/FormUnSharp.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/KYRDragLine.h"
#include "foundation/controls/LocaleFont.h"
#include "screens/annotation/KYRPropertyDlg_Scratch.h"
#include "screens/annotation/KYRScratchPad.h"
#include "screens/dblcursor/DoubleCursorManager.h"
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "screens/subview/SEMMonitorImage.h"
#include "foundation/windows/ScreenTools.h"
#include "foundation/windows/SideStrip.h"
#include "foundation/windows/StripControls.h"

TViewFormSub* ViewFormSub = nullptr;

namespace
{
Q_LOGGING_CATEGORY(lcSubView, "kyr.screens.subview")

using viewparts::action;
using viewparts::kCentre;
using viewparts::kZoomFactor;
using viewparts::panel;
using enum viewparts::MouseActionKind;

// The frame starts hidden and unfilled, so the picture shows through once ShowReferenceFrames
// makes it visible. It belongs to its Qt parent and is not deleted by hand.
TReferenceFrame* makeFrame(QWidget* parent, const char* name, const char* caption,
    TColor color, QSize size, QPoint at)
{
    auto* f = new TReferenceFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->Caption = QString::fromLatin1(caption);
    f->setPenColor(color);
    f->setBrushStyle(TBrushStyle::bsClear);
    f->setBounds(at.x(), at.y(), size.width(), size.height());
    f->setVisible(false);
    return f;
}
} // namespace

// Makes only what needs no screen manager. The layers, the drag line and the reference frames do
// not exist until FormCreate has run, so the mouse and refresh handlers must not be called before
// that.
TViewFormSub::TViewFormSub(QWidget* parent)
    : TForm(parent)
    , FImageInfo(std::make_unique<TImageInfo>())
{
    setObjectName(QStringLiteral("ViewFormSub"));
    setCaption(QStringLiteral("View"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    resize(1023, 1009);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(16);
    setFont(f);

    ViewBasePanel1 = panel(this, "ViewBasePanel1");
    ViewBasePanel1->setBounds(0, 0, 1023, 1009);
    ViewBasePanel2P = panel(ViewBasePanel1, "ViewBasePanel2P");
    // Leaves a rim of 4 pixels on each side: 1023 - 8 = 1015 and 1009 - 8 = 1001.
    ViewBasePanel2P->setBounds(4, 4, 1015, 1001);
    ViewBasePanel2P->setBevelInner(TPanelBevel::bvRaised);
    ViewBasePanel2P->setBevelOuter(TPanelBevel::bvLowered);
    ViewBasePanel = panel(ViewBasePanel2P, "ViewBasePanel");
    ViewBasePanel->setBounds(8, 8, kImageSize, kImageSize);
    ViewBasePanel->setBevelInner(TPanelBevel::bvNone);
    ViewBasePanel->setBevelOuter(TPanelBevel::bvNone);
    AxGenA1_org = new TAxScanForm(ViewBasePanel);
    AxGenA1_org->setObjectName(QStringLiteral("AxGenA1_org"));
    AxGenA1_org->setGeometry(0, 0, kImageSize, kImageSize);
    AxGenA1_org->SetDisplayId(0x100);
    AxGenA1_org->SetBoardId(0);
    AxGenA1_org->DdrawMode = false;
    // Stays hidden here; FormCreate lends it to the screen manager as ReduceAreaFrame0.
    Shape_ReduceArea = new TShape(AxGenA1_org);
    Shape_ReduceArea->setObjectName(QStringLiteral("Shape_ReduceArea"));
    Shape_ReduceArea->setBounds(336, 392, 156, 100);
    Shape_ReduceArea->setBrushStyle(TBrushStyle::bsClear);
    Shape_ReduceArea->setPenColor(clAqua);
    Shape_ReduceArea->setEnabled(false);
    Shape_ReduceArea->setVisible(false);

    PopupMenuView = new QMenu(this);
    PopupMenuView->setObjectName(QStringLiteral("PopupMenuView"));
    ImageInformation1 = PopupMenuView->addMenu(QStringLiteral("Display Information"));
    ImageInformation1->setObjectName(QStringLiteral("ImageInformation1"));
    MenuCrossMark = action(ImageInformation1, "MenuCrossMark", "Cross Mark", true);
    MenuMicronBar = action(ImageInformation1, "MenuMicronBar", "Micron Bar", true);
    MenuCoordinate = action(ImageInformation1, "MenuCoordinate", "Coordinate", true);
    MenuOptics = action(ImageInformation1, "MenuOptics", "Optics", true);
    MenuDateTime = action(ImageInformation1, "MenuDateTime", "Date/Time", true);
    MenuUserName = action(ImageInformation1, "MenuUserName", "User Name", true);
    MenuTitle = action(ImageInformation1, "MenuTitle", "Title", true);
    MenuMemo = action(ImageInformation1, "MenuMemo", "Memo", true);
    DigitalZoom = action(PopupMenuView, "DigitalZoom", "Digital Zoom");
    unsharpMask = PopupMenuView->addMenu(QStringLiteral("Unsharp Mask"));
    unsharpMask->setObjectName(QStringLiteral("unsharpMask"));
    UnsharpApply = action(unsharpMask, "UnsharpApply", "Apply");
    UnsharpParam = action(unsharpMask, "UnsharpParam", "Parameter");
    GammaCaribration = action(PopupMenuView, "GammaCaribration", "Gamma Calibration");
    RefreshImage1 = action(PopupMenuView, "RefreshImage1", "Refresh Image");
    N1 = PopupMenuView->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    MenuSavePosition = action(PopupMenuView, "MenuSavePosition", "Save Position");
    MenuExportImage = action(PopupMenuView, "MenuExportImage", "Export Image");
    MenuImportImage = action(PopupMenuView, "MenuImportImage", "Import Image");
    N2 = PopupMenuView->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    MenuAppendImageToKRF = action(PopupMenuView, "MenuAppendImageToKRF", "Append Image to KRF");

    // Drops the checked flag that triggered sends, so that plain handlers without arguments can be
    // connected. With the form as context, the connections end when it is destroyed.
    const auto on = [this](QAction* a, void (TViewFormSub::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    on(MenuCrossMark, &TViewFormSub::MenuCrossMarkClick);
    on(MenuMicronBar, &TViewFormSub::MenuMicronBarClick);
    on(MenuCoordinate, &TViewFormSub::MenuCoordinateClick);
    on(MenuOptics, &TViewFormSub::MenuOpticsClick);
    on(MenuDateTime, &TViewFormSub::MenuDateTimeClick);
    on(MenuUserName, &TViewFormSub::MenuUserNameClick);
    on(MenuTitle, &TViewFormSub::MenuTitleClick);
    on(MenuMemo, &TViewFormSub::MenuMemoClick);
    on(DigitalZoom, &TViewFormSub::DigitalZoomClick);
    on(UnsharpApply, &TViewFormSub::UnsharpApplyClick);
    on(UnsharpParam, &TViewFormSub::UnsharpParaClick);
    on(GammaCaribration, &TViewFormSub::GammaCaribrationClick);
    on(RefreshImage1, &TViewFormSub::RefreshImage1Click);
    on(MenuSavePosition, &TViewFormSub::MenuSavePositionClick);
    on(MenuExportImage, &TViewFormSub::MenuExportImageClick);
    on(MenuImportImage, &TViewFormSub::MenuImportImageClick);
    on(MenuAppendImageToKRF, &TViewFormSub::MenuAppendImageToKRFClick);
    // The captions, check marks and visible entries are brought up to date each time, just before
    // the menu opens.
    connect(PopupMenuView, &QMenu::aboutToShow, this, [this] { PopupMenuViewPopup(); });

    OpenImageDialog.Name = QStringLiteral("OpenImageDialog");
    OpenImageDialog.Filter = QStringLiteral("Bitmap (*.bmp)|*.bmp|TIFF (*.tif)|*.tif|JPEG (*.jpg)|*.jpg|All Files (*.*)|*.*");
}

// Defined here, where ImageInfo.h is included, because deleting FImageInfo needs the complete
// type. Members go before the Qt children do, so the display and drag line layers must not use
// their ImageInfo pointer while being destroyed.
TViewFormSub::~TViewFormSub() = default;

void TViewFormSub::FormCreate(QObject*)
{
    // Both locks are lifted first, as moveEvent and resizeEvent would otherwise put the window
    // straight back. The new place and size are recorded before the locks are set again, since
    // those are the values the locks then hold.
    FLockPosition = false;
    FLockSize = false;
    setGeometry(0, 0, 1024, 1024);
    lockedPos_ = pos();
    lockedSize_ = size();
    FLockPosition = true;
    FLockSize = true;

    FDispInfo = new TKYRDispInfo(AxGenA1_org);
    FDispInfo->setObjectName(QStringLiteral("DispInfo"));
    FDispInfo->setGeometry(0, 0, kImageSize, kImageSize);
    FDispInfo->SetCrossMarkSize(TCrossMarkSizeType::Middle);
    FDispInfo->SetCrossMarkPenWidth(0);
    FDispInfo->SetCrossMarkColor(ColorToQColor(clTeal));
    FDispInfo->SetGridSize(TGridSizeType::G10Pixel);
    FDispInfo->SetGridPenWidth(0);
    FDispInfo->SetGridColor(ColorToQColor(clBlack));
    FDispInfo->SetInfoColor(ColorToQColor(clLime));
    FDispInfo->SetBackColor(ColorToQColor(clWhite));
    FDispInfo->SetPaintInfoBack(false);
    FDispInfo->SetMicronBarColor(ColorToQColor(clBlack));
    FDispInfo->SetMicronBarBackColor(ColorToQColor(clBlack));
    FDispInfo->SetPaintMicronBarBack(false);
    // The layer borrows the object that the form owns. The drag line gets the same one, so both
    // work from a single zoom and scale record.
    FDispInfo->ImageInfo = FImageInfo.get();

    FScratchPad = new TScratchPad(AxGenA1_org);
    FScratchPad->setObjectName(QStringLiteral("ScratchPad"));
    FScratchPad->setGeometry(0, 0, kImageSize, kImageSize);
    FScratchPad->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        ScratchPadMouseDown(b, s, x, y);
    };
    FScratchPad->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        ScratchPadMouseUp(b, s, x, y);
    };

    FDragLine = new TKYRDragLine(AxGenA1_org);
    FDragLine->setObjectName(QStringLiteral("DragLine"));
    FDragLine->setGeometry(0, 0, kImageSize, kImageSize);
    FDragLine->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        DragLineMouseDown(b, s, x, y);
    };
    FDragLine->OnMouseMove = [this](Qt::KeyboardModifiers s, int x, int y) { DragLineMouseMove(s, x, y); };
    FDragLine->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        DragLineMouseUp(b, s, x, y);
    };
    FDragLine->OnDblClick = [this] { DragLineDblClick(); };
    FDragLine->SetDragColor(ColorToQColor(clFuchsia));
    FDragLine->SetDropColor(ColorToQColor(clLime));
    FDragLine->SetPenWidth(3);
    FDragLine->SetActionStyle(TActionStyle::maSinglePoint);
    FDragLine->SetLengthDisp(true);
    FDragLine->ImageInfo = FImageInfo.get();
    FDragLine->CenteringType = TCenteringType::ctStageBeamBoth;
    // Brought above the scratch pad and the information layer so that the mouse reaches the drag
    // line first.
    FDragLine->raise();
    FFrameDragging = false;

    const int w = AxGenA1_org->width();
    const int h = AxGenA1_org->height();
    // The three frames are placed around the middle of the control. With a side of 1000, for
    // example, the first starts at (1000 - 401) / 2 = 299 and the second at 500 + 99 = 599, both
    // at height 449, so each lies about 100 from the middle line. The third, 200 wide, starts at
    // 399, 299, which puts it above them and centred.
    FMonitFrame = makeFrame(AxGenA1_org, "MonitFrame", "Monit. Area", clAqua, { 100, 100 },
        { (w - 4 * 100 - 1) / 2, (h - 100 - 1) / 2 });
    FRefFrame = makeFrame(AxGenA1_org, "RefFrame", "Ref. Area", clLime, { 100, 100 },
        { w / 2 + 100 - 1, (h - 100 - 1) / 2 });
    FTemplateFrame = makeFrame(AxGenA1_org, "TemplateFrame", "Template Area", clFuchsia, { 200, 100 },
        { (w - 200 - 1) / 2, (h - 4 * 100 - 1) / 2 });
    // The callbacks capture the form, so they hold only while it lives. They call the same
    // handlers that the drag line uses for forwarded mouse events, so a frame reacts alike on both
    // ways.
    FMonitFrame->OnMouseDown = [this](Qt::MouseButton b, int x, int y) { MonitFrameMouseDown(b, x, y); };
    FRefFrame->OnMouseDown = [this](Qt::MouseButton b, int x, int y) { RefFrameMouseDown(b, x, y); };
    FTemplateFrame->OnMouseDown = [this](Qt::MouseButton b, int x, int y) { TemplateFrameMouseDown(b, x, y); };
    FMonitFrame->OnMouseMove = [this](int x, int y) { MonitFrameMouseMove(x, y); };
    FRefFrame->OnMouseMove = [this](int x, int y) { RefFrameMouseMove(x, y); };
    FTemplateFrame->OnMouseMove = [this](int x, int y) { TemplateFrameMouseMove(x, y); };
    FMonitFrame->OnMouseUp = [this](Qt::MouseButton b, int x, int y) { MonitFrameMouseUp(b, x, y); };
    FRefFrame->OnMouseUp = [this](Qt::MouseButton b, int x, int y) { RefFrameMouseUp(b, x, y); };
    FTemplateFrame->OnMouseUp = [this](Qt::MouseButton b, int x, int y) { TemplateFrameMouseUp(b, x, y); };

    // Both layers cover the picture, so each has to offer the menu itself. The point comes in the
    // layer's own coordinates and popup wants global ones.
    for (QWidget* layer : { static_cast<QWidget*>(FScratchPad), static_cast<QWidget*>(FDragLine) }) {
        layer->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(layer, &QWidget::customContextMenuRequested, this,
            [this, layer](const QPoint& at) { PopupMenuView->popup(layer->mapToGlobal(at)); });
    }

    QFont font = FDispInfo->font();
    SetLocaleFont(font);
    FDispInfo->setFont(font);

    // The form takes the sub screen only when no other form holds it, so a later form does not
    // push out the one already attached. Without a manager the view still works, but unattached.
    if (ScreenManager) {
        ScreenManager->RegisterFrameHost(TScreenManager::FrameHost::ImageViewer2, this);
        ScreenManager->ReduceAreaFrame0 = Shape_ReduceArea;
        if (!ScreenManager->GetSubScreenCtrl()->ImageForm)
            AttachToScreen();
    }
    // The strip sits on the screen's control when it has one, else on the image.
    TAxScanForm* owner = ScreenManager ? ScreenManager->GetStoppedScanControlOfForm(this) : nullptr;
    FSEMMonitor = new TSEMMonitor(owner ? static_cast<QWidget*>(owner) : AxGenA1_org);
    FSEMMonitor->setVisible(false);
    FSEMMonitor->setGeometry(FDragLine->geometry());
    // Raised a second time because FSEMMonitor, made last, would otherwise lie above the drag line
    // when both share a parent and would take its mouse events once shown.
    FDragLine->raise();
}

// Takes back the pointers that AttachToScreen gave out, before the widgets behind them go. A
// pointer added there has to be cleared here too. They are cleared only while they still belong to
// this form, so one that has attached since keeps its own.
void TViewFormSub::FormDestroy(QObject*)
{
    if (ScreenManager) {
        TScreenCtrl* s = ScreenManager->GetSubScreenCtrl();
        if (s && s->ImageForm == this) {
            s->ImageForm = nullptr;
            s->ScanCtrl = nullptr;
            s->DragLine = nullptr;
            s->DispInfo = nullptr;
            s->ImageInfo = nullptr;
        }
    }
    // Tested apart from the screen above, as the strip may by now serve a different form than the
    // screen does.
    if (TScreenTools* side = SideStripTools(); side && side->AppForm == this) {
        side->AppForm = nullptr;
        side->AppScanControl = nullptr;
        side->AppDragLine = nullptr;
        side->AppDispInfo = nullptr;
        side->AppScratchPad = nullptr;
        side->AppImageInfo = nullptr;
    }
}

// Lends the form's widgets to the sub screen and the side strip. They stay owned here, so
// FormDestroy has to run before they are deleted. It replaces whatever form was attached before;
// the caller decides whether that is wanted. Without a screen manager only FScanControl is set.
void TViewFormSub::AttachToScreen()
{
    FScanControl = AxGenA1_org;
    if (!ScreenManager)
        return;
    TScreenCtrl* s = ScreenManager->GetSubScreenCtrl();
    s->ImageForm = this;
    s->ScanCtrl = AxGenA1_org;
    s->DragLine = FDragLine;
    s->DispInfo = FDispInfo;
    s->ImageInfo = FImageInfo.get();
    if (TScreenTools* side = SideStripTools()) {
        side->AppForm = this;
        side->AppScanControl = AxGenA1_org;
        side->AppDragLine = FDragLine;
        side->AppDispInfo = FDispInfo;
        side->AppScratchPad = FScratchPad;
        side->AppImageInfo = FImageInfo.get();
    }
}

// The window refuses moves and size changes while locked; the side window
// clears the position lock before it moves the view to another monitor.
void TViewFormSub::moveEvent(QMoveEvent* event)
{
    // Calling move here can bring a nested moveEvent before it returns. placing_ lets that one
    // through to the lines below instead of starting another correction. For example, a window
    // locked at 0, 0 and dragged to 50, 0 is moved back, and the refused event does not reach
    // TForm.
    if (FLockPosition && !placing_ && pos() != lockedPos_) {
        placing_ = true;
        move(lockedPos_);
        placing_ = false;
        return;
    }
    // An accepted move becomes the new locked place. Clearing the lock, moving and locking again
    // therefore holds the window at its new position.
    lockedPos_ = pos();
    TForm::moveEvent(event);
}

void TViewFormSub::setVisible(bool visible)
{
    // Where the program placed the hidden window is where it stays: the move
    // made while hidden reaches moveEvent only as the window shows, after
    // the side window has locked it again.
    if (visible && !isVisible()) {
        lockedPos_ = pos();
        lockedSize_ = size();
    }
    TForm::setVisible(visible);
}

void TViewFormSub::resizeEvent(QResizeEvent* event)
{
    // Works as moveEvent does, with the size: a refused change is undone under placing_, and an
    // accepted one becomes the size to keep.
    if (FLockSize && !placing_ && size() != lockedSize_) {
        placing_ = true;
        resize(lockedSize_);
        placing_ = false;
        return;
    }
    lockedSize_ = size();
    TForm::resizeEvent(event);
}

void TViewFormSub::mouseDoubleClickEvent(QMouseEvent* event)
{
    FormDblClick();
    TForm::mouseDoubleClickEvent(event);
}

void TViewFormSub::FormDblClick()
{
    FDispInfo->SetCrossMarkColor(ColorToQColor(clRed));
}

void TViewFormSub::MarkActive()
{
    // With the bevels off, the panel's lime shows as an even band around the picture, since
    // ViewBasePanel starts 8 pixels inside this panel. MarkInactive has to set both the bevels and
    // the colour again.
    ViewBasePanel2P->setBevelInner(TPanelBevel::bvNone);
    ViewBasePanel2P->setBevelOuter(TPanelBevel::bvNone);
    ViewBasePanel2P->setColor(clLime);
}

void TViewFormSub::MarkInactive()
{
    ViewBasePanel2P->setBevelInner(TPanelBevel::bvLowered);
    ViewBasePanel2P->setBevelOuter(TPanelBevel::bvRaised);
    ViewBasePanel2P->setColor(clBtnFace);
}

void TViewFormSub::ShowReferenceFrames()
{
    // Raising puts the frames above the drag line, so they get the mouse directly where they lie.
    // Where they overlap, the last one raised, FTemplateFrame, is on top.
    for (TReferenceFrame* f : { FMonitFrame, FRefFrame, FTemplateFrame }) {
        f->setVisible(true);
        f->raise();
    }
}

void TViewFormSub::HideReferenceFrames()
{
    for (TReferenceFrame* f : { FMonitFrame, FRefFrame, FTemplateFrame })
        f->setVisible(false);
}

// The level the login gave, not the one an access switch may raise.
int TViewFormSub::userLevel() const
{
    // With no KyrSysInfo the level is 0, which fails the tests for level 3: measuring by mouse and
    // the form's own unsharp mask are then off.
    return KyrSysInfo ? KyrSysInfo->UserLevel : 0;
}

// Asked for at each use instead of being kept, and null without a screen manager, so every caller
// tests the result before using it.
TAxScanForm* TViewFormSub::scanControl()
{
    return ScreenManager ? ScreenManager->GetScanControlOfForm(this) : nullptr;
}

// --- The drag line ---

void TViewFormSub::DragLineMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y)
{
    // Outside align mode a press does nothing here: no mark is added and the frames hear nothing
    // of it from the drag line.
    if (!FormDoubleCursorManager || !FormDoubleCursorManager->AlignMode())
        return;
    (void)FDragLine->AddAlignMark(x, y);
    // The frames stand where the picture is shown; the line's points are the picture's.
    const QPoint at = PictureScaleOf(FDragLine).toShown(QPoint(x, y));
    // Every frame is given the press, each in its own coordinates, even when the point lies
    // outside it. Picking the frame that was hit is left to the frames' handlers.
    QPoint p = toFrame(FDragLine, at, FMonitFrame);
    MonitFrameMouseDown(button, p.x(), p.y());
    p = toFrame(FDragLine, at, FRefFrame);
    RefFrameMouseDown(button, p.x(), p.y());
    p = toFrame(FDragLine, at, FTemplateFrame);
    TemplateFrameMouseDown(button, p.x(), p.y());
}

void TViewFormSub::DragLineMouseMove(Qt::KeyboardModifiers, int x, int y)
{
    double rx = 0.0, ry = 0.0;
    TFormDoubleCursorManager* dc = FormDoubleCursorManager;
    // rx and ry are used only after LeftToRight has returned true. With the box off, or a point it
    // cannot map, the second cursor and the process view stay where they were. The mapped point is
    // rounded because the process view takes whole pixels.
    if (dc && dc->CheckBoxDoubleCursor->Checked() && dc->LeftToRight(rx, ry, x, y)) {
        FDragLine->SetSecondCursorX(x);
        FDragLine->SetSecondCursorY(y);
        const int px = static_cast<int>(Round(rx));
        const int py = static_cast<int>(Round(ry));
        ProcessViewSetCursors(px, py);
    }
    const QPoint at = PictureScaleOf(FDragLine).toShown(QPoint(x, y));
    // Done before the frames are served; afterwards it would wipe out any cursor shape set by
    // their handlers.
    FDragLine->unsetCursor();
    for (TReferenceFrame* f : { FMonitFrame, FRefFrame, FTemplateFrame }) {
        // Unlike a press, which goes to all three, a move goes only to frames that are selected,
        // so the others stay put while one is dragged.
        if (!f->Selected)
            continue;
        const QPoint p = toFrame(FDragLine, at, f);
        if (f == FMonitFrame)
            MonitFrameMouseMove(p.x(), p.y());
        else if (f == FRefFrame)
            RefFrameMouseMove(p.x(), p.y());
        else
            TemplateFrameMouseMove(p.x(), p.y());
    }
}

// A release of the left button first runs the form's mouse action. The frames then hear of the
// release for every button, and outside align mode as well, so a drag of a frame can end even if
// align mode was switched off meanwhile. Only a pick taken by a checker returns before that.
void TViewFormSub::DragLineMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y)
{
    if (button == Qt::LeftButton && ScreenManager) {
        // Copied before anything else runs, so the action works on the drag as it was at release
        // even if activating the screen changes the line.
        const int sdx = FDragLine->GetStartDX();
        const int sdy = FDragLine->GetStartDY();
        const int edx = FDragLine->GetEndDX();
        const int edy = FDragLine->GetEndDY();
        ScreenManager->ActivateScreenOfForm(this);
        // A waiting checker takes the pick: no mouse action, no frame step.
        if (fibcheckers::TakePick(sdx, sdy)) {
            FDispInfo->update();
            return;
        }
        // Drops the top bit so that only the action number is compared: 0x83, for example, becomes
        // 0x03.
        const uint8_t action = ScreenManager->GetMouseActionOfForm(this) & 0x7f;
        switch (action) {
        case kMeasure:
            // At any other level the action is chosen but does nothing, and MeasuredLength keeps
            // its last value.
            if (userLevel() == 3) {
                if (TAxScanForm* c = scanControl()) {
                    const int h = PictureSizeOf(c).width() / 2;
                    // The drag line counts from the middle of the picture with y upwards, while
                    // MeasureLine is given points from the top left with y downwards. For a
                    // picture 1000 wide h is 500, and a start at 10, 20 becomes 510, 480. Half the
                    // width serves both axes, so the picture must be square.
                    MeasuredLength = c->MeasureLine(sdx + h, h - sdy, edx + h, h - edy, FDragLine->GetPitch());
                }
            }
            break;
        case kZoomIn:
            if (TAxScanForm* c = scanControl())
                c->ZoomAt(sdx + kCentre, kCentre - sdy, kZoomFactor);
            // The information must follow the picture by the same factor, or the scale drawn on it
            // would no longer fit. RefreshImage1Click resets it.
            FImageInfo->ZoomBy(kZoomFactor);
            FDispInfo->update();
            break;
        default:
            (void)dragactions::RunShared(this, *FDragLine, action);
            break;
        }
    }
    const QPoint at(x, y);
    QPoint p = toFrame(FDragLine, at, FMonitFrame);
    MonitFrameMouseUp(button, p.x(), p.y());
    p = toFrame(FDragLine, at, FRefFrame);
    RefFrameMouseUp(button, p.x(), p.y());
    p = toFrame(FDragLine, at, FTemplateFrame);
    TemplateFrameMouseUp(button, p.x(), p.y());
}

void TViewFormSub::DragLineDblClick()
{
    CenterMainOnDragLine(FDragLine);
}

void TViewFormSub::ScratchPadMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int, int)
{
    // Only the left button goes to the scratch dialog, so a right click is left to the popup menu.
    // The dialog is also told which form and pad the press came from, as it does not belong to
    // this view.
    if (button == Qt::LeftButton && KYRPropertyDlg_Scratch)
        KYRPropertyDlg_Scratch->PadMouseDown(this, FScratchPad);
}

void TViewFormSub::ScratchPadMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int, int)
{
    if (button == Qt::LeftButton && KYRPropertyDlg_Scratch)
        KYRPropertyDlg_Scratch->PadMouseUp(this, FScratchPad);
}

// --- The menu ---

bool TViewFormSub::sideBoxChecked(TDispSwitch item) const
{
    // The side strip holds the state and the form keeps no copy, so the menu and the strip cannot
    // drift apart.
    return StripDispSwitchOn(0, item);
}

void TViewFormSub::toggleSideBox(TDispSwitch item)
{
    // The strip may lack a switch. Then nothing is changed and a warning with the item's number is
    // logged.
    if (StripHasDispSwitch(0, item))
        SetStripDispSwitch(0, item, !StripDispSwitchOn(0, item));
    else
        qCWarning(lcSubView) << "the side window has no display switch" << static_cast<int>(item);
}

// Level 3 gets the unsharp mask with its parameter window, other levels two fixed strengths of
// edge emphasis under the same two menu entries. FOwnUnsharp records the choice and both click
// handlers branch on it, so captions and behaviour match only if this has run first; opening the
// menu sees to that.
void TViewFormSub::SetUnsharpMenuCaptions()
{
    const bool own = userLevel() == 3;
    if (FormUnSharp)
        FormUnSharp->FOwnUnsharp = own;
    unsharpMask->setTitle(own ? QStringLiteral("Unsharp Mask") : QStringLiteral("Edge Empasis"));
    UnsharpApply->setText(own ? QStringLiteral("Apply") : QStringLiteral("Normal"));
    UnsharpParam->setText(own ? QStringLiteral("Parameter") : QStringLiteral("Hard"));
}

void TViewFormSub::PopupMenuViewPopup()
{
    SetUnsharpMenuCaptions();
    // Copied from the strip at each opening, so a switch changed on the strip itself shows
    // correctly here. The marks only display; toggleSideBox reads the strip and not the menu
    // entry.
    MenuCrossMark->setChecked(sideBoxChecked(TDispSwitch::CrossMark));
    MenuMicronBar->setChecked(sideBoxChecked(TDispSwitch::MicronBar));
    MenuCoordinate->setChecked(sideBoxChecked(TDispSwitch::Coordinate));
    MenuOptics->setChecked(sideBoxChecked(TDispSwitch::Optics));
    MenuDateTime->setChecked(sideBoxChecked(TDispSwitch::DateTime));
    MenuUserName->setChecked(sideBoxChecked(TDispSwitch::UserName));
    MenuTitle->setChecked(sideBoxChecked(TDispSwitch::Title));
    MenuMemo->setChecked(sideBoxChecked(TDispSwitch::Memo));
    // A missing KyrOption counts as the option not being installed. The separator is hidden with
    // its entry, which would otherwise leave a line at the end of the menu.
    const bool krf = KyrOption
        && KyrOption->IsOption(QStringLiteral("KRF Client Tool"));
    MenuAppendImageToKRF->setVisible(krf);
    N2->setVisible(krf);
}

void TViewFormSub::MenuCrossMarkClick() { toggleSideBox(TDispSwitch::CrossMark); }
void TViewFormSub::MenuMicronBarClick() { toggleSideBox(TDispSwitch::MicronBar); }
void TViewFormSub::MenuCoordinateClick() { toggleSideBox(TDispSwitch::Coordinate); }
void TViewFormSub::MenuOpticsClick() { toggleSideBox(TDispSwitch::Optics); }
void TViewFormSub::MenuDateTimeClick() { toggleSideBox(TDispSwitch::DateTime); }
void TViewFormSub::MenuUserNameClick() { toggleSideBox(TDispSwitch::UserName); }
void TViewFormSub::MenuTitleClick() { toggleSideBox(TDispSwitch::Title); }
void TViewFormSub::MenuMemoClick() { toggleSideBox(TDispSwitch::Memo); }

void TViewFormSub::DigitalZoomClick()
{
    if (TAxScanForm* c = scanControl())
        c->ZoomAt(kCentre, kCentre, kZoomFactor);
}

void TViewFormSub::UnsharpApplyClick()
{
    TAxScanForm* c = scanControl();
    if (!c)
        return;
    // FOwnUnsharp was set when the menu opened. If it is off, or the window does not exist, the
    // fixed filter below is used.
    if (FormUnSharp && FormUnSharp->FOwnUnsharp) {
        // The window has to be told its target before ApplyUnsharp, since it might still hold the
        // scan control of an earlier use.
        FormUnSharp->FScanTarget = c;
        FormUnSharp->ApplyUnsharp();
        return;
    }
    // PrepareFilter comes before the filter step here as in the other menu handlers that change
    // the picture; keep that order. The area starts at 0, 0 and covers kImageSize in both
    // directions, the whole picture.
    c->PrepareFilter(1);
    c->EdgeEmphasis(1, 0, 0, kImageSize, kImageSize);
}

void TViewFormSub::UnsharpParaClick()
{
    TAxScanForm* c = scanControl();
    if (!c)
        return;
    if (FormUnSharp && FormUnSharp->FOwnUnsharp) {
        // Set before the window is shown, so that what the user applies there works on this view.
        // Nothing is filtered yet by the click itself.
        FormUnSharp->FScanTarget = c;
        ShowInFront(FormUnSharp);
        return;
    }
    c->PrepareFilter(1);
    c->EdgeEmphasisHard(1, 0, 0, kImageSize, kImageSize);
}

void TViewFormSub::GammaCaribrationClick()
{
    if (TAxScanForm* c = scanControl()) {
        c->PrepareFilter(1);
        c->ApplyGamma(1, 0.2);
    }
}

void TViewFormSub::RefreshImage1Click()
{
    TAxScanForm* c = scanControl();
    // The control is tested here and again at the end, with no early return, because the zoom
    // record and the information layer are reset even when there is no control. RestoreImage comes
    // last, after the zoom has been reset.
    if (c) {
        c->PrepareFilter(1);
        c->RefreshDisplay();
    }
    FImageInfo->ResetZoom();
    FDispInfo->update();
    if (c)
        c->RestoreImage();
}

void TViewFormSub::MenuSavePositionClick()
{
    PositionMemoryRegisterScreen(false);
}

void TViewFormSub::MenuExportImageClick()
{
    if (ScreenManager)
        ScreenManager->SaveImageOfForm(this);
}

void TViewFormSub::MenuImportImageClick()
{
    if (OpenImageDialog.Execute(this) && ScreenManager)
        ScreenManager->ImportImageOfForm(this, OpenImageDialog.FileName);
}

void TViewFormSub::MenuAppendImageToKRFClick()
{
    // Both partners are checked before a file name is asked for, so nothing is begun that could
    // not be finished.
    if (!LinkageWindowExists() || !ScreenManager)
        return;
    // The three steps depend on their order: the linkage window names the file, the manager
    // appends this form's picture to it, and only then is the window told to add that file to the
    // defect.
    const QString file = LinkageAppendImageFile();
    ScreenManager->AppendImageToKrfOfForm(this, file);
    LinkageAppendImageToDefect(file);
}
