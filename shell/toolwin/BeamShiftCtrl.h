#pragma once
// "Fine Shift": moves the ion beam's beam shift in steps of 5 (Fast) or 0.5
// (Slow) pixels of the processing view's image and counts the shift made here
// in µm. Holding an arrow repeats its step every 300 ms; a step that would
// leave the beam shift's ±10 range is refused with a red flash of the counter.

#include "platform/vcl/Forms.h"

class TKyrBtn;
class TKyrLabel;
class TLabel;
class TSpeedButton;
class TTimer;

class TFormBeamShiftCtrl : public TForm
{
    Q_OBJECT
public:
    explicit TFormBeamShiftCtrl(QWidget* parent = nullptr);

    TSpeedButton* BtnFast;
    TSpeedButton* BtnSlow;
    TSpeedButton* BtnIncY;
    TSpeedButton* BtnDecY;
    TSpeedButton* BtnDecX;
    TSpeedButton* BtnIncX;
    TSpeedButton* BtnDecXIncY;
    TSpeedButton* BtnIncXIncY;
    TSpeedButton* BtnDecXDecY;
    TSpeedButton* BtnIncXDecY;
    TLabel* Label_Counter;
    TKyrLabel* KyrLabel_ShiftX;
    TKyrLabel* KyrLabel_ShiftY;
    TKyrBtn* KyrBtn_Reset;
    TTimer* Timer_FineShiftArrow;

    // The shift made in this window since the last Reset, in µm.
    double ShiftX = 0.0;
    double ShiftY = 0.0;

    void FormCreate(QObject* Sender) override;
    // An arrow pressed with the left mouse button.
    void BtnArrowMouseDown(QObject* Sender, TMouseButton Button);
    // A corner pressed: its X arrow, then its Y arrow.
    void FineShiftXY(QObject* Sender, TMouseButton Button);
    void Timer_FineShiftArrowTimer(QObject* Sender);
    void KyrBtn_ResetClick(QObject* Sender);

    // Pixels per click: 5 with Fast down, else 0.5.
    [[nodiscard]] double PixelsPerClick() const;
    // One step of an arrow; false when it was refused.
    bool Step(TSpeedButton* arrow);
    // The colours the counter labels went through at the last refused step.
    [[nodiscard]] QList<TColor> LastFlash() const { return lastFlash_; }

private:
    void showCounters();
    void flash(TKyrLabel* label);
    [[nodiscard]] double dispPitch() const;
    QList<TColor> lastFlash_;
};

extern TFormBeamShiftCtrl* FormBeamShiftCtrl;
