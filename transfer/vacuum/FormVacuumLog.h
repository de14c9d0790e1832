#pragma once
// The vacuum log: one text table per month ("VacuumLog" + yyyymm + ".txt") in
// the common data location, with the chamber pressure every minute and the
// events and alarms other windows append (valve changes, loading, power,
// processing, the vacuum alert, the operation log's alarms). The window shows
// the current month's entries in a grid coloured by kind. The grid keeps the
// month's lines as read and splits a line into its fields only when it is
// drawn; an entry added while it shows is read from where the last reading
// ended, never the month again.

#include <cstdint>
#include <memory>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"

class QTableView;
class TextTable;
class TTimer;
class VacuumLogModel;

class TFormVacuumLog : public TForm
{
    Q_OBJECT
public:
    explicit TFormVacuumLog(QWidget* parent = nullptr);
    ~TFormVacuumLog() override;

    // The month's table open, created when missing. A table that cannot be
    // opened is moved aside (kept for inspection) and a new one started; the
    // table of a past month is closed before the present month's is opened.
    // False, with a message, when no table could be made usable.
    bool OpenLogTable();
    // Appends one entry stamped with the present time; the table is closed
    // again unless the window is shown. False when nothing was written.
    bool AddLogEntry(int32_t typeCode, const QString& item, const QString& detail);
    bool AddEvent(const QString& item, const QString& detail) { return AddLogEntry(2, item, detail); }
    bool AddAlarm(const QString& item, const QString& detail) { return AddLogEntry(3, item, detail); }

    // The table's file name for the present month, and for any moment.
    [[nodiscard]] static QString CurrentTableName();
    [[nodiscard]] static QString TableNameAt(const QDateTime& when);
    // The folder of the tables: the common data location.
    [[nodiscard]] static QString LogFolder();
    // A month's table (not opened), with the log's five fields.
    [[nodiscard]] static std::unique_ptr<TextTable> MakeTable(const QString& tableName);

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormHide(QObject* Sender) override;
    void FormDestroy(QObject* Sender) override;
    // Writes the pressure line; the next one follows a minute later whether
    // or not this one could be written.
    void VacuumLogTimer();

    // The colours of a grid row: lime for events, red for alarms, white for
    // the rest with black text; navy with white text while selected.
    struct CellColors {
        TColor Brush;
        TColor Font;
    };
    [[nodiscard]] static CellColors DBGridVacLogDrawColumnCell(int32_t typeCode, bool selected);

    // The entries the grid shows (the month's records as last read): how
    // many, and one as the texts of its fields.
    [[nodiscard]] int GridRecordCount() const;
    [[nodiscard]] QStringList GridRecord(int row) const;

    std::unique_ptr<TextTable> TableVacLog;
    QTableView* DBGridVacLog;
    TTimer* VacuumLog;

private:
    bool openLogTableAt(const QDateTime& now);
    void refreshGrid();
    VacuumLogModel* model_;
    QString tablePath_; // the log folder's path of TableVacLog's file, as made
};

extern TFormVacuumLog* FormVacuumLog;
