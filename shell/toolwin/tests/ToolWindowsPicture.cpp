// Pictures of the tool windows for the screenshot script: the FOV table,
// Fine Shift, ACB Target and the brightness chart with a histogram.

#include <cmath>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "platform/testing/TestEnv.h"
#include "foundation/config/HomePath.h"
#include "shell/toolwin/ACBTaget.h"
#include "shell/toolwin/BeamShiftCtrl.h"
#include "shell/toolwin/BrightnessChart.h"
#include "shell/toolwin/MagSelectDlg.h"

// Saves four windows as PNG files in the directory named by the first argument. Returns 2 without
// an argument, 1 if a picture could not be saved and 0 otherwise.
KYR_TEST_HELPER(tool_windows_picture)
{
    if (args.isEmpty())
        return 2;
    QDir().mkpath(args[0]);
    QTemporaryDir dir;
    SetScreensHomePathProvider([path = dir.path()] { return path; });
    CreateForm(MagSelectDlg);
    CreateForm(FormBeamShiftCtrl);
    CreateForm(FormACBTaget);
    CreateForm(FormBrightnessChart);
    std::vector<uint32_t> counts(65536);
    // A bell curve around 21000 on a floor of 5: the count is 205 at the centre and 78 at 27000,
    // where 200/e + 5 is cut to a whole number.
    for (size_t i = 0; i < counts.size(); ++i) {
        const double d = (double(i) - 21000.0) / 6000.0;
        counts[i] = static_cast<uint32_t>(200.0 * std::exp(-d * d) + 5);
    }
    TBrightBars bars;
    MakeBrightBars(counts.data(), bars);
    FormBrightnessChart->ChartBrightness->Bars = bars.bars;
    FormBrightnessChart->ChartBrightness->LeftMax = bars.max * 1.1;
    // The handler takes a screen position, hence the conversion from level 9000.
    FormBrightnessChart->ShapeLowerMoved(FormBrightnessChart->ChartBrightness->XScreen(9000));
    bool saved = true;
    const QList<QPair<QWidget*, QString>> windows { { MagSelectDlg, QStringLiteral("fov-table.png") },
        { FormBeamShiftCtrl, QStringLiteral("fine-shift.png") }, { FormACBTaget, QStringLiteral("acb-target.png") },
        { FormBrightnessChart, QStringLiteral("brightness-chart.png") } };
    for (const auto& [w, name] : windows) {
        w->show();
        QApplication::processEvents();
        // Saving stands before the &&, so one failure does not stop the later pictures from being
        // written.
        saved = w->grab().save(QDir(args[0]).filePath(name)) && saved;
    }
    FreeForms();
    SetScreensHomePathProvider({});
    return saved ? 0 : 1;
}
