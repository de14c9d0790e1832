#pragma once
// The chamber camera's brightness, in per cent of the camera's range.

#include "platform/vcl/Forms.h"

class TKyrBtn;
class TKyrLabel;
class TTrackBar;

class TFormPopViewBrightCtrl : public TForm
{
    Q_OBJECT
public:
    explicit TFormPopViewBrightCtrl(QWidget* parent = nullptr);

    TTrackBar* TrackBarBright;
    TKyrLabel* KyrLabelBrightVal;
    TKyrBtn* KyrBtnDefaultBrightness;

    void FormShow(QObject* Sender) override;
    void TrackBarBrightChange(QObject* Sender);
    void KyrBtnDefaultBrightnessClick(QObject* Sender);
};

extern TFormPopViewBrightCtrl* FormPopViewBrightCtrl;
