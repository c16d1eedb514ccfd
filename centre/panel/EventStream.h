#pragma once
// The page's live events, as Server-Sent Events on GET /api/events. Each
// event is one JSON object on a "data:" line:
//   {"type":"box","box":{...}}         a box's status, info, state or errors
//                                       changed (the box as GET /api/boxes
//                                       gives it)
//   {"type":"gone","name":...}          every topic of the box was cleared
//   {"type":"keys","name":...}          the box's key catalogue changed
//   {"type":"presets","presets":[...]}  the presets changed
// Changes are gathered for `delay` and sent together, so a burst of
// messages (an agent publishing its whole picture) costs one event per box.

#include "Fleet.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <chrono>

class QTcpSocket;

namespace panel {

class EventStream : public QObject {
public:
    EventStream(const Fleet& fleet, std::chrono::milliseconds delay, QObject* parent = nullptr);

    // Answers the request on `socket` with the stream's head and keeps it.
    void Add(QTcpSocket* socket);
    void Note(const FleetChange& change);
    qsizetype Listeners() const { return m_listeners.size(); }

private:
    void Flush();
    void SendToAll(const QByteArray& event);

    const Fleet& m_fleet;
    QTimer m_timer;
    QList<QPointer<QTcpSocket>> m_listeners;
    QSet<QString> m_changedBoxes;
    QSet<QString> m_changedKeys;
    bool m_presetsChanged = false;
};

} // namespace panel
