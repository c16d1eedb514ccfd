#include "PanelCommand.h"

#include "ListenAddress.h"
#include "PanelBroker.h"
#include "PanelServer.h"
#include "PanelTls.h"
#include "PanelToken.h"

#include "OperatorsFile.h"

#include "BrokerCredentials.h"
#include "BrokerOptions.h"

#include "UsageText.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <string>

namespace panel {
namespace {

const QString kListen = QStringLiteral("listen");
const QString kTokenFile = QStringLiteral("token-file");
const QString kOperators = QStringLiteral("operators");
const QString kTlsCert = QStringLiteral("tls-cert");
const QString kTlsKey = QStringLiteral("tls-key");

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

// --operators FILE, or the service's credential "operators"; empty when
// neither: the panel then has its single token.
QString OperatorsFileOf(const QCommandLineParser& parser) {
    if (parser.isSet(kOperators)) {
        return parser.value(kOperators);
    }
    const QString credentials = qEnvironmentVariable("CREDENTIALS_DIRECTORY");
    if (!credentials.isEmpty()) {
        const QString file = credentials + QStringLiteral("/operators");
        if (QFileInfo::exists(file)) {
            return file;
        }
    }
    return {};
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
        {kOperators,
         QStringLiteral("Operators log in with a name and password (or send their API token) "
                        "and act within their role; FILE as tessivar operators writes it. "
                        "Otherwise $CREDENTIALS_DIRECTORY/operators when systemd hands it "
                        "over. Without either the panel's single token acts as an admin, and "
                        "with either --token-file is not used."),
         QStringLiteral("file")});
    parser.addOption({kTlsCert,
                      QStringLiteral("Serve HTTPS with the certificate (PEM) in FILE; needs "
                                     "--tls-key."),
                      QStringLiteral("file")});
    parser.addOption({kTlsKey, QStringLiteral("The private key (PEM, unencrypted) of --tls-cert."),
                      QStringLiteral("file")});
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

    if (parser.isSet(kTlsCert) != parser.isSet(kTlsKey)) {
        return Usage(err, QStringLiteral("--tls-cert and --tls-key go together"));
    }
    std::optional<QSslConfiguration> tls;
    if (parser.isSet(kTlsCert)) {
        try {
            tls = ServerTls(parser.value(kTlsCert), parser.value(kTlsKey));
        } catch (const TlsSetupError& error) {
            return Failed(err, QString::fromStdString(error.what()));
        }
    }
    const QString operatorsFile = OperatorsFileOf(parser);
    std::optional<operators::OperatorBook> book;
    if (!operatorsFile.isEmpty()) {
        try {
            book.emplace(operators::ReadOperatorsFile(operatorsFile));
        } catch (const operators::OperatorsFileError& error) {
            return Failed(err, QString::fromStdString(error.what()));
        }
        if (book->Size() == 0) {
            return Failed(err, QStringLiteral("operators file %1 names no operator; add one with "
                                              "tessivar operators add")
                                   .arg(operatorsFile));
        }
        Log(err, QStringLiteral("operators from %1: %2 (each logs in; no panel token)")
                     .arg(operatorsFile)
                     .arg(book->Size()));
    }
    if (!listen->address.isLoopback() && !tls) {
        Log(err, QStringLiteral("warning: listening on %1 without TLS: %2 cross the network in "
                                "the clear; give --tls-cert and --tls-key")
                     .arg(listenText, book ? QStringLiteral("passwords, session cookies and "
                                                            "tokens would")
                                           : QStringLiteral("the token would")));
    }

    agent::SessionOptions session = broker.session;
    // Each panel has a client id of its own: several may watch one facility.
    session.clientId = "tessivar-panel-" + GenerateToken().left(12).toStdString();
    QString token;
    if (!book) {
        try {
            token = parser.isSet(kTokenFile) ? ReadTokenFile(parser.value(kTokenFile))
                                             : GenerateToken();
        } catch (const TokenFileError& error) {
            return Failed(err, QString::fromStdString(error.what()));
        }
    }
    Log(err, QStringLiteral("broker %1%2, credentials: %3")
                 .arg(QString::fromStdString(broker.address.Text()),
                      session.caFile.empty() ? QString() : QStringLiteral(" (TLS)"),
                      QString::fromStdString(broker.credentialsSource)));

    try {
        PanelBroker connection(session);
        PanelServerOptions options;
        options.token = token;
        options.operators = std::move(book);
        options.tls = tls;
        const bool hasOperators = options.operators.has_value();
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
        const QString address =
            hasOperators || parser.isSet(kTokenFile)
                ? bound.Url(tls.has_value()) + QLatin1Char('/')
                : bound.Url(tls.has_value()) + QStringLiteral("/?token=") + token;
        std::fprintf(out, "%s\n", qPrintable(address));
        std::fflush(out);
        return QCoreApplication::exec() == 0 ? kPanelStopped : kPanelFailed;
    } catch (const agent::MqttSetupError& error) {
        return Failed(err, QString::fromStdString(error.what()));
    }
}

} // namespace panel
