/*
 * Gives named access to the values of a shared-memory block: stage positions, aperture, vacuum,
 * ion column and hardware error flags. Getters and setters are mostly thin: they name a table, an
 * item and a storage kind, and the inherited Read and Write calls do the locking and copying.
 * Stage setters go further and save the value just written to an INI file, taking it from the
 * object's value buffer. The error calls walk a range of flags with a cursor that itself lives in
 * the block. Construction initialises the block if this object is its master, then rolls an
 * oversized error log.
 */
#include <cmath>
#include <cstdio>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include "foundation/blocks/KyrBlockData.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/shm/BlockLayout.h"
#include "platform/shm/Extended80.h"

Q_DECLARE_LOGGING_CATEGORY(lcBlocks)

namespace
{

constexpr uint8_t kStageMemoryTable = 1;
// Inclusive: the error scans cover indexes 0 to 150, which makes 151 flags.
constexpr int32_t kLastErrorIndex = 150;
// The log moves aside once its length in 128-byte units passes this.
constexpr qint64 kLogUnits = 8192;

// The file holds stage lengths and angles in thousandths, rounded down. A
// value that is a whole number of thousandths must not lose one to the binary
// representation (4.35 * 1000 is 4349.999... in doubles).
int64_t floorThousandths(double value)
{
    const double scaled = value * 1000.0;
    const double nearest = std::nearbyint(scaled);
    // The tolerance is relative, but never below 1e-9. 4.35 scales to just under 4350, well within
    // the 4.35e-6 allowed, and gives 4350. 1.2345 scales to 1234.5, half a unit from a whole
    // number, and goes on to the floor below.
    if (std::fabs(scaled - nearest) <= 1e-9 * std::fmax(1.0, std::fabs(scaled)))
        return static_cast<int64_t>(nearest);
    // Rounds towards minus infinity, not towards zero: 1.2345 gives 1234, but -1.2345 gives -1235.
    return static_cast<int64_t>(std::floor(scaled));
}

} // namespace

// The item number is the index into the list, so the order of the keys must follow the values of
// TStageMemory. Adding a key also means raising the bound of 22 here and in SetStageMemory.
QString StageMemoryKey(int32_t item)
{
    static const char* const keys[] = {
        "ROT_CENTER_X",
        "ROT_CENTER_Y",
        "Z_SAFETY_LIMIT",
        "ORI_FLAT",
        "EUCENTRIC",
        "EU_OFFSET",
        "TILT_DIREC",
        "A_POSITION_X",
        "A_POSITION_Y",
        "A_POSITION_Z",
        "A_POSITION_T",
        "A_POSITION_R",
        "B_POSITION_X",
        "B_POSITION_Y",
        "B_POSITION_Z",
        "B_POSITION_T",
        "B_POSITION_R",
        "F_CUP_POSITION_X",
        "F_CUP_POSITION_Y",
        "F_CUP_POSITION_Z",
        "F_CUP_POSITION_T",
        "F_CUP_POSITION_R",
        "Z_SAFETY_FLAG",
    };
    // The empty string tells SaveToInitFile that there is nothing to save.
    if (item < 0 || item > 22)
        return {};
    return QString::fromLatin1(keys[item]);
}

TKyrMonitData::TKyrMonitData(const QString& blockName, bool master)
    : TKyrSharedData(blockName, master)
{
    // Asks Master() and not the parameter, because the base constructor gives up the role when
    // another master is live; a block already in use is then not reset. Running inside Hold keeps
    // others that take the mutex from reading a half-initialised block.
    if (Master() && HasView())
        Hold([this] { kyrshm::InitialiseBlock(BlockName(), mapping_.data(), Size()); });
    RollHardwareErrorLog();
}

// ---------------------------------------------------------------- stage memory

double TKyrMonitData::GetStageMemory(TStageMemory item, TBlockAccess* result)
{
    return ReadExtended(kStageMemoryTable, static_cast<int32_t>(item), result);
}

// Writes the item to the block, then to the INI file. The three named items are refused before
// either is touched; the Z safety flag has its own path through SetZSafety. A failed block access
// comes back as the result, whereas trouble with the file is thrown as EInOutError.
TBlockAccess TKyrMonitData::SetStageMemory(TStageMemory item, double value)
{
    const auto i = static_cast<int32_t>(item);
    if (item == TStageMemory::OriFlat || item == TStageMemory::TiltDirec || item == TStageMemory::ZSafetyFlag || i < 0
        || i > 22)
        return TBlockAccess::OutsideLayout;
    const TBlockAccess r = WriteExtended(kStageMemoryTable, i, value);
    // Has to follow the write directly: the save takes its number from the value buffer, which the
    // next typed access overwrites.
    SaveToInitFile(kStageSection, i);
    return r;
}

