// The Ember+ provider of `tessivar serve --ember` on the simulated box, with
// a mosquitto of its own. Prints:
//   - the set round trip of picture.brightness over Ember+ (a consumer sends
//     the parameter's new value and waits for the provider to send it back)
//     and over MQTT (set/KEY, then state/KEY) against the same agent,
//     alternating, p50 and p99;
//   - the agent's CPU over wall time while idle, polling every 3 s, and its
//     memory, with no consumer and with 16 consumers that asked for every
//     node (so every parameter's changes would go to all of them).
// Goals: the Ember+ p99 within 20 ms of the MQTT p99; the idle agent with 16
// consumers under 1 % of a core, its memory bounded.
//
// The consumers here are the provider's own codec over plain sockets, so
// the figures are the agent's, not a consumer library's.

#include "AgentTopics.h"
#include "BrokerClient.h"
#include "EmberTree.h"
#include "Glow.h"
#include "LatencySpread.h"
#include "MosquittoBroker.h"
#include "ProcessFigures.h"
#include "S101.h"
#include "SettingsBox.h"
#include "TempFolder.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::CpuSeconds;
using bench::Ms;
using bench::Spread;
using bench::SpreadOf;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_support::BrokerClient;
using test_support::MosquittoBroker;

constexpr int kSets = 300;
constexpr int kConsumers = 16;
constexpr auto kIdleSpan = 15s;
const std::string kKey = "picture.brightness";
const std::string kName = "bench";

long MemoryKib(qint64 pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

// One consumer on a plain socket, speaking through the provider's codec.
class Consumer {
public:
    explicit Consumer(int port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)), m_reader(1 << 20) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~Consumer() { ::close(m_fd); }

    void Send(const ember::GlowRoot& root) {
        const std::vector<std::uint8_t> frames = ember::S101Frames(ember::EncodeGlow(root));
        ::send(m_fd, frames.data(), frames.size(), MSG_NOSIGNAL);
    }
    // The next message, within 5 s.
    std::optional<ember::GlowRoot> Next() {
        while (m_messages.empty()) {
            pollfd fds{m_fd, POLLIN, 0};
            if (::poll(&fds, 1, 5000) <= 0) {
                return std::nullopt;
            }
            std::uint8_t buffer[16384];
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return std::nullopt;
            }
            std::vector<ember::S101Event> events;
            m_reader.Feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(got)),
                          events);
            for (ember::S101Event& event : events) {
                if (event.kind == ember::S101Event::Kind::Message) {
                    m_messages.push_back(ember::DecodeGlow(event.message));
                }
            }
        }
        ember::GlowRoot root = std::move(m_messages.front());
        m_messages.erase(m_messages.begin());
        return root;
    }

private:
    int m_fd;
    ember::S101Reader m_reader;
    std::vector<ember::GlowRoot> m_messages;
};

ember::GlowRoot GetDirectory(const ember::Path& path) {
    ember::Element command;
    command.kind = ember::Element::Kind::Command;
    command.command.number = ember::kCommandGetDirectory;
    if (path.empty()) {
        return {{command}, std::nullopt};
    }
    ember::Element node;
    node.kind = ember::Element::Kind::Node;
    node.path = path;
    node.qualified = true;
    command.path = path;
    node.children.push_back(command);
    return {{node}, std::nullopt};
}

ember::GlowRoot SetTo(const ember::Path& path, std::int64_t value) {
    ember::Element parameter;
    parameter.kind = ember::Element::Kind::Parameter;
    parameter.path = path;
    parameter.qualified = true;
    parameter.parameter = ember::ParameterContents{};
    parameter.parameter->value = value;
    return {{parameter}, std::nullopt};
}

