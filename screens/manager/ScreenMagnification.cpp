// Magnification, scan rotation and the scan area of the screens. A reduced-area
// scan can emulate a higher magnification step: the column keeps its step and
// the scan board scans a smaller DAC range instead.

#include <cmath>

#include <QLoggingCategory>

#include "columns/can/ZSEMCanIF.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ColumnWindows.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/ScreenTools.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/PictureScale.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/manager/ViewTables.h"

// Keeps magnification, scan rotation and scan area in step between the instrument, the two screen
// records and the tool strips. Calls by screen, window or beam kind end in two magnification
// channels and in the rotation senders. While a reduced scan runs on a channel, the index callers
// see comes from a cache, and a change of it alters the DAC step of the records, not the column;
// switching the mode off sends the cached index to the column if it differs. The screen records
// must exist before a call that takes a screen number.
Q_DECLARE_LOGGING_CATEGORY(lcScreenManager)

namespace
{
bool aTypeSem()
{
    return MainHasOption("ASEM");
}

// The A-type column keeps its scan rotation in tenths of a degree, a 16-bit
// word that reads back unsigned: a negative rotation comes back above 32767.
double aTypeScanRotation()
{
    if (!CANCom) {
        qCWarning(lcScreenManager) << "no A-type column link: scan rotation not read";
        return 0.0;
    }
    // -12.5 degrees is stored as -125 and reads back as 65411; taking off 65536 gives -125 again,
    // hence -12.5. The mask drops whatever stands above the 16-bit word, so that the comparison
    // works.
    int32_t tenths = CANCom->GetScanRotation() & 0xFFFF;
    if (tenths > 0x7FFF)
        tenths -= 0x10000;
    return tenths / 10.0;
}

void setATypeScanRotation(double degrees)
{
    if (!CANCom) {
        qCWarning(lcScreenManager) << "no A-type column link: scan rotation" << degrees << "not sent";
        return;
    }
    CANCom->SetScanRotation(static_cast<int32_t>(Round(degrees * 10.0)));
}

int32_t roundToInt(double v)
{
    return static_cast<int32_t>(Round(v));
}
} // namespace

// --- Magnification channels (0 ion and argon, 1 electron) ---

int32_t TScreenManager::readChannel(int channel) const
{
    if (!KyrCom) {
        qCWarning(lcScreenManager) << "no instrument link: magnification channel" << channel << "not read";
        return channel == 0 ? FibMagIndexCache : EbMagIndexCache;
    }
    return channel == 0 ? KyrCom->GetMagIndex1() : KyrCom->GetMagIndex2();
}

void TScreenManager::sendChannel(int channel, int32_t index) const
{
    if (!KyrCom) {
        qCWarning(lcScreenManager) << "no instrument link: magnification" << index << "not sent";
        return;
    }
    // The two directions number the channels differently: channel 0 is read with GetMagIndex1 and
    // written with SetSignalInput0, channel 1 with GetMagIndex2 and SetSignalInput1.
    if (channel == 0)
        KyrCom->SetSignalInput0(index);
    else
        KyrCom->SetSignalInput1(index);
}

int32_t TScreenManager::GetFibMagIndex()
{
    // During a reduced scan the channel still holds the column's own step, so reading it here
    // would overwrite the emulated index that callers must see.
    if (!FibReducedScan)
        FibMagIndexCache = readChannel(0);
    return FibMagIndexCache;
}

int32_t TScreenManager::GetEbMagIndex()
{
    if (!EbReducedScan)
        EbMagIndexCache = readChannel(1);
    return EbMagIndexCache;
}

void TScreenManager::SetFibMagIndex(int32_t index)
{
    if (!FibReducedScan) {
        // Cached before sending, so that without a link GetFibMagIndex still answers with the
        // index asked for.
        FibMagIndexCache = index;
        sendChannel(0, index);
        return;
    }
    int32_t sx = 0;
    int32_t sy = 0;
    // The emulated step is worked out from the column's real index, not from the cache, which may
    // already hold an emulated one. If the step can't be reached, the request is dropped and
    // GetFibMagIndex keeps giving the old index.
    if (GetReducedStep(readChannel(0), index, sx, sy)) {
        FibMagIndexCache = index;
        RescaleReducedScan(sx, sy, beamkind::Fib);
    }
}

void TScreenManager::SetEbMagIndex(int32_t index)
{
    if (!EbReducedScan) {
        EbMagIndexCache = index;
        sendChannel(1, index);
        return;
    }
    int32_t sx = 0;
    int32_t sy = 0;
    if (GetReducedStep(readChannel(1), index, sx, sy)) {
        EbMagIndexCache = index;
        RescaleReducedScan(sx, sy, beamkind::Eb);
    }
}

