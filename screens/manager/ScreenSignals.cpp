// Signal levels of the beams: contrast and brightness by beam kind (the ion
// detector's through the hardware readings, the selected electron
// detector's through the selected-detector readings), whether the
// monitoring SEM shares the SED signal, the targets of the automatic
// contrast and brightness per screen, and the mixing of the two SEM detectors.

#include <cmath>

#include <QFileInfo>
#include <QLoggingCategory>

#include "columns/asem/ZSEMData.h"
#include "columns/sem/SEMOpTableForm.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/ApertureTables.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "foundation/windows/MaintenanceSettings.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "foundation/config/HomePath.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "screens/semcond/SemColumns.h"

Q_DECLARE_LOGGING_CATEGORY(lcScreenManager)

namespace
{
bool linked()
{
    if (KyrCom)
        return true;
    qCWarning(lcScreenManager) << "no instrument link: signal levels not reached";
    return false;
}

// The automatic contrast's target brightness of each screen, one grey level
// of the 8-bit picture, passed on to the scan board.
settings::File AcbTargetFile(const char* name)
{
    return { name, "TScreenManager", false,
        { { "Contrast", "TargetIntensity", settings::Type::Integer, "128", 0, 255, "grey level", false, "" } } };
}
const settings::File kAcbTargetFile0 = AcbTargetFile("KYRACBData0.ini");
const settings::File kAcbTargetFile1 = AcbTargetFile("KYRACBData1.ini");
// The declarations take the two file objects above. Objects at namespace scope in one file are
// built from top to bottom, so these lines must stay below them.
const settings::Declare kDeclareAcbTargetFile0(kAcbTargetFile0);
const settings::Declare kDeclareAcbTargetFile1(kAcbTargetFile1);
} // namespace

// Only the electron beam is read through the selected detector; every other kind but the camera
// view takes the hardware reading. 0.0 also stands for the camera view and for a missing link, so
// it does not prove a measured level.
double TScreenManager::GetContrastOfKind(int kind)
{
    if (kind == beamkind::Om || !linked())
        return 0.0;
    return kind == beamkind::Eb ? KyrCom->GetContrastSel() : KyrCom->GetContrastHw();
}

double TScreenManager::GetBrightnessOfKind(int kind)
{
    if (kind == beamkind::Om || !linked())
        return 0.0;
    return kind == beamkind::Eb ? KyrCom->GetBrightnessSel() : KyrCom->GetBrightnessHw();
}

void TScreenManager::SetContrastOfKind(int kind, double value)
{
    // A contrast below -99 means that none was saved and is not sent: -100 is dropped, while -99
    // and 3.0 go out. Callers can therefore pass a saved contrast without testing it first.
    constexpr double kNoneSaved = -99.0;
    if (value < kNoneSaved || kind == beamkind::Om || kind > beamkind::Ar || !linked())
        return;
    if (kind == beamkind::Eb)
        KyrCom->SetSemContrast(value);
    else
        KyrCom->SetFibContrast(value);
}

void TScreenManager::SetBrightnessOfKind(int kind, double value)
{
    if (kind == beamkind::Om || !linked())
        return;
    if (kind == beamkind::Eb)
        KyrCom->SetSemBrightness(value);
    else
        KyrCom->SetFibBrightness(value);
}

double TScreenManager::GetActiveContrast()
{
    return GetContrastOfKind(GetActiveScreenCtrl()->BeamKind);
}

void TScreenManager::SetActiveContrast(double value)
{
    SetContrastOfKind(GetActiveScreenCtrl()->BeamKind, value);
}

// When the answer is true, the save and restore routines below leave the levels alone. The
// question has a side effect: once the first tests are passed, the viewer's active board is
// changed and is not put back.
bool TScreenManager::IsSedSharedWithMonitoringSem(int beam)
{
    constexpr uint8_t kSelected = 1;
    constexpr uint8_t kImage1 = 0;
    constexpr uint8_t kImage2 = 1;
    constexpr uint8_t kAdd = 2;
    if (!MainHasOption("Monitoring SEM")
        || !MainStripWindow() || !MainStripWindow()->isVisible() || GetGenesis() != 0 || !ImageViewerScanCtrl || !KyrCom)
        return false;
    // The monitoring SEM's image comes on the board the beam does not use.
    ImageViewerScanCtrl->SetActiveBoardId(beam == beamkind::Eb ? 0 : 1);
    if (ImageViewerScanCtrl->IsScanning() == 0)
        return false;
    const uint8_t w = KyrCom->GetSedOperationW();
    const uint8_t r = KyrCom->GetSedOperationR();
    // Each of the two operation bytes that is not at 1 counts only when the detector select uses
    // its image: w with image 1, r with image 2, either with the sum. With w = 0, r = 1 and select
    // = 0 the answer is true; with select = 1 it is false.
    if (w != kSelected) {
        const uint8_t select = KyrCom->GetDetectorSelect();
        if (select == kImage1 || select == kAdd)
            return true;
    }
    if (r != kSelected) {
        const uint8_t select = KyrCom->GetDetectorSelect();
        if (select == kImage2 || select == kAdd)
            return true;
    }
    if (beam != beamkind::Eb)
        return false;
    // With both bytes at 1 neither select test ran; the signal then counts as shared for the
    // electron beam only.
    return w == kSelected && r == kSelected;
}

