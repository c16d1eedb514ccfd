#include "EmberServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace ember {
namespace {

constexpr std::uint64_t kListenTag = 0;
constexpr std::uint64_t kTimerTag = ~std::uint64_t{0}; // consumers count up from 1
constexpr std::size_t kReadChunk = 16 * 1024;
constexpr int kBacklog = 16;

std::string PeerAddress(const sockaddr_storage& peer) {
    char host[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
        return "[" + std::string(host) + "]:" + std::to_string(ntohs(v6.sin6_port));
    }
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
    ::inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(v4.sin_port));
}

} // namespace

std::string EmberAddress::Text() const {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<EmberAddress> ParseEmberAddress(const std::string& text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) {
        return std::nullopt;
    }
    std::string host = text.substr(0, colon);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') {
            return std::nullopt;
        }
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return std::nullopt; // an IPv6 address goes in brackets
    }
    const std::string port = text.substr(colon + 1);
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int number = std::stoi(port);
    if (number < 1 || number > 65535) {
        return std::nullopt;
    }
    return EmberAddress{host, static_cast<std::uint16_t>(number)};
}

EmberServer::EmberServer(const EmberServerOptions& options, Log log)
    : m_options(options), m_log(std::move(log)) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(options.address.port);
    if (const int error = ::getaddrinfo(options.address.host.c_str(), port.c_str(), &hints, &found);
        error != 0) {
        throw EmberSetupError("cannot resolve " + options.address.Text() + ": " +
                              ::gai_strerror(error));
    }
    std::string problem;
    for (const addrinfo* at = found; at != nullptr && m_listen < 0; at = at->ai_next) {
        const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                at->ai_protocol);
        if (fd < 0) {
            problem = std::strerror(errno);
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, at->ai_addr, at->ai_addrlen) != 0 || ::listen(fd, kBacklog) != 0) {
            problem = std::strerror(errno);
            ::close(fd);
            continue;
        }
        m_listen = fd;
    }
    ::freeaddrinfo(found);
    if (m_listen < 0) {
        throw EmberSetupError("cannot listen at " + options.address.Text() + ": " + problem);
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&bound), &length);
    m_port =
        ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(bound).sin6_port
                                          : reinterpret_cast<const sockaddr_in&>(bound).sin_port);
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    epoll_event listen{};
    listen.events = EPOLLIN;
    listen.data.u64 = kListenTag;
    epoll_event timer{};
    timer.events = EPOLLIN;
    timer.data.u64 = kTimerTag;
    if (m_epoll < 0 || m_timer < 0 || ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_listen, &listen) != 0 ||
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_timer, &timer) != 0) {
        const std::string why = std::strerror(errno);
        ::close(m_listen);
        if (m_epoll >= 0) {
            ::close(m_epoll);
        }
        if (m_timer >= 0) {
            ::close(m_timer);
        }
        throw EmberSetupError("cannot watch the Ember+ socket: " + why);
    }
}

EmberServer::~EmberServer() {
    for (auto& [id, connection] : m_consumers) {
        ::close(connection.fd);
    }
    ::close(m_listen);
    ::close(m_epoll);
    ::close(m_timer);
}

void EmberServer::Serve() {
    epoll_event events[32];
    int count = 0;
    do {
        count = ::epoll_wait(m_epoll, events, 32, 0);
    } while (count < 0 && errno == EINTR);
    for (int i = 0; i < count; ++i) {
        const std::uint64_t tag = events[i].data.u64;
        if (tag == kListenTag) {
            Accept();
            continue;
        }
        if (tag == kTimerTag) {
            continue; // the time-outs are looked at below, on every call
        }
        const auto id = static_cast<ConsumerId>(tag);
        if (events[i].events & EPOLLOUT) {
            Write(id);
        }
        if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
            Read(id);
        }
    }
    const Clock::time_point now = m_options.now();
    DropTimedOut(now);
    CloseDropped();
    ArmTimer(now);
}

void EmberServer::Accept() {
    while (true) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return; // EAGAIN: all taken; anything else: the next wake tries again
        }
        const std::string address = PeerAddress(peer);
        if (m_consumers.size() >= m_options.maxConsumers) {
            // Logged once while the provider is full, not once per attempt.
            if (!m_refusalLogged) {
                m_log("Ember+ consumer " + address + " refused: " +
                      std::to_string(m_options.maxConsumers) + " consumers are connected");
                m_refusalLogged = true;
            }
            ::close(fd);
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const ConsumerId id = m_nextId++;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = static_cast<std::uint64_t>(id);
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
            ::close(fd);
            continue;
        }
        m_consumers.try_emplace(id, fd, address, m_options.maxMessage, m_options.now());
        m_log("Ember+ consumer " + address + " connected");
        if (m_provider) {
            m_provider->Connected(id, address);
        }
    }
}

