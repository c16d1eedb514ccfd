#pragma once
// One timed update for the benchmarks: connect to the loader on a bus, then
// write a random image of the given size and measure the update alone (wall
// and CPU time), whatever the bus is (the simulated bus, an emulated hidraw
// node). The loader behind the bus is seen through LoaderView.

#include "IspBus.h"
#include "IspClock.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct LoaderView {
    // Every request payload the loader has taken, in order.
    std::function<std::vector<std::vector<std::uint8_t>>()> requests;
    // The whole flash.
    std::function<std::vector<std::uint8_t>()> flash;
};

struct UpdateTiming {
    bool passed = false;       // the update passed and the flash holds the image
    std::string problem;       // why not, when it did not
    std::size_t exchanges = 0; // requests of the update that waited for a reply
    double wallSeconds = 0;
    double cpuSeconds = 0; // of the whole process, every thread
};

UpdateTiming TimeUpdate(updater::IspBus& bus, updater::IspClock& clock, const LoaderView& loader,
                        std::uint32_t imageSize);

} // namespace bench
