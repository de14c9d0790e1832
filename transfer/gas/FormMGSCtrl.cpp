/*
 * Builds the multi-gas panel in code and turns its buttons into valve, flow and evacuation work. A
 * handler finds its row from the sender, takes the gas from MGS3Ctrl and acts at once, or starts a
 * worker for degassing or line evacuation whose end calls back to reset the buttons.
 * RefreshGasLines rebuilds the assignment of gases to lines and valves from the two gas lists.
 * FormCreate has to run first, because the gas handlers return while MGS3Ctrl is null, and
 * FormDestroy stops the workers before it closes the lines.
 */
#include "transfer/gas/FormMGSCtrl.h"

#include <cmath>

#include <QEvent>
#include <QLoggingCategory>
#include <QScrollBar>

#include "columns/can/ZSEMCanIF.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/PowerLabel.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/GasGuns.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/windows/StartupScreen.h"
#include "transfer/TransferLink.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"
#include "transfer/gas/GasService.h"
#include "transfer/gas/mgs/MGS3Ctrl.h"
#include "transfer/gas/mgs/MGSThreads.h"
#include "transfer/gas/mgs/MGSValves.h"

Q_LOGGING_CATEGORY(lcMGSPanel, "kyr.transfer.mgs.panel")

TFormMGSCtrl* FormMGSCtrl = nullptr;
// There is one handle for each kind of work, not for each row, so a stop request from any row's
// button goes to the same worker.
TMGSThreadHandle PanelMonitorThread;
TMGSThreadHandle PanelDegasThread;
TMGSThreadHandle PanelLineEvacThread;
// Written when a degas or a line evacuation starts and read when it ends, to decide whether the
// start-up window shows the power as on again.
bool PanelPowerWasOn = false;

namespace
{

const char* const kLetters[] = { "A", "B", "C", "D", "E" };

// The parent passed in owns the widget, as usual in Qt, so nothing made through this helper is
// deleted by hand.
template <class T> T* make(QWidget* parent, const QString& name, const QRect& r)
{
    auto* w = new T(parent);
    w->setObjectName(name);
    w->setGeometry(r);
    return w;
}

TKyrBtn* button(QWidget* parent, const QString& name, const QString& caption, const QRect& r, bool toggle = false)
{
    auto* b = make<TKyrBtn>(parent, name, r);
    b->setCaption(caption);
    if (toggle) {
        // The counter is static, so each toggle button gets a group number of its own, starting at
        // 901. Two buttons in one group would release each other; alone in its group, and with
        // all-up allowed, a button stays down until it is pressed again.
        static int group = 900;
        b->setGroupIndex(++group);
        b->setAllowAllUp(true);
    }
    return b;
}

TLabel* label(QWidget* parent, const QString& name, const QString& caption, const QRect& r)
{
    auto* l = make<TLabel>(parent, name, r);
    l->setAutoSize(false);
    l->setCaption(caption);
    return l;
}

// The gas lists of the maintenance window (or of the gas service before it).
std::array<TGasGunCtrl*, 2> gasLists()
{
    // One list is enough to take the pair from the maintenance window, so either entry can be null
    // and the caller has to test each.
    if (gasguns::Etch() || gasguns::Depo())
        return { gasguns::Etch(), gasguns::Depo() };
    if (GasService)
        return { GasService->EtchGasGun.get(), GasService->DepoGasGun.get() };
    return { nullptr, nullptr };
}

// Without system information the level is 0, which applyLayout treats as an operator layout with
// flow editing disabled.
int userLevel()
{
    return KyrSysInfo ? KyrSysInfo->GetUserLevel() : 0;
}

// Runs a handler; a link fault becomes a message instead of an escaped
// exception.
template <class F> void guarded(F&& f)
{
    // A fault skips the rest of the handler body, but the code after guarded still runs. State
    // that has to be restored in any case therefore belongs after the call, as
    // KyrBtn_MGSSelectClick does when it unlocks its buttons.
    try {
        f();
    } catch (const std::exception& e) {
        HandleException(e);
    }
}

} // namespace

TFormMGSCtrl::TFormMGSCtrl(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormMGSCtrl"));
    setWindowTitle(QStringLiteral("MGS"));
    setStayOnTop(true);
    resize(910, 711);
    QFont f(QStringLiteral("Arial"));
    setFont(f);
    PageControl_MGS = make<TPageControl>(this, QStringLiteral("PageControl_MGS"), QRect(0, 0, 910, 711));
    TabSheet_MGS = new TTabSheet(PageControl_MGS, QStringLiteral("MGS"));
    TabSheet_MGS->setObjectName(QStringLiteral("TabSheet_MGS"));
    Panel_MGSBase = make<TPanel>(TabSheet_MGS, QStringLiteral("Panel_MGSBase"), QRect(0, 0, 902, 330));
    // The four builders hang their widgets on TabSheet_MGS or Panel_MGSBase, so both have to exist
    // before this point.
    createLineRows();
    createOperationPanel();
    createValveRows();
    createSystemPanel();
}

// After FormDestroy the pointer is null and the delete does nothing.
TFormMGSCtrl::~TFormMGSCtrl()
{
    // A panel deleted without its destroy step still gives its line control back.
    delete MGS3Ctrl;
}

