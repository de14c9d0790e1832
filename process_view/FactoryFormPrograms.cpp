// The processing view's program lists: the program files of the program
// folder, the programs of the open file, and the program shown; laying a
// program out with its gas and pre-scan, its property editors, and the
// user's program folder after a login.
#include <algorithm>

#include <QDir>
#include <QFileInfo>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "processing/ProcDataDlg.h"
#include "processing/ProgramPropertyDlg.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "foundation/windows/StartupScreen.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"

void TFactoryForm::RefreshProgramFileNames()
{
    const QDir folder(MapWindowsPath(FProgramFile->Folder));
    ProgramFileNames.clear();
    for (const QFileInfo& f : folder.entryInfoList({ QStringLiteral("*.prf"), QStringLiteral("*.PRF") }, QDir::Files, QDir::Name))
        ProgramFileNames << f.completeBaseName();
    ProgramFileNames.removeDuplicates();
    CbBox_ProgramFile->setItems(ProgramFileNames);
    ProgramFileIndex = ProgramFileNames.indexOf(FProgramFile->Name);
    CbBox_ProgramFile->setItemIndex(ProgramFileIndex);
}

void TFactoryForm::CbBox_ProgramFileChange(QObject*)
{
    const int index = CbBox_ProgramFile->ItemIndex();
    if (index < 0 || index >= ProgramFileNames.size())
        return;
    // Edits of the file being left are written before another is opened;
    // when that fails the file stays chosen, so nothing is lost unseen.
    if (FProgramFile->Modified) {
        try {
            FProgramFile->SaveToFile();
        } catch (const EProcFileError& e) {
            HandleException(e);
            CbBox_ProgramFile->setItemIndex(ProgramFileIndex);
            return;
        }
    }
    RefreshProgramFile();
}

void TFactoryForm::CbBox_ProgramDataChange(QObject*)
{
    const int index = CbBox_ProgramData->ItemIndex();
    const bool chosen = index >= 0 && index < FProgramFile->GetDataCount();
    SPB_PROGRAM->setEnabled(chosen && FProgramFile->GetCurrentData());
    UpdateReviewButton();
    if (!chosen)
        return;
    FProgramFile->SetCurrentIndex(index);
    try {
        FProgramFile->SetDefaultN(index);
    } catch (const EProcFileError& e) {
        // Only remembering the choice failed: the operator is told, and the
        // chosen data is shown all the same.
        HandleException(e);
    }
    TProgramData& header = *FProgramFile->GetCurrentData();
    const QString name = FProgramFile->DataNames[index];
    const uint8_t type = FProgramFile->ProgType;
    const bool section = type == progtype::Cross || type == progtype::Tem || type == progtype::RadIdu;
    try {
        if (section)
            header.LoadFromFile(type, name);
        else
            header.LoadMultiArea(name);
    } catch (const EProcFileError& e) {
        HandleException(e);
        return;
    }
    if (!section) {
        ShowAreaProgram(header);
        UpdateReviewButton();
        return;
    }
    FProgramData->Assign(header);
    ProcArea->ClearProgramAreas();
    BuildProgramAreas(this);
    UpdateReviewButton();
}

void TFactoryForm::UpdateReviewButton()
{
    if (FProgramFile->ProgType == progtype::Cross && ProcArea->KYRProc()->Count() > 0) {
        SPB_Review->setEnabled(true);
        SPB_Review->setToolTip(QStringLiteral("Tilt View (") + FloatToStr(FProgramData->Angle) + QStringLiteral(" deg)"));
        return;
    }
    SPB_Review->setEnabled(FProgramFile->TiltAngle >= 0.001);
    SPB_Review->setToolTip(QStringLiteral("Tilt View (") + FloatToStr(FProgramFile->TiltAngle) + QStringLiteral(" deg)"));
}

void TFactoryForm::ShowAreaProgram(const TProgramData& program)
{
    FProgramData->Assign(program);
    ProcArea->ClearProgramAreas();
    ProcArea->KYRProc()->Clear();
    for (const TProcParam& p : program.Areas) {
        ProcArea->KYRProc()->Add();
        ProcArea->SetProcParam(ProcArea->KYRProc()->Count() - 1, p);
    }
    ProcArea->CurrentIndex = -1;
    ProcArea->DrawAllAreas();
}

