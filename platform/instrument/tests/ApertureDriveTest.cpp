// The aperture drive's travel: a move to where the drive already rests has
// nothing to travel, any other move takes its time; a column that has been
// running stands on its aperture from the start.
#include <functional>

#include "platform/base/Clock.h"
#include "platform/instrument/OleError.h"
#include "platform/instrument/tests/SimFixture.h"

namespace
{

using ApertureDrive = SimInstrumentTest;

// True while block 3, item 5 reads nonzero. The test takes the drive's state from the memory
// blocks, as a program would, not from the simulator's own accessors.
bool travelling()
{
    return SimInstrument::instance().memoryBlocks().readItem(3, 5, BlockItemKind::Word).toInt() != 0;
}

TEST_F(ApertureDrive, AMoveToWhereTheDriveRestsEndsAtOnceAndAnyOtherTravels)
{
    // A null before leaves the drive at rest on aperture 5. The move then starts from X 5000, Y 0,
    // the place the cases below count as nothing to travel.
    struct Case {
        const char* name;
        std::function<void(ISockAperture&)> before; // after the drive rests on aperture 5
        std::function<void(ISockAperture&)> move;
        bool travels;
    };
    const Case cases[] = {
        { "the aperture in place", nullptr, [](ISockAperture& a) { OleCheck(a.Select(5)); }, false },
        { "another aperture", nullptr, [](ISockAperture& a) { OleCheck(a.Select(6)); }, true },
        { "its own position", nullptr, [](ISockAperture& a) { OleCheck(a.SetPosition(5000, 0)); }, false },
        { "its own X", nullptr, [](ISockAperture& a) { OleCheck(a.SetPositionX(5000)); }, false },
        { "no step", nullptr, [](ISockAperture& a) { OleCheck(a.MoveBy(0, 0)); }, false },
        { "a step", nullptr, [](ISockAperture& a) { OleCheck(a.MoveBy(0, 20)); }, true },
        { "the aperture in place, the drive off its centre",
            [](ISockAperture& a) {
                // The step is given time to finish, so the drive rests at X 5030. Select(5) then
                // has 30 steps to go back, although aperture 5 was the last one selected.
                OleCheck(a.MoveBy(30, 0));
                WaitWithMessages(1000);
            },
            [](ISockAperture& a) { OleCheck(a.Select(5)); }, true },
        { "the aperture in place while the drive still travels",
            [](ISockAperture& a) { OleCheck(a.MoveBy(30, 0)); },
            [](ISockAperture& a) { OleCheck(a.SetPosition(5030, 0)); }, true },
        { "the aperture in place on a stuck drive", [](ISockAperture&) { SimInstrument::instance().stickAperture(true); },
            [](ISockAperture& a) { OleCheck(a.Select(5)); }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A stuck drive or a step left by one case would change the next one, so each case starts
        // from a reset instrument and creates its aperture server after it.
        sim().reset();
        sim().placeAperture(5);
        auto aperture = CoSockAperture::Create();
        if (c.before)
            c.before(*aperture);
        // Nothing waits between the move and the checks. A drive with any way to go is therefore
        // still seen travelling, and apertureInPlace() gives -1 instead of a number.
        c.move(*aperture);
        EXPECT_EQ(travelling(), c.travels);
        EXPECT_EQ(sim().apertureInPlace(), c.travels ? -1 : 5);
    }
}

TEST_F(ApertureDrive, AColumnThatHasBeenRunningStandsOnItsApertureWithoutACall)
{
    // Placing the aperture goes through the simulator, not the server, so the call record stays
    // empty. Item 0 holds the aperture's number and item 1 its X, 1000 steps per aperture: 12
    // gives 12000.
    sim().placeAperture(12);
    EXPECT_TRUE(sim().callsTo(SockServer::Aperture).empty());
    EXPECT_FALSE(travelling());
    EXPECT_EQ(item(3, 0, BlockItemKind::Int32).toInt(), 12);
    EXPECT_EQ(item(3, 1, BlockItemKind::Int32).toInt(), 12000);
    EXPECT_EQ(sim().apertureInPlace(), 12);
    EXPECT_DOUBLE_EQ(sim().apertureMisalignment(), 0.0);
    // Selecting it, as the program's first condition does, has nothing to travel.
    OleCheck(CoSockAperture::Create()->Select(12));
    EXPECT_FALSE(travelling());
}

} // namespace
