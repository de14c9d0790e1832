// Polling the column link: a getter with nothing new costs one status query
// through the binding; beside it the bare mailbox status query it stands on,
// so the ratio of the two is the binding's and the link's own cost. The
// column windows' timers poll a dozen identifiers every 500 ms.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/harness/RatioReporter.h"
#include "bench/harness/BenchPrograms.h"
#include "columns/can/ZSEMCanIF.h"
#include "platform/can/CanBinding.h"
#include "platform/can/CanFrame.h"
#include "platform/can/SimCanDriver.h"

namespace can_poll_bench
{
static void BM_LinkGetterWithNothingNew(benchmark::State& state)
{
    auto driver = std::make_unique<SimCanDriver>();
    LoadCanDriver(std::move(driver));
    {
        TCANCom link(nullptr);
        for (auto _ : state)
            benchmark::DoNotOptimize(link.GetMag());
    }
    UnloadCanDriver();
}
KYR_BENCHMARK(BM_LinkGetterWithNothingNew);

static void BM_MailboxStatusQuery(benchmark::State& state)
{
    CanMailbox mailbox;
    mailbox.post(CanFrame(0x180, 4));
    TCanStatus status;
    for (auto _ : state)
        benchmark::DoNotOptimize(mailbox.status(0x191, status));
}
KYR_BENCHMARK(BM_MailboxStatusQuery);

static void BM_LinkGetterWithANewFrame(benchmark::State& state)
{
    auto owned = std::make_unique<SimCanDriver>();
    SimCanDriver* driver = owned.get();
    LoadCanDriver(std::move(owned));
    {
        TCANCom link(nullptr);
        TCanObject reply = CanFrame(0x191, 4);
        for (auto _ : state) {
            driver->mailbox().post(reply);
            benchmark::DoNotOptimize(link.GetMag());
        }
    }
    UnloadCanDriver();
}
KYR_BENCHMARK(BM_LinkGetterWithANewFrame);

int BenchMain(int argc, char** argv)
{
    return RunPlainBenchmarks(argc, argv);
}

KYR_BENCH_PROGRAM(BenchMain);
} // namespace can_poll_bench
