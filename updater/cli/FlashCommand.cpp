#include "FlashCommand.h"

#include "CapacityCheck.h"
#include "CommonOptions.h"
#include "ConfigLocation.h"
#include "FlashErrors.h"
#include "FlashReport.h"
#include "ImageFile.h"
#include "IspSession.h"
#include "SimulateOption.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <atomic>
#include <unistd.h>

namespace updater::cli {

namespace {

constexpr int kExitPass = 0;
constexpr int kExitFail = 1;

const QString kSaveChecksum = QStringLiteral("save-checksum");
const QString kNoSaveChecksum = QStringLiteral("no-save-checksum");
const QString kVerbose = QStringLiteral("verbose");
const QString kQuiet = QStringLiteral("quiet");
const QString kDumpFlash = QStringLiteral("dump-flash");

void AddFlashArguments(QCommandLineParser& parser) {
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Firmware image: Intel HEX when its extension is "
                                                ".hex in any case, raw binary otherwise."));
    parser.addOption(SimulateOption());
    parser.addOption({kSaveChecksum, QStringLiteral("Store the image checksum in the chip "
                                                    "(overrides SYS/CHECKSUM of config.ini).")});
    parser.addOption({kNoSaveChecksum, QStringLiteral("Do not store the image checksum in the "
                                                      "chip (overrides config.ini).")});
    parser.addOption({{QStringLiteral("v"), kVerbose},
                      QStringLiteral("Print the trace lines of every step on stderr.")});
    parser.addOption({{QStringLiteral("q"), kQuiet},
                      QStringLiteral("No progress: only the result line (and the reason of a "
                                     "failure on stderr).")});
    parser.addOption({kDumpFlash,
                      QStringLiteral("With --simulate: write the simulated chip's application "
                                     "flash (the area of the last update) to PATH afterwards."),
                      QStringLiteral("PATH")});
}

int Usage(const CommandContext& context, const std::string& problem) {
    return BadUsage(context.err, kFlashCommand, problem);
}

ProgressStyle StyleFor(const QCommandLineParser& parser, std::FILE* err) {
    if (parser.isSet(kQuiet)) {
        return ProgressStyle::None;
    }
    return ::isatty(::fileno(err)) == 1 ? ProgressStyle::Bar : ProgressStyle::Tenths;
}

// The simulated loader's faults that never fired, so that a schedule aimed
// past the end of the run is not mistaken for a loader that coped.
void ReportFaultsNotFired(const sim::SimIspBus& bus, std::FILE* err) {
    const auto waiting = bus.Inspect([](const auto& loader) { return loader.FaultsNotFired(); });
    if (waiting.empty()) {
        return;
    }
    std::string list;
    for (const auto& fault : waiting) {
        list += (list.empty() ? "" : ", ") + sim::FaultText(fault);
    }
    std::fprintf(err, "palvorn flash: simulated faults that never fired: %s\n", list.c_str());
}