void TFactoryForm::SPB_PROGRAMClick(QObject*)
{
    EndAreaDrawing(SPB_PROGRAM);
    ProcArea->DeselectAll();
    ProcArea->DeleteLocked();
    if (const TProgramData* current = FProgramFile->GetCurrentData()) {
        FProgramData->Assign(*current);
        FProgramData->Name = current->Name;
    }
    const uint8_t type = FProgramData->ProgType;
    if (type == progtype::Cross || type == progtype::Tem || type == progtype::RadIdu) {
        if (type == progtype::Tem)
            FProgSizeA = FProgSizeB = -1.0;
        BuildProgramAreas(SPB_PROGRAM);
        ProcArea->CurrentIndex = -1;
    } else {
        LoadProgramAreaList();
    }
    TGasGunData* gas = selectProgramGas();
    if (gas)
        CheckGasTemperature();
    if (gas && FProgramFile->AutoGunOn) {
        if (CurrentGas && CurrentGas->IsGunDown() && CurrentGas->GasName != gas->GasName) {
            MessageDlg(QStringLiteral("Change Gas Injector"), TMsgDlgType::mtError, mbOK);
            return;
        }
        SetCurrentGas(gas);
        GasGunMonitorTag = 1;
        SPB_GGDown->setDown(true);
        SPB_GGDownClick(SPB_GGDown);
    }
    if (FProgramFile->PreScanOn)
        startProgramPreScan();
}

void TFactoryForm::startProgramPreScan()
{
    if (ScreenManager) {
        ScreenManager->SetMagIndexOfForm(this, GetMagIndexFromFov(2, FProgramData->Window));
        if (TScanCtrl* fib = ScreenManager->GetFibScanCtrl();
            fib && fib->GetConditionNames().contains(FProgramFile->PreScanCondName))
            fib->SelectCondition(fib->GetConditionIndexByName(FProgramFile->PreScanCondName));
        ScreenManager->SetScanSpeedOfForm(this, static_cast<uint8_t>(FProgramFile->PreSpeedNo));
    }
    // A review already asked for (tag 4) keeps its place.
    if (GetTag(Timer_ReviewCheck) != 4)
        SetTag(Timer_ReviewCheck, 3);
    Timer_ReviewCheck->setEnabled(true);
}

void TFactoryForm::MI_CreateProgramDataClick(QObject* Sender)
{
    SPB_PROGRAMClick(Sender);
}

TGasGunData* TFactoryForm::selectProgramGas()
{
    for (int i = 0; i < ProcArea->KYRProc()->Count(); ++i) {
        const TKYRProcData& area = *ProcArea->KYRProc()->GetItem(i);
        if (area.Status() != procstatus::Enable && area.Status() != procstatus::Aborted)
            continue;
        const TProcParam& p = area.Param;
        if (p.Kind == pkDepo) {
            TGasGunCtrl* list = gasListB();
            return list ? list->SelectGas(p.DepoGas) : nullptr;
        }
        if (p.GaeOnOff) {
            TGasGunCtrl* list = gasListA();
            return list ? list->SelectGas(p.GaeGas) : nullptr;
        }
    }
    return nullptr;
}

void TFactoryForm::LoadProgramAreaList()
{
    SetProcEditMode(true);
    for (const TProcParam& p : FProgramData->Areas)
        addArea(p, procstatus::Enable);
    UpdateProcCount(true);
    UpdateTotalTime();
}

void TFactoryForm::SPB_ProgramPropertyClick(QObject*)
{
    const uint8_t type = FProgramFile->ProgType;
    const bool layout = type == progtype::Cross || type == progtype::Tem || type == progtype::RadIdu;
    if (layout ? !ProcArea->MarkerShown() : ProcArea->KYRProc()->Count() == 0) {
        MessageDlg(QStringLiteral("No Program Data"), TMsgDlgType::mtWarning, mbOK);
        return;
    }
    // A rough cut resized by its handle keeps its size in a new layout.
    if (type == progtype::Tem)
        takeRoughCutSizes();
    if (KYRPropertyDlg_ProgProperty)
        ShowInFront(KYRPropertyDlg_ProgProperty);
}