// Builds five equal rows, one for each gas line. Line numbers and tags count from 1 but the Lines
// array counts from 0: row C has i = 2, tag 3, and its top at 30 + 2 * 56 = 142. Buttons made with
// the toggle flag keep their state, the OPEN and CLOSE pairs are plain push buttons.
void TFormMGSCtrl::createLineRows()
{
    Panel_MGS_Title = make<TPanel>(Panel_MGSBase, QStringLiteral("Panel_MGS_Title"), QRect(0, 0, 902, 28));
    label(Panel_MGS_Title, QStringLiteral("Label_MGSName"), QStringLiteral("Name"), QRect(90, 6, 60, 16));
    KyrLabel_MGSLine = label(Panel_MGS_Title, QStringLiteral("KyrLabel_MGSLine"), QStringLiteral("Line"), QRect(240, 6, 60, 16));
    label(Panel_MGS_Title, QStringLiteral("Label_MGSFlowControl"), QStringLiteral("Flow Control"), QRect(400, 6, 100, 16));
    KyrLabel_MGSLineEvac
        = label(Panel_MGS_Title, QStringLiteral("KyrLabel_MGSLineEvac"), QStringLiteral("Line Evac"), QRect(740, 6, 70, 16));
    KyrLabel_MGSLineEvacValve = label(
        Panel_MGS_Title, QStringLiteral("KyrLabel_MGSLineEvacValve"), QStringLiteral("Evac Valve"), QRect(815, 6, 80, 16));
    CkBox_FlowEdit = make<TCheckBox>(Panel_MGS_Title, QStringLiteral("CkBox_FlowEdit"), QRect(330, 4, 60, 20));
    CkBox_FlowEdit->setCaption(QStringLiteral("Edit"));
    CkBox_FlowEdit->OnClick = [this](QObject* s) { CkBox_FlowEditClick(s); };

    for (int i = 0; i < 5; ++i) {
        const QString x = QLatin1String(kLetters[i]);
        TMGSLineRow& r = Lines[static_cast<size_t>(i)];
        r.Panel = make<TPanel>(Panel_MGSBase, QStringLiteral("Panel_MGS_Line") + x, QRect(0, 30 + i * 56, 902, 54));
        r.Panel->setTag(i + 1);
        // The panel and its name label get no click handler; a press on either arrives through
        // eventFilter, which selects the line.
        r.Panel->installEventFilter(this);
        r.Check = make<TCheckBox>(r.Panel, QStringLiteral("CkBox_MGS") + x, QRect(6, 16, 70, 20));
        r.Check->setCaption(QStringLiteral("Line ") + x);
        r.Name = label(r.Panel, QStringLiteral("KyrLabel_MGS%1_Name").arg(x), QString(), QRect(80, 8, 150, 20));
        r.Name->setTag(i + 1);
        r.Name->installEventFilter(this);
        r.ValveNo = label(r.Panel, QStringLiteral("KyrLabel_MGS2_ValveNo_Line") + x, QString(), QRect(80, 30, 80, 16));
        r.ValveNo->setVisible(false);
        r.LineOn = button(r.Panel, QStringLiteral("KyrBtn_MGS%1_LineOn").arg(x), QStringLiteral("Line Open"),
            QRect(236, 8, 80, 40), true);
        r.LineOn->setTag(i + 1);
        r.LineOn->OnClick = [this](QObject* s) { KyrBtn_MGS_LineOnClick(s); };
        r.Flow = make<QScrollBar>(r.Panel, QStringLiteral("ScrollBar_MGS_Flow") + x, QRect(322, 18, 150, 18));
        r.Flow->setOrientation(Qt::Horizontal);
        // The bar counts in tenths of a percent: 1000 is 100 %, and a page step of 50 moves the
        // flow by 5 %.
        r.Flow->setRange(0, 1000);
        r.Flow->setPageStep(50);
        r.Flow->setEnabled(false);
        r.Flow->setProperty("Tag", i + 1);
        // valueChanged also fires when code moves the bar, not just the operator. Loading a gas in
        // RefreshGasLines therefore reaches ScrollBar_MGS_FlowChange too whenever the value
        // differs from the one shown.
        connect(r.Flow, &QScrollBar::valueChanged, this, [this, flow = r.Flow] { ScrollBar_MGS_FlowChange(flow); });
        r.MFCClose = button(r.Panel, QStringLiteral("KyrBtn_MGS%1_MFC_Close").arg(x), QStringLiteral("Close"),
            QRect(476, 8, 52, 40), true);
        r.MFCClose->setTag(i + 1);
        r.MFCClose->setEnabled(false);
        r.MFCClose->OnClick = [this](QObject* s) { KyrBtn_MGSA_MF_CloseClick(s); };
        r.FlowLabel = label(r.Panel, QStringLiteral("KyrLabel_MGS%1_Flow").arg(x), QStringLiteral("  0 %"), QRect(530, 18, 48, 18));
        r.MFCFull = button(r.Panel, QStringLiteral("KyrBtn_MGS%1_MFC_Full").arg(x), QStringLiteral("Full"),
            QRect(580, 8, 48, 40), true);
        r.MFCFull->setTag(i + 1);
        r.MFCFull->setEnabled(false);
        r.MFCFull->OnClick = [this](QObject* s) { KyrBtn_MGS_MFC_FullClick(s); };
        r.OpenLine = button(r.Panel, QStringLiteral("KyrBtn_MGSOpenLine") + x, QStringLiteral("OPEN"), QRect(630, 4, 60, 22));
        r.CloseLine = button(r.Panel, QStringLiteral("KyrBtn_MGSCloseLine") + x, QStringLiteral("CLOSE"), QRect(630, 28, 60, 22));
        r.OpenLine->setVisible(false);
        r.CloseLine->setVisible(false);
        // These buttons address the valve by line number and do not ask which gas is on the line.
        // The number i is captured by value because the click comes after the loop has ended; the
        // inner capture by reference is fine since guarded runs its function before it returns.
        r.OpenLine->OnClick = [i](QObject*) { guarded([&] { mgs::OpenLine(TransferLink(), i + 1, true); }); };
        r.CloseLine->OnClick = [i](QObject*) { guarded([&] { mgs::OpenLine(TransferLink(), i + 1, false); }); };
        r.Status = label(r.Panel, QStringLiteral("KyrLabel_Line%1Status").arg(x), QStringLiteral("Line ") + x, QRect(692, 6, 60, 18));
        r.MonitorFlow = label(r.Panel, QStringLiteral("KyrLabel_MGSFlow") + x, QStringLiteral("Flow ") + x, QRect(692, 30, 60, 18));
        r.Evac = button(r.Panel, QStringLiteral("KyrBtn_MGSEvacLine") + x, QStringLiteral("Evac"), QRect(756, 8, 56, 40), true);
        r.Evac->setTag(i + 1);
        r.Evac->setVisible(false);
        r.Evac->OnClick = [this](QObject* s) { KyrBtn_MGSEvacLineClick(s); };
        r.EvacOpen = button(r.Panel, QStringLiteral("KyrBtn_MGSEvacOpen") + x, QStringLiteral("OPEN"), QRect(820, 4, 60, 22));
        r.EvacClose = button(r.Panel, QStringLiteral("KyrBtn_MGSEvacClose") + x, QStringLiteral("CLOSE"), QRect(820, 28, 60, 22));
        r.EvacOpen->setVisible(false);
        r.EvacClose->setVisible(false);
        r.EvacOpen->OnClick = [i](QObject*) { guarded([&] { mgs::OpenEvac4ch(TransferLink(), i + 1, true); }); };
        r.EvacClose->OnClick = [i](QObject*) { guarded([&] { mgs::OpenEvac4ch(TransferLink(), i + 1, false); }); };
    }
}

