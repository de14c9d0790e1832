/*
 * Prepares the ion and electron beams on the simulated instrument and checks what comes back: the
 * return value, the timed messages for the operator and the open commands that reach the vacuum
 * server. A test sets the source, the power button, the vacuum and the valve states, then calls
 * PrepareColumn, PrepareBeam or OpenSemValve, or clicks the eye button. Messages and recorded
 * calls pile up over a test, so the table-driven cases clear both before the call they check. The
 * last tests cover the status captions and the overlay's wait for a voltage change.
 */
#include "columns/fib/SubFIBCtrlForm.h"
#include "foundation/config/DebugSettings.h"
#include "foundation/config/InstalledOptions.h"
#include "foundation/controls/KyrBtn.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/testing/UserInput.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/ioncondition/IonStatus.h"
#include "screens/ioncondition/tests/IonConditionFixture.h"
#include "foundation/controls/KYRStatusLabel.h"
#include "foundation/windows/StartupScreen.h"
#include "shell/main/KyrMainForm.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "transfer/gas/GasGunCtrl.h"

namespace
{
// These texts are compared as whole strings, so the line breaks and doubled blanks are part of
// what is expected.
const QString kV1Open = QStringLiteral("Please Wait.  Now V1 Open.");
const QString kIonEmissionOff = QStringLiteral("Now Emission Off !!\r\n Please Check ION Status");
const QString kIonBusy = QStringLiteral("Now ION Status Busy !!\r\n Please Check ION Status");
const QString kPowerOff = QStringLiteral("Now Power Off !!\r\n Please Check Power Status");
const QString kSemValveOpen = QStringLiteral("Please Wait.\r\n Now SEM Valve Open.");
const QString kGasActive = QStringLiteral("Can Not Open SEM Valve.\r\n  Gas Injector is Active.");
const QString kVacuumNotReady = QStringLiteral("Can Not Open SEM Valve.\r\n  Vacuum Not Ready");

// Valve numbers as setValveState takes them. kValveOpen is the state the preparation takes for
// open; the tests use 0 for closed.
constexpr int kIgValve = 20;
constexpr int kSemValve = 32;
constexpr int kGasValve = 31;
constexpr int kValveOpen = 2;

// Off is a fresh source, Busy one whose beam has just been started, On one that has also been
// advanced by a minute.
enum class Source { Off, Busy, On };

class BeamPreparationTest : public IonConditionTest
{
protected:
    void SetUp() override
    {
        IonConditionTest::SetUp();
        StartupForm = new TStartupForm();
        // The start-up window's power and sample buttons, made here where
        // the window has none of that name.
        power = button("BtnPowerOn");
        sampleLoad = button("BtnSampLoad");
        ion().ipAddress = QStringLiteral("127.0.0.1");
        ion().StartControl();
        sim().setVacuumStatus(0, 3); // main chamber at high vacuum
        sim().clearCalls();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the start-up window was made after the base's windows and goes
        // before them. The pointer is cleared because it outlives the window.
        delete StartupForm;
        StartupForm = nullptr;
        IonConditionTest::TearDown();
    }
    TSpeedButton* button(const char* name)
    {
        if (auto* b = StartupForm->findChild<TSpeedButton*>(QLatin1String(name)))
            return b;
        auto* b = new TKyrBtn(StartupForm);
        b->setObjectName(QLatin1String(name));
        // A made button gets a group of its own, 100 plus the window's child count, so that power
        // and sampleLoad do not release each other. AllowAllUp lets the single button of a group
        // come up again.
        b->setGroupIndex(100 + StartupForm->children().size());
        b->setAllowAllUp(true);
        return b;
    }
    TActiveIonCtrlX& ion() { return *StartupForm->ActiveIonCtrlX1; }
    // Expects a fresh IonSource: Off returns without stopping anything, so a test that goes
    // through several states assigns a new source before each call.
    void source(Source s)
    {
        IonSource& src = ion().Source();
        if (s == Source::Off)
            return;
        src.startBeam(GetTickCount());
        // The source is told a time 60 s ahead while the simulated clock stays where it is, so no
        // test time is used up.
        if (s == Source::On)
            src.advance(GetTickCount() + 60000);
    }
    // Looks at the commands sent since the last clearCalls, not at the valve's state: a call of
    // method 7 whose first argument contains both IG and OPEN.
    bool igValveOpened() const
    {
        for (const SimCall& c : sim().callsTo(SockServer::Vacuum, 7))
            if (c.args.value(0).toString().contains(QStringLiteral("IG")) && c.args.value(0).toString().contains("OPEN"))
                return true;
        return false;
    }
    // Also judged by the commands sent, but here the argument has to match exactly.
    bool semValveOpened() const
    {
        for (const SimCall& c : sim().callsTo(SockServer::Vacuum, 7))
            if (c.args.value(0).toString() == QLatin1String("SE_VOPEN_FE"))
                return true;
        return false;
    }

