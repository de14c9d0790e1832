// A picture of the standard-length window over a simulated electron image:
// the line set in normal colours, the current line highlighted, and what the
// engine found along the two sides of a feature (points, fitted edge lines,
// the measured distance):
//   xvfb-run -a -s "-screen 0 1024x900x24" build/measure_tests
//       --kyr-helper=length_form_picture out.png -platform xcb
#include <QApplication>

#include <opencv2/core.hpp>

#include "measure/SetStandard.h"
#include "measure/engine/LineCalc.h"
#include "measure/engine/MeasureParams.h"
#include "platform/imaging/ImageLibrary.h"
#include "platform/instrument/specimen/SpecimenModel.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"
#include "platform/testing/TestEnv.h"

KYR_TEST_HELPER(length_form_picture)
{
    if (args.isEmpty())
        return 2;
    TLineCalc engine;
    const auto model = std::make_shared<specimen::SpecimenModel>();
    specimen::SpecimenRenderer renderer(model);
    const specimen::DieFeature& feature = specimen::SpecimenModel::Feature("CrossV");
    specimen::SpecimenView view;
    view.fieldOfViewUm = 25.0;
    view.stageX = feature.rect.x + feature.rect.width / 2;
    view.stageY = feature.rect.y + feature.rect.height / 2;
    const cv::Size size(800, 800);
    cv::Mat picture;
    renderer.Render(view, size, 7).convertTo(picture, CV_8U);
    ImageLibrary::instance().put(engine.ImageId, 0, 0, 800, 800, picture.data);
    const specimen::ViewGeometry g(view, size);
    const double span = 150 * g.pixelUm;
    // Each line a few pixels off its side, so that line and found edge both show.
    const double off = 12 * g.pixelUm;
    for (const double x : { feature.rect.x - off, feature.rect.x + feature.rect.width + off }) {
        const cv::Point2d a = g.ToPixel({ x, view.stageY + span }), b = g.ToPixel({ x, view.stageY - span });
        TStdSegment line({ a.x, a.y }, { b.x, b.y });
        line.ProjHeight = 40;
        line.EdgeSearchType = 0;
        engine.AddLine(line);
    }
    engine.SetPixelSize(g.pixelUm);
    TMLengthForm& form = *engine.LengthForm;
    form.Redraw1Click();
    TDistanceResult r;
    if (!engine.MeasureLineToLine(r, 0, 1, 1))
        return 3;
    form.Edit1Click();
    form.show();
    QApplication::processEvents();
    return form.grab().save(args[0]) ? 0 : 1;
}
