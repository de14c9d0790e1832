/*
 * Runs the large image window: layers for information, scratch drawing and mouse drags lie on a
 * scan control, and drags and menu choices become calls on that control or on the screen manager.
 * The constructor builds the widgets and the menu; FormCreate must follow before use, because it
 * makes the layers the handlers rely on and may claim screen 1. Handlers ask the manager for the
 * scan control each time and skip its part when there is none. FormDestroy withdraws the window
 * from screen 1. InstallViewHooks separately connects the memo dialog to the manager.
 */
#include "screens/view/ImageMainForm.h"

#include <cstdlib>

#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/windows/ColumnWindows.h"
#include "foundation/windows/LinkageWindow.h"
#include "foundation/windows/StripControls.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/ScreenTools.h"
#include "foundation/windows/StageWindows.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Paths.h"
#include "platform/vcl/ExtCtrls.h"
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
#include "screens/manager/Monitors.h"
#include "screens/manager/ScreenManager.h"
#include "screens/view/DispInfoDlg.h"

// Not set by the constructor. Other windows test it for null before they reach for the overlay.
TViewForm* ViewForm = nullptr;

namespace
{
Q_LOGGING_CATEGORY(lcView, "kyr.screens.view")

using viewparts::kImageSize;
using viewparts::action;
using viewparts::kCentre;
using viewparts::kZoomFactor;
using viewparts::panel;
using enum viewparts::MouseActionKind;
} // namespace

