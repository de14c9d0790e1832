#pragma once
// The "Eucentric Calculation" window: finds the stage Z at which a feature
// stays in place when the stage tilts, and the remaining beam offset. The
// operator marks the same target in the active image window at three tilt
// angles (Fine page) or two (Coarse page); the marks become a Z error or the
// eucentric height and offset, stored in the instrument link, and the window
// can drive the stage there. It also keeps the image slide per 30 degrees
// of tilt, which the processing view uses when the tilt changes. Its Z and T
// jog buttons run through the search panel's jog.

#include <array>
#include <cstdint>

#include "platform/vcl/Forms.h"

class TGroupBox;
class TKyrBtn;
class TKyrCom;
class TLabel;
class TMemo;
class TPageControl;
class TRadioGroup;
class TStatusBar;
class TTabSheet;
class TTimer;

class TFormEuCalc : public TForm
{
    Q_OBJECT
public:
    explicit TFormEuCalc(QWidget* parent = nullptr);

    TStatusBar* StatusBarCalc;
    TPageControl* PageControl_EUCalc;
    TTabSheet* TabSheet_EuFine;
    TTabSheet* TabSheet_EuCoarse;
    TTimer* TimerStg;
    TGroupBox* GroupBoxFine;
    TGroupBox* GroupBoxCoarse;
    TKyrBtn* BtnEUStart;
    TKyrBtn* BtnEUNext;
    TKyrBtn* BtnEUGo;
    TRadioGroup* RadioGroup_NewMethod;
    TMemo* MemoEU;
    std::array<TGroupBox*, 3> StepGroups {};
    TLabel* LblEUStep1;
    TLabel* LblEUStep2;
    TLabel* LblEUStep3;
    TGroupBox* GroupBoxEuPosition;
    TLabel* LblZ;
    TLabel* LblOffset;
    TLabel* LblZ2;
    TLabel* LblOffset2;
    TRadioGroup* RdGroup_SelectTilt;
    TKyrBtn* BtnFast;
    TKyrBtn* BtnSlow;
    TLabel* LabelZ;
    TLabel* LabelZ1;
    TKyrBtn* BtnIncZ;
    TKyrBtn* BtnDecZ;
    TKyrBtn* BtnDecT;
    TKyrBtn* BtnIncT;

    struct Mark {
        float MarkX = 0.0f;
        float MarkY = 0.0f;
        float BeamShiftX = 0.0f;
        float BeamShiftY = 0.0f;
    };

    // 0 idle, 1–3 waiting for the mark at the first to third angle, 4 Z to
    // be corrected, 6 going to the eucentric Z.
    int32_t State = 0;
    int32_t PrevState = -1;
    int32_t PrevDragDX = -1;
    int32_t PrevDragDY = -1;
    float PrevStageX = 0.0f;
    float PrevStageY = 0.0f;
    double Mark1StageX = 0.0;
    double Mark1StageY = 0.0;
    std::array<Mark, 3> Marks {};
    uint8_t SavedMouseAction = 7;
    double Slide30 = 0.0;
    int32_t Angle0 = 0;
    int32_t Angle1 = 15;
    int32_t Angle2 = 30;
    bool CoarseMode = false;
    bool BeamIsEB = false;
    bool GoingToEucentric = false;
    bool CalcDone = false;
    bool BeamKindKnown = false;
    // The Z error of the last two marks (µm).
    float DeltaZ = 0.0f;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void BtnEUStartClick(QObject* Sender);
    void BtnEUNextClick(QObject* Sender);
    void BtnEUGoClick(QObject* Sender);
    void RdGroup_SelectTiltClick(QObject* Sender);
    void PageControl_EUCalcChanging(QObject* Sender, bool& AllowChange);
    void PageControl_EUCalcChange(QObject* Sender);
    void TimerStgTimer();
    void JogGo(QObject* Sender);
    void JogStop(QObject* Sender);
    void BtnFastSlowClick(QObject* Sender);
    // The search panel's jog speed shown: "Fast" (fast) or "Slow" put down.
    void ShowJogSpeed(bool fast);
    // The Z-up jog button repainted (the search panel's Z-up permission changed).
    void RefreshZJogButton();

    void ShowStepMessage();
    void ComputeDeltaZ();
    void RecordMarkEB(float stageX, float stageY, double offX, double offY);
    // One tick of the mark watch with the drag line's start point (pixels
    // from the centre) and its offset in micrometres: records the mark of
    // the current step when the click or the stage has changed, and ends
    // the move to the eucentric Z with the tilt back at 0.
    void MarkTick(int dragDX, int dragDY, double offX, double offY);
    void CalcEucentricOld();
    void CalcEucentricNew();
    [[nodiscard]] double GetTiltSlideX(double T);
    [[nodiscard]] double GetTiltSlideY(double T);
    void LoadSlideValue();
    void SaveSlideValue();

private:
    [[nodiscard]] static TKyrCom* link();
    [[nodiscard]] static uint8_t userLevel();
    [[nodiscard]] static bool monitoringSem();
    [[nodiscard]] bool oldSelected() const;
    [[nodiscard]] int tiltDirection() const;
    // The marks of the axis the tilt direction moves them along.
    void axisMarks(double& m1, double& m2, double& m3) const;
    [[nodiscard]] double sign() const;
    void moveAxis(int axis, double position);
    void recordMarkIon(float stageX, float stageY, double offX, double offY);
    void placeSharedControls(bool coarse);
    TTabSheet* activePage_ = nullptr;
};

extern TFormEuCalc* FormEuCalc;
