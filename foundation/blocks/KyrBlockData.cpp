/*
 * Gives typed access to the monitoring-SEM and dial tables of shared blocks, refusing some items
 * before the block is touched. Setting a monitoring-SEM coefficient writes the block first and
 * then saves its text to an INI file, either at once or through a queue while a batch is open. The
 * batch depth and the queue belong to the data object, so nested batches share them and the
 * outermost commit does the writing. A last helper copies the stage position into the monitor
 * block.
 */
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include "foundation/blocks/KyrBlockData.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

Q_DECLARE_LOGGING_CATEGORY(lcBlocks)

namespace {
constexpr uint8_t kMSemStateTable = 20;
constexpr uint8_t kMSemValueTable = 21;
constexpr uint8_t kDialTable = 26;
}  // namespace

// ---------------------------------------------------------------- monitoring SEM

double TMonitoringSEMData::GetMonitor(int index, TBlockAccess* result)
{
    if (index < 0 || index > 2) {
        if (result)
            *result = TBlockAccess::OutsideLayout;
        return 0.0;
    }
    return ReadDouble(kMSemStateTable, index, result);
}

TBlockAccess TMonitoringSEMData::SetBeamMode(int32_t mode) { return WriteInteger(kMSemStateTable, 23, mode); }

int16_t TMonitoringSEMData::GetGunBlankState(TBlockAccess* result) { return ReadWord(kMSemStateTable, 25, result); }

TBlockAccess TMonitoringSEMData::SetGunBlankState(int16_t state) { return WriteWord(kMSemStateTable, 25, state); }

double TMonitoringSEMData::GetValue(TMSemItem item, TBlockAccess* result)
{
    return ReadDouble(kMSemValueTable, static_cast<int32_t>(item), result);
}

// The block is written before the save, so a save that throws leaves the new value in the block
// and the caller gets no access result.
TBlockAccess TMonitoringSEMData::SetValue(TMSemItem item, double value)
{
    const auto i = static_cast<int32_t>(item);
    const TBlockAccess r = WriteDouble(kMSemValueTable, i, value);
    // Items 25 and up live only in the block: their values follow the
    // operator's current settings and are not kept between runs.
    if ((i >= 0 && i <= 8) || (i >= 11 && i <= 24))
        SaveCoefficient(i, value);
    return r;
}

QString TMonitoringSEMData::CoefficientKey(int32_t item)
{
    // The position in this list is the item number, so entries cannot be moved or dropped: 17 must
    // stay "VA2SX". Items 9 and 10 have keys, but SetValue does not save them.
    static const char* const keys[] = {
        "VA1SX", "VA1TX", "VA1SY", "VA1TY", "A1SXk", "A1TXk", "A1SYk", "A1TYk", "VBLK",
        "DVXk",  "DVYk",  "DGXk",  "DGYk",  "DRXk",  "DRYk",  "FSXk",  "FSYk",  "VA2SX",
        "VA2TX", "VA2SY", "VA2TY", "A2SXk", "A2TXk", "A2SYk", "A2TYk",
    };
    if (item < 0 || item > 24)
        return {};
    return QString::fromLatin1(keys[item]);
}

void TMonitoringSEMData::SaveCoefficient(int32_t item, double value)
{
    const QString key = CoefficientKey(item);
    if (key.isEmpty())
        return;
    // Three decimals are kept, padded to six characters: 1.23456 becomes " 1.235".
    const QString text = Format(QStringLiteral("%6.3f"), {value});
    if (batchDepth_ > 0) {
        // A key set again keeps its place: a single save would have changed its line.
        for (auto& [k, v] : pending_) {
            if (k == key) {
                v = text;
                return;
            }
        }
        pending_.emplace_back(key, text);
        return;
    }
    writeCoefficients({{key, text}});
}

void TMonitoringSEMData::writeCoefficients(const std::vector<std::pair<QString, QString>>& values)
{
    if (values.empty())
        return;
    // The first key stands for the whole batch in the error messages.
    const QString& key = values.front().first;
    if (DataFolder().trimmed().isEmpty())
        throw EInOutError(QStringLiteral("Cannot save %1: no data folder is known").arg(key));
    // The file lives in "DATA" beside the data folder.
    const QString folder = ResolvePath(QDir::cleanPath(MapWindowsPath(DataFolder()) + QStringLiteral("/../DATA")));
    if (!QFileInfo(folder).isDir())
        throw EInOutError(QStringLiteral("Cannot save %1: the folder \"%2\" does not exist").arg(key, folder));
    IniFile ini(JoinPath(folder, QStringLiteral("MonitoringSEMData.INI")));
    if (!ini.WriteStrings(QStringLiteral("Coefficient"), values))
        throw EInOutError(QStringLiteral("Cannot write %1 to \"%2\"").arg(key, ini.FileName()));
}

TMonitoringSEMData::TCoefficientBatch::TCoefficientBatch(TMonitoringSEMData& data) : data_(data)
{
    ++data_.batchDepth_;
}

void TMonitoringSEMData::TCoefficientBatch::Commit()
{
    if (!open_)
        return;
    // Closed before anything can throw, so the destructor does not commit a second time after a
    // failed write.
    open_ = false;
    // With two nested batches the inner commit takes the depth from 2 to 1 and leaves its values
    // queued; the outer one reaches 0 and writes them all.
    if (--data_.batchDepth_ > 0)
        return;
    std::vector<std::pair<QString, QString>> values;
    // Emptying the queue before the write keeps values from a failed write out of the next batch.
    values.swap(data_.pending_);
    data_.writeCoefficients(values);
}

TMonitoringSEMData::TCoefficientBatch::~TCoefficientBatch()
{
    if (!open_)
        return;
    // An exception leaving a destructor would end the program, so a failed write is logged here;
    // callers that need to know must call Commit themselves.
    try {
        Commit();
    } catch (const EInOutError& e) {
        qCWarning(lcBlocks) << e.Message();
    }
}

// ---------------------------------------------------------------- CAN dial

namespace {
// Items 8 and 9 lie in a gap and are refused, while 10 is accepted.
bool isDialItem(int32_t item) { return (item >= 2 && item <= 7) || item == 10; }
}  // namespace

int32_t TKyrCanDialData::GetDialValue(int32_t item, TBlockAccess* result)
{
    if (!isDialItem(item)) {
        if (result)
            *result = TBlockAccess::OutsideLayout;
        return 0;
    }
    return ReadInteger(kDialTable, item, result);
}

TBlockAccess TKyrCanDialData::SetDialValue(int32_t item, int32_t value)
{
    if (!isDialItem(item))
        return TBlockAccess::OutsideLayout;
    return WriteInteger(kDialTable, item, value);
}

// ---------------------------------------------------------------- link helpers

TBlockAccess RegisterFCupPosition(TKyrStageData& stage, TKyrMonitData& monitor)
{
    float x = 0, y = 0, z = 0, t = 0, r = 0;
    const TBlockAccess read = stage.GetPosition(x, y, z, t, r);
    // A position that could not be read must not overwrite the stored one.
    if (!Succeeded(read))
        return read;
    // Passed on in stage units; SetFCupPosition does the scaling and saving, and its result
    // becomes the caller's.
    return monitor.SetFCupPosition(x, y, z, t, r);
}