// ImageInfo is owned here and later lent as a plain pointer to the layers and to the screen
// record, so it must outlive their use of it.
TViewForm::TViewForm(QWidget* parent)
    : TForm(parent)
    , ImageInfo(std::make_unique<TImageInfo>())
{
    setObjectName(QStringLiteral("ViewForm"));
    setCaption(QStringLiteral("View"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    resize(1023, 1009);

    ViewBasePanel1 = panel(this, "ViewBasePanel1");
    ViewBasePanel1->setBounds(0, 0, 1023, 1009);
    // Inset by 4 pixels on each side: 1023 - 8 = 1015 and 1009 - 8 = 1001. The image panel starts
    // another 4 pixels in, which leaves a rim of this panel visible for the colour that marks the
    // active screen.
    ViewBasePanel2P = panel(ViewBasePanel1, "ViewBasePanel2P");
    ViewBasePanel2P->setBounds(4, 4, 1015, 1001);
    ViewBasePanel2P->setBevelInner(TPanelBevel::bvRaised);
    ViewBasePanel2P->setBevelOuter(TPanelBevel::bvLowered);
    ViewBasePanel = panel(ViewBasePanel2P, "ViewBasePanel");
    ViewBasePanel->setBounds(4, 4, kImageSize, kImageSize);
    ViewBasePanel->setBevelInner(TPanelBevel::bvNone);
    ViewBasePanel->setBevelOuter(TPanelBevel::bvNone);
    AxGenA1_org = new TAxScanForm(ViewBasePanel);
    AxGenA1_org->setObjectName(QStringLiteral("AxGenA1_org"));
    AxGenA1_org->setGeometry(0, 0, kImageSize, kImageSize);
    AxGenA1_org->SetDisplayId(0x101);
    AxGenA1_org->SetBoardId(0);
    AxGenA1_org->DdrawMode = false;
    // As a child of the scan control the frame has its bounds in the control's own coordinates. It
    // stays hidden here; FormCreate hands it to the manager as the frame of the reduced area.
    Shape_ReduceArea = new TShape(AxGenA1_org);
    Shape_ReduceArea->setObjectName(QStringLiteral("Shape_ReduceArea"));
    Shape_ReduceArea->setBounds(336, 392, 156, 100);
    Shape_ReduceArea->setBrushStyle(TBrushStyle::bsClear);
    Shape_ReduceArea->setPenColor(clAqua);
    Shape_ReduceArea->setEnabled(false);
    Shape_ReduceArea->setVisible(false);

    PopupMenuView = new QMenu(this);
    PopupMenuView->setObjectName(QStringLiteral("PopupMenuView"));
    MenuDispInfo = PopupMenuView->addMenu(QStringLiteral("Display Information"));
    MenuDispInfo->setObjectName(QStringLiteral("MenuDispInfo"));
    // The items made with a trailing true are those whose check marks PopupMenuViewPopup sets.
    MenuCrossMark = action(MenuDispInfo, "MenuCrossMark", "Cross Mark", true);
    MenuMicronBar = action(MenuDispInfo, "MenuMicronBar", "Micron Bar", true);
    MenuCoordinate = action(MenuDispInfo, "MenuCoordinate", "Coordinate", true);
    MenuOptics = action(MenuDispInfo, "MenuOptics", "Optics", true);
    MenuDateTime = action(MenuDispInfo, "MenuDateTime", "Date/Time", true);
    MenuUserName = action(MenuDispInfo, "MenuUserName", "User Name", true);
    MenuTitle = action(MenuDispInfo, "MenuTitle", "Title", true);
    MenuMemo = action(MenuDispInfo, "MenuMemo", "Memo", true);
    MenuDispInfo->addSeparator();
    Properties = action(MenuDispInfo, "Properties", "Properties");
    DigitalZoom = action(PopupMenuView, "DigitalZoom", "Digital Zoom");
    MenuUnsharp = PopupMenuView->addMenu(QStringLiteral("Unsharp Mask"));
    MenuUnsharp->setObjectName(QStringLiteral("MenuUnsharp"));
    UnsharpApply = action(MenuUnsharp, "UnsharpApply", "Apply");
    UnsharpPara = action(MenuUnsharp, "UnsharpPara", "Parameter");
    GammaCaribration = action(PopupMenuView, "GammaCaribration", "Gamma Calibration");
    RefreshImage1 = action(PopupMenuView, "RefreshImage1", "Refresh Image");
    PopupMenuView->addSeparator();
    MenuSavePosition = action(PopupMenuView, "MenuSavePosition", "Save Position");
    PopupMenuView->addSeparator();
    MenuExportImage = action(PopupMenuView, "MenuExportImage", "Export Image");
    MenuImportImage = action(PopupMenuView, "MenuImportImage", "Import Image");
    MenuAppendImageToKRF = action(PopupMenuView, "MenuAppendImageToKRF", "Append Image to KRF");

    // Drops the checked flag that triggered carries. The handlers work from the real state of the
    // switches, not from the check mark.
    const auto on = [this](QAction* a, void (TViewForm::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    on(MenuCrossMark, &TViewForm::MenuCrossMarkClick);
    on(MenuMicronBar, &TViewForm::MenuMicronBarClick);
    on(MenuCoordinate, &TViewForm::MenuCoordinateClick);
    on(MenuOptics, &TViewForm::MenuOpticsClick);
    on(MenuDateTime, &TViewForm::MenuDateTimeClick);
    on(MenuUserName, &TViewForm::MenuUserNameClick);
    on(MenuTitle, &TViewForm::MenuTitleClick);
    on(MenuMemo, &TViewForm::MenuMemoClick);
    on(Properties, &TViewForm::PropertiesClick);
    on(DigitalZoom, &TViewForm::DigitalZoomClick);
    on(UnsharpApply, &TViewForm::UnsharpApplyClick);
    on(UnsharpPara, &TViewForm::UnsharpParaClick);
    on(GammaCaribration, &TViewForm::GammaCaribrationClick);
    on(RefreshImage1, &TViewForm::RefreshImage1Click);
    on(MenuSavePosition, &TViewForm::MenuSavePositionClick);
    on(MenuExportImage, &TViewForm::MenuExportImageClick);
    on(MenuImportImage, &TViewForm::MenuImportImageClick);
    on(MenuAppendImageToKRF, &TViewForm::MenuAppendImageToKRFClick);
    // The switches and the user level can change elsewhere, so marks and captions are brought up
    // to date each time the menu is about to open.
    connect(PopupMenuView, &QMenu::aboutToShow, this, [this] { PopupMenuViewPopup(); });

    OpenImageDialog.Name = QStringLiteral("OpenImageDialog");
    OpenImageDialog.Filter = QStringLiteral("Bitmap (*.bmp)|*.bmp|TIFF (*.tif)|*.tif|JPEG (*.jpg)|*.jpg|All Files (*.*)|*.*");
}

TViewForm::~TViewForm() = default;

// Second stage of the construction, to be run once: each run would create another set of layers.
void TViewForm::FormCreate(QObject*)
{
    // The locks are lifted while the window is placed. With MoveLocked on, moveEvent would send a
    // visible window back to its old position.
    MoveLocked = 0;
    SizeLocked = 0;
    setGeometry(0, 0, 1024, 1024);
    MoveLocked = 1;
    SizeLocked = 1;
    // Freezes the 1024 by 1024 just set; placed before setGeometry it would freeze the
    // constructor's 1023 by 1009.
    setFixedSize(size());

    // The three layers are siblings of equal size, and a later sibling lies above an earlier one:
    // the information at the bottom, then the pad, then the drag line. Changing the order of
    // creation changes which layer gets the mouse.
    DispInfo = new TKYRDispInfo(AxGenA1_org);
    DispInfo->setObjectName(QStringLiteral("DispInfo"));
    DispInfo->setGeometry(0, 0, kImageSize, kImageSize);
    DispInfo->SetCrossMarkSize(TCrossMarkSizeType::Middle);
    DispInfo->SetCrossMarkPenWidth(0);
    DispInfo->SetCrossMarkColor(ColorToQColor(clTeal));
    DispInfo->SetGridSize(TGridSizeType::G10Pixel);
    DispInfo->SetGridPenWidth(0);
    DispInfo->SetGridColor(ColorToQColor(clBlack));
    DispInfo->SetInfoColor(ColorToQColor(clLime));
    DispInfo->SetBackColor(ColorToQColor(clWhite));
    DispInfo->SetPaintInfoBack(false);
    DispInfo->SetMicronBarColor(ColorToQColor(clBlack));
    DispInfo->SetMicronBarBackColor(ColorToQColor(clBlack));
    DispInfo->SetPaintMicronBarBack(false);
    DispInfo->ImageInfo = ImageInfo.get();

    ScratchPad = new TScratchPad(AxGenA1_org);
    ScratchPad->setObjectName(QStringLiteral("ScratchPad"));
    ScratchPad->setGeometry(0, 0, kImageSize, kImageSize);
    ScratchPad->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        ScratchPadMouseDown(b, s, x, y);
    };
    ScratchPad->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        ScratchPadMouseUp(b, s, x, y);
    };

    DragLine = new TKYRDragLine(AxGenA1_org);
    DragLine->setObjectName(QStringLiteral("DragLine"));
    DragLine->setGeometry(0, 0, kImageSize, kImageSize);
    DragLine->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        DragLineMouseUp(b, s, x, y);
    };
    DragLine->OnDblClick = [this] { DragLineDblClick(); };
    DragLine->SetDragColor(ColorToQColor(clFuchsia));
    DragLine->SetDropColor(ColorToQColor(clLime));
    DragLine->SetPenWidth(3);
    DragLine->SetActionStyle(TActionStyle::maSinglePoint);
    DragLine->SetLengthDisp(true);
    // The drag line and the information layer share one ImageInfo, so a change to it concerns
    // both.
    DragLine->ImageInfo = ImageInfo.get();
    DragLine->CenteringType = TCenteringType::ctStageBeamBoth;
    DragLine->raise();

    // Either layer can be the one under the pointer, so both offer the menu. The position arrives
    // in the layer's own coordinates and has to be mapped through that same layer.
    for (QWidget* layer : { static_cast<QWidget*>(ScratchPad), static_cast<QWidget*>(DragLine) }) {
        layer->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(layer, &QWidget::customContextMenuRequested, this,
            [this, layer](const QPoint& at) { PopupMenuView->popup(layer->mapToGlobal(at)); });
    }

    GammaCaribration->setVisible(false);
    // The font is changed as a copy, so it only takes effect once it is set again.
    QFont font = DispInfo->font();
    SetLocaleFont(font);
    DispInfo->setFont(font);

    // Comes after the layers, because AttachToScreen hands out their pointers. A form that already
    // holds screen 1 is not displaced.
    if (ScreenManager) {
        ScreenManager->RegisterFrameHost(TScreenManager::FrameHost::ImageViewer, this);
        ScreenManager->ReduceAreaFrame1 = Shape_ReduceArea;
        // Until the main window selects applications, screen 1 shows the
        // large view's live image.
        if (!ScreenManager->GetMainScreenCtrl()->ImageForm)
            AttachToScreen();
    }
}

void TViewForm::FormDestroy(QObject*)
{
    if (ScreenManager) {
        TScreenCtrl* s = ScreenManager->GetMainScreenCtrl();
        // Another window may have taken screen 1 in the meantime; its entries must stay. Otherwise
        // the five pointers set by AttachToScreen are cleared, as they would dangle once this
        // window is gone.
        if (s && s->ImageForm == this) {
            s->ImageForm = nullptr;
            s->ScanCtrl = nullptr;
            s->DragLine = nullptr;
            s->DispInfo = nullptr;
            s->ImageInfo = nullptr;
        }
    }
    ClearMainAppForm(this);
}

void TViewForm::moveEvent(QMoveEvent* event)
{
    // The window stays where it was placed while it is locked; the main
    // window releases the lock while it places the window.
    if (MoveLocked && isVisible() && !placing_ && pos() != lockedPos()) {
        // move() can deliver another move event before it returns. The flag lets that inner event
        // pass on to the code below instead of correcting the position again without end.
        placing_ = true;
        move(lockedPos());
        placing_ = false;
        return;
    }
    // Reached when the window is unlocked, hidden, already in place or being put back, so the
    // position recorded here is one the program accepts.
    lockedPos_ = pos();
    TForm::moveEvent(event);
}

// The position is recorded before the base call, since moveEvent enforces the lock as soon as the
// window is visible. Showing a window that is already visible leaves the recorded position alone.
void TViewForm::setVisible(bool visible)
{
    // Where the program placed the hidden window is where it stays.
    if (visible && !isVisible())
        lockedPos_ = pos();
    TForm::setVisible(visible);
}

void TViewForm::mouseDoubleClickEvent(QMouseEvent* event)
{
    FormDblClick();
    TForm::mouseDoubleClickEvent(event);
}

// --- Activation and user level ---

void TViewForm::ApplyUserLevel(int level)
{
    // Any other level, such as the 0 that userLevel gives without system information, leaves the
    // item as it was.
    if (level == 1 || level == 2)
        Properties->setVisible(false);
    else if (level == 3 || level == 4)
        Properties->setVisible(true);
}

void TViewForm::ShowScreenActive()
{
    ViewBasePanel2P->setBevelInner(TPanelBevel::bvNone);
    ViewBasePanel2P->setBevelOuter(TPanelBevel::bvNone);
    ViewBasePanel2P->setColor(clLime);
}

// Restores the bevels the constructor chose; if they change there, they must change here too.
void TViewForm::ShowScreenInactive()
{
    ViewBasePanel2P->setBevelInner(TPanelBevel::bvRaised);
    ViewBasePanel2P->setBevelOuter(TPanelBevel::bvLowered);
    ViewBasePanel2P->setColor(clBtnFace);
}

// The 0 returned without system information matches no level tested in this window, so measuring
// is off and the edge emphasis captions are used.
int TViewForm::userLevel() const
{
    return KyrSysInfo ? KyrSysInfo->GetUserLevel() : 0;
}

// Goes through the manager and not to AxGenA1_org, so the work is done on the control the manager
// holds for this window. The result can be null and callers must test it.
TAxScanForm* TViewForm::ScanControl()
{
    return ScreenManager ? ScreenManager->GetScanControlOfForm(this) : nullptr;
}

// --- The layers ---

void TViewForm::DragLineMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int, int)
{
    if (button != Qt::LeftButton)
        return;
    // The drag line counts from the image centre with Y upwards, while the scan control counts
    // from the top left with Y downwards. The calls below convert between the two.
    const int sdx = DragLine->GetStartDX();
    const int sdy = DragLine->GetStartDY();
    const int edx = DragLine->GetEndDX();
    const int edy = DragLine->GetEndDY();
    if (!ScreenManager)
        return;
    ScreenManager->ActivateScreenOfForm(this);
    // The screen is activated even when a pick follows. A pick that is taken uses up the click, so
    // the mouse action does not run on top of it.
    if (fibcheckers::TakePick(sdx, sdy)) {
        DispInfo->update();
        return;
    }

    // The top bit is masked off before the comparison: 0x85, for example, is handled as action 5.
    const uint8_t action = ScreenManager->GetMouseActionOfForm(this) & 0x7f;
    switch (action) {
    case kMeasure:
        // At other levels a drag in the measuring action is accepted but measures nothing.
        if (userLevel() == 3) {
            if (TAxScanForm* c = ScanControl()) {
                // Half the picture's width moves the origin on both axes, which presumes a square
                // picture. With a width of 512, h is 256 and a start of (-100, 50) becomes pixel
                // (156, 206).
                const int h = PictureSizeOf(c).width() / 2;
                MeasuredLength = c->MeasureLine(sdx + h, h - sdy, edx + h, h - edy, DragLine->GetPitch());
            }
        }
        break;
    case kZoomIn:
        if (TAxScanForm* c = ScanControl())
            c->ZoomAt(sdx + kCentre, kCentre - sdy, 0, kZoomFactor);
        // The zoom is recorded even without a scan control. The information layer reads the same
        // ImageInfo and must be repainted to show the change.
        ImageInfo->ZoomBy(kZoomFactor);
        DispInfo->update();
        break;
    // Rotation, scan area and spot are shared with the other image windows. A false result means
    // an action that nobody serves here, and it is dropped on purpose.
    default:
        (void)dragactions::RunShared(this, *DragLine, action);
        break;
    }
}

