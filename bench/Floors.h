#pragma once

// What every benchmark prints beside its own figure: the floor measured in the same run, and the ratio to it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace Floors {

inline double elapsedMillis(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Milliseconds of the fastest of a few runs of `work`.
template <class F> double floorMillis(F work)
{
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, elapsedMillis(start));
    }
    return best;
}

// The floor and the benchmark's mean time per iteration against it.
inline void report(benchmark::State& state, double floorMs, double totalMs)
{
    state.counters["floor_ms"] = floorMs;
    state.counters["x_floor"] = state.iterations() ? totalMs / double(state.iterations()) / floorMs : 0.0;
}

} // namespace Floors
