#pragma once
// The height measurement at a relay point, shared by the automatic sequence
// and the wafer alignment: pattern B of the wafer information found in the
// ion image and again in the electron image, whose view is inclined by
// 55 degrees less the stage tilt; the vertical shift between the two gives
// the height error of the point.

#include <cstdint>

#include <QString>

class QImage;
class TAutoProcPara;
class TAxScanForm;
class TImageInfo;
class TKYRDispInfo;

namespace relayheight
{
// The height error (um) of an electron-less-ion vertical offset d (um) at
// stage tilt t (degrees).
[[nodiscard]] double HeightError(double t, double d);
// h limited to +-limit (limit taken as its magnitude).
[[nodiscard]] double ClampHeight(double h, double limit);
// "Adjust Height = %10.6f (um)" of h.
[[nodiscard]] QString HeightCaption(double h);
// Pattern B of the current wafer-information record and its magnification
// index: the tilted one (TiltImgB, TiltMagB) or the plain one (ImgB, MagB).
// False when there is no record or no picture.
[[nodiscard]] bool PatternB(bool tilted, QImage& image, int& magIndex);
// Loads the template file as model 1: for beam kind 1 shortened for the
// electron view inclined by 55 degrees less the stage tilt (degrees), for
// any other kind as it is; then prepares the search (PrepareSearch).
[[nodiscard]] bool LoadModel(TAxScanForm& scan, uint8_t kind, const QString& file, double tilt,
    const TAutoProcPara* para);
// Before a search: screen 1's image pre-smoothed and the pass level of the
// maintenance window (or, without it, of the parameters) set.
void PrepareSearch(TAxScanForm& scan, const TAutoProcPara* para);
// Where one search found a model: the match in image pixels and its offset
// from the image centre in um (X right, Y up), corrected.
struct ModelHit {
    double px = 0.0;
    double py = 0.0;
    double X = 0.0;
    double Y = 0.0;
};
// Searches the model once in the whole image of the scan control. Found: the
// offset at pixelUm per pixel turned by rotation (degrees) and stretched by
// 1 / cos(tilt) along the tilt direction (TScreenManager::RotateAndTiltCorrect),
// a yellow cross drawn there on the overlay; true. Not found: a zero hit, false.
bool FindModel(TAxScanForm& scan, int model, double pixelUm, double rotation, uint8_t tiltDirec, double tilt,
    TKYRDispInfo* overlay, ModelHit& hit);
// Searches model 1 once in the whole image of the scan control. Found: the
// offset of the match from the image centre in um (X right, Y up, pixelUm
// per pixel), corrected for the scan rotation and tilt of the image (for
// beam kind 1, the electron view, 55 degrees less the recorded tilt), and a
// yellow cross drawn there on the overlay; true. Not found: X = Y = 0, false.
bool LocateModel(TAxScanForm& scan, uint8_t kind, double pixelUm, const TImageInfo* image, TKYRDispInfo* overlay,
    double& X, double& Y);
} // namespace relayheight