void TViewForm::DragLineDblClick()
{
    CenterMainOnDragLine(DragLine);
}

// This window only forwards the press; the memo dialog decides what is done with the pad. Without
// the dialog a press has no effect.
void TViewForm::ScratchPadMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int, int)
{
    if (button == Qt::LeftButton && KYRPropertyDlg_Scratch)
        KYRPropertyDlg_Scratch->PadMouseDown(this, ScratchPad);
}

void TViewForm::ScratchPadMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int, int)
{
    if (button == Qt::LeftButton && KYRPropertyDlg_Scratch)
        KYRPropertyDlg_Scratch->PadMouseUp(this, ScratchPad);
}

// --- The menu ---

bool TViewForm::infoItemState(TDispSwitch item, bool (TKYRDispInfo::*get)() const) const
{
    // A switch in the main window's strip takes precedence; the overlay's own getter is asked only
    // when the strip has no such switch.
    if (StripHasDispSwitch(1, item))
        return StripDispSwitchOn(1, item);
    return (DispInfo->*get)();
}

// Flips the state that infoItemState reports, so the result agrees with the mark the menu showed.
// The action's own check mark is no guide, because Qt has already flipped it when triggered
// arrives.
void TViewForm::toggleInfoItem(TDispSwitch item, bool (TKYRDispInfo::*get)() const, void (TKYRDispInfo::*set)(bool))
{
    // The main window's switch applies to the overlays of every window; while
    // the main window has no such switch the item switches this overlay alone.
    if (StripHasDispSwitch(1, item))
        SetStripDispSwitch(1, item, !StripDispSwitchOn(1, item));
    else
        (DispInfo->*set)(!(DispInfo->*get)());
}

