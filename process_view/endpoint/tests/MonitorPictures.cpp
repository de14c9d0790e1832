// Pictures of the thickness monitor and of the brightness monitor with their
// curves, for the screenshot script:
//   xvfb-run -a build/process_view_endpoint_tests --kyr-helper=monitor_pictures OUT_DIR -platform xcb
#include <cmath>

#include <QApplication>
#include <QDir>
#include <QXYSeries>

#include "platform/testing/TestEnv.h"
#include "process_view/EndPointForm.h"
#include "process_view/ThicknessAnalizerForm.h"

KYR_TEST_HELPER(monitor_pictures)
{
    if (args.isEmpty())
        return 2;
    const QDir out(args[0]);
    bool ok = true;
    {
        // A wall thinned slice by slice: its brightness falls faster and
        // faster against a steady reference, until the forecast ends it.
        TFormThicknessAnalizer monitor;
        for (int k = 1; k <= 18 && !monitor.ProcessEnd; ++k) {
            const double wall = 150.0 - (k <= 5 ? 0.0 : 0.12 * (k - 5) * (k - 5) + 1.2 * (k - 5));
            monitor.Model.Append(wall + (k % 3) * 0.6, 120.0 + (k % 2) * 0.8);
        }
        monitor.Redraw();
        monitor.show();
        QApplication::processEvents();
        ok = monitor.grab().save(out.filePath(QStringLiteral("thickness-monitor.png"))) && ok;
    }
    {
        // Milling through the buried layer: the sampled curve steps where the
        // reference run stepped, a little later.
        TFormEndPoint monitor;
        std::vector<QPointF> reference;
        for (int i = 0; i <= 900; ++i) {
            const double t = i * 0.1;
            const double step = 1.0 / (1.0 + std::exp(-(t - 48.0) / 1.5));
            reference.emplace_back(t, 120.0 - 45.0 * step + 2.0 * std::sin(t * 1.7));
        }
        monitor.Sampler.Start();
        for (int i = 0; i < 700; ++i)
            monitor.Sampler.Tick([i] {
                const double t = i * 0.1;
                const double step = 1.0 / (1.0 + std::exp(-(t - 53.0) / 1.5));
                return 118.0 - 43.0 * step + 2.5 * std::sin(t * 2.3);
            });
        monitor.ShowCurves();
        monitorchart::Show(monitor.SeriesBase, reference);
        monitor.SeriesBase->setVisible(true);
        monitor.show();
        QApplication::processEvents();
        ok = monitor.grab().save(out.filePath(QStringLiteral("brightness-monitor.png"))) && ok;
    }
    return ok ? 0 : 1;
}
