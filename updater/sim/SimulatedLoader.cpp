#include "SimulatedLoader.h"

#include <algorithm>
#include <numeric>

namespace updater::sim {

namespace {

// How much of a reply a short fault lets through (report id included).
constexpr std::size_t kShortReplySize = 33;

} // namespace

SimulatedLoader::SimulatedLoader(SimLoaderSettings settings)
    : m_settings(std::move(settings)), m_faultUsed(m_settings.faults.size(), false),
      m_flash(static_cast<std::size_t>(m_settings.flashKb) * 1024, 0xFF) {
    if (m_settings.initialFlash.size() == m_flash.size()) {
        m_flash = m_settings.initialFlash;
    }
    m_settings.initialFlash.clear();
}

void SimulatedLoader::PowerCycle() {
    m_phase = FaultPhase::Connect;
    m_flashSizeTaken = false;
    m_lastNumber.reset();
    m_updating = false;
    m_remaining = 0;
    m_lastChunk = 0;
}

std::vector<std::uint8_t> SimulatedLoader::LastImageArea() const {
    if (m_updateLength == 0) {
        return m_flash;
    }
    const auto begin = m_flash.begin() + m_updateStart;
    return {begin, begin + m_updateLength};
}

std::vector<Fault> SimulatedLoader::FaultsNotFired() const {
    std::vector<Fault> waiting;
    for (std::size_t i = 0; i < m_settings.faults.size(); ++i) {
        if (!m_faultUsed[i]) {
            waiting.push_back(m_settings.faults[i]);
        }
    }
    return waiting;
}

std::vector<FaultKind> SimulatedLoader::TakeFaults(std::uint32_t packet) {
    std::vector<FaultKind> kinds;
    for (std::size_t i = 0; i < m_settings.faults.size(); ++i) {
        const Fault& fault = m_settings.faults[i];
        if (!m_faultUsed[i] && fault.phase == m_phase && fault.packet == packet) {
            m_faultUsed[i] = true;
            kinds.push_back(fault.kind);
        }
    }
    return kinds;
}

void SimulatedLoader::CheckPacketNumber(std::uint32_t command, std::uint32_t number) {
    const bool mayRestart = command == isp::kSyncPacketNumber || command == isp::kLetGo;
    if (m_lastNumber && number <= *m_lastNumber && !mayRestart) {
        Error("packet number " + std::to_string(number) + " after " +
              std::to_string(*m_lastNumber));
    }
    m_lastNumber = number;
}

std::vector<SimReply>
SimulatedLoader::HandleRequest(std::span<const std::uint8_t, kPayloadSize> payload,
                               bool& unplugged) {
    const std::uint32_t command = ReadLe32(payload, kCommandOffset);
    const std::uint32_t number = ReadLe32(payload, kPacketNumberOffset);

    // An update's packets count from its sync, numbered 1, after a connect
    // has sent the flash size.
    if (number == 1 && m_flashSizeTaken) {
        m_phase = FaultPhase::Update;
    }
    const auto faults = TakeFaults(number);
    const auto has = [&](FaultKind kind) {
        return std::find(faults.begin(), faults.end(), kind) != faults.end();
    };
    m_returnsAfterUnplug = has(FaultKind::Replug);
    unplugged = has(FaultKind::Unplug) || m_returnsAfterUnplug;
    if (unplugged) {
        return {};
    }
    m_requests.emplace_back(payload.begin(), payload.end());
    CheckPacketNumber(command, number);

    if (command == isp::kLetGo) {
        ++m_letGoCount;
        m_phase = FaultPhase::Connect;
        m_flashSizeTaken = false;
        return {};
    }

    SimReply reply;
    reply.report.assign(kReportSize, 0);
    const auto replyPayload =
        std::span<std::uint8_t, kReportSize>(reply.report.data(), kReportSize).subspan<1>();
    const std::uint16_t echo = PayloadChecksum(payload);
    WriteLe16(replyPayload, kChecksumEchoOffset, echo);
    WriteLe32(replyPayload, kPacketNumberOffset, number + 1);
    Execute(payload, replyPayload, reply.afterErase);

    if (has(FaultKind::Short)) {
        reply.report.resize(kShortReplySize);
    }
    if (has(FaultKind::Checksum)) {
        replyPayload[kChecksumEchoOffset] ^= 0x5A;
    }
    std::vector<SimReply> replies;
    if (has(FaultKind::Stale)) {
        SimReply stale = reply;
        WriteLe32(std::span(stale.report).subspan(1), kPacketNumberOffset, number);
        replies.push_back(std::move(stale));
    }
    if (!has(FaultKind::Silent)) {
        replies.push_back(std::move(reply));
    }
    return replies;
}

void SimulatedLoader::Execute(std::span<const std::uint8_t, kPayloadSize> request,
                              std::span<std::uint8_t, kPayloadSize> reply, bool& afterErase) {
    const std::uint32_t command = ReadLe32(request, kCommandOffset);
    switch (command) {
    case isp::kSyncPacketNumber:
        if (ReadLe32(request, field::kSyncNumber) != ReadLe32(request, kPacketNumberOffset)) {
            Error("sync packet whose parameter is not its own number");
        }
        break;
    case isp::kGetVersion:
        reply[field::kVersion] = m_settings.version;
        break;
    case isp::kGetDeviceId:
        WriteLe32(reply, field::kDeviceId, m_settings.deviceId);
        break;
    case isp::kReadConfig:
        WriteLe32(reply, field::kConfig0, m_settings.config0);
        WriteLe32(reply, field::kConfig1, m_settings.config1);
        break;
    case isp::kSendFlashSize:
        m_flashSizeTaken = true;
        break;
    case isp::kUpdateAprom:
        afterErase = true;
        BeginUpdate(request);
        break;
    case isp::kContinue:
        if (!m_updating || m_remaining == 0) {
            Error("data packet without an update in progress");
            break;
        }
        WriteChunk(request.subspan(field::kData, std::min<std::uint32_t>(m_remaining, kChunkSize)));
        break;
    case isp::kResend:
        // The last data packet's reply was lost: its chunk comes again.
        m_writePos -= m_lastChunk;
        m_remaining += m_lastChunk;
        m_lastChunk = 0;
        break;
    case isp::kReadChecksum: {
        const std::uint64_t start = ReadLe32(request, field::kSumStart);
        const std::uint64_t length = ReadLe32(request, field::kSumLength);
        if (start + length > m_flash.size()) {
            Error("checksum read outside the flash");
            break;
        }
        const auto begin = m_flash.begin() + static_cast<std::ptrdiff_t>(start);
        const std::uint32_t sum =
            std::accumulate(begin, begin + static_cast<std::ptrdiff_t>(length), 0u);
        WriteLe16(reply, field::kSum, static_cast<std::uint16_t>(sum));
        break;
    }
    case isp::kWriteChecksum:
        m_storedChecksum = StoredChecksum{ReadLe32(request, field::kStoredLength),
                                          ReadLe32(request, field::kStoredChecksum)};
        break;
    default:
        Error("unknown command " + std::to_string(command));
        break;
    }
}

void SimulatedLoader::BeginUpdate(std::span<const std::uint8_t, kPayloadSize> request) {
    const std::uint64_t start = ReadLe32(request, field::kUpdateStart);
    const std::uint64_t length = ReadLe32(request, field::kUpdateLength);
    m_updating = false;
    if (length == 0 || start + length > m_flash.size()) {
        Error("update of " + std::to_string(length) + " bytes at " + std::to_string(start) +
              " does not fit the flash");
        return;
    }
    std::fill(m_flash.begin(), m_flash.end(), 0xFF);
    ++m_eraseCount;
    ++m_flashChanges;
    m_updating = true;
    m_updateStart = m_writePos = static_cast<std::uint32_t>(start);
    m_updateLength = m_remaining = static_cast<std::uint32_t>(length);
    WriteChunk(
        request.subspan(field::kFirstData, std::min<std::uint32_t>(m_remaining, kFirstChunkSize)));
}

void SimulatedLoader::WriteChunk(std::span<const std::uint8_t> data) {
    std::copy(data.begin(), data.end(), m_flash.begin() + m_writePos);
    const auto size = static_cast<std::uint32_t>(data.size());
    m_writePos += size;
    ++m_flashChanges;
    m_remaining -= size;
    m_lastChunk = size;
}

} // namespace updater::sim
