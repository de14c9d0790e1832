// The instrument calls one pass of a benchmark's work makes, as the counter
// "calls": a pair whose two sides read the same instrument state shows the
// same count, so a reader of the table sees the pairing is fair.
#pragma once

#include <functional>

#include <benchmark/benchmark.h>

#include "platform/instrument/SimInstrument.h"

inline void CountSimCalls(benchmark::State& state, const std::function<void()>& pass)
{
    SimInstrument::instance().clearCalls();
    pass();
    state.counters["calls"] = static_cast<double>(SimInstrument::instance().calls().size());
    SimInstrument::instance().clearCalls();
}
