// The main window's operations that other areas call through
// foundation/windows/MainStrip.h and MainStripScan.h. Each does what the
// strip's own button or member does, so a job started from another window
// runs the same way as the operator's.

#include <QStringList>
#include <QTableView>

#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/PressAndClick.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/base/SysUtils.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/AppControls.h"
#include "shell/strips/AppSelect.h"

namespace
{

// Lets other areas operate and query the main window through free functions, without needing its
// class. The functions reach the window through the global Form_KyrMain, read anew at each call,
// so they may be called while it is still null: commands then do nothing and queries answer with
// false, null, an empty optional or a fixed number. Where a tool is switched, the button is set
// first and its click handler called second, so the handler runs with the button already in its
// new state. Functions that set only the button leave the operation behind it alone.
TForm_KyrMain* strip() { return Form_KyrMain; }

// The enumerator's value is used directly as the button index, so the order of TMainApp must agree
// with the numbering in appsel. The result can be null.
TSpeedButton* appButton(TMainApp app)
{
    return appsel::AppButtonOf(1, static_cast<int>(app));
}

} // namespace

// ---------------------------------------------------------------- window

QWidget* MainStripWindow() { return strip(); }

// The main window is itself a TScreenTools, so this is a plain conversion to the base class, and
// null stays null.
TScreenTools* MainStripTools() { return strip(); }

void EnableMainStrip(bool on)
{
    // Disabling the window also disables its children. A child that was disabled on its own stays
    // so when the window is enabled again.
    if (auto* m = strip())
        m->setEnabled(on);
}

void EnableMainAppSelect(bool on)
{
    // Only the application panel is switched here; the rest of the main window keeps its state.
    if (auto* m = strip(); m && m->Panel_AppSelect)
        m->Panel_AppSelect->setEnabled(on);
}

// ---------------------------------------------------------------- applications

bool MainStripShows(TMainApp app)
{
    const auto* m = strip();
    // Compares the recorded application, not the button. The two can differ, for example after
    // RestoreMainAppBeforeAutoProc, which sets a button but leaves AppIndex alone.
    return m && m->AppIndex == static_cast<uint8_t>(app);
}

bool MainAppButtonDown(TMainApp app)
{
    return appsel::down(appButton(app));
}

// Runs the application's click handler without pressing its button; SelectMainApp does both. The
// switch has no default, so a value outside the enumerators does nothing.
void ShowMainApp(TMainApp app)
{
    auto* m = strip();
    if (!m)
        return;
    // The handlers tell the image button apart by its being the sender;
    // another window's request is never that button.
    switch (app) {
    case TMainApp::Startup:
        m->SPB_StartupSpClick(nullptr);
        break;
    case TMainApp::Linkage:
        m->SPB_LinkageClick(nullptr);
        break;
    case TMainApp::ProcessView:
        m->SPB_FactoryClick(nullptr);
        break;
    case TMainApp::Image:
        m->SPB_ImageClick(nullptr);
        break;
    case TMainApp::Mainte:
        m->SPB_MainteClick(nullptr);
        break;
    case TMainApp::Service:
        m->SPB_ServiceClick(nullptr);
        break;
    case TMainApp::Measure:
        m->SPB_MeasureClick(nullptr);
        break;
    }
}

void SelectMainApp(TMainApp app)
{
    TSpeedButton* button = appButton(app);
    if (!button)
        return;
    // The button goes down before the handler runs, the order of an operator's click. Without a
    // button the request is dropped and no handler is called.
    button->setDown(true);
    ShowMainApp(app);
}

// Goes straight to SelectApplication with the numeric index, past the click handlers that
// ShowMainApp uses.
void SelectMainApplication(TMainApp app)
{
    if (auto* m = strip())
        m->SelectApplication(static_cast<uint8_t>(app));
}

bool MainAutoProcDown()
{
    const auto* m = strip();
    return m && appsel::down(m->SPB_AutoProc);
}

void StartMainAutoProc()
{
    // The button is not pressed here, and the null sender marks the request as coming from
    // elsewhere.
    if (auto* m = strip())
        m->SPB_AutoProcClick(nullptr);
}

