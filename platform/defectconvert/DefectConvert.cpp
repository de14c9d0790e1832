/*
 * Keeps the data sets of one file and answers the getters from the chosen one. PreConvert clears
 * the old state, reads the file and asks the readers in order; Convert then points cur_ at one
 * element of wafers_. The getters go through cur_, which is never null because it falls back on an
 * empty wafer, so they give defaults before a successful Convert.
 */
#include "platform/defectconvert/DefectConvert.h"

#include <utility>

#include <QFile>

#include "platform/defectconvert/KrfReader.h"

namespace defectconvert
{

const Wafer DefectConvertLib::kNone;

DefectConvertLib::DefectConvertLib() { AddReader(std::make_unique<KrfReader>()); }

DefectConvertLib::~DefectConvertLib() = default;

DefectConvertLib& DefectConvertLib::Instance()
{
    static DefectConvertLib lib;
    return lib;
}

// The library takes ownership. PreConvert calls each reader without a check, so the pointer must
// not be null.
void DefectConvertLib::AddReader(std::unique_ptr<Reader> reader) { readers_.push_back(std::move(reader)); }

uint8_t DefectConvertLib::PreConvert(const QString& fileName)
{
    // cur_ may point into wafers_, so it is moved away before the vector is cleared. A refused
    // file thus leaves empty data, not the previous file's.
    cur_ = &kNone;
    wafers_.clear();
    bytes_.clear();
    current_ = -1;
    lastError_.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        lastError_ = file.errorString();
        return 0;
    }
    // Read whole rather than mapped: a file cut short while it is read (an
    // inspection tool still writing it) must give an error, not a crash.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        lastError_ = file.errorString();
        return 0;
    }
    for (const auto& reader : readers_) {
        // A fresh vector for each reader keeps whatever a refusing reader filled in out of
        // wafers_.
        std::vector<Wafer> wafers;
        switch (reader->Read(fileName, bytes, wafers, lastError_)) {
        case ReadResult::Done:
            wafers_ = std::move(wafers);
            bytes_ = bytes;
            return 1;
        // The file has found its reader, so no other is asked and the reader's own error text
        // stays.
        case ReadResult::Damaged:
            return 0;
        // Leaves only the switch; the loop goes on to the next reader.
        case ReadResult::NotMine:
            break;
        }
    }
    lastError_ = QStringLiteral("no reader recognises the file");
    return 0;
}

QByteArray DefectConvertLib::TakeFileBytes()
{
    return std::exchange(bytes_, QByteArray());
}

int32_t DefectConvertLib::GetDataCnt() const { return static_cast<int32_t>(wafers_.size()); }

uint8_t DefectConvertLib::Convert(int32_t index)
{
    // A bad index leaves the earlier choice in force. With two data sets, 0 and 1 are taken, -1
    // and 2 refused.
    if (index < 0 || index >= GetDataCnt())
        return 0;
    current_ = index;
    cur_ = &wafers_[static_cast<size_t>(index)];
    return 1;
}

double DefectConvertLib::GetWaferSize() const { return cur().waferSize; }

void DefectConvertLib::GetDiePitch(double* x, double* y) const
{
    // Either pointer may be null when the caller wants just one value.
    if (x)
        *x = cur().diePitchX;
    if (y)
        *y = cur().diePitchY;
}

void DefectConvertLib::GetOrgOffset(double* x, double* y) const
{
    if (x)
        *x = cur().orgOffsetX;
    if (y)
        *y = cur().orgOffsetY;
}

void DefectConvertLib::GetDefectSize(int32_t index, double* a, double* b, double* c) const
{
    // Null for an index out of range, which then gives zeros for the sizes.
    const Defect* d = defect(index);
    if (a)
        *a = d ? d->sizeA : 0.0;
    if (b)
        *b = d ? d->sizeB : 0.0;
    if (c)
        *c = d ? d->sizeC : 0.0;
}

QByteArray DefectConvertLib::GetDefectClass(int32_t index) const
{
    const Defect* d = defect(index);
    // Empty text tells a missing defect from one of class 0, which gives "0".
    if (!d)
        return {};
    return QByteArray::number(d->classNumber);
}

int32_t DefectConvertLib::GetEquipID() const { return cur().equipId; }
QByteArray DefectConvertLib::GetLotID() const { return cur().lotId; }
QByteArray DefectConvertLib::GetWaferID() const { return cur().waferId; }
QByteArray DefectConvertLib::GetDefectFile() const { return cur().defectFile; }
QByteArray DefectConvertLib::GetDateTime() const { return cur().dateTime; }
int32_t DefectConvertLib::GetSlotID() const { return cur().slotId; }
int32_t DefectConvertLib::GetOrientType() const { return cur().orientType; }
int32_t DefectConvertLib::GetOrientDirec() const { return cur().orientDirec; }
uint8_t DefectConvertLib::GetDieEnableFlag() const { return cur().dieEnable ? 1 : 0; }

uint8_t DefectConvertLib::GetDieLineInfo(int32_t column, int32_t row) const
{
    // The key has the column in its upper 32 bits and the row in the lower. The answer does not
    // depend on the enable flag.
    return cur().enabledDies.count(Wafer::DieKey(column, row)) ? 1 : 0;
}

} // namespace defectconvert
