#pragma once
// The user name and password the agent gives the broker. They come from a
// file or the environment, never from the command line (where every user of
// the machine can read them), and the password is never written to a log.
//
// Where they are looked for, first found wins:
//   1. the file named by --credentials FILE;
//   2. systemd's credential "mqtt" ($CREDENTIALS_DIRECTORY/mqtt, from
//      LoadCredential= in the unit);
//   3. TESSIVAR_MQTT_USERNAME and TESSIVAR_MQTT_PASSWORD;
//   4. none: the agent connects without a user name.
//
// A credentials file holds "username=NAME" and "password=SECRET" lines
// (blank lines and lines starting with # are skipped). The password is taken
// as written after "=", spaces included; only the line end is dropped. The
// file must not be readable by every user of the machine.

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace agent {

struct BrokerCredentials {
    std::string username;
    std::string password;
};

// A credentials file that cannot be used; the text names the file and the
// reason, never its contents.
class CredentialsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The value of an environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
EnvironmentLookup ProcessEnvironment();

BrokerCredentials ReadCredentialsFile(const std::filesystem::path& file);

struct FoundCredentials {
    std::optional<BrokerCredentials> credentials;
    std::string source; // for a log line: where they came from, or "none"
};

// Throws CredentialsError for a file that is named or present but unusable,
// and for a password in the environment without a user name.
FoundCredentials FindCredentials(const std::optional<std::filesystem::path>& file,
                                 const EnvironmentLookup& environment);

} // namespace agent
