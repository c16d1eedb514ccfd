#include "EventStream.h"

#include "BoundedTcpServer.h"
#include "FleetJson.h"
#include "HttpReply.h"

#include <QJsonDocument>
#include <QTcpSocket>

namespace panel {
namespace {

QByteArray Event(const QJsonObject& object) {
    return "data: " + QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n\n";
}

} // namespace

EventStream::EventStream(const Fleet& fleet, std::chrono::milliseconds delay, RefusalSink refused,
                         QObject* parent)
    : QObject(parent), m_fleet(fleet), m_refused(std::move(refused)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(delay);
    connect(&m_timer, &QTimer::timeout, this, &EventStream::Flush);
}

void EventStream::Add(QTcpSocket* socket) {
    socket->write(HttpHead(200, "text/event-stream", {}, -1));
    // The stream's first line: the page knows it is connected, and an
    // EventSource that reconnects fetches the picture again.
    QJsonObject hello = m_fleet.Broker().Json();
    hello.insert(QStringLiteral("type"), QStringLiteral("hello"));
    socket->write(Event(hello));
    BoundedTcpServer::KeepOpen(socket);
    m_listeners.append(socket);
    connect(socket, &QTcpSocket::disconnected, this,
            [this, socket] { m_listeners.removeAll(socket); });
}

void EventStream::Note(const FleetChange& change) {
    switch (change.kind) {
    case FleetChange::Kind::Preset:
        m_changedPresets.insert(change.name);
        break;
    case FleetChange::Kind::Keys:
        m_changedKeys.insert(change.name);
        m_changedBoxes.insert(change.name);
        break;
    default:
        m_changedBoxes.insert(change.name);
        break;
    }
    if (!m_timer.isActive()) {
        m_timer.start();
    }
}

void EventStream::NoteBroker() {
    m_brokerChanged = true;
    if (!m_timer.isActive()) {
        m_timer.start();
    }
}

void EventStream::Flush() {
    QByteArray events;
    if (m_brokerChanged) {
        QJsonObject broker = m_fleet.Broker().Json();
        broker.insert(QStringLiteral("type"), QStringLiteral("broker"));
        events += Event(broker);
    }
    for (const QString& name : std::as_const(m_changedBoxes)) {
        const BoxPicture* box = m_fleet.Box(name);
        events += box == nullptr ? Event({{QStringLiteral("type"), QStringLiteral("gone")},
                                          {QStringLiteral("name"), name}})
                                 : Event({{QStringLiteral("type"), QStringLiteral("box")},
                                          {QStringLiteral("box"), BoxSummaryJson(name, *box)}});
    }
    for (const QString& name : std::as_const(m_changedKeys)) {
        events += Event(
            {{QStringLiteral("type"), QStringLiteral("keys")}, {QStringLiteral("name"), name}});
    }
    for (const QString& name : std::as_const(m_changedPresets)) {
        const QJsonObject* values = m_fleet.Preset(name);
        events += values == nullptr
                      ? Event({{QStringLiteral("type"), QStringLiteral("preset-gone")},
                               {QStringLiteral("name"), name}})
                      : Event({{QStringLiteral("type"), QStringLiteral("preset")},
                               {QStringLiteral("preset"), PresetJson(name, *values)}});
    }
    m_changedBoxes.clear();
    m_changedKeys.clear();
    m_changedPresets.clear();
    m_brokerChanged = false;
    SendToAll(events);
}

void EventStream::SendToAll(const QByteArray& events) {
    m_listeners.removeAll(nullptr);
    // Aborting a socket runs its disconnected handler, which edits the list.
    const QList<QPointer<QTcpSocket>> listeners = m_listeners;
    for (const QPointer<QTcpSocket>& socket : listeners) {
        if (socket.isNull() || socket->state() != QAbstractSocket::ConnectedState) {
            continue;
        }
        if (socket->bytesToWrite() + events.size() > kMaxEventBacklog) {
            if (m_refused) {
                m_refused(Refusal::EventClientBehind,
                          QStringLiteral("a live-event client at %1 has %2 bytes unread; it is "
                                         "dropped and its page reconnects")
                              .arg(socket->peerAddress().toString())
                              .arg(socket->bytesToWrite()));
            }
            m_listeners.removeAll(socket);
            socket->abort();
            continue;
        }
        socket->write(events);
    }
}

} // namespace panel
