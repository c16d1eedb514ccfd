// The panel's history under load.
//
//   tessivar_history_bench load [--boxes N] [--seconds S]
//       tessivar panel with its history on and N boxes (500) on one broker,
//       each box changing once a second (its state and its change record, as
//       an agent publishes them) for S seconds (30; the full run is 600):
//       per second, how many changes reached the page's live events and
//       their p50/p99 latency from the MQTT message; then over the whole run.
//   tessivar_history_bench store [--records N]
//       a history of N records (1 000 000) written through the store: the
//       writing rate, the file's growth per million records, and
//       GET /api/history?limit=1000 (all, by box, by key, by operator)
//       answered by a panel over that file.

#include "AgentTopics.h"
#include "HistoryStore.h"
#include "LatencySpread.h"

#include "BrokerClient.h"
#include "HttpClient.h"
#include "MosquittoBroker.h"
#include "TempFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QStringList>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::Ms;
using bench::Quantile;
using Clock = std::chrono::steady_clock;
using panel::test::EventReader;
using panel::test::Headers;
using panel::test::Request;
using test_support::BrokerClient;
using test_support::MosquittoBroker;
using test_support::TempFolder;

const QByteArray kToken = "history-bench-token-0123456789abcdef";
const Headers kBearer{{"Authorization", "Bearer " + kToken}};

std::string BoxName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "box%03d", i);
    return name;
}

// A panel run as the program, on `folder`'s token and state folder.
class Panel {
public:
    Panel(TempFolder& folder, const std::string& broker, const QString& stateDir) {
        const auto tokenFile = folder.Write("token", kToken.toStdString() + "\n");
        ::chmod(tokenFile.c_str(), 0600);
        m_port = static_cast<quint16>(test_support::FreeLocalPort());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(TESSIVAR_PROGRAM),
                        {QStringLiteral("panel"), QStringLiteral("--broker"),
                         QString::fromStdString(broker), QStringLiteral("--listen"),
                         QStringLiteral("127.0.0.1:%1").arg(m_port), QStringLiteral("--token-file"),
                         QString::fromStdString(tokenFile.string()), QStringLiteral("--state-dir"),
                         stateDir, QStringLiteral("--history-days"), QStringLiteral("36500")});
        m_started = m_process.waitForReadyRead(20000);
    }
    ~Panel() {
        m_process.terminate();
        m_process.waitForFinished(20000);
    }
    bool Started() const { return m_started; }
    quint16 Port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
    bool m_started = false;
};

