// The side panel's "Status" page, screen 0's twin of the main window's: the
// ion-source, vacuum and holder lamps, the stage position, the stage groups
// and the infrared view, refreshed every second while the Status or the Dual
// Scan page is shown.
#include "shell/strips/KyrMainFormSub.h"

#include <QPalette>

#include "foundation/controls/KYRStatusLabel.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/controls/KyrGroupBox.h"
#include "platform/base/Clock.h"
#include "platform/vcl/DoubleClick.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/camera/PopViewForm.h"
#include "shell/main/KyrMainForm.h"
#include "shell/events/StatusLamps.h"

namespace
{
// Builds the Status page and keeps its values current. CreateStatusPage makes the lamps with their
// captions, the stage position rows and the infrared group, then wires the page change and the
// timer. PageCtrl_MultiOpChange starts and stops that timer by the page shown, and a tick goes
// through RefreshStatusPage to the shared statuslamps functions, which get this panel's labels.
// The page has to be built before the first refresh, because the label members are handed on as
// they stand.
TKYRStatusLabel* lamp(QWidget* parent, const char* name, const char* captionName, const char* title, int top,
    TLabel** caption = nullptr)
{
    auto* label = new TLabel(QLatin1String(title), parent);
    label->setObjectName(QLatin1String(captionName));
    label->setGeometry(8, top, 110, 20);
    if (caption)
        *caption = label;
    auto* l = new TKYRStatusLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(124, top, 100, 20);
    return l;
}
} // namespace

void TForm_KyrMainSub::CreateStatusPage()
{
    QWidget* page = Sheet_Status;
    // The page holds more than the panel's 16-pixel captions fit.
    QFont small = page->font();
    small.setPixelSize(12);

    auto* vacuum = new TGroupBox(QStringLiteral("Vacuum & Sample Status"), page);
    vacuum->setObjectName(QStringLiteral("GroupBoxVacuumStatus"));
    vacuum->setGeometry(2, 4, 233, 112);
    vacuum->setFont(small);
    // The ion caption is not kept in a member, so the last argument stays null; the three captions
    // below are kept. The rows are 22 pixels apart.
    SLabel_IonNow = lamp(vacuum, "SLabel_IonNow", "Label_IonStatus", "Ion   Status", 20);
    SLabel_VacNow = lamp(vacuum, "SLabel_VacNow", "Label_VaccumeStatus", "Vac. Status", 42, &Label_VaccumeStatus);
    SLabel_TopNow = lamp(vacuum, "SLabel_TopNow", "Label_TopPlateStatus", "Top Plate", 64, &Label_TopPlateStatus);
    SLabel_SubChamberNow
        = lamp(vacuum, "SLabel_SubChamberNow", "LabelSubStatus", "Sub Chamber", 86, &LabelSubStatus);

    Panel_StageInfo = new TPanel(page);
    Panel_StageInfo->setObjectName(QStringLiteral("Panel_StageInfo"));
    Panel_StageInfo->setGeometry(0, 118, 239, 128);
    GroupBoxStagePosi = new TGroupBox(QStringLiteral("Stage Position"), Panel_StageInfo);
    GroupBoxStagePosi->setObjectName(QStringLiteral("GroupBoxStagePosi"));
    GroupBoxStagePosi->setGeometry(2, 2, 233, 124);
    GroupBoxStagePosi->setFont(small);
    // The four arrays run in parallel, in the order X, Y, Z, T, R. Adding or moving an axis means
    // changing them together, along with the loop's count.
    const char* axes[] = { "X (mm)", "Y (mm)", "Z (mm)", "T (deg)", "R (deg)" };
    const char* axisNames[] = { "Label_StageX", "Label_StageY", "Label_StageZ", "Label_StageT", "Label_StageR" };
    const char* names[] = { "Label_AdrX", "Label_AdrY", "Label_AdrZ", "Label_AdrT", "Label_AdrR" };
    TLabel** values[] = { &Label_AdrX, &Label_AdrY, &Label_AdrZ, &Label_AdrT, &Label_AdrR };
    for (int i = 0; i < 5; ++i) {
        auto* axis = new TLabel(QLatin1String(axes[i]), GroupBoxStagePosi);
        axis->setObjectName(QLatin1String(axisNames[i]));
        // Rows are 20 pixels apart: for i = 3, the T axis, y is 20 + 60 = 80.
        axis->setGeometry(30, 20 + i * 20, 64, 18);
        auto* value = new TLabel(QStringLiteral("   0.000"), GroupBoxStagePosi);
        value->setObjectName(QLatin1String(names[i]));
        value->setGeometry(120, 20 + i * 20, 76, 18);
        *values[i] = value;
    }
    OnDoubleClick(GroupBoxStagePosi, [this] { GroupBoxStagePosiDblClick(GroupBoxStagePosi); });

    KyrGroupBoxIRView = new TKyrGroupBox(Panel_StageInfo);
    KyrGroupBoxIRView->setObjectName(QStringLiteral("KyrGroupBoxIRView"));
    KyrGroupBoxIRView->setCaption(QStringLiteral("IR Image"));
    KyrGroupBoxIRView->setGeometry(161, 2, 76, 124);
    KyrGroupBoxIRView->setFont(small);
    // Starts hidden because it lies over the stage position box: that one reaches from x = 2 to
    // 235, and this group begins at 161. Shown without making room, it would cover part of the
    // position values.
    KyrGroupBoxIRView->setVisible(false);
    KyrBtnOpenIRView = new TKyrBtn(KyrGroupBoxIRView);
    KyrBtnOpenIRView->setObjectName(QStringLiteral("KyrBtnOpenIRView"));
    KyrBtnOpenIRView->setCaption(QStringLiteral("Open"));
    KyrBtnOpenIRView->setGeometry(8, 24, 60, 40);
    CheckBoxPopupIRView = new TCheckBox(KyrGroupBoxIRView);
    CheckBoxPopupIRView->setObjectName(QStringLiteral("CheckBoxPopupIRView"));
    CheckBoxPopupIRView->setText(QStringLiteral("Popup"));
    CheckBoxPopupIRView->setGeometry(8, 76, 64, 22);
    CheckBoxPopupIRView->setChecked(true);

    // Has to come before the loop, which uses the three stage groups without a null test.
    CreateStageButtons(page, QRect(2, 250, 237, 52));
    for (QWidget* g : std::initializer_list<QWidget*> { GroupBoxStageSearch, GroupBoxStageCtrl, GroupBoxStageLimitCtrl })
        g->setFont(small);

    PageCtrl_MultiOp->OnChange = [this](QObject* s) { PageCtrl_MultiOpChange(s); };
    // The timer gets its interval and handler here but is not started; that is left to
    // PageCtrl_MultiOpChange.
    TimerMonitor->setInterval(1000);
    TimerMonitor->OnTimer = [this] { TimerMonitorTimer(); };
}

