#pragma once
// The packet layer below the ISP commands: one open transport, the request
// and reply buffers, the packet counter, the request checksum and its echo,
// time-outs, LinkStatus, and the counters that trace lines quote.
//
// Sending: fill the request (BeginRequest or the payload directly), then
// WritePacket. Receiving: ReadReply checks, in this order, the size, the
// packet number (replies with another number are dropped and the wait goes
// on within the same time-out, which drains replies left over from an
// earlier time-out) and the checksum echo.
//
// An IspLink is used by one thread at a time (IspSession sees to that); only
// RequestStop may be called from another thread.

#include "IspClock.h"
#include "IspFailure.h"
#include "IspPacket.h"
#include "IspReport.h"
#include "IspTransport.h"
#include "LinkTimeouts.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace updater {

// LinkStatus values: the result of the last ReadReply.
inline constexpr int kLinkOk = 0; // success, or a failure without a code
inline constexpr int kLinkWrongSize = -1;
inline constexpr int kLinkChecksumError = -2;
inline constexpr int kLinkTimeout = -3;

class IspLink {
public:
    IspLink(IspClock& clock, IspReport& report, LinkTimeouts timeouts = {});

    // Takes over an opened device; Close lets it go (without a request).
    void Attach(std::unique_ptr<IspTransport> transport);
    void Close();
    bool IsOpen() const { return m_transport != nullptr; }

    // Reads and drops every reply already waiting (left over from an earlier
    // time-out), so that none is taken for a reply of the command to come.
    void DrainQueuedReplies();

    // Zeroes the request, puts `code` in payload bytes 0-3 and the packet
    // counter in bytes 4-7, and advances the counter.
    void BeginRequest(std::uint32_t code);
    // Rewrites only the report id, the code and the packet number (advancing
    // the counter); the data bytes stay as the previous request left them.
    void ReuseRequest(std::uint32_t code);
    std::span<std::uint8_t, kPayloadSize> RequestPayload() {
        return std::span<std::uint8_t, kReportSize>(m_request).subspan<1>();
    }
    const HidReport& RequestBuffer() const { return m_request; }

    // Sends the request. False when it did not go out (traced).
    bool WritePacket();
    // Waits for, checks and takes the reply to the request just sent.
    bool ReadReply();
    // The payload of the last reply (payload byte k at index k).
    std::span<const std::uint8_t, kPayloadSize> ReplyPayload() const {
        return std::span<const std::uint8_t, kReplyBufferSize>(m_reply).subspan<1, kPayloadSize>();
    }

    std::uint32_t PacketCounter() const { return m_packetCounter; }
    void SetPacketCounter(std::uint32_t value) { m_packetCounter = value; }
    std::uint32_t CurrentCommand() const { return m_currentCommand; }
    void SetCurrentCommand(std::uint32_t code) { m_currentCommand = code; }
    int LinkStatus() const { return m_linkStatus; }
    std::uint16_t RequestChecksum() const { return m_requestChecksum; }
    unsigned WriteCounter() const { return m_writeCounter; }
    void ResetWriteCounter() { m_writeCounter = 0; }
    unsigned ReplyCounter() const { return m_replyCounter; }

    // Why the last WritePacket or ReadReply failed.
    IspFailure LastFailure() const { return m_failure; }
    void SetFailure(IspFailure failure) { m_failure = failure; }

    // The progress bar: set only when it moves.
    void SetBar(int percent);
    int Bar() const { return m_bar; }

    // Makes the reply wait in progress, and every later one until ClearStop,
    // fail as soon as possible. Callable from any thread.
    void RequestStop() { m_stop = true; }
    void ClearStop() { m_stop = false; }

    IspReport& Report() { return m_report; }
    IspClock& Clock() { return m_clock; }

private:
    enum class WaitResult { Got, TimedOut, Failed, Stopped };
    WaitResult WaitForReport(IspClock::TimePoint deadline, bool eraseWait, int& got);
    void EraseStep();
    bool FailRead(IspFailure failure, int status);
    bool IsEraseWait() const;

    IspClock& m_clock;
    IspReport& m_report;
    LinkTimeouts m_timeouts;
    std::unique_ptr<IspTransport> m_transport;

    HidReport m_request{};
    std::array<std::uint8_t, kReplyBufferSize> m_reply{};
    std::uint16_t m_requestChecksum = 0;
    std::uint32_t m_packetCounter = 1;
    std::uint32_t m_currentCommand = 0;
    int m_linkStatus = kLinkOk;
    unsigned m_writeCounter = 0;
    unsigned m_replyCounter = 0;
    int m_eraseCounter = 0;
    int m_bar = 0;
    IspFailure m_failure = IspFailure::None;
    std::atomic<bool> m_stop{false};
};

} // namespace updater
