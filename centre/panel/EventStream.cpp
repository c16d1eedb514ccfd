#include "EventStream.h"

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

EventStream::EventStream(const Fleet& fleet, std::chrono::milliseconds delay, QObject* parent)
    : QObject(parent), m_fleet(fleet) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(delay);
    connect(&m_timer, &QTimer::timeout, this, &EventStream::Flush);
}

void EventStream::Add(QTcpSocket* socket) {
    socket->write(HttpHead(200, "text/event-stream", {}, -1));
    // The stream's first line: the page knows it is connected, and an
    // EventSource that reconnects fetches the picture again.
    socket->write(Event({{QStringLiteral("type"), QStringLiteral("hello")}}));
    m_listeners.append(socket);
    connect(socket, &QTcpSocket::disconnected, this,
            [this, socket] { m_listeners.removeAll(socket); });
}

void EventStream::Note(const FleetChange& change) {
    switch (change.kind) {
    case FleetChange::Kind::Preset:
        m_presetsChanged = true;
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

void EventStream::Flush() {
    QByteArray events;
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
    if (m_presetsChanged) {
        events += Event({{QStringLiteral("type"), QStringLiteral("presets")},
                         {QStringLiteral("presets"), PresetListJson(m_fleet)}});
    }
    m_changedBoxes.clear();
    m_changedKeys.clear();
    m_presetsChanged = false;
    SendToAll(events);
}

void EventStream::SendToAll(const QByteArray& events) {
    m_listeners.removeAll(nullptr);
    for (const QPointer<QTcpSocket>& socket : std::as_const(m_listeners)) {
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->write(events);
        }
    }
}

} // namespace panel
