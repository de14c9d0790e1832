// The sample on the simulated stage as the scan boards see it: the view of
// each beam assembled from the column and stage state, the objective-lens
// focus of both columns, the detector signal settings and the stage drift.
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include "platform/base/Clock.h"
#include "platform/can/SimACanColumn.h"
#include "platform/instrument/MagnificationSteps.h"
#include "platform/instrument/SimState.h"
#include "platform/instrument/specimen/FrameSource.h"

namespace
{

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr int kAxisX = 0;
constexpr int kAxisY = 1;
constexpr int kAxisZ = 2;
constexpr int kAxisT = 3;
constexpr int kAxisR = 4;
// The SEM column stands at this angle to the ion column: a flat stage shows
// the SEM a tilted surface.
constexpr double kSemColumnAngleDeg = 55.0;
// The J-type SEM's objective-lens and stigmator DACs (16 bits; the
// stigmators centred on 32768 at no correction).
constexpr int kSemOLDac = 0xA18;
constexpr int kSemStigmaXDac = 0xA1B;
constexpr int kSemStigmaYDac = 0xA1C;
// What one detent of the operation panel's dials turns: the focus in lens
// units (ion) or percent of full scale (SEM), the fine dial a tenth of the
// coarse one; the stigmators and beam shifts in their set-value units (ion)
// or DAC counts (SEM stigmators); contrast and brightness in percent.
constexpr double kIonFocusCoarseStep = 0.1;
constexpr double kSemFocusCoarseStep = 1.0;
constexpr double kIonStigmaStep = 0.1;
constexpr long kSemStigmaDacStep = 64;
constexpr double kShiftStep = 0.1;
constexpr double kSignalStep = 1.0;
// The SEM column's constants (group 10): its type (1 the J-type, whose
// scan rotation and beam shift are constants), scan rotation and beam shift.
constexpr int kSemGroup = 10;
constexpr int kSemTypeItem = 37;
constexpr int kSemScanRotationItem = 38;
constexpr int kSemBeamShiftXItem = 32;
constexpr int kSemBeamShiftYItem = 33;
// The ion column of the IOS2 kind (hardware info 6.5 non-zero) keeps its
// scan rotation as constant 6.56.
constexpr int kFibGroup = 6;
constexpr int kFibScanRotationItem = 56;

// Focus: the ion lens focuses the surface at its working point with the
// stage at height 0, the SEM at 50 %; raising the stage moves best focus.
constexpr double kSemBestFocus = 50.0;
constexpr double kFocusPerStageUm = 0.001;
// Focal-plane distance per unit of lens value, and the beams' convergence.
constexpr double kIonDefocusUmPerUnit = 1000.0;
constexpr double kSemDefocusUmPerUnit = 100.0;
constexpr double kIonConvergenceMrad = 1.0;
constexpr double kSemConvergenceMrad = 5.0;
// Astigmatism per unit of stigmator value away from the corrected setting
// (the ion stigmators' units; the SEM's percent of full scale).
constexpr double kAstigmatismUmPerUnit = 50.0;
constexpr double kSemAstigmatismUmPerPercent = 20.0;
// A spot's radius grows by this much per drive step the aperture lies off
// its best position.
constexpr double kSpotUmPerApertureStep = 0.004;
// Volume removed by gallium ions at 30 kV (silicon), and grown by the
// decomposed deposition gas, per nanocoulomb.
constexpr double kSputterUm3PerNc = 0.27;
constexpr double kDepositUm3PerNc = 0.15;
// Valves of the gas guns (table 7) and the multi-gas nozzle's gas (table 6).
constexpr int kSpecimenGasValve = 31;
constexpr int kSpecimenGas2Valve = 38;
constexpr int kSpecimenMgsGas = 59;

double IonFocus(SimState& s)
{
    return simIonLensFocus(s);
}

double BestFocus(const SimState& s, int beam)
{
    const double z = s.axes[kAxisZ].position;
    return (beam == 1 ? kSemBestFocus : simIonLensWorkingFocus()) + kFocusPerStageUm * z;
}

double SemFocus(const SimState& s)
{
    const auto it = s.analogOut.find(kSemOLDac);
    if (it == s.analogOut.end())
        return BestFocus(s, 1); // never set: the column comes up focused
    return it->second * 100.0 / 65536.0;
}

} // namespace

std::uint16_t simUnwrittenOutput(const SimState& s, int address)
{
    if (address != kSemOLDac)
        return 0;
    return static_cast<std::uint16_t>(std::clamp(std::lround(BestFocus(s, 1) / 100.0 * 65536.0), 0L, 65535L));
}

