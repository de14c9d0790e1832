// The maintenance window's frame, creation, gating by configuration, level
// and access switches, its grid layouts and its shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScrollArea>
#include <QTableView>

#include "columns/tfe/TFEData.h"
#include "foundation/config/AccessCtrl.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/utility/SEIDctrl.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/IniFile.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/FactoryForm.h"
#include "maintenance/mainte/tests/MainteFixture.h"
#include "transfer/gas/FormMGSCtrl.h"
#include "transfer/gas/GasGunCtrl.h"
#include "transfer/gas/GasGunData.h"
#include "transfer/gas/MGSCtrl.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/ioncolumn/IonSource.h"
#include "shell/startup/StartupMainForm.h"
#include "stage/HolderData.h"

// Makes the window under many configurations and checks which objects, pages and controls result,
// what the grids show and what the shutdown sends. Options, access switches, machine type and data
// files go in before make(), as the creation reads them; login() follows and applies the level's
// rules. All of these outlive a window, so tests that loop reset them and call freeWindow()
// between passes. The shutdown tests call FormDestroy() directly, while the window still exists,
// so that the gases and the recorded commands can be looked at afterwards.
class MainteWindow : public MainteWindowFixture
{
};

TEST_F(MainteWindow, ElevenPagesInOrderWithTheirCaptionsAndTheGMFTabStartsHidden)
{
    TMainteForm& m = make();
    const char* const captions[] = { "Security", "Ion Beam", "Electron Beam", "Optics", "SEM Optics", "Stage",
        "Etch/Depo", "M.G.S.", "Vacuum/Cas. Trans.", "Auto Execution", "GMF Parameter" };
    // The count is checked before the captions, since the loop asks for eleven pages by index.
    ASSERT_EQ(m.PageMainte->PageCount(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(m.PageMainte->Pages(i)->TabCaption(), QLatin1String(captions[i]));
    // The tab is hidden before anyone logs in; an engineer's login shows it, as the gating table
    // checks.
    EXPECT_FALSE(m.TabSheet_GMF->TabVisible());
    EXPECT_EQ(m.PageMainte->ActivePage(), m.TabSecurity);
    EXPECT_EQ(m.windowTitle(), QStringLiteral("Maintenance"));
    // The controls the earlier page sources made now sit on their pages.
    EXPECT_TRUE(m.TabStgInit->isAncestorOf(m.KyrGroupBoxStageMovingLimit));
    EXPECT_TRUE(m.TabSheet_TFEStart->isAncestorOf(m.GrBox_TFEStart));
}

TEST_F(MainteWindow, AControlWithoutItsFunctionStaysDisabledWithItsHintEvenForAnEngineer)
{
    make();
    login(3);
    // The login sets the enabled states anew, so it could switch on a control that has nothing
    // behind it. These have to stay off at the highest level too, with the hint that tells why.
    for (const char* name : { "KyrBtn_SEMReset", "KyrBtn_BaseAdjustSaveAs", "KyrBtn_StartApPos", "StgUpdate1", "ArmLoad" }) {
        EXPECT_FALSE(enabled(name)) << name;
        EXPECT_EQ(w(name)->toolTip(), TMainteForm::UnavailableHint()) << name;
    }
    // A control whose function is there follows the login: the gas lists'
    // editing is the engineer's.
    EXPECT_TRUE(enabled("StringGrid_EtchRate"));
    for (const char* name : { "SPB_AddGasData", "SPB_AddGasDataDepo", "SPB_AddMaterial", "SPB_AddSettingDepo" }) {
        EXPECT_TRUE(enabled(name)) << name;
        EXPECT_TRUE(w(name)->toolTip().isEmpty()) << name;
    }
}

TEST_F(MainteWindow, CreationMakesTheMultiGasObjectsTheOptionsAskFor)
{
    // MGS3 alone brings the separate window. As soon as MGS or MGS2 is on as well, the state
    // object is made and the window is not, so the two do not occur together.
    const struct {
        std::initializer_list<const char*> opts;
        bool mgsState, mgsWindow;
    } cases[] = {
        { { "MGS3" }, false, true },
        { { "MGS", "MGS3" }, true, false },
        { { "MGS2", "MGS3" }, true, false },
        { {}, false, false },
    };
    for (const auto& c : cases) {
        // Options stay set from one pass to the next. Without this, the last case would still find
        // MGS2 and MGS3 on.
        for (const char* n : { "MGS", "MGS2", "MGS3" })
            KyrOption->SetOption(QLatin1String(n), false);
        options(c.opts);
        make();
        EXPECT_EQ(MainteForm->MGSCtrl != nullptr, c.mgsState);
        EXPECT_EQ(FormMGSCtrl != nullptr, c.mgsWindow);
        freeWindow();
    }
}

TEST_F(MainteWindow, SEIDWithCPDSetsUpOnlyTheSEIDRamp)
{
    options({ "SEID", "CPD" });
    make();
    EXPECT_NE(SEIDctrl, nullptr);
    // Both options are on, so this is a matter of precedence: the SEID ramp is set up and the CPD
    // one is left out.
    EXPECT_EQ(MainteForm->CPDctrl, nullptr);
}

TEST_F(MainteWindow, TheFieldEmissionDataExistOnlyForTheMonitoringSEMWithoutTheATypeColumn)
{
    // The data need the monitoring SEM without ASEM. The caption follows another rule: it is V3
    // only when both options are on, and V8 with either one alone.
    const struct {
        std::initializer_list<const char*> opts;
        bool data;
        const char* v8;
    } cases[] = { { { "Monitoring SEM", "ASEM" }, false, "V3" }, { { "Monitoring SEM" }, true, "V8" },
        { { "ASEM" }, false, "V8" } };
    for (const auto& c : cases) {
        for (const char* n : { "Monitoring SEM", "ASEM" })
            KyrOption->SetOption(QLatin1String(n), false);
        options(c.opts);
        make();
        EXPECT_EQ(MainteForm->TFEData != nullptr, c.data);
        EXPECT_EQ(GetCaption(w("KyrLabel_V8_EBTab")), QLatin1String(c.v8));
        freeWindow();
    }
}

TEST_F(MainteWindow, AStartedSourceReadingBackWrongIsReportedAndTheCreationGoesOn)
{
    options({ "Monitoring SEM" });
    // The file claims a running source while the simulated one is off, which is the disagreement
    // the creation has to notice.
    testenv::writeFile(QStringLiteral("Data/KYRTFETime.INI"), "[__TIME_INFOMATION]\r\nTFE_STARTED=1\r\n");
    // Nothing is on at the source: every read-back is far from the set-points.
    make();
    ASSERT_TRUE(MainteForm->TFEData);
    EXPECT_TRUE(testenv::dialogs().texts().contains(QStringLiteral("TFE Error. Retry TFE Start.")));
    EXPECT_DOUBLE_EQ(sim().storedValue(QStringLiteral("MSem.FilamentCurrent")).toDouble(), 0.0);
    // The source is off and marked so: the next start says nothing of it.
    EXPECT_FALSE(MainteForm->TFEData->Started);
    // The default passed is true, so false can only come from an entry written to the file. With
    // false as default a missing key would pass as well.
    EXPECT_FALSE(IniFile(QDir(testenv::root()).filePath(QStringLiteral("Data/KYRTFETime.INI"))).ReadBool(
        QStringLiteral("__TIME_INFOMATION"), QStringLiteral("TFE_STARTED"), true));
    // Creation went on to its last steps.
    EXPECT_FALSE(GetCaption(w("EditBaseHeightValue")).isEmpty());

    // A source at its set-points is left running: they are sent again.
    const TTFEData& d = *MainteForm->TFEData;
    KyrCom->SetMSemFilA(d.TargetFilA);
    // The suppressor's target is kept as a positive number and sent with a minus sign; the other
    // two go out as they are.
    KyrCom->SetMSemSupV(-d.TargetSupV);
    KyrCom->SetMSemExtV(d.TargetExtV);
    MainteForm->TFEData->SetStarted(true);
    // Ten minutes for the source to reach the values just sent. CheckTFEState() compares
    // read-backs, so asking too early would find them far off and shut the source down.
    WaitWithMessages(600000);
    EXPECT_TRUE(MainteForm->CheckTFEState());
    EXPECT_TRUE(d.Started);
    EXPECT_DOUBLE_EQ(sim().storedValue(QStringLiteral("MSem.FilamentCurrent")).toDouble(), d.TargetFilA);
}

TEST_F(MainteWindow, AStartCutShortByTheProgramsEndIsReportedOnceThoughTheSourceReadsNearItsSetPoints)
{
    options({ "Monitoring SEM" });
    // TFE_START_RUNNING marks a start that did not reach its end. It has to lead to the report by
    // itself, because the read-backs set below would pass the comparison with the set-points.
    testenv::writeFile(
        QStringLiteral("Data/KYRTFETime.INI"), "[__TIME_INFOMATION]\r\nTFE_STARTED=1\r\nTFE_START_RUNNING=1\r\n");
    // The gun's controller kept the last ramp step, already at the set-points.
    testenv::writeFile(QStringLiteral("Data/SimInstrument.ini"),
        "[FieldEmissionGun]\r\nFilamentA=2.4\r\nSuppressorV=-300\r\nExtractorKV=3.2\r\n");
    make();
    ASSERT_TRUE(MainteForm->TFEData);
    // Counted rather than looked for, since the interrupted start and the check of the source
    // could each report it.
    EXPECT_EQ(testenv::dialogs().texts().count(QStringLiteral("TFE Error. Retry TFE Start.")), 1);
    EXPECT_FALSE(MainteForm->TFEData->Started);
    EXPECT_FALSE(MainteForm->TFEData->StartRunning);
    // The filament stood at 2.4 A when the window was made, so the zero shows that the source was
    // switched off and not just marked as stopped.
    EXPECT_DOUBLE_EQ(sim().storedValue(QStringLiteral("MSem.FilamentCurrent")).toDouble(), 0.0);

    // The next creation has nothing to report.
    freeWindow();
    testenv::dialogs().clear();
    // The same data files are used again. Silence here means that both marks were cleared in the
    // file as well as in memory.
    make();
    EXPECT_FALSE(testenv::dialogs().texts().contains(QStringLiteral("TFE Error. Retry TFE Start.")));
}

TEST_F(MainteWindow, FifteenAperturesSelectTheSecondReferenceEightAndFillFifteenItems)
{
    // The first reference is aperture 7 in either case; the second is 8 with fifteen apertures and
    // 6 with thirteen.
    for (const auto& [total, apNoB] : { std::pair { 15, 8 }, std::pair { 13, 6 } }) {
        testenv::writeFile(QStringLiteral("Data/KYRApInitial.INI"),
            QStringLiteral("[__PARAMETER]\r\nTOTAL_NO=%1\r\n[AP3]\r\nDISPIP=50pA\r\n").arg(total).toLatin1());
        make();
        EXPECT_EQ(MainteForm->AdjustApNoA, 7);
        EXPECT_EQ(MainteForm->AdjustApNoB, apNoB);
        auto* view = MainteForm->ControlAs<TComboBox>("CbBox_View");
        EXPECT_EQ(view->count(), total);
        // The drop-down is as long as the list, so all apertures are seen without scrolling.
        EXPECT_EQ(view->maxVisibleItems(), total);
        // The list starts at aperture 0, so index 3 is AP3, the one whose text the file gives. The
        // number takes two places, followed by three blanks and the text.
        EXPECT_EQ(view->itemText(3), QStringLiteral(" 3   50pA"));
        freeWindow();
    }
}

TEST_F(MainteWindow, GasListsOfSixDisableAddAndEmptyListsDisableTheOperations)
{
    make();
    EXPECT_FALSE(enabled("SPB_GunUpEtch"));
    for (int i = 0; i < 6; ++i)
        MainteForm->EtchGasGun->AddGas();
    // Adding to the list does not touch the page; the limits have to be applied afterwards for the
    // buttons to follow.
    MainteForm->ApplyGasCountLimits();
    EXPECT_FALSE(enabled("SPB_AddGasData"));
}

TEST_F(MainteWindow, TheDepositionListsCurrentGasBecomesTheProcessingViewsGas)
{
    // The processing view has to exist before the limits are applied, as they pass the gas on to
    // it through its global pointer.
    CreateForm(FactoryForm);
    make();
    ASSERT_EQ(MainteForm->DepoGasGun->Count(), 0);
    FactoryForm->CurrentGas = nullptr;
    MainteForm->ApplyGasCountLimits();
    EXPECT_EQ(FactoryForm->CurrentGas, nullptr) << "no deposition gas";
    MainteForm->DepoGasGun->AddGas();
    TGasGunData* second = MainteForm->DepoGasGun->AddGas();
    // The second gas is chosen so that a view which simply took the first one would fail.
    MainteForm->DepoGasGun->SetCurrentIndex(1);
    MainteForm->ApplyGasCountLimits();
    EXPECT_EQ(FactoryForm->CurrentGas, second);
    delete FactoryForm;
    FactoryForm = nullptr;
}

// ---------------------------------------------------------------- gating

namespace maintewindowtest
{
// One row of the gating table: the configuration, the control looked at and the question asked of
// it. Tab asks whether a page's tab can be seen, Visible whether a control is shown, Enabled
// whether it can be used. The lists do not own their texts, so a row is usable only while the
// table it was written in exists.
struct GateCase {
    const char* what;
    uint8_t level;
    std::initializer_list<const char*> opts;
    std::initializer_list<const char*> sw;
    uint8_t machine;
    const char* control;
    enum { Visible, Tab, Enabled } kind;
    bool expected;
};
} // namespace maintewindowtest

TEST_F(MainteWindow, LoginGatingByLevelOptionsSwitchesAndMachineType)
{
    using G = maintewindowtest::GateCase;
    const G cases[] = {
        // An operator with no switch: optics and, with the monitoring SEM, the SEM optics.
        { "operator", 1, { "Monitoring SEM" }, {}, 0, "TabSecurity", G::Tab, false },
        { "operator", 1, { "Monitoring SEM" }, {}, 0, "TabOptics", G::Tab, true },
        { "operator", 1, { "Monitoring SEM" }, {}, 0, "TabSheet_SEMOptics", G::Tab, true },
        { "operator", 1, { "Monitoring SEM" }, {}, 0, "TabStage", G::Tab, false },
        { "operator", 1, { "Monitoring SEM" }, {}, 0, "TabGusGunDepoEtch", G::Tab, false },
        { "operator", 1, { "Monitoring SEM" }, {}, 0, "TabSheet_ElectronBeam", G::Tab, false },
        { "operator", 1, { "Monitoring SEM" }, {}, 0, "TabBaseAdjust", G::Tab, false },
        { "operator", 1, { "Monitoring SEM" }, {}, 0, "KyrBtn_OptAdjustSetting", G::Visible, false },
        { "operator setting", 1, {}, { "FIB Beam Condition Setting" }, 0, "KyrBtn_OptAdjustSetting", G::Visible, true },
        // Monitor without control: the gas page, its operations disabled, no M.G.S. page.
        { "gas monitor", 1, { "MGS" }, { "Gas Injector Monitor" }, 0, "TabGusGunDepoEtch", G::Tab, true },
        { "gas monitor", 1, { "MGS" }, { "Gas Injector Monitor" }, 0, "StringGrid_EtchRate", G::Enabled, false },
        { "gas monitor", 1, { "MGS" }, { "Gas Injector Monitor" }, 0, "TabSheet_MGS", G::Tab, false },
        { "gas control", 1, { "MGS" }, { "Gas Injector Control" }, 0, "TabSheet_MGS", G::Tab, true },
        { "gas control", 1, { "MGS" }, { "Gas Injector Control" }, 0, "StringGrid_EtchRate", G::Enabled, true },
        { "beam switch without SEM", 1, {}, { "Electron Beam Control" }, 0, "TabSheet_ElectronBeam", G::Tab, false },
        // Level 4 is level 3.
        { "level 4", 4, {}, {}, 0, "TabSheet_GMF", G::Tab, true },
        { "level 4", 4, {}, {}, 0, "TabSheet_Defocus", G::Tab, true },
        { "level 4", 4, {}, {}, 0, "KyrBtn_OpticsDefault", G::Visible, true },
        { "level 3", 3, {}, {}, 0, "TabSheet_GMF", G::Tab, true },
        { "staff", 2, {}, {}, 0, "TabSheet_GMF", G::Tab, false },
        { "staff", 2, {}, {}, 0, "TabSecurity", G::Tab, true },
        // Staff on type 2: the V6 panel grey and disabled; engineers keep it.
        { "staff type 2", 2, {}, {}, 2, "Panel_V6EnableCtrl", G::Enabled, false },
        { "engineer type 2", 3, {}, {}, 2, "Panel_V6EnableCtrl", G::Enabled, true },
        // The robot group on types 4 and 5 for engineers and staff only.
        { "robot engineer 4", 3, {}, {}, 4, "KyrGroupBoxRobotController", G::Visible, true },
        { "robot staff 5", 2, {}, {}, 5, "KyrGroupBoxRobotController", G::Visible, true },
        { "robot engineer 3", 3, {}, {}, 3, "KyrGroupBoxRobotController", G::Visible, false },
        { "robot operator 4", 1, {}, {}, 4, "KyrGroupBoxRobotController", G::Visible, false },
        // Nobody logged in, or a damaged level, fails closed to the operator's rules.
        { "level 0", 0, {}, {}, 0, "TabSecurity", G::Tab, false },
        { "level 7", 7, {}, {}, 0, "TabCassette", G::Tab, false },
        { "level 7 switch", 7, {}, { "Stage Limit Edit" }, 0, "TabStage", G::Tab, true },
        // The A-type column: the engineer sees the EHT service, staff do not.
        { "asem engineer", 3, { "Monitoring SEM", "ASEM" }, {}, 0, "TabSheet_ASEM_EHTService", G::Tab, true },
        { "asem staff", 2, { "Monitoring SEM", "ASEM" }, {}, 0, "TabSheet_ASEM_EHTService", G::Tab, false },
        { "asem staff", 2, { "Monitoring SEM", "ASEM" }, {}, 0, "TabSheet_SEMInitial", G::Tab, true },
        // The SEM file panel: hidden on the J-type column, kept on the monitoring SEM.
        { "msem engineer", 3, { "Monitoring SEM" }, {}, 0, "Panel_SEMFile", G::Visible, true },
        { "asem engineer", 3, { "Monitoring SEM", "ASEM" }, {}, 0, "Panel_SEMFile", G::Visible, false },
        { "jsem engineer", 3, { "JSEM" }, {}, 0, "Panel_SEMFile", G::Visible, false },
        { "msem2 engineer", 3, { "Monitoring SEM 2" }, {}, 0, "Panel_SEMFile", G::Visible, false },
    };
    // Rows of one configuration in a row are checked on one window made for
    // it: the checks only read, and making the window is most of the cost.
    const auto sameSetUp = [](const G& a, const G& b) {
        const auto same = [](std::initializer_list<const char*> x, std::initializer_list<const char*> y) {
            // The texts are compared by content, since equal literals need not share an address.
            // The form of std::equal with both ends given also returns false for lists of
            // different length.
            return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                [](const char* l, const char* r) { return std::strcmp(l, r) == 0; });
        };
        return a.level == b.level && a.machine == b.machine && same(a.opts, b.opts) && same(a.sw, b.sw);
    };
    // Points into the table, so it stays valid throughout the loop.
    const G* made = nullptr;
    for (const G& c : cases) {
        if (!made || !sameSetUp(*made, c)) {
            // The old window goes before options and switches change, so it does not live on under
            // a configuration it was not made for.
            freeWindow();
            // These are all the options the table uses. A row with a new option needs it added
            // here, or it would stay on for the rows after it.
            for (const char* n : { "Monitoring SEM", "Monitoring SEM 2", "JSEM", "ASEM", "MGS" })
                KyrOption->SetOption(QLatin1String(n), false);
            // Switches set for an earlier row would open pages to an operator, so every known key
            // is turned off before this row's are turned on.
            for (const QString& n : TAccessCtrl::DefaultKeys())
                KyrAccessCtrl->SetEnabled(n, false);
            options(c.opts);
            switches(c.sw);
            machine(c.machine);
            make();
            // The level's rules are applied to an existing window, so the login comes after
            // make().
            login(c.level);
            made = &c;
        }
        const bool actual = c.kind == G::Tab ? tab(c.control) : c.kind == G::Visible ? shown(c.control)
                                                                                    : enabled(c.control);
        EXPECT_EQ(actual, c.expected) << c.what << ": " << c.control;
    }
    freeWindow();
}

TEST_F(MainteWindow, ABellowsCounterAbove4750WarnsAtLogin)
{
    options({ "MGS2" });
    make();
    // The limit itself does not warn: 4750 is silent and 4751 gives one message.
    for (const auto& [count, warned] : { std::pair { 4750, false }, std::pair { 4751, true } }) {
        testenv::dialogs().clear();
        // The four counts belong to the valves V1 to V4, so index 1 is the V2 the message names.
        // The others and the nozzle count are zero and cannot add a message of their own.
        MainteForm->MGSCtrl->ValveCount = { 0, count, 0, 0 };
        MainteForm->MGSCtrl->NozzleCount = 0;
        // The check belongs to the login, so the window can stay while the counts change between
        // passes.
        login(2);
        const QStringList texts = testenv::dialogs().texts();
        EXPECT_EQ(texts.size(), warned ? 1 : 0) << count;
        if (warned) {
            EXPECT_TRUE(texts.first().startsWith(QStringLiteral("The exchange time of a V2 bellows")));
        }
    }
}

TEST_F(MainteWindow, TheIonPageIsArrangedForTheControllerTheStartupWindowReports)
{
    auto startup = std::make_unique<TStartupForm>();
    // Set before make(), because the creation asks the startup window which controller there is.
    StartupForm = startup.get();
    for (bool secondGroup : { true, false }) {
        startup->ActiveIonCtrlX1->Source().setSecondGroup(secondGroup);
        make();
        // The FTP panel belongs to the controller without the second group; the controller's own
        // panel is shown in both cases.
        EXPECT_EQ(shown("PnlIonFTPBase"), !secondGroup) << secondGroup;
        EXPECT_TRUE(shown("PnlIonActBase"));
        freeWindow();
    }
    // Nulled before the local owner deletes the startup window at the end of the test.
    StartupForm = nullptr;
}

TEST_F(MainteWindow, TheIonPageReachedByItsTabHoldsTheIonColumnControlWhichGoesBackWhenThePageIsLeft)
{
    auto startup = std::make_unique<TStartupForm>();
    StartupForm = startup.get();
    TActiveIonCtrlX* ion = startup->ActiveIonCtrlX1;
    TMainteForm& m = make();
    m.Show();
    ASSERT_TRUE(userinput::ClickTab(m.PageMainte, QStringLiteral("Ion Beam")));
    EXPECT_EQ(ion->parentWidget(), w("PnlIonActBase"));
    EXPECT_TRUE(ion->isVisible());
    // The control is fitted to the whole panel, not merely moved onto it.
    EXPECT_EQ(ion->geometry(), w("PnlIonActBase")->rect());
    ASSERT_TRUE(userinput::ClickTab(m.PageMainte, QStringLiteral("Security")));
    // There is one such control and it belongs to the startup window; leaving the page puts it
    // back on the panel it came from.
    EXPECT_EQ(ion->parentWidget(), startup->Startupper);
    // A page the program chooses while the window is hidden moves nothing.
    m.hide();
    m.PageMainte->setActivePage(m.TabIon);
    EXPECT_EQ(ion->parentWidget(), startup->Startupper);
    // The maintenance window goes first, while the startup window and the control lent by it still
    // exist.
    freeWindow();
    StartupForm = nullptr;
}

TEST_F(MainteWindow, TheControllerStatusBit10000LeavesOnlyTheControllerPanel)
{
    TMainteForm& m = make();
    m.ArrangeIonPage(0x10000);
    EXPECT_FALSE(shown("PnlIonFTPBase"));
    EXPECT_TRUE(shown("PnlIonActBase"));
    // A second call without the bit brings the panel back, so the method has to show as well as
    // hide and can be called again whenever the status changes.
    m.ArrangeIonPage(0);
    EXPECT_TRUE(shown("PnlIonFTPBase"));
}

// ---------------------------------------------------------------- layouts

TEST(MainteAccIndex, PositionsInTheAccelerationLists)
{
    // With the low accelerations the list begins with indices 6 to 8, followed by 0 to 5: 6 is at
    // position 0, 8 at 2, 0 at 3 and 5 at 8. Without them 0 to 5 stand at their own numbers and a
    // low one gives -1, so callers must expect that. Index 12, outside both groups, lands where 5
    // does.
    const struct {
        uint8_t acc;
        int32_t withLow, without;
    } cases[] = { { 0, 3, 0 }, { 5, 8, 5 }, { 6, 0, -1 }, { 8, 2, -1 }, { 12, 8, 5 } };
    for (const auto& c : cases) {
        EXPECT_EQ(AccIndexToListIndex(c.acc, true), c.withLow) << int(c.acc);
        EXPECT_EQ(AccIndexToListIndex(c.acc, false), c.without) << int(c.acc);
    }
}

// The Holder Setting page's two limit grids, the HR holder's and the one
// of the holder chosen in the list, show their five axes whole: no column
// lies a scroll away, no row under the grid's edge.
TEST_F(MainteWindow, TheHolderLimitGridsShowEveryAxisWhole)
{
    make();
    for (const char* name : { "StringGridHRHolder", "StringGridMultiStageLimit" }) {
        SCOPED_TRACE(name);
        auto* g = MainteForm->ControlAs<TStringGrid>(name);
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->ColCount(), 6);
        // Each column and row takes one pixel more when the grid lines are drawn.
        const int line = g->showGrid() ? 1 : 0;
        int width = 0;
        for (int c = 0; c < g->ColCount(); ++c)
            width += g->ColWidths(c) + line;
        int height = 0;
        for (int r = 0; r < g->RowCount(); ++r)
            height += g->RowHeights(r) + line;
        // The frame takes its width on both sides, so this is the room left for the cells.
        EXPECT_LE(width, g->width() - 2 * g->frameWidth());
        EXPECT_LE(height, g->height() - 2 * g->frameWidth());
    }
}

