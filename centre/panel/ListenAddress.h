#pragma once
// --listen ADDR:PORT: an IPv4 address, an IPv6 address in brackets
// ([::1]:8066) or "localhost", and a port from 1 to 65535. Names other than
// localhost are refused: the panel listens on an address of this machine.

#include <QHostAddress>
#include <QString>

#include <optional>

namespace panel {

struct ListenAddress {
    QHostAddress address;
    quint16 port = 0;
    // http://ADDR:PORT (https:// when `secure`) as a browser opens it.
    QString Url(bool secure = false) const;
};

std::optional<ListenAddress> ParseListenAddress(const QString& text);

} // namespace panel
