/*
 * Runs a Node.js script as a child process that acts as an MQTT broker for the life of the object.
 * The constructor picks a port; Launch() then spawns the child with pipes on its standard streams,
 * gives the output's read end to m_output and waits for the "listening" line. A failed attempt
 * ends in Shutdown(), the path the destructor takes too, so the next attempt starts with no child
 * and no reader thread.
 */
#include "AedesBroker.h"

#include "MosquittoBroker.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace test_support {
namespace {

// Node.js loads aedes in a second or two; much longer on a loaded machine.
constexpr auto kStartTimeout = std::chrono::seconds(60);
constexpr int kStartAttempts = 5;

std::string NodeProgram() {
    for (const char* path : {"/usr/bin/node", "/usr/bin/nodejs", "/usr/local/bin/node"}) {
        if (::access(path, X_OK) == 0) {
            return path;
        }
    }
    return "node";
}

} // namespace

AedesBroker::AedesBroker() {
    const std::filesystem::path folder = AEDES_BROKER_DIR;
    if (!std::filesystem::exists(folder / "node_modules" / "aedes")) {
        throw std::runtime_error("aedes is not installed in " + folder.string() +
                                 ": run scripts/setup");
    }
    // The port was free a moment ago; another test may have taken it since.
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        m_port = FreeLocalPort();
        if (Launch(folder)) {
            return;
        }
    }
    // Shutdown() joins the reader but keeps its text, so the message carries what the last attempt
    // wrote.
    throw std::runtime_error("the aedes broker did not start:\n" + Output());
}

AedesBroker::~AedesBroker() {
    Shutdown();
}

bool AedesBroker::Launch(const std::filesystem::path& folder) {
    int input[2];
    int output[2];
    // Close-on-exec keeps the parent's ends out of spawned programs: a stray copy of input[1]
    // would hold the child's standard input open after m_stdin is closed. The dup2 copies below
    // lose the flag, so the child keeps its streams.
    if (::pipe2(input, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make pipes for the aedes broker");
    }
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        throw std::runtime_error("cannot make pipes for the aedes broker");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    const std::string program = NodeProgram();
    const std::string script = (folder / "broker.mjs").string();
    const std::string port = std::to_string(m_port);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(script.c_str()),
                            const_cast<char*>(port.c_str()), nullptr};
    const int spawned =
        ::posix_spawnp(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent has to drop its own output[1], or the reader would never see the end of the
    // output and Join() would block.
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    if (spawned != 0) {
        m_pid = -1;
        ::close(output[0]);
        ::close(input[1]);
        throw std::runtime_error("cannot start " + program);
    }
    m_stdin = input[1];
    m_output.Read(output[0]);
    if (m_output.WaitFor("listening " + port, kStartTimeout)) {
        return true;
    }
    Shutdown();
    return false;
}

void AedesBroker::Shutdown() {
    if (m_pid > 0) {
        ::close(m_stdin);
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    // This comes after the child has been waited for, since the reader ends only when the pipe's
    // write end is closed.
    m_output.Join();
}

std::string AedesBroker::Output() const {
    return m_output.Text();
}

} // namespace test_support
