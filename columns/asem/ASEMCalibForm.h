#pragma once
// "SEM Calibration", the A-type SEM column's scan calibration wizard. A
// service engineer walks through seven steps (magnification per range, X/Y
// ratio, orthogonality, stage angle, range offset, range gain, beam-shift
// coefficient), each adjusting one group of the column's factors with bars
// and edits while watching the SEM image with a grid drawn over it on the
// processing view's information overlay; the factors are kept in the CAN
// link (`CANCom`) and the shift coefficients in the optics record of
// `FormZSemAdj`, and go to "MConstant_ASEM.ini" when a step is saved.
//
// Made hidden by the A-type SEM adjustment window; its "Calibration" button
// shows it. GUI thread.

#include <array>
#include <cstdint>
#include <functional>

#include <QColor>

#include "platform/vcl/Forms.h"
#include "screens/KYRDispInfo.h"

class TCheckBox;
class TKyrBtn;
class TLabel;
class TNumEdit;
class TPageControl;
class TRadioGroup;
class TScrollBar;
class TTabSheet;
class TTimer;
class TZSEMData;

class TFormASEMCalibration : public TForm
{
    Q_OBJECT
public:
    enum Step : int {
        kStart = 0,
        kMagAdjust = 1,
        kXYRatio = 2,
        kOrthogonality = 3,
        kStageAngle = 4,
        kMagOffset = 5,
        kMagGain = 6,
        kBeamShift = 7
    };
    static constexpr int kSteps = 7;
    enum Range : int { kCoarse = 1, kMedium = 2, kFine = 3 };
    static constexpr int kMonitorMs = 500;
    // The electron magnification steps each range is calibrated at, and the
    // one the orthogonality step uses.
    static constexpr int32_t kCoarseMagIndex = 5;
    static constexpr int32_t kMediumMagIndex = 11;
    static constexpr int32_t kFineMagIndex = 17;
    static constexpr int32_t kOrthoMagIndex = 6;
    // Up to this step the coarse range is in use; past kMediumLastIndex the fine.
    static constexpr int32_t kCoarseLastIndex = 5;
    static constexpr int32_t kMediumLastIndex = 14;
    // An angle in tenths of a degree; a bar scrolled below 0 goes round.
    static constexpr int32_t kFullTurn = 3600;
    // Rotate modes of the column: 0 with the offset, 1 calibrating X, 2 Y.
    static constexpr int32_t kRotateOffset = 0;
    static constexpr int32_t kRotateX = 1;
    static constexpr int32_t kRotateY = 2;
    // The gain step's centre of the beam-shift word.
    static constexpr int16_t kGainShiftCentre = 2047;

    explicit TFormASEMCalibration(QWidget* parent = nullptr);
    ~TFormASEMCalibration() override;

    TPageControl* PageControl_Calib;
    // Start and the seven step pages, by step.
    std::array<TTabSheet*, kSteps + 1> TabSheet {};
    // "Prev.", "Next" ("Finish" on the last page) and "Abort" of each page,
    // and the Undo button and prompt of each step page (none at Start).
    std::array<TKyrBtn*, kSteps + 1> KyrBtn_Prev {};
    std::array<TKyrBtn*, kSteps + 1> KyrBtn_Next {};
    std::array<TKyrBtn*, kSteps + 1> KyrBtn_Abort {};
    std::array<TKyrBtn*, kSteps + 1> KyrBtn_Undo {};
    std::array<TLabel*, kSteps + 1> Label_Prompt {};

