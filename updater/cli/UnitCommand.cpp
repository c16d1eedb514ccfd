#include "UnitCommand.h"

#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "FaultsNotFired.h"
#include "FlashErrors.h"
#include "ImageFile.h"
#include "JsonLines.h"
#include "LoaderLock.h"
#include "LoaderWait.h"
#include "ParallelUnits.h"
#include "ResultLines.h"
#include "SimulateOption.h"
#include "UnitOptions.h"
#include "UnitView.h"

#include <QFile>
#include <QSaveFile>
#include <mutex>
#include <unistd.h>

namespace updater::cli {

namespace {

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

// What keeps FILE from being loaded at all, as one sentence: not there, a
// folder, not readable, empty. Empty when it can be opened and has bytes.
std::string ImageFileProblem(const QString& name) {
    const std::filesystem::path path = ToPath(name);
    const std::string shown = name.toStdString();
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return "The image " + shown + " does not exist.";
    }
    if (status.type() == std::filesystem::file_type::directory) {
        return "The image " + shown + " is a folder, not a file.";
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        return "The image " + shown + " cannot be read: " + file.errorString().toStdString() + ".";
    }
    if (file.size() == 0 && status.type() == std::filesystem::file_type::regular) {
        return "The image " + shown + " is empty.";
    }
    return {};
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

// Where the flash of simulated loader `loader` (from 0) is dumped: PATH for
// one loader; with --all PATH with "-K" before its extension, K the
// loader's number as in the K: settings (dump.bin: dump-1.bin, dump-2.bin).
QString DumpPathFor(const QString& path, std::size_t loader, bool all) {
    if (!all) {
        return path;
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1) {
        dot = path.size();
    }
    return path.left(dot) + QLatin1Char('-') + QString::number(loader + 1) + path.mid(dot);
}

// One run of the command, with what it has found out so far.
class UnitCommandRun {
public:
    UnitCommandRun(const CommandContext& context, const Subcommand& command, const UnitRun& run,
                   UnitOptions options)
        : m_context(context), m_run(run), m_options(std::move(options)),
          m_who(std::string("palvorn ") + command.name),
          m_file(context.arguments.front().toStdString()) {}

    int Run();

private:
    // A failure before any loader was taken: the reason on stderr; "Fail"
    // on stdout, or with --json one result object without a loader.
    int FailEarly(const std::string& reason, int code = kExitFailed) {
        std::fprintf(m_context.err, "%s: %s\n", m_who.c_str(), reason.c_str());
        if (m_options.json) {
            PrintJson(m_context.out, EarlyFailureJson(reason, m_file, m_imageChecksum));
        } else if (code == kExitFailed) {
            std::fprintf(m_context.out, "Fail\n");
        }
        return code;
    }
    std::optional<std::vector<hid::HidInterface>> ChooseLoaders(IspBus& bus, int& code);
    std::vector<batch::UnitResult> RunJobs(IspBus& bus, IspClock& clock,
                                           const std::vector<hid::HidInterface>& loaders,
                                           const batch::UnitOrder& order,
                                           const sim::SimIspBus* simulated);
    void FinishSimulated(const sim::SimIspBus& bus, batch::UnitResult& result) const;

