// After the magnification was lowered (for a tilt step) the spot mark is
// smaller than when its reference was made: the last good picture of the
// reference window is shrunk by the ratio and searched for in the new one;
// or, without pattern matching, the window goes through a spot filter made
// for the smaller mark before the usual analysis.
#include <algorithm>
#include <cmath>

#include <QDir>
#include <QImage>
#include <QLoggingCategory>
#include <opencv2/imgproc.hpp>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/BeamGeometry.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Clock.h"
#include "platform/imaging/CvImage.h"
#include "platform/base/Paths.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "screens/ImageFilter.h"
#include "screens/ImageInfo.h"
#include "screens/capture/FormSmothingPara.h"
#include "screens/manager/ScreenManager.h"

Q_LOGGING_CATEGORY(lcDriftPattern, "kyr.process_view.drift.pattern")

namespace driftpatternmatch
{

constexpr double kFlatTiltLimit = 5000.0; // stage tilt in thousandths of a degree

QString tempFile(const char* name)
{
    return MapWindowsPath(QStringLiteral("C:\\Temp\\") + QLatin1String(name));
}

double stageTilt()
{
    return KyrCom ? KyrCom->GetStageAxisPosition(3) : 0.0;
}

} // namespace driftpatternmatch

void TFormDriftCorrect::SaveTemplate(const cv::Mat& picture)
{
    if (picture.empty())
        return;
    const QImage image = imaging::PictureOfGrey(picture);
    QDir().mkpath(MapWindowsPath(QStringLiteral("C:\\Temp")));
    // A template of the flat stage serves a later tilt as well until a tilted one is made.
    if (driftpatternmatch::stageTilt() < driftpatternmatch::kFlatTiltLimit)
        (void)image.save(driftpatternmatch::tempFile("RefTemplateFlat.bmp"), "BMP");
    (void)image.save(driftpatternmatch::tempFile("RefTemplateTilt.bmp"), "BMP");
}

QString TFormDriftCorrect::GetTemplateFileName() const
{
    return driftpatternmatch::tempFile(
        driftpatternmatch::stageTilt() < driftpatternmatch::kFlatTiltLimit ? "RefTemplateFlat.bmp"
                                                                           : "RefTemplateTilt.bmp");
}

bool TFormDriftCorrect::MatchPattern(const QString& file, double& x, double& y, double ratio)
{
    x = y = 0.0;
    TAxScanForm* c = scanControl();
    const QImage stored(file);
    if (!c || stored.isNull() || ratio <= 0.0)
        return false;
    // The template shrunk to the mark's present size and smoothed as the
    // live image will be.
    cv::Mat shrunk;
    const cv::Mat full = imaging::GreyCopyOf(stored);
    const cv::Size size(std::max(1, static_cast<int>(std::lround(full.cols * ratio))),
        std::max(1, static_cast<int>(std::lround(full.rows * ratio))));
    cv::resize(full, shrunk, size, 0, 0, cv::INTER_AREA);
    QImage shrunkImage = imaging::PictureOfGrey(shrunk);
    (void)PreSmoothBitmap(shrunkImage);
    (void)shrunkImage.save(driftpatternmatch::tempFile("ShrinkImage.bmp"), "BMP");
    // Only the middle part is searched for: the border would bring in the
    // surroundings of the old picture. At least 25 pixels are kept.
    double keep = TrackBarClippingRatio->Position() / 100.0;
    const int m = std::min(shrunkImage.width(), shrunkImage.height());
    if (m * keep < 25.0)
        keep = 25.0 / std::max(1, m);
    keep = std::min(keep, 1.0);
    const int bx = static_cast<int>(std::lround(shrunkImage.width() * (1.0 - keep) / 2.0));
    const int by = static_cast<int>(std::lround(shrunkImage.height() * (1.0 - keep) / 2.0));
    const QImage clipped = shrunkImage.copy(bx, by, shrunkImage.width() - 2 * bx, shrunkImage.height() - 2 * by);
    const QString clipFile = driftpatternmatch::tempFile("ClippingImage.bmp");
    if (!clipped.save(clipFile, "BMP") || !c->LoadSearchModel(1, clipFile))
        return false;
    (void)c->SmoothImageWindow(FRefLeft, FRefTop, FRefW, FRefH, 5);
    if (const auto level = maintewindow::MatchingAdmissionLevel())
        c->MatchingPassLevel = *level;
    double fx = 0.0;
    double fy = 0.0;
    if (c->SearchModel(FRefLeft, FRefTop, FRefW, FRefH, 1, fx, fy) < 1)
        return false;
    const int ix = ScreenManager ? ScreenManager->DacStepX : 4;
    const int iy = ScreenManager ? ScreenManager->DacStepY : 4;
    x = (fx - FRefLeft - FRefW / 2.0) * FRefPixelStep / ix;
    y = (fy - FRefTop - FRefH / 2.0) * FRefPixelStep / iy;
    if (const TImageInfo* info = FactoryForm ? FactoryForm->ImageInfo() : nullptr)
        TScreenManager::RotateAndTiltCorrect(
            x, y, -info->ScanR, beamgeometry::ForeshortenedAxisOfTiltDirec(info->TiltDirec), info->PosiT);
    Sleep(1000);
    return true;
}

void TFormDriftCorrect::FilterSpotImage()
{
    TAxScanForm* c = scanControl();
    if (!realGrabber() || !c) {
        AcquireReferenceImage();
        return;
    }
    // The window's background is flattened over a surround as wide as the
    // mark now is (the window width at the magnification ratio), so that the
    // shrunken mark stands out of an evenly lit field; the result is shown
    // in place of the window and measured.
    const intptr_t h = c->GetImageBitmap(FRefLeft, FRefTop, FRefW, FRefH);
    QImage window = c->ImageOfHandle(h).convertToFormat(QImage::Format_Grayscale8);
    c->ReleaseImageBitmap(h);
    FlattenBackground(window, window, FRefW, FMagRatio);
    FRefPicture = imaging::GreyCopyOf(window);
    const QString file
        = JoinPath(KyrSysInfo ? KyrSysInfo->GetHomePath() : QString(), QStringLiteral("spotFilterSrc.bmp"));
    if (!window.save(MapWindowsPath(file), "BMP") || !c->LoadImageFile(MapWindowsPath(file), FRefLeft, FRefTop))
        qCWarning(lcDriftPattern) << "the filtered reference window" << file << "was not shown again";
}

void TFormDriftCorrect::smoothOrFilter()
{
    if (FMagChanged && !CheckBox_MagDownPattern->Checked())
        FilterSpotImage();
    else
        SmoothReferenceImage();
}
