#pragma once
// One HTTP/1.1 answer written on a connection. The panel answers some
// requests later (a set waits for the box) and keeps others open (the live
// events), so it writes its answers itself on a socket it watches, with the
// headers every answer of the panel carries: no caching, no content-type
// guessing, no referrer, and for the page a content security policy that
// runs only the panel's own script and style.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>

class QTcpSocket;

namespace panel {

using HeaderPairs = QList<QPair<QByteArray, QByteArray>>;

struct HttpReply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    HeaderPairs headers;

    static HttpReply Json(const QJsonObject& object, int status = 200);
    static HttpReply Json(const QJsonArray& array, int status = 200);
    // {"error": reason}
    static HttpReply Error(int status, const QString& reason);
};

// The status line and headers alone (for a stream whose body follows).
QByteArray HttpHead(int status, const QByteArray& contentType, const HeaderPairs& headers,
                    qint64 contentLength);

// Writes `reply` on `socket`; nothing when the socket is gone or closed.
void Send(QTcpSocket* socket, const HttpReply& reply);

} // namespace panel