namespace
{

double Focus(SimState& s, int beam)
{
    return beam == 1 ? SemFocus(s) : IonFocus(s);
}

int BeamNumber(specimen::Beam beam)
{
    return beam == specimen::Beam::Electron ? 1 : 0;
}

double ColumnConstant(const SimState& s, int group, int item, double fallback = 0.0)
{
    const auto it = s.realConstants.find({ group, item });
    return it == s.realConstants.end() ? fallback : it->second;
}

// The program writes the SEM type as a whole-number constant; a real one counts too.
bool JTypeSem(const SimState& s)
{
    const auto whole = s.intConstants.find({ kSemGroup, kSemTypeItem });
    return (whole != s.intConstants.end() && whole->second == 1)
        || std::lround(ColumnConstant(s, kSemGroup, kSemTypeItem)) == 1;
}

// A stigmator DAC as percent of its half range, 0 never written.
double SemStigmaPercent(const SimState& s, int dac)
{
    const auto it = s.analogOut.find(dac);
    return it == s.analogOut.end() ? 0.0 : (it->second - 32768.0) * 100.0 / 32768.0;
}

// The scan rotation of a beam: the scan server's rotation, unless the column
// keeps its own as a constant (the IOS2 ion column, the J-type SEM).
double BeamScanRotation(const SimState& s, int beam)
{
    if (beam == 1)
        return JTypeSem(s) ? ColumnConstant(s, kSemGroup, kSemScanRotationItem) : s.scanRotation;
    const auto ios2 = s.hardwareInfo.find({ 6, 5 });
    if (ios2 != s.hardwareInfo.end() && ios2->second > 0)
        return ColumnConstant(s, kFibGroup, kFibScanRotationItem);
    return s.scanRotation;
}

class SimFrameSource : public specimen::IFrameSource
{
public:
    explicit SimFrameSource(specimen::Beam beam)
        : beam_(beam)
    {
    }
    specimen::SpecimenView View(double dwellUs, int pixelsAcross) override
    {
        return SimInstrument::instance().specimenView(beam_, dwellUs, pixelsAcross);
    }
    cv::Mat Render(const specimen::SpecimenView& view, cv::Size size, std::uint64_t seed) override
    {
        return renderer()->Render(view, size, seed);
    }
    cv::Mat Render(const specimen::SpecimenView& view, cv::Size size, const cv::Rect& area, std::uint64_t seed) override
    {
        return renderer()->Render(view, size, area, seed);
    }
    cv::Mat RenderCamera(const specimen::SpecimenView& view, cv::Size size, std::uint64_t seed) override
    {
        return specimen::SpecimenRenderer::RenderCamera(view.stageZ, view.tiltDeg, size, seed);
    }
    void Park(const specimen::SpecimenView& view, cv::Size size, const cv::Point2d& pixel, double ms) override
    {
        if (view.beam != specimen::Beam::Ion && view.beam != specimen::Beam::Argon)
            return; // electrons leave no visible mark
        // The burnt spot grows with the dose: 0.1 um after a second; a beam
        // out of focus, astigmatic or cut by an aperture off its best place
        // spreads the dose over a wider disc.
        const double dose = 0.1 * std::sqrt(std::max(ms, 0.0) / 1000.0);
        const double angle = view.convergenceMrad * 1e-3;
        const double defocus = std::abs(view.defocusUm) * angle;
        const double astigmatism = std::abs(view.astigmatismUm) / 2.0 * angle;
        const double aperture = kSpotUmPerApertureStep * SimInstrument::instance().apertureMisalignment();
        const double spread = std::sqrt(defocus * defocus + astigmatism * astigmatism + aperture * aperture);
        const double radius = std::clamp(dose + spread, 0.02, 5.0);
        const specimen::ViewGeometry g(view, size);
        SimInstrument::instance().specimen()->Burn(g.ToSpecimen(pixel), radius);
    }

