// The SE/SI and CPD detector ramps against the simulated instrument, on the
// simulated clock, with the maintenance window supplying the set values and
// the detector choice.
#include <cmath>
#include <optional>

#include "foundation/config/InstalledOptions.h"
#include "foundation/controls/RZNEdit.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "maintenance/utility/CPDctrl.h"
#include "maintenance/utility/SEIDctrl.h"
#include "platform/instrument/SockServers.h"
#include "platform/testing/TestEnv.h"
#include "shell/main/KyrMainForm.h"
#include "shell/login/tests/LoginFixture.h"
#include "foundation/config/Option.h"
#include "foundation/config/ParamHandle.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/vcl/Buttons.h"

namespace detectorramptest
{

// Drives the ramps by hand: a test sets the page's values, moves the simulated clock by one timer
// interval and compares what reached the simulated instrument. The SEID ramp works on a link of
// the test's own, whose power the test switches.
class DetectorRampTest : public LoginTest
{
protected:
    // The ramps go before the link, because the SEID ramp was given a bare pointer to it. The
    // login fixture's own teardown comes last.
    void TearDown() override
    {
        seid_.reset();
        cpd_.reset();
        link_.reset();
        LoginTest::TearDown();
    }
    static SimInstrument& sim() { return SimInstrument::instance(); }
    // The maintenance page's set values (kV, kV/s) and a forced choice.
    void startSEID(double siVC, double siRate, double seVC, double seRate, uint8_t choice)
    {
        // Has to come first, since the values below are written into the maintenance window's
        // edits.
        start();
        link_ = std::make_unique<TKyrCom>();
        MainteForm->ReSI_VC->setValue(siVC);
        MainteForm->ReSI_Rate->setValue(siRate);
        MainteForm->ReSE_VC->setValue(seVC);
        MainteForm->ReSE_Rate->setValue(seRate);
        // The forced choice replaces the operator's: 0 stands for SE and 1 for SI.
        MainteForm->SEIDSelectionForced = true;
        MainteForm->SEIDForcedSelection = choice;
        seid_ = std::make_unique<TSEIDctrl>(nullptr, link_.get());
        // The global only points at the ramp; seid_ stays the owner.
        SEIDctrl = seid_.get();
        // Whatever start-up and construction sent is dropped, so the tests see the ramp's own
        // calls.
        sim().clearCalls();
    }
    // One tick of the ramp at its present interval; what it sent, in order:
    // "+" / "-" for the polarity, "SE v" / "SI v" for the voltages.
    QStringList tickSEID()
    {
        // Cleared before each tick, so the list returned belongs to that tick alone. The interval
        // is asked for anew each time because it changes between ramping and holding.
        sim().clearCalls();
        testenv::clock().sleep(seid_->TimerInterval());
        return sent();
    }
    static QStringList sent()
    {
        // Only the polarity and the SE/SI voltages are picked out, in the order sent; other calls
        // are passed over. An empty list therefore means that neither was sent, not that the
        // instrument heard nothing.
        QStringList out;
        for (const SimCall& c : sim().calls()) {
            if (c.server == SockServer::CPD98 && c.slot == 9)
                out << (c.args.value(0).toInt() == 0 ? QStringLiteral("-") : QStringLiteral("+"));
            else if (c.server == SockServer::Optics && c.slot == 34)
                out << (c.args.value(0).toInt() == 0 ? QStringLiteral("SE ") : QStringLiteral("SI "))
                        + QString::number(c.args.value(1).toDouble(), 'f', 2);
        }
        return out;
    }
    std::unique_ptr<TKyrCom> link_;
    std::unique_ptr<TSEIDctrl> seid_;
    std::unique_ptr<TCPDctrl> cpd_;
};

// Follows the states in order: 0 waits for power, 1 is the power-up ramp on the SI side, 2 means
// that ramp has arrived, and 3 follows the chosen detector and holds it.
TEST_F(DetectorRampTest, TheSEIDRampGoesFromPowerUpToTheChosenDetectorAndHolds)
{
    startSEID(-1.6, 5.0, 2.0, 5.0, 0);
    // No power: nothing is sent and the ramp waits.
    EXPECT_TRUE(tickSEID().isEmpty());
    EXPECT_EQ(seid_->State(), 0);

    link_->SEIDPowerOn();
    // Power seen: the SI ramp of the page starts; 1.6 kV is within 1.1 steps
    // of 1.5 kV (5 kV/s at 300 ms) and is reached in one tick.
    EXPECT_EQ(tickSEID(), (QStringList { "-", "SI -1.60" }));
    EXPECT_EQ(seid_->State(), 2);
    EXPECT_EQ(seid_->TimerInterval(), TSEIDctrl::kRampIntervalMs);
    // The choice (SE) follows: SI drops to 0 at once, SE takes 2.0 kV in two
    // ticks, each step after the positive polarity.
    EXPECT_EQ(tickSEID(), (QStringList { "-", "SI 0.00", "+", "SE 1.50" }));
    // 2.0 kV was more than 1.1 steps (1.65 kV) away, so the tick before took one whole step of 1.5
    // kV. The 0.5 kV left is within reach and this tick lands on the set value.
    EXPECT_EQ(tickSEID(), (QStringList { "+", "SE 2.00" }));
    EXPECT_EQ(seid_->State(), 3);
    EXPECT_EQ(seid_->TimerInterval(), TSEIDctrl::kHoldIntervalMs);
    // Holding sends nothing as long as the choice stays the same.
    EXPECT_TRUE(tickSEID().isEmpty());
    EXPECT_EQ(GetCaption(MainteForm->KyrLabVC_SE), QStringLiteral("2.00 kV"));
    EXPECT_EQ(GetCaption(MainteForm->KyrLabVC_SI), QStringLiteral("0.00 kV"));

    // A new choice while holding restarts a ramp and stays in state 3.
    MainteForm->SEIDForcedSelection = 1;
    // The side being left goes to zero before the other is raised, each behind its own polarity:
    // positive for SE, negative for SI.
    EXPECT_EQ(tickSEID(), (QStringList { "+", "SE 0.00", "-", "SI -1.60" }));
    EXPECT_TRUE(seid_->ModeSI());
    EXPECT_EQ(seid_->State(), 3);
}

TEST_F(DetectorRampTest, APowerDropSendsZeroAndPowerBackRestartsTheSIRamp)
{
    // At 1 kV/s and 300 ms a step is 0.3 kV, so three ticks reach -0.9 of the -1.0 kV asked for.
    // That leaves the power to fail in the middle of the ramp.
    startSEID(-1.0, 1.0, 2.0, 1.0, 0);
    link_->SEIDPowerOn();
    tickSEID();
    tickSEID();
    tickSEID();
    // Still on the power-up ramp, 0.3 kV per tick.
    ASSERT_NEAR(seid_->GetSIVoltage(), -0.9, 1e-9);
    ASSERT_EQ(seid_->State(), 1);
    link_->SEIDPowerOff();
    // The drop is answered once with zero; after that the ramp waits in state 0 and sends nothing.
    EXPECT_EQ(tickSEID(), (QStringList { "-", "SI 0.00" }));
    EXPECT_EQ(seid_->State(), 0);
    EXPECT_TRUE(tickSEID().isEmpty());

    link_->SEIDPowerOn();
    // The power-up ramp starts again on the ion side, 0.3 kV per tick.
    EXPECT_EQ(tickSEID(), (QStringList { "-", "SI -0.30" }));
    EXPECT_EQ(seid_->State(), 1);
    EXPECT_TRUE(seid_->ModeSI());
}

// The SI side uses the fast rate so that it arrives in one tick, while SE uses 1 kV/s so that its
// single steps can be seen.
TEST_F(DetectorRampTest, StartSEFromSIDropsSIAtOnceAndRampsSEWithThePositivePolarity)
{
    startSEID(-1.0, 5.0, 1.0, 1.0, 1);
    link_->SEIDPowerOn();
    // The first tick brings SI to its set value, the second takes up the choice of SI, which is
    // already reached, and holds.
    tickSEID();
    tickSEID();
    // An exact comparison: the last step must land on the set value itself, not on a sum of steps.
    ASSERT_EQ(seid_->GetSIVoltage(), -1.0);
    ASSERT_EQ(seid_->State(), 3);
    MainteForm->SEIDForcedSelection = 0;
    EXPECT_EQ(tickSEID(), (QStringList { "-", "SI 0.00", "+", "SE 0.30" }));
    EXPECT_EQ(tickSEID(), (QStringList { "+", "SE 0.60" }));
    EXPECT_EQ(tickSEID(), (QStringList { "+", "SE 0.90" }));
    // At 0.60 the remaining 0.40 was more than 1.1 steps (0.33), so a whole step followed. From
    // 0.90 the last 0.10 is within reach and the ramp ends on 1.00.
    EXPECT_EQ(tickSEID(), (QStringList { "+", "SE 1.00" }));
}

TEST_F(DetectorRampTest, TheCPDInputChangesSignOnlyNearZeroAndBiasWaitsForIt)
{
    start();
    cpd_ = std::make_unique<TCPDctrl>(nullptr);
    // Ticks until the ramp ends, at most 100 times, so a ramp that never settles fails the test
    // instead of hanging it.
    const auto runToEnd = [this](std::vector<std::pair<double, double>>* path) {
        for (int i = 0; i < 100 && cpd_->Ramping(); ++i) {
            // Voltage and sign are taken before the tick, because the rule concerns the value from
            // which the sign changed. The limit of 0.11 is one 0.1 kV step with a little room for
            // rounding.
            const bool wasNear = std::fabs(cpd_->GetMcpIn()) < 0.11;
            const bool wasNegative = cpd_->IsNegative();
            testenv::clock().sleep(TCPDctrl::kRampIntervalMs);
            // The polarity never changes away from zero.
            if (cpd_->IsNegative() != wasNegative) {
                EXPECT_TRUE(wasNear) << cpd_->GetMcpIn();
            }
            if (path)
                path->push_back({ cpd_->GetMcpIn(), cpd_->GetMcpBias() });
        }
        EXPECT_FALSE(cpd_->Ramping());
    };
    // Brings both outputs to a known positive start; the crossing through zero is examined in the
    // second run.
    cpd_->RampMcpIn(0.5);
    cpd_->RampMcpBias(0.2);
    runToEnd(nullptr);
    ASSERT_DOUBLE_EQ(cpd_->GetMcpIn(), 0.5);
    ASSERT_DOUBLE_EQ(cpd_->GetMcpBias(), 0.2);
    EXPECT_FALSE(cpd_->IsNegative());

    sim().clearCalls();
    // The input has to cross zero while BIAS rises, so BIAS must be seen to wait until the sign
    // has changed.
    cpd_->RampMcpIn(-0.5);
    cpd_->RampMcpBias(0.6);
    std::vector<std::pair<double, double>> path;
    runToEnd(&path);
    // The input needs four ticks to go from 0.5 to 0.1, then turns to -0.2 in one tick and needs
    // three more to reach -0.5. BIAS climbs from 0.2 to 0.6 in those last four, which makes eight.
    ASSERT_GE(path.size(), 8u);
    // 0.1 kV per tick down to near zero, BIAS held all the while.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(path[i].first, 0.4 - 0.1 * static_cast<double>(i), 1e-9) << i;
        EXPECT_DOUBLE_EQ(path[i].second, 0.2) << i;
    }
    // Negative from the tick that found it near zero, and BIAS moves with it.
    EXPECT_NEAR(path[4].first, -0.2, 1e-9);
    EXPECT_NEAR(path[4].second, 0.3, 1e-9);
    EXPECT_TRUE(cpd_->IsNegative());
    EXPECT_DOUBLE_EQ(cpd_->GetMcpIn(), -0.5);
    EXPECT_DOUBLE_EQ(cpd_->GetMcpBias(), 0.6);
    // The supply gets magnitudes on its 0..10 scale; the sign is the polarity.
    const auto calls = sim().callsTo(SockServer::CPD98, 7);
    ASSERT_FALSE(calls.empty());
    for (const SimCall& c : calls)
        EXPECT_GE(c.args.value(0).toDouble(), 0.0);
    // The scale maps 1.5 kV to 10, so an input of 0.5 kV is sent as about 3.33 and a BIAS of 0.6
    // kV as 4. Slot 7 carries the input and slot 8 the BIAS.
    EXPECT_NEAR(calls.back().args.value(0).toDouble(), 0.5 * 10 / 1.5, 1e-9);
    EXPECT_NEAR(sim().callsTo(SockServer::CPD98, 8).back().args.value(0).toDouble(), 0.6 * 10 / 1.5, 1e-9);
}

