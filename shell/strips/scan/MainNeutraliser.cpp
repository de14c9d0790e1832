// The main window's side of the monitoring SEM as charge neutraliser: each
// ion condition may name a neutralize file that the SEM runs while the
// neutraliser is on; the SEM's own condition waits in "Temp.sem" until
// screen 1 goes back to the electron beam.
#include <QFileInfo>
#include <QLoggingCategory>

#include "columns/sem/SemAdjForm.h"
#include "foundation/link/InstrumentLink.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/instrument/OleError.h"
#include "foundation/link/KyrCom.h"
#include "screens/manager/ViewTables.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"
#include "shell/main/KyrMainForm.h"

Q_DECLARE_LOGGING_CATEGORY(lcImageTools)

namespace
{
constexpr uint8_t kNoNeutralize = 16;
constexpr int kNeutralizeMagIndex = 23;
} // namespace

bool TForm_KyrMain::LoadNeutralizeCondition()
{
    TScanCtrl* fib = ScreenManager ? ScreenManager->GetFibScanCtrl() : nullptr;
    if (!fib)
        return false;
    fib->OpenSemValve();
    TScanData* current = fib->GetCurrentCondition();
    const QString file = current ? current->NeutralizeFile.trimmed() : QString();
    if (file.isEmpty()) {
        MessageDlg(QStringLiteral("Charge Neutralize File Not Registered"), TMsgDlgType::mtError, mbOK);
        return false;
    }
    const QString path = ResolvePath(MapWindowsPath(file));
    if (!QFileInfo::exists(path)) {
        MessageDlg(QStringLiteral("Charge Neutralize File Not Found"), TMsgDlgType::mtError, mbOK);
        return false;
    }
    if (fib->CurrentIndex != LastNeutralizeCondition) {
        if (LastNeutralizeCondition == kNoNeutralize && FormSemAdj)
            FormSemAdj->SaveTempCondition();
        LastNeutralizeCondition = fib->CurrentIndex;
        if (FormSemAdj)
            FormSemAdj->ChangeCondition(path, true);
        // The monitoring SEM scans the field of the finest step while it
        // neutralises.
        if (KyrCom) {
            try {
                KyrCom->SetMSemFieldWidth(GetFovFactor(ScreenManager->GetBeamKind(1), kNeutralizeMagIndex));
            } catch (const EOleError& e) {
                qCWarning(lcImageTools) << "the monitoring SEM's field could not be set:" << e.Message();
            }
        }
    }
    return true;
}

void TForm_KyrMain::RestoreSemAfterNeutralize()
{
    if (LastNeutralizeCondition == kNoNeutralize)
        return;
    // A missing or refused "Temp.sem" applies nothing and says so itself.
    if (FormSemAdj && !FormSemAdj->RestoreTempCondition())
        qCWarning(lcImageTools) << "the SEM condition parked in" << TFormSemAdj::TempConditionFile()
                                << "was not restored";
    LastNeutralizeCondition = kNoNeutralize;
}
