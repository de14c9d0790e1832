// The panels below the processing view's image: two host areas (the left
// sub-area and the end-point area) show one panel each, chosen from the
// sub-panel menu in the area under the cursor. The profile panel charts the
// projection of the view's image, the hardware monitor and the argon status
// panel follow the instrument once a second.
#include <algorithm>
#include <array>
#include <vector>

#include <QAction>
#include <QActionGroup>
#include <QChart>
#include <QLegend>
#include <QMenu>
#include <QPointF>
#include <QValueAxis>
#include <QXYSeries>

#include "columns/ar/ArAdjForm.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KYRStatusLabel.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/ProcessViewTools.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/endpoint/EndPointForm.h"
#include "process_view/FactoryForm.h"
#include "process_view/FactoryFormBuild.h"
#include "process_view/monitor/ProfileChart.h"
#include "process_view/endpoint/MonitorChart.h"
#include "screens/manager/ScreenManager.h"

namespace factoryformsubpanels
{

// A status lamp whose caption, lamp state and (for the ion lamp) hint follow another one.
TKYRStatusLabel* statusLamp(QWidget* parent, const char* name, QPoint at)
{
    auto* lamp = new TKYRStatusLabel(parent);
    lamp->setObjectName(QLatin1String(name));
    lamp->setGeometry(at.x(), at.y(), 100, 20);
    return lamp;
}

void copyStatus(TKYRStatusLabel* into, const TKYRStatusLabel* from, bool withHint)
{
    // Either lamp may be null, and then nothing is copied. A property is set just when it differs,
    // so the call made once a second does not disturb a lamp whose source has not changed.
    if (!into || !from)
        return;
    if (into->State() != from->State())
        into->setState(from->State());
    if (into->Caption() != from->Caption())
        into->setCaption(from->Caption());
    if (withHint && into->toolTip() != from->toolTip())
        into->setToolTip(from->toolTip());
}

void setIfChanged(TLabel* label, const QString& text)
{
    // A null label is accepted. The comparison spares the label a new caption when the text read
    // from the instrument comes out the same as a second ago.
    if (label && label->Caption() != text)
        label->setCaption(text);
}

bool userBelowThree()
{
    // Level 0, which also stands in when KyrSysInfo is null, does not count as below three. Just 1
    // and 2 give true, so level 0 keeps the monitor commands as level 3 does.
    const uint8_t level = KyrSysInfo ? KyrSysInfo->GetUserLevel() : 0;
    return level == 1 || level == 2;
}

} // namespace factoryformsubpanels