    // "Start".
    TCheckBox* CheckBox_StepSave;
    TRadioGroup* RdGroup_FullSelect;
    TRadioGroup* RdGroup_ProcedureSelect;
    // "Mag Adjust"; the edits by range and axis: CX, CY, MX, MY, FX, FY.
    TKyrBtn* KyrBtn_Mag_Coarse;
    TKyrBtn* KyrBtn_Mag_Medium;
    TKyrBtn* KyrBtn_Mag_Fine;
    TKyrBtn* KyrBtn_Mag_CalibX;
    TKyrBtn* KyrBtn_Mag_CalibY;
    TScrollBar* ScrollBar_MagAdjust;
    TLabel* Label_MagAdjustType;
    TLabel* Label_MagAdjustValue;
    std::array<TNumEdit*, 6> NumEdit_MagAdjust {};
    // "X/Y Ratio", "Orthogonality", "Stage Angle".
    TScrollBar* ScrollBar_XYRatio;
    TNumEdit* NumEdit_XYRatio;
    TLabel* Label_XYRatioValue;
    TScrollBar* ScrollBar_Orthogonal;
    TNumEdit* NumEdit_Orthogonal;
    TLabel* Label_OrthoValue;
    TScrollBar* ScrollBar_StageAngle;
    TNumEdit* NumEdit_StageAngle;
    TLabel* Label_StageAngleValue;
    // "Mag Range Offset" and "Mag Range Gain": three range buttons, the X and
    // Y bars of the range shown, six edits (CX .. FY) and the labels.
    struct TRangePage {
        TKyrBtn* Coarse = nullptr;
        TKyrBtn* Medium = nullptr;
        TKyrBtn* Fine = nullptr;
        TScrollBar* BarX = nullptr;
        TScrollBar* BarY = nullptr;
        std::array<TNumEdit*, 6> Edits {};
        TLabel* TypeX = nullptr;
        TLabel* TypeY = nullptr;
        TLabel* ValueX = nullptr;
        TLabel* ValueY = nullptr;
    };
    TRangePage MagOffset;
    TRangePage MagGain;
    // "Beam Shift".
    TNumEdit* NumEdit_ShiftCoefX;
    TNumEdit* NumEdit_ShiftCoefY;
    TScrollBar* ScrollBar_BeamShiftKX;
    TScrollBar* ScrollBar_BeamShiftKY;
    TLabel* Label_ShiftKXValue;
    TLabel* Label_ShiftKYValue;
    TNumEdit* NumEdit_BeamShiftX;
    TNumEdit* NumEdit_BeamShiftY;
    TKyrBtn* KyrBtn_SEMShiftXSet;
    TKyrBtn* KyrBtn_SEMShiftYSet;
    TKyrBtn* KyrBtn_SEMShiftXClear;
    TKyrBtn* KyrBtn_SEMShiftYClear;
    TLabel* Label_ShiftXValue;
    TLabel* Label_ShiftYValue;

    TTimer* Timer_CalibMonitor;

    [[nodiscard]] int CurrentStep() const { return step_; }
    [[nodiscard]] int CurrentRange() const { return range_; }
    // The page the step shows.
    [[nodiscard]] TTabSheet* StepPage(int step) const;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    // However the wizard is closed, its timer stops and the overlay gets
    // its own grid back.
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void FormKeyPress(char& Key);
    void Timer_CalibMonitorTimer();
    void KyrBtn_Prev_Click(QObject* Sender);
    void KyrBtn_Next_Click(QObject* Sender);
    void KyrBtn_Abort_Click(QObject* Sender);
    void RdGroup_FullSelectClick(QObject* Sender);
    void KyrBtn_Mag_RangeClick(QObject* Sender);
    void KyrBtn_Mag_XYClick(QObject* Sender);
    void KyrBtn_MagOffset_RangeClick(QObject* Sender);
    void KyrBtn_MagGain_RangeClick(QObject* Sender);
    void ScrollBar_MagAdjustScroll(int Position);
    void ScrollBar_XYRatioScroll(int Position);
    void ScrollBar_OrthogonalScroll(int Position);
    void ScrollBar_StageAngleScroll(int Position);
    void ScrollBar_MagOffsetCoarseScroll(QObject* Sender, int Position);
    void ScrollBar_MagGainCoarseScroll(QObject* Sender, int Position);
    void ScrollBar_BeamShiftKScroll(QObject* Sender, int Position);
    void NumEdit_MagAdjustExit(QObject* Sender);
    void NumEdit_XYRatioExit(QObject* Sender);
    void NumEdit_OrthogonalExit(QObject* Sender);
    void NumEdit_StageAngleExit(QObject* Sender);
    void NumEdit_MagOffsetExit(QObject* Sender);
    void NumEdit_MagGainExit(QObject* Sender);
    void NumEdit_ShiftCoefExit(QObject* Sender);
    void KyrBtn_SEMShiftSetClick(QObject* Sender);
    void KyrBtn_Undo_MagClick(QObject* Sender);
    void KyrBtn_Undo_XYRatioClick(QObject* Sender);
    void KyrBtn_Undo_OrthoClick(QObject* Sender);
    void KyrBtn_Undo_StageAngleClick(QObject* Sender);
    void KyrBtn_Undo_MagOffsetClick(QObject* Sender);
    void KyrBtn_Undo_MagGainClick(QObject* Sender);
    void KyrBtn_Undo_BeamShiftClick(QObject* Sender);

