#pragma once
// A facility in a test's folder: a mosquitto broker of its own, agents
// (`tessivar serve`) on simulated boxes, each box with its state file and
// call log, and `tessivar panel` on a free port with a token file. Programs
// run as separate processes, as an administrator starts them; the rig stops
// them at the end.

#include "BrokerClient.h"
#include "HttpClient.h"
#include "MosquittoBroker.h"
#include "TempFolder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace panel::test {

inline constexpr int kProcessWaitMs = 20000;
inline const QByteArray kToken = "panel-test-token-0123456789abcdef";

inline QProcessEnvironment ProgramEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TESSIVAR_MQTT_USERNAME",
          "TESSIVAR_MQTT_PASSWORD", "CREDENTIALS_DIRECTORY"}) {
        env.remove(QString::fromLatin1(name));
    }
    return env;
}

// A box whose agent is online and has published its values.
inline bool Online(const QJsonObject& box) {
    return box.value("status").toString() == "online" &&
           box.value("state").toObject().contains("audio.mute");
}

// The writes in a call log after its first `skip` bytes.
inline std::string WritesAfter(const std::string& log, std::size_t skip) {
    std::string writes;
    std::size_t at = skip;
    while (at < log.size()) {
        const std::size_t end = log.find('\n', at);
        const std::string line = log.substr(at, end - at);
        if (line.rfind("TRELDA_SET_", 0) == 0) {
            writes += line + "\n";
        }
        at = end == std::string::npos ? log.size() : end + 1;
    }
    return writes;
}

// A program the rig started; killed at the end unless it ended before.
class Program {
public:
    Program(const QStringList& arguments, const QProcessEnvironment& env) {
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(TESSIVAR_PROGRAM), arguments);
    }
    ~Program() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kProcessWaitMs);
        }
    }
    // SIGTERM and the exit code; -1 when it did not end in time.
    int Terminate() {
        m_process.terminate();
        if (!m_process.waitForFinished(kProcessWaitMs) ||
            m_process.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        return m_process.exitCode();
    }
    // The first line on stdout; empty when none came in time.
    QString FirstLine() {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(kProcessWaitMs)) {
                return {};
            }
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    QProcess& Process() { return m_process; }

private:
    QProcess m_process;
};

// A broker account a program or the watcher logs in with; empty: none.
struct Account {
    std::string user;
    std::string password;
};

class PanelRig {
public:
    // `setup`: the broker's accounts and access list; the watcher, which
    // reads everything, logs in as `watcher`.
    explicit PanelRig(test_support::BrokerSetup setup = {}, const Account& watcher = {})
        : m_broker(m_folder.Path(), std::move(setup)),
          m_watcher(m_broker.Port(), watcher.user, watcher.password) {
        m_watcher.Subscribe("#");
    }

    test_support::BrokerClient& Broker() { return m_watcher; }
    // Stops the broker, or starts it again on its port, as its
    // administrator would.
    void StopBroker() { m_broker.Stop(); }
    bool StartBroker() { return m_broker.Start(); }
    const test_support::TempFolder& Folder() const { return m_folder; }
    std::string BrokerAddress() const { return m_broker.Address(); }
    int BrokerPort() const { return m_broker.Port(); }

    // Starts an agent for a simulated box named `name`, logged in as
    // `account`, with `extra` arguments, and waits until it says it is
    // online; false when it did not.
    bool StartAgent(const std::string& name, const Account& account = {},
                    const QStringList& extra = {}) {
        QProcessEnvironment env = ProgramEnvironment();
        env.insert(QStringLiteral("TRELDA_SIM_STATE"), Path(name + ".ini"));
        env.insert(QStringLiteral("TRELDA_SIM_LOG"), Path(name + ".log"));
        // The agents' own state (their locks), as systemd's StateDirectory= gives it.
        env.insert(QStringLiteral("STATE_DIRECTORY"), Path("agent-state"));
        LogIn(env, account);
        m_agents[name] = std::make_unique<Program>(
            QStringList{QStringLiteral("serve"), QStringLiteral("--broker"),
                        QString::fromStdString(m_broker.Address()), QStringLiteral("--name"),
                        QString::fromStdString(name), QStringLiteral("-q")} +
                extra,
            env);
        return m_watcher.WaitFor("tolvik/" + name + "/status", "online",
                                 std::chrono::milliseconds(kProcessWaitMs));
    }
    int StopAgent(const std::string& name) { return m_agents.at(name)->Terminate(); }

    // The broker stopped and started again on its port: without persistence
    // it forgets every retained message.
    bool RestartBroker() {
        m_broker.Stop();
        return m_broker.Start();
    }
    // The simulated box's state file of `name`'s agent.
    QString StateFile(const std::string& name) const { return Path(name + ".ini"); }
    // The panel's history store (--state-dir of StartPanel).
    QString HistoryFile() const { return Path("state/history.sqlite3"); }

    // The simulated box's call log: every line written so far.
    std::string CallLog(const std::string& name) const {
        return test_support::ReadBytes(m_folder / (name + ".log"));
    }
    // Unplugs (false) or plugs in (true) the simulated box of `name`.
    void Attach(const std::string& name, bool attached) const {
        const auto file = m_folder / (name + ".ini");
        std::string text = test_support::ReadBytes(file);
        const std::string from = attached ? "\nattached=0" : "\nattached=1";
        const auto at = text.find(from);
        if (at != std::string::npos) {
            text.replace(at, from.size(), attached ? "\nattached=1" : "\nattached=0");
        }
        test_support::WriteBytes(file, text);
    }

