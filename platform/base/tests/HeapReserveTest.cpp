// The heap grows once by the reserve at the start, the program's allocations
// then come out of it without growing the heap again, and what they free
// stays in it. Each case runs in a fresh process: a process has one heap.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include <QProcess>

#include "platform/base/HeapReserve.h"
#include "platform/testing/SanitizerBuild.h"
#include "platform/testing/TestEnv.h"

namespace
{

constexpr std::size_t kMiB = std::size_t { 1 } << 20;

} // namespace

// args[0]: the reserve in MiB; args[1]: MiB allocated afterwards in small
// pieces, then freed, after the reserve's end when args[2] is "end". Prints "grown <0|1> bytes <n> moved <0|1> trimmed <0|1>".
KYR_TEST_HELPER(heap_reserve)
{
    const std::size_t reserve = static_cast<std::size_t>(args.value(0).toInt()) * kMiB;
    const std::size_t use = static_cast<std::size_t>(args.value(1).toInt()) * kMiB;
    const HeapReserve r = ReserveHeap(reserve);
    auto* const top = static_cast<char*>(sbrk(0));
    std::vector<void*> pieces;
    for (std::size_t got = 0; got < use; got += 1000)
        pieces.push_back(std::malloc(1000));
    const bool moved = static_cast<char*>(sbrk(0)) != top;
    if (args.value(2) == QLatin1String("end"))
        EndHeapReserve();
    for (void* p : pieces)
        std::free(p);
    const bool trimmed = static_cast<char*>(sbrk(0)) < top;
    std::printf("grown %d bytes %zu moved %d trimmed %d\n", r.grown ? 1 : 0, r.bytes, moved ? 1 : 0, trimmed ? 1 : 0);
    std::fflush(stdout);
    return 0;
}

namespace
{

QString RunHeapHelper(int reserveMiB, int useMiB, bool end)
{
    QProcess p;
    p.start(testenv::programPath(),
        testenv::helperArguments(QStringLiteral("heap_reserve"),
            { QString::number(reserveMiB), QString::number(useMiB), end ? QStringLiteral("end") : QString() }));
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
    }
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(HeapReserve, AllocationsWithinTheReserveNeitherGrowNorTrimTheHeap)
{
    // The tests' object code is shared by both builds: the test main tells them apart.
    if (testenv::kSanitized)
        GTEST_SKIP() << "a sanitizer's allocator has no heap to reserve";
    const QString out = RunHeapHelper(48, 32, false);
    const QStringList f = out.split(QLatin1Char(' '));
    ASSERT_EQ(f.size(), 8) << qPrintable(out);
    EXPECT_EQ(f[1], QLatin1String("1")) << "the heap grew by the reserve";
    EXPECT_GE(f[3].toULongLong(), 48 * kMiB);
    EXPECT_EQ(f[5], QLatin1String("0")) << "32 MiB in small pieces fit in the reserve";
    EXPECT_EQ(f[7], QLatin1String("0")) << "what was freed stays in the heap";
}

TEST(HeapReserve, AfterItsEndWhatIsFreedAtTheTopGoesBackToTheSystem)
{
    // The tests' object code is shared by both builds: the test main tells them apart.
    if (testenv::kSanitized)
        GTEST_SKIP() << "a sanitizer's allocator has no heap to reserve";
    const QString out = RunHeapHelper(48, 32, true);
    const QStringList f = out.split(QLatin1Char(' '));
    ASSERT_EQ(f.size(), 8) << qPrintable(out);
    EXPECT_EQ(f[5], QLatin1String("0"));
    EXPECT_EQ(f[7], QLatin1String("1")) << "the heap's free top was given back";
}

TEST(HeapReserve, NoReserveLeavesTheHeapAsItIs)
{
    const HeapReserve r = ReserveHeap(0);
    EXPECT_FALSE(r.grown);
    EXPECT_EQ(r.bytes, 0u);
}
