#include "StopSignals.h"

#include <QSocketNotifier>

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace centre::cli {

StopSignals::StopSignals(std::function<void()> onStop) {
    sigset_t stopSet;
    sigemptyset(&stopSet);
    sigaddset(&stopSet, SIGINT);
    sigaddset(&stopSet, SIGTERM);
    if (sigprocmask(SIG_BLOCK, &stopSet, nullptr) != 0) {
        return;
    }
    m_fd = signalfd(-1, &stopSet, SFD_CLOEXEC | SFD_NONBLOCK);
    if (m_fd < 0) {
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this, onStop = std::move(onStop)] {
        signalfd_siginfo info{};
        while (::read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        onStop();
    });
}

StopSignals::~StopSignals() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

} // namespace centre::cli
