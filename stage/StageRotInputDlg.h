#pragma once
// The "Stage Rotation" dialog: turns the sample about the stage rotation
// axis by a typed or proposed angle while keeping the same sample point
// under the beam. The rotation is corrected by the rotation map, X and Y are
// turned about the rotation centre and Z is corrected by the rotation-height
// map. CalcRotatedPos serves other windows that need the XY of a point
// after a rotation; it is the stage-target service's turn (StageTarget.h).

#include "platform/vcl/Forms.h"

class TButton;
class TCheckBox;
class TComboBox;
class TLabel;

class TStageRotInputDlg : public TForm
{
    Q_OBJECT
public:
    explicit TStageRotInputDlg(QWidget* parent = nullptr);

    TLabel* LabelRotation;
    TComboBox* CbBox_Raddr;
    TCheckBox* CheckBox_Vertical;
    TButton* OKBtn;
    TButton* CancelBtn;

    // Before showing: the proposal in degrees; after OK: the parsed address
    // in thousandths of a degree.
    float RotationValue = 0.0f;
    bool RotationAbsolute = false;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void ShowProposal();
    void CbBox_RaddrChange();
    void OKBtnClick(QObject* Sender);

    // The stage XY after turning from R1 to R2 (mm, degrees), and the Z change.
    static void CalcRotatedPos(double& NewX, double& NewY, double& DeltaZ, double X, double Y, double R1, double R2);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

extern TStageRotInputDlg* StageRotInputDlg;
