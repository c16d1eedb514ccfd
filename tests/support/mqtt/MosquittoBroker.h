#pragma once
// A mosquitto broker of a test's own: listening on 127.0.0.1 only, on a port
// that was free when it started, configured by a file in the test's
// temporary folder. Stop() and Start() restart it on the same port, as a
// broker restarted by its administrator. The destructor stops it.

#include "ChildOutput.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace test_support {

struct BrokerSetup {
    // Users and their passwords; none: anonymous clients are let in.
    std::vector<std::pair<std::string, std::string>> users;
    // What each account may do (mosquitto's acl_file); empty: anything.
    std::filesystem::path aclFile;
    // Keep retained messages and sessions across a restart.
    bool persistence = false;
    // Send each packet at once (the broker's set_tcp_nodelay); mosquitto's
    // own default, off, holds small packets back while one is unacknowledged.
    bool tcpNoDelay = true;
    // TLS listener with this certificate and key (PEM); empty: plain TCP.
    std::filesystem::path certFile;
    std::filesystem::path keyFile;
    // Further lines of mosquitto.conf, after the rig's own, so that an
    // option of a listener (use_username_as_clientid) applies to its one.
    std::vector<std::string> settings;
};

class MosquittoBroker {
public:
    // Starts the broker; throws std::runtime_error when it does not come up.
    MosquittoBroker(std::filesystem::path folder, BrokerSetup setup = {});
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    int Port() const { return m_port; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }

    // SIGTERM, and the wait for the process to end (SIGKILL after a while).
    void Stop();
    // Starts it again on the same port; false when it did not come up.
    bool Start();

    // What the broker wrote on stderr, for a failure message.
    std::string Output() const;

private:
    void WriteConfig() const;
    bool Launch();

    std::filesystem::path m_folder;
    BrokerSetup m_setup;
    int m_port = 0;
    pid_t m_pid = -1;
    ChildOutput m_output;
};

// A TCP port on 127.0.0.1 that nothing listened on a moment ago.
int FreeLocalPort();

// A certificate authority and a server certificate it signed for
// 127.0.0.1, made with openssl in `folder`.
struct TestCertificates {
    std::filesystem::path caFile;
    std::filesystem::path certFile;
    std::filesystem::path keyFile;
};
// Throws std::runtime_error when openssl fails. `prefix` tells sets apart.
TestCertificates MakeTestCertificates(const std::filesystem::path& folder,
                                      const std::string& prefix = "test");

} // namespace test_support
