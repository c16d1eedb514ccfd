#include "PanelCommand.h"

#include "DescriptorLimit.h"
#include "HistoryOptions.h"
#include "ListenAddress.h"
#include "PanelBroker.h"
#include "PanelHosts.h"
#include "PanelServer.h"
#include "PanelToken.h"

#include "BrokerCredentials.h"
#include "BrokerOptions.h"

#include "UsageText.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>
#include <string>
#include <variant>

namespace panel {
namespace {

const QString kListen = QStringLiteral("listen");
const QString kTokenFile = QStringLiteral("token-file");
const QString kMaxBoxes = QStringLiteral("max-boxes");
const QString kPublicUrl = QStringLiteral("public-url");

int Usage(std::FILE* err, const QString& problem) {
    cmdline::BadUsage(err, QStringLiteral("tessivar panel"), problem);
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
    agent::AddBrokerOptions(parser);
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
        {kMaxBoxes,
         QStringLiteral("Keep at most N boxes; messages about more are refused (default %1).")
             .arg(kDefaultMaxBoxes),
         QStringLiteral("n")});
    parser.addOption(
        {kPublicUrl,
         QStringLiteral("The address users open the panel at, when it is not the listen address "
                        "(a reverse proxy's, https://panel.example): its host is accepted in the "
                        "Host header and its origin for changes. May be given more than once."),
         QStringLiteral("url")});
    AddHistoryOptions(parser);
}

int RunPanel(const QCommandLineParser& parser, const QStringList& arguments, std::FILE* out,
             std::FILE* err) {
    if (!arguments.isEmpty()) {
        return Usage(err, QStringLiteral("unexpected argument '%1'").arg(arguments.first()));
    }
    agent::BrokerChoice broker;
    try {
        broker = agent::BrokerChoiceFrom(parser);
    } catch (const agent::BrokerUsageError& error) {
        return Usage(err, QString::fromStdString(error.what()));
    } catch (const agent::CredentialsError& error) {
        return Failed(err, QString::fromStdString(error.what()));
    }
    const QString listenText = parser.isSet(kListen)
                                   ? parser.value(kListen)
                                   : QStringLiteral("127.0.0.1:%1").arg(kDefaultPanelPort);
    const auto listen = ParseListenAddress(listenText);
    if (!listen) {
        return Usage(err, QStringLiteral("--listen takes ADDR:PORT (an IP address of this machine "
                                         "or localhost, a port from 1 to 65535)"));
    }

    PanelServerOptions options;
    if (parser.isSet(kMaxBoxes)) {
        bool isNumber = false;
        options.fleet.maxBoxes = parser.value(kMaxBoxes).toLongLong(&isNumber);
        if (!isNumber || options.fleet.maxBoxes < 1) {
            return Usage(err, QStringLiteral("--max-boxes takes a number of at least 1"));
        }
    }
    for (const QString& text : parser.values(kPublicUrl)) {
        const auto url = ParsePublicUrl(text);
        if (!url) {
            return Usage(err, QStringLiteral("--public-url takes an http:// or https:// address "
                                             "with a host, such as https://panel.example"));
        }
        options.publicUrls.append(*url);
    }
    const auto historyChoice = HistoryChoiceFrom(parser);
    if (const QString* problem = std::get_if<QString>(&historyChoice)) {
        return Usage(err, *problem);
    }

    agent::SessionOptions session = broker.session;
    // What no topic may carry is never copied whole off the network.
    session.maxPayload = static_cast<std::size_t>(kMaxBrokerPayloadBytes) + 1;
    // Each panel has a client id of its own: several may watch one facility.
    session.clientId = "tessivar-panel-" + GenerateToken().left(12).toStdString();
    QString token;
    try {
        token =
            parser.isSet(kTokenFile) ? ReadTokenFile(parser.value(kTokenFile)) : GenerateToken();
    } catch (const TokenFileError& error) {
        return Failed(err, QString::fromStdString(error.what()));
    }
    Log(err, QStringLiteral("broker %1%2, credentials: %3")
                 .arg(QString::fromStdString(broker.address.Text()),
                      session.caFile.empty() ? QString() : QStringLiteral(" (TLS)"),
                      QString::fromStdString(broker.credentialsSource)));

    // Every connection takes a descriptor: as many as the system lets this
    // process have, and no more connections than leave some for the rest.
    const DescriptorLimit descriptors = RaiseDescriptorLimit();
    if (descriptors.soft > 0 &&
        descriptors.soft - kReservedDescriptors < options.connections.maxConnections) {
        options.connections.maxConnections =
            std::max<qint64>(1, descriptors.soft - kReservedDescriptors);
        Log(err, QStringLiteral("serving at most %1 connections at once (descriptor limit %2)")
                     .arg(options.connections.maxConnections)
                     .arg(descriptors.soft));
    }
    options.log = [err](const QString& line) { Log(err, line); };
    std::unique_ptr<history::HistoryStore> store;
    try {
        const auto& choice = std::get<HistoryChoice>(historyChoice);
        store = std::make_unique<history::HistoryStore>(choice.folder,
                                                        std::chrono::days(choice.days));
    } catch (const history::HistoryError& error) {
        return Failed(err, QString::fromStdString(error.what()));
    }
    Log(err, QStringLiteral("history in %1").arg(store->FilePath()));

    try {
        PanelBroker connection(session);
        options.token = token;
        options.history = store.get();
        PanelServer server(
            [&connection](const QString& topic, const QByteArray& payload, bool retain,
                          const QString& actor) {
                return connection.Publish(topic, payload, retain, actor);
            },
            options);
        QObject::connect(&connection, &PanelBroker::MessageArrived, &server,
                         &PanelServer::TakeMessage);
        // Without an account the broker is open to anyone who reaches it:
        // said on every connection, so that it is noticed.
        const QString connectedText =
            session.credentials ? QStringLiteral("connected to the broker")
                                : QStringLiteral("connected to the broker without an account; "
                                                 "warning: any client that reaches the broker can "
                                                 "command every box (see the README's facility "
                                                 "network)");
        QObject::connect(&connection, &PanelBroker::ConnectionChanged,
                         [err, connectedText](bool connected, const QString& reason) {
                             Log(err, connected
                                          ? connectedText
                                          : QStringLiteral("broker connection lost: ") + reason);
                         });
        QObject::connect(&connection, &PanelBroker::ConnectionChanged, &server,
                         [&server](bool connected) { server.SetBrokerConnected(connected); });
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
