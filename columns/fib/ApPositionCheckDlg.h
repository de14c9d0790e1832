#pragma once
// The aperture position check: the ion beam burns one spot per aperture
// position of an n x n grid into the sample, the operator picks the best
// spot on the image and the aperture moves to the position that made it
// (or, in stigma mode, the stigmator to the values that made it). So far
// the dialog holds what the image windows hand a pick to: its adjusting
// flag and the pick itself.

#include <cstdint>

#include "platform/vcl/Forms.h"

class TCheckBox;
class TKyrBtn;
class TLabel;

class TApPositionCheckDlg : public TForm
{
    Q_OBJECT
public:
    explicit TApPositionCheckDlg(QWidget* parent = nullptr);

    TLabel* Label_ApNumber;
    TLabel* Label_Progress;
    TCheckBox* CheckBox_Stigma;
    TKyrBtn* KyrBtn_AdjustStep;

    // Pressed, the dialog waits for a pick on an image; released, it stops
    // waiting and takes the picked centre.
    void KyrBtn_AdjustStepClick(QObject* Sender);

    // A pick at DX, DY pixels from the image centre (right and up positive)
    // moves the centre by the share of the grid the pick lies off the centre,
    // and ends adjusting.
    void AdjustByDrag(int DX, int DY);

    // True while the operator may pick a spot; the drag-line handlers test it.
    bool FAdjusting = false;
    // The grid: n cells a side, the aperture units between two cells, and
    // the stigmator step between two cells (optics units).
    int32_t FStepCount = 5;
    int32_t FStepFeed = 50;
    double FStigmaStep = 0.01;
    // The aperture whose position is checked and the centre of its grid.
    int32_t FTargetAp = 0;
    int32_t FCenterX = 0;
    int32_t FCenterY = 0;
    double FCenterStigmaX = 0.0;
    double FCenterStigmaY = 0.0;
    // Set by a pick; ending adjusting then moves to the new centre.
    bool FDragApplied = false;
};

extern TApPositionCheckDlg* ApPositionCheckDlg;