TEST_F(MainteWindow, GridTitlesAndTheHRHolderLimitsTheStageApplies)
{
    // Without "HolderData.ini" each machine type gets its holder limits.
    const struct {
        uint8_t machine;
        const char* xLow;
        const char* zHigh;
    } cases[] = { { 0, "  50.000", "  15.000" }, { 2, "   5.000", "  10.000" }, { 3, " 100.000", "   5.000" },
        { 6, "   5.000", "  10.000" } };
    const QString file = QDir(testenv::root()).filePath(QStringLiteral("Data/HolderData.ini"));
    for (const auto& c : cases) {
        // Without removing it, a file from an earlier pass or test could decide the limits instead
        // of the machine type.
        QFile::remove(file);
        machine(c.machine);
        make();
        auto* hr = MainteForm->ControlAs<TStringGrid>("StringGridHRHolder");
        // Cells takes the column first. Columns 1 to 5 are X, Y, Z, T and R; row 1 holds the lower
        // limits and row 2 the upper ones.
        EXPECT_EQ(hr->Cells(1, 1), QLatin1String(c.xLow)) << int(c.machine);
        EXPECT_EQ(hr->Cells(3, 2), QLatin1String(c.zHigh)) << int(c.machine);
        EXPECT_EQ(hr->Cells(5, 1), QStringLiteral("  -1.000")) << int(c.machine);
        EXPECT_EQ(hr->Cells(4, 2), QStringLiteral("  60.000")) << int(c.machine);
        freeWindow();
    }
    // The limits of the file, which the stage applies, are the ones shown.
    testenv::writeFile(QStringLiteral("Data/HolderData.ini"),
        "[Holder Data]\r\nHolderType=1\r\nLowerX=12.5\r\nLowerY=20\r\nLowerZ=1\r\nLowerT=-2\r\nLowerR=-3\r\n"
        "UpperX=40\r\nUpperY=30.25\r\nUpperZ=8\r\nUpperT=55\r\nUpperR=3\r\n");
    // Type 6 has 5.000 and 10.000 as its own limits for X low and Z high. The file says 12.5 and
    // 8, so the grid shows which source was used.
    machine(6);
    make();
    {
        auto* hr = MainteForm->ControlAs<TStringGrid>("StringGridHRHolder");
        // Constructed after the window from the same file, this gives the limits as any other user
        // of the holder data gets them.
        const THolderData used;
        const double lower[] = { used.GetLowerX(), used.GetLowerY(), used.GetLowerZ(), used.GetLowerT(),
            used.GetLowerR() };
        const double upper[] = { used.GetUpperX(), used.GetUpperY(), used.GetUpperZ(), used.GetUpperT(),
            used.GetUpperR() };
        const char* const shownLower[] = { "  12.500", "  20.000", "   1.000", "  -2.000", "  -3.000" };
        const char* const shownUpper[] = { "  40.000", "  30.250", "   8.000", "  55.000", "   3.000" };
        for (int c = 1; c <= 5; ++c) {
            EXPECT_EQ(hr->Cells(c, 1), QLatin1String(shownLower[c - 1])) << c;
            EXPECT_EQ(hr->Cells(c, 2), QLatin1String(shownUpper[c - 1])) << c;
            EXPECT_EQ(hr->Cells(c, 1).toDouble(), lower[c - 1]) << c;
            EXPECT_EQ(hr->Cells(c, 2).toDouble(), upper[c - 1]) << c;
        }
    }
    freeWindow();
    make();
    auto* sts = MainteForm->ControlAs<TStringGrid>("GridStgSts");
    // The widths add up to 560, so the grid is just as wide as its columns need and has no empty
    // strip.
    EXPECT_EQ(sts->width(), 30 + 120 + 5 * 80 + 7 + 3);
    EXPECT_EQ(sts->Cells(1, 0), QStringLiteral("Address"));
    auto* gas = MainteForm->ControlAs<TStringGrid>("StringGrid_EtchGasList");
    EXPECT_EQ(gas->Cells(13, 0), QStringLiteral("SEM"));
    // The second column takes what the others leave: 985 less 870 less 6 is 109. Changing another
    // column's width changes this one.
    EXPECT_EQ(gas->ColWidths(1), 985 - (20 + 60 + 60 + 90 + 120 + 90 + 60 * 6 + 70) - 6);
    auto* access = MainteForm->ControlAs<TStringGrid>("GridAccessCtrl");
    // One row for each access switch and one for the titles.
    EXPECT_EQ(access->RowCount(), KyrAccessCtrl->GetCount() + 1);
    EXPECT_EQ(access->Cells(1, 0), QStringLiteral("Status"));
}

