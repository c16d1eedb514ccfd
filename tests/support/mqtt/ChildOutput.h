#pragma once
// What a broker process writes on the pipe a test gave it, gathered by a
// thread of the test so that the test can wait for a line such as
// "listening 1883" and show the whole output when something fails.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace test_support {

class ChildOutput {
public:
    ChildOutput() = default;
    ~ChildOutput() { Join(); }
    ChildOutput(const ChildOutput&) = delete;
    ChildOutput& operator=(const ChildOutput&) = delete;

    // Forgets what an earlier process wrote and reads `fd` (closed at its
    // end) until the writer closes it.
    void Read(int fd);
    // Waits for the text to appear; false when the pipe closed or `timeout`
    // passed first.
    bool WaitFor(const std::string& text, std::chrono::milliseconds timeout);
    // Waits for the reading thread to end (the writer must have closed).
    void Join();
    std::string Text() const;

private:
    void ReadUntilClosed(int fd);

    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_text;
    bool m_closed = false;
};

} // namespace test_support
