// The maintenance window's valve, elevator, arm and SEM buttons clicked as an
// operator clicks them, on the simulated instrument; and the list of the
// controls the window keeps disabled as "not available", against the list
// the top README gives.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <QCoreApplication>
#include <QScrollArea>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "columns/can/ZSEMCanIF.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/mainte/tests/MainteFixture.h"
#include "platform/base/Clock.h"
#include "platform/can/CanBinding.h"
#include "platform/can/SimCanDriver.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/UserInput.h"

namespace
{

// Drives the real window by mouse clicks and judges a click by the commands the simulated
// instrument recorded, the state it reaches and the dialogs shown.
class MainteButtons : public MainteWindowFixture
{
protected:
    void TearDown() override
    {
        // The window is taken down first, then the CAN object, and the driver it talks through
        // last. Only the A-type test makes a CANCom, so for the others the block is skipped.
        MainteWindowFixture::TearDown();
        if (CANCom) {
            delete CANCom;
            CANCom = nullptr;
            UnloadCanDriver();
        }
    }
    // The commands the vacuum server was given since the last clear.
    static QStringList vacuumCommands()
    {
        // Accepts an argument only if the whole of it is a capital followed by one or more
        // capitals, digits or underscores. VOPEN_SUB passes, while a number or a lower-case word
        // is left out. The commands stay in the order they were sent.
        static const QRegularExpression command(QStringLiteral("^[A-Z][A-Z0-9_]+$"));
        QStringList out;
        for (const SimCall& c : SimInstrument::instance().callsTo(SockServer::Vacuum))
            for (const QVariant& a : c.args)
                if (command.match(a.toString()).hasMatch())
                    out << a.toString();
        return out;
    }
    static void waitFor(const std::function<bool()>& done)
    {
        // Messages are handled between the checks, so the instrument's state can move on; it gives
        // up after 600 rounds. The condition is asked once more at the end and so must be free of
        // side effects.
        for (int i = 0; i < 600 && !done(); ++i)
            WaitWithMessages(1000);
        ASSERT_TRUE(done());
    }
    // A click on a control of a page taller than the window: the operator
    // first turns the wheel over the page until the control is in view.
    static bool click(QWidget* control)
    {
        // Climbs from the control to the nearest scroll area around it. A control in no scroll
        // area is clicked without turning the wheel.
        QScrollArea* area = nullptr;
        for (QWidget* p = control ? control->parentWidget() : nullptr; p && !area; p = p->parentWidget())
            area = qobject_cast<QScrollArea*>(p);
        // The position is worked out again at each notch because the page moves under the
        // viewport. A negative top means the control lies above the view, which picks the wheel's
        // direction. After 100 notches the click is tried anyway, so a control larger than the
        // viewport cannot hang the test.
        for (int notch = 0; area && notch < 100; ++notch) {
            const QRect inView(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
            if (area->viewport()->rect().contains(inView))
                break;
            userinput::Wheel(area->viewport(), inView.top() < 0);
        }
        return userinput::Click(control);
    }
    // Shows the window as an engineer and brings the page of the tab
    // captions up by clicking them.
    static void showPage(std::initializer_list<std::pair<const char*, const char*>> tabs)
    {
        MainteForm->Show();
        // The tabs have to be given from the outermost inwards, since the tab of an inner page can
        // be clicked only once its outer page is up.
        for (const auto& [control, caption] : tabs)
            ASSERT_TRUE(userinput::ClickTab(w(control), QLatin1String(caption))) << caption;
    }
};

// One button with the options and page it needs. The arrange step runs before the window is made
// and may be empty; the check runs right after the click, while the window still exists. The
// initializer lists only refer to arrays that live as long as the table of cases, so a case must
// not be copied out to outlive it.
struct ButtonCase {
    const char* what;
    std::initializer_list<const char*> opts;
    std::initializer_list<std::pair<const char*, const char*>> tabs;
    const char* control;
    std::function<void()> arrange;
    std::function<void()> check;
};

// Each pair is the name of the tab control and the caption to click on it.
const std::pair<const char*, const char*> kVacuumTab { "PageMainte", "Vacuum/Cas. Trans." };
const std::pair<const char*, const char*> kElectronTab { "PageMainte", "Electron Beam" };

} // namespace

TEST_F(MainteButtons, EachButtonWorksTheInstrumentWhenClicked)
{
    // Compares the whole list, so an extra command or another order fails as well. The inner
    // lambda takes its own copy of the list, because it runs long after this call has returned.
    const auto sentOnly = [](QStringList expected) {
        return [expected] { EXPECT_EQ(vacuumCommands(), expected); };
    };
    // The valve opens on the instrument, not on the virtual hardware, where
    // the program opens no column valve.
    const auto closeGunValve = [] {
        // Overrides the virtual hardware state that the loop sets before each arrange step. The
        // valve is then closed and waited for, so that the later click has a shut valve to open.
        debugsettings::Values v = debugsettings::Live();
        v.hardState = kHardReal;
        debugsettings::SetLive(v);
        KyrCom->OpenSEFEValve(false);
        waitFor([] { return !KyrCom->IsSEFEValveOpen(); });
    };
    const auto evacuateSub = [] {
        // State 3 is the pumped state in which the gate may open; the refusal test below waits for
        // state 0 instead.
        KyrCom->EvacSubChamber(true);
        waitFor([] { return KyrCom->GetSubChamberState() == 3; });
    };
    const ButtonCase cases[] = {
        { "gate open with both chambers ready", {}, { kVacuumTab }, "V5Open", evacuateSub,
            [] {
                // The command is compared before the wait, so the list holds what the click sent
                // and nothing that the waiting might add.
                EXPECT_EQ(vacuumCommands(), QStringList { QStringLiteral("VOPEN_SUB") });
                waitFor([] { return KyrCom->IsSubValveOpen(); });
                EXPECT_TRUE(testenv::dialogs().texts().isEmpty());
            } },
        { "gate close", {}, { kVacuumTab }, "V5Close", {}, sentOnly({ QStringLiteral("VCLOSE_SUB") }) },
        { "elevator up", {}, { kVacuumTab }, "KyrBtn_ElevatorUpper", [] { machine(3); },
            sentOnly({ QStringLiteral("LIFT_UP") }) },
        { "elevator down", {}, { kVacuumTab }, "KyrBtn_ElevatorLower", [] { machine(3); },
            sentOnly({ QStringLiteral("LIFT_DOWN") }) },
        { "arm error reset", {}, { kVacuumTab }, "ArmErrReset", {},
            sentOnly({ QStringLiteral("RESET_ARM"), QStringLiteral("CS_REFRESH") }) },
        { "SEM gun valve open", { "Monitoring SEM" }, { kVacuumTab }, "V8Open", closeGunValve,
            [] {
                // Asks only that the command is among those sent, and leaves room for others
                // around it.
                EXPECT_TRUE(vacuumCommands().contains(QStringLiteral("SE_VOPEN_FE")));
                waitFor([] { return KyrCom->IsSEFEValveOpen(); });
            } },
        { "SEM gun valve close", { "Monitoring SEM" }, { kVacuumTab }, "V8Close", {},
            sentOnly({ QStringLiteral("SE_VCLOSE_FE") }) },
        { "SEM gun valve open, electron-beam page", { "Monitoring SEM" }, { kElectronTab }, "KyrBtn_V8Open_EBTab", closeGunValve,
            [] { EXPECT_TRUE(vacuumCommands().contains(QStringLiteral("SE_VOPEN_FE"))); } },
        { "SEM gun valve close, electron-beam page", { "Monitoring SEM" }, { kElectronTab }, "KyrBtn_V8Close_EBTab",
            {}, sentOnly({ QStringLiteral("SE_VCLOSE_FE") }) },
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Options, machine state and hardware state are set before the window is made, so that it
        // is built under them. The hardware state is set again in each round because closeGunValve
        // changes it to real.
        options(c.opts);
        machine(0);
        debugsettings::Values hard = debugsettings::Live();
        hard.hardState = kHardVirtual;
        debugsettings::SetLive(hard);
        if (c.arrange)
            c.arrange();
        make();
        login(3);
        showPage(c.tabs);
        // Cleared as late as possible: arranging, building the window, logging in and turning to
        // the page may all send commands or show dialogs that are not the button's.
        SimInstrument::instance().clearCalls();
        testenv::dialogs().clear();
        ASSERT_TRUE(click(w(c.control))) << c.control;
        c.check();
        freeWindow();
        // Switched off again so that the next case starts without the SEM this one asked for.
        for (const char* n : c.opts)
            KyrOption->SetOption(QLatin1String(n), false);
    }
}

TEST_F(MainteButtons, TheGateStaysShutWithAMessageWhileTheSubChamberIsNotPumped)
{
    // The main chamber stays ready and only the sub chamber is vented, so the message has to name
    // the two states separately.
    KyrCom->EvacSubChamber(false);
    waitFor([] { return KyrCom->GetSubChamberState() == 0; });
    make();
    login(3);
    showPage({ kVacuumTab });
    SimInstrument::instance().clearCalls();
    testenv::dialogs().clear();
    ASSERT_TRUE(click(w("V5Open")));
    EXPECT_TRUE(vacuumCommands().isEmpty());
    // An ASSERT, since the next line reads the first text and there must be one.
    ASSERT_EQ(testenv::dialogs().texts().size(), 1);
    EXPECT_EQ(testenv::dialogs().texts().front(),
        QStringLiteral("V5 cannot be opened: the main chamber is \"Ready\" and the sub chamber is \"Not Ready\"; "
                       "both must be \"Ready\"."));
    EXPECT_FALSE(KyrCom->IsSubValveOpen());
}

TEST_F(MainteButtons, TheATypeColumnsGunValveIsV3AndStaysOpenWhileTheEHTIsOn)
{
    options({ "Monitoring SEM", "ASEM" });
    // The driver has to be loaded before the CAN object that uses it is made, and both before the
    // window.
    ASSERT_TRUE(LoadCanDriver(std::make_unique<SimCanDriver>()));
    CANCom = new TCANCom(KyrCom);
    make();
    login(3);
    showPage({ kVacuumTab });
    testenv::dialogs().clear();
    EXPECT_EQ(GetCaption(w("LblV82")), QStringLiteral("V3"));
    ASSERT_TRUE(click(w("V8Open")));
    // On this column the same button works the valve over CAN, and the vacuum server must get no
    // gun valve command.
    EXPECT_TRUE(CANCom->V3Open);
    EXPECT_FALSE(vacuumCommands().contains(QStringLiteral("SE_VOPEN_FE")));

    // The flag is set directly to stand for a high voltage that is on. The close is then refused
    // with a message and the valve stays open; once the flag is cleared the same click closes it.
    CANCom->EHTOn = true;
    ASSERT_TRUE(click(w("V8Close")));
    EXPECT_TRUE(CANCom->V3Open);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("Now EHT ON, Please EHT Shutdown and try again.") });
    CANCom->EHTOn = false;
    ASSERT_TRUE(click(w("V8Close")));
    EXPECT_FALSE(CANCom->V3Open);
}

