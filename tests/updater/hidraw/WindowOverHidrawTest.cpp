// The updater window on the system's HID devices, here emulated hidraw
// nodes: it connects by itself when a loader is plugged in, lets go and
// reconnects when its node goes and comes back, ignores other nodes, and
// goes to its unplugged state when the loader is pulled during an update.

#include "EmulatedLoaderBed.h"
#include "HidIspBus.h"
#include "HidPlugWatcher.h"
#include "HidrawCommandFixture.h"
#include "ZendrelDlgIds.h"
#include "gui/WindowRig.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace updater::test {
namespace {

using hidraw_test::EmulatedLoader;
using hidraw_test::Plugged;

using namespace gui::ids;

constexpr int kWorkControls[] = {kOpenFile, kFileName, kStart,  kProgress,
                                 kFileSize, kChecksum, kSaveBox};

// Counts the plug notices of one node, to know when the window has had them.
class NodeNotices {
public:
    explicit NodeNotices(std::string node)
        : m_node(std::move(node)), m_watcher([this](const hid::HidPlugEvent& event) {
              std::lock_guard lock(m_mutex);
              m_count += event.path == m_node;
              m_arrived.notify_all();
          }) {}
    bool WaitFor(int count) {
        std::unique_lock lock(m_mutex);
        return m_arrived.wait_for(lock, 5s, [&] { return m_count >= count; });
    }

private:
    std::string m_node;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    int m_count = 0;
    hid::HidPlugWatcher m_watcher;
};

class WindowOverHidraw : public ::testing::Test {
protected:
    void Open() { rig.OpenOn(bus, clock); }
    void OpenConnected() {
        rig.WriteImage(PatternImage(4096));
        Open();
        ASSERT_TRUE(WaitUntil([&] { return rig.Connected(); })) << "never connected";
    }
    static std::size_t RequestCount(const EmulatedLoader& loader) {
        return loader.Inspect([](const auto& sim) { return sim.Requests().size(); });
    }
    static int LetGoCount(const EmulatedLoader& loader) {
        return loader.Inspect([](const auto& sim) { return sim.LetGoCount(); });
    }

    // The bed outlives the window, which lets its device go when it closes.
    hidraw_test::EmulatedLoaderBed bed;
    HidIspBus bus;
    SteadyIspClock clock;
    WindowRig rig;
};

TEST_F(WindowOverHidraw, StartedWithNoLoaderConnectsWhenOneIsPluggedInWithoutAClick) {
    auto& loader = bed.AddLoader(LoaderSettings(kFastLoader), Plugged::Out);
    rig.WriteImage(PatternImage(4096));
    Open();
    QTest::qWait(120);
    ASSERT_FALSE(rig.Enabled(kConnect));
    EXPECT_EQ(rig.Text(kConnection), "Disconnected");

    loader.PlugIn();
    ASSERT_TRUE(WaitUntil([&] { return rig.Connected(); }));
    for (int id : kWorkControls) {
        EXPECT_TRUE(rig.Enabled(id)) << id;
    }
    EXPECT_GT(RequestCount(loader), 0u);
}

TEST_F(WindowOverHidraw, PlugOutAndInOfItsNodeDisconnectsAndReconnects) {
    auto& loader = bed.AddLoader(LoaderSettings(kFastLoader));
    OpenConnected();

    loader.PlugOut();
    ASSERT_TRUE(WaitUntil([&] { return rig.Disconnected(); }));
    for (int id : kWorkControls) {
        EXPECT_FALSE(rig.Enabled(id)) << id;
    }
    const auto before = RequestCount(loader);
    loader.PlugIn();
    ASSERT_TRUE(WaitUntil([&] { return rig.Connected(); }));
    EXPECT_GT(RequestCount(loader), before);
}

TEST_F(WindowOverHidraw, AnotherNodesPlugNoticesChangeNothing) {
    auto& connected = bed.AddLoader(LoaderSettings(kFastLoader));
    auto& other = bed.AddLoader(LoaderSettings(kFastLoader));
    OpenConnected();
    const auto sentBefore = RequestCount(connected);

    NodeNotices notices(other.Node());
    other.PlugOut();
    other.PlugIn();
    ASSERT_TRUE(notices.WaitFor(2));
    QTest::qWait(100);
    EXPECT_TRUE(rig.Connected());
    EXPECT_EQ(RequestCount(connected), sentBefore);
    EXPECT_EQ(LetGoCount(connected), 0);
    EXPECT_EQ(RequestCount(other), 0u);
}

TEST_F(WindowOverHidraw, PulledDuringAnUpdateItGoesToItsUnpluggedState) {
    auto& loader = bed.AddLoader(LoaderSettings(kFastLoader));
    rig.WriteImage(PatternImage(64 * 1024));
    Open();
    ASSERT_TRUE(WaitUntil([&] { return rig.Connected(); }));
    const auto connectRequests = RequestCount(loader);
    std::thread pull([&] {
        if (loader.WaitForRequests(connectRequests + 100, 20s)) {
            loader.PlugOut();
        }
    });
    rig.Click(kStart);
    const bool unplugged = WaitUntil([&] { return rig.Disconnected(); });
    pull.join();
    ASSERT_TRUE(unplugged);
    EXPECT_FALSE(loader.IsPluggedIn());
    for (int id : kWorkControls) {
        EXPECT_FALSE(rig.Enabled(id)) << id;
    }
    // The update's Fail beeps; the plug-out that follows clears the window.
    EXPECT_EQ(rig.Text(kResult), "");
    EXPECT_EQ(rig.Bar(), 0);
    EXPECT_EQ(rig.TextColour(kConnection), kRed);
    EXPECT_EQ(rig.beeps, (std::vector<ui::BeepKind>{ui::BeepKind::Error}));
    EXPECT_EQ(LetGoCount(loader), 0);
}

} // namespace
} // namespace updater::test
