// The processing view's side of the seam the other windows reach it through.
#include "platform/base/IniFile.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/ProcessView.h"
#include "process_view/FactoryForm.h"
#include "processing/KYRProcArea.h"
#include "processing/ProcControl.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"

namespace
{
// The window whose access is installed; it takes the access back when it goes.
const TFactoryForm* installedBy = nullptr;
} // namespace

// The access now in force is copied, the entries this window serves are replaced, and the whole is
// put back, so an entry that is not assigned on the way keeps its earlier value. The lambdas hold
// a bare pointer to this window, so an entry added here also needs its reset in the destructor. If
// a second window installs itself, it takes over the entries and the mark in installedBy, and the
// first one's destructor then leaves them alone.
void TFactoryForm::InstallAccess()
{
    ProcessViewAccess access = GetProcessViewAccess();
    access.StartButton = [this] { return static_cast<TSpeedButton*>(SPB_Start); };
    access.EditButton = [this] { return static_cast<TSpeedButton*>(SPB_EditOnOff); };
    // The handler acts on the button's present Down state, so a caller sets that through
    // EditButton before calling this.
    access.EditOnOffClick = [this] { SPB_EditOnOffClick(SPB_EditOnOff); };
    access.IsCurrentApplication = [this] { return isVisible(); };
    access.CurrentGas = [this] {
        // Until the view is first shown the gas is chosen here, so the
        // photo's pre-scan finds it; a gas of a rebuilt list is chosen anew.
        RefreshGasSelectionIfStale();
        return CurrentGas;
    };
    access.PixelsToUm = [this](double value) { return PixelsToUm(value); };
    access.ImageInfo = [this] { return ImageInfo(); };
    // The search runs anew at each call and yields null when the window has no such child, so a
    // caller has to test the result.
    access.DispInfo = [this] { return findChild<TKYRDispInfo*>(); };
    access.ShowSemVacuum = [this](bool shown) {
        Label_SEMChamber->setVisible(shown);
        Label_SEMChamberValue->setVisible(shown);
    };

    // --- the program editors and the program type dialog ---
    access.ProgramData = [this] { return FProgramData.get(); };
    // Lent as a bare pointer, like the program data above: ownership stays with the window, and
    // the pointer must not outlive it.
    access.ProgramFile = [this] { return FProgramFile.get(); };
    access.ProcArea = [this] { return ProcArea; };
    access.SetProgramListsEnabled = [this](bool enabled) {
        CbBox_ProgramData->setEnabled(enabled);
        CbBox_ProgramFile->setEnabled(enabled);
    };
    // The names go in before the index, because the index refers to the new list.
    access.SetProgramList = [this](const QStringList& names, int index) {
        CbBox_ProgramData->setItems(names);
        CbBox_ProgramData->setItemIndex(index);
    };
    access.ProgramListChange = [this] { CbBox_ProgramDataChange(CbBox_ProgramData); };
    access.ProgramFileNames = [this] { return ProgramFileNames; };
    access.ProgramFileIndex = [this] { return ProgramFileIndex; };
    // The handler is called after the index is set, so that it works on the new choice.
    access.SelectProgramFile = [this](int index) {
        CbBox_ProgramFile->setItemIndex(index);
        CbBox_ProgramFileChange(CbBox_ProgramFile);
    };
    access.BuildProgramAreas = [this] { BuildProgramAreas(this); };
    access.RebuildAreaGroups = [this] { RebuildAreaGroups(); };
    access.SetDriftDataLabel = [this](const QString& name) { Label_DriftData->setCaption(name); };
    // This has to run before the struct is moved away at the end of the method.
    InstallTemplateAccess(access);
    access.ProcessID = [this] { return SpinEdit_ProcessID; };
    access.RectBitmap = [this] { return RdGroup_RectBitmap; };
    access.UmToDacX = [this](double um) { return UmToDacX(um); };
    access.CalcAreaScanCount = [this](int index) {
        // An index outside the list is dropped here; ShowAreaInfo below needs no such test, as it
        // blanks the panel for one.
        if (index >= 0 && index < ProcArea->KYRProc()->Count())
            CalcAreaScanCount(index);
    };
    access.ShowAreaInfo = [this](int index) { ShowAreaInfo(index); };
    access.UpdateTotalTime = [this] { UpdateTotalTime(); };
    SetProcessViewAccess(std::move(access));
    installedBy = this;
}

// The value is scaled by the field-of-view factor for this window's beam and magnification, then
// divided by the DAC step: with a factor of 2 and a step of 4, 10 pixels give 5.
double TFactoryForm::PixelsToUm(double value) const
{
    // A missing manager or a step of zero or less gives 0, which avoids the division but looks to
    // the caller like a real length of zero.
    if (!ScreenManager || ScreenManager->DacStepX <= 0)
        return 0.0;
    const uint8_t kind = ScreenManager->GetBeamKindOfForm(this);
    const int32_t mag = ScreenManager->GetMagIndexOfForm(this);
    return value * GetFovFactor(kind, mag) / ScreenManager->DacStepX;
}

TImageInfo* TFactoryForm::ImageInfo() const
{
    return ScreenManager ? ScreenManager->GetImageInfoOfForm(this) : nullptr;
}

TFactoryForm::~TFactoryForm()
{
    // Another window may have installed itself since; clearing its entries would cut off a view
    // that is still alive.
    if (installedBy != this)
        return;
    // Starting from the access in force keeps entries that are not reset below.
    ProcessViewAccess access = GetProcessViewAccess();
    access.StartButton = nullptr;
    access.EditButton = nullptr;
    access.EditOnOffClick = nullptr;
    access.IsCurrentApplication = nullptr;
    access.CurrentGas = nullptr;
    access.PixelsToUm = nullptr;
    access.ImageInfo = nullptr;
    access.DispInfo = nullptr;
    access.ShowSemVacuum = nullptr;
    access.ProgramData = nullptr;
    access.ProgramFile = nullptr;
    access.ProcArea = nullptr;
    access.SetProgramListsEnabled = nullptr;
    access.SetProgramList = nullptr;
    access.ProgramListChange = nullptr;
    access.ProgramFileNames = nullptr;
    access.ProgramFileIndex = nullptr;
    access.SelectProgramFile = nullptr;
    access.BuildProgramAreas = nullptr;
    access.RebuildAreaGroups = nullptr;
    access.SetDriftDataLabel = nullptr;
    // The entries from here to ShowArrayPreview are not assigned in the body of InstallAccess, but
    // they are cleared together with its own.
    access.ScanControl = nullptr;
    access.StoppedScanControl = nullptr;
    access.ProcDataTable = nullptr;
    access.SaveProgramData = nullptr;
    access.LoadProgramData = nullptr;
    access.LoadTemplateFiles = nullptr;
    access.ShowTemplateFrames = nullptr;
    access.RepaintDragLine = nullptr;
    access.CopyAreaImage = nullptr;
    access.MakeBitmapPattern = nullptr;
    access.CurrentProcIndex = nullptr;
    access.RepaintArrayPreview = nullptr;
    access.ShowArrayPreview = nullptr;
    access.ProcessID = nullptr;
    access.RectBitmap = nullptr;
    access.UmToDacX = nullptr;
    access.CalcAreaScanCount = nullptr;
    access.ShowAreaInfo = nullptr;
    access.UpdateTotalTime = nullptr;
    SetProcessViewAccess(std::move(access));
    installedBy = nullptr;
}
