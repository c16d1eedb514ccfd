// tessivar panel with 500 boxes on one broker (a publisher plays their
// retained topics: status, info, key catalogue, every setting): how long the
// page's first load takes (the page, its style and script, the box list, the
// presets and the live events' first line, as a browser fetches them; and,
// with --browser, in headless Chromium until the table shows every box), how
// long a change takes from its MQTT message to the page's live events, the
// panel's memory, and its CPU while idle with a page open.
//
// Usage: tessivar_panel_bench [--boxes N] [--changes N] [--idle-seconds S] [--browser]

#include "AgentTopics.h"
#include "BrokerClient.h"
#include "HttpClient.h"
#include "KeyCatalogueJson.h"
#include "LatencySpread.h"
#include "MosquittoBroker.h"
#include "ProcessFigures.h"
#include "SettingsBox.h"
#include "TempFolder.h"
#include "TreldaSim.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QProcess>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::CpuSeconds;
using bench::Ms;
using bench::StatusKilobytes;
using Clock = std::chrono::steady_clock;
using panel::test::EventReader;
using panel::test::Headers;
using panel::test::Request;
using test_support::BrokerClient;
using test_support::MosquittoBroker;
using test_support::TempFolder;

const QByteArray kToken = "panel-bench-token-0123456789abcdef";

// What an agent on the simulated box publishes: the key catalogue with what
// the box allows now, and every value as the page shows it.
struct AgentPicture {
    std::string keys;
    agent::KeyValues values;
};

AgentPicture PictureOfTheSimulatedBox() {
    // The simulated box at its start values, with every key answering.
    trelda_sim::Reset();
    agent::SettingsBox box;
    box.Poll();
    return {centre::settings::KeysDocument(box.Allowed()), box.Values()};
}

std::string BoxName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "box%03d", i);
    return name;
}