TEST_F(MainteButtons, TheSEMDailyPagesOLClearPulsesTheLensOfItsColumnAndSettingTogglesTheSettingMode)
{
    // The first round has the monitoring SEM alone, the second adds the JSEM option to it.
    const struct {
        const char* option;
        const char* method;
    } columns[] = { { "Monitoring SEM", "MonitoringSEM" }, { "JSEM", "JSEM" } };
    for (const auto& col : columns) {
        SCOPED_TRACE(col.option);
        options({ "Monitoring SEM", col.option });
        make();
        login(3);
        showPage({ { "PageMainte", "SEM Optics" }, { "PageControl_SEMOptics", "Daily Adjust " } });
        SimInstrument::instance().clearCalls();
        // The click returns only after the pulse has ended, so the time across it is at least the
        // pulse's length, here 2000 ms or more.
        const int64_t before = GetTickCount();
        ASSERT_TRUE(click(w("KyrBtn_SEMOLClear")));
        // The clear is a pulse of seconds on the column's lens port.
        EXPECT_GE(GetTickCount() - before, 2000);
        EXPECT_FALSE(SimInstrument::instance().calls().empty());
        freeWindow();
        KyrOption->SetOption(QLatin1String(col.option), false);
    }
    options({ "JSEM" });
    make();
    login(3);
    showPage({ { "PageMainte", "SEM Optics" }, { "PageControl_SEMOptics", "Daily Adjust " } });
    // Two clicks on the same button: the first turns the mode on, the second turns it off.
    ASSERT_TRUE(click(w("KyrBtn_SEMSetting")));
    EXPECT_TRUE(MainteForm->SEMSettingMode);
    ASSERT_TRUE(click(w("KyrBtn_SEMSetting")));
    EXPECT_FALSE(MainteForm->SEMSettingMode);
}

