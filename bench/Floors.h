#pragma once

// What every benchmark prints beside its own figure: the floor measured in the same run, and the ratio to it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace Floors {

inline double elapsedMillis(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The middle sample, which one stalled run does not move; 0 for none.
inline double median(std::vector<double> samples)
{
    if (samples.empty())
        return 0.0;
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

// The floor and the measured work taken in turn in one loop, so that a machine busy with other work weighs on both
// alike; the ratio is of the medians, which one stalled run does not move.
class SideBySide
{
public:
    template <class F> void floor(F work) { m_floor.push_back(timed(work)); }
    template <class F> void own(F work) { m_own.push_back(timed(work)); }
    // A figure timed by the caller.
    void ownMillis(double ms) { m_own.push_back(ms); }

    void report(benchmark::State& state, const char* name = "x_floor")
    {
        const double floorMs = median(m_floor);
        state.counters["floor_ms"] = floorMs;
        state.counters["own_ms"] = median(m_own);
        state.counters[name] = floorMs > 0 ? median(m_own) / floorMs : 0.0;
    }

    // The median of each round's own time over its floor: a machine whose other work comes and goes weighs on the
    // two sides of one round alike, far less on rounds seconds apart.
    double medianRoundRatio() const
    {
        std::vector<double> ratios;
        for (size_t i = 0; i < std::min(m_floor.size(), m_own.size()); ++i) {
            if (m_floor[i] > 0)
                ratios.push_back(m_own[i] / m_floor[i]);
        }
        return median(std::move(ratios));
    }

private:
    template <class F> static double timed(F& work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        return elapsedMillis(start);
    }
    std::vector<double> m_floor;
    std::vector<double> m_own;
};

// What a program's own `main` ends with: benchmark's arguments read, every registered benchmark run.
inline int runAll(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace Floors