// Puts back only the button of the application that was selected before automatic processing. No
// handler is called, so the page is not switched from here, and nothing happens unless the
// automatic processing button is still down.
void RestoreMainAppBeforeAutoProc()
{
    auto* m = strip();
    if (!m || !appsel::down(m->SPB_AutoProc))
        return;
    const uint8_t before = m->AutoProcPrevApp;
    // Checked before the cast below, so a stored number beyond the last application never becomes
    // a TMainApp. This relies on Measure having the highest value.
    if (before > static_cast<uint8_t>(TMainApp::Measure))
        return;
    if (TSpeedButton* button = appButton(static_cast<TMainApp>(before)))
        button->setDown(true);
}

// ---------------------------------------------------------------- defect page

TDefectMap* MainDefectMap()
{
    const auto* m = strip();
    return m ? m->DefectMap : nullptr;
}

void ShowMainDefectID(int id)
{
    if (auto* m = strip(); m && m->Label_DefectID)
        m->Label_DefectID->setCaption(Format(QStringLiteral("%d"), { id }));
}

void RepaintMainDefectList()
{
    // The view paints its cells on the viewport, so the viewport must be updated. The repaint is
    // queued, not done at once.
    if (auto* m = strip(); m && m->DBGridDefectData)
        m->DBGridDefectData->viewport()->update();
}

// Call this before the table is destroyed, so that none of these models keeps a pointer to it.
// Each source is compared by address: those on another table are left alone, and several may let
// go in one call.
void ReleaseMainDefectTable(const Table* table)
{
    auto* m = strip();
    if (!m)
        return;
    for (TableModel* source : { m->DataSourceWaferData, m->DataSourceDieMap, m->DataSourceDefectData })
        if (source && source->GetTable() == table)
            source->SetTable(nullptr);
}

// ---------------------------------------------------------------- status lamps

const TKYRStatusLabel* MainIonStatusLabel()
{
    const auto* m = strip();
    return m ? m->SLabel_IonNow : nullptr;
}

const TKYRStatusLabel* MainVacuumStatusLabel()
{
    const auto* m = strip();
    return m ? m->SLabel_VacNow : nullptr;
}

// ---------------------------------------------------------------- stage, transfer, settings

void ShowMainPopupIRView()
{
    if (auto* m = strip())
        m->ShowPopupIRView();
}

void StartMainStageInitialize()
{
    if (auto* m = strip())
        m->StartStageInitialize();
}

void ShowMainStageRotationDialog(double angle)
{
    if (auto* m = strip())
        m->ShowStageRotationDialog(angle);
}

void SetMainTransferLock(bool lock)
{
    if (auto* m = strip())
        m->SetTransferLock(lock);
}

void BackupMainPositionMemory(const QString& folder)
{
    if (auto* m = strip())
        m->BackupPositionMemory(folder);
}

void ApplyMainOptionLayout()
{
    if (auto* m = strip())
        m->ApplyOptionLayout();
}

void SetMainProcLineStyle(int style)
{
    if (auto* m = strip()) {
        // The style is stored first because SaveProcLineStyle takes no argument and works from the
        // window's own state.
        m->ProcLineStyle = style;
        m->SaveProcLineStyle();
    }
}

void SetMainImageTitle(const QString& title)
{
    if (auto* m = strip())
        m->SetImageTitle(title);
}

void PrintMainScreens(bool askUser)
{
    if (auto* m = strip())
        m->PrintScreens(askUser);
}

std::optional<QString> MainTypeCaption()
{
    const auto* m = strip();
    // An empty optional means there is no panel to read, which keeps that case apart from a
    // caption that is merely empty.
    if (!m || !m->Panel_Type)
        return std::nullopt;
    return GetCaption(m->Panel_Type);
}

std::optional<bool> MainWideViewShown()
{
    const auto* m = strip();
    if (!m || !m->KyrBtn_WideView)
        return std::nullopt;
    // isHidden tells whether the button itself was hidden. isVisible would also be false while a
    // parent is not shown.
    return !m->KyrBtn_WideView->isHidden();
}

