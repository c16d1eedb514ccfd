#include "ResultLines.h"

#include <algorithm>

namespace updater::cli {

ResultLines::ResultLines(UnitView& view, std::FILE* out, std::FILE* err, ResultStyle style,
                         ImageSummary image, std::size_t units, Finisher finish)
    : m_view(view), m_out(out), m_err(err), m_style(std::move(style)), m_image(std::move(image)),
      m_finish(std::move(finish)), m_results(units) {}

void ResultLines::UnitProgress(std::size_t unit, int percent) {
    m_view.UnitProgress(unit, percent);
}

void ResultLines::UnitTrace(std::size_t unit, std::string_view line) {
    m_view.UnitTrace(unit, line);
}

void ResultLines::UnitEnded(std::size_t unit, const batch::UnitResult& ended) {
    std::lock_guard lock(m_mutex);
    batch::UnitResult result = ended;
    if (m_finish) {
        m_finish(result);
    }
    m_results.at(unit) = result;
    m_view.UnitEnded(unit, result);
    // With --all the text line carries the reason; otherwise it goes to
    // stderr (with --json too, as its text).
    if (!result.passed && (!m_style.all || m_style.json)) {
        m_view.PrintAbove(m_err, m_style.who + ": " + result.reason);
    }
    std::string line;
    if (m_style.json) {
        line = JsonText(ResultJson(result, m_image));
    } else if (!m_style.all) {
        line = result.passed ? "PASS" : "Fail";
    } else {
        line = result.loader.path + " " +
               (result.loader.serial.empty() ? "-" : result.loader.serial) +
               (result.passed ? " PASS" : " Fail: " + result.reason);
    }
    m_view.PrintAbove(m_out, line);
}

std::vector<batch::UnitResult> ResultLines::Results() const {
    std::lock_guard lock(m_mutex);
    return m_results;
}

void ResultLines::PrintSummary() const {
    if (!m_style.all || m_style.json) {
        return;
    }
    std::lock_guard lock(m_mutex);
    const auto passed = static_cast<std::size_t>(
        std::count_if(m_results.begin(), m_results.end(), [](const auto& r) { return r.passed; }));
    std::fprintf(m_out, "%zu loaders: %zu PASS, %zu Fail\n", m_results.size(), passed,
                 m_results.size() - passed);
    std::fflush(m_out);
}

} // namespace updater::cli
