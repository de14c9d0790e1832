/*
 * Shows the windows of the start-up's list one after another, runs the layout check on them and
 * fails on a finding that no exception explains. Findings are matched by their key against two
 * tables of wildcard patterns. The shipped machine's test also records which patterns were met, so
 * that a stale one fails. The same walk is repeated for a table of machine configurations, whose
 * files must be written before the windows are created. A last test checks the two strips in both
 * beam states.
 */
#include <functional>
#include <iostream>
#include <map>
#include <set>

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "platform/testing/LayoutCheck.h"
#include "platform/testing/TestEnv.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/vcl/Forms.h"
#include "shell/startup/MainBlock.h"
#include "shell/startup/WindowList.h"
#include "shell/startup/tests/StartupTestFixture.h"

namespace
{

// What the layout check may find and why it stays. Each key is a finding's
// "where kind"; a key ending in '*' covers every finding it begins.
const std::map<QString, QString>& Exceptions()
{
    // Built once on first use and kept to the end of the program; ExceptionFor hands out pointers
    // to its keys. The second text is the reason for a reader and takes no part in the matching. A
    // new entry must be met on the shipped machine, or that machine's test fails.
    static const std::map<QString, QString> exceptions {
        { QStringLiteral("Form_KyrMain/Panel_*& CoverPanel overlap"),
            QStringLiteral("the cover lies over the whole strip until an operator logs in") },
        { QStringLiteral("StartupForm/PnlLoginBase/PnlLoginCtrl/PnlEquipCtrl & PnlLoginCover overlap"),
            QStringLiteral("the login cover and the equipment column take turns at one place: the one raised "
                           "shows, the cover until an operator logs in and again after the logout") },
        { QStringLiteral("FormSampleLoader/PanelPicture/Panel* & Selected* overlap"),
            QStringLiteral("the chosen sample source is marked by a small square in its station's corner, clear "
                           "of the station's caption") },
        { QStringLiteral("Form_KyrMain/Panel_Version & Panel_*"),
            QStringLiteral("the clock and the machine type stand over the title's lower half, "
                           "\"Stage Moving\" shows beneath them") },
        { QStringLiteral("*DefectInfo outside"),
            QStringLiteral("a map's defect tip waits outside the map until a defect is pointed at") },
        { QStringLiteral("FormStageControl/PanelMapArea/*Marker*"),
            QStringLiteral("the stage marker is drawn over the map and the wafer, centred on the stage point, half "
                           "over the map's edge at its limit") },
        { QStringLiteral("*/Image* & *Frame overlap"),
            QStringLiteral("a frame drawn over an image marks the area of it that is chosen") },
        { QStringLiteral("FormActiveDieMap/*Sub* outside"),
            QStringLiteral("the sub-die editor waits past the narrow window's right edge until editing a die's "
                           "sub-dies widens the window to show it") },
        { QStringLiteral("FormMPS/TGroupBox outside"),
            QStringLiteral("the option pages wait past the compact window's right edge until \">\" widens the "
                           "window to show them") },
        { QStringLiteral("ViewForm*/ViewBasePanel1/ViewBasePanel2P/ViewBasePanel outside"),
            QStringLiteral("the 1000-pixel image lies 4 or 8 pixels down inside two 4-pixel frames of a 1009-pixel "
                           "client, as the view's layout gives it: its last rows lie under the lower frame") },
    };
    return exceptions;
}

// Exceptions that only machines with a SEM column option meet.
const std::map<QString, QString>& MachineExceptions()
{
    // Kept apart from the table above because the shipped machine's test requires each of those
    // entries to be found, and does not ask it of these.
    static const std::map<QString, QString> exceptions {
        { QStringLiteral("Form_KyrMain/Panel_ScanCotrol/Panel_ImageCond/*BeamCond* & *BeamCond* title overlap"),
            QStringLiteral("the \"Beam Condition\" groups of the ion beam and of the fitted SEM column share one "
                           "place; the option layout shows the SEM one, and a screen's beam selection then shows "
                           "only the group of its beam") },
    };
    return exceptions;
}

bool Matches(const QString& pattern, const QString& key)
{
    // Without a star the key must be equal to the last character, as with "FormMPS/TGroupBox
    // outside".
    if (!pattern.contains(QLatin1Char('*')))
        return pattern == key;
    // The text between the stars is escaped and the pieces are joined with ".*". "*DefectInfo
    // outside" splits into an empty piece and "DefectInfo outside", which gives a pattern that
    // accepts whatever stands before the name.
    QStringList parts = pattern.split(QLatin1Char('*'));
    for (QString& part : parts)
        part = QRegularExpression::escape(part);
    // Anchoring makes the pattern cover the whole key, so a piece found somewhere in the middle
    // does not excuse a finding unless stars allow for the rest.
    return QRegularExpression(QRegularExpression::anchoredPattern(parts.join(QStringLiteral(".*"))))
        .match(key)
        .hasMatch();
}

// Returns the first pattern that covers the key, or null when the finding is not excused. The
// general table is asked first and each table goes in key order, so where two patterns cover one
// finding just the first is reported, and the other needs a finding of its own to count as seen.
const QString* ExceptionFor(const QString& key)
{
    for (const auto* list : { &Exceptions(), &MachineExceptions() })
        for (const auto& [pattern, why] : *list)
            if (Matches(pattern, key))
                return &pattern;
    return nullptr;
}

// The window of a row of the list, as the start-up made it.
TForm* WindowOf(const KyrWindowRow& row)
{
    // The class name must match exactly, so a window of a derived class is not taken for its base.
    // Null means that the start-up did not make the window, which the callers treat as a failure.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TForm*>(w); form && qstrcmp(w->metaObject()->className(), row.className) == 0)
            return form;
    return nullptr;
}

} // namespace

