#pragma once
// Requests that wait for the door's answer. After command/set is published,
// the box's agent answers each KEY with its new state/KEY, or with an error
// about that key (its reason word with it). After command/NAME (reset, lock,
// unlock) it answers with the record of what it did, or with an error about
// the command. A batch (keys and commands, on one box or several) ends when
// each has its answer or when the time-out passed, and hands its results on
// once.

#include "Fleet.h"

#include <QMap>
#include <QObject>
#include <QPair>

#include <chrono>
#include <functional>
#include <list>

class QTimer;

namespace panel {

struct SetResult {
    bool ok = false;
    QString state;  // ok: the key's new state
    QString error;  // otherwise: why not
    QString reason; // otherwise: the door's reason word (or the panel's: "offline", "timeout")
};

// The panel's own reasons, beside the door's words: nothing was sent because
// the box's agent is offline, or no answer came in time.
inline const QString kReasonOffline = QStringLiteral("offline");
inline const QString kReasonTimeout = QStringLiteral("timeout");

// (box NAME, KEY), or for a command (box NAME, "command/NAME").
using BoxKey = QPair<QString, QString>;
// The item a command waits as.
QString CommandItem(std::string_view command);
using SetResults = QMap<BoxKey, SetResult>;

class PendingSets : public QObject {
public:
    explicit PendingSets(std::chrono::milliseconds timeout, QObject* parent = nullptr);
    ~PendingSets() override;

    // `known` holds the results decided without the box (nothing published);
    // `waiting` the keys whose sets were published. `done` runs once, from
    // the event loop or at once when nothing waits.
    void Wait(SetResults known, const QList<BoxKey>& waiting,
              std::function<void(const SetResults&)> done);

    // A change of the fleet, as it arrives from the broker.
    void Take(const FleetChange& change, const Fleet& fleet);

    std::chrono::milliseconds Timeout() const { return m_timeout; }

private:
    struct Batch {
        SetResults results;
        QList<BoxKey> waiting;
        std::function<void(const SetResults&)> done;
        QTimer* timer = nullptr;
    };
    void Finish(std::list<Batch>::iterator batch);

    std::chrono::milliseconds m_timeout;
    std::list<Batch> m_batches;
};

} // namespace panel