std::optional<bool> MainStatusItemShown(TMainStatusItem item)
{
    const auto* m = strip();
    if (!m)
        return std::nullopt;
    // Items are found by object name, so these strings must match the names given to the widgets.
    // An item outside the enumerators leaves the name null.
    const char* name = nullptr;
    switch (item) {
    case TMainStatusItem::StageLimitCtrl:
        name = "GroupBoxStageLimitCtrl";
        break;
    case TMainStatusItem::TopNow:
        name = "SLabel_TopNow";
        break;
    case TMainStatusItem::SubChamberNow:
        name = "SLabel_SubChamberNow";
        break;
    case TMainStatusItem::TopPlateStatus:
        name = "Label_TopPlateStatus";
        break;
    case TMainStatusItem::SubStatus:
        name = "LabelSubStatus";
        break;
    }
    // The null test is needed: findChild with a null name would match the first child widget it
    // meets.
    const auto* w = name ? m->findChild<QWidget*>(QLatin1String(name)) : nullptr;
    if (!w)
        return std::nullopt;
    return !w->isHidden();
}

std::optional<TMainVersionLook> MainVersionLook()
{
    const auto* m = strip();
    const auto* version = m ? m->findChild<TPanel*>(QStringLiteral("Panel_Version")) : nullptr;
    if (!version)
        return std::nullopt;
    // The first showing sets both values from VersionMarks. With hardware state 1, genesis 0 and a
    // debug mode above 0, the colour stays green and the tip reads " Hardware:Virtual Debug Mode".
    return TMainVersionLook { version->Color(), version->toolTip() };
}

bool MainChargeNeutralizerDown()
{
    const auto* m = strip();
    return m && appsel::down(m->SPB_EShower);
}

void ShowMainIonStatus(int code)
{
    if (auto* m = strip())
        m->ShowIonStatus(code);
}

void RerunMainChargeNeutralizer()
{
    auto* m = strip();
    // The button keeps its state and only its handler runs again, so a neutralizer that is
    // switched off is not started by this.
    if (m && appsel::down(m->SPB_EShower))
        m->SPB_EShowerClick(m->SPB_EShower);
}

bool MainCameraDetectorDown()
{
    const auto* m = strip();
    return m && appsel::down(m->BtnDetecCam);
}

void ShowMainCameraDetector(bool down)
{
    if (auto* m = strip(); m && m->BtnDetecCam)
        m->BtnDetecCam->setDown(down);
}

void SetMainPopupIRView(bool on)
{
    TCheckBox* box = strip() ? strip()->CheckBoxPopupIRView : nullptr;
    // Written only on a real change, so repeating the same request leaves the box untouched.
    if (box && box->Checked() != on)
        box->setChecked(on);
}

// ---------------------------------------------------------------- beams

bool MainEbSelected()
{
    const auto* m = strip();
    return m && appsel::down(m->KyrBtn_EB);
}

bool MainFibSelected()
{
    const auto* m = strip();
    return m && appsel::down(m->KyrBtn_FIB);
}

TKyrBtn* MainBeamButton(bool eb)
{
    const auto* m = strip();
    return m ? (eb ? m->KyrBtn_EB : m->KyrBtn_FIB) : nullptr;
}

// Returns true only when the button was pressed. If the beam is already selected, the result is
// false and nothing is pressed, unless evenWhenSelected asks for the click to run again.
bool SelectMainBeam(bool eb, bool evenWhenSelected)
{
    TKyrBtn* button = MainBeamButton(eb);
    if (!button || (button->Down() && !evenWhenSelected))
        return false;
    PressAndClick(*button);
    return true;
}

