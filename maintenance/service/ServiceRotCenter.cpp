// The "Calc. Rot. Center" page: the engineer marks one feature on the live
// image four times, the stage turning a quarter between the marks; the
// centre found goes to the instrument link and the three correction maps.
#include <cmath>
#include <numbers>

#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/service/ServiceMain.h"
#include "maintenance/service/ServiceStageControls.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/PageControl.h"
#include "screens/KYRDragLine.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "stage/StageRMapDlg.h"
#include "stage/StageRZMapDlg.h"
#include "stage/StageZMapDlg.h"

namespace servicerotcenter
{
// Stage rotation is counted in thousandths of a degree, so 90000 is 90 degrees; BtnRotNextClick
// divides by 180000 for the same reason when it turns an angle into radians.
constexpr float kQuarterTurn = 90000.0f;
// Per-axis modes for MoveStageAxes: go to the given value, move by it, or keep the axis where it
// is.
constexpr uint8_t kAbsolute = 0, kRelative = 1, kLeave = 2;
} // namespace servicerotcenter

// BtnRotStart, LblX2 and LblY2 are not created here but moved into the new boxes, so they must
// exist before this runs. NEXT starts disabled and is enabled by a successful START.
void TForm_Service::buildRotCenterPage()
{
    using namespace servicestage;
    TGroupBox* box = group(ShtStgRotCenter, "GroupRotCenter", "Rotation Center Calculation", 520, 8, 480, 520);
    BtnRotStart->setParent(box);
    BtnRotStart->setGeometry(12, 24, 140, 36);
    BtnRotStart->setCaption(QStringLiteral("START"));
    BtnRotStart->setToolTip(QStringLiteral("Start rotation center calculation procedure."));
    BtnRotStart->OnClick = [this](QObject* s) { BtnRotStartClick(s); };
    BtnRotNext = place(new TSpeedButton(box), "BtnRotNext", 164, 24, 140, 36);
    BtnRotNext->setCaption(QStringLiteral("NEXT"));
    BtnRotNext->setToolTip(QStringLiteral("Go to next step"));
    BtnRotNext->setEnabled(false);
    BtnRotNext->OnClick = [this](QObject* s) { BtnRotNextClick(s); };
    BtnRotGo = button(box, "BtnRotGo", "Go To Rotation Center", 12, 470, 292, 36);
    BtnRotGo->setToolTip(QStringLiteral("Go to rotation Center Position."));
    BtnRotGo->OnClick = [this](QObject* s) { BtnRotGoClick(s); };
    MemoRot = place(new TMemo(box), "MemoRot", 12, 68, 456, 90);
    MemoRot->setReadOnly(true);
    for (int i = 0; i < 4; ++i) {
        const QByteArray groupName = "GroupRotStep" + QByteArray::number(i + 1);
        const QByteArray caption = "Step" + QByteArray::number(i + 1) + " Position";
        TGroupBox* step = group(box, groupName.constData(), caption.constData(), 12, 166 + 52 * i, 456, 48);
        const QByteArray labelName = "LblRotStep" + QByteArray::number(i + 1);
        LblRotStep[static_cast<size_t>(i)] = text(step, labelName.constData(), "", 12, 22);
    }
    TGroupBox* centre = group(box, "GroupRotCenterPos", "Rotation Center Position", 12, 376, 456, 84);
    LblX2->setParent(centre);
    LblX2->setGeometry(12, 24, 200, 24);
    LblY2->setParent(centre);
    LblY2->setGeometry(12, 52, 200, 24);
}

// Serves both states of the START toggle. Pressed, it begins a run at step 0; released, by the
// engineer or by BtnRotNextClick after the fourth mark, it ends the run and gives the link its
// move flag back.
void TForm_Service::BtnRotStartClick(QObject*)
{
    MemoRot->clear();
    try {
        TKyrCom& com = link();
        if (!BtnRotStart->Down()) {
            // The saved flag goes back as -1 or 0, as it was read when the run began.
            com.SetMoveFlag(RotSavedMoveFlag ? -1 : 0);
            BtnRotNext->setEnabled(false);
            return;
        }
        RotStep = 0;
        // -1 matches no step, so the next MonitorRotationWizard call records a point even if the
        // mark has not moved since the last run.
        RotShownStep = -1;
        com.MoveStageAxis(3, 0.0f);
        RotPoints[0] = { com.GetStageAxisPosition(0), com.GetStageAxisPosition(1), com.GetStageAxisPosition(4) };
        ShowRotationInstruction();
        BtnRotNext->setEnabled(true);
        // The wizard's own moves must not be taken for the operator's.
        RotSavedMoveFlag = com.GetMoveFlag() != 0;
        com.SetMoveFlag(0);
    } catch (const Exception& e) {
        ShowMessage(e.text);
    }
}

void TForm_Service::ShowRotationInstruction()
{
    MemoRot->clear();
    if (RotStep == 0)
        MemoRot->setLines({ QStringLiteral("Make sure that the stage tilt is 0,"),
            QStringLiteral("and click the mouse at the target "), QStringLiteral("position.") });
    else if (RotStep >= 1 && RotStep <= 3)
        MemoRot->setLines({ QStringLiteral("Make sure that the stage tilt is +90,"),
            QStringLiteral("and click the mouse at the target "), QStringLiteral("position.") });
}