void TFactoryForm::MI_ProgramPropertyClick(QObject* Sender)
{
    SPB_ProgramPropertyClick(Sender);
}

void TFactoryForm::MI_PropertyClick(QObject*)
{
    SetProcEditMode(true);
    if (KYRPropertyDlg_ProcessData)
        ShowInFront(KYRPropertyDlg_ProcessData);
}

void TFactoryForm::SPB_ProcPropertyClick(QObject* Sender)
{
    MI_PropertyClick(Sender);
}

QString TFactoryForm::userProgramBase() const
{
    const QString common = KyrSysInfo ? KyrSysInfo->GetHomePath() : QString();
    return KyrSysInfo ? maintewindow::UserProgDataPath(KyrSysInfo->UserId).value_or(common) : common;
}

void TFactoryForm::RefreshProgramFile()
{
    const int index = CbBox_ProgramFile->ItemIndex();
    const uint8_t level = KyrSysInfo ? KyrSysInfo->GetUserLevel() : 0;
    const bool personal = RadioButtonUser->isChecked() && level < 3;
    const QString base = personal ? userProgramBase() : (KyrSysInfo ? KyrSysInfo->GetHomePath() : QString());
    FProgramFile->SetFolder(base + QStringLiteral("\\Program"));
    RefreshProgramFileNames();
    // The same place in the list of the new folder, when it has one; else
    // the file open before, else the first.
    if (index >= 0 && index < ProgramFileNames.size())
        CbBox_ProgramFile->setItemIndex(index);
    else if (CbBox_ProgramFile->ItemIndex() < 0 && !ProgramFileNames.isEmpty())
        CbBox_ProgramFile->setItemIndex(0);
    const QString name = CbBox_ProgramFile->Text();
    ProgramFileIndex = CbBox_ProgramFile->ItemIndex();
    // A folder without program files offers no programs.
    if (name.isEmpty()) {
        CbBox_ProgramData->setItems({});
        CbBox_ProgramData->setItemIndex(-1);
        CbBox_ProgramDataChange(CbBox_ProgramData);
        Label_DriftData->setCaption(QString());
        return;
    }
    try {
        FProgramFile->LoadFromFile(name);
    } catch (const EProcFileError& e) {
        HandleException(e);
    }
    CbBox_ProgramData->setItems(FProgramFile->DataNames);
    CbBox_ProgramData->setItemIndex(FProgramFile->GetDefaultN());
    CbBox_ProgramDataChange(CbBox_ProgramData);
    Label_DriftData->setCaption(QFileInfo(name).completeBaseName());
}

void TFactoryForm::RadioButtonUserClick(QObject*)
{
    if (RadioButtonUser->isChecked())
        RefreshProgramFile();
}

void TFactoryForm::RadioButtonCommonClick(QObject*)
{
    if (RadioButtonCommon->isChecked())
        RefreshProgramFile();
}

void TFactoryForm::ApplyUserFolder()
{
    const QString common = KyrSysInfo ? KyrSysInfo->GetHomePath() : QString();
    const QString folder = userProgramBase();
    const bool commonOnly = folder == common;
    // The program files of either choice lie in the common location's program
    // folder until the choice's own click moves them.
    FProgramFile->SetFolder(common + QStringLiteral("\\Program"));
    RadioButtonUser->setEnabled(!commonOnly);
    RadioButtonCommon->setEnabled(!commonOnly);
    TRadioButton* chosen = commonOnly ? RadioButtonCommon : RadioButtonUser;
    chosen->setChecked(true);
    if (chosen->OnClick)
        chosen->OnClick(chosen);
    GroupBoxThicknessCtrl->setVisible(true);
    const uint8_t level = KyrSysInfo ? KyrSysInfo->GetUserLevel() : 0;
    SPB_TRIM->setEnabled(level >= 3);
    SPB_TRIM->setCaption(level >= 3 ? QStringLiteral("ADVANCE") + QString(20, QLatin1Char(' ')) : QString());
}

int TFactoryForm::UserLevelChanged()
{
    if (TActiveIonCtrlX* ion = StartupIonColumn())
        ion->setUserLevel(-1);
    return KyrSysInfo ? KyrSysInfo->GetUserLevel() : 0;
}
