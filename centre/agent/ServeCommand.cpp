#include "ServeCommand.h"

#include "AgentName.h"
#include "AgentService.h"
#include "BrokerCredentials.h"
#include "BrokerOptions.h"
#include "LockStateFile.h"
#include "StateFolder.h"

#include "SignalEvents.h"
#include "UsageText.h"

#include <QCommandLineOption>

#include <csignal>

#include <memory>
#include <optional>
#include <string>

namespace agent {
namespace {

const QString kName = QStringLiteral("name");
const QString kDiscovery = QStringLiteral("discovery");
const QString kVerbose = QStringLiteral("verbose");
const QString kQuiet = QStringLiteral("quiet");
const QString kEmber = QStringLiteral("ember");
const QString kStateDir = QStringLiteral("state-dir");

int Usage(std::FILE* err, const std::string& problem) {
    cmdline::BadUsage(err, QStringLiteral("tessivar serve"), QString::fromStdString(problem));
    return cmdline::kExitUsage;
}

int Failed(std::FILE* err, const std::string& problem) {
    std::fprintf(err, "tessivar serve: %s\n", problem.c_str());
    return cmdline::kExitFailed;
}

} // namespace

void AddServeOptions(QCommandLineParser& parser) {
    AddBrokerOptions(parser);
    parser.addOption(
        {kName,
         QStringLiteral(
             "Topics tolvik/NAME/..., client id tessivar-NAME (default: the host name)."),
         QStringLiteral("name")});
    parser.addOption(
        {kDiscovery,
         QStringLiteral("Publish discovery messages for controllers (homeassistant/...).")});
    parser.addOption(
        {kEmber,
         QStringLiteral("Also provide the box as an Ember+ tree at ADDR:PORT (e.g. "
                        "192.0.2.10:9000). Ember+ has no login: bind it to the control "
                        "network only."),
         QStringLiteral("addr:port")});
    parser.addOption(
        {kStateDir,
         QStringLiteral("Keep the agent's state (the box's lock on air) in DIR, made owner-only "
                        "(default: $STATE_DIRECTORY, else $XDG_STATE_HOME/tessivar or "
                        "~/.local/state/tessivar)."),
         QStringLiteral("dir")});
    parser.addOption(
        {{QStringLiteral("v"), kVerbose}, QStringLiteral("Also log every value published.")});
    parser.addOption(
        {{QStringLiteral("q"), kQuiet}, QStringLiteral("Log only what ends the agent.")});
}

int RunServe(const QCommandLineParser& parser, const QStringList& arguments, AgentBox& box,
             std::FILE* err, const PeerMaker& makePeer) {
    if (!arguments.isEmpty()) {
        return Usage(err, "unexpected argument '" + arguments.first().toStdString() + "'");
    }
    BrokerChoice broker;
    try {
        broker = BrokerChoiceFrom(parser);
    } catch (const BrokerUsageError& error) {
        return Usage(err, error.what());
    } catch (const CredentialsError& error) {
        return Failed(err, error.what());
    }
    const std::string name =
        parser.isSet(kName) ? parser.value(kName).toStdString() : DefaultAgentName();
    if (const auto problem = NameProblem(name)) {
        return Usage(err, "--name " + name + ": " + *problem);
    }

    const std::filesystem::path stateFolder =
        parser.isSet(kStateDir) ? std::filesystem::path(parser.value(kStateDir).toStdString())
                                : DefaultStateFolder();
    try {
        PrepareStateFolder(stateFolder);
    } catch (const StateFolderError& error) {
        return Failed(err, error.what());
    }

    const bool quiet = parser.isSet(kQuiet);
    const auto log = [err, quiet](const std::string& line) {
        if (!quiet) {
            std::fprintf(err, "tessivar serve: %s\n", line.c_str());
            std::fflush(err);
        }
    };
    log("broker " + broker.address.Text() + (broker.session.caFile.empty() ? "" : " (TLS)") +
        ", MQTT " + VersionText(broker.session.version) + ", name " + name +
        ", credentials: " + broker.credentialsSource + ", state in " + stateFolder.string());

    ServiceOptions options;
    options.broker = broker.session;
    options.name = name;
    options.stateFile = LockStateFileIn(stateFolder, name);
    options.discovery = parser.isSet(kDiscovery);
    options.log = log;
    if (parser.isSet(kVerbose) && !quiet) {
        options.trace = log;
    }

    std::unique_ptr<AgentPeer> peer;
    if (parser.isSet(kEmber)) {
        if (!makePeer) {
            return Usage(err, "--ember: this build has no Ember+ provider");
        }
        try {
            peer = makePeer(parser.value(kEmber).toStdString(), box, name, log);
        } catch (const PeerUsageError& error) {
            return Usage(err, std::string("--ember ") + parser.value(kEmber).toStdString() + ": " +
                                  error.what());
        } catch (const std::runtime_error& error) {
            return Failed(err, error.what());
        }
        options.peer = peer.get();
    }

    // SIGINT and SIGTERM make the agent's stop descriptor readable.
    cmdline::SignalEvents stopSignals({SIGINT, SIGTERM});
    ServiceResult result;
    try {
        result = RunAgentService(box, options, stopSignals.ReadFd());
    } catch (const MqttSetupError& error) {
        return Failed(err, error.what());
    }
    switch (result.end) {
    case ServiceEnd::Stopped:
        log("stopped");
        return cmdline::kExitDone;
    case ServiceEnd::NameTaken:
        Failed(err, "another agent already serves '" + name + "' on " + broker.address.Text() +
                        " (" + result.detail + "); stop it or give this one another --name");
        return kServeNameTaken;
    case ServiceEnd::BrokerUnreachable:
        return Failed(err,
                      "cannot reach the broker at " + broker.address.Text() + ": " + result.detail);
    case ServiceEnd::TakenOver:
        Failed(err, "another agent took over '" + name + "' on " + broker.address.Text() + " (" +
                        result.detail + "); stopping");
        return kServeNameTaken;
    }
    return cmdline::kExitFailed;
}

} // namespace agent
