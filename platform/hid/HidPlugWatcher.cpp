/*
 * Runs one thread that polls the monitor and an eventfd together and passes each event it takes to
 * the callback. The destructor writes to the eventfd, joins the thread and only then closes the
 * descriptor the thread was polling.
 */
#include "HidPlugWatcher.h"

#include "HidPlugMonitor.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace hid {

HidPlugWatcher::HidPlugWatcher(Callback callback) : m_callback(std::move(callback)) {
    m_stopFd = ::eventfd(0, EFD_CLOEXEC);
    if (m_stopFd < 0) {
        return;
    }
    auto monitor = std::make_shared<HidPlugMonitor>();
    if (!monitor->IsValid()) {
        return;
    }
    m_watching = true;
    m_thread = std::thread([this, monitor] {
        pollfd fds[2] = {{monitor->Fd(), POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return; // the monitor is broken; stop rather than spin
            }
            // Checked before the events, so those still waiting are dropped once a stop is asked
            // for.
            if (fds[1].revents != 0) {
                return;
            }
            while (auto event = monitor->TakeEvent()) {
                m_callback(*event);
            }
        }
    });
}

HidPlugWatcher::~HidPlugWatcher() {
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(m_stopFd, &one, sizeof one);
        m_thread.join();
    }
    // The eventfd is also open without a thread when the monitor was not valid.
    if (m_stopFd >= 0) {
        ::close(m_stopFd);
    }
}

} // namespace hid
