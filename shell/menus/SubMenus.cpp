// The side panel's adjust menu, its tool buttons and the double cursor.

#include <QAction>
#include <QMenu>

#include "foundation/controls/KyrBtn.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FrontWindow.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/dblcursor/DoubleCursorManager.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/menus/OptAdjMenu.h"

// Makes the menu once: a second call finds PopupMenuOptAdj set and returns before it can add items
// or connect the popup again. The widgets and buttons used below must exist by then;
// KyrBtnDoubleCursor alone may be absent.
void TForm_KyrMainSub::CreateMenus()
{
    if (PopupMenuOptAdj)
        return;
    // The handlers are members of TScreenTools, so AddItem needs the strip as that base. Each
    // item's connection keeps this pointer.
    TScreenTools* tools = this;
    using optadj::AddItem;
    PopupMenuOptAdj = new QMenu(this);
    PopupMenuOptAdj->setObjectName(QStringLiteral("PopupMenuOptAdj"));
    QMenu* m = PopupMenuOptAdj;
    Menu_BeamCond = AddItem(m, "Menu_BeamCond", "Beam Condition Properties", &TScreenTools::Menu_BeamCondClick, tools);
    MenuPhotoScanProperties = AddItem(m, "MenuPhotoScanProperties", "Photo Scan Properties",
        &TScreenTools::MenuPhotoScanPropertiesClick, tools);
    Menu_FocusStigma = AddItem(m, "Menu_FocusStigma", "Focus  Stigma Checker", &TScreenTools::Menu_FocusStigmaClick, tools);
    Menu_StageCtrl = AddItem(m, "Menu_StageCtrl", "Stage Controller (F5)", &TScreenTools::Menu_StageCtrlClick, tools);
    Menu_StageSearch = AddItem(m, "Menu_StageSearch", "Stage Search (F6)", &TScreenTools::Menu_StageSearchClick, tools);
    Menu_EuCalc = AddItem(m, "Menu_EuCalc", "Eucentric Calculation", &TScreenTools::Menu_EuCalcClick, tools);
    Menu_OptAdj = AddItem(m, "Menu_OptAdj", "Optics Adjust", &TScreenTools::Menu_OptAdjClick, tools);
    // The four column items start hidden, and Popup does not show them: whoever knows the user's
    // rights and the machine has to call setVisible(true).
    Menu_SEMAdjust = AddItem(m, "Menu_SEMAdjust", "SEM Adjust", &TScreenTools::Menu_SEMAdjustClick, tools, false);
    Menu_JSEMAdjust = AddItem(m, "Menu_JSEMAdjust", "SE SEM Adjust", &TScreenTools::Menu_JSEMAdjustClick, tools, false);
    Menu_FIBAdjust = AddItem(m, "Menu_FIBAdjust", "FIB Adjust", &TScreenTools::Menu_FIBAdjustClick, tools, false);
    Menu_ArIonAdjust = AddItem(m, "Menu_ArIonAdjust", "Ar Ion Adjust", &TScreenTools::Menu_ArIonAdjustClick, tools, false);
    Menu_ApInitialize = AddItem(m, "Menu_ApInitialize", "Aperture Initialize", &TScreenTools::Menu_ApInitializeClick, tools);
    Menu_2Contrast = m->addMenu(QStringLiteral("2 Contrast Correction"));
    Menu_2Contrast->setObjectName(QStringLiteral("Menu_2Contrast"));
    Menu_2Contrast->menuAction()->setCheckable(true);
    Menu_2Contrast_Off = AddItem(Menu_2Contrast, "Menu_2Contrast_Off", "Off", &TScreenTools::Menu_2Contrast_OffClick, tools);
    // Both presets share one handler, which goes by the sender's object name. With any other name
    // here the click would select nothing.
    Menu_2Contrast_Preset1 = AddItem(Menu_2Contrast, optadj::kPreset1, "Preset 1", &TScreenTools::Menu_2Contrast_PresetClick, tools);
    Menu_2Contrast_Preset2 = AddItem(Menu_2Contrast, optadj::kPreset2, "Preset 2", &TScreenTools::Menu_2Contrast_PresetClick, tools);
    Menu_2Contrast_Setting = AddItem(Menu_2Contrast, "Menu_2Contrast_Setting", "Setting",
        &TScreenTools::Menu_2Contrast_SettingClick, tools);
    // A click on a checkable item flips its tick by itself, whatever the instrument then does.
    // ShowGammaTicks puts the ticks right at the next opening.
    for (QAction* a : { Menu_2Contrast_Off, Menu_2Contrast_Preset1, Menu_2Contrast_Preset2 })
        a->setCheckable(true);
    // Matches what ShowGammaTicks sets for gamma off, until the first opening reads the real
    // state.
    Menu_2Contrast_Off->setChecked(true);
    FineShiftAdjust = AddItem(m, "FineShiftAdjust", "Fine Shift", &TScreenTools::FineShiftAdjustClick, tools);
    ACBinput = AddItem(m, "ACBinput", "ACB Target", &TScreenTools::ACBinputClick, tools);
    AFsetupSIM = AddItem(m, "AFsetupSIM", "SIM Auto Focus Setup", &TScreenTools::AFsetupSIMClick, tools);
    AFsetupSEM = AddItem(m, "AFsetupSEM", "SEM Auto Focus Setup", &TScreenTools::AFsetupSEMClick, tools);

    // One step serves all three areas; the widget clicked is passed on as the source, by which
    // Popup decides on Aperture Initialize.
    const auto popup = [this](QWidget* source) { PopupMenuOptAdjPopup(source); };
    optadj::AttachPopup(PageCtrl_MultiOp, PopupMenuOptAdj, popup);
    optadj::AttachPopup(GroupBoxBeamConditionForSIM, PopupMenuOptAdj, popup);
    // The beam-condition area: the SEM groups on it open the menu too.
    optadj::AttachPopup(Panel_ImageCond, PopupMenuOptAdj, popup);

    // OnClick holds a single handler, unlike a signal's connections, so assigning it again
    // elsewhere would replace the command set here.
    SPB_PositionMemor->OnClick = [this](QObject* s) { SPB_PositionMemorClick(s); };
    SPB_FileSave->OnClick = [this](QObject* s) { SPB_FileSaveClick(s); };
    SPB_Eucentric->OnClick = [this](QObject* s) { SPB_EucentricClick(s); };
    SPB_Printer->OnClick = [this](QObject* s) { SPB_PrinterClick(s); };
    KyrBtnBrightChart->OnClick = [this](QObject* s) { KyrBtnBrightChartClick(s); };
    if (KyrBtnDoubleCursor)
        KyrBtnDoubleCursor->OnClick = [this](QObject* s) { KyrBtnDoubleCursorClick(s); };
    KyrBtnOpenIRView->OnClick = [this](QObject* s) { KyrBtnOpenIRViewClick(s); };
    CheckBoxPopupIRView->OnClick = [this](QObject* s) { CheckBoxPopupIRViewClick(s); };
}

// Runs before the menu appears, through AttachPopup. Source may be null, in which case Aperture
// Initialize is hidden.
void TForm_KyrMainSub::PopupMenuOptAdjPopup(QWidget* Source)
{
    // The values fill Items in the order of its fields. Most are QAction pointers, so two of them
    // swapped would still compile and tick or hide the wrong item.
    optadj::Popup({ Menu_ApInitialize, Menu_2Contrast, Menu_2Contrast_Off, Menu_2Contrast_Preset1,
                      Menu_2Contrast_Preset2, AFsetupSIM, AFsetupSEM },
        Source);
}

// Follows the button's state instead of flipping the window: down shows the manager and up hides
// it, so the two agree even if the window was closed by other means.
void TForm_KyrMainSub::KyrBtnDoubleCursorClick(QObject*)
{
    if (!FormDoubleCursorManager)
        return;
    if (KyrBtnDoubleCursor->Down())
        ShowInFront(FormDoubleCursorManager);
    else
        FormDoubleCursorManager->hide();
}
