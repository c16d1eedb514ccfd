#include "IspSession.h"

#include "ImageChecksum.h"
#include "ImageRecord.h"
#include "TextFormat.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

namespace updater {

namespace {

// The pause after "ISP device detected!" before the first request.
constexpr std::chrono::milliseconds kDetectPause{100};

} // namespace

// Holds the link for one public operation; false when another thread has it.
class IspSession::LinkUse {
public:
    explicit LinkUse(IspSession& session) : m_session(session), m_taken(session.TryTakeLink()) {}
    ~LinkUse() {
        if (m_taken) {
            m_session.ReleaseLink();
        }
    }
    LinkUse(const LinkUse&) = delete;
    LinkUse& operator=(const LinkUse&) = delete;
    explicit operator bool() const { return m_taken; }

private:
    IspSession& m_session;
    bool m_taken;
};

IspSession::IspSession(IspBus& bus, IspClock& clock, IspReport& report, LinkTimeouts timeouts)
    : m_bus(bus), m_link(clock, report, timeouts) {}

bool IspSession::TryTakeLink() {
    if (m_user.load() == std::this_thread::get_id() || !m_use.try_lock()) {
        return false;
    }
    m_user = std::this_thread::get_id();
    // A stop asked for while nobody held the link was for an earlier holder,
    // unless its disconnect is still to be done: then this operation stops
    // at once and the device is let go when it returns.
    if (!m_disconnectPending) {
        m_link.ClearStop();
    }
    return true;
}

void IspSession::ReleaseLink() {
    for (;;) {
        if (m_disconnectPending.exchange(false)) {
            DisconnectNow();
        }
        m_user = std::thread::id();
        m_use.unlock();
        // A disconnect asked for after the check above and refused by the
        // held link is done here, unless another thread has taken the link
        // meanwhile (it will see the request when it lets go).
        if (!m_disconnectPending.load() || !TryTakeLink()) {
            return;
        }
    }
}

std::string IspSession::DevicePath() const {
    std::lock_guard lock(m_pathMutex);
    return m_devicePath;
}

bool IspSession::FindHidDevice(const std::string& onlyPath) {
    LinkUse use(*this);
    if (!use) {
        return false;
    }
    m_connected = false;
    // A device still open from before is closed without a let-go request.
    m_link.Close();
    m_open = false;
    bool refused = false;
    for (const auto& item : m_bus.EnumerateHid()) {
        {
            std::lock_guard lock(m_pathMutex);
            m_devicePath = item.path;
        }
        if (item.vendorId != kIspVendorId || item.productId != kIspProductId ||
            (!onlyPath.empty() && item.path != onlyPath)) {
            continue;
        }
        auto opened = m_bus.Open(item.path);
        if (!opened.transport) {
            refused = refused || opened.error == IspOpenError::AccessDenied;
            Trace("Failed to access the USB device!");
            continue;
        }
        m_link.Attach(std::move(opened.transport));
        m_open = true;
        m_link.SetFailure(IspFailure::None);
        Trace("USB found!");
        return true;
    }
    Trace("Not found");
    m_link.SetFailure(refused ? IspFailure::AccessDenied : IspFailure::NoDevice);
    return false;
}

bool IspSession::BeginCommand(std::uint32_t code) {
    // Taken first, so that a refused call touches none of the link's state.
    LinkUse use(*this);
    if (!use) {
        Trace("Data in sending,try later!");
        return false;
    }
    if (!m_connected && code != isp::kGetVersion) {
        Trace("Device not found");
        m_link.SetFailure(IspFailure::NotOpen);
        return false;
    }
    if (!m_open) {
        Trace("Invalid device!");
        m_link.SetFailure(IspFailure::NotOpen);
        return false;
    }
    m_link.DrainQueuedReplies();
    m_link.SetPacketCounter(1);
    m_link.ResetWriteCounter();
    m_link.SetCurrentCommand(code);
    m_link.SetBar(0);
    m_link.SetFailure(IspFailure::None);
    return true;
}

bool IspSession::Exchange() {
    return m_link.WritePacket() && m_link.ReadReply();
}

bool IspSession::SendCommand(std::uint32_t code) {
    m_link.SetCurrentCommand(code);
    m_link.BeginRequest(code);
    return Exchange();
}

bool IspSession::SyncPacketNumber() {
    m_link.BeginRequest(isp::kSyncPacketNumber);
    auto payload = m_link.RequestPayload();
    std::copy_n(payload.begin() + kPacketNumberOffset, 4, payload.begin() + field::kSyncNumber);
    return Exchange();
}

bool IspSession::ReadDeviceChecksum(std::uint32_t start, std::uint32_t length,
                                    std::uint16_t& checksum) {
    m_link.BeginRequest(isp::kReadChecksum);
    WriteLe32(m_link.RequestPayload(), field::kSumStart, start);
    WriteLe32(m_link.RequestPayload(), field::kSumLength, length);
    if (!Exchange()) {
        return false;
    }
    checksum = ReadLe16(m_link.ReplyPayload(), field::kSum);
    return true;
}

bool IspSession::WriteDeviceChecksum(std::uint16_t checksum, std::uint32_t length) {
    m_link.BeginRequest(isp::kWriteChecksum);
    WriteLe32(m_link.RequestPayload(), field::kStoredLength, length);
    WriteLe32(m_link.RequestPayload(), field::kStoredChecksum, checksum);
    return Exchange();
}

bool IspSession::ConnectFailed() {
    m_connected = false;
    DisconnectNow();
    return false;
}

bool IspSession::RunConnectSequence(const ConfigValues& config, FlashLayout& layout,
                                    ImageSlots& images, ChecksumStore& checksumStore) {
    LinkUse use(*this);
    if (!use) {
        return false;
    }
    Trace("Detecting...");
    Trace("ISP device detected!");
    m_link.Clock().SleepFor(kDetectPause);

    Trace("Getting flash mode...");
    if (!SyncPacketNumber() && !SyncPacketNumber()) {
        return ConnectFailed();
    }

    Trace("Getting ISP version...");
    if (!SyncPacketNumber() || !SendCommand(isp::kGetVersion)) {
        return ConnectFailed();
    }
    m_chip.ispVersion = m_link.ReplyPayload()[field::kVersion];
    Trace(FormatText("Internal version number:%x", m_chip.ispVersion));
    if (m_chip.ispVersion == 0) {
        m_link.SetFailure(IspFailure::ZeroVersion);
        return ConnectFailed();
    }

    Trace("Getting device ID...");
    if (!SendCommand(isp::kGetDeviceId)) {
        return ConnectFailed();
    }
    m_chip.words.deviceId = ReadLe32(m_link.ReplyPayload(), field::kDeviceId);
    Trace(FormatText("Device ID:%08X", m_chip.words.deviceId));
    if (m_chip.words.deviceId == 0) {
        m_link.SetFailure(IspFailure::ZeroDeviceId);
        return ConnectFailed();
    }

    Trace("Getting Config...");
    if (!SendCommand(isp::kReadConfig)) {
        return ConnectFailed();
    }
    m_chip.words.config0 = ReadLe32(m_link.ReplyPayload(), field::kConfig0);
    m_chip.words.config1 = ReadLe32(m_link.ReplyPayload(), field::kConfig1);
    m_chip.locked = m_chip.words.IsLocked();
    if (m_chip.locked) {
        Trace("Chip is locked");
    }
    Trace(FormatText("Config0:%08X \r\nConfig1:%08X", m_chip.words.config0, m_chip.words.config1),
          false, true);

    if (!ComputeFlashLayout(m_chip.words, config, layout, images, checksumStore, m_link.Report())) {
        m_link.SetFailure(IspFailure::UnknownChip);
        return ConnectFailed();
    }

    Trace("Sending APROM size...", false, false);
    m_link.SetCurrentCommand(isp::kSendFlashSize);
    m_link.BeginRequest(isp::kSendFlashSize);
    WriteLe32(m_link.RequestPayload(), field::kFlashSize, layout.flashSize);
    if (!Exchange()) {
        Trace("False");
        return ConnectFailed();
    }
    Trace("OK");
    m_connected = true;
    return true;
}

void IspSession::ComputeBar(int percent) {
    m_lastComputedBar = percent;
    m_link.SetBar(percent);
}

bool IspSession::RunUpdateSequence(const ImageSlot& aprom, ChecksumStore checksumStore) {
    LinkUse use(*this);
    if (!use) {
        return false;
    }
    const ImageRecord& record = aprom.record;
    const std::uint32_t length = record.size;
    const std::uint32_t start = record.startAddress;
    if (!ImageFitsBuffer(aprom)) {
        return false;
    }

    if (!SyncPacketNumber()) {
        Trace("Send sync packno cmd fail");
        m_link.SetBar(0);
        return false;
    }
    m_link.SetBar(5);

    m_link.BeginRequest(isp::kUpdateAprom);
    if (!m_chip.locked) {
        Trace(FormatText("Start address:0x%08xSize:0x%08x", start, length));
    }
    auto payload = m_link.RequestPayload();
    WriteLe32(payload, field::kUpdateStart, start);
    WriteLe32(payload, field::kUpdateLength, length);
    const std::uint32_t first = std::min<std::uint32_t>(length, kFirstChunkSize);
    std::copy_n(aprom.buffer.begin(), first, payload.begin() + field::kFirstData);
    std::uint32_t sent = first;
    if (!Exchange()) {
        return false;
    }
    ComputeBar(std::clamp<int>(static_cast<int>(std::uint64_t{first} * 100 / length), 20, 100));

    while (sent < length) {
        m_link.ReuseRequest(isp::kContinue);
        const std::uint32_t chunk = std::min<std::uint32_t>(length - sent, kChunkSize);
        std::copy_n(aprom.buffer.begin() + sent, chunk, payload.begin() + field::kData);
        sent += chunk;
        if (!m_link.WritePacket()) {
            return false;
        }
        if (m_link.ReadReply()) {
            const auto percent = std::uint64_t{sent} * 100 / length * 80 / 100 + 20;
            ComputeBar(static_cast<int>(std::min<std::uint64_t>(percent, 100)));
            continue;
        }
        if (m_link.LinkStatus() != kLinkWrongSize && m_link.LinkStatus() != kLinkChecksumError) {
            return false;
        }
        Trace("Resend this packet");
        m_link.ReuseRequest(isp::kResend);
        if (!Exchange()) {
            return false;
        }
        sent -= chunk;
    }

    if (!CompareDeviceChecksum(record)) {
        return false;
    }
    if (checksumStore.enabled) {
        Trace("Set checksum...");
        if (!WriteDeviceChecksum(record.checksum, length)) {
            return false;
        }
    }
    return true;
}

bool IspSession::ImageFitsBuffer(const ImageSlot& aprom) {
    // The record comes from a file: never read past the buffer for it.
    const std::uint32_t length = aprom.record.size;
    if (length == 0 || length > aprom.buffer.size()) {
        Trace("Image size out of range:" + std::to_string(length));
        m_link.SetFailure(IspFailure::BadImage);
        return false;
    }
    return true;
}

bool IspSession::CompareDeviceChecksum(const ImageRecord& record) {
    Trace("Get checksum...");
    std::uint16_t deviceChecksum = 0;
    if (!ReadDeviceChecksum(record.startAddress, record.size, deviceChecksum)) {
        Trace("Get checksum error");
        return false;
    }
    m_deviceChecksum = deviceChecksum;
    if (deviceChecksum != record.checksum) {
        Trace(FormatText("Wrong checksum value:%X", deviceChecksum));
        m_link.SetFailure(IspFailure::ChecksumMismatch);
        return false;
    }
    return true;
}

bool IspSession::RunVerifySequence(const ImageSlot& aprom) {
    // Taken first, so that a refused call leaves the last verify's answer.
    LinkUse use(*this);
    if (!use) {
        return false;
    }
    m_differingBlock.reset();
    if (!ImageFitsBuffer(aprom)) {
        return false;
    }
    if (!SyncPacketNumber()) {
        Trace("Send sync packno cmd fail");
        return false;
    }
    const bool sumsAgree = CompareDeviceChecksum(aprom.record);
    if (!sumsAgree && m_link.LastFailure() != IspFailure::ChecksumMismatch) {
        return false;
    }
    // Blocks are compared when the sums differ too, to name where.
    if (!CompareBlocks(aprom)) {
        return false;
    }
    if (!sumsAgree) {
        // Every block agreed with the image, but the whole area did not.
        m_link.SetFailure(IspFailure::ChecksumMismatch);
    }
    return sumsAgree;
}

bool IspSession::CompareBlocks(const ImageSlot& aprom) {
    const ImageRecord& record = aprom.record;
    const IspFailure wholeFailure = m_link.LastFailure();
    for (std::uint32_t offset = 0; offset < record.size; offset += kVerifyBlockSize) {
        const std::uint32_t length = std::min(kVerifyBlockSize, record.size - offset);
        std::uint16_t deviceSum = 0;
        if (!ReadDeviceChecksum(record.startAddress + offset, length, deviceSum)) {
            Trace("Get checksum error");
            return false;
        }
        const std::uint16_t imageSum =
            ImageChecksum(std::span(aprom.buffer).subspan(offset, length));
        if (deviceSum != imageSum) {
            m_differingBlock =
                BlockDifference{record.startAddress + offset, length, deviceSum, imageSum};
            Trace(
                FormatText("Block at 0x%08X differs:%X", record.startAddress + offset, deviceSum));
            m_link.SetFailure(wholeFailure == IspFailure::ChecksumMismatch
                                  ? IspFailure::ChecksumMismatch
                                  : IspFailure::BlockMismatch);
            return false;
        }
    }
    return true;
}

void IspSession::EndUpdate(bool passed, bool lastQueued) {
    if (passed) {
        if (lastQueued) {
            Disconnect();
        }
        Trace("Send success");
        m_link.SetBar(100);
    } else {
        Trace(FormatText("Send fail:progress=%d%%", m_lastComputedBar));
    }
    m_link.Report().UpdateEnded(passed);
}

bool IspSession::Disconnect() {
    m_disconnectPending = true;
    m_link.RequestStop();
    if (!TryTakeLink()) {
        return false;
    }
    ReleaseLink();
    return true;
}

void IspSession::DisconnectNow() {
    const IspFailure failure = m_link.LastFailure();
    m_link.ClearStop();
    if (m_link.IsOpen()) {
        m_link.BeginRequest(isp::kLetGo);
        m_link.WritePacket();
        m_link.Close();
    }
    m_link.SetFailure(failure);
    m_open = false;
    m_connected = false;
    m_link.SetPacketCounter(1);
    m_link.ResetWriteCounter();
    m_link.SetBar(0);
    m_link.Report().Disconnected();
}

PlugAction IspSession::HandlePlugEvent(const hid::HidPlugEvent& event) {
    if (strcasecmp(event.path.c_str(), DevicePath().c_str()) != 0) {
        return PlugAction::None;
    }
    if (event.kind == hid::HidPlugEvent::Kind::Added) {
        // The device is open on this path already: the notice of its arrival
        // came after a search had found it. Reconnecting would let it go.
        return m_open ? PlugAction::None : PlugAction::Reconnect;
    }
    Trace("Plug out");
    Disconnect();
    return PlugAction::PluggedOut;
}

} // namespace updater
