#pragma once
// Simulated ISP loaders as a bus: enumeration lists those plugged in, Open
// gives a transport to one, and plugging one in or out (by the controls
// below, by an unplug or replug fault, or at the plug times of its settings)
// is announced like a real device node coming and going.
//
// One loader sits at kSimDevicePath; several at kSimDevicePath + "1", "2",
// ..., each with its own settings, chip, flash, faults and serial number
// (SIM0001, SIM0002, ... unless its settings name one).
//
// A loader with a flash-file (SimFlashFile.h) writes its flash there
// whenever a transport to it is closed after the flash changed, so the file
// is up to date once a session has let the loader go.
//
// Timing: a loader runs on the 1 ms frames of a full-speed USB device. A
// reply can be read at the start of the frame one round trip (the latency,
// in whole frames) after the frame its request was written in; the first
// data packet's reply only after the erase time too.
// Waits sleep on the clock given, so a manual clock makes a whole update take
// no real time. Plug times and replug returns are real (steady) time from the
// bus's making, whatever the clock.
//
// The controls and the inspection calls may be used from any thread while
// other threads use transports, one thread per transport.

#include "IspBus.h"
#include "IspClock.h"
#include "SimulatedLoader.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace updater::sim {

// The device node path of the simulated loader (the first of several has
// "1" after it).
inline constexpr const char* kSimDevicePath = "sim:/dev/hidraw-isp";

class SimIspBus final : public IspBus {
public:
    // One loader.
    SimIspBus(SimLoaderSettings settings, IspClock& clock);
    // One loader per entry (none is a bus without loaders).
    SimIspBus(std::vector<SimLoaderSettings> loaders, IspClock& clock);
    ~SimIspBus() override;

    std::vector<hid::HidInterface> EnumerateHid() override;
    IspOpenResult Open(const std::string& path) override;
    std::unique_ptr<IspPlugWatch> WatchPlugs(PlugCallback callback) override;

    // Other HID interfaces listed before the loaders (keyboards and the like).
    void AddOtherInterface(hid::HidInterface item);

    std::size_t LoaderCount() const;
    // The device node and serial number of loader `loader` (from 0).
    std::string NodeOf(std::size_t loader) const;
    std::string SerialOf(std::size_t loader) const;

    // Plugging in gives a fresh chip state machine on the same flash; an
    // open transport from before an unplug stays dead.
    void PlugIn(std::size_t loader = 0);
    void PlugOut(std::size_t loader = 0);
    bool IsPluggedIn(std::size_t loader = 0) const;

    // Why the flash of loader `loader` could not be kept in its flash-file
    // when it was last let go of; empty when it was (or has no file).
    std::string FlashFileProblem(std::size_t loader = 0) const;

    // Runs `inspect` on the first loader, or on loader `loader`, with the
    // bus locked.
    template <class F> auto Inspect(F inspect) const { return Inspect(0, std::move(inspect)); }
    template <class F> auto Inspect(std::size_t loader, F inspect) const;

    struct Slot;
    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

// One loader on the bus.
struct SimIspBus::Slot {
    Slot(SimLoaderSettings settings, std::string node, std::string serial)
        : loader(std::move(settings)), node(std::move(node)), serial(std::move(serial)) {}

    SimulatedLoader loader;
    std::string node;
    std::string serial;
    bool pluggedIn = true;
    unsigned generation = 0;       // counts unplugs; a transport lives in one
    std::uint64_t keptChanges = 0; // the flash's changes when it was last kept in its file
    std::string flashFileProblem;
};

struct SimIspBus::Shared {
    explicit Shared(IspClock& clock) : clock(clock) {}

    mutable std::mutex mutex;
    std::vector<std::unique_ptr<Slot>> loaderSlots;
    IspClock& clock;
    std::vector<hid::HidInterface> others;
    bool stopping = false;

    // Plug notices go out on a thread of their own.
    std::recursive_mutex callbackMutex;
    std::vector<std::pair<int, PlugCallback>> callbacks;
    int nextCallbackId = 0;
    std::deque<hid::HidPlugEvent> events;
    std::condition_variable eventReady;
    std::thread dispatcher;

    // Plug times to come (loader, in) and the thread that carries them out.
    std::multimap<std::chrono::steady_clock::time_point, std::pair<std::size_t, bool>> plugPlan;
    std::condition_variable planChanged;
    std::thread timeline;
};

template <class F> auto SimIspBus::Inspect(std::size_t loader, F inspect) const {
    std::lock_guard lock(m_shared->mutex);
    return inspect(std::as_const(m_shared->loaderSlots.at(loader)->loader));
}

} // namespace updater::sim
