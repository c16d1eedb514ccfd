/*
 * Declares the broker options on a command-line parser and turns the parsed result into a
 * BrokerChoice that a session can be opened with. AddBrokerOptions has to run before the command
 * line is parsed, since BrokerChoiceFrom looks the options up by the same constants.
 * BrokerChoiceFrom stops at the first bad option, so address and version errors surface before
 * credentials are looked for.
 */
#include "BrokerOptions.h"

#include "BrokerCredentials.h"

#include <QCommandLineOption>

#include <filesystem>
#include <optional>

namespace agent {
namespace {

const QString kBroker = QStringLiteral("broker");
const QString kCredentials = QStringLiteral("credentials");
const QString kCaFile = QStringLiteral("cafile");
const QString kMqttVersion = QStringLiteral("mqtt-version");

// Compares the text exactly: "5" and "3.1.1" pass, while "5.0" or "3.1" throws. A missing option
// is no error and leaves the choice to the session.
MqttVersion VersionFrom(const QCommandLineParser& parser) {
    if (!parser.isSet(kMqttVersion)) {
        return MqttVersion::Automatic;
    }
    const QString text = parser.value(kMqttVersion);
    if (text == QLatin1String("5")) {
        return MqttVersion::V5;
    }
    if (text == QLatin1String("3.1.1")) {
        return MqttVersion::V311;
    }
    throw BrokerUsageError("--mqtt-version takes 5 or 3.1.1");
}

} // namespace

void AddBrokerOptions(QCommandLineParser& parser) {
    parser.addOption(
        {kBroker, QStringLiteral("The MQTT broker: HOST or HOST:PORT (1883; 8883 with --cafile)."),
         QStringLiteral("host[:port]")});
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
    parser.addOption(
        {kMqttVersion,
         QStringLiteral("Speak MQTT 5 or 3.1.1 only (default: 5, and 3.1.1 when the broker "
                        "refuses 5)."),
         QStringLiteral("5|3.1.1")});
}

BrokerChoice BrokerChoiceFrom(const QCommandLineParser& parser) {
    if (!parser.isSet(kBroker)) {
        throw BrokerUsageError("--broker HOST[:PORT] is required");
    }
    BrokerChoice choice;
    // Read before the address, because whether a CA file is given decides the port of a bare HOST:
    // 1883 without one, 8883 with one.
    choice.session.caFile = parser.value(kCaFile).toStdString();
    const auto address =
        ParseBrokerAddress(parser.value(kBroker).toStdString(), !choice.session.caFile.empty());
    if (!address) {
        throw BrokerUsageError("--broker takes HOST or HOST:PORT with a port from 1 to 65535");
    }
    choice.address = *address;
    choice.session.host = address->host;
    choice.session.port = address->port;
    choice.session.version = VersionFrom(parser);

    // Stays without a value when --credentials is absent, so that FindCredentials can tell "no
    // file named" from a path.
    std::optional<std::filesystem::path> file;
    if (parser.isSet(kCredentials)) {
        file = parser.value(kCredentials).toStdString();
    }
    const FoundCredentials found = FindCredentials(file, ProcessEnvironment());
    choice.session.credentials = found.credentials;
    choice.credentialsSource = found.source;
    return choice;
}

} // namespace agent
