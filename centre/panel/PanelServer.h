#pragma once
// The panel's HTTP server: the page, the JSON API the page uses, its live
// events and the metrics, over the fleet picture. Every request names this
// panel in its Host (PanelHosts.h) and, but the login page's, says who
// sends it (RequestAccess.h); an address that sent wrong tokens too fast is
// held back (429, FailureRateLimiter.h). The router's table (Router.h, its
// rows in PanelServer.cpp) names the action each route is, so the role that
// may do it (Roles.h); beyond the role the answer is 403 with the reason.
// Connections are bounded in number, time and size (BoundedTcpServer.h):
// request bodies are at most kMaxBodyBytes, and a
// connection that sends more than a request may hold is answered 413 and
// closed before the rest is read. With a TLS certificate and key it serves
// HTTPS.
//
//   GET    /                            the page (/?token=T sets the cookie
//                                       of a panel without operators)
//   GET    /panel.js, /panel.css        its script and style
//   GET    /login                       the login form (with operators)
//   POST   /login                       name=...&password=...: the session
//                                       cookie and to the page, or 401, or
//                                       429 after too many failures
//   POST   /logout                      ends the session
//   GET    /api/me                      {"name","role","may":[actions],"logins"}
//   GET    /api/boxes                   every box (with "since", "last_seen"
//                                       and the boxes only the history knows)
//   GET    /api/boxes/NAME              one box, with its key catalogue
//   DELETE /api/boxes/NAME              forgets a box the broker no longer knows
//   POST   /api/boxes/NAME/settings     {"KEY":"VALUE",...}: per key
//                                       {"ok":true,"state":...} or
//                                       {"ok":false,"error":...}
//   POST   /api/boxes/NAME/reset        the hardware reset
//   POST   /api/boxes/NAME/lock         {"reason":...}: lock on air (PanelLock.h)
//   POST   /api/boxes/NAME/unlock
//   GET    /api/presets                 [{"name","values"}]
//   PUT    /api/presets/NAME            {"KEY":"VALUE",...}
//   DELETE /api/presets/NAME
//   POST   /api/presets/NAME/apply      {"boxes":[...]}: per box, per key
//   GET    /api/presets/NAME/drift      per box, the keys that differ
//   GET    /api/events                  live events (EventStream.h)
//   GET    /api/panel                   {"broker","since","version","words",
//                                       "texts"}: the status words by meaning,
//                                       the box texts' sources (BoxTexts.h)
//   GET    /api/history                 changes and actions (PanelHistory.h)
//   GET    /metrics                     Prometheus text (Metrics.h)

#include "BoundedTcpServer.h"
#include "EventStream.h"
#include "FailureRateLimiter.h"
#include "Fleet.h"
#include "HttpReply.h"
#include "PanelHistory.h"
#include "PanelHosts.h"
#include "PasswordChecks.h"
#include "PendingSets.h"
#include "Refusals.h"
#include "RequestAccess.h"
#include "RequestBounds.h"
#include "Router.h"

#include "OperatorBook.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>

#include <chrono>
#include <functional>
#include <optional>

class QHttpServerRequest;

namespace panel {

struct RequestCredentials;

inline constexpr std::chrono::milliseconds kSetAnswerTimeout{5000};
inline constexpr std::chrono::milliseconds kEventGathering{20};

// Sends one message to the broker, naming `actor` (the operator) when
// not empty; false when it was refused.
using Publisher = std::function<bool(const QString& topic, const QByteArray& payload, bool retain,
                                     const QString& actor)>;

struct PanelServerOptions {
    QString token; // without operators: the single token, acting as an admin
    std::optional<operators::OperatorBook> operators;
    AccessClocks clocks;
    std::optional<QSslConfiguration> tls; // HTTPS with this certificate and key
    // The history store (null: the panel keeps no history).
    history::HistoryStore* history = nullptr;
    std::chrono::milliseconds presetRestoreDelay = kPresetRestoreDelay;
    std::chrono::milliseconds statusSettle = kStatusSettle;
    std::chrono::milliseconds setTimeout = kSetAnswerTimeout;
    std::chrono::milliseconds eventGathering = kEventGathering;
    FleetLimits fleet;
    ConnectionLimits connections;
    FailureRateLimiter::Limits tokenFailures;
    // --public-url: names (and origins) the panel also answers to.
    QList<QUrl> publicUrls;
    // Takes a line for the log (the first refusal of each kind).
    std::function<void(const QString&)> log;
};

class PanelServer : public QAbstractHttpServer {
public:
    PanelServer(Publisher publish, PanelServerOptions options, QObject* parent = nullptr);