// ---------------------------------------------------------------- shutdown

TEST_F(MainteWindow, ShutdownClosesOpenValvesAndRaisesNozzlesAndSavesCountersOnlyWithTheMultiGasOption)
{
    for (bool mgs : { false, true }) {
        KyrOption->SetOption(QStringLiteral("MGS"), mgs);
        const QString counters = QDir(home).filePath(QStringLiteral("KyrMGS.Ini"));
        // The file may be left from the pass or test before; its presence after the shutdown has
        // to mean that this shutdown wrote it.
        QFile::remove(counters);
        make();
        TGasGunData* gas = MainteForm->DepoGasGun->AddGas();
        gas->SetGunPort(1);
        // The two states are set directly, so no command goes out for them and no nozzle has to
        // travel first.
        gas->ValveOpen = true;
        gas->GunDown = true;
        KyrCom->OpenMGSLine2(true);
        // Cleared after the line was opened, so that the recorded commands are those of the
        // shutdown.
        sim().clearCalls();
        MainteForm->FormDestroy(MainteForm);
        EXPECT_FALSE(gas->ValveOpen);
        EXPECT_FALSE(gas->GunDown);
        EXPECT_EQ(QFile::exists(counters), mgs);
        EXPECT_EQ(callsOf("SendCommand").contains(QStringLiteral("MGS_CLOSE_LINE2")), mgs) << "the open line";
        // Closes the line that the pass without the option left open, so the next pass starts from
        // the same state.
        KyrCom->OpenMGSLine2(false);
        freeWindow();
    }
}

