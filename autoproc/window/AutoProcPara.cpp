#include "autoproc/window/AutoProcPara.h"

#include <QLoggingCategory>

#include "foundation/config/HomeFolder.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

Q_LOGGING_CATEGORY(lcAutoProcPara, "kyr.autoproc.para")

namespace autoprocpara
{
const QString kAcb = QStringLiteral("ACB Parameter");
const QString kMatching = QStringLiteral("Pattern Matching Parameter");
const QString kDie = QStringLiteral("DIE Posi Threshold");
const QString kExec = QStringLiteral("Auto Exec Option");
const QString kStep = QStringLiteral("Step Repeat Option");
const QString kGas = QStringLiteral("Gas Injector Ctrl");
const QString kSlant = QStringLiteral("Slant Offset Option");
const QString kRelay = QStringLiteral("Relay Point Parameter");

QString homeFolder(const QString& given)
{
    return given.isEmpty() ? AutoProcHomeFolder() : given;
}

bool written(bool ok, const QString& key)
{
    if (!ok)
        qCWarning(lcAutoProcPara) << "\"AutoProcPara.ini\" could not be written:" << key;
    return ok;
}
} // namespace autoprocpara

TAutoProcPara::TAutoProcPara(const QString& homePath)
    : path_(JoinPath(autoprocpara::homeFolder(homePath), QStringLiteral("AutoProcPara.ini")))
{
    using namespace autoprocpara;
    // Floats in the general text form, booleans "1"/"0".
    const std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>> defaults = {
        { kAcb, { { QStringLiteral("Brightness Value"), FloatToStr(0.0) },
                    { QStringLiteral("ACB Target Value"), FloatToStr(50.0) },
                    { QStringLiteral("ACB Evaluation Score"), FloatToStr(90.0) } } },
        { kMatching, { { QStringLiteral("Macthing Evaluation Score"), FloatToStr(30.0) } } },
        { kDie, { { QStringLiteral("Threshold X(mm)"), FloatToStr(0.2) },
                    { QStringLiteral("Threshold Y(mm)"), FloatToStr(0.2) } } },
        { kExec, { { QStringLiteral("Pre-Smoothing"), QStringLiteral("1") },
                     { QStringLiteral("Skip Error"), QStringLiteral("1") },
                     { QStringLiteral("Matching Recovery"), QStringLiteral("1") },
                     { QStringLiteral("Use Base Height"), QStringLiteral("0") },
                     { QStringLiteral("Use Base Brightness"), QStringLiteral("0") },
                     { QStringLiteral("Slot Count"), QStringLiteral("25") },
                     { QStringLiteral("Slot Map Info"), QString(25, QLatin1Char('0')) } } },
        { kRelay, { { QStringLiteral("Relay Point FOV"), QStringLiteral("240") },
                      { QStringLiteral("ACB Target SIM"), FloatToStr(35.0) },
                      { QStringLiteral("ACB Target SEM"), FloatToStr(35.0) },
                      { QStringLiteral("Scan Speed SIM"), QStringLiteral("3") },
                      { QStringLiteral("Scan Speed SEM"), QStringLiteral("1") },
                      { QStringLiteral("Frame Count SIM"), QStringLiteral("1") },
                      { QStringLiteral("Frame Count SEM"), QStringLiteral("10") },
                      { QStringLiteral("Adjust Height Length MAX"), FloatToStr(100.0) },
                      { QStringLiteral("Multi Point Relay"), QStringLiteral("0") } } },
    };
    IniFile ini(path_);
    std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>> missing;
    for (const auto& [section, keys] : defaults) {
        std::vector<std::pair<QString, QString>> absent;
        for (const auto& kv : keys)
            if (!ini.ValueExists(section, kv.first))
                absent.push_back(kv);
        if (!absent.empty())
            missing.emplace_back(section, std::move(absent));
    }
    if (!missing.empty())
        written(ini.WriteSections(missing), QStringLiteral("defaults"));
}

TAutoProcPara::~TAutoProcPara() = default;

QString TAutoProcPara::FileName() const
{
    return path_;
}

namespace autoprocpara
{
double readFloat(const QString& path, const QString& section, const char* key, double def)
{
    return IniFile(path).ReadFloat(section, QLatin1String(key), def);
}
bool writeFloat(const QString& path, const QString& section, const char* key, double v)
{
    return written(IniFile(path).WriteString(section, QLatin1String(key), FloatToStr(v)), QLatin1String(key));
}
bool readBool(const QString& path, const QString& section, const char* key, bool def)
{
    return IniFile(path).ReadBool(section, QLatin1String(key), def);
}
bool writeBool(const QString& path, const QString& section, const char* key, bool v)
{
    return written(IniFile(path).WriteBool(section, QLatin1String(key), v), QLatin1String(key));
}
int readInt(const QString& path, const QString& section, const char* key, int def)
{
    return IniFile(path).ReadInteger(section, QLatin1String(key), def);
}
bool writeInt(const QString& path, const QString& section, const char* key, int v)
{
    return written(IniFile(path).WriteInteger(section, QLatin1String(key), v), QLatin1String(key));
}
} // namespace autoprocpara


