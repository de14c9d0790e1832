// Beam-shift geometry of the beam conditions: an image displacement turned
// into the column's beam-shift axes (the scan is rotated against the image,
// a tilted specimen is foreshortened along one axis), the coupling of the SEM
// and ion beam shifts on a machine whose SEM watches the ion beam's spot,
// and the number of SEM condition buttons.
//
// The beam-to-image conversions are kept as the follow routines apply them to
// the stored pan bases; each image-to-beam conversion is their exact inverse,
// so a point taken from an image and shown again lands where it was.

#include <QLoggingCategory>

#include "columns/sem/JSEMData.h"
#include "columns/sem/SEMData.h"
#include "columns/asem/ZSEMData.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/BeamGeometry.h"
#include "foundation/windows/ApertureTables.h"
#include "foundation/windows/ColumnWindows.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/db/Table.h"
#include "screens/ImageInfo.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/semcond/SemColumns.h"

Q_DECLARE_LOGGING_CATEGORY(lcBeamConditions)

using namespace semcolumns;

namespace
{
constexpr int kUFineCondition = 1;

// The tilt of the active image, when it has image information.
bool activeImageTilt(double& tiltDeg, bool& alongX)
{
    if (!ScreenManager)
        return false;
    const TImageInfo* info = ScreenManager->GetImageInfoOfForm(ScreenManager->GetActiveImageForm());
    if (!info)
        return false;
    tiltDeg = info->PosiT;
    alongX = info->TiltDirec != 0;
    return true;
}

beamgeometry::TiltCorrection imageTiltAgainst(double columnAngle)
{
    double t = 0.0;
    bool alongX = false;
    if (!activeImageTilt(t, alongX))
        return {};
    return beamgeometry::TiltAgainstColumn(t, columnAngle, alongX);
}

// The SEM column seen from the ion column: foreshortened by the column angle.
beamgeometry::TiltCorrection semColumnTilt(double columnAngle)
{
    double t = 0.0;
    bool alongX = false;
    if (!activeImageTilt(t, alongX))
        return {};
    return beamgeometry::TiltAgainstColumn(columnAngle, 0.0, alongX);
}

// The SEM scan rotation the SEM-ion shift coupling turns by.
double semShiftRotation()
{
    switch (SemType()) {
    case kJType:
        return KyrCom ? KyrCom->GetSemScanRotation() : 0.0;
    case kAType: {
        TZSEMData* z = ZSemData();
        return z ? z->GetScanRotation() : 0.0;
    }
    default:
        return ScanRotZeroReference();
    }
}

double halfRange()
{
    return KyrCom ? KyrCom->GetMaxBeamShift() / 2.0 : 0.0;
}

TDoublePoint apertureShift(int32_t apNo)
{
    if (!aptables::SelectedApTable())
        return {};
    Table& t = *aptables::SelectedApTable();
    const QVariant x = t.Lookup(QStringLiteral("AP-No"), { apNo }, QStringLiteral("ShiftX"));
    const QVariant y = t.Lookup(QStringLiteral("AP-No"), { apNo }, QStringLiteral("ShiftY"));
    return { x.isValid() && !x.isNull() ? x.toDouble() : 0.0, y.isValid() && !y.isNull() ? y.toDouble() : 0.0 };
}

// The shift the aperture in use adds against the UFine aperture.
TDoublePoint apertureShiftDifference(const TBeamCtrl& beams)
{
    const TScanCtrl* fib = beams.FibScanCtrl.get();
    if (!fib)
        return {};
    const TScanData* ufine = fib->GetCondition(kUFineCondition);
    const TDoublePoint a = apertureShift(fib->AppliedApNo);
    const TDoublePoint u = ufine ? apertureShift(ufine->GetApTableNo()) : TDoublePoint {};
    return { a.X - u.X, a.Y - u.Y };
}

void semBeamShift(double& x, double& y)
{
    x = 0.0;
    y = 0.0;
    switch (SemType()) {
    case kJType:
        if (const TJSEMData* j = JSemData()) {
            x = j->GetBeamShiftX();
            y = j->GetBeamShiftY();
        }
        break;
    case kAType:
        if (const TZSEMData* z = ZSemData()) {
            x = z->GetBeamShiftX();
            y = z->GetBeamShiftY();
        }
        break;
    default:
        if (const TSEMData* m = MonitoringSemData()) {
            x = m->GetBeamShiftX();
            y = m->GetBeamShiftY();
        }
        break;
    }
}

void setSemBeamShift(double x, double y)
{
    switch (SemType()) {
    case kJType:
        if (TJSEMData* j = JSemData())
            j->SetBeamShiftXY(x, y);
        else
            qCWarning(lcBeamConditions) << "no J-type column data: the SEM beam shift was not moved";
        break;
    case kAType:
        if (TZSEMData* z = ZSemData())
            z->SetBeamShiftXY(x, y);
        else
            qCWarning(lcBeamConditions) << "no A-type column data: the SEM beam shift was not moved";
        break;
    default:
        if (TSEMData* m = MonitoringSemData()) {
            m->SetBeamShiftX(x);
            m->SetBeamShiftY(y);
        } else {
            qCWarning(lcBeamConditions) << "no SEM column data: the SEM beam shift was not moved";
        }
        break;
    }
}
} // namespace