// Waits for the parameter at `path` to come back with `value`.
bool WaitForValue(Consumer& consumer, const ember::Path& path, std::int64_t value) {
    while (const auto root = consumer.Next()) {
        for (const ember::Element& element : root->elements) {
            if (element.path == path && element.parameter && element.parameter->value &&
                *element.parameter->value == ember::Value(value)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

int main() {
    test_support::TempFolder folder;
    MosquittoBroker broker(folder.Path());
    BrokerClient controller(broker.Port());
    controller.Subscribe(agent::AgentTopics(kName).Tree());
    const int port = test_support::FreeLocalPort();

    QProcess agent;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TRELDA_SIM_STATE"),
               QString::fromStdString((folder / "box.ini").string()));
    env.insert(QStringLiteral("STATE_DIRECTORY"),
               QString::fromStdString((folder / "state").string()));
    agent.setProcessEnvironment(env);
    agent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    agent.start(QStringLiteral(TESSIVAR_PROGRAM),
                {QStringLiteral("serve"), QStringLiteral("-q"), QStringLiteral("--broker"),
                 QString::fromStdString(broker.Address()), QStringLiteral("--name"),
                 QString::fromStdString(kName), QStringLiteral("--ember"),
                 QStringLiteral("127.0.0.1:%1").arg(port)});
    if (!controller.WaitFor(agent::AgentTopics(kName).Status(), std::string(agent::kStatusOnline),
                            30s)) {
        std::fprintf(stderr, "the agent did not come online\n");
        return 1;
    }

    // The same catalogue the agent builds its tree from.
    agent::SettingsBox box;
    const ember::EmberTree tree(box.Keys(), kName);
    const ember::Path path = tree.ParameterOfKey(kKey)->path;

    Consumer setter(port);
    std::vector<double> overEmber;
    std::vector<double> overMqtt;
    for (int i = 0; i < kSets; ++i) {
        const int value = 100 + i % 50;
        auto start = Clock::now();
        setter.Send(SetTo(path, value));
        if (WaitForValue(setter, path, value)) {
            overEmber.push_back(Ms(Clock::now() - start));
        }
        const std::string text = std::to_string(value + 1);
        controller.Clear();
        start = Clock::now();
        controller.Publish(agent::AgentTopics(kName).Set(kKey), text);
        if (controller.WaitFor(agent::AgentTopics(kName).State(kKey), text)) {
            overMqtt.push_back(Ms(Clock::now() - start));
        }
    }
    const Spread ember = SpreadOf(overEmber);
    const Spread mqtt = SpreadOf(overMqtt);
    std::printf("set round trip of %s, %d each, alternating:\n", kKey.c_str(), kSets);
    std::printf("  Ember+: p50 %.2f ms, p99 %.2f ms (%zu answered)\n", ember.p50, ember.p99,
                overEmber.size());
    std::printf("  MQTT:   p50 %.2f ms, p99 %.2f ms (%zu answered)\n", mqtt.p50, mqtt.p99,
                overMqtt.size());
    std::printf("  Ember+ p99 - MQTT p99: %.2f ms (goal: within 20 ms)\n", ember.p99 - mqtt.p99);

    const auto idle = [&](const char* what) {
        const double cpu = CpuSeconds(agent.processId());
        const auto start = Clock::now();
        std::this_thread::sleep_for(kIdleSpan);
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double used = CpuSeconds(agent.processId()) - cpu;
        std::printf("idle %s: CPU %.3f %% of a core over %.0f s, VmRSS %ld KiB, VmHWM %ld KiB\n",
                    what, 100.0 * used / wall, wall, MemoryKib(agent.processId(), "VmRSS"),
                    MemoryKib(agent.processId(), "VmHWM"));
    };
    idle("with no consumer");

    std::vector<std::unique_ptr<Consumer>> consumers;
    for (int i = 0; i < kConsumers; ++i) {
        consumers.push_back(std::make_unique<Consumer>(port));
        Consumer& consumer = *consumers.back();
        consumer.Send(GetDirectory({}));
        consumer.Next();
        consumer.Send(GetDirectory(tree.RootPath()));
        consumer.Next();
        for (const ember::TreeNode& node : tree.Nodes()) {
            consumer.Send(GetDirectory(node.path));
            consumer.Next();
        }
    }
    idle("with 16 consumers asking for every parameter");
    agent.terminate();
    agent.waitForFinished(20000);
    return 0;
}
