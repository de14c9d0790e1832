#pragma once
// The defect-conversion library: the one interface through which the linkage
// window reads the inspection tools' defect files. A file is offered to the
// reader plug-ins in turn by PreConvert; the first that recognises it reads
// it, and the library then answers the 21 calls from the data set chosen by
// Convert, until the next PreConvert. Positions, pitches, offsets and sizes
// are returned in millimetres.
//
//   DefectConvertLib& lib = DefectConvertLib::Instance();
//   if (lib.PreConvert(path) == 1 && lib.GetDataCnt() >= 1 && lib.Convert(0) == 1)
//       for (int i = 0; i < lib.GetDefectCnt(); ++i) ...

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <QByteArray>
#include <QString>

namespace defectconvert
{

// One defect as a reader leaves it; millimetres.
struct Defect {
    int32_t id = 0;
    double x = 0.0;
    double y = 0.0;
    double sizeA = 0.0;
    double sizeB = 0.0;
    double sizeC = 0.0;
    int32_t classNumber = 0;
    int32_t imageCount = 0; // review images the file lists for the defect
};

// One data set (a wafer) as a reader leaves it.
struct Wafer {
    int32_t equipId = 0;
    QByteArray lotId;
    QByteArray waferId;
    QByteArray dateTime;
    QByteArray defectFile;
    int32_t slotId = -1;
    int32_t orientType = 0; // 0 flat, 1 notch
    int32_t orientDirec = 0; // 0 bottom, 1 right, 2 top, 3 left
    double waferSize = 0.0;
    double diePitchX = 0.0;
    double diePitchY = 0.0;
    double orgOffsetX = 0.0;
    double orgOffsetY = 0.0;
    std::vector<Defect> defects;
    // Per-die enable information: the dies present, by column and row.
    bool dieEnable = false;
    std::unordered_set<int64_t> enabledDies;
    [[nodiscard]] static int64_t DieKey(int32_t column, int32_t row)
    {
        return (static_cast<int64_t>(column) << 32) ^ static_cast<uint32_t>(row);
    }
};

enum class ReadResult {
    NotMine, // not this reader's kind of file: the next reader is asked
    Done,
    Damaged, // this reader's kind, but it cannot be read: error says why
};

// A reader plug-in: recognises and reads one kind of file.
class Reader
{
public:
    virtual ~Reader() = default;
    [[nodiscard]] virtual ReadResult Read(
        const QString& fileName, const QByteArray& bytes, std::vector<Wafer>& wafers, QString& error)
        = 0;
};

class DefectConvertLib
{
public:
    DefectConvertLib();
    ~DefectConvertLib();
    // The program's one instance (it keeps the converted data between calls).
    static DefectConvertLib& Instance();
    // A reader tried after those already there.
    void AddReader(std::unique_ptr<Reader> reader);

    uint8_t PreConvert(const QString& fileName);
    [[nodiscard]] int32_t GetDataCnt() const;
    uint8_t Convert(int32_t index);
    [[nodiscard]] double GetWaferSize() const;
    void GetDiePitch(double* x, double* y) const;
    void GetOrgOffset(double* x, double* y) const;
    // The per-defect calls run once a defect of a large file: inline.
    [[nodiscard]] int32_t GetDefectCnt() const { return static_cast<int32_t>(cur_->defects.size()); }
    [[nodiscard]] int32_t GetDefectID(int32_t index) const
    {
        const Defect* d = defect(index);
        return d ? d->id : 0;
    }
    void GetDefectPosi(int32_t index, double* x, double* y) const
    {
        const Defect* d = defect(index);
        if (x)
            *x = d ? d->x : 0.0;
        if (y)
            *y = d ? d->y : 0.0;
    }
    void GetDefectSize(int32_t index, double* a, double* b, double* c) const;
    [[nodiscard]] QByteArray GetDefectClass(int32_t index) const;
    [[nodiscard]] int32_t GetEquipID() const;
    [[nodiscard]] QByteArray GetLotID() const;
    [[nodiscard]] QByteArray GetWaferID() const;
    [[nodiscard]] QByteArray GetDefectFile() const;
    [[nodiscard]] QByteArray GetDateTime() const;
    [[nodiscard]] int32_t GetSlotID() const;
    [[nodiscard]] int32_t GetOrientType() const;
    [[nodiscard]] int32_t GetOrientDirec() const;
    [[nodiscard]] uint8_t GetDieEnableFlag() const;
    [[nodiscard]] uint8_t GetDieLineInfo(int32_t column, int32_t row) const;

    // The data set chosen by Convert, whole (an empty one before).
    [[nodiscard]] const Wafer& Current() const { return cur(); }
    // The bytes of the file the last PreConvert read, handed over once (empty
    // after): a caller that keeps a copy of the file takes it from here
    // instead of reading the file a second time.
    [[nodiscard]] QByteArray TakeFileBytes();
    // Why the last PreConvert refused its file (for the log).
    [[nodiscard]] const QString& LastError() const { return lastError_; }

private:
    [[nodiscard]] const Defect* defect(int32_t index) const
    {
        return index >= 0 && static_cast<size_t>(index) < cur_->defects.size()
            ? &cur_->defects[static_cast<size_t>(index)]
            : nullptr;
    }
    [[nodiscard]] const Wafer& cur() const { return *cur_; }
    static const Wafer kNone;

    std::vector<std::unique_ptr<Reader>> readers_;
    std::vector<Wafer> wafers_;
    QByteArray bytes_;
    int32_t current_ = -1; // the data set chosen by Convert
    const Wafer* cur_ = &kNone; // that data set, or an empty one
    QString lastError_;
};

} // namespace defectconvert
