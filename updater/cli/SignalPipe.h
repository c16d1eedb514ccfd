#pragma once
// Ctrl+C (SIGINT) and SIGTERM brought into an event loop: the signal handler
// only writes one byte into a pipe (the self-pipe way); the loop watches the
// pipe's read end and does the work. One SignalPipe at a time per process.

namespace updater::cli {

class SignalPipe {
public:
    // Installs the handlers; the previous ones come back on destruction.
    SignalPipe();
    ~SignalPipe();
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    bool IsValid() const { return m_readFd >= 0; }
    // Readable while signals wait to be taken.
    int ReadFd() const { return m_readFd; }
    // How many signals came since the last call; never blocks.
    int TakeSignals();

private:
    int m_readFd = -1;
    int m_writeFd = -1;
};

} // namespace updater::cli
