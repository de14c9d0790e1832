// The service window's image frame: the live image follows the page shown,
// and the mouse on the image acts by the screen's mouse action.
#include <cmath>
#include <numbers>

#include <QPainter>

#include "columns/fib/FocusStigmaChecker.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "maintenance/service/ServiceMain.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Exceptions.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "screens/KYRDispInfo.h"
#include "screens/KYRDragLine.h"
#include "screens/ScanOperation.h"
#include "screens/manager/ScreenManager.h"
#include "foundation/windows/ShellTools.h"

// Moves one shared image frame between the service pages and turns mouse releases on that frame
// into actions on the stage, scan or beam. The page shown and the repeatability step decide first,
// so a running test can claim a click before the screen's mouse action sees it. Drag coordinates
// count from the image centre with y upward, and each action converts them to what it needs. The
// rotated square is a separate overlay that is resized, turned and repainted through its setters,
// centred on the same point (250, 250).
void TForm_Service::ArrangeImageFrame()
{
    if (TScanOperation* operation = MainScanOperation())
        operation->DetachView();
    const TTabSheet* tab = shownTab();
    TPanel* target = nullptr;
    bool repeatPage = false;
    if (tab == TabSheetStage) {
        const TTabSheet* sub = PageCtrlSrvStage->ActivePage();
        if (sub == TabStgCtrl)
            target = PnlImageBase;
        else if (sub == TabSheet_StagrRepeat)
            target = Panel_RepeatImage, repeatPage = true;
        else if (sub == TabSheet_StagrRepeat2P)
            target = Panel_RepeatImage_2P, repeatPage = true;
        else if (sub == ShtStgRotCenter)
            target = Panel_RotImage;
    } else if (tab == TabShtOptHard3) {
        target = Panel_OpticsH3Image;
    } else if (tab == TabSheetOpticsSEM) {
        target = Panel_OpticsSEMImage;
    }
    // A page without an image panel leaves the frame under its previous parent, though the
    // operation's view has already been detached.
    if (!target)
        return;
    if (PnlImageBaseI->parentWidget() != target) {
        // Qt hides a widget and resets its position when its parent changes, so the move and show
        // must follow.
        PnlImageBaseI->setParent(target);
        PnlImageBaseI->move(2, 2);
        PnlImageBaseI->show();
    }
    if (repeatPage) {
        // The repeatability test measures the stage alone.
        DragLine->CenteringType = TCenteringType::ctStageOnly;
        try {
            // If the X call throws, Y is not attempted; the error goes to the status bar and the
            // page change still completes.
            link().SetBeamShiftX(0.0);
            link().SetBeamShiftY(0.0);
        } catch (const Exception& e) {
            StatusBarService->setSimpleText(e.text);
        }
    }
}

// Centring is refused once a repeatability test has reached step 1, but only while that test's own
// page is shown.
void TForm_Service::KYRDragLineDblClick()
{
    const TTabSheet* sub = PageCtrlSrvStage->ActivePage();
    const bool onStage = shownTab() == TabSheetStage;
    if (onStage && ((sub == TabSheet_StagrRepeat && RepeatStep >= 1) || (sub == TabSheet_StagrRepeat2P && RepeatStep2P >= 1)))
        return;
    CenterMainOnDragLine(DragLine);
}

