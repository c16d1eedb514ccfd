#include "PanelServer.h"

#include "Drift.h"
#include "FleetJson.h"
#include "Metrics.h"

#include "AgentName.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <variant>

#include <sys/socket.h>

namespace panel {
namespace {

const char* const kReceivedBytes = "panelReceivedBytes";

const char* const kRefused = "panelRefused";
constexpr std::chrono::seconds kRefusedLinger{5};

// Answers 413 and ends the connection the way a client reads it: the answer
// is sent and our side closed, and what the client still sends is read and
// dropped for a while (closing with it unread would reset the connection,
// and the client could lose the answer).
void Refuse(QTcpSocket* socket) {
    Send(socket,
         HttpReply::Error(
             413, QStringLiteral("a request may hold at most %1 bytes").arg(kMaxBodyBytes)));
    socket->flush();
    ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
    socket->setProperty(kRefused, true);
    socket->readAll();
    QTimer::singleShot(kRefusedLinger, socket, [socket] { socket->abort(); });
}

// Counts what each connection sent since its last request was taken, and
// answers 413 and closes a connection whose request grows past
// kMaxRequestBytes. Its handler is connected before the HTTP server's, so
// it sees each piece before the server reads it.
// Under TLS each connection is a QSslSocket that starts the server's side
// of the handshake at once; what it reads and counts is the decrypted
// request.
class BoundedTcpServer : public QTcpServer {
public:
    BoundedTcpServer(std::optional<QSslConfiguration> tls, QObject* parent)
        : QTcpServer(parent), m_tls(std::move(tls)) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        QTcpSocket* socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        if (m_tls) {
            auto* secure = static_cast<QSslSocket*>(socket);
            secure->setSslConfiguration(*m_tls);
            // A client that fails the handshake (or speaks no TLS) is let go.
            connect(secure, &QSslSocket::sslErrors, secure, [secure] { secure->abort(); });
            connect(secure, &QAbstractSocket::errorOccurred, secure, [secure] {
                if (!secure->isEncrypted()) {
                    secure->abort();
                }
            });
            secure->startServerEncryption();
        }
        socket->setProperty(kReceivedBytes, qint64{0});
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            if (socket->property(kRefused).toBool()) {
                socket->readAll(); // dropped, never parsed
                return;
            }
            const qint64 received =
                socket->property(kReceivedBytes).toLongLong() + socket->bytesAvailable();
            socket->setProperty(kReceivedBytes, received);
            if (received > kMaxRequestBytes) {
                Refuse(socket);
            }
        });
        addPendingConnection(socket);
    }

private:
    std::optional<QSslConfiguration> m_tls;
};

bool IsChange(QHttpServerRequest::Method method) {
    return method != QHttpServerRequest::Method::Get && method != QHttpServerRequest::Method::Head;
}

// A KEY as it may stand in a set/KEY topic: no level separator, no
// wildcard, nothing that is not a key's name.
bool IsKeyName(const QString& key) {
    static const QRegularExpression keyName(QStringLiteral("^[A-Za-z0-9._-]{1,64}$"));
    return keyName.match(key).hasMatch();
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

QJsonObject ResultJson(const SetResult& result) {
    if (result.ok) {
        return {{QStringLiteral("ok"), true}, {QStringLiteral("state"), result.state}};
    }
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), result.error}};
}

bool AgentUp(const BoxPicture& box) {
    return box.status == QLatin1String("online") || box.status == QLatin1String("no-box");
}

const QString kAgentOffline = QStringLiteral("the box's agent is offline; nothing was sent");

} // namespace

