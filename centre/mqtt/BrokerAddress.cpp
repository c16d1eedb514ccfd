/*
 * Splits HOST[:PORT] into its parts and joins them again for messages. Parsing first finds where
 * the host ends, by bracket or by a single colon, then checks host and port alike for both forms;
 * the default port stands unless one is given.
 */
#include "BrokerAddress.h"

#include <charconv>

namespace agent {
namespace {

std::optional<int> ParsePort(std::string_view text) {
    int port = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, port);
    // from_chars() stops at the first character that is no digit, so `stop` must be the end:
    // "1883x" is refused, as are "0" and "65536".
    if (text.empty() || error != std::errc() || stop != end || port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

} // namespace

std::string BrokerAddress::Text() const {
    // The host is held without brackets, so a colon in it marks an IPv6 address.
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<BrokerAddress> ParseBrokerAddress(std::string_view text, bool tls) {
    BrokerAddress address;
    address.port = tls ? kMqttTlsPort : kMqttPort;
    std::string_view host = text;
    std::string_view port;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        // In "[::1]:8883" the bracket closes at 4: the host is "::1" and the rest ":8883".
        host = text.substr(1, close - 1);
        const auto rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (!rest.starts_with(':')) {
                return std::nullopt;
            }
            port = rest.substr(1);
            if (port.empty()) {
                return std::nullopt;
            }
        }
    } else if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        if (text.find(':', colon + 1) != std::string_view::npos) {
            return std::nullopt; // a bare IPv6 address: its port would be ambiguous
        }
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        // Refused here because an empty port further down means none was given.
        if (port.empty()) {
            return std::nullopt;
        }
    }
    if (host.empty() || host.find_first_of(" \t/") != std::string_view::npos) {
        return std::nullopt;
    }
    if (!port.empty()) {
        const auto number = ParsePort(port);
        if (!number) {
            return std::nullopt;
        }
        address.port = *number;
    }
    address.host = std::string(host);
    return address;
}

} // namespace agent
