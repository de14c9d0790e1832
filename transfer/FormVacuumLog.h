#pragma once
// The vacuum log: one text table per month ("VacuumLog" + yyyymm + ".txt") in
// the common data location, with timer, event and alarm entries. So far it
// holds the entries other windows append; the window's grid and its
// pressure timer come with the vacuum subsystem.

#include <cstdint>
#include <memory>

#include <QString>

#include "platform/vcl/Forms.h"

class Table;

class TFormVacuumLog : public TForm
{
    Q_OBJECT
public:
    explicit TFormVacuumLog(QWidget* parent = nullptr);
    ~TFormVacuumLog() override;

    // The month's table, created when missing; a table that cannot be opened
    // is created afresh. False, with a message, when neither works.
    bool OpenLogTable();
    // Appends one entry stamped with the present time; false when the table
    // could not be opened or written.
    bool AddLogEntry(int32_t typeCode, const QString& item, const QString& detail);
    bool AddEvent(const QString& item, const QString& detail) { return AddLogEntry(2, item, detail); }
    bool AddAlarm(const QString& item, const QString& detail) { return AddLogEntry(3, item, detail); }

    // The table's file name for the present month.
    [[nodiscard]] static QString CurrentTableName();

    std::unique_ptr<Table> TableVacLog;
};

extern TFormVacuumLog* FormVacuumLog;