void TFormMGSCtrl::createOperationPanel()
{
    Panel_MGS_Operation = make<TPanel>(TabSheet_MGS, QStringLiteral("Panel_MGS_Operation"), QRect(0, 332, 902, 84));
    KyrBtn_MGSEvac = button(Panel_MGS_Operation, QStringLiteral("KyrBtn_MGSEvac"), QStringLiteral("Evac"), QRect(6, 20, 60, 40), true);
    KyrBtn_MGSEvac->setVisible(false);
    KyrBtn_MGSEvac->OnClick = [this](QObject* s) { KyrBtn_MGSEvacClick(s); };
    KyrLabel_MGSEvacValve1 = label(Panel_MGS_Operation, QStringLiteral("KyrLabel_MGSEvacValve1"), QStringLiteral("Evac V1 Close"), QRect(80, 10, 110, 18));
    KyrLabel_MGSEvacValve2 = label(Panel_MGS_Operation, QStringLiteral("KyrLabel_MGSEvacValve2"), QStringLiteral("Evac V2 Close"), QRect(80, 32, 110, 18));
    KyrLabel_MGSVGValve = label(Panel_MGS_Operation, QStringLiteral("KyrLabel_MGSVGValve"), QStringLiteral("VG Valve"), QRect(80, 54, 110, 18));
    KyrLabel_MGSGasNozzle = label(Panel_MGS_Operation, QStringLiteral("KyrLabel_MGSGasNozzle"), QStringLiteral("Nozzle Down"), QRect(200, 10, 110, 18));
    // The boxes are 140 wide and start 144 apart, which leaves a gap of 4; the last one ends at
    // 752 + 140 = 892, inside the panel's 902.
    auto group = [this](const char* name, const QString& caption, int left) {
        auto* g = make<TGroupBox>(Panel_MGS_Operation, QLatin1String(name), QRect(left, 4, 140, 76));
        g->setCaption(caption);
        return g;
    };
    GrBox_MGSEvacValve1 = group("GrBox_MGSEvacValve1", QStringLiteral("Evac Valve 1"), 320);
    GrBox_MGSEvacValve2 = group("GrBox_MGSEvacValve2", QStringLiteral("Evac Valve 2"), 464);
    GroupBox_VG = group("GroupBox_VG", QStringLiteral("VG Valve"), 608);
    GrBox_MGSNozzle = group("GrBox_MGSNozzle", QStringLiteral("Nozzle"), 752);
    // Makes the two push buttons of a box, left one first. The std::tie calls below depend on that
    // order to put each button into its own member.
    auto pair = [](TGroupBox* g, const char* a, const QString& ca, const char* b, const QString& cb) {
        return std::make_pair(button(g, QLatin1String(a), ca, QRect(8, 22, 60, 44)), button(g, QLatin1String(b), cb, QRect(72, 22, 60, 44)));
    };
    std::tie(KyrBtn_MGSEvacValve1Open, KyrBtn_MGSEvacValve1Close)
        = pair(GrBox_MGSEvacValve1, "KyrBtn_MGSEvacValve1Open", "OPEN", "KyrBtn_MGSEvacValve1Close", "CLOSE");
    std::tie(KyrBtn_MGSEvacValve2Open, KyrBtn_MGSEvacValve2Close)
        = pair(GrBox_MGSEvacValve2, "KyrBtn_MGSEvacValve2Open", "OPEN", "KyrBtn_MGSEvacValve2Close", "CLOSE");
    std::tie(KyrBtn_MGSVGValveOpen, KyrBtn_MGSVGValveClose)
        = pair(GroupBox_VG, "KyrBtn_MGSVGValveOpen", "OPEN", "KyrBtn_MGSVGValveClose", "CLOSE");
    std::tie(KyrBtn_MGSNozzleUp, KyrBtn_MGSNozzleDown) = pair(GrBox_MGSNozzle, "KyrBtn_MGSNozzleUp", "UP", "KyrBtn_MGSNozzleDown", "DOWN");
    KyrBtn_MGSEvacValve1Open->OnClick = [](QObject*) { guarded([] { TransferLink().OpenMGSGunVEvac1(true); }); };
    KyrBtn_MGSEvacValve1Close->OnClick = [](QObject*) { guarded([] { TransferLink().OpenMGSGunVEvac1(false); }); };
    KyrBtn_MGSEvacValve2Open->OnClick = [](QObject*) { guarded([] { TransferLink().OpenMGSGunVEvac2(true); }); };
    KyrBtn_MGSEvacValve2Close->OnClick = [](QObject*) { guarded([] { TransferLink().OpenMGSGunVEvac2(false); }); };
    KyrBtn_MGSVGValveOpen->OnClick = [](QObject*) { guarded([] { TransferLink().OpenMGSVEvac(true); }); };
    KyrBtn_MGSVGValveClose->OnClick = [](QObject*) { guarded([] { TransferLink().OpenMGSVEvac(false); }); };
    // The link call asks whether to lower the nozzle, so UP passes false and DOWN passes true, the
    // reverse of the open and close buttons above.
    KyrBtn_MGSNozzleUp->OnClick = [](QObject*) { guarded([] { TransferLink().LowerMGSNozzle(false); }); };
    KyrBtn_MGSNozzleDown->OnClick = [](QObject*) { guarded([] { TransferLink().LowerMGSNozzle(true); }); };
}

void TFormMGSCtrl::createValveRows()
{
    Panel_4CHGun_Operation = make<TPanel>(TabSheet_MGS, QStringLiteral("Panel_4CHGun_Operation"), QRect(0, 418, 902, 150));
    for (int n = 1; n <= 4; ++n) {
        TMGSValveRow& v = Valves[static_cast<size_t>(n - 1)];
        // Rows are 36 high and 37 apart, so the fourth starts at 111 and ends at 147, within the
        // 150 of the panel. As with the lines, n counts from 1 and the array from 0.
        v.Panel = make<TPanel>(Panel_4CHGun_Operation, QStringLiteral("Panel_MGS2_CH%1").arg(n), QRect(0, (n - 1) * 37, 902, 36));
        v.Title = label(v.Panel, QStringLiteral("Label_MGS2_V%1").arg(n), QStringLiteral("MGS V%1").arg(n), QRect(6, 10, 60, 16));
        v.State = label(v.Panel, QStringLiteral("KyrLabel_GasValve_CH%1").arg(n), QStringLiteral("Gas Valve"), QRect(70, 10, 110, 16));
        v.GasName = label(v.Panel, QStringLiteral("KyrLabel_GasNameV%1").arg(n), QString(), QRect(186, 10, 150, 16));
        v.Select = button(v.Panel, QStringLiteral("KyrBtn_V%1Select").arg(n), QStringLiteral("Open"), QRect(340, 2, 70, 32), true);
        v.Select->setTag(n);
        v.Select->OnClick = [this](QObject* s) { KyrBtn_MGSSelectClick(s); };
        v.Degas = button(v.Panel, QStringLiteral("KyrBtn_MGSDegasV%1").arg(n), QStringLiteral("Degas"), QRect(416, 2, 70, 32), true);
        v.Degas->setTag(n);
        v.Degas->OnClick = [this](QObject* s) { KyrBtn_MGSDegasClick(s); };
        v.Group = make<TGroupBox>(v.Panel, QStringLiteral("GrBox_MGS2Valve_CH%1").arg(n), QRect(500, 0, 150, 36));
        v.Group->setCaption(QStringLiteral("Gas Valve"));
        v.Open = button(v.Group, QStringLiteral("KyrBtn_ValveOpen_CH%1").arg(n), QStringLiteral("OPEN"), QRect(6, 12, 66, 22));
        v.Close = button(v.Group, QStringLiteral("KyrBtn_ValveClose_CH%1").arg(n), QStringLiteral("CLOSE"), QRect(76, 12, 66, 22));
        // Drives the valve by its number without looking at ValveGas, so it also works on a row
        // that has no gas. The Select button beside it is the way that goes through the gas and
        // the line control.
        v.Open->OnClick = [n](QObject*) { guarded([&] { mgs::OpenGas4ch(TransferLink(), n, true); }); };
        v.Close->OnClick = [n](QObject*) { guarded([&] { mgs::OpenGas4ch(TransferLink(), n, false); }); };
    }
}

