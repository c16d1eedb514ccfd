#include "PanelServer.h"

#include "BoxTexts.h"

#include "DoorReply.h"
#include "Drift.h"
#include "FleetJson.h"
#include "Metrics.h"
#include "PanelLock.h"
#include "PanelToken.h"
#include "RequestAccess.h"
#include "RequestBounds.h"
#include "ResetDescription.h"

#include "AgentName.h"

#include "OperatorsFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <variant>

namespace panel {
namespace {

bool IsChange(QHttpServerRequest::Method method) {
    return method != QHttpServerRequest::Method::Get && method != QHttpServerRequest::Method::Head;
}

bool IsKeyName(const QString& key) {
    return agent::IsKeyName(key.toStdString());
}

// The request body as a JSON object; the reason as text when it is not one.
std::variant<QJsonObject, QString> BodyObject(const QByteArray& body) {
    QJsonParseError problem{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &problem);
    if (problem.error != QJsonParseError::NoError) {
        return QStringLiteral("the request body is not JSON: %1 at offset %2")
            .arg(problem.errorString())
            .arg(problem.offset);
    }
    if (!document.isObject()) {
        return QStringLiteral("the request body is not a JSON object");
    }
    return document.object();
}

// {"KEY":"VALUE",...} with every KEY a key's name and every VALUE a text or
// a number; numbers become their text, as `tessivar set` takes them.
std::variant<QJsonObject, QString> SettingValues(const QJsonObject& given) {
    if (given.isEmpty()) {
        return QStringLiteral("no settings given");
    }
    QJsonObject values;
    for (auto it = given.begin(); it != given.end(); ++it) {
        if (!IsKeyName(it.key())) {
            return QStringLiteral("not a key: %1").arg(it.key());
        }
        if (it.value().isString()) {
            values.insert(it.key(), it.value());
        } else if (it.value().isDouble()) {
            values.insert(it.key(), QString::number(it.value().toDouble(), 'g', 17));
        } else {
            return QStringLiteral("the value of %1 is neither a text nor a number").arg(it.key());
        }
    }
    return values;
}

const QString kAgentOffline = QStringLiteral("the box's agent is offline; nothing was sent");

PanelAccess AccessOf(PanelServerOptions& options) {
    const bool tls = options.tls.has_value();
    if (options.operators) {
        return PanelAccess(std::move(*options.operators), tls, options.clocks);
    }
    return PanelAccess(options.token, tls);
}

} // namespace

PanelServer::PanelServer(Publisher publish, PanelServerOptions options, QObject* parent)
    : QAbstractHttpServer(parent), m_publish(std::move(publish)), m_options(std::move(options)),
      m_refusals(m_options.log), m_tokenFailures(m_options.tokenFailures),
      m_access(AccessOf(m_options)), m_fleet(m_options.fleet, m_refusals.Sink()),
      m_pending(m_options.setTimeout, this),
      m_events(m_fleet, m_options.eventGathering, m_refusals.Sink(), this),
      m_history(
          m_options.history, m_fleet,
          [this](const QString& topic, const QByteArray& payload) {
              return m_publish(topic, payload, true, {});
          },
          [this](const FleetChange& change) { Note(change); }, m_options.presetRestoreDelay,
          m_options.statusSettle, this) {
    // Until the first connection the picture is empty and nothing is known.
    m_fleet.SetBroker(false, QDateTime::currentDateTimeUtc());
    AddRoutes();
}

quint16 PanelServer::Listen(const QHostAddress& address, quint16 port) {
    auto* server =
        new BoundedTcpServer(m_options.connections, m_refusals.Sink(), m_options.tls, this);
    if (!server->listen(address, port)) {
        delete server;
        return 0;
    }
    bind(server);
    m_server = server;
    m_hosts = PanelHosts(address, m_options.publicUrls);
    m_access.SetPublicOrigins(m_hosts.PublicOrigins());
    return server->serverPort();
}

void PanelServer::TakeMessage(const QString& topic, const QByteArray& payload) {
    if (const auto change = m_fleet.Apply(topic, payload)) {
        Note(*change);
    }
    m_history.Take(topic, payload);
}

void PanelServer::SetBrokerConnected(bool connected) {
    if (m_fleet.SetBroker(connected, QDateTime::currentDateTimeUtc())) {
        m_events.NoteBroker();
    }
    if (connected) {
        m_history.BrokerConnected();
    } else {
        m_history.BrokerLost();
    }
}

QJsonObject PanelServer::PanelJson() const {
    QJsonObject panel = m_fleet.Broker().Json();
    panel.insert(QStringLiteral("version"), QCoreApplication::applicationVersion());
    // The status words the page tells apart, so that it spells none of them.
    panel.insert(QStringLiteral("words"),
                 QJsonObject{{QStringLiteral("online"), Word(agent::kStatusOnline)},
                             {QStringLiteral("no_box"), Word(agent::kStatusNoBox)},
                             {QStringLiteral("offline"), Word(agent::kStatusOffline)}});
    // Where the texts that tell boxes apart come from (BoxTexts.h).
    panel.insert(QStringLiteral("texts"), BoxTextSourcesJson());
    return panel;
}

QByteArray PanelServer::Metrics() const {
    return MetricsText(m_fleet) + PanelMetricsText({m_fleet.Broker().Connected(), &m_refusals,
                                                    m_server.isNull() ? 0 : m_server->Connections(),
                                                    m_events.Listeners()});
}

void PanelServer::Note(const FleetChange& change) {
    m_history.Note(change);
    m_events.Note(change);
    m_pending.Take(change, m_fleet);
}

void PanelServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
    Send(socket, HttpReply::Error(404, QStringLiteral("no such resource")));
}

