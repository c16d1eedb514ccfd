#include "SimTiming.h"

namespace updater::sim {

namespace {

constexpr std::chrono::microseconds kUsbFrame{1000};

} // namespace

IspClock::TimePoint ReplyTime(IspClock::TimePoint sent, std::chrono::microseconds latency) {
    if (latency <= std::chrono::microseconds::zero()) {
        return sent;
    }
    const auto frames = (latency + kUsbFrame - std::chrono::microseconds(1)) / kUsbFrame;
    const auto frameStart = std::chrono::floor<std::chrono::microseconds>(sent.time_since_epoch()) /
                            kUsbFrame * kUsbFrame;
    return IspClock::TimePoint(frameStart + frames * kUsbFrame);
}

IspClock::TimePoint ReplyReadyTime(const SimReply& reply, IspClock::TimePoint written,
                                   const SimLoaderSettings& settings) {
    const auto erase = reply.afterErase ? settings.erase : std::chrono::microseconds::zero();
    return ReplyTime(written + erase, settings.latency);
}

} // namespace updater::sim
