#pragma once
// A session over the simulated loader on a manual clock: a whole update,
// erase and time-outs included, takes no real time. config.ini lists the
// simulated chip.

#include "ChecksumStore.h"
#include "ChipDefaults.h"
#include "ConfigIni.h"
#include "FlashLayout.h"
#include "ImageChecksum.h"
#include "ImageSlots.h"
#include "IspSession.h"
#include "RecordingIspReport.h"
#include "SimIspBus.h"
#include "TempFolder.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace updater::test {

using test_support::TempFolder;

// A request as the loader received it.
struct SeenRequest {
    std::uint32_t command = 0;
    std::uint32_t number = 0;
    std::vector<std::uint8_t> payload;
};

inline std::vector<std::uint8_t> PatternImage(std::size_t size, unsigned seed = 1) {
    std::vector<std::uint8_t> image(size);
    std::mt19937 random(seed);
    std::generate(image.begin(), image.end(), [&] { return static_cast<std::uint8_t>(random()); });
    return image;
}

class IspRig {
public:
    explicit IspRig(sim::SimLoaderSettings settings = {}, std::string configText = DefaultConfig())
        : bus(std::move(settings), clock), session(bus, clock, report),
          config(folder.Write("config.ini", configText)) {}

    static std::string DefaultConfig() {
        std::string text = "[";
        text += DeviceSection(kSimulatedDeviceId);
        text += "]\nFLASH_SIZE=128\nRAM_SIZE=16\n";
        return text;
    }

    bool Connect() {
        return session.FindHidDevice() && session.BeginCommand(isp::kGetVersion) &&
               session.RunConnectSequence(config.Load(), layout, images, checksumStore);
    }

    // Puts `image` into the application buffer as a loaded file would.
    void LoadImage(const std::vector<std::uint8_t>& image, std::uint32_t start = 0) {
        ImageSlot& aprom = images.aprom;
        std::fill(aprom.buffer.begin(), aprom.buffer.end(), 0);
        std::copy(image.begin(), image.end(), aprom.buffer.begin());
        aprom.record.startAddress = start;
        aprom.record.size = static_cast<std::uint32_t>(image.size());
        aprom.record.checksum = ImageChecksum(image);
        aprom.loaded = true;
    }

    // Start as the window runs it: begin the command, run the sequence, end it.
    bool Update() {
        if (!session.BeginCommand(isp::kUpdateAprom)) {
            return false;
        }
        const bool passed = session.RunUpdateSequence(images.aprom, checksumStore);
        session.EndUpdate(passed);
        return passed;
    }

    std::vector<SeenRequest> Requests() const {
        return bus.Inspect([](const sim::SimulatedLoader& loader) {
            std::vector<SeenRequest> seen;
            for (const auto& payload : loader.Requests()) {
                seen.push_back({ReadLe32(payload, kCommandOffset),
                                ReadLe32(payload, kPacketNumberOffset), payload});
            }
            return seen;
        });
    }
    // The requests after the last sync numbered 1: those of the last command.
    std::vector<SeenRequest> LastCommandRequests() const {
        auto all = Requests();
        auto it = std::find_if(all.rbegin(), all.rend(), [](const SeenRequest& r) {
            return r.command == isp::kSyncPacketNumber && r.number == 1;
        });
        return it == all.rend() ? all : std::vector<SeenRequest>(std::prev(it.base()), all.end());
    }
    std::vector<std::uint8_t> FlashArea(std::uint32_t start, std::size_t size) const {
        return bus.Inspect([&](const sim::SimulatedLoader& loader) {
            const auto& flash = loader.Flash();
            return std::vector<std::uint8_t>(flash.begin() + start, flash.begin() + start + size);
        });
    }
    std::vector<std::string> ProtocolErrors() const {
        return bus.Inspect(
            [](const sim::SimulatedLoader& loader) { return loader.ProtocolErrors(); });
    }
    int LetGoCount() const {
        return bus.Inspect([](const sim::SimulatedLoader& loader) { return loader.LetGoCount(); });
    }

    TempFolder folder;
    ManualIspClock clock;
    sim::SimIspBus bus;
    RecordingIspReport report;
    IspSession session;
    ConfigIni config;
    ImageSlots images;
    FlashLayout layout;
    ChecksumStore checksumStore;
};

inline sim::SimLoaderSettings WithFaults(std::vector<sim::Fault> faults) {
    sim::SimLoaderSettings settings;
    settings.faults = std::move(faults);
    return settings;
}

} // namespace updater::test
