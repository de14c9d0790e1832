// The maintenance window keeps which optics cell each SEM condition uses.
#include <QFileInfo>

#include "columns/sem/SEMOpTableForm.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"

void TMainteForm::LoadSemBeamCondSetting()
{
    if (!FormSEMOpTable)
        return;
    // The file the optics table keeps its own last condition in.
    const IniFile ini(TFormSEMOpTable::TablePath(QStringLiteral("KYRInitData.INI")));
    const QString section = QStringLiteral("BEAM_CONDSETTING");
    for (int n = 1; n <= 6; ++n) {
        TSEMCondSelect& s
            = FormSEMOpTable->SEMCondSelect[static_cast<size_t>(TFormSEMOpTable::kFirstCondition + n - 1)];
        s.AccCode = ReadIntegerSetting(ini, section, QStringLiteral("SEM%1_ACC_CODE").arg(n));
        s.IPCode = ReadIntegerSetting(ini, section, QStringLiteral("SEM%1_IP_CODE").arg(n));
    }
    const size_t extra = TFormSEMOpTable::kFirstCondition + 5;
    if (FormSEMOpTable->SEMCondSelect[extra].IPCode == -1) {
        const QString file = ReadTextSetting(ini, section, QStringLiteral("SEM6_FILENAME"));
        // The name as the platform's path routines take it: after the last separator of either kind.
        FormSEMOpTable->SEMCond[extra].Hint = QFileInfo(QString(file).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    }
}
