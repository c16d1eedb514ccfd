#include "FlashReport.h"

#include <algorithm>

namespace updater::cli {

namespace {

constexpr int kBarWidth = 40;

} // namespace

void FlashReport::ShowMessage(std::string_view text, std::string_view /*caption*/) {
    std::lock_guard lock(m_mutex);
    m_messages.emplace_back(text);
}

void FlashReport::TraceLine(std::string_view line) {
    if (!m_verbose) {
        return;
    }
    std::lock_guard lock(m_mutex);
    EndProgressLineLocked();
    std::string text(line);
    // Trace lines end in CR LF (or in nothing, to be continued by the next).
    for (std::size_t at; (at = text.find('\r')) != std::string::npos;) {
        text.erase(at, 1);
    }
    std::fputs(text.c_str(), m_err);
    std::fflush(m_err);
}

void FlashReport::SetProgress(int percent) {
    std::lock_guard lock(m_mutex);
    // The bar only climbs during a run; the reset to 0 when the device is
    // let go after a PASS, just before the final 100, is not worth showing.
    if (m_style == ProgressStyle::None || percent <= m_lastShown) {
        return;
    }
    if (m_style == ProgressStyle::Tenths) {
        const int tenth = percent / 10 * 10;
        if (tenth > std::max(m_lastShown, 0)) {
            std::fprintf(m_err, "%d%%\n", tenth);
            std::fflush(m_err);
        }
        m_lastShown = std::max(m_lastShown, tenth);
        return;
    }
    m_lastShown = percent;
    const int filled = percent * kBarWidth / 100;
    std::fprintf(m_err, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(),
                 std::string(kBarWidth - filled, '.').c_str(), percent);
    std::fflush(m_err);
    m_barDrawn = true;
}

void FlashReport::EndProgressLine() {
    std::lock_guard lock(m_mutex);
    EndProgressLineLocked();
}

void FlashReport::EndProgressLineLocked() {
    if (m_barDrawn) {
        std::fputc('\n', m_err);
        m_barDrawn = false;
    }
}

std::vector<std::string> FlashReport::Messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

} // namespace updater::cli
