#include "stage/CorrectionMaps.h"

#include "platform/base/Dialogs.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"

TSimStagePos SimStagePos;

namespace
{

// The correction maps of the stage: a count, the grid's cells as text
// (numbered 10 * row + column; the maps check them when they compute) and
// the switch "CorrectWhenMove", on for any text but "0". A count outside
// what its map holds refuses the whole map (ReadMapDataNum).
constexpr settings::Key MapCount(const char* section, double limit)
{
    return { section, "DataNum", settings::Type::Integer, "0", 0, limit, "", false, "" };
}
constexpr settings::Key MapCells(const char* section)
{
    return { section, "*", settings::Type::Text, "", 0, 0, "", false, "" };
}
constexpr settings::Key MapSwitch(const char* section)
{
    return { section, "CorrectWhenMove", settings::Type::Text, "0", 0, 0, "", false, "" };
}
const settings::File kStageCorrectionFile {
    "StageCorrection.ini",
    "TFormZmap",
    false,
    {
        { "ZmapType", "Curve", settings::Type::Text, "0", 0, 0, "", false, "" },
        MapCount("Zmap", 999),
        MapSwitch("Zmap"),
        MapCells("Zmap"),
        MapCount("RAngle", 99),
        MapSwitch("RAngle"),
        MapCells("RAngle"),
        MapCount("ROblique", 1001),
        MapSwitch("ROblique"),
        MapCells("ROblique"),
    },
};
const settings::Declare kDeclareStageCorrectionFile(kStageCorrectionFile);
// The wafer linkage's own alignment Z map, in the Z map's form.
const settings::File kAlignZmapFile {
    "AlignZmapTable.ini",
    "TFormZmap",
    false,
    {
        { "ZmapType", "Curve", settings::Type::Text, "0", 0, 0, "", false, "" },
        MapCount("Zmap", 999),
        MapSwitch("Zmap"),
        MapCells("Zmap"),
    },
};
const settings::Declare kDeclareAlignZmapFile(kAlignZmapFile);

} // namespace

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
    return CorrectWhenMoveText(ReadTextSetting(ini, section, kCorrectWhenMoveKey));
}

QString ReadMapCell(const IniFile& ini, const QString& section, int row, int column)
{
    return ReadTextSetting(ini, section, QString::number(10 * row + column));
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
    // Read as it stands, not through the declared default: a count that is
    // refused refuses the map, whose cells it would have counted.
    const CheckedInteger n = ReadIntegerChecked(ini, section, QStringLiteral("DataNum"));
    if (n.state == IniNumberRead::Missing)
        return 0;
    const QString text = n.text;
    if (n.state == IniNumberRead::Read && n.value >= 0 && n.value <= limit)
        return n.value;
    MessageDlg(Format(QStringLiteral("The map file %s, section [%s], key DataNum: '%s' is not a count of 0 to %d. "
                                     "The map is not read; the map in use is kept."),
                   { ini.FileName(), section, text, limit }),
        TMsgDlgType::mtError, mbOK);
    return std::nullopt;
}