// Turns the start of the drag line into a stage position for the current step. Outside steps 0 to
// 3, or without the drag line or the screen manager, it leaves the points as they are.
void TForm_Service::MonitorRotationWizard()
{
    if (RotStep < 0 || RotStep > 3 || !DragLine || !ScreenManager)
        return;
    const double dx = DragLine->GetStartDX(), dy = DragLine->GetStartDY();
    // The same mark in the same step is not worked out again, so a stage move after the marking
    // does not shift a point already stored.
    if (RotShownStep == RotStep && dx == RotClickDX && dy == RotClickDY)
        return;
    RotShownStep = RotStep;
    RotClickDX = dx;
    RotClickDY = dy;
    // The field-of-view factor depends on beam and magnification and scales the offset on the
    // image to stage micrometres, which are then added to the present stage position.
    const double f = GetFovFactor(ScreenManager->GetBeamKindOfForm(this), ScreenManager->GetMagIndexOfForm(this));
    TKyrCom& com = link();
    TRotPoint& p = RotPoints[static_cast<size_t>(RotStep)];
    p.X = com.GetStageAxisPosition(0) + static_cast<float>(dx * f);
    p.Y = com.GetStageAxisPosition(1) + static_cast<float>(dy * f);
    LblRotStep[static_cast<size_t>(RotStep)]->setCaption(
        Format(QStringLiteral("X : %6.1f  Y : %6.1f"), { p.X, p.Y }));
}

// Steps 0 to 2 store the mark and drive the stage on by a quarter turn; step 3 ends the run and
// computes the centre.
void TForm_Service::BtnRotNextClick(QObject*)
{
    using namespace servicerotcenter;
    try {
        // Takes in the latest mark before the stage moves; afterwards the same offset would be
        // added to a different stage position.
        MonitorRotationWizard();
        ShowRotationInstruction();
        TKyrCom& com = link();
        if (RotStep >= 0 && RotStep < 3) {
            // Where the marked feature lands after the next quarter turn.
            const TRotPoint& p = RotPoints[static_cast<size_t>(RotStep)];
            const float rt = static_cast<float>(p.R) + kQuarterTurn;
            // The link holds the centre in millimetres while the stage moves in micrometres: 1.5
            // becomes 1500.
            const float cx = static_cast<float>(com.GetRotCenterX() * 1000.0);
            const float cy = static_cast<float>(com.GetRotCenterY() * 1000.0);
            // The minus sign turns the point clockwise. With p.R at 0 the angle is -90 degrees, so
            // a point 100, 20 from the centre goes to 20, -100 from it.
            const float a = -rt * static_cast<float>(std::numbers::pi) / 180000.0f;
            const float dx = static_cast<float>(p.X) - cx, dy = static_cast<float>(p.Y) - cy;
            const float tx = dx * std::cos(a) - dy * std::sin(a) + cx;
            const float ty = dx * std::sin(a) + dy * std::cos(a) + cy;
            // X and Y go to the computed target and the rotation moves by a quarter from where it
            // stands; the two axes between them stay put.
            com.MoveStageAxes(tx, ty, 0.0, 0.0, kQuarterTurn, kAbsolute, kAbsolute, kLeave, kLeave, kRelative);
        } else if (RotStep == 3) {
            // The button must be up before the call, because BtnRotStartClick chooses its ending
            // branch by Down().
            BtnRotStart->setDown(false);
            BtnRotStartClick(BtnRotStart);
            CalculateRotationCentre();
        }
        // Reached only when nothing was thrown, so a failed move leaves the step as it was and
        // NEXT can be pressed again. After the last mark the step becomes 4, which stops
        // MonitorRotationWizard from recording.
        ++RotStep;
    } catch (const Exception& e) {
        ShowMessage(e.text);
    }
}

// Marks 0 and 2 lie half a turn apart, so the centre is midway between them in X; marks 1 and 3
// give Y in the same way. X values of 100 and 300 um give 200 um, stored as 0.2 mm.
void TForm_Service::CalculateRotationCentre()
{
    TKyrCom& com = link();
    const double cx = (RotPoints[0].X + RotPoints[2].X) / 2.0;
    const double cy = (RotPoints[1].Y + RotPoints[3].Y) / 2.0;
    com.SetRotCenterX(cx / 1000.0);
    com.SetRotCenterY(cy / 1000.0);
    // Labels and maps take the centre read back from the link, so they show what the link holds
    // and not the local result.
    LblX2->setText(Format(QStringLiteral("%7.3fmm"), { com.GetRotCenterX() }));
    LblY2->setText(Format(QStringLiteral("%7.3fmm"), { com.GetRotCenterY() }));
    SetMapsRotationCentre(com.GetRotCenterX(), com.GetRotCenterY());
}

// Takes millimetres, as the link returns them. A map window that does not exist is passed over.
void TForm_Service::SetMapsRotationCentre(double X, double Y)
{
    if (FormZmap)
        FormZmap->RotCenterX = X, FormZmap->RotCenterY = Y;
    if (FormRmap)
        FormRmap->RotCenterX = X, FormRmap->RotCenterY = Y;
    if (FormRZmap)
        FormRZmap->RotCenterX = X, FormRZmap->RotCenterY = Y;
}

void TForm_Service::BtnRotGoClick(QObject*)
{
    try {
        TKyrCom& com = link();
        com.MoveStageXY(static_cast<float>(com.GetRotCenterX() * 1000.0),
            static_cast<float>(com.GetRotCenterY() * 1000.0));
    } catch (const Exception& e) {
        ShowMessage(e.text);
    }
}