// Changes the block only; SetZSafety also saves the flag to the file.
TBlockAccess TKyrMonitData::SetZSafetyValue(bool on)
{
    return WriteExtended(kStageMemoryTable, static_cast<int32_t>(TStageMemory::ZSafetyFlag), on ? 1.0 : 0.0);
}

TBlockAccess TKyrMonitData::SetZSafety(bool on)
{
    const TBlockAccess r = SetZSafetyValue(on);
    SaveToInitFile(kStageSection, static_cast<int32_t>(TStageMemory::ZSafetyFlag));
    return r;
}

// The flag is stored as a real, 1.0 or 0.0, hence the comparison with the midpoint. A failed read
// yields 0 and so returns false, just like a cleared flag; only result tells the two apart.
bool TKyrMonitData::GetZSafety(TBlockAccess* result)
{
    return GetStageMemory(TStageMemory::ZSafetyFlag, result) > 0.5;
}

// Goes on to the remaining items after a failed block access and returns the first failure. An
// exception from the save ends the loop early, leaving the later items unwritten.
TBlockAccess TKyrMonitData::SetFCupPosition(float x, float y, float z, float t, float r)
{
    const float values[] = { x, y, z, t, r };
    TBlockAccess first = TBlockAccess::Done;
    for (int i = 0; i < 5; ++i) {
        // Relies on the five FCupPosition items having consecutive numbers in the order X, Y, Z,
        // T, R.
        const auto item = static_cast<TStageMemory>(static_cast<int32_t>(TStageMemory::FCupPositionX) + i);
        // The block holds thousandths of the argument's unit, and the save multiplies by 1000
        // again: x = 12500 is stored as 12.5 and appears in the file as 12500.
        const TBlockAccess one = SetStageMemory(item, static_cast<double>(values[i]) / 1000.0);
        if (Succeeded(first) && !Succeeded(one))
            first = one;
    }
    return first;
}

void TKyrMonitData::SaveToInitFile(int sectionCode, int32_t item)
{
    if (sectionCode != kStageSection)
        return;
    const QString key = StageMemoryKey(item);
    if (key.isEmpty())
        return;
    // A blank folder setting is refused on its own, so the outcome does not depend on how an empty
    // path resolves. The block write has been attempted by now, so this exception concerns the
    // file alone.
    const QString folder = ResolvePath(MapWindowsPath(DataFolder()));
    if (DataFolder().trimmed().isEmpty() || !QFileInfo(folder).isDir())
        throw EInOutError(
            QStringLiteral("Cannot save %1: the data folder \"%2\" does not exist").arg(key, DataFolder()));
    // Decodes the ten bytes left by the preceding WriteExtended, without another trip through the
    // mutex.
    const double value = kyrshm::DecodeExtended(ValueBuffer());
    QString text;
    // Three text forms: the flag becomes ON or OFF, EuOffset is floored without scaling (12.7
    // gives 12), and the other items are written in thousandths (12.7 gives 12700).
    if (item == static_cast<int32_t>(TStageMemory::ZSafetyFlag))
        text = value > 0.5 ? QStringLiteral("ON") : QStringLiteral("OFF");
    else if (item == static_cast<int32_t>(TStageMemory::EuOffset))
        text = QString::number(static_cast<int64_t>(std::floor(value)));
    else
        text = QString::number(floorThousandths(value));
    IniFile ini(JoinPath(folder, QStringLiteral("KYRInitData.INI")));
    if (!ini.WriteString(QStringLiteral("STAGE"), key, text))
        throw EInOutError(QStringLiteral("Cannot write %1 to \"%2\"").arg(key, ini.FileName()));
}

// ---------------------------------------------------------------- aperture

int32_t TKyrMonitData::GetApNo(TBlockAccess* result)
{
    TBlockAccess r = TBlockAccess::Done;
    // The flag is checked before the number: while it is nonzero the answer is -1, whatever number
    // is stored. A failed access returns 0, so callers need result to know that the 0 is no
    // aperture number.
    const int16_t flag = ReadWord(3, 5, &r);
    if (!Succeeded(r)) {
        if (result)
            *result = r;
        return 0;
    }
    if (flag != 0) {
        if (result)
            *result = r;
        return -1;
    }
    return ReadInteger(3, 0, result);
}

int32_t TKyrMonitData::GetApPositionX(TBlockAccess* result)
{
    return ReadInteger(3, 1, result);
}
int32_t TKyrMonitData::GetApPositionY(TBlockAccess* result)
{
    return ReadInteger(3, 2, result);
}

// Answers from apTable_ without touching the block; with no table the current is 0.0.
double TKyrMonitData::GetApProbeCurrent(int32_t apertureNumber)
{
    if (!apTable_)
        return 0.0;
    // An aperture missing from the table has no probe current; taking the
    // current row's value instead would report another aperture's current.
    return apTable_->ProbeCurrent(apertureNumber).value_or(0.0);
}

