// The processing view's program lists: the program files of the program
// folder, the programs of the open file, and the program shown.
#include <algorithm>

#include <QDir>
#include <QFileInfo>

#include "platform/base/Paths.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"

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
    ProgramFileIndex = index;
    try {
        FProgramFile->LoadFromFile(ProgramFileNames[index]);
    } catch (const EProcFileError& e) {
        HandleException(e);
    }
    CbBox_ProgramData->setItems(FProgramFile->DataNames);
    const int count = FProgramFile->GetDataCount();
    CbBox_ProgramData->setItemIndex(count == 0 ? -1 : std::clamp(FProgramFile->CurrentIndex, 0, count - 1));
}

void TFactoryForm::CbBox_ProgramDataChange(QObject*)
{
    const int index = CbBox_ProgramData->ItemIndex();
    if (index < 0 || index >= FProgramFile->GetDataCount())
        return;
    FProgramFile->SetCurrentIndex(index);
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
    FProgramData->Assign(header);
    if (section) {
        ProcArea->ClearProgramAreas();
        BuildProgramAreas(this);
        return;
    }
    ProcArea->ClearProgramAreas();
    ProcArea->KYRProc()->Clear();
    for (const TProcParam& p : header.Areas) {
        ProcArea->KYRProc()->Add();
        ProcArea->SetProcParam(ProcArea->KYRProc()->Count() - 1, p);
    }
    ProcArea->CurrentIndex = -1;
    ProcArea->DrawAllAreas();
}

void TFactoryForm::BuildProgramAreas(QObject*)
{
    ProcArea->ProgramLayout = true;
    ProcArea->ProgramPosX = FProgramData->XPos;
    ProcArea->ProgramPosY = FProgramData->YPos;
    ProcArea->ProgramSize = FProgramData->Size;
    // PENDING(TFactoryForm): add the areas of the processes whose switches are on, laid out by DIREC, XPOS, YPOS and SIZE (marked FromProgram).
}