void TViewForm::PopupMenuViewPopup()
{
    // Also fixes unsharpMode_, on which the two filter items depend when they are clicked.
    SetUnsharpCaptions();
    MenuCrossMark->setChecked(infoItemState(TDispSwitch::CrossMark, &TKYRDispInfo::DispCrossMark));
    MenuMicronBar->setChecked(infoItemState(TDispSwitch::MicronBar, &TKYRDispInfo::DispMicronBar));
    MenuCoordinate->setChecked(infoItemState(TDispSwitch::Coordinate, &TKYRDispInfo::DispCoordinate));
    MenuOptics->setChecked(infoItemState(TDispSwitch::Optics, &TKYRDispInfo::DispOptics));
    MenuDateTime->setChecked(infoItemState(TDispSwitch::DateTime, &TKYRDispInfo::DispDateTime));
    MenuUserName->setChecked(infoItemState(TDispSwitch::UserName, &TKYRDispInfo::DispUserName));
    MenuTitle->setChecked(infoItemState(TDispSwitch::Title, &TKYRDispInfo::DispTitle));
    MenuMemo->setChecked(infoItemState(TDispSwitch::Memo, &TKYRDispInfo::DispMemo));
}

void TViewForm::MenuCrossMarkClick()
{
    toggleInfoItem(TDispSwitch::CrossMark, &TKYRDispInfo::DispCrossMark, &TKYRDispInfo::SetDispCrossMark);
}

