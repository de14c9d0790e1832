// "Check Probe Current" over the picoammeter control and the simulated
// picoammeter: the model's address, opening and closing with refusals, the
// unit the control reports, sampling on the simulated clock and reading the
// control's settings back.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineSeries>

#include "maintenance/utility/TestPicoammeter.h"
#include "maintenance/utility/tests/ClickWithMouse.h"
#include "platform/base/Clock.h"
#include "platform/instrument/SimInstrument.h"
#include "platform/picoammeter/AxPicoammeter.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"


class PicoammeterWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SimInstrument::instance().reset();
        // The window's control gets a picoammeter the test can reach.
        SetPicoammeterFactory([this] {
            auto sim = std::make_unique<SimPicoammeter>(SimPicoammeter::kModel6485);
            meter_ = sim.get();
            return sim;
        });
        CreateForm(Form_Picoammeter);
    }
    void TearDown() override
    {
        delete Form_Picoammeter;
        SetPicoammeterFactory(nullptr);
    }
    static TForm_Picoammeter& w() { return *Form_Picoammeter; }
    static TAxPicoammeter& ax() { return *Form_Picoammeter->AxPicoAmmeter; }
    SimPicoammeter* meter_ = nullptr;
};

TEST_F(PicoammeterWindow, TheModelChoiceSetsItsAddressInTheEditAndTheControl)
{
    // Creation chooses the PCI card and model 6485.
    EXPECT_EQ(ax().InterfaceType(), 0);
    EXPECT_EQ(ax().ModelType(), 1);
    EXPECT_EQ(ax().Address(), 14);
    EXPECT_EQ(w().EdAdrs->Text(), QStringLiteral("14"));
    struct Case {
        int item;
        int address;
    };
    for (const Case& c : { Case { 0, 22 }, Case { 1, 14 } }) {
        w().RdoModel->setItemIndex(c.item);
        EXPECT_EQ(ax().ModelType(), c.item);
        EXPECT_EQ(ax().Address(), c.address) << c.item;
        EXPECT_EQ(w().EdAdrs->Text(), QString::number(c.address)) << c.item;
    }
    // "Set" sends what the edit holds.
    w().EdAdrs->setText(QStringLiteral("7"));
    w().BtnSetAdrs->Click();
    EXPECT_EQ(ax().Address(), 7);
}

TEST_F(PicoammeterWindow, OpenAndCloseThatAreRefusedPutTheButtonBackAndSamplingFollowsTheConnection)
{
    ASSERT_NE(meter_, nullptr);
    EXPECT_FALSE(w().BtnSampling->isEnabled());

    meter_->FailNextOpen();
    maintenancetests::ClickWithMouse(w().BtnOpen);
    EXPECT_FALSE(w().BtnOpen->Down());
    EXPECT_FALSE(w().BtnSampling->isEnabled());
    EXPECT_FALSE(meter_->IsOpen());

    // Nothing answers at the other model's address either.
    w().RdoModel->setItemIndex(0);
    maintenancetests::ClickWithMouse(w().BtnOpen);
    EXPECT_FALSE(w().BtnOpen->Down());
    w().RdoModel->setItemIndex(1);

    maintenancetests::ClickWithMouse(w().BtnOpen);
    EXPECT_TRUE(w().BtnOpen->Down());
    EXPECT_TRUE(w().BtnSampling->isEnabled());
    EXPECT_TRUE(meter_->IsOpen());

    meter_->FailNextClose();
    maintenancetests::ClickWithMouse(w().BtnOpen);
    EXPECT_TRUE(w().BtnOpen->Down());
    EXPECT_TRUE(w().BtnSampling->isEnabled());

    maintenancetests::ClickWithMouse(w().BtnOpen);
    EXPECT_FALSE(w().BtnOpen->Down());
    EXPECT_FALSE(w().BtnSampling->isEnabled());
    EXPECT_FALSE(meter_->IsOpen());
}

