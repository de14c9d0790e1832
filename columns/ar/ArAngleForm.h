#pragma once
// "Ar Angle": turns the stage so that the argon beam meets the sample surface
// at a chosen angle. The operator registers a home position; the window
// computes the rotation from home that gives the Ar angle on the front or
// back side, the SEM viewing angle that results, and moves the stage to home
// or to the rotated target. The manual page computes the other way round.
// Its settings are section "Ar_Angle" of "KyrArIon.ini".

#include "platform/vcl/Forms.h"

class TCheckBox;
class TKyrBtn;
class TLabel;
class TNumEdit;
class TPageControl;
class TRadioGroup;
class TTabSheet;

class TFormArAngle : public TForm
{
    Q_OBJECT
public:
    explicit TFormArAngle(QWidget* parent = nullptr);
    ~TFormArAngle() override;

    // Degrees and millimetres.
    double HomeX = 0.0;
    double HomeY = 0.0;
    double HomeZ = 0.0;
    double HomeRotation = 0.0;
    double HomeTilt = 0.0;
    double ArElevation = 55.0;
    double SEMComplement = 35.0;
    bool BackSide = false;
    // Negative for the back side.
    double ArAngle = 10.0;
    double SEMAngle = 0.0;
    double DeltaRotation = 0.0;
    double DeltaTilt = 0.0;
    bool BothSides = false;
    bool HomeRegistered = false;

    TPageControl* PageControl_ArAngle;
    TTabSheet* TabSheet_Auto;
    TTabSheet* TabSheet_Manual;
    TNumEdit* NumEdit_ArAngle;
    TCheckBox* CheckBox_BothSide;
    TRadioGroup* RadioGroup_SideSelect;
    TLabel* Label_DeltaRotValue;
    TLabel* Label_DeltaTiltValue;
    TNumEdit* NumEdit_ManualRot;
    TNumEdit* NumEdit_ManualTilt;
    TLabel* Label_ManualArAngleValue;
    TLabel* Label_ManualArSideValue;
    TLabel* Label_SEMAngle;
    TLabel* Label_SEMAngleValue;
    TLabel* Label_SEMSide;
    TLabel* Label_SEMSideValue;
    TKyrBtn* KyrBtn_Go;
    TKyrBtn* KyrBtn_GoHome;
    TPageControl* PageControl_ArAdjust;
    TTabSheet* TabSheet_HomePosition;
    TLabel* Label_HomeRotationValue;
    TLabel* Label_HomeTiltValue;
    TKyrBtn* KyrBtn_RegPosition;
    TLabel* Label_ArElevation;
    TNumEdit* NumEdit_ArElevation;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void PageControl_ArAngleChange(QObject* Sender);
    void NumEdit_ArAngleExit(QObject* Sender);
    void NumEdit_ArElevationExit(QObject* Sender);
    void RadioGroup_SideSelectClick(QObject* Sender);
    void CheckBox_BothSideClick(QObject* Sender);
    void NumEdit_ManualRotExit(QObject* Sender);
    void NumEdit_ManualTiltExit(QObject* Sender);
    void KyrBtn_RegPositionClick(QObject* Sender);
    void KyrBtn_GoHomeClick(QObject* Sender);
    void KyrBtn_GoClick(QObject* Sender);

    void LoadSettings();
    void SaveAutoAngle();
    void SaveHome();
    // Forgets the home after a sample change (with the argon gun installed).
    void ClearHome();
    // An angle no rotation reaches leaves every shown value as it was, says
    // so and makes Go refuse until a computation succeeds.
    void CalcAuto();
    void CalcSEMAngle();
    void CalcManual();
    [[nodiscard]] bool IsFarFromHome();
    // Whether the last computation gave a target.
    [[nodiscard]] bool TargetValid() const { return targetValid_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void placeResultControls();
    void showHome();
    [[nodiscard]] bool homeChecked(const QString& question);
    [[nodiscard]] bool autoShown() const;
    [[nodiscard]] bool manualShown() const;
    void refuseAngle();
    bool targetValid_ = false;
};

extern TFormArAngle* FormArAngle;