    void ShowStepPage(TTabSheet* Page);
    void ReturnToStart();
    void EnterMagAdjust();
    void EnterXYRatio();
    void EnterOrthogonality();
    void EnterStageAngle();
    void EnterMagOffset();
    void EnterMagGain();
    void EnterBeamShift();
    // Enters a step 1..7 by its routine.
    void EnterStep(int step);

private:
    void buildControls();
    void buildStartPage();
    void buildMagAdjustPage();
    void buildAnglePages();
    void buildRangePage(int step, TRangePage& page, const char* stem, int barMin, int barMax, int barPosition,
        void (TFormASEMCalibration::*rangeClick)(QObject*), void (TFormASEMCalibration::*barScroll)(QObject*, int),
        void (TFormASEMCalibration::*editExit)(QObject*));
    void buildBeamShiftPage();
    // The grid over the processing view's image for a step.
    void showGrid(TGridSizeType size);
    void restoreGrid();
    // Reads the column's working distance and sends it again.
    void refreshWD();
    void resendOrthogonal();
    void sendKeptStageAngleIfZero();
    // The X/Y ratio, orthogonality and stage angle steps: the orthogonality
    // again, the working distance, the offset mode, the stage angle 0 (or
    // the kept one when it is 0), no scan rotation, the word of 0x530 and the
    // working distance again.
    void prepareUnrotatedScan(TZSEMData& z, bool zeroStageAngle);
    // The start of steps 1 to 4: the monitor on or off, the step, the
    // square grid; nullptr without the column and its record.
    TZSEMData* beginStep(int step, bool monitor);
    // The range pages' shared work: the bars and labels of the range shown.
    void showRangePage(TRangePage& page, bool gains);
    // The offset and gain steps' shared work; gains when the page is MagGain.
    void enterRangeStep(int step, TRangePage& page, int16_t shift);
    void rangeBarScroll(TRangePage& page, QObject* Sender, int Position);
    void rangeEditExit(TRangePage& page, QObject* Sender);
    void undoRangeStep(bool gains);
    void rangeClick(TRangePage& page, QObject* Sender, bool gains);
    void pressRange(TRangePage& page, int range);
    void followMagIndex(TKyrBtn* coarse, TKyrBtn* medium, TKyrBtn* fine, const std::function<void(QObject*)>& click);
    void showShifts();

    int step_ = kStart;
    int range_ = kCoarse;
    // The overlay's grid before the wizard.
    bool savedGridShown_ = false;
    TGridSizeType savedGridSize_ = TGridSizeType::G10Pixel;
    QColor savedGridColor_;
    int savedGridPenWidth_ = 0;
    bool gridSaved_ = false;
    // Values at show, which Undo restores.
    int32_t savedOrthogonal_ = 0;
    int32_t savedStageAngle_ = 0;
    std::array<int32_t, 6> savedMagAdjust_ {};
    int32_t savedXYRatio_ = 1000;
    std::array<int16_t, 6> savedMagOffset_ {};
    std::array<int16_t, 6> savedMagGain_ {};
    double savedShiftKX_ = 1.0;
    double savedShiftKY_ = 1.0;
    // The stage angle the column runs with outside the steps: the one at
    // show, or the one the stage angle step saved.
    int32_t keptStageAngle_ = 0;
};

extern TFormASEMCalibration* FormASEMCalibration;
