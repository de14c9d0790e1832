#pragma once
// The reader of the inspection tool's result file (KRF), equipment code 0:
// several wafers per file, micrometres in the file given out as millimetres.
// docs/KrfMapping.md says which record fills which value.

#include "platform/defectconvert/DefectConvert.h"

namespace defectconvert
{

class KrfReader : public Reader
{
public:
    [[nodiscard]] ReadResult Read(
        const QString& fileName, const QByteArray& bytes, std::vector<Wafer>& wafers, QString& error) override;
};

} // namespace defectconvert