bool PanelServer::RefusedBeforeAccess(const QHttpServerRequest& request, QTcpSocket* socket,
                                      const RequestCredentials& credentials, bool open) {
    qsizetype hosts = 0;
    for (const auto& header : request.headers()) {
        hosts += header.first.compare("host", Qt::CaseInsensitive) == 0 ? 1 : 0;
    }
    if (hosts != 1 || !m_hosts.Allows(credentials.host)) {
        m_refusals.Note(Refusal::ForeignHost, QStringLiteral("a request from %1 for another host")
                                                  .arg(socket->peerAddress().toString()));
        Send(socket, HttpReply::Error(421, QStringLiteral("this panel answers to %1 (Host); name "
                                                          "others with --public-url")
                                               .arg(m_hosts.Described())));
        return true;
    }
    const bool bringsToken = !credentials.bearer.isEmpty() || !credentials.cookie.isEmpty() ||
                             !credentials.session.isEmpty() ||
                             request.query().hasQueryItem(QStringLiteral("token"));
    const auto wait =
        m_tokenFailures.RetryAfter(FailureRateLimiter::ClientOf(socket->peerAddress()));
    // An open route (the login page, its style) reads no credentials: a
    // client held back still reaches it, to log in again.
    if (bringsToken && !open && wait.count() > 0) {
        m_refusals.Note(Refusal::TokenRate,
                        QStringLiteral("%1 sent wrong tokens too fast; it is held back")
                            .arg(socket->peerAddress().toString()));
        HttpReply reply = HttpReply::Error(
            429, QStringLiteral("too many wrong tokens from this address; try again in %1 s")
                     .arg(wait.count()));
        reply.headers.append(
            qMakePair(QByteArray("Retry-After"), QByteArray::number(wait.count())));
        Send(socket, reply);
        return true;
    }
    return false;
}

