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
#include <QStringList>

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

// The 38 acceleration voltages of the tables' rows, in volts.
inline constexpr int kSemAccRows = 38;
inline constexpr int kSemIPColumns = 8;
[[nodiscard]] int SemAccVoltage(int row);

// One optics-table cell or one SEM beam condition.
struct TSEMOpticsRecord {
    QString Caption;
    QString Hint;
    double Date_Time = 0.0; // days since 30 December 1899
    int32_t Available = 0;
    int32_t AccCode = 0;
    int32_t AccV = 0;
    int32_t IPCode = 0;
    double CL1 = 0, CL2 = 0, ACL = 0, IP = 0, Ext = 0;
    double AL1_SHIFT_X = 0, AL1_SHIFT_Y = 0, AL1_TILT_X = 0, AL1_TILT_Y = 0;
    double VINT = 0;
    double AL4_SHIFT_X = 0, AL4_SHIFT_Y = 0, AL4_TILT_X = 0, AL4_TILT_Y = 0;
    double Stigma_X = 0, Stigma_Y = 0, AFC = 0, OL = 0, Rotation_Offset = 0, Beam_Size = 0;
    double BeamShift_X = 0, BeamShift_Y = 0, Contrast = 0, Brightness = 0;
    double HR_OL = 0, HR_Stigma_X = 0, HR_Stigma_Y = 0, HR_Rotation_Offset = 0;
};

// One CL-table cell: the reference condenser values of a voltage and probe current.
struct TSEMCLRecord {
    int32_t AccCode = 0, AccV = 0, IPCode = 0;
    double CL1 = 0, CL2 = 0, ACL = 0;
};

// One factor-table row: the column's coupling and calibration factors of a voltage.
struct TSEMFactorRecord {
    int32_t AccCode = 0, AccV = 0, Available = 0;
    std::array<double, 38> Values {};
    // The names of Values in the file, in order ("Ue_MAX" ... "HR_MagY_K").
    [[nodiscard]] static const QStringList& Names();
    [[nodiscard]] double Value(const QString& name) const;
    void SetValue(const QString& name, double value);
};

class TFormSEMOpTable : public TForm
{
    Q_OBJECT
public:
    static constexpr int kFirstRow = 10;
    static constexpr int kRows = 6;

    explicit TFormSEMOpTable(QWidget* parent = nullptr);

    // With "JSEM": reads the optics table, the CL table (which may seed a
    // default optics table) and the factor table.
    void FormCreate(QObject* Sender) override;

    std::array<TSemOpRow, kRows> Rows {};

    // The tables, read at start with "JSEM".
    std::array<std::array<TSEMOpticsRecord, kSemIPColumns>, kSemAccRows> OpticsTable {};
    std::array<std::array<TSEMCLRecord, kSemIPColumns>, kSemAccRows> CLTable {};
    std::array<TSEMFactorRecord, kSemAccRows> FactorTable {};
    // The default file was read whole in this run, or its save was confirmed.
    bool OpticsLoaded = false;
    bool FactorLoaded = false;

    // The row of a voltage in volts; -1 when it is none of the rows'.
    [[nodiscard]] static int AccToIndex(int AccV);
    // FromFile false reads the default file of the common data location.
    void LoadOpticsTable(bool FromFile, const QString& FileName = QString());
    void LoadCLTable();
    void LoadFactorTable(bool FromFile, const QString& FileName = QString());
    // Write the ".tmp" file, then put it in place of the ".csv" file.
    void WriteOpticsTable();
    void WriteFactorTable();
    // The day's copy in "SEM_BACKUP" (named by the day of the month).
    void BackupOpticsTable();
    void BackupFactorTable();
    // Ask when the table was not read whole; write and back up.
    void SaveOpticsTable();
    void SaveFactorTable();
    [[nodiscard]] static QString TablePath(const QString& name);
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
