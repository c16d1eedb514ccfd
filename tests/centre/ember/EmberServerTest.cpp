// The provider's TCP side in the test's process: a consumer that stops
// reading is dropped once its backlog passes the bound, logged once, and
// the others are not held up.
#include "EmberServer.h"
#include "FakeProviderParts.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

} // namespace
} // namespace ember
