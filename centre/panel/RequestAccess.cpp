#include "RequestAccess.h"

#include "PanelToken.h"

namespace panel {

RequestCredentials CredentialsOf(const QList<QPair<QByteArray, QByteArray>>& headers) {
    RequestCredentials credentials;
    for (const auto& [name, value] : headers) {
        const QByteArray field = name.toLower();
        if (field == "authorization") {
            const QByteArray trimmed = value.trimmed();
            if (trimmed.left(7).toLower() == "bearer ") {
                credentials.bearer = QString::fromUtf8(trimmed.mid(7).trimmed());
            }
        } else if (field == "cookie") {
            for (const QByteArray& pair : value.split(';')) {
                const QByteArray item = pair.trimmed();
                if (item.startsWith(kTokenCookie + '=')) {
                    credentials.cookie = QString::fromUtf8(item.mid(kTokenCookie.size() + 1));
                }
            }
        } else if (field == "origin") {
            credentials.origin = QString::fromUtf8(value.trimmed());
        } else if (field == "host") {
            credentials.host = QString::fromUtf8(value.trimmed());
        }
    }
    return credentials;
}

Access CheckAccess(const RequestCredentials& request, const QString& token, bool changes,
                   const QStringList& publicOrigins) {
    const bool byBearer = !request.bearer.isEmpty() && TokensEqual(request.bearer, token);
    const bool byCookie = !request.cookie.isEmpty() && TokensEqual(request.cookie, token);
    if (!byBearer && !byCookie) {
        return Access::NoToken;
    }
    if (!changes) {
        return Access::Allowed;
    }
    if (request.origin.isEmpty()) {
        return byBearer ? Access::Allowed : Access::WrongOrigin;
    }
    const bool ownOrigin =
        (!request.host.isEmpty() && request.origin == QStringLiteral("http://") + request.host) ||
        publicOrigins.contains(request.origin);
    return ownOrigin ? Access::Allowed : Access::WrongOrigin;
}

QByteArray TokenCookieHeader(const QString& token) {
    return kTokenCookie + '=' + token.toUtf8() + "; Path=/; HttpOnly; SameSite=Strict";
}

} // namespace panel