TEST_F(DetectorRampTest, ACPDBeamShiftOutsideTenIsRefusedWithItsValueAndNothingIsSent)
{
    start();
    cpd_ = std::make_unique<TCPDctrl>(nullptr);
    // Both limits belong to the allowed range: 10 and -10 are sent unchanged, once per axis, X on
    // slot 15 and Y on slot 16.
    for (const double inside : { 3.5, 10.0, -10.0 }) {
        sim().clearCalls();
        cpd_->SetBeamShiftX(inside);
        cpd_->SetBeamShiftY(inside);
        const auto x = sim().callsTo(SockServer::Optics, 15);
        const auto y = sim().callsTo(SockServer::Optics, 16);
        ASSERT_EQ(x.size(), 1u) << inside;
        ASSERT_EQ(y.size(), 1u) << inside;
        EXPECT_DOUBLE_EQ(x[0].args.value(0).toDouble(), inside);
        EXPECT_DOUBLE_EQ(y[0].args.value(0).toDouble(), inside);
    }
    // The message gives the number in its shortest form, 12 and not 12.0, but keeps a fraction
    // such as 10.5.
    const struct {
        double asked;
        const char* message;
    } outside[] = { { 12.0, "CPD beam shift X: 12 is outside -10 to 10; it is not sent." },
        { -15.0, "CPD beam shift X: -15 is outside -10 to 10; it is not sent." },
        { 10.5, "CPD beam shift X: 10.5 is outside -10 to 10; it is not sent." } };
    for (const auto& c : outside) {
        sim().clearCalls();
        try {
            cpd_->SetBeamShiftX(c.asked);
            // Reached only when no exception came, which would otherwise pass unnoticed.
            ADD_FAILURE() << c.asked << " was not refused";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QLatin1String(c.message));
        }
        EXPECT_THROW(cpd_->SetBeamShiftY(c.asked), Exception) << c.asked;
        // Checked after both refusals, so it covers the X and the Y call together.
        EXPECT_TRUE(sim().callsTo(SockServer::Optics, 15).empty()) << c.asked;
        EXPECT_TRUE(sim().callsTo(SockServer::Optics, 16).empty()) << c.asked;
    }
}

