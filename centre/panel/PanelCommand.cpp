#include "PanelCommand.h"

#include "ListenAddress.h"
#include "PanelBroker.h"
#include "PanelServer.h"
#include "PanelToken.h"

#include "centre/agent/BrokerAddress.h"
#include "centre/agent/BrokerCredentials.h"

#include <QCoreApplication>

#include <string>

namespace panel {
namespace {

const QString kBroker = QStringLiteral("broker");
const QString kListen = QStringLiteral("listen");
const QString kTokenFile = QStringLiteral("token-file");
const QString kCredentials = QStringLiteral("credentials");
const QString kCaFile = QStringLiteral("cafile");

int Usage(std::FILE* err, const QString& problem) {
    std::fprintf(err, "tessivar panel: %s; see tessivar panel --help\n", qPrintable(problem));
    return kPanelUsage;
}

int Failed(std::FILE* err, const QString& problem) {
    std::fprintf(err, "tessivar panel: %s\n", qPrintable(problem));
    return kPanelFailed;
}

void Log(std::FILE* err, const QString& line) {
    std::fprintf(err, "tessivar panel: %s\n", qPrintable(line));
    std::fflush(err);
}

} // namespace

void AddPanelOptions(QCommandLineParser& parser) {
    parser.addOption(
        {kBroker, QStringLiteral("The MQTT broker: HOST or HOST:PORT (1883; 8883 with --cafile)."),
         QStringLiteral("host[:port]")});
    parser.addOption({kListen,
                      QStringLiteral("Serve the page and API on ADDR:PORT (default "
                                     "127.0.0.1:%1).")
                          .arg(kDefaultPanelPort),
                      QStringLiteral("addr:port")});
    parser.addOption(
        {kTokenFile,
         QStringLiteral("The token every request needs, from FILE's first line (the file must "
                        "not be open to every user). Otherwise one is made and printed."),
         QStringLiteral("file")});
    parser.addOption(
        {kCredentials,
         QStringLiteral("Broker user name and password from FILE (username=, password= lines). "
                        "Otherwise $CREDENTIALS_DIRECTORY/mqtt, or TESSIVAR_MQTT_USERNAME and "
                        "TESSIVAR_MQTT_PASSWORD."),
         QStringLiteral("file")});
    parser.addOption(
        {kCaFile,
         QStringLiteral("Connect with TLS, trusting the certificate authorities in FILE (PEM)."),
         QStringLiteral("file")});
}

int RunPanel(const QCommandLineParser& parser, const QStringList& arguments, std::FILE* out,
             std::FILE* err) {
    if (!arguments.isEmpty()) {
        return Usage(err, QStringLiteral("unexpected argument '%1'").arg(arguments.first()));
    }
    if (!parser.isSet(kBroker)) {
        return Usage(err, QStringLiteral("--broker HOST[:PORT] is required"));
    }
    const std::string caFile = parser.value(kCaFile).toStdString();
    const auto broker =
        agent::ParseBrokerAddress(parser.value(kBroker).toStdString(), !caFile.empty());
    if (!broker) {
        return Usage(err, QStringLiteral("--broker takes HOST or HOST:PORT with a port from 1 to "
                                         "65535"));
    }
    const QString listenText = parser.isSet(kListen)
                                   ? parser.value(kListen)
                                   : QStringLiteral("127.0.0.1:%1").arg(kDefaultPanelPort);
    const auto listen = ParseListenAddress(listenText);
    if (!listen) {
        return Usage(err, QStringLiteral("--listen takes ADDR:PORT (an IP address of this machine "
                                         "or localhost, a port from 1 to 65535)"));
    }

    QString token;
    agent::SessionOptions session;
    session.host = broker->host;
    session.port = broker->port;
    session.caFile = caFile;
    // Each panel has a client id of its own: several may watch one facility.
    session.clientId = "tessivar-panel-" + GenerateToken().left(12).toStdString();
    try {
        token =
            parser.isSet(kTokenFile) ? ReadTokenFile(parser.value(kTokenFile)) : GenerateToken();
        std::optional<std::filesystem::path> file;
        if (parser.isSet(kCredentials)) {
            file = parser.value(kCredentials).toStdString();
        }
        const agent::FoundCredentials found =
            agent::FindCredentials(file, agent::ProcessEnvironment());
        session.credentials = found.credentials;
        Log(err, QStringLiteral("broker %1%2, credentials: %3")
                     .arg(QString::fromStdString(broker->Text()),
                          caFile.empty() ? QString() : QStringLiteral(" (TLS)"),
                          QString::fromStdString(found.source)));
    } catch (const TokenFileError& error) {
        return Failed(err, QString::fromStdString(error.what()));
    } catch (const agent::CredentialsError& error) {
        return Failed(err, QString::fromStdString(error.what()));
    }

    try {
        PanelBroker connection(session);
        PanelServerOptions options;
        options.token = token;
        PanelServer server(
            [&connection](const QString& topic, const QByteArray& payload, bool retain) {
                return connection.Publish(topic, payload, retain);
            },
            options);
        QObject::connect(&connection, &PanelBroker::MessageArrived, &server,
                         &PanelServer::TakeMessage);
        QObject::connect(&connection, &PanelBroker::ConnectionChanged,
                         [err](bool connected, const QString& reason) {
                             Log(err, connected
                                          ? QStringLiteral("connected to the broker")
                                          : QStringLiteral("broker connection lost: ") + reason);
                         });
        ListenAddress bound = *listen;
        bound.port = server.Listen(listen->address, listen->port);
        if (bound.port == 0) {
            return Failed(err, QStringLiteral("cannot listen on %1").arg(listenText));
        }
        connection.Start();
        const QString address = parser.isSet(kTokenFile)
                                    ? bound.Url() + QLatin1Char('/')
                                    : bound.Url() + QStringLiteral("/?token=") + token;
        std::fprintf(out, "%s\n", qPrintable(address));
        std::fflush(out);
        return QCoreApplication::exec() == 0 ? kPanelStopped : kPanelFailed;
    } catch (const agent::MqttSetupError& error) {
        return Failed(err, QString::fromStdString(error.what()));
    }
}

} // namespace panel