int RunLoad(int boxes, int seconds) {
    TempFolder folder;
    MosquittoBroker broker(folder.Path());
    BrokerClient publisher(broker.Port());
    for (int i = 0; i < boxes; ++i) {
        const agent::AgentTopics topics(BoxName(i));
        publisher.Publish(topics.Status(), std::string(agent::kStatusOnline), true);
        publisher.Publish(topics.State("picture.brightness"), "0", true);
    }
    Panel panel(folder, broker.Address(),
                QString::fromStdString((folder.Path() / "state").string()));
    if (!panel.Started()) {
        std::fprintf(stderr, "the panel did not start\n");
        return 1;
    }
    const auto waitStart = Clock::now();
    while (Request(panel.Port(), "GET", "/api/boxes", kBearer).Json().array().size() < boxes) {
        if (Clock::now() - waitStart > std::chrono::seconds(60)) {
            std::fprintf(stderr, "the panel did not take the boxes in 60 s\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EventReader events(panel.Port(), kToken);
    events.WaitFor([](const QJsonObject& e) { return e.value(QStringLiteral("type")) == "hello"; },
                   std::chrono::seconds(5));

    // (box, value) -> when its message went out.
    std::mutex mutex;
    std::map<std::pair<QString, QString>, Clock::time_point> sent;
    std::atomic<bool> done{false};
    std::thread play([&] {
        BrokerClient agents(broker.Port());
        const auto start = Clock::now();
        for (int second = 1; second <= seconds; ++second) {
            const QString value = QString::number(second % 256);
            const QString from = QString::number((second - 1) % 256);
            for (int i = 0; i < boxes; ++i) {
                // Spread over the second, as independent agents would be.
                std::this_thread::sleep_until(start + std::chrono::seconds(second - 1) +
                                              std::chrono::microseconds(1000000LL * i / boxes));
                const agent::AgentTopics topics(BoxName(i));
                {
                    std::lock_guard lock(mutex);
                    sent[{QString::fromStdString(BoxName(i)), value}] = Clock::now();
                }
                agents.Publish(topics.State("picture.brightness"), value.toStdString(), true);
                const std::string record =
                    R"({"time":")" +
                    QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString() +
                    R"(","key":"picture.brightness","from":")" + from.toStdString() +
                    R"(","to":")" + value.toStdString() + R"(","by":"bench","via":"mqtt"})";
                agents.Publish(topics.Changes(), record);
            }
        }
        done = true;
    });

    std::vector<double> all;
    std::vector<double> thisSecond;
    int second = 1;
    auto secondEnds = Clock::now() + std::chrono::seconds(1);
    std::printf("second  changes  p50 ms  p99 ms  max ms\n");
    const auto report = [&] {
        std::printf("%6d  %7zu  %6.1f  %6.1f  %6.1f\n", second, thisSecond.size(),
                    Quantile(thisSecond, 0.5), Quantile(thisSecond, 0.99),
                    thisSecond.empty() ? 0.0
                                       : *std::max_element(thisSecond.begin(), thisSecond.end()));
        std::fflush(stdout);
        all.insert(all.end(), thisSecond.begin(), thisSecond.end());
        thisSecond.clear();
        ++second;
        secondEnds += std::chrono::seconds(1);
    };
    const std::size_t expected =
        static_cast<std::size_t>(boxes) * static_cast<std::size_t>(seconds);
    const auto giveUp = Clock::now() + std::chrono::seconds(seconds + 30);
    while (all.size() + thisSecond.size() < expected && Clock::now() < giveUp) {
        events.WaitFor(
            [&](const QJsonObject& e) {
                const auto now = Clock::now();
                const QJsonObject box = e.value(QStringLiteral("box")).toObject();
                const QString value = box.value(QStringLiteral("state"))
                                          .toObject()
                                          .value(QStringLiteral("picture.brightness"))
                                          .toString();
                std::lock_guard lock(mutex);
                const auto it = sent.find({box.value(QStringLiteral("name")).toString(), value});
                if (it != sent.end()) {
                    thisSecond.push_back(Ms(now - it->second));
                    sent.erase(it);
                }
                return false;
            },
            std::chrono::milliseconds(20));
        if (Clock::now() >= secondEnds) {
            report();
        }
    }
    report();
    play.join();
    std::printf("history on, %d boxes changing once a second for %d s: %zu of %zu changes on the "
                "page, p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
                boxes, seconds, all.size(), expected, Quantile(all, 0.5), Quantile(all, 0.99),
                all.empty() ? 0.0 : *std::max_element(all.begin(), all.end()));
    const auto recorded =
        Request(panel.Port(), "GET", "/api/history?by=bench&limit=10000", kBearer).Json().array();
    std::printf("history entries by the bench (at most 10000 asked): %lld\n",
                static_cast<long long>(recorded.size()));
    return 0;
}

qint64 FolderBytes(const QString& folder) {
    qint64 bytes = 0;
    for (const char* name : {"history.sqlite3", "history.sqlite3-wal", "history.sqlite3-shm"}) {
        bytes += QFileInfo(folder + QLatin1Char('/') + QLatin1String(name)).size();
    }
    return bytes;
}