void TScreenManager::SetArMagIndex(int32_t index)
{
    // Argon shares channel 0 with the ion beam, so a reduced ion scan also decides how this index
    // is applied; the argon gun gets the index in either case.
    SetFibMagIndex(index);
    ArGunSetMagIndex(index);
}

int32_t TScreenManager::GetMagIndexOfKind(int kind)
{
    switch (kind) {
    case beamkind::Eb:
        return GetEbMagIndex();
    case beamkind::Om:
        return 0;
    case beamkind::Ar:
        return GetArMagIndex();
    default:
        return GetFibMagIndex();
    }
}

int32_t TScreenManager::GetMagIndex(int screen)
{
    return GetMagIndexOfKind(RecordOf(screen)->BeamKind);
}

int32_t TScreenManager::GetMagIndexOfForm(const QWidget* window)
{
    if (!window || !Screen0 || !Screen1)
        return 0;
    return GetMagIndexOfKind(GetScreenCtrlOfForm(window)->BeamKind);
}

void TScreenManager::setMagIndexOfKind(int kind, int32_t index, bool ebDirect)
{
    switch (kind) {
    case beamkind::Eb:
        // SetMagIndexOfKind comes this way. It writes the electron channel even during a reduced
        // scan and leaves cache and DAC step alone; outside a reduced scan the next GetEbMagIndex
        // picks the new index up from the channel.
        if (ebDirect)
            sendChannel(1, index);
        else
            SetEbMagIndex(index);
        break;
    case beamkind::Om:
        break;
    case beamkind::Ar:
        SetArMagIndex(index);
        break;
    default:
        SetFibMagIndex(index);
        break;
    }
}

void TScreenManager::SetMagIndex(int screen, int32_t index)
{
    setMagIndexOfKind(RecordOf(screen)->BeamKind, index, false);
}

void TScreenManager::SetMagIndexOfForm(const QWidget* window, int32_t index)
{
    if (window)
        setMagIndexOfKind(GetScreenCtrlOfForm(window)->BeamKind, index, false);
}

void TScreenManager::SetMagIndexOfKind(int kind, int32_t index)
{
    setMagIndexOfKind(kind, index, true);
}

int32_t TScreenManager::GetScreenMagIndex(int screen)
{
    return RecordOf(screen)->BeamKind == beamkind::Eb ? GetEbMagIndex() : GetFibMagIndex();
}

void TScreenManager::ReloadMagLists(int screen, int kind)
{
    if (!MainStripWindow())
        return;
    for (int mode = 1; mode <= 3; ++mode)
        ReloadMagList(*MainMagList(mode), mode);
    ShowStripMagList(ToolsOf(screen), kind == beamkind::Eb ? GetEbMagIndex() : GetFibMagIndex());
}

// --- Scan rotation ---

double TScreenManager::GetScanRotAngleOfKind(int kind)
{
    if (kind != beamkind::Fib && kind != beamkind::Ar && kind != beamkind::Eb)
        return 0.0;
    if (kind == beamkind::Eb && aTypeSem())
        return aTypeScanRotation();
    if (!KyrCom) {
        qCWarning(lcScreenManager) << "no instrument link: scan rotation not read";
        return 0.0;
    }
    return kind == beamkind::Eb ? KyrCom->GetSemScanRotation() : KyrCom->GetFibScanRotation();
}

double TScreenManager::GetScreenScanRotAngle(int screen)
{
    return GetScanRotAngleOfKind(RecordOf(screen)->BeamKind);
}

double TScreenManager::GetScanRotAngleOfForm(const QWidget* window)
{
    return window ? GetScreenScanRotAngle(GetScreenNo(window)) : 0.0;
}

void TScreenManager::showScanRotation(TScreenTools* tools, double angle, bool pressButton)
{
    if (!tools || !tools->CbBox_ScanRotAngle || !tools->BtnScanRot)
        return;
    if (pressButton)
        tools->BtnScanRot->setDown(true);
    if (tools->BtnScanRot->Down())
        tools->CbBox_ScanRotAngle->setText(Format(QStringLiteral("%-.2f"), { angle }));
}

void TScreenManager::SetScanRotAngle(int kind, double angle)
{
    if (kind == beamkind::Fib || kind == beamkind::Ar || kind == beamkind::Eb) {
        if (kind == beamkind::Eb && aTypeSem())
            setATypeScanRotation(angle);
        else if (!KyrCom)
            qCWarning(lcScreenManager) << "no instrument link: scan rotation" << angle << "not sent";
        else if (kind == beamkind::Eb)
            KyrCom->SetSemScanRotation(angle);
        else
            KyrCom->SetFibScanRotation(angle);
    }
    // The dynamic focus ramp follows the scan direction.
    if (kind == beamkind::Eb)
        ApplyTiltCorrection(false);
    // Both screens may show the same beam, so each one with this kind gets the new text. Angles up
    // to 0.001 degrees count as no rotation and don't press the button.
    for (int screen : { 1, 0 }) {
        if (RecordOf(screen)->BeamKind == kind)
            showScanRotation(ToolsOf(screen), angle, std::fabs(angle) > 0.001);
    }
}

