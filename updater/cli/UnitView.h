#pragma once
// What palvorn shows on stderr while loaders are updated or verified.
//
// One loader: a bar redrawn in place on a terminal, one "N%" line for every
// new tenth the bar reaches otherwise, nothing with --quiet. Several: on a
// terminal one live line per loader (node, serial, bar, result); otherwise,
// or with --verbose, one line per event ("NODE SERIAL: 40%", "NODE SERIAL:
// PASS"). --verbose adds every trace line. With JSON progress asked for,
// each tenth also goes to stdout as a progress object.
//
// Calls come from the jobs' threads.

#include "UnitJob.h"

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

class UnitView final : public batch::UnitObserver {
public:
    // `loaders` by unit number; `single` for a run that takes one loader.
    UnitView(std::FILE* err, ProgressStyle style, bool verbose,
             std::vector<hid::HidInterface> loaders, bool single);

    // A loader that comes later (a station's); returns its unit number.
    std::size_t AddLoader(const hid::HidInterface& loader);

    // Progress objects on `out` too (--json=progress).
    void SendProgressObjectsTo(std::FILE* out) { m_json = out; }

    void UnitProgress(std::size_t unit, int percent) override;
    void UnitTrace(std::size_t unit, std::string_view line) override;
    void UnitEnded(std::size_t unit, const batch::UnitResult& result) override;

    // Ends what is drawn in place, so that what follows starts on a new line.
    void Finish();

    // Prints `line` (a newline is added) on `stream` while loaders run. When
    // `stream` is a terminal, the live lines drawn in place are cleared
    // first and drawn again below it, so that neither spoils the other.
    void PrintAbove(std::FILE* stream, const std::string& line);

private:
    struct Line {
        int percent = 0;
        int tenthShown = 0;
        std::string result; // "PASS", "Fail: reason", or empty while running
    };

    std::string Name(std::size_t unit) const;
    void DrawLocked();
    void EndBarLocked();

    std::mutex m_mutex;
    std::FILE* m_err;
    std::FILE* m_json = nullptr;
    ProgressStyle m_style;
    bool m_verbose;
    bool m_single;
    std::vector<hid::HidInterface> m_loaders;
    std::vector<Line> m_lines;
    bool m_drawn = false; // lines drawn in place that a redraw goes back over
};

} // namespace updater::cli
