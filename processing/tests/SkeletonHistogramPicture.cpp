// A picture of the auto bitmap generator with the histogram of a two-peaked
// image, the levels below the threshold (the milled side) standing out, for
// the screenshot script:
//   xvfb-run -a build/processing_tests --kyr-helper=skeleton_histogram_picture out.png -platform xcb
#include <cmath>
#include <vector>

#include <QApplication>

#include "foundation/config/KyrSysInfo.h"
#include "platform/testing/TestEnv.h"
#include "processing/SkeletonProcManagerForm.h"

KYR_TEST_HELPER(skeleton_histogram_picture)
{
    if (args.isEmpty())
        return 2;
    TKyrSysInfo info;
    info.UserLevel = 2;
    KyrSysInfo = &info;
    TFormSkeletonProcManager window;
    std::vector<double> counts(256, 0.0);
    for (int i = 0; i < 256; ++i) {
        const double dark = (i - 60) / 18.0;
        const double bright = (i - 190) / 25.0;
        counts[static_cast<size_t>(i)] = 900.0 * std::exp(-dark * dark) + 600.0 * std::exp(-bright * bright);
    }
    const int threshold = 125;
    window.SetThresholdValue(threshold);
    window.show();
    window.SetHistogram(counts, threshold, false);
    QApplication::processEvents();
    const bool ok = window.grab().save(args[0]);
    window.hide();
    KyrSysInfo = nullptr;
    return ok ? 0 : 1;
}