void TFormMGSCtrl::createSystemPanel()
{
    Panel_MGSSystem = make<TPanel>(TabSheet_MGS, QStringLiteral("Panel_MGSSystem"), QRect(0, 570, 902, 112));
    KyrLabel_MGSTempError = label(Panel_MGSSystem, QStringLiteral("KyrLabel_MGSTempError"),
        QStringLiteral("  Gas Injector Temperature Error  "), QRect(6, 4, 260, 20));
    KyrLabel_MGSTempError->setColor(clYellow);
    KyrLabel_MGSTempError->setFontColor(clRed);
    KyrLabel_MGSTempError->setVisible(false);
    KyrBtn_DegasTimeSave = button(Panel_MGSSystem, QStringLiteral("KyrBtn_DegasTimeSave"), QStringLiteral("Save"), QRect(6, 60, 60, 40));
    KyrBtn_DegasTimeSave->OnClick = [this](QObject* s) { KyrBtn_DegasTimeSaveClick(s); };
    KyrBtn_SelectGIS = button(Panel_MGSSystem, QStringLiteral("KyrBtn_SelectGIS"), QStringLiteral("GIS Ctrl"), QRect(70, 60, 70, 40), true);
    KyrBtn_SelectGIS->setVisible(false);
    KyrBtn_SelectGIS->OnClick = [this](QObject* s) { KyrBtn_SelectGISClick(s); };

    GroupBox_Evac = make<TGroupBox>(Panel_MGSSystem, QStringLiteral("GroupBox_Evac"), QRect(150, 4, 260, 104));
    GroupBox_Evac->setCaption(QStringLiteral("Evac"));
    GroupBox_DegasLineEvac = make<TGroupBox>(Panel_MGSSystem, QStringLiteral("GroupBox_DegasLineEvac"), QRect(414, 4, 220, 104));
    GroupBox_DegasLineEvac->setCaption(QStringLiteral("Degas/Line Evac"));
    // Adds a caption and a spin edit limited to 0 to 1000 in steps of 10. The starting value
    // passed in stands until FormCreate replaces it with the time held by the line control.
    auto spin = [this](TGroupBox* g, const char* name, const QString& caption, int top, int value) {
        label(g, QStringLiteral("Label_") + QLatin1String(name), caption, QRect(8, top + 3, 140, 16));
        auto* e = make<TSpinEdit>(g, QLatin1String(name), QRect(150, top, 70, 22));
        e->setMinValue(0);
        e->setMaxValue(1000);
        e->setSingleStep(10);
        e->setValue(value);
        return e;
    };
    SpinEdit_MGSGIEvacTime = spin(GroupBox_Evac, "SpinEdit_MGSGIEvacTime", QStringLiteral("GI Evac Time (sec)"), 20, 10);
    SpinEdit_MGSEvacTime = spin(GroupBox_Evac, "SpinEdit_MGSEvacTime", QStringLiteral("Line Evac Time (sec)"), 46, 10);
    SpinEdit_MGSFlowTime = spin(GroupBox_Evac, "SpinEdit_MGSFlowTime", QStringLiteral("Flow Time (sec)"), 72, 10);
    SpinEdit_DegasTime = spin(GroupBox_DegasLineEvac, "SpinEdit_DegasTime", QStringLiteral("Degas Time (sec)"), 20, 60);
    SpinEdit_LineEvacTime = spin(GroupBox_DegasLineEvac, "SpinEdit_LineEvacTime", QStringLiteral("Line Evac Time (sec)"), 46, 120);
    // An edit reaches the line control at once, while saving waits for KyrBtn_DegasTimeSave. The
    // test for null is needed because the spin edits exist before FormCreate makes the control and
    // after FormDestroy deletes it. Two fields have the caption Line Evac Time: the one in
    // GroupBox_Evac feeds EvacTime, the one in GroupBox_DegasLineEvac feeds FlowTime2.
    SpinEdit_MGSGIEvacTime->OnChange = [this](QObject*) { if (MGS3Ctrl) MGS3Ctrl->GIEvacTime = SpinEdit_MGSGIEvacTime->Value(); };
    SpinEdit_MGSEvacTime->OnChange = [this](QObject*) { if (MGS3Ctrl) MGS3Ctrl->EvacTime = SpinEdit_MGSEvacTime->Value(); };
    SpinEdit_MGSFlowTime->OnChange = [this](QObject*) { if (MGS3Ctrl) MGS3Ctrl->FlowTime1 = SpinEdit_MGSFlowTime->Value(); };
    SpinEdit_DegasTime->OnChange = [this](QObject*) { if (MGS3Ctrl) MGS3Ctrl->DegasTime = SpinEdit_DegasTime->Value(); };
    SpinEdit_LineEvacTime->OnChange = [this](QObject*) { if (MGS3Ctrl) MGS3Ctrl->FlowTime2 = SpinEdit_LineEvacTime->Value(); };

    label(Panel_MGSSystem, QStringLiteral("Label_MGSMainChamber"), QStringLiteral("Main Chamber"), QRect(640, 8, 100, 16));
    PowerLabel_MGS_MainVac = make<TPowerLabel>(Panel_MGSSystem, QStringLiteral("PowerLabel_MGS_MainVac"), QRect(640, 28, 120, 24));
    PowerLabel_MGS_MainVac->setUnitForm(QStringLiteral("%3.1e"));
    PowerLabel_MGS_MainVac->setUnitTitle(QStringLiteral("Pa"));
    Memo_MGS = make<TMemo>(Panel_MGSSystem, QStringLiteral("Memo_MGS"), QRect(766, 4, 130, 104));
    Memo_MGS->setReadOnly(true);
    Memo_MGS->setVisible(false);
}

// ---------------------------------------------------------------- life

void TFormMGSCtrl::FormCreate(QObject*)
{
    // The times are loaded before the spin edits are filled from them. The other way round the
    // edits would show the control's values from before the load.
    MGS3Ctrl = new TMGS3Ctrl();
    MGS3Ctrl->LoadDegasTimes();
    SpinEdit_MGSGIEvacTime->setValue(MGS3Ctrl->GIEvacTime);
    SpinEdit_MGSEvacTime->setValue(MGS3Ctrl->EvacTime);
    SpinEdit_MGSFlowTime->setValue(MGS3Ctrl->FlowTime1);
    SpinEdit_DegasTime->setValue(MGS3Ctrl->DegasTime);
    SpinEdit_LineEvacTime->setValue(MGS3Ctrl->FlowTime2);
}

void TFormMGSCtrl::StopWorkers()
{
    PanelMonitorThread.StopAndJoin(kMonitorJoinMs);
    PanelDegasThread.StopAndJoin(kWorkerJoinMs);
    PanelLineEvacThread.StopAndJoin(kWorkerJoinMs);
}

void TFormMGSCtrl::FormDestroy(QObject*)
{
    // No worker outlives the panel it reports to, nor works on lines that
    // are being closed under it.
    StopWorkers();
    // Closing the lines needs the link and is skipped without one. The guard keeps a link fault
    // from skipping the header save and the delete below.
    if (MGS3Ctrl && KyrCom)
        guarded([this] { MGS3Ctrl->CloseAll(); });
    if (MGS3Ctrl) {
        MGS3Ctrl->SaveHeader();
        delete MGS3Ctrl;
        // Null tells the handlers and the destructor that the line control is gone.
        MGS3Ctrl = nullptr;
    }
}

