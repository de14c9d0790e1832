#pragma once
// What the three stage correction maps (Z, R and RZ) share: the position and
// move operations their owner installs, in thousandths (micrometres for X,
// Y and Z, millidegrees for T and R), and the simulated stage that serves
// while none is installed.

#include <cstdint>
#include <functional>
#include <optional>

#include <QString>

class IniFile;

using TStagePositionEvent = std::function<void(int32_t& X, int32_t& Y, int32_t& Z, int32_t& T, int32_t& R)>;
using TStageMoveEvent = std::function<void(int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t R)>;

struct TSimStagePos {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Z = 0;
    int32_t T = 0;
    int32_t R = 0;
};

// The stage the maps use until real operations are installed.
extern TSimStagePos SimStagePos;
// Stores the five values and confirms the move in a box.
void SimMoveStage(int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t R);
void SimGetPosition(int32_t& X, int32_t& Y, int32_t& Z, int32_t& T, int32_t& R);

// The map file: the data folder followed by the file name ("\StageCorrection.ini").
[[nodiscard]] QString CorrectionMapFile(const QString& dataDir, const QString& fileName);
// "CorrectWhenMove" as the files keep it: any text other than "0" is on.
[[nodiscard]] bool CorrectWhenMoveText(const QString& text);
// The key of a map section's correction switch, read from a file and
// written as "1" or "0"; a missing key is off.
inline const QString kCorrectWhenMoveKey = QStringLiteral("CorrectWhenMove");
[[nodiscard]] bool ReadCorrectWhenMove(const IniFile& ini, const QString& section);
// The text of a map's cell (row from 0, column from 1) through the map
// file's declaration; empty when missing.
[[nodiscard]] QString ReadMapCell(const IniFile& ini, const QString& section, int row, int column);
[[nodiscard]] QString CorrectWhenMoveValue(bool on);
// The message of a map file that could not be written.
[[nodiscard]] QString CannotSaveMessage(const QString& file);
// The message of a table cell that is no number.
[[nodiscard]] QString NotANumberMessage(const QString& text);
// The "DataNum" of a map section, checked against what the map holds
// (0 to `limit`). A count that is no whole number or lies outside that range
// is shown in an error box naming file, section, key, value and range, and
// gives nothing: the caller keeps the map in use as it is, since reading
// only part of the rows would lose the rest at the next save.
[[nodiscard]] std::optional<int> ReadMapDataNum(const IniFile& ini, const QString& section, int limit);
