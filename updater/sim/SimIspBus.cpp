#include "SimIspBus.h"

#include "SimTiming.h"

#include <cerrno>
#include <chrono>

namespace updater::sim {

namespace {

using Shared = SimIspBus::Shared;

// Queues a plug notice for the dispatcher thread, if anyone listens.
void Announce(Shared& shared, hid::HidPlugEvent event) {
    {
        std::lock_guard lock(shared.mutex);
        if (!shared.dispatcher.joinable()) {
            return;
        }
        shared.events.push_back(std::move(event));
    }
    shared.eventReady.notify_all();
}

void Unplug(Shared& shared) {
    {
        std::lock_guard lock(shared.mutex);
        if (!shared.pluggedIn) {
            return;
        }
        shared.pluggedIn = false;
        ++shared.generation;
    }
    Announce(shared, {hid::HidPlugEvent::Kind::Removed, kSimDevicePath});
}

class SimTransport final : public IspTransport {
public:
    SimTransport(std::shared_ptr<Shared> shared, unsigned generation,
                 std::function<void()> unplugged)
        : m_shared(std::move(shared)), m_generation(generation), m_unplugged(std::move(unplugged)) {
    }

    int Write(std::span<const std::uint8_t, kReportSize> report) override {
        bool unplugged = false;
        {
            std::lock_guard lock(m_shared->mutex);
            if (IsGone()) {
                return Fail(ENODEV);
            }
            const auto written = m_shared->clock.Now();
            const auto& settings = m_shared->loader.Settings();
            for (auto& reply : m_shared->loader.HandleRequest(report.subspan<1>(), unplugged)) {
                m_queue.push_back(
                    {ReplyReadyTime(reply, written, settings), std::move(reply.report)});
            }
            if (!unplugged) {
                return static_cast<int>(kReportSize);
            }
        }
        m_unplugged();
        return Fail(ENODEV);
    }

    int Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
        IspClock& clock = m_shared->clock;
        const auto giveUpAt = clock.Now() + timeout;
        {
            std::lock_guard lock(m_shared->mutex);
            if (IsGone()) {
                return Fail(ENODEV);
            }
        }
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
        const std::size_t size = std::min(report.size(), buffer.size());
        std::copy_n(report.begin(), size, buffer.begin());
        return static_cast<int>(size);
    }

    int LastError() const override { return m_lastError; }

private:
    struct Pending {
        IspClock::TimePoint ready;
        std::vector<std::uint8_t> report;
    };

    bool IsGone() const { return !m_shared->pluggedIn || m_shared->generation != m_generation; }
    int Fail(int error) {
        m_lastError = error;
        return -1;
    }

    std::shared_ptr<Shared> m_shared;
    unsigned m_generation;
    std::function<void()> m_unplugged;
    std::deque<Pending> m_queue; // replies on their way; only the using thread touches it
    int m_lastError = 0;
};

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

} // namespace

SimIspBus::SimIspBus(SimLoaderSettings settings, IspClock& clock)
    : m_shared(std::make_shared<Shared>(std::move(settings), clock)) {}

SimIspBus::~SimIspBus() {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
    }
    m_shared->eventReady.notify_all();
    if (m_shared->dispatcher.joinable()) {
        m_shared->dispatcher.join();
    }
}

std::vector<hid::HidInterface> SimIspBus::EnumerateHid() {
    std::lock_guard lock(m_shared->mutex);
    auto found = m_shared->others;
    if (m_shared->pluggedIn) {
        found.push_back({kSimDevicePath, kIspVendorId, kIspProductId});
    }
    return found;
}

IspOpenResult SimIspBus::Open(const std::string& path) {
    std::lock_guard lock(m_shared->mutex);
    if (path != kSimDevicePath || !m_shared->pluggedIn) {
        return {nullptr, IspOpenError::NotFound};
    }
    return {std::make_unique<SimTransport>(m_shared, m_shared->generation,
                                           [shared = m_shared] { Unplug(*shared); }),
            IspOpenError::None};
}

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

void SimIspBus::PlugIn() {
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->pluggedIn) {
            return;
        }
        m_shared->pluggedIn = true;
        m_shared->loader.PowerCycle();
    }
    Announce(*m_shared, {hid::HidPlugEvent::Kind::Added, kSimDevicePath});
}

void SimIspBus::PlugOut() {
    Unplug(*m_shared);
}

bool SimIspBus::IsPluggedIn() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->pluggedIn;
}

} // namespace updater::sim
