#pragma once
// The panel's connection to the broker: one MQTT session (the agent's
// session code), subscribed to every agent's topics and to the presets on
// each connection. Messages arrive on the session's network thread and are
// handed to the Qt event loop of the thread that made this object, in the
// order they came.

#include "MqttSession.h"

#include <QObject>

#include <memory>

namespace panel {

class PanelBroker : public QObject {
    Q_OBJECT
public:
    // Throws agent::MqttSetupError when the options are refused.
    explicit PanelBroker(agent::SessionOptions options, QObject* parent = nullptr);
    ~PanelBroker() override;

    void Start();
    // A non-empty `actor` names the operator (MQTT 5 user property).
    bool Publish(const QString& topic, const QByteArray& payload, bool retain,
                 const QString& actor = {});
    bool IsConnected() const;

signals:
    void MessageArrived(const QString& topic, const QByteArray& payload);
    void ConnectionChanged(bool connected, const QString& reason);

private:
    std::unique_ptr<agent::MqttSession> m_session;
};

} // namespace panel