namespace {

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
      m_access(AccessOf(m_options)), m_pending(m_options.setTimeout, this),
      m_events(m_fleet, m_options.eventGathering, this) {
    AddRoutes();
}

quint16 PanelServer::Listen(const QHostAddress& address, quint16 port) {
    auto* server = new BoundedTcpServer(m_options.tls, this);
    if (!server->listen(address, port)) {
        delete server;
        return 0;
    }
    bind(server);
    return server->serverPort();
}

void PanelServer::TakeMessage(const QString& topic, const QByteArray& payload) {
    if (const auto change = m_fleet.Apply(topic, payload)) {
        Note(*change);
    }
}

void PanelServer::Note(const FleetChange& change) {
    m_events.Note(change);
    m_pending.Take(change, m_fleet);
}

void PanelServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
    Send(socket, HttpReply::Error(404, QStringLiteral("no such resource")));
}

bool PanelServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    socket->setProperty(kReceivedBytes, qint64{0});
    const QString encodedPath = request.url().path(QUrl::FullyEncoded);
    QStringList path;
    for (const QString& segment : encodedPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path.append(QUrl::fromPercentEncoding(segment.toUtf8()));
    }
    const RequestCredentials credentials = CredentialsOf(request.headers());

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
            Send(socket, HttpReply::Error(401, QStringLiteral("wrong token")));
        }
        return true;
    }
    Dispatch(request, socket, path, credentials);
    return true;
}

