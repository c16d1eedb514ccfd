#pragma once
// One ISP loader on an emulated hidraw node: the simulated loader that
// `palvorn --simulate` talks to (the same model, settings and faults), this
// time reached through a device node that hidapi opens, writes and polls
// like a real one.
//
// The node is a pseudo-terminal, so that the real poll() sees it: every
// reply that has arrived puts one byte into the terminal, and reading the
// reply takes that byte out again. Replies arrive on the loader's timing
// (SimTiming.h) on real time. Unplugging takes the node away and hangs the
// terminal up, so an open handle's poll reports the device gone as hidraw
// does; an unplug fault of the schedule does the same.
//
// Safe to use from any thread. The bed that made it outlives every handle
// opened on its node.

#include "HidrawTestbed.h"
#include "NodeHandler.h"
#include "SimulatedLoader.h"
#include "UsbHidDeviceTree.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace hidraw_test {

class EmulatedLoader final : private NodeFarEnd {
public:
    // Plugged out until PlugIn.
    EmulatedLoader(HidrawTestbed& bed, int index, const UsbHidIdentity& identity,
                   updater::sim::SimLoaderSettings settings);
    ~EmulatedLoader() override;
    EmulatedLoader(const EmulatedLoader&) = delete;
    EmulatedLoader& operator=(const EmulatedLoader&) = delete;

    const std::string& Node() const { return m_tree.node; }
    const std::string& Serial() const { return m_serial; }

    // Plugging in again starts the loader afresh on the same flash, as
    // SimIspBus does; handles opened before an unplug stay dead.
    void PlugIn();
    void PlugOut();
    bool IsPluggedIn() const;

    // Whether this user may open the node. A node that appears refused and
    // is allowed a moment later is what udev's permission rule looks like.
    void AllowAccess(bool allowed);

    // Runs `inspect` on the loader with the loader locked.
    template <class F> auto Inspect(F inspect) const {
        std::lock_guard lock(m_mutex);
        return inspect(std::as_const(m_loader));
    }

    // Waits until the loader has taken `count` requests in all; false when
    // `limit` passed first.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const;

private:
    using Clock = std::chrono::steady_clock;

    struct PendingReply {
        Clock::time_point ready;
        std::vector<std::uint8_t> report; // report id first
    };
    struct ArrivedReply {
        std::vector<std::uint8_t> report; // report id first
        unsigned generation;              // of the handles that may read it
    };

    // NodeFarEnd, on the bed's thread.
    void Opened(UMockdevIoctlClient* client) override;
    void Ioctl(UMockdevIoctlClient* client) override;
    void Read(UMockdevIoctlClient* client) override;
    void Write(UMockdevIoctlClient* client) override;

    static unsigned GenerationOf(UMockdevIoctlClient* client);
    bool IsCurrent(UMockdevIoctlClient* client) const;
    void PlugOutLocked();
    void OpenTerminal();
    void CloseTerminal();
    void DeliverReplies();

    HidrawTestbed& m_bed;
    const UsbHidDeviceTree m_tree;
    const std::string m_serial;
    UMockdevIoctlBase* m_handler = nullptr;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_requestTaken;
    std::condition_variable m_replyScheduled;
    updater::sim::SimulatedLoader m_loader;
    bool m_pluggedIn = false;
    bool m_everPluggedIn = false;
    bool m_accessAllowed = true;
    bool m_stopping = false;
    unsigned m_generation = 1;            // counts plug-ins; a handle lives in one
    int m_terminal = -1;                  // the pseudo-terminal's controlling side
    int m_nodeSide = -1;                  // its node side, kept open to take the bytes out
    std::string m_nodeTarget;             // the node side's path
    std::deque<PendingReply> m_scheduled; // written, not arrived yet, in order
    // Arrived, not read yet; like hidraw's buffer of an open file, readable
    // after an unplug too.
    std::deque<ArrivedReply> m_arrived;
    std::thread m_deliverer;
};

} // namespace hidraw_test
