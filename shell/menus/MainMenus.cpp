// The main window's menus and tool buttons: the adjust menu's items and its
// popup, the map page's menu, the service button's menu and the image-save
// row of buttons.

#include <QAction>
#include <QLoggingCategory>
#include <QMenu>
#include <QTableView>

#include "foundation/config/Option.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/LinkageWindow.h"
#include "linkage/map/DefectMap.h"
#include "platform/base/Dialogs.h"
#include "platform/instrument/OleError.h"
#include "platform/instrument/SockServers.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/eds/EDSMessage.h"
#include "screens/manager/ScreenManager.h"
#include "shell/main/KyrMainForm.h"
#include "shell/menus/OptAdjMenu.h"

Q_LOGGING_CATEGORY(lcMainMenus, "kyr.shell.menus.main")

namespace
{
// Puts an item made by the login layout's list in its design place.
QAction* insertItem(QMenu* menu, QAction* before, const char* name, const char* caption,
    void (TScreenTools::*handler)(QObject*), TScreenTools* tools)
{
    QAction* a = optadj::AddItem(menu, name, caption, handler, tools);
    // Removing an action from a menu does not delete it, so the same item can be put in again
    // before its neighbour. With no neighbour given, it stays where AddItem put it.
    if (before) {
        menu->removeAction(a);
        menu->insertAction(before, a);
    }
    return a;
}

void onTriggered(QAction* item, std::function<void()> action)
{
    // A null item is skipped, so a menu may lack some of the items named below. The item is also
    // the context of the connection, which therefore ends with it.
    if (item)
        QObject::connect(item, &QAction::triggered, item, std::move(action));
}

TKyrBtn* toolButton(QWidget* parent, const char* name, const char* caption, const char* hint, int left)
{
    auto* b = new TKyrBtn(parent);
    b->setObjectName(QLatin1String(name));
    b->setCaption(QLatin1String(caption));
    b->setToolTip(QLatin1String(hint));
    // Only the left edge differs between buttons. At 46 pixels wide and 50 apart, they leave a gap
    // of 4: the first runs from 4 to 50 and the next starts at 54.
    b->setGeometry(left, 4, 46, 46);
    return b;
}
} // namespace

