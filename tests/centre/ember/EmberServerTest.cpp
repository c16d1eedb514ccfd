// The provider's TCP side in the test's process: a consumer that stops
// reading is dropped once its backlog passes the bound, logged once, and
// the others are not held up; consumers that hold a place with half a
// frame or with silence are dropped when their time-out wakes the server.
#include "EmberServer.h"
#include "CaseNames.h"
#include "FakeProviderParts.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ember {
namespace {

constexpr int kWaitMs = 20000;

int Connect(std::uint16_t port, int receiveBuffer) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

void SendGetDirectory(int fd, const Path& path) {
    Element command;
    command.kind = Element::Kind::Command;
    command.command.number = kCommandGetDirectory;
    command.path = path;
    Element node;
    node.kind = Element::Kind::Node;
    node.path = path;
    node.qualified = true;
    node.children.push_back(command);
    const std::vector<std::uint8_t> bytes = S101Frames(EncodeGlow({{node}, std::nullopt}));
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

TEST(EmberServer, AConsumerThatStopsReadingIsDroppedOnce) {
    test::FakeBox box;
    test::FakeDoor door(box);
    std::vector<std::string> log;
    EmberServerOptions options;
    options.address = {"127.0.0.1", 0};
    options.maxBacklog = 4096;
    EmberServer server(options, [&log](const std::string& line) { log.push_back(line); });
    EmberProvider provider(
        box, "rack3", [&server](ConsumerId id, const GlowRoot& root) { server.Send(id, root); });
    provider.Attach(door);
    server.Attach(provider);
    provider.Polled(true);

    const Path delay = provider.Tree().ParameterOfKey("genlock.horizontal-delay")->path;
    const Path genlock(delay.begin(), delay.end() - 1);
    const int stalled = Connect(server.Port(), 1024);
    const int reading = Connect(server.Port(), 0);
    // Both ask for the genlock node; the second reads what comes.
    SendGetDirectory(stalled, genlock);
    SendGetDirectory(reading, genlock);
    while (server.Consumers() < 2) {
        pollfd wake{server.WakeFd(), POLLIN, 0};
        ASSERT_GT(::poll(&wake, 1, kWaitMs), 0);
        server.Serve();
    }
    // The limit moves again and again: every change goes to both.
    int changes = 0;
    while (server.Consumers() == 2 && changes < 200000) {
        ++box.allowedMax;
        provider.Polled(true);
        server.Serve();
        ++changes;
        std::uint8_t drain[65536];
        while (::recv(reading, drain, sizeof drain, MSG_DONTWAIT) > 0) {
        }
    }
    EXPECT_EQ(server.Consumers(), 1u) << changes << " changes";
    std::size_t dropped = 0;
    for (const std::string& line : log) {
        dropped += line.find("stopped reading") != std::string::npos;
    }
    EXPECT_EQ(dropped, 1u);
    ::close(stalled);
    ::close(reading);
}

using namespace std::chrono_literals;

// BOF, slot, message type: a frame begun, never ended.
const std::vector<std::uint8_t> kHalfFrame = {kS101Bof, 0x00, 0x0E};

std::size_t LinesWith(const std::vector<std::string>& log, const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(log.begin(), log.end(),
                      [&text](const auto& line) { return line.find(text) != std::string::npos; }));
}

// A server and its provider in the test's process, and consumers on
// loopback sockets. The time-outs are counted on `clock`, which the test
// moves, unless the rig is made on the real clock.
class ServerRig {
public:
    enum class Time { MovedByHand, Real };

    explicit ServerRig(Time time, EmberServerOptions options = {})
        : server(Options(time, std::move(options)),
                 [this](const std::string& line) { log.push_back(line); }) {
        provider.Attach(door);
        server.Attach(provider);
        provider.Polled(true);
    }
    ~ServerRig() {
        for (const int fd : m_sockets) {
            ::close(fd);
        }
    }

    // A connection that sends `bytes` at once, before the server takes it.
    int Connect(const std::vector<std::uint8_t>& bytes = {}) {
        const int fd = ember::Connect(server.Port(), 0);
        m_sockets.push_back(fd);
        if (!bytes.empty()) {
            ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }
        return fd;
    }
    // Connects `count` consumers, each sending `bytes`, and serves until
    // the server has taken them all and read what they sent.
    std::vector<int> Join(std::size_t count, const std::vector<std::uint8_t>& bytes = {}) {
        const std::size_t before = LinesWith(log, " connected");
        std::vector<int> fds;
        for (std::size_t i = 0; i < count; ++i) {
            fds.push_back(Connect(bytes));
        }
        EXPECT_TRUE(ServeUntil([&] { return LinesWith(log, " connected") == before + count; }));
        Settle();
        return fds;
    }
    // Sends `bytes` and waits until the server has read them.
    void Deliver(int fd, const std::vector<std::uint8_t>& bytes) {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        pollfd wake{server.WakeFd(), POLLIN, 0};
        EXPECT_GT(::poll(&wake, 1, kWaitMs), 0);
        Settle();
    }
    // Moves the clock and lets the server look at it.
    void Advance(std::chrono::milliseconds by) {
        clock += by;
        server.Serve();
    }

