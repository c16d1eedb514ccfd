/*
 * Plays ISP loaders in memory: a request written to a transport goes to a simulated chip, and the
 * replies wait in that transport's queue until the clock reaches their time. All state sits in one
 * Shared block owned jointly by the bus, its transports and its plug watches, so these may outlive
 * the bus. One thread carries out planned plug changes, another hands plug notices to the
 * callbacks; each is started only when needed. Callbacks run with callbackMutex held and may take
 * the main mutex, so callbackMutex must not be taken while the main mutex is held.
 */
#include "SimIspBus.h"

#include "SimFlashFile.h"
#include "SimTiming.h"

#include <cerrno>
#include <chrono>

namespace updater::sim {

namespace {

using Shared = SimIspBus::Shared;
using Slot = SimIspBus::Slot;

// Pads the 1-based number to four digits: loader 0 gives SIM0001, loader 11 gives SIM0012. The
// size test keeps the unsigned subtraction from wrapping once a number has more than four digits.
std::string DefaultSerial(std::size_t loader) {
    std::string number = std::to_string(loader + 1);
    return "SIM" + std::string(number.size() < 4 ? 4 - number.size() : 0, '0') + number;
}

// Queues a plug notice for the dispatcher thread, if anyone listens. The
// caller holds the mutex, so notices queue in the order the changes happen.
void AnnounceLocked(Shared& shared, hid::HidPlugEvent event) {
    // The dispatcher starts with the first watch, so changes before that are dropped here rather
    // than piling up unread.
    if (shared.dispatcher.joinable()) {
        shared.events.push_back(std::move(event));
        shared.eventReady.notify_all();
    }
}

// Marks the loader unplugged; true when it was plugged in. The caller holds
// the mutex and announces the removal once it has let go of it.
bool UnplugLocked(Shared& shared, std::size_t loader) {
    Slot& slot = *shared.loaderSlots[loader];
    if (!slot.pluggedIn) {
        return false;
    }
    slot.pluggedIn = false;
    // PlugIn leaves this count alone, so a transport opened before the unplug still differs from
    // it after the loader returns.
    ++slot.generation;
    return true;
}

void Unplug(Shared& shared, std::size_t loader) {
    std::lock_guard lock(shared.mutex);
    if (UnplugLocked(shared, loader)) {
        AnnounceLocked(shared,
                       {hid::HidPlugEvent::Kind::Removed, shared.loaderSlots[loader]->node});
    }
}

// Does nothing for a loader that is already in, so a repeated call neither resets the chip nor
// sends a second notice.
void PlugIn(Shared& shared, std::size_t loader) {
    std::lock_guard lock(shared.mutex);
    Slot& slot = *shared.loaderSlots[loader];
    if (!slot.pluggedIn) {
        slot.pluggedIn = true;
        slot.loader.PowerCycle();
        AnnounceLocked(shared, {hid::HidPlugEvent::Kind::Added, slot.node});
    }
}

// Plans a plug change `after` from now. The caller holds the mutex.
void PlanLocked(Shared& shared, std::size_t loader, bool in, std::chrono::milliseconds after) {
    // A multimap, because several changes can fall due at the same moment; its first entry is the
    // next one due.
    shared.plugPlan.emplace(std::chrono::steady_clock::now() + after, std::make_pair(loader, in));
    shared.planChanged.notify_all();
}

// Carries out the plug plan until the bus goes.
void RunTimeline(Shared& shared) {
    std::unique_lock lock(shared.mutex);
    while (!shared.stopping) {
        if (shared.plugPlan.empty()) {
            shared.planChanged.wait(lock);
            continue;
        }
        const auto next = shared.plugPlan.begin();
        if (std::chrono::steady_clock::now() < next->first) {
            // PlanLocked and the bus's destructor both cut this wait short. The loop then looks
            // afresh at the first entry, so a change planned for an earlier time is not slept
            // past.
            shared.planChanged.wait_until(lock, next->first);
            continue;
        }
        // Copies, since the entry is erased next. The lock must go before the call below, because
        // PlugIn and Unplug take the same non-recursive mutex.
        const auto [loader, in] = next->second;
        shared.plugPlan.erase(next);
        lock.unlock();
        in ? PlugIn(shared, loader) : Unplug(shared, loader);
        lock.lock();
    }
}

// Writes the loader's flash to its flash file when it changed since it was
// last kept there; the file is written outside the lock.
void KeepFlash(Shared& shared, std::size_t loader) {
    std::string path;
    std::vector<std::uint8_t> flash;
    {
        // Path and flash are copied under one lock, so the slow write works on one consistent
        // state while other threads go on using the bus.
        std::lock_guard lock(shared.mutex);
        Slot& slot = *shared.loaderSlots[loader];
        path = slot.loader.Settings().flashFile;
        if (path.empty() || slot.loader.FlashChanges() == slot.keptChanges) {
            return;
        }
        slot.keptChanges = slot.loader.FlashChanges();
        flash = slot.loader.Flash();
    }
    std::string problem = SaveFlashFile(path, flash);
    std::lock_guard lock(shared.mutex);
    // An empty result also clears the problem left by an earlier close.
    shared.loaderSlots[loader]->flashFileProblem = std::move(problem);
}

// One open connection to a loader, good only for the generation it was opened in. Transports to
// the same loader share the chip, but each has its own queue, so a reply reaches the transport
// that wrote the request.
class SimTransport final : public IspTransport {
public:
    // Reads the generation without locking, so it must be made with the mutex held, as Open does.
    SimTransport(std::shared_ptr<Shared> shared, std::size_t loader)
        : m_shared(std::move(shared)), m_loader(loader),
          m_generation(m_shared->loaderSlots[loader]->generation) {}
    // Runs for an unplugged loader too, so flash changed before the unplug still goes to the file.
    ~SimTransport() override { KeepFlash(*m_shared, m_loader); }
    SimTransport(const SimTransport&) = delete;
    SimTransport& operator=(const SimTransport&) = delete;

