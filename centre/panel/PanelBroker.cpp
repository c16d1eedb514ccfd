#include "PanelBroker.h"

#include "Fleet.h"

#include <QMetaObject>

namespace panel {

PanelBroker::PanelBroker(agent::SessionOptions options, QObject* parent) : QObject(parent) {
    agent::SessionHandlers handlers;
    handlers.connected = [this] {
        // QoS 0: the broker sends the retained picture (some 27 messages a
        // box) straight away. With QoS 1 it would hold all but a few in a
        // queue per client (mosquitto keeps 1000 by default) and drop the
        // rest, and a facility of a few dozen boxes would lose some of them.
        for (const QString& pattern : FleetSubscriptions()) {
            m_session->Subscribe(pattern.toStdString(), 0);
        }
        QMetaObject::invokeMethod(
            this, [this] { emit ConnectionChanged(true, {}); }, Qt::QueuedConnection);
    };
    handlers.disconnected = [this](int, const std::string& reason) {
        QMetaObject::invokeMethod(
            this,
            [this, text = QString::fromStdString(reason)] { emit ConnectionChanged(false, text); },
            Qt::QueuedConnection);
    };
    handlers.message = [this](const agent::MqttMessage& message) {
        QMetaObject::invokeMethod(
            this,
            [this, topic = QString::fromStdString(message.topic),
             payload = QByteArray::fromStdString(message.payload)] {
                emit MessageArrived(topic, payload);
            },
            Qt::QueuedConnection);
    };
    m_session = std::make_unique<agent::MqttSession>(std::move(options), std::move(handlers));
}

PanelBroker::~PanelBroker() {
    m_session->Stop();
}

void PanelBroker::Start() {
    m_session->Start();
}

bool PanelBroker::Publish(const QString& topic, const QByteArray& payload, bool retain,
                          const QString& actor) {
    return m_session->Publish(topic.toStdString(), payload.toStdString(), retain, 1,
                              actor.toStdString());
}

bool PanelBroker::IsConnected() const {
    return m_session->IsConnected();
}

} // namespace panel
