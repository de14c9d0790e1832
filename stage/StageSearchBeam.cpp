// The search panel's Beam mode: a tile click leaves the stage where it is and
// has the beam scan that tile's area out of a wider field of the active image
// window, at the pitch of the grid's last Refresh.
#include "foundation/link/InstrumentLink.h"
#include "stage/StageSearch.h"

#include <QLoggingCategory>

#include "foundation/config/DebugSettings.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/ProcessView.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Buttons.h"
#include "screens/ScreenCtrl.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"
#include "foundation/windows/ShellTools.h"

Q_LOGGING_CATEGORY(lcSearchBeam, "kyr.stage.search")

namespace
{
// Tile indexes count from 0, so column 2 and row 2 are the tile with no offset. Columns 0 and 1
// give negative offsets.
constexpr int kSearchBeamCentre = 2;
// Below this pixel dwell (us) the scan runs in the fast mode.
constexpr double kAddDwellUs = 0.3;
// The wider field is the first one at least this many tile widths across.
constexpr double kFieldTiles = 4.6;

// Every way out of an area scan leaves the main window enabled and the ion
// condition's skip-check flag cleared.
class AreaScanGuard
{
public:
    AreaScanGuard() = default;
    AreaScanGuard(const AreaScanGuard&) = delete;
    AreaScanGuard& operator=(const AreaScanGuard&) = delete;
    // Remembers the disabling only when there is a main window, so the destructor enables again
    // only what this guard turned off.
    void disableMainWindow()
    {
        if (MainStripWindow()) {
            EnableMainStrip(false);
            disabled_ = true;
        }
    }
    // Runs on an early return and when an exception passes through StartAreaScan. The skip-check
    // flag is cleared even if the main window was never disabled, so it holds for one scan request
    // at most.
    ~AreaScanGuard()
    {
        if (disabled_)
            EnableMainStrip(true);
        if (ScreenManager)
            if (TScanData* d = ScreenManager->GetFibScanCtrl()->GetCurrentCondition())
                d->SetSkipCheck(false);
    }

private:
    bool disabled_ = false;
};
} // namespace

// Works out the field, start corner and step that let the beam cover one tile without a stage
// move. Example with Width 500, ScaleX 32 and a factor of 0.1 at MagIndex: the threshold is 4.6 *
// 0.1 * 500 = 230, so a field with factor 0.25 qualifies (250 > 230).
TForm_Search::TBeamTile TForm_Search::PlanBeamTile(int Col, int Row, int MagIndex, double TilePitch, int Width,
    uint8_t Kind, int ScaleX, int OffsetX, int OffsetY)
{
    TBeamTile t;
    // Returns without setting Valid, which is what BeamSearchMove tests. A missing scan control
    // arrives here as Width 0.
    if (MagIndex < 0 || Width <= 0 || ScaleX <= 0)
        return t;
    auto f = [Kind](int i) { return GetFovFactor(Kind, i); };
    const double threshold = kFieldTiles * f(MagIndex) * Width;
    t.MagIndex = MagIndex;
    // Goes down from the present index and stops at the first field wide enough. Below a width of
    // 218 the present field itself passes, since 1000 / 4.6 is about 217.4. If no field passes,
    // MagIndex stays as it was.
    for (int i = MagIndex; i >= 0; --i) {
        if (f(i) * 1000.0 > threshold) {
            t.MagIndex = i;
            break;
        }
    }
    // The size of one deflection step in the chosen field: 0.25 / 32 = 0.0078125 in the example.
    // It divides the offsets and the step below, so zero or less must be turned away first.
    const double pixel = f(t.MagIndex) / ScaleX;
    if (pixel <= 0.0)
        return t;
    // Column 3 at a pitch of 0.04 gives 40, which is 40 / 0.0078125 = 5120 deflection steps from
    // the centre.
    const double dx = (Col - kSearchBeamCentre) * TilePitch * 1000.0;
    const double dy = (Row - kSearchBeamCentre) * TilePitch * 1000.0;
    const int x0 = static_cast<int>(Round(dx / pixel)) + OffsetX;
    const int y0 = static_cast<int>(Round(dy / pixel)) + OffsetY;
    // Keeps the tile's own pixel size inside the wider field: 0.1 / 0.0078125 = 12.8, rounded to
    // 13 deflection steps per pixel.
    t.Step = static_cast<int>(Round(f(MagIndex) / pixel));
    // Moves from the tile's centre to its corner: 250 pixels of 13 steps are 3250 steps. Width
    // serves for both axes because the scanned area is square.
    t.Left = x0 - (Width / 2) * t.Step;
    t.Top = y0 - (Width / 2) * t.Step;
    t.Valid = true;
    return t;
}

// DW and DH repeat the width and height, as the last two arguments of StartAddScan do.
QString TForm_Search::AreaScanTrace(int Left, int Top, int Width, int Height, int StepX, int StepY)
{
    return Format("L %d;T %d;W %d;H %d;IX %d;IY %d; DW %d; DH %d;",
        { Left, Top, Width, Height, StepX, StepY, Width, Height });
}