    TSpeedButton* power = nullptr;
    TSpeedButton* sampleLoad = nullptr;
};

} // namespace

// The messages add up in a fixed order: source, power, valve. A beam that is not ready does not
// keep the valve shut; it only makes PrepareColumn return false. With emission and power both off,
// for example, three messages appear, the valve is opened and the result is false.
TEST_F(BeamPreparationTest, TheIonGunValveOpensAfterAnyMessageThatTheBeamIsNotReady)
{
    struct Case {
        const char* name;
        Source source;
        bool powerOn;
        bool valveOpen;
        QStringList messages;
        // Whether an open command is sent, not whether the valve ends up open: a valve that is
        // open already expects false.
        bool opens;
        bool ready;
    };
    const Case cases[] = {
        { "beam on, power on, valve closed", Source::On, true, false, { kV1Open }, true, true },
        { "beam on, valve already open", Source::On, true, true, {}, false, true },
        { "emission off", Source::Off, true, false, { kIonEmissionOff, kV1Open }, true, false },
        { "source busy", Source::Busy, true, false, { kIonBusy, kV1Open }, true, false },
        { "power off", Source::On, false, false, { kPowerOff, kV1Open }, true, false },
        { "emission and power off", Source::Off, false, false, { kIonEmissionOff, kPowerOff, kV1Open }, true, false },
        { "emission off, valve already open", Source::Off, true, true, { kIonEmissionOff }, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the state the previous row left, since source() can start a beam but not stop one.
        ion().Source() = IonSource();
        source(c.source);
        power->setDown(c.powerOn);
        sim().setValveState(kIgValve, c.valveOpen ? kValveOpen : 0);
        sim().clearCalls();
        timedMessages.clear();

        EXPECT_EQ(fib().PrepareColumn(beamkind::Fib), c.ready);

        EXPECT_EQ(timedMessages, c.messages);
        EXPECT_EQ(igValveOpened(), c.opens);
    }
}

TEST_F(BeamPreparationTest, TheMainWindowsIonStatusShowsWhatThePreparationRead)
{
    power->setDown(true);
    for (Source s : { Source::Busy, Source::Off, Source::On }) {
        ion().Source() = IonSource();
        source(s);
        ASSERT_TRUE(Form_KyrMain->SLabel_IonNow);
        // A caption that no status gives, so the comparison below fails if the preparation leaves
        // the label alone.
        Form_KyrMain->SLabel_IonNow->setCaption(QStringLiteral("?"));
        (void)fib().PrepareColumn(beamkind::Fib);
        const int code = StartupIonColumn()->IntProperty(TActiveIonCtrlX::kStatusCodeProperty);
        EXPECT_EQ(Form_KyrMain->SLabel_IonNow->Caption(), IonStatusCaption(code)) << code;
    }
}

// The same from the operator's hand: the side panel's eye button starts
// screen 0 on the ion beam, whose preparation reads the status.
TEST_F(BeamPreparationTest, TheEyeButtonsStartShowsTheIonStatusItReadInTheMainWindow)
{
    debugsettings::Values v = debugsettings::Live();
    v.genesis = 0;
    debugsettings::SetLive(v);
    power->setDown(true);
    source(Source::Busy);
    QWidget host;
    TAxScanForm scan;
    host.setGeometry(300, 0, 1000, 1000);
    scan.resize(1000, 1000);
    TForm_KyrMainSub& panel = *Form_KyrMainSub;
    panel.StartupFinished = true;
    panel.AppForm = &host;
    panel.AppScanControl = &scan;
    panel.AppIndex = 3;
    TScreenCtrl* r = sm().RecordOf(0);
    r->ImageForm = &host;
    r->ScanCtrl = &scan;
    r->BeamKind = beamkind::Fib;
    ASSERT_TRUE(Form_KyrMain->SLabel_IonNow);
    Form_KyrMain->SLabel_IonNow->setCaption(QStringLiteral("?"));

    userinput::SendClick(panel.SPB_Eye);

    const int code = StartupIonColumn()->IntProperty(TActiveIonCtrlX::kStatusCodeProperty);
    EXPECT_EQ(Form_KyrMain->SLabel_IonNow->Caption(), IonStatusCaption(code));
    // The panel and the record of screen 0 outlive host and scan, which are locals, so the scan is
    // stopped and the borrowed pointers are taken back before the function ends.
    scan.StopScanning();
    r->ScanCtrl = nullptr;
    r->ImageForm = nullptr;
    panel.AppForm = nullptr;
    panel.AppScanControl = nullptr;
}

// The eye button on a source that is still busy: the operator is told, and
// the gun valve opens so that the scan shows the beam once the source is ready.
TEST_F(BeamPreparationTest, TheEyeButtonOnABusySourceTellsTheOperatorAndOpensTheGunValve)
{
    debugsettings::Values v = debugsettings::Live();
    v.genesis = 0;
    debugsettings::SetLive(v);
    power->setDown(true);
    source(Source::Busy);
    sim().setValveState(kIgValve, 0);
    QWidget host;
    TAxScanForm scan;
    host.setGeometry(300, 0, 1000, 1000);
    scan.resize(1000, 1000);
    TForm_KyrMainSub& panel = *Form_KyrMainSub;
    panel.StartupFinished = true;
    panel.AppForm = &host;
    panel.AppScanControl = &scan;
    panel.AppIndex = 3;
    TScreenCtrl* r = sm().RecordOf(0);
    r->ImageForm = &host;
    r->ScanCtrl = &scan;
    r->BeamKind = beamkind::Fib;
    // Cleared after the set-up, so that what is checked below comes from the click alone.
    sim().clearCalls();
    timedMessages.clear();

    userinput::SendClick(panel.SPB_Eye);

    EXPECT_EQ(timedMessages, (QStringList { kIonBusy, kV1Open }));
    EXPECT_TRUE(igValveOpened());
    scan.StopScanning();
    r->ScanCtrl = nullptr;
    r->ImageForm = nullptr;
    panel.AppForm = nullptr;
    panel.AppScanControl = nullptr;
}

TEST_F(BeamPreparationTest, NothingIsCheckedOnVirtualHardwareOrDuringASampleExchange)
{
    // With the source off, a preparation that did check would report it, so the empty message list
    // shows that the checks were skipped. The list is not cleared between the variants; it has to
    // stay empty through both.
    source(Source::Off);
    for (int variant : { 0, 1 }) {
        if (variant == 0) {
            debugsettings::Values v = debugsettings::Live();
            v.hardState = kHardVirtual;
            debugsettings::SetLive(v);
        } else {
            // The first variant left virtual hardware set. Without this line the second would pass
            // for that reason and not because of the sample button.
            setRealHardware();
            sampleLoad->setDown(true);
        }
        EXPECT_FALSE(fib().PrepareColumn(beamkind::Fib)) << variant;
        sm().BeamCtrl->PrepareBeam(beamkind::Eb);
        EXPECT_TRUE(timedMessages.isEmpty()) << variant;
        EXPECT_FALSE(igValveOpened()) << variant;
        EXPECT_FALSE(semValveOpened()) << variant;
    }
}

TEST_F(BeamPreparationTest, TheSemValveWaitsForVacuumAndForGasInjectorsThatDoNotTolerateTheSem)
{
    struct Case {
        const char* name;
        int chamber; // 6.0: 3 high vacuum 1e-4 Pa, 2 rough vacuum 0.1 Pa
        bool gasOpen;
        bool semValveOpen;
        QStringList messages;
        bool opens;
    };
    // An open SEM valve is settled before the gas is looked at: the last row has the gas valve
    // open too, yet gives no message and sends no command.
    const Case cases[] = {
        { "vacuum ready", 3, false, false, { kSemValveOpen }, true },
        { "rough vacuum", 2, false, false, { kVacuumNotReady }, false },
        { "gas valve open", 3, true, false, { kGasActive }, false },
        { "valve already open", 3, true, true, {}, false },
    };
    TScanCtrl& eb = *sm().GetEbScanCtrl();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim().setVacuumStatus(0, c.chamber);
        sim().setValveState(kGasValve, c.gasOpen ? kValveOpen : 0);
        sim().setValveState(kSemValve, c.semValveOpen ? kValveOpen : 0);
        testenv::clock().advance(200);
        sim().clearCalls();
        timedMessages.clear();
        eb.OpenSemValve();
        EXPECT_EQ(timedMessages, c.messages);
        EXPECT_EQ(semValveOpened(), c.opens);
    }
}