bool PanelServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    BoundedTcpServer::RequestTaken(socket);
    const QString encodedPath = request.url().path(QUrl::FullyEncoded);
    QStringList path;
    for (const QString& segment : encodedPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path.append(QUrl::fromPercentEncoding(segment.toUtf8()));
    }
    const RequestCredentials credentials = CredentialsOf(request.headers());
    const Router::Found found = m_router.Find(request.method(), path);
    const bool open = found.route != nullptr && !found.route->action.has_value();
    if (RefusedBeforeAccess(request, socket, credentials, open)) {
        return true;
    }

    // The page of a panel without operators opened with the token in its
    // address: the token goes into the cookie and out of the address bar
    // and the history.
    const QUrlQuery query = request.query();
    if (!m_access.HasOperators() && path.isEmpty() && query.hasQueryItem(QStringLiteral("token"))) {
        const QString token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        if (m_access.IsPanelToken(token.toUtf8())) {
            Send(socket,
                 {303, {}, {}, {{"Location", "/"}, {"Set-Cookie", m_access.TokenCookie()}}});
        } else {
            m_tokenFailures.Failed(FailureRateLimiter::ClientOf(socket->peerAddress()));
            Send(socket, HttpReply::Error(401, QStringLiteral("wrong token")));
        }
        return true;
    }
    Dispatch(request, socket, path, found, credentials);
    return true;
}

void PanelServer::Dispatch(const QHttpServerRequest& request, QTcpSocket* socket,
                           const QStringList& path, const Router::Found& found,
                           const RequestCredentials& credentials) {
    const bool open = found.route != nullptr && !found.route->action.has_value();
    const std::optional<Caller> caller = open ? std::nullopt : m_access.Who(credentials);
    if (!open && !caller) {
        // Credentials that name no one count against their address, as a
        // wrong token does.
        if (!credentials.bearer.isEmpty() || !credentials.cookie.isEmpty() ||
            !credentials.session.isEmpty()) {
            m_tokenFailures.Failed(FailureRateLimiter::ClientOf(socket->peerAddress()));
        }
        HttpReply refused;
        if (m_access.HasOperators() && path.isEmpty() &&
            request.method() == QHttpServerRequest::Method::Get) {
            refused = {303, {}, {}, {{"Location", "/login"}}};
        } else if (m_access.HasOperators()) {
            refused = HttpReply::Error(401, QStringLiteral("log in first: at /login on the page, "
                                                           "or send Authorization: Bearer with "
                                                           "an operator's token"));
        } else {
            refused = HttpReply::Error(
                401, QStringLiteral("this panel needs its token: open the address it printed at "
                                    "start (/?token=...), or send Authorization: Bearer TOKEN"));
        }
        // Cookies that name no one (a session that is over, a token from
        // before a restart) are cleared, so that the page stops sending them.
        for (const QByteArray& cleared : m_access.StaleCookiesCleared(credentials)) {
            refused.headers.append({"Set-Cookie", cleared});
        }
        Send(socket, refused);
        return;
    }
    if (found.route == nullptr) {
        if (found.methods.isEmpty()) {
            Send(socket, HttpReply::Error(404, QStringLiteral("no such resource")));
        } else {
            HttpReply reply = HttpReply::Error(405, QStringLiteral("method not allowed here"));
            reply.headers.append({"Allow", MethodNames(found.methods)});
            Send(socket, reply);
        }
        return;
    }
    if (request.body().size() > kMaxBodyBytes) {
        m_refusals.Note(Refusal::RequestSize,
                        QStringLiteral("%1 sent a body of %2 bytes, over the %3 it may hold")
                            .arg(socket->peerAddress().toString())
                            .arg(request.body().size())
                            .arg(kMaxBodyBytes));
        Send(socket,
             HttpReply::Error(
                 413,
                 QStringLiteral("a request body may hold at most %1 bytes").arg(kMaxBodyBytes)));
        return;
    }
    const Route& route = *found.route;
    // A login posted without an Origin (a script) carries no session that
    // another site could ride on; with one, it must be the panel's own.
    const bool changeAllowed =
        open ? credentials.origin.isEmpty() || m_access.ChangeAllowed(credentials, false)
             : m_access.ChangeAllowed(credentials, caller->byBearer);
    if (IsChange(request.method()) && !changeAllowed) {
        Send(socket, HttpReply::Error(403, QStringLiteral("a change must come from the panel's "
                                                          "own page (Origin)")));
        return;
    }
    const operators::Operator nobody;
    const operators::Operator& who = caller ? caller->who : nobody;
    if (route.action && !operators::May(who.role, *route.action)) {
        const QString whoText = who.name.isEmpty() ? QStringLiteral("this caller") : who.name;
        Send(socket,
             HttpReply::Error(
                 403, QStringLiteral("%1 is %2 %3: %4 needs the %5 role")
                          .arg(whoText,
                               who.role == operators::Role::Viewer ? QStringLiteral("a")
                                                                   : QStringLiteral("an"),
                               operators::RoleName(who.role), operators::ActionText(*route.action),
                               operators::RoleName(operators::NeededRole(*route.action)))));
        return;
    }
    QJsonObject body;
    if (route.body == Body::JsonObject) {
        const auto object = BodyObject(request.body());
        if (const QString* problem = std::get_if<QString>(&object)) {
            Send(socket, HttpReply::Error(400, *problem));
            return;
        }
        body = std::get<QJsonObject>(object);
    }
    route.handle(RouteCall{request, socket, found.arguments, who, body});
}

