// The processing view's small copy of the brightness monitor's chart on its
// end-point panel, with the menu that reaches the monitor.
#include <QAction>
#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPoint>
#include <QValueAxis>
#include <QXYSeries>

#include "foundation/controls/KyrBtn.h"
#include "foundation/windows/ProcessViewTools.h"
#include "platform/vcl/ExtCtrls.h"
#include "process_view/endpoint/EndPointForm.h"
#include "process_view/FactoryForm.h"

namespace factoryformendpoint
{

// A double click on the small chart shows the monitor; a drag towards the
// top left undoes the zoom, as a drag the other way zooms in.
class EndPointChartMouse : public QObject
{
public:
    // The chart view is passed as the QObject parent and so deletes this filter; view_ is the form
    // whose zoom is undone.
    EndPointChartMouse(QObject* parent, TFactoryForm* view)
        : QObject(parent)
        , view_(view)
    {
    }

protected:
    // A double click is swallowed only when the monitor exists. Presses and releases are watched
    // and passed on, as the chart needs both for its rubber band.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick && FormEndPoint) {
            FormEndPoint->show();
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
            const auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::LeftButton) {
                // The press point is kept for the release. A drag from (80, 60) to (50, 40) undoes
                // the zoom; one to (50, 70) does not, since both coordinates must shrink.
                if (event->type() == QEvent::MouseButtonPress) {
                    pressed_ = m->position().toPoint();
                } else if (m->position().x() < pressed_.x() && m->position().y() < pressed_.y()) {
                    // After the chart has handled the release (and zoomed).
                    QMetaObject::invokeMethod(
                        view_, [v = view_] { v->DBChartEndPointUndoZoom(); }, Qt::QueuedConnection);
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TFactoryForm* view_;
    QPoint pressed_;
};

} // namespace factoryformendpoint

void TFactoryForm::MakeEndPointChart()
{
    // A second call does nothing, which keeps a second chart, menu and event filter from being
    // made.
    if (DBChartEndPoint.view)
        return;
    QWidget* parent = Panel_EPMCtrl ? static_cast<QWidget*>(Panel_EPMCtrl) : this;
    DBChartEndPoint = monitorchart::Make(parent, "DBChartEndPoint", parent->rect());
    DBChartEndPoint.chart->legend()->hide();
    DBChartEndPoint.left->setTitleText(QStringLiteral("Brightness"));
    SeriesBase = monitorchart::AddSeries(DBChartEndPoint, "SeriesBase", QStringLiteral("Reference Data"), Qt::yellow, 2);
    // Hidden at first, so monitorchart::ApplyAxis leaves it out of an automatic range.
    SeriesBase->setVisible(false);
    SeriesTemp
        = monitorchart::AddSeries(DBChartEndPoint, "SeriesTemp", QStringLiteral("Sampling   Data"), Qt::green, 2);
    // The same span as BrightnessSampler::ViewTime has after Start.
    DBChartEndPoint.bottom->setRange(0.0, 20.0);
    // With this rubber band a drag zooms the brightness and leaves the time axis alone.
    DBChartEndPoint.view->setRubberBand(QChartView::VerticalRubberBand);
    // Mouse events of a chart view go to its viewport, so a filter on the view itself would miss
    // them.
    DBChartEndPoint.view->viewport()->installEventFilter(
        new factoryformendpoint::EndPointChartMouse(DBChartEndPoint.view, this));

    PopupMenuEndPoint = new QMenu(this);
    PopupMenuEndPoint->setObjectName(QStringLiteral("PopupMenuEndPoint"));
    // The form is the context object of the connection, so a handler is not run after the form is
    // gone.
    const auto item = [this](const char* name, const QString& caption, auto handler) {
        QAction* a = PopupMenuEndPoint->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    MenuDispRef = item("MenuDispRef", QStringLiteral("Show Reference Data"), [] {
        (void)EndPointToggleReference();
    });
    item("MenuSaveRef", QStringLiteral("Save Reference Data"), [] {
        EndPointSaveReference();
    });
    // The monitor is looked up at the click, since it may not exist when the menu is made.
    MenuMonitorStop = item("MenuMonitorStop", QStringLiteral("Monitor Stop"), [] {
        if (FormEndPoint)
            FormEndPoint->PauseSampling();
    });
    MenuMonitorStart = item("MenuMonitorStart", QStringLiteral("Monitor Start"), [] {
        if (FormEndPoint)
            FormEndPoint->ResumeSampling();
    });
    MenuChangeMonitoringArea = item("MenuChangeMonitoringArea", QStringLiteral("Change Monitoring Area"), [] {
        EndPointChangeMonitoringArea();
    });
    item("MenuShowProfile", QStringLiteral("Show Profile"), [this] { ChangeToProjClick(this); });
    // aboutToShow comes before the menu appears, so PopupMenuEndPointPopup can still change its
    // items.
    connect(PopupMenuEndPoint, &QMenu::aboutToShow, this, [this] { PopupMenuEndPointPopup(PopupMenuEndPoint); });
    // Without this policy Qt would not send customContextMenuRequested.
    DBChartEndPoint.view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBChartEndPoint.view, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { PopupMenuEndPoint->popup(DBChartEndPoint.view->mapToGlobal(at)); });
}
