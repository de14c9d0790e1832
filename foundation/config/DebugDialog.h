#pragma once
// The system configuration window ("Debug Dialog"). Every control changes its
// live value at once for the whole program; "O.K." confirms the values and
// writes "KYRDebug.INI", "Cancel" returns to the confirmed values. "$" or Home
// writes the list of visible windows to "FormList.INI".

#include <functional>

#include "foundation/config/DebugSettings.h"
#include "platform/vcl/Forms.h"

class QRadioButton;
class QSpinBox;
class TButton;
class TCheckBox;
class TEdit;
class TGroupBox;
class TLabel;
class TRadioGroup;

// What the window asks of the image side: the screen manager's direct-drawing
// calls and the large view's grabber re-initialisation. Installed by those
// windows once they exist; an empty call is skipped.
struct TDisplayCalls {
    std::function<void(uint8_t red, uint8_t green, uint8_t blue)> SetDdrawColorKey;
    std::function<void(bool on)> SetDdrawMode;
    // Scan-control slot 43 with false when the grabber becomes Real, slot 69
    // when it becomes Virtual.
    std::function<void(bool real)> ReinitGrabber;
};

class TDebugDialog : public TForm
{
    Q_OBJECT
public:
    explicit TDebugDialog(QWidget* parent = nullptr);

    TRadioGroup* RadioGroup_TypeOfModel;
    TRadioGroup* HardRadioGroup;
    TRadioGroup* RadioGroup_ScanType;
    TRadioGroup* GenesisRadioGroup;
    TRadioGroup* LangRadioGroup;
    TGroupBox* GroupBox_BoardType;
    QRadioButton* RbGenesis;
    QRadioButton* RbMet2;
    QRadioButton* RbMet2andCamera;
    TLabel* Label_DebugMode;
    QSpinBox* DebugModeSpinEdit;
    TRadioGroup* MatchingRadioGroup;
    TCheckBox* CheckBoxDDraw;
    TLabel* Label_RGB;
    TEdit* EditRedKey;
    TEdit* EditGreenKey;
    TEdit* EditBlueKey;
    TCheckBox* CheckBox_ScanEmulation;
    TGroupBox* GroupBox_DoubleColumn;
    TCheckBox* CheckBox_2ndColumn;
    TCheckBox* CheckBox_1stColumn;
    TRadioGroup* RGSysIonTron;
    TRadioGroup* RGSysStageTron;
    TRadioGroup* RGSysVacuumTron;
    TRadioGroup* RGSysHard3Tron;
    TRadioGroup* OS9RadioGroup;
    TButton* OKBtn;
    TButton* CancelBtn;
    TButton* BitBtn_Exit;

    TDisplayCalls Display;
    // The values as last loaded or confirmed with "O.K.".
    debugsettings::Values Confirmed;
    [[nodiscard]] bool Loaded() const { return loaded_; }

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void LoadSettings();
    void FormActivate(QObject* Sender);

    void RadioGroup_TypeOfModelClick(QObject* Sender);
    void HardRadioGroupClick(QObject* Sender);
    void RadioGroup_ScanTypeClick(QObject* Sender);
    void GenesisRadioGroupClick(QObject* Sender);
    void LangRadioGroupClick(QObject* Sender);
    void RGSysIonTronClick(QObject* Sender);
    void RGSysStageTronClick(QObject* Sender);
    void RGSysVacuumTronClick(QObject* Sender);
    void RGSysHard3TronClick(QObject* Sender);
    void DebugModeSpinEditChange(QObject* Sender);
    void RbGenesisClick(QObject* Sender);
    void MatchingRadioGroupClick(QObject* Sender);
    void CheckBox_ScanEmulationClick(QObject* Sender);
    void CheckBox_2ndColumnClick(QObject* Sender);
    void CheckBox_1stColumnClick(QObject* Sender);
    void CheckBoxDDrawClick(QObject* Sender);
    void OKBtnClick(QObject* Sender);
    void CancelBtnClick(QObject* Sender);
    void BitBtn_ExitClick(QObject* Sender);
    // Home or "$" writes the window list; returns true when the key was taken.
    bool FormKeyDown(int key);
    bool FormKeyPress(QChar key);

    // Writes "FormList.INI" in the common data location.
    void DumpFormList();
    // One line of the window list (without the line end).
    [[nodiscard]] static QString WriteFormLine(const QWidget* form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void change(const std::function<void(debugsettings::Values&)>& edit);
    void applyDirectDraw();
    void watchKeys(QWidget* widget);
    bool loaded_ = false;
    bool showing_ = false; // FormActivate is showing values: no handler acts
};

extern TDebugDialog* DebugDialog;
