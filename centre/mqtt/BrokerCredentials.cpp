/*
 * Looks for the broker's user name and password in a named file, a systemd credential and two
 * environment variables, in that order, and returns them with a text naming the source. Both kinds
 * of file go through one reader, which checks the permission bits before it opens the file. A file
 * that is chosen but unusable throws and does not fall through to the next source.
 */
#include "BrokerCredentials.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace agent {
namespace {

constexpr const char* kSystemdCredential = "mqtt";

std::string TrimSpaces(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    // A text of nothing but spaces and tabs becomes empty.
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

void RefuseOpenToEveryone(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        throw CredentialsError("cannot read credentials file " + file.string() + ": " +
                               std::strerror(errno));
    }
    // One permission bit for others is enough to refuse: mode 0640 passes and 0644 does not.
    if ((info.st_mode & S_IRWXO) != 0) {
        throw CredentialsError("credentials file " + file.string() +
                               " is open to every user; chmod o-rwx it first");
    }
}

} // namespace

EnvironmentLookup ProcessEnvironment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) {
            return std::nullopt;
        }
        // Copied at once, since a later change of the environment may invalidate the pointer. A
        // variable that is set but empty gives an empty text, not nullopt.
        return std::string(value);
    };
}

BrokerCredentials ReadCredentialsFile(const std::filesystem::path& file) {
    RefuseOpenToEveryone(file);
    std::ifstream in(file);
    if (!in) {
        throw CredentialsError("cannot read credentials file " + file.string());
    }
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // getline() drops only the newline; the rest of a CRLF line end would become part of the
        // password.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Used only to spot blank and comment lines. The values are cut from `line`, so " password
        // = a b " gives the password " a b ".
        const std::string trimmed = TrimSpaces(line);
        if (trimmed.empty() || trimmed.front() == '#') {
            continue;
        }
        // The first "=" splits the line, so a password may contain more of them. A line without
        // one gets an empty key and is refused below.
        const auto equals = line.find('=');
        const std::string key =
            equals == std::string::npos ? "" : TrimSpaces(line.substr(0, equals));
        if (key == "username") {
            username = TrimSpaces(line.substr(equals + 1));
        } else if (key == "password") {
            password = line.substr(equals + 1);
        } else {
            // The line may hold a secret: say where it is, not what it says.
            throw CredentialsError("credentials file " + file.string() + " line " +
                                   std::to_string(number) +
                                   ": expected username=NAME or password=SECRET");
        }
    }
    // Only the user name is required; a missing password becomes an empty one.
    if (!username || username->empty()) {
        throw CredentialsError("credentials file " + file.string() + " has no username=");
    }
    return {*username, password.value_or(std::string())};
}

FoundCredentials FindCredentials(const std::optional<std::filesystem::path>& file,
                                 const EnvironmentLookup& environment) {
    if (file) {
        return {ReadCredentialsFile(*file), "file " + file->string()};
    }
    if (const auto directory = environment("CREDENTIALS_DIRECTORY")) {
        const std::filesystem::path loaded = std::filesystem::path(*directory) / kSystemdCredential;
        // A credentials directory without this file is no error: the search goes on to the
        // variables.
        if (std::filesystem::exists(loaded)) {
            return {ReadCredentialsFile(loaded), "systemd credential " + loaded.string()};
        }
    }
    const auto username = environment("TESSIVAR_MQTT_USERNAME");
    const auto password = environment("TESSIVAR_MQTT_PASSWORD");
    // An empty user name counts as not set, so together with a password it leads to the error
    // below.
    if (username && !username->empty()) {
        return {BrokerCredentials{*username, password.value_or(std::string())},
                "environment (TESSIVAR_MQTT_USERNAME)"};
    }
    if (password) {
        throw CredentialsError("TESSIVAR_MQTT_PASSWORD is set but TESSIVAR_MQTT_USERNAME is not");
    }
    return {std::nullopt, "none"};
}

} // namespace agent
