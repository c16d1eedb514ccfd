#pragma once
// Whether the panel has its broker. While it has not, the picture is only
// what the broker said until then: no status can change, and a box that
// went away would look the same as one that stayed. So a lost broker is
// said as such (GET /api/panel, the page's banner, /metrics) and every
// box's status reads "unknown", with the status it had and when the broker
// was lost, instead of looking like a dead fleet.
//
// Before the first connection the broker counts as lost since the start.

#include <QDateTime>
#include <QJsonObject>

namespace panel {

inline const QString kStatusUnknown = QStringLiteral("unknown");

class BrokerState {
public:
    bool Connected() const { return m_connected; }
    // When the broker connection last came or went (UTC).
    const QDateTime& Since() const { return m_since; }
    // False when it was so already (a failed reconnection while lost).
    bool Set(bool connected, const QDateTime& at);

    // {"broker":"connected"|"lost","since":ISO 8601 UTC}
    QJsonObject Json() const;

private:
    bool m_connected = true;
    QDateTime m_since;
};

} // namespace panel
