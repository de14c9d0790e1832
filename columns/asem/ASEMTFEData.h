#pragma once
// The A-type column's field-emission gun settings, so far the set-points the
// emission start reads ("KYRZTFEData.INI" [__PARAMETER] in the common data
// location). The tip-life bookkeeping and the gun monitor come with the gun
// monitor window.

#include <cstdint>

#include <QString>

class TASEMTFEData
{
public:
    static constexpr int32_t kDefaultTargetFilA = 2300; // mA
    static constexpr int32_t kDefaultTargetExtV = 3000; // V

    int32_t LimitFilA = 3000;
    int32_t LimitExtV = 5000;
    int32_t MakerFilA = 2000;
    int32_t MakerSupV = 300;
    int32_t MakerExtV = 3000;
    int32_t TargetFilA = kDefaultTargetFilA;
    int32_t TargetSupV = 300;
    int32_t TargetExtV = kDefaultTargetExtV;

    // Reads the eight set-points; a missing file or key keeps the default.
    void Load(const QString& homePath);
};

// The program's one gun record, made with the A-type column's data.
extern TASEMTFEData* ASEMTFEData;
