#pragma once
// The ISP command layer: discovery of the loader, the commands, the connect
// and update sequences, and letting the device go. Built on IspLink; knows no
// widgets. The window runs it on its worker thread, the command line on its
// main thread, and both hear about it through their IspReport.
//
// Threads. One thread at a time uses the link: FindHidDevice, BeginCommand,
// RunConnectSequence, RunUpdateSequence, RunVerifySequence and Disconnect
// take it for their whole run. While another thread has it, the first five
// refuse (false, IsLinkInUse() true) rather than wait, and a refused call
// touches nothing: the device, the link's counters, LastFailure() and
// LastDifferingBlock() stay as they were (BeginCommand only traces "Data in
// sending,try later!"). Disconnect instead stops the running sequence's
// reply wait and leaves the letting-go to that thread, which does it as soon
// as the sequence returns. EndUpdate does not take the link: it runs on the
// thread that ran the update, after it, and lets the device go through
// Disconnect. So no call blocks the user-interface thread for longer than
// one exchange takes to write, and a HID read, which cannot be interrupted,
// is never left outstanding: every wait is a timed read of at most
// LinkTimeouts::waitSlice.
//
// Making one: the bus says where devices are, the clock what time it is.
//   HidIspBus bus;                          // USB HID devices (hidapi, udev)
//   SteadyIspClock clock;
//   IspSession session(bus, clock, report); // report: the window or the command line
// or, with the simulated loader (updater_sim):
//   sim::SimIspBus bus(sim::SimLoaderSettings{}, clock);
// The bus, the clock and the report outlive the session; a thread that runs
// the session's operations ends before the session does.
//
// SendCommand, SyncPacketNumber, ReadDeviceChecksum and WriteDeviceChecksum
// are the sequences' steps; they expect the calling thread to be the only
// user of the session (as in a test).

#include "ChecksumStore.h"
#include "ChipTable.h"
#include "ConfigIni.h"
#include "FlashLayout.h"
#include "HidPlugEvent.h"
#include "ImageSlots.h"
#include "IspBus.h"
#include "IspLink.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace updater {

// What the connect sequence learnt; kept after a disconnect.
struct ChipState {
    std::uint8_t ispVersion = 0;
    ChipWords words;
    bool locked = false;
};

// Verify compares the chip's flash with the image block by block: 256
// bytes sum to at most 256 x 0xFF = 0xFF00, so the chip's 16-bit answer for
// one block is its exact sum and no wrap-around can hide a difference.
inline constexpr std::uint32_t kVerifyBlockSize = 256;

// The first block whose sums differ: its address and length, the chip's sum
// and the image's.
struct BlockDifference {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    std::uint16_t deviceSum = 0;
    std::uint16_t imageSum = 0;
};

// What a plug notice asks of the session's owner.
enum class PlugAction {
    None,      // another device, or nothing to do
    Reconnect, // the device arrived again on its path: run the Connect handler
    PluggedOut // the device went away and has been let go
};

class IspSession {
public:
    IspSession(IspBus& bus, IspClock& clock, IspReport& report, LinkTimeouts timeouts = {});

    // Looks for the ISP loader among the HID interfaces and opens it; with
    // `onlyPath`, only the loader at that device node. Every interface
    // examined becomes the device path, so after a failure it is the last
    // one listed. Traces "USB found!", "Failed to access the USB device!" or
    // "Not found".
    bool FindHidDevice(const std::string& onlyPath = {});
    std::string DevicePath() const;

    // Readies the link for one command: refuses when not connected (except
    // for the connect command 0xA6) or without an open device; then drops
    // replies left over from earlier time-outs, sets the packet counter to 1,
    // the write counter to 0, the current command to `code` and the bar to 0.
    bool BeginCommand(std::uint32_t code);

    bool SendCommand(std::uint32_t code);
    bool SyncPacketNumber();
    bool ReadDeviceChecksum(std::uint32_t start, std::uint32_t length, std::uint16_t& checksum);
    bool WriteDeviceChecksum(std::uint16_t checksum, std::uint32_t length);