using WindowLayoutTest = StartupTest;

TEST_F(WindowLayoutTest, EveryWindowAndPageOfTheShippedMachineIsReadableAtTheShippedFont)
{
    CreateApplicationWindows();
    // Holds the patterns met during the walk, for the comparison with the table at the end.
    std::set<QString> seen;
    int windows = 0;
    for (const KyrWindowRow& row : KyrWindowList()) {
        TForm* form = WindowOf(row);
        ASSERT_NE(form, nullptr) << row.className;
        ++windows;
        // Windows that the start-up had already shown stay shown; the others are hidden again
        // before the next one is checked.
        const bool wasShown = form->isVisible();
        form->Show();
        // Lets the pending show and layout events run, so that the check measures final positions.
        QApplication::processEvents();
        for (const LayoutFinding& f : CheckWindowLayout(form)) {
            if (const QString* pattern = ExceptionFor(f.key()))
                seen.insert(*pattern);
            else
                ADD_FAILURE() << qPrintable(f.key()) << ": " << qPrintable(f.detail);
        }
        if (!wasShown)
            form->Hide();
        QApplication::processEvents();
    }
    // Guards the walk itself: with an empty or shortened list the loop would find no fault and
    // prove nothing.
    EXPECT_GE(windows, 130);
    // An exception that no longer matches anything is left over from a mend.
    for (const auto& [key, why] : Exceptions())
        EXPECT_TRUE(seen.contains(key)) << "no longer found: " << qPrintable(key);
}

namespace
{

// A machine the start-up can be configured as: its type and column flags in
// "KYRDebug.INI" and its installed options in "Option.ini", each choosing
// which controls the windows place and show.
struct LayoutVariant {
    // Also the test's name suffix, so it must be unique and made of letters and digits.
    const char* name;
    int machineType;
    bool firstFib;
    bool secondFib;
    // Each line needs its own line break, because the shipped options and a row's extra ones are
    // joined as adjacent literals and written to the file as they stand.
    const char* options; // "KEY=1" lines of section "KYR OPTION"
};

// Lets the test framework print a row by its name; without it the raw bytes of the struct would be
// shown.
std::ostream& operator<<(std::ostream& os, const LayoutVariant& v)
{
    return os << v.name;
}

// The options the shipped data installs.
#define KYR_SHIPPED_OPTIONS                                                                                        \
    "Monitoring SEM=1\r\nAdvanced Measure=1\r\nAuto Process App=1\r\nAuto Process App(Wafer Map)=1\r\n"

// Each machine type once, each with one of the option sets or column
// fittings that change what the windows place (they do not depend on each
// other), so that every layout is checked with one start-up per row.
const LayoutVariant kLayoutVariants[] = {
    { "ShippedOptions", 0, false, false, KYR_SHIPPED_OPTIONS },
    { "Type1NoSubChamberJTypeColumn", 1, false, false, KYR_SHIPPED_OPTIONS "JSEM=1\r\nNEW SEM=1\r\n" },
    { "Type2SubChamberEveryDetectorAndTool", 2, false, false,
        KYR_SHIPPED_OPTIONS "OM CCD=1\r\nCharge Neutralizer=1\r\nCPD=1\r\nSEID=1\r\nEDS=1\r\nIR CCD=1\r\n"
                            "Micro Probe=1\r\nAr Ion Gun=1\r\nHR Holder=1\r\nCAD Linkage for Knights=1\r\n"
                            "MGS=1\r\nPICOAMMETER=1\r\nKRF Client Tool=1\r\nExpand Beam Condition=1\r\n"
                            "Stage Limit=1\r\nMulti Stage Limit=1\r\nExtra Low Acc Voltage=1\r\n" },
    { "Type3DoorUprightIonColumn", 3, true, false, KYR_SHIPPED_OPTIONS },
    { "Type4RobotLoader", 4, false, false, KYR_SHIPPED_OPTIONS },
    { "Type5RobotLoaderATypeColumn", 5, false, false, KYR_SHIPPED_OPTIONS "ASEM=1\r\n" },
    { "Type6TiltedIonColumn", 6, false, true, KYR_SHIPPED_OPTIONS },
};

#undef KYR_SHIPPED_OPTIONS

// Shows each window of the list once, as the default machine's check does,
// and fails on a finding that is not an exception.
void CheckEveryWindowOnce(const char* variant)
{
    int windows = 0;
    for (const KyrWindowRow& row : KyrWindowList()) {
        TForm* form = WindowOf(row);
        // A failed assertion leaves this function and not the calling test, which is harmless as
        // long as the call is the test's last step.
        ASSERT_NE(form, nullptr) << row.className;
        ++windows;
        const bool wasShown = form->isVisible();
        form->Show();
        QApplication::processEvents();
        for (const LayoutFinding& f : CheckWindowLayout(form)) {
            // Both tables excuse a finding here and nothing is recorded, since a single machine
            // need not meet every exception.
            if (!ExceptionFor(f.key()))
                ADD_FAILURE() << variant << ": " << qPrintable(f.key()) << ": " << qPrintable(f.detail);
        }
        if (!wasShown)
            form->Hide();
        QApplication::processEvents();
    }
    // The same lower bound as for the shipped machine, so a configuration cannot pass with most
    // windows left out.
    EXPECT_GE(windows, 130) << variant;
}

} // namespace