void TForm_Service::KYRDragLineMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers, int, int)
{
    if (Button != Qt::LeftButton || !ScreenManager)
        return;
    ScreenManager->ActivateScreenOfForm(this);

    // A repeatability step waiting for its point takes the click.
    if (shownTab() == TabSheetStage) {
        const TTabSheet* sub = PageCtrlSrvStage->ActivePage();
        // Odd steps wait for a point. Returning here keeps the same click from also triggering the
        // mouse action below.
        if (sub == TabSheet_StagrRepeat && RepeatStep >= 0 && RepeatStep % 2 == 1) {
            KyrBtn_RepeatSet->setEnabled(true);
            return;
        }
        if (sub == TabSheet_StagrRepeat2P && RepeatStep2P >= 0 && RepeatStep2P % 2 == 1) {
            KyrBtn_RepeatSet_2P->setEnabled(true);
            return;
        }
    }
    const int sdx = DragLine->GetStartDX(), sdy = DragLine->GetStartDY();
    // A pending pick consumes the click, so it has to be offered before the mouse action is looked
    // up.
    if (fibcheckers::TakePick(sdx, sdy)) {
        DispInfo->update();
        return;
    }
    const int edx = DragLine->GetEndDX(), edy = DragLine->GetEndDY();
    // Reaching the threshold on either axis counts as a drag; the rotation and area actions ignore
    // a plain click.
    const bool moved = std::abs(edx - sdx) >= kMovedPixels || std::abs(edy - sdy) >= kMovedPixels;
    // The mask drops bit 7, so 0x83 selects the same action as 3.
    switch (ScreenManager->GetMouseActionOfForm(this) & 0x7f) {
    case 1:
        if (moved)
            ShowMainStageRotationDialog(DragLine->Angle);
        break;
    case 2:
        if (moved)
            ScreenManager->AddScanRotAngleOfForm(this, DragLine->Angle);
        break;
    case 3:
        // Converts to pixels from the top left: a click at (-50, 100) zooms at (200, 150).
        if (TAxScanForm* scan = ScreenManager->GetScanControlOfForm(this))
            scan->ZoomAtPoint(sdx + 250, 250 - sdy, 2.0);
        break;
    case 4:
        if (moved)
            reducescan::TakeDraggedArea(this, sdx, sdy, edx, edy);
        break;
    case 6:
        // Y is subtracted because it runs the other way in DAC units: with a step of 8, a click 10
        // above centre lands 80 below DacCentreY.
        ScreenManager->SpotBeamOfForm(this, sdx * ScreenManager->DacStepX + ScreenManager->DacCentreX,
            ScreenManager->DacCentreY - sdy * ScreenManager->DacStepY, 0);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- the rotated square

TRotationSquare::TRotationSquare(QWidget* owner)
    : QWidget(owner)
    , Pen(QColor(0x00, 0xFF, 0xFF), 2, Qt::SolidLine)
{
    // Mouse events pass through to the widget beneath, and without a system background the image
    // stays visible around the outline.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(100, 100);
}

TRotationSquare::~TRotationSquare() = default;

void TRotationSquare::SetAngle(double a)
{
    if (a == angle_)
        return;
    angle_ = a;
    update();
}

// The widget is twice the square's side, leaving room for the corners at any angle. Size 100 gives
// a 200-pixel widget at (150, 150); the corners reach about 71 from its centre, within the 100
// available.
void TRotationSquare::SetSize(double s)
{
    if (s == size_)
        return;
    size_ = s;
    const int w = static_cast<int>(std::nearbyint(2.0 * s));
    const int half = static_cast<int>(std::nearbyint(s));
    setGeometry(250 - half, 250 - half, w, w);
    update();
}

// Rotates the corners in y-up coordinates about the widget's centre, then flips y for Qt. Positive
// angles turn clockwise on screen: at size 100 the first corner is (50, 50) at 0 degrees and (150,
// 50) at 90.
std::array<QPoint, 4> TRotationSquare::Corners() const
{
    const double h = size_ / 2.0;
    const double a = angle_ * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const std::array<std::pair<double, double>, 4> d { { { -h, h }, { h, h }, { h, -h }, { -h, -h } } };
    std::array<QPoint, 4> out {};
    for (size_t i = 0; i < 4; ++i) {
        const auto [dx, dy] = d[i];
        const int x = static_cast<int>(std::nearbyint(dx * c + dy * s + size_));
        const int y = static_cast<int>(std::nearbyint(-dx * s + dy * c + size_));
        out[i] = QPoint(x, height() - y);
    }
    return out;
}

void TRotationSquare::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(Pen);
    const std::array<QPoint, 4> c = Corners();
    p.drawPolygon(c.data(), 4);
}
