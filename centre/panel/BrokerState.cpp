#include "BrokerState.h"

namespace panel {

bool BrokerState::Set(bool connected, const QDateTime& at) {
    if (connected == m_connected && m_since.isValid()) {
        return false;
    }
    m_connected = connected;
    m_since = at.toUTC();
    return true;
}

QJsonObject BrokerState::Json() const {
    return {{QStringLiteral("broker"),
             m_connected ? QStringLiteral("connected") : QStringLiteral("lost")},
            {QStringLiteral("since"), m_since.toString(Qt::ISODate)}};
}

} // namespace panel
