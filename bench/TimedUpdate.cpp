#include "TimedUpdate.h"

#include "ChipDefaults.h"
#include "ConfigIni.h"
#include "ImageChecksum.h"
#include "IspSession.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

namespace bench {

namespace {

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

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// config.ini with the simulated chip's section, removed when done.
class ChipConfig {
public:
    ChipConfig()
        : m_path(std::filesystem::temp_directory_path() /
                 ("palvorn-bench-" + std::to_string(::getpid()) + ".ini")) {
        std::ofstream(m_path) << "[" << updater::DeviceSection(updater::kSimulatedDeviceId)
                              << "]\nFLASH_SIZE=128\nRAM_SIZE=16\n";
    }
    ~ChipConfig() { std::filesystem::remove(m_path); }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace

UpdateTiming TimeUpdate(updater::IspBus& bus, updater::IspClock& clock, const LoaderView& loader,
                        std::uint32_t imageSize) {
    UpdateTiming timing;
    QuietReport report;
    updater::IspSession session(bus, clock, report);
    updater::ImageSlots images;
    updater::FlashLayout layout;
    updater::ChecksumStore checksumStore;
    {
        const ChipConfig config;
        if (!session.FindHidDevice() || !session.BeginCommand(updater::isp::kGetVersion) ||
            !session.RunConnectSequence(updater::ConfigIni(config.Path()).Load(), layout, images,
                                        checksumStore)) {
            timing.problem = "connect failed";
            return timing;
        }
    }
    std::mt19937 random(66);
    for (std::uint32_t i = 0; i < imageSize; ++i) {
        images.aprom.buffer[i] = static_cast<std::uint8_t>(random());
    }
    images.aprom.record.size = imageSize;
    images.aprom.record.checksum = updater::ImageChecksum({images.aprom.buffer.data(), imageSize});
    const std::size_t requestsBefore = loader.requests().size();

    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    const bool passed = session.BeginCommand(updater::isp::kUpdateAprom) &&
                        session.RunUpdateSequence(images.aprom, checksumStore);
    timing.cpuSeconds = CpuSeconds() - cpuStart;
    timing.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    session.EndUpdate(passed);

    // Every request of the update but the let-go waits for its reply.
    const auto requests = loader.requests();
    for (std::size_t i = requestsBefore; i < requests.size(); ++i) {
        timing.exchanges += updater::ReadLe32(requests[i], 0) != updater::isp::kLetGo;
    }
    const auto flash = loader.flash();
    const bool flashMatches = flash.size() >= imageSize &&
                              std::equal(images.aprom.buffer.begin(),
                                         images.aprom.buffer.begin() + imageSize, flash.begin());
    timing.passed = passed && flashMatches;
    if (!passed) {
        timing.problem = "the update failed";
    } else if (!flashMatches) {
        timing.problem = "the flash differs from the image";
    }
    return timing;
}

} // namespace bench
