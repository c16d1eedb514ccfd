#include "PanelServer.h"

#include "Drift.h"
#include "FleetJson.h"
#include "Metrics.h"
#include "PanelLock.h"
#include "PanelToken.h"
#include "RequestAccess.h"
#include "RequestBounds.h"
#include "ResetDescription.h"

#include "AgentName.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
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

// Who the panel names as the actor of what it sends, until it knows its
// operators by name.
const QString kPanelActor = QStringLiteral("panel");

const QString kAgentOffline = QStringLiteral("the box's agent is offline; nothing was sent");

} // namespace

PanelServer::PanelServer(Publisher publish, PanelServerOptions options, QObject* parent)
    : QAbstractHttpServer(parent), m_publish(std::move(publish)), m_options(std::move(options)),
      m_refusals(m_options.log), m_tokenFailures(m_options.tokenFailures),
      m_fleet(m_options.fleet, m_refusals.Sink()), m_pending(m_options.setTimeout, this),
      m_events(m_fleet, m_options.eventGathering, m_refusals.Sink(), this),
      m_history(
          m_options.history, m_fleet,
          [this](const QString& topic, const QByteArray& payload) {
              return m_publish(topic, payload, true, {});
          },
          [this](const FleetChange& change) { Note(change); }, m_options.presetRestoreDelay,
          this) {
    // Until the first connection the picture is empty and nothing is known.
    m_fleet.SetBroker(false, QDateTime::currentDateTimeUtc());
}

quint16 PanelServer::Listen(const QHostAddress& address, quint16 port) {
    auto* server = new BoundedTcpServer(m_options.connections, m_refusals.Sink(), this);
    if (!server->listen(address, port)) {
        delete server;
        return 0;
    }
    bind(server);
    m_server = server;
    m_hosts = PanelHosts(address, m_options.publicUrls);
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
    }
}

QJsonObject PanelServer::PanelJson() const {
    QJsonObject panel = m_fleet.Broker().Json();
    panel.insert(QStringLiteral("version"), QCoreApplication::applicationVersion());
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
                                      const RequestCredentials& credentials) {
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
                             request.query().hasQueryItem(QStringLiteral("token"));
    const auto wait =
        m_tokenFailures.RetryAfter(FailureRateLimiter::ClientOf(socket->peerAddress()));
    if (bringsToken && wait.count() > 0) {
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
    if (RefusedBeforeAccess(request, socket, credentials)) {
        return true;
    }
    const auto tokenFailed = [&] {
        m_tokenFailures.Failed(FailureRateLimiter::ClientOf(socket->peerAddress()));
    };

    // The page opened with the token in its address: the token goes into
    // the cookie and out of the address bar and the history.
    const QUrlQuery query = request.query();
    if (path.isEmpty() && query.hasQueryItem(QStringLiteral("token"))) {
        const QString token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        if (TokensEqual(token, m_options.token)) {
            Send(socket, {303,
                          {},
                          {},
                          {{"Location", "/"}, {"Set-Cookie", TokenCookieHeader(m_options.token)}}});
        } else {
            tokenFailed();
            Send(socket, HttpReply::Error(401, QStringLiteral("wrong token")));
        }
        return true;
    }
    switch (CheckAccess(credentials, m_options.token, IsChange(request.method()),
                        m_hosts.PublicOrigins())) {
    case Access::NoToken:
        if (!credentials.bearer.isEmpty() || !credentials.cookie.isEmpty()) {
            tokenFailed();
        }
        Send(socket,
             HttpReply::Error(401, QStringLiteral("this panel needs its token: open the address it "
                                                  "printed at start (/?token=...), or send "
                                                  "Authorization: Bearer TOKEN")));
        return true;
    case Access::WrongOrigin:
        Send(socket, HttpReply::Error(403, QStringLiteral("a change must come from the panel's "
                                                          "own page (Origin)")));
        return true;
    case Access::Allowed:
        break;
    }
    if (request.body().size() > kMaxBodyBytes) {
        Send(socket,
             HttpReply::Error(
                 413,
                 QStringLiteral("a request body may hold at most %1 bytes").arg(kMaxBodyBytes)));
        return true;
    }
    Route(request, socket, path);
    return true;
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
              "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
             {"X-Frame-Options", "DENY"}}};
}