    void Expose(const specimen::SpecimenView& view, cv::Size size, const cv::Rect& area, const cv::Mat& mask,
        double dwellUs, double passes) override
    {
        if (view.beam != specimen::Beam::Ion && view.beam != specimen::Beam::Argon)
            return; // electrons neither mill nor deposit here
        if (area.empty() || !(dwellUs > 0.0) || !(passes > 0.0))
            return;
        SimInstrument& sim = SimInstrument::instance();
        const specimen::ViewGeometry g(view, size);
        // One pixel's share of the surface: a tilted surface spreads the dose.
        const double cosTilt = std::max(0.05, std::cos(view.tiltDeg * kDegToRad));
        const double pixelArea = g.pixelUm * g.pixelUm / cosTilt;
        const double nanocoulombs = sim.ionProbeCurrentPa() * dwellUs * 1e-9 * passes;
        const bool deposit = sim.depositionGasFlowing();
        const double perPixel = (deposit ? kDepositUm3PerNc : kSputterUm3PerNc) * nanocoulombs / pixelArea;
        // The passes of one raster (a picture's or an area's) sum into one change.
        cv::Mat scanned;
        if (!mask.empty() && mask.size() == area.size())
            scanned = mask.type() == CV_8U ? mask : cv::Mat(mask != 0);
        const cv::Point2d o = g.ToSpecimen(cv::Point2d(area.x, area.y));
        const cv::Point2d ex = g.ToSpecimen(cv::Point2d(area.x + 1, area.y)) - o;
        const cv::Point2d ey = g.ToSpecimen(cv::Point2d(area.x, area.y + 1)) - o;
        const cv::Matx23d toSpecimen(ex.x, ey.x, o.x, ex.y, ey.y, o.y);
        if (deposit)
            sim.specimen()->DepositRaster(area.size(), perPixel, toSpecimen, scanned);
        else
            sim.specimen()->MillRaster(area.size(), perPixel, toSpecimen, scanned);
    }

private:
    static std::shared_ptr<specimen::SpecimenRenderer> renderer();
    specimen::Beam beam_;
};

} // namespace

std::shared_ptr<specimen::SpecimenRenderer> SimFrameSource::renderer()
{
    return SimInstrument::instance().specimenRenderer();
}

std::shared_ptr<specimen::IFrameSource> SimInstrument::frameSource(specimen::Beam beam)
{
    static const std::array<std::shared_ptr<specimen::IFrameSource>, specimen::kBeamCount> sources {
        std::make_shared<SimFrameSource>(specimen::Beam::Ion),
        std::make_shared<SimFrameSource>(specimen::Beam::Electron),
        std::make_shared<SimFrameSource>(specimen::Beam::Optical),
        std::make_shared<SimFrameSource>(specimen::Beam::Argon),
    };
    return sources[static_cast<size_t>(std::clamp(static_cast<int>(beam), 0, specimen::kBeamCount - 1))];
}

std::shared_ptr<specimen::SpecimenModel> SimInstrument::specimen() const
{
    std::lock_guard lock(mutex_);
    return s_->specimen;
}

std::uint64_t SimInstrument::nextScanSerial()
{
    std::lock_guard lock(mutex_);
    return ++s_->scanSerial;
}

std::shared_ptr<specimen::SpecimenRenderer> SimInstrument::specimenRenderer() const
{
    std::lock_guard lock(mutex_);
    return s_->renderer;
}

magsteps::MagTable SimInstrument::magTable() const
{
    std::lock_guard lock(mutex_);
    return magsteps::TableOfControllerVersion(s_->config.controllerVersion);
}

double SimInstrument::pixelPitchUm(specimen::Beam beam) const
{
    std::lock_guard lock(mutex_);
    return magsteps::PixelPitchUm(
        magsteps::TableOfControllerVersion(s_->config.controllerVersion), s_->magChannel[BeamNumber(beam)]);
}

