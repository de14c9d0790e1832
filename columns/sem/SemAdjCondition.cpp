// The monitoring SEM's condition parked in "Temp.sem" while the charge
// neutraliser runs its own condition files.
#include <QDir>
#include <QLoggingCategory>

#include "columns/sem/SemAdjForm.h"
#include "foundation/config/KyrSysInfo.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "screens/HomePath.h"
#include "shell/KyrMainForm.h"

Q_LOGGING_CATEGORY(lcSemCondition, "kyr.columns.semcondition")

namespace
{
const QString kSection = QStringLiteral("SEM_CONDITION");
constexpr uint8_t kNoNeutralize = 16;
} // namespace

QString TFormSemAdj::TempConditionFile()
{
    const QString folder = JoinPath(ScreensHomePath(), QStringLiteral("SEM"));
    return JoinPath(folder, QStringLiteral("Temp.sem"));
}

bool TFormSemAdj::SaveConditionFile(const QString& file)
{
    if (!SEMData)
        return false;
    QDir().mkpath(QFileInfo(file).absolutePath());
    IniFile ini(file);
    const bool ok = ini.WriteStrings(kSection,
        { { QStringLiteral("BeamShiftX"), QString::number(SEMData->BeamShiftX) },
            { QStringLiteral("BeamShiftY"), QString::number(SEMData->BeamShiftY) },
            { QStringLiteral("PanShiftX"), QString::number(SEMData->PanShiftX) },
            { QStringLiteral("PanShiftY"), QString::number(SEMData->PanShiftY) } });
    if (!ok)
        qCWarning(lcSemCondition) << "the SEM condition could not be written to" << file;
    return ok;
}

bool TFormSemAdj::LoadConditionFile(const QString& file, bool)
{
    if (!SEMData)
        return false;
    const QString path = ResolvePath(file);
    if (!QFileInfo::exists(path))
        return false;
    const IniFile ini(path);
    ++ConditionLoads;
    SEMData->SetBeamShiftX(ini.ReadFloat(kSection, QStringLiteral("BeamShiftX"), SEMData->BeamShiftX));
    SEMData->SetBeamShiftY(ini.ReadFloat(kSection, QStringLiteral("BeamShiftY"), SEMData->BeamShiftY));
    SEMData->SetPanShiftX(ini.ReadFloat(kSection, QStringLiteral("PanShiftX"), SEMData->PanShiftX));
    SEMData->SetPanShiftY(ini.ReadFloat(kSection, QStringLiteral("PanShiftY"), SEMData->PanShiftY));
    return true;
}

bool TFormSemAdj::SaveTempCondition()
{
    if (Form_KyrMain && Form_KyrMain->LastNeutralizeCondition != kNoNeutralize)
        return false;
    return SaveConditionFile(TempConditionFile());
}

bool TFormSemAdj::RestoreTempCondition()
{
    return LoadConditionFile(TempConditionFile(), false);
}