std::filesystem::path ToPath(const QString& name) {
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

bool WriteDump(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    QSaveFile file(QFile::decodeName(path.c_str()));
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
           file.commit();
}

// Connect, capacity checks, update. Returns the failure sentence, empty on PASS.
std::string Flash(IspSession& session, const ConfigValues& config, UpdaterData& data,
                  const std::filesystem::path& image, std::optional<bool> storeChecksum,
                  IspReport& report) {
    FlashFailureFacts facts{0, config.File(), 0, data.apromRecord.checksum};
    if (!session.FindHidDevice()) {
        return FailureSentence(session.LastFailure(), facts);
    }
    if (!session.BeginCommand(isp::kGetVersion) || !session.RunConnectSequence(config, data)) {
        facts.deviceId = session.Chip().words.deviceId;
        return FailureSentence(session.LastFailure(), facts);
    }
    report.Trace("Connect success!");
    // The image given on the command line, not config.ini's PATH/APROM.
    data.apromPath = image;
    if (storeChecksum) {
        data.storeChecksum = *storeChecksum;
        data.checksumReserve = *storeChecksum ? kChecksumReserve : 0;
    }
    if (!CheckCapacity(data, report)) {
        return CapacitySentence(data);
    }
    if (!session.BeginCommand(isp::kUpdateAprom)) {
        return FailureSentence(session.LastFailure(), facts);
    }
    const bool passed = session.RunUpdateSequence(data);
    const IspFailure failure = session.LastFailure();
    session.EndUpdate(passed);
    if (passed) {
        return {};
    }
    facts.deviceChecksum = session.LastDeviceChecksum();
    return FailureSentence(failure, facts);
}

int RunFlash(const CommandContext& context) {
    const QCommandLineParser& parser = context.parser;
    if (context.arguments.size() != 1) {
        return Usage(context, "give exactly one FILE");
    }
    if (parser.isSet(kSaveChecksum) && parser.isSet(kNoSaveChecksum)) {
        return Usage(context, "--save-checksum and --no-save-checksum exclude each other");
    }
    if (parser.isSet(kQuiet) && parser.isSet(kVerbose)) {
        return Usage(context, "--quiet and --verbose exclude each other");
    }
    if (parser.isSet(kDumpFlash) && !parser.isSet(SimulateOption().names().front())) {
        return Usage(context, "--dump-flash needs --simulate");
    }
    SteadyIspClock clock;
    BusChoice choice = ChooseBus(parser, clock);
    if (!choice.bus) {
        return Usage(context, choice.error);
    }
    std::optional<bool> storeChecksum;
    if (parser.isSet(kSaveChecksum) || parser.isSet(kNoSaveChecksum)) {
        storeChecksum = parser.isSet(kSaveChecksum);
    }

    FlashReport report(context.err, StyleFor(parser, context.err), parser.isSet(kVerbose));
    const auto finish = [&](const std::string& problem) {
        report.EndProgressLine();
        if (!problem.empty()) {
            std::fprintf(context.err, "palvorn flash: %s\n", problem.c_str());
        }
        std::fprintf(context.out, "%s\n", problem.empty() ? "PASS" : "Fail");
        return problem.empty() ? kExitPass : kExitFail;
    };

    const std::filesystem::path image = ToPath(context.arguments.front());
    UpdaterData data;
    const ImageLoadResult load = LoadImageFile(image, ImageTarget::Aprom, data, report);
    if (!load) {
        return finish(ErrorSentence(load, image.string()));
    }

    const std::string programFolder =
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString() + "/";
    // Read once for the whole run; a file that cannot be used is reported
    // before the device is touched.
    const ConfigValues config = ConfigIni(LocateConfigIni(ConfigSearchFromEnvironment(
                                              ToPath(parser.value(ConfigOption())), programFolder)))
                                    .Load();
    if (config.Error()) {
        return finish(ConfigFileProblem(config.File(), config.Error()));
    }

    std::string problem;
    {
        IspSession session(*choice.bus, clock, report);
        std::atomic<bool> pluggedOut{false};
        // A plug-out stops the exchange at once instead of at its time-out.
        auto watch = choice.bus->WatchPlugs([&](const hid::HidPlugEvent& event) {
            if (session.HandlePlugEvent(event) == PlugAction::PluggedOut) {
                pluggedOut = true;
            }
        });
        problem = Flash(session, config, data, image, storeChecksum, report);
        watch.reset();
        if (pluggedOut && !problem.empty()) {
            problem = FailureSentence(IspFailure::DeviceGone, {});
        }
        if (session.IsOpen()) {
            session.Disconnect();
        }
    }

    if (choice.sim != nullptr) {
        ReportFaultsNotFired(*choice.sim, context.err);
    }
    if (parser.isSet(kDumpFlash)) {
        const auto dump = choice.sim->Inspect(
            [](const sim::SimulatedLoader& loader) { return loader.LastImageArea(); });
        if (!WriteDump(ToPath(parser.value(kDumpFlash)), dump)) {
            report.EndProgressLine();
            std::fprintf(context.err, "palvorn flash: could not write %s\n",
                         qPrintable(parser.value(kDumpFlash)));
            if (problem.empty()) {
                problem = "The flash dump could not be written.";
            }
        }
    }
    return finish(problem);
}

} // namespace

const Subcommand kFlashCommand{
    "flash",
    "FILE",
    "Connect to the ISP loader and write FILE into the chip's application flash.",
    "Connects, checks that the image fits, writes it packet by packet and compares\n"
    "the chip's checksum with the image's, as the window's Start does. Prints PASS\n"
    "or Fail on stdout; progress and the reason of a failure go to stderr.\n"
    "Exit 0 on PASS, 1 on Fail, 2 on bad usage.",
    AddFlashArguments,
    RunFlash,
};

} // namespace updater::cli