HttpReply PanelServer::Page(const QString& resource, const QByteArray& contentType) const {
    QFile file(QStringLiteral(":/panel/") + resource);
    if (!file.open(QIODevice::ReadOnly)) {
        return HttpReply::Error(404, QStringLiteral("no such resource"));
    }
    return {200,
            contentType,
            file.readAll(),
            {{"Content-Security-Policy",
              "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
              "img-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'"},
             {"X-Frame-Options", "DENY"}}};
}

HttpReply PanelServer::LoginPage(int status, const QString& problem) const {
    HttpReply page = Page(QStringLiteral("login.html"), "text/html; charset=utf-8");
    page.status = status;
    page.body.replace("<!--problem-->", problem.toHtmlEscaped().toUtf8());
    return page;
}

void PanelServer::Login(const QHttpServerRequest& request, QTcpSocket* socket) {
    // Turned away before anything counts: a login that waits for no check
    // is no failed one.
    if (m_checks.Full()) {
        Send(socket, LoginsBusy());
        return;
    }
    // A form's body: name=...&password=..., a blank as '+'.
    QByteArray form = request.body();
    form.replace('+', "%20");
    const QUrlQuery fields(QString::fromLatin1(form));
    const QString name = fields.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
    QByteArray password =
        fields.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded).toUtf8();
    const QHostAddress from = socket->peerAddress();
    auto begun = m_access.BeginLogin(name, from);
    if (const LoginResult* answered = std::get_if<LoginResult>(&begun)) {
        Send(socket, LoginReply(*answered, name, from));
        return;
    }
    auto attempt = std::get<PanelAccess::LoginAttempt>(std::move(begun));
    const operators::LoginCheck check = attempt.check;
    const bool taken = m_checks.Check(
        check, std::move(password),
        [this, socket = QPointer<QTcpSocket>(socket), attempt = std::move(attempt), name,
         from](bool matches) {
            Send(socket, LoginReply(m_access.FinishLogin(attempt, matches), name, from));
        });
    if (!taken) {
        Send(socket, LoginsBusy());
    }
}

HttpReply PanelServer::LoginsBusy() {
    m_refusals.Note(
        Refusal::LoginBusy,
        QStringLiteral("%1 logins wait for their password check already").arg(kMaxWaitingChecks));
    HttpReply page =
        LoginPage(503, QStringLiteral("Too many logins at once; try again in a moment."));
    page.headers.append({"Retry-After", QByteArrayLiteral("1")});
    return page;
}

