#pragma once
// Ctrl+C (SIGINT), SIGTERM and SIGHUP (the terminal or the SSH session went
// away) brought into an event loop: the signal handler only writes the
// signal's number as one byte into a pipe (the self-pipe way); the loop
// watches the pipe's read end and does the work. One SignalPipe at a time
// per process.

namespace updater::cli {

// The signals that came since the last look, by kind.
struct SignalCounts {
    int interrupts = 0; // SIGINT and SIGTERM: someone asks the run to end
    int hangups = 0;    // SIGHUP: nobody is there to ask anything any more
};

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
    // The signals that came since the last call; never blocks.
    SignalCounts TakeSignals();

private:
    int m_readFd = -1;
    int m_writeFd = -1;
};

} // namespace updater::cli