// --- Signal levels kept with the beam conditions ---

namespace screensignals
{
bool aTypeSem()
{
    return MainHasOption("ASEM");
}
} // namespace screensignals

// Nothing is stored while the signal is shared. Otherwise the ASEM option decides between two
// stores, and an absent column, form or slot is passed over without a message.
void TScreenManager::SaveSemSignalLevels(int slot)
{
    if (IsSedSharedWithMonitoringSem(beamkind::Eb))
        return;
    if (screensignals::aTypeSem()) {
        TZSEMData* column = semcolumns::ZSemData();
        if (TZSEMBeamCond* cond = column ? column->Condition(slot) : nullptr) {
            cond->Contrast = GetContrastOfKind(beamkind::Eb);
            cond->Brightness = GetBrightnessOfKind(beamkind::Eb);
        }
        // An A-type column without this slot must not fall through to the table of the other type.
        return;
    }
    if (TSEMOpticsRecord* cond = FormSEMOpTable ? FormSEMOpTable->ConditionRecord(slot) : nullptr) {
        cond->Contrast = GetContrastOfKind(beamkind::Eb);
        cond->Brightness = GetBrightnessOfKind(beamkind::Eb);
    }
}

void TScreenManager::RestoreSemSignalLevels(int slot)
{
    if (IsSedSharedWithMonitoringSem(beamkind::Eb))
        return;
    if (screensignals::aTypeSem()) {
        const TZSEMData* column = semcolumns::ZSemData();
        if (const TZSEMBeamCond* cond = column ? column->Condition(slot) : nullptr) {
            SavedEbContrast = cond->Contrast;
            SetContrastOfKind(beamkind::Eb, cond->Contrast);
            SetBrightnessOfKind(beamkind::Eb, cond->Brightness);
        }
        return;
    }
    if (const TSEMOpticsRecord* cond = FormSEMOpTable ? FormSEMOpTable->ConditionRecord(slot) : nullptr) {
        // The next switch of the chain to the electron beam puts this contrast back.
        SavedEbContrast = cond->Contrast;
        SetContrastOfKind(beamkind::Eb, cond->Contrast);
        SetBrightnessOfKind(beamkind::Eb, cond->Brightness);
    }
}

// The link is tested here although the readers test it too: without it they would give 0.0, and
// that would overwrite the levels kept for this aperture. The acc index comes from MainAccIndex(),
// whereas the restore routine takes it from its caller.
void TScreenManager::SaveFibSignalLevels(int32_t apNo)
{
    if (IsSedSharedWithMonitoringSem(beamkind::Fib) || !maintewindow::Present() || !KyrCom)
        return;
    const uint8_t acc = MainAccIndex();
    if (!aptables::SetApContrastBrightness(
            acc, apNo, GetContrastOfKind(beamkind::Fib), GetBrightnessOfKind(beamkind::Fib)))
        qCWarning(lcScreenManager) << "the signal levels of aperture" << apNo << "were not kept";
}

void TScreenManager::RestoreFibSignalLevels(int32_t apNo, uint8_t accIndex)
{
    if (IsSedSharedWithMonitoringSem(beamkind::Fib) || !maintewindow::Present() || !KyrCom)
        return;
    double contrast = 0.0;
    double brightness = 0.0;
    if (!aptables::GetApContrastBrightness(accIndex, apNo, contrast, brightness)) {
        qCWarning(lcScreenManager) << "no signal levels kept for aperture" << apNo;
        return;
    }
    // Reached only after a successful lookup, so a failure leaves both the remembered contrast and
    // the detector as they were.
    SavedFibContrast = contrast;
    SetContrastOfKind(beamkind::Fib, contrast);
    SetBrightnessOfKind(beamkind::Fib, brightness);
}

