/*
 * Drives the SEM data object z() against a simulated column and checks what arrives there. A
 * set-point goes from z() through the link can(), which keeps the last value and sends frames, to
 * column(), which records the frames with their arrival times. The tests therefore look at three
 * places: the value z() reports, the value the link holds, and the frames or state of the column.
 * Many of them clear the recorded frames after their set-up, so that an empty list proves that the
 * step under test sent nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "columns/asem/tests/ZSEMSequenceFixture.h"
#include "foundation/link/InstrumentLink.h"

namespace zsemdatatest
{
// (identifier, milliseconds after the first frame) of what the column got.
using Timed = std::vector<std::pair<int, int64_t>>;
} // namespace zsemdatatest

class ZSEMDataOps : public ZSEMSequenceTest
{
protected:
    // Pairs the two recorded lists by index and subtracts the first arrival, so the expected lists
    // start at 0 whatever the clock showed. With no frames the loop does not run and front() is
    // not reached on an empty list.
    zsemdatatest::Timed timedFrames() const
    {
        const std::vector<TCanObject> frames = driver_->column().received();
        const std::vector<int64_t> at = driver_->column().receivedAt();
        zsemdatatest::Timed out;
        for (size_t i = 0; i < frames.size(); ++i)
            // The frame record is packed: its identifier is copied out, never bound to.
            out.emplace_back(static_cast<uint16_t>(frames[i].Id), at[i] - at.front());
        return out;
    }
    // Keeps the order of arrival, so back() is the latest frame with that identifier.
    std::vector<TCanObject> framesOf(int id) const
    {
        std::vector<TCanObject> out;
        for (const TCanObject& f : driver_->column().received())
            if (f.Id == id)
                out.push_back(f);
        return out;
    }
};

TEST_F(ZSEMDataOps, AFreshInstallationStartsFromTheDefaultsOfEveryTable)
{
    for (int mode : { 1, 2 })
        for (int ap = 1; ap <= 6; ++ap) {
            const TZSEMApData& r = *z().Aperture(mode, ap);
            EXPECT_EQ(r.GunAlignAtX, 0);
            EXPECT_EQ(r.ApAlignAtY, 0);
            EXPECT_EQ(r.StigBalXP, 2048);
            EXPECT_EQ(r.StigBalYM, 2048);
            EXPECT_DOUBLE_EQ(r.Contrast, 5.0);
        }
    EXPECT_EQ(z().BaseApNo, 1);
    EXPECT_EQ(z().BaseAcc, 3000);
    EXPECT_EQ(z().GunAlignBlkX, 22936);
    EXPECT_EQ(z().GunAlignBlkY, -3276);
    EXPECT_EQ(z().WD, 5500000);
    // Beam conditions are numbered from 10 to 14, not from 0; the lookup of 15 below gives a null
    // pointer.
    for (int n = 10; n <= 14; ++n) {
        const TZSEMBeamCond& c = *z().Condition(n);
        EXPECT_EQ(c.EHT, 10000);
        EXPECT_EQ(c.ApertureNo, 1);
        EXPECT_EQ(c.CLMode, 1);
        EXPECT_EQ(c.WorkD, 6250000);
        EXPECT_DOUBLE_EQ(c.Contrast, 5.0);
    }
    // Lookups outside the tables return null instead of a neighbouring record, so a caller with an
    // unchecked number must test the pointer before using it.
    EXPECT_EQ(z().Condition(15), nullptr);
    EXPECT_EQ(z().Aperture(0, 3), nullptr);
    EXPECT_EQ(z().Aperture(1, 7), nullptr);
    EXPECT_TRUE(column().received().empty()) << "creation sends nothing";
}

TEST_F(ZSEMDataOps, AnApertureSendsItsNumberThenItsFourTablesTwoHundredMillisecondsApartAndOnlyOnce)
{
    TZSEMApData& r = *z().Aperture(1, 3);
    r.GunAlignAtX = 10;
    r.GunAlignAtY = 20;
    r.GunAlignX = 100;
    r.GunAlignY = -50;
    r.ApAlignAtX = 1;
    r.ApAlignX = 7;
    r.StigBalXP = 2000;
    r.StigmaX = 33;
    z().SetApertureNo(3);
    // 0x502 comes twice: first with the aperture number, then with the aperture alignment as the
    // second of the four tables. Dropping either as a duplicate would lose data.
    EXPECT_EQ(timedFrames(),
        (zsemdatatest::Timed { { 0x502, 0 }, { 0x501, 200 }, { 0x502, 400 }, { 0x52E, 600 }, { 0x50A, 800 } }));
    const SimACanColumn::State s = column().state();
    EXPECT_EQ(s.apNo, 3);
    // 100 + 10 = 110 is sent as -110, and for Y -50 + 20 = -30 is sent as 30. The aperture
    // alignment is not negated: 7 + 1 arrives as 8.
    EXPECT_EQ(s.gunAlignX, -110) << "offset added, then negated by the link";
    EXPECT_EQ(s.gunAlignY, -(-30));
    EXPECT_EQ(s.apAlignX, 8);
    EXPECT_EQ(s.stigmaX, 33);
    EXPECT_EQ(z().GunAlignAtX, 10);
    EXPECT_EQ(z().GetGunAlignX(), 100) << "read back relative to the offset";

    column().clearReceived();
    // The number is already in force, so neither it nor the tables go out again.
    z().SetApertureNo(3);
    EXPECT_TRUE(column().received().empty());
}

TEST_F(ZSEMDataOps, TheCondenserModeTheColumnAlreadyHasIsOnlyStored)
{
    // Sets the mode on the link directly, so the link is already in mode 2 while z() has not been
    // told.
    can().SetCLMode(2);
    column().clearReceived();
    z().SetCLMode(2);
    EXPECT_EQ(z().CLMode, 2);
    EXPECT_TRUE(column().received().empty());

    z().SetCLMode(1);
    ASSERT_FALSE(framesOf(0x50C).empty());
    EXPECT_EQ(framesOf(0x50C).back().Data[0], 1);
    EXPECT_EQ(can().CLMode, 1);
}

TEST_F(ZSEMDataOps, ApertureTablesOutsideTheTableAreIgnored)
{
    // Modes run from 1 to 2 and apertures from 1 to 6; the pairs step just outside at both ends of
    // both ranges.
    const std::pair<int, int> outside[] = { { 0, 3 }, { 1, 7 }, { 3, 1 }, { 2, 0 } };
    for (const auto& [mode, ap] : outside) {
        z().ApplyApertureData(mode, ap);
        EXPECT_TRUE(column().received().empty()) << mode << "/" << ap;
    }
}

TEST_F(ZSEMDataOps, AnAlignmentPlusItsOffsetWrapsToTheColumnsSixteenBits)
{
    z().SetGunAlignAtX(10000);
    z().SetGunAlignX(30000);
    // 30000 + 10000 = 40000 does not fit a signed 16-bit field and becomes -25536; the link
    // negates that to 25536. Taking the offset off again gives -35536, which wraps back to 30000,
    // so the caller still reads what was set.
    EXPECT_EQ(can().GunAlignX, static_cast<int16_t>(40000 - 65536));
    EXPECT_EQ(column().state().gunAlignX, 65536 - 40000) << "sent negated";
    EXPECT_EQ(z().GetGunAlignX(), 30000);
}

TEST_F(ZSEMDataOps, TheBeamShiftAbsorbsTheLimitAndThePanShiftStays)
{
    struct Case {
        double beam, pan, sentUm, beamAfter;
    };
    // The sum of beam and pan is held within 20 either way, and the beam part gives up the excess.
    // For 15 + 10 = 25 the beam drops to 10; for 30 - 5 = 25 it drops to 25, since 25 - 5 is 20.
    const Case cases[] = {
        { 15.0, 10.0, 20.0, 10.0 },
        { -15.0, -10.0, -20.0, -10.0 },
        { 5.0, 10.0, 15.0, 5.0 },
        { 30.0, -5.0, 20.0, 25.0 },
    };
    // A factor other than 1 shows that the limit applies before scaling: a sum of 25 is cut to 20
    // and reaches the link as 40.
    z().ShiftK = 2.0;
    for (const Case& c : cases) {
        z().SetPanShiftX(c.pan);
        z().SetBeamShiftX(c.beam);
        EXPECT_EQ(can().BeamShiftX, static_cast<int16_t>(c.sentUm * 2.0)) << c.beam << " + " << c.pan;
        EXPECT_DOUBLE_EQ(z().GetBeamShiftX(), c.beamAfter);
        EXPECT_DOUBLE_EQ(z().GetPanShiftX(), c.pan);
    }
}

TEST_F(ZSEMDataOps, TheBeamShiftTurnsWithTheColumnsAlphaAngles)
{
    z().SetBeamShiftXY(3.0, 5.0);
    EXPECT_EQ(can().BeamShiftX, 3);
    EXPECT_EQ(can().BeamShiftY, 5);
    // The angle is in tenths of a degree. Only the X angle is changed, so X now takes the Y input
    // of 5 while the Y output stays as it was.
    can().AlphaX = 900; // 90 degrees
    z().SetBeamShiftXY(3.0, 5.0);
    EXPECT_EQ(can().BeamShiftX, 5) << "OutX equals Y";
    EXPECT_EQ(can().BeamShiftY, 5);
}

TEST_F(ZSEMDataOps, AMagnificationStepSendsTheCoefficientOverItsFieldAndPastTheTableTheLast)
{
    // Steps 23 and 30 give the same number: an index past the end is held at the last entry.
    const std::pair<int, int32_t> cases[] = { { 5, 170 }, { 0, 28 }, { 23, 170000 }, { 30, 170000 } };
    for (const auto& [index, number] : cases) {
        z().SetMagIndex(index);
        EXPECT_EQ(can().Magnification, number) << index;
    }
    column().clearReceived();
    z().SetMagIndex(30);
    EXPECT_TRUE(column().received().empty()) << "the same step again sends nothing";
}

TEST_F(ZSEMDataOps, ANewMagnificationCoefficientBecomesTheATypeColumnsMachineConstantOnce)
{
    // KyrCom is a global pointer to the link that records the constant. It is set to the fixture's
    // object here and cleared again before the test ends, so it does not outlive that object.
    KyrCom = &com();
    com().SetSemConstInt(37, 3);
    sim().clearCalls();
    column().clearReceived();
    z().SetMagCoef(1234.5);
    EXPECT_DOUBLE_EQ(sim().realConstant(10, 42).value_or(0.0), 1234.5);
    EXPECT_TRUE(column().received().empty()) << "the magnification number is not resent";
    sim().clearCalls();
    z().SetMagCoef(1234.5);
    EXPECT_TRUE(sim().callsTo(SockServer::Hard3, 36).empty()) << "the same coefficient again records nothing";
    KyrCom = nullptr;
    z().SetMagCoef(99.0);
    // The simulator still holds 1234.5, so the 99.0 set without a link was not recorded there.
    EXPECT_DOUBLE_EQ(sim().realConstant(10, 42).value_or(0.0), 1234.5) << "no link: only kept";
}

TEST_F(ZSEMDataOps, TheAccelerationIsPositiveAndTargetsVolts)
{
    // The sign is dropped and kilovolts become volts: -5.0 is kept as 5.0 and reaches the link as
    // 5000.
    z().SetAcc(-5.0);
    EXPECT_DOUBLE_EQ(z().GetAcc(), 5.0);
    EXPECT_EQ(can().TargetEHT, 5000);
    EXPECT_FALSE(z().SequenceRunning()) << "the EHT is off: nothing starts";
}

TEST_F(ZSEMDataOps, AConditionsAccelerationAndCurrentAreTakenTogether)
{
    TZSEMBeamCond c;
    c.EHT = 15000;
    c.IP = 42.0;
    z().SetAccFromCondition(c);
    EXPECT_EQ(can().TargetEHT, 15000);
    EXPECT_DOUBLE_EQ(z().Ip, 42.0);
}

TEST_F(ZSEMDataOps, ABeamConditionIsAppliedStepByStepFiveHundredMillisecondsApart)
{
    TZSEMBeamCond c;
    c.CLMode = 2;
    c.ApertureNo = 4;
    c.GunAlignX = 5;
    c.ApAlignX = 6;
    c.WorkD = 7000000;
    c.StigmaX = 9;
    z().ApplyBeamCondition(c);
    // 500: aperture and mode, then its tables 200 apart; 500 on: gun
    // alignment, aperture alignment, working distance with stigma, update.
    EXPECT_EQ(timedFrames(),
        (zsemdatatest::Timed { { 0x502, 0 }, { 0x50C, 0 }, { 0x501, 200 }, { 0x502, 400 }, { 0x52E, 600 },
            { 0x50A, 800 }, { 0x501, 1300 }, { 0x502, 1800 }, { 0x554, 2300 }, { 0x50A, 2300 }, { 0x524, 2800 } }));
    EXPECT_EQ(can().CLMode, 2);
    EXPECT_EQ(can().ApNo, 4);
    EXPECT_EQ(column().state().wd, 7000000);
    // The stigma frame goes out twice, at 800 from the aperture's table and at 2300 from the
    // condition. The condition's 9 must come last, or the table's value would stay in the column.
    EXPECT_EQ(column().state().stigmaX, 9);
}

TEST_F(ZSEMDataOps, TheDynamicFocusAmplitudeWaitsForTheFocusToBeSwitchedOn)
{
    z().SetDynFocusAmp(321);
    EXPECT_TRUE(column().received().empty());
    // Switching on sends a single frame that carries both the switch in byte 0 and the stored
    // amplitude from byte 2 on.
    z().SetDynFocusOn(true);
    const std::vector<TCanObject> sent = framesOf(0x506);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Data[0], 1);
    EXPECT_EQ(CanI16(sent[0], 2), 321);
    EXPECT_TRUE(z().GetDynFocusOn());
}

TEST_F(ZSEMDataOps, TheBaseConditionSendsTheBaseApertureInNormalModeAndTheBaseAcceleration)
{
    z().BaseApNo = 5;
    z().BaseAcc = 2000;
    // Unlike SetApertureNo, which skips a number already in force, the base condition must still
    // send it; otherwise the link would not show aperture 5 below.
    z().ApNo = 5; // sent again all the same
    // Starts from the other mode so that the return to mode 1 is visible.
    can().SetCLMode(2);
    z().ApplyBaseCondition();
    EXPECT_EQ(can().ApNo, 5);
    EXPECT_EQ(can().CLMode, 1);
    EXPECT_EQ(can().TargetEHT, 2000);
}

TEST_F(ZSEMDataOps, AdoptingTakesTheColumnsPositionAsTheNewOffsetWithoutSending)
{
    z().SetGunAlignXY(100, 200);
    // Moves the link past the data object. The offset is the difference between the two: 150 - 100
    // = 50 for X and 260 - 200 = 60 for Y.
    can().SetGunAlignXY(150, 260);
    column().clearReceived();
    EXPECT_EQ(z().AdoptGunAlignAtX(), 50);
    EXPECT_EQ(z().AdoptGunAlignAtY(), 60);
    EXPECT_TRUE(column().received().empty());
}
