#include "PanelCommand.h"

#include "DescriptorLimit.h"
#include "HistoryOptions.h"
#include "ListenAddress.h"
#include "PanelBroker.h"
#include "PanelHosts.h"
#include "PanelServer.h"
#include "PanelTls.h"
#include "PanelToken.h"

#include "OperatorsFile.h"

#include "BrokerCredentials.h"
#include "BrokerOptions.h"

#include "ExitStatus.h"
#include "UsageText.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <variant>

namespace panel {
namespace {

// The panel's own options, each with its help and its value's name.
const QCommandLineOption kListen(QStringLiteral("listen"),
                                 QStringLiteral("Serve the page and API on ADDR:PORT (default "
                                                "127.0.0.1:%1).")
                                     .arg(kDefaultPanelPort),
                                 QStringLiteral("addr:port"));
const QCommandLineOption kTokenFile(
    QStringLiteral("token-file"),
    QStringLiteral("The token every request needs, from FILE's first line (the file must not be "
                   "open to every user). Otherwise one is made and printed."),
    QStringLiteral("file"));
const QCommandLineOption kOperators(
    QStringLiteral("operators"),
    QStringLiteral("Operators log in with a name and password (or send their API token) and act "
                   "within their role; FILE as tessivar operators writes it. Otherwise "
                   "$CREDENTIALS_DIRECTORY/operators when systemd hands it over. Without either "
                   "the panel's single token acts as an admin, and with either --token-file is "
                   "not used."),
    QStringLiteral("file"));
const QCommandLineOption
    kTlsCert(QStringLiteral("tls-cert"),
             QStringLiteral("Serve HTTPS with the certificate (PEM) in FILE; needs --tls-key."),
             QStringLiteral("file"));
const QCommandLineOption kTlsKey(QStringLiteral("tls-key"),
                                 QStringLiteral("The private key (PEM, unencrypted) of "
                                                "--tls-cert."),
                                 QStringLiteral("file"));
const QCommandLineOption
    kMaxBoxes(QStringLiteral("max-boxes"),
              QStringLiteral("Keep at most N boxes; messages about more are refused (default %1).")
                  .arg(kDefaultMaxBoxes),
              QStringLiteral("n"));
const QCommandLineOption kStatusSettleOption(
    QStringLiteral("status-settle"),
    QStringLiteral("After a reconnection to the broker, wait S seconds for the agents to come "
                   "back before the history records their statuses, so that a broker's restart "
                   "is no status change of the boxes (default %1).")
        .arg(std::chrono::duration_cast<std::chrono::seconds>(kStatusSettle).count()),
    QStringLiteral("s"));
const QCommandLineOption kPublicUrl(
    QStringLiteral("public-url"),
    QStringLiteral("The address users open the panel at, when it is not the listen address (a "
                   "reverse proxy's, https://panel.example): its host is accepted in the Host "
                   "header and its origin for changes. May be given more than once."),
    QStringLiteral("url"));

int Usage(std::FILE* err, const QString& problem) {
    cmdline::BadUsage(err, QStringLiteral("tessivar panel"), problem);
    return cmdline::kExitUsage;
}

int Failed(std::FILE* err, const QString& problem) {
    std::fprintf(err, "tessivar panel: %s\n", qPrintable(problem));
    return cmdline::kExitFailed;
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
    parser.addOptions({kListen, kTokenFile, kOperators, kTlsCert, kTlsKey, kMaxBoxes,
                       kStatusSettleOption, kPublicUrl});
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
    PanelServerOptions options;
    if (parser.isSet(kMaxBoxes)) {
        bool isNumber = false;
        options.fleet.maxBoxes = parser.value(kMaxBoxes).toLongLong(&isNumber);
        if (!isNumber || options.fleet.maxBoxes < 1) {
            return Usage(err, QStringLiteral("--max-boxes takes a number of at least 1"));
        }
    }
    if (parser.isSet(kStatusSettleOption)) {
        bool isNumber = false;
        const double seconds = parser.value(kStatusSettleOption).toDouble(&isNumber);
        if (!isNumber || seconds < 0 || seconds > 3600) {
            return Usage(err, QStringLiteral("--status-settle takes seconds from 0 to 3600"));
        }
        options.statusSettle = std::chrono::milliseconds(static_cast<qint64>(seconds * 1000));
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
        store =
            std::make_unique<history::HistoryStore>(choice.folder, std::chrono::days(choice.days));
    } catch (const history::HistoryError& error) {
        return Failed(err, QString::fromStdString(error.what()));
    }
    Log(err, QStringLiteral("history in %1").arg(store->FilePath()));

    try {
        PanelBroker connection(session);
        options.token = token;
        options.operators = std::move(book);
        options.tls = tls;
        const bool hasOperators = options.operators.has_value();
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
        const QString address =
            hasOperators || parser.isSet(kTokenFile)
                ? bound.Url(tls.has_value()) + QLatin1Char('/')
                : bound.Url(tls.has_value()) + QStringLiteral("/?token=") + token;
        std::fprintf(out, "%s\n", qPrintable(address));
        std::fflush(out);
        return QCoreApplication::exec() == 0 ? cmdline::kExitDone : cmdline::kExitFailed;
    } catch (const agent::MqttSetupError& error) {
        return Failed(err, QString::fromStdString(error.what()));
    }
}

} // namespace panel
