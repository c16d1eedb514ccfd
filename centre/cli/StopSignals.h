#pragma once
// SIGINT and SIGTERM turned into an event of the Qt event loop: the signals
// are blocked and read from a signalfd, so no work runs in a signal handler.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace centre::cli {

class StopSignals : public QObject {
public:
    // Calls `onStop` from the event loop when SIGINT or SIGTERM arrives.
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals() override;

    // False when the signals could not be routed (no signalfd).
    bool Armed() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace centre::cli