void TFactoryForm::createSubPanels()
{
    using namespace factoryformlayout;
    // Until a right click sets a target through SetSubTarget, the sub-panels open in the left
    // area.
    FSubPanel = Panel_SubLeftBase;

    ChartProjection = monitorchart::Make(Panel_ProfileCtrl, "ChartProjection", Panel_ProfileCtrl->rect());
    ChartProjection.chart->legend()->hide();
    // Two curves share the chart. TimerProjectionTimer redraws the yellow one from the running
    // scan, and the grey one holds the copy that UpdateProjectionChart takes of it.
    PrevProjection
        = monitorchart::AddSeries(ChartProjection, "PrevProjection", QStringLiteral("PrevProjection"), Qt::gray, 1);
    RealProjction
        = monitorchart::AddSeries(ChartProjection, "RealProjction", QStringLiteral("RealProjction"), Qt::yellow, 1);
    TimerProjection->OnTimer = [this] { TimerProjectionTimer(); };

    // The panel starts hidden as a child of the end-point area, but that is just its first home.
    // ShowSubPanel gives it the other area as parent when the menu was opened there.
    Panel_HardwareMonitor = panel(Panel_EPMBase, "Panel_HardwareMonitor", QRect(0, 0, 208, 165));
    Panel_HardwareMonitor->hide();
    label(Panel_HardwareMonitor, nullptr, QStringLiteral("Ion   Status"), QPoint(4, 8));
    Label_IonStatus = factoryformsubpanels::statusLamp(Panel_HardwareMonitor, "Label_IonStatus", QPoint(96, 8));
    label(Panel_HardwareMonitor, nullptr, QStringLiteral("Vac. Status"), QPoint(4, 32));
    Label_VacStatus = factoryformsubpanels::statusLamp(Panel_HardwareMonitor, "Label_VacStatus", QPoint(96, 32));
    label(Panel_HardwareMonitor, nullptr, QStringLiteral("Main Chamber"), QPoint(4, 56));
    Label_MainChamberValue = label(Panel_HardwareMonitor, "Label_MainChamberValue", QString(), QPoint(96, 56));
    Label_SEMChamber = label(Panel_HardwareMonitor, "Label_SEMChamber", QStringLiteral("SEM Chamber"), QPoint(4, 80));
    Label_SEMChamberValue = label(Panel_HardwareMonitor, "Label_SEMChamberValue", QString(), QPoint(96, 80));
    // Created stopped. The commands for the hardware monitor and the argon status start it, and
    // its handler stops it once no panel needs it.
    Timer_HardMonitor = timer(this, "Timer_HardMonitor", 1000, false);
    Timer_HardMonitor->OnTimer = [this] { Timer_HardMonitorTimer(); };

    Popup_SubWindow = new QMenu(this);
    Popup_SubWindow->setObjectName(QStringLiteral("Popup_SubWindow"));
    // The form is the context object of the connection, so Qt drops the handler when the form is
    // destroyed and the captured pointer is not used after that.
    const auto item = [this](QMenu* menu, const char* name, const QString& caption, auto handler) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    QMenu* correction = Popup_SubWindow->addMenu(QStringLiteral("Open Correction"));
    Menu_SpotCorrection = item(correction, "Menu_SpotCorrection", QStringLiteral("Spot Correction"),
        [this] { Menu_SpotCorrectionClick(this); });
    Menu_LineCorrection = item(correction, "Menu_LineCorrection", QStringLiteral("Line Correction"),
        [this] { Menu_LineCorrectionClick(this); });
    Menu_SEMMonitor
        = item(Popup_SubWindow, "Menu_SEMMonitor", QStringLiteral("Open Monitoring"), [this] { Menu_SEMMonitorClick(this); });
    ChangeToProj = item(
        Popup_SubWindow, "ChangeToProj", QStringLiteral("Open Profile Monitor"), [this] { ChangeToProjClick(this); });
    Menu_Brigtnes = item(
        Popup_SubWindow, "Menu_Brigtnes", QStringLiteral("Open Brightness Monitor"), [this] { Menu_BrigtnesClick(this); });
    Menu_HardMonitor = item(Popup_SubWindow, "Menu_HardMonitor", QStringLiteral("Open Hardware Monitor"),
        [this] { Menu_HardMonitorClick(this); });
    Menu_ArIonController = item(Popup_SubWindow, "Menu_ArIonController", QStringLiteral("Open Ar Ion Controller"),
        [this] { Menu_ArIonControllerClick(this); });
    Menu_ArIonStatus = item(Popup_SubWindow, "Menu_ArIonStatus", QStringLiteral("Open Ar Ion Status"),
        [this] { Menu_ArIonStatusClick(this); });
    // Qt flips the mark of a checkable action on a click, whether or not a panel opened.
    // Popup_SubWindowPopup therefore sets the marks again from what is really shown before the
    // menu appears.
    for (QAction* a : { Menu_SpotCorrection, Menu_LineCorrection, Menu_SEMMonitor, ChangeToProj, Menu_Brigtnes,
             Menu_HardMonitor, Menu_ArIonController, Menu_ArIonStatus })
        a->setCheckable(true);
    Sep_CropHeight = Popup_SubWindow->addSeparator();
    Menu_CropHeight = Popup_SubWindow->addMenu(QStringLiteral("Crop Height (Pixel)"));
    Menu_CropHeight->setObjectName(QStringLiteral("Menu_CropHeight"));
    // An action group is exclusive by default, so checking one height unchecks the one before.
    // Height 0 starts out checked.
    auto* crops = new QActionGroup(Menu_CropHeight);
    for (int h = 0; h <= 6; ++h) {
        QAction* a = item(Menu_CropHeight, "CropHeight", QString::number(h), [this, h] { CropHeightClick(h); });
        // The helper gave all seven actions the same name. They are renamed CropHeight0 to
        // CropHeight6 because CropHeightClick finds the action to check by that name.
        a->setObjectName(QStringLiteral("CropHeight%1").arg(h));
        a->setCheckable(true);
        a->setChecked(h == 0);
        crops->addAction(a);
    }
    Sep_Reference = Popup_SubWindow->addSeparator();
    SubMenuDispRef = item(Popup_SubWindow, "SubMenuDispRef", QStringLiteral("Show Reference Data"), [this] {
        if (!FormEndPoint)
            return;
        // The call returns whether the reference is now visible. The caption then names what the
        // next click will do, so it reads "Hide" while the data is shown.
        const bool shown = EndPointToggleReference();
        SubMenuDispRef->setText(shown ? QStringLiteral("Hide Reference Data") : QStringLiteral("Show Reference Data"));
    });
    SubMenuSaveRef = item(Popup_SubWindow, "SubMenuSaveRef", QStringLiteral("Save Reference Data"), [] {
        EndPointSaveReference();
    });
    Menu_MonitorStart = item(Popup_SubWindow, "Menu_MonitorStart", QStringLiteral("Monitor Start"), [] {
        if (FormEndPoint)
            FormEndPoint->ResumeSampling();
    });
    Menu_MonitorStop = item(Popup_SubWindow, "Menu_MonitorStop", QStringLiteral("Monitor Stop"), [] {
        if (FormEndPoint)
            FormEndPoint->PauseSampling();
    });
    EditAcbArea = item(Popup_SubWindow, "EditAcbArea", QStringLiteral("Change Monitoring Area"), [] {
        EndPointChangeMonitoringArea();
    });
    Sep_MonitoringSEM = Popup_SubWindow->addSeparator();
    Menu_SubMonitoringSEM = item(Popup_SubWindow, "Menu_SubMonitoringSEM", QStringLiteral("Monitor Review"),
        [this] { Menu_MonitoringSEMClick(Menu_SubMonitoringSEM); });
    connect(Popup_SubWindow, &QMenu::aboutToShow, this, [this] { Popup_SubWindowPopup(Popup_SubWindow); });
    for (QWidget* w : SubPanels()) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        // The target area has to be set before the menu opens, because the chosen command puts its
        // panel into FSubPanel. The click position is mapped from the panel to the form, the
        // coordinates SetSubTarget compares in.
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& at) {
            SetSubTarget(w->mapTo(this, at));
            Popup_SubWindow->popup(w->mapToGlobal(at));
        });
    }
    // The two areas offer the menu themselves as well, so that it can still be reached where no
    // panel covers them.
    for (TPanel* host : { Panel_SubLeftBase, Panel_EPMBase }) {
        host->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(host, &QWidget::customContextMenuRequested, this, [this, host](const QPoint& at) {
            SetSubTarget(host->mapTo(this, at));
            Popup_SubWindow->popup(host->mapToGlobal(at));
        });
    }
}

