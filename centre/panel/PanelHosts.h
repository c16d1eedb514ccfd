#pragma once
// The names a request's Host header may give this panel: the address it
// listens on (any address of this machine's interfaces when it listens on
// all of them), "localhost", and the hosts of its --public-url addresses
// (a reverse proxy's name). Anything else is refused: a page of another
// site whose name was made to resolve to this machine (DNS rebinding) would
// send its own name, and so reach nothing. The port does not count: a
// proxy or a forwarded port may show another one.
//
// The public URLs also count as the panel's own origins, for the Origin
// check of a change made through an HTTPS proxy.

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace panel {

class PanelHosts {
public:
    PanelHosts() = default;
    PanelHosts(const QHostAddress& listen, const QList<QUrl>& publicUrls);

    // Whether a request with this Host header value is for this panel.
    bool Allows(const QString& host) const;
    // "scheme://host[:port]" of each public URL, as a browser sends Origin.
    const QStringList& PublicOrigins() const { return m_publicOrigins; }
    // The names allowed, for the refusal's text.
    QString Described() const;

private:
    QHostAddress m_listen;
    QStringList m_publicHosts;
    QStringList m_publicOrigins;
};

// --public-url URL: an http or https URL with a host, and nothing that
// does not belong in a base address (user, query, fragment); nullopt
// otherwise.
std::optional<QUrl> ParsePublicUrl(const QString& text);

} // namespace panel
