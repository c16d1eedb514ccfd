#pragma once
// Sets that wait for their answer: after set/KEY is published, the box's
// agent answers with the key's new state/KEY, or with an error about that
// set. A batch of such keys (on one box or several) ends when every key has
// its answer or when the time-out passed, and hands its results on once.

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
    QString state; // ok: the key's new state
    QString error; // otherwise: why not
};

using BoxKey = QPair<QString, QString>; // (box NAME, KEY)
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
