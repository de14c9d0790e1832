/*
 * Passes each call on to one shared instance of the defect-conversion library and adapts what
 * comes back to Qt types and the program's units. The component keeps no defect data itself, so
 * two of them would work on the same library state, and a conversion started through one changes
 * what the other reads.
 */
#include "linkage/DefectCvt.h"

#include "platform/defectconvert/DefectConvert.h"

namespace
{
defectconvert::DefectConvertLib& cvtLib() { return defectconvert::DefectConvertLib::Instance(); }
} // namespace

TDefectCvt::TDefectCvt(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("DefectCvt"));
}

uint8_t TDefectCvt::PreConvert(const QString& fileName) { return cvtLib().PreConvert(fileName); }
int32_t TDefectCvt::GetDataCnt() const { return cvtLib().GetDataCnt(); }
uint8_t TDefectCvt::Convert(int32_t index) { return cvtLib().Convert(index); }
double TDefectCvt::GetWaferSize() const { return cvtLib().GetWaferSize(); }
void TDefectCvt::GetDiePitch(double& x, double& y) const { cvtLib().GetDiePitch(&x, &y); }
void TDefectCvt::GetOrgOffset(double& x, double& y) const { cvtLib().GetOrgOffset(&x, &y); }
int32_t TDefectCvt::GetDefectCnt() const { return cvtLib().GetDefectCnt(); }
int32_t TDefectCvt::GetDefectID(int32_t index) const { return cvtLib().GetDefectID(index); }
void TDefectCvt::GetDefectPosi(int32_t index, double& x, double& y) const { cvtLib().GetDefectPosi(index, &x, &y); }

void TDefectCvt::GetDefectSize(int32_t index, double& a, double& b, double& c) const
{
    cvtLib().GetDefectSize(index, &a, &b, &c);
    // From millimetres to micrometres: 0.0025 becomes 2.5. All three values are scaled in place,
    // after the library has filled them.
    a *= 1000.0;
    b *= 1000.0;
    c *= 1000.0;
}

QString TDefectCvt::GetDefectClass(int32_t index) const
{
    // Decodes one byte to one character and copies the text, so the result does not depend on the
    // library's buffer.
    return QString::fromLatin1(cvtLib().GetDefectClass(index));
}
