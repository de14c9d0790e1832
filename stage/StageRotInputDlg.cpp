/*
 * Asks for a rotation angle, absolute or relative, and turns the stage while moving X and Y so
 * that the present point is followed around the rotation centre. ShowProposal fills the combo box,
 * CbBox_RaddrChange checks the text as it changes, and OKBtnClick parses it once more and starts
 * the move. CalcRotatedPos supplies the target, using the R map for the angles and the RZ map for
 * the height when those windows exist. The link works in thousandths, the calculation in
 * millimetres and degrees.
 */
#include "foundation/link/InstrumentLink.h"
#include "stage/StageRotInputDlg.h"

#include <cmath>
#include <numbers>

#include <QKeyEvent>

#include "foundation/link/KyrCom.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/eds/EDSMessage.h"
#include "stage/StageAddress.h"
#include "stage/StageControl.h"
#include "stage/StageRMapDlg.h"
#include "stage/StageRZMapDlg.h"

TStageRotInputDlg* StageRotInputDlg = nullptr;

namespace
{
constexpr int kRPresetRow = 4;

// Restores the link's up-move confirmation however the move ends.
class UpConfirmRestore
{
public:
    explicit UpConfirmRestore(TKyrCom& com)
        : com_(com)
        , saved_(com.GetUpConfirm())
    {
        com_.SetUpConfirm(false);
    }
    ~UpConfirmRestore()
    {
        // An exception leaving a destructor would end the program, so a failed restore is reported
        // here.
        try {
            com_.SetUpConfirm(saved_);
        } catch (const Exception& e) {
            HandleException(e);
        }
    }
    UpConfirmRestore(const UpConfirmRestore&) = delete;
    UpConfirmRestore& operator=(const UpConfirmRestore&) = delete;

private:
    TKyrCom& com_;
    bool saved_;
};
} // namespace

TStageRotInputDlg::TStageRotInputDlg(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("StageRotInputDlg"));
    setWindowTitle(QStringLiteral("Stage Rotation"));
    resize(250, 110);
    LabelRotation = new TLabel(QStringLiteral("Rotation (deg)"), this);
    LabelRotation->move(12, 14);
    CbBox_Raddr = new TComboBox(this);
    CbBox_Raddr->setObjectName(QStringLiteral("CbBox_Raddr"));
    CbBox_Raddr->setStyle(TComboBoxStyle::csDropDown);
    CbBox_Raddr->setMaxVisibleItems(10);
    CbBox_Raddr->setGeometry(110, 10, 120, 22);
    ClearAddressBox(CbBox_Raddr);
    connect(CbBox_Raddr, &QComboBox::editTextChanged, this, [this] { CbBox_RaddrChange(); });
    CheckBox_Vertical = new TCheckBox(QStringLiteral("Vertical"), this);
    CheckBox_Vertical->setObjectName(QStringLiteral("CheckBox_Vertical"));
    CheckBox_Vertical->setGeometry(110, 40, 100, 20);
    CheckBox_Vertical->OnClick = [this](QObject*) { ShowProposal(); };
    OKBtn = new TButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(40, 72, 80, 28);
    OKBtn->setDefault(true);
    OKBtn->setEnabled(false);
    OKBtn->OnClick = [this](QObject* sender) { OKBtnClick(sender); };
    CancelBtn = new TButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(130, 72, 80, 28);
    CancelBtn->setModalResult(mrCancel);
}

void TStageRotInputDlg::FormCreate(QObject*)
{
    setStayOnTop(true);
    FillAddressItems(CbBox_Raddr);
}

void TStageRotInputDlg::FormShow(QObject*)
{
    if (FormStageControl) {
        QStringList items = CbBox_Raddr->Items();
        // Padded because the presets are written by index, from kPresets on; the entries before
        // that stay as they are.
        while (items.size() < 10)
            items << QString();
        for (int i = 0; i < TFormStageControl::kPresets; ++i)
            FormStageControl->GetPresetAddress(kRPresetRow, i, items[TFormStageControl::kPresets + i]);
        CbBox_Raddr->setItems(items);
    }
    ShowProposal();
    CbBox_Raddr->setFocus();
}

