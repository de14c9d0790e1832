/*
 * Drives an ion column control against a simulated instrument and a test clock, so nothing waits
 * in real time. The fixture turns the control's callbacks into short text lines in one events
 * list, which lets a test compare both what was told and in what order. Two flags decide how the
 * fixture answers chamber and supply requests, and they must be set before the call that triggers
 * the request. A typical test calls start(), gives a command, moves the clock with wait() and
 * checks codes, widgets and events.
 */
#include <tuple>
#include <vector>

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/ioncolumn/ActiveIonCtrlX.h"
#include "platform/testing/TestEnv.h"

namespace
{

// What the control told its host, in order, as short lines.
class IonColumnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SimInstrument::instance().reset();
        ctrl = std::make_unique<TActiveIonCtrlX>();
        ctrl->ipAddress = QStringLiteral("127.0.0.1");
        ctrl->OnChangeBtn = [this](int id, bool down, bool blink, bool enable) {
            // The three flags are written as digits without gaps in the order down, blink, enable:
            // "btn 0 101" is button 0 down, steady and enabled.
            events.push_back(QStringLiteral("btn %1 %2%3%4").arg(id).arg(down).arg(blink).arg(enable));
        };
        ctrl->OnKyrComboChg
            = [this](int item, bool enable) { events.push_back(QStringLiteral("acc %1 %2").arg(item).arg(enable)); };
        // Answers inside the request itself: ChamberState already holds 3 or 0 when the control
        // gets back from asking for type 0.
        ctrl->OnChamberReq = [this](int type, int param) {
            events.push_back(QStringLiteral("chamber %1 %2").arg(type).arg(param));
            if (type == 0)
                ctrl->ChamberState = chamberReady ? 3 : 0;
        };
        ctrl->OnError = [this](int type) { events.push_back(QStringLiteral("error %1").arg(type)); };
        ctrl->OnWarning = [this](int type) { events.push_back(QStringLiteral("warning %1").arg(type)); };
        ctrl->OnPowerOffReq = [this] { events.push_back(QStringLiteral("power off")); };
        ctrl->OnSetOS9Req = [this](int type, double value) {
            events.push_back(QStringLiteral("request %1 %2").arg(type).arg(value));
            // The supply comes on within the request, so the control can find it on right after
            // asking; with powerOnAnswers false the request goes unheeded.
            if (type == 111 && powerOnAnswers)
                supplyOn(true);
        };
    }
    void TearDown() override
    {
        // The callbacks write to events, which is destroyed before ctrl when the fixture goes, as
        // members go in reverse order. Resetting the control here keeps events alive for anything
        // it still reports.
        ctrl.reset();
        SimInstrument::instance().reset();
    }
    static void supplyOn(bool on) { CoSockOptics::Create()->SetSupply(0, on ? 1 : 0); }
    void start(bool supply = true)
    {
        // The supply is set first so that StartControl finds it in the wanted state; clearing
        // afterwards drops the lines of the start itself.
        supplyOn(supply);
        ctrl->StartControl();
        events.clear();
    }
    static void wait(int64_t ms) { testenv::clock().advance(ms); }
    [[nodiscard]] bool saw(const QString& line) const
    {
        return std::find(events.begin(), events.end(), line) != events.end();
    }

    std::unique_ptr<TActiveIonCtrlX> ctrl;
    std::vector<QString> events;
    bool chamberReady = true;
    bool powerOnAnswers = true;
};

// Counts the style changes of the widget it watches.
class StyleChangeCount : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

TEST_F(IonColumnTest, ItsButtonsAreRestyledOnlyWhenTheirStateChanges)
{
    start();
    ctrl->setUserLevel(1);
    ctrl->setBeamON(true);
    wait(10000);
    ASSERT_TRUE(ctrl->BeamON());
    ASSERT_FALSE(ctrl->BtnBeam->styleSheet().isEmpty()) << "the beam's button shows it on";
    StyleChangeCount changes;
    ctrl->BtnBeam->installEventFilter(&changes);

    wait(10 * TActiveIonCtrlX::kPollMs);
    EXPECT_EQ(changes.count, 0) << "a beam that stays on";

    ctrl->setBeamON(false);
    wait(TActiveIonCtrlX::kPollMs);
    EXPECT_TRUE(ctrl->BtnBeam->styleSheet().isEmpty());
    EXPECT_GT(changes.count, 0);
}