// Adds the machine row to the usual start-up fixture, so that each row gets a set-up and tear-down
// of its own.
class WindowLayoutOfEachMachineTest : public StartupTest, public ::testing::WithParamInterface<LayoutVariant>
{
};

TEST_P(WindowLayoutOfEachMachineTest, EveryWindowAndPageIsReadableAtTheShippedFont)
{
    const LayoutVariant& v = GetParam();
    // Both files are written before the windows are created, so that the start-up finds them. The
    // row for type 6, for instance, writes MachineType=6, FIRST_FIB=0 and SECOND_FIB=1.
    testenv::writeFile(QStringLiteral("Data/KYRDebug.INI"),
        QStringLiteral("[Debug Infomation]\r\nHardState=1\r\nMachineType=%1\r\nFIRST_FIB=%2\r\nSECOND_FIB=%3\r\n")
            .arg(v.machineType)
            .arg(v.firstFib ? 1 : 0)
            .arg(v.secondFib ? 1 : 0)
            .toUtf8());
    testenv::writeFile(QStringLiteral("Data/Option.ini"), QByteArray("[KYR OPTION]\r\n") + v.options);
    CreateApplicationWindows();
    // Confirms that the written configuration took effect; otherwise the walk could pass on a
    // different machine from the one named.
    ASSERT_EQ(GetMachineType(), v.machineType);
    ASSERT_EQ(IsSecondFIB(), v.secondFib);
    CheckEveryWindowOnce(v.name);
}

// Names each test after its row, so a failure reads ".../Type4RobotLoader" and not a bare index.
INSTANTIATE_TEST_SUITE_P(Machines, WindowLayoutOfEachMachineTest, ::testing::ValuesIn(kLayoutVariants),
    [](const ::testing::TestParamInfo<LayoutVariant>& info) { return std::string(info.param.name); });

// The two strips change their beam-condition groups with the beam their
// screen shows: each beam's controls are checked as an operator sees them.
TEST_F(WindowLayoutTest, TheStripsAreReadableInEachBeamState)
{
    // Installs the monitoring SEM alone, so the strips are checked without the other shipped
    // options.
    testenv::writeFile(QStringLiteral("Data/Option.ini"), "[KYR OPTION]\r\nMonitoring SEM=1\r\n");
    CreateApplicationWindows();
    Form_KyrMain->Show();
    Form_KyrMainSub->Show();
    QApplication::processEvents();
    for (const bool electron : { false, true }) {
        const char* beam = electron ? "electron" : "ion";
        // The handler is called directly with the button of the wanted beam as its sender; the two
        // strips are switched separately, as each keeps its own state.
        Form_KyrMain->KyrBtn_FIBEBClick(electron ? Form_KyrMain->KyrBtn_EB : Form_KyrMain->KyrBtn_FIB);
        Form_KyrMainSub->KyrBtn_FIBEBClick(electron ? Form_KyrMainSub->KyrBtn_EB : Form_KyrMainSub->KyrBtn_FIB);
        QApplication::processEvents();
        // Without this check a switch that did nothing would have the same layout examined twice.
        ASSERT_EQ(Form_KyrMain->LastBeamIsEB, electron) << beam;
        ASSERT_EQ(Form_KyrMainSub->LastBeamIsEB, electron) << beam;
        // The casts give both strips one common type, which the braced list needs to be deduced.
        for (QWidget* strip : { static_cast<QWidget*>(Form_KyrMain), static_cast<QWidget*>(Form_KyrMainSub) })
            for (const LayoutFinding& f : CheckWindowLayout(strip))
                if (!ExceptionFor(f.key()))
                    ADD_FAILURE() << beam << ": " << qPrintable(f.key()) << ": " << qPrintable(f.detail);
    }
}
