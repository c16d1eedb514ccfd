#include "PanelCommand.h"

#include "HistoryOptions.h"
#include "ListenAddress.h"
#include "PanelBroker.h"
#include "PanelServer.h"
#include "PanelToken.h"

#include "BrokerCredentials.h"
#include "BrokerOptions.h"

#include "UsageText.h"

#include <QCoreApplication>

#include <memory>
#include <string>
#include <variant>

namespace panel {
namespace {

const QString kListen = QStringLiteral("listen");
const QString kTokenFile = QStringLiteral("token-file");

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

    const auto historyChoice = HistoryChoiceFrom(parser);
    if (const QString* problem = std::get_if<QString>(&historyChoice)) {
        return Usage(err, *problem);
    }

    agent::SessionOptions session = broker.session;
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
        PanelServerOptions options;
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
        QObject::connect(&connection, &PanelBroker::ConnectionChanged, &server,
                         [&server](bool connected, const QString&) {
                             if (connected) {
                                 server.BrokerConnected();
                             }
                         });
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
