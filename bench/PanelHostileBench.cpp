// The panel under the feeds a hostile probe played, each against a panel
// of its own on a broker of its own, with the figures that show them
// bounded:
//   stalled   20 live-event clients that never read, 1000 preset changes:
//             the panel's RSS growth and the clients dropped
//   keys      5000 sets of made-up keys to a real agent, which answers
//             each with an error: the size of the box's JSON
//   info      500 retained info payloads of 1 MB: the panel's RSS (peak)
//   sockets   300 stalled connections from 5 addresses, the panel under a
//             256-descriptor limit: its CPU while they are held, and how
//             long a request takes to be answered after they go
//
// Usage: tessivar_panel_hostile_bench [stalled|keys|info|sockets]...

#include "AgentTopics.h"
#include "BrokerClient.h"
#include "HttpClient.h"
#include "LatencySpread.h"
#include "MosquittoBroker.h"
#include "ProcessFigures.h"
#include "TempFolder.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::CpuSeconds;
using bench::Ms;
using bench::StatusKilobytes;
using Clock = std::chrono::steady_clock;
using panel::test::ConnectFrom;
using panel::test::Headers;
using panel::test::Request;
using test_support::BrokerClient;
using test_support::MosquittoBroker;
using test_support::TempFolder;

const QByteArray kToken = "panel-hostile-bench-token-0123456789";
const Headers kBearer{{"Authorization", "Bearer " + kToken}};

double Megabytes(long kilobytes) {
    return static_cast<double>(kilobytes) / 1024.0;
}

