/*
 * Takes an X and a Y typed by the operator and sends the stage to that wafer point. Each edit is
 * checked and rewritten by ApplyCoordinate when it is left or Enter is pressed; BtnMoveClick
 * parses both texts again itself before moving. In relative mode it first adds the present wafer
 * position, which currentWaferPosition gets by turning the stage reading to the alignment angle
 * and converting it. The move itself is handed to FormLinkageApp.
 */
#include "foundation/config/WaferAlignValues.h"
#include "foundation/link/InstrumentLink.h"
#include "linkage/FormMoveByWaferCoordinates.h"

#include <QKeyEvent>

#include "foundation/link/KyrCom.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/LinkageWindow.h"
#include "linkage/LabelledEdit.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/StopDialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Placement.h"
#include "platform/vcl/StdCtrls.h"
#include "stage/StageTarget.h"

TFormMoveByWaferCoordinates* FormMoveByWaferCoordinates = nullptr;

namespace
{

// True as soon as one of the five axes moves. KyrCom is used without a test here, so the caller
// must have checked it.
bool moveByWaferStageMoving()
{
    for (int axis = 0; axis < 5; ++axis)
        if (KyrCom->IsStageAxisMoving(axis))
            return true;
    return false;
}
} // namespace

TFormMoveByWaferCoordinates::TFormMoveByWaferCoordinates(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormMoveByWaferCoordinates"));
    setWindowTitle(QStringLiteral("Move stage by the wafer coordinates"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // No Close button of its own: Escape hides it.
    CloseOnEscape(this);
    RadioButtonAbsolute = new TRadioButton(QStringLiteral("Absolute"), this);
    RadioButtonAbsolute->setObjectName(QStringLiteral("RadioButtonAbsolute"));
    RadioButtonAbsolute->setGeometry(12, 8, 90, 20);
    RadioButtonRelative = new TRadioButton(QStringLiteral("Relative"), this);
    RadioButtonRelative->setObjectName(QStringLiteral("RadioButtonRelative"));
    RadioButtonRelative->setGeometry(110, 8, 90, 20);
    RadioButtonAbsolute->setChecked(true);
    EditX = LabelledEdit(this, "EditX", "X", QRect(12, 38, 20, 22), QRect(34, 38, 120, 22), QStringLiteral(" 0.0"));
    EditY = LabelledEdit(this, "EditY", "Y", QRect(12, 66, 20, 22), QRect(34, 66, 120, 22), QStringLiteral(" 0.0"));
    BtnMove = new TButton(QStringLiteral("Move"), this);
    BtnMove->setObjectName(QStringLiteral("BtnMove"));
    BtnMove->setGeometry(164, 52, 60, 26);
    BtnMove->OnClick = [this](QObject* s) { BtnMoveClick(s); };
    for (TEdit* e : { EditX, EditY }) {
        e->installEventFilter(this);
        e->OnEnter = [e](QObject*) { e->SelectAll(); };
        // The result is dropped: leaving an edit needs only the rewriting or the report, while the
        // Enter key uses the result to move the focus.
        e->OnExit = [this, e](QObject*) { (void)ApplyCoordinate(e); };
    }
    resize(236, 98);
}

TFormMoveByWaferCoordinates::~TFormMoveByWaferCoordinates()
{
    if (FormMoveByWaferCoordinates == this)
        FormMoveByWaferCoordinates = nullptr;
}

bool TFormMoveByWaferCoordinates::ApplyCoordinate(TEdit* edit)
{
    // The message box takes the focus from the edit, which must not report twice.
    if (applying_)
        return false;
    double v = 0.0;
    if (TryStrToCheckedFloat(edit->Text(), v, 1.0, kMillimetreLimit)) {
        // The leading space matches the initial text " 0.0".
        edit->setText(QLatin1Char(' ') + FloatToStr(v));
        return true;
    }
    // Stays set until the focus and the replacement text are back in place, so that an exit event
    // raised on the way returns at the top instead of opening a second box.
    applying_ = true;
    ErrorAtStopPosition(QStringLiteral("Invalid Coordinate! Please Retry."));
    edit->setFocus();
    edit->setText(QStringLiteral(" 0"));
    edit->SelectAll();
    applying_ = false;
    return false;
}

bool TFormMoveByWaferCoordinates::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<TEdit*>(watched);
    // Swallowed after selecting, so the edit's own double-click handling does not replace the full
    // selection.
    if (edit && event->type() == QEvent::MouseButtonDblClick) {
        edit->SelectAll();
        return true;
    }
    if (edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // An accepted X leads on to Y and an accepted Y to the Move button; a rejected text
            // keeps the focus in its edit. Enter is consumed either way and does not reach the
            // form.
            if (ApplyCoordinate(edit))
                (edit == EditX ? static_cast<QWidget*>(EditY) : BtnMove)->setFocus();
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

bool TFormMoveByWaferCoordinates::currentWaferPosition(double& x, double& y)
{
    float sx = 0, sy = 0, sz = 0, st = 0, sr = 0;
    // The call fills all five axes; only X, Y and rotation are used. Each is divided by 1000
    // before the turn, so a reading of 12500 enters as 12.5.
    KyrCom->GetStagePosition(sx, sy, sz, st, sr);
    // The stage point as it would lie at the alignment's rotation (the main
    // window's turn of a stage position).
    const double align = appvalues::AlignAngle();
    const stagetarget::Turned at
        = stagetarget::CarryRotation(stagetarget::Live(), sx / 1000.0, sy / 1000.0, sr / 1000.0, align);
    // Counted from where the linkage window puts the wafer, as the move is.
    if (!LinkageStageToWafer(at.x, at.y, x, y)) {
        ErrorAtStopPosition(QStringLiteral("Cannot Convert to Target Address. Please Retry Alignment."));
        return false;
    }
    return true;
}

void TFormMoveByWaferCoordinates::BtnMoveClick(QObject*)
{
    // Must come first, as the moving test below dereferences KyrCom.
    if (!KyrCom || !FormLinkageApp)
        return;
    // Refused before the position is read, so a relative move is not counted from a passing point.
    if (moveByWaferStageMoving()) {
        ErrorAtStopPosition(QStringLiteral("Moving Stage... Please Wait."));
        return;
    }
    double x = 0.0;
    double y = 0.0;
    if (!TryStrToCheckedFloat(EditX->Text(), x, 1.0, kMillimetreLimit) || !TryStrToCheckedFloat(EditY->Text(), y, 1.0, kMillimetreLimit)) {
        ErrorAtStopPosition(QStringLiteral("Invalid Coordinates! Cannot Move."));
        return;
    }
    // With the stage at wafer (20, 30), typing 10 and -5 gives the target (30, 25). If the
    // position cannot be converted, nothing moves; the reason has already been reported.
    if (RadioButtonRelative->Checked()) {
        double wx = 0.0;
        double wy = 0.0;
        if (!currentWaferPosition(wx, wy))
            return;
        x += wx;
        y += wy;
    }
    FormLinkageApp->MoveToWaferPoint(x, y);
}
