// The panel's connections with time-outs and limits of a test's size: a
// PanelServer on a thread of its own, clients on real sockets. Silent and
// half-sent requests end, an idle kept-alive connection ends while a live
// stream stays, the limits per client and in total, a chunked body cut at
// the limit, accepting again after descriptors ran out, the Host check and
// the origins of --public-url.
#include "CaseNames.h"
#include "HttpClient.h"
#include "PanelServer.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <functional>
#include <memory>
#include <thread>

namespace {

using panel::test::ConnectFrom;
using panel::test::Exchange;
using panel::test::Headers;
using panel::test::HttpAnswer;
using panel::test::kHttpWaitMs;
using panel::test::Request;
using namespace std::chrono_literals;

const QByteArray kToken = "connection-test-token-0123456789";

// A PanelServer listening on 127.0.0.1, run by a thread of its own so that
// the test's blocking clients do not stop it.
class ServerOnThread {
public:
    explicit ServerOnThread(panel::PanelServerOptions options) {
        options.token = QString::fromLatin1(kToken);
        m_context.moveToThread(&m_thread);
        m_thread.start();
        Run([&] {
            m_server = new panel::PanelServer(
                [](const QString&, const QByteArray&, bool, const QString&) { return true; },
                options);
            m_port = m_server->Listen(QHostAddress(QHostAddress::LocalHost), 0);
            m_server->SetBrokerConnected(true);
        });
    }
    ~ServerOnThread() {
        Run([this] { delete m_server; });
        m_thread.quit();
        m_thread.wait();
    }
    void Run(const std::function<void()>& work) {
        QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
    }
    quint16 Port() const { return m_port; }
    panel::PanelServer& Server() { return *m_server; }

    HttpAnswer Get(const QByteArray& path, const QString& from = {}) const {
        return Request(m_port, "GET", path, {{"Authorization", "Bearer " + kToken}}, {}, from);
    }
    // The count of tolvik_panel_refused_total{reason="REASON"} on /metrics,
    // asked until the server has room for the request (connections that
    // just ended may still count for a moment); -1 when it never had.
    qint64 Refused(const QByteArray& reason) {
        const QByteArray line = "tolvik_panel_refused_total{reason=\"" + reason + "\"} ";
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            const HttpAnswer metrics = Get("/metrics", QStringLiteral("127.0.0.9"));
            const qsizetype at = metrics.body.indexOf(line);
            if (metrics.status == 200 && at >= 0) {
                return metrics.body
                    .mid(at + line.size(), metrics.body.indexOf('\n', at) - at - line.size())
                    .toLongLong();
            }
            Run([] {}); // the server's queue, through what ended
        }
        return -1;
    }
    // The same count read inside the server, for when no connection can be
    // made to ask.
    quint64 RefusedInside(panel::Refusal reason) {
        quint64 count = 0;
        Run([&] { count = m_server->Refused().Count(reason); });
        return count;
    }

private:
    QThread m_thread;
    QObject m_context;
    panel::PanelServer* m_server = nullptr;
    quint16 m_port = 0;
};

panel::PanelServerOptions Short() {
    panel::PanelServerOptions options;
    options.connections.requestTimeout = 300ms;
    options.connections.idleTimeout = 300ms;
    options.connections.acceptPause = 100ms;
    return options;
}

QByteArray Get(const QByteArray& path, quint16 port) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
           "\r\nAuthorization: Bearer " + kToken + "\r\n\r\n";
}

// Everything the peer sends until it closes the connection (bounded).
QByteArray ReadToClose(QTcpSocket& socket) {
    QByteArray data;
    while (socket.state() == QAbstractSocket::ConnectedState &&
           socket.waitForReadyRead(kHttpWaitMs)) {
        data += socket.readAll();
    }
    return data + socket.readAll();
}

// The lowest descriptor free now: with the limit set to it, no new
// descriptor can be had.
int LowestFreeDescriptor() {
    const int probe = ::dup(0);
    ::close(probe);
    return probe;
}

