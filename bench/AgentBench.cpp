// The MQTT agent on a mosquitto of its own (127.0.0.1, a free port) with the
// simulated box. Prints:
//   - the set-to-state round trip over 1000 sets (controller publishes
//     set/KEY, waits for state/KEY), p50 and p99, beside the box's own time
//     for the same set and read-back without MQTT; once with a broker that
//     sends at once (set_tcp_nodelay true) and once with mosquitto's
//     default, which holds small packets back (Nagle's algorithm);
//   - an idle agent's CPU time over wall time, polling every 3 s;
//   - 20 `tessivar serve` processes on one broker: time until all are
//     online, the round trip across them, their CPU and the broker's while
//     idle;
//   - a flood: 800 sets of 1 MB each sent to one `tessivar serve` at once,
//     its peak memory (VmHWM) before and after, and the size of one
//     refusal on the error topic.
// Goals: p99 under 20 ms plus the box's own time; an idle agent under 1 % of
// a core; the flood leaves the agent's peak memory within a few MB of idle.
//
// `tessivar_agent_bench [round-trip|many|flood]` runs one part (all by
// default); TESSIVAR_BENCH_PROGRAM names another tessivar to measure, an
// older build for example.

#include "AgentTopics.h"
#include "BrokerClient.h"
#include "LatencySpread.h"
#include "MosquittoBroker.h"
#include "ProcessFigures.h"
#include "RunningAgent.h"
#include "SettingsBox.h"
#include "TempFolder.h"
#include "TreldaSim.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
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

constexpr int kSets = 1000;
constexpr int kFloodSets = 800;
constexpr std::size_t kFloodPayload = 1 << 20;
constexpr int kAgents = 20;
constexpr auto kIdleSpan = 15s;
const std::string kKey = "picture.brightness";

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Round trips of `sets` sets spread over `names`, one at a time.
Spread RoundTrips(int port, const std::vector<std::string>& names, int sets) {
    BrokerClient controller(port);
    for (const std::string& name : names) {
        controller.Subscribe(agent::AgentTopics(name).State(kKey));
    }
    std::vector<double> samples;
    for (int i = 0; i < sets; ++i) {
        const std::string& name = names[static_cast<std::size_t>(i) % names.size()];
        const std::string value = std::to_string(100 + i % 50);
        const std::string state = agent::AgentTopics(name).State(kKey);
        controller.Clear();
        const auto start = Clock::now();
        controller.Publish(agent::AgentTopics(name).Set(kKey), value);
        if (!controller.WaitFor(state, value)) {
            std::fprintf(stderr, "no state for set %d on %s\n", i, name.c_str());
            continue;
        }
        samples.push_back(Ms(Clock::now() - start));
    }
    return SpreadOf(samples);
}

agent::ServiceOptions Options(int port, const std::string& name) {
    agent::ServiceOptions options;
    options.broker.host = "127.0.0.1";
    options.broker.port = port;
    options.name = name;
    return options;
}

// Starts an agent on a broker of its own and measures its round trip.
Spread AgentRoundTrip(bool brokerNoDelay) {
    test_support::TempFolder folder;
    test_support::BrokerSetup setup;
    setup.tcpNoDelay = brokerNoDelay;
    MosquittoBroker broker(folder.Path(), setup);
    agent::SettingsBox box;
    BrokerClient watcher(broker.Port());
    watcher.Subscribe(agent::AgentTopics("bench").Status());
    agent::test::RunningAgent running(box, Options(broker.Port(), "bench"));
    if (!watcher.WaitFor(agent::AgentTopics("bench").Status(), std::string(agent::kStatusOnline))) {
        std::fprintf(stderr, "the agent did not come online\n");
        return {};
    }
    return RoundTrips(broker.Port(), {"bench"}, kSets);
}

