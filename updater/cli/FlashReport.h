#pragma once
// What palvorn flash shows while it runs: the progress bar redrawn in place
// when the error stream is a terminal, one "N%" line for every new tenth the
// bar reaches otherwise, nothing with --quiet; with --verbose every trace
// line. Message boxes are kept, not shown: the command ends with one plain
// sentence of its own.
//
// Calls may come from the plug watcher's thread as well as the main thread.

#include "IspReport.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace updater::cli {

enum class ProgressStyle {
    Bar,    // redrawn in place (a terminal)
    Tenths, // one line per tenth reached (a file or a pipe)
    None,   // --quiet
};

class FlashReport final : public IspReport {
public:
    FlashReport(std::FILE* err, ProgressStyle style, bool verbose)
        : m_err(err), m_style(style), m_verbose(verbose) {}

    void ShowMessage(std::string_view text, std::string_view caption) override;
    void TraceLine(std::string_view line) override;
    void SetProgress(int percent) override;
    void Disconnected() override {}
    void UpdateEnded(bool) override {}

    // Ends a bar drawn in place, so that what follows starts on a new line.
    void EndProgressLine();

    std::vector<std::string> Messages() const;

private:
    void EndProgressLineLocked();

    mutable std::mutex m_mutex;
    std::FILE* m_err;
    ProgressStyle m_style;
    bool m_verbose;
    bool m_barDrawn = false;
    int m_lastShown = -1;
    std::vector<std::string> m_messages;
};

} // namespace updater::cli