    // Starts the panel with `extra` arguments (a token file is given unless
    // `extra` names one), logged in as `account`, and waits for the address
    // it prints.
    QString StartPanel(QStringList extra = {}, const Account& account = {}) {
        m_panelPort = static_cast<quint16>(test_support::FreeLocalPort());
        if (!extra.contains(QStringLiteral("--token-file")) &&
            !extra.contains(QStringLiteral("--no-token-file"))) {
            const auto file = m_folder.Write("token", kToken.toStdString() + "\n");
            ::chmod(file.c_str(), 0600);
            extra << QStringLiteral("--token-file") << QString::fromStdString(file.string());
        }
        extra.removeAll(QStringLiteral("--no-token-file"));
        QProcessEnvironment env = ProgramEnvironment();
        LogIn(env, account);
        // The history in the test's folder; kept across restarts of the panel.
        if (!extra.contains(QStringLiteral("--state-dir"))) {
            extra << QStringLiteral("--state-dir") << Path("state");
        }
        m_panel = std::make_unique<Program>(
            QStringList{QStringLiteral("panel"), QStringLiteral("--broker"),
                        QString::fromStdString(m_broker.Address()), QStringLiteral("--listen"),
                        QStringLiteral("127.0.0.1:%1").arg(m_panelPort)} +
                extra,
            env);
        return m_panel->FirstLine();
    }
    Program& Panel() { return *m_panel; }
    quint16 PanelPort() const { return m_panelPort; }

    HttpAnswer Get(const QByteArray& path, const Headers& headers = Bearer()) const {
        return Request(m_panelPort, "GET", path, headers);
    }
    // The count of tolvik_panel_refused_total{reason="REASON"} on /metrics
    // (asked from an address of its own); -1 when it is not there.
    qint64 Refused(const QByteArray& reason) const {
        const QByteArray text =
            Request(m_panelPort, "GET", "/metrics", Bearer(), {}, QStringLiteral("127.0.0.99"))
                .body;
        const QByteArray line = "tolvik_panel_refused_total{reason=\"" + reason + "\"} ";
        const qsizetype at = text.indexOf(line);
        if (at < 0) {
            return -1;
        }
        return text.mid(at + line.size(), text.indexOf('\n', at) - at - line.size()).toLongLong();
    }
    // Waits until that count reaches `count`; the last count seen.
    qint64 WaitForRefused(const QByteArray& reason, qint64 count) const {
        const auto deadline = std::chrono::steady_clock::now() + test_support::kMqttWait;
        qint64 seen = Refused(reason);
        while (seen < count && std::chrono::steady_clock::now() < deadline) {
            // The panel takes the broker's messages as they come; look
            // again shortly (bounded by the deadline above).
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            seen = Refused(reason);
        }
        return seen;
    }
    HttpAnswer Send(const QByteArray& method, const QByteArray& path, const QByteArray& body,
                    const Headers& headers = Bearer()) const {
        return Request(m_panelPort, method, path, headers, body);
    }
    static Headers Bearer() { return {{"Authorization", "Bearer " + kToken}}; }

    // Waits until GET /api/history?QUERY answers entries that `ready`
    // takes; the last list seen.
    QJsonArray WaitForHistory(const QByteArray& query,
                              const std::function<bool(const QJsonArray&)>& ready) {
        const auto deadline = std::chrono::steady_clock::now() + test_support::kMqttWait;
        QJsonArray entries;
        while (std::chrono::steady_clock::now() < deadline) {
            entries = Get("/api/history?" + query).Json().array();
            if (ready(entries)) {
                return entries;
            }
            // The record comes from the agent through the broker; look
            // again shortly (bounded by the deadline above).
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return entries;
    }

    // Waits until GET /api/boxes shows `count` boxes for which `ready`
    // holds; the last list seen.
    QJsonArray WaitForBoxes(qsizetype count, const std::function<bool(const QJsonObject&)>& ready,
                            const Headers& headers = Bearer()) const {
        const auto deadline = std::chrono::steady_clock::now() + test_support::kMqttWait;
        QJsonArray boxes;
        while (std::chrono::steady_clock::now() < deadline) {
            boxes = Get("/api/boxes", headers).Json().array();
            qsizetype good = 0;
            for (const QJsonValue& box : boxes) {
                good += ready(box.toObject()) ? 1 : 0;
            }
            if (good == count) {
                return boxes;
            }
            // The panel takes the broker's retained picture as it comes;
            // look again shortly (bounded by the deadline above).
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return boxes;
    }

private:
    static void LogIn(QProcessEnvironment& env, const Account& account) {
        if (!account.user.empty()) {
            env.insert(QStringLiteral("TESSIVAR_MQTT_USERNAME"),
                       QString::fromStdString(account.user));
            env.insert(QStringLiteral("TESSIVAR_MQTT_PASSWORD"),
                       QString::fromStdString(account.password));
        }
    }
    QString Path(const std::string& name) const {
        return QString::fromStdString((m_folder / name).string());
    }

    test_support::TempFolder m_folder;
    test_support::MosquittoBroker m_broker;
    test_support::BrokerClient m_watcher;
    std::map<std::string, std::unique_ptr<Program>> m_agents;
    std::unique_ptr<Program> m_panel;
    quint16 m_panelPort = 0;
};

} // namespace panel::test