void EmberServer::Read(ConsumerId id) {
    std::uint8_t buffer[kReadChunk];
    const Clock::time_point now = m_options.now();
    while (true) {
        const auto found = m_consumers.find(id);
        if (found == m_consumers.end() || found->second.closing) {
            return;
        }
        Connection& connection = found->second;
        const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
        if (got == 0) {
            Drop(id, "disconnected");
            return;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                Drop(id, std::string("lost (") + std::strerror(errno) + ")");
            }
            return;
        }
        connection.heard = now;
        const std::uint64_t begun = connection.reader.FramesBegun();
        std::vector<S101Event> events;
        try {
            connection.reader.Feed(
                std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(got)), events);
        } catch (const S101Error& error) {
            Drop(id, std::string("disconnected: it sent what cannot be decoded (") + error.what() +
                         ")");
            return;
        }
        if (connection.reader.FramesBegun() != begun) {
            connection.frameBegan = now;
        }
        for (S101Event& event : events) {
            if (m_consumers.find(id) == m_consumers.end() || m_consumers.at(id).closing) {
                return;
            }
            switch (event.kind) {
            case S101Event::Kind::KeepAliveRequest:
                Queue(id, S101KeepAliveResponse());
                break;
            case S101Event::Kind::KeepAliveResponse:
                break;
            case S101Event::Kind::Message: {
                GlowRoot root;
                try {
                    root = DecodeGlow(event.message);
                } catch (const std::runtime_error& error) {
                    Drop(id, std::string("disconnected: it sent what cannot be decoded (") +
                                 error.what() + ")");
                    return;
                }
                if (m_provider) {
                    m_provider->Message(id, root);
                }
                break;
            }
            }
        }
    }
}

void EmberServer::Send(ConsumerId id, const GlowRoot& root) {
    Queue(id, S101Frames(EncodeGlow(root)));
}

void EmberServer::Queue(ConsumerId id, const std::vector<std::uint8_t>& bytes) {
    const auto found = m_consumers.find(id);
    if (found == m_consumers.end() || found->second.closing) {
        return;
    }
    Connection& connection = found->second;
    if (connection.out.size() - connection.outSent + bytes.size() > m_options.maxBacklog) {
        Drop(id, "dropped: it stopped reading (" +
                     std::to_string(connection.out.size() - connection.outSent) +
                     " bytes waiting)");
        return;
    }
    connection.out.insert(connection.out.end(), bytes.begin(), bytes.end());
    Write(id);
}

void EmberServer::Write(ConsumerId id) {
    const auto found = m_consumers.find(id);
    if (found == m_consumers.end() || found->second.closing) {
        return;
    }
    Connection& connection = found->second;
    while (connection.outSent < connection.out.size()) {
        const ssize_t sent = ::send(connection.fd, connection.out.data() + connection.outSent,
                                    connection.out.size() - connection.outSent, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                Drop(id, std::string("lost (") + std::strerror(errno) + ")");
                return;
            }
            break;
        }
        connection.outSent += static_cast<std::size_t>(sent);
    }
    if (connection.outSent == connection.out.size()) {
        connection.out.clear();
        connection.outSent = 0;
    }
    const bool pending = !connection.out.empty();
    if (pending != connection.writing) {
        epoll_event event{};
        event.events = pending ? EPOLLIN | EPOLLOUT : EPOLLIN;
        event.data.u64 = static_cast<std::uint64_t>(id);
        ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, connection.fd, &event);
        connection.writing = pending;
    }
}

void EmberServer::Drop(ConsumerId id, const std::string& why) {
    const auto found = m_consumers.find(id);
    if (found == m_consumers.end() || found->second.closing) {
        return;
    }
    // Closed later, in Serve(): the provider may be walking its consumers
    // when a send finds one that stopped reading.
    found->second.closing = true;
    m_log("Ember+ consumer " + found->second.address + " " + why);
}

EmberServer::Clock::time_point EmberServer::DueAt(const Connection& connection) const {
    const Clock::time_point silent = connection.heard + m_options.idleTimeout;
    if (!connection.reader.InFrame()) {
        return silent;
    }
    return std::min(silent, connection.frameBegan + m_options.frameTimeout);
}

void EmberServer::DropTimedOut(Clock::time_point now) {
    for (const auto& [id, connection] : m_consumers) {
        if (connection.closing || now < DueAt(connection)) {
            continue;
        }
        if (connection.reader.InFrame() && now >= connection.frameBegan + m_options.frameTimeout) {
            Drop(id, "dropped: a frame still unfinished " +
                         std::to_string(m_options.frameTimeout.count()) +
                         " ms after its first byte");
        } else {
            Drop(id, "dropped: nothing heard from it for " +
                         std::to_string(m_options.idleTimeout.count()) +
                         " ms, not even a keep-alive request");
        }
    }
}

void EmberServer::ArmTimer(Clock::time_point now) {
    std::optional<Clock::time_point> first;
    for (const auto& [id, connection] : m_consumers) {
        if (!connection.closing) {
            const Clock::time_point due = DueAt(connection);
            first = first ? std::min(*first, due) : due;
        }
    }
    itimerspec when{}; // all zero: stopped
    if (first) {
        // Zero would stop the timer: a time-out due already fires at once.
        const auto left = std::max<Clock::duration>(*first - now, std::chrono::nanoseconds(1));
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        when.it_value.tv_sec = static_cast<time_t>(seconds.count());
        when.it_value.tv_nsec = static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
    }
    // Setting it also clears an expiry already counted, so the wake
    // descriptor is not left readable.
    ::timerfd_settime(m_timer, 0, &when, nullptr);
}

void EmberServer::CloseDropped() {
    for (auto at = m_consumers.begin(); at != m_consumers.end();) {
        if (!at->second.closing) {
            ++at;
            continue;
        }
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, at->second.fd, nullptr);
        ::close(at->second.fd);
        const ConsumerId id = at->first;
        at = m_consumers.erase(at);
        m_refusalLogged = false;
        if (m_provider) {
            m_provider->Disconnected(id);
        }
    }
}

} // namespace ember