int RunStore(int records) {
    TempFolder folder;
    const QString stateDir = QString::fromStdString((folder.Path() / "state").string());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const char* const keys[] = {"audio.mute", "picture.brightness", "video.output-format",
                                "genlock.mode", "picture.contrast"};
    const char* const operators[] = {"alice", "bob", "carol", ""};
    qint64 emptyBytes = 0;
    {
        history::HistoryStore store(stateDir, std::chrono::days(36500));
        store.Commit();
        emptyBytes = FolderBytes(stateDir);
        const auto start = Clock::now();
        for (int i = 0; i < records; ++i) {
            // A day's worth of changes spread over the last 30 days.
            store.Add({now - (static_cast<qint64>(records - i) * 30 * 86400000LL) / records,
                       QString::fromStdString(BoxName(i % 500)), QLatin1String(keys[i % 5]),
                       QString::number(i % 256), QString::number((i + 1) % 256),
                       QLatin1String(operators[i % 4]),
                       i % 4 == 3 ? QStringLiteral("box") : QStringLiteral("mqtt")});
            if (i % 500 == 499) {
                store.Commit(); // a fifth of a second's worth at 2500 a second
            }
        }
        store.Commit();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("%d records written in batches of 500: %.1f s, %.0f records/s\n", records,
                    seconds, records / seconds);
    }
    const qint64 bytes = FolderBytes(stateDir);
    std::printf("database: %.1f MB for %d records; growth %.1f MB per million records "
                "(%.0f bytes a record, indexes included)\n",
                bytes / 1e6, records, (bytes - emptyBytes) / 1e6 * 1e6 / records,
                static_cast<double>(bytes - emptyBytes) / records);

    MosquittoBroker broker(folder.Path());
    Panel panel(folder, broker.Address(), stateDir);
    if (!panel.Started()) {
        std::fprintf(stderr, "the panel did not start\n");
        return 1;
    }
    for (const QByteArray& query :
         {QByteArray("limit=1000"), QByteArray("box=box123&limit=1000"),
          QByteArray("key=genlock.mode&limit=1000"), QByteArray("by=carol&limit=1000"),
          QByteArray("key=genlock.mode&by=alice&limit=1000"),
          QByteArray("limit=1000&format=csv")}) {
        std::vector<double> times;
        qsizetype size = 0;
        for (int run = 0; run < 20; ++run) {
            const auto start = Clock::now();
            const auto answer = Request(panel.Port(), "GET", "/api/history?" + query, kBearer);
            times.push_back(Ms(Clock::now() - start));
            size = answer.body.size();
            if (answer.status != 200) {
                std::fprintf(stderr, "%s answered %d\n", query.constData(), answer.status);
                return 1;
            }
        }
        std::printf("GET /api/history?%s over %d records (%lld bytes): median %.1f ms, "
                    "worst %.1f ms of 20\n",
                    query.constData(), records, static_cast<long long>(size), Quantile(times, 0.5),
                    Quantile(times, 1.0));
    }
    return 0;
}

int Usage() {
    std::fprintf(stderr, "usage: tessivar_history_bench load [--boxes N] [--seconds S]\n"
                         "       tessivar_history_bench store [--records N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        return Usage();
    }
    int boxes = 500;
    int seconds = 30;
    int records = 1000000;
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (i + 1 >= arguments.size()) {
            return Usage();
        }
        const int value = arguments[++i].toInt();
        if (argument == QLatin1String("--boxes")) {
            boxes = value;
        } else if (argument == QLatin1String("--seconds")) {
            seconds = value;
        } else if (argument == QLatin1String("--records")) {
            records = value;
        } else {
            return Usage();
        }
    }
    if (boxes < 1 || seconds < 1 || records < 1) {
        return Usage();
    }
    if (arguments[1] == QLatin1String("load")) {
        return RunLoad(boxes, seconds);
    }
    if (arguments[1] == QLatin1String("store")) {
        return RunStore(records);
    }
    return Usage();
}
