/*
 * Appends timestamped entries to a text table whose file changes with the calendar month. An entry
 * first makes sure that the present month's table is open, creating or rebuilding the file where
 * needed, and then goes in as one record. Table errors caught on the way are logged and reported
 * to the caller as false.
 */
#include "transfer/FormVacuumLog.h"

#include <QLoggingCategory>

#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "screens/HomePath.h"

Q_LOGGING_CATEGORY(lcVacuumLog, "kyr.transfer.vacuumlog")

TFormVacuumLog* FormVacuumLog = nullptr;

namespace
{
// Codes other than 1 to 3 show as dashes; the raw number is still kept in the TypeCode field.
QString logTypeText(int32_t code)
{
    switch (code) {
    case 1:
        return QStringLiteral("Timer");
    case 2:
        return QStringLiteral("Event");
    case 3:
        return QStringLiteral("Alarm");
    default:
        return QStringLiteral("-----");
    }
}

// The field order must match the order of the values in AddLogEntry, which hands them to
// AppendRecord by position.
void defineLogTable(Table& t)
{
    TFieldDefs& f = t.FieldDefs();
    f.Clear();
    f.Add(QStringLiteral("DateTime"), TFieldType::ftString, 24);
    f.Add(QStringLiteral("LogType"), TFieldType::ftString, 16);
    f.Add(QStringLiteral("LogMessage"), TFieldType::ftString, 48);
    f.Add(QStringLiteral("LogData"), TFieldType::ftString, 128);
    f.Add(QStringLiteral("TypeCode"), TFieldType::ftInteger);
    t.IndexDefs().Clear();
}
} // namespace

TFormVacuumLog::TFormVacuumLog(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormVacuumLog"));
    setWindowTitle(QStringLiteral("FormVacuumLog"));
}

TFormVacuumLog::~TFormVacuumLog() = default;

QString TFormVacuumLog::CurrentTableName()
{
    return QStringLiteral("VacuumLog") + FormatDateTime(QStringLiteral("yyyymm"), Now()) + QStringLiteral(".txt");
}

bool TFormVacuumLog::OpenLogTable()
{
    const QString name = CurrentTableName();
    // The name is compared as well as the open state, so a table left open from the month before
    // no longer matches and is replaced.
    if (TableVacLog && TableVacLog->Active() && TableVacLog->TableName() == name)
        return true;
    TableVacLog = std::make_unique<Table>(ScreensHomePath(), name);
    TableVacLog->SetTableType(TTableType::ttASCII);
    try {
        if (!TableVacLog->Exists()) {
            defineLogTable(*TableVacLog);
            TableVacLog->CreateTable();
        }
    } catch (const Exception& e) {
        qCWarning(lcVacuumLog) << "cannot create" << name << e.Message();
        MessageDlgPos(QStringLiteral("Cannot create Vacuum Log Table!"), TMsgDlgType::mtError, mbOK, 0, 400, 400);
        return false;
    }
    try {
        TableVacLog->Open();
        return true;
    } catch (const Exception& e) {
        qCWarning(lcVacuumLog) << "cannot open" << name << e.Message();
    }
    // The copy is optional: if it throws, the rebuild below still runs.
    try {
        // A damaged table gives way to an empty one; the damaged file is kept aside.
        TableVacLog->CopyTable(TableVacLog->FilePath() + QStringLiteral(".damaged"));
    } catch (const Exception&) {
    }
    try {
        defineLogTable(*TableVacLog);
        TableVacLog->CreateTable();
        TableVacLog->Open();
        return true;
    } catch (const Exception& e) {
        qCWarning(lcVacuumLog) << "cannot recreate" << name << e.Message();
        MessageDlgPos(QStringLiteral("Cannot access Vacuum Log Table!"), TMsgDlgType::mtError, mbOK, 0, 400, 400);
        return false;
    }
}

bool TFormVacuumLog::AddLogEntry(int32_t typeCode, const QString& item, const QString& detail)
{
    if (!OpenLogTable())
        return false;
    bool ok = true;
    try {
        TableVacLog->AppendRecord({ FormatDateTime(QStringLiteral("yyyy/mm/dd-hh:nn:ss"), Now()), logTypeText(typeCode),
            item, detail, typeCode });
    } catch (const Exception& e) {
        qCWarning(lcVacuumLog) << "cannot append to the vacuum log:" << e.Message();
        ok = false;
    }
    // With the window hidden the table is held open just for the append, even a failed one; the
    // next entry reopens it through OpenLogTable.
    if (!isVisible())
        TableVacLog->Close();
    return ok;
}
