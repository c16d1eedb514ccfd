#include "SignalPipe.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace updater::cli {

namespace {

// Written by the handler; set before the handlers are installed.
volatile sig_atomic_t g_writeFd = -1;
struct sigaction g_previousInt;
struct sigaction g_previousTerm;

void OnSignal(int /*signal*/) {
    const int saved = errno;
    const char byte = 1;
    // Nothing else is safe here; a full pipe only loses a repeated Ctrl+C.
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
    ::sigaction(SIGINT, &action, &g_previousInt);
    ::sigaction(SIGTERM, &action, &g_previousTerm);
}

SignalPipe::~SignalPipe() {
    if (m_readFd < 0) {
        return;
    }
    ::sigaction(SIGINT, &g_previousInt, nullptr);
    ::sigaction(SIGTERM, &g_previousTerm, nullptr);
    g_writeFd = -1;
    ::close(m_readFd);
    ::close(m_writeFd);
}

int SignalPipe::TakeSignals() {
    int count = 0;
    char bytes[16];
    for (;;) {
        const auto got = ::read(m_readFd, bytes, sizeof bytes);
        if (got <= 0) {
            return count;
        }
        count += static_cast<int>(got);
    }
}

} // namespace updater::cli