void TViewForm::MenuMicronBarClick()
{
    toggleInfoItem(TDispSwitch::MicronBar, &TKYRDispInfo::DispMicronBar, &TKYRDispInfo::SetDispMicronBar);
}

void TViewForm::MenuCoordinateClick()
{
    toggleInfoItem(TDispSwitch::Coordinate, &TKYRDispInfo::DispCoordinate, &TKYRDispInfo::SetDispCoordinate);
}

void TViewForm::MenuOpticsClick()
{
    toggleInfoItem(TDispSwitch::Optics, &TKYRDispInfo::DispOptics, &TKYRDispInfo::SetDispOptics);
}

void TViewForm::MenuDateTimeClick()
{
    toggleInfoItem(TDispSwitch::DateTime, &TKYRDispInfo::DispDateTime, &TKYRDispInfo::SetDispDateTime);
}

void TViewForm::MenuUserNameClick()
{
    toggleInfoItem(TDispSwitch::UserName, &TKYRDispInfo::DispUserName, &TKYRDispInfo::SetDispUserName);
}

void TViewForm::MenuTitleClick()
{
    toggleInfoItem(TDispSwitch::Title, &TKYRDispInfo::DispTitle, &TKYRDispInfo::SetDispTitle);
}

void TViewForm::MenuMemoClick()
{
    toggleInfoItem(TDispSwitch::Memo, &TKYRDispInfo::DispMemo, &TKYRDispInfo::SetDispMemo);
    // Read after the toggle. Without a main switch the pad follows this overlay's Memo state; with
    // one it is kept shown.
    ScratchPad->setVisible(DispInfo->DispMemo() || StripHasDispSwitch(1, TDispSwitch::Memo));
}