HttpReply PanelServer::LoginReply(const LoginResult& result, const QString& name,
                                  const QHostAddress& from) {
    switch (result.outcome) {
    case LoginOutcome::LoggedIn:
        return {303, {}, {}, {{"Location", "/"}, {"Set-Cookie", result.cookie}}};
    case LoginOutcome::Throttled: {
        m_refusals.Note(
            Refusal::LoginRate,
            QStringLiteral("%1 failed to log in too often; it is held back").arg(from.toString()));
        HttpReply page = LoginPage(
            429, QStringLiteral("Too many failed logins from this address; try again in %1 "
                                "seconds.")
                     .arg(result.retryAfter.count()));
        page.headers.append({"Retry-After", QByteArray::number(result.retryAfter.count())});
        return page;
    }
    case LoginOutcome::Refused:
        break;
    }
    // The name tried is kept as the history has room for it, never the
    // password.
    m_history.RecordAction(history::kActionLoginFailed,
                           name.left(operators::kMaxOperatorNameLength), {}, from.toString());
    return LoginPage(401, QStringLiteral("Wrong name or password."));
}

void PanelServer::AddRoutes() {
    using Method = QHttpServerRequest::Method;
    using operators::Action;
    const auto page = [this](const char* resource, const QByteArray& type) {
        return [this, resource, type](const RouteCall& call) {
            Send(call.socket, Page(QString::fromLatin1(resource), type));
        };
    };
    // The page, its scripts and style, and what a browser asks for.
    m_router.Add({Method::Get, QStringLiteral("/"), Action::View, Body::None,
                  page("panel.html", "text/html; charset=utf-8")});
    m_router.Add({Method::Get, QStringLiteral("/panel.js"), Action::View, Body::None,
                  page("panel.js", "text/javascript; charset=utf-8")});
    m_router.Add({Method::Get, QStringLiteral("/history.js"), Action::View, Body::None,
                  page("history.js", "text/javascript; charset=utf-8")});
    m_router.Add({Method::Get, QStringLiteral("/panel.css"), std::nullopt, Body::None,
                  page("panel.css", "text/css; charset=utf-8")});
    m_router.Add({Method::Get, QStringLiteral("/favicon.ico"), std::nullopt, Body::None,
                  [](const RouteCall& call) {
                      Send(call.socket, {204, {}, {}, {}});
                  }});
    // Logging in and out, and who is logged in.
    if (m_access.HasOperators()) {
        m_router.Add({Method::Get, QStringLiteral("/login"), std::nullopt, Body::None,
                      [this](const RouteCall& call) { Send(call.socket, LoginPage(200, {})); }});
        m_router.Add({Method::Post, QStringLiteral("/login"), std::nullopt, Body::None,
                      [this](const RouteCall& call) { Login(call.request, call.socket); }});
        m_router.Add(
            {Method::Post, QStringLiteral("/logout"), Action::View, Body::None,
             [this](const RouteCall& call) {
                 const QByteArray cookie = m_access.Logout(CredentialsOf(call.request.headers()));
                 Send(call.socket, {303, {}, {}, {{"Location", "/login"}, {"Set-Cookie", cookie}}});
             }});
    }
    m_router.Add({Method::Get, QStringLiteral("/api/me"), Action::View, Body::None,
                  [this](const RouteCall& call) {
                      Send(call.socket,
                           HttpReply::Json(QJsonObject{
                               {QStringLiteral("name"), call.who.name},
                               // Whether the page may log out (operators' sessions).
                               {QStringLiteral("logins"), m_access.HasOperators()},
                               {QStringLiteral("role"), operators::RoleName(call.who.role)},
                               {QStringLiteral("may"),
                                QJsonArray::fromStringList(operators::ActionsOf(call.who.role))},
                           }));
                  }});
    // The panel itself.
    m_router.Add(
        {Method::Get, QStringLiteral("/metrics"), Action::View, Body::None,
         [this](const RouteCall& call) {
             Send(call.socket, {200, "text/plain; version=0.0.4; charset=utf-8", Metrics(), {}});
         }});
    m_router.Add(
        {Method::Get, QStringLiteral("/api/panel"), Action::View, Body::None,
         [this](const RouteCall& call) { Send(call.socket, HttpReply::Json(PanelJson())); }});
    m_router.Add({Method::Get, QStringLiteral("/api/events"), Action::View, Body::None,
                  [this](const RouteCall& call) { m_events.Add(call.socket); }});
    m_router.Add({Method::Get, QStringLiteral("/api/history"), Action::View, Body::None,
                  [this](const RouteCall& call) {
                      Send(call.socket, m_history.HistoryReply(call.request.query()));
                  }});
    // The fleet.
    m_router.Add({Method::Get, QStringLiteral("/api/boxes"), Action::View, Body::None,
                  [this](const RouteCall& call) {
                      Send(call.socket, HttpReply::Json(m_history.BoxList(BoxListJson(m_fleet))));
                  }});
    m_router.Add({Method::Get, QStringLiteral("/api/boxes/<box>"), Action::View, Body::None,
                  [this](const RouteCall& call) {
                      const QString& name = call.arguments[0];
                      const BoxPicture* box = m_fleet.Box(name);
                      if (box == nullptr) {
                          const QJsonObject unknown = m_history.UnknownBox(name);
                          Send(call.socket,
                               !unknown.isEmpty()
                                   ? HttpReply::Json(unknown)
                                   : HttpReply::Error(404, QStringLiteral("no such box")));
                          return;
                      }
                      QJsonObject detail = m_history.WithTimes(BoxDetailJson(name, *box));
                      // What the reset does, for the page's question before one.
                      detail.insert(QStringLiteral("reset_does"),
                                    QString::fromUtf8(centre::settings::kResetDescription));
                      Send(call.socket, HttpReply::Json(detail));
                  }});
    m_router.Add({Method::Delete, QStringLiteral("/api/boxes/<box>"), Action::ForgetBox, Body::None,
                  [this](const RouteCall& call) {
                      Send(call.socket, m_history.Forget(call.arguments[0], call.who.name));
                  }});
    m_router.Add({Method::Post, QStringLiteral("/api/boxes/<box>/settings"), Action::SetValues,
                  Body::JsonObject, [this](const RouteCall& call) {
                      ApplySettings(call.socket, call.arguments[0], call.body, call.who.name);
                  }});
    m_router.Add({Method::Post, QStringLiteral("/api/boxes/<box>/reset"), Action::ResetBox,
                  Body::None, [this](const RouteCall& call) {
                      CommandAndWait(call.socket, call.arguments[0], agent::kCommandReset,
                                     Word(agent::kPayloadReset), call.who.name);
                  }});
    m_router.Add({Method::Post, QStringLiteral("/api/boxes/<box>/lock"), Action::LockBox,
                  Body::None, [this](const RouteCall& call) {
                      QString problem;
                      const QString reason = LockReasonOf(call.request.body(), problem);
                      if (!problem.isEmpty()) {
                          Send(call.socket, HttpReply::Error(400, problem));
                          return;
                      }
                      CommandAndWait(call.socket, call.arguments[0], agent::kCommandLock, reason,
                                     call.who.name);
                  }});
    m_router.Add({Method::Post, QStringLiteral("/api/boxes/<box>/unlock"), Action::LockBox,
                  Body::None, [this](const RouteCall& call) {
                      CommandAndWait(call.socket, call.arguments[0], agent::kCommandUnlock,
                                     Word(agent::kPayloadUnlock), call.who.name);
                  }});
    // Presets.
    m_router.Add({Method::Get, QStringLiteral("/api/presets"), Action::View, Body::None,
                  [this](const RouteCall& call) {
                      Send(call.socket, HttpReply::Json(PresetListJson(m_fleet)));
                  }});
    m_router.Add({Method::Put, QStringLiteral("/api/presets/<preset>"), Action::WritePreset,
                  Body::JsonObject, [this](const RouteCall& call) {
                      Send(call.socket, PutPreset(call.arguments[0], call.body, call.who.name));
                  }});
    m_router.Add({Method::Delete, QStringLiteral("/api/presets/<preset>"), Action::WritePreset,
                  Body::None, [this](const RouteCall& call) {
                      Send(call.socket, DeletePreset(call.arguments[0], call.who.name));
                  }});
    m_router.Add({Method::Post, QStringLiteral("/api/presets/<preset>/apply"), Action::ApplyPreset,
                  Body::JsonObject, [this](const RouteCall& call) {
                      ApplyPreset(call.socket, call.arguments[0], call.body, call.who.name);
                  }});
    m_router.Add({Method::Get, QStringLiteral("/api/presets/<preset>/drift"), Action::View,
                  Body::None, [this](const RouteCall& call) {
                      const QJsonObject* preset = m_fleet.Preset(call.arguments[0]);
                      Send(call.socket,
                           preset == nullptr
                               ? HttpReply::Error(404, QStringLiteral("no such preset"))
                               : HttpReply::Json(DriftJson(m_fleet, *preset)));
                  }});
}

