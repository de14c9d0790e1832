// Shared blocks: one locked 4-byte read and write of an item through the
// block accessor, and the owner's read of an item, beside an uncontended
// robust process-shared mutex around a memcpy, laid out as a block is: the
// mutex in a shared-memory object of its own and the bytes in another, each
// mapped shared. (The pairing once kept both in one private buffer, mutex
// and item a few cache lines apart: on a shared core, where the other
// processes keep evicting the caches, it paid for fewer lines and pages than
// a block access must touch.)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>

#include <pthread.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>

#include "bench/harness/RatioReporter.h"
#include "bench/harness/BenchPrograms.h"
#include "foundation/blocks/KyrSharedData.h"
#include "platform/shm/BlockLayout.h"
#include "platform/shm/RunNames.h"

namespace block_bench
{
namespace
{

// A robust process-shared mutex, as the blocks use, in a shared-memory object
// of its own, beside a shared mapping of a block's size.
struct PlainBlock {
    pthread_mutex_t* mutex = nullptr;
    uint8_t* bytes = nullptr;
    const size_t size = static_cast<size_t>(kyrshm::BlockSize(kyrshm::kMonitorBlock));

    PlainBlock()
    {
        mutex = static_cast<pthread_mutex_t*>(mapShared("PlainMutex", sizeof(pthread_mutex_t)));
        bytes = static_cast<uint8_t*>(mapShared("PlainBlock", size));
        pthread_mutexattr_t a;
        pthread_mutexattr_init(&a);
        pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
        pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(mutex, &a);
        pthread_mutexattr_destroy(&a);
    }
    ~PlainBlock()
    {
        pthread_mutex_destroy(mutex);
        munmap(mutex, sizeof(pthread_mutex_t));
        munmap(bytes, size);
    }
    PlainBlock(const PlainBlock&) = delete;
    PlainBlock& operator=(const PlainBlock&) = delete;

    // A zeroed shared mapping of a new object; the name goes at once, the
    // mapping stays.
    static void* mapShared(const char* what, size_t size)
    {
        const QByteArray name = "/" + qgetenv("KYR_SHM_PREFIX") + what;
        const int fd = shm_open(name.constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0)
            std::abort();
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        shm_unlink(name.constData());
        if (p == MAP_FAILED)
            std::abort();
        return p;
    }
};

// The plainest locked read of one item: the check that its slot lies inside
// the block (an access never passes the end), a mutex and a copy. Both the
// client's and the owner's read are paired with it.
void plainLockedRead(benchmark::State& state)
{
    static PlainBlock block;
    const int offset = kyrshm::ItemOffset(13, 2);
    int32_t sum = 0;
    for (auto _ : state) {
        int32_t v = 0;
        if (offset < 0 || static_cast<size_t>(offset) + sizeof v > block.size)
            continue;
        pthread_mutex_lock(block.mutex);
        std::memcpy(&v, block.bytes + offset, sizeof v);
        pthread_mutex_unlock(block.mutex);
        sum += v;
    }
    benchmark::DoNotOptimize(sum);
}

} // namespace

static void BM_BlockReadInteger_Kyr(benchmark::State& state)
{
    TKyrSharedData block(kyrshm::kMonitorBlock, true);
    int32_t sum = 0;
    for (auto _ : state)
        sum += block.ReadInteger(13, 2);
    benchmark::DoNotOptimize(sum);
}
KYR_BENCHMARK(BM_BlockReadInteger_Kyr);

static void BM_BlockReadInteger_Lib(benchmark::State& state)
{
    plainLockedRead(state);
}
KYR_BENCHMARK(BM_BlockReadInteger_Lib);

// The owner's side: the simulated instrument reads its own blocks this way.
static void BM_OwnerReadInt32_Kyr(benchmark::State& state)
{
    kyrshm::SharedBlock block;
    if (!block.open(QStringLiteral("OwnerReadBench"), true)) {
        state.SkipWithError("cannot open the block");
        return;
    }
    int32_t sum = 0;
    for (auto _ : state)
        sum += block.readInt32(13, 2).value_or(0);
    benchmark::DoNotOptimize(sum);
    block.close();
}
KYR_BENCHMARK(BM_OwnerReadInt32_Kyr);

static void BM_OwnerReadInt32_Lib(benchmark::State& state)
{
    plainLockedRead(state);
}
KYR_BENCHMARK(BM_OwnerReadInt32_Lib);

static void BM_BlockWriteInteger_Kyr(benchmark::State& state)
{
    TKyrSharedData block(kyrshm::kMonitorBlock, true);
    int32_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(block.WriteInteger(13, 2, ++n));
}
KYR_BENCHMARK(BM_BlockWriteInteger_Kyr);

static void BM_BlockWriteInteger_Lib(benchmark::State& state)
{
    static PlainBlock block;
    const int offset = kyrshm::ItemOffset(13, 2);
    int32_t n = 0;
    for (auto _ : state) {
        ++n;
        if (offset < 0 || static_cast<size_t>(offset) + sizeof n > block.size)
            continue;
        pthread_mutex_lock(block.mutex);
        std::memcpy(block.bytes + offset, &n, sizeof n);
        pthread_mutex_unlock(block.mutex);
        benchmark::ClobberMemory();
    }
}
KYR_BENCHMARK(BM_BlockWriteInteger_Lib);

int BenchMain(int argc, char** argv)
{
    // Blocks of their own, so a run never meets the program's or a test's.
    qputenv("KYR_SHM_PREFIX", kyrshm::RunPrefix("kyrbench"));
    QCoreApplication app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace block_bench
