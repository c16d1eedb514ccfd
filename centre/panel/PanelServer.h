#pragma once
// The panel's HTTP server: the page, the JSON API the page uses, its live
// events and the metrics, over the fleet picture. Every request but the
// login page's says who sends it (RequestAccess.h), and the router's table
// (Router.h, its rows in PanelServer.cpp) names the action each route is,
// so the role that may do it (Roles.h); beyond the role the answer is 403
// with the reason. Request bodies are at most kMaxBodyBytes, and a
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
//   GET    /api/me                      {"name","role","may":[actions]}
//   GET    /api/boxes                   every box
//   GET    /api/boxes/NAME              one box, with its key catalogue
//   POST   /api/boxes/NAME/settings     {"KEY":"VALUE",...}: per key
//                                       {"ok":true,"state":...} or
//                                       {"ok":false,"error":...}
//   POST   /api/boxes/NAME/reset        the hardware reset
//   GET    /api/presets                 [{"name","values"}]
//   PUT    /api/presets/NAME            {"KEY":"VALUE",...}
//   DELETE /api/presets/NAME
//   POST   /api/presets/NAME/apply      {"boxes":[...]}: per box, per key
//   GET    /api/presets/NAME/drift      per box, the keys that differ
//   GET    /api/events                  live events (EventStream.h)
//   GET    /metrics                     Prometheus text (Metrics.h)

#include "EventStream.h"
#include "Fleet.h"
#include "HttpReply.h"
#include "PendingSets.h"
#include "RequestAccess.h"
#include "Router.h"

#include "OperatorBook.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QSslConfiguration>

#include <chrono>
#include <functional>
#include <optional>

class QHttpServerRequest;

namespace panel {

inline constexpr qsizetype kMaxBodyBytes = 64 * 1024;
// What one request may bring with its head.
inline constexpr qint64 kMaxRequestBytes = kMaxBodyBytes + 16 * 1024;
inline constexpr std::chrono::milliseconds kSetAnswerTimeout{5000};
inline constexpr std::chrono::milliseconds kEventGathering{20};

// Sends one message to the broker; false when it was refused.
using Publisher = std::function<bool(const QString& topic, const QByteArray& payload, bool retain)>;

struct PanelServerOptions {
    QString token; // without operators: the single token, acting as an admin
    std::optional<operators::OperatorBook> operators;
    AccessClocks clocks;
    std::optional<QSslConfiguration> tls; // HTTPS with this certificate and key
    std::chrono::milliseconds setTimeout = kSetAnswerTimeout;
    std::chrono::milliseconds eventGathering = kEventGathering;
};

class PanelServer : public QAbstractHttpServer {
public:
    PanelServer(Publisher publish, PanelServerOptions options, QObject* parent = nullptr);

    // Listens on `address`:`port` (0: any free port); the port, or 0 when
    // it could not listen.
    quint16 Listen(const QHostAddress& address, quint16 port);

    // A message from the broker.
    void TakeMessage(const QString& topic, const QByteArray& payload);

    const Fleet& Picture() const { return m_fleet; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void AddRoutes();
    // Answers the request by the router's table: who, Origin, role, body.
    void Dispatch(const QHttpServerRequest& request, QTcpSocket* socket, const QStringList& path,
                  const RequestCredentials& credentials);
    HttpReply Page(const QString& resource, const QByteArray& contentType) const;
    // The login form, with `problem` shown above it.
    HttpReply LoginPage(int status, const QString& problem) const;
    HttpReply Login(const QHttpServerRequest& request, QTcpSocket* socket);
    void Note(const FleetChange& change);

    void ApplySettings(QTcpSocket* socket, const QString& box, const QJsonObject& body);
    HttpReply Reset(const QString& box);
    HttpReply PutPreset(const QString& name, const QJsonObject& body);
    HttpReply DeletePreset(const QString& name);
    void ApplyPreset(QTcpSocket* socket, const QString& name, const QJsonObject& body);
    // Publishes each value's set and waits for the answers; `answer` gets
    // every (box, key) result.
    void SetAndWait(const QList<std::pair<QString, QJsonObject>>& sets,
                    std::function<void(const SetResults&)> answer);

    Publisher m_publish;
    PanelServerOptions m_options;
    PanelAccess m_access;
    Router m_router;
    Fleet m_fleet;
    PendingSets m_pending;
    EventStream m_events;
};

} // namespace panel
