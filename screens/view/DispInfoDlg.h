#pragma once
// "Display Infomatuin Properties": whether the information overlays show a
// magnification number, and which magnification a field of view of 1000
// stands for on the display medium (a 19 inch screen, an A4 print, a
// Polaroid, or a value the operator types).

#include "platform/vcl/Forms.h"

class TButton;
class TLabel;
class TNumEdit;
class TPageControl;
class TPanel;
class TRadioGroup;
class TTabSheet;

class TKYRPropertyDlg_DispInfo : public TForm
{
    Q_OBJECT
public:
    explicit TKYRPropertyDlg_DispInfo(QWidget* parent = nullptr);

    TPanel* Panel_Display;
    TPageControl* PageControl_DispInfo;
    TTabSheet* TabSheet_MagNumber;
    TRadioGroup* RadioGroup_MagSelect;
    TLabel* Label_MagFactor;
    TNumEdit* NumEdit_MagFactor;
    TButton* Btn_OK;
    TButton* Btn_Cancel;
    TButton* Btn_Apply;
    TButton* Btn_Save;

    // The preset of an item (index 1..4), 0 for "No Disp" and others.
    [[nodiscard]] static double PresetOf(int index);

    void RadioGroup_MagSelectClick(QObject* Sender);
    void NumEdit_MagFactorExit(QObject* Sender);
    void Btn_OKClick(QObject* Sender);
    void Btn_ApplyClick(QObject* Sender);
    void Btn_CancelClick(QObject* Sender);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The edit's value goes to every overlay that scales by the medium.
    void applyMagFactor(double value);
};

extern TKYRPropertyDlg_DispInfo* KYRPropertyDlg_DispInfo;
