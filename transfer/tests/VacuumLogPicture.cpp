// A picture of the vacuum log window with a few entries of each kind and one
// row selected:
//   transfer_tests --kyr-helper=vacuum_log_picture FILE [-platform xcb]
#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QTableView>
#include <QTemporaryDir>

#include "platform/db/TextTable.h"
#include "platform/testing/TestEnv.h"
#include "foundation/config/HomePath.h"
#include "transfer/FormVacuumLog.h"

// Fills a vacuum log table in a temporary folder, shows the window over it and saves a grab of it.
// The exit code is 2 without a file name, 1 when the picture cannot be saved and 0 otherwise.
KYR_TEST_HELPER(vacuum_log_picture)
{
    if (args.isEmpty())
        return 2;
    QTemporaryDir dir;
    // Set before the window and the table are made, so that a path they ask for lies in the
    // temporary folder.
    SetScreensHomePathProvider([path = dir.path()] { return path; });
    auto* log = new TFormVacuumLog();
    const auto table = TFormVacuumLog::MakeTable(TFormVacuumLog::CurrentTableName());
    table->CreateTable();
    table->Open();
    const QList<QVariantList> rows {
        { "2026/12/12-09:00:00", "Timer", "Vacuum Pressure", "Main: 1.200E-004   IO: 0.000E+000", 1 },
        { "2026/12/12-09:00:41", "Event", "Sample Loading", "Load", 2 },
        { "2026/12/12-09:01:00", "Timer", "Vacuum Pressure", "Main: 3.400E-003   IO: 0.000E+000", 1 },
        { "2026/12/12-09:01:12", "Event", "Gas Valve", "Open", 2 },
        { "2026/12/12-09:01:30", "Alarm", "Vacuum Alert!", "Fall of Vacuum Pressure", 3 },
        { "2026/12/12-09:02:00", "Timer", "Vacuum Pressure", "Main: 9.800E-005   IO: 0.000E+000", 1 },
        { "2026/12/12-09:02:05", "Event", "Gas Valve", "Close", 2 },
        { "2026/12/12-09:03:00", "Timer", "Vacuum Pressure", "Main: 1.100E-004   IO: 0.000E+000", 1 },
    };
    for (const QVariantList& r : rows)
        table->AppendRecord(r);
    table->Close();
    log->show();
    // Rows count from zero, so this selects the third row of the grid.
    log->DBGridVacLog->selectRow(2);
    // Lets the pending show and selection events run before the window is grabbed.
    QApplication::processEvents();
    const bool saved = log->grab().save(args[0]);
    // The window goes while its folder still exists; dir removes the folder on return.
    delete log;
    SetScreensHomePathProvider({});
    return saved ? 0 : 1;
}
