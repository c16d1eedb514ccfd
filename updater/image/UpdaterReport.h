#pragma once
// What the updater's logic tells the user, without knowing who listens: the
// window turns it into message boxes, the command line into lines on stderr,
// tests into a log.
//
// Trace lines document every step and failure; nothing in the updater reads
// them back. A trace line is the text, then " (HH:MM:SS)" in local time when
// the time flag is set, then CR LF when the line-end flag is set.

#include <string>
#include <string_view>

namespace updater {

struct ClockTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The local wall-clock time now.
ClockTime LocalClockTime();

std::string FormatTraceLine(std::string_view text, bool withTime, bool withLineEnd,
                            const ClockTime& time);

class UpdaterReport {
public:
    virtual ~UpdaterReport() = default;

    // Shows `text` with `caption` and an OK button and returns only when the
    // user has dismissed it (the caller waits, as it would for a modal box).
    // An empty caption means none.
    virtual void ShowMessage(std::string_view text, std::string_view caption) = 0;

    // Receives one formatted trace line.
    virtual void TraceLine(std::string_view line) = 0;

    // Formats `text` as a trace line and hands it to TraceLine. Both flags are
    // set unless a step says otherwise.
    void Trace(std::string_view text, bool withTime = true, bool withLineEnd = true) {
        TraceLine(FormatTraceLine(text, withTime, withLineEnd, Now()));
    }

protected:
    // The clock of the time stamp; tests replace it.
    virtual ClockTime Now() const { return LocalClockTime(); }
};

// The caption of every message box that reports a failure.
inline constexpr std::string_view kErrorCaption = "Error";

} // namespace updater