std::vector<QWidget*> TFactoryForm::SubPanels() const
{
    // ShowSubPanel hides just the panels in this list, and the context menu is attached from it
    // too. A panel missing here would stay visible beside the one opened in its area and would not
    // offer the menu.
    return { Panel_DriftInfoBase, Panel_LineDriftBase, Panel_MSEMCtrl, Panel_ProfileCtrl, Panel_EPMCtrl,
        Panel_HardwareMonitor, Panel_ArIon, Panel_ArStatus };
}

void TFactoryForm::SetSubTarget(const QPoint& at)
{
    // The end-point area is expressed in form coordinates to match the point passed in. A point
    // outside it selects the left area, whatever else lies there.
    const QRect epm(Panel_EPMBase->mapTo(this, QPoint(0, 0)), Panel_EPMBase->size());
    FSubPanel = epm.contains(at) ? static_cast<QWidget*>(Panel_EPMBase) : static_cast<QWidget*>(Panel_SubLeftBase);
}

void TFactoryForm::ShowSubPanel(QWidget* panel)
{
    using factoryformtools::shown;
    // Opening works per area: the other listed panels visible in the target area are hidden, then
    // the requested one is moved there if needed and shown. A panel open in the other area stays
    // open unless it is the one requested.
    QWidget* target = FSubPanel ? FSubPanel : Panel_SubLeftBase;
    for (QWidget* p : SubPanels()) {
        if (p == panel || p->parentWidget() != target || !shown(p))
            continue;
        p->hide();
        // A panel that leaves its area stops what it ran there.
        if (p == Panel_ProfileCtrl)
            TimerProjection->setEnabled(false);
        else if (p == Panel_EPMCtrl && FormEndPoint)
            FormEndPoint->StopMonitoring();
    }
    if (panel->parentWidget() != target) {
        // The visible state is read before setParent, because Qt hides a widget that gets a new
        // parent. Moving a visible profile panel stops its timer, and ChangeToProjClick starts it
        // again afterwards.
        const bool wasShown = shown(panel);
        panel->setParent(target);
        // The panel takes the full size of its new area, whose rectangle may differ from that of
        // the area it left.
        panel->setGeometry(target->rect());
        if (wasShown && panel == Panel_ProfileCtrl)
            TimerProjection->setEnabled(false);
    }
    // Needed even for a panel that was visible before, since the change of parent has hidden it.
    panel->show();
}