// ---------------------------------------------------------------- vacuum

int32_t TKyrMonitData::GetVacuumErrorCode(TBlockAccess* result)
{
    return ReadInteger(5, 2, result);
}
int32_t TKyrMonitData::GetVacuumIOWord(TBlockAccess* result)
{
    return ReadInteger(5, 7, result);
}

// The word is read as signed; going through uint16_t keeps the upper half positive, so a stored
// 0x8001 returns 32769 and not -32767. GetValveState does the same.
int32_t TKyrMonitData::GetVacuumStatus(int32_t index, TBlockAccess* result)
{
    return static_cast<uint16_t>(ReadWord(6, index, result));
}

int32_t TKyrMonitData::GetValveState(int32_t index, TBlockAccess* result)
{
    return static_cast<uint16_t>(ReadWord(7, index, result));
}

// ---------------------------------------------------------------- ion column

double TKyrMonitData::GetCLSet(TBlockAccess* result)
{
    return ReadExtended(9, 0, result);
}
double TKyrMonitData::GetOLCSet(TBlockAccess* result)
{
    return ReadExtended(9, 1, result);
}
double TKyrMonitData::GetOLFSet(TBlockAccess* result)
{
    return ReadExtended(9, 2, result);
}
double TKyrMonitData::GetOLSFSet(TBlockAccess* result)
{
    return ReadExtended(9, 3, result);
}
double TKyrMonitData::GetStigmaXSet(TBlockAccess* result)
{
    return ReadExtended(9, 4, result);
}
double TKyrMonitData::GetStigmaYSet(TBlockAccess* result)
{
    return ReadExtended(9, 5, result);
}
double TKyrMonitData::GetFineXSet(TBlockAccess* result)
{
    return ReadExtended(9, 6, result);
}
double TKyrMonitData::GetFineYSet(TBlockAccess* result)
{
    return ReadExtended(9, 7, result);
}
double TKyrMonitData::GetBeamShiftX(TBlockAccess* result)
{
    return ReadExtended(9, 8, result);
}
double TKyrMonitData::GetBeamShiftY(TBlockAccess* result)
{
    return ReadExtended(9, 9, result);
}
// Carries three byte-sized fields, which the next three getters cut out: 0x00030205 gives step 5,
// index1 2 and index2 3. Each of them reads the word anew, so code that needs a matching set
// should read it once and split it itself.
int32_t TKyrMonitData::GetMagWord(TBlockAccess* result)
{
    return ReadInteger(9, 10, result);
}

uint8_t TKyrMonitData::GetMagStep(TBlockAccess* result)
{
    return static_cast<uint8_t>(static_cast<uint32_t>(GetMagWord(result)) & 0xFF);
}

uint8_t TKyrMonitData::GetMagIndex1(TBlockAccess* result)
{
    return static_cast<uint8_t>((static_cast<uint32_t>(GetMagWord(result)) >> 8) & 0xFF);
}

uint8_t TKyrMonitData::GetMagIndex2(TBlockAccess* result)
{
    return static_cast<uint8_t>((static_cast<uint32_t>(GetMagWord(result)) >> 16) & 0xFF);
}

double TKyrMonitData::GetContrast(TBlockAccess* result)
{
    return ReadExtended(9, 12, result);
}
int16_t TKyrMonitData::GetNeutraliserFlag(TBlockAccess* result)
{
    return ReadWord(9, 13, result);
}
double TKyrMonitData::GetCLValue(TBlockAccess* result)
{
    return ReadExtended(9, 14, result);
}
double TKyrMonitData::GetOLValue(TBlockAccess* result)
{
    return ReadExtended(9, 15, result);
}
double TKyrMonitData::GetSecondFibVacuum(TBlockAccess* result)
{
    return ReadExtended(9, 16, result);
}
double TKyrMonitData::GetVacuumPressure(TBlockAccess* result)
{
    return ReadExtended(9, 17, result);
}
double TKyrMonitData::GetProbeCurrent(TBlockAccess* result)
{
    return ReadExtended(9, 18, result);
}
int16_t TKyrMonitData::GetGammaOn(TBlockAccess* result)
{
    return ReadWord(9, 20, result);
}
double TKyrMonitData::GetGammaValue(TBlockAccess* result)
{
    return ReadExtended(9, 21, result);
}
int16_t TKyrMonitData::GetGasTempReady(TBlockAccess* result)
{
    return ReadWord(9, 22, result);
}

// ---------------------------------------------------------------- tables 10 to 15

