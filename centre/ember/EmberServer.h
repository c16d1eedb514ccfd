#pragma once
// The provider's TCP side: consumers connect to ADDR:PORT and speak S101.
// Everything happens on the agent's thread: the server's descriptor (an
// epoll set of the listening socket, every consumer and a timer for the
// time-outs) joins the agent's wait, and Serve() does what is ready without
// blocking.
//
// Bounds, so one consumer cannot hurt the others or the agent:
// - at most kMaxConsumers at once; one more is closed as it connects;
// - a message over maxMessage bytes, or anything S101 or Glow cannot
//   decode, disconnects its consumer, logged once;
// - a consumer that stops reading is dropped once maxBacklog bytes wait for
//   it, instead of holding the agent's memory;
// - a frame not finished frameTimeout (5 s) after its first byte came drops
//   its consumer, logged once: consumers that send part of a frame and wait
//   hold no place longer than that;
// - a consumer that sends nothing, not even a keep-alive request, for
//   idleTimeout (30 s) is dropped, logged once. Consumers ask for a
//   keep-alive every few seconds; one that stopped is gone.

#include "EmberProvider.h"
#include "S101.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ember {

inline constexpr std::size_t kMaxConsumers = 16;
// A set or getDirectory is a few dozen bytes; the whole tree of the box is
// a few kilobytes. Nothing a consumer needs to send comes near this.
inline constexpr std::size_t kMaxMessage = 64 * 1024;
inline constexpr std::size_t kMaxBacklog = 1024 * 1024;
// A frame is a few kilobytes at most: on any network a consumer sends it in
// far less than this.
inline constexpr std::chrono::milliseconds kFrameTimeout{5000};
// Several keep-alive requests missed in a row.
inline constexpr std::chrono::milliseconds kIdleTimeout{30000};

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
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    EmberAddress address;
    std::size_t maxConsumers = kMaxConsumers;
    std::size_t maxMessage = kMaxMessage;
    std::size_t maxBacklog = kMaxBacklog;
    std::chrono::milliseconds frameTimeout = kFrameTimeout;
    std::chrono::milliseconds idleTimeout = kIdleTimeout;
    // The clock the time-outs are counted on; a test moves its own by hand.
    Now now = &Clock::now;
};

class EmberServer {
public:
    using Log = std::function<void(const std::string&)>;

    // Listens at the address; EmberSetupError when it cannot.
    EmberServer(const EmberServerOptions& options, Log log);
    ~EmberServer();
    EmberServer(const EmberServer&) = delete;
    EmberServer& operator=(const EmberServer&) = delete;

    // Readable when a consumer connects, sends, or can take more, or when a
    // time-out falls due.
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
    using Clock = EmberServerOptions::Clock;

    struct Connection {
        Connection(int socket, std::string from, std::size_t maxMessage, Clock::time_point now)
            : fd(socket), address(std::move(from)), reader(maxMessage), heard(now) {}

        int fd = -1;
        std::string address;
        S101Reader reader;
        std::vector<std::uint8_t> out;
        std::size_t outSent = 0;
        bool writing = false;         // EPOLLOUT asked for
        bool closing = false;         // to be closed once Serve() gets to it
        Clock::time_point heard;      // connected, or its last bytes came
        Clock::time_point frameBegan; // the frame in progress began
    };

    void Accept();
    void Read(ConsumerId id);
    void Write(ConsumerId id);
    void Queue(ConsumerId id, const std::vector<std::uint8_t>& bytes);
    void Drop(ConsumerId id, const std::string& why);
    void DropTimedOut(Clock::time_point now);
    void CloseDropped();
    // When the connection's time-out falls due, as things stand.
    Clock::time_point DueAt(const Connection& connection) const;
    // Sets the timer to the first time-out due, or stops it.
    void ArmTimer(Clock::time_point now);

    EmberServerOptions m_options;
    Log m_log;
    int m_listen = -1;
    int m_epoll = -1;
    int m_timer = -1;
    std::uint16_t m_port = 0;
    ConsumerId m_nextId = 1;
    std::map<ConsumerId, Connection> m_consumers;
    EmberProvider* m_provider = nullptr;
    bool m_refusalLogged = false;
};

} // namespace ember