    // Hands the request to the chip at once and queues each reply with the time it becomes
    // readable. Returns the full report size, or -1 with ENODEV when the loader is gone or this
    // very request unplugs it.
    int Write(std::span<const std::uint8_t, kReportSize> report) override {
        bool unplugged = false;
        {
            std::lock_guard lock(m_shared->mutex);
            if (IsGone()) {
                return Fail(ENODEV);
            }
            Slot& slot = *m_shared->loaderSlots[m_loader];
            const auto written = m_shared->clock.Now();
            const auto& settings = slot.loader.Settings();
            // The chip gets the report without its first byte, though the size returned counts it.
            // Replies to a request that unplugs the loader are never read, since Read checks
            // IsGone first.
            for (auto& reply : slot.loader.HandleRequest(report.subspan<1>(), unplugged)) {
                m_queue.push_back(
                    {ReplyReadyTime(reply, written, settings), std::move(reply.report)});
            }
            if (!unplugged) {
                return static_cast<int>(kReportSize);
            }
            // Gone (and announced) before the return is planned, so that
            // the return can never come first.
            if (UnplugLocked(*m_shared, m_loader)) {
                AnnounceLocked(*m_shared, {hid::HidPlugEvent::Kind::Removed, slot.node});
            }
            if (slot.loader.ReturnsAfterUnplug()) {
                // Left to the timeline thread, which the constructor starts when any loader has a
                // Replug fault.
                PlanLocked(*m_shared, m_loader, true, settings.replugAfter);
            }
        }
        return Fail(ENODEV);
    }

    // Returns the number of bytes read, 0 on timeout, or -1 when the loader is gone. It sleeps
    // without the mutex so that other threads can go on, and checks again afterwards, as an unplug
    // during the sleep is noticed only then. With a reply ready in 2 ms and a timeout of 50 ms it
    // sleeps 2 ms; with one ready in 80 ms it sleeps 50 ms, returns 0 and leaves the reply queued
    // for a later call.
    int Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
        IspClock& clock = m_shared->clock;
        const auto giveUpAt = clock.Now() + timeout;
        {
            std::lock_guard lock(m_shared->mutex);
            if (IsGone()) {
                return Fail(ENODEV);
            }
        }
        // Only the front is looked at, so replies come out in the order they were queued even if a
        // later one is ready sooner.
        if (m_queue.empty() || m_queue.front().ready > giveUpAt) {
            clock.SleepUntil(giveUpAt);
            std::lock_guard lock(m_shared->mutex);
            return IsGone() ? Fail(ENODEV) : 0;
        }
        clock.SleepUntil(m_queue.front().ready);
        std::lock_guard lock(m_shared->mutex);
        if (IsGone()) {
            return Fail(ENODEV);
        }
        const auto report = std::move(m_queue.front().report);
        m_queue.pop_front();
        // A buffer smaller than the report gets its beginning; the rest is lost, as the report has
        // already left the queue.
        const std::size_t size = std::min(report.size(), buffer.size());
        std::copy_n(report.begin(), size, buffer.begin());
        return static_cast<int>(size);
    }