int16_t TKyrMonitData::GetGunState(TBlockAccess* result)
{
    return ReadWord(10, 0, result);
}
int16_t TKyrMonitData::GetMoveFlag(TBlockAccess* result)
{
    return ReadWord(10, 1, result);
}
TBlockAccess TKyrMonitData::SetMoveFlag(int16_t flag)
{
    return WriteWord(10, 1, flag);
}
int16_t TKyrMonitData::GetSpotMode(TBlockAccess* result)
{
    return ReadWord(10, 3, result);
}
int32_t TKyrMonitData::GetCLType(TBlockAccess* result)
{
    return ReadInteger(10, 4, result);
}
// This table holds eight-byte doubles, while the reals of table 9 take ten bytes. The kind must
// match the layout, because it sets only how many bytes are copied and how they are decoded, not
// where they lie.
double TKyrMonitData::GetEShowerReadback(TBlockAccess* result)
{
    return ReadDouble(12, 2, result);
}
double TKyrMonitData::GetEShowerSetReadback(TBlockAccess* result)
{
    return ReadDouble(12, 5, result);
}

// Keeps only the low byte of the stored integer: 0x0102 gives 2.
uint8_t TKyrMonitData::GetDetectorKind(TBlockAccess* result)
{
    return static_cast<uint8_t>(static_cast<uint32_t>(ReadInteger(13, 2, result)) & 0xFF);
}

int32_t TKyrMonitData::GetScanMode(TBlockAccess* result)
{
    return ReadInteger(14, 2, result);
}
double TKyrMonitData::GetMagFactorX(TBlockAccess* result)
{
    return ReadDouble(15, 0, result);
}
double TKyrMonitData::GetMagFactorY(TBlockAccess* result)
{
    return ReadDouble(15, 1, result);
}
double TKyrMonitData::GetAccVoltage(TBlockAccess* result)
{
    return ReadDouble(15, 2, result);
}
double TKyrMonitData::GetShiftX(TBlockAccess* result)
{
    return ReadDouble(15, 3, result);
}
double TKyrMonitData::GetShiftY(TBlockAccess* result)
{
    return ReadDouble(15, 4, result);
}

// ---------------------------------------------------------------- hardware errors

int16_t TKyrMonitData::GetErrorFlag(int32_t index, TBlockAccess* result)
{
    return ReadWord(19, index, result);
}
int32_t TKyrMonitData::GetErrorCursor(TBlockAccess* result)
{
    return ReadInteger(18, 1, result);
}

// Starts a walk over the error flags and leaves the index it finds in the block's cursor for
// NextError. If no flag is set it returns -1 and the cursor keeps its old value. A flag that
// cannot be read counts as clear.
int32_t TKyrMonitData::FirstError()
{
    for (int32_t i = 0; i <= kLastErrorIndex; ++i) {
        if (GetErrorFlag(i) != 0) {
            WriteInteger(18, 1, i);
            return i;
        }
    }
    return -1;
}

// With flags 3 and 7 set, FirstError returns 3, NextError 7, and the next call -1. The cursor then
// stays at 7, so a later call looks through 8 to 150 again and finds flags raised since.
int32_t TKyrMonitData::NextError()
{
    TBlockAccess r = TBlockAccess::Done;
    const int32_t cursor = GetErrorCursor(&r);
    if (!Succeeded(r) || cursor == -1 || cursor + 1 > kLastErrorIndex)
        return -1;
    // A cursor below -1 would give a negative index, so the scan then starts at 0.
    for (int32_t i = cursor + 1 < 0 ? 0 : cursor + 1; i <= kLastErrorIndex; ++i) {
        if (GetErrorFlag(i) != 0) {
            WriteInteger(18, 1, i);
            return i;
        }
    }
    return -1;
}

// Writes one item only; the error flags and the cursor are left as they are.
TBlockAccess TKyrMonitData::AcknowledgeErrors()
{
    return WriteInteger(18, 0, 2);
}

void TKyrMonitData::RollHardwareErrorLog()
{
    const QString folder = ResolvePath(MapWindowsPath(QStringLiteral("C:\\KYR\\Data")));
    // Without the data folder there is no log to move, and construction goes on silently.
    if (!QFileInfo(folder).isDir())
        return;
    const QString log = ResolvePath(JoinPath(folder, QStringLiteral("KyrHardwareError.Log")));
    const QFileInfo info(log);
    // The division drops the remainder, so the log moves only from 8193 whole units: 1,048,703
    // bytes stay, 1,048,704 bytes are moved.
    if (!info.isFile() || info.size() / 128 <= kLogUnits)
        return;
    const QString backup = ResolvePath(JoinPath(folder, QStringLiteral("BackKyrHardwareError.Log")));
    // One rename replaces the old backup and moves the log in a single step,
    // so no moment exists in which the log's content is in neither file.
    if (std::rename(QFile::encodeName(log).constData(), QFile::encodeName(backup).constData()) != 0)
        qCWarning(lcBlocks) << "could not move" << log << "to" << backup;
}