double TBeamCtrl::GetDisplayRotation()
{
    return (KyrCom ? KyrCom->GetScanRotation() : 0.0) - RotationOffset;
}

void TBeamCtrl::SetDisplayRotation(double angle)
{
    if (KyrCom)
        KyrCom->SetScanRotation(angle + RotationOffset);
}

void TBeamCtrl::ImageToBeamXY(double x, double y, double& outX, double& outY)
{
    double a = 0.0;
    switch (SemType()) {
    case kJType:
        a = GetDisplayRotation() + (KyrCom ? KyrCom->GetSemScanRotOffset() : 0.0);
        break;
    case kAType:
        a = GetDisplayRotation();
        break;
    default:
        a = -ScanRotZeroReference();
        break;
    }
    const TDoublePoint p = beamgeometry::ImageToBeam({ x, y }, a, imageTiltAgainst(ColumnAngle));
    outX = p.X;
    outY = p.Y;
}

void TBeamCtrl::BeamToImageXY(double x, double y, double& outX, double& outY)
{
    double a = 0.0;
    switch (SemType()) {
    case kJType:
        a = -(GetDisplayRotation() + (KyrCom ? KyrCom->GetSemScanRotOffset() : 0.0));
        break;
    case kAType:
        a = -GetDisplayRotation();
        break;
    default:
        a = ScanRotZeroReference();
        break;
    }
    const TDoublePoint p = beamgeometry::BeamToImage({ x, y }, a, imageTiltAgainst(ColumnAngle));
    outX = p.X;
    outY = p.Y;
}

// Argon images are rotated by nothing; the tilt is taken against the argon
// column's angle (no tilt correction while its window does not exist).
void TBeamCtrl::ImageToArBeamXY(double x, double y, double& outX, double& outY)
{
    const std::optional<double> angle = ArGunAngleDegrees();
    const beamgeometry::TiltCorrection tilt = angle ? imageTiltAgainst(*angle) : beamgeometry::TiltCorrection {};
    const TDoublePoint p = beamgeometry::ImageToBeam({x, y}, 0.0, tilt);
    outX = p.X;
    outY = p.Y;
}

void TBeamCtrl::ArBeamToImageXY(double x, double y, double& outX, double& outY)
{
    const std::optional<double> angle = ArGunAngleDegrees();
    const beamgeometry::TiltCorrection tilt = angle ? imageTiltAgainst(*angle) : beamgeometry::TiltCorrection {};
    const TDoublePoint p = beamgeometry::BeamToImage({x, y}, 0.0, tilt);
    outX = p.X;
    outY = p.Y;
}

void TBeamCtrl::SemShiftToIonXY(double x, double y, double& outX, double& outY)
{
    const TDoublePoint p = beamgeometry::SemShiftToIon({ x, y }, semShiftRotation(), semColumnTilt(ColumnAngle));
    outX = p.X;
    outY = p.Y;
}

void TBeamCtrl::IonToSemShiftXY(double x, double y, double& outX, double& outY)
{
    const TDoublePoint p = beamgeometry::IonToSemShift({ x, y }, semShiftRotation(), semColumnTilt(ColumnAngle));
    outX = p.X;
    outY = p.Y;
}

void TBeamCtrl::RemoveApertureShift(double x, double y, double& outX, double& outY)
{
    const TDoublePoint d = apertureShiftDifference(*this);
    outX = x - d.X;
    outY = y - d.Y;
}

void TBeamCtrl::AddApertureShift(double x, double y, double& outX, double& outY)
{
    const TDoublePoint d = apertureShiftDifference(*this);
    outX = x + d.X;
    outY = y + d.Y;
}

void TBeamCtrl::FollowIonShiftWithSem()
{
    if (!OptionInstalled(QStringLiteral("Monitoring SEM")) || !KyrCom)
        return;
    double b1 = 0, b2 = 0, c1 = 0, c2 = 0, e1 = 0, e2 = 0;
    BeamToImageXY(SemPanBaseX, SemPanBaseY, b1, b2);
    RemoveApertureShift(KyrCom->GetBeamShiftX(), KyrCom->GetBeamShiftY(), c1, c2);
    const double h = halfRange();
    IonToSemShiftXY(c1 * h / 10.0, c2 * h / 10.0, e1, e2);
    setSemBeamShift(b1 + e1, b2 + e2);
}

void TBeamCtrl::FollowSemShiftWithIon()
{
    if (!KyrCom)
        return;
    double b1 = 0, b2 = 0, s1 = 0, s2 = 0, d1 = 0, d2 = 0, g1 = 0, g2 = 0;
    BeamToImageXY(SemPanBaseX, SemPanBaseY, b1, b2);
    semBeamShift(s1, s2);
    SemShiftToIonXY(s1 - b1, s2 - b2, d1, d2);
    const double h = halfRange();
    if (h == 0.0)
        return;
    // The aperture tables keep their shifts in the ion beam-shift unit, so
    // the displacement goes back into that unit before the aperture's shift
    // is added: the SEM following the ion beam and back is then a round trip.
    AddApertureShift(d1 * 10.0 / h, d2 * 10.0 / h, g1, g2);
    KyrCom->SetBeamShift(g1, g2);
}
