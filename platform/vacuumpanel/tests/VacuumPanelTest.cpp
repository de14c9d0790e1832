/*
 * Drives the panel against the shared SimInstrument and checks labels, button state and paint
 * events. The fixture resets that instrument before and after its tests, since it outlives the
 * panels. Time moves through the test clock, so the poll timer and the venting run without real
 * waiting; processEvents is needed on top for the paints, which Qt queues.
 */
#include <tuple>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/testing/TestEnv.h"
#include "platform/vacuumpanel/VacuumFormX.h"

namespace
{

class VacuumPanelTest : public ::testing::Test
{
protected:
    void SetUp() override { SimInstrument::instance().reset(); }
    void TearDown() override { SimInstrument::instance().reset(); }
};

// Counts the paint events of the widget it watches.
class PaintCount : public QObject
{
public:
    int count = 0;

protected:
    // Counting happens before delivery, and passing on the base class's answer lets the widget
    // still get its paint event.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

TEST(VacuumPanelTexts, NameEveryChamberAndValveState)
{
    // The words 3 and 4 name chamber states only, and 9 names neither.
    const std::vector<std::tuple<int, const char*, const char*>> cases {
        { 0, "Vented", "Closed" },
        { 1, "Venting", "Moving" },
        { 2, "Rough Vac.", "Open" },
        { 3, "High Vac.", "Unknown" },
        { 4, "Roughing", "Unknown" },
        { 9, "Unknown", "Unknown" },
    };
    for (const auto& [state, chamber, valve] : cases) {
        EXPECT_EQ(TVacuumFormX::ChamberText(state), QString::fromLatin1(chamber)) << state;
        EXPECT_EQ(TVacuumFormX::ValveText(state), QString::fromLatin1(valve)) << state;
    }
}

TEST_F(VacuumPanelTest, ShowsThePlantAsItStandsAndFollowsItWhileStarted)
{
    TVacuumFormX panel;
    panel.StartControl();
    EXPECT_EQ(panel.LabelMain->text(), "Main Chamber: High Vac.");
    EXPECT_EQ(panel.LabelIon->text(), "Ion Gun: High Vac.");
    EXPECT_EQ(panel.LabelSubValve->text(), "Gate: Closed");
    EXPECT_EQ(panel.LabelHolder->text(), "Holder: Main Chamber");
    EXPECT_EQ(panel.LabelArm->text(), "Arm: Out");

    panel.BtnMainVent->click();
    // One poll period is enough to see the vent begin; the full vent time after it brings the
    // chamber to Vented at a later poll.
    testenv::clock().advance(TVacuumFormX::kPollMs);
    EXPECT_EQ(panel.LabelMain->text(), "Main Chamber: Venting");
    testenv::clock().advance(SimInstrument::kChamberVentMs);
    EXPECT_EQ(panel.LabelMain->text(), "Main Chamber: Vented");
    EXPECT_EQ(SimInstrument::instance().lastVacuumCommand(), "VENT_MC");

    panel.BtnMainEvac->click();
    EXPECT_EQ(SimInstrument::instance().lastVacuumCommand(), "EVAC_MC");
}

TEST_F(VacuumPanelTest, TheMachineTypeChoosesWhetherSubChamberAndArmShow)
{
    const std::vector<std::tuple<bool, bool>> machines { { false, false }, { true, false }, { true, true } };
    for (const auto& [sub, cassette] : machines) {
        TVacuumFormX panel;
        panel.UseSubChamber = sub;
        panel.UseCassette = cassette;
        panel.StartControl();
        // isHidden tells the label's own flag. The panel is never shown here, so isVisible would
        // be false for its children whatever the machine type.
        EXPECT_EQ(!panel.LabelSub->isHidden(), sub);
        EXPECT_EQ(!panel.BtnSubEvac->isHidden(), sub);
        EXPECT_EQ(!panel.LabelArm->isHidden(), cassette);
    }
}

TEST_F(VacuumPanelTest, WithoutItsServerThePanelStillShowsThePlantButSendsNothing)
{
    // Creating the server object now fails, which StartControl catches; the plant itself can still
    // be read.
    SimInstrument::instance().failCreation(SockServer::Vacuum);
    TVacuumFormX panel;
    panel.StartControl();
    EXPECT_TRUE(panel.Started());
    EXPECT_FALSE(panel.BtnMainVent->isEnabled());
    EXPECT_EQ(panel.LabelMain->text(), "Main Chamber: High Vac.");
    SimInstrument::instance().clearFailures();
}

TEST_F(VacuumPanelTest, APlantThatStandsStillCostsThePanelNoPaintingAtItsPolls)
{
    TVacuumFormX panel;
    panel.StartControl();
    panel.show();
    // Lets the first paints pass before the counter is installed, so they are not counted.
    QCoreApplication::processEvents();
    PaintCount paints;
    panel.installEventFilter(&paints);

    // Six poll periods, 3000 ms, with no change of state.
    testenv::clock().advance(6 * TVacuumFormX::kPollMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, 0);

    panel.BtnMainVent->click();
    testenv::clock().advance(TVacuumFormX::kPollMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.LabelMain->text(), "Main Chamber: Venting");
    EXPECT_GT(paints.count, 0) << "the venting chamber is drawn anew";
}
