// Signal levels of the beams: contrast and brightness by beam kind (the ion
// detector's through the hardware readings, the selected electron
// detector's through the selected-detector readings), whether the
// monitoring SEM shares the SED signal, the targets of the automatic
// contrast and brightness per screen, and the mixing of the two SEM detectors.

#include <cmath>

#include <QLoggingCategory>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/Option.h"
#include "foundation/link/KyrCom.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "shell/KyrMainForm.h"
#include "shell/StartupMainForm.h"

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
} // namespace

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

bool TScreenManager::IsSedSharedWithMonitoringSem(int beam)
{
    constexpr uint8_t kSelected = 1;
    constexpr uint8_t kImage1 = 0;
    constexpr uint8_t kImage2 = 1;
    constexpr uint8_t kAdd = 2;
    if (!Form_KyrMain || !Form_KyrMain->Option || !Form_KyrMain->Option->IsOption(QStringLiteral("Monitoring SEM"))
        || !Form_KyrMain->isVisible() || GetGenesis() != 0 || !ImageViewerScanCtrl || !KyrCom)
        return false;
    // The monitoring SEM's image comes on the board the beam does not use.
    ImageViewerScanCtrl->SetActiveBoardId(beam == beamkind::Eb ? 0 : 1);
    if (ImageViewerScanCtrl->IsScanning() == 0)
        return false;
    const uint8_t w = KyrCom->GetSedOperationW();
    const uint8_t r = KyrCom->GetSedOperationR();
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
    return w == kSelected && r == kSelected;
}
