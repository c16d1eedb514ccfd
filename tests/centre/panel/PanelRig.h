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

#include <QFile>
#include <QJsonArray>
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

class PanelRig {
public:
    PanelRig() : m_broker(m_folder.Path()), m_watcher(m_broker.Port()) { m_watcher.Subscribe("#"); }

    test_support::BrokerClient& Broker() { return m_watcher; }
    const test_support::TempFolder& Folder() const { return m_folder; }
    std::string BrokerAddress() const { return m_broker.Address(); }

    // Starts an agent for a simulated box named `name` and waits until it
    // says it is online; false when it did not.
    bool StartAgent(const std::string& name) {
        QProcessEnvironment env = ProgramEnvironment();
        env.insert(QStringLiteral("TRELDA_SIM_STATE"), Path(name + ".ini"));
        env.insert(QStringLiteral("TRELDA_SIM_LOG"), Path(name + ".log"));
        m_agents[name] = std::make_unique<Program>(
            QStringList{QStringLiteral("serve"), QStringLiteral("--broker"),
                        QString::fromStdString(m_broker.Address()), QStringLiteral("--name"),
                        QString::fromStdString(name), QStringLiteral("-q")},
            env);
        return m_watcher.WaitFor("tolvik/" + name + "/status", "online",
                                 std::chrono::milliseconds(kProcessWaitMs));
    }
    int StopAgent(const std::string& name) { return m_agents.at(name)->Terminate(); }

    // Publishes the key catalogue of tests/centre/panel/fixtures/keys.json
    // as the agent for `name` would.
    bool PublishKeys(const std::string& name) {
        QFile file(QStringLiteral(PANEL_FIXTURES "/keys.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            return false;
        }
        return m_watcher.Publish("tolvik/" + name + "/keys", file.readAll().toStdString(), true);
    }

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
    // `extra` names one) and waits for the address it prints.
    QString StartPanel(QStringList extra = {}) {
        m_panelPort = static_cast<quint16>(test_support::FreeLocalPort());
        if (!extra.contains(QStringLiteral("--token-file")) &&
            !extra.contains(QStringLiteral("--no-token-file"))) {
            const auto file = m_folder.Write("token", kToken.toStdString() + "\n");
            ::chmod(file.c_str(), 0600);
            extra << QStringLiteral("--token-file") << QString::fromStdString(file.string());
        }
        extra.removeAll(QStringLiteral("--no-token-file"));
        m_panel = std::make_unique<Program>(
            QStringList{QStringLiteral("panel"), QStringLiteral("--broker"),
                        QString::fromStdString(m_broker.Address()), QStringLiteral("--listen"),
                        QStringLiteral("127.0.0.1:%1").arg(m_panelPort)} +
                extra,
            ProgramEnvironment());
        return m_panel->FirstLine();
    }
    Program& Panel() { return *m_panel; }
    quint16 PanelPort() const { return m_panelPort; }

    HttpAnswer Get(const QByteArray& path, const Headers& headers = Bearer()) const {
        return Request(m_panelPort, "GET", path, headers);
    }
    HttpAnswer Send(const QByteArray& method, const QByteArray& path, const QByteArray& body,
                    const Headers& headers = Bearer()) const {
        return Request(m_panelPort, method, path, headers, body);
    }
    static Headers Bearer() { return {{"Authorization", "Bearer " + kToken}}; }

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
