// The detector registers of the link: channels, correction factors, SED
// operations, the ion image selection and the detector mode that follows the
// beam the scan hardware serves.
#include <cmath>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "foundation/link/tests/KyrComFixture.h"

namespace
{

// Call records print addresses in decimal, so this port appears there as 1543.
constexpr int kSedPort = 0x607;
constexpr int kSelectPort = 0x604;

// The helpers prepare server state and then empty the call record, so a later count starts with
// the action under test.
class KyrComDetectors : public KyrComTest
{
protected:
    // The scan hardware serves the SEM (1) or the ion beam (0), set on the
    // server without loading anything.
    void serve(int mode)
    {
        // Going straight to the server bypasses the link's own SetBeamCtrlMode, which loads a
        // detector mode when a SEM is fitted and would spoil the load counts.
        OleCheck(com().SockHard3().SetBeamCtrlMode(mode));
        sim().clearCalls();
    }
    void semType(int type)
    {
        // Type 0 means no SEM column; the tests use 1 and 2 as fitted types.
        com().SetSemConst(37, type);
        sim().clearCalls();
    }
    // The detector mode the last load left on the server, told by the K-use
    // constants of detectors 2 and 0; nullopt when nothing was ever loaded.
    static std::optional<int> loadedMode()
    {
        auto k2 = sim().intConstant(6, 52);
        auto k0 = sim().intConstant(6, 53);
        if (!k2 || !k0)
            return std::nullopt;
        if (*k2 == 1 && *k0 == 0)
            return 0;
        if (*k2 == 0 && *k0 == 1)
            return 1;
        // Mode 2 writes 1 to both constants, but every other pair ends here too, even 0 and 0, so
        // this answer alone does not prove that both detectors are in use.
        return 2;
    }
    // A load of mode 0, 1 or 2 sends its brightness offset through this Optics call exactly once,
    // so the number of calls since the last clearCalls() is the number of loads.
    static int loads() { return static_cast<int>(sim().callsTo(SockServer::Optics, 33).size()); }
};

TEST_F(KyrComDetectors, EachDetectorHasItsBrightnessAndContrastChannel)
{
    // The code is the raw value on the output; readBack is what that code converts back to, so it
    // includes rounding and limiting.
    struct Case {
        int detector;
        double value;
        int channel;
        int code;
        double readBack;
    };
    // Brightness runs from -10 to 10 with zero at 2048 and 204.8 codes per unit: 5 gives 2048 +
    // 1024 = 3072. 10 would give 4096 and is held at 4095, which still reads as 10. Detectors 3, 5
    // and 255 share channel 0x63B, so each value is read back before the next write.
    const Case brightness[] = {
        { 0, 0.0, 0x61B, 2048, 0.0 },
        { 1, -10.0, 0x63A, 0, -10.0 },
        { 2, 10.0, 0x619, 4095, 10.0 },
        { 3, 5.0, 0x63B, 3072, 5.0 },
        { 5, 0.0, 0x63B, 2048, 0.0 },
        { 4, -5.0, 0x63C, 1024, -5.0 },
        { 255, 12.0, 0x63B, 4095, 10.0 },
    };
    for (const Case& k : brightness) {
        com().SetDetectorBrightness(k.detector, k.value);
        EXPECT_EQ(sim().analogOutput(k.channel), k.code) << k.detector;
        EXPECT_DOUBLE_EQ(com().GetDetectorBrightness(k.detector), k.readBack) << k.detector;
        EXPECT_DOUBLE_EQ(sim().detectorBrightness(k.detector), k.readBack) << k.detector;
    }
    // Contrast runs from 0 to 10 over 4095 codes and is rounded: 2.5 gives 1023.75, stored as
    // 1024, so the read-back is slightly above 2.5. A negative value is held at 0. Detectors 3 and
    // 4 share 0x61E.
    const Case contrast[] = {
        { 0, 10.0, 0x61A, 4095, 10.0 },
        { 1, 0.0, 0x61D, 0, 0.0 },
        { 2, 2.5, 0x618, 1024, 10.0 * 1024 / 4095 },
        { 3, 1.0, 0x61E, 410, 10.0 * 410 / 4095 },
        { 4, 5.0, 0x61E, 2048, 10.0 * 2048 / 4095 },
        { 0, -3.0, 0x61A, 0, 0.0 },
    };
    for (const Case& k : contrast) {
        com().SetDetectorContrast(k.detector, k.value);
        EXPECT_EQ(sim().analogOutput(k.channel), k.code) << k.detector;
        EXPECT_DOUBLE_EQ(com().GetDetectorContrast(k.detector), k.readBack) << k.detector;
        EXPECT_DOUBLE_EQ(sim().detectorContrast(k.detector), k.readBack) << k.detector;
    }
}

TEST_F(KyrComDetectors, AChannelIsOneWriteAndItsReadBackOneReadOfTheOutput)
{
    com().SetDetectorBrightness(5, 0);
    (void)com().GetDetectorBrightness(2);
    com().SetDetectorContrast(4, 5);
    (void)com().GetDetectorContrast(1);
    // Slot 8 writes an output and slot 9 reads one. 1595 is 0x63B, 1561 is 0x619, 1566 is 0x61E
    // and 1565 is 0x61D.
    EXPECT_EQ(record(),
        QStringList(
            { "ISockHard3.8(1595,2048)", "ISockHard3.9(1561)", "ISockHard3.8(1566,2048)", "ISockHard3.9(1565)" }));
}

TEST_F(KyrComDetectors, CorrectionFactorsAreOneConstantCallEach)
{
    struct Case {
        const char* name;
        std::function<void(TKyrCom&)> call;
        QString expected;
    };
    // The order matters, because GetA4 and GetK3 expect the values that A4 and K3 stored earlier
    // in the same table. Detector 9 shows that a number other than 0, 1 or 2 falls to item 55.
    const Case cases[] = {
        { "KUse 2", [](TKyrCom& c) { c.SetSedKUse(2, true); }, "ISockHard3.34(6,52,1)" },
        { "KUse 0", [](TKyrCom& c) { c.SetSedKUse(0, false); }, "ISockHard3.34(6,53,0)" },
        { "KUse 1", [](TKyrCom& c) { c.SetSedKUse(1, true); }, "ISockHard3.34(6,54,1)" },
        { "KUse 9", [](TKyrCom& c) { c.SetSedKUse(9, true); }, "ISockHard3.34(6,55,1)" },
        { "GetKUse 0", [](TKyrCom& c) { (void)c.GetSedKUse(0); }, "ISockHard3.33(6,53)" },
        { "A1", [](TKyrCom& c) { c.SetSedA1(0.5); }, "ISockHard3.36(6,44,0.5)" },
        { "A2", [](TKyrCom& c) { c.SetSedA2(-0.5); }, "ISockHard3.36(6,45,-0.5)" },
        { "A3", [](TKyrCom& c) { c.SetSedA3(1.5); }, "ISockHard3.36(6,46,1.5)" },
        { "A4", [](TKyrCom& c) { c.SetSedA4(2.5); }, "ISockHard3.36(6,47,2.5)" },
        { "GetA4", [](TKyrCom& c) { EXPECT_EQ(c.GetSedA4(), 2.5); }, "ISockHard3.35(6,47)" },
        { "K1", [](TKyrCom& c) { c.SetSedK1(1.25); }, "ISockHard3.36(6,48,1.25)" },
        { "K2", [](TKyrCom& c) { c.SetSedK2(1.5); }, "ISockHard3.36(6,49,1.5)" },
        { "K3", [](TKyrCom& c) { c.SetSedK3(1.75); }, "ISockHard3.36(6,50,1.75)" },
        { "K4", [](TKyrCom& c) { c.SetSedK4(2); }, "ISockHard3.36(6,51,2)" },
        { "GetK3", [](TKyrCom& c) { EXPECT_EQ(c.GetSedK3(), 1.75); }, "ISockHard3.35(6,50)" },
    };
    for (const Case& k : cases) {
        sim().clearCalls();
        k.call(com());
        EXPECT_EQ(record(), QStringList { k.expected }) << k.name;
    }
    // The K1 and K2 setters also keep their value in the link, where a later load of mode 0 or 1
    // takes it from.
    EXPECT_EQ(com().SedK1, 1.25);
    EXPECT_EQ(com().SedK2, 1.5);
    EXPECT_TRUE(com().GetSedKUse(2));
    EXPECT_FALSE(com().GetSedKUse(0));
    // Detector 3 shares item 55 with detector 9 above, so the 2 written here is what its getter
    // reads.
    sim().setIntConstant(6, 55, 2);
    EXPECT_FALSE(com().GetSedKUse(3)) << "only exactly 1 is in use";
}

TEST_F(KyrComDetectors, AGainFactorBelowOneThousandthReadsAsUnity)
{
    // The limit itself counts as a valid factor: 0.001 comes back unchanged while 0.0009 reads as
    // 1. Negative factors are replaced too.
    const std::pair<double, double> cases[]
        = { { 0.0, 1.0 }, { -0.5, 1.0 }, { 0.0009, 1.0 }, { 0.001, 0.001 }, { 2.5, 2.5 } };
    for (auto [held, read] : cases) {
        for (int item = 48; item <= 51; ++item)
            sim().setRealConstant(6, item, held);
        EXPECT_EQ(com().GetSedK1(), read) << held;
        EXPECT_EQ(com().GetSedK2(), read) << held;
        EXPECT_EQ(com().GetSedK3(), read) << held;
        EXPECT_EQ(com().GetSedK4(), read) << held;
    }
    // NaN compares false with everything, so a plain "less than 0.001" test would let it through
    // to the caller.
    sim().setRealConstant(6, 49, std::nan(""));
    EXPECT_EQ(com().GetSedK2(), 1.0) << "no factor at all is unity too";
}

TEST_F(KyrComDetectors, EachSedOperationIsTwoBitsOfPort607)
{
    // The member pointers let one loop drive the three detectors; add and sub are the two port
    // bits each of them owns.
    struct Detector {
        const char* name;
        void (TKyrCom::*set)(uint8_t);
        uint8_t (TKyrCom::*get)();
        uint8_t TKyrCom::*kept;
        int add, sub;
    };
    const Detector detectors[] = {
        { "R", &TKyrCom::SetSedOperationR, &TKyrCom::GetSedOperationR, &TKyrCom::SedOperationR, 0x01, 0x02 },
        { "L", &TKyrCom::SetSedOperationL, &TKyrCom::GetSedOperationL, &TKyrCom::SedOperationL, 0x04, 0x08 },
        { "W", &TKyrCom::SetSedOperationW, &TKyrCom::GetSedOperationW, &TKyrCom::SedOperationW, 0x10, 0x20 },
    };
    com().SetPortBits(kSedPort, 0x100); // a neighbour that must stay
    for (const Detector& d : detectors) {
        // Taken afresh for each detector, so it includes the bits the previous ones left. For W it
        // is 0x105: the neighbour plus the Add bits of R and L.
        const int others = sim().outputPort(kSedPort) & ~(d.add | d.sub);
        // op, bits left on the port, getter's answer
        const std::tuple<int, int, int> ops[]
            = { { 0, d.add, 0 }, { 2, d.sub, 2 }, { 1, 0, 1 }, { 7, d.sub, 2 }, { 0, d.add, 0 } };
        // The sequence moves between Add, Sub. and none, so a bit left over from the previous
        // operation would show. 7 is treated as Sub.
        for (auto [op, bits, answer] : ops) {
            (com().*d.set)(op);
            EXPECT_EQ(sim().outputPort(kSedPort), others | bits) << d.name << op;
            EXPECT_EQ((com().*d.get)(), answer) << d.name << op;
            // The field keeps the raw argument while the getter decodes the port, so after 7 the
            // field holds 7 and the getter answers 2.
            EXPECT_EQ(com().*d.kept, op) << d.name << op;
        }
    }
    sim().clearCalls();
    com().SetSedOperationR(7);
    EXPECT_EQ(record(), QStringList({ "ISockHard3.14(1543,1)", "ISockHard3.13(1543,2)", "ISockHard3.28()" }))
        << "Sub. clears Add first; then the beam-control mode decides on the update";
    sim().clearCalls();
    com().SetSedOperationL(1);
    // Operation 1 clears both bits and sets none. For L no beam-control query (slot 28) follows,
    // since L has no part in the choice of detector mode.
    EXPECT_EQ(record(), QStringList({ "ISockHard3.14(1543,4)", "ISockHard3.14(1543,8)" }));
}

TEST_F(KyrComDetectors, EachDetectorModeLoadsItsColumnOfSteps)
{
    // The values differ from each other so that each recorded argument can be traced to one field.
    com().BrightnessOffset = 0.5;
    com().BrightnessOffsetSedR = -1.0;
    com().SedK1 = 1.25;
    com().SedK2 = 1.5;
    com().SedAddK1 = 0.5;
    com().SedAddK2 = 0.25;
    // Modes 0 and 1 send K1, K2 and one offset to the server. Mode 2 sends the Add weights and a
    // zero offset, and puts the two offsets on the brightness channels instead: -1.0 gives 2048 -
    // 204.8, rounded to 1843, on 0x61B, and 0.5 gives 2150 on 0x619. Mode 3 does nothing.
    const std::pair<int, QStringList> modes[] = {
        { 0,
            { "ISockHard3.34(6,52,1)", "ISockHard3.34(6,53,0)", "ISockHard3.36(6,48,1.25)", "ISockHard3.36(6,49,1.5)",
                "ISockOptics.33(0.5)", "ISockHard3.8(1596,2048)" } },
        { 1,
            { "ISockHard3.34(6,52,0)", "ISockHard3.34(6,53,1)", "ISockHard3.36(6,48,1.25)", "ISockHard3.36(6,49,1.5)",
                "ISockOptics.33(-1)", "ISockHard3.8(1596,2048)" } },
        { 2,
            { "ISockHard3.34(6,52,1)", "ISockHard3.34(6,53,1)", "ISockHard3.36(6,48,0.5)", "ISockHard3.36(6,49,0.25)",
                "ISockOptics.33(0)", "ISockHard3.8(1563,1843)", "ISockHard3.8(1561,2150)" } },
        { 3, {} },
    };
    for (const auto& [mode, expected] : modes) {
        sim().clearCalls();
        com().ApplySemDetectorMode(mode);
        EXPECT_EQ(record(), expected) << mode;
    }
    EXPECT_EQ(com().BrightnessOffset, 0.5) << "loading the SED-R offset leaves the link's SED-W offset";
}

TEST_F(KyrComDetectors, AnOperationChangeReloadsTheDetectorModeOnlyForAServedFittedSem)
{
    struct Case {
        const char* name;
        int served, type;
        std::function<void(TKyrCom&)> change;
        std::optional<int> mode; // nullopt: nothing loaded
    };
    // An R operation of 1 leaves the SED-W image, mode 0; a W operation of 1 leaves SED-R, mode 1;
    // with neither at 1 the mode is 2. R is tested first, so it decides when both are 1.
    const Case cases[] = {
        { "R none", 1, 1, [](TKyrCom& c) { c.SetSedOperationR(1); }, 0 },
        { "W none", 1, 1, [](TKyrCom& c) { c.SetSedOperationW(1); }, 1 },
        { "both used", 1, 2, [](TKyrCom& c) { c.SetSedOperationR(2); }, 2 },
        { "both none: R first", 1, 1,
            [](TKyrCom& c) {
                // Assigning the field skips the setter, so this step writes no port and loads
                // nothing, and the load count stays at one.
                c.SedOperationW = 1;
                c.SetSedOperationR(1);
            },
            0 },
        { "no SEM column", 1, 0, [](TKyrCom& c) { c.SetSedOperationR(1); }, std::nullopt },
        { "ion served", 0, 1, [](TKyrCom& c) { c.SetSedOperationW(1); }, std::nullopt },
        { "L never", 1, 1, [](TKyrCom& c) { c.SetSedOperationL(1); }, std::nullopt },
    };
    for (const Case& k : cases) {
        // Each case needs a fresh server: K-use constants left by an earlier load would make
        // loadedMode() report a mode where nothing was loaded. The extra pair keeps the
        // framework's own SetUp and TearDown balanced.
        TearDown();
        SetUp();
        serve(k.served);
        semType(k.type);
        k.change(com());
        EXPECT_EQ(loadedMode(), k.mode) << k.name;
        EXPECT_EQ(loads(), k.mode ? 1 : 0) << k.name;
    }
}

TEST_F(KyrComDetectors, ChoosingTheSedRImageLoadsItsModeTwiceAndLeavesOnlySedROnThePort)
{
    serve(1);
    semType(1);
    com().BrightnessOffsetSedR = 0.25;
    com().SetSedImageMode(1);
    // 0x33 covers the bit pairs of R and W and leaves out the pair of L.
    EXPECT_EQ(sim().outputPort(kSedPort) & 0x33, 0x01);
    EXPECT_EQ(loadedMode(), 1);
    const auto offsets = sim().callsTo(SockServer::Optics, 33);
    ASSERT_EQ(offsets.size(), 2u);
    // Both loads carry the SED-R offset, so the first one already saw the final pair of operations
    // rather than a half-changed one.
    EXPECT_EQ(offsets[0].args.value(0).toDouble(), 0.25);
    EXPECT_EQ(offsets[1].args.value(0).toDouble(), 0.25);
    EXPECT_EQ(com().SedImageMode, 1);
}

TEST_F(KyrComDetectors, TheImageModeSetsBothOperationsBeforeEitherSetterRuns)
{
    serve(1);
    semType(1);
    // mode, W, R, bits of 0x607 among 0x33, detector mode loaded (twice)
    const std::tuple<int, int, int, int, int> cases[]
        = { { 2, 0, 0, 0x11, 2 }, { 0, 0, 1, 0x10, 0 }, { 1, 1, 0, 0x01, 1 }, { 9, 0, 1, 0x10, 0 } };
    // An image in use gets operation 0, which sets its Add bit, and the other gets 1, which clears
    // its pair. Mode 9 acts like 0, although SedImageMode keeps the 9.
    for (auto [mode, w, r, bits, loaded] : cases) {
        sim().clearCalls();
        com().SetSedImageMode(mode);
        EXPECT_EQ(com().SedImageMode, mode);
        EXPECT_EQ(com().SedOperationW, w) << mode;
        EXPECT_EQ(com().SedOperationR, r) << mode;
        EXPECT_EQ(sim().outputPort(kSedPort) & 0x33, bits) << mode;
        EXPECT_EQ(loadedMode(), loaded) << mode;
        EXPECT_EQ(loads(), 2) << mode;
    }
}

TEST_F(KyrComDetectors, TheIonImageSelectionIsTwoBitsOfPort604AndReloadsOnlyForTheIonBeam)
{
    com().SetPortBits(kSelectPort, 0x2000); // the FIB selection stays
    // mode, bits among 0x801, getter
    const std::tuple<int, int, int> modes[]
        = { { 1, 0x001, 1 }, { 2, 0x800, 2 }, { 0, 0x000, 0 }, { 2, 0x800, 2 }, { 6, 0x000, 0 } };
    serve(1);
    // Going from 1 to 2 and from 2 to 0 shows that each selection clears the bit of the one
    // before. 6 sets neither bit and therefore reads as 0.
    for (auto [mode, bits, answer] : modes) {
        com().SetDetectorSelect(mode);
        EXPECT_EQ(sim().outputPort(kSelectPort), 0x2000 | bits) << mode;
        EXPECT_EQ(com().GetDetectorSelect(), answer) << mode;
    }
    EXPECT_EQ(loads(), 0) << "with the SEM served only the port bits change";

    // The same selections now reload each time, even when the resulting mode is the one already
    // loaded.
    serve(0);
    for (auto [mode, bits, answer] : modes) {
        sim().clearCalls();
        com().SetDetectorSelect(mode);
        EXPECT_EQ(loads(), 1) << mode;
        EXPECT_EQ(loadedMode(), answer) << "the loaded mode is the image the port shows: " << mode;
    }
    com().SetPortBits(kSelectPort, 0x801);
    EXPECT_EQ(com().GetDetectorSelect(), 2) << "Add wins over Image2";
}

TEST_F(KyrComDetectors, SwitchingTheServedBeamLoadsTheMatchingDetectorMode)
{
    semType(1);
    // Set as a field so that the only load comes from the beam switch below.
    com().SedOperationR = 1;
    com().SetBeamCtrlMode(1);
    EXPECT_EQ(com().GetBeamCtrlMode(), 1);
    EXPECT_EQ(loadedMode(), 0) << "SED-R unused: the SED-W image";

    // The SEM is still served, so this changes the port without a load; the selection takes effect
    // when the ion beam is switched in.
    com().SetDetectorSelect(2);
    sim().clearCalls();
    com().SetBeamCtrlMode(0);
    // The beam switch is the first call, so the load steps reach a server that already serves the
    // new beam.
    EXPECT_EQ(record().first(), "ISockHard3.29(0)");
    EXPECT_EQ(loadedMode(), 2) << "the ion column's selection";

    semType(0);
    com().SetBeamCtrlMode(1);
    EXPECT_EQ(record(), QStringList { "ISockHard3.29(1)" }) << "no SEM column: nothing more";
}

TEST_F(KyrComDetectors, AddWeightsReachTheServerOnlyWhileTheAddImageIsShown)
{
    serve(0);
    com().SetDetectorSelect(1);
    // Selecting Image2 under the ion beam has just loaded a mode and written real constants, which
    // must not count below.
    sim().clearCalls();
    com().SetSedAddRatio(0.6, 0.4);
    EXPECT_EQ(com().SedAddK1, 0.6);
    EXPECT_EQ(com().SedAddK2, 0.4);
    EXPECT_TRUE(sim().callsTo(SockServer::Hard3, 36).empty());
    com().ApplySemDetectorMode(2);
    EXPECT_EQ(sim().realConstant(6, 48), 0.6);
    EXPECT_EQ(sim().realConstant(6, 49), 0.4);

    struct Case {
        const char* name;
        int served;
        int select;
        int imageMode;
        bool written;
    };
    // Each case sets the selection that does not apply to the opposite answer. With the ion beam
    // served the port decides and SedImageMode is ignored; with the SEM it is the other way round.
    const Case cases[] = {
        { "ion, Add selected", 0, 2, 0, true },
        { "ion, Image1", 0, 0, 2, false },
        { "SEM, Add image", 1, 0, 2, true },
        { "SEM, SED-W image", 1, 2, 0, false },
    };
    for (const Case& k : cases) {
        // Writing the port and the field directly avoids the loads their setters would cause.
        // serve() comes afterwards, so its clearCalls() also drops this preparation.
        com().WritePortBits(kSelectPort, k.select == 2 ? 0x800 : k.select == 1 ? 0x001 : 0, 0x801);
        com().SedImageMode = k.imageMode;
        serve(k.served);
        com().SetSedAddRatio(0.7, 0.3);
        EXPECT_EQ(sim().callsTo(SockServer::Hard3, 36).size(), k.written ? 2u : 0u) << k.name;
    }
}

TEST_F(KyrComDetectors, AFailingPortWriteKeepsTheOldOperationAndAFailingLoadKeepsTheNew)
{
    com().SedOperationR = 2;
    // Operation 0 has to set the Add bit through slot 13. The field is assigned after the port
    // writes, so the exception leaves it at 2.
    sim().failCall(SockServer::Hard3, 13, E_FAIL, 1);
    EXPECT_THROW(com().SetSedOperationR(0), EOleError);
    EXPECT_EQ(com().SedOperationR, 2);
    com().SedOperationW = 2;
    // Operation 1 sets no bit, so the failure is placed on the clearing call, slot 14.
    sim().failCall(SockServer::Hard3, 14, E_FAIL, 1);
    EXPECT_THROW(com().SetSedOperationW(1), EOleError);
    EXPECT_EQ(com().SedOperationW, 2);

    // Here the port writes succeed and the field is stored before the load fails. A caller that
    // catches the exception must expect the operation to have changed already.
    serve(1);
    semType(1);
    sim().failCall(SockServer::Optics, 33, E_FAIL, 1);
    EXPECT_THROW(com().SetSedOperationW(1), EOleError);
    EXPECT_EQ(com().SedOperationW, 1);
}

TEST_F(KyrComDetectors, AnotherLinksImageModeIsNotSeenByThisLink)
{
    TKyrCom other;
    other.SetSedImageMode(2);
    EXPECT_EQ(other.SedImageMode, 2);
    // The image mode, factors and weights are fields of each link object, so this one still holds
    // its initial values.
    EXPECT_EQ(com().SedImageMode, 0);
    EXPECT_EQ(com().SedK1, 1.0);
    EXPECT_EQ(com().SedAddK1, 0.75);
}

} // namespace
