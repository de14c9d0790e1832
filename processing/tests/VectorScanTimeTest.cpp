/*
 * Checks the time that a stream of vector strokes takes, counted in clocks of 12.5 ns and compared
 * with sums written out by hand or added stroke by stroke. Strokes() builds the binary stream,
 * TimeOf() runs it through CalcVectorScanTime, and TAxScanForm::VectorPassMs must give the same
 * result for the same bytes. Further tests cover the clocks of a single dwell, the size limit, and
 * what the area, file and send functions store and return.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QtEndian>

#include "foundation/controls/RZNEdit.h"
#include "foundation/windows/ProcessView.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"
#include "processing/FormBvect.h"
#include "processing/KYRProcArea.h"
#include "processing/VectorScanTime.h"

namespace vectorscantimetest
{

// Describes one stroke for Strokes(). A blank or settle of 0 means that the stroke has no wait of
// its own and takes the one given for the whole pass; both matter only with blanking set.
struct StrokeShape {
    uint32_t points = 0;
    uint32_t dwellNs = 1000;
    bool blanking = false;
    uint16_t blank = 0;
    uint16_t settle = 0;
};

// Writes each stroke as a header of eight 16-bit words, 16 bytes in all, followed by 4 bytes per
// point. The points stay zero, since the expected times depend on their number and not on where
// they lie.
QByteArray Strokes(std::initializer_list<StrokeShape> strokes)
{
    QByteArray data;
    for (const StrokeShape& s : strokes) {
        QByteArray one(16 + 4 * static_cast<int>(s.points), '\0');
        auto* p = reinterpret_cast<uint8_t*>(one.data());
        qToLittleEndian<uint16_t>(0x4949, p);
        // A 32-bit number is stored as two words with the high one first, although each word is
        // little-endian. A dwell of 300000, for example, is stored as 4 and then 37856, as 4 *
        // 65536 + 37856 = 300000.
        qToLittleEndian<uint16_t>(static_cast<uint16_t>(s.points >> 16), p + 2);
        qToLittleEndian<uint16_t>(static_cast<uint16_t>(s.points & 0xFFFF), p + 4);
        qToLittleEndian<uint16_t>(static_cast<uint16_t>(s.dwellNs >> 16), p + 6);
        qToLittleEndian<uint16_t>(static_cast<uint16_t>(s.dwellNs & 0xFFFF), p + 8);
        qToLittleEndian<uint16_t>(s.blanking ? 1 : 0, p + 10);
        qToLittleEndian<uint16_t>(s.blank, p + 12);
        qToLittleEndian<uint16_t>(s.settle, p + 14);
        data += one;
    }
    return data;
}

// Takes the data by value, so the buffer reads from a copy that lives until the call returns.
double TimeOf(QByteArray data, int blank, int frame, int settle, double& firstDwell)
{
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return CalcVectorScanTime(buffer, blank, frame, settle, firstDwell);
}

// One clock is 12.5 ns, given here in milliseconds; 1 us is therefore 80 clocks.
constexpr double kMsPerClock = 12.5 / 1.0e6;

// The scan control can be had in two ways, and only the stopped one is counted, so a test can tell
// whether a call asked for scanning to stop.
class VectorScanTimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ProcessViewAccess a;
        a.ScanControl = [this] { return &scan; };
        a.StoppedScanControl = [this] {
            ++stops;
            return &scan;
        };
        SetProcessViewAccess(std::move(a));
    }
    void TearDown() override { SetProcessViewAccess({}); }
    TAxScanForm scan;
    int stops = 0;
};

} // namespace vectorscantimetest

using vectorscantimetest::kMsPerClock;
using vectorscantimetest::Strokes;
using vectorscantimetest::StrokeShape;
using vectorscantimetest::TimeOf;
using vectorscantimetest::VectorScanTimeTest;

// A pass costs 2 clocks and 1003 for each unit of frame wait; a stroke costs 54 + 8 and its dwell
// for each point. Blanking adds 103 per unit of blank, 5, and the settle. The row with default
// waits comes to 2 + 54 + 800 + 412 + 5 + 6 + 8 = 1287 clocks, or 16.0875 us.
TEST_F(VectorScanTimeTest, APassTakesTheClocksOfItsStrokesAndFrame)
{
    struct Case {
        const char* what;
        QByteArray data;
        int blank, frame, settle;
        double clocks;
        double firstDwellUs;
    };
    const StrokeShape blanked { 10, 1000, true, 0, 0 };
    const StrokeShape ownWaits { 10, 1000, true, 7, 9 };
    const Case cases[] = {
        { "empty", QByteArray(), 4, 0, 6, 2, 0.0 },
        { "empty with a frame wait", QByteArray(), 0, 3, 0, 3 * 1003 + 2, 0.0 },
        { "1000 points at 1 us", Strokes({ { 1000, 1000 } }), 0, 0, 0, 2 + 54 + 80 * 1000 + 8, 1.0 },
        { "default blank and settle", Strokes({ blanked }), 4, 0, 6, 2 + 54 + 800 + 4 * 103 + 5 + 6 + 8, 1.0 },
        { "the stroke's own waits", Strokes({ ownWaits }), 4, 0, 6, 2 + 54 + 800 + 7 * 103 + 5 + 9 + 8, 1.0 },
        { "no blanking flag ignores waits", Strokes({ { 10, 1000, false, 7, 9 } }), 4, 0, 6, 2 + 54 + 800 + 8, 1.0 },
        // A dwell below 0.1 us does not count as the first dwell.
        { "first dwell skips short ones", Strokes({ { 1, 50 }, { 1, 2000 }, { 1, 3000 } }), 0, 0, 0,
            2 + 3 * 62 + 78 + 160 + 240, 2.0 },
        { "truncated after one stroke", Strokes({ { 10, 1000 } }) + Strokes({ { 5, 1000 } }).left(10), 0, 0, 0,
            2 + 54 + 800 + 8, 1.0 },
        { "foreign header ends the stream", Strokes({ { 10, 1000 } }) + QByteArray(16, 'x') + Strokes({ { 10, 1000 } }),
            0, 0, 0, 2 + 54 + 800 + 8, 1.0 },
    };
    for (const Case& c : cases) {
        // No row expects this value, so even the empty stream must write its 0 to the first dwell.
        double first = -7.0;
        EXPECT_NEAR(TimeOf(c.data, c.blank, c.frame, c.settle, first), c.clocks * kMsPerClock, 1e-12) << c.what;
        EXPECT_DOUBLE_EQ(first, c.firstDwellUs) << c.what;
        // The scan control times the same data alike.
        EXPECT_NEAR(TAxScanForm::VectorPassMs(reinterpret_cast<const uint8_t*>(c.data.constData()),
                        static_cast<size_t>(c.data.size()), c.blank, c.settle, c.frame),
            c.clocks * kMsPerClock, 1e-12)
            << c.what;
    }
    double first = 0;
    // 80,064 clocks of 12.5 ns make 1.0008 ms.
    EXPECT_NEAR(TimeOf(Strokes({ { 1000, 1000 } }), 0, 0, 0, first), 1.0008, 1e-12);
}

// A long stream of mixed strokes, read in many blocks, against the strokes
// added up one by one: runs of one length broken by other lengths, strokes
// whose points run a little or far past a block, dwells sharing a cache
// slot, own waits, other flag bits and a header cut at the end.
TEST_F(VectorScanTimeTest, ALongMixedStreamAddsUpStrokeByStroke)
{
    // The many ones make runs of equal strokes likely, while 0, 300 and 20000 break them with an
    // empty, a longer and a very long stroke.
    const uint32_t counts[] = { 1, 1, 1, 1, 1, 1, 1, 2, 0, 5, 20000, 1, 1, 300 };
    const uint32_t dwells[] = { 1000, 1064, 1001, 2000, 50, 300000, 1000, 1000 };
    QByteArray data;
    int64_t clocks = 0;
    uint32_t state = 12345;
    // A linear congruential generator with a fixed seed, so each run tests the same stream. The
    // shift drops the lowest bits, which repeat after short periods in such a generator.
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    data += Strokes({ { 1, 40 } }); // a first dwell below 0.1 us
    clocks += 54 + static_cast<int64_t>(CalcDwellTicks(40)) + 8;
    uint32_t firstNs = 40;
    while (data.size() < 600 * 1024) {
        StrokeShape s;
        s.points = counts[next() % std::size(counts)];
        s.dwellNs = dwells[next() % std::size(dwells)];
        s.blanking = next() % 3 == 0;
        if (next() % 50 == 0)
            s.blank = 7;
        if (next() % 60 == 0)
            s.settle = 9;
        QByteArray one = Strokes({ s });
        // Byte 11 is the high byte of the flag word at offset 10, so the blanking bit in byte 10
        // stays as it was and the expected clocks do not change. The byte exists even in a stroke
        // without points.
        if (next() % 40 == 0)
            one[11] = 0x02; // a flag bit that is not the blanking move
        data += one;
        // Keeps looking until a dwell of at least 100 ns turns up, then holds it. A stroke without
        // points counts here too.
        if (firstNs < 100)
            firstNs = s.dwellNs;
        // The clocks are added as whole numbers and scaled only once at the end, so no rounding
        // builds up and the results can be compared strictly.
        clocks += 54 + static_cast<int64_t>(CalcDwellTicks(s.dwellNs)) * s.points + 8;
        // The 4 and 6 used for strokes without their own waits must match the blank and settle
        // passed to both calls below.
        if (s.blanking)
            clocks += (s.blank ? s.blank : 4) * 103 + 5 + (s.settle ? s.settle : 6);
    }
    // Nine bytes are less than a header, so this last stroke must add nothing.
    data += Strokes({ { 1, 1000 } }).left(9);
    const double expected = (3 * 1003 + 2 + clocks) * kMsPerClock;
    double first = 0;
    EXPECT_DOUBLE_EQ(TimeOf(data, 4, 3, 6, first), expected);
    EXPECT_DOUBLE_EQ(first, firstNs / 1000.0);
    EXPECT_DOUBLE_EQ(
        TAxScanForm::VectorPassMs(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), 4, 6, 3),
        expected);
}

// Runs of one-point strokes through every dwell of the single counter and
// across its upper end, broken now and then by a stroke with its own waits,
// another length or a dwell of 2^31 ns and more, and ended by a cut header:
// the pass takes the clocks of its strokes added one by one.
TEST_F(VectorScanTimeTest, EveryDwellOfOneCounterTakesItsOwnClocksInLongRuns)
{
    QByteArray data;
    int64_t clocks = 0;
    const auto add = [&data, &clocks](const StrokeShape& s) {
        data += Strokes({ s });
        clocks += 54 + static_cast<int64_t>(CalcDwellTicks(s.dwellNs)) * s.points + 8;
        if (s.blanking)
            clocks += (s.blank ? s.blank : 4) * 103 + 5 + (s.settle ? s.settle : 6);
    };
    // Goes in ahead of the loop, which starts at 0 ns, so that the first dwell is 1 us from the
    // start.
    add({ 1, 1000 });
    // The single counter ends below 205,750 ns, so the loop runs past the change to the repeated
    // counter.
    for (uint32_t ns = 0; ns < 205800; ++ns) {
        // One stroke in seven is blanked without waits of its own, so the defaults are mixed into
        // the runs.
        add({ 1, ns, ns % 7 == 3 });
        if (ns % 4099 == 0)
            add({ 1, 1000, true, 7, 0 });
        if (ns % 5003 == 0)
            add({ 2, 1000 });
        // These dwells have the top bit of 32 set and would turn negative if they were read as
        // signed numbers.
        if (ns % 6007 == 0)
            add({ 1, 0x80000000u + ns });
    }
    data += Strokes({ { 1, 1000 } }).left(12);
    const double expected = (3 * 1003 + 2 + clocks) * kMsPerClock;
    double first = 0;
    EXPECT_DOUBLE_EQ(TimeOf(data, 4, 3, 6, first), expected);
    EXPECT_DOUBLE_EQ(first, 1.0);
    EXPECT_DOUBLE_EQ(
        TAxScanForm::VectorPassMs(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), 4, 6, 3),
        expected);
}

// A single counter costs its value + 3 + 74 clocks. A longer dwell repeats the counter: 300,000 ns
// gives 1027 * 23 + 74 = 23,695. The last row has counter and repeat both at 16,383, which makes
// 268,451,912 clocks, exactly the 3,355,648,900 ns asked for.
TEST(VectorDwellTicks, LongDwellsRepeatTheCounter)
{
    struct Case {
        double ns;
        double ticks;
    };
    const Case cases[] = {
        { 1000, 80 },
        { 10, 78 }, // the counter is at least 1
        { 200000, 15923 + 3 + 74 }, // below 205,750 ns: the single counter
        { 300000, (1024 + 3) * 23 + 74 }, // repeat 1 of the long counter falls below 100: counter 1,024
        { 3355648900.0, (16383 + 3) * 16383.0 + 74 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CalcDwellTicks(c.ns), c.ticks) << c.ns;
}

// One byte over the limit is enough. All three functions return -1, and the values set beforehand
// show that neither the first dwell nor the item's times were touched.
TEST_F(VectorScanTimeTest, AFileOverEightMebibytesHasNoTimeAndNothingIsStored)
{
    QByteArray big(8 * 1024 * 1024 + 1, '\0');
    double first = 5.0;
    EXPECT_EQ(TimeOf(big, 0, 0, 0, first), -1.0);
    EXPECT_EQ(first, 5.0);
    EXPECT_EQ(testenv::dialogs().texts(), QStringList { QStringLiteral("File size over !!") });

    const QString file = testenv::writeFile(QStringLiteral("big.vec"), big);
    TKYRProc areas;
    TKYRProcData* item = areas.Add();
    item->Param.BitmapFile = file;
    item->VectorFrameTime = 11.0;
    EXPECT_EQ(GetVectorAreaTime(item, first, 20), -1.0);
    EXPECT_EQ(item->VectorFrameTime, 11.0);
    item->VectorTotalTime = 12.0;
    EXPECT_EQ(GetVectorFileTime(item, first, 20, file), -1.0);
    EXPECT_EQ(item->VectorTotalTime, 12.0);
    EXPECT_EQ(SendVectorFile(file), -1.0);
    // The file is refused before the stopped scan control is asked for, so a running scan is not
    // disturbed.
    EXPECT_EQ(stops, 0);
}

TEST_F(VectorScanTimeTest, AnAreaStoresItsPassTimeAndClearsTheTimeMarks)
{
    CreateForm(Bmp2Vec);
    Bmp2Vec->IeVecBwait->setValue(2);
    Bmp2Vec->IeVecSwait->setValue(3);
    Bmp2Vec->IeVecFwait->setValue(1);
    const QByteArray data = Strokes({ { 100, 1000, true, 0, 0 } });
    const QString file = testenv::writeFile(QStringLiteral("Bitmap/area.vec"), data);
    TKYRProc areas;
    TKYRProcData* item = areas.Add();
    TKYRProcData* other = areas.Add();
    item->Param.BitmapFile = file;
    item->TimeMark = other->TimeMark = true;
    double first = 0;
    // With the dialog's waits of blank 2, settle 3 and frame 1, a pass takes 9281 clocks, or
    // 116.0125 us.
    const double passUs = (1003 + 2 + 54 + 8000 + 2 * 103 + 5 + 3 + 8) * kMsPerClock * 1000.0;
    EXPECT_NEAR(GetVectorAreaTime(item, first, 4), 4 * passUs, 1e-9);
    // VectorFrameTime holds a single pass although the call returns four, whereas VectorTotalTime
    // below holds the product.
    EXPECT_NEAR(item->VectorFrameTime, passUs, 1e-9);
    // The marks of both items are cleared, although only one of them was timed.
    EXPECT_FALSE(item->TimeMark);
    EXPECT_FALSE(other->TimeMark);
    EXPECT_DOUBLE_EQ(first, 1.0);

    // The scan control's waits time a named file.
    scan.VecScanB_wait = 0;
    scan.VecScanS_wait = 0;
    scan.VecScanF_wait = 0;
    // With all waits at 0 the blanked stroke still costs its fixed 5 clocks: 8069 in all, or
    // 100.8625 us for each of the three passes.
    EXPECT_NEAR(GetVectorFileTime(other, first, 3, file), 3 * (2 + 54 + 8000 + 5 + 8) * kMsPerClock * 1000.0, 1e-9);
    EXPECT_NEAR(other->VectorTotalTime, 3 * (2 + 54 + 8000 + 5 + 8) * kMsPerClock * 1000.0, 1e-9);

    // Sent whole, the control takes the dialog's waits and gives the same pass.
    EXPECT_NEAR(SendVectorFile(file), passUs / 1000.0, 1e-12);
    // The zeros set above are replaced by the dialog's waits, so sending a file changes how later
    // files are timed.
    EXPECT_EQ(scan.VecScanB_wait, 2);
    EXPECT_EQ(scan.VecScanS_wait, 3);
    EXPECT_EQ(scan.VecScanF_wait, 1);
    EXPECT_EQ(stops, 1);

    // A missing file: no time, nothing changed.
    item->Param.BitmapFile = testenv::root() + QStringLiteral("/none.vec");
    // A missing file gives 0, which sets it apart from the -1 of a file that is too large.
    first = 9.0;
    EXPECT_EQ(GetVectorAreaTime(item, first, 4), 0.0);
    EXPECT_EQ(first, 9.0);
    EXPECT_EQ(SendVectorFile(item->Param.BitmapFile), 0.0);
    // The fixture's TearDown does not free forms, so the test that creates one has to do it.
    FreeForms();
}