// Waits (bounded) until `done` holds; false when it did not in time.
bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds bound) {
    const auto deadline = Clock::now() + bound;
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A broker, and a panel on it with a token file, as a program.
class Facility {
public:
    explicit Facility(int descriptorLimit = 0) : m_broker(m_folder.Path()) {
        const auto tokenFile = m_folder.Write("token", kToken.toStdString() + "\n");
        ::chmod(tokenFile.c_str(), 0600);
        m_port = static_cast<quint16>(test_support::FreeLocalPort());
        m_panel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (descriptorLimit > 0) {
            m_panel.setChildProcessModifier([descriptorLimit] {
                const rlimit limit{static_cast<rlim_t>(descriptorLimit),
                                   static_cast<rlim_t>(descriptorLimit)};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            });
        }
        m_panel.start(QStringLiteral(TESSIVAR_PROGRAM),
                      {QStringLiteral("panel"), QStringLiteral("--broker"),
                       QString::fromStdString(m_broker.Address()), QStringLiteral("--listen"),
                       QStringLiteral("127.0.0.1:%1").arg(m_port), QStringLiteral("--token-file"),
                       QString::fromStdString(tokenFile.string())});
        m_panel.waitForReadyRead(10000);
        WaitUntil([this] { return PanelAnswers(); }, std::chrono::seconds(20));
    }
    ~Facility() {
        m_panel.terminate();
        m_panel.waitForFinished(10000);
    }

    quint16 Port() const { return m_port; }
    qint64 Pid() const { return m_panel.processId(); }
    MosquittoBroker& Broker() { return m_broker; }
    TempFolder& Folder() { return m_folder; }
    bool PanelAnswers() const {
        return Request(m_port, "GET", "/api/panel", kBearer).Json().object().value("broker") ==
               QStringLiteral("connected");
    }
    qint64 Refused(const QByteArray& reason) const {
        const QByteArray text =
            Request(m_port, "GET", "/metrics", kBearer, {}, QStringLiteral("127.0.0.200")).body;
        const QByteArray line = "tolvik_panel_refused_total{reason=\"" + reason + "\"} ";
        const qsizetype at = text.indexOf(line);
        return at < 0 ? -1
                      : text.mid(at + line.size(), text.indexOf('\n', at) - at - line.size())
                            .toLongLong();
    }
    long RssKb() const { return StatusKilobytes(Pid(), "VmRSS"); }
    long PeakKb() const { return StatusKilobytes(Pid(), "VmHWM"); }

private:
    TempFolder m_folder;
    MosquittoBroker m_broker;
    quint16 m_port = 0;
    QProcess m_panel;
};

// A preset as a real one looks: the settings of a box.
std::string PresetPayload(int variant) {
    std::string payload = "{";
    for (int key = 0; key < 24; ++key) {
        payload += "\"video.setting-" + std::to_string(key) + "\":\"value " +
                   std::to_string(variant) + "\"" + (key < 23 ? "," : "}");
    }
    return payload;
}

void Stalled() {
    Facility facility;
    BrokerClient publisher(facility.Broker().Port());
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 20; ++i) {
        auto client = std::make_unique<QTcpSocket>();
        client->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        ConnectFrom(*client, facility.Port(), QStringLiteral("127.0.1.%1").arg(i + 1));
        client->write("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                      kToken + "\r\n\r\n");
        client->waitForBytesWritten(5000);
        clients.push_back(std::move(client));
    }
    const long before = facility.RssKb();
    const auto start = Clock::now();
    for (int change = 0; change < 1000; ++change) {
        publisher.Publish(agent::AgentTopics::Preset("preset" + std::to_string(change)),
                          PresetPayload(change), true);
    }
    WaitUntil(
        [&] {
            return Request(facility.Port(), "GET", "/api/presets/preset999/drift", kBearer)
                       .status == 200;
        },
        std::chrono::seconds(60));
    std::printf("stalled: 20 event clients that never read, 1000 preset changes in %.0f ms: "
                "panel RSS %.1f -> %.1f MB (+%.1f MB), %lld clients dropped\n",
                Ms(Clock::now() - start), Megabytes(before), Megabytes(facility.RssKb()),
                Megabytes(facility.RssKb() - before),
                static_cast<long long>(facility.Refused("event_client_behind")));

    // Then events of some 100 KB each (a box with 100 settings of 1000
    // bytes), until every stalled client is past its queue's bound.
    for (int key = 0; key < 100; ++key) {
        publisher.Publish(agent::AgentTopics("big").State("k" + std::to_string(key)),
                          std::string(1000, 'v'), true);
    }
    const auto bigStart = Clock::now();
    int changes = 0;
    while (facility.Refused("event_client_behind") < 20 &&
           Clock::now() - bigStart < std::chrono::seconds(60)) {
        publisher.Publish(agent::AgentTopics("big").State("k0"), std::to_string(changes++), true);
    }
    std::printf("stalled: then %d changes of a box whose events are 100 KB: panel RSS %.1f MB "
                "(+%.1f MB from the start, peak %.1f MB), %lld clients dropped\n",
                changes, Megabytes(facility.RssKb()), Megabytes(facility.RssKb() - before),
                Megabytes(facility.PeakKb()),
                static_cast<long long>(facility.Refused("event_client_behind")));
}

void MadeUpKeys() {
    Facility facility;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TRELDA_SIM_STATE"),
               QString::fromStdString((facility.Folder() / "box.ini").string()));
    env.insert(QStringLiteral("STATE_DIRECTORY"),
               QString::fromStdString((facility.Folder() / "state").string()));
    QProcess agent;
    agent.setProcessEnvironment(env);
    agent.start(QStringLiteral(TESSIVAR_PROGRAM),
                {QStringLiteral("serve"), QStringLiteral("--broker"),
                 QString::fromStdString(facility.Broker().Address()), QStringLiteral("--name"),
                 QStringLiteral("probe"), QStringLiteral("-q")});
    BrokerClient publisher(facility.Broker().Port());
    publisher.Subscribe(agent::AgentTopics("probe").Status());
    publisher.WaitFor(agent::AgentTopics("probe").Status(), std::string(agent::kStatusOnline));
    const auto start = Clock::now();
    const int sets = 5000;
    for (int i = 0; i < sets; ++i) {
        publisher.Publish(agent::AgentTopics("probe").Set("made.up." + std::to_string(i)), "1");
    }
    const bool answered =
        WaitUntil([&] { return facility.Refused("broker_error_dropped") >= sets - 8; },
                  std::chrono::seconds(120));
    const QByteArray box = Request(facility.Port(), "GET", "/api/boxes/probe", kBearer).body;
    std::printf("keys: %d sets of made-up keys%s in %.0f ms: the box's JSON %lld bytes "
                "(%lld errors kept), its list entry in GET /api/boxes likewise\n",
                sets, answered ? " answered" : " (not all answered in time)",
                Ms(Clock::now() - start), static_cast<long long>(box.size()),
                static_cast<long long>(
                    QJsonDocument::fromJson(box).object().value("errors").toObject().size()));
    agent.terminate();
    agent.waitForFinished(10000);
}

