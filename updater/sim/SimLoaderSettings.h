#pragma once
// How the simulated ISP loader behaves: its timing, what it reports about
// the chip, and the faults it shows on a schedule.
//
// As text (palvorn flash --simulate=SETTINGS) it is a comma-separated list:
//   latency-ms=N   round trip of one exchange in 1 ms USB frames (default 1)
//   erase-ms=N     erase time before the first data packet's reply (1500)
//   version=N      loader version (decimal, or hex with 0x)
//   device-id=HEX  device id (the sample config.ini has a section for the default)
//   config0=HEX, config1=HEX   configuration words
//   flash-kb=N     flash size in KiB
//   fault=KIND@N   repeatable; KIND is short, checksum, stale, silent or unplug,
//                  N the number of the request packet whose reply is affected
//                  (odd: replies carry the even numbers).
//                  N counts the packets of an update (sync 1, first data packet
//                  3, continuations 5, 7, ...); "connect:N" counts those of the
//                  connect sequence instead. Each fault happens once;
//                  faults on one packet combine (stale and silent: only the
//                  stale reply).

#include "ChipDefaults.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updater::sim {

// In the order of their names in the settings text.
enum class FaultKind {
    Short,    // a reply shorter than a full report
    Checksum, // a reply with a wrong checksum echo
    Stale,    // first a reply carrying the previous number, then the right one
    Silent,   // no reply at all
    Unplug,   // the device is gone from this request on
};

enum class FaultPhase { Connect, Update };

struct Fault {
    FaultKind kind = FaultKind::Short;
    std::uint32_t packet = 0;
    FaultPhase phase = FaultPhase::Update;
};

struct SimLoaderSettings {
    std::chrono::microseconds latency = std::chrono::milliseconds(1);
    std::chrono::microseconds erase = std::chrono::milliseconds(1500);
    std::uint8_t version = 0x2D;
    std::uint32_t deviceId = kSimulatedDeviceId;
    // Unlocked (bit 1 set), data flash off (bit 0 set): the whole 128 KiB
    // is application flash.
    std::uint32_t config0 = 0xFFFFFF7F;
    std::uint32_t config1 = 0x0001F000;
    std::uint32_t flashKb = kSimulatedFlashKib;
    std::vector<Fault> faults;
};

struct SimSettingsParse {
    std::optional<SimLoaderSettings> settings;
    std::string error; // what is wrong with the text, when settings is empty
};

// Parses the comma-separated text; an empty text gives the defaults.
SimSettingsParse ParseSimLoaderSettings(std::string_view text);

// A fault as the settings text gives it: "unplug@7", "short@connect:3".
std::string FaultText(const Fault& fault);

} // namespace updater::sim
