#pragma once
// The J-type SEM's optics table: one row per SEM condition (indexes 10..15)
// with the condition's caption, intermediate voltage, gun acceleration
// voltage and J-type acceleration voltage, its detector limits, its image
// levels and its beam size ("Beam Size", which the area scan calculation
// takes for the electron beam). So far the members the SEM condition
// selection and the area scan calculation use; the table window, its file
// and the second settings group come with the SEM optics tables.

#include <array>
#include <cstdint>

#include <QString>

#include "platform/vcl/Forms.h"

struct TSemOpRow {
    QString Caption;
    double VInt = 0.0; // kV
    int32_t GunAccVolts = 0; // V
    double JAccVoltage = 0.0; // kV
    double UeMax = 15.0; // kV
    double UbMax = 15.0; // kV
    double Contrast = 0.0;
    double Brightness = 0.0;
    double BeamSize = 0.0; // nm; 0 while not measured
};

class TFormSEMOpTable : public TForm
{
    Q_OBJECT
public:
    static constexpr int kFirstRow = 10;
    static constexpr int kRows = 6;

    explicit TFormSEMOpTable(QWidget* parent = nullptr);

    std::array<TSemOpRow, kRows> Rows {};
    // The row last applied; -1 while none is.
    int SelectedRow = -1;

    // The row of a SEM condition index; nullptr outside 10..15.
    [[nodiscard]] TSemOpRow* Row(int index);
    // The column's present values into one row, or into every row.
    void StorePresentValues(int index);
    void TakeColumnValues();
    void SendDetectorLimits(int index);
    void ApplyTableRow(int index);
    // The second settings group of a row to the column.
    void SendSecondSettings(int index);
};

extern TFormSEMOpTable* FormSEMOpTable;
