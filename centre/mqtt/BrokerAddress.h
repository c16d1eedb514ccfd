#pragma once
// --broker HOST[:PORT]: a host name, an IPv4 address or an IPv6 address in
// brackets ([::1]:1883), with an optional port. Without a port: 1883, or
// 8883 when the connection uses TLS.

#include <optional>
#include <string>
#include <string_view>

namespace agent {

inline constexpr int kMqttPort = 1883;
inline constexpr int kMqttTlsPort = 8883;

struct BrokerAddress {
    std::string host;
    int port = kMqttPort;

    // HOST:PORT as given back in messages ([v6]:PORT for IPv6).
    std::string Text() const;
};

// nullopt when the text is no host, or its port is not 1-65535.
std::optional<BrokerAddress> ParseBrokerAddress(std::string_view text, bool tls);

} // namespace agent
