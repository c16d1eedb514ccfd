// A 128 KiB update with 1 ms round trips and a 200 ms erase, on real time,
// twice: on the simulated bus, and through the real HID path (hidapi,
// poll(), libudev) to the same simulated loader on an emulated hidraw node.
// Prints both wall times side by side, with what one exchange costs once
// the erase is taken off, and CPU time over wall time.
//
// The emulated node needs the umockdev preload library:
//   umockdev-wrapper build/bench/palvorn_hidraw_bench

#include "EmulatedLoaderBed.h"
#include "HidIspBus.h"
#include "SimIspBus.h"
#include "TimedUpdate.h"

#include <chrono>
#include <cstdio>
#include <exception>

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::microseconds kRoundTrip = 1ms;
constexpr std::chrono::microseconds kErase = 200ms;
constexpr std::uint32_t kImageSize = 128 * 1024;

template <class Loader> bench::LoaderView ViewOf(const Loader& loader) {
    return {[&] { return loader.Inspect([](const auto& sim) { return sim.Requests(); }); },
            [&] { return loader.Inspect([](const auto& sim) { return sim.Flash(); }); }};
}

void PrintRow(const char* name, const bench::UpdateTiming& timing) {
    const double perExchange = timing.exchanges > 0 ? (timing.wallSeconds - kErase.count() / 1e6) *
                                                          1000.0 / timing.exchanges
                                                    : 0.0;
    std::printf("%-22s %8.3f s  %6.3f ms per exchange  CPU %5.1f %%  %s\n", name,
                timing.wallSeconds, perExchange, 100.0 * timing.cpuSeconds / timing.wallSeconds,
                timing.passed ? "PASS" : timing.problem.c_str());
}

} // namespace

int main() {
    updater::sim::SimLoaderSettings settings;
    settings.latency = kRoundTrip;
    settings.erase = kErase;
    updater::SteadyIspClock clock;

    updater::sim::SimIspBus simulatedBus(settings, clock);
    const bench::UpdateTiming simulated =
        bench::TimeUpdate(simulatedBus, clock, ViewOf(simulatedBus), kImageSize);

    bench::UpdateTiming overHidraw;
    try {
        hidraw_test::EmulatedLoaderBed bed;
        const auto& loader = bed.AddLoader(settings);
        updater::HidIspBus hidBus;
        overHidraw = bench::TimeUpdate(hidBus, clock, ViewOf(loader), kImageSize);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }

    std::printf("128 KiB update, %zu exchanges, %.0f ms round trip, %.0f ms erase\n",
                simulated.exchanges, kRoundTrip.count() / 1000.0, kErase.count() / 1000.0);
    PrintRow("simulated bus", simulated);
    PrintRow("emulated hidraw node", overHidraw);
    if (simulated.wallSeconds > 0) {
        std::printf("hidraw / simulated     %8.3f\n",
                    overHidraw.wallSeconds / simulated.wallSeconds);
    }
    return simulated.passed && overHidraw.passed ? 0 : 1;
}
