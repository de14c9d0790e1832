// The drift panels' reference buttons: each press gets the beam and the
// image ready and hands the drift-correction window the step its sequence
// starts with; the release hands it the closing step and gives the image its
// brightness back. A left press on either panel shows that window.
#include <algorithm>

#include <QEvent>
#include <QMouseEvent>

#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KYRStatusBar.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/ProcessViewTools.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

namespace factoryformdriftbuttons
{

// The steps of the drift window's sequence each button starts and ends with.
constexpr int kSpotCreate = 1;
constexpr int kLineCreate = 100;
constexpr int kSpotCheck = 17;
constexpr int kLineCheck = 115;
// Both create buttons close at 30 and both check buttons at 16, so the closing step depends on
// create or check and not on spot or line.
constexpr int kCreateDone = 30;
constexpr int kCheckDone = 16;

// Returns the base class's false after acting, so the watched widget still gets its press and its
// own handling goes on as before.
class LeftPressShowsDriftWindow : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The type is tested before the cast, as other events are no QMouseEvent. The call goes
        // through the global FactoryForm, which may be null, and not through the filter's parent.
        if (event->type() == QEvent::MouseButtonPress && FactoryForm) {
            const auto* m = static_cast<QMouseEvent*>(event);
            FactoryForm->Panel_DriftInfoBaseMouseDown(watched, m->button());
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace factoryformdriftbuttons

// Each call makes one more filter, so a second call would send one press to
// Panel_DriftInfoBaseMouseDown twice.
void TFactoryForm::createDriftButtons()
{
    SPB_DriftSpot->setCaption(QStringLiteral("Spot"));
    SPB_DriftSpot->setToolTip(QStringLiteral("Create Reference"));
    SPB_DriftScan->setToolTip(QStringLiteral("Check Reference"));
    SPB_DriftLine->setCaption(QStringLiteral("Line"));
    SPB_DriftLine->setToolTip(QStringLiteral("Create Reference"));
    SPB_DriftScanLine->setToolTip(QStringLiteral("Check Reference"));
    SPB_DriftSpot->OnClick = [this](QObject* s) { SPB_DriftSpotClick(s); };
    SPB_DriftLine->OnClick = [this](QObject* s) { SPB_DriftLineClick(s); };
    SPB_DriftScan->OnClick = [this](QObject* s) { SPB_DriftScanClick(s); };
    SPB_DriftScanLine->OnClick = [this](QObject* s) { SPB_DriftScanLineClick(s); };
    // The form is the filter's parent and deletes it, so nothing else has to own it.
    auto* filter = new factoryformdriftbuttons::LeftPressShowsDriftWindow(this);
    for (QWidget* w : { static_cast<QWidget*>(Panel_DriftInfoBase), static_cast<QWidget*>(Panel_LineDriftBase),
             static_cast<QWidget*>(Label_DriftData), static_cast<QWidget*>(Label_DriftDataLine) })
        w->installEventFilter(filter);
}

void TFactoryForm::Panel_DriftInfoBaseMouseDown(QObject*, Qt::MouseButton Button)
{
    if (Button == Qt::LeftButton && FormDriftCorrect)
        FormDriftCorrect->show();
}

// Does nothing at all without the drift window. The image is made ready first and the sequence
// starts last, so its first step finds the beam prepared and the brightness already at zero. The
// button serves only to tell a line from a spot when a reference is created.
void TFactoryForm::pressDriftButton(TKyrBtn* button, int step, bool create, bool hideLineRef)
{
    if (!FormDriftCorrect)
        return;
    if (GetGenesis() == 0 && ScreenManager) {
        if (TAxScanForm* c = ScreenManager->GetScanControlOfForm(this))
            c->AddScanFrameAvgMax = 1;
    }
    if (hideLineRef)
        PaintBox_LineRef1->hide();
    if (ScreenManager) {
        if (ScreenManager->BeamCtrl)
            ScreenManager->BeamCtrl->PrepareBeam(0);
        if (ScreenManager->IsEyeDownOfForm(this))
            ScreenManager->StopImageScanOfForm(this);
    }
    if (create) {
        KYRStatusBar_Factory->Panels()[2].Text = QStringLiteral("Enter Reference Point");
        KYRStatusBar_Factory->update();
        // Set for a create only: 1 for the line button, 0 for the spot button. A check leaves the
        // kind as it stands and notes the current magnification index instead.
        FormDriftCorrect->FMarkKind = button == SPB_DriftLine ? 1 : 0;
    } else if (ScreenManager) {
        FormDriftCorrect->FRefMagIndex = ScreenManager->GetMagIndexOfForm(this);
    }
    // Must come before anything else changes the brightness: the value kept here is the one
    // RestoreBrightness brings back on release.
    FormDriftCorrect->SaveAndZeroBrightness();
    DriftCorrectRunSequence(true, step);
}

// Undoes the press in reverse: the sequence is halted at its closing step first, and the
// brightness returns after that.
void TFactoryForm::releaseDriftButton(int step, bool create)
{
    if (!FormDriftCorrect)
        return;
    if (GetGenesis() == 0 && ScreenManager) {
        if (TAxScanForm* c = ScreenManager->GetScanControlOfForm(this))
            c->StopAcb();
        // The target goes back to the one stored for the beam kind in use now, looked up at
        // release and not remembered from the press.
        ScreenManager->SetAcbTargetIntensityOfForm(
            this, ScreenManager->GetStoredAcbTarget(ScreenManager->GetBeamKindOfForm(this)));
    }
    if (create) {
        KYRStatusBar_Factory->Panels()[2].Text.clear();
        KYRStatusBar_Factory->update();
    }
    DriftCorrectRunSequence(false, step);
    FormDriftCorrect->RestoreBrightness();
}

void TFactoryForm::SPB_DriftSpotClick(QObject*)
{
    namespace c = factoryformdriftbuttons;
    // The handler runs for both directions of the button, after its state has changed, so Down()
    // tells a press from a release.
    if (SPB_DriftSpot->Down())
        pressDriftButton(SPB_DriftSpot, c::kSpotCreate, true, false);
    else
        releaseDriftButton(c::kCreateDone, true);
}

void TFactoryForm::SPB_DriftLineClick(QObject*)
{
    namespace c = factoryformdriftbuttons;
    if (SPB_DriftLine->Down())
        pressDriftButton(SPB_DriftLine, c::kLineCreate, true, true);
    else
        releaseDriftButton(c::kCreateDone, true);
}

void TFactoryForm::SPB_DriftScanClick(QObject*)
{
    namespace c = factoryformdriftbuttons;
    if (SPB_DriftScan->Down())
        pressDriftButton(SPB_DriftScan, c::kSpotCheck, false, true);
    else
        releaseDriftButton(c::kCheckDone, false);
}

void TFactoryForm::SPB_DriftScanLineClick(QObject*)
{
    namespace c = factoryformdriftbuttons;
    // The release is handled before the setups part, so it takes the same path in both of them.
    if (!SPB_DriftScanLine->Down()) {
        releaseDriftButton(c::kCheckDone, false);
        return;
    }
    if (GetGenesis() == 0) {
        pressDriftButton(SPB_DriftScanLine, c::kLineCheck, false, false);
        return;
    }
    // Without the real frame grabber no mark can be measured: the stored
    // line mark is only drawn where it was made.
    if (!FormDriftCorrect)
        return;
    const TDriftParam& p = FormDriftCorrect->Param;
    // Both ends belong to the line: 300 to 399 gives 100 pixels, and left + width - 1 below leads
    // back to 399.
    const int width = p.LineRight - p.LineLeft + 1;
    // A height of zero or less counts as 1, which keeps the second edge at least one row below the
    // first. With top 200 and height 3 the edges lie on rows 200 and 203.
    const int height = std::max(1, p.LineHeight);
    FLineEdge1 = { p.LineLeft, p.LineTop, p.LineLeft + width - 1, p.LineTop };
    FLineEdge2 = { p.LineLeft, p.LineTop + height, p.LineLeft + width - 1, p.LineTop + height };
    FLineEdgeShown = true;
    FLineEdge2Shown = true;
    PaintBox_LineRef1Paint();
}