// ---------------------------------------------------------------- the README's list

namespace
{
// The names the top README lists as "not available"; "`A` .. `B`" stands
// for the names between A and B that differ from both only in the middle.
struct ReadmeList {
    std::set<QString> names;
    std::vector<std::pair<QString, QString>> ranges;
    // A name is covered if it is listed itself or falls into a range. For a range from Btn_1X to
    // Btn_4X the common start is Btn_ and the common end is X, so Btn_2X is covered because 2 lies
    // between 1 and 4. The middles are compared as text, not as numbers: 10 also lies between 1
    // and 4.
    [[nodiscard]] bool covers(const QString& name) const
    {
        if (names.count(name))
            return true;
        for (const auto& [a, b] : ranges) {
            int prefix = 0;
            while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
                ++prefix;
            // The common end is counted only in what the common start leaves over, so that no
            // character of either name counts for both.
            int suffix = 0;
            while (suffix < a.size() - prefix && suffix < b.size() - prefix
                && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
                ++suffix;
            // The length test refuses a name in which start and end would overlap. With the ends
            // AB1B and AB2B, the name AB starts with AB and ends with B but is shorter than the
            // three characters needed.
            if (!name.startsWith(a.left(prefix)) || !name.endsWith(a.right(suffix))
                || name.size() < prefix + suffix)
                continue;
            const QString mid = name.mid(prefix, name.size() - prefix - suffix);
            if (mid >= a.mid(prefix, a.size() - prefix - suffix) && mid <= b.mid(prefix, b.size() - prefix - suffix))
                return true;
        }
        return false;
    }
};

QString findReadme()
{
    // The repository holds the build folder that holds the test program.
    QDir dir(QCoreApplication::applicationDirPath());
    // Looks in the program's own folder and up to five above it. The maintenance README marks the
    // repository's top, because a README.md alone could lie in other folders too; the path
    // returned is that of the top one.
    for (int i = 0; i < 6; ++i) {
        if (QFile::exists(dir.filePath(QStringLiteral("maintenance/mainte/README.md"))))
            return dir.filePath(QStringLiteral("README.md"));
        if (!dir.cdUp())
            break;
    }
    return QString();
}

ReadmeList readmeList(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    const int start = text.indexOf(QStringLiteral("is not available in this program."));
    EXPECT_GE(start, 0);
    // The list ends where the next item of the outer list begins.
    int end = text.indexOf(QRegularExpression(QStringLiteral("\n- |\n\n")), start);
    if (end < 0)
        end = text.size();
    const QString list = text.mid(start, end - start);
    ReadmeList out;
    static const QRegularExpression range(QStringLiteral("`([A-Za-z0-9_]+)` \\.\\. `([A-Za-z0-9_]+)`"));
    // Ranges are cut out of this copy, so that their two ends are not collected as single names as
    // well. The search itself runs over the unchanged list.
    QString rest = list;
    for (auto m = range.globalMatch(list); m.hasNext();) {
        const auto r = m.next();
        out.ranges.emplace_back(r.captured(1), r.captured(2));
        rest.replace(r.captured(0), QString());
    }
    static const QRegularExpression name(QStringLiteral("`([A-Za-z0-9_]+)`"));
    for (auto m = name.globalMatch(rest); m.hasNext();)
        out.names.insert(m.next().captured(1));
    return out;
}
} // namespace

TEST_F(MainteButtons, EveryControlLeftNotAvailableIsInTheReadmesListAndEveryListedOneIsLeftSo)
{
    const QString path = findReadme();
    ASSERT_FALSE(path.isEmpty()) << "no README.md above the test program";
    const ReadmeList listed = readmeList(path);
    // With no names read, the check of the listed names below would pass without testing anything.
    ASSERT_FALSE(listed.names.empty());
    make();
    // Collected by object name from all the widgets below the window, at any depth.
    std::set<QString> unavailable;
    for (const QWidget* c : MainteForm->findChildren<QWidget*>())
        if (TMainteForm::IsUnavailable(c))
            unavailable.insert(c->objectName());
    for (const QString& n : unavailable)
        EXPECT_TRUE(listed.covers(n)) << n.toStdString() << " is disabled as not available but not in the README";
    for (const QString& n : listed.names)
        EXPECT_TRUE(unavailable.count(n)) << n.toStdString() << " is in the README but the window gives it a function";
    // Of a range only the two ends have to be unavailable; the names between them are checked just
    // in the other direction, through covers.
    for (const auto& [a, b] : listed.ranges) {
        EXPECT_TRUE(unavailable.count(a)) << a.toStdString();
        EXPECT_TRUE(unavailable.count(b)) << b.toStdString();
    }
}
