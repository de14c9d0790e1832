/*
 * Prepares the global objects the maintenance window is tested with, in two layers: the first
 * creates the system information, options and access switches around the screen manager's own
 * set-up, the second adds helpers that make, log in, query and free the window. A test sets
 * options, switches and settings first, then calls make(), then login(). The query helpers reach
 * the window through the global MainteForm, so they need make() to have run. Tear-down frees in
 * the reverse order of creation and nulls each global.
 */
#pragma once
// The maintenance window's world: the main windows and the screen manager on
// the simulated instrument, the system information, and the options and
// access switches of the common data location, which a test changes before
// it makes the window.

#include <QDir>

#include "foundation/config/AccessCtrl.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/Option.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/utility/SEIDctrl.h"
#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/PageControl.h"
#include "screens/manager/tests/ScreenManagerFixture.h"
#include "transfer/gas/FormMGSCtrl.h"

class MainteWorldTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        // Created before the base set-up and deleted after the base tear-down, so it outlives
        // whatever the base fixture holds.
        KyrSysInfo = new TKyrSysInfo();
        ScreenManagerTest::SetUp();
        QDir().mkpath(KyrDataBaseFolder());
        KyrOption = new TOption(home);
        KyrAccessCtrl = new TAccessCtrl(home);
    }
    void TearDown() override
    {
        delete MainteForm;
        MainteForm = nullptr;
        delete KyrAccessCtrl;
        KyrAccessCtrl = nullptr;
        delete KyrOption;
        KyrOption = nullptr;
        ScreenManagerTest::TearDown();
        delete KyrSysInfo;
        KyrSysInfo = nullptr;
    }
};

// A window made as the program makes it, freed with what it made.
class MainteWindowFixture : public MainteWorldTest
{
protected:
    void SetUp() override
    {
        MainteWorldTest::SetUp();
        // A copy of all the settings, put back in TearDown, keeps machine() and patternMatch()
        // from carrying over into the next test.
        saved_ = debugsettings::Live();
        testenv::dialogs().clear();
    }
    void TearDown() override
    {
        freeWindow();
        debugsettings::SetLive(saved_);
        MainteWorldTest::TearDown();
    }
    // Nulling the pointers lets a test call this midway and TearDown call it again, since deleting
    // null does nothing.
    void freeWindow()
    {
        delete MainteForm;
        MainteForm = nullptr;
        delete FormMGSCtrl;
        FormMGSCtrl = nullptr;
        delete SEIDctrl;
        SEIDctrl = nullptr;
    }
    static void options(std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            KyrOption->SetOption(QLatin1String(n), true);
    }
    static void switches(std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            KyrAccessCtrl->SetEnabled(QLatin1String(n), true);
    }
    static void machine(uint8_t type)
    {
        // Copies the live values and changes one field, so the other settings stay as they are.
        debugsettings::Values v = debugsettings::Live();
        v.machineType = type;
        debugsettings::SetLive(v);
    }
    // The pattern matching of the configuration: 0 correlation, 1 GMF.
    static void patternMatch(uint8_t kind)
    {
        debugsettings::Values v = debugsettings::Live();
        v.patternMatch = kind;
        debugsettings::SetLive(v);
    }
    TMainteForm& make()
    {
        // Overwrites the global, so a window made earlier has to go through freeWindow() first.
        MainteForm = new TMainteForm();
        MainteForm->DoCreate();
        return *MainteForm;
    }
    TMainteForm& login(uint8_t level)
    {
        KyrSysInfo->UserLevel = level;
        MainteForm->ApplyLoginSettings();
        return *MainteForm;
    }
    static QWidget* w(const char* name) { return MainteForm->Control(QLatin1String(name)); }
    static bool shown(const char* name) { return IsVclVisible(w(name)); }
    static bool enabled(const char* name) { return IsVclEnabled(w(name)); }
    // The name must be that of a tab sheet: for another control the cast gives null.
    static bool tab(const char* name) { return qobject_cast<TTabSheet*>(w(name))->TabVisible(); }
    debugsettings::Values saved_;
};
