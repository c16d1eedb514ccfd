#pragma once
// The options of every tessivar command that reaches the broker (serve,
// panel): --broker, --credentials, --cafile and --mqtt-version, and the
// session settings they give.

#include "BrokerAddress.h"
#include "MqttSession.h"

#include <QCommandLineParser>

#include <stdexcept>
#include <string>

namespace agent {

void AddBrokerOptions(QCommandLineParser& parser);

// One of the options is missing or takes no such value (bad usage): the
// text names the option and what it takes.
class BrokerUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BrokerChoice {
    BrokerAddress address;
    // Host, port, CA file, MQTT version and credentials set; the rest of the
    // session's settings are the command's.
    SessionOptions session;
    // Where the credentials came from, for the command's log.
    std::string credentialsSource;
};

// Throws BrokerUsageError, or CredentialsError for a credentials file that
// cannot be used.
BrokerChoice BrokerChoiceFrom(const QCommandLineParser& parser);

} // namespace agent
