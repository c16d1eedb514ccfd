// Several simulated loaders on one bus: distinct nodes and serials, a replug
// fault that takes a loader away and brings it back, and a loader that
// arrives at its time, all announced as plug notices.

#include "IspClock.h"
#include "SimIspBus.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace updater::sim {
namespace {

using namespace std::chrono_literals;

// Collects a bus's plug notices; waits for them with a time-out.
class PlugLog {
public:
    explicit PlugLog(SimIspBus& bus)
        : m_watch(bus.WatchPlugs([this](const hid::HidPlugEvent& event) {
              std::lock_guard lock(m_mutex);
              m_events.push_back(event);
              m_changed.notify_all();
          })) {}
    ~PlugLog() { m_watch.reset(); }

    bool WaitFor(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_events.size() >= count; });
    }
    std::vector<hid::HidPlugEvent> Events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<hid::HidPlugEvent> m_events;
    std::unique_ptr<IspPlugWatch> m_watch;
};

std::vector<SimLoaderSettings> Loaders(const char* text) {
    auto parsed = ParseSimLoaders(text);
    EXPECT_TRUE(parsed.loaders) << parsed.error;
    return parsed.loaders.value_or(std::vector<SimLoaderSettings>{});
}

TEST(SimBus, SeveralLoadersHaveTheirOwnNodesAndSerials) {
    ManualIspClock clock;
    SimIspBus bus(Loaders("count=3,2:serial=BOX-B"), clock);
    const auto found = IspLoaders(bus.EnumerateHid());
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].path, "sim:/dev/hidraw-isp1");
    EXPECT_EQ(found[0].serial, "SIM0001");
    EXPECT_EQ(found[1].path, "sim:/dev/hidraw-isp2");
    EXPECT_EQ(found[1].serial, "BOX-B");
    EXPECT_EQ(found[2].serial, "SIM0003");
    EXPECT_EQ(bus.Open("sim:/dev/hidraw-isp").error, IspOpenError::NotFound);
}

TEST(SimBus, AReplugFaultTakesOneLoaderAwayAndBringsItBack) {
    ManualIspClock clock;
    SimIspBus bus(Loaders("count=2,2:fault=replug@connect:1,2:replug-ms=0"), clock);
    PlugLog plugs(bus);
    auto transport = bus.Open("sim:/dev/hidraw-isp2").transport;
    ASSERT_NE(transport, nullptr);
    HidReport request{};
    request[1 + kPacketNumberOffset] = 1;
    EXPECT_EQ(transport->Write(request), -1);
    ASSERT_TRUE(plugs.WaitFor(2));
    const auto events = plugs.Events();
    EXPECT_EQ(events[0].kind, hid::HidPlugEvent::Kind::Removed);
    EXPECT_EQ(events[0].path, "sim:/dev/hidraw-isp2");
    EXPECT_EQ(events[1].kind, hid::HidPlugEvent::Kind::Added);
    EXPECT_EQ(events[1].path, "sim:/dev/hidraw-isp2");
    EXPECT_TRUE(bus.IsPluggedIn(1));
    EXPECT_TRUE(bus.IsPluggedIn(0));
    // The transport from before the unplug stays dead.
    EXPECT_EQ(transport->Write(request), -1);
}

TEST(SimBus, ALoaderArrivesAtItsTime) {
    ManualIspClock clock;
    SimIspBus bus(Loaders("count=2,2:arrive-ms=20"), clock);
    PlugLog plugs(bus);
    ASSERT_TRUE(plugs.WaitFor(1));
    EXPECT_EQ(plugs.Events()[0].kind, hid::HidPlugEvent::Kind::Added);
    EXPECT_EQ(plugs.Events()[0].path, "sim:/dev/hidraw-isp2");
    EXPECT_EQ(IspLoaders(bus.EnumerateHid()).size(), 2u);
}

} // namespace
} // namespace updater::sim
