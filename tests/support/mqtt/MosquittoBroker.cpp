/*
 * Runs a mosquitto process for a test, with helpers that find a port and make TLS certificates.
 * The constructor prepares the password file, then tries ports until Start() succeeds. Start()
 * stops any running broker, rewrites the configuration from m_setup and m_port, and calls
 * Launch(), which spawns the process and watches its stderr through m_output for the sign that it
 * is up. Stop() ends the process and then the reader thread, and can be called repeatedly.
 */
#include "MosquittoBroker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace test_support {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kStopTimeout = std::chrono::seconds(5);
constexpr int kStartAttempts = 5;

std::string MosquittoProgram() {
    for (const char* path : {"/usr/sbin/mosquitto", "/usr/bin/mosquitto"}) {
        if (::access(path, X_OK) == 0) {
            return path;
        }
    }
    return "mosquitto";
}

// Waits for the child to end within `timeout`; false when it has not.
bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    // A pidfd would let poll() wait for the exit; Debian 12's kernel has it.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // The result of poll() is not needed, because waitpid() below decides. Where no pidfd can be
    // had, the timeout does not apply and waitpid() blocks until the child ends.
    if (pidfd >= 0) {
        pollfd exited{pidfd, POLLIN, 0};
        ::poll(&exited, 1, static_cast<int>(timeout.count()));
        ::close(pidfd);
    }
    int status = 0;
    // With WNOHANG a child that is still running gives 0, which differs from its pid, so the
    // time-out is reported as false. A child that has ended is reaped here and leaves no zombie.
    return ::waitpid(pid, &status, pidfd >= 0 ? WNOHANG : 0) == pid;
}

// Runs a program to its end; true when it exited with 0.
bool RunProgram(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    // The pointers refer to the strings in `arguments`, which must not be changed or destroyed
    // before the spawn.
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp() returns its error number directly; without a child there is nothing to wait
    // for.
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    // A program killed by a signal has no exit status, so WIFEXITED is checked before the status
    // is compared with 0.
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int FreeLocalPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel for an unused port, and getsockname() then reads which one it chose.
    // The socket is closed before returning so that the broker can bind the port, which leaves a
    // short gap in which another process can take it; callers therefore retry with a new port.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot find a free port on 127.0.0.1");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

TestCertificates MakeTestCertificates(const std::filesystem::path& folder,
                                      const std::string& prefix) {
    TestCertificates made{folder / (prefix + "-ca.pem"), folder / (prefix + "-server.pem"),
                          folder / (prefix + "-server.key")};
    const std::string caKey = (folder / (prefix + "-ca.key")).string();
    const std::string request = (folder / (prefix + "-server.csr")).string();
    const std::string extensions = (folder / (prefix + "-san.ext")).string();
    std::ofstream(extensions) << "subjectAltName=IP:127.0.0.1\n";
    // Each step needs the files of the one before: the self-signed authority, then the server's
    // key and signing request, then the certificate signed with the authority's key. The && stops
    // at the first failure. The certificates last two days, so they are meant to be made anew for
    // a run.
    const bool ok =
        RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", caKey, "-out",
                    made.caFile.string(), "-days", "2", "-subj", "/CN=" + prefix + " test CA"}) &&
        RunProgram({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", made.keyFile.string(), "-out", request, "-subj",
                    "/CN=127.0.0.1"}) &&
        RunProgram({"openssl", "x509", "-req", "-in", request, "-CA", made.caFile.string(),
                    "-CAkey", caKey, "-CAcreateserial", "-out", made.certFile.string(), "-days",
                    "2", "-extfile", extensions});
    if (!ok) {
        throw std::runtime_error("openssl could not make the test certificates");
    }
    return made;
}