void PlayBoxes(BrokerClient& publisher, int boxes, const AgentPicture& picture) {
    for (int i = 0; i < boxes; ++i) {
        const agent::AgentTopics topics(BoxName(i));
        publisher.Publish(topics.Status(),
                          i % 10 == 9 ? std::string(agent::kStatusNoBox)
                                      : std::string(agent::kStatusOnline),
                          true);
        publisher.Publish(topics.Info(),
                          R"({"name":")" + BoxName(i) + R"(","host":"studio-)" +
                              std::to_string(i / 20) + R"(","box":true,"model":66})",
                          true);
        publisher.Publish(topics.Keys(), picture.keys, true);
        for (const auto& [key, value] : picture.values) {
            publisher.Publish(topics.State(key), value, true);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int boxes = 500;
    int changes = 200;
    int idleSeconds = 10;
    bool browser = false;
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--boxes") && i + 1 < arguments.size()) {
            boxes = arguments[++i].toInt();
        } else if (argument == QLatin1String("--changes") && i + 1 < arguments.size()) {
            changes = arguments[++i].toInt();
        } else if (argument == QLatin1String("--idle-seconds") && i + 1 < arguments.size()) {
            idleSeconds = arguments[++i].toInt();
        } else if (argument == QLatin1String("--browser")) {
            browser = true;
        } else {
            std::fprintf(stderr, "usage: tessivar_panel_bench [--boxes N] [--changes N] "
                                 "[--idle-seconds S] [--browser]\n");
            return 2;
        }
    }

    TempFolder folder;
    MosquittoBroker broker(folder.Path());
    const AgentPicture picture = PictureOfTheSimulatedBox();

    BrokerClient publisher(broker.Port());
    const auto playStart = Clock::now();
    PlayBoxes(publisher, boxes, picture);
    std::printf("boxes: %d, %zu retained messages played in %.0f ms\n", boxes,
                static_cast<std::size_t>(boxes) * (3 + picture.values.size()),
                Ms(Clock::now() - playStart));

    const auto tokenFile = folder.Write("token", kToken.toStdString() + "\n");
    ::chmod(tokenFile.c_str(), 0600);
    const int port = test_support::FreeLocalPort();
    QProcess panel;
    panel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto startedAt = Clock::now();
    panel.start(QStringLiteral(TESSIVAR_PROGRAM),
                {QStringLiteral("panel"), QStringLiteral("--broker"),
                 QString::fromStdString(broker.Address()), QStringLiteral("--listen"),
                 QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--token-file"),
                 QString::fromStdString(tokenFile.string()), QStringLiteral("--state-dir"),
                 QString::fromStdString((folder.Path() / "state").string())});
    if (!panel.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the panel did not start\n");
        return 1;
    }
    const Headers bearer{{"Authorization", "Bearer " + kToken}};
    const auto port16 = static_cast<quint16>(port);
    for (;;) {
        const QJsonArray list = Request(port16, "GET", "/api/boxes", bearer).Json().array();
        if (list.size() == boxes &&
            list.last().toObject().value(QStringLiteral("state")).toObject().size() ==
                static_cast<qsizetype>(picture.values.size())) {
            break;
        }
        if (Clock::now() - startedAt > std::chrono::seconds(60)) {
            std::fprintf(stderr, "the panel did not take the retained picture in 60 s\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::printf("panel start to every box's picture: %.0f ms\n", Ms(Clock::now() - startedAt));

    // A first load as the browser makes it, on fresh connections.
    std::vector<double> loads;
    qsizetype listBytes = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        for (const QByteArray& path : {QByteArray("/"), QByteArray("/panel.css"),
                                       QByteArray("/panel.js"), QByteArray("/api/presets")}) {
            Request(port16, "GET", path, bearer);
        }
        listBytes = Request(port16, "GET", "/api/boxes", bearer).body.size();
        EventReader hello(port16, kToken);
        hello.WaitFor([](const QJsonObject&) { return true; }, std::chrono::seconds(5));
        loads.push_back(Ms(Clock::now() - start));
    }
    std::sort(loads.begin(), loads.end());
    std::printf("first page load over HTTP (page, style, script, presets, %lld-byte box list, "
                "events): median %.1f ms, worst %.1f ms of 5\n",
                static_cast<long long>(listBytes), loads[loads.size() / 2], loads.back());

    if (browser) {
        QProcess chromium;
        chromium.setProcessChannelMode(QProcess::ForwardedChannels);
        chromium.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(PANEL_BENCH_DIR "/panel_page_load.py"),
                        QStringLiteral("http://127.0.0.1:%1/?token=%2")
                            .arg(port)
                            .arg(QString::fromLatin1(kToken)),
                        QString::number(boxes)});
        chromium.waitForFinished(120000);
    }

    // Change to page: a setting published, until the live events carry it.
    EventReader events(port16, kToken);
    events.WaitFor([](const QJsonObject& e) { return e.value(QStringLiteral("type")) == "hello"; },
                   std::chrono::seconds(5));
    std::vector<double> latencies;
    for (int i = 0; i < changes; ++i) {
        const std::string name = BoxName((i * 37) % boxes);
        const QString value = QString::number(i % 200);
        const auto start = Clock::now();
        publisher.Publish(agent::AgentTopics(name).State("picture.brightness"), value.toStdString(),
                          true);
        const auto seen = events.WaitFor(
            [&](const QJsonObject& e) {
                const QJsonObject box = e.value(QStringLiteral("box")).toObject();
                return box.value(QStringLiteral("name")).toString().toStdString() == name &&
                       box.value(QStringLiteral("state"))
                               .toObject()
                               .value(QStringLiteral("picture.brightness"))
                               .toString() == value;
            },
            std::chrono::seconds(5));
        if (!seen) {
            std::fprintf(stderr, "change %d never reached the events\n", i);
            return 1;
        }
        latencies.push_back(Ms(Clock::now() - start));
    }
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) {
        return latencies[std::min(
            latencies.size() - 1,
            static_cast<std::size_t>(q * static_cast<double>(latencies.size())))];
    };
    std::printf("change to page events, %d changes: p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
                changes, at(0.5), at(0.99), latencies.back());

    const qint64 pid = panel.processId();
    const double cpuBefore = CpuSeconds(pid);
    const auto idleStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const double cpu = (CpuSeconds(pid) - cpuBefore) /
                       std::chrono::duration<double>(Clock::now() - idleStart).count();
    std::printf("idle with a page open, %d s: CPU %.2f %%\n", idleSeconds, cpu * 100.0);
    std::printf("panel memory: RSS %.1f MB, peak %.1f MB\n", StatusKilobytes(pid, "VmRSS") / 1024.0,
                StatusKilobytes(pid, "VmHWM") / 1024.0);

    panel.terminate();
    panel.waitForFinished(10000);
    return 0;
}