void TScreenManager::SetScreenScanRotAngle(int screen, double angle)
{
    SetScanRotAngle(RecordOf(screen)->BeamKind, angle);
}

void TScreenManager::SetScanRotAngleOfForm(const QWidget* window, double angle)
{
    if (window)
        SetScreenScanRotAngle(GetScreenNo(window), angle);
}

void TScreenManager::AddScanRotAngleOfForm(const QWidget* window, double delta)
{
    double a = GetScanRotAngleOfForm(window) + delta;
    // One turn is added or taken off at most, so delta must stay within a full turn: 350 + 20
    // gives 370 and wraps to 10, 5 - 10 gives -5 and wraps to 355.
    if (a < 0.0)
        a += 360.0;
    if (a >= 360.0)
        a -= 360.0;
    SetScanRotAngleOfForm(window, a);
    TScreenTools* tools = ToolsOf(GetScreenNo(window));
    if (tools && tools->BtnScanRot) {
        showScanRotation(tools, a, true);
        if (tools->UpDown_ScanRot)
            tools->UpDown_ScanRot->setEnabled(true);
    }
}

void TScreenManager::SetScanRotButton(int screen, bool down)
{
    TScreenTools* tools = ToolsOf(screen);
    if (!tools || !tools->BtnScanRot)
        return;
    tools->BtnScanRot->setDown(down);
    tools->BtnScanRot->Click();
}

void TScreenManager::SetScanRotButtonOfForm(const QWidget* window, bool down)
{
    if (window)
        SetScanRotButton(GetScreenNo(window), down);
}

// --- Scan area and reduced-area scan ---

QRect TScreenManager::GetScanAreaRect(int screen) const
{
    const TScanAreaRect& a = RecordOf(screen)->ScanArea;
    return QRect(QPoint(a.Left, a.Top), QPoint(a.Right, a.Bottom));
}

void TScreenManager::SetScanAreaRect(int screen, const QRect& area)
{
    ApplyScanArea(screen, area, true);
}

void TScreenManager::ApplyScanArea(int screen, const QRect& area, bool restart)
{
    TScreenCtrl* r = RecordOf(screen);
    r->ScanArea = { area.left(), area.top(), area.right(), area.bottom() };
    // Area coordinates count from the picture's centre. With a step of 4 and a centre of 2048, a
    // left edge of -250 starts at 2048 - 1000 = 1048. The record's own step is used, which a
    // reduced scan may have made smaller.
    r->DacStartX = DacCentreX + area.left() * r->DacStepX;
    r->DacStartY = DacCentreY + area.top() * r->DacStepY;
    const int w = r->ScanCtrl ? PictureSizeOf(r->ScanCtrl).width() : 500;
    const int h = r->ScanCtrl ? PictureSizeOf(r->ScanCtrl).height() : 500;
    if (QWidget* frame = screen == 0 ? ReduceAreaFrame0 : ReduceAreaFrame1) {
        // The area is in the picture's pixels; the frame marks it where the picture is shown.
        const QRect picture(area.left() + w / 2 - 1, area.top() + h / 2 - 1, area.right() - area.left() + 3,
            area.bottom() - area.top() + 3);
        // The rectangle lies one pixel outside the area on each side: in a 500-pixel picture, -250
        // to 249 gives a frame from -1, 502 wide, around pixels 0 to 499. Without a scan control
        // there is no scale to apply.
        frame->setGeometry(r->ScanCtrl ? PictureScaleOf(r->ScanCtrl).toShown(picture) : picture);
    }
    if (restart && r->EyeButton && r->EyeButton->Down())
        StartScanOfForm(r->ImageForm, 1);
}

bool TScreenManager::GetReducedStep(int32_t hardwareIndex, int32_t newIndex, int32_t& stepX, int32_t& stepY) const
{
    // A smaller field of view needs a smaller step: with a full step of 64, half the column's
    // field gives 32. With a full step of 4 only 3 and 4 pass, so half the field, 2, is refused.
    const int32_t n
        = roundToInt(GetFovFactor(beamkind::Eb, newIndex) / GetFovFactor(beamkind::Eb, hardwareIndex) * DacStepX);
    if (n >= 3 && n <= DacStepX) {
        stepX = stepY = n;
        return true;
    }
    stepX = DacStepX;
    stepY = DacStepY;
    return false;
}