namespace maintewindowtest
{
// Notes with each message how many multi-gas line closes were already sent.
class AnswererWatchingTheLines : public DialogAnswerer
{
public:
    // Takes the place of the test environment's dialog service for its own lifetime; the
    // destructor puts that one back. It therefore has to live in a scope that ends before the
    // environment's dialogs are used again.
    AnswererWatchingTheLines() { InstallDialogService(this); }
    ~AnswererWatchingTheLines() override { InstallDialogService(&testenv::dialogs()); }
    int message(const DialogRequest& request) override
    {
        // Counted before the message is answered, so the number tells what had been sent at the
        // moment the operator would see it. The search text leaves out the line number and so
        // matches the close of any line.
        closesBefore.push_back(static_cast<int>(callsOf("SendCommand").filter(QStringLiteral("MGS_CLOSE_LINE")).size()));
        return DialogAnswerer::message(request);
    }
    std::vector<int> closesBefore;
};
} // namespace maintewindowtest

TEST_F(MainteWindow, ShutdownSavesTheValveCountersBeforeItClosesTheMultiGasLinesAndReportsAFailedSave)
{
    KyrOption->SetOption(QStringLiteral("MGS"), true);
    make();
    KyrCom->OpenMGSLine2(true);
    // A folder where the counter file would be: no write can replace it.
    const QString counters = QDir(home).filePath(QStringLiteral("KyrMGS.Ini"));
    // mkpath cannot make a folder where a file of that name stands, so a file left there is
    // removed first.
    QFile::remove(counters);
    ASSERT_TRUE(QDir().mkpath(counters));
    sim().clearCalls();
    {
        maintewindowtest::AnswererWatchingTheLines watcher;
        MainteForm->FormDestroy(MainteForm);
        EXPECT_EQ(watcher.texts(), QStringList { counters + QStringLiteral(": the valve counters could not be written.") });
        // One entry with the value 0: a single message came, and no line close had been sent by
        // then. If the lines were closed first, the entry would be 1 or more.
        EXPECT_EQ(watcher.closesBefore, std::vector<int> { 0 }) << "the counters are saved before the lines close";
    }
    // The failed save must not end the shutdown early, since gas lines would then stay open.
    EXPECT_TRUE(callsOf("SendCommand").contains(QStringLiteral("MGS_CLOSE_LINE2"))) << "the open line closes all the same";
    KyrCom->OpenMGSLine2(false);
}

