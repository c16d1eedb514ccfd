#pragma once
// A test's own HTTP/1.1 client on a blocking socket: one request per
// connection, the answer read whole by its Content-Length; and a reader of
// the panel's event stream. Every wait has a time-out, so a panel that does
// not answer fails the test instead of hanging it.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QTcpSocket>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace panel::test {

inline constexpr int kHttpWaitMs = 10000;

struct HttpAnswer {
    int status = 0; // 0: no answer
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray Header(const QByteArray& name) const {
        for (const auto& [field, value] : headers) {
            if (field.compare(name, Qt::CaseInsensitive) == 0) {
                return value;
            }
        }
        return {};
    }
    bool HasHeader(const QByteArray& name) const {
        for (const auto& header : headers) {
            if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
        return false;
    }
    QJsonDocument Json() const { return QJsonDocument::fromJson(body); }
};

// The status and body, for a failure message.
inline std::string Text(const HttpAnswer& answer) {
    return std::to_string(answer.status) + " " + answer.body.toStdString();
}

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Reads the head of an answer from `socket`; false on time-out.
inline bool ReadHead(QTcpSocket& socket, HttpAnswer& answer, QByteArray& rest) {
    QByteArray data = socket.readAll(); // what came already
    while (!data.contains("\r\n\r\n")) {
        if (!socket.waitForReadyRead(kHttpWaitMs)) {
            return false;
        }
        data += socket.readAll();
    }
    const qsizetype end = data.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = data.left(end).split('\n');
    answer.status = lines.front().split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        answer.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    rest = data.mid(end + 4);
    return true;
}

// Connects to the panel on 127.0.0.1 from `from` (any address of 127/8
// stands for another client); false when it did not connect in time.
inline bool ConnectFrom(QTcpSocket& socket, quint16 port, const QString& from = {}) {
    if (!from.isEmpty()) {
        socket.bind(QHostAddress(from));
    }
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return socket.waitForConnected(kHttpWaitMs);
}

// Writes `request` as it is on a connected socket and reads the answer whole.
inline HttpAnswer ExchangeOn(QTcpSocket& socket, const QByteArray& request) {
    socket.write(request);
    HttpAnswer answer;
    QByteArray rest;
    if (!ReadHead(socket, answer, rest)) {
        return {};
    }
    const qsizetype length = answer.Header("Content-Length").toLongLong();
    while (rest.size() < length && socket.waitForReadyRead(kHttpWaitMs)) {
        rest += socket.readAll();
    }
    answer.body = rest;
    return answer;
}

// Sends `request` as it is and reads the answer whole.
inline HttpAnswer Exchange(quint16 port, const QByteArray& request, const QString& from = {}) {
    QTcpSocket socket;
    if (!ConnectFrom(socket, port, from)) {
        return {};
    }
    return ExchangeOn(socket, request);
}

// A request's text for the panel on 127.0.0.1:`port`.
inline QByteArray RequestText(quint16 port, const QByteArray& method, const QByteArray& path,
                              const Headers& headers = {}, const QByteArray& body = {}) {
    QByteArray request =
        method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    for (const auto& [name, value] : headers) {
        request += name + ": " + value + "\r\n";
    }
    if (!body.isEmpty() || method != "GET") {
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    return request + "\r\n" + body;
}

inline HttpAnswer Request(quint16 port, const QByteArray& method, const QByteArray& path,
                          const Headers& headers = {}, const QByteArray& body = {},
                          const QString& from = {}) {
    return Exchange(port, RequestText(port, method, path, headers, body), from);
}

// GET /api/events, kept open; events are read as they come.
class EventReader {
public:
    EventReader(quint16 port, const QByteArray& token) {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (m_socket.waitForConnected(kHttpWaitMs)) {
            m_socket.write("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                           token + "\r\n\r\n");
            HttpAnswer head;
            if (ReadHead(m_socket, head, m_buffer)) {
                m_status = head.status;
            }
        }
    }
    int Status() const { return m_status; }

    // The first event (now or within `timeout`) that `matches`.
    std::optional<QJsonObject> WaitFor(const std::function<bool(const QJsonObject&)>& matches,
                                       std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            qsizetype end;
            while ((end = m_buffer.indexOf("\n\n")) >= 0) {
                const QByteArray event = m_buffer.left(end);
                m_buffer.remove(0, end + 2);
                if (event.startsWith("data: ")) {
                    const QJsonObject object = QJsonDocument::fromJson(event.mid(6)).object();
                    if (matches(object)) {
                        return object;
                    }
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !m_socket.waitForReadyRead(static_cast<int>(left.count()))) {
                return std::nullopt;
            }
            m_buffer += m_socket.readAll();
        }
    }

private:
    QTcpSocket m_socket;
    QByteArray m_buffer;
    int m_status = 0;
};

} // namespace panel::test