TEST_F(DetectorRampTest, TheMaintenanceWindowMakesTheOneRampTheOptionsCallFor)
{
    struct Case {
        bool seid;
        bool cpd;
        bool seidMade;
        bool cpdMade;
    };
    start();
    link_ = std::make_unique<TKyrCom>();
    // The global link is exchanged for the test's own and has to be put back before the fixture
    // destroys link_, or it would point at a dead object.
    TKyrCom* const startupLink = KyrCom;
    KyrCom = link_.get();
    // With both options set only the SEID ramp is made; CPD gets its ramp when SEID is absent, and
    // with neither option there is none.
    for (const Case& c : { Case { true, true, true, false }, Case { false, true, false, true },
             Case { false, false, false, false } }) {
        // The former case's ramps are removed first, so what is found afterwards was made by this
        // call. Deleting a null pointer does nothing, so a case that made no ramp needs no test
        // here.
        delete SEIDctrl;
        delete MainteForm->CPDctrl;
        MainteForm->CPDctrl = nullptr;
        KyrOption->SetOption(QStringLiteral("SEID"), c.seid);
        KyrOption->SetOption(QStringLiteral("CPD"), c.cpd);
        MainteForm->SetupDetectorRamps();
        EXPECT_EQ(SEIDctrl != nullptr, c.seidMade) << c.seid << c.cpd;
        EXPECT_EQ(MainteForm->CPDctrl != nullptr, c.cpdMade) << c.seid << c.cpd;
    }
    delete SEIDctrl;
    KyrCom = startupLink;
}

