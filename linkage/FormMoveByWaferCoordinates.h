#pragma once
// "Move stage by the wafer coordinates": the stage goes to a wafer position
// typed in millimetres, absolute or relative to where the stage stands now,
// through the linkage window's wafer link.

#include "platform/vcl/Forms.h"

class TButton;
class TEdit;
class TRadioButton;

class TFormMoveByWaferCoordinates : public TForm
{
    Q_OBJECT
public:
    explicit TFormMoveByWaferCoordinates(QWidget* parent = nullptr);
    ~TFormMoveByWaferCoordinates() override;

    TRadioButton* RadioButtonAbsolute;
    TRadioButton* RadioButtonRelative;
    TEdit* EditX;
    TEdit* EditY;
    TButton* BtnMove;

    // Rewrites the edit's text as the number it holds; a text that is no
    // number is reported and replaced by " 0". False then.
    bool ApplyCoordinate(TEdit* edit);
    void BtnMoveClick(QObject* Sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the stage stands, in wafer coordinates; false (reported) when the
    // wafer link cannot convert it.
    bool currentWaferPosition(double& x, double& y);
    bool applying_ = false;
};

extern TFormMoveByWaferCoordinates* FormMoveByWaferCoordinates;