namespace maintewindowtest
{
// The vacuum server's gas valve and nozzle commands, in the order sent.
QStringList gasCommands()
{
    QStringList out;
    for (const SimCall& c : SimInstrument::instance().callsTo(SockServer::Vacuum)) {
        const QString command = c.args.value(0).toString();
        if (c.method == QLatin1String("SendCommand") && (command.contains(QLatin1String("GAS")) || command.contains(QLatin1String("NOZZLE"))))
            out << command;
    }
    return out;
}

TGasGunData* addGas(TGasGunCtrl* list, int port, int valve, uint8_t line)
{
    TGasGunData* g = list->AddGas();
    g->SetGunPort(port);
    g->SetValveNo(valve);
    g->SetMGSLine(line);
    return g;
}
} // namespace maintewindowtest

TEST_F(MainteWindow, ShutdownClosesEachGasThenRaisesItsNozzleInListOrderDepositionFirst)
{
    using maintewindowtest::addGas;
    make();
    // Deposition: a four-channel gas on the multi-gas nozzle, then injector 1.
    // Etch: injector 2 left up and shut, then the W gas on the multi-gas nozzle.
    TGasGunData* fourChannel = addGas(MainteForm->DepoGasGun, 4, 1, 0);
    TGasGunData* first = addGas(MainteForm->DepoGasGun, 1, 0, 0);
    TGasGunData* idle = addGas(MainteForm->EtchGasGun, 2, 0, 0);
    TGasGunData* wGas = addGas(MainteForm->EtchGasGun, 3, 0, 6);
    // A list paces its commands 3 s apart, so each nozzle has arrived (2 s)
    // before its valve is told to open; the plant opens no valve onto a
    // travelling nozzle. Injectors 1 and 2 are never down together.
    for (TGasGunData* g : { fourChannel, first, wGas }) {
        g->SetGunDown(true);
        g->SetValveOpen(true);
    }
    // The shutdown sends commands only for what is open or down, so the starting state has to be
    // certain, or the list below would be short for the wrong reason.
    ASSERT_TRUE(fourChannel->IsValveOpen() && first->IsValveOpen() && wGas->IsValveOpen());
    ASSERT_TRUE(fourChannel->IsGunDown() && first->IsGunDown());
    ASSERT_FALSE(idle->IsGunDown() || idle->IsValveOpen());
    // Leaves out the commands that lowered the nozzles and opened the valves above.
    sim().clearCalls();
    MainteForm->FormDestroy(MainteForm);
    // The W gas shares the nozzle the first gas raised: only its valve is left to close.
    EXPECT_EQ(maintewindowtest::gasCommands(),
        (QStringList { "MGS_4CH_CLOSE_GAS1", "MGS_UP_NOZZLE", "CLOSE_GAS", "UP_GAS", "MGS_CLOSE_WGAS" }));
    // Lets the nozzles finish their way up before the states are read; one takes 2 s.
    WaitWithMessages(5000);
    for (TGasGunData* g : { fourChannel, first, idle, wGas }) {
        EXPECT_FALSE(g->IsValveOpen()) << g->GunPort;
        EXPECT_FALSE(g->IsGunDown()) << g->GunPort;
    }
}

