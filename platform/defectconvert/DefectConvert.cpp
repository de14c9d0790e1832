#include "platform/defectconvert/DefectConvert.h"

#include <QFile>

#include "platform/defectconvert/KrfReader.h"

namespace defectconvert
{

DefectConvertLib::DefectConvertLib() { AddReader(std::make_unique<KrfReader>()); }

DefectConvertLib::~DefectConvertLib() = default;

DefectConvertLib& DefectConvertLib::Instance()
{
    static DefectConvertLib lib;
    return lib;
}

void DefectConvertLib::AddReader(std::unique_ptr<Reader> reader) { readers_.push_back(std::move(reader)); }

uint8_t DefectConvertLib::PreConvert(const QString& fileName)
{
    wafers_.clear();
    current_ = -1;
    lastError_.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        lastError_ = file.errorString();
        return 0;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        lastError_ = file.errorString();
        return 0;
    }
    for (const auto& reader : readers_) {
        std::vector<Wafer> wafers;
        switch (reader->Read(fileName, bytes, wafers, lastError_)) {
        case ReadResult::Done:
            wafers_ = std::move(wafers);
            return 1;
        case ReadResult::Damaged:
            return 0;
        case ReadResult::NotMine:
            break;
        }
    }
    lastError_ = QStringLiteral("no reader recognises the file");
    return 0;
}

const Wafer& DefectConvertLib::cur() const
{
    static const Wafer none;
    return current_ >= 0 && current_ < GetDataCnt() ? wafers_[static_cast<size_t>(current_)] : none;
}

int32_t DefectConvertLib::GetDataCnt() const { return static_cast<int32_t>(wafers_.size()); }

uint8_t DefectConvertLib::Convert(int32_t index)
{
    if (index < 0 || index >= GetDataCnt())
        return 0;
    current_ = index;
    return 1;
}

double DefectConvertLib::GetWaferSize() const { return cur().waferSize; }

void DefectConvertLib::GetDiePitch(double* x, double* y) const
{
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

int32_t DefectConvertLib::GetDefectCnt() const { return static_cast<int32_t>(cur().defects.size()); }

const Defect* DefectConvertLib::defect(int32_t index) const
{
    return index >= 0 && index < GetDefectCnt() ? &cur().defects[static_cast<size_t>(index)] : nullptr;
}

int32_t DefectConvertLib::GetDefectID(int32_t index) const
{
    const Defect* d = defect(index);
    return d ? d->id : 0;
}

void DefectConvertLib::GetDefectPosi(int32_t index, double* x, double* y) const
{
    const Defect* d = defect(index);
    if (x)
        *x = d ? d->x : 0.0;
    if (y)
        *y = d ? d->y : 0.0;
}

void DefectConvertLib::GetDefectSize(int32_t index, double* a, double* b, double* c) const
{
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
    return cur().enabledDies.count(Wafer::DieKey(column, row)) ? 1 : 0;
}

} // namespace defectconvert
