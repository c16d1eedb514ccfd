#pragma once
// The panel's routes as a table: each row a method, a path pattern, the
// action it is (Roles.h tells the role that action needs; no action: open
// to everyone, as the login page is), whether its body is a JSON object,
// and its handler. A pattern is a path with "<NAME>" standing for any one
// segment: "/api/boxes/<box>/settings". The router finds the row for a
// request, or tells that no path matches (404) or that the path takes
// other methods (405, with the methods it takes).

#include "Roles.h"

#include <QHttpServerRequest>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QTcpSocket;

namespace operators {
struct Operator;
}

namespace panel {

enum class Body { None, JsonObject };

// What a handler gets: the request, its connection, the segments the
// pattern's <NAME>s matched (in order), who sent it, and its body when the
// row takes a JSON object.
struct RouteCall {
    const QHttpServerRequest& request;
    QTcpSocket* socket;
    QStringList arguments;
    const operators::Operator& who;
    QJsonObject body;
};

struct Route {
    QHttpServerRequest::Method method;
    QString pattern;
    std::optional<operators::Action> action; // nothing: needs no login
    Body body;
    std::function<void(const RouteCall&)> handle;
};

class Router {
public:
    void Add(Route route);

    struct Found {
        const Route* route = nullptr; // nullptr: none for this method
        QStringList arguments;
        QList<QHttpServerRequest::Method> methods; // of every row whose path matches
    };
    // The row for `method` on the decoded `path` segments.
    Found Find(QHttpServerRequest::Method method, const QStringList& path) const;

private:
    struct Row {
        Route route;
        QStringList segments; // empty QString: any one segment
    };
    std::vector<Row> m_rows;
};

// "GET", "POST", ... as an Allow header lists them.
QByteArray MethodNames(const QList<QHttpServerRequest::Method>& methods);

} // namespace panel
