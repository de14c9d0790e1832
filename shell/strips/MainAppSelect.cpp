// The main window's application buttons, mouse action and display switches
// for screen 1; the work is done by the application selection shared with
// the side panel (shell/strips/AppSelect.h).

#include "autoproc/dialogs/AutoProcInfoForm.h"
#include "autoproc/window/FormAutoProc.h"
#include "foundation/controls/KYRSpeedButton.h"
#include "foundation/windows/AutoProcWindow.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/view/ImageMainForm.h"
#include "measure/MeasureMainForm.h"
#include "shell/main/KyrMainForm.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/strips/AppSelect.h"

namespace
{
// Makes one 60 x 60 button as a child of the panel, which then owns it. Group 1 is shared, so
// pressing one button releases the others in the panel. The position is counted from the window's
// top: LayOutStrip later takes the title's height off, so with a title ending at 36 a button made
// at 40 ends up at 4.
TKYRSpeedButton* appButton(TPanel* panel, const char* name, const char* caption, int left, int top)
{
    auto* b = new TKYRSpeedButton(panel);
    b->setObjectName(QLatin1String(name));
    b->setGroupIndex(1);
    b->setCaption(QLatin1String(caption));
    b->setGeometry(left, top, 60, 60);
    return b;
}
} // namespace

void TForm_KyrMain::CreateAppSelectControls()
{
    SPB_Linkage = appButton(Panel_AppSelect, "SPB_Linkage", "Wafer Map", 66, 40);
    SPB_Factory = appButton(Panel_AppSelect, "SPB_Factory", "Process View", 128, 40);
    SPB_AutoProc = appButton(Panel_AppSelect, "SPB_AutoProc", "Auto Execution", 192, 40);
    SPB_Measure = appButton(Panel_AppSelect, "SPB_Measure", "Measurement", 66, 104);
    // "Measurement" cannot break and is two pixels wider than the button's
    // room in the buttons' face: the button takes the free pixels up to the
    // maintenance button beside it.
    SPB_Measure->resize(62, 60);
    SPB_Linkage->OnClick = [this](QObject* s) { SPB_LinkageClick(s); };
    SPB_Factory->OnClick = [this](QObject* s) { SPB_FactoryClick(s); };
    SPB_Measure->OnClick = [this](QObject* s) { SPB_MeasureClick(s); };
    SPB_AutoProc->OnClick = [this](QObject* s) { SPB_AutoProcClick(s); };
    // These two buttons are not made here and may be absent, so they are tested before their
    // handlers are set; the four made above need no test.
    if (SPB_Mainte)
        SPB_Mainte->OnClick = [this](QObject* s) { SPB_MainteClick(s); };
    if (SPB_Service) {
        SPB_Service->OnClick = [this](QObject* s) { SPB_ServiceClick(s); };
        SPB_Service->OnMouseUp = [this](QObject* s, TMouseButton b, Qt::KeyboardModifiers k, int x, int y) {
            SPB_ServiceMouseUp(s, b, k, x, y);
        };
    }
    // Used without a test: the mouse action group must exist before this method runs.
    RdGroup_MouseAction->OnClick = [this](QObject* s) { RdGroup_MouseActionClick(s); };
    // Pairs each display switch with its click handler. A box the window does not have is a null
    // entry, and the loop below passes over it.
    const std::pair<TCheckBox*, void (TForm_KyrMain::*)(QObject*)> boxes[] = {
        { CkBox_CrossMark, &TForm_KyrMain::CkBox_CrossMarkClick },
        { CkBox_MicronBar, &TForm_KyrMain::CkBox_MicronBarClick },
        { CkBox_Coordinate, &TForm_KyrMain::CkBox_CoordinateClick },
        { CkBox_Optics, &TForm_KyrMain::CkBox_OpticsClick }, { CkBox_DateTime, &TForm_KyrMain::CkBox_DateTimeClick },
        { CkBox_UserName, &TForm_KyrMain::CkBox_UserNameClick }, { CkBox_Title, &TForm_KyrMain::CkBox_TitleClick },
        { CkBox_Memo, &TForm_KyrMain::CkBox_MemoClick } };
    // The handler is copied into the lambda because the table is gone once this method returns. It
    // is written as handler = handler because a structured binding cannot be captured by its plain
    // name in C++17.
    for (const auto& [box, handler] : boxes)
        if (box)
            box->OnClick = [this, handler = handler](QObject* s) { (this->*handler)(s); };
}