    // A later success does not reset the error, so it is meaningful only right after a call
    // returned -1.
    int LastError() const override { return m_lastError; }

private:
    struct Pending {
        IspClock::TimePoint ready;
        std::vector<std::uint8_t> report;
    };

    // The caller holds the mutex.
    bool IsGone() const {
        // A transport opened at generation 0 finds 1 after an unplug. Once the loader is back,
        // pluggedIn is true again but the generations still differ, so the transport stays dead.
        const Slot& slot = *m_shared->loaderSlots[m_loader];
        return !slot.pluggedIn || slot.generation != m_generation;
    }
    int Fail(int error) {
        m_lastError = error;
        return -1;
    }

    std::shared_ptr<Shared> m_shared;
    std::size_t m_loader;
    unsigned m_generation;
    std::deque<Pending> m_queue; // replies on their way; only the using thread touches it
    int m_lastError = 0;
};

// Keeps one callback registered for as long as it lives. The destructor waits for callbacks
// running on the dispatcher thread, so another thread that destroys the watch knows the callback
// is not called afterwards.
class SimPlugWatch final : public IspPlugWatch {
public:
    SimPlugWatch(std::shared_ptr<Shared> shared, int id) : m_shared(std::move(shared)), m_id(id) {}
    ~SimPlugWatch() override {
        std::lock_guard lock(m_shared->callbackMutex);
        std::erase_if(m_shared->callbacks,
                      [this](const auto& entry) { return entry.first == m_id; });
    }

private:
    std::shared_ptr<Shared> m_shared;
    int m_id;
};

// Delivers notices one at a time, in queue order, to the callbacks registered at that moment.
// Notices already queued when stopping is set still go out, since the loop ends only on an empty
// queue. The main mutex is free during the callbacks, so they may call the bus, for instance to
// enumerate again.
void Dispatch(Shared& shared) {
    for (;;) {
        hid::HidPlugEvent event;
        {
            std::unique_lock lock(shared.mutex);
            shared.eventReady.wait(lock, [&] { return shared.stopping || !shared.events.empty(); });
            if (shared.events.empty()) {
                return;
            }
            event = std::move(shared.events.front());
            shared.events.pop_front();
        }
        std::lock_guard lock(shared.callbackMutex);
        for (const auto& [id, callback] : shared.callbacks) {
            callback(event);
        }
    }
}

// Moves the settings in; a braced list would copy them.
std::vector<SimLoaderSettings> OneLoader(SimLoaderSettings settings) {
    std::vector<SimLoaderSettings> loaders;
    loaders.push_back(std::move(settings));
    return loaders;
}

} // namespace

SimIspBus::SimIspBus(SimLoaderSettings settings, IspClock& clock)
    : SimIspBus(OneLoader(std::move(settings)), clock) {}

// Fills slots and plan without the mutex, as no other thread knows the block yet. The clock is
// kept by reference, so it must outlive the bus and its transports.
SimIspBus::SimIspBus(std::vector<SimLoaderSettings> loaders, IspClock& clock)
    : m_shared(std::make_shared<Shared>(clock)) {
    const std::size_t count = loaders.size();
    bool timed = false;
    for (std::size_t k = 0; k < count; ++k) {
        SimLoaderSettings& settings = loaders[k];
        const std::string node =
            count == 1 ? std::string(kSimDevicePath) : kSimDevicePath + std::to_string(k + 1);
        // Serial, start state, plug times and faults are all read before the settings are moved
        // into the slot below.
        const std::string serial = settings.serial.empty() ? DefaultSerial(k) : settings.serial;
        const bool pluggedIn = settings.PluggedInAtStart();
        for (const PlugTime& time : settings.plugTimes) {
            PlanLocked(*m_shared, k, time.in, time.at);
        }
        for (const Fault& fault : settings.faults) {
            timed = timed || fault.kind == FaultKind::Replug;
        }
        timed = timed || !settings.plugTimes.empty();
        m_shared->loaderSlots.push_back(std::make_unique<Slot>(std::move(settings), node, serial));
        // Set directly rather than through PlugIn, because a start state is no change to announce.
        m_shared->loaderSlots.back()->pluggedIn = pluggedIn;
    }
    // Started last, because the thread indexes loaderSlots, which must no longer grow by then. A
    // plain Unplug fault needs no thread, as it plans no return.
    if (timed) {
        m_shared->timeline = std::thread([shared = m_shared.get()] { RunTimeline(*shared); });
    }
}

