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
    m_port = FreeLocalPort();
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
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
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    m_stdin = input[1];
    if (spawned != 0) {
        ::close(output[0]);
        ::close(m_stdin);
        throw std::runtime_error("cannot start " + program);
    }
    m_reader = std::thread([this, fd = output[0]] { ReadOutput(fd); });

    std::unique_lock lock(m_mutex);
    const std::string ready = "listening " + port;
    const bool listening = m_changed.wait_for(lock, kStartTimeout, [&] {
        return m_output.find(ready) != std::string::npos || m_outputClosed;
    }) && m_output.find(ready) != std::string::npos;
    lock.unlock();
    if (!listening) {
        const std::string said = Output();
        Shutdown();
        throw std::runtime_error("the aedes broker did not start:\n" + said);
    }
}

AedesBroker::~AedesBroker() {
    Shutdown();
}

void AedesBroker::Shutdown() {
    if (m_pid > 0) {
        ::close(m_stdin);
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    if (m_reader.joinable()) {
        m_reader.join();
    }
}

void AedesBroker::ReadOutput(int fd) {
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        std::lock_guard lock(m_mutex);
        m_output.append(buffer, static_cast<std::size_t>(count));
        m_changed.notify_all();
    }
    ::close(fd);
    std::lock_guard lock(m_mutex);
    m_outputClosed = true;
    m_changed.notify_all();
}

std::string AedesBroker::Output() const {
    std::lock_guard lock(m_mutex);
    return m_output;
}

} // namespace test_support
