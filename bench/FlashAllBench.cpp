// flash --all on the simulated bus, on real time: eight loaders at 1 ms
// round trips with a 200 ms erase, 128 KiB each, all at the same time (each
// on its own link and thread, as palvorn flash --all runs them), against one
// such loader alone, in the same run. Prints both wall times, their ratio
// and the CPU time of the run with eight, as a share of one core.
// Goals: ratio at most 1.10, CPU at most 10 % of one core.

#include "ChipDefaults.h"
#include "ConfigIni.h"
#include "ImageChecksum.h"
#include "ParallelUnits.h"
#include "SimIspBus.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kLoaders = 8;
constexpr std::uint32_t kImageSize = 128 * 1024;

class Unobserved final : public updater::batch::UnitObserver {
public:
    void UnitProgress(std::size_t, int) override {}
    void UnitTrace(std::size_t, std::string_view) override {}
    void UnitEnded(std::size_t, const updater::batch::UnitResult&) override {}
};

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct RunTiming {
    std::size_t passed = 0;
    double wallSeconds = 0;
    double cpuSeconds = 0;
};

// Flashes `count` fresh simulated loaders at the same time.
RunTiming FlashAll(std::size_t count, const updater::batch::UnitOrder& order) {
    updater::sim::SimLoaderSettings settings;
    settings.latency = 1ms;
    settings.erase = 200ms;
    updater::SteadyIspClock clock;
    updater::sim::SimIspBus bus(std::vector<updater::sim::SimLoaderSettings>(count, settings),
                                clock);
    Unobserved observer;
    std::vector<std::unique_ptr<updater::batch::UnitJob>> jobs;
    const auto loaders = updater::IspLoaders(bus.EnumerateHid());
    for (std::size_t unit = 0; unit < loaders.size(); ++unit) {
        jobs.push_back(std::make_unique<updater::batch::UnitJob>(bus, clock, loaders[unit], order,
                                                                 observer, unit));
    }
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    const auto results = updater::batch::RunInParallel(jobs);
    RunTiming timing;
    timing.cpuSeconds = CpuSeconds() - cpuStart;
    timing.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    for (std::size_t k = 0; k < results.size(); ++k) {
        const bool flashed = bus.Inspect(k, [&](const auto& loader) {
            return std::equal(order.image->buffer.begin(), order.image->buffer.begin() + kImageSize,
                              loader.Flash().begin());
        });
        timing.passed += results[k].passed && flashed ? 1 : 0;
    }
    return timing;
}

} // namespace

int main() {
    const auto configPath = std::filesystem::temp_directory_path() /
                            ("palvorn-all-bench-" + std::to_string(::getpid()) + ".ini");
    std::ofstream(configPath) << "[" << updater::DeviceSection(updater::kSimulatedDeviceId)
                              << "]\nFLASH_SIZE=128\nRAM_SIZE=16\n";
    auto image = std::make_shared<updater::ImageSlot>();
    std::mt19937 random(66);
    for (std::uint32_t i = 0; i < kImageSize; ++i) {
        image->buffer[i] = static_cast<std::uint8_t>(random());
    }
    image->record.size = kImageSize;
    image->record.checksum = updater::ImageChecksum({image->buffer.data(), kImageSize});
    image->loaded = true;

    updater::batch::UnitOrder order;
    order.image = image;
    // The capacity check wants an existing file; the configuration will do.
    order.imagePath = configPath;
    order.config =
        std::make_shared<const updater::ConfigValues>(updater::ConfigIni(configPath).Load());

    const RunTiming alone = FlashAll(1, order);
    const RunTiming all = FlashAll(kLoaders, order);
    std::filesystem::remove(configPath);

    std::printf("128 KiB each, 1 ms round trip, 200 ms erase, connect to let-go\n");
    std::printf("one loader alone      %8.3f s  (%zu/1 PASS)\n", alone.wallSeconds, alone.passed);
    std::printf("%zu loaders with --all %8.3f s  (%zu/%zu PASS)\n", kLoaders, all.wallSeconds,
                all.passed, kLoaders);
    std::printf("wall ratio            %8.4f (goal <= 1.10)\n",
                all.wallSeconds / alone.wallSeconds);
    std::printf("CPU of the --all run  %7.2f %% of one core (goal <= 10 %%)\n",
                100.0 * all.cpuSeconds / all.wallSeconds);
    return alone.passed == 1 && all.passed == kLoaders ? 0 : 1;
}