void HugeInfo() {
    Facility facility;
    BrokerClient publisher(facility.Broker().Port());
    const std::string info = R"({"name":")" + std::string(1024 * 1024, 'i') + R"("})";
    const auto start = Clock::now();
    for (int i = 0; i < 500; ++i) {
        publisher.Publish(agent::AgentTopics("big" + std::to_string(i)).Info(), info, true);
    }
    WaitUntil([&] { return facility.Refused("broker_info_size") >= 500; },
              std::chrono::seconds(120));
    const auto requestStart = Clock::now();
    const int status = Request(facility.Port(), "GET", "/api/boxes", kBearer).status;
    std::printf("info: 500 retained info payloads of 1 MB refused in %.0f ms: panel RSS %.1f MB, "
                "peak %.1f MB; GET /api/boxes %d in %.1f ms\n",
                Ms(Clock::now() - start), Megabytes(facility.RssKb()), Megabytes(facility.PeakKb()),
                status, Ms(Clock::now() - requestStart));
}

void StalledSockets() {
    Facility facility(256);
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 300; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        ConnectFrom(*socket, facility.Port(), QStringLiteral("127.0.2.%1").arg(i % 5 + 1));
        held.push_back(std::move(socket));
    }
    const double cpuBefore = CpuSeconds(facility.Pid());
    const auto holdStart = Clock::now();
    int refusedWhileHeld = 0;
    for (int i = 0; i < 10; ++i) {
        refusedWhileHeld +=
            Request(facility.Port(), "GET", "/api/panel", kBearer).status == 503 ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const double cpu = (CpuSeconds(facility.Pid()) - cpuBefore) /
                       std::chrono::duration<double>(Clock::now() - holdStart).count();
    for (auto& socket : held) {
        socket->abort();
    }
    held.clear();
    const auto goneAt = Clock::now();
    int status = 0;
    while (status != 200 && Clock::now() - goneAt < std::chrono::seconds(10)) {
        status = Request(facility.Port(), "GET", "/api/panel", kBearer).status;
    }
    std::printf("sockets: 300 stalled connections, panel under a 256-descriptor limit: CPU "
                "%.1f %% while held (%d of 10 requests answered 503 meanwhile); after they went, "
                "a request answered %d in %.1f ms; refused %lld for the total, %lld per client, "
                "%lld for descriptors\n",
                cpu * 100.0, refusedWhileHeld, status, Ms(Clock::now() - goneAt),
                static_cast<long long>(facility.Refused("connections_total")),
                static_cast<long long>(facility.Refused("connections_per_client")),
                static_cast<long long>(facility.Refused("descriptors_exhausted")));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList cases = app.arguments().mid(1);
    if (cases.isEmpty()) {
        cases = {QStringLiteral("stalled"), QStringLiteral("keys"), QStringLiteral("info"),
                 QStringLiteral("sockets")};
    }
    for (const QString& name : cases) {
        if (name == QLatin1String("stalled")) {
            Stalled();
        } else if (name == QLatin1String("keys")) {
            MadeUpKeys();
        } else if (name == QLatin1String("info")) {
            HugeInfo();
        } else if (name == QLatin1String("sockets")) {
            StalledSockets();
        } else {
            std::fprintf(stderr,
                         "usage: tessivar_panel_hostile_bench [stalled|keys|info|sockets]...\n");
            return 2;
        }
        std::fflush(stdout);
    }
    return 0;
}