// Returns false, with nothing changed, when the window or its ion beam button is missing. Lock and
// unlock should be called with the same beam selected, because the ion controls are switched only
// while the ion beam button is down.
bool LockMainBeamControls(bool lock)
{
    auto* m = strip();
    if (!m || !m->KyrBtn_FIB)
        return false;
    if (m->KyrBtn_FIB->Down()) {
        QWidget* const ionControls[] = { m->GroupBoxBeamConditionForSIM, m->SPB_ScanView, m->SPB_ScanUFine,
            m->SPB_ScanFine, m->SPB_ScanMid, m->SPB_ScanRough, m->SPB_ScanURough, m->SPB_ScanUser1, m->SPB_ScanUser2,
            m->SPB_ScanUser3 };
        for (QWidget* w : ionControls)
            if (w)
                w->setEnabled(!lock);
    }
    m->KyrBtn_FIB->setEnabled(!lock);
    // The electron beam button follows the lock only with this option; otherwise its state is left
    // as it was.
    if (MainHasOption("Monitoring SEM") && m->KyrBtn_EB)
        m->KyrBtn_EB->setEnabled(!lock);
    return true;
}

bool MainElectronDetectorDown()
{
    const auto* m = strip();
    return m && appsel::down(m->BtnDetecElec);
}

void SelectMainElectronDetector()
{
    auto* m = strip();
    if (!m || !m->BtnDetecElec)
        return;
    // Pressed even if the detector is already selected, unlike SelectMainBeam, which skips that
    // case by default.
    PressAndClick(*m->BtnDetecElec);
}

bool MainIonDetectorDown()
{
    const auto* m = strip();
    return m && appsel::down(m->BtnDetecIon);
}

// ---------------------------------------------------------------- ACB, focus, scans

bool MainAcbOn()
{
    const auto* m = strip();
    return m && appsel::down(m->SPB_ACB);
}

void SwitchMainAcb(bool on)
{
    auto* m = strip();
    if (!m || !m->SPB_ACB)
        return;
    // State first, then handler, with the button as sender. ShowMainAcbDown sets the same button
    // without calling the handler.
    m->SPB_ACB->setDown(on);
    m->SPB_ACBClick(m->SPB_ACB);
}

void ShowMainAcbDown(bool down)
{
    if (auto* m = strip(); m && m->SPB_ACB)
        m->SPB_ACB->setDown(down);
}

TSpeedButton* MainAutoFocusButton()
{
    const auto* m = strip();
    return m ? m->SPB_AF : nullptr;
}

void SwitchMainAutoFocus(bool on)
{
    auto* m = strip();
    if (!m || !m->SPB_AF)
        return;
    m->SPB_AF->setDown(on);
    m->SPB_AFClick(m->SPB_AF);
}

TSpeedButton* MainPhotoScanButton()
{
    const auto* m = strip();
    return m ? m->SPB_PhotoScanA : nullptr;
}

void SwitchMainPhotoScan(bool on)
{
    auto* m = strip();
    if (!m || !m->SPB_PhotoScanA)
        return;
    m->SPB_PhotoScanA->setDown(on);
    m->SPB_PhotoScanAClick(m->SPB_PhotoScanA);
}

bool MainLiveScanDown()
{
    const auto* m = strip();
    return m && appsel::down(m->SPB_Eye);
}

TSpeedButton* MainLiveScanButton()
{
    const auto* m = strip();
    return m ? m->SPB_Eye : nullptr;
}

void EndMainReducedScan()
{
    auto* m = strip();
    if (!m || !m->SPB_ReduceScan)
        return;
    // The button is released and the handler called even when it was already up, so callers need
    // not ask first.
    m->SPB_ReduceScan->setDown(false);
    m->SPB_ReduceScanClick(m->SPB_ReduceScan);
}

// ---------------------------------------------------------------- magnification

void SetMainMagIndexFromFov(double fov)
{
    if (auto* m = strip())
        m->SetMagIndexFromFov(fov);
}

// The steps come first here but last in SetMainMagIndexBelowFov. Since int and double convert to
// each other, swapped arguments would still compile.
void SetMainMagIndexFromFovLess(int steps, double fov)
{
    if (auto* m = strip())
        m->SetMagIndexFromFovLess(steps, fov);
}

void SetMainMagIndexBelowFov(double fov, int steps)
{
    if (auto* m = strip())
        m->SetMagIndexBelowFov(fov, steps);
}

bool MainIsShortDwell()
{
    const auto* m = strip();
    return m && m->IsShortDwell();
}

void UpdateMainMagCombo()
{
    if (auto* m = strip())
        m->UpdateMagCombo();
}