// Just the monitor stops with the window; a degas or line evacuation in progress goes on while the
// panel is hidden. FormShow starts a new monitor.
void TFormMGSCtrl::FormHide(QObject*)
{
    PanelMonitorThread.StopAndJoin(kMonitorJoinMs);
}

void TFormMGSCtrl::FormShow(QObject*)
{
    // The state of the GIS button is read here, when the worker is created, and passed into its
    // context.
    PanelMonitorThread.Start(std::make_unique<TMGSMonitorNewThread>(
                                 TMGSThreadContext::Capture(KyrBtn_SelectGIS->Down()), this, 60),
        this);
    // The rows are reloaded at each show, so changes made to the gas lists while the panel was
    // hidden appear now.
    RefreshGasLines();
    // Removes the minimized flag alone, so a maximized window comes back maximized.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    applyLayout(userLevel());
}

void TFormMGSCtrl::applyLayout(int level)
{
    // Exactly levels 3 and 4 get the direct valve buttons, the times and the memo. A value above 4
    // falls into the operator layout, like 0.
    const bool service = level == 3 || level == 4;
    for (TMGSLineRow& r : Lines) {
        r.LineOn->setVisible(service);
        r.OpenLine->setVisible(service);
        r.CloseLine->setVisible(service);
        r.EvacOpen->setVisible(service);
        r.EvacClose->setVisible(service);
        r.Evac->setVisible(true);
        // Showing the panel also lifts the locks that KyrBtn_MGS_LineOnClick puts on the other
        // lines.
        r.LineOn->setEnabled(true);
    }
    KyrLabel_MGSLine->setVisible(service);
    KyrLabel_MGSLineEvacValve->setVisible(service);
    for (QWidget* w : std::initializer_list<QWidget*> { GrBox_MGSEvacValve1, GrBox_MGSEvacValve2, GroupBox_VG, Memo_MGS,
             KyrBtn_DegasTimeSave, GroupBox_Evac, GroupBox_DegasLineEvac })
        w->setVisible(service);
    for (TMGSValveRow& v : Valves)
        v.Group->setVisible(service);
    GrBox_MGSNozzle->setVisible(true);
    if (service) {
        KyrLabel_MGSLineEvac->setVisible(true);
        CkBox_FlowEdit->setVisible(true);
        CkBox_FlowEdit->setEnabled(true);
    } else {
        // Levels 1 and 2 edit the flow only from level 2; any other level
        // gets the operator layout with no flow editing.
        CkBox_FlowEdit->setEnabled(level == 2);
    }
}

// ---------------------------------------------------------------- rows

void TFormMGSCtrl::RefreshGasLines()
{
    if (!MGS3Ctrl)
        return;
    // Assignments and texts are cleared before the lists are read, so a gas that has been taken
    // off its line leaves no name behind.
    MGS3Ctrl->ClearLineGases();
    for (TMGSLineRow& r : Lines) {
        r.Name->setCaption(QString());
        r.Panel->setColor(clBtnFace);
        r.MonitorFlow->setVisible(false);
    }
    for (TMGSValveRow& v : Valves)
        v.GasName->setCaption(QString());
    for (TGasGunCtrl* list : gasLists()) {
        if (!list)
            continue;
        for (int i = 0; i < list->Count(); ++i) {
            TGasGunData* gas = list->GetGas(i);
            if (!gas)
                continue;
            const int line = gas->MGSLine;
            if (line >= 1 && line <= 5) {
                TMGSLineRow& r = Lines[static_cast<size_t>(line - 1)];
                // The gas has to be assigned before the bar is moved below, because the change of
                // value looks the gas up by its line and sets the flow on whatever it finds there.
                MGS3Ctrl->AssignLineGas(static_cast<uint8_t>(line), gas, list);
                r.Check->setChecked(true);
                r.Name->setCaption(gas->GasName);
                r.ValveNo->setCaption(Format(QStringLiteral("MGS V%1d"), { gas->MGSValveNo }));
                r.ValveNo->setVisible(true);
                // Percent becomes tenths, so 42.5 gives 425. Rounding is used because a product
                // that falls just under a whole number would lose a step if it were cut off; the
                // bar itself limits the result to 0 to 1000.
                r.Flow->setValue(static_cast<int>(std::nearbyint(gas->FlowValue * 10.0)));
                r.MonitorFlow->setVisible(true);
                r.Panel->setEnabled(true);
            } else if (line == 6 && gas->MGSValveNo >= 1 && gas->MGSValveNo <= 4) {
                MGS3Ctrl->ValveGas[static_cast<size_t>(gas->MGSValveNo - 1)] = gas;
                Valves[static_cast<size_t>(gas->MGSValveNo - 1)].GasName->setCaption(gas->GasName);
            }
        }
    }
    // If a ValveGas entry was set by SelectLineGas and still stands, its name, blanked above,
    // comes back here even though the loop over the lists did not touch it.
    for (int n = 1; n <= 4; ++n) {
        if (TGasGunData* gas = MGS3Ctrl->ValveGas[static_cast<size_t>(n - 1)]) {
            Valves[static_cast<size_t>(n - 1)].Panel->setEnabled(true);
            Valves[static_cast<size_t>(n - 1)].GasName->setCaption(gas->GasName);
        }
    }
    HighlightSelection();
}

// Clears the colour of all rows before marking the selected gas, so it can be called after any
// change of selection, including a change to none.
void TFormMGSCtrl::HighlightSelection()
{
    for (TMGSLineRow& r : Lines)
        r.Panel->setColor(clBtnFace);
    for (TMGSValveRow& v : Valves)
        v.Panel->setColor(clBtnFace);
    TGasGunData* gas = MGS3Ctrl ? MGS3Ctrl->SelectedGas : nullptr;
    if (!gas)
        return;
    if (gas->MGSLine >= 1 && gas->MGSLine <= 5)
        Lines[static_cast<size_t>(gas->MGSLine - 1)].Panel->setColor(clLime);
    if (gas->MGSValveNo >= 1 && gas->MGSValveNo <= 4)
        Valves[static_cast<size_t>(gas->MGSValveNo - 1)].Panel->setColor(clLime);
}

// Makes the line's gas the one that its valve will use. It becomes the selected gas just when none
// is selected yet; otherwise SelectedGas stays and the valve's entry alone changes. A line without
// a gas changes nothing.
void TFormMGSCtrl::SelectLineGas(int line)
{
    if (!MGS3Ctrl)
        return;
    TGasGunData* g = MGS3Ctrl->GetLineGas(static_cast<uint8_t>(line));
    if (!g)
        return;
    TGasGunData* selected = MGS3Ctrl->SelectedGas;
    if (!selected) {
        MGS3Ctrl->SetGas(g);
    } else if (g->MGSValveNo == selected->MGSValveNo) {
        // Lines can share a valve. While that valve is open, or its Select button is down, its gas
        // may not be exchanged, or the name shown would no longer match what flows through it.
        if (selected->IsValveOpen())
            return;
        if (g->MGSValveNo >= 1 && g->MGSValveNo <= 4 && Valves[static_cast<size_t>(g->MGSValveNo - 1)].Select->Down())
            return;
    }
    if (g->MGSValveNo >= 1 && g->MGSValveNo <= 4) {
        const auto n = static_cast<size_t>(g->MGSValveNo - 1);
        Valves[n].GasName->setCaption(g->GasName);
        MGS3Ctrl->ValveLine[n] = static_cast<uint8_t>(line);
        MGS3Ctrl->ValveGas[n] = g;
    }
    HighlightSelection();
}