void TViewForm::PropertiesClick()
{
    if (KYRPropertyDlg_DispInfo)
        ShowInFront(KYRPropertyDlg_DispInfo);
}

void TViewForm::DigitalZoomClick()
{
    // The same point that a zoom drag pressed at the image centre (0, 0) would give.
    if (TAxScanForm* c = ScanControl())
        c->ZoomAt(kCentre, kCentre, 0, kZoomFactor);
}

// Two menu items serve two functions: unsharp masking at level 3, edge emphasis otherwise. The
// mode is stored together with the captions, so a click does what the caption promised even if the
// level changes in between.
void TViewForm::SetUnsharpCaptions()
{
    const bool unsharp = userLevel() == 3;
    unsharpMode_ = unsharp ? 1 : 0;
    MenuUnsharp->setTitle(unsharp ? QStringLiteral("Unsharp Mask") : QStringLiteral("Edge Empasis"));
    UnsharpApply->setText(unsharp ? QStringLiteral("Apply") : QStringLiteral("Normal"));
    UnsharpPara->setText(unsharp ? QStringLiteral("Parameter") : QStringLiteral("Hard"));
}

void TViewForm::UnsharpApplyClick()
{
    TAxScanForm* c = ScanControl();
    if (!c)
        return;
    if (unsharpMode_ == 0) {
        // PrepareFilter comes before each filter and before the restore in this window; keep that
        // order when adding another one.
        c->PrepareFilter(1);
        c->EdgeEmphasis(1, 0, kImageSize, kImageSize, 0);
    } else if (FormUnSharp) {
        // The unsharp window works on the control named here, so it must be set before the call;
        // otherwise the filter could go to the control of an earlier user.
        FormUnSharp->FScanTarget = c;
        FormUnSharp->ApplyUnsharp();
    }
}

