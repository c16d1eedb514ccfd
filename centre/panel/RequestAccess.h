#pragma once
// Who a request to the panel comes from. A panel started with --operators
// knows its operators (OperatorBook.h): the page's requests carry the
// session cookie that logging in at /login set, scripts send an operator's
// API token as "Authorization: Bearer TOKEN". Without --operators the panel
// has its single token, which acts as an admin: sent as the bearer, or kept
// in the cookie that the page's first opening (/?token=TOKEN) set.
//
// A request that changes something (POST, PUT, DELETE) must also come from
// the panel's own page: its Origin is the panel's own (http://HOST, or
// https://HOST under TLS, as the request's Host names it, or one of the
// public origins: the --public-url addresses, such as an HTTPS proxy's). A
// script with a bearer token sends no Origin and is let in; a browser
// always sends one, so a cookie alone never carries a change made by
// another site's page.

#include "LoginThrottle.h"

#include "OperatorBook.h"
#include "Sessions.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <variant>

namespace panel {

inline const QByteArray kTokenCookie = "tessivar_panel";
// The operator the single token (a panel without operators) names.
inline const QString kTokenOperator = QStringLiteral("admin");
inline const QByteArray kSessionCookie = "tessivar_session";

struct RequestCredentials {
    QByteArray bearer;  // from Authorization: Bearer
    QByteArray cookie;  // from the tessivar_panel cookie
    QByteArray session; // from the tessivar_session cookie
    QString origin;
    QString host;
};

RequestCredentials CredentialsOf(const QList<QPair<QByteArray, QByteArray>>& headers);

// Who a request's credentials name, and how.
struct Caller {
    operators::Operator who;
    bool byBearer = false;
};

enum class LoginOutcome { LoggedIn, Refused, Throttled };

struct LoginResult {
    LoginOutcome outcome = LoginOutcome::Refused;
    QByteArray cookie;                  // LoggedIn: the Set-Cookie value
    std::chrono::seconds retryAfter{0}; // Throttled
};

// The clock sessions and the login throttle read (the steady clock when
// empty), and how long a session may stay unused.
struct AccessClocks {
    operators::SteadyClock now;
    std::chrono::seconds sessionIdle = operators::kSessionIdle;
};

class PanelAccess {
public:
    // The single token, acting as an admin.
    PanelAccess(QString token, bool tls);
    // The operators of the book, logging in to sessions.
    PanelAccess(operators::OperatorBook book, bool tls, AccessClocks clocks = {});

    bool HasOperators() const { return m_book.has_value(); }
    bool Tls() const { return m_tls; }

    std::optional<Caller> Who(const RequestCredentials& request);
    // Whether a change with these credentials may be made (the Origin rule
    // above); `byBearer` says whether a bearer token named the caller.
    bool ChangeAllowed(const RequestCredentials& request, bool byBearer) const;
    // The origins of the panel's public addresses (PanelHosts.h), also
    // accepted for changes.
    void SetPublicOrigins(QStringList origins) { m_publicOrigins = std::move(origins); }

    // Single token: whether `token` is it, and the cookie that keeps it.
    bool IsPanelToken(const QByteArray& token) const;
    QByteArray TokenCookie() const;

    // Operators: a login from `from` with a name and password, in two steps
    // so that the password check between them may run elsewhere
    // (PasswordChecks.h). BeginLogin gives the answer at once when the
    // client is held back (or there are no operators), otherwise what to
    // check; the attempt counts as a failed one until FinishLogin hears
    // that the password matched, so that logins waiting for their check
    // cannot pass the throttle together.
    struct LoginAttempt {
        operators::LoginCheck check;
        QHostAddress from;
    };
    std::variant<LoginResult, LoginAttempt> BeginLogin(const QString& name,
                                                       const QHostAddress& from);
    LoginResult FinishLogin(const LoginAttempt& attempt, bool passwordMatches);
    // Both steps at once, the check on this thread.
    LoginResult Login(const QString& name, const QByteArray& password, const QHostAddress& from);
    // Ends the request's session; the Set-Cookie value that clears it.
    QByteArray Logout(const RequestCredentials& request);
    // The Set-Cookie values that clear, in the browser, the cookies of
    // `request` (a session that is over, a token from before a restart),
    // for an answer to credentials that named no one.
    QList<QByteArray> StaleCookiesCleared(const RequestCredentials& request) const;

private:
    QByteArray Cookie(const QByteArray& name, const QByteArray& value) const;
    QByteArray Cleared(const QByteArray& name) const;

    QString m_token;
    std::optional<operators::OperatorBook> m_book;
    operators::Sessions m_sessions;
    LoginThrottle m_throttle;
    bool m_tls = false;
    QStringList m_publicOrigins;
};

} // namespace panel
