#pragma once
// SIGINT, SIGTERM and SIGHUP brought into an event loop the self-pipe way:
// the handler only writes the signal's number as one byte into a pipe, and
// the loop watches the pipe's read end and does the work. It works with any
// thread layout: whichever thread the kernel picks runs the handler, so
// threads that Qt, libmosquitto or a job started before or after need no
// signal mask of their own. The read end serves a Qt event loop
// (DeliverTo) as well as a loop of poll() (ReadFd).
//
// One SignalEvents at a time per process: the handler has one pipe to write.

#include <QSocketNotifier>

#include <csignal>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace cmdline {

class SignalEvents {
public:
    // Catches the signals `numbers` names (any of SIGINT, SIGTERM and
    // SIGHUP); the others keep what they do. What the caught ones did
    // before comes back on destruction.
    explicit SignalEvents(std::initializer_list<int> numbers);
    ~SignalEvents();
    SignalEvents(const SignalEvents&) = delete;
    SignalEvents& operator=(const SignalEvents&) = delete;

    // False when the signals are not caught: no pipe to be had, or another
    // SignalEvents lives.
    bool IsValid() const { return m_readFd >= 0; }
    // Readable while signals wait to be taken; -1 when not valid.
    int ReadFd() const { return m_readFd; }
    // The signals' numbers since the last call, in the order they came;
    // never blocks.
    std::vector<int> Take();
    // From now on, `onSignals` gets what Take() returns, from the Qt event
    // loop of the calling thread, each time signals come.
    void DeliverTo(std::function<void(const std::vector<int>&)> onSignals);

private:
    struct Caught {
        int signal;
        struct sigaction previous;
    };

    int m_readFd = -1;
    int m_writeFd = -1;
    std::vector<Caught> m_caught;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace cmdline