TEST_F(DetectorRampTest, TheDetectorButtonsStartTheSEIDRampOfTheChoiceAndMoveTheLevelsOncePerSide)
{
    start();
    link_ = std::make_unique<TKyrCom>();
    TKyrCom* const startupLink = KyrCom;
    KyrCom = link_.get();
    delete SEIDctrl;
    KyrOption->SetOption(QStringLiteral("SEID"), true);
    MainteForm->SetupDetectorRamps();
    ASSERT_NE(SEIDctrl, nullptr);
    // The page's levels: contrast 4.5 for SE and 5.0 for SI, as it starts.
    EXPECT_DOUBLE_EQ(MainteForm->ReSE_Cont->Value(), 4.5);
    EXPECT_DOUBLE_EQ(MainteForm->ReSI_Cont->Value(), 5.0);
    // Gives the last contrast sent, or no value when none was. That keeps "nothing sent" apart
    // from a contrast of 0.
    const auto contrastSent = [] {
        const auto calls = sim().callsTo(SockServer::Optics, 19);
        return calls.empty() ? std::optional<double>() : std::optional<double>(calls.back().args.value(0).toDouble());
    };
    // The reference for all steps, read before any button is pressed: the buttons shift the
    // present contrast instead of setting the page's level.
    const double before = link_->GetContrast();

    struct Step {
        bool electron;
        bool modeSI;
        std::optional<double> contrast;  // the contrast sent; none: nothing sent
    };
    // The shift is the difference of the two levels, 5.0 - 4.5 = 0.5. The first ion press adds it,
    // the second must not add it again, and the electron press takes it away.
    const Step steps[] = { { false, true, before + 0.5 }, { false, true, std::nullopt }, { true, false, before } };
    for (const Step& st : steps) {
        sim().clearCalls();
        TSpeedButton* b = st.electron ? Form_KyrMain->BtnDetecElec : Form_KyrMain->BtnDetecIon;
        // Click() runs the handler but does not press the button down as the mouse would, so the
        // down state is set first.
        b->setDown(true);
        b->Click();
        EXPECT_EQ(SEIDctrl->ModeSI(), st.modeSI) << st.electron;
        const std::optional<double> sent = contrastSent();
        // Must stop the test on a mismatch, since the expected value is read below whenever
        // something was sent.
        ASSERT_EQ(sent.has_value(), st.contrast.has_value()) << st.electron;
        // One step of 12 bits over 10 is about 0.0024, so the tolerance leaves room for two of
        // them.
        if (sent) {
            // The contrast read back is a 12-bit output over 0..10.
            EXPECT_NEAR(*sent, *st.contrast, 0.005) << st.electron;
        }
    }
    // The ramp is deleted while its link still exists, and only then is the start-up link put
    // back.
    delete SEIDctrl;
    KyrCom = startupLink;
}

