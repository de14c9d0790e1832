#pragma once
// A small diagnostic window listing the scan board's reports that carry an
// error code or an unexpected digital input.

#include <optional>

#include <QString>

#include "platform/vcl/Forms.h"

class TMemo;

class TFormScanInfo : public TForm
{
    Q_OBJECT
public:
    explicit TFormScanInfo(QWidget* parent = nullptr);

    // The line a report gives: "(n) DIO=xxxx ERR=xxxx", or none when the
    // error code is 0 and no DIO bit of 0xFF80 is set.
    [[nodiscard]] static std::optional<QString> ReportLine(int reportNo, int dio, int errorCode);
    // Appends the report's line when it has one.
    void AddReport(int reportNo, int dio, int errorCode);

    TMemo* ScanMemo;
};

extern TFormScanInfo* FormScanInfo;