bool TFormMGSCtrl::eventFilter(QObject* watched, QEvent* event)
{
    // Any mouse button counts. The event is passed on afterwards in every case, so selecting the
    // line does not take the press away from the widget. Each press is matched against panel and
    // label, and the search ends at the first hit.
    if (event->type() == QEvent::MouseButtonPress) {
        for (const TMGSLineRow& r : Lines) {
            if (watched == r.Panel) {
                guarded([&] { Panel_MGS_LineClick(watched); });
                break;
            }
            if (watched == r.Name) {
                guarded([&] { KyrLabel_MGS_NameClick(watched); });
                break;
            }
        }
    }
    return TForm::eventFilter(watched, event);
}

// Compares pointers and does not read the tags. The result is 1 to 5, or 0 for a widget that is
// not in the list, and 0 has to be ruled out before Lines[x - 1] is used. The OPEN and CLOSE
// buttons are missing from the list because their handlers carry the line number themselves.
int TFormMGSCtrl::lineOf(QObject* sender) const
{
    for (int i = 0; i < 5; ++i) {
        const TMGSLineRow& r = Lines[static_cast<size_t>(i)];
        for (QObject* o : std::initializer_list<QObject*> { r.Panel, r.Name, r.LineOn, r.Flow, r.MFCClose, r.MFCFull, r.Evac })
            if (o == sender)
                return i + 1;
    }
    return 0;
}

// Has no answer for an unknown sender, unlike lineOf: valves 1 to 3 are tested and everything else
// counts as 4. Call it just for a Select or Degas button.
int TFormMGSCtrl::valveOf(QObject* sender) const
{
    for (int n = 1; n <= 3; ++n) {
        const TMGSValveRow& v = Valves[static_cast<size_t>(n - 1)];
        if (sender == v.Select || sender == v.Degas)
            return n;
    }
    return 4;
}

void TFormMGSCtrl::Panel_MGS_LineClick(QObject* Sender)
{
    SelectLineGas(lineOf(Sender));
}

void TFormMGSCtrl::KyrLabel_MGS_NameClick(QObject* Sender)
{
    SelectLineGas(lineOf(Sender));
}

// ---------------------------------------------------------------- line open

void TFormMGSCtrl::KyrBtn_MGS_LineOnClick(QObject* Sender)
{
    const int x = lineOf(Sender);
    if (x == 0 || !MGS3Ctrl)
        return;
    TKyrBtn* pressed = Lines[static_cast<size_t>(x - 1)].LineOn;
    TGasGunData* lineGas = MGS3Ctrl->GetLineGas(static_cast<uint8_t>(x));
    if (!lineGas) {
        // The press has already put the button down by the time the handler runs, so a refused
        // press has to raise it again.
        pressed->setDown(false);
        return;
    }
    guarded([&] {
        // The button was released. The locks on the other rows are lifted before the line is
        // closed, so a link fault in CloseLine cannot leave them disabled.
        if (!pressed->Down()) {
            for (TMGSLineRow& r : Lines) {
                r.LineOn->setEnabled(true);
                r.Panel->setEnabled(true);
            }
            if (MGS3Ctrl->SelectedGas)
                MGS3Ctrl->CloseLine();
            return;
        }
        // Kept because SetGas below replaces the selection, while the locking of the other lines
        // still needs the valve of the gas selected before this press.
        TGasGunData* before = MGS3Ctrl->SelectedGas;
        if (before && before->IsValveOpen()) {
            pressed->setDown(false);
            return;
        }
        // SelectLineGas fills in the valve's entry but leaves a gas that was already selected in
        // place. SetGas is therefore still needed before OpenLine, which takes no gas as an
        // argument.
        SelectLineGas(x);
        MGS3Ctrl->SetGas(lineGas);
        MGS3Ctrl->OpenLine();
        if (userLevel() >= 3) {
            for (int i = 0; i < 5; ++i) {
                TGasGunData* g = MGS3Ctrl->GetLineGas(static_cast<uint8_t>(i + 1));
                // Lines whose gas uses another valve than the gas selected before this press stay
                // usable, and so does the pressed line. With valve 1 selected before and line B on
                // valve 2 pressed, a line D on valve 3 stays enabled while lines A and C on valve
                // 1 are locked. If nothing was selected before, each line that has a gas stays
                // enabled.
                const bool differs = g && (!before || g->MGSValveNo != before->MGSValveNo);
                Lines[static_cast<size_t>(i)].LineOn->setEnabled(differs || i + 1 == x);
            }
        } else {
            // Below level 3 the pressed line alone stays usable until it is released.
            for (int i = 0; i < 5; ++i)
                Lines[static_cast<size_t>(i)].LineOn->setEnabled(i + 1 == x);
        }
        HighlightSelection();
    });
}

// ---------------------------------------------------------------- flow editing

void TFormMGSCtrl::CkBox_FlowEditClick(QObject*)
{
    if (!MGS3Ctrl)
        return;
    const int line = MGS3Ctrl->ActiveLine;
    guarded([&] {
        if (CkBox_FlowEdit->Checked()) {
            // Line numbers 0 and 6 have no row with a flow bar, so there is nothing to edit. The
            // check mark is taken back after the message.
            if (line == 0 || line == 6) {
                ShowMessage(QStringLiteral("No Select Line"));
                CkBox_FlowEdit->setChecked(false);
                return;
            }
            TGasGunData* gas = MGS3Ctrl->GetLineGas(static_cast<uint8_t>(line));
            // This is a warning and not a refusal: after the message the edit mode starts all the
            // same.
            if (gas && !gas->IsGunDown() && gas->GunPort == 3)
                ShowMessage(QStringLiteral("Gas Injector Not Ready. Please Down Gas Injector"));
            // Both valves are told to close and the power is switched off before the flow controls
            // are enabled. A link fault on the way ends the handler, and the controls stay
            // disabled.
            TransferLink().OpenIGValve(false);
            TransferLink().OpenSEFEValve(false);
            if (StartupPowerOn())
                switchPowerOff();
            if (line >= 1 && line <= 5) {
                TMGSLineRow& r = Lines[static_cast<size_t>(line - 1)];
                r.Flow->setEnabled(true);
                r.MFCClose->setEnabled(true);
                r.MFCFull->setEnabled(true);
            }
        } else {
            // All rows are locked, not just the active one, because the active line may have
            // changed since editing began. The gas saved below is the one on the line that is
            // active now.
            for (TMGSLineRow& r : Lines) {
                r.Flow->setEnabled(false);
                r.MFCClose->setEnabled(false);
                r.MFCFull->setEnabled(false);
            }
            if (line >= 1 && line <= 5) {
                if (TGasGunData* gas = MGS3Ctrl->GetLineGas(static_cast<uint8_t>(line)))
                    gas->SaveToFile();
            }
        }
    });
}