void UpdateMainImageInfo()
{
    if (auto* m = strip())
        m->UpdateImageInfo();
}

// Hands out the main window's own list, not a copy, with const removed. Changes made through the
// pointer therefore also reach ShowStripMagList, which reads the same lists.
QStringList* MainMagList(int mode)
{
    auto* m = strip();
    return m ? &const_cast<QStringList&>(m->MagListOf(mode)) : nullptr;
}

void ShowStripMagList(TScreenTools* tools, int32_t index)
{
    const auto* m = strip();
    if (!m || !tools || !tools->CbBox_Mag)
        return;
    // The list comes from the main window, but the mode that picks it comes from the given tools.
    // Items go in before the index, which counts into the new list.
    tools->CbBox_Mag->setItems(m->MagListOf(tools->MagListMode));
    tools->CbBox_Mag->setItemIndex(index);
}

void EnableMainMouseAction(bool on)
{
    if (auto* m = strip(); m && m->RdGroup_MouseAction)
        m->RdGroup_MouseAction->setEnabled(on);
}

// ---------------------------------------------------------------- centring

void CenterMainOnDragLine(TKYRDragLine* dragLine)
{
    if (auto* m = strip())
        m->CenterOnDragLine(dragLine);
}

// Translates between the strip's offset type and the main window's nested one. Without a main
// window, moved is left unchanged, so the caller should give it a starting value.
void CenterMainPoint(TKYRDragLine* dragLine, const TStripOffset& offset, TStripOffset& moved)
{
    auto* m = strip();
    if (!m)
        return;
    TForm_KyrMain::TCenterOffset took;
    m->CenterPoint(dragLine, { offset.X, offset.Y }, took);
    moved = { took.X, took.Y };
}

// ---------------------------------------------------------------- ion condition

uint8_t MainAccIndex()
{
    const auto* m = strip();
    // The fallback is 5, so a missing window is not reported as index 0.
    return m ? m->AccIndex : 5;
}

void SetMainAccIndex(uint8_t index)
{
    // Only the record is changed; nothing is sent to the instrument here.
    if (auto* m = strip())
        m->AccIndex = index;
}

void SetMainProbeCurrent(double pA)
{
    if (auto* m = strip())
        m->ProbeCurrent = pA;
}

bool MainModelTableB()
{
    const auto* m = strip();
    return m && m->ModelTableB;
}

uint8_t MainLastNeutralizeCondition()
{
    const auto* m = strip();
    return m ? m->LastNeutralizeCondition : 16;
}

// ---------------------------------------------------------------- screen 1's image

uint8_t MainScreenNumber()
{
    const auto* m = strip();
    return m ? m->ScreenNumber : 1;
}

TScanOperation* MainScanOperation()
{
    const auto* m = strip();
    return m ? m->ScanOperation : nullptr;
}

void HostMainScanControl(QWidget* placeholder, TAxScanForm*& control)
{
    // The control is passed by reference, so the caller's own pointer can be set by the call.
    // Without a main window it stays as it was.
    if (auto* m = strip())
        m->HostScanControl(placeholder, control);
}

QWidget* MainAppForm()
{
    const auto* m = strip();
    return m ? m->AppForm : nullptr;
}

void SetMainAppForm(QWidget* form, TAxScanForm* scanControl, TKYRDragLine* dragLine, TKYRDispInfo* dispInfo,
    TScratchPad* scratchPad, TImageInfo* imageInfo)
{
    auto* m = strip();
    if (!m)
        return;
    // The six pointers describe one window and are replaced together, so parts of two windows are
    // never mixed. Null is accepted for any of them.
    m->AppForm = form;
    m->AppScanControl = scanControl;
    m->AppDragLine = dragLine;
    m->AppDispInfo = dispInfo;
    m->AppScratchPad = scratchPad;
    m->AppImageInfo = imageInfo;
}

void ClearMainAppForm(const QWidget* form)
{
    auto* m = strip();
    // Only the registered window can clear the entry. If A registers, then B, and A closes
    // afterwards, AppForm is B and A's call leaves it in place.
    if (!m || m->AppForm != form)
        return;
    SetMainAppForm(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}