// The box's own time for the set and read-back, without MQTT; with
// `stateFile` the simulated box keeps itself in that file, as the agents
// started as programs below do.
Spread BoxOwnTime(const std::filesystem::path& stateFile = {}) {
    trelda_sim::Reset();
    if (!stateFile.empty()) {
        trelda_sim::UseStateFile(stateFile);
    }
    std::vector<double> samples;
    agent::SettingsBox box;
    box.Poll();
    for (int i = 0; i < kSets; ++i) {
        const auto start = Clock::now();
        box.SetValues({{kKey, std::to_string(100 + i % 50)}});
        box.ReadValues();
        samples.push_back(Ms(Clock::now() - start));
    }
    trelda_sim::Reset();
    return SpreadOf(samples);
}

void OneAgent() {
    const Spread own = BoxOwnTime();
    std::printf("the box's own set and read-back (%s), %d times: p50 %.2f ms, p99 %.2f ms\n",
                kKey.c_str(), kSets, own.p50, own.p99);
    for (const bool noDelay : {true, false}) {
        const Spread trip = AgentRoundTrip(noDelay);
        std::printf("set-to-state round trip over %d sets, broker set_tcp_nodelay %s: p50 %.2f ms, "
                    "p99 %.2f ms (goal: p99 under %.2f ms)\n",
                    kSets, noDelay ? "true " : "false", trip.p50, trip.p99, 20.0 + own.p99);
    }

    test_support::TempFolder folder;
    MosquittoBroker broker(folder.Path());
    agent::SettingsBox box;
    BrokerClient watcher(broker.Port());
    watcher.Subscribe(agent::AgentTopics("idle").Status());
    agent::test::RunningAgent running(box, Options(broker.Port(), "idle"));
    if (!watcher.WaitFor(agent::AgentTopics("idle").Status(), std::string(agent::kStatusOnline))) {
        std::fprintf(stderr, "the agent did not come online\n");
        return;
    }
    const double cpuBefore = ProcessCpuSeconds();
    const auto wallBefore = Clock::now();
    std::this_thread::sleep_for(kIdleSpan);
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    std::printf("idle agent (poll every 3 s) over %.0f s: CPU %.3f s = %.3f %% of a core (goal: "
                "under 1 %%)\n",
                wall, cpu, 100.0 * cpu / wall);
}

QString Program() {
    const QString other = qEnvironmentVariable("TESSIVAR_BENCH_PROGRAM");
    return other.isEmpty() ? QStringLiteral(TESSIVAR_PROGRAM) : other;
}

// The peak resident memory of a process, in KiB (VmHWM).
long PeakMemoryKib(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

void Flood() {
    test_support::TempFolder folder;
    MosquittoBroker broker(folder.Path());
    BrokerClient watcher(broker.Port());
    watcher.Subscribe(agent::AgentTopics("flood").Status());
    watcher.Subscribe(agent::AgentTopics("flood").State("audio.mute"));

    QProcess agent;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TRELDA_SIM_STATE"),
               QString::fromStdString((folder / "flood.ini").string()));
    env.insert(QStringLiteral("STATE_DIRECTORY"),
               QString::fromStdString((folder / "state").string()));
    agent.setProcessEnvironment(env);
    agent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    agent.start(Program(), {QStringLiteral("serve"), QStringLiteral("-q"),
                            QStringLiteral("--broker"), QString::fromStdString(broker.Address()),
                            QStringLiteral("--name"), QStringLiteral("flood")});
    if (!watcher.WaitFor(agent::AgentTopics("flood").Status(), std::string(agent::kStatusOnline),
                         30s)) {
        std::fprintf(stderr, "the agent did not come online\n");
        return;
    }
    const long idle = PeakMemoryKib(agent.processId());

    // All at once: the broker hands them on as fast as the agent reads.
    BrokerClient controller(broker.Port());
    const std::string megabyte(kFloodPayload, 'A');
    const auto start = Clock::now();
    for (int i = 0; i < kFloodSets; ++i) {
        controller.Publish(agent::AgentTopics("flood").Set("audio.mute"), megabyte);
    }
    // Messages are taken in order: the set after the flood comes back last.
    controller.Publish(agent::AgentTopics("flood").Set("audio.mute"), "ON");
    const bool done = watcher.WaitFor(agent::AgentTopics("flood").State("audio.mute"), "ON", 600s);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long flooded = PeakMemoryKib(agent.processId());

    // One more, to see what a refusal of a megabyte says.
    BrokerClient errors(broker.Port());
    errors.Subscribe(agent::AgentTopics("flood").Error());
    controller.Publish(agent::AgentTopics("flood").Set("audio.mute"), megabyte);
    const auto refusal = errors.WaitForTopic(agent::AgentTopics("flood").Error(), 60s);

    std::printf("flood of %d sets of %zu bytes to one agent: %s after %.1f s\n", kFloodSets,
                kFloodPayload, done ? "all taken" : "NOT all taken", seconds);
    std::printf("  agent peak memory (VmHWM): %.1f MB idle, %.1f MB after the flood\n",
                idle / 1024.0, flooded / 1024.0);
    std::printf("  one refusal on the error topic: %zu bytes\n",
                refusal ? refusal->size() : std::size_t{0});
    agent.terminate();
    agent.waitForFinished(10000);
}