void PanelServer::Route(const QHttpServerRequest& request, QTcpSocket* socket,
                        const QStringList& path) {
    using Method = QHttpServerRequest::Method;
    const Method method = request.method();
    // Who asks: the single token's operator (the operators' logins name
    // their own).
    const QString& by = kTokenOperator;
    const auto is = [&path](std::initializer_list<const char*> expected) {
        if (path.size() != static_cast<qsizetype>(expected.size())) {
            return false;
        }
        qsizetype i = 0;
        for (const char* segment : expected) {
            if (segment != nullptr && path[i] != QLatin1String(segment)) {
                return false;
            }
            ++i;
        }
        return true;
    };
    const auto only = [&](Method allowed, const std::function<void()>& handle) {
        if (method == allowed) {
            handle();
        } else {
            Send(socket, HttpReply::Error(405, QStringLiteral("method not allowed here")));
        }
    };

    if (path.isEmpty()) {
        only(Method::Get,
             [&] { Send(socket, Page(QStringLiteral("panel.html"), "text/html; charset=utf-8")); });
    } else if (is({"panel.js"})) {
        only(Method::Get, [&] {
            Send(socket, Page(QStringLiteral("panel.js"), "text/javascript; charset=utf-8"));
        });
    } else if (is({"history.js"})) {
        only(Method::Get, [&] {
            Send(socket, Page(QStringLiteral("history.js"), "text/javascript; charset=utf-8"));
        });
    } else if (is({"panel.css"})) {
        only(Method::Get,
             [&] { Send(socket, Page(QStringLiteral("panel.css"), "text/css; charset=utf-8")); });
    } else if (is({"favicon.ico"})) {
        only(Method::Get, [&] { Send(socket, {204, {}, {}, {}}); });
    } else if (is({"metrics"})) {
        only(Method::Get, [&] {
            Send(socket, {200, "text/plain; version=0.0.4; charset=utf-8", Metrics(), {}});
        });
    } else if (is({"api", "panel"})) {
        only(Method::Get, [&] { Send(socket, HttpReply::Json(PanelJson())); });
    } else if (is({"api", "events"})) {
        only(Method::Get, [&] { m_events.Add(socket); });
    } else if (is({"api", "boxes"})) {
        only(Method::Get,
             [&] { Send(socket, HttpReply::Json(m_history.BoxList(BoxListJson(m_fleet)))); });
    } else if (is({"api", "boxes", nullptr}) && method == Method::Delete) {
        Send(socket, m_history.Forget(path[2], by));
    } else if (is({"api", "boxes", nullptr})) {
        only(Method::Get, [&] {
            const BoxPicture* box = m_fleet.Box(path[2]);
            if (box == nullptr) {
                const QJsonObject unknown = m_history.UnknownBox(path[2]);
                Send(socket, !unknown.isEmpty()
                                 ? HttpReply::Json(unknown)
                                 : HttpReply::Error(404, QStringLiteral("no such box")));
                return;
            }
            QJsonObject detail = m_history.WithTimes(BoxDetailJson(path[2], *box));
            // What the reset does, for the page's question before one.
            detail.insert(QStringLiteral("reset_does"),
                          QString::fromUtf8(centre::settings::kResetDescription));
            Send(socket, HttpReply::Json(detail));
        });
    } else if (is({"api", "history"})) {
        only(Method::Get, [&] { Send(socket, m_history.HistoryReply(request.query())); });
    } else if (is({"api", "boxes", nullptr, "settings"})) {
        only(Method::Post, [&] { ApplySettings(socket, path[2], request.body(), by); });
    } else if (is({"api", "boxes", nullptr, "reset"})) {
        only(Method::Post, [&] { Send(socket, Reset(path[2], by)); });
    } else if (is({"api", "boxes", nullptr, "lock"})) {
        only(Method::Post, [&] {
            Send(socket, LockBox(m_fleet, m_publish, path[2], request.body(), by));
        });
    } else if (is({"api", "boxes", nullptr, "unlock"})) {
        only(Method::Post,
             [&] { Send(socket, UnlockBox(m_fleet, m_publish, path[2], by)); });
    } else if (is({"api", "presets"})) {
        only(Method::Get, [&] { Send(socket, HttpReply::Json(PresetListJson(m_fleet))); });
    } else if (is({"api", "presets", nullptr})) {
        if (method == Method::Put) {
            Send(socket, PutPreset(path[2], request.body(), by));
        } else {
            only(Method::Delete, [&] { Send(socket, DeletePreset(path[2], by)); });
        }
    } else if (is({"api", "presets", nullptr, "apply"})) {
        only(Method::Post, [&] { ApplyPreset(socket, path[2], request.body(), by); });
    } else if (is({"api", "presets", nullptr, "drift"})) {
        only(Method::Get, [&] {
            const QJsonObject* preset = m_fleet.Preset(path[2]);
            Send(socket, preset == nullptr ? HttpReply::Error(404, QStringLiteral("no such preset"))
                                           : HttpReply::Json(DriftJson(m_fleet, *preset)));
        });
    } else {
        Send(socket, HttpReply::Error(404, QStringLiteral("no such resource")));
    }
}