void TForm_KyrMainSub::PageCtrl_MultiOpChange(QObject*)
{
    QWidget* active = PageCtrl_MultiOp->ActivePage();
    // Refreshes at once, since the first tick comes a second later and the page would show old
    // values until then.
    if (active == Sheet_Status)
        RefreshStatusPage();
    // On other pages the timer is stopped, so the instrument is not polled for labels nobody sees.
    TimerMonitor->setEnabled(active == Sheet_Status || active == Sheet_SharingScan);
}

void TForm_KyrMainSub::TimerMonitorTimer()
{
    // The status values are refreshed on the Dual Scan page too; the panning display is added
    // there.
    RefreshStatusPage();
    if (PageCtrl_MultiOp->ActivePage() == Sheet_SharingScan)
        ShowSemPanning();
}

void TForm_KyrMainSub::RefreshStatusPage()
{
    UpdateStagePositionLabels();
    UpdateHolderLamps();
    UpdateIonVacuumStatus();
}

void TForm_KyrMainSub::UpdateStagePositionLabels()
{
    // The labels must be listed in the order X, Y, Z, T, R. The background colour is read again on
    // each call, so a changed palette is picked up.
    statuslamps::ShowStagePositions({ Label_AdrX, Label_AdrY, Label_AdrZ, Label_AdrT, Label_AdrR },
        GroupBoxStagePosi->palette().color(QPalette::Window));
}

void TForm_KyrMainSub::UpdateHolderLamps()
{
    statuslamps::ShowHolder(SLabel_TopNow, SLabel_SubChamberNow);
}

void TForm_KyrMainSub::UpdateIonVacuumStatus()
{
    // If the status cannot be read, the ion lamp keeps its last state. The vacuum lamp is updated
    // either way.
    if (int code = 0; statuslamps::ReadIonStatus(code))
        ShowIonStatus(code);
    statuslamps::ShowVacuum(SLabel_VacNow);
}

void TForm_KyrMainSub::ShowIonStatus(int Code)
{
    statuslamps::ShowIonStatus(SLabel_IonNow, Code);
}

void TForm_KyrMainSub::KyrBtnOpenIRViewClick(QObject*)
{
    // Does nothing while the view window does not exist.
    if (FormPopView)
        FormPopView->Show();
}

void TForm_KyrMainSub::CheckBoxPopupIRViewClick(QObject*)
{
    // Hands the tick on to the main window, so that its popup setting follows this box.
    SetMainPopupIRView(CheckBoxPopupIRView->Checked());
}