void TForm_Search::BeamSearchMove(int Col, int Row)
{
    TScreenManager* sm = ScreenManager;
    if (!sm)
        return;
    QWidget* form = sm->GetActiveImageForm();
    TAxScanForm* control = sm->GetScanControlOfForm(form);
    // Without a scan control the width is 0, PlanBeamTile refuses the plan, and the click ends in
    // the log message below.
    const int width = control ? control->width() : 0;
    const TBeamTile t = PlanBeamTile(Col, Row, MagIndex, TilePitch, width, sm->GetBeamKindOfForm(form), sm->DacStepX,
        sm->DacCentreX, sm->DacCentreY);
    if (!t.Valid) {
        qCInfo(lcSearchBeam) << "beam search: no field to go by; press Refresh on a live image";
        return;
    }
    try {
        // The field has to change before the scan starts, because the corner and step were worked
        // out for t.MagIndex and not for the index in force.
        sm->SetMagIndexOfForm(form, t.MagIndex);
        if (control)
            StartAreaScan(t.Left, t.Top, width, width, t.Step, t.Step);
    } catch (const Exception& e) {
        HandleException(e);
    }
}

// Prepares the beam, then starts either the add scan or the fast scan over the given area. The ion
// scan control supplies the increments, dwell and frame sync for both kinds of beam, while the
// waits and blanking come from the control of the beam in use.
void TForm_Search::StartAreaScan(int Left, int Top, int Width, int Height, int StepX, int StepY)
{
    TScreenManager* sm = ScreenManager;
    if (!sm || !KyrCom)
        return;
    QWidget* form = sm->GetActiveImageForm();
    const TScreenCtrl* rec = sm->GetScreenCtrlOfForm(form);
    const int screen = rec ? rec->ScreenNo : 1;
    const uint8_t kind = sm->GetBeamKindOfForm(form);
    const bool electron = kind == beamkind::Eb;
    TScanCtrl* ion = sm->GetFibScanCtrl();
    TScanCtrl* beam = sm->GetScanCtrlOfKind(electron ? beamkind::Eb : beamkind::Fib);
    TAxScanForm* c = sm->GetScanControlOfForm(form);
    // Declared before the first step that changes anything, so its cleanup covers each return
    // below.
    AreaScanGuard guard;

    // Any beam but the electron beam scans with the ion optics.
    screenscan::UnblankForStart(screen, electron ? beamkind::Eb : beamkind::Fib);
    const bool real = GetGenesis() == 0;
    if (real && c)
        guard.disableMainWindow();
    ion->PrepareBeam(kind);
    const uint8_t semType = KyrCom->GetSemType();
    // An electron beam with SEM type 0 takes neither branch here; its filter is handled in the
    // line-sync step further down.
    if (electron && semType != 0)
        KyrCom->SetMSemDefFilterOff();
    else if (kind == beamkind::Fib)
        KyrCom->SetBeamBlankBit(kWordFalse);
    // With a nonzero GetGenesis the beam has been prepared, but no scan is started.
    if (!real)
        return;

    ion->IncX = StepX;
    ion->IncY = StepY;
    if (!c)
        return;
    const uint8_t speed = sm->GetScanSpeed(screen);
    const double dwell = ion->GetSpeedDwell(speed);
    sm->SetTimeSharingScanOfForm(form, Width, Height, dwell);
    c->StopAcb();
    const TScanData* current = ion->GetCurrentCondition();
    // The skip-check flag asks for a single frame and wins over the dwell. It is read here, before
    // the guard clears it on the way out. Otherwise a dwell of 0.2 passes 0 and a dwell of 0.3 or
    // more passes 500000.
    const int frames = current && current->SkipCheck ? 1 : dwell < kAddDwellUs ? 0 : 500000;

    // A dwell of exactly 0.3 still takes the add scan. Integration goes to the fast scan whatever
    // the dwell.
    if (dwell >= kAddDwellUs && !sm->IsIntegration(screen)) {
        c->AddScanB_wait = beam->GetAddBWait();
        c->AddScanS_wait = beam->AddSWait;
        c->AddScanF_wait = beam->AddFWait;
        c->AddScanDummyt = beam->GetAddDummyCount(beam->GetSpeedDwell(speed));
        c->AddScanD_wait = ion->GetDwellCount(speed);
        const bool lineSync = ion->UseAddLineSync(speed);
        if (lineSync) {
            const bool ebSelected = MainElectronDetectorDown();
            if (ebSelected) {
                if (semType == 0)
                    KyrCom->SetMSemDefFilterOn();
            } else {
                KyrCom->SetBeamBlankBit(kWordTrue);
            }
        }
        AddProcessViewTrace(AreaScanTrace(Left, Top, Width, Height, StepX, StepY));
        c->StartAddScan(1, Left, Top, Width, Height, 0, frames, StepX, StepY, ion->GetDwellRange(speed),
            ion->AddFrameSync ? 1 : 0, beam->AddBlankCtrl ? 1 : 0, beam->AddBlankMain ? 1 : 0, lineSync ? 1 : 0, 0, 0,
            Width, Height);
        return;
    }
    c->FastScanOffBlankCtrl = beam->FastBlankCtrl ? 1 : 0;
    c->FastScanOffBlankMain = beam->FastBlankMain ? 1 : 0;
    c->fastScanB_wait = beam->GetFastBWait();
    c->fastScanS_wait = beam->FastSWait;
    c->FastScanSyncH = beam->FastSynch;
    // Keeps the dummy count strictly below half of what the width leaves of 1024. With Width 512
    // the limit is 256: a setting of 300 becomes 255, and a setting of 200 stays.
    const int dummyLimit = (1024 - Width) / 2;
    c->fastScanDummy = beam->FastDummyRead >= dummyLimit ? dummyLimit - 1 : beam->FastDummyRead;
    c->StartFastScan(1, Left, Top, Width, Height, StepX, StepY, 0, 0, Width, Height, 0, frames,
        ion->FastFrameSync ? 1 : 0, sm->IsMovingAverage(screen) ? 1 : 0, sm->IsIntegration(screen) ? 1 : 0);
}