// First in the file: a descriptor freed by an earlier test's end could
// otherwise let the accept through (CTest runs each test alone anyway).
TEST(PanelConnections, AcceptsAgainByItselfAfterDescriptorsRanOut) {
    ServerOnThread server(Short());
    // The client's socket is made before the limit falls; the server's
    // accept is what finds none left.
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit none = before;
    none.rlim_cur = static_cast<rlim_t>(LowestFreeDescriptor());
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.Port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const QByteArray request = Get("/api/panel", server.Port());
    const bool written =
        connected == 0 &&
        ::write(client, request.constData(), static_cast<size_t>(request.size())) == request.size();
    // Until the server's accept has failed at least once (bounded).
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (server.RefusedInside(panel::Refusal::DescriptorsExhausted) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    pollfd nothing{client, POLLIN, 0};
    const int early = ::poll(&nothing, 1, 0);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    ASSERT_TRUE(written);
    EXPECT_EQ(early, 0) << "no answer while no descriptor was left";

    pollfd ready{client, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 20000), 1) << "accepted again by itself";
    char answer[64] = {};
    ASSERT_GT(::read(client, answer, sizeof answer - 1), 0);
    ::close(client);
    EXPECT_EQ(QByteArray(answer).left(13), "HTTP/1.1 200 ");
    EXPECT_GE(server.Refused("descriptors_exhausted"), 1);
}

TEST(PanelConnections, ASilentConnectionEndsAfterTheRequestTimeOut) {
    ServerOnThread server(Short());
    QTcpSocket silent;
    ASSERT_TRUE(ConnectFrom(silent, server.Port()));
    EXPECT_EQ(ReadToClose(silent), "") << "closed without a word";
    EXPECT_NE(silent.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(server.Refused("request_timeout"), 1);
}

TEST(PanelConnections, AHalfSentRequestIsAnswered408) {
    ServerOnThread server(Short());
    QTcpSocket slow;
    ASSERT_TRUE(ConnectFrom(slow, server.Port()));
    slow.write("GET /api/boxes HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthor");
    const QByteArray answer = ReadToClose(slow);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 408 ")) << answer.toStdString();
    EXPECT_EQ(server.Refused("request_timeout"), 1);
}

TEST(PanelConnections, AnIdleConnectionEndsWhileALiveStreamStays) {
    ServerOnThread server(Short());
    QTcpSocket stream;
    ASSERT_TRUE(ConnectFrom(stream, server.Port()));
    stream.write(Get("/api/events", server.Port()));
    ASSERT_TRUE(stream.waitForReadyRead(kHttpWaitMs));
    ASSERT_TRUE(stream.readAll().contains("\"type\":\"hello\""));

    QTcpSocket idle;
    ASSERT_TRUE(ConnectFrom(idle, server.Port()));
    idle.write(Get("/api/panel", server.Port()));
    const QByteArray answer = ReadToClose(idle);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 ")) << answer.toStdString();
    EXPECT_NE(idle.state(), QAbstractSocket::ConnectedState) << "closed once idle";

    // The stream, older than the idle connection was, still carries events.
    server.Run([&] { server.Server().SetBrokerConnected(false); });
    QByteArray events;
    while (!events.contains("\"broker\":\"lost\"") && stream.waitForReadyRead(kHttpWaitMs)) {
        events += stream.readAll();
    }
    EXPECT_TRUE(events.contains("\"broker\":\"lost\"")) << events.toStdString();
    EXPECT_EQ(server.Refused("request_timeout"), 0);
}

TEST(PanelConnections, LimitsPerClientAndInTotal) {
    panel::PanelServerOptions options = Short();
    options.connections.requestTimeout = 60s;
    options.connections.idleTimeout = 60s;
    options.connections.maxPerClient = 3;
    options.connections.maxConnections = 5;
    ServerOnThread server(options);
    std::vector<std::unique_ptr<QTcpSocket>> held;
    const auto hold = [&](const QString& from) {
        held.push_back(std::make_unique<QTcpSocket>());
        return ConnectFrom(*held.back(), server.Port(), from);
    };
    // The server takes connections in the order they came, so each answer
    // below comes after the ones held before it were counted.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(hold(QStringLiteral("127.0.0.1")));
    }
    const HttpAnswer fourth = server.Get("/api/panel", QStringLiteral("127.0.0.1"));
    EXPECT_EQ(fourth.status, 503);
    EXPECT_EQ(fourth.Header("Retry-After"), "5");
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(hold(QStringLiteral("127.0.0.2")));
    }
    EXPECT_EQ(server.Get("/api/panel", QStringLiteral("127.0.0.3")).status, 503) << "a sixth";

    // A connection that ends makes room, once the server has seen it end.
    held.front()->disconnectFromHost();
    held.erase(held.begin());
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (status != 200 && std::chrono::steady_clock::now() < deadline) {
        server.Run([] {}); // the server's queue, through the close
        status = server.Get("/api/panel", QStringLiteral("127.0.0.1")).status;
    }
    EXPECT_EQ(status, 200);
    held.clear();
    // (The retries above may have been refused too.)
    EXPECT_GE(server.Refused("connections_per_client"), 1);
    EXPECT_GE(server.Refused("connections_total"), 1);
}

