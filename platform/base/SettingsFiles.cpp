#include "platform/base/SettingsFiles.h"

#include <QDir>
#include <QFileInfo>

#include "platform/base/Paths.h"

namespace
{

// In the order of their names. A file a recipe, a program or a user keeps in
// a folder of its own is no settings file of this list: its loader refuses it
// by name when it is damaged.
const std::vector<SettingsFileEntry> kSettingsFiles = {
    { "AccessCtrl.ini" },
    { "AlignZmapTable.ini" },
    { "AutoFocus2.ini" },
    { "AutoFocus2SEM.ini" },
    { "AutoProcPara.ini" },
    { "BaseAPData.ini" },
    { "BaseHeight.ini" },
    { "CrossSectionSearchPara.ini" },
    { "DataBmp2Vec.ini" },
    { "ExtSession.ini" },
    { "FIBSystem.INI" },
    { "GMFparam.ini" },
    { "HolderData.ini" },
    { "KnightsWindowInfo.ini" },
    { "KrfPara.ini" },
    // The drift correction's targets and the apertures' initial data: the
    // program has no values of its own for either.
    { "KYRACBData.INI", true },
    { "KYRACBData0.ini" },
    { "KYRACBData1.ini" },
    { "KYRApInitial.INI", true },
    { "KyrArIon.ini" },
    { "KYRDebug.INI" },
    { "KYRDefaultProcData.INI" },
    { "KyrDispInfo.ini" },
    { "KYRInitData.INI" },
    { "KYRMachineConstant.Ini" },
    { "KyrMGS.Ini" },
    { "KyrMSem.ini" },
    { "KYRScanData.ini" },
    { "KYRScanData_ARB.ini" },
    { "KYRScanData_EB.ini" },
    { "KYRScanData_FIB.ini" },
    { "KYRScanData_OM.ini" },
    { "KyrSysInfo.ini" },
    { "KYRTFEData.INI" },
    { "KYRTFETime.INI" },
    { "KYRZTFEData.INI" },
    { "KYRZTFETime.INI" },
    { "LastAPData.ini" },
    { "LineInfo.ini" },
    { "MConstant_ASEM.ini" },
    { "MeasCorrection.ini" },
    { "MesureParameter.ini" },
    { "MONITOR_CTRL.INI" },
    { "MonitoringSEMData.INI" },
    { "Mpara.ini" },
    { "Option.ini" },
    { "OS9Ftp.ini" },
    { "PopViewPara.ini" },
    { "PreScanProperty.ini" },
    { "ProcessView.Ini" },
    { "Program/Drift/DriftLineData.Ini" },
    { "RePosition.ini" },
    { "RobotPara.ini" },
    { "SDC_Parameter.ini" },
    { "SEMBeamCond.ini" },
    { "SerialPort.ini" },
    { "SimInstrument.ini" },
    { "StageCorrection.ini" },
    { "StageLimit.ini" },
    { "SystemBkup.ini" },
    { "TempMonitoringPara.ini" },
    { "ThickCtrlDefaultPara.ini" },
    { "TiltRecoveringState.ini" },
    { "TiltSafetyPara.ini" },
    { "UnSharp.ini" },
    { "VacAlertParaFile.ini" },
};

} // namespace

const std::vector<SettingsFileEntry>& SettingsFileList()
{
    return kSettingsFiles;
}

const SettingsFileEntry* FindSettingsFile(const QString& name)
{
    const QString wanted = QDir::fromNativeSeparators(name);
    for (const SettingsFileEntry& entry : kSettingsFiles) {
        if (wanted.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

QString ShippedSettingsFolder()
{
    const QString set = qEnvironmentVariable("KYR_SHIPPED_DATA");
    if (!set.isEmpty())
        return QDir::cleanPath(set);
    return JoinPath(ExeFolder(), QStringLiteral("Shipped/Data"));
}

QString ShippedSettingsFile(const QString& name)
{
    const QString folder = ShippedSettingsFolder();
    if (!QFileInfo(folder).isDir())
        return {};
    const QString path = ResolvePath(JoinPath(folder, name));
    return QFileInfo(path).isFile() ? path : QString();
}
