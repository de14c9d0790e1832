/*
 * Turns template matches in scan images into a height correction for a stage point. PatternB
 * supplies the picture and magnification, LoadModel puts a template file into model 1 and readies
 * the search, and LocateModel measures the match offset through FindModel. The difference between
 * two such offsets is the input of HeightError, whose result ClampHeight can bound. The loaded
 * model and pass level live in the scan control, so loading has to precede searching.
 */
#include "autoproc/sequence/RelayHeight.h"

#include <cmath>
#include <numbers>

#include <QColor>
#include <QImage>

#include "autoproc/window/AutoProcPara.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "screens/ImageInfo.h"
#include "screens/KYRDispInfo.h"
#include "screens/capture/FormSmothingPara.h"
#include "screens/manager/ScreenManager.h"

namespace relayheight
{
double HeightError(double t, double d)
{
    constexpr double deg = std::numbers::pi / 180.0;
    // Both ends of the 0 to 55 range hit a tangent pole below, a at 0 and b at 55. There a * b /
    // (a + b) tends to the other term, tan(35 degrees), so the result stays continuous.
    if (t <= 0.0 || t == 55.0)
        return std::tan(35.0 * deg) * d;
    if (t > 55.0)
        return std::tan((90.0 - t) * deg) * d;
    const double a = std::tan((90.0 - t) * deg);
    const double b = std::tan((t + 35.0) * deg);
    // At t = 52, a is about 0.781 and b about 19.08, so d = 1 gives about 0.751.
    return d * a * b / (a + b);
}

double ClampHeight(double h, double limit)
{
    limit = std::fabs(limit);
    return std::fabs(h) > limit ? std::copysign(limit, h) : h;
}

QString HeightCaption(double h)
{
    return Format(QStringLiteral("Adjust Height = %10.6f (um)"), { h });
}

bool PatternB(bool tilted, QImage& image, int& magIndex)
{
    Table* info = FormWaferInfo ? FormWaferInfo->TableWaferInfo.get() : nullptr;
    if (!info || !info->Active() || info->IsEmpty())
        return false;
    (void)image.loadFromData(info->FieldByName(tilted ? QStringLiteral("TiltImgB") : QStringLiteral("ImgB")).AsBytes());
    magIndex = info->FieldByName(tilted ? QStringLiteral("TiltMagB") : QStringLiteral("MagB")).AsInteger();
    // A failed decode leaves the image null and is caught here, after magIndex has already been
    // overwritten.
    return !image.isNull();
}

bool LoadModel(TAxScanForm& scan, uint8_t kind, const QString& file, double tilt, const TAutoProcPara* para)
{
    bool loaded = false;
    if (kind == 1) {
        // A stage tilt of 52 gives 3 and true, 60 gives 5 and false: magnitude and direction are
        // passed separately.
        const double a = 55.0 - tilt;
        loaded = scan.LoadModelTilted(1, file, std::fabs(a), a >= 0.0, true);
    } else {
        loaded = scan.LoadModel(1, file);
    }
    if (!loaded)
        return false;
    PrepareSearch(scan, para);
    return true;
}

void PrepareSearch(TAxScanForm& scan, const TAutoProcPara* para)
{
    ApplyPreSmoothingToScreen1();
    // The maintenance level wins; with neither source the scan control keeps its previous level.
    if (const auto level = maintewindow::MatchingAdmissionLevel())
        scan.MatchingPassLevel = *level;
    else if (para)
        scan.MatchingPassLevel = para->GetMatchingEvaluationScore();
}

bool FindModel(TAxScanForm& scan, int model, double pixelUm, double rotation, uint8_t tiltDirec, double tilt,
    TKYRDispInfo* overlay, ModelHit& hit)
{
    hit = ModelHit {};
    const int width = scan.ImageWidth();
    const int height = scan.ImageHeight();
    double px = 0.0;
    double py = 0.0;
    if (scan.SearchModel(0, 0, width, height, model, px, py) <= 0)
        return false;
    hit.px = px;
    hit.py = py;
    // In a 250 by 250 image a match at (165, 100) lies 40 pixels right and 25 up, since image rows
    // count downwards.
    hit.X = (px - width / 2.0) * pixelUm;
    hit.Y = (height / 2.0 - py) * pixelUm;
    TScreenManager::RotateAndTiltCorrect(hit.X, hit.Y, rotation, tiltDirec, tilt);
    // The cross uses the uncorrected pixel offset, so it marks the match as seen in the picture.
    if (overlay)
        overlay->DrawCrossAt(static_cast<int>(Round(px - width / 2.0)), static_cast<int>(Round(height / 2.0 - py)), 60,
            QColor(255, 255, 0));
    return true;
}

bool LocateModel(TAxScanForm& scan, uint8_t kind, double pixelUm, const TImageInfo* image, TKYRDispInfo* overlay,
    double& X, double& Y)
{
    // Without the image's record nothing is corrected (a direction that is neither axis).
    constexpr uint8_t kNoTiltAxis = 2;
    double rotation = 0.0;
    uint8_t direction = kNoTiltAxis;
    double tilt = 0.0;
    if (image) {
        rotation = image->ScanR;
        direction = image->TiltDirec;
        tilt = kind == 1 ? 55.0 - image->PosiT : image->PosiT;
    }
    ModelHit hit;
    const bool found = FindModel(scan, 1, pixelUm, rotation, direction, tilt, overlay, hit);
    X = hit.X;
    Y = hit.Y;
    return found;
}
} // namespace relayheight
