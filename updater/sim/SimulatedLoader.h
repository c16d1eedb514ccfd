#pragma once
// The chip's ISP loader as a model: it takes request payloads and gives the
// replies the link will receive, keeps the chip's flash, and shows the faults
// of its schedule. It holds no time and no threads; SimIspBus adds the
// timing, the plug state and the locking.
//
// It checks every request as the chip would: packet numbers only grow
// (a sync or a let-go may start them again), a sync carries its own number,
// data packets belong to an update in progress and stay inside the flash.
// What breaks those rules is recorded in ProtocolErrors(), for tests.

#include "IspPacket.h"
#include "SimLoaderSettings.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace updater::sim {

struct SimReply {
    std::vector<std::uint8_t> report; // report id 0 first; 65 bytes unless cut short
    bool afterErase = false;          // comes only after the erase time
};

struct StoredChecksum {
    std::uint32_t length = 0;
    std::uint32_t checksum = 0;
};

class SimulatedLoader {
public:
    // The flash starts as settings.initialFlash when that has the flash's
    // size, erased (0xFF) otherwise.
    explicit SimulatedLoader(SimLoaderSettings settings);

    // Takes one request payload. Returns the replies in the order they
    // arrive (none for a let-go or a silent fault; two for a stale fault).
    // Sets `unplugged` when the schedule unplugs the device at this request,
    // which is then not taken; ReturnsAfterUnplug then says whether it comes
    // back (a replug fault).
    std::vector<SimReply> HandleRequest(std::span<const std::uint8_t, kPayloadSize> payload,
                                        bool& unplugged);

    bool ReturnsAfterUnplug() const { return m_returnsAfterUnplug; }

    // The device was unplugged and plugged in again: the loader starts
    // afresh; the flash and the faults already shown stay as they were.
    void PowerCycle();

    const SimLoaderSettings& Settings() const { return m_settings; }
    // The whole flash (application flash from address 0), 0xFF where erased.
    const std::vector<std::uint8_t>& Flash() const { return m_flash; }
    // The area the last update covered (start, length); the whole flash when
    // no update began.
    std::vector<std::uint8_t> LastImageArea() const;
    // Every request payload taken, in order.
    const std::vector<std::vector<std::uint8_t>>& Requests() const { return m_requests; }
    const std::vector<std::string>& ProtocolErrors() const { return m_protocolErrors; }
    std::optional<StoredChecksum> StoredImageChecksum() const { return m_storedChecksum; }
    int LetGoCount() const { return m_letGoCount; }
    // The faults of the schedule that have not happened (yet).
    std::vector<Fault> FaultsNotFired() const;
    int EraseCount() const { return m_eraseCount; }
    // Counts the erases and writes of the flash, to tell whether it changed.
    std::uint64_t FlashChanges() const { return m_flashChanges; }

private:
    std::vector<FaultKind> TakeFaults(std::uint32_t packet);
    void CheckPacketNumber(std::uint32_t command, std::uint32_t number);
    // Carries the request out; fills the reply's data bytes.
    void Execute(std::span<const std::uint8_t, kPayloadSize> request,
                 std::span<std::uint8_t, kPayloadSize> reply, bool& afterErase);
    void BeginUpdate(std::span<const std::uint8_t, kPayloadSize> request);
    void WriteChunk(std::span<const std::uint8_t> data);
    void Error(std::string text) { m_protocolErrors.push_back(std::move(text)); }

    SimLoaderSettings m_settings;
    std::vector<bool> m_faultUsed;
    std::vector<std::uint8_t> m_flash;
    FaultPhase m_phase = FaultPhase::Connect;
    bool m_flashSizeTaken = false;
    std::optional<std::uint32_t> m_lastNumber;

    bool m_updating = false;
    std::uint32_t m_updateStart = 0;
    std::uint32_t m_updateLength = 0;
    std::uint32_t m_writePos = 0;
    std::uint32_t m_remaining = 0;
    std::uint32_t m_lastChunk = 0;

    std::optional<StoredChecksum> m_storedChecksum;
    bool m_returnsAfterUnplug = false;
    int m_letGoCount = 0;
    int m_eraseCount = 0;
    std::uint64_t m_flashChanges = 0;
    std::vector<std::vector<std::uint8_t>> m_requests;
    std::vector<std::string> m_protocolErrors;
};

} // namespace updater::sim
