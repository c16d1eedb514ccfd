#include "SignalPipe.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace updater::cli {

namespace {

// Written by the handler; set before the handlers are installed.
volatile sig_atomic_t g_writeFd = -1;

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[std::size(kCaught)];

void OnSignal(int signal) {
    const int saved = errno;
    // Every signal number caught fits in one byte.
    const char byte = static_cast<char>(signal);
    // Nothing else is safe here; a full pipe only loses a repeated signal.
    [[maybe_unused]] const auto written = ::write(g_writeFd, &byte, 1);
    errno = saved;
}

} // namespace

SignalPipe::SignalPipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_readFd = fds[0];
    m_writeFd = fds[1];
    g_writeFd = m_writeFd;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t k = 0; k < std::size(kCaught); ++k) {
        ::sigaction(kCaught[k], &action, &g_previous[k]);
    }
}

SignalPipe::~SignalPipe() {
    if (m_readFd < 0) {
        return;
    }
    for (std::size_t k = 0; k < std::size(kCaught); ++k) {
        ::sigaction(kCaught[k], &g_previous[k], nullptr);
    }
    g_writeFd = -1;
    ::close(m_readFd);
    ::close(m_writeFd);
}

SignalCounts SignalPipe::TakeSignals() {
    SignalCounts counts;
    char bytes[16];
    for (;;) {
        const auto got = ::read(m_readFd, bytes, sizeof bytes);
        if (got <= 0) {
            return counts;
        }
        for (auto k = 0; k < got; ++k) {
            (bytes[k] == SIGHUP ? counts.hangups : counts.interrupts) += 1;
        }
    }
}

} // namespace updater::cli