// Automatic execution is shown together with the process view: its window is docked there, the
// process view is selected on screen 1 and the information form is shown last. The earlier
// application number is taken before the selection, so that it is the one being left.
void TForm_KyrMain::SPB_AutoProcClick(QObject*)
{
    // The number of the application on screen 1 until now, for Close.
    if (AppIndex <= appsel::kMeasure)
        AutoProcPrevApp = AppIndex;
    if (FormAutoProc)
        FormAutoProc->DockToProcessView();
    // The window itself is the Sender here, not a button. SPB_FactoryClick ends with
    // CloseAutoProcWindow, which leaves automatic execution open as long as SPB_AutoProc is down.
    SPB_FactoryClick(this);
    if (FormAutoProcInfo)
        FormAutoProcInfo->Show();
}

// Called by the selection handlers after they have selected an application. It closes only when
// SPB_AutoProc exists and is up, which means that another application has been chosen.
void TForm_KyrMain::CloseAutoProcWindow()
{
    if (SPB_AutoProc && !SPB_AutoProc->Down())
        AutoProcClose();
}

void TForm_KyrMain::SPB_StartupSpClick(QObject* Sender)
{
    appsel::PlaceAndSelect(*this, 1, appsel::kStartup, Sender);
    CloseAutoProcWindow();
    // The first selection finds the start-up screen selected already.
    appsel::BringToFront(StartupForm);
}

// Selects the start-up screen without a click: the button is put down first and its handler is
// then called with the button as Sender, as a real click would do. Nothing happens if the window
// has no such button.
void TForm_KyrMain::ShowStartupScreen()
{
    if (!SPB_StartupSp)
        return;
    SPB_StartupSp->setDown(true);
    SPB_StartupSpClick(SPB_StartupSp);
}

void TForm_KyrMain::SPB_LinkageClick(QObject* Sender)
{
    appsel::PlaceAndSelect(*this, 1, appsel::kLinkage, Sender);
    CloseAutoProcWindow();
}

// Reached from the Process View button and also from SPB_AutoProcClick, so Sender is not
// necessarily a button.
void TForm_KyrMain::SPB_FactoryClick(QObject* Sender)
{
    appsel::PlaceAndSelect(*this, 1, appsel::kProcessView, Sender);
    CloseAutoProcWindow();
}

void TForm_KyrMain::SPB_ImageClick(QObject* Sender)
{
    appsel::PlaceAndSelect(*this, 1, appsel::kImage, Sender);
    CloseAutoProcWindow();
    // Raised last, after the automatic execution window has had its chance to close.
    appsel::BringToFront(ViewForm);
}

void TForm_KyrMain::SPB_MainteClick(QObject* Sender)
{
    appsel::PlaceAndSelect(*this, 1, appsel::kMainte, Sender);
    CloseAutoProcWindow();
}

void TForm_KyrMain::SPB_ServiceClick(QObject* Sender)
{
    appsel::PlaceAndSelect(*this, 1, appsel::kService, Sender);
    CloseAutoProcWindow();
}

// Goes through SelectApplication, not PlaceAndSelect, so the Sender plays no part and the window
// is raised here explicitly.
void TForm_KyrMain::SPB_MeasureClick(QObject*)
{
    SelectApplication(appsel::kMeasure);
    // The engine is set up at the first selection that finds none; later clicks find it and leave
    // it as it is.
    if (MeasureForm && !MeasureForm->Engine())
        MeasureForm->InitMeasureEngine();
    CloseAutoProcWindow();
    appsel::BringToFront(appsel::AppWindowOf(1, appsel::kMeasure));
}

