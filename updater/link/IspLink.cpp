#include "IspLink.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

namespace updater {

namespace {

// The erase wait of the first data packet moves the bar from 5 (counter 500)
// to 20 (counter 2000), one step per tick.
constexpr int kEraseCounterStart = 500;
constexpr int kEraseCounterEnd = 2000;
// The reply to the first data packet (request 3) carries number 4.
constexpr std::uint32_t kFirstDataReplyNumber = 4;
// Bound on replies dropped when a command begins; a device cannot have more
// queued than the kernel keeps.
constexpr int kMostQueuedReplies = 256;

IspFailure FailureOfError(int error, IspFailure otherwise) {
    return error == ENODEV || error == ENOENT || error == ESHUTDOWN ? IspFailure::DeviceGone
                                                                    : otherwise;
}

} // namespace

IspLink::IspLink(IspClock& clock, IspReport& report, LinkTimeouts timeouts)
    : m_clock(clock), m_report(report), m_timeouts(timeouts) {}

void IspLink::Attach(std::unique_ptr<IspTransport> transport) {
    m_transport = std::move(transport);
}

void IspLink::Close() {
    m_transport.reset();
}

void IspLink::DrainQueuedReplies() {
    if (!m_transport) {
        return;
    }
    std::array<std::uint8_t, kReplyBufferSize> scrap{};
    for (int i = 0; i < kMostQueuedReplies; ++i) {
        if (m_transport->Read(scrap, std::chrono::milliseconds(0)) <= 0) {
            return;
        }
    }
}

void IspLink::BeginRequest(std::uint32_t code) {
    m_request.fill(0);
    ReuseRequest(code);
}

void IspLink::ReuseRequest(std::uint32_t code) {
    m_request[0] = 0;
    auto payload = RequestPayload();
    WriteLe32(payload, kCommandOffset, code);
    WriteLe32(payload, kPacketNumberOffset, m_packetCounter);
    ++m_packetCounter;
}

bool IspLink::WritePacket() {
    m_linkStatus = kLinkOk;
    m_requestChecksum = PayloadChecksum(RequestPayload());
    int error = EBADF;
    if (m_transport) {
        const int written = m_transport->Write(m_request);
        if (written == static_cast<int>(kReportSize)) {
            ++m_writeCounter;
            return true;
        }
        error = written < 0 ? m_transport->LastError() : EIO;
    }
    if (error == ETIMEDOUT) {
        m_report.Trace("Timeout[Write PENDING]");
        m_failure = IspFailure::WriteTimeout;
        return false;
    }
    m_report.Trace(std::to_string(m_writeCounter) +
                   "Failed to write data,error code:" + std::to_string(error));
    m_failure = m_transport ? FailureOfError(error, IspFailure::WriteFailed) : IspFailure::NotOpen;
    return false;
}

bool IspLink::IsEraseWait() const {
    return m_currentCommand == isp::kUpdateAprom && m_packetCounter == kFirstDataReplyNumber;
}

void IspLink::EraseStep() {
    SetBar(m_eraseCounter / 100);
    m_eraseCounter = std::min(m_eraseCounter + 1, kEraseCounterEnd);
}

IspLink::WaitResult IspLink::WaitForReport(IspClock::TimePoint deadline, bool eraseWait, int& got) {
    for (;;) {
        if (m_stop) {
            return WaitResult::Stopped;
        }
        const auto now = m_clock.Now();
        if (now >= deadline) {
            return WaitResult::TimedOut;
        }
        const auto slice = std::min<IspClock::Duration>(
            eraseWait ? m_timeouts.eraseTick : m_timeouts.waitSlice, deadline - now);
        got = m_transport->Read(m_reply, std::chrono::ceil<std::chrono::milliseconds>(slice));
        if (got != 0) {
            return got > 0 ? WaitResult::Got : WaitResult::Failed;
        }
        if (eraseWait) {
            EraseStep();
        }
    }
}

bool IspLink::FailRead(IspFailure failure, int status) {
    m_failure = failure;
    m_linkStatus = status;
    return false;
}

bool IspLink::ReadReply() {
    m_linkStatus = kLinkOk;
    m_reply.fill(0);
    const bool updating = m_currentCommand == isp::kUpdateAprom;
    const auto timeout = updating ? m_timeouts.updateReply : m_timeouts.reply;
    if (updating) {
        m_eraseCounter = kEraseCounterStart;
    }
    const auto deadline = m_clock.Now() + timeout;
    const bool eraseWait = IsEraseWait();
    if (!m_transport) {
        m_report.Trace(std::to_string(m_replyCounter) +
                       "Failed to read data,error code:" + std::to_string(EBADF));
        return FailRead(IspFailure::NotOpen, kLinkOk);
    }
    for (;;) {
        int got = 0;
        switch (WaitForReport(deadline, eraseWait, got)) {
        case WaitResult::Got:
            break;
        case WaitResult::TimedOut:
            m_report.Trace("Time out[Read PENDING]");
            return FailRead(IspFailure::Timeout, kLinkTimeout);
        case WaitResult::Stopped:
            m_report.Trace("Stopped by disconnect");
            return FailRead(IspFailure::Cancelled, kLinkOk);
        case WaitResult::Failed: {
            const int error = m_transport->LastError();
            m_report.Trace(std::to_string(m_replyCounter) +
                           "Failed to read data,error code:" + std::to_string(error));
            return FailRead(FailureOfError(error, IspFailure::ReadFailed), kLinkOk);
        }
        }

        if (got < static_cast<int>(kReportSize)) {
            m_report.Trace("Wrong size:" + std::to_string(got) + " " + std::to_string(kReportSize));
            ++m_packetCounter;
            return FailRead(IspFailure::WrongSize, kLinkWrongSize);
        }

        const auto reply = ReplyPayload();
        if (ReadLe32(reply, kPacketNumberOffset) != m_packetCounter) {
            // A reply to an earlier request: drop it and keep waiting.
            if (m_clock.Now() < deadline) {
                if (eraseWait) {
                    EraseStep();
                }
                continue;
            }
            m_report.Trace("Time out[Read]");
            m_report.ShowMessage("Time out////!", kErrorCaption);
            return FailRead(IspFailure::Timeout, kLinkTimeout);
        }

        if (ReadLe16(reply, kChecksumEchoOffset) != m_requestChecksum) {
            std::string line = "Checksum error:";
            char hex[8];
            for (int i = static_cast<int>(kReportSize) - 1; i >= 0; --i) {
                std::snprintf(hex, sizeof hex, "%02x ", m_reply[i]);
                line += hex;
            }
            std::snprintf(hex, sizeof hex, "%04x ", m_requestChecksum);
            line += "gcksum=";
            line += hex;
            m_report.Trace(line, false, true);
            ++m_packetCounter;
            return FailRead(IspFailure::ChecksumEcho, kLinkChecksumError);
        }

        if (eraseWait) {
            m_report.Trace("Erase success,sending next packet...");
        }
        ++m_replyCounter;
        ++m_packetCounter;
        m_failure = IspFailure::None;
        return true;
    }
}

void IspLink::SetBar(int percent) {
    if (percent != m_bar) {
        m_bar = percent;
        m_report.SetProgress(percent);
    }
}

} // namespace updater
