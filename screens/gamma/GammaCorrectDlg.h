#pragma once
// "2 Contrast": the gamma correction of the instrument's image signal. The
// switch and the value live in the instrument; the window sets them and
// keeps two presets in "KYRInitData.INI" [GAMMA_CORRECT]. The contrast menus
// of the main window and the side panel call its operations without showing it.

#include "platform/vcl/Forms.h"

class QScrollBar;
class TButton;
class TKyrBtn;
class TLabel;
class TRadioGroup;

class TGammaCorrectDlg : public TForm
{
    Q_OBJECT
public:
    explicit TGammaCorrectDlg(QWidget* parent = nullptr);

    TKyrBtn* KyrBtn_GammaOnOff; // "Correct", down while the correction is on
    QScrollBar* ScrollBar_Gamma; // 0..100, position p is gamma p / 10
    TLabel* Label_GammaValue;
    TRadioGroup* RdGroup_GammaSelect; // "Preset 1", "Preset 2"
    TButton* OKBtn;
    TButton* CancelBtn;

    double Preset1 = 0.0;
    double Preset2 = 0.0;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void KyrBtn_GammaOnOffClick(QObject* Sender);
    void ScrollBar_GammaChange(QObject* Sender);
    void RdGroup_GammaSelectClick(QObject* Sender);
    void OKBtnClick(QObject* Sender);
    void CancelBtnClick(QObject* Sender);

    // Select the preset in the group (which applies it) and switch the
    // correction on.
    void SelectPreset1();
    void SelectPreset2();
    void SwitchOff();
    // 0 when the instrument's gamma lies less than 0.01 from preset 1, else 1
    // when less than 0.01 from preset 2, else -1.
    [[nodiscard]] int MatchPreset() const;

    // The presets from and to the file.
    void LoadPresets();
    [[nodiscard]] bool SavePresets() const;

private:
    void selectPreset(int index);
    [[nodiscard]] double instrumentGamma() const;
};

extern TGammaCorrectDlg* GammaCorrectDlg;
