#include "columns/fib/ApPositionCheckDlg.h"

#include "columns/fib/AdjustControls.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/ScreenManager.h"

TApPositionCheckDlg* ApPositionCheckDlg = nullptr;

TApPositionCheckDlg::TApPositionCheckDlg(QWidget* parent) : TForm(parent)
{
    setObjectName(QStringLiteral("ApPositionCheckDlg"));
    setWindowTitle(QStringLiteral("Aperture Position Check"));
    setStayOnTop(true);
    setFixedSize(280, 200);
    Label_ApNumber = new TLabel(this);
    Label_ApNumber->setObjectName(QStringLiteral("Label_ApNumber"));
    Label_ApNumber->setGeometry(8, 8, 260, 20);
    Label_Progress = new TLabel(this);
    Label_Progress->setObjectName(QStringLiteral("Label_Progress"));
    Label_Progress->setGeometry(8, 36, 120, 20);
    CheckBox_Stigma = new TCheckBox(QStringLiteral("Stigma Check (%)"), this);
    CheckBox_Stigma->setObjectName(QStringLiteral("CheckBox_Stigma"));
    CheckBox_Stigma->setGeometry(8, 64, 160, 22);
    CheckBox_Stigma->hide();
    KyrBtn_AdjustStep
        = adjustcontrols::KyrButton(this, "KyrBtn_AdjustStep", QStringLiteral("Adjusting"), QRect(8, 150, 120, 36));
    KyrBtn_AdjustStep->setGroupIndex(1);
    KyrBtn_AdjustStep->setAllowAllUp(true);
    KyrBtn_AdjustStep->setEnabled(false);
    KyrBtn_AdjustStep->OnClick = [this](QObject* s) { KyrBtn_AdjustStepClick(s); };
}

void TApPositionCheckDlg::KyrBtn_AdjustStepClick(QObject*)
{
    if (KyrBtn_AdjustStep->Down()) {
        // PENDING(TApPositionCheckDlg): remember and set the overlay's grid, the image-area cursors, the mouse action 7, the scan speed; start Timer_ApAdjusting in state 1.
        FDragApplied = false;
        FAdjusting = true;
        return;
    }
    Label_Progress->setCaption(Format(QStringLiteral("%d/%d"), { 0, FStepCount * FStepCount }));
    // PENDING(TApPositionCheckDlg): restore grid, mouse action and cursors; after a pick run Timer_ApAdjusting from state 4 (the move to the new centre), else select the target condition again.
    FDragApplied = false;
    FAdjusting = false;
}

void TApPositionCheckDlg::AdjustByDrag(int DX, int DY)
{
    const TAxScanForm* scan = ScreenManager ? ScreenManager->GetActiveScanControl() : nullptr;
    if (!scan || scan->width() <= 0 || scan->height() <= 0)
        return;
    const double w = scan->width();
    const double h = scan->height();
    const double n = FStepCount;
    QString text = QStringLiteral("Ap # ") + QString::number(FTargetAp);
    if (CheckBox_Stigma->Checked()) {
        FCenterStigmaX += DX / w * n * FStigmaStep;
        FCenterStigmaY += -DY / h * n * FStigmaStep;
        text += Format(QStringLiteral("(%5.2f,%5.2f)"), { FCenterStigmaX * 10.0, FCenterStigmaY * 10.0 });
    } else {
        FCenterX += static_cast<int32_t>(Round(DX / w * (FStepFeed * n)));
        FCenterY += static_cast<int32_t>(Round(-DY / h * (FStepFeed * n)));
        text += Format(QStringLiteral("(%d,%d)"), { FCenterX, FCenterY });
    }
    Label_ApNumber->setCaption(text);
    FDragApplied = true;
    if (KyrBtn_AdjustStep->Down()) {
        KyrBtn_AdjustStep->setDown(false);
        KyrBtn_AdjustStepClick(KyrBtn_AdjustStep);
    }
}