TEST_F(MainteWindow, TheDepositionListGetsDefaultMaterialsOnlyWhenItHoldsNoneOrTwo)
{
    // An empty list gets all four defaults, and two materials of the user's own are kept and
    // followed by the two EB ones. One or three materials are left as they are.
    const struct {
        const char* rates;
        QStringList names;
    } cases[] = {
        { "", { "Thickness", "Sheet R", "EB Thickness", "EB Sheet R" } },
        { "Pad=2\r\n", { "Pad" } },
        { "Pad=2\r\nVia=3\r\n", { "Pad", "Via", "EB Thickness", "EB Sheet R" } },
        { "Pad=2\r\nVia=3\r\nLine=4\r\n", { "Pad", "Via", "Line" } },
    };
    for (const auto& c : cases) {
        // Each case replaces the whole file before the window is made, as the materials are taken
        // from it during the creation.
        testenv::writeFile(QStringLiteral("Data/Program/NonGAE.ggd"), QByteArray("[DEPO_PROC_RATE]\r\n") + c.rates);
        make();
        EXPECT_EQ(MainteForm->DepoGasGun->GetMaterialNames(), c.names) << c.rates;
        freeWindow();
    }
}

TEST_F(MainteWindow, TheCloseIsNeverRefused)
{
    make();
    // Starts as false, so the handler has to set it to true; leaving it untouched would fail.
    bool canClose = false;
    MainteForm->FormCloseQuery(MainteForm, canClose);
    EXPECT_TRUE(canClose);
    EXPECT_FALSE(MainteForm->GasWorkersOutlived);
}

