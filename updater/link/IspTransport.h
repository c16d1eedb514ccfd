#pragma once
// The one way to the ISP loader: every request and reply of the link goes
// through an IspTransport. A real device (hidapi) and the simulated loader
// are its two implementations; the link never knows which it talks to.
//
// One thread at a time uses a transport.

#include "IspPacket.h"

#include <chrono>
#include <cstdint>
#include <span>

namespace updater {

class IspTransport {
public:
    virtual ~IspTransport() = default;

    // Sends one request report: byte 0 the report id 0, bytes 1-64 the
    // payload. Returns the bytes written (65 when it went out whole), or -1
    // on failure with LastError() telling why (an errno value: ENODEV when
    // the device is gone, ETIMEDOUT when it did not take the report in time).
    virtual int Write(std::span<const std::uint8_t, kReportSize> report) = 0;

    // Waits at most `timeout` for one reply report and stores it with the
    // report id 0 in front, so payload byte k lands at index k + 1. Returns
    // the byte count including that id (65 for a full reply; fewer for a
    // short one), 0 when nothing arrived in time, -1 on failure (LastError()).
    // A reply that arrives after its time-out stays queued for a later Read.
    virtual int Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) = 0;

    virtual int LastError() const = 0;
};

} // namespace updater