specimen::SpecimenView SimInstrument::specimenView(specimen::Beam kind, double dwellUs, int pixelsAcross)
{
    std::lock_guard lock(mutex_);
    SimState& s = *s_;
    s.now = GetTickCount();
    simAdvanceStage(s);
    const int beam = BeamNumber(kind);
    specimen::SpecimenView v;
    v.beam = kind;
    // The beam's scan channel holds the magnification step the program wrote
    // for it; a picture shows as many pixel steps of that pitch as it is wide.
    const magsteps::MagTable table = magsteps::TableOfControllerVersion(s.config.controllerVersion);
    v.fieldOfViewUm = magsteps::PixelPitchUm(table, s.magChannel[beam]) * std::max(1, pixelsAcross);
    // An A-type SEM column scales its scan by the mag adjust of the range
    // in use, so its calibration shows on the picture.
    if (beam == 1) {
        const SimACanColumn::ScanStretch k = SimACanColumn::LiveScanStretch(s.magChannel[beam]);
        v.fieldOfViewUm *= k.x;
        v.pixelAspect = k.y / k.x;
    }
    v.stageX = s.axes[kAxisX].position;
    v.stageY = s.axes[kAxisY].position;
    v.stageZ = s.axes[kAxisZ].position;
    const double tilt = s.axes[kAxisT].position / 1000.0;
    v.tiltDeg = beam == 1 ? tilt - kSemColumnAngleDeg : tilt;
    v.rotationDeg = s.axes[kAxisR].position / 1000.0;
    // The surface plane under the beam axis: the stage point turned into the specimen.
    const double cr0 = std::cos(v.rotationDeg * kDegToRad);
    const double sr0 = std::sin(v.rotationDeg * kDegToRad);
    if (s.specimen)
        v.surfaceHeightUm
            = s.specimen->SurfaceHeightAt({ cr0 * v.stageX - sr0 * v.stageY, sr0 * v.stageX + cr0 * v.stageY });
    v.scanRotationDeg = BeamScanRotation(s, beam);
    const double error = Focus(s, beam) - BestFocus(s, beam);
    // The beam shifts are held in units where 10 is half the full scale and
    // act in the scan frame; the program's beam-to-stage geometry turns them
    // into the stage frame the same way (a test holds the two together): X
    // against the stage's X, Y along its Y. The SEM's Y points the other way.
    const double fullScale = s.config.maxBeamShift > 20 ? s.config.maxBeamShift : 10.0;
    double dx = 0.0;
    double dy = 0.0;
    if (beam == 1) {
        v.defocusUm = error * kSemDefocusUmPerUnit;
        v.convergenceMrad = kSemConvergenceMrad;
        if (JTypeSem(s)) {
            dx = ColumnConstant(s, kSemGroup, kSemBeamShiftXItem) * fullScale / 20.0;
            dy = -ColumnConstant(s, kSemGroup, kSemBeamShiftYItem) * fullScale / 20.0;
        }
        const double sx = SemStigmaPercent(s, kSemStigmaXDac);
        const double sy = SemStigmaPercent(s, kSemStigmaYDac);
        v.astigmatismUm = kSemAstigmatismUmPerPercent * std::hypot(sx, sy) * (sx < 0.0 ? -1.0 : 1.0);
    } else {
        v.defocusUm = error * kIonDefocusUmPerUnit;
        v.convergenceMrad = kIonConvergenceMrad;
        dx = s.storedDouble("Optics.BeamShiftX") * fullScale / 20.0;
        dy = s.storedDouble("Optics.BeamShiftY") * fullScale / 20.0;
        const double sx = s.storedDouble("Optics.StigmaX");
        const double sy = s.storedDouble("Optics.StigmaY");
        v.astigmatismUm = kAstigmatismUmPerUnit * std::hypot(sx, sy) * (sx < 0.0 ? -1.0 : 1.0);
    }
    const double cr = std::cos(v.scanRotationDeg * kDegToRad);
    const double sr = std::sin(v.scanRotationDeg * kDegToRad);
    v.beamShiftXUm = -(dx * cr - dy * sr);
    v.beamShiftYUm = dx * sr + dy * cr;
    const SimImageSignal signal = simImageSignal(s, beam);
    v.detector = signal.detector;
    v.contrast = signal.contrast;
    v.brightness = signal.brightness;
    v.dwellUs = dwellUs;
    const double seconds = (s.now - s.driftStart) / 1000.0;
    v.driftXUm = s.driftBaseX + s.driftVx * seconds;
    v.driftYUm = s.driftBaseY + s.driftVy * seconds;
    return v;
}

double SimInstrument::objectiveFocus(int beam) const
{
    std::lock_guard lock(mutex_);
    return Focus(*s_, beam);
}

void SimInstrument::setObjectiveFocus(int beam, double value)
{
    std::lock_guard lock(mutex_);
    SimState& s = *s_;
    if (beam == 1) {
        s.analogOut[kSemOLDac]
            = static_cast<std::uint16_t>(std::clamp(std::lround(value / 100.0 * 65536.0), 0L, 65535L));
        return;
    }
    // The fine value that gives this focus, coarse and super-fine kept.
    s.store("Optics.OLFine", value - simIonLensFocusOffset(s));
    simPublishOptics(s, false);
}

