// The main window's "Status" page: the ion-source and vacuum lamps, the
// sample-holder lamps and the stage positions, refreshed every second while
// the page is shown and by the hardware events in between.
#include "shell/main/KyrMainForm.h"

#include <functional>

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>

#include "foundation/config/DebugDialog.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KYRStatusLabel.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/AutoProcWindow.h"
#include "foundation/windows/ProcessView.h"
#include "foundation/windows/SideStrip.h"
#include "foundation/windows/StartupScreen.h"
#include "platform/base/Clock.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/vcl/DoubleClick.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Font.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/camera/PopViewForm.h"
#include "screens/manager/Monitors.h"
#include "shell/menus/KeyState.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/events/StatusLamps.h"

Q_DECLARE_LOGGING_CATEGORY(lcServerEvents)

namespace
{
// A panel that reports a click, as the title panel does.
class ClickablePanel : public TPanel
{
public:
    // The callback is called later without a test for emptiness, so it must hold a function; an
    // empty one would throw at the first click.
    ClickablePanel(QWidget* parent, std::function<void()> onClick)
        : TPanel(parent)
        , onClick_(std::move(onClick))
    {
    }

protected:
    // A click counts at the release of the left button, and only with the pointer still over the
    // panel: pressing and then dragging off cancels it. Both position() and rect() are in the
    // panel's own coordinates.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        TPanel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onClick_();
    }

private:
    std::function<void()> onClick_;
};

// Makes one row, the title at the left and the lamp at x 124, and returns the lamp. The title
// label can be found afterwards only through its object name; the parent owns both.
TKYRStatusLabel* Lamp(QWidget* parent, const char* name, const char* captionName, const char* title, int top)
{
    auto* caption = new TLabel(QLatin1String(title), parent);
    caption->setObjectName(QLatin1String(captionName));
    caption->setGeometry(8, top, 110, 20);
    auto* lamp = new TKYRStatusLabel(parent);
    lamp->setObjectName(QLatin1String(name));
    lamp->setGeometry(124, top, 100, 20);
    return lamp;
}

} // namespace

