#include "SignalEvents.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace cmdline {

namespace {

// The pipe's write end, for the handler; -1 while no SignalEvents lives.
// Lock-free, so the handler may read it.
std::atomic<int> g_writeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void OnSignal(int signal) {
    const int saved = errno;
    // Every signal number caught fits in one byte.
    const char byte = static_cast<char>(signal);
    // Nothing else is safe here; a full pipe only loses a repeated signal.
    [[maybe_unused]] const auto written = ::write(g_writeFd.load(), &byte, 1);
    errno = saved;
}

} // namespace

SignalEvents::SignalEvents(std::initializer_list<int> numbers) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    int none = -1;
    if (!g_writeFd.compare_exchange_strong(none, fds[1])) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    m_readFd = fds[0];
    m_writeFd = fds[1];
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : numbers) {
        Caught caught{signal, {}};
        if (::sigaction(signal, &action, &caught.previous) == 0) {
            m_caught.push_back(caught);
        }
    }
}

SignalEvents::~SignalEvents() {
    if (m_readFd < 0) {
        return;
    }
    m_notifier.reset();
    for (const Caught& caught : m_caught) {
        ::sigaction(caught.signal, &caught.previous, nullptr);
    }
    g_writeFd = -1;
    ::close(m_readFd);
    ::close(m_writeFd);
}

std::vector<int> SignalEvents::Take() {
    std::vector<int> taken;
    char bytes[16];
    for (;;) {
        const auto got = ::read(m_readFd, bytes, sizeof bytes);
        if (got <= 0) {
            return taken;
        }
        taken.insert(taken.end(), bytes, bytes + got);
    }
}

void SignalEvents::DeliverTo(std::function<void(const std::vector<int>&)> onSignals) {
    if (!IsValid()) {
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_readFd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this, onSignals = std::move(onSignals)] { onSignals(Take()); });
}

} // namespace cmdline
