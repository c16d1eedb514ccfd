#include "UnitCommand.h"

#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "FlashErrors.h"
#include "ImageFile.h"
#include "JsonLines.h"
#include "LoaderLock.h"
#include "LoaderWait.h"
#include "ParallelUnits.h"
#include "SimulateOption.h"
#include "UnitOptions.h"
#include "UnitView.h"

#include <QFile>
#include <QSaveFile>
#include <mutex>
#include <unistd.h>

namespace updater::cli {

namespace {

constexpr int kExitPass = 0;
constexpr int kExitFail = 1;

std::filesystem::path ToPath(const QString& name) {
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

bool WriteDump(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
           file.commit();
}

// The simulated loaders' faults that never fired, so that a schedule aimed
// past the end of the run is not mistaken for a loader that coped.
void ReportFaultsNotFired(const sim::SimIspBus& bus, const std::string& who, std::FILE* err) {
    for (std::size_t k = 0; k < bus.LoaderCount(); ++k) {
        const auto waiting =
            bus.Inspect(k, [](const auto& loader) { return loader.FaultsNotFired(); });
        if (waiting.empty()) {
            continue;
        }
        std::string list;
        for (const auto& fault : waiting) {
            list += (list.empty() ? "" : ", ") + sim::FaultText(fault);
        }
        const std::string where = bus.LoaderCount() == 1 ? "" : " on " + bus.NodeOf(k);
        std::fprintf(err, "%s: simulated faults that never fired%s: %s\n", who.c_str(),
                     where.c_str(), list.c_str());
    }
}

ProgressStyle StyleFor(const UnitOptions& options, std::FILE* err) {
    if (options.quiet) {
        return ProgressStyle::None;
    }
    return ::isatty(::fileno(err)) == 1 ? ProgressStyle::Bar : ProgressStyle::Tenths;
}

// A loader that is busy, or whose lock cannot be taken, is not touched.
batch::UnitResult RefusedResult(const hid::HidInterface& loader, const batch::LoaderLock& lock) {
    batch::UnitResult result;
    result.loader = loader;
    result.reason = lock.GetState() == batch::LoaderLock::State::Busy
                        ? "The loader at " + loader.path +
                              " is busy: another palvorn run (a station or a flash) is using it."
                        : batch::UnlockableSentence(loader.path, lock);
    return result;
}

// One run of the command, with what it has found out so far.
class UnitCommandRun {
public:
    UnitCommandRun(const CommandContext& context, const Subcommand& command, const UnitRun& run,
                   UnitOptions options)
        : m_context(context), m_run(run), m_options(std::move(options)),
          m_who(std::string("palvorn ") + command.name) {}

    int Run();

private:
    // A failure before any loader was taken: the reason on stderr, "Fail"
    // on stdout (no object with --json: there is no loader to name).
    int FailEarly(const std::string& reason, int code = kExitFail) {
        std::fprintf(m_context.err, "%s: %s\n", m_who.c_str(), reason.c_str());
        if (!m_options.json && code == kExitFail) {
            std::fprintf(m_context.out, "Fail\n");
        }
        return code;
    }
    std::optional<std::vector<hid::HidInterface>> ChooseLoaders(IspBus& bus, int& code);
    std::vector<batch::UnitResult> RunJobs(IspBus& bus, IspClock& clock,
                                           const std::vector<hid::HidInterface>& loaders,
                                           const batch::UnitOrder& order);
    void PrintResults(const std::vector<batch::UnitResult>& results, const ImageSummary& image);
    bool DumpFlash(const sim::SimIspBus& bus, const std::string& node) const;

    const CommandContext& m_context;
    const UnitRun& m_run;
    UnitOptions m_options;
    std::string m_who;
};

std::optional<std::vector<hid::HidInterface>> UnitCommandRun::ChooseLoaders(IspBus& bus,
                                                                            int& code) {
    const batch::LoaderFilter& filter = m_options.filter;
    std::vector<hid::HidInterface> matching;
    if (m_options.wait) {
        const auto waited = batch::WaitForLoaders(bus, filter, m_options.waitFor);
        if (waited.outcome == batch::WaitOutcome::TimedOut) {
            std::string what = "no ISP loader";
            if (!filter.Any())
                what.append(" ").append(filter.Describe());
            code = FailEarly(what + " appeared within " +
                                 std::to_string(m_options.waitFor->count() / 1000) + " s",
                             kExitWaitTimedOut);
            return std::nullopt;
        }
        if (waited.outcome == batch::WaitOutcome::NoPlugNotices) {
            code = FailEarly("cannot wait for a loader: plug notices are not available (is "
                             "udev running?)");
            return std::nullopt;
        }
        matching = waited.loaders;
    } else {
        matching = batch::MatchingLoaders(IspLoaders(bus.EnumerateHid()), filter);
    }
    if (matching.empty()) {
        code = FailEarly(filter.Any()
                             ? batch::FailureSentence(IspFailure::NoDevice, {})
                             : "No ISP loader " + filter.Describe() + "; present: " +
                                   batch::LoaderListText(IspLoaders(bus.EnumerateHid())) + ".");
        return std::nullopt;
    }
    if (!m_run.all && matching.size() > 1) {
        const std::string all = m_run.task == batch::UnitTask::Flash ? ", or all with --all" : "";
        code = FailEarly(std::to_string(matching.size()) +
                             " ISP loaders are present; choose one with --serial or --device" +
                             all + ": " + batch::LoaderListText(matching),
                         kExitUsage);
        return std::nullopt;
    }
    return matching;
}

std::vector<batch::UnitResult>
UnitCommandRun::RunJobs(IspBus& bus, IspClock& clock, const std::vector<hid::HidInterface>& loaders,
                        const batch::UnitOrder& order) {
    UnitView view(m_context.err, StyleFor(m_options, m_context.err), m_options.verbose, loaders,
                  !m_run.all);
    if (m_options.jsonProgress) {
        view.SendProgressObjectsTo(m_context.out);
    }
    std::vector<batch::UnitResult> results(loaders.size());
    std::vector<batch::LoaderLock> locks;
    std::vector<std::unique_ptr<batch::UnitJob>> jobs;
    std::vector<std::size_t> jobUnits;
    for (std::size_t unit = 0; unit < loaders.size(); ++unit) {
        auto lock = m_options.lock ? batch::LoaderLock::Take(loaders[unit].path)
                                   : batch::LoaderLock::None();
        if (lock.GetState() == batch::LoaderLock::State::Busy ||
            lock.GetState() == batch::LoaderLock::State::Unavailable) {
            results[unit] = RefusedResult(loaders[unit], lock);
            view.UnitEnded(unit, results[unit]);
            continue;
        }
        locks.push_back(std::move(lock));
        jobs.push_back(
            std::make_unique<batch::UnitJob>(bus, clock, loaders[unit], order, view, unit));
        jobUnits.push_back(unit);
    }
    {
        // A plug-out stops that loader's exchange at once instead of at its
        // time-out.
        std::mutex jobsMutex;
        auto watch = bus.WatchPlugs([&](const hid::HidPlugEvent& event) {
            std::lock_guard lock(jobsMutex);
            for (const auto& job : jobs) {
                job->HandlePlugEvent(event);
            }
        });
        const auto ran = batch::RunInParallel(jobs);
        watch.reset();
        for (std::size_t i = 0; i < ran.size(); ++i) {
            results[jobUnits[i]] = ran[i];
        }
    }
    view.Finish();
    return results;
}

void UnitCommandRun::PrintResults(const std::vector<batch::UnitResult>& results,
                                  const ImageSummary& image) {
    std::size_t passed = 0;
    for (const auto& result : results) {
        passed += result.passed ? 1 : 0;
        // One loader's reason goes to stderr (with --json too, as its text).
        if (!result.passed && (!m_run.all || m_options.json)) {
            std::fprintf(m_context.err, "%s: %s\n", m_who.c_str(), result.reason.c_str());
        }
        if (m_options.json) {
            PrintJson(m_context.out, ResultJson(result, image));
        } else if (!m_run.all) {
            std::fprintf(m_context.out, "%s\n", result.passed ? "PASS" : "Fail");
        } else {
            const std::string serial = result.loader.serial.empty() ? "-" : result.loader.serial;
            std::fprintf(m_context.out, "%s %s %s%s\n", result.loader.path.c_str(), serial.c_str(),
                         result.passed ? "PASS" : "Fail",
                         result.passed ? "" : (": " + result.reason).c_str());
        }
    }
    if (m_run.all && !m_options.json) {
        std::fprintf(m_context.out, "%zu loaders: %zu PASS, %zu Fail\n", results.size(), passed,
                     results.size() - passed);
    }
}

// The application flash of the simulated loader at `node` (the area of its
// last update) into the --dump-flash file.
bool UnitCommandRun::DumpFlash(const sim::SimIspBus& bus, const std::string& node) const {
    for (std::size_t k = 0; k < bus.LoaderCount(); ++k) {
        if (bus.NodeOf(k) == node) {
            return WriteDump(m_run.dumpPath, bus.Inspect(k, [](const auto& loader) {
                return loader.LastImageArea();
            }));
        }
    }
    return false;
}

int UnitCommandRun::Run() {
    SteadyIspClock clock;
    BusChoice choice = ChooseBus(m_context.parser, clock);
    if (!choice.bus) {
        return FailEarly(choice.error + "; see " + m_who + " --help", kExitUsage);
    }

    const QString file = m_context.arguments.front();
    auto image = std::make_shared<UpdaterData>();
    ConsoleReport loadReport(m_context.err, m_who);
    const ImageLoadResult load =
        LoadImageFile(ToPath(file), ImageTarget::Aprom, *image, loadReport);
    if (!load) {
        if (loadReport.MessagesShown() == 0) {
            return FailEarly(ErrorSentence(load, ToPath(file).string()));
        }
        if (!m_options.json) {
            std::fprintf(m_context.out, "Fail\n");
        }
        return kExitFail;
    }

    // Read once for the whole run; a file that cannot be used is reported
    // before any loader is touched.
    const auto config = LoadConfig(m_context.parser);
    if (config->Error()) {
        return FailEarly(ConfigFileProblem(config->File(), config->Error()));
    }

    int code = kExitFail;
    const auto loaders = ChooseLoaders(*choice.bus, code);
    if (!loaders) {
        return code;
    }

    batch::UnitOrder order;
    order.task = m_run.task;
    order.config = config;
    order.image = image;
    order.imagePath = ToPath(file);
    order.storeChecksum = m_run.storeChecksum;

    auto results = RunJobs(*choice.bus, clock, *loaders, order);
    if (choice.sim != nullptr) {
        ReportFaultsNotFired(*choice.sim, m_who, m_context.err);
        if (!m_run.dumpPath.isEmpty() && !DumpFlash(*choice.sim, results.front().loader.path)) {
            results.front().passed = false;
            results.front().reason =
                "The flash dump could not be written to " + m_run.dumpPath.toStdString() + ".";
        }
    }
    PrintResults(results, {file.toStdString(), image->apromRecord.checksum});
    const bool allPassed =
        std::all_of(results.begin(), results.end(), [](const auto& r) { return r.passed; });
    return allPassed ? kExitPass : kExitFail;
}

} // namespace

int RunUnitCommand(const CommandContext& context, const Subcommand& command, const UnitRun& run) {
    std::string problem;
    auto options = ReadUnitOptions(context.parser, {true, true, true, true}, problem);
    if (!options) {
        return BadUsage(context.err, command, problem);
    }
    if (context.arguments.size() != 1) {
        return BadUsage(context.err, command, "give exactly one FILE");
    }
    if (run.all && !options->filter.Any()) {
        return BadUsage(context.err, command,
                        "--all takes every loader; --serial and --device choose one");
    }
    return UnitCommandRun(context, command, run, std::move(*options)).Run();
}

} // namespace updater::cli
