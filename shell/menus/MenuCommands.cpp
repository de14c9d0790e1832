// The adjust menu's and the tool buttons' commands that both strips share:
// most only bring up a window of another part of the program.

#include <QApplication>
#include <QLoggingCategory>

#include "columns/ar/ArAdjForm.h"
#include "columns/sem/JSemAdjForm.h"
#include "columns/sem/SemAdjForm.h"
#include "columns/fib/SubFIBCtrlForm.h"
#include "columns/asem/ZSemAdjForm.h"
#include "columns/fib/FibAdjForm.h"
#include "columns/fib/FocusStigmaChecker.h"
#include "columns/fib/OptAdjForm.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Dialogs.h"
#include "platform/instrument/OleError.h"
#include "platform/vcl/FrontWindow.h"
#include "screens/autofocus/AutoFocusForm.h"
#include "screens/gamma/GammaCorrectDlg.h"
#include "screens/manager/Monitors.h"
#include "screens/scanmode/KYRPropertyDlg_ScanCond.h"
#include "screens/store/FormImageIndexExtraView.h"
#include "screens/store/ImageIndexForm.h"
#include "shell/main/KyrMainForm.h"
#include "foundation/windows/ScreenTools.h"
#include "shell/menus/ImageStoreCommand.h"
#include "shell/menus/OptAdjMenu.h"
#include "shell/toolwin/FormPreScanProperty.h"
#include "shell/toolwin/ACBTaget.h"
#include "shell/toolwin/BeamShiftCtrl.h"
#include "shell/toolwin/BrightnessChart.h"
#include "stage/PmemPanel.h"
#include "stage/StageControl.h"
#include "stage/StageEuCalc.h"
#include "stage/StageSearch.h"

Q_LOGGING_CATEGORY(lcMenus, "kyr.shell.menus")

namespace
{
// A plain, modeless show of a window that may not exist on this machine.
void showWindow(QWidget* window)
{
    ShowInFront(window);
}
} // namespace

void TScreenTools::Menu_BeamCondClick(QObject*)
{
    showWindow(KYRPropertyDlg_ScanCond);
}

void TScreenTools::MenuPhotoScanPropertiesClick(QObject*)
{
    showWindow(FormPreScanProperty);
}

void TScreenTools::Menu_StageCtrlClick(QObject*)
{
    showWindow(FormStageControl);
}

void TScreenTools::Menu_StageSearchClick(QObject*)
{
    showWindow(Form_Search);
}

void TScreenTools::Menu_EuCalcClick(QObject*)
{
    showWindow(FormEuCalc);
}

void TScreenTools::Menu_OptAdjClick(QObject*)
{
    showWindow(FormOptAdj);
}

void TScreenTools::Menu_FocusStigmaClick(QObject*)
{
    showWindow(FocusStigCheckDlg);
}

void TScreenTools::Menu_FIBAdjustClick(QObject*)
{
    showWindow(FormFibAdj);
}

void TScreenTools::Menu_SEMAdjustClick(QObject*)
{
    showWindow(FormSemAdj);
}

void TScreenTools::Menu_JSEMAdjustClick(QObject*)
{
    const bool asem = MainHasOption("ASEM");
    if (asem)
        showWindow(FormZSemAdj);
    else
        showWindow(FormJSemAdj);
}

void TScreenTools::Menu_ArIonAdjustClick(QObject*)
{
    showWindow(FormArAdj);
}

void TScreenTools::Menu_2ndFIBClick(QObject*)
{
    showWindow(Form_SubFIBCtrl);
}

void TScreenTools::Menu_ApInitializeClick(QObject*)
{
    if (!KyrCom)
        return;
    try {
        KyrCom->InitAperture();
    } catch (const EOleError& e) {
        qCWarning(lcMenus) << "aperture initialisation failed:" << e.message();
        ShowMessage(e.message());
    }
}

void TScreenTools::Menu_2Contrast_OffClick(QObject*)
{
    if (GammaCorrectDlg)
        GammaCorrectDlg->SwitchOff();
}

void TScreenTools::Menu_2Contrast_PresetClick(QObject* Sender)
{
    if (!GammaCorrectDlg || !Sender)
        return;
    if (Sender->objectName() == QLatin1String(optadj::kPreset1))
        GammaCorrectDlg->SelectPreset1();
    else if (Sender->objectName() == QLatin1String(optadj::kPreset2))
        GammaCorrectDlg->SelectPreset2();
}

void TScreenTools::Menu_2Contrast_SettingClick(QObject*)
{
    showWindow(GammaCorrectDlg);
}

void TScreenTools::FineShiftAdjustClick(QObject*)
{
    showWindow(FormBeamShiftCtrl);
}

void TScreenTools::ACBinputClick(QObject*)
{
    if (FormACBTaget)
        FormACBTaget->ShowAndFocus();
}

void TScreenTools::AFsetupSIMClick(QObject*)
{
    // The item is hidden where the window does not exist (machines without
    // an adjustable SEM column).
    if (AutoFocusSIM)
        AutoFocusSIM->setVisible(true);
}

void TScreenTools::AFsetupSEMClick(QObject*)
{
    if (AutoFocusSEM)
        AutoFocusSEM->setVisible(true);
}

void TScreenTools::SPB_PositionMemorClick(QObject*)
{
    showWindow(PmForm);
}

void TScreenTools::SPB_EucentricClick(QObject*)
{
    showWindow(FormEuCalc);
}

void TScreenTools::KyrBtnBrightChartClick(QObject*)
{
    showWindow(FormBrightnessChart);
}

void TScreenTools::SPB_FileSaveClick(QObject*)
{
    // The store's Save and Load act on the screen whose strip opened it.
    ShowImageStoreForScreen(ScreenNumber == 0 ? 0 : 1);
}

void ShowImageStoreForScreen(int screen)
{
    if (!FormImageIndex)
        return;
    FormImageIndex->TargetScreen = screen;
    const QList<QRect> monitors = Monitors();
    // One monitor, however wide, has no monitor left of it to take the
    // store: it opens where the operator works, on the active window's.
    if (monitors.size() < 2) {
        QWidget* active = QApplication::activeWindow();
        const QRect monitor = monitors.value(MonitorOfWindow(active), monitors.value(0));
        if (!FormImageIndex->isVisible()) {
            QRect frame = FormImageIndex->frameGeometry();
            frame.moveCenter(monitor.center());
            FormImageIndex->move(frame.topLeft());
        }
        ShowInFront(FormImageIndex);
        return;
    }
    // The monitor left of the primary one takes the store; its extra view
    // goes on the main screen.
    ShowInFront(FormImageIndex);
    FormImageIndex->move(-FormImageIndex->width(), FormImageIndex->y());
    if (FormImageIndexExtraView) {
        FormImageIndexExtraView->setWindowState(Qt::WindowNoState);
        FormImageIndexExtraView->SetTargetScreen(screen);
        ShowInFront(FormImageIndexExtraView);
    }
}