// Completes the menus and builds the button row. The login layout must have made PopupMenuOptAdj
// and Menu_2Contrast before this call, because new items are placed among theirs.
void TForm_KyrMain::CreateMenus()
{
    // The panel is made in the last section below, so its presence shows that everything here is
    // already built. A second call would otherwise add each item and connection again.
    if (Panel_ImageSave)
        return;
    TScreenTools* tools = this;

    // The adjust menu: the items the login layout does not make, in their
    // design places, and every item's command.
    Menu_FocusStigma = insertItem(PopupMenuOptAdj, Menu_StageCtrl, "Menu_FocusStigma", "Focus  Stigma Checker",
        &TScreenTools::Menu_FocusStigmaClick, tools);
    Menu_ApInitialize = insertItem(PopupMenuOptAdj, Menu_2Contrast->menuAction(), "Menu_ApInitialize",
        "Aperture Initialize", &TScreenTools::Menu_ApInitializeClick, tools);
    // Both new items go directly before this same neighbour, so the order of the calls is the
    // order in the menu: Fine Shift, ACB Target, then AFsetupSIM. Swapping the two calls would
    // swap the items.
    QAction* afterContrast = AFsetupSIM;
    FineShiftAdjust = insertItem(PopupMenuOptAdj, afterContrast, "FineShiftAdjust", "Fine Shift", &TScreenTools::FineShiftAdjustClick, tools);
    ACBinput = insertItem(PopupMenuOptAdj, afterContrast, "ACBinput", "ACB Target", &TScreenTools::ACBinputClick, tools);
    // The submenu's items are looked up by object name. A name that is not found gives null, which
    // the loop and the checks below allow for.
    Menu_2Contrast_Off = Menu_2Contrast->findChild<QAction*>(QStringLiteral("Menu_2Contrast_Off"));
    Menu_2Contrast_Preset1 = Menu_2Contrast->findChild<QAction*>(QLatin1String(optadj::kPreset1));
    Menu_2Contrast_Preset2 = Menu_2Contrast->findChild<QAction*>(QLatin1String(optadj::kPreset2));
    for (QAction* a : { Menu_2Contrast_Off, Menu_2Contrast_Preset1, Menu_2Contrast_Preset2 })
        if (a)
            a->setCheckable(true);
    // The menu starts with the contrast marked as off, matching neither preset.
    if (Menu_2Contrast_Off)
        Menu_2Contrast_Off->setChecked(true);
    // The submenu's own title becomes checkable too, so the parent menu can show a tick beside it.
    Menu_2Contrast->menuAction()->setCheckable(true);
    // Each handler gets its own menu item as the sender. The lambdas read the member when the item
    // is triggered, not when the connection is made.
    onTriggered(Menu_BeamCond, [this] { Menu_BeamCondClick(Menu_BeamCond); });
    onTriggered(MenuPhotoScanProperties, [this] { MenuPhotoScanPropertiesClick(MenuPhotoScanProperties); });
    onTriggered(Menu_StageCtrl, [this] { Menu_StageCtrlClick(Menu_StageCtrl); });
    onTriggered(Menu_StageSearch, [this] { Menu_StageSearchClick(Menu_StageSearch); });
    onTriggered(Menu_EuCalc, [this] { Menu_EuCalcClick(Menu_EuCalc); });
    onTriggered(Menu_OptAdj, [this] { Menu_OptAdjClick(Menu_OptAdj); });
    onTriggered(Menu_FIBAdjust, [this] { Menu_FIBAdjustClick(Menu_FIBAdjust); });
    onTriggered(Menu_SEMAdjust, [this] { Menu_SEMAdjustClick(Menu_SEMAdjust); });
    onTriggered(Menu_JSEMAdjust, [this] { Menu_JSEMAdjustClick(Menu_JSEMAdjust); });
    onTriggered(Menu_ArIonAdjust, [this] { Menu_ArIonAdjustClick(Menu_ArIonAdjust); });
    onTriggered(Menu_2Contrast_Off, [this] { Menu_2Contrast_OffClick(Menu_2Contrast_Off); });
    // The two presets share one handler and differ only in the item passed as sender, so each
    // connection must pass its own.
    onTriggered(Menu_2Contrast_Preset1, [this] { Menu_2Contrast_PresetClick(Menu_2Contrast_Preset1); });
    onTriggered(Menu_2Contrast_Preset2, [this] { Menu_2Contrast_PresetClick(Menu_2Contrast_Preset2); });
    onTriggered(Menu_2Contrast_Setting, [this] { Menu_2Contrast_SettingClick(Menu_2Contrast_Setting); });
    onTriggered(AFsetupSIM, [this] { AFsetupSIMClick(AFsetupSIM); });
    onTriggered(AFsetupSEM, [this] { AFsetupSEMClick(AFsetupSEM); });
    onTriggered(Menu_2ndFIB, [this] { Menu_2ndFIBClick(Menu_2ndFIB); });
    const auto popupOptAdj = [this](QWidget* source) { PopupMenuOptAdjPopup(source); };
    // One menu serves both widgets; the callback receives the widget it was opened on and passes
    // it to PopupMenuOptAdjPopup.
    optadj::AttachPopup(PageCtrl_MultiOp, PopupMenuOptAdj, popupOptAdj);
    optadj::AttachPopup(GroupBoxBeamConditionForSIM, PopupMenuOptAdj, popupOptAdj);

    // The map page's menu.
    PopupMenuDefectMap = new QMenu(this);
    PopupMenuDefectMap->setObjectName(QStringLiteral("PopupMenuDefectMap"));
    // AddItem takes handlers of TScreenTools only. The commands of this menu are methods of the
    // main window or free functions, so they get no handler here and are connected below.
    MenuZoomIN = optadj::AddItem(PopupMenuDefectMap, "MenuZoomIN", "ZoomIN", nullptr, tools);
    MenuZoomOUT = optadj::AddItem(PopupMenuDefectMap, "MenuZoomOUT", "ZoomOUT", nullptr, tools);
    MenuEditClassCode = optadj::AddItem(PopupMenuDefectMap, "MenuEditClassCode", "Edit Class Code", nullptr, tools);
    MenuAppendDefectData = optadj::AddItem(PopupMenuDefectMap, "MenuAppendDefectData", "Add New Review Point", nullptr, tools);
    MenuExportKrfFile = optadj::AddItem(PopupMenuDefectMap, "MenuExportKrfFile", "Export KRF File", nullptr, tools);
    onTriggered(MenuZoomIN, [this] { MenuZoomINClick(MenuZoomIN); });
    onTriggered(MenuZoomOUT, [this] { MenuZoomOUTClick(MenuZoomOUT); });
    // The review commands are the linkage window's, on the same tables.
    onTriggered(MenuEditClassCode, [] { LinkageEditClassCode(); });
    onTriggered(MenuAppendDefectData, [] { LinkageAppendDefectData(); });
    onTriggered(MenuExportKrfFile, [] { LinkageExportKrfFile(); });
    // What this menu shows does not depend on where it was opened, so the grid and the map share a
    // callback that ignores its widget.
    const auto popupDefect = [this](QWidget*) { PopupMenuDefectMapPopup(); };
    optadj::AttachPopup(DBGridDefectData, PopupMenuDefectMap, popupDefect);
    optadj::AttachPopup(DefectMap, PopupMenuDefectMap, popupDefect);

    // The service button's menu.
    PopupOLEServer = new QMenu(this);
    PopupOLEServer->setObjectName(QStringLiteral("PopupOLEServer"));
    OLEServer1 = optadj::AddItem(PopupOLEServer, "OLEServer1", "OLE Server", nullptr, tools);
    onTriggered(OLEServer1, [this] { OLEServer1Click(OLEServer1); });
    // The empty callback means that this menu needs no preparation before it opens.
    optadj::AttachPopup(SPB_Service, PopupOLEServer, {});

    // The image-save row above the page control.
    Panel_ImageSave = new TPanel(this);
    Panel_ImageSave->setObjectName(QStringLiteral("Panel_ImageSave"));
    Panel_ImageSave->setGeometry(0, 464, 256, 56);
    SPB_PositionMemor = toolButton(Panel_ImageSave, "SPB_PositionMemor", "PM", "Position Memory (F7)", 4);
    SPB_FileSave = toolButton(Panel_ImageSave, "SPB_FileSave", "Save", "Image Save Load (F8)", 54);
    SPB_Printer = toolButton(Panel_ImageSave, "SPB_Printer", "Print", "Print Out (Ctrl+Print)", 104);
    SPB_Eucentric = toolButton(Panel_ImageSave, "SPB_Eucentric", "Eu", "Eucentric Calculation", 154);
    KyrBtn_EDS = toolButton(Panel_ImageSave, "KyrBtn_EDS", "EDS", "EDS", 204);
    // The chart button takes the same place as the EDS button, at 204, and therefore starts
    // hidden. Code that shows it has to hide the other, or one would cover the other.
    KyrBtnBrightChart = toolButton(Panel_ImageSave, "KyrBtnBrightChart", "B/C", "Brightness Chart", 204);
    KyrBtnBrightChart->setVisible(false);
    SPB_PositionMemor->OnClick = [this](QObject* s) { SPB_PositionMemorClick(s); };
    SPB_FileSave->OnClick = [this](QObject* s) { SPB_FileSaveClick(s); };
    SPB_Printer->OnClick = [this](QObject* s) { SPB_PrinterClick(s); };
    SPB_Eucentric->OnClick = [this](QObject* s) { SPB_EucentricClick(s); };
    KyrBtn_EDS->OnClick = [this](QObject* s) { KyrBtn_EDSClick(s); };
    // The brightness chart belongs to screen 0's tools: the side panel's handler runs.
    KyrBtnBrightChart->OnClick = [this](QObject* s) { KyrBtnBrightChartClick(s); };
}