    // Serves whatever wakes the server, or `fd` has, until `done` holds;
    // false when it does not within kWaitMs.
    bool ServeUntil(const std::function<bool()>& done, int fd = -1) {
        using std::chrono::steady_clock;
        const steady_clock::time_point end =
            steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!done()) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(end - steady_clock::now());
            pollfd fds[2] = {{server.WakeFd(), POLLIN, 0}, {fd, POLLIN, 0}};
            if (left.count() <= 0 || ::poll(fds, 2, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            if (fds[0].revents & POLLIN) {
                server.Serve();
            }
        }
        return true;
    }
    // Whether the server closes `fd` (what it had sent before is read past).
    bool ClosedByServer(int fd) {
        return ServeUntil([fd] { return Drained(fd) != Socket::Open; }, fd);
    }
    // Whether `fd` is still connected, what the server sent it read past.
    static bool StillOpen(int fd) { return Drained(fd) == Socket::Open; }
    // The next Glow message `fd` receives while the server is served.
    std::optional<GlowRoot> Answer(int fd) {
        S101Reader reader(kMaxMessage);
        std::vector<S101Event> events;
        bool closed = false;
        const auto answered = [&] {
            std::uint8_t buffer[4096];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            closed = got == 0 || (got < 0 && errno != EAGAIN);
            if (got > 0) {
                reader.Feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(got)),
                            events);
            }
            return closed || std::any_of(events.begin(), events.end(), [](const S101Event& e) {
                       return e.kind == S101Event::Kind::Message;
                   });
        };
        if (!ServeUntil(answered, fd) || closed) {
            return std::nullopt;
        }
        for (const S101Event& event : events) {
            if (event.kind == S101Event::Kind::Message) {
                return DecodeGlow(event.message);
            }
        }
        return std::nullopt;
    }

    test::FakeBox box;
    test::FakeDoor door{box};
    std::vector<std::string> log;
    EmberServerOptions::Clock::time_point clock;
    EmberServer server;
    EmberProvider provider{box, "rack3",
                           [this](ConsumerId id, const GlowRoot& root) { server.Send(id, root); }};

private:
    enum class Socket { Open, Closed };

    EmberServerOptions Options(Time time, EmberServerOptions options) {
        options.address = {"127.0.0.1", 0};
        if (time == Time::MovedByHand) {
            options.now = [this] { return clock; };
        }
        return options;
    }
    // Serves until the wake descriptor has nothing more: what the
    // consumers sent is read.
    void Settle() {
        pollfd wake{server.WakeFd(), POLLIN, 0};
        while (::poll(&wake, 1, 0) > 0) {
            server.Serve();
        }
    }
    static Socket Drained(int fd) {
        std::uint8_t buffer[4096];
        while (true) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                continue;
            }
            return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Socket::Open
                                                                        : Socket::Closed;
        }
    }

    std::vector<int> m_sockets;
};

// What a consumer sends as time goes by, and whether the server keeps it.
struct Step {
    std::chrono::milliseconds after; // the clock moves this far first
    std::vector<std::uint8_t> sends; // then the consumer sends this
};

struct TimeOutCase {
    const char* name;
    std::vector<Step> steps;
    const char* dropped; // what the log says of its drop; nullptr: kept
};
using test_support::PrintTo;

const std::vector<std::uint8_t> kKeepAlive = S101KeepAliveRequest();
const std::vector<std::uint8_t> kKeepAliveBegun(kKeepAlive.begin(), kKeepAlive.begin() + 3);
const std::vector<std::uint8_t> kKeepAliveEnd(kKeepAlive.begin() + 3, kKeepAlive.end());
constexpr auto kJustBefore = 1ms;
constexpr const char* kFrameLate = "dropped: a frame still unfinished 5000 ms after its first byte";
constexpr const char* kSilent =
    "dropped: nothing heard from it for 30000 ms, not even a keep-alive request";

