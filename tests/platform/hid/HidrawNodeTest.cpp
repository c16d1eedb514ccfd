// The HID layer on emulated hidraw nodes, through hidapi and libudev exactly
// as on a user's machine: what enumeration lists, a request and its reply,
// a read that times out in the real poll(), a device unplugged under an open
// handle, the plug watcher's notices, and a node that refuses access.

#include "EmulatedLoaderBed.h"
#include "FilePermissionsEnforced.h"
#include "HidDevice.h"
#include "HidInterface.h"
#include "HidPlugWatcher.h"
#include "IspPacket.h"
#include "SimIspBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using hidraw_test::EmulatedLoaderBed;
using hidraw_test::Plugged;

// The loader's version request, packet number 1.
updater::HidReport VersionRequest() {
    updater::HidReport report{};
    updater::WriteLe32(std::span(report).subspan<1>(), updater::kCommandOffset,
                       updater::isp::kGetVersion);
    updater::WriteLe32(std::span(report).subspan<1>(), updater::kPacketNumberOffset, 1);
    return report;
}

updater::sim::SimLoaderSettings WithVersion(std::uint8_t version) {
    updater::sim::SimLoaderSettings settings;
    settings.version = version;
    return settings;
}

std::vector<hid::HidInterface> Loaders() {
    std::vector<hid::HidInterface> found;
    for (const auto& item : hid::EnumerateHidInterfaces()) {
        if (item.vendorId == updater::kIspVendorId && item.productId == updater::kIspProductId) {
            found.push_back(item);
        }
    }
    return found;
}

// Plug notices collected from the watcher's thread.
class PlugLog {
public:
    hid::HidPlugWatcher::Callback Callback() {
        return [this](const hid::HidPlugEvent& event) {
            std::lock_guard lock(m_mutex);
            m_events.push_back(event);
            m_arrived.notify_all();
        };
    }
    // The first `count` notices, or fewer when they did not come in time.
    std::vector<hid::HidPlugEvent> First(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_arrived.wait_for(lock, 5s, [&] { return m_events.size() >= count; });
        return {m_events.begin(), m_events.begin() + std::min(count, m_events.size())};
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<hid::HidPlugEvent> m_events;
};

TEST(HidrawNode, EnumerationListsEveryLoaderOnItsOwnNodeBesideOtherDevices) {
    EmulatedLoaderBed bed;
    bed.AddLoader();
    const std::string keyboard = bed.AddOtherDevice({0x046D, 0xC31C, "Keys", "Keyboard", "K1"});
    bed.AddLoader();
    bed.AddLoader({}, Plugged::Out);

    const auto all = hid::EnumerateHidInterfaces();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const auto& item) {
        return item.path == keyboard && item.vendorId == 0x046D && item.productId == 0xC31C;
    }));
    std::vector<std::string> loaderNodes;
    for (const auto& item : Loaders()) {
        loaderNodes.push_back(item.path);
    }
    std::sort(loaderNodes.begin(), loaderNodes.end());
    EXPECT_EQ(loaderNodes, (std::vector<std::string>{"/dev/hidraw0", "/dev/hidraw2"}));
}

TEST(HidrawNode, AReplyIsTheSimulatedLoadersWithTheReportIdInFront) {
    EmulatedLoaderBed bed;
    auto& loader = bed.AddLoader(WithVersion(0x31));
    auto opened = hid::HidDevice::Open(loader.Node(), 0ms);
    ASSERT_NE(opened.device, nullptr) << opened.systemError;

    const auto request = VersionRequest();
    ASSERT_EQ(opened.device->Write(request), static_cast<int>(request.size()));
    std::array<std::uint8_t, updater::kReplyBufferSize> reply{};
    ASSERT_EQ(opened.device->Read(reply, 2s), static_cast<int>(updater::kReportSize));
    EXPECT_EQ(reply[0], 0);
    EXPECT_EQ(reply[1 + updater::kParameterOffset], 0x31);

    // The same request on the simulated bus gets the same bytes.
    updater::ManualIspClock clock;
    updater::sim::SimIspBus simulated(WithVersion(0x31), clock);
    auto transport = simulated.Open(updater::sim::kSimDevicePath).transport;
    ASSERT_NE(transport, nullptr);
    ASSERT_EQ(transport->Write(request), static_cast<int>(request.size()));
    std::array<std::uint8_t, updater::kReplyBufferSize> expected{};
    ASSERT_EQ(transport->Read(expected, 2s), static_cast<int>(updater::kReportSize));
    EXPECT_EQ(reply, expected);

    const auto taken = loader.Inspect([](const auto& sim) { return sim.Requests(); });
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(std::equal(taken[0].begin(), taken[0].end(), request.begin() + 1));
}

