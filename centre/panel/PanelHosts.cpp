#include "PanelHosts.h"

#include <QNetworkInterface>

namespace panel {
namespace {

bool ListensEverywhere(const QHostAddress& address) {
    return address == QHostAddress(QHostAddress::Any) ||
           address == QHostAddress(QHostAddress::AnyIPv4) ||
           address == QHostAddress(QHostAddress::AnyIPv6);
}

QString OriginOf(const QUrl& url) {
    return url
        .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                  QUrl::StripTrailingSlash)
        .toString();
}

} // namespace

PanelHosts::PanelHosts(const QHostAddress& listen, const QList<QUrl>& publicUrls)
    : m_listen(listen) {
    for (const QUrl& url : publicUrls) {
        m_publicHosts.append(url.host().toLower());
        m_publicOrigins.append(OriginOf(url));
    }
}

bool PanelHosts::Allows(const QString& host) const {
    if (host.isEmpty()) {
        return false;
    }
    const QUrl url(QStringLiteral("http://") + host + QLatin1Char('/'), QUrl::StrictMode);
    if (!url.isValid() || !url.userInfo().isEmpty() || url.path() != QLatin1String("/")) {
        return false;
    }
    const QString name = url.host().toLower();
    if (name == QLatin1String("localhost") || m_publicHosts.contains(name)) {
        return true;
    }
    const QHostAddress address(name);
    if (address.isNull()) {
        return false;
    }
    if (!ListensEverywhere(m_listen)) {
        return address.isEqual(m_listen, QHostAddress::TolerantConversion);
    }
    for (const QHostAddress& own : QNetworkInterface::allAddresses()) {
        if (address.isEqual(own, QHostAddress::TolerantConversion)) {
            return true;
        }
    }
    return false;
}

QString PanelHosts::Described() const {
    QStringList names{ListensEverywhere(m_listen) ? QStringLiteral("an address of this machine")
                                                  : m_listen.toString(),
                      QStringLiteral("localhost")};
    names += m_publicHosts;
    return names.join(QStringLiteral(", "));
}

std::optional<QUrl> ParsePublicUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
        return std::nullopt;
    }
    return url;
}

} // namespace panel