    const CommandContext& m_context;
    const UnitRun& m_run;
    UnitOptions m_options;
    std::string m_who;
    std::string m_file;
    std::optional<std::uint16_t> m_imageChecksum; // once the image is loaded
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
                        const batch::UnitOrder& order, const sim::SimIspBus* simulated) {
    UnitView view(m_context.err, StyleFor(m_options, m_context.err), m_options.verbose, loaders,
                  !m_run.all);
    if (m_options.jsonProgress) {
        view.SendProgressObjectsTo(m_context.out);
    }
    ResultLines::Finisher finish;
    if (simulated != nullptr) {
        finish = [this, simulated](batch::UnitResult& result) {
            FinishSimulated(*simulated, result);
        };
    }
    ResultLines lines(view, m_context.out, m_context.err, {m_who, m_run.all, m_options.json},
                      {m_file, order.image->record.checksum}, loaders.size(), finish);
    std::vector<batch::LoaderLock> locks;
    std::vector<std::unique_ptr<batch::UnitJob>> jobs;
    for (std::size_t unit = 0; unit < loaders.size(); ++unit) {
        auto lock = m_options.lock ? batch::LoaderLock::Take(loaders[unit].path)
                                   : batch::LoaderLock::None();
        if (lock.GetState() == batch::LoaderLock::State::Busy ||
            lock.GetState() == batch::LoaderLock::State::Unavailable) {
            lines.UnitEnded(unit, RefusedResult(loaders[unit], lock));
            continue;
        }
        locks.push_back(std::move(lock));
        jobs.push_back(
            std::make_unique<batch::UnitJob>(bus, clock, loaders[unit], order, lines, unit));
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
        batch::RunInParallel(jobs);
        watch.reset();
    }
    view.Finish();
    lines.PrintSummary();
    return lines.Results();
}

// The simulated loader of `result` after its job: its flash (the area of
// its last update) into its --dump-flash file, and whether its flash-file
// was kept; either failing fails the unit.
void UnitCommandRun::FinishSimulated(const sim::SimIspBus& bus, batch::UnitResult& result) const {
    for (std::size_t k = 0; k < bus.LoaderCount(); ++k) {
        if (bus.NodeOf(k) != result.loader.path) {
            continue;
        }
        if (const std::string problem = bus.FlashFileProblem(k); !problem.empty()) {
            result.passed = false;
            result.reason = "The " + problem + ".";
        }
        if (m_run.dumpPath.isEmpty()) {
            return;
        }
        const QString path = DumpPathFor(m_run.dumpPath, k, m_run.all);
        if (!WriteDump(path,
                       bus.Inspect(k, [](const auto& loader) { return loader.LastImageArea(); }))) {
            result.passed = false;
            result.reason = "The flash dump could not be written to " + path.toStdString() + ".";
        }
        return;
    }
}

int UnitCommandRun::Run() {
    SteadyIspClock steadyClock;
    IspClock& clock = m_context.clock != nullptr ? *m_context.clock : steadyClock;
    BusChoice choice = ChooseBus(m_context.parser, clock);
    if (!choice.bus) {
        return FailEarly(choice.error + "; see " + m_who + " --help", kExitUsage);
    }

    const QString file = m_context.arguments.front();
    if (const std::string problem = ImageFileProblem(file); !problem.empty()) {
        return FailEarly(problem);
    }
    auto image = std::make_shared<ImageSlot>();
    ConsoleReport loadReport(m_context.err, m_who);
    const ImageLoadResult load = LoadImageFile(ToPath(file), *image, kApromBinaryStart, loadReport);
    if (!load) {
        // A message the loader showed (too big, a bad HEX checksum) is on
        // stderr already.
        const std::string reason = loadReport.MessagesShown() == 0
                                       ? ErrorSentence(load, ToPath(file).string())
                                       : loadReport.LastMessage();
        if (loadReport.MessagesShown() == 0) {
            return FailEarly(reason);
        }
        if (m_options.json) {
            PrintJson(m_context.out, EarlyFailureJson(reason, m_file, std::nullopt));
        } else {
            std::fprintf(m_context.out, "Fail\n");
        }
        return kExitFailed;
    }
    m_imageChecksum = image->record.checksum;

    // Read once for the whole run; a file that cannot be used is reported
    // before any loader is touched.
    const auto config = LoadConfig(m_context.parser);
    if (config->Error()) {
        return FailEarly(ConfigFileProblem(config->File(), config->Error()));
    }

    int code = kExitFailed;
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

    const auto results = RunJobs(*choice.bus, clock, *loaders, order, choice.sim);
    if (choice.sim != nullptr) {
        ReportFaultsNotFired(*choice.sim, m_who, m_context.err);
    }
    const bool allPassed =
        std::all_of(results.begin(), results.end(), [](const auto& r) { return r.passed; });
    return allPassed ? kExitDone : kExitFailed;
}

} // namespace

int RunUnitCommand(const CommandContext& context, const Subcommand& command, const UnitRun& run) {
    std::string problem;
    auto options = ReadUnitOptions(context.parser, {true, true, true, true}, problem);
    if (!options) {
        return BadUsage(context.err, command, problem);
    }
    if (context.arguments.size() != 1) {
        const std::string hint = MisplacedValueHint(context.parser, context.arguments);
        return BadUsage(context.err, command,
                        "give exactly one FILE" + (hint.empty() ? "" : " (" + hint + "?)"));
    }
    if (run.all && !options->filter.Any()) {
        return BadUsage(context.err, command,
                        "--all takes every loader; --serial and --device choose one");
    }
    return UnitCommandRun(context, command, run, std::move(*options)).Run();
}

} // namespace updater::cli
