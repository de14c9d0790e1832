#include "foundation/config/InstalledOptions.h"
#include "foundation/link/InstrumentLink.h"
#include "screens/semcond/SemColumns.h"

#include <QString>

#include "columns/sem/JSemAdjForm.h"
#include "columns/sem/SemAdjForm.h"
#include "columns/asem/ZSemAdjForm.h"
#include "foundation/config/Option.h"
#include "foundation/link/KyrCom.h"
#include "screens/conditions/BeamCtrl.h"
#include "screens/manager/ScreenManager.h"

namespace semcolumns
{

bool OptionInstalled(const QString& name)
{
    return KyrOption && KyrOption->IsOption(name);
}

uint8_t SemType()
{
    return KyrCom ? KyrCom->GetSemType() : 0;
}

TJSEMData* JSemData()
{
    return FormJSemAdj ? FormJSemAdj->JSEMData.get() : nullptr;
}

TZSEMData* ZSemData()
{
    return FormZSemAdj ? FormZSemAdj->ZSEMData.get() : nullptr;
}

TSEMData* MonitoringSemData()
{
    return FormSemAdj ? FormSemAdj->SEMData.get() : nullptr;
}

double ScanRotZeroReference()
{
    if (FormSemAdj)
        return FormSemAdj->ScanRotOffset;
    return ScreenManager && ScreenManager->BeamCtrl ? ScreenManager->BeamCtrl->RotationOffset : 0.0;
}

} // namespace semcolumns