// Joins both threads before the bus drops its share of the block, which is why they can work on a
// plain pointer. Plug changes not yet due are abandoned. It must not run inside a plug callback,
// as the dispatcher would then join itself.
SimIspBus::~SimIspBus() {
    {
        std::lock_guard lock(m_shared->mutex);
        // Set under the mutex, so that a thread between testing the flag and going to sleep cannot
        // miss the wake-up.
        m_shared->stopping = true;
    }
    m_shared->eventReady.notify_all();
    m_shared->planChanged.notify_all();
    if (m_shared->timeline.joinable()) {
        m_shared->timeline.join();
    }
    if (m_shared->dispatcher.joinable()) {
        m_shared->dispatcher.join();
    }
}

std::vector<hid::HidInterface> SimIspBus::EnumerateHid() {
    std::lock_guard lock(m_shared->mutex);
    auto found = m_shared->others;
    for (const auto& slot : m_shared->loaderSlots) {
        if (slot->pluggedIn) {
            found.push_back({slot->node, kIspVendorId, kIspProductId, slot->serial});
        }
    }
    return found;
}

// An unplugged loader gives the same NotFound as an unknown path. A loader that is already open
// can be opened again.
IspOpenResult SimIspBus::Open(const std::string& path) {
    std::lock_guard lock(m_shared->mutex);
    for (std::size_t k = 0; k < m_shared->loaderSlots.size(); ++k) {
        const Slot& slot = *m_shared->loaderSlots[k];
        if (slot.node == path && slot.pluggedIn) {
            return {std::make_unique<SimTransport>(m_shared, k), IspOpenError::None};
        }
    }
    return {nullptr, IspOpenError::NotFound};
}

// Registers the callback before the dispatcher starts, so the first notices find it. If the
// dispatcher already runs, the callback may be called before this returns, even for a change
// queued shortly before.
std::unique_ptr<IspPlugWatch> SimIspBus::WatchPlugs(PlugCallback callback) {
    int id = 0;
    {
        std::lock_guard lock(m_shared->callbackMutex);
        id = m_shared->nextCallbackId++;
        m_shared->callbacks.emplace_back(id, std::move(callback));
    }
    std::lock_guard lock(m_shared->mutex);
    if (!m_shared->dispatcher.joinable()) {
        m_shared->dispatcher = std::thread([shared = m_shared.get()] { Dispatch(*shared); });
    }
    return std::make_unique<SimPlugWatch>(m_shared, id);
}

void SimIspBus::AddOtherInterface(hid::HidInterface item) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->others.push_back(std::move(item));
}

// Tells the outcome of the last write tried; a close without flash changes leaves it as it was. An
// unknown loader number throws std::out_of_range, as in the other queries by number.
std::string SimIspBus::FlashFileProblem(std::size_t loader) const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->loaderSlots.at(loader)->flashFileProblem;
}

std::size_t SimIspBus::LoaderCount() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->loaderSlots.size();
}

std::string SimIspBus::NodeOf(std::size_t loader) const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->loaderSlots.at(loader)->node;
}

std::string SimIspBus::SerialOf(std::size_t loader) const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->loaderSlots.at(loader)->serial;
}

void SimIspBus::PlugIn(std::size_t loader) {
    // Qualified, because a plain PlugIn would find this member instead of the helper above. The
    // helper does not check the index, so loader must be below LoaderCount().
    sim::PlugIn(*m_shared, loader);
}

void SimIspBus::PlugOut(std::size_t loader) {
    Unplug(*m_shared, loader);
}

bool SimIspBus::IsPluggedIn(std::size_t loader) const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->loaderSlots.at(loader)->pluggedIn;
}

} // namespace updater::sim
