// Condition changes of the monitoring SEM: a ".sem" file applied behind the
// wait window (the adjust window's Load, the main window's charge
// neutraliser) and the SEM's own condition parked in "Temp.sem" meanwhile.
#include <QDir>
#include <QLoggingCategory>

#include "columns/ColumnFile.h"
#include "columns/sem/SemAdjForm.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/MessageWindows.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/MainStripScan.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/vcl/ExtCtrls.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

Q_LOGGING_CATEGORY(lcSemCondition, "kyr.columns.semcondition")

namespace semadjcondition
{
// The main window's SEM-condition state while no neutraliser file is in force.
constexpr uint8_t kOwnCondition = 16;
constexpr int kWaitSeconds = 10;
constexpr int64_t kSettleMs = 1000;
constexpr uint8_t kElectronBeam = 1;

// Closes the wait window however the change ends.
struct WaitWindowCloser {
    ~WaitWindowCloser()
    {
        if (Form_TimeWaitMessage)
            Form_TimeWaitMessage->Close();
    }
};
} // namespace semadjcondition

QString TFormSemAdj::TempConditionFile()
{
    return JoinPath(SemFolder(), QStringLiteral("Temp.sem"));
}

void TFormSemAdj::SetScanRotOffset(double Angle)
{
    ScanRotOffset = Angle;
    if (SEMData)
        SEMData->ScanRotOffset = Angle;
}

bool TFormSemAdj::ChangeCondition(const QString& FileName, bool KeepImageSettings)
{
    namespace c = semadjcondition;
    if (!SEMData)
        return false;
    if (Form_TimeWaitMessage) {
        Form_TimeWaitMessage->SetWaitTime(c::kWaitSeconds);
        Form_TimeWaitMessage->SetMessage(QStringLiteral("Please Wait ...\r\n SEM Condition is Changing"));
        Form_TimeWaitMessage->SetCancelVisible(false);
        Form_TimeWaitMessage->Show();
        ProcessMessages();
    }
    try {
        const c::WaitWindowCloser closer;
        SEMData->LoadFromFile(FileName, KeepImageSettings);
        // The file switched the coil on or off: the button shows which.
        KyrBtn_CoilOnOff->setDown(SEMData->CoilOn());
        KyrBtn_PowerCL->setDown(true);
        KyrBtn_PowerCLClick(KyrBtn_PowerCL);
        if (KyrCom) {
            // Both scan-mode settings are worked out anew, the selected one last.
            if (RdGroup_ScanMode->ItemIndex() == 1) {
                KyrCom->SetMSemScanModeNormal();
                KyrCom->SetMSemScanModeCLAlign();
            } else {
                if (RdGroup_ScanMode->ItemIndex() == 0)
                    KyrCom->SetMSemScanModeCLAlign();
                KyrCom->SetMSemScanModeNormal();
            }
            // The lenses settle before their clear pulses (3 s, then 1 s).
            Sleep(c::kSettleMs);
            KyrCom->PulseMSemOLClear();
            KyrCom->PulseMSemCoilClear();
        }
        SetScanRotOffset(SEMData->ScanRotOffset);
        // An electron-beam image keeps its rotation relative to the new zero.
        TBeamCtrl* beams = ScreenManager ? ScreenManager->BeamCtrl.get() : nullptr;
        if (beams && ScreenManager->GetBeamKindOfForm(ScreenManager->GetActiveImageForm()) == c::kElectronBeam) {
            const double relative = beams->GetDisplayRotation();
            beams->RotationOffset = ScanRotOffset;
            beams->SetDisplayRotation(relative);
        }
    } catch (const EColumnFileError& e) {
        qCWarning(lcSemCondition) << "condition file refused:" << e.Message();
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        return false;
    } catch (const std::exception& e) {
        HandleException(e);
        return false;
    }
    return true;
}

bool TFormSemAdj::SaveTempCondition()
{
    namespace c = semadjcondition;
    if (!SEMData || !MainStripWindow() || MainLastNeutralizeCondition() != c::kOwnCondition)
        return false;
    const QString kept = SEMData->FileName;
    try {
        QDir().mkpath(ResolvePath(SemFolder()));
        SEMData->SaveToFile(TempConditionFile());
    } catch (const std::exception& e) {
        SEMData->FileName = kept;
        qCWarning(lcSemCondition) << "the SEM condition was not parked:" << e.what();
        HandleException(e);
        return false;
    }
    SEMData->FileName = kept;
    return true;
}

bool TFormSemAdj::RestoreTempCondition()
{
    return ChangeCondition(TempConditionFile(), false);
}
