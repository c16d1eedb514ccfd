// A 128 KiB update on the simulated loader with 1 ms round trips and a
// 200 ms erase, on real time. Prints the wall time, the least time the link
// allows (erase + exchanges x round trip), their ratio, and CPU time over
// wall time. Goals: ratio at most 1.02, CPU at most 10 %.

#include "SimIspBus.h"
#include "TimedUpdate.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::microseconds kRoundTrip = 1ms;
constexpr std::chrono::microseconds kErase = 200ms;
constexpr std::uint32_t kImageSize = 128 * 1024;

// How late this machine wakes a thread that sleeps `count` times for one
// round trip: what a loader that answered exactly one round trip after
// each request, off the USB frame grid, would cost on top of the minimum.
double SleepBaselineRatio(std::size_t count) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < count; ++i) {
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + kRoundTrip);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count() / (static_cast<double>(count) * kRoundTrip.count() / 1e6);
}

} // namespace

int main() {
    updater::sim::SimLoaderSettings settings;
    settings.latency = kRoundTrip;
    settings.erase = kErase;
    updater::SteadyIspClock clock;
    updater::sim::SimIspBus bus(settings, clock);
    const bench::LoaderView loader{
        [&] { return bus.Inspect([](const auto& sim) { return sim.Requests(); }); },
        [&] { return bus.Inspect([](const auto& sim) { return sim.Flash(); }); }};

    const bench::UpdateTiming timing = bench::TimeUpdate(bus, clock, loader, kImageSize);
    if (timing.exchanges == 0) {
        std::fprintf(stderr, "%s\n", timing.problem.c_str());
        return 1;
    }
    const std::chrono::duration<double> minimum =
        kErase + timing.exchanges * std::chrono::duration<double>(kRoundTrip);

    std::printf("128 KiB update, %zu exchanges, %.0f ms round trip, %.0f ms erase: %s\n",
                timing.exchanges, kRoundTrip.count() / 1000.0, kErase.count() / 1000.0,
                timing.passed ? "PASS" : "Fail");
    std::printf("wall time          %8.3f s\n", timing.wallSeconds);
    std::printf("link-bound minimum %8.3f s\n", minimum.count());
    std::printf("ratio              %8.4f (goal <= 1.02)\n", timing.wallSeconds / minimum.count());
    std::printf("CPU / wall         %7.2f %% (goal <= 10 %%)\n",
                100.0 * timing.cpuSeconds / timing.wallSeconds);
    std::printf("for reference: %zu plain sleeps of one round trip take %.4f x their sum here\n",
                timing.exchanges, SleepBaselineRatio(timing.exchanges));
    return timing.passed ? 0 : 1;
}
