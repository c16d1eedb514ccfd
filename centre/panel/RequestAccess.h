#pragma once
// Who may use the panel. Every request carries the token: as
// "Authorization: Bearer TOKEN" (scripts, monitoring), or as the cookie the
// page's first opening (/?token=TOKEN) set (the browser). A request that
// changes something (POST, PUT, DELETE) must also come from the panel's own
// page: its Origin is the panel's own (http://HOST as the request's Host
// names it, or one of `publicOrigins`: the --public-url addresses, such as
// an HTTPS proxy's). A script with the bearer token sends no Origin and is let in;
// a browser always sends one, so a cookie alone never carries a change made
// by another site's page.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace panel {

inline const QByteArray kTokenCookie = "tessivar_panel";

struct RequestCredentials {
    QString bearer; // from Authorization: Bearer
    QString cookie; // from the tessivar_panel cookie
    QString origin;
    QString host;
};

RequestCredentials CredentialsOf(const QList<QPair<QByteArray, QByteArray>>& headers);

enum class Access { Allowed, NoToken, WrongOrigin };

Access CheckAccess(const RequestCredentials& request, const QString& token, bool changes,
                   const QStringList& publicOrigins = {});

// The Set-Cookie value that keeps the token for the page's later requests.
QByteArray TokenCookieHeader(const QString& token);

} // namespace panel