TEST_F(MainteWindow, TheAutomaticExecutionPageShowsTheParametersAndWritesAChangeBack)
{
    const QString file = testenv::writeFile(QStringLiteral("Data/AutoProcPara.ini"),
        "[Slant Offset Option]\r\nSlant Offset Value=0.5\r\n[Auto Exec Option]\r\nSkip Error=0\r\n");
    make();
    EXPECT_EQ(MainteForm->ControlAs<TEdit>("Edit_SlantOffsetValue")->text(), QStringLiteral("  0.500"));
    // The file has no target value, so 50.0 is the default. It is shown with one decimal, the
    // slant offset with three.
    EXPECT_EQ(MainteForm->ControlAs<TEdit>("Edit_AcbTargetValue")->text(), QStringLiteral(" 50.0"));
    EXPECT_FALSE(MainteForm->ControlAs<TCheckBox>("CkBox_SkipError")->isChecked());
    MainteForm->ControlAs<TCheckBox>("CkBox_UseBaseHeight")->setChecked(true);
    // The tick reaches the file at once, with no save step between. The file had no such key
    // before.
    EXPECT_EQ(IniFile(file).ReadString(QStringLiteral("Auto Exec Option"), QStringLiteral("Use Base Height"), QString()),
        QStringLiteral("1"));
    // A text that is no number is not stored: the page shows the file again.
    auto* slant = MainteForm->ControlAs<TEdit>("Edit_SlantOffsetValue");
    slant->setText(QStringLiteral("x"));
    // Setting the text from code does not leave the edit, so the step that checks and stores the
    // entry is called by hand.
    slant->OnExit(slant);
    EXPECT_EQ(slant->text(), QStringLiteral("  0.500"));
}