// Builds the pages and leaves the timer off. It has to run before the other methods here, which
// use these widgets without testing them for null.
void TForm_KyrMain::createStatusPage()
{
    PageCtrl_MultiOp = new TPageControl(this);
    PageCtrl_MultiOp->setObjectName(QStringLiteral("PageCtrl_MultiOp"));
    PageCtrl_MultiOp->setGeometry(0, 520, 256, 276);
    Sheet_ImageCtrl = new TTabSheet(PageCtrl_MultiOp, QStringLiteral("Image"));
    Sheet_ImageCtrl->setObjectName(QStringLiteral("Sheet_ImageCtrl"));
    Sheet_Status = new TTabSheet(PageCtrl_MultiOp, QStringLiteral("Status"));
    Sheet_Status->setObjectName(QStringLiteral("Sheet_Status"));
    Sheet_DieMap = new TTabSheet(PageCtrl_MultiOp, QStringLiteral("Map"));
    Sheet_DieMap->setObjectName(QStringLiteral("Sheet_DieMap"));
    // Connected after the three sheets exist, because the handler compares the active page with
    // them. The handler also uses TimerMonitor, made at the end of this method, so no page may be
    // changed before then.
    PageCtrl_MultiOp->OnChange = [this](QObject* s) { PageCtrl_MultiOpChange(s); };

    auto* vacuum = new TGroupBox(QStringLiteral("Vacuum & Sample Status"), Sheet_Status);
    vacuum->setGeometry(4, 4, 236, 112);
    SLabel_IonNow = Lamp(vacuum, "SLabel_IonNow", "Label_IonStatus", "Ion   Status", 20);
    SLabel_VacNow = Lamp(vacuum, "SLabel_VacNow", "Label_VaccumeStatus", "Vac. Status", 42);
    SLabel_TopNow = Lamp(vacuum, "SLabel_TopNow", "Label_TopPlateStatus", "Top Plate", 64);
    SLabel_SubChamberNow = Lamp(vacuum, "SLabel_SubChamberNow", "LabelSubStatus", "Sub Chamber", 86);

    Panel_StageInfo = new TPanel(Sheet_Status);
    Panel_StageInfo->setObjectName(QStringLiteral("Panel_StageInfo"));
    Panel_StageInfo->setGeometry(0, 118, 248, 128);
    GroupBoxStagePosi = new TGroupBox(QStringLiteral("Stage Position"), Panel_StageInfo);
    GroupBoxStagePosi->setObjectName(QStringLiteral("GroupBoxStagePosi"));
    GroupBoxStagePosi->setGeometry(4, 2, 236, 124);
    const char* axes[] = { "X (mm)", "Y (mm)", "Z (mm)", "T (deg)", "R (deg)" };
    const char* axisNames[] = { "Label_StageX", "Label_StageY", "Label_StageZ", "Label_StageT", "Label_StageR" };
    const char* names[] = { "Label_AdrX", "Label_AdrY", "Label_AdrZ", "Label_AdrT", "Label_AdrR" };
    // Addresses of the members, so that the loop can fill them. These five arrays run in parallel:
    // entry i gives the text, names and members of row i, at y 20 + 20 * i, so an axis must be
    // moved in all of them together.
    TLabel** axisLabels[] = { &Label_StageX, &Label_StageY, &Label_StageZ, &Label_StageT, &Label_StageR };
    TLabel** values[] = { &Label_AdrX, &Label_AdrY, &Label_AdrZ, &Label_AdrT, &Label_AdrR };
    for (int i = 0; i < 5; ++i) {
        auto* axis = new TLabel(QLatin1String(axes[i]), GroupBoxStagePosi);
        axis->setObjectName(QLatin1String(axisNames[i]));
        axis->setGeometry(30, 20 + i * 20, 64, 18);
        *axisLabels[i] = axis;
        // Eight characters, the same width as the "%8.3f" that later replaces it.
        auto* value = new TLabel(QStringLiteral("   0.000"), GroupBoxStagePosi);
        value->setObjectName(QLatin1String(names[i]));
        value->setGeometry(120, 20 + i * 20, 76, 18);
        *values[i] = value;
    }

    KyrGroupBoxIRView = new TKyrGroupBox(Panel_StageInfo);
    KyrGroupBoxIRView->setObjectName(QStringLiteral("KyrGroupBoxIRView"));
    KyrGroupBoxIRView->setCaption(QStringLiteral("IR Image"));
    KyrGroupBoxIRView->setGeometry(168, 2, 76, 124);
    // Stays hidden until LayoutStagePositionGroup finds the option; until then it would overlap
    // the position group, which is 236 wide here.
    KyrGroupBoxIRView->setVisible(false);
    KyrBtnOpenIRView = new TKyrBtn(KyrGroupBoxIRView);
    KyrBtnOpenIRView->setObjectName(QStringLiteral("KyrBtnOpenIRView"));
    KyrBtnOpenIRView->setCaption(QStringLiteral("Open"));
    KyrBtnOpenIRView->setGeometry(8, 24, 60, 40);
    KyrBtnOpenIRView->OnClick = [this](QObject* s) { KyrBtnOpenIRViewClick(s); };
    CheckBoxPopupIRView = new TCheckBox(KyrGroupBoxIRView);
    CheckBoxPopupIRView->setObjectName(QStringLiteral("CheckBoxPopupIRView"));
    CheckBoxPopupIRView->setText(QStringLiteral("Popup"));
    CheckBoxPopupIRView->setGeometry(8, 76, 64, 22);
    // Ticked before OnClick is set, so building the page cannot run the handler and reach
    // SetSidePopupIRView.
    CheckBoxPopupIRView->setChecked(true);
    CheckBoxPopupIRView->OnClick = [this](QObject* s) { CheckBoxPopupIRViewClick(s); };
    CreateStageButtons(Sheet_Status, QRect(2, 248, 246, 38));
    OnDoubleClick(GroupBoxStagePosi, [this] { GroupBoxStagePosiDblClick(GroupBoxStagePosi); });

    // The title strip's text is the model and version; the strip itself
    // sits above the application buttons.
    Panel_Type = new ClickablePanel(this, [this] { Panel_TypeClick(Panel_Type); });
    Panel_Type->setObjectName(QStringLiteral("Panel_Type"));
    Panel_Type->setGeometry(0, 0, 256, 20);

    TimerMonitor = new TTimer(this);
    TimerMonitor->setObjectName(QStringLiteral("TimerMonitor"));
    TimerMonitor->setInterval(1000);
    // PageCtrl_MultiOpChange turns the timer on when the Status page is opened.
    TimerMonitor->setEnabled(false);
    TimerMonitor->OnTimer = [this] { TimerMonitorTimer(); };
}

void TForm_KyrMain::PageCtrl_MultiOpChange(QObject*)
{
    if (PageCtrl_MultiOp->ActivePage() == Sheet_Status) {
        // Refreshed at once, since the timer's first tick comes a full second later and the page
        // would show old values until then.
        RefreshStatusPage();
        TimerMonitor->setEnabled(true);
    } else {
        TimerMonitor->setEnabled(false);
    }
    if (PageCtrl_MultiOp->ActivePage() == Sheet_DieMap)
        UpdateLinkageWaferPosition();
}