TEST_F(IonColumnTest, StartingAsksForTheChamberAndAnnouncesTheAccelerationList)
{
    // Calls StartControl directly, because start() would clear the very lines checked here.
    ctrl->StartControl();
    ASSERT_TRUE(ctrl->Online());
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "chamber 0 0");
    EXPECT_EQ(events[1], "acc 4 1");
    EXPECT_EQ(ctrl->ChamberState, 3);
    EXPECT_EQ(ctrl->StatusCode(), 1011);
    EXPECT_DOUBLE_EQ(ctrl->AccKV(), 30.0);
}

TEST_F(IonColumnTest, WithoutAControllerAddressTheControlStaysOfflineAndIgnoresCommands)
{
    // The address must be changed before start(). The 20 seconds below go well beyond a full
    // run-up, so a command that got through would show.
    ctrl->ipAddress = QStringLiteral("0.0.0.0");
    start();
    EXPECT_FALSE(ctrl->Online());
    ctrl->ButtonCommand(3);
    ctrl->setBeamON(true);
    wait(20000);
    EXPECT_FALSE(ctrl->BeamON());
    EXPECT_EQ(ctrl->StatusCode(), 1011);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(ctrl->LabelStatus->text(), "Not Connected");
}

TEST_F(IonColumnTest, BeamOnRunsTheSourceUpThroughItsStagesAndSetsTheCondenserLens)
{
    start();
    ctrl->setBeamON(true);
    EXPECT_TRUE(ctrl->IsBeamChanging());
    // Each sample lies inside a stage, not on its edge: emission is up by 3000 ms, high voltage by
    // 5000 and the beam by 8000.
    const std::vector<std::tuple<int64_t, int, bool>> stages {
        // time after the command, status code, beam on
        { 1000, 1000, false }, // warming up
        { 4000, 1009, false }, // conditioning the high voltage
        { 6000, 1000, false }, // the beam itself comes up
        { 9000, 1010, true },
    };
    int64_t elapsed = 0;
    for (const auto& [at, code, on] : stages) {
        wait(at - elapsed);
        elapsed = at;
        EXPECT_EQ(ctrl->StatusCode(), code) << at;
        EXPECT_EQ(ctrl->BeamON(), on) << at;
    }
    EXPECT_FALSE(ctrl->IsBeamChanging());
    EXPECT_TRUE(saw("request 120 21"));
    // Bits 0 and 1 stand for emission and high voltage and bit 2 for the beam, so 0x7 is a source
    // fully up. Properties 47 and 38 give the same code and word by number.
    EXPECT_EQ(ctrl->StatusWord() & 0x7, 0x7);
    EXPECT_EQ(ctrl->IntProperty(47), 1010);
    EXPECT_EQ(ctrl->IntProperty(38), ctrl->StatusWord());

    // Switching off through setBeamON takes the whole source down, all three bits;
    // ButtonCommand(3) drops only the beam.
    ctrl->setBeamON(false);
    EXPECT_EQ(ctrl->StatusCode(), 1007);
    wait(2000);
    EXPECT_EQ(ctrl->StatusCode(), 1011);
    EXPECT_EQ(ctrl->StatusWord() & 0x7, 0);
}

TEST_F(IonColumnTest, EachOfItsButtonsIsReportedWhenItChangesWithDownBlinkAndEnable)
{
    start();
    ctrl->ButtonCommand(0);
    EXPECT_EQ(events, (std::vector<QString> { "chamber 0 0", "btn 0 111", "btn 2 001" }));
    events.clear();
    wait(3000);
    EXPECT_EQ(events, (std::vector<QString> { "btn 0 101" }));
    events.clear();
    ctrl->ButtonCommand(2);
    wait(2000);
    EXPECT_EQ(events, (std::vector<QString> { "chamber 0 0", "btn 2 111", "btn 2 101" }));
    events.clear();
    ctrl->ButtonCommand(3);
    wait(3000);
    EXPECT_EQ(events, (std::vector<QString> { "chamber 0 0", "btn 3 111", "request 120 21", "btn 3 101" }));
    EXPECT_TRUE(ctrl->BeamON());

    // The beam alone goes off; emission and high voltage stay.
    events.clear();
    ctrl->ButtonCommand(3);
    wait(2000);
    // Stopping shows as up but blinking, then up and steady; no chamber request is made for it.
    EXPECT_EQ(events, (std::vector<QString> { "btn 3 011", "btn 3 001" }));
    EXPECT_EQ(ctrl->StatusWord() & 0x7, 0x3);

    // Emission off takes the source down and asks for the supplies to go off.
    events.clear();
    ctrl->ButtonCommand(0);
    // High voltage cannot stay without emission, so its button is disabled as well.
    EXPECT_EQ(events, (std::vector<QString> { "power off", "btn 0 001", "btn 2 000" }));
}