double TAutoProcPara::GetBrightnessValue() const { return autoprocpara::readFloat(path_, autoprocpara::kAcb, "Brightness Value", 0.0); }
bool TAutoProcPara::SetBrightnessValue(double v) { return autoprocpara::writeFloat(path_, autoprocpara::kAcb, "Brightness Value", v); }
double TAutoProcPara::GetAcbTargetValue() const { return autoprocpara::readFloat(path_, autoprocpara::kAcb, "ACB Target Value", 50.0); }
bool TAutoProcPara::SetAcbTargetValue(double v) { return autoprocpara::writeFloat(path_, autoprocpara::kAcb, "ACB Target Value", v); }
double TAutoProcPara::GetAcbEvaluationScore() const { return autoprocpara::readFloat(path_, autoprocpara::kAcb, "ACB Evaluation Score", 90.0); }
bool TAutoProcPara::SetAcbEvaluationScore(double v) { return autoprocpara::writeFloat(path_, autoprocpara::kAcb, "ACB Evaluation Score", v); }
double TAutoProcPara::GetMatchingEvaluationScore() const
{
    return autoprocpara::readFloat(path_, autoprocpara::kMatching, "Macthing Evaluation Score", 30.0);
}
bool TAutoProcPara::SetMatchingEvaluationScore(double v)
{
    return autoprocpara::writeFloat(path_, autoprocpara::kMatching, "Macthing Evaluation Score", v);
}
bool TAutoProcPara::GetPreSmoothing() const { return autoprocpara::readBool(path_, autoprocpara::kExec, "Pre-Smoothing", true); }
bool TAutoProcPara::SetPreSmoothing(bool v) { return autoprocpara::writeBool(path_, autoprocpara::kExec, "Pre-Smoothing", v); }
bool TAutoProcPara::GetSkipError() const { return autoprocpara::readBool(path_, autoprocpara::kExec, "Skip Error", true); }
bool TAutoProcPara::SetSkipError(bool v) { return autoprocpara::writeBool(path_, autoprocpara::kExec, "Skip Error", v); }
bool TAutoProcPara::GetMatchingRecovery() const { return autoprocpara::readBool(path_, autoprocpara::kExec, "Matching Recovery", true); }
bool TAutoProcPara::SetMatchingRecovery(bool v) { return autoprocpara::writeBool(path_, autoprocpara::kExec, "Matching Recovery", v); }
bool TAutoProcPara::GetUseBaseHeight() const { return autoprocpara::readBool(path_, autoprocpara::kExec, "Use Base Height", false); }
bool TAutoProcPara::SetUseBaseHeight(bool v) { return autoprocpara::writeBool(path_, autoprocpara::kExec, "Use Base Height", v); }
bool TAutoProcPara::GetUseBaseBrightness() const { return autoprocpara::readBool(path_, autoprocpara::kExec, "Use Base Brightness", false); }
bool TAutoProcPara::SetUseBaseBrightness(bool v) { return autoprocpara::writeBool(path_, autoprocpara::kExec, "Use Base Brightness", v); }
bool TAutoProcPara::GetRelativeMoving() const { return autoprocpara::readBool(path_, autoprocpara::kStep, "Relative Moving", false); }
bool TAutoProcPara::SetRelativeMoving(bool v) { return autoprocpara::writeBool(path_, autoprocpara::kStep, "Relative Moving", v); }
bool TAutoProcPara::GetOnTimeCtrl() const { return autoprocpara::readBool(path_, autoprocpara::kGas, "On-time Ctrl", false); }
bool TAutoProcPara::SetOnTimeCtrl(bool v) { return autoprocpara::writeBool(path_, autoprocpara::kGas, "On-time Ctrl", v); }
bool TAutoProcPara::GetUseSlantOffsetForAll() const { return autoprocpara::readBool(path_, autoprocpara::kSlant, "Use Slant Offset for All", false); }
bool TAutoProcPara::SetUseSlantOffsetForAll(bool v) { return autoprocpara::writeBool(path_, autoprocpara::kSlant, "Use Slant Offset for All", v); }
bool TAutoProcPara::GetNotUseSlantOffsetForAll() const
{
    return autoprocpara::readBool(path_, autoprocpara::kSlant, "Not Use Slant Offset for All", false);
}
bool TAutoProcPara::SetNotUseSlantOffsetForAll(bool v)
{
    return autoprocpara::writeBool(path_, autoprocpara::kSlant, "Not Use Slant Offset for All", v);
}
bool TAutoProcPara::GetFollowWaferInfo() const { return autoprocpara::readBool(path_, autoprocpara::kSlant, "Follow Setting of Wafer Info.", true); }
bool TAutoProcPara::SetFollowWaferInfo(bool v) { return autoprocpara::writeBool(path_, autoprocpara::kSlant, "Follow Setting of Wafer Info.", v); }
double TAutoProcPara::GetSlantOffsetValue() const { return autoprocpara::readFloat(path_, autoprocpara::kSlant, "Slant Offset Value", 0.0); }
bool TAutoProcPara::SetSlantOffsetValue(double v) { return autoprocpara::writeFloat(path_, autoprocpara::kSlant, "Slant Offset Value", v); }
QString TAutoProcPara::GetRelayPointFov() const
{
    return IniFile(path_).ReadString(autoprocpara::kRelay, QStringLiteral("Relay Point FOV"), QStringLiteral("240"));
}
bool TAutoProcPara::SetRelayPointFov(const QString& v)
{
    return autoprocpara::written(IniFile(path_).WriteString(autoprocpara::kRelay, QStringLiteral("Relay Point FOV"), v),
        QStringLiteral("Relay Point FOV"));
}
double TAutoProcPara::GetAcbTargetSIM() const { return autoprocpara::readFloat(path_, autoprocpara::kRelay, "ACB Target SIM", 35.0); }
bool TAutoProcPara::SetAcbTargetSIM(double v) { return autoprocpara::writeFloat(path_, autoprocpara::kRelay, "ACB Target SIM", v); }
double TAutoProcPara::GetAcbTargetSEM() const { return autoprocpara::readFloat(path_, autoprocpara::kRelay, "ACB Target SEM", 35.0); }
bool TAutoProcPara::SetAcbTargetSEM(double v) { return autoprocpara::writeFloat(path_, autoprocpara::kRelay, "ACB Target SEM", v); }
int TAutoProcPara::GetScanSpeedSIM() const { return autoprocpara::readInt(path_, autoprocpara::kRelay, "Scan Speed SIM", 3); }
bool TAutoProcPara::SetScanSpeedSIM(int v) { return autoprocpara::writeInt(path_, autoprocpara::kRelay, "Scan Speed SIM", v); }
int TAutoProcPara::GetScanSpeedSEM() const { return autoprocpara::readInt(path_, autoprocpara::kRelay, "Scan Speed SEM", 1); }
bool TAutoProcPara::SetScanSpeedSEM(int v) { return autoprocpara::writeInt(path_, autoprocpara::kRelay, "Scan Speed SEM", v); }
int TAutoProcPara::GetFrameCountSIM() const { return autoprocpara::readInt(path_, autoprocpara::kRelay, "Frame Count SIM", 1); }
bool TAutoProcPara::SetFrameCountSIM(int v) { return autoprocpara::writeInt(path_, autoprocpara::kRelay, "Frame Count SIM", v); }
int TAutoProcPara::GetFrameCountSEM() const { return autoprocpara::readInt(path_, autoprocpara::kRelay, "Frame Count SEM", 10); }
bool TAutoProcPara::SetFrameCountSEM(int v) { return autoprocpara::writeInt(path_, autoprocpara::kRelay, "Frame Count SEM", v); }
double TAutoProcPara::GetAdjustHeightLengthMax() const
{
    return autoprocpara::readFloat(path_, autoprocpara::kRelay, "Adjust Height Length MAX", 100.0);
}
bool TAutoProcPara::SetAdjustHeightLengthMax(double v)
{
    return autoprocpara::writeFloat(path_, autoprocpara::kRelay, "Adjust Height Length MAX", v);
}
bool TAutoProcPara::GetMultiPointRelay() const { return autoprocpara::readBool(path_, autoprocpara::kRelay, "Multi Point Relay", false); }
bool TAutoProcPara::SetMultiPointRelay(bool v) { return autoprocpara::writeBool(path_, autoprocpara::kRelay, "Multi Point Relay", v); }

QString AutoProcHomeFolder()
{
    return KyrHomeFolder();
}

double TAutoProcPara::GetDiePosiThresholdX() const { return autoprocpara::readFloat(path_, autoprocpara::kDie, "Threshold X(mm)", 0.2); }
double TAutoProcPara::GetDiePosiThresholdY() const { return autoprocpara::readFloat(path_, autoprocpara::kDie, "Threshold Y(mm)", 0.2); }
int TAutoProcPara::GetSlotCount() const { return autoprocpara::readInt(path_, autoprocpara::kExec, "Slot Count", 25); }
QString TAutoProcPara::GetSlotMapInfo() const
{
    return IniFile(path_).ReadString(autoprocpara::kExec, QStringLiteral("Slot Map Info"), QString(25, QLatin1Char('0')));
}
bool TAutoProcPara::SetSlotMapInfo(const QString& v)
{
    return autoprocpara::written(IniFile(path_).WriteString(autoprocpara::kExec, QStringLiteral("Slot Map Info"), v),
        QStringLiteral("Slot Map Info"));
}
