#include "process_view/FactoryForm.h"

#include "foundation/controls/KyrBtn.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/ProcessViewAccess.h"
#include "transfer/GasGunData.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "screens/KYRDragLine.h"

TFactoryForm* FactoryForm = nullptr;

TFactoryForm::TFactoryForm(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FactoryForm"));
    setWindowTitle(QStringLiteral("Process View Controller"));
    SPB_Start = new TKyrBtn(this);
    SPB_Start->setObjectName(QStringLiteral("SPB_Start"));
    SPB_Start->setCaption(QStringLiteral("Start"));
    SPB_Start->setGroupIndex(1);
    SPB_Start->setAllowAllUp(true);
    SPB_Start->setGeometry(8, 8, 80, 32);
    SPB_GGDown = new TKyrBtn(this);
    SPB_GGDown->setObjectName(QStringLiteral("SPB_GGDown"));
    SPB_GGDown->setCaption(QStringLiteral("Down"));
    SPB_GGDown->setGroupIndex(3);
    SPB_GGDown->setAllowAllUp(true);
    SPB_GGDown->setGeometry(184, 8, 80, 32);
    SPB_GGDown->OnClick = [this](QObject* s) { SPB_GGDownClick(s); };
    SPB_GGUp = new TKyrBtn(this);
    SPB_GGUp->setObjectName(QStringLiteral("SPB_GGUp"));
    SPB_GGUp->setCaption(QStringLiteral("Up"));
    SPB_GGUp->setGroupIndex(3);
    SPB_GGUp->setAllowAllUp(true);
    SPB_GGUp->setGeometry(272, 8, 80, 32);
    SPB_GGUp->OnClick = [this](QObject* s) { SPB_GGUpClick(s); };
    SPB_EditOnOff = new TKyrBtn(this);
    SPB_EditOnOff->setObjectName(QStringLiteral("SPB_EditOnOff"));
    SPB_EditOnOff->setCaption(QStringLiteral("Edit"));
    SPB_EditOnOff->setGroupIndex(2);
    SPB_EditOnOff->setAllowAllUp(true);
    SPB_EditOnOff->setGeometry(96, 8, 80, 32);
    SPB_EditOnOff->OnClick = [this](QObject* s) { SPB_EditOnOffClick(s); };

    CbBox_GasSelect = new TComboBox(this);
    CbBox_GasSelect->setObjectName(QStringLiteral("CbBox_GasSelect"));
    CbBox_GasSelect->setStyle(TComboBoxStyle::csDropDownList);
    CbBox_GasSelect->setToolTip(QStringLiteral("Select Gas Injector"));
    CbBox_GasSelect->setGeometry(360, 12, 120, 24);
    CbBox_GasSelect->OnChange = [this](QObject* s) { CbBox_GasSelectChange(s); };

    CbBox_ProgramFile = new TComboBox(this);
    CbBox_ProgramFile->setObjectName(QStringLiteral("CbBox_ProgramFile"));
    CbBox_ProgramFile->setStyle(TComboBoxStyle::csDropDownList);
    CbBox_ProgramFile->setGeometry(488, 12, 140, 24);
    CbBox_ProgramFile->OnChange = [this](QObject* s) { CbBox_ProgramFileChange(s); };
    CbBox_ProgramData = new TComboBox(this);
    CbBox_ProgramData->setObjectName(QStringLiteral("CbBox_ProgramData"));
    CbBox_ProgramData->setStyle(TComboBoxStyle::csDropDownList);
    CbBox_ProgramData->setGeometry(636, 12, 140, 24);
    CbBox_ProgramData->OnChange = [this](QObject* s) { CbBox_ProgramDataChange(s); };
    Label_DriftData = new TLabel(this);
    Label_DriftData->setObjectName(QStringLiteral("Label_DriftData"));
    Label_DriftData->move(784, 16);

    DragLine = new TKYRDragLine(this);
    DragLine->setObjectName(QStringLiteral("DragLine"));
    DragLine->setGeometry(8, 48, 1000, 1000);
    ProcArea = new TKYRProcArea(this);
    ProcArea->setGeometry(8, 48, 1000, 1000);
    ProcArea->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    FProgramFile = std::make_unique<TProgramFile>(this);
    FProgramData = std::make_unique<TProgramData>();
    SetViewProgramFile(FProgramFile.get());
    RefreshProgramFileNames();
    InstallAccess();
}

void TFactoryForm::SPB_EditOnOffClick(QObject*)
{
    AreaEditorOpen = SPB_EditOnOff->Down();
    ProcArea->setAttribute(Qt::WA_TransparentForMouseEvents, !AreaEditorOpen);
}

void TFactoryForm::SPB_GGDownClick(QObject*)
{
    if (TGasGunData* gas = ProcessViewCurrentGas())
        gas->SetGunDown(true);
    // PENDING(TFactoryForm): start the injector monitor (Timer_GasGunMonit) that follows the move
    // by GasGunMonitorTag.
}

void TFactoryForm::SPB_GGUpClick(QObject*)
{
    if (TGasGunData* gas = ProcessViewCurrentGas())
        gas->SetGunDown(false);
    // PENDING(TFactoryForm): start the injector monitor (Timer_GasGunMonit) that follows the move
    // by GasGunMonitorTag.
}