void TFormMGSCtrl::ScrollBar_MGS_FlowChange(QObject* Sender)
{
    const int x = lineOf(Sender);
    if (x == 0 || !MGS3Ctrl)
        return;
    TMGSLineRow& r = Lines[static_cast<size_t>(x - 1)];
    // A bar at 425 means 42.5 percent. The caption below is updated even when the line has no gas
    // or the link fails, because the guard covers the set call alone.
    const double percent = r.Flow->value() / 10.0;
    if (TGasGunData* gas = MGS3Ctrl->GetLineGas(static_cast<uint8_t>(x)))
        guarded([&] { gas->SetFlowValue(percent); });
    r.FlowLabel->setCaption(Format(QStringLiteral("%4.1f%%"), { percent }));
}

void TFormMGSCtrl::KyrBtn_MGSA_MF_CloseClick(QObject* Sender)
{
    const int x = lineOf(Sender);
    if (x == 0 || !MGS3Ctrl)
        return;
    TMGSLineRow& r = Lines[static_cast<size_t>(x - 1)];
    // Close and Full lock each other out, so while one is down the other cannot be pressed.
    r.MFCFull->setEnabled(!r.MFCClose->Down());
    if (r.MFCClose->Down()) {
        if (TGasGunData* gas = MGS3Ctrl->GetLineGas(static_cast<uint8_t>(x)))
            guarded([&] { gas->CloseFlow(); });
        r.FlowLabel->setCaption(QStringLiteral("  0 %"));
    } else {
        // The bar was not moved by Close, so its position still holds the last setting. Calling
        // the change handler by hand sends that flow again and restores the caption.
        ScrollBar_MGS_FlowChange(r.Flow);
    }
}

void TFormMGSCtrl::KyrBtn_MGS_MFC_FullClick(QObject* Sender)
{
    const int x = lineOf(Sender);
    if (x == 0 || !MGS3Ctrl)
        return;
    TMGSLineRow& r = Lines[static_cast<size_t>(x - 1)];
    // Works like the Close button with the roles exchanged: with the bar at 425, pressing Full
    // gives 100 % and releasing it goes back to 42.5 %.
    r.MFCClose->setEnabled(!r.MFCFull->Down());
    if (r.MFCFull->Down()) {
        if (TGasGunData* gas = MGS3Ctrl->GetLineGas(static_cast<uint8_t>(x)))
            guarded([&] { gas->FullFlow(); });
        r.FlowLabel->setCaption(QStringLiteral("100 %"));
    } else {
        ScrollBar_MGS_FlowChange(r.Flow);
    }
}

// ---------------------------------------------------------------- valves

void TFormMGSCtrl::KyrBtn_MGSSelectClick(QObject* Sender)
{
    if (!MGS3Ctrl)
        return;
    const int n = valveOf(Sender);
    TMGSValveRow& row = Valves[static_cast<size_t>(n - 1)];
    TGasGunData* gas = MGS3Ctrl->ValveGas[static_cast<size_t>(n - 1)];
    if (!gas) {
        ShowMessage(QStringLiteral("No Select Gas"));
        row.Select->setDown(false);
        return;
    }
    // One valve is selected at a time, so the other Select buttons are raised before the new gas
    // is set.
    for (TMGSValveRow& v : Valves) {
        if (&v != &row)
            v.Select->setDown(false);
    }
    MGS3Ctrl->SetGas(gas);
    // The valve buttons stay locked while the lines are switched, so a further click cannot start
    // a second change in between. They are unlocked after the guarded block, which returns
    // normally even after a fault.
    for (TMGSValveRow& v : Valves) {
        v.Select->setEnabled(false);
        v.Degas->setEnabled(false);
    }
    guarded([&] {
        if (row.Select->Down()) {
            // Everything is closed before the new line opens, so two gases are not let through
            // together. The selected gas is tested after CloseAll, not before, because OpenLine
            // works on the selection as it stands then.
            MGS3Ctrl->CloseAll();
            if (MGS3Ctrl->SelectedGas)
                MGS3Ctrl->OpenLine();
        } else if (MGS3Ctrl->SelectedGas) {
            MGS3Ctrl->CloseLine();
        }
        // Reads the lists again and repaints the rows. After a link fault above this step is
        // skipped and the rows stay as they were.
        RefreshGasLines();
    });
    for (TMGSValveRow& v : Valves) {
        v.Select->setEnabled(true);
        v.Degas->setEnabled(true);
    }
}

void TFormMGSCtrl::switchPowerOff()
{
    SwitchStartupPower(false);
}

void TFormMGSCtrl::stopSem()
{
    if (SemSourceStarted())
        StopSemSource();
}

void TFormMGSCtrl::KyrBtn_MGSDegasClick(QObject* Sender)
{
    if (!MGS3Ctrl)
        return;
    const int n = valveOf(Sender);
    TMGSValveRow& row = Valves[static_cast<size_t>(n - 1)];
    if (!row.Degas->Down()) {
        // Releasing the button just asks the worker to stop. The rows are put back when it has
        // really ended, in DegasThreadTerminated.
        PanelDegasThread.RequestStop();
        return;
    }
    TGasGunData* gas = MGS3Ctrl->ValveGas[static_cast<size_t>(n - 1)];
    if (!gas) {
        ShowMessage(QStringLiteral("No Select Gas"));
        row.Degas->setDown(false);
        return;
    }
    guarded([&] {
        TKyrCom& k = TransferLink();
        // Refuses before any valve, line or power has been touched, so raising the button is all
        // there is to undo.
        if (k.IsVacuumNotReady()) {
            MessageDlg(QStringLiteral("Main Chamber Vacuum Not Ready"), TMsgDlgType::mtError, mbOK);
            row.Degas->setDown(false);
            return;
        }
        row.Degas->StartBlink();
        k.OpenIGValve(false);
        // Has to come before SetGas: CloseLine takes no gas, and after the change the selection
        // would be the new one. If the same gas is already selected, its line is left as it is.
        if (MGS3Ctrl->SelectedGas && MGS3Ctrl->SelectedGas != gas)
            MGS3Ctrl->CloseLine();
        MGS3Ctrl->SetGas(gas);
        RefreshGasLines();
        // With type 3 the column is reached through CANCom: a high tension that is still on
        // refuses the degas, and an open V3 is closed. Without a CANCom both tests are skipped.
        // The other types close the SEFE valve through the link and stop the source.
        if (k.GetSemType() == 3) {
            if (CANCom && CANCom->EHTOn.load()) {
                MessageDlg(QStringLiteral("Now ACC ON, Please ACC Shutdown"), TMsgDlgType::mtConfirmation, mbOK);
                // This exit comes after StartBlink, so the blinking has to be ended as well as the
                // button raised.
                row.Degas->StopBlink();
                row.Degas->setDown(false);
                return;
            }
            if (CANCom && CANCom->V3Open.load())
                CANCom->SetValveV3(false);
        } else {
            k.OpenSEFEValve(false);
            stopSem();
        }
        // The state is read before the power is switched off, since afterwards it would be lost.
        // The worker gets it as RecoverPower and DegasThreadTerminated reads it at the end.
        PanelPowerWasOn = StartupPowerOn();
        if (PanelPowerWasOn)
            switchPowerOff();
        // The Degas button of this row stays enabled because it is the one that stops the worker.
        // The rest are unlocked in DegasThreadTerminated.
        for (TMGSValveRow& v : Valves) {
            v.Select->setEnabled(false);
            if (&v != &row)
                v.Degas->setEnabled(false);
        }
        // The times are read from the spin edits here, on the GUI side, so the worker is given
        // numbers and need not read the widgets.
        auto thread = std::make_unique<TMGSDegasThread>(TMGSThreadContext::Capture(KyrBtn_SelectGIS->Down()),
            SpinEdit_MGSEvacTime->Value(), SpinEdit_DegasTime->Value(), MGS3Ctrl->ActiveLine, gas->MGSValveNo);
        thread->RecoverPower = PanelPowerWasOn;
        // Has to be set before Start, because the move hands the thread over and leaves this
        // pointer empty.
        thread->OnTerminate = [this] { DegasThreadTerminated(); };
        PanelDegasThread.Start(std::move(thread), this);
        if (CkBox_FlowEdit->Checked())
            CkBox_FlowEdit->setChecked(false);
    });
}

