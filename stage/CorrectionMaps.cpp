#include "stage/CorrectionMaps.h"

#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

TSimStagePos SimStagePos;

void SimMoveStage(int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t R)
{
    SimStagePos = { X, Y, Z, T, R };
    MessageDlg(Format(QStringLiteral("%.4f  %.4f  %.4f  %.4f  %.4f"),
                   { X / 1000.0, Y / 1000.0, Z / 1000.0, T / 1000.0, R / 1000.0 }),
        TMsgDlgType::mtConfirmation, mbOK);
}

void SimGetPosition(int32_t& X, int32_t& Y, int32_t& Z, int32_t& T, int32_t& R)
{
    X = SimStagePos.X;
    Y = SimStagePos.Y;
    Z = SimStagePos.Z;
    T = SimStagePos.T;
    R = SimStagePos.R;
}

QString CorrectionMapFile(const QString& dataDir, const QString& fileName)
{
    QString path = dataDir + fileName;
    // A folder of this system joined with a Windows-style file name.
    if (path.startsWith(QLatin1Char('/')))
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return MapWindowsPath(path);
}

bool CorrectWhenMoveText(const QString& text)
{
    return text.trimmed() != QLatin1String("0");
}

bool ReadCorrectWhenMove(const IniFile& ini, const QString& section)
{
    return CorrectWhenMoveText(ini.ReadString(section, kCorrectWhenMoveKey, QStringLiteral("0")));
}

QString CorrectWhenMoveValue(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

QString NotANumberMessage(const QString& text)
{
    return Format(QStringLiteral("'%s' is not a valid floating point value"), { text });
}

QString CannotSaveMessage(const QString& file)
{
    return Format(QStringLiteral("The map could not be saved to %s."), { file });
}

std::optional<int> ReadMapDataNum(const IniFile& ini, const QString& section, int limit)
{
    const QString text = ini.ReadString(section, QStringLiteral("DataNum"), QStringLiteral("0"));
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (ok && n >= 0 && n <= limit)
        return static_cast<int>(n);
    MessageDlg(Format(QStringLiteral("The map file %s, section [%s], key DataNum: '%s' is not a count of 0 to %d. "
                                     "The map is not read; the map in use is kept."),
                   { ini.FileName(), section, text, limit }),
        TMsgDlgType::mtError, mbOK);
    return std::nullopt;
}