void PanelServer::Dispatch(const QHttpServerRequest& request, QTcpSocket* socket,
                           const QStringList& path, const RequestCredentials& credentials) {
    const Router::Found found = m_router.Find(request.method(), path);
    const bool open = found.route != nullptr && !found.route->action.has_value();
    const std::optional<Caller> caller = open ? std::nullopt : m_access.Who(credentials);
    if (!open && !caller) {
        if (m_access.HasOperators() && path.isEmpty() &&
            request.method() == QHttpServerRequest::Method::Get) {
            Send(socket, {303, {}, {}, {{"Location", "/login"}}});
        } else if (m_access.HasOperators()) {
            Send(socket, HttpReply::Error(401, QStringLiteral("log in first: at /login on the "
                                                              "page, or send Authorization: "
                                                              "Bearer with an operator's token")));
        } else {
            Send(socket, HttpReply::Error(
                             401, QStringLiteral("this panel needs its token: open the address it "
                                                 "printed at start (/?token=...), or send "
                                                 "Authorization: Bearer TOKEN")));
        }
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

HttpReply PanelServer::Login(const QHttpServerRequest& request, QTcpSocket* socket) {
    // A form's body: name=...&password=..., a blank as '+'.
    QByteArray form = request.body();
    form.replace('+', "%20");
    const QUrlQuery fields(QString::fromLatin1(form));
    const QString name = fields.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
    const QByteArray password =
        fields.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded).toUtf8();
    const LoginResult result = m_access.Login(name, password, socket->peerAddress());
    switch (result.outcome) {
    case LoginOutcome::LoggedIn:
        return {303, {}, {}, {{"Location", "/"}, {"Set-Cookie", result.cookie}}};
    case LoginOutcome::Throttled: {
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
    // The page, its script and style, and what a browser asks for.
    m_router.Add({Method::Get, QStringLiteral("/"), Action::View, Body::None,
                  page("panel.html", "text/html; charset=utf-8")});
    m_router.Add({Method::Get, QStringLiteral("/panel.js"), Action::View, Body::None,
                  page("panel.js", "text/javascript; charset=utf-8")});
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
                      [this](const RouteCall& call) {
                          Send(call.socket, Login(call.request, call.socket));
                      }});
        m_router.Add(
            {Method::Post, QStringLiteral("/logout"), Action::View, Body::None,
             [this](const RouteCall& call) {
                 const QByteArray cookie = m_access.Logout(CredentialsOf(call.request.headers()));
                 Send(call.socket, {303, {}, {}, {{"Location", "/login"}, {"Set-Cookie", cookie}}});
             }});
    }
    m_router.Add({Method::Get, QStringLiteral("/api/me"), Action::View, Body::None,
                  [](const RouteCall& call) {
                      Send(call.socket,
                           HttpReply::Json(QJsonObject{
                               {QStringLiteral("name"), call.who.name},
                               {QStringLiteral("role"), operators::RoleName(call.who.role)},
                               {QStringLiteral("may"),
                                QJsonArray::fromStringList(operators::ActionsOf(call.who.role))},
                           }));
                  }});
    // The fleet.
    m_router.Add(
        {Method::Get, QStringLiteral("/metrics"), Action::View, Body::None,
         [this](const RouteCall& call) {
             Send(call.socket,
                  {200, "text/plain; version=0.0.4; charset=utf-8", MetricsText(m_fleet), {}});
         }});
    m_router.Add({Method::Get, QStringLiteral("/api/events"), Action::View, Body::None,
                  [this](const RouteCall& call) { m_events.Add(call.socket); }});
    m_router.Add({Method::Get, QStringLiteral("/api/boxes"), Action::View, Body::None,
                  [this](const RouteCall& call) {
                      Send(call.socket, HttpReply::Json(BoxListJson(m_fleet)));
                  }});
    m_router.Add({Method::Get, QStringLiteral("/api/boxes/<box>"), Action::View, Body::None,
                  [this](const RouteCall& call) {
                      const QString& name = call.arguments[0];
                      const BoxPicture* box = m_fleet.Box(name);
                      Send(call.socket, box == nullptr
                                            ? HttpReply::Error(404, QStringLiteral("no such box"))
                                            : HttpReply::Json(BoxDetailJson(name, *box)));
                  }});
    m_router.Add({Method::Post, QStringLiteral("/api/boxes/<box>/settings"), Action::SetValues,
                  Body::JsonObject, [this](const RouteCall& call) {
                      ApplySettings(call.socket, call.arguments[0], call.body);
                  }});
    m_router.Add({Method::Post, QStringLiteral("/api/boxes/<box>/reset"), Action::ResetBox,
                  Body::None,
                  [this](const RouteCall& call) { Send(call.socket, Reset(call.arguments[0])); }});
    // Presets.
    m_router.Add({Method::Get, QStringLiteral("/api/presets"), Action::View, Body::None,
                  [this](const RouteCall& call) {
                      Send(call.socket, HttpReply::Json(PresetListJson(m_fleet)));
                  }});
    m_router.Add({Method::Put, QStringLiteral("/api/presets/<preset>"), Action::WritePreset,
                  Body::JsonObject, [this](const RouteCall& call) {
                      Send(call.socket, PutPreset(call.arguments[0], call.body));
                  }});
    m_router.Add(
        {Method::Delete, QStringLiteral("/api/presets/<preset>"), Action::WritePreset, Body::None,
         [this](const RouteCall& call) { Send(call.socket, DeletePreset(call.arguments[0])); }});
    m_router.Add({Method::Post, QStringLiteral("/api/presets/<preset>/apply"), Action::ApplyPreset,
                  Body::JsonObject, [this](const RouteCall& call) {
                      ApplyPreset(call.socket, call.arguments[0], call.body);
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

void PanelServer::SetAndWait(const QList<std::pair<QString, QJsonObject>>& sets,
                             std::function<void(const SetResults&)> answer) {
    SetResults known;
    QList<BoxKey> waiting;
    for (const auto& [name, values] : sets) {
        const BoxPicture* box = m_fleet.Box(name);
        for (auto it = values.begin(); it != values.end(); ++it) {
            const BoxKey item{name, it.key()};
            if (!IsKeyName(it.key())) {
                known.insert(item, SetResult{false, {}, QStringLiteral("not a key")});
                continue;
            }
            if (box == nullptr || !AgentUp(*box)) {
                known.insert(item, SetResult{false, {}, kAgentOffline});
                continue;
            }
            const QString topic =
                kBoxTopicRoot + QLatin1Char('/') + name + QStringLiteral("/set/") + it.key();
            if (m_publish(topic, it.value().toString().toUtf8(), false)) {
                waiting.append(item);
            } else {
                known.insert(item, SetResult{false,
                                             {},
                                             QStringLiteral("the broker refused the "
                                                            "set")});
            }
        }
    }
    m_pending.Wait(std::move(known), waiting, std::move(answer));
}

void PanelServer::ApplySettings(QTcpSocket* socket, const QString& name, const QJsonObject& body) {
    if (m_fleet.Box(name) == nullptr) {
        Send(socket, HttpReply::Error(404, QStringLiteral("no such box")));
        return;
    }
    const auto values = SettingValues(body);
    if (const QString* problem = std::get_if<QString>(&values)) {
        Send(socket, HttpReply::Error(400, *problem));
        return;
    }
    SetAndWait({{name, std::get<QJsonObject>(values)}},
               [socket = QPointer<QTcpSocket>(socket)](const SetResults& results) {
                   QJsonObject answer;
                   for (auto it = results.begin(); it != results.end(); ++it) {
                       answer.insert(it.key().second, ResultJson(it.value()));
                   }
                   Send(socket, HttpReply::Json(answer));
               });
}

HttpReply PanelServer::Reset(const QString& name) {
    const BoxPicture* box = m_fleet.Box(name);
    if (box == nullptr) {
        return HttpReply::Error(404, QStringLiteral("no such box"));
    }
    if (!AgentUp(*box)) {
        return HttpReply::Json(
            QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), kAgentOffline}},
            409);
    }
    const QString topic =
        kBoxTopicRoot + QLatin1Char('/') + name + QStringLiteral("/command/reset");
    if (!m_publish(topic, QByteArrayLiteral("reset"), false)) {
        return HttpReply::Error(503, QStringLiteral("the broker refused the command"));
    }
    return HttpReply::Json(QJsonObject{{QStringLiteral("ok"), true}}, 202);
}

HttpReply PanelServer::PutPreset(const QString& name, const QJsonObject& body) {
    if (const auto problem = agent::NameProblem(name.toStdString())) {
        return HttpReply::Error(400,
                                QStringLiteral("preset name: ") + QString::fromStdString(*problem));
    }
    const auto values = SettingValues(body);
    if (const QString* problem = std::get_if<QString>(&values)) {
        return HttpReply::Error(400, *problem);
    }
    const QJsonObject& preset = std::get<QJsonObject>(values);
    if (!m_publish(PresetTopic(name), QJsonDocument(preset).toJson(QJsonDocument::Compact), true)) {
        return HttpReply::Error(503, QStringLiteral("the broker refused the preset"));
    }
    m_fleet.StorePreset(name, preset);
    Note(FleetChange{FleetChange::Kind::Preset, name, {}});
    return HttpReply::Json(QJsonObject{{QStringLiteral("ok"), true}});
}

HttpReply PanelServer::DeletePreset(const QString& name) {
    if (m_fleet.Preset(name) == nullptr) {
        return HttpReply::Error(404, QStringLiteral("no such preset"));
    }
    if (!m_publish(PresetTopic(name), {}, true)) {
        return HttpReply::Error(503, QStringLiteral("the broker refused the removal"));
    }
    m_fleet.ForgetPreset(name);
    Note(FleetChange{FleetChange::Kind::Preset, name, {}});
    return HttpReply::Json(QJsonObject{{QStringLiteral("ok"), true}});
}

void PanelServer::ApplyPreset(QTcpSocket* socket, const QString& name, const QJsonObject& body) {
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
    for (const QJsonValue& box : boxes.toArray()) {
        if (!box.isString() || m_fleet.Box(box.toString()) == nullptr) {
            Send(socket,
                 HttpReply::Error(
                     400, QStringLiteral("no such box: %1").arg(box.toVariant().toString())));
            return;
        }
        sets.append({box.toString(), *preset});
    }
    SetAndWait(sets, [socket = QPointer<QTcpSocket>(socket)](const SetResults& results) {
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