void TStageRotInputDlg::ShowProposal()
{
    double a = RotationValue;
    // Vertical proposes the angle a quarter turn away, brought back by half a turn below -90: 30
    // gives -60, and -30 gives -120, hence 60.
    if (CheckBox_Vertical->Checked()) {
        a -= 90.0;
        if (a < -90.0)
            a += 180.0;
    }
    QString text = Format(QStringLiteral("%-8.3f"), { a });
    // A minus is in the text already, so with this both signs are explicit: 30 reads +30.000.
    if (a >= 0)
        text.prepend(QLatin1Char('+'));
    CbBox_Raddr->setText(text);
    OKBtn->setEnabled(!CbBox_Raddr->Text().isEmpty());
}

void TStageRotInputDlg::CbBox_RaddrChange()
{
    QString display;
    float value = 0;
    bool absolute = false;
    if (TFormStageControl::ParseStageAddress(CbBox_Raddr->Text(), display, value, absolute)) {
        OKBtn->setEnabled(true);
    } else {
        OKBtn->setEnabled(false);
        Beep();
    }
}

void TStageRotInputDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        setModalResult(mrCancel);
        return;
    }
    TForm::keyPressEvent(event);
}

void TStageRotInputDlg::CalcRotatedPos(
    double& NewX, double& NewY, double& DeltaZ, double X, double Y, double R1, double R2)
{
    double c1 = R1;
    double c2 = R2;
    if (FormRmap) {
        // The registered error is taken off each angle, so the point turns by the true angle: with
        // an error of 0.1 at R2 = 90 and none at R1 = 0 it is 89.9 degrees.
        c1 = R1 - FormRmap->GetRCorrection(R1);
        c2 = R2 - FormRmap->GetRCorrection(R2);
    }
    const double a = (c2 - c1) * std::numbers::pi / 180.0;
    double cx = 0.0, cy = 0.0;
    if (KyrCom) {
        cx = KyrCom->GetRotCenterX();
        cy = KyrCom->GetRotCenterY();
    }
    const double dx = X - cx;
    const double dy = Y - cy;
    // Positive angles turn clockwise with X to the right and Y up: about the centre (100, 100),
    // the point (110, 100) goes to (100, 90) at 90 degrees.
    NewX = cx + dx * std::cos(a) + dy * std::sin(a);
    NewY = cy - dx * std::sin(a) + dy * std::cos(a);
    DeltaZ = 0.0;
    if (FormRZmap)
        FormRZmap->CalcRotationDeltaZ(DeltaZ, X, Y, R1, R2);
}

void TStageRotInputDlg::OKBtnClick(QObject*)
{
    QString display;
    float value = 0;
    bool absolute = false;
    if (!TFormStageControl::ParseStageAddress(CbBox_Raddr->Text(), display, value, absolute)) {
        CbBox_Raddr->setFocus();
        setModalResult(mrOk);
        return;
    }
    // Stored before the move, so the entered value is kept even when there is no link or the move
    // throws.
    RotationValue = value;
    RotationAbsolute = absolute;
    UpdateAddressHistory(CbBox_Raddr, display);
    OKBtn->setEnabled(true);
    if (KyrCom) {
        try {
            float x = 0, y = 0, z = 0, t = 0, r = 0;
            KyrCom->GetStagePosition(x, y, z, t, r);
            // r is in thousandths of a degree, and a reading such as 4 or 360004 counts as
            // rotation 0. The position there becomes the reference from which the R map measures
            // its errors.
            if (std::abs(static_cast<int64_t>(std::trunc(r + 0.5)) % 360000) < 10 && FormRmap)
                FormRmap->SetRefPoint(x / 1000.0, y / 1000.0);
            // Brought into the range from 0 to below 360: from 350, a relative 30 gives 380 and so
            // 20.
            double r2 = absolute ? value / 1000.0 : r / 1000.0 + value / 1000.0;
            while (r2 < 0.0)
                r2 += 360.0;
            while (r2 >= 360.0)
                r2 -= 360.0;
            double newX = 0, newY = 0, deltaZ = 0;
            CalcRotatedPos(newX, newY, deltaZ, x / 1000.0, y / 1000.0, r / 1000.0, r2);
            if (Form_EDSMessage)
                Form_EDSMessage->BeginStageMove();
            // Created just before the move and destroyed at the end of the try block, also when
            // the move throws, so the restore is attempted before the handler below runs.
            const UpConfirmRestore restore(*KyrCom);
            KyrCom->MoveStageAxes(newX * 1000.0, newY * 1000.0, z + deltaZ * 1000.0, t, r2 * 1000.0, 0, 0, 0, 2, 0);
        } catch (const Exception& e) {
            HandleException(e);
        }
    }
    setModalResult(mrOk);
}