TEST_F(DetectorRampTest, TheDetectorButtonsRampTheCPDToTheSidesValuesAndMoveItsShiftByTheirDifference)
{
    start();
    // SEID has to be off, because it takes precedence and no CPD ramp would be made.
    KyrOption->SetOption(QStringLiteral("SEID"), false);
    KyrOption->SetOption(QStringLiteral("CPD"), true);
    delete MainteForm->CPDctrl;
    MainteForm->CPDctrl = nullptr;
    MainteForm->SetupDetectorRamps();
    ASSERT_NE(MainteForm->CPDctrl, nullptr);
    {
        TParamHandle params;
        params.SetDataBaseName(QStringLiteral("KyrDataBase"));
        params.SetTableName(QStringLiteral("CPDpara.db"));
        // The answer is laid ready before Open, which may ask a question and would find nobody to
        // reply.
        testenv::dialogs().answer(mrYes);
        params.Open();
        ASSERT_TRUE(params.Opened());
        const std::pair<const char*, double> values[] = { { "E-IN", 0.8 }, { "E-BIAS", 0.4 }, { "E-SHIFT-X", 1.5 },
            { "E-SHIFT-Y", -0.5 }, { "I-IN", -0.6 }, { "I-BIAS", 0.3 }, { "I-SHIFT-X", 0.5 }, { "I-SHIFT-Y", 0.5 } };
        for (const auto& [name, value] : values)
            params.SetParam(QLatin1String(name), QString(), value);
        params.Close();
    }
    TCPDctrl& cpd = *MainteForm->CPDctrl;
    struct Step {
        bool electron;
        double in, bias;
        std::optional<double> shiftX, shiftY;  // what is sent; none: no move
    };
    // The shift starts at 0 and moves by ion minus electron: X by 0.5 - 1.5 = -1.0, Y by 0.5 + 0.5
    // = 1.0. A second ion press moves nothing, and the electron press brings both back to 0.
    const Step steps[] = { { false, -0.6, 0.3, -1.0, 1.0 }, { false, -0.6, 0.3, std::nullopt, std::nullopt },
        { true, 0.8, 0.4, 0.0, 0.0 } };
    for (const Step& st : steps) {
        sim().clearCalls();
        TSpeedButton* b = st.electron ? Form_KyrMain->BtnDetecElec : Form_KyrMain->BtnDetecIon;
        b->setDown(true);
        b->Click();
        const auto x = sim().callsTo(SockServer::Optics, 15);
        const auto y = sim().callsTo(SockServer::Optics, 16);
        ASSERT_EQ(x.empty(), !st.shiftX.has_value()) << st.electron;
        if (st.shiftX) {
            EXPECT_NEAR(x.back().args.value(0).toDouble(), *st.shiftX, 1e-9) << st.electron;
            EXPECT_NEAR(y.back().args.value(0).toDouble(), *st.shiftY, 1e-9) << st.electron;
            // The next read-back sees the shift sent.
            WaitWithMessages(200);
        }
        // A repeated press of the same side may leave nothing to ramp; the loop then ends at once
        // and the values must still stand.
        for (int i = 0; i < 100 && cpd.Ramping(); ++i)
            testenv::clock().sleep(TCPDctrl::kRampIntervalMs);
        EXPECT_NEAR(cpd.GetMcpIn(), st.in, 1e-9) << st.electron;
        EXPECT_NEAR(cpd.GetMcpBias(), st.bias, 1e-9) << st.electron;
    }
}