// Resets all four rows, since the callback is not told which valve was degassed. This undoes the
// locks and the blinking set in KyrBtn_MGSDegasClick, whether the worker finished or was stopped.
void TFormMGSCtrl::DegasThreadTerminated()
{
    for (TMGSValveRow& v : Valves) {
        v.Degas->StopBlink();
        v.Degas->setDown(false);
        v.Select->setEnabled(true);
        v.Degas->setEnabled(true);
    }
    if (PanelPowerWasOn)
        ShowStartupPowerOn();
    guarded([this] {
        // Brings the Select buttons in line with the hardware: a button whose valve reads as
        // closed is raised, and one whose valve is open is left alone. It asks the link and can
        // fail, so it comes last, when the rows are already usable again.
        for (int n = 1; n <= 4; ++n) {
            if (!mgs::IsGas4chOpen(TransferLink(), n))
                Valves[static_cast<size_t>(n - 1)].Select->setDown(false);
        }
    });
}

// ---------------------------------------------------------------- line evacuation

void TFormMGSCtrl::KyrBtn_MGSEvacLineClick(QObject* Sender)
{
    const int x = lineOf(Sender);
    if (x == 0 || !MGS3Ctrl)
        return;
    TKyrBtn* pressed = Lines[static_cast<size_t>(x - 1)].Evac;
    if (!pressed->Down()) {
        // As with the degas, this is a request; the buttons are raised and the blinking ends in
        // LineEvacThreadTerminated.
        PanelLineEvacThread.RequestStop();
        return;
    }
    guarded([&] {
        TKyrCom& k = TransferLink();
        if (k.IsVacuumNotReady()) {
            MessageDlg(QStringLiteral("Main Chamber Vacuum Not Ready"), TMsgDlgType::mtError, mbOK);
            pressed->setDown(false);
            return;
        }
        pressed->StartBlink();
        // The valves, the source and the power are dealt with before the worker is made, so a link
        // fault on the way means that no evacuation starts.
        k.OpenIGValve(false);
        k.OpenSEFEValve(false);
        stopSem();
        PanelPowerWasOn = StartupPowerOn();
        if (PanelPowerWasOn)
            switchPowerOff();
        auto thread = std::make_unique<TMGSLineEvacThread>(TMGSThreadContext::Capture(KyrBtn_SelectGIS->Down()),
            SpinEdit_LineEvacTime->Value(), MGS3Ctrl->VGWaitTime, static_cast<uint8_t>(x));
        thread->RecoverPower = PanelPowerWasOn;
        thread->OnTerminate = [this] { LineEvacThreadTerminated(); };
        PanelLineEvacThread.Start(std::move(thread), this);
    });
}

void TFormMGSCtrl::LineEvacThreadTerminated()
{
    // The callback does not know the line, so the Evac buttons of all five rows are raised.
    for (TMGSLineRow& r : Lines) {
        r.Evac->StopBlink();
        r.Evac->setDown(false);
    }
    if (PanelPowerWasOn)
        ShowStartupPowerOn();
    guarded([] {
        // Closes the VG valve if it is still open when the worker ends, whatever ended it.
        if (TransferLink().IsMGSVEvacOpen())
            TransferLink().OpenMGSVEvac(false);
    });
}

// Calls Evac directly from the handler and not through a worker. The blinking and the button are
// reset after the guard, so this also happens after a fault, and the selection is then dropped
// before the rows are reloaded.
void TFormMGSCtrl::KyrBtn_MGSEvacClick(QObject*)
{
    if (!MGS3Ctrl)
        return;
    KyrBtn_MGSEvac->StartBlink();
    guarded([this] { MGS3Ctrl->Evac(); });
    KyrBtn_MGSEvac->StopBlink();
    KyrBtn_MGSEvac->setDown(false);
    MGS3Ctrl->SetGas(nullptr);
    RefreshGasLines();
}

// ---------------------------------------------------------------- settings

void TFormMGSCtrl::KyrBtn_DegasTimeSaveClick(QObject*)
{
    // Saves what the line control holds; the spin edits have already written their values into it
    // through OnChange. Without a control nothing is saved and no message appears.
    if (MGS3Ctrl && !MGS3Ctrl->SaveDegasTimes())
        MessageDlg(QStringLiteral("The multi-gas times could not be saved."), TMsgDlgType::mtError, mbOK);
}

void TFormMGSCtrl::KyrBtn_SelectGISClick(QObject*)
{
    // The link may not exist yet, but the maintenance window is told of the choice in either case.
    if (KyrCom)
        KyrCom->GisCtrlMode = KyrBtn_SelectGIS->Down();
    maintewindow::ShowGISSelected(KyrBtn_SelectGIS->Down());
}

// ---------------------------------------------------------------- shown by the line control

void TFormMGSCtrl::AddMemoLine(const QString& text)
{
    // Text is collected at every user level, although applyLayout shows the memo at the service
    // levels alone.
    Memo_MGS->appendPlainText(text);
}

void TFormMGSCtrl::SetLineOnDown(int line, bool down)
{
    // Numbers outside 1 to 5 are ignored, so a caller can pass 0 or 6 without a test of its own.
    if (line >= 1 && line <= 5)
        Lines[static_cast<size_t>(line - 1)].LineOn->setDown(down);
}

void TFormMGSCtrl::SetValveSelectDown(int valve, bool down)
{
    // Valves count from 1 here as well: valve 4 is Valves[3], and a number outside 1 to 4 changes
    // nothing.
    if (valve >= 1 && valve <= 4)
        Valves[static_cast<size_t>(valve - 1)].Select->setDown(down);
}

void TFormMGSCtrl::SetValveGasCaption(int valve, const QString& name)
{
    if (valve >= 1 && valve <= 4)
        Valves[static_cast<size_t>(valve - 1)].GasName->setCaption(name);
}
