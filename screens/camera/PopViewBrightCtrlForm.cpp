/*
 * Sets the camera brightness with a slider from 0 to 100 per cent. The slider's change handler
 * passes the position on to FormPopView and writes the label; showing the window and the Default
 * button only move the slider and leave the rest to that handler. Without FormPopView the label
 * still follows.
 */
#include "screens/camera/PopViewBrightCtrlForm.h"

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "screens/camera/PopViewForm.h"

TFormPopViewBrightCtrl* FormPopViewBrightCtrl = nullptr;

TFormPopViewBrightCtrl::TFormPopViewBrightCtrl(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormPopViewBrightCtrl"));
    setCaption(QStringLiteral("Brightness"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    setFixedSize(300, 80);
    TrackBarBright = new TTrackBar(this);
    TrackBarBright->setObjectName(QStringLiteral("TrackBarBright"));
    TrackBarBright->setOrientation(Qt::Horizontal);
    TrackBarBright->setGeometry(8, 8, 200, 30);
    TrackBarBright->setMin(0);
    TrackBarBright->setMax(100);
    TrackBarBright->setSingleStep(2);
    TrackBarBright->setPageStep(2);
    TrackBarBright->setFrequency(2);
    KyrLabelBrightVal = new TKyrLabel(this);
    KyrLabelBrightVal->setObjectName(QStringLiteral("KyrLabelBrightVal"));
    KyrLabelBrightVal->setGeometry(216, 12, 70, 20);
    KyrBtnDefaultBrightness = new TKyrBtn(this);
    KyrBtnDefaultBrightness->setObjectName(QStringLiteral("KyrBtnDefaultBrightness"));
    KyrBtnDefaultBrightness->setCaption(QStringLiteral("Default"));
    KyrBtnDefaultBrightness->setGeometry(216, 44, 76, 28);
    // The start position is set before OnChange is connected, so building the window does not
    // touch the camera; the label therefore has to be written by hand here.
    TrackBarBright->setPosition(50);
    KyrLabelBrightVal->setCaption(Format(QStringLiteral("%3d"), { 50 }) + QStringLiteral(" %"));
    TrackBarBright->OnChange = [this](QObject* s) { TrackBarBrightChange(s); };
    KyrBtnDefaultBrightness->OnClick = [this](QObject* s) { KyrBtnDefaultBrightnessClick(s); };
}

void TFormPopViewBrightCtrl::FormShow(QObject*)
{
    // The slider holds whole per cents: a camera level of 128 out of 255 is about 50.2 and shows
    // as 50. Without a camera the value is 0.
    if (FormPopView)
        TrackBarBright->setPosition(static_cast<int>(Round(FormPopView->GetBrightnessPercent())));
}

void TFormPopViewBrightCtrl::TrackBarBrightChange(QObject*)
{
    const int position = TrackBarBright->Position();
    if (FormPopView)
        FormPopView->SetBrightnessPercent(position);
    KyrLabelBrightVal->setCaption(Format(QStringLiteral("%3d"), { position }) + QStringLiteral(" %"));
}

void TFormPopViewBrightCtrl::KyrBtnDefaultBrightnessClick(QObject*)
{
    TrackBarBright->setPosition(50);
}