// Here one axis alone would leave the field: from 0 the switch asks for X 1 and Y 12.
TEST_F(DetectorRampTest, ADetectorButtonWhoseShiftWouldLeaveTheCPDFieldSendsNoShiftAndSaysSo)
{
    start();
    KyrOption->SetOption(QStringLiteral("SEID"), false);
    KyrOption->SetOption(QStringLiteral("CPD"), true);
    delete MainteForm->CPDctrl;
    MainteForm->CPDctrl = nullptr;
    MainteForm->SetupDetectorRamps();
    ASSERT_NE(MainteForm->CPDctrl, nullptr);
    {
        TParamHandle params;
        params.SetDataBaseName(QStringLiteral("KyrDataBase"));
        params.SetTableName(QStringLiteral("CPDpara.db"));
        testenv::dialogs().answer(mrYes);
        params.Open();
        ASSERT_TRUE(params.Opened());
        // The ion side's Y shift lies 12 above the electron side's: the
        // switch would take the shift past the field's 10.
        const std::pair<const char*, double> values[] = { { "E-IN", 0.8 }, { "E-BIAS", 0.4 }, { "E-SHIFT-X", 0.0 },
            { "E-SHIFT-Y", 0.0 }, { "I-IN", -0.6 }, { "I-BIAS", 0.3 }, { "I-SHIFT-X", 1.0 }, { "I-SHIFT-Y", 12.0 } };
        for (const auto& [name, value] : values)
            params.SetParam(QLatin1String(name), QString(), value);
        params.Close();
    }
    // Calls and dialogs are cleared after the table is filled, so what follows comes from the
    // button press alone.
    sim().clearCalls();
    testenv::dialogs().clear();
    TSpeedButton* ion = Form_KyrMain->BtnDetecIon;
    ion->setDown(true);
    ion->Click();
    // X would be within range by itself, yet it must not go out either, or the beam would be moved
    // on one axis only.
    EXPECT_TRUE(sim().callsTo(SockServer::Optics, 15).empty()) << "neither shift goes out";
    EXPECT_TRUE(sim().callsTo(SockServer::Optics, 16).empty());
    const QStringList texts = testenv::dialogs().texts();
    // A single message is expected for the whole press, naming the axis and the value that was
    // refused.
    ASSERT_EQ(texts.size(), 1) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts[0].startsWith(QLatin1String("CPD beam shift Y: 12"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains(QLatin1String("outside -10 to 10"))) << texts[0].toStdString();
}

} // namespace detectorramptest
