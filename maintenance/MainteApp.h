#pragma once
// The maintenance application. So far it holds what the user-entry dialog and
// the beam conditions need of it: the table of users that the user
// administration keeps open, and the aperture tables (one per acceleration
// voltage) with each aperture row's probe current and beam size.

#include <cstdint>
#include <memory>

#include <QString>

#include "platform/vcl/Forms.h"

class Table;
class TScanData;

class TMainteForm : public TForm
{
    Q_OBJECT
public:
    explicit TMainteForm(QWidget* parent = nullptr);
    ~TMainteForm() override;

    // The users ("UserName", "Password", "UserLevel", ...), opened by the
    // user administration; nullptr while it is not open.
    Table* UserTable = nullptr;

    // The aperture table of the selected voltage, keyed by "AP-No"; nullptr
    // until one is selected.
    std::unique_ptr<Table> Table_ApData;
    uint8_t ApTableAccIndex = 5;

    // The table of an acc index: "ApCtrl5kV".."ApCtrl25kV" for 0..4,
    // "ApCtrl_1kV".."ApCtrl_3kV" for 6..8, "ApOpticsCtrl" for 30 kV and any
    // other index. The tables live in the alias "KyrDataBase".
    [[nodiscard]] static QString ApTableName(uint8_t accIndex);
    // Opens Table_ApData on the table of that voltage, creating the table
    // with its fields when it does not exist yet.
    void SelectApTable(uint8_t accIndex);

    // "ProbeCurrent" (pA) and "Beam Size" of a row of the table of a voltage;
    // 1.0 when the table or the row is missing or cannot be read.
    [[nodiscard]] double GetApProbeCurrent(const TScanData* data, uint8_t accIndex, int32_t apNo);
    [[nodiscard]] double GetApBeamSize(const TScanData* data, uint8_t accIndex, int32_t apNo);
    // Writes "Beam Size" of the row; a missing row changes nothing. False
    // when nothing was written.
    bool SetApBeamSize(const TScanData* data, uint8_t accIndex, int32_t apNo, double size);

private:
    [[nodiscard]] double readApValue(uint8_t accIndex, int32_t apNo, const QString& field);
};

extern TMainteForm* MainteForm;
