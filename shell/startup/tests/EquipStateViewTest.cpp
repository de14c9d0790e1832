// The KYR-DE's equipment-state view: pictures read only when their state
// changes, handed to the maintenance window, the EB column without the
// A-type SEM, and the sample source's outline.
#include <memory>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

#include "shell/tests/SimulatedStartFixture.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/controls/PowerLabel.h"
#include "maintenance/mainte/MainteApp.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "screens/manager/Monitors.h"
#include "shell/main/KyrMainForm.h"
#include "shell/startup/StartupMainForm.h"
#include "platform/testing/UserInput.h"
#include "transfer/wafer/RobotCommanderForm.h"
#include "transfer/wafer/RobotControllerForRorze.h"

namespace
{

// Each test builds the windows with start(), sets the simulated instrument, polls once with
// tick(), then compares the state number in EquipState with the colour shown. The colour tells
// which file was read, and when, because a test can rewrite a file in another colour between
// polls.
class EquipStateView : public SimulatedStartTest
{
protected:
    void TearDown() override
    {
        // These pointers are globals that the tests fill through CreateForm, so they are reset
        // here to keep a later test from finding one left by this test.
        SimulatedStartTest::TearDown();
        MainteForm = nullptr;
        FormRobotControllerForRorze = nullptr;
        FormRobotCommander = nullptr;
    }
    void start(const QStringList& options = {})
    {
        // Both settings files are written before the windows are made, so that whatever a window
        // reads at its creation comes from them.
        testenv::writeFile("Data/KYRDebug.INI", "[Debug Infomation]\r\nHardState=1\r\nMachineType=5\r\n");
        QByteArray opts = "[KYR OPTION]\r\n";
        // Each option becomes one line set to 1, so "MGS" would give "MGS=1". With the default
        // empty list the file holds the section header alone.
        for (const QString& o : options)
            opts += o.toLatin1() + "=1\r\n";
        testenv::writeFile("Data/Option.ini", opts);
        CreateForm(Form_KyrMain);
        CreateForm(StartupForm);
        // QImage::save does not create folders, so writePicture would fail without this.
        QDir().mkpath(TStartupForm::EquipStatePartsFolder());
    }
    // A one-colour picture under its name in the pictures' folder.
    static void writePicture(const QString& name, Qt::GlobalColor colour)
    {
        // The explicit "PNG" overrides the .bmp ending of the names, and PNG keeps the colour
        // exact for the later comparison. A failed ASSERT leaves only this helper; the calling
        // test carries on.
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(colour);
        ASSERT_TRUE(img.save(QDir(TStartupForm::EquipStatePartsFolder()).filePath(name), "PNG"));
    }
    // One pixel is enough because the pictures are of one colour. The 0 for an empty label has
    // zero alpha, so it differs even from opaque black, which the blank picture test relies on.
    static QRgb colourOf(const QLabel* image)
    {
        const QPixmap p = image->pixmap();
        return p.isNull() ? 0 : p.toImage().pixel(0, 0);
    }
    // Calls the timer's handler directly, so a test decides when a poll happens and waits for no
    // real interval.
    static void tick() { StartupForm->TimerEquipStateViewTimer(); }
};

TEST_F(EquipStateView, APictureIsReadOnlyWhenItsStateChanges)
{
    start();
    writePicture("MainChamberEvac.bmp", Qt::blue);
    writePicture("MainChamberVent.bmp", Qt::white);
    // Entry 0 at 3 with entry 6 at 0 gives state 2, whose picture is the evacuated one. The next
    // test sets entry 6 to 1 and gets state 1 instead.
    sim().setVacuumStatus(6, 0);
    sim().setVacuumStatus(0, 3);
    tick();
    EXPECT_EQ(colourOf(StartupForm->ImageMainChamber), QColor(Qt::blue).rgb());
    EXPECT_EQ(StartupForm->EquipState[0], 2);

    // The file changes on disk; the same state reads nothing new.
    writePicture("MainChamberEvac.bmp", Qt::green);
    // The state is still 2 in both polls, so the green file stays unread and the label keeps its
    // blue.
    tick();
    tick();
    EXPECT_EQ(colourOf(StartupForm->ImageMainChamber), QColor(Qt::blue).rgb());

    // Passing through the vented state matters: it is a change, so the return to 3 below is one
    // too and reads the evacuated file afresh, now green.
    sim().setVacuumStatus(0, 0);
    tick();
    EXPECT_EQ(colourOf(StartupForm->ImageMainChamber), QColor(Qt::white).rgb());
    sim().setVacuumStatus(0, 3);
    tick();
    EXPECT_EQ(colourOf(StartupForm->ImageMainChamber), QColor(Qt::green).rgb());
}

TEST_F(EquipStateView, AMissingFileLeavesThePictureAndIsLookedForOnlyAfterAChange)
{
    start();
    writePicture("MainChamberEvac.bmp", Qt::blue);
    sim().setVacuumStatus(0, 3);
    tick();
    QFile::remove(QDir(TStartupForm::EquipStatePartsFolder()).filePath("MainChamberEvac.bmp"));
    sim().setVacuumStatus(6, 1); // the chamber light: no picture for it
    tick();
    // The state number moves on even though no picture was loaded for it; the label simply keeps
    // the last one.
    EXPECT_EQ(StartupForm->EquipState[0], 1);
    EXPECT_EQ(colourOf(StartupForm->ImageMainChamber), QColor(Qt::blue).rgb());
    // Back to evacuated: its file is gone, so the picture stays.
    sim().setVacuumStatus(6, 0);
    tick();
    // State 2 is recorded although its file could not be read. That is why the next poll sees no
    // change and leaves the restored red file alone.
    EXPECT_EQ(StartupForm->EquipState[0], 2);
    EXPECT_EQ(colourOf(StartupForm->ImageMainChamber), QColor(Qt::blue).rgb());
    // Put back while the state stays: not looked for until the next change.
    writePicture("MainChamberEvac.bmp", Qt::red);
    tick();
    EXPECT_EQ(colourOf(StartupForm->ImageMainChamber), QColor(Qt::blue).rgb());
}

TEST_F(EquipStateView, TheMaintenanceWindowGetsTheSamePicturesAndPressures)
{
    start();
    // The maintenance window must exist before the poll, since the start-up window's timer handler
    // is what passes the pictures and pressures on to it.
    CreateForm(MainteForm);
    writePicture("ColumnFIB_VENT.bmp", Qt::yellow);
    sim().setVacuumStatus(2, 0);
    tick();
    EXPECT_EQ(colourOf(StartupForm->ImageFIB), QColor(Qt::yellow).rgb());
    EXPECT_EQ(colourOf(MainteForm->ImageFIB), QColor(Qt::yellow).rgb());
    // The two windows are compared with each other, not with fixed numbers, so the check holds for
    // whatever pressures the simulator reports.
    EXPECT_EQ(MainteForm->PowerLabelMainChamber->VacData(), StartupForm->PowerLabelMainChamber->VacData());
    EXPECT_EQ(MainteForm->PowerLabelColumnFIB->VacData(), StartupForm->PowerLabelColumnFIB->VacData());
}

TEST_F(EquipStateView, WithoutTheASemTheEbColumnIsBlankAndItsPressureHidden)
{
    start();
    writePicture("BlankState.bmp", Qt::black);
    tick();
    // State 7 goes with BlankState.bmp. The FIB pressure checked below stays visible, which shows
    // that only the EB column is blanked.
    EXPECT_EQ(StartupForm->EquipState[3], 7);
    EXPECT_EQ(colourOf(StartupForm->ImageEB), QColor(Qt::black).rgb());
    EXPECT_FALSE(IsVclVisible(StartupForm->PowerLabelColumnEB));
    EXPECT_TRUE(IsVclVisible(StartupForm->PowerLabelColumnFIB));
}

TEST_F(EquipStateView, TheFibColumnPictureFollowsTheGunChamberTheBeamButtonAndTheValve)
{
    start();
    struct Case {
        int chamber;
        bool beam;
        int valve; // 2 open
        uint8_t state;
    };
    // Chamber 0 gives state 1. With the chamber at 3 the state is 3, plus 1 for an open valve,
    // plus 2 for the beam button down: button down and valve open give 3 + 1 + 2 = 6.
    const Case cases[] = { { 0, false, 0, 1 }, { 3, false, 0, 3 }, { 3, false, 2, 4 }, { 3, true, 0, 5 },
        { 3, true, 2, 6 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // All three inputs are set in each pass, so no case depends on what the one before it
        // left.
        sim().setVacuumStatus(2, c.chamber);
        sim().setValveState(20, c.valve);
        StartupForm->KyrBtnBeamOn->setDown(c.beam);
        tick();
        EXPECT_EQ(StartupForm->EquipState[4], c.state);
    }
}

TEST_F(EquipStateView, MarkingASourceOutlinesItInMagentaAndTheOthersInSilver)
{
    start();
    struct Case {
        uint8_t source;
        TColor open, foup, holder;
    };
    // Sources 0, 1 and 2 each pick one shape; 3 matches none and turns all silver. The cases share
    // one form, so an outline not reset by the next call would fail here.
    const Case cases[] = { { 0, clFuchsia, clSilver, clSilver }, { 1, clSilver, clFuchsia, clSilver },
        { 2, clSilver, clSilver, clFuchsia }, { 3, clSilver, clSilver, clSilver } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        StartupForm->MarkSampleSource(c.source);
        EXPECT_EQ(StartupForm->ShapeOpenCassette->PenColor(), c.open);
        EXPECT_EQ(StartupForm->ShapeFoupCassette->PenColor(), c.foup);
        EXPECT_EQ(StartupForm->ShapeHolderPort->PenColor(), c.holder);
    }
}

// The maintenance window's robot button opens the robot commander; a click
// on the commander's background leads on to the controllers' link window.
TEST_F(EquipStateView, TheMaintenanceWindowsRobotButtonShowsTheCommanderWhoseBackgroundShowsTheLinkWindow)
{
    start();
    CreateForm(FormRobotControllerForRorze);
    CreateForm(FormRobotCommander);
    CreateForm(MainteForm);
    // Checked first, because a click sent to a button in a hidden group would say nothing about
    // what an operator can reach.
    ASSERT_TRUE(IsVclVisible(MainteForm->KyrGroupBoxRobotController));
    userinput::SendClick(MainteForm->KyrBtnRobotController);
    EXPECT_TRUE(FormRobotCommander->isVisible());
    EXPECT_FALSE(FormRobotControllerForRorze->isVisible());

    // A click on a control of the commander is that control's, not the window's.
    userinput::SendClick(FormRobotCommander->LabelLoopCount);
    EXPECT_FALSE(FormRobotControllerForRorze->isVisible());
    // A point near the lower right corner, where no control should lie. If a layout change puts
    // one there, the ASSERT below stops the test before the click goes to the wrong target.
    const QPoint background(FormRobotCommander->width() - 4, FormRobotCommander->height() - 4);
    ASSERT_EQ(FormRobotCommander->childAt(background), nullptr);
    userinput::SendClick(FormRobotCommander, background);
    EXPECT_TRUE(FormRobotControllerForRorze->isVisible());
}

} // namespace