MosquittoBroker::MosquittoBroker(std::filesystem::path folder, BrokerSetup setup)
    : m_folder(std::move(folder)), m_setup(std::move(setup)) {
    if (!m_setup.users.empty()) {
        const auto passwords = m_folder / "passwords";
        // mosquitto_passwd without its create option expects the file to exist, so an empty one is
        // made first; this also drops entries left from earlier use of the folder. It is written
        // once and serves later restarts.
        std::ofstream(passwords).close();
        for (const auto& [user, password] : m_setup.users) {
            if (!RunProgram({"mosquitto_passwd", "-b", passwords.string(), user, password})) {
                throw std::runtime_error("mosquitto_passwd failed");
            }
        }
    }
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        m_port = FreeLocalPort();
        if (Start()) {
            return;
        }
    }
    throw std::runtime_error("mosquitto did not start:\n" + Output());
}

MosquittoBroker::~MosquittoBroker() {
    Stop();
}

void MosquittoBroker::WriteConfig() const {
    std::ofstream config(m_folder / "mosquitto.conf", std::ios::trunc);
    config << "listener " << m_port << " 127.0.0.1\n";
    // Started by root, mosquitto would otherwise become user "mosquitto",
    // who cannot read the test's private folder.
    if (const passwd* user = ::getpwuid(::getuid())) {
        config << "user " << user->pw_name << "\n";
    }
    // The certificate decides alone: a keyFile without a certFile is not written, and the listener
    // stays plain TCP.
    if (!m_setup.certFile.empty()) {
        config << "certfile " << m_setup.certFile.string() << "\n";
        config << "keyfile " << m_setup.keyFile.string() << "\n";
    }
    if (m_setup.users.empty()) {
        config << "allow_anonymous true\n";
    } else {
        config << "allow_anonymous false\n";
        config << "password_file " << (m_folder / "passwords").string() << "\n";
    }
    if (!m_setup.aclFile.empty()) {
        config << "acl_file " << m_setup.aclFile.string() << "\n";
    }
    if (m_setup.persistence) {
        config << "persistence true\n";
        config << "persistence_location " << m_folder.string() << "/\n";
    } else {
        config << "persistence false\n";
    }
    // Launch() recognises a successful start by a line on stderr, so the log has to go there.
    config << "log_dest stderr\n";
    config << "log_type error\nlog_type warning\nlog_type notice\nlog_type information\n";
    config << "connection_messages false\n";
    config << "set_tcp_nodelay " << (m_setup.tcpNoDelay ? "true" : "false") << "\n";
    for (const std::string& setting : m_setup.settings) {
        config << setting << "\n";
    }
}

bool MosquittoBroker::Start() {
    // Makes Start() on a running broker a restart and frees the port first. On the constructor's
    // first attempt there is no child and no reader, and this does nothing.
    Stop();
    // Written at every start because m_port differs between the constructor's attempts; a later
    // restart finds the port unchanged.
    WriteConfig();
    return Launch();
}

bool MosquittoBroker::Launch() {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only stderr reaches the pipe. The copy made by dup2 is not close-on-exec, so it survives
    // into mosquitto while the original descriptors do not.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string program = MosquittoProgram();
    const std::string configPath = (m_folder / "mosquitto.conf").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("-c"),
                            const_cast<char*>(configPath.c_str()), nullptr};
    const int spawned =
        ::posix_spawnp(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        // Stop() signals whatever positive pid it finds, so a failed spawn must leave -1 here.
        m_pid = -1;
        return false;
    }
    m_output.Read(pipeFds[0]);

    // mosquitto says "running" once its listener is open, or ends.
    const bool running = m_output.WaitFor(" running", kStartTimeout);
    if (!running) {
        // Covers both a broker that ended by itself, for example because the port was taken, and
        // one that stayed silent for 30 seconds. Afterwards the reader has finished and Output()
        // holds all that was written.
        Stop();
    }
    return running;
}

void MosquittoBroker::Stop() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        // A broker that ignores SIGTERM for five seconds is killed, and the second wait reaps it.
        if (!WaitForExit(m_pid, kStopTimeout)) {
            ::kill(m_pid, SIGKILL);
            WaitForExit(m_pid, kStopTimeout);
        }
        m_pid = -1;
    }
    // Join() returns only when the write end of the pipe is closed, so the process has to be ended
    // first.
    m_output.Join();
}

std::string MosquittoBroker::Output() const {
    return m_output.Text();
}

} // namespace test_support
