#pragma once
// An agent run on a thread of the test, as `tessivar serve` runs it, with a
// stop descriptor the test writes to. Stop() ends it (the goodbye is said)
// and returns how it ended; the destructor stops it too.

#include "centre/agent/AgentService.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

namespace agent::test {

class RunningAgent {
public:
    RunningAgent(AgentBox& box, ServiceOptions options)
        : m_stop(::eventfd(0, EFD_CLOEXEC)), m_thread([this, &box, options = std::move(options)] {
              m_result = RunAgentService(box, options, m_stop);
          }) {}
    ~RunningAgent() {
        Stop();
        ::close(m_stop);
    }
    RunningAgent(const RunningAgent&) = delete;
    RunningAgent& operator=(const RunningAgent&) = delete;

    ServiceResult Stop() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_stop, &one, sizeof one);
        return Join();
    }
    // Waits for an agent that ends by itself (a NAME already served).
    ServiceResult Join() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_result;
    }

private:
    int m_stop;
    ServiceResult m_result;
    std::thread m_thread;
};

} // namespace agent::test
