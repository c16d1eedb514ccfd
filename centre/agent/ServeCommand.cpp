#include "ServeCommand.h"

#include "AgentName.h"
#include "AgentService.h"
#include "BrokerCredentials.h"
#include "BrokerOptions.h"

#include "SignalEvents.h"
#include "UsageText.h"

#include <QCommandLineOption>

#include <csignal>

#include <optional>
#include <string>

namespace agent {
namespace {

const QString kName = QStringLiteral("name");
const QString kDiscovery = QStringLiteral("discovery");
const QString kVerbose = QStringLiteral("verbose");
const QString kQuiet = QStringLiteral("quiet");

int Usage(std::FILE* err, const std::string& problem) {
    cmdline::BadUsage(err, QStringLiteral("tessivar serve"), QString::fromStdString(problem));
    return kServeUsage;
}

int Failed(std::FILE* err, const std::string& problem) {
    std::fprintf(err, "tessivar serve: %s\n", problem.c_str());
    return kServeFailed;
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
        {{QStringLiteral("v"), kVerbose}, QStringLiteral("Also log every value published.")});
    parser.addOption(
        {{QStringLiteral("q"), kQuiet}, QStringLiteral("Log only what ends the agent.")});
}

int RunServe(const QCommandLineParser& parser, const QStringList& arguments, AgentBox& box,
             std::FILE* err) {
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

    const bool quiet = parser.isSet(kQuiet);
    const auto log = [err, quiet](const std::string& line) {
        if (!quiet) {
            std::fprintf(err, "tessivar serve: %s\n", line.c_str());
            std::fflush(err);
        }
    };
    log("broker " + broker.address.Text() + (broker.session.caFile.empty() ? "" : " (TLS)") +
        ", MQTT " + VersionText(broker.session.version) + ", name " + name +
        ", credentials: " + broker.credentialsSource);

    ServiceOptions options;
    options.broker = broker.session;
    options.name = name;
    options.discovery = parser.isSet(kDiscovery);
    options.log = log;
    if (parser.isSet(kVerbose) && !quiet) {
        options.trace = log;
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
        return kServeStopped;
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
    return kServeFailed;
}

} // namespace agent