void TForm_KyrMain::TimerMonitorTimer()
{
    RefreshStatusPage();
}

// The three steps do not depend on each other: a failed stage or holder read is caught inside
// statuslamps, so the lamps after it are still updated.
void TForm_KyrMain::RefreshStatusPage()
{
    UpdateStagePositionLabels();
    UpdateHolderLamps();
    UpdateIonVacuumStatus();
}

void TForm_KyrMain::UpdateStagePositionLabels()
{
    // A still axis gets the group's own background and so blends in with it. The colour is read at
    // each refresh and follows a change of the group's palette.
    statuslamps::ShowStagePositions({ Label_AdrX, Label_AdrY, Label_AdrZ, Label_AdrT, Label_AdrR },
        GroupBoxStagePosi->palette().color(QPalette::Window));
}

void TForm_KyrMain::UpdateHolderLamps()
{
    statuslamps::ShowHolder(SLabel_TopNow, SLabel_SubChamberNow);
}

// Kept apart from the reading of the control, so a code that is already known can be shown
// directly.
void TForm_KyrMain::ShowIonStatus(int Code)
{
    statuslamps::ShowIonStatus(SLabel_IonNow, Code);
}

void TForm_KyrMain::UpdateIonVacuumStatus()
{
    // Without the control the ion lamp keeps what it last showed, while the vacuum lamp is still
    // refreshed.
    if (int code = 0; statuslamps::ReadIonStatus(code))
        ShowIonStatus(code);
    statuslamps::ShowVacuum(SLabel_VacNow);
}

// Divides the panel between the stage positions and the "IR Image" group. With the panel 248 wide
// and the IR group 76, the position group becomes 156 wide and ends at x 160, clear of the IR
// group at 168; without the option it is 236. The value labels, 76 wide, then end at 150 or 196,
// inside the group in both cases.
void TForm_KyrMain::LayoutStagePositionGroup()
{
    const bool ir = MainHasOption("IR CCD");
    const int panel = Panel_StageInfo->width();
    GroupBoxStagePosi->resize(ir ? panel - KyrGroupBoxIRView->width() - 16 : panel - 12, GroupBoxStagePosi->height());
    KyrGroupBoxIRView->setVisible(ir);
    const int axisLeft = ir ? 10 : 30;
    const int valueLeft = ir ? 74 : 120;
    // Only x is set and each row keeps its y, so running this again after another login gives the
    // same layout.
    for (TLabel* axis : { Label_StageX, Label_StageY, Label_StageZ, Label_StageT, Label_StageR })
        axis->move(axisLeft, axis->y());
    for (TLabel* value : { Label_AdrX, Label_AdrY, Label_AdrZ, Label_AdrT, Label_AdrR })
        value->move(valueLeft, value->y());
    // Labels that have no font of their own inherit this one from the group.
    QFont font = GroupBoxStagePosi->font();
    SetFontSize(font, 9);
    GroupBoxStagePosi->setFont(font);
}

void TForm_KyrMain::KyrBtnOpenIRViewClick(QObject*)
{
    if (FormPopView)
        FormPopView->Show();
}

void TForm_KyrMain::CheckBoxPopupIRViewClick(QObject*)
{
    SetSidePopupIRView(CheckBoxPopupIRView->Checked());
}

// A plain click opens the DebugDialog, for user level 3 only. With Ctrl held the click switches
// between the side panel and the start-up screen instead, and never opens the dialog.
void TForm_KyrMain::Panel_TypeClick(QObject*)
{
    // Either source is enough. queryKeyboardModifiers asks the window system for the present
    // state, so it also sees a Ctrl whose key press went to another window.
    const bool ctrl
        = IsKeyHeld(Qt::Key_Control) || QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    if (!ctrl) {
        if (KyrSysInfo && KyrSysInfo->GetUserLevel() == 3 && DebugDialog)
            DebugDialog->Show();
        return;
    }
    // With a single monitor, or before the side panel exists, there is nothing to switch between.
    if (Monitors().size() < 2 || !Form_KyrMainSub)
        return;
    if (Form_KyrMainSub->isVisible()) {
        // Running work blocks only the way to the start-up screen; showing the hidden side panel
        // below needs a login but is not held up by processing.
        if (ProcessViewProcessing() || AutoProcRunning())
            return;
        // Hiding comes before the click: in the other order it could hide what the click had just
        // shown.
        HideAllWindows();
        SPB_StartupSp->setDown(true);
        SPB_StartupSp->Click();
    } else if (StartupLoginDown()) {
        Form_KyrMainSub->Show();
    }
}