TEST(HidrawNode, AReadWithoutAReplyWaitsItsTimeOutInThePoll) {
    EmulatedLoaderBed bed;
    auto& loader = bed.AddLoader();
    auto opened = hid::HidDevice::Open(loader.Node(), 0ms);
    ASSERT_NE(opened.device, nullptr);

    std::array<std::uint8_t, updater::kReplyBufferSize> reply{};
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(opened.device->Read(reply, 150ms), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms);
}

TEST(HidrawNode, UnpluggedUnderAnOpenHandleReadsAndWritesFailAsGone) {
    EmulatedLoaderBed bed;
    auto& loader = bed.AddLoader();
    auto opened = hid::HidDevice::Open(loader.Node(), 0ms);
    ASSERT_NE(opened.device, nullptr);

    loader.PlugOut();
    std::array<std::uint8_t, updater::kReplyBufferSize> reply{};
    EXPECT_EQ(opened.device->Read(reply, 5s), -1);
    EXPECT_EQ(opened.device->LastError(), ENODEV);
    EXPECT_EQ(opened.device->Write(VersionRequest()), -1);
    EXPECT_EQ(opened.device->LastError(), ENODEV);
    EXPECT_EQ(hid::HidDevice::Open(loader.Node(), 0ms).error, hid::HidOpenError::NotFound);
    EXPECT_TRUE(Loaders().empty());
}

TEST(HidrawNode, AHandleFromBeforeAPlugOutStaysDeadAfterThePlugIn) {
    EmulatedLoaderBed bed;
    auto& loader = bed.AddLoader();
    auto before = hid::HidDevice::Open(loader.Node(), 0ms);
    ASSERT_NE(before.device, nullptr);
    loader.PlugOut();
    loader.PlugIn();

    EXPECT_EQ(before.device->Write(VersionRequest()), -1);
    auto after = hid::HidDevice::Open(loader.Node(), 0ms);
    ASSERT_NE(after.device, nullptr);
    std::array<std::uint8_t, updater::kReplyBufferSize> reply{};
    ASSERT_EQ(after.device->Write(VersionRequest()), static_cast<int>(updater::kReportSize));
    EXPECT_EQ(after.device->Read(reply, 2s), static_cast<int>(updater::kReportSize));
}

TEST(HidrawNode, TheWatcherHearsEachNodeComeAndGo) {
    EmulatedLoaderBed bed;
    auto& first = bed.AddLoader({}, Plugged::Out);
    auto& second = bed.AddLoader({}, Plugged::Out);
    PlugLog log;
    hid::HidPlugWatcher watcher(log.Callback());
    ASSERT_TRUE(watcher.IsWatching());

    first.PlugIn();
    second.PlugIn();
    first.PlugOut();
    first.PlugIn();
    using Kind = hid::HidPlugEvent::Kind;
    const auto events = log.First(4);
    ASSERT_EQ(events.size(), 4u);
    const std::vector<std::pair<Kind, std::string>> expected = {{Kind::Added, "/dev/hidraw0"},
                                                                {Kind::Added, "/dev/hidraw1"},
                                                                {Kind::Removed, "/dev/hidraw0"},
                                                                {Kind::Added, "/dev/hidraw0"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events[i].kind, expected[i].first) << i;
        EXPECT_EQ(events[i].path, expected[i].second) << i;
    }
}

TEST(HidrawNode, ANodeAllowedWithinTheAccessGraceOpens) {
    EmulatedLoaderBed bed;
    auto& loader = bed.AddLoader();
    loader.AllowAccess(false);
    hidraw_test::FilePermissionsEnforced asAUser;
    // udev's rule gives the node its permissions a moment after it appeared.
    std::thread udev([&] {
        std::this_thread::sleep_for(hid::HidDevice::kAccessGrace / 5);
        loader.AllowAccess(true);
    });
    const auto opened = hid::HidDevice::Open(loader.Node());
    udev.join();
    EXPECT_NE(opened.device, nullptr);
    EXPECT_EQ(opened.error, hid::HidOpenError::None);
}

TEST(HidrawNode, ANodeRefusedForGoodIsAccessDenied) {
    EmulatedLoaderBed bed;
    auto& loader = bed.AddLoader();
    loader.AllowAccess(false);
    hidraw_test::FilePermissionsEnforced asAUser;
    const auto opened = hid::HidDevice::Open(loader.Node(), 100ms);
    EXPECT_EQ(opened.device, nullptr);
    EXPECT_EQ(opened.error, hid::HidOpenError::AccessDenied);
    EXPECT_EQ(opened.systemError, EACCES);
}

} // namespace