const TimeOutCase kTimeOutCases[] = {
    {"HalfAFrameAtItsTimeOut", {{0ms, kHalfFrame}, {kFrameTimeout, {}}}, kFrameLate},
    {"HalfAFrameJustBeforeIt", {{0ms, kHalfFrame}, {kFrameTimeout - kJustBefore, {}}}, nullptr},
    {"AFrameWhoseBytesTrickleButNeverEnd",
     {{0ms, kHalfFrame}, {kFrameTimeout / 2, {0x01}}, {kFrameTimeout / 2, {}}},
     kFrameLate},
    {"AFrameFinishedJustInTime",
     {{0ms, kKeepAliveBegun}, {kFrameTimeout - kJustBefore, kKeepAliveEnd}, {kFrameTimeout, {}}},
     nullptr},
    {"SilenceAtTheIdleTimeOut", {{kIdleTimeout, {}}}, kSilent},
    {"SilenceJustBeforeIt", {{kIdleTimeout - kJustBefore, {}}}, nullptr},
    {"KeepAlivesEveryTwentySeconds",
     {{20s, kKeepAlive}, {20s, kKeepAlive}, {20s, kKeepAlive}, {20s, {}}},
     nullptr},
    {"KeepAlivesThatStop", {{20s, kKeepAlive}, {20s, kKeepAlive}, {kIdleTimeout, {}}}, kSilent},
};

class ConsumerTimeOut : public testing::TestWithParam<TimeOutCase> {};

TEST_P(ConsumerTimeOut, DropsTheConsumerOnlyWhenDue) {
    ServerRig rig(ServerRig::Time::MovedByHand);
    const int fd = rig.Join(1).front();
    for (const Step& step : GetParam().steps) {
        ASSERT_EQ(rig.server.Consumers(), 1u) << "dropped too early";
        rig.Advance(step.after);
        if (!step.sends.empty()) {
            rig.Deliver(fd, step.sends);
        }
    }
    if (GetParam().dropped != nullptr) {
        EXPECT_TRUE(rig.ClosedByServer(fd));
        EXPECT_EQ(rig.server.Consumers(), 0u);
        EXPECT_EQ(LinesWith(rig.log, GetParam().dropped), 1u);
        EXPECT_EQ(LinesWith(rig.log, "dropped"), 1u);
    } else {
        EXPECT_TRUE(ServerRig::StillOpen(fd));
        EXPECT_EQ(rig.server.Consumers(), 1u);
        EXPECT_EQ(LinesWith(rig.log, "dropped"), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(, ConsumerTimeOut, testing::ValuesIn(kTimeOutCases),
                         test_support::RowName);

// Sixteen connections that send half a frame and wait fill the places; a
// seventeenth is refused until their frame time-out, then a consumer is
// served.
TEST(EmberServerTimeOut, HalfFramesHoldThePlacesOnlyUntilTheirTimeOut) {
    ServerRig rig(ServerRig::Time::MovedByHand);
    const std::vector<int> halves = rig.Join(kMaxConsumers, kHalfFrame);
    ASSERT_EQ(rig.server.Consumers(), kMaxConsumers);
    EXPECT_TRUE(rig.ClosedByServer(rig.Connect()));

    rig.Advance(kFrameTimeout);
    for (const int fd : halves) {
        EXPECT_TRUE(rig.ClosedByServer(fd));
    }
    EXPECT_EQ(LinesWith(rig.log, kFrameLate), kMaxConsumers);
    const int consumer = rig.Join(1).front();
    SendGetDirectory(consumer, rig.provider.Tree().RootPath());
    const std::optional<GlowRoot> answer = rig.Answer(consumer);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->elements.empty());
}

// On the real clock, with time-outs of milliseconds: nothing but the
// server's own descriptor wakes the test, and every place is freed.
TEST(EmberServerTimeOut, TimeOutsWakeTheServersDescriptor) {
    EmberServerOptions options;
    options.frameTimeout = 50ms;
    options.idleTimeout = 100ms;
    ServerRig rig(ServerRig::Time::Real, options);
    const std::size_t half = kMaxConsumers / 2;
    std::vector<int> holding = rig.Join(half, kHalfFrame);
    const std::vector<int> silent = rig.Join(kMaxConsumers - half);
    holding.insert(holding.end(), silent.begin(), silent.end());

    ASSERT_TRUE(rig.ServeUntil([&rig] { return rig.server.Consumers() == 0; }));
    for (const int fd : holding) {
        EXPECT_TRUE(rig.ClosedByServer(fd));
    }
    EXPECT_EQ(LinesWith(rig.log, "dropped: a frame still unfinished 50 ms"), half);
    EXPECT_EQ(LinesWith(rig.log, "dropped: nothing heard from it for 100 ms"),
              kMaxConsumers - half);

    const int consumer = rig.Connect();
    SendGetDirectory(consumer, rig.provider.Tree().RootPath());
    const std::optional<GlowRoot> answer = rig.Answer(consumer);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->elements.empty());
}

} // namespace
} // namespace ember