    // Listens on `address`:`port` (0: any free port); the port, or 0 when
    // it could not listen.
    quint16 Listen(const QHostAddress& address, quint16 port);

    // A message from the broker.
    void TakeMessage(const QString& topic, const QByteArray& payload);
    // The broker connection came or went (on every (re)connection the
    // history publishes again the presets the broker lost).
    void SetBrokerConnected(bool connected);

    const Fleet& Picture() const { return m_fleet; }
    const Refusals& Refused() const { return m_refusals; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void AddRoutes();
    // Answers a request that is not for this panel (its Host) or comes from
    // an address held back for wrong tokens; false when it may go on. An
    // `open` route (no login needed) is not held back for wrong tokens.
    bool RefusedBeforeAccess(const QHttpServerRequest& request, QTcpSocket* socket,
                             const RequestCredentials& credentials, bool open);
    // Answers the request by the router's table (`found`): who, Origin,
    // role, body.
    void Dispatch(const QHttpServerRequest& request, QTcpSocket* socket, const QStringList& path,
                  const Router::Found& found, const RequestCredentials& credentials);
    QByteArray Metrics() const;
    QJsonObject PanelJson() const;
    HttpReply Page(const QString& resource, const QByteArray& contentType) const;
    // The login form, with `problem` shown above it.
    HttpReply LoginPage(int status, const QString& problem) const;
    // Logs in with the form's name and password; answers once the password
    // is checked (PasswordChecks.h).
    void Login(const QHttpServerRequest& request, QTcpSocket* socket);
    // What a login's outcome answers, and the history's record of a failed one.
    HttpReply LoginReply(const LoginResult& result, const QString& name, const QHostAddress& from);
    // A login turned away while kMaxWaitingChecks wait for their check.
    HttpReply LoginsBusy();
    void Note(const FleetChange& change);

    // Counts and answers a request whose input passes a bound.
    HttpReply Refuse(const InputRefusal& refused);
    // Each names the operator `by` who asks, as the actor of what it sends
    // and in the history.
    void ApplySettings(QTcpSocket* socket, const QString& box, const QJsonObject& body,
                       const QString& by);
    // command/NAME with `payload` to the box's door, answered with its outcome.
    void CommandAndWait(QTcpSocket* socket, const QString& box, std::string_view command,
                        const QString& payload, const QString& by);
    HttpReply PutPreset(const QString& name, const QJsonObject& body, const QString& by);
    HttpReply DeletePreset(const QString& name, const QString& by);
    void ApplyPreset(QTcpSocket* socket, const QString& name, const QJsonObject& body,
                     const QString& by);
    // Publishes one command/set per box with all its values, naming the
    // operator `by`, and waits for the door's answers; `answer` gets every
    // (box, key) result.
    void SetAndWait(const QList<std::pair<QString, QJsonObject>>& sets, const QString& by,
                    std::function<void(const SetResults&)> answer);

    Publisher m_publish;
    PanelServerOptions m_options;
    Refusals m_refusals;
    FailureRateLimiter m_tokenFailures;
    PanelHosts m_hosts;
    QPointer<BoundedTcpServer> m_server;
    PanelAccess m_access;
    Router m_router;
    Fleet m_fleet;
    PendingSets m_pending;
    EventStream m_events;
    PanelHistory m_history;
    // Last, so that it goes first: its running check ends before the rest.
    PasswordChecks m_checks;
};

} // namespace panel
