#pragma once
// "Check Probe Current": the service staff's window over the picoammeter
// control. It configures the control (interface, model, address, modes),
// opens and closes the instrument, starts and stops sampling and reads the
// control's settings back. Made by the service window when "PICOAMMETER" is
// installed.

#include "platform/vcl/Forms.h"

class TAxPicoammeter;
class TButton;
class TEdit;
class TGroupBox;
class TLabel;
class TPanel;
class TRadioGroup;
class TSpeedButton;

class TForm_Picoammeter : public TForm
{
    Q_OBJECT
public:
    explicit TForm_Picoammeter(QWidget* parent = nullptr);

    TAxPicoammeter* AxPicoAmmeter = nullptr;
    TPanel* Panel_PicoControl = nullptr;
    TGroupBox* GroupBox_Chart = nullptr;
    TEdit* EdCurProbe = nullptr;
    TLabel* LblpAnA = nullptr;
    TButton* BtnSetCurProbe = nullptr;
    TButton* BtnRead = nullptr;
    TGroupBox* GroupBox_Mainte = nullptr;
    TGroupBox* GroupBox_Machine = nullptr;
    TRadioGroup* RdoInterface = nullptr;
    TRadioGroup* RdoModel = nullptr;
    TGroupBox* GroupBox_Address = nullptr;
    TEdit* EdAdrs = nullptr;
    TButton* BtnSetAdrs22 = nullptr;
    TButton* BtnSetAdrs14 = nullptr;
    TButton* BtnSetAdrs = nullptr;
    TGroupBox* GroupBox_Mode = nullptr;
    TRadioGroup* RdoDebug = nullptr;
    TRadioGroup* RdoUser = nullptr;
    TRadioGroup* RdoIonElec = nullptr;
    TRadioGroup* RdoEdit = nullptr;
    TSpeedButton* BtnOpen = nullptr;
    TGroupBox* GroupBox_Read = nullptr;
    TSpeedButton* BtnSampling = nullptr;

    void FormCreate(QObject* Sender) override;
    void RdoInterfaceClick(QObject* Sender);
    // Model 485 takes address 22, model 6485 address 14.
    void RdoModelClick(QObject* Sender);
    // The three address buttons and "Set" of the chart's current.
    void BtnSetAdrsClick(QObject* Sender);
    // The four groups of "Mode".
    void RdoModeClick(QObject* Sender);
    // Down opens, up closes; a refusal puts the button back. Sampling can
    // start only while the instrument is open.
    void BtnOpenClick(QObject* Sender);
    void BtnSamplingClick(QObject* Sender);
    // Shows the control's settings.
    void BtnReadClick(QObject* Sender);

private:
    void buildControls();
};

extern TForm_Picoammeter* Form_Picoammeter;
