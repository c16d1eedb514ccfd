#pragma once
// How the simulated ISP loaders behave: their timing, what they report
// about the chip, the faults they show on a schedule, and when they are
// plugged in and out.
//
// As text (palvorn --simulate=SETTINGS) it is a comma-separated list:
//   count=N        N loaders (0-64, default 1), with distinct serials and nodes
//   latency-ms=N   round trip of one exchange in 1 ms USB frames (default 1)
//   erase-ms=N     erase time before the first data packet's reply (1500)
//   version=N      loader version (decimal, or hex with 0x)
//   device-id=HEX  device id (the sample config.ini has a section for the default)
//   config0=HEX, config1=HEX   configuration words
//   flash-kb=N     flash size in KiB
//   serial=TEXT    the USB serial number (default SIM0001, SIM0002, ...)
//   fault=KIND@N   repeatable; KIND is short, checksum, stale, silent, unplug
//                  or replug, N the number of the request packet whose reply
//                  is affected (odd: replies carry the even numbers).
//                  N counts the packets of an update (sync 1, first data packet
//                  3, continuations 5, 7, ...); "connect:N" counts those of the
//                  connect sequence instead. Each fault happens once;
//                  faults on one packet combine (stale and silent: only the
//                  stale reply).
//   replug-ms=N    how long a loader stays away after a replug fault (200)
//   flash-file=PATH  keep the chip's flash in PATH between runs (SimFlashFile.h);
//                  one loader's alone: K:flash-file=PATH when there are several
//   arrive-ms=T, leave-ms=T   repeatable: plugged in or out T ms after the
//                  start; a loader whose first such time is an arrival is
//                  absent until then
// A setting applies to every loader; "K:" in front (K from 1) makes it the
// K-th loader's alone: count=3,erase-ms=200,2:fault=unplug@9,3:arrive-ms=500.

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
    Replug,   // gone from this request on, and back after replugAfter
};

enum class FaultPhase { Connect, Update };

struct Fault {
    FaultKind kind = FaultKind::Short;
    std::uint32_t packet = 0;
    FaultPhase phase = FaultPhase::Update;
};

// The loader is plugged in (or out) `at` after the simulation starts.
struct PlugTime {
    std::chrono::milliseconds at{0};
    bool in = true;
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
    // Empty: SIM0001 for the first loader of a bus, SIM0002 for the second...
    std::string serial;
    std::chrono::milliseconds replugAfter{200};
    // In the order given; see PluggedInAtStart.
    std::vector<PlugTime> plugTimes;
    // Where the flash is kept between runs; empty: nowhere.
    std::string flashFile;
    // The flash when the simulation starts (from flashFile); empty: erased.
    std::vector<std::uint8_t> initialFlash;

    // False when the earliest plug time is an arrival.
    bool PluggedInAtStart() const;
};

struct SimSettingsParse {
    std::optional<SimLoaderSettings> settings;
    std::string error; // what is wrong with the text, when settings is empty
};

// Parses the comma-separated text of one loader; an empty text gives the
// defaults, a count other than 1 is refused.
SimSettingsParse ParseSimLoaderSettings(std::string_view text);

struct SimLoadersParse {
    std::optional<std::vector<SimLoaderSettings>> loaders;
    std::string error; // what is wrong with the text, when loaders is empty
};

// Parses the text of a bus of loaders: one loader unless count says more.
SimLoadersParse ParseSimLoaders(std::string_view text);

// A fault as the settings text gives it: "unplug@7", "short@connect:3".
std::string FaultText(const Fault& fault);

} // namespace updater::sim