void TFactoryForm::Popup_SubWindowPopup(QObject*)
{
    using factoryformtools::shown;
    // Pairs each panel command with the panel it opens. The check mark shows whether that panel is
    // on screen now, so one closed because another took its place loses its mark here.
    const std::pair<QAction*, QWidget*> open[] = { { Menu_SpotCorrection, Panel_DriftInfoBase },
        { Menu_LineCorrection, Panel_LineDriftBase }, { Menu_SEMMonitor, Panel_MSEMCtrl },
        { ChangeToProj, Panel_ProfileCtrl }, { Menu_Brigtnes, Panel_EPMCtrl },
        { Menu_HardMonitor, Panel_HardwareMonitor }, { Menu_ArIonController, Panel_ArIon },
        { Menu_ArIonStatus, Panel_ArStatus } };
    for (const auto& [a, p] : open)
        a->setChecked(shown(p));
    // The rest of the menu depends on what is open: crop height belongs to the profile panel, the
    // reference and monitor commands to the brightness panel, and the review command to
    // Panel_MSEMCtrl.
    const bool profile = shown(Panel_ProfileCtrl);
    Sep_CropHeight->setVisible(profile);
    Menu_CropHeight->menuAction()->setVisible(profile);
    const bool brightness = shown(Panel_EPMCtrl);
    for (QAction* a : { Sep_Reference, SubMenuDispRef, SubMenuSaveRef })
        a->setVisible(brightness);
    // Users of levels 1 and 2 only look at the monitor.
    const bool control = brightness && !factoryformsubpanels::userBelowThree();
    for (QAction* a : { Menu_MonitorStart, Menu_MonitorStop, EditAcbArea })
        a->setVisible(control);
    const bool monitoring = shown(Panel_MSEMCtrl);
    Sep_MonitoringSEM->setVisible(monitoring);
    Menu_SubMonitoringSEM->setVisible(monitoring);
}

void TFactoryForm::PopupMenuEndPointPopup(QObject*)
{
    // The same level rule as in the sub-panel menu, applied to the three commands of the end-point
    // menu. An action that was not created is skipped.
    const bool control = !factoryformsubpanels::userBelowThree();
    for (QAction* a : { MenuMonitorStart, MenuMonitorStop, MenuChangeMonitoringArea })
        if (a)
            a->setVisible(control);
}

void TFactoryForm::Menu_SpotCorrectionClick(QObject*)
{
    ShowSubPanel(Panel_DriftInfoBase);
}

void TFactoryForm::Menu_LineCorrectionClick(QObject*)
{
    ShowSubPanel(Panel_LineDriftBase);
}

void TFactoryForm::Menu_SEMMonitorClick(QObject*)
{
    ShowSubPanel(Panel_MSEMCtrl);
}

void TFactoryForm::ChangeToProjClick(QObject*)
{
    // The timer is enabled after the panel is placed, because ShowSubPanel switches it off when it
    // moves a visible profile panel between the areas.
    ShowSubPanel(Panel_ProfileCtrl);
    if (factoryformtools::shown(Panel_ProfileCtrl))
        TimerProjection->setEnabled(true);
}

void TFactoryForm::Menu_BrigtnesClick(QObject*)
{
    ShowSubPanel(Panel_EPMCtrl);
    MakeEndPointChart();
}

void TFactoryForm::Menu_HardMonitorClick(QObject*)
{
    ShowSubPanel(Panel_HardwareMonitor);
    // The timer runs just when the panel really is visible. It needs no stop command, as its
    // handler ends it on the first tick without a panel to serve.
    if (factoryformtools::shown(Panel_HardwareMonitor))
        Timer_HardMonitor->setEnabled(true);
}

void TFactoryForm::Menu_ArIonControllerClick(QObject*)
{
    ShowSubPanel(Panel_ArIon);
    if (FormArAdj && FormArAdj->ArData)
        ShowArFileName(FormArAdj->ArData->FileName);
}

void TFactoryForm::Menu_ArIonStatusClick(QObject*)
{
    ShowSubPanel(Panel_ArStatus);
    if (!factoryformtools::shown(Panel_ArStatus))
        return;
    // Shares the timer of the hardware monitor, so either command may find it already running. The
    // file name and the condition are put up here once, when the panel opens.
    Timer_HardMonitor->setEnabled(true);
    if (FormArAdj && FormArAdj->ArData)
        ShowArFileName(FormArAdj->ArData->FileName);
    ShowArCondition();
}

