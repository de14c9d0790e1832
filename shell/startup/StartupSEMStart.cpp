// The start-up window's SEM start button: it switches the fitted SEM kind's
// source through the maintenance window's operations (the source's owner).
#include <QLoggingCategory>

#include "columns/sem/JSEMData.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/Exceptions.h"
#include "screens/semcond/SemColumns.h"
#include "shell/startup/StartupMainForm.h"
#include "transfer/vacuum/FormVacuumLog.h"

Q_LOGGING_CATEGORY(lcStartupSem, "kyr.shell.semstart")

namespace
{
constexpr uint8_t kJTypeSem = 1;
constexpr uint8_t kATypeSem = 3;
} // namespace

void TStartupForm::KyrBtn_SEMStartClick(QObject*)
{
    const bool on = KyrBtn_SEMStart->Down();
    if (FormVacuumLog)
        FormVacuumLog->AddEvent(QStringLiteral("SEM ACC"), on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    if (on && !BtnPowerOn->Down()) {
        BtnPowerOn->setDown(true);
        BtnPowerOnClick(BtnPowerOn);
    }
    if (!MainteForm || !KyrCom) {
        qCWarning(lcStartupSem) << "the SEM source is not switched: no maintenance window or instrument link";
        return;
    }
    uint8_t kind = 0;
    try {
        kind = KyrCom->GetSemType();
    } catch (const Exception& e) {
        qCWarning(lcStartupSem) << "the SEM kind cannot be read:" << e.Message();
        return;
    }
    if (kind == kATypeSem) {
        MainteForm->SwitchEHT(on);
        return;
    }
    MainteForm->MarkTFEAccelerationAsked(on);
    if (on && kind == kJTypeSem) {
        // The J-type column runs up to its own stored acceleration and CL1.
        if (TJSEMData* j = semcolumns::JSemData()) {
            try {
                j->SetAccAndCL1(j->GetAcc(), j->GetCL1());
            } catch (const Exception& e) {
                qCWarning(lcStartupSem) << "the J-type acceleration is not started:" << e.Message();
                return;
            }
            // With the source data the record has switched the
            // acceleration; without them it only stored and sent, and the
            // acceleration runs to the record's own values.
            if (MainteForm->TFEData)
                return;
        } else {
            qCWarning(lcStartupSem) << "no J-type column data: the acceleration runs to the source data's targets";
        }
    }
    MainteForm->SwitchTFEAcceleration(on);
}