TEST_F(BeamPreparationTest, WithTheSemPumpedApartOnlyOpenGasesNotMarkedForTheSemBlockItsValve)
{
    KyrOption->SetOption(QStringLiteral("SEM Differential Pumping"), true);
    TGasGunCtrl etch;
    TGasGunCtrl depo;
    // The window's own gas guns are put aside and restored at the end, because it outlives the two
    // locals that stand in for them.
    TGasGunCtrl* const keptEtch = MainteForm->EtchGasGun;
    TGasGunCtrl* const keptDepo = MainteForm->DepoGasGun;
    MainteForm->EtchGasGun = &etch;
    MainteForm->DepoGasGun = &depo;
    TGasGunData* marked = depo.AddGas();
    marked->SEMEnable = true;
    marked->ValveOpen = true; // a gas of no port reports the state it keeps
    TGasGunData* other = etch.AddGas();
    sim().setValveState(kGasValve, kValveOpen);
    EXPECT_FALSE(IsGasInjectorActive()) << "the open valve belongs to no gas that blocks the SEM";
    other->ValveOpen = true;
    EXPECT_TRUE(IsGasInjectorActive());

    KyrOption->SetOption(QStringLiteral("SEM Differential Pumping"), false);
    // This is the state that gave false above: valve 31 and the marked gas open, the other gas
    // closed. The option alone makes the difference.
    other->ValveOpen = false;
    EXPECT_TRUE(IsGasInjectorActive()) << "without the option any open valve blocks it";
    MainteForm->EtchGasGun = keptEtch;
    MainteForm->DepoGasGun = keptDepo;
}