void TFactoryForm::CropHeightClick(int height)
{
    // Heights outside the menu's range are pulled to its ends, so 9 becomes 6 and -1 becomes 0.
    // The stored value is what the next projection reading uses.
    FCropHeight = std::clamp(height, 0, 6);
    if (QAction* a = Menu_CropHeight->findChild<QAction*>(QStringLiteral("CropHeight%1").arg(FCropHeight)))
        a->setChecked(true);
}

void TFactoryForm::TimerProjectionTimer()
{
    // Without a running scan of this view the tick is skipped and the last curve stays on the
    // chart. The timer itself keeps going, so drawing resumes when scanning does.
    if (GetGenesis() != 0 || !ScreenManager || !ScreenManager->IsScanningOfForm(this))
        return;
    TAxScanForm* c = ScreenManager->GetScanControlOfForm(this);
    if (!c)
        return;
    // The reading is written through a bare pointer and the call passes no length, so the array
    // must hold the largest profile, with one spare element. It starts zeroed, and n tells
    // ShowProjection how many values to draw.
    std::array<int32_t, profilechart::kMaxPoints + 1> values {};
    const int n = c->GetProjectionProfile(FCropHeight, values.data());
    ShowProjection(values.data(), n);
}

void TFactoryForm::ShowProjection(const int32_t* values, int n)
{
    (void)profilechart::Show(RealProjction, ChartProjection.bottom, ChartProjection.left, values, n);
}

void TFactoryForm::UpdateProjectionChart()
{
    // Keeps the present curve as the grey one for comparison. It follows the same GetGenesis()
    // condition as the timer handler that fills the yellow curve.
    if (GetGenesis() == 0)
        PrevProjection->replace(RealProjction->points());
}

void TFactoryForm::Timer_HardMonitorTimer()
{
    using factoryformsubpanels::setIfChanged;
    using factoryformtools::shown;
    const bool hardware = shown(Panel_HardwareMonitor);
    const bool argon = shown(Panel_ArStatus);
    // The timer ends itself on the first tick at which none of the three panels is visible.
    if (!hardware && !argon && !shown(Panel_MSEMCtrl)) {
        Timer_HardMonitor->setEnabled(false);
        return;
    }
    if (hardware) {
        // The lamps repeat the state of the main window's lamps rather than asking the instrument
        // again. The hint is carried over for the ion lamp alone.
        factoryformsubpanels::copyStatus(Label_IonStatus, MainIonStatusLabel(), true);
        factoryformsubpanels::copyStatus(Label_VacStatus, MainVacuumStatusLabel(), false);
        if (KyrCom) {
            // The pressure is compared as formatted text, so a change too small for the shown
            // digits leaves the label untouched.
            setIfChanged(Label_MainChamberValue, Format(QStringLiteral("%6.1e Pa"), { KyrCom->GetVacuumPressure() }));
            if (shown(Label_SEMChamberValue))
                setIfChanged(Label_SEMChamberValue, Format(QStringLiteral("%6.1e Pa"), { KyrCom->GetGunVacuum() }));
        }
    }
    if (argon)
        UpdateArStatus();
}

void TFactoryForm::DBChartEndPointUndoZoom()
{
    if (!DBChartEndPoint.chart)
        return;
    // The zoom is undone first. QChart::zoomReset puts back the ranges from before the zoom and
    // would override an axis set earlier.
    DBChartEndPoint.chart->zoomReset();
    monitorchart::ApplyAxis(DBChartEndPoint, DBChartEndPoint.left, thickness::Axis { 0.0, 0.0, true });
}

void TFactoryForm::MarkActiveScreen()
{
    // UnmarkActiveScreen sets the same three properties back, so a property changed here needs its
    // counterpart there.
    Panel_ImageAreaP->setBevelInner(TPanelBevel::bvNone);
    Panel_ImageAreaP->setBevelOuter(TPanelBevel::bvNone);
    Panel_ImageAreaP->setColor(clLime);
}

void TFactoryForm::UnmarkActiveScreen()
{
    Panel_ImageAreaP->setBevelInner(TPanelBevel::bvLowered);
    Panel_ImageAreaP->setBevelOuter(TPanelBevel::bvRaised);
    Panel_ImageAreaP->setColor(clBtnFace);
}
