#include "UnitView.h"

#include "JsonLines.h"

#include <unistd.h>

namespace updater::cli {

namespace {

constexpr int kBarWidth = 40;

std::string Bar(int percent) {
    const int filled = percent * kBarWidth / 100;
    std::string bar = "[";
    bar.append(filled, '#').append(kBarWidth - filled, '.').append("]");
    return bar;
}

} // namespace

UnitView::UnitView(std::FILE* err, ProgressStyle style, bool verbose,
                   std::vector<hid::HidInterface> loaders, bool single)
    : m_err(err), m_style(style), m_verbose(verbose), m_single(single),
      m_loaders(std::move(loaders)), m_lines(m_loaders.size()) {
    // Trace lines between live lines would be overwritten: with --verbose
    // several loaders get one line per event.
    if (m_style == ProgressStyle::Bar && m_verbose && !m_single) {
        m_style = ProgressStyle::Tenths;
    }
}

std::size_t UnitView::AddLoader(const hid::HidInterface& loader) {
    std::lock_guard lock(m_mutex);
    m_loaders.push_back(loader);
    m_lines.emplace_back();
    return m_loaders.size() - 1;
}

std::string UnitView::Name(std::size_t unit) const {
    const auto& loader = m_loaders[unit];
    return loader.path + " " + (loader.serial.empty() ? "-" : loader.serial);
}

void UnitView::UnitProgress(std::size_t unit, int percent) {
    std::lock_guard lock(m_mutex);
    Line& line = m_lines.at(unit);
    // The bar only climbs during a run; the reset to 0 when the device is
    // let go after a PASS, just before the final 100, is not worth showing.
    if (percent <= line.percent) {
        return;
    }
    line.percent = percent;
    // Every tenth the bar passes gets its line, also when a jump passes
    // several at once (the first data packet takes the bar from 5 to 20).
    const int tenth = percent / 10 * 10;
    for (int shown = line.tenthShown + 10; shown <= tenth; shown += 10) {
        line.tenthShown = shown;
        if (m_json != nullptr) {
            PrintJson(m_json, ProgressJson(m_loaders[unit], shown));
        }
        if (m_style != ProgressStyle::Tenths) {
            continue;
        }
        if (m_single) {
            std::fprintf(m_err, "%d%%\n", shown);
        } else {
            std::fprintf(m_err, "%s: %d%%\n", Name(unit).c_str(), shown);
        }
        std::fflush(m_err);
    }
    if (m_style == ProgressStyle::Bar) {
        DrawLocked();
    }
}

void UnitView::UnitTrace(std::size_t unit, std::string_view line) {
    if (!m_verbose) {
        return;
    }
    std::lock_guard lock(m_mutex);
    EndBarLocked();
    std::string text(line);
    // Trace lines end in CR LF (or in nothing, to be continued by the next).
    std::erase(text, '\r');
    if (!m_single) {
        text = Name(unit) + ": " + text;
    }
    std::fputs(text.c_str(), m_err);
    std::fflush(m_err);
}

void UnitView::UnitEnded(std::size_t unit, const batch::UnitResult& result) {
    std::lock_guard lock(m_mutex);
    m_lines.at(unit).result = result.passed ? "PASS" : "Fail: " + result.reason;
    // One loader's result is the command's own last line.
    if (m_single) {
        return;
    }
    if (m_style == ProgressStyle::Bar) {
        DrawLocked();
    } else if (m_style == ProgressStyle::Tenths) {
        std::fprintf(m_err, "%s: %s\n", Name(unit).c_str(), m_lines[unit].result.c_str());
        std::fflush(m_err);
    }
}

void UnitView::DrawLocked() {
    if (m_single) {
        std::fprintf(m_err, "\r%s %3d%%", Bar(m_lines[0].percent).c_str(), m_lines[0].percent);
    } else {
        if (m_drawn) {
            std::fprintf(m_err, "\x1b[%zuA", m_lines.size());
        }
        for (std::size_t unit = 0; unit < m_lines.size(); ++unit) {
            const Line& line = m_lines[unit];
            std::fprintf(m_err, "\r\x1b[2K%s %s %3d%% %s\n", Name(unit).c_str(),
                         Bar(line.percent).c_str(), line.percent, line.result.c_str());
        }
    }
    std::fflush(m_err);
    m_drawn = true;
}

void UnitView::EndBarLocked() {
    // A single bar has no line end yet; live lines of several loaders have.
    if (m_drawn && m_single) {
        std::fputc('\n', m_err);
    }
    m_drawn = false;
}

void UnitView::Finish() {
    std::lock_guard lock(m_mutex);
    EndBarLocked();
}

void UnitView::PrintAbove(std::FILE* stream, const std::string& line) {
    std::lock_guard lock(m_mutex);
    const bool sameScreen = m_drawn && ::isatty(::fileno(stream)) == 1;
    const bool redraw = sameScreen && !m_single;
    if (redraw) {
        // Back to the first live line, and clear from there down.
        std::fprintf(m_err, "\x1b[%zuA\r\x1b[J", m_lines.size());
        std::fflush(m_err);
        m_drawn = false;
    } else if (sameScreen) {
        EndBarLocked();
    }
    std::fprintf(stream, "%s\n", line.c_str());
    std::fflush(stream);
    if (redraw) {
        DrawLocked();
    }
}

} // namespace updater::cli
