#pragma once
// An UpdaterReport that keeps what the user would have seen: the message
// boxes with their captions and the trace lines, stamped 12:34:56.

#include "UpdaterReport.h"

#include <string>
#include <utility>
#include <vector>

namespace updater::test {

struct ShownMessage {
    std::string text;
    std::string caption;
    bool operator==(const ShownMessage&) const = default;
};

class RecordingReport : public UpdaterReport {
public:
    void ShowMessage(std::string_view text, std::string_view caption) override {
        messages.push_back({std::string(text), std::string(caption)});
    }
    void TraceLine(std::string_view line) override { traces.emplace_back(line); }

    std::vector<ShownMessage> messages;
    std::vector<std::string> traces;

protected:
    ClockTime Now() const override { return {12, 34, 56}; }
};

} // namespace updater::test