// The mouse position is dropped; only the button and the modifier keys count.
void TForm_KyrMain::SPB_ServiceMouseUp(QObject*, TMouseButton Button, Qt::KeyboardModifiers Shift, int, int)
{
    appsel::ServiceMouseUp(Button, Shift, this);
}

// The number 1 here and in the calls below is this window's screen, which tells the shared
// selection code which of the two strips is asking.
void TForm_KyrMain::SelectApplication(uint8_t Index)
{
    appsel::SelectApplication(*this, 1, Index);
}

void TForm_KyrMain::SyncSubAppButtons(uint8_t Index)
{
    appsel::SyncOtherAppButtons(1, Index);
}

void TForm_KyrMain::SetMagListMode(uint8_t Mode)
{
    if (MagListMode != Mode)
        MagListMode = Mode;
}

// The Show...App methods take no Sender and do not run the button handlers above, so they do not
// call CloseAutoProcWindow themselves.
void TForm_KyrMain::ShowStartupApp()
{
    appsel::ShowApplication(*this, 1, appsel::kStartup);
}

void TForm_KyrMain::ShowLinkageApp()
{
    appsel::ShowApplication(*this, 1, appsel::kLinkage);
}

void TForm_KyrMain::ShowProcessViewApp()
{
    appsel::ShowApplication(*this, 1, appsel::kProcessView);
}

void TForm_KyrMain::ShowImageApp()
{
    appsel::ShowApplication(*this, 1, appsel::kImage);
}

void TForm_KyrMain::ShowMainteApp()
{
    appsel::ShowApplication(*this, 1, appsel::kMainte);
}

void TForm_KyrMain::ShowServiceApp()
{
    appsel::ShowApplication(*this, 1, appsel::kService);
}

void TForm_KyrMain::ShowMeasureApp()
{
    appsel::ShowApplication(*this, 1, appsel::kMeasure);
}

void TForm_KyrMain::RdGroup_MouseActionClick(QObject*)
{
    appsel::MouseActionClick(*this, 1);
}

// The switch is passed as text, which the compiler cannot check against the member's name: a
// renamed box needs its text changed by hand. The other CkBox handlers below work the same way.
void TForm_KyrMain::CkBox_CrossMarkClick(QObject*)
{
    appsel::DispSwitchClick(*this, 1, "CkBox_CrossMark");
}

void TForm_KyrMain::CkBox_MicronBarClick(QObject*)
{
    appsel::DispSwitchClick(*this, 1, "CkBox_MicronBar");
}

void TForm_KyrMain::CkBox_CoordinateClick(QObject*)
{
    appsel::DispSwitchClick(*this, 1, "CkBox_Coordinate");
}

void TForm_KyrMain::CkBox_OpticsClick(QObject*)
{
    appsel::DispSwitchClick(*this, 1, "CkBox_Optics");
}

void TForm_KyrMain::CkBox_DateTimeClick(QObject*)
{
    appsel::DispSwitchClick(*this, 1, "CkBox_DateTime");
}

void TForm_KyrMain::CkBox_UserNameClick(QObject*)
{
    appsel::DispSwitchClick(*this, 1, "CkBox_UserName");
}

void TForm_KyrMain::CkBox_TitleClick(QObject*)
{
    appsel::DispSwitchClick(*this, 1, "CkBox_Title");
}

void TForm_KyrMain::CkBox_MemoClick(QObject*)
{
    appsel::DispSwitchClick(*this, 1, "CkBox_Memo");
}

// Takes no window and no screen number, unlike the calls around it: only the overlay to be filled
// is passed on.
void TForm_KyrMain::CopyInfoColorsTo(TKYRDispInfo* Overlay)
{
    appsel::CopyInfoColorsTo(Overlay);
}

void TForm_KyrMain::ApplyDispInfoSettings()
{
    appsel::ApplyDispInfoSettings(*this, 1);
}

void TForm_KyrMain::EnableImageControls()
{
    appsel::EnableImageControls(*this, 1);
}

void TForm_KyrMain::DisableImageControls()
{
    appsel::DisableImageControls(*this, 1);
}