void TForm_KyrMain::PopupMenuOptAdjPopup(QWidget* Source)
{
    optadj::Popup({ Menu_ApInitialize, Menu_2Contrast, Menu_2Contrast_Off, Menu_2Contrast_Preset1,
                      Menu_2Contrast_Preset2, AFsetupSIM, AFsetupSEM },
        Source);
}

void TForm_KyrMain::PopupMenuDefectMapPopup()
{
    // Asked anew at each call, so a changed option takes effect without rebuilding the menu. With
    // no option object both items are hidden; the zoom items and the one for a new review point
    // are not touched.
    const bool krf = Option && Option->IsOption(QStringLiteral("KRF Client Tool"));
    MenuEditClassCode->setVisible(krf);
    MenuExportKrfFile->setVisible(krf);
}

void TForm_KyrMain::MenuZoomINClick(QObject*)
{
    // The menu can exist without a map, in which case the command does nothing; zooming out
    // behaves the same way.
    if (DefectMap)
        DefectMap->ZoomIn(500);
}

void TForm_KyrMain::MenuZoomOUTClick(QObject*)
{
    if (DefectMap)
        DefectMap->ZoomOut(2000);
}

void TForm_KyrMain::OLEServer1Click(QObject*)
{
    if (!KyrCom)
        return;
    // An error from the server is logged and shown to the user here. It must not leave this
    // handler, since Qt does not support exceptions passing through its signal delivery.
    try {
        KyrCom->ShowServerWindow(kWordTrue);
    } catch (const EOleError& e) {
        qCWarning(lcMainMenus) << "the server window could not be shown:" << e.message();
        ShowMessage(e.message());
    }
}

void TForm_KyrMain::KyrBtn_EDSClick(QObject*)
{
    // The window is created at the first click and used again afterwards. Its EDS mode is set
    // before it is shown, so it does not first appear in another mode.
    if (!Form_EDSMessage)
        CreateForm(Form_EDSMessage);
    Form_EDSMessage->SetEDSMode(true);
    Form_EDSMessage->Show();
    if (ScreenManager)
        ScreenManager->SwitchInfraredLightOff();
}