TEST_F(IonColumnTest, AChamberNotEvacuatedRefusesTheStartWithAnErrorWithdrawnWhenItIsReady)
{
    chamberReady = false;
    start();
    ctrl->ButtonCommand(3);
    EXPECT_TRUE(saw("error 30"));
    EXPECT_EQ(ctrl->StatusCode(), 1020);
    EXPECT_FALSE(ctrl->IsBeamChanging());

    events.clear();
    chamberReady = true;
    // The flag reaches ChamberState only through a new chamber request. The withdrawal is reported
    // as the negated error number.
    wait(TActiveIonCtrlX::kPollMs);
    EXPECT_TRUE(saw("error -30"));
    EXPECT_EQ(ctrl->StatusCode(), 1011);
}

TEST_F(IonColumnTest, ASupplyThatIsOffIsAskedForAndAStartWithoutItIsRefusedAsSupplyOffNotAsAnAlarm)
{
    start(false);
    ctrl->ButtonCommand(3);
    // The callback switches the supply on during the request, so the same command carries on into
    // the start.
    EXPECT_TRUE(saw("request 111 0"));
    EXPECT_FALSE(saw("error 31"));
    EXPECT_TRUE(ctrl->IsBeamChanging());

    // Cancels the running start; otherwise the next ButtonCommand(3) would not be a fresh one.
    ctrl->setBeamON(false);
    supplyOn(false);
    powerOnAnswers = false;
    events.clear();
    ctrl->ButtonCommand(3);
    EXPECT_EQ(events, (std::vector<QString> { "chamber 0 0", "request 111 0", "warning 2", "btn 3 001" }));
    EXPECT_EQ(ctrl->LabelStatus->text(), QStringLiteral("Gun Supply OFF"));
    EXPECT_FALSE(ctrl->IsBeamChanging());
    supplyOn(true);
    wait(TActiveIonCtrlX::kPollMs);
    EXPECT_FALSE(saw("error -31"));
    EXPECT_EQ(ctrl->StatusCode(), 1011);
    EXPECT_EQ(ctrl->LabelStatus->text(), QStringLiteral("Beam Off"));
    EXPECT_EQ(ctrl->LabelEmission->text(), QStringLiteral("Emi 0.0 ") + QChar(0x00B5) + QLatin1Char('A'));
}

TEST_F(IonColumnTest, AFlowWarningIsToldOnceAndHeatingClearsItBeforeTheBeamStarts)
{
    start();
    ctrl->Source().setFlowWarning(true);
    wait(TActiveIonCtrlX::kPollMs * 3);
    EXPECT_EQ(std::count(events.begin(), events.end(), QString("warning 1")), 1);
    EXPECT_TRUE(ctrl->StatusWord() & 0x80000);

    ctrl->ButtonCommand(4);
    EXPECT_EQ(ctrl->StatusCode(), 1001);
    wait(5000);
    EXPECT_FALSE(ctrl->StatusWord() & 0x80000);
    // Heating is done within 5 seconds and the normal run-up takes 8 more, which makes 13 in all.
    wait(8000);
    EXPECT_TRUE(ctrl->BeamON());
}

TEST_F(IonColumnTest, TheAccelerationChangesAtOnceWithTheBeamOffAndOverTwoSecondsWithItOn)
{
    start();
    const std::vector<std::pair<int, double>> items { { 0, 10.0 }, { 1, 15.0 }, { 2, 20.0 }, { 3, 25.0 }, { 4, 30.0 } };
    for (const auto& [item, kV] : items) {
        ctrl->SelectAcc(item);
        EXPECT_DOUBLE_EQ(ctrl->AccKV(), kV) << item;
        EXPECT_EQ(ctrl->CbAcc->currentIndex(), item);
    }
    EXPECT_TRUE(saw("acc 2 1"));
    ctrl->SelectAcc(5);
    ctrl->SelectAcc(-1);
    EXPECT_DOUBLE_EQ(ctrl->AccKV(), 30.0);

    ctrl->setBeamON(true);
    wait(9000);
    ctrl->SelectAcc(0);
    EXPECT_EQ(ctrl->StatusCode(), 1022);
    // Right after the command AccKV still gives the old value; the new one is there once the
    // change is over.
    EXPECT_DOUBLE_EQ(ctrl->AccKV(), 30.0);
    wait(2000);
    EXPECT_EQ(ctrl->StatusCode(), 1010);
    EXPECT_DOUBLE_EQ(ctrl->AccKV(), 10.0);
}

