#pragma once
// The provider's TCP side: consumers connect to ADDR:PORT and speak S101.
// Everything happens on the agent's thread: the server's descriptor (an
// epoll set of the listening socket and every consumer) joins the agent's
// wait, and Serve() does what is ready without blocking.
//
// Bounds, so one consumer cannot hurt the others or the agent:
// - at most kMaxConsumers at once; one more is closed as it connects;
// - a message over maxMessage bytes, or anything S101 or Glow cannot
//   decode, disconnects its consumer, logged once;
// - a consumer that stops reading is dropped once maxBacklog bytes wait for
//   it, instead of holding the agent's memory.

#include "EmberProvider.h"
#include "S101.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace ember {

inline constexpr std::size_t kMaxConsumers = 16;
// A set or getDirectory is a few dozen bytes; the whole tree of the box is
// a few kilobytes. Nothing a consumer needs to send comes near this.
inline constexpr std::size_t kMaxMessage = 64 * 1024;
inline constexpr std::size_t kMaxBacklog = 1024 * 1024;

struct EmberSetupError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct EmberAddress {
    std::string host;
    std::uint16_t port = 0;
    std::string Text() const;
};

// "ADDR:PORT" (IPv6 in brackets: [::1]:9000); nullopt when either is missing
// or the port is not 1-65535.
std::optional<EmberAddress> ParseEmberAddress(const std::string& text);

struct EmberServerOptions {
    EmberAddress address;
    std::size_t maxConsumers = kMaxConsumers;
    std::size_t maxMessage = kMaxMessage;
    std::size_t maxBacklog = kMaxBacklog;
};

class EmberServer {
public:
    using Log = std::function<void(const std::string&)>;

    // Listens at the address; EmberSetupError when it cannot.
    EmberServer(const EmberServerOptions& options, Log log);
    ~EmberServer();
    EmberServer(const EmberServer&) = delete;
    EmberServer& operator=(const EmberServer&) = delete;

    // Readable when a consumer connects, sends, or can take more.
    int WakeFd() const { return m_epoll; }
    std::uint16_t Port() const { return m_port; }
    std::size_t Consumers() const { return m_consumers.size(); }

    // The provider that answers; set before the first Serve().
    void Attach(EmberProvider& provider) { m_provider = &provider; }
    // Does what is ready, without blocking.
    void Serve();
    // Queues a Glow message for a consumer.
    void Send(ConsumerId id, const GlowRoot& root);

private:
    struct Connection {
        int fd = -1;
        std::string address;
        S101Reader reader;
        std::vector<std::uint8_t> out;
        std::size_t outSent = 0;
        bool writing = false; // EPOLLOUT asked for
        bool closing = false; // to be closed once Serve() gets to it
    };

    void Accept();
    void Read(ConsumerId id);
    void Write(ConsumerId id);
    void Queue(ConsumerId id, const std::vector<std::uint8_t>& bytes);
    void Drop(ConsumerId id, const std::string& why);
    void CloseDropped();

    EmberServerOptions m_options;
    Log m_log;
    int m_listen = -1;
    int m_epoll = -1;
    std::uint16_t m_port = 0;
    ConsumerId m_nextId = 1;
    std::map<ConsumerId, Connection> m_consumers;
    EmberProvider* m_provider = nullptr;
    bool m_refusalLogged = false;
};

} // namespace ember