TEST(PanelConnections, AChunkedBodyIsCutAtTheLimit) {
    ServerOnThread server(Short());
    QTcpSocket socket;
    ASSERT_TRUE(ConnectFrom(socket, server.Port()));
    socket.write("PUT /api/presets/p HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                 kToken + "\r\nTransfer-Encoding: chunked\r\n\r\n");
    const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'x') + "\r\n";
    const qint64 total = 256 * chunk.size(); // 16 MiB
    qint64 sent = 0;
    QByteArray answer;
    while (sent < total && socket.state() == QAbstractSocket::ConnectedState) {
        socket.write(chunk);
        if (!socket.waitForBytesWritten(kHttpWaitMs)) {
            break;
        }
        sent += chunk.size();
        answer += socket.readAll();
    }
    answer += ReadToClose(socket);
    EXPECT_LT(sent, total) << "the panel stopped reading and closed";
    EXPECT_TRUE(answer.isEmpty() || answer.startsWith("HTTP/1.1 413 ")) << answer.toStdString();
    EXPECT_EQ(server.Refused("request_size"), 1);
}

struct HostCase {
    const char* name;
    QByteArray host; // the Host header's value; empty: none sent
    int status;
};
using test_support::PrintTo; // rows print as their names

class PanelHost : public testing::TestWithParam<HostCase> {};

TEST_P(PanelHost, MustNameThisPanel) {
    panel::PanelServerOptions options = Short();
    options.publicUrls = {QUrl(QStringLiteral("https://Panel.Example:8443/fleet/"))};
    ServerOnThread server(options);
    QByteArray host = GetParam().host;
    host.replace("PORT", QByteArray::number(server.Port()));
    const HttpAnswer answer =
        Exchange(server.Port(), "GET /api/panel HTTP/1.1\r\n" +
                                    (host.isEmpty() ? QByteArray() : "Host: " + host + "\r\n") +
                                    "Authorization: Bearer " + kToken + "\r\n\r\n");
    EXPECT_EQ(answer.status, GetParam().status) << answer.body.toStdString();
    if (answer.status == 421) {
        EXPECT_TRUE(answer.Json().object().value("error").toString().contains("--public-url"));
        EXPECT_EQ(server.Refused("foreign_host"), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, PanelHost,
    testing::Values(HostCase{"ListenAddressAndPort", "127.0.0.1:PORT", 200},
                    HostCase{"ListenAddress", "127.0.0.1", 200},
                    HostCase{"Localhost", "localhost:PORT", 200},
                    HostCase{"LocalhostInCapitals", "LOCALHOST", 200},
                    HostCase{"PublicUrlHost", "panel.example", 200},
                    HostCase{"PublicUrlHostAndPort", "panel.example:8443", 200},
                    HostCase{"Rebound", "evil.example:PORT", 421},
                    HostCase{"ListenAddressAsASubdomain", "127.0.0.1.evil.example", 421},
                    HostCase{"PublicHostAsASubdomain", "panel.example.evil.example", 421},
                    HostCase{"AnotherAddress", "127.0.0.2:PORT", 421},
                    HostCase{"WithUser", "x@127.0.0.1:PORT", 421}, HostCase{"None", "", 421},
                    HostCase{"Twice", "127.0.0.1\r\nHost: evil.example", 421}),
    test_support::RowName);

TEST(PanelOrigins, APublicUrlIsAnOriginOfThepanel) {
    panel::PanelServerOptions options = Short();
    options.publicUrls = {QUrl(QStringLiteral("https://panel.example"))};
    ServerOnThread server(options);
    const auto put = [&](const QByteArray& origin) {
        const QByteArray body = R"({"audio.mute":"ON"})";
        return Exchange(server.Port(), "PUT /api/presets/p HTTP/1.1\r\nHost: panel.example\r\n"
                                       "Cookie: tessivar_panel=" +
                                           kToken + "\r\nOrigin: " + origin +
                                           "\r\nContent-Length: " +
                                           QByteArray::number(body.size()) + "\r\n\r\n" + body)
            .status;
    };
    EXPECT_EQ(put("https://panel.example"), 200);
    EXPECT_EQ(put("https://panel.example:8443"), 403);
    EXPECT_EQ(put("https://evil.example"), 403);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