TEST_F(MainteWindow, TheGasPagesInjectorButtonsDriveTheGasChosenInTheirList)
{
    using maintewindowtest::addGas;
    make();
    // The gas not chosen comes first in the list, so buttons that drove the first gas would fail
    // the test.
    addGas(MainteForm->EtchGasGun, 2, 0, 0);
    TGasGunData* chosen = addGas(MainteForm->EtchGasGun, 1, 0, 0);
    // The gases were added to the list alone. The grid has to be filled before a row can be
    // chosen, and row 0 holds the titles, so row 2 is the second gas.
    MainteForm->ShowEtchGasList();
    login(3);
    MainteForm->ControlAs<TStringGrid>("StringGrid_EtchGasList")->setRow(2);
    // Checks that the button has no hint, the sign of a missing function, before it clicks. The
    // ASSERT leaves the lambda and not the test.
    const auto press = [](const char* name) {
        auto* b = MainteForm->ControlAs<TSpeedButton>(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_TRUE(b->toolTip().isEmpty()) << name;
        b->Click();
    };
    sim().clearCalls();
    press("SPB_GunDownEtch");
    // The nozzle needs 2 s to arrive and the list paces its commands 3 s apart, so an earlier
    // press would be held up or meet a travelling nozzle.
    WaitWithMessages(3000);
    press("SPB_GunOpenEtch");
    EXPECT_TRUE(chosen->IsGunDown());
    EXPECT_TRUE(chosen->IsValveOpen());
    press("SPB_GunCloseEtch");
    WaitWithMessages(3000);
    press("SPB_GunUpEtch");
    EXPECT_FALSE(chosen->IsValveOpen());
    EXPECT_FALSE(chosen->IsGunDown());
    // One command per press in the order pressed: the nozzle is down before the valve opens, and
    // the valve is closed before the nozzle goes up.
    EXPECT_EQ(maintewindowtest::gasCommands(), (QStringList { "DOWN_GAS", "OPEN_GAS", "CLOSE_GAS", "UP_GAS" }));
}

TEST_F(MainteWindow, PanelsHoldWhatTheyHoldAndAPageTooFullForItsRoomScrolls)
{
    TMainteForm& m = make();
    // Each panel or group holds its controls whole, those it was given at
    // places of their own as well.
    for (const char* name : { "GroupBox_IRLightPower", "GrpStage", "Panel_MGSSystem", "Panel_4CHGun_Operation" }) {
        QWidget* holder = m.Control(QLatin1String(name));
        ASSERT_NE(holder, nullptr) << name;
        // Direct children only, because geometry() is relative to the parent and can be compared
        // only with that parent's own area.
        for (QWidget* c : holder->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Widgets named "qt_..." are Qt's own inner parts, placed by Qt and not by the page.
            if (!c->objectName().startsWith(QLatin1String("qt_"))) {
                EXPECT_TRUE(holder->rect().contains(c->geometry())) << name << " " << qPrintable(c->objectName());
            }
        }
    }
    // The vacuum page holds more than its room: it scrolls over content
    // that holds every control of the page at its place.
    auto* area = m.TabCassette->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(area, nullptr);
    // Geometry is settled only once the window is shown and the page is the current one;
    // processEvents() lets the pending layout and resize steps run before anything is measured.
    m.show();
    m.PageMainte->setCurrentWidget(m.TabCassette);
    QApplication::processEvents();
    QWidget* content = area->widget();
    EXPECT_EQ(area->geometry(), m.TabCassette->rect());
    // The content is taller than the visible part, so there is something to scroll. If it were cut
    // to the viewport, controls further down could not be reached.
    EXPECT_GT(content->height(), area->viewport()->height());
    for (const char* name : { "ActXVac", "GrpSample", "KyrBtn_GoFCup", "GroupBoxEquipState" }) {
        QWidget* c = m.Control(QLatin1String(name));
        ASSERT_NE(c, nullptr) << name;
        // The controls must sit on the scrolled content itself; any left on the page would stay in
        // place while the rest moves.
        EXPECT_EQ(c->parentWidget(), content) << name;
        EXPECT_TRUE(content->rect().contains(c->geometry())) << name;
    }
    EXPECT_TRUE(m.TabCassette->isAncestorOf(m.Control(QStringLiteral("KyrBtn_GoFCup"))));
    // A page with room for its controls stays as it is.
    EXPECT_EQ(m.TabSecurity->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly), nullptr);
    m.hide();
}

TEST_F(MainteWindow, TheLoginLogGridShowsTheLogAndItsAllClearEmptiesIt)
{
    TMainteForm& m = make();
    // The log table has to be open before a login can be recorded in it.
    m.OpenUserTables();
    m.RecordLogin(QStringLiteral("Alice"), QStringLiteral("09:00:00 12/18"));
    m.RecordLogout(QStringLiteral("09:30:00 12/18"), QStringLiteral("00 00:30:00"));
    m.RecordLogin(QStringLiteral("Bob"), QStringLiteral("10:00:00 12/18"));
    // Showing the form is the step that gives the grid its model; the handler is called directly,
    // without a visible window.
    m.FormShow(&m);
    auto* grid = qobject_cast<QTableView*>(w("DBGridLoginLog"));
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(grid->model(), nullptr);
    QStringList titles;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList { "User Name", "Login Time", "Logout Time", "Pass Time" }));
    // Three events make two rows: the logout completes the record of the first login instead of
    // adding one, and the second login is still open.
    ASSERT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->index(0, 3).data().toString(), QStringLiteral("00 00:30:00"));

    // The right mouse button on the grid opens its pop-up; "All Clear" empties the log.
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(10, 10), grid->viewport()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(grid->viewport(), &e);
    ProcessMessages();
    QMenu* menu = userinput::ShownMenu();
    // Looked up after the pending messages have run, since the pop-up comes up through them.
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(userinput::ClickMenuItem(menu, QStringLiteral("All Clear")));
    ProcessMessages();
    menu->hide();
    EXPECT_TRUE(m.TableLoginLog->IsEmpty());
    // The table and the grid are checked separately: the rows must go from the view too, without
    // the form being shown again.
    EXPECT_EQ(grid->model()->rowCount(), 0);
}