HttpReply PanelServer::Refuse(const InputRefusal& refused) {
    m_refusals.Note(refused.reason, refused.text);
    return HttpReply::Error(refused.status, refused.text);
}

void PanelServer::SetAndWait(const QList<std::pair<QString, QJsonObject>>& sets,
                             const QString& by, std::function<void(const SetResults&)> answer) {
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
            // The agent would refuse it: the box is skipped, and says why.
            if (const QString locked = LockRefusal(*box); !locked.isEmpty()) {
                known.insert(item, SetResult{false, {}, QStringLiteral("skipped: ") + locked});
                continue;
            }
            const QString topic =
                kBoxTopicRoot + QLatin1Char('/') + name + QStringLiteral("/set/") + it.key();
            if (m_publish(topic, it.value().toString().toUtf8(), false, by)) {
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

void PanelServer::ApplySettings(QTcpSocket* socket, const QString& name, const QByteArray& body,
                                const QString& by) {
    if (m_fleet.Box(name) == nullptr) {
        Send(socket, HttpReply::Error(404, QStringLiteral("no such box")));
        return;
    }
    const auto object = BodyObject(body);
    if (const QString* problem = std::get_if<QString>(&object)) {
        Send(socket, HttpReply::Error(400, *problem));
        return;
    }
    const auto values = SettingValues(std::get<QJsonObject>(object));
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
                   Send(socket, HttpReply::Json(answer));
               });
}

HttpReply PanelServer::Reset(const QString& name, const QString& by) {
    const BoxPicture* box = m_fleet.Box(name);
    if (box == nullptr) {
        return HttpReply::Error(404, QStringLiteral("no such box"));
    }
    if (!AgentUp(*box)) {
        return HttpReply::Json(
            QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), kAgentOffline}},
            409);
    }
    if (const QString locked = LockRefusal(*box); !locked.isEmpty()) {
        return HttpReply::Json(
            QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), locked}}, 409);
    }
    const QString topic =
        kBoxTopicRoot + QLatin1Char('/') + name + QStringLiteral("/command/reset");
    if (!m_publish(topic, QByteArrayLiteral("reset"), false, by)) {
        return HttpReply::Error(503, QStringLiteral("the broker refused the command"));
    }
    m_history.RecordAction(history::kActionReset, by, name);
    return HttpReply::Json(QJsonObject{{QStringLiteral("ok"), true}}, 202);
}

HttpReply PanelServer::PutPreset(const QString& name, const QByteArray& body,
                                 const QString& by) {
    if (const auto problem = agent::NameProblem(name.toStdString())) {
        return HttpReply::Error(400,
                                QStringLiteral("preset name: ") + QString::fromStdString(*problem));
    }
    const auto object = BodyObject(body);
    if (const QString* problem = std::get_if<QString>(&object)) {
        return HttpReply::Error(400, *problem);
    }
    const auto values = SettingValues(std::get<QJsonObject>(object));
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

void PanelServer::ApplyPreset(QTcpSocket* socket, const QString& name, const QByteArray& body,
                              const QString& by) {
    const QJsonObject* preset = m_fleet.Preset(name);
    if (preset == nullptr) {
        Send(socket, HttpReply::Error(404, QStringLiteral("no such preset")));
        return;
    }
    const auto object = BodyObject(body);
    if (const QString* problem = std::get_if<QString>(&object)) {
        Send(socket, HttpReply::Error(400, *problem));
        return;
    }
    const QJsonValue boxes = std::get<QJsonObject>(object).value(QStringLiteral("boxes"));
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