    // Version, device id, configuration words, the chip's section of
    // `config` (which fills `layout`, the paths of `images` and
    // `checksumStore`), the flash size. On failure the device is let go.
    bool RunConnectSequence(const ConfigValues& config, FlashLayout& layout, ImageSlots& images,
                            ChecksumStore& checksumStore);

    // Writes the application image `aprom` as its record describes it,
    // checks the chip's checksum and, with `checksumStore` on, stores it.
    // Start it with the current command 0xA0 (BeginCommand). The device
    // stays open either way.
    bool RunUpdateSequence(const ImageSlot& aprom, ChecksumStore checksumStore);

    // Asks the chip for the checksum of the image's area (start and length
    // of aprom.record) and compares it with the image's own, then does
    // the same for every kVerifyBlockSize bytes of the area in turn, so that
    // bytes that differ but keep the sum are found too; stops at the first
    // block that differs (LastDifferingBlock). Nothing is erased or written.
    // Start it with the current command 0xC8 (BeginCommand). The device
    // stays open either way.
    bool RunVerifySequence(const ImageSlot& aprom);

    // The end of an update: on PASS, lets the device go when this was the
    // last queued command, traces "Send success" and moves the bar to 100;
    // on Fail, traces "Send fail:progress=N%". Then IspReport::UpdateEnded.
    void EndUpdate(bool passed, bool lastQueued = true);

    // Sends the let-go request (0xAB) if the device is open, closes it and
    // resets the link (packet counter 1, write counter 0, bar 0, not
    // connected), then IspReport::Disconnected. Returns true when done now;
    // false when a sequence is running on another thread, which is stopped
    // and lets the device go itself as soon as it returns.
    bool Disconnect();

    // A device node came or went. Arrival on the device path asks for a
    // reconnect, unless that device is open already (its notice came after a
    // search found it); removal of it traces "Plug out" and disconnects.
    // Paths compare without regard to case.
    PlugAction HandlePlugEvent(const hid::HidPlugEvent& event);

    // Another thread is running an operation on the link.
    bool IsLinkInUse() const { return m_user.load() != std::thread::id(); }
    bool IsOpen() const { return m_open; }
    bool IsConnected() const { return m_connected; }
    const ChipState& Chip() const { return m_chip; }
    // The last bar value computed from the data packets of an update (0 if
    // none since the session was made); "Send fail" quotes it.
    int LastComputedBar() const { return m_lastComputedBar; }
    // Why the last operation that ran failed; read it on the thread that ran
    // it.
    IspFailure LastFailure() const { return m_link.LastFailure(); }
    // The chip's answer to the last checksum read of an update.
    std::uint16_t LastDeviceChecksum() const { return m_deviceChecksum; }
    // The first block that differed in the last verify, if one did.
    const std::optional<BlockDifference>& LastDifferingBlock() const { return m_differingBlock; }
    IspLink& Link() { return m_link; }
    IspBus& Bus() { return m_bus; }

private:
    class LinkUse;
    friend class LinkUse;

    bool TryTakeLink();
    void ReleaseLink();
    void DisconnectNow();
    bool ConnectFailed();
    bool Exchange();
    bool ImageFitsBuffer(const ImageSlot& aprom);
    bool CompareDeviceChecksum(const ImageRecord& record);
    bool CompareBlocks(const ImageSlot& aprom);
    void ComputeBar(int percent);
    void Trace(const std::string& text, bool withTime = true, bool withLineEnd = true) {
        m_link.Report().Trace(text, withTime, withLineEnd);
    }

    IspBus& m_bus;
    IspLink m_link;
    ChipState m_chip;
    int m_lastComputedBar = 0;
    std::uint16_t m_deviceChecksum = 0;
    std::optional<BlockDifference> m_differingBlock;

    mutable std::mutex m_pathMutex;
    std::string m_devicePath;

    std::atomic<bool> m_open{false};
    std::atomic<bool> m_connected{false};

    std::mutex m_use;
    std::atomic<std::thread::id> m_user{};
    std::atomic<bool> m_disconnectPending{false};
};

} // namespace updater
