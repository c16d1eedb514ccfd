#pragma once
// When the simulated loader's replies can be read. A full-speed USB device
// moves its interrupt reports once per 1 ms frame: the reply to a request
// sent during one frame is there at the start of the frame `latency` later
// (at once when the latency is 0), and the first data packet's reply comes
// only after the erase time too. A host that writes its next request before
// that frame ends loses no time on the bus.
//
// Every way of reaching the simulated loader (the simulated bus, an emulated
// hidraw node) times its replies by this one rule.

#include "IspClock.h"
#include "SimLoaderSettings.h"
#include "SimulatedLoader.h"

#include <chrono>

namespace updater::sim {

// The start of the frame in which a reply to a request written at `sent`
// arrives, `latency` after it (rounded up to whole frames).
IspClock::TimePoint ReplyTime(IspClock::TimePoint sent, std::chrono::microseconds latency);

// When `reply`, to a request written at `written`, can be read.
IspClock::TimePoint ReplyReadyTime(const SimReply& reply, IspClock::TimePoint written,
                                   const SimLoaderSettings& settings);

} // namespace updater::sim
