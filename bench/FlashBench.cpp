// A 128 KiB update on the simulated loader with 1 ms round trips and a
// 200 ms erase, on real time. Prints the wall time, the least time the link
// allows (erase + exchanges x round trip), their ratio, and CPU time over
// wall time. Goals: ratio at most 1.02, CPU at most 10 %.

#include "ChipDefaults.h"
#include "ConfigIni.h"
#include "ImageChecksum.h"
#include "IspSession.h"
#include "SimIspBus.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using updater::isp::kLetGo;

constexpr std::chrono::microseconds kRoundTrip = 1ms;
constexpr std::chrono::microseconds kErase = 200ms;
constexpr std::uint32_t kImageSize = 128 * 1024;

class QuietReport final : public updater::IspReport {
public:
    void ShowMessage(std::string_view text, std::string_view) override {
        std::fprintf(stderr, "message: %.*s\n", static_cast<int>(text.size()), text.data());
    }
    void TraceLine(std::string_view) override {}
    void SetProgress(int) override {}
    void Disconnected() override {}
    void UpdateEnded(bool) override {}
};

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

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

int main() {
    const auto config = std::filesystem::temp_directory_path() /
                        ("palvorn-bench-" + std::to_string(::getpid()) + ".ini");
    std::ofstream(config) << "[" << updater::DeviceSection(updater::kSimulatedDeviceId)
                          << "]\nFLASH_SIZE=128\nRAM_SIZE=16\n";

    updater::sim::SimLoaderSettings settings;
    settings.latency = kRoundTrip;
    settings.erase = kErase;
    updater::SteadyIspClock clock;
    updater::sim::SimIspBus bus(settings, clock);
    QuietReport report;
    updater::IspSession session(bus, clock, report);
    updater::UpdaterData data;

    if (!session.FindHidDevice() || !session.BeginCommand(updater::isp::kGetVersion) ||
        !session.RunConnectSequence(updater::ConfigIni(config), data)) {
        std::fprintf(stderr, "connect failed\n");
        return 1;
    }
    std::filesystem::remove(config);
    std::mt19937 random(66);
    for (std::uint32_t i = 0; i < kImageSize; ++i) {
        data.aprom[i] = static_cast<std::uint8_t>(random());
    }
    data.apromRecord.size = kImageSize;
    data.apromRecord.checksum = updater::ImageChecksum({data.aprom.data(), kImageSize});
    const auto requestsBefore =
        bus.Inspect([](const auto& loader) { return loader.Requests().size(); });

    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    const bool passed =
        session.BeginCommand(updater::isp::kUpdateAprom) && session.RunUpdateSequence(data);
    const double cpu = CpuSeconds() - cpuStart;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;
    session.EndUpdate(passed);

    // Every request of the update but the let-go waits for its reply.
    const auto exchanges = bus.Inspect([&](const auto& loader) {
        std::size_t count = 0;
        for (std::size_t i = requestsBefore; i < loader.Requests().size(); ++i) {
            count += updater::ReadLe32(loader.Requests()[i], 0) != kLetGo;
        }
        return count;
    });
    const bool flashMatches = bus.Inspect([&](const auto& loader) {
        return std::equal(data.aprom.begin(), data.aprom.begin() + kImageSize,
                          loader.Flash().begin());
    });
    const std::chrono::duration<double> minimum =
        kErase + exchanges * std::chrono::duration<double>(kRoundTrip);

    std::printf("128 KiB update, %zu exchanges, %.0f ms round trip, %.0f ms erase: %s\n", exchanges,
                kRoundTrip.count() / 1000.0, kErase.count() / 1000.0,
                passed && flashMatches ? "PASS" : "Fail");
    std::printf("wall time          %8.3f s\n", wall.count());
    std::printf("link-bound minimum %8.3f s\n", minimum.count());
    std::printf("ratio              %8.4f (goal <= 1.02)\n", wall.count() / minimum.count());
    std::printf("CPU / wall         %7.2f %% (goal <= 10 %%)\n", 100.0 * cpu / wall.count());
    std::printf("for reference: %zu plain sleeps of one round trip take %.4f x their sum here\n",
                exchanges, SleepBaselineRatio(exchanges));
    return passed && flashMatches ? 0 : 1;
}
