#pragma once
// An IspReport that keeps what the window would have shown: message boxes,
// trace lines, every move of the bar, disconnects and update outcomes.
// Thread-safe, since a disconnect may report from another thread.

#include "IspReport.h"

#include <mutex>
#include <string>
#include <vector>

namespace updater::test {

class RecordingIspReport : public IspReport {
public:
    void ShowMessage(std::string_view text, std::string_view caption) override {
        std::lock_guard lock(m_mutex);
        messages.push_back(std::string(text) + " / " + std::string(caption));
    }
    void TraceLine(std::string_view line) override {
        std::lock_guard lock(m_mutex);
        traces.emplace_back(line);
    }
    void SetProgress(int percent) override {
        std::lock_guard lock(m_mutex);
        bar.push_back(percent);
    }
    void Disconnected() override {
        std::lock_guard lock(m_mutex);
        ++disconnects;
    }
    void UpdateEnded(bool passed) override {
        std::lock_guard lock(m_mutex);
        outcomes.push_back(passed);
    }

    bool Traced(std::string_view text) const {
        std::lock_guard lock(m_mutex);
        for (const auto& line : traces) {
            if (line.starts_with(text)) {
                return true;
            }
        }
        return false;
    }
    std::size_t BarMoves() const {
        std::lock_guard lock(m_mutex);
        return bar.size();
    }
    int DisconnectCount() const {
        std::lock_guard lock(m_mutex);
        return disconnects;
    }

    std::vector<std::string> messages;
    std::vector<std::string> traces;
    std::vector<int> bar;
    int disconnects = 0;
    std::vector<bool> outcomes;

protected:
    ClockTime Now() const override { return {12, 34, 56}; }

private:
    mutable std::mutex m_mutex;
};

} // namespace updater::test