void SimInstrument::turnDial(SimDial dial, int detents)
{
    if (detents == 0)
        return;
    const int beam = beamCtrlMode() == 1 ? 1 : 0;
    switch (dial) {
    case SimDial::FocusCoarse:
    case SimDial::FocusFine: {
        // Ion lens units, or percent of the SEM lens's full scale.
        const double coarse = beam == 1 ? kSemFocusCoarseStep : kIonFocusCoarseStep;
        const double step = dial == SimDial::FocusCoarse ? coarse : coarse / 10.0;
        setObjectiveFocus(beam, objectiveFocus(beam) + detents * step);
        std::lock_guard lock(mutex_);
        s_->raise(simevent::ImageConditionChanged);
        return;
    }
    case SimDial::Brightness:
    case SimDial::Contrast: {
        auto [contrast, brightness] = imageSignal(beam);
        // Each dial stops at the end of its output's range, as the panel's do.
        if (dial == SimDial::Contrast)
            contrast = std::clamp(contrast + detents * kSignalStep, 0.0, 100.0);
        else
            brightness = std::clamp(brightness + detents * kSignalStep, -100.0, 100.0);
        setImageSignal(beam, contrast, brightness);
        std::lock_guard lock(mutex_);
        s_->raise(simevent::ImageConditionChanged);
        return;
    }
    default:
        break;
    }
    std::lock_guard lock(mutex_);
    SimState& s = *s_;
    switch (dial) {
    case SimDial::StigmaX:
    case SimDial::StigmaY: {
        const bool x = dial == SimDial::StigmaX;
        if (beam == 1) {
            const int dac = x ? kSemStigmaXDac : kSemStigmaYDac;
            const auto it = s.analogOut.find(dac);
            const long was = it == s.analogOut.end() ? 32768 : it->second;
            s.analogOut[dac] = static_cast<std::uint16_t>(std::clamp(was + detents * kSemStigmaDacStep, 0L, 65535L));
        } else {
            const char* key = x ? "Optics.StigmaX" : "Optics.StigmaY";
            s.store(QLatin1String(key), std::clamp(s.storedDouble(key) + detents * kIonStigmaStep, -10.0, 10.0));
            simPublishOptics(s, false);
        }
        s.raise(simevent::ImageConditionChanged);
        return;
    }
    case SimDial::ShiftX:
    case SimDial::ShiftY: {
        const bool x = dial == SimDial::ShiftX;
        if (beam == 1) {
            double& shift = s.realConstants[{ kSemGroup, x ? kSemBeamShiftXItem : kSemBeamShiftYItem }];
            shift = std::clamp(shift + detents * kShiftStep, -10.0, 10.0);
        } else {
            const char* key = x ? "Optics.BeamShiftX" : "Optics.BeamShiftY";
            s.store(QLatin1String(key), std::clamp(s.storedDouble(key) + detents * kShiftStep, -10.0, 10.0));
            simPublishOptics(s, false);
        }
        s.raise(simevent::ImageConditionChanged);
        return;
    }
    case SimDial::Magnification: {
        // Turning up narrows the field: the next step of the controller's table.
        const int last = magsteps::StepCount(magsteps::TableOfControllerVersion(s.config.controllerVersion)) - 1;
        s.magChannel[beam] = std::clamp(s.magChannel[beam] + detents, 0, last);
        s.raise(simevent::MagnificationChanged);
        return;
    }
    default:
        return;
    }
}

double SimInstrument::bestFocus(int beam)
{
    refresh();
    std::lock_guard lock(mutex_);
    return BestFocus(*s_, beam);
}

void SimInstrument::setImageSignal(int beam, double contrast, double brightness)
{
    std::lock_guard lock(mutex_);
    simSetImageSignal(*s_, beam == 1 ? 1 : 0, contrast, brightness);
}

std::pair<double, double> SimInstrument::imageSignal(int beam) const
{
    std::lock_guard lock(mutex_);
    const SimImageSignal signal = simImageSignal(*s_, beam == 1 ? 1 : 0);
    return { signal.contrast, signal.brightness };
}

double SimInstrument::ionProbeCurrentPa() const
{
    std::lock_guard lock(mutex_);
    return simIonProbeCurrentPa(*s_);
}

void SimInstrument::setIonProbeCurrent(double pa)
{
    std::lock_guard lock(mutex_);
    s_->store(QStringLiteral("Ion.ProbeCurrentPa"), std::max(0.0, pa));
}

bool SimInstrument::depositionGasFlowing() const
{
    std::lock_guard lock(mutex_);
    const auto open = [](const std::map<int, int>& words, int index, int value) {
        const auto it = words.find(index);
        return it != words.end() && it->second == value;
    };
    return open(s_->valveState, kSpecimenGasValve, 2) || open(s_->valveState, kSpecimenGas2Valve, 2)
        || open(s_->vacuumStatus, kSpecimenMgsGas, 1);
}

void SimInstrument::setStageDrift(double xUmPerSecond, double yUmPerSecond)
{
    std::lock_guard lock(mutex_);
    SimState& s = *s_;
    const std::int64_t now = GetTickCount();
    const double seconds = (now - s.driftStart) / 1000.0;
    s.driftBaseX += s.driftVx * seconds;
    s.driftBaseY += s.driftVy * seconds;
    s.driftStart = now;
    s.driftVx = xUmPerSecond;
    s.driftVy = yUmPerSecond;
}
