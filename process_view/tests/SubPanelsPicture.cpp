// Pictures of the processing view's sub-panels in their areas, for the
// screenshot script: the profile chart (a previous and a current profile)
// beside the hardware monitor, and the argon controller beside the argon
// status panel, and the monitoring panel.
//   xvfb-run -a build/process_view_tests --kyr-helper=sub_panels_picture <folder> -platform xcb
#include <cmath>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QXYSeries>

#include "foundation/controls/NumEdit.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"

KYR_TEST_HELPER(sub_panels_picture)
{
    if (args.isEmpty())
        return 2;
    const QDir out(args[0]);
    TFactoryForm view;
    const auto inArea = [&view](QWidget* host) { view.SetSubTarget(host->mapTo(&view, QPoint(10, 10))); };

    // Two profiles of a trench getting deeper: the last one kept as the previous.
    std::vector<int32_t> values(801);
    for (int depth : { 30, 60 }) {
        for (int i = 0; i < 800; ++i) {
            const double x = (i - 400) / 60.0;
            values[i] = static_cast<int32_t>(100 * (180 - depth * std::exp(-x * x)) + 50 * std::sin(i / 7.0));
        }
        values[800] = 100;
        view.ShowProjection(values.data(), 800);
        if (depth == 30)
            view.PrevProjection->replace(view.RealProjction->points());
    }
    inArea(view.Panel_SubLeftBase);
    view.ChangeToProjClick(nullptr);
    inArea(view.Panel_EPMBase);
    view.Menu_HardMonitorClick(nullptr);
    view.Timer_HardMonitorTimer();
    view.show();
    QApplication::processEvents();
    if (!view.grab().save(out.filePath(QStringLiteral("process-view-profile-hardware.png"))))
        return 1;

    inArea(view.Panel_SubLeftBase);
    view.Menu_ArIonControllerClick(nullptr);
    view.NumEdit_ArTimer->setDoubleValue(120.0);
    inArea(view.Panel_EPMBase);
    view.Menu_ArIonStatusClick(nullptr);
    QApplication::processEvents();
    if (!view.grab().save(out.filePath(QStringLiteral("process-view-argon.png"))))
        return 1;

    // The monitoring panel with its review button, thumbnails and interval.
    inArea(view.Panel_SubLeftBase);
    view.Menu_SEMMonitorClick(nullptr);
    view.RadioButtonTimeInterval->setChecked(true);
    view.SetMonitoringInterval(45);
    QApplication::processEvents();
    return view.grab().save(out.filePath(QStringLiteral("process-view-monitoring.png"))) ? 0 : 1;
}
