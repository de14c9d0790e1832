#pragma once
// The recipe planning wizard. So far the members that building a recipe's
// points reads: the planning type, the stepping page's counts, references
// and increments with "Calc. Step Pitch", the chosen processing records,
// the registered reference angles, the Step Repeat step map and the wafer-map
// page's die map. The pages and their commands come with the wizard.

#include <vector>

#include "platform/vcl/Forms.h"

class TDefectMap;
class TEdit;
class TKyrBtn;
class TPanel;
class TRadioButton;

class TFormProcPlanning : public TForm
{
    Q_OBJECT
public:
    explicit TFormProcPlanning(QWidget* parent = nullptr);

    // Planning type: "Each Position", "Step Repeat", "Wafer Map".
    TRadioButton* RadioButtonTem;
    TRadioButton* RadioButtonRowBar;
    TRadioButton* RadioButtonWaferMap;

    // Die counts ("Cnt X:", "Cnt Y:").
    TEdit* DBEditStepCntX;
    TEdit* DBEditStepCntY;
    // Reference A (stored in the recipe), B and C (mm).
    TEdit* DBEditRefPosiX;
    TEdit* DBEditRefPosiY;
    TEdit* DBEditRefPosiZ;
    TEdit* EditRefPosiBX;
    TEdit* EditRefPosiBY;
    TEdit* EditRefPosiBZ;
    TEdit* EditRefPosiCX;
    TEdit* EditRefPosiCY;
    TEdit* EditRefPosiCZ;
    // Increments per column ("Direc.X (mm)") and per row ("Direc.Y (mm)").
    TEdit* DBEditStepPitchX;
    TEdit* DBEditStepPitchY;
    TEdit* DBEditDeltaZX;
    TEdit* DBEditStepDeltaX;
    TEdit* DBEditStepDeltaY;
    TEdit* DBEditDeltaZY;

    TKyrBtn* KyrBtnCalcDieInfo; // "Calc. Step Pitch"
    // The six increments from the three references over the counts, into
    // their edits and the recipe being planned. A count that is not an
    // integer or a reference that is not a number raises EConvertError.
    void KyrBtnCalcDieInfoClick(QObject* Sender);

    // The Step Repeat step map: a selected die marks a step left out.
    TPanel* PanelDieMapBase;
    TDefectMap* DieMap;
    // The wafer-map page's die map, kept in step with the other maps.
    TDefectMap* DefectMap;

    // One flag per record of the processing-data table (record number - 1):
    // the records chosen as patterns.
    std::vector<bool> ProcSelected;
    // A reference registered from the live stage since the window was shown,
    // and the stage tilt, rotation and scan rotation (degrees) then.
    bool RefRegistered = false;
    double RefTilt = 0.0;
    double RefRotation = 0.0;
    double RefScanRotation = 0.0;
};

extern TFormProcPlanning* FormProcPlanning;