void ManyAgents() {
    test_support::TempFolder folder;
    MosquittoBroker broker(folder.Path());
    BrokerClient watcher(broker.Port());
    watcher.Subscribe(agent::AgentTopics::EveryAgent().Status());

    std::vector<std::unique_ptr<QProcess>> agents;
    std::vector<std::string> names;
    const auto start = Clock::now();
    for (int i = 0; i < kAgents; ++i) {
        const std::string name = "box" + std::to_string(i + 1);
        names.push_back(name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TRELDA_SIM_STATE"),
                   QString::fromStdString((folder / (name + ".ini")).string()));
        env.insert(QStringLiteral("STATE_DIRECTORY"),
                   QString::fromStdString((folder / "state").string()));
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(Program(),
                       {QStringLiteral("serve"), QStringLiteral("-q"), QStringLiteral("--broker"),
                        QString::fromStdString(broker.Address()), QStringLiteral("--name"),
                        QString::fromStdString(name)});
        agents.push_back(std::move(process));
    }
    bool allOnline = true;
    for (const std::string& name : names) {
        allOnline = watcher.WaitFor(agent::AgentTopics(name).Status(),
                                    std::string(agent::kStatusOnline), 30s) &&
                    allOnline;
    }
    std::printf("%d agents on one broker (set_tcp_nodelay true): all online after %.0f ms%s\n",
                kAgents, Ms(Clock::now() - start), allOnline ? "" : " (some never came)");

    const Spread trip = RoundTrips(broker.Port(), names, kSets);
    const Spread own = BoxOwnTime(folder / "own-time.ini");
    std::printf("  round trip over %d sets across them: p50 %.2f ms, p99 %.2f ms (goal: p99 under "
                "%.2f ms)\n",
                kSets, trip.p50, trip.p99, 20.0 + own.p99);
    std::printf("  the box's own set and read-back with its state file: p50 %.2f ms, p99 %.2f ms\n",
                own.p50, own.p99);

    std::vector<double> before;
    for (const auto& process : agents) {
        before.push_back(CpuSeconds(process->processId()));
    }
    std::this_thread::sleep_for(kIdleSpan);
    double total = 0;
    double most = 0;
    for (std::size_t i = 0; i < agents.size(); ++i) {
        const double cpu = CpuSeconds(agents[i]->processId()) - before[i];
        total += cpu;
        most = std::max(most, cpu);
    }
    const double span = std::chrono::duration<double>(kIdleSpan).count();
    std::printf(
        "  idle over %.0f s: all %d agents %.3f %% of a core together, the busiest %.3f %%\n", span,
        kAgents, 100.0 * total / span, 100.0 * most / span);
    for (const auto& process : agents) {
        process->terminate();
    }
    for (const auto& process : agents) {
        process->waitForFinished(10000);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string part = argc > 1 ? argv[1] : "";
    if (part.empty() || part == "round-trip") {
        OneAgent();
    }
    if (part.empty() || part == "many") {
        ManyAgents();
    }
    if (part.empty() || part == "flood") {
        Flood();
    }
    return 0;
}
