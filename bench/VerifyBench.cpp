// palvorn verify of a 128 KiB image on the simulated loader with 1 ms round
// trips, on real time, against a chip that holds it: the one-sum check (the
// sync and one checksum read of the whole area) and the whole verify (that,
// then a checksum read per 256-byte block). Prints both wall times and what
// the blocks add.

#include "ChipDefaults.h"
#include "ConfigIni.h"
#include "ImageChecksum.h"
#include "IspSession.h"
#include "SimIspBus.h"

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kImageSize = 128 * 1024;

class Silent final : public updater::IspReport {
public:
    void ShowMessage(std::string_view, std::string_view) override {}
    void TraceLine(std::string_view) override {}
    void SetProgress(int) override {}
    void Disconnected() override {}
    void UpdateEnded(bool) override {}
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
    updater::ImageSlot image;
    std::mt19937 random(7);
    for (std::uint32_t i = 0; i < kImageSize; ++i) {
        image.buffer[i] = static_cast<std::uint8_t>(random());
    }
    image.record.size = kImageSize;
    image.record.checksum = updater::ImageChecksum(std::span(image.buffer).first(kImageSize));

    updater::sim::SimLoaderSettings settings;
    settings.latency = 1ms;
    settings.initialFlash.assign(image.buffer.begin(), image.buffer.end());
    updater::SteadyIspClock clock;
    updater::sim::SimIspBus bus(settings, clock);
    Silent report;
    updater::IspSession session(bus, clock, report);

    QTemporaryDir folder;
    const std::string configPath = folder.filePath(QStringLiteral("config.ini")).toStdString();
    std::ofstream(configPath) << "[" << updater::DeviceSection(updater::kSimulatedDeviceId)
                              << "]\nFLASH_SIZE=128\nRAM_SIZE=16\n";
    updater::FlashLayout layout;
    updater::ImageSlots fromConfig;
    updater::ChecksumStore checksumStore;
    if (!session.FindHidDevice() || !session.BeginCommand(updater::isp::kGetVersion) ||
        !session.RunConnectSequence(updater::ConfigIni(configPath).Load(), layout, fromConfig,
                                    checksumStore)) {
        std::fprintf(stderr, "the simulated loader did not connect\n");
        return 1;
    }

    auto start = std::chrono::steady_clock::now();
    std::uint16_t sum = 0;
    const bool oneSum =
        session.BeginCommand(updater::isp::kReadChecksum) && session.SyncPacketNumber() &&
        session.ReadDeviceChecksum(0, kImageSize, sum) && sum == image.record.checksum;
    const double oneSumSeconds = SecondsSince(start);

    start = std::chrono::steady_clock::now();
    const bool verified =
        session.BeginCommand(updater::isp::kReadChecksum) && session.RunVerifySequence(image);
    const double verifySeconds = SecondsSince(start);

    const std::uint32_t blocks =
        (kImageSize + updater::kVerifyBlockSize - 1) / updater::kVerifyBlockSize;
    std::printf("128 KiB verify, 1 ms round trip, %u blocks of %u bytes: %s\n", blocks,
                updater::kVerifyBlockSize, oneSum && verified ? "PASS" : "Fail");
    std::printf("one-sum check (2 exchanges)        %8.3f s\n", oneSumSeconds);
    std::printf("verify with blocks (%u exchanges) %8.3f s\n", blocks + 2, verifySeconds);
    std::printf("added by the blocks                %8.3f s (%.2f ms a block)\n",
                verifySeconds - oneSumSeconds, 1000.0 * (verifySeconds - oneSumSeconds) / blocks);
    return oneSum && verified ? 0 : 1;
}