HttpReply PanelServer::Refuse(const InputRefusal& refused) {
    m_refusals.Note(refused.reason, refused.text);
    return HttpReply::Error(refused.status, refused.text);
}

void PanelServer::SetAndWait(const QList<std::pair<QString, QJsonObject>>& sets, const QString& by,
                             std::function<void(const SetResults&)> answer) {
    SetResults known;
    QList<BoxKey> waiting;
    for (const auto& [name, values] : sets) {
        const BoxPicture* box = m_fleet.Box(name);
        const auto decided = [&, name = name, values = values](const SetResult& result) {
            for (auto it = values.begin(); it != values.end(); ++it) {
                known.insert({name, it.key()}, result);
            }
        };
        if (box == nullptr || !box->AgentUp()) {
            decided({false, {}, kAgentOffline, kReasonOffline});
            continue;
        }
        // One request for all of the box's values: the door takes all or none.
        if (!m_publish(CommandTopic(name, agent::kCommandSet),
                       QJsonDocument(values).toJson(QJsonDocument::Compact), false, by)) {
            decided({false, {}, QStringLiteral("the broker refused the set"), kReasonOffline});
            continue;
        }
        for (auto it = values.begin(); it != values.end(); ++it) {
            waiting.append({name, it.key()});
        }
    }
    m_pending.Wait(std::move(known), waiting, std::move(answer));
}

