// One connect to the simulated loader (no latency) with the config.ini given:
// prints whether the chip was accepted, how long the connect took and the
// process's peak resident memory.
//
//   palvorn_connect_bench CONFIG

#include "ChipDefaults.h"
#include "ConfigIni.h"
#include "IspSession.h"
#include "SimIspBus.h"

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Stands in as the session's listener: only message text reaches stdout, and the other callbacks
// do nothing.
class PrintingReport final : public updater::IspReport {
public:
    void ShowMessage(std::string_view text, std::string_view) override {
        // A string_view need not end in a null byte, so its length goes along as the precision,
        // which printf takes as an int.
        std::printf("message: %.*s\n", static_cast<int>(text.size()), text.data());
    }
    void TraceLine(std::string_view) override {}
    void SetProgress(int) override {}
    void Disconnected() override {}
    void UpdateEnded(bool) override {}
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: palvorn_connect_bench CONFIG\n");
        return 2;
    }
    updater::sim::SimLoaderSettings settings;
    settings.latency = std::chrono::milliseconds(0);
    updater::SteadyIspClock clock;
    updater::sim::SimIspBus bus(settings, clock);
    PrintingReport report;
    updater::IspSession session(bus, clock, report);
    updater::FlashLayout layout;
    updater::ImageSlots images;
    updater::ChecksumStore checksumStore;

    const auto start = std::chrono::steady_clock::now();
    // The steps run in order and stop at the first that fails, so a refusal's time covers only the
    // steps reached. Loading CONFIG falls inside the timed span.
    const bool connected = session.FindHidDevice() &&
                           session.BeginCommand(updater::isp::kGetVersion) &&
                           session.RunConnectSequence(updater::ConfigIni(argv[1]).Load(), layout,
                                                      images, checksumStore);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, and the integer division drops the remainder: 10000 KiB prints
    // as 9 MiB.
    std::printf("%s: %s in %.1f ms, peak RSS %ld MiB\n", argv[1],
                connected ? "connected" : "refused", took.count(), usage.ru_maxrss / 1024);
    // A refused chip also exits with 0; only the printed line tells the two apart.
    return 0;
}
