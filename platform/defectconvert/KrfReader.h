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
    // How defect lists are scanned: Auto takes the vector scan where the
    // processor has it; Plain is the scan any processor runs (the two give
    // the same values, which tests compare).
    enum class Scan { Auto, Plain };
    explicit KrfReader(Scan scan = Scan::Auto)
        : scan_(scan)
    {
    }
    [[nodiscard]] ReadResult Read(
        const QString& fileName, const QByteArray& bytes, std::vector<Wafer>& wafers, QString& error) override;

private:
    Scan scan_;
};

} // namespace defectconvert