void PanelServer::ApplySettings(QTcpSocket* socket, const QString& name, const QJsonObject& body,
                                const QString& by) {
    if (m_fleet.Box(name) == nullptr) {
        Send(socket, HttpReply::Error(404, QStringLiteral("no such box")));
        return;
    }
    const auto values = SettingValues(body);
    if (const QString* problem = std::get_if<QString>(&values)) {
        Send(socket, HttpReply::Error(400, *problem));
        return;
    }
    if (const auto refused = SettingsRefusal(std::get<QJsonObject>(values))) {
        Send(socket, Refuse(*refused));
        return;
    }
    SetAndWait({{name, std::get<QJsonObject>(values)}}, by,
               [socket = QPointer<QTcpSocket>(socket)](const SetResults& results) {
                   QJsonObject answer;
                   for (auto it = results.begin(); it != results.end(); ++it) {
                       answer.insert(it.key().second, ResultJson(it.value()));
                   }
                   Send(socket, HttpReply::Json(answer, StatusOf(results)));
               });
}

void PanelServer::CommandAndWait(QTcpSocket* socket, const QString& name, std::string_view command,
                                 const QString& payload, const QString& by) {
    const BoxPicture* box = m_fleet.Box(name);
    if (box == nullptr) {
        Send(socket, HttpReply::Error(404, QStringLiteral("no such box")));
        return;
    }
    const BoxKey item{name, CommandItem(command)};
    const auto answer = [socket = QPointer<QTcpSocket>(socket), item](const SetResults& results) {
        const SetResult result = results.value(item);
        QJsonObject body = ResultJson(result);
        body.remove(QStringLiteral("state"));
        Send(socket, HttpReply::Json(body, StatusOf(result)));
    };
    if (!box->AgentUp()) {
        answer({{item, SetResult{false, {}, kAgentOffline, kReasonOffline}}});
        return;
    }
    if (!m_publish(CommandTopic(name, command), payload.toUtf8(), false, by)) {
        Send(socket, HttpReply::Error(503, QStringLiteral("the broker refused the command")));
        return;
    }
    m_pending.Wait({}, {item}, answer);
}

