/*
 * Collects a child's output on a reader thread, which appends each chunk to m_text under m_mutex
 * and wakes the waiters. The end of the pipe sets m_closed, so a wait need not run to its time-out
 * once the child has died.
 */
#include "ChildOutput.h"

#include <unistd.h>

#include <cerrno>

namespace test_support {

void ChildOutput::Read(int fd) {
    // Assigning to a std::thread that is still joinable ends the program, and the old reader could
    // still write to m_text.
    Join();
    {
        std::lock_guard lock(m_mutex);
        m_text.clear();
        m_closed = false;
    }
    m_reader = std::thread([this, fd] { ReadUntilClosed(fd); });
}

bool ChildOutput::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, timeout,
                       [&] { return m_text.find(text) != std::string::npos || m_closed; });
    // Searched again because closing also ends the wait: text written just before the child exited
    // still counts.
    return m_text.find(text) != std::string::npos;
}

void ChildOutput::Join() {
    if (m_reader.joinable()) {
        m_reader.join();
    }
}

std::string ChildOutput::Text() const {
    std::lock_guard lock(m_mutex);
    return m_text;
}

void ChildOutput::ReadUntilClosed(int fd) {
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        std::lock_guard lock(m_mutex);
        m_text.append(buffer, static_cast<std::size_t>(count));
        m_changed.notify_all();
    }
    ::close(fd);
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
}

} // namespace test_support