void TViewForm::UnsharpParaClick()
{
    TAxScanForm* c = ScanControl();
    if (!c)
        return;
    // The same as the first item in this mode, but with the hard variant of the filter.
    if (unsharpMode_ == 0) {
        c->PrepareFilter(1);
        c->EdgeEmphasisHard(1, 0, kImageSize, kImageSize, 0);
    } else if (FormUnSharp) {
        FormUnSharp->FScanTarget = c;
        FormUnSharp->ShowParams();
    }
}

void TViewForm::GammaCaribrationClick()
{
    if (TAxScanForm* c = ScanControl()) {
        c->PrepareFilter(1);
        c->ApplyGamma(1, 0.2);
    }
}

void TViewForm::RefreshImage1Click()
{
    TAxScanForm* c = ScanControl();
    if (c) {
        c->PrepareFilter(1);
        c->RestoreImage();
    }
    // The recorded zoom is reset whether or not there is a control. The display is refreshed last,
    // after the image and the overlay's data are both back to normal.
    ImageInfo->ResetZoom();
    DispInfo->update();
    if (c)
        c->RefreshDisplay();
}

void TViewForm::MenuSavePositionClick()
{
    PositionMemoryRegisterScreen(true);
}

void TViewForm::MenuExportImageClick()
{
    if (ScreenManager)
        ScreenManager->SaveImageOfForm(this);
}

void TViewForm::MenuImportImageClick()
{
    // The dialog comes first in the condition, so the file name is read only after the operator
    // has accepted one.
    if (OpenImageDialog.Execute(this) && ScreenManager)
        ScreenManager->ImportImageOfForm(this, OpenImageDialog.FileName);
}

void TViewForm::MenuAppendImageToKRFClick()
{
    if (!LinkageWindowExists() || !ScreenManager)
        return;
    // The name is fetched once so that both calls below work on the same file: the image is
    // appended first, then the file is reported to the linkage window.
    const QString file = LinkageAppendImageFile();
    ScreenManager->AppendImageToKrfOfForm(this, file);
    LinkageAppendImageToDefect(file);
}

void TViewForm::FormDblClick()
{
    DispInfo->SetCrossMarkColor(ColorToQColor(clRed));
}

// --- Screen 1 and the grabber ---