HttpReply PanelServer::PutPreset(const QString& name, const QJsonObject& body, const QString& by) {
    if (const auto problem = agent::NameProblem(name.toStdString())) {
        return HttpReply::Error(400,
                                QStringLiteral("preset name: ") + QString::fromStdString(*problem));
    }
    const auto values = SettingValues(body);
    if (const QString* problem = std::get_if<QString>(&values)) {
        return HttpReply::Error(400, *problem);
    }
    const QJsonObject& preset = std::get<QJsonObject>(values);
    if (const auto refused = PresetRefusal(m_fleet, name, preset)) {
        return Refuse(*refused);
    }
    const QByteArray text = QJsonDocument(preset).toJson(QJsonDocument::Compact);
    if (!m_publish(PresetTopic(name), text, true, by)) {
        return HttpReply::Error(503, QStringLiteral("the broker refused the preset"));
    }
    m_history.RecordAction(history::kActionPresetWritten, by, {},
                           name + QLatin1Char(' ') + QString::fromUtf8(text));
    m_fleet.StorePreset(name, preset);
    Note(FleetChange{FleetChange::Kind::Preset, name, {}});
    return HttpReply::Json(QJsonObject{{QStringLiteral("ok"), true}});
}

HttpReply PanelServer::DeletePreset(const QString& name, const QString& by) {
    if (m_fleet.Preset(name) == nullptr) {
        return HttpReply::Error(404, QStringLiteral("no such preset"));
    }
    if (!m_publish(PresetTopic(name), {}, true, by)) {
        return HttpReply::Error(503, QStringLiteral("the broker refused the removal"));
    }
    m_history.RecordAction(history::kActionPresetDeleted, by, {}, name);
    m_fleet.ForgetPreset(name);
    Note(FleetChange{FleetChange::Kind::Preset, name, {}});
    return HttpReply::Json(QJsonObject{{QStringLiteral("ok"), true}});
}

void PanelServer::ApplyPreset(QTcpSocket* socket, const QString& name, const QJsonObject& body,
                              const QString& by) {
    const QJsonObject* preset = m_fleet.Preset(name);
    if (preset == nullptr) {
        Send(socket, HttpReply::Error(404, QStringLiteral("no such preset")));
        return;
    }
    const QJsonValue boxes = body.value(QStringLiteral("boxes"));
    if (!boxes.isArray() || boxes.toArray().isEmpty()) {
        Send(socket, HttpReply::Error(400, QStringLiteral("\"boxes\" must be a list of box "
                                                          "names")));
        return;
    }
    QList<std::pair<QString, QJsonObject>> sets;
    QSet<QString> named;
    for (const QJsonValue& box : boxes.toArray()) {
        if (!box.isString() || m_fleet.Box(box.toString()) == nullptr) {
            Send(socket,
                 HttpReply::Error(
                     400, QStringLiteral("no such box: %1").arg(box.toVariant().toString())));
            return;
        }
        // A box named twice is set once.
        if (!named.contains(box.toString())) {
            named.insert(box.toString());
            sets.append({box.toString(), *preset});
        }
    }
    // Each box takes the preset whole or not at all; the answer tells each.
    SetAndWait(sets, by, [socket = QPointer<QTcpSocket>(socket)](const SetResults& results) {
        QJsonObject answer;
        for (auto it = results.begin(); it != results.end(); ++it) {
            QJsonObject box = answer.value(it.key().first).toObject();
            box.insert(it.key().second, ResultJson(it.value()));
            answer.insert(it.key().first, box);
        }
        Send(socket, HttpReply::Json(answer));
    });
}

} // namespace panel
