#pragma once
// The result lines of palvorn flash and verify, each printed the moment its
// loader's job ends rather than when the slowest one does: PASS or Fail for
// one loader, NODE SERIAL PASS (or Fail: reason) for --all, a result object
// with --json; the reason of a failure on stderr. Progress and trace lines
// go on to the UnitView, which keeps its live lines intact around them.
//
// Calls come from the jobs' threads.

#include "JsonLines.h"
#include "UnitJob.h"
#include "UnitView.h"

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace updater::cli {

struct ResultStyle {
    std::string who; // "palvorn flash", in front of a reason on stderr
    bool all = false;
    bool json = false;
};

class ResultLines final : public batch::UnitObserver {
public:
    // The last word on a result before it is printed (the flash dump of a
    // simulated loader, which fails the unit when it cannot be written).
    using Finisher = std::function<void(batch::UnitResult&)>;

    ResultLines(UnitView& view, std::FILE* out, std::FILE* err, ResultStyle style,
                ImageSummary image, std::size_t units, Finisher finish);

    void UnitProgress(std::size_t unit, int percent) override;
    void UnitTrace(std::size_t unit, std::string_view line) override;
    void UnitEnded(std::size_t unit, const batch::UnitResult& result) override;

    // The results as printed, by unit.
    std::vector<batch::UnitResult> Results() const;
    // "N loaders: P PASS, F Fail" after a text run of --all.
    void PrintSummary() const;

private:
    UnitView& m_view;
    std::FILE* m_out;
    std::FILE* m_err;
    ResultStyle m_style;
    ImageSummary m_image;
    Finisher m_finish;
    mutable std::mutex m_mutex;
    std::vector<batch::UnitResult> m_results;
};

} // namespace updater::cli