void TViewForm::AttachToScreen()
{
    if (!ScreenManager)
        return;
    TScreenCtrl* s = ScreenManager->GetMainScreenCtrl();
    // The record only borrows these pointers; the window keeps ownership and FormDestroy takes
    // them back. The layers must already exist, so this cannot run before FormCreate has made
    // them.
    s->ImageForm = this;
    s->ScanCtrl = AxGenA1_org;
    s->DragLine = DragLine;
    s->DispInfo = DispInfo;
    s->ImageInfo = ImageInfo.get();
    // The main window receives the same set and also the scratch pad, which is not entered in the
    // record here.
    SetMainAppForm(this, AxGenA1_org, DragLine, DispInfo, ScratchPad, ImageInfo.get());
}

// A scan that is already running is left alone unless a restart is asked for.
void TViewForm::StartViewScan(bool restart)
{
    TAxScanForm* c = ScanControl();
    if (!c)
        return;
    if (restart && c->IsScanning())
        c->StopScanning();
    // Asked again after the stop: if the control still reports a scan, no second one is started on
    // top of it.
    if (c->IsScanning())
        return;
    try {
        // The scan covers the full image. A control that refuses to start throws, and this is only
        // logged, so the window stays usable without a live image.
        c->StartFastScan(0, 0, 0, kImageSize, kImageSize, 4, 4, 0, 0, kImageSize, kImageSize, 0, 0, 0, 0, 0);
    } catch (const Exception& e) {
        qCWarning(lcView) << "the live scan did not start:" << e.Message();
    }
}

void TViewForm::ReinitGrabber(bool real)
{
    // Counts each call, including those that only close the board.
    ++GrabberReinits;
    // Done on the window's own control, whichever one the manager holds. The scan is stopped
    // before the board is closed or set up again.
    AxGenA1_org->StopScanning();
    if (!real) {
        // Pictures come from files now; the grabber's board is let go.
        AxGenA1_org->CloseBoard();
        return;
    }
    // The two options are independent bits: with debug mode on and pattern match equal to 1 the
    // flags are 0x4100. Any debug mode other than 0 counts, but only the value 1 does for the
    // pattern match.
    int flags = 0;
    if (GetDebugMode() != 0)
        flags |= 0x0100;
    if (GetPatternMatch() == 1)
        flags |= 0x4000;
    AxGenA1_org->InitBoard(flags, JoinPath(ExeFolder(), QStringLiteral("scan.idm")), QString());
}

// Has to run after the memo dialog has been created, or nothing is installed. Hooks that are
// already set are kept, so a second call changes nothing.
void InstallViewHooks()
{
    if (!KYRPropertyDlg_Scratch)
        return;
    // The memo tools work on the pad of the screen whose strip is in Memo:
    // the main window's first, else the side window's.
    if (!KYRPropertyDlg_Scratch->MemoPadSource) {
        // The manager is looked up at each call and not captured, so it may appear or go away
        // after the hook was installed.
        KYRPropertyDlg_Scratch->MemoPadSource
            = []() -> TScratchPad* { return ScreenManager ? ScreenManager->GetActiveScratchPad() : nullptr; };
    }
    if (!KYRPropertyDlg_Scratch->ReturnToMeasure) {
        KYRPropertyDlg_Scratch->ReturnToMeasure = [] {
            constexpr uint8_t kMemo = 5;
            if (!ScreenManager)
                return;
            // Screen 1 is tried before screen 0 and the first match ends the search. If both
            // strips are in Memo, only that of screen 1 is switched back.
            for (int screen : { 1, 0 }) {
                TScreenTools* tools = ScreenManager->ToolsOf(screen);
                TRadioGroup* group = tools ? tools->RdGroup_MouseAction : nullptr;
                // A strip counts only if it has the action group, stands in Memo and is visible,
                // so the focus never goes to a hidden window.
                if (!group || tools->MouseAction != kMemo || !group->window()->isVisible())
                    continue;
                // The window is activated before its group takes the focus, since keyboard input
                // goes to the active window. Choosing item 0 comes last and takes the strip out of
                // Memo.
                group->window()->activateWindow();
                group->setFocus();
                group->setItemIndex(0);
                return;
            }
        };
    }
}
