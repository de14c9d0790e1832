#pragma once
// The maintenance window as the processing view, the drift window and the
// other readers of its settings meet it: not created, its automatic-execution
// values on "AutoProcPara.ini" of the common data location, so that a test
// sets what the page would show. Gone with the scope.

#include <cstdint>
#include <memory>

#include <QDir>

#include "autoproc/window/AutoProcPara.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

class MainteParameters
{
public:
    MainteParameters()
    {
        MainteForm = new TMainteForm();
        MainteForm->AutoProcPara = std::make_unique<TAutoProcPara>();
    }
    ~MainteParameters()
    {
        delete MainteForm;
        MainteForm = nullptr;
    }
    MainteParameters(const MainteParameters&) = delete;
    MainteParameters& operator=(const MainteParameters&) = delete;

    static TAutoProcPara& para() { return *MainteForm->AutoProcPara; }
    // A user of the user table with a program folder of its own.
    static void addUser(int32_t id, uint8_t level, const QString& programFolder)
    {
        QDir().mkpath(KyrDataBaseFolder());
        MainteForm->OpenUserTables();
        Table& t = *MainteForm->UserTable;
        t.Append();
        t.FieldByName(QStringLiteral("UserID")).SetAsInteger(id);
        t.FieldByName(QStringLiteral("UserName")).SetAsString(QStringLiteral("user%1").arg(id));
        t.FieldByName(QStringLiteral("Password")).SetAsString(QStringLiteral("pw"));
        t.FieldByName(QStringLiteral("UserLevel")).SetAsInteger(level);
        t.FieldByName(QStringLiteral("ProgDataPath")).SetAsString(programFolder);
        t.Post();
    }
};