TEST_F(PicoammeterWindow, TheUnitAndTheDebugColourFollowWhatTheControlReports)
{
    EXPECT_EQ(w().LblpAnA->text(), QStringLiteral("pA"));
    w().RdoIonElec->setItemIndex(1);
    EXPECT_EQ(ax().IonElectron(), 1);
    EXPECT_EQ(w().LblpAnA->text(), QStringLiteral("nA"));
    // The control went back to ions on its own: the next mode change shows
    // its report, not the choice still shown.
    ax().SetIonElectron(0);
    w().RdoUser->setItemIndex(1);
    EXPECT_EQ(ax().UserMode(), 1);
    EXPECT_EQ(w().RdoIonElec->ItemIndex(), 1);
    EXPECT_EQ(w().LblpAnA->text(), QStringLiteral("pA"));

    w().RdoDebug->setItemIndex(1);
    EXPECT_TRUE(ax().DebugMode());
    EXPECT_EQ(ControlColor(w().RdoDebug), clGreen);
    w().RdoDebug->setItemIndex(0);
    EXPECT_EQ(ControlColor(w().RdoDebug), clBtnFace);
}

TEST_F(PicoammeterWindow, SamplingReadsTheSimulatedProbeCurrentUntilItStops)
{
    SimInstrument::instance().setIonProbeCurrent(48.0);
    maintenancetests::ClickWithMouse(w().BtnOpen);
    maintenancetests::ClickWithMouse(w().BtnSampling);
    ASSERT_TRUE(ax().SamplingStart());
    testenv::clock().sleep(10 * TAxPicoammeter::kSamplingMs);
    const int sampled = ax().Series()->count();
    EXPECT_GE(sampled, 9);
    for (const QPointF& p : ax().Series()->points())
        EXPECT_NEAR(p.y(), 48.0, 0.5);

    // The electron beam reads in nA, on a fresh chart.
    meter_->SetElectronCurrent(2.5e-9);
    w().RdoIonElec->setItemIndex(1);
    testenv::clock().sleep(4 * TAxPicoammeter::kSamplingMs);
    ASSERT_GE(ax().Series()->count(), 3);
    EXPECT_NEAR(ax().LastReading(), 2.5, 0.03);

    maintenancetests::ClickWithMouse(w().BtnSampling);
    EXPECT_FALSE(ax().SamplingStart());
    const int stopped = ax().Series()->count();
    testenv::clock().sleep(4 * TAxPicoammeter::kSamplingMs);
    EXPECT_EQ(ax().Series()->count(), stopped);

    // Closing the instrument ends a sampling that runs.
    maintenancetests::ClickWithMouse(w().BtnSampling);
    ASSERT_TRUE(ax().SamplingStart());
    maintenancetests::ClickWithMouse(w().BtnOpen);
    EXPECT_FALSE(ax().SamplingStart());
    EXPECT_FALSE(w().BtnSampling->Down());
    EXPECT_FALSE(w().BtnSampling->isEnabled());
}

TEST_F(PicoammeterWindow, ReadShowsTheControlsSettings)
{
    ax().SetInterfaceType(1);
    ax().SetModelType(0);
    ax().SetAddress(9);
    ax().SetCurrentData(123.456);
    ax().SetDebugMode(true);
    ax().SetUserMode(1);
    ax().SetIonElectron(1);
    ax().SetEditMode(true);
    w().BtnRead->Click();
    EXPECT_EQ(w().RdoInterface->ItemIndex(), 1);
    EXPECT_EQ(w().RdoModel->ItemIndex(), 0);
    // Selecting model 485 would send that model's address: the read one stays.
    EXPECT_EQ(w().EdAdrs->Text(), QStringLiteral("9"));
    EXPECT_EQ(ax().Address(), 9);
    EXPECT_EQ(w().EdCurProbe->Text(), QStringLiteral("123.46"));
    EXPECT_EQ(w().RdoDebug->ItemIndex(), 1);
    EXPECT_EQ(w().RdoUser->ItemIndex(), 1);
    EXPECT_EQ(w().RdoIonElec->ItemIndex(), 1);
    EXPECT_EQ(w().RdoEdit->ItemIndex(), 1);
    EXPECT_EQ(w().LblpAnA->text(), QStringLiteral("nA"));
    EXPECT_FALSE(w().BtnSampling->Down());
    // The chart's scale is set from the edit.
    w().EdCurProbe->setText(QStringLiteral("30.5"));
    w().BtnSetCurProbe->Click();
    EXPECT_DOUBLE_EQ(ax().CurrentData(), 30.5);
}