TEST_F(IonColumnTest, ItsOwnButtonsWorkOnlyForStaffAndTheGunChamberButtonsOnlyForEngineers)
{
    start();
    const std::vector<std::tuple<int, bool, bool>> levels { { 0, false, false }, { 1, true, false },
        { 2, true, true } };
    ctrl->SetView(1);
    for (const auto& [level, operate, gun] : levels) {
        ctrl->setUserLevel(level);
        EXPECT_EQ(ctrl->BtnBeam->isEnabled(), operate) << level;
        EXPECT_EQ(ctrl->CbAcc->isEnabled(), operate) << level;
        EXPECT_EQ(ctrl->BtnGunEvac->isEnabled(), gun) << level;
    }
    // The loop ended at level 2, so the gun buttons are enabled; click() on a disabled button does
    // nothing.
    events.clear();
    ctrl->BtnGunVent->click();
    ctrl->BtnGunEvac->click();
    EXPECT_EQ(events, (std::vector<QString> { "chamber 1 0", "chamber 2 0" }));
    ctrl->BtnBeam->click();
    EXPECT_TRUE(ctrl->IsBeamChanging());
}

TEST_F(IonColumnTest, MovesBetweenItsHostsFillingThemOrKeepingItsOwnSize)
{
    QWidget startup, maintenance, service;
    startup.resize(840, 482);
    maintenance.resize(600, 300);
    service.resize(900, 700);
    // A hidden widget gets its resize event only when it is shown, so the hosts are shown for the
    // control to follow their size at once.
    for (QWidget* host : { &startup, &maintenance, &service })
        host->show();
    ctrl->resize(480, 240);

    ctrl->MoveToHost(&startup, true);
    EXPECT_EQ(ctrl->parentWidget(), &startup);
    EXPECT_EQ(ctrl->geometry(), QRect(0, 0, 840, 482));
    startup.resize(800, 400);
    EXPECT_EQ(ctrl->size(), QSize(800, 400));

    ctrl->MoveToHost(&maintenance, true);
    ctrl->SetView(-1);
    ctrl->SetView(1);
    EXPECT_EQ(ctrl->parentWidget(), &maintenance);
    EXPECT_EQ(ctrl->size(), QSize(600, 300));
    EXPECT_EQ(ctrl->View(), 1);
    EXPECT_FALSE(ctrl->BtnGunEvac->isHidden());
    startup.resize(700, 300); // the old host no longer moves it
    EXPECT_EQ(ctrl->size(), QSize(600, 300));

    // Without filling, the control keeps the 600 by 300 it had in the last host, and resizing the
    // new host leaves it alone.
    ctrl->MoveToHost(&service, false);
    ctrl->SetView(-1);
    ctrl->SetView(0);
    EXPECT_EQ(ctrl->parentWidget(), &service);
    EXPECT_EQ(ctrl->geometry(), QRect(0, 0, 600, 300));
    service.resize(1000, 800);
    EXPECT_EQ(ctrl->size(), QSize(600, 300));
    EXPECT_TRUE(ctrl->BtnGunEvac->isHidden());

    ctrl->MoveToHost(&startup, true);
    ctrl->SetView(0);
    EXPECT_EQ(ctrl->geometry(), QRect(0, 0, 700, 300));
    // A QWidget deletes its children, and these hosts are destroyed before TearDown; still
    // parented, the control would be deleted by its host and again by ctrl.
    ctrl->setParent(nullptr); // the hosts go first
}

TEST_F(IonColumnTest, ABorrowedPanelShowsItsTitle)
{
    ctrl->SetDisplayFlag(true);
    // isHidden() gives the explicit hide state; isVisible() would be false both times, as the
    // control itself is not shown.
    EXPECT_FALSE(ctrl->LabelTitle->isHidden());
    ctrl->SetDisplayFlag(false);
    EXPECT_TRUE(ctrl->LabelTitle->isHidden());
}
