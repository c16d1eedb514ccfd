#pragma once
// A broker that speaks only MQTT 3.1.1: the npm package aedes run by
// Node.js (tests/support/mqtt/aedes, installed there by scripts/setup), on
// 127.0.0.1 at a port that was free when it started. An MQTT 5 CONNECT is
// refused with "unacceptable protocol version". The broker ends with the
// object, or with the test process: it stops when its standard input
// closes.

#include "ChildOutput.h"

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace test_support {

class AedesBroker {
public:
    // Throws std::runtime_error when it does not come up (no Node.js, no
    // aedes installed: run scripts/setup).
    AedesBroker();
    ~AedesBroker();
    AedesBroker(const AedesBroker&) = delete;
    AedesBroker& operator=(const AedesBroker&) = delete;

    int Port() const { return m_port; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
    // What the broker wrote, for a failure message.
    std::string Output() const;

private:
    // Starts the broker on m_port; false when it did not say it listens
    // (the port was taken), after it ended.
    bool Launch(const std::filesystem::path& folder);
    void Shutdown();

    int m_port = 0;
    pid_t m_pid = -1;
    int m_stdin = -1;
    ChildOutput m_output;
};

} // namespace test_support
