#pragma once
// The page's live events, as Server-Sent Events on GET /api/events. Each
// event is one JSON object on a "data:" line:
//   {"type":"hello","broker":...,"since":...}
//                                       the stream's first line, with the
//                                       broker connection (BrokerState.h)
//   {"type":"box","box":{...}}         a box's status, info, state or errors
//                                       changed (the box as GET /api/boxes
//                                       gives it)
//   {"type":"gone","name":...}          every topic of the box was cleared
//   {"type":"keys","name":...}          the box's key catalogue changed
//   {"type":"preset","preset":{"name":...,"values":{...}}}
//                                       a preset was stored or changed
//   {"type":"preset-gone","name":...}   a preset was removed
//   {"type":"broker","broker":...,"since":...}
//                                       the broker connection came or went
// Changes are gathered for `delay` and sent together, so a burst of
// messages (an agent publishing its whole picture) costs one event per box.
//
// Each page has a send queue of at most kMaxEventBacklog bytes: a page that
// does not read (a stalled client, a laptop asleep) would otherwise hold
// every event ever sent in the panel's memory. One that falls that far
// behind is dropped; its page reconnects and fetches a fresh picture, as
// after a network blip.

#include "Fleet.h"
#include "Refusals.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <chrono>

class QTcpSocket;

namespace panel {

inline constexpr qint64 kMaxEventBacklog = 1024 * 1024;

class EventStream : public QObject {
public:
    EventStream(const Fleet& fleet, std::chrono::milliseconds delay, RefusalSink refused,
                QObject* parent = nullptr);

    // Answers the request on `socket` with the stream's head and keeps it.
    void Add(QTcpSocket* socket);
    void Note(const FleetChange& change);
    // The broker connection came or went (the fleet's Broker() tells which).
    void NoteBroker();
    qsizetype Listeners() const { return m_listeners.size(); }

private:
    void Flush();
    void SendToAll(const QByteArray& event);

    const Fleet& m_fleet;
    RefusalSink m_refused;
    QTimer m_timer;
    QList<QPointer<QTcpSocket>> m_listeners;
    QSet<QString> m_changedBoxes;
    QSet<QString> m_changedKeys;
    QSet<QString> m_changedPresets;
    bool m_brokerChanged = false;
};

} // namespace panel
