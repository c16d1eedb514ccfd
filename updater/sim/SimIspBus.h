#pragma once
// The simulated ISP loader as a bus with one device on it: enumeration lists
// it while it is plugged in, Open gives a transport to it, and plugging it in
// or out (by the controls below or by an unplug fault) is announced like a
// real device node coming and going.
//
// Timing: the loader runs on the 1 ms frames of a full-speed USB device. A
// reply can be read at the start of the frame one round trip (the latency,
// in whole frames) after the frame its request was written in; the first
// data packet's reply only after the erase time too.
// Waits sleep on the clock given, so a manual clock makes a whole update take
// no real time.
//
// The controls and the inspection calls may be used from any thread while
// another thread uses a transport.

#include "IspBus.h"
#include "IspClock.h"
#include "SimulatedLoader.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace updater::sim {

// The device node path of the simulated loader.
inline constexpr const char* kSimDevicePath = "sim:/dev/hidraw-isp";

class SimIspBus final : public IspBus {
public:
    SimIspBus(SimLoaderSettings settings, IspClock& clock);
    ~SimIspBus() override;

    std::vector<hid::HidInterface> EnumerateHid() override;
    IspOpenResult Open(const std::string& path) override;
    std::unique_ptr<IspPlugWatch> WatchPlugs(PlugCallback callback) override;

    // Other HID interfaces listed before the loader (keyboards and the like).
    void AddOtherInterface(hid::HidInterface item);

    // Plugging in gives a fresh chip state machine on the same flash; an
    // open transport from before an unplug stays dead.
    void PlugIn();
    void PlugOut();
    bool IsPluggedIn() const;

    // Runs `inspect` on the loader with the bus locked.
    template <class F> auto Inspect(F inspect) const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

struct SimIspBus::Shared {
    Shared(SimLoaderSettings settings, IspClock& clock)
        : loader(std::move(settings)), clock(clock) {}

    mutable std::mutex mutex;
    SimulatedLoader loader;
    IspClock& clock;
    std::vector<hid::HidInterface> others;
    bool pluggedIn = true;
    unsigned generation = 0; // counts unplugs; a transport lives in one

    // Plug notices go out on a thread of their own.
    std::recursive_mutex callbackMutex;
    std::vector<std::pair<int, PlugCallback>> callbacks;
    int nextCallbackId = 0;
    std::deque<hid::HidPlugEvent> events;
    std::condition_variable eventReady;
    bool stopping = false;
    std::thread dispatcher;
};

template <class F> auto SimIspBus::Inspect(F inspect) const {
    std::lock_guard lock(m_shared->mutex);
    return inspect(std::as_const(m_shared->loader));
}

} // namespace updater::sim
