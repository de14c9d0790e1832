#pragma once
// The component over the defect-conversion library: the calls the linkage
// window makes to read an inspection tool's defect file, in the order it
// makes them. Sizes come out in micrometres (the library gives millimetres).

#include <cstdint>

#include <QObject>
#include <QString>

class TDefectCvt : public QObject
{
    Q_OBJECT
public:
    explicit TDefectCvt(QObject* parent = nullptr);

    uint8_t PreConvert(const QString& fileName);
    [[nodiscard]] int32_t GetDataCnt() const;
    uint8_t Convert(int32_t index);
    [[nodiscard]] double GetWaferSize() const;
    void GetDiePitch(double& x, double& y) const;
    void GetOrgOffset(double& x, double& y) const;
    [[nodiscard]] int32_t GetDefectCnt() const;
    [[nodiscard]] int32_t GetDefectID(int32_t index) const;
    void GetDefectPosi(int32_t index, double& x, double& y) const;
    // The three size values, each x 1000.
    void GetDefectSize(int32_t index, double& a, double& b, double& c) const;
    [[nodiscard]] QString GetDefectClass(int32_t index) const;
};