// --- ACB targets ---

QString TScreenManager::GetAcbFileName(int screen) const
{
    if (screen != 0 && screen != 1)
        return {};
    return JoinPath(ScreensHomePath(), QStringLiteral("KYRACBData%1.ini").arg(screen));
}

void TScreenManager::LoadAcbTargets()
{
    for (int screen : { 0, 1 }) {
        const QString file = ResolvePath(GetAcbFileName(screen));
        // A missing file leaves its target as it was. If that is still negative,
        // GetStoredAcbTarget tries the files again at its next call.
        if (!QFileInfo::exists(file))
            continue;
        const settings::File& declared = screen == 0 ? kAcbTargetFile0 : kAcbTargetFile1;
        (screen == 0 ? AcbTarget0 : AcbTarget1)
            = ReadIntegerSetting(IniFile(file), declared, QStringLiteral("Contrast"), QStringLiteral("TargetIntensity"));
    }
}

int32_t TScreenManager::GetStoredAcbTarget(int screen)
{
    // A negative target means not loaded yet, and one negative value is enough to read both files
    // again. Any screen number but 1 gets the target of screen 0.
    if (AcbTarget0 < 0 || AcbTarget1 < 0)
        LoadAcbTargets();
    return screen == 1 ? AcbTarget1 : AcbTarget0;
}

// The new target goes to the member, then the file, then the board. A failed write only leaves a
// warning, so the member and the board still take the value. With a nonzero genesis nothing
// changes, not even the member.
void TScreenManager::SetStoredAcbTarget(int screen, int32_t value)
{
    if (GetGenesis() != 0 || (screen != 0 && screen != 1))
        return;
    (screen == 0 ? AcbTarget0 : AcbTarget1) = value;
    if (!IniFile(GetAcbFileName(screen))
             .WriteInteger(QStringLiteral("Contrast"), QStringLiteral("TargetIntensity"), value))
        qCWarning(lcScreenManager) << "the ACB target of screen" << screen << "could not be written to"
                                   << GetAcbFileName(screen);
    if (ImageViewerScanCtrl) {
        // The screen number serves as the board number, and the board must be chosen before the
        // target is sent to it.
        ImageViewerScanCtrl->SetActiveBoardId(screen);
        ImageViewerScanCtrl->SetACBTargetIntensity(value);
    }
}

// --- Detector mixing ---

void TScreenManager::SetUpperLowerRatio(double percent)
{
    // The two weights add up to 1.6 at each setting: 25 percent gives 0.25 x 1.6 = 0.4 and 0.75 x
    // 1.6 = 1.2, and 50 percent gives 0.8 for both.
    constexpr double kFullWeight = 1.6;
    // Only the first change stores the old ratio, so SaveSedFactor compares later ones with the
    // ratio before the first.
    if (PreviousUpperLowerRatio < -0.1)
        PreviousUpperLowerRatio = UpperLowerRatio;
    // Read before the weights change and written back after them, so that a new mix keeps the
    // former contrast.
    const double contrast = GetActiveContrast();
    UpperLowerRatio = percent;
    if (linked())
        KyrCom->SetSedAddRatio(percent / 100.0 * kFullWeight, (100.0 - percent) / 100.0 * kFullWeight);
    SetActiveContrast(contrast);
}

void TScreenManager::SaveSedFactor()
{
    // Writes only when a ratio was changed and now lies at least 0.1 away from the first one.
    // Going from 50 to 60 and back to 50.05 leaves a difference of 0.05, so nothing is written.
    if (PreviousUpperLowerRatio < -0.1 || std::fabs(UpperLowerRatio - PreviousUpperLowerRatio) < 0.1)
        return;
    const QString file = JoinPath(ScreensHomePath(), QStringLiteral("SEM/SED_FACTOR.ssf"));
    if (!IniFile(file).WriteString(
            QStringLiteral("SEM_SED_FACTOR"), QStringLiteral("SEM_SEDK_RATIO"), FloatToStr(UpperLowerRatio)))
        qCWarning(lcScreenManager) << "the detector ratio could not be written to" << file;
}

void TScreenManager::SetViewerDisplayOption(int directDraw, int colorKey, int overlayOpacity)
{
    // Nothing is kept here: options given while there is no viewer control, or with a nonzero
    // genesis, are lost and must be given again.
    if (GetGenesis() != 0 || !ImageViewerScanCtrl)
        return;
    ImageViewerScanCtrl->SetDisplayMode(directDraw, colorKey, overlayOpacity);
}
