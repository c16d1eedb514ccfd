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
                credentials.bearer = trimmed.mid(7).trimmed();
            }
        } else if (field == "cookie") {
            for (const QByteArray& pair : value.split(';')) {
                const QByteArray item = pair.trimmed();
                if (item.startsWith(kTokenCookie + '=')) {
                    credentials.cookie = item.mid(kTokenCookie.size() + 1);
                } else if (item.startsWith(kSessionCookie + '=')) {
                    credentials.session = item.mid(kSessionCookie.size() + 1);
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

PanelAccess::PanelAccess(QString token, bool tls) : m_token(std::move(token)), m_tls(tls) {}

PanelAccess::PanelAccess(operators::OperatorBook book, bool tls, AccessClocks clocks)
    : m_book(std::move(book)), m_sessions(clocks.sessionIdle, clocks.now), m_throttle(clocks.now),
      m_tls(tls) {}

std::optional<Caller> PanelAccess::Who(const RequestCredentials& request) {
    if (!m_book) {
        // The single token acts as an admin named "admin" (the actor of what
        // it sends, and the history's `by`).
        const operators::Operator admin{kTokenOperator, operators::Role::Admin};
        if (!request.bearer.isEmpty() && IsPanelToken(request.bearer)) {
            return Caller{admin, true};
        }
        if (!request.cookie.isEmpty() && IsPanelToken(request.cookie)) {
            return Caller{admin, false};
        }
        return std::nullopt;
    }
    if (!request.bearer.isEmpty()) {
        if (const auto who = m_book->ByToken(request.bearer)) {
            return Caller{*who, true};
        }
    }
    if (const auto who = m_sessions.Use(request.session)) {
        return Caller{*who, false};
    }
    return std::nullopt;
}

bool PanelAccess::ChangeAllowed(const RequestCredentials& request, bool byBearer) const {
    if (request.origin.isEmpty()) {
        return byBearer;
    }
    const QString scheme = m_tls ? QStringLiteral("https://") : QStringLiteral("http://");
    return (!request.host.isEmpty() && request.origin == scheme + request.host) ||
           m_publicOrigins.contains(request.origin);
}

bool PanelAccess::IsPanelToken(const QByteArray& token) const {
    return !m_book && TokensEqual(QString::fromUtf8(token), m_token);
}

QByteArray PanelAccess::TokenCookie() const {
    return Cookie(kTokenCookie, m_token.toUtf8());
}

std::variant<LoginResult, PanelAccess::LoginAttempt>
PanelAccess::BeginLogin(const QString& name, const QHostAddress& from) {
    if (!m_book) {
        return LoginResult{};
    }
    if (const auto wait = m_throttle.Wait(from)) {
        return LoginResult{LoginOutcome::Throttled, {}, *wait};
    }
    m_throttle.Failed(from);
    return LoginAttempt{m_book->CheckFor(name), from};
}

LoginResult PanelAccess::FinishLogin(const LoginAttempt& attempt, bool passwordMatches) {
    if (!passwordMatches || !attempt.check.who) {
        return {};
    }
    m_throttle.Succeeded(attempt.from);
    return {
        LoginOutcome::LoggedIn, Cookie(kSessionCookie, m_sessions.Open(*attempt.check.who)), {}};
}

LoginResult PanelAccess::Login(const QString& name, const QByteArray& password,
                               const QHostAddress& from) {
    auto begun = BeginLogin(name, from);
    if (const LoginResult* answered = std::get_if<LoginResult>(&begun)) {
        return *answered;
    }
    const LoginAttempt& attempt = std::get<LoginAttempt>(begun);
    return FinishLogin(attempt, attempt.check.Matches(password));
}

QByteArray PanelAccess::Logout(const RequestCredentials& request) {
    m_sessions.Close(request.session);
    return Cleared(kSessionCookie);
}

QList<QByteArray> PanelAccess::StaleCookiesCleared(const RequestCredentials& request) const {
    QList<QByteArray> cleared;
    if (!request.session.isEmpty()) {
        cleared.append(Cleared(kSessionCookie));
    }
    if (!request.cookie.isEmpty()) {
        cleared.append(Cleared(kTokenCookie));
    }
    return cleared;
}

QByteArray PanelAccess::Cleared(const QByteArray& name) const {
    return Cookie(name, {}) + "; Max-Age=0";
}

QByteArray PanelAccess::Cookie(const QByteArray& name, const QByteArray& value) const {
    return name + '=' + value + "; Path=/; HttpOnly; SameSite=Strict" +
           (m_tls ? QByteArray("; Secure") : QByteArray());
}

} // namespace panel