void TScreenManager::RescaleReducedScan(int32_t stepX, int32_t stepY, int kind)
{
    for (TScreenCtrl* r : { Screen1.get(), Screen0.get() }) {
        if (!r->AreaScan || r->BeamKind != kind)
            continue;
        r->DacStepX = stepX;
        r->DacStepY = stepY;
        // Dividing by the factor of the column's real index turns the stored centre back into
        // pixels at that step, so the centre stays put while the area shrinks around it. Factor 1,
        // area 100 to 200, centre 150, step 64 to 32: the centre is 150 * 64 = 9600 from the
        // middle, the start 9600 - 50 * 32 = 8000 from it.
        const double f = r->BeamKind == beamkind::Eb ? GetFovFactor(beamkind::Eb, readChannel(1))
                                                     : GetFovFactor(beamkind::Fib, readChannel(0));
        const int32_t cx = roundToInt(r->AreaCenterX * DacStepX / f);
        const int32_t cy = roundToInt(r->AreaCenterY * DacStepY / f);
        r->DacStartX = cx + DacCentreX - roundToInt((r->ScanArea.Right - r->ScanArea.Left) / 2.0 * r->DacStepX);
        r->DacStartY = cy + DacCentreY - roundToInt((r->ScanArea.Bottom - r->ScanArea.Top) / 2.0 * r->DacStepY);
    }
}

void TScreenManager::SetReducedScanStep(int32_t stepX, int32_t stepY, int kind)
{
    for (int screen : { 1, 0 }) {
        TScreenCtrl* r = RecordOf(screen);
        if (!r->AreaScan || r->BeamKind != kind)
            continue;
        r->DacStepX = stepX;
        r->DacStepY = stepY;
        // Stores the centre scaled by the field factor, so that it no longer depends on the
        // magnification step; RescaleReducedScan divides by a factor again.
        const double f = GetFovFactor(static_cast<uint8_t>(kind), GetScreenMagIndex(screen));
        r->AreaCenterX = ((r->ScanArea.Left + r->ScanArea.Right) / 2) * f;
        r->AreaCenterY = ((r->ScanArea.Top + r->ScanArea.Bottom) / 2) * f;
        r->DacStartX = r->ScanArea.Left * r->DacStepX + DacCentreX;
        r->DacStartY = r->ScanArea.Top * r->DacStepY + DacCentreY;
    }
}

void TScreenManager::setReducedChannel(bool on, int channel)
{
    bool& reduced = channel == 0 ? FibReducedScan : EbReducedScan;
    int32_t& cache = channel == 0 ? FibMagIndexCache : EbMagIndexCache;
    if (reduced == on)
        return;
    // Set before the calls below: once it is false, GetScreenMagIndex in SetReducedScanStep reads
    // the channel again instead of the cache.
    reduced = on;
    if (on) {
        cache = readChannel(channel);
    } else if (readChannel(channel) != cache) {
        sendChannel(channel, cache); // the emulated step becomes the real one
    }
    // Drops the emulated step and goes back to the full one on records of this beam whose AreaScan
    // is set.
    SetReducedScanStep(DacStepX, DacStepY, channel == 0 ? beamkind::Fib : beamkind::Eb);
}

void TScreenManager::SetFibReducedScan(bool on)
{
    setReducedChannel(on, 0);
}

void TScreenManager::SetEbReducedScan(bool on)
{
    setReducedChannel(on, 1);
}

void TScreenManager::SetReducedScan(int screen, bool on)
{
    TScreenCtrl* r = RecordOf(screen);
    if (QWidget* frame = screen == 0 ? ReduceAreaFrame0 : ReduceAreaFrame1)
        frame->setVisible(on);
    if (on == r->AreaScan)
        return;
    if (GetDebugMode() > 0) {
        const double f = GetFovFactor(beamkind::Eb, GetScreenMagIndex(screen));
        r->AreaCenterX = ((r->ScanArea.Left + r->ScanArea.Right) / 2) * f;
        r->AreaCenterY = ((r->ScanArea.Top + r->ScanArea.Bottom) / 2) * f;
        if (r->BeamKind == beamkind::Eb)
            SetEbReducedScan(on);
        else
            SetFibReducedScan(on);
    }
    // Changed after the channel calls: on switching off, SetReducedScanStep must still find the
    // flag set or this record would keep its small step.
    r->AreaScan = on;
    if (r->EyeButton && r->EyeButton->Down())
        StartScanOfForm(r->ImageForm, 1);
}

void TScreenManager::ResyncReducedScan(int screen)
{
    TScreenCtrl* r = RecordOf(screen);
    if (!r->AreaScan)
        return;
    // The getters don't read the channel during a reduced scan, so the cache is refreshed here
    // from the column's present index. The full step then fits that index, and the step emulated
    // before is given up.
    if (r->BeamKind == beamkind::Eb)
        EbMagIndexCache = readChannel(1);
    else
        FibMagIndexCache = readChannel(0);
    SetReducedScanStep(DacStepX, DacStepY, r->BeamKind);
}