TEST_F(BeamPreparationTest, APressureOfExactlyOneHundredthPascalRefusesTheSemValve)
{
    testenv::clock().advance(200);
    // The limit itself is refused: SetUp's high vacuum lets the valve open, while 0.01 does not.
    putItem(9, 17, SimValue::extended(0.01));
    sm().BeamCtrl->PrepareBeam(beamkind::Eb);
    EXPECT_EQ(timedMessages, QStringList { kVacuumNotReady });
    EXPECT_FALSE(semValveOpened());
}

TEST_F(BeamPreparationTest, OnTheATypeColumnPreparingTheSemOpensNoValveButTheBeamControlStillDoes)
{
    KyrOption->SetOption(QStringLiteral("ASEM"), true);
    power->setDown(true);
    TScanCtrl& eb = *sm().GetEbScanCtrl();
    // The scan control reports the missing acceleration and sends no valve command. PrepareBeam
    // further down opens the valve under the same option, so the two ways of preparing the SEM are
    // not interchangeable.
    EXPECT_FALSE(eb.PrepareColumn(beamkind::Eb));
    EXPECT_FALSE(semValveOpened());
    EXPECT_EQ(timedMessages, QStringList { QStringLiteral("Now ACC Off !!\r\n Please Check TFE Status") });
    timedMessages.clear();
    sm().BeamCtrl->PrepareBeam(beamkind::Eb);
    EXPECT_TRUE(semValveOpened());
}

TEST_F(BeamPreparationTest, TheSecondColumnIsSelectedAndWaitedForWhenItsSelectionIsNotFixed)
{
    debugsettings::Values v = debugsettings::Live();
    v.secondFIB = true;
    debugsettings::SetLive(v);
    com().TiltFibColumn = true;
    Form_SubFIBCtrl = new TForm_SubFIBCtrl();
    // The wait in milliseconds is read from this field, so at least 700 must pass on the simulated
    // clock before PrepareColumn returns.
    Form_SubFIBCtrl->SpinEditl_CotrastSetWaitTime->setValue(700);
    source(Source::On);
    power->setDown(true);
    const int64_t start = GetTickCount();
    (void)fib().PrepareColumn(beamkind::Fib);
    EXPECT_EQ(com().GetFibSelect(), 1);
    EXPECT_GE(GetTickCount() - start, 700);
    delete Form_SubFIBCtrl;
    Form_SubFIBCtrl = nullptr;
}

// Codes without a caption of their own count as busy: 999, 1000 and 1031 read the same as 1022.
// The captions begin with a blank.
TEST(IonStatus, CaptionsFollowTheStatusCodes)
{
    const std::pair<int, const char*> cases[] = { { 1010, " GOOD" }, { 1011, " OFF" }, { 1020, " ERROR" },
        { 1021, " WARN" }, { 1022, " BUSY" }, { 1000, " BUSY" }, { 999, " BUSY" }, { 1031, " BUSY" } };
    for (auto [code, caption] : cases)
        EXPECT_EQ(IonStatusCaption(code), QLatin1String(caption)) << code;
}

TEST_F(BeamPreparationTest, TheOverlayWaitsWhileTheSourceChangesItsVoltage)
{
    source(Source::On);
    columnAt(2);
    fib().CurrentIndex = 1;
    // The other conditions stay at 30 kV, so the switch from condition 1 to 2 changes both the
    // aperture, 2 to 3, and the voltage. The voltage change takes longer than the drive and so
    // decides how long the overlay stays.
    fib().GetCondition(2)->AccVolt = 10;
    const int64_t start = GetTickCount();

    EXPECT_TRUE(fib().SelectCondition(2));

    // The drive arrives after one second; the source reports its change for two.
    EXPECT_GE(GetTickCount() - start, IonSource::kAccChangeMs);
    EXPECT_EQ(ion().AccKV(), 10.0);
    EXPECT_EQ(owner.conditionChanged, 1);
}
