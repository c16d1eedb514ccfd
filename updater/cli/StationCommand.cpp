#include "StationCommand.h"

#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "ImageFile.h"
#include "SimulateOption.h"
#include "Station.h"
#include "UnitOptions.h"

#include <QCryptographicHash>
#include <QFile>

namespace updater::cli {

namespace {

const QString kLog = QStringLiteral("log");

void AddStationArguments(QCommandLineParser& parser) {
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Firmware image: Intel HEX when its extension is "
                                                ".hex in any case, raw binary otherwise."));
    parser.addOption(SimulateOption());
    parser.addOption({kLog,
                      QStringLiteral("Append one JSON line per unit to PATH, written through to "
                                     "the disk unit by unit; the station ends when it is full."),
                      QStringLiteral("PATH")});
    AddJsonOption(parser, true);
    AddProgressOptions(parser);
    AddLockOption(parser);
}

std::filesystem::path ToPath(const QString& name) {
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

// The SHA-256 of the file's bytes in lower-case hexadecimal; empty when it
// cannot be read.
QString FileSha256(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
        return {};
    }
    return QString::fromLatin1(hash.result().toHex());
}

int RunStation(const CommandContext& context) {
    std::string problem;
    const auto options = ReadUnitOptions(context.parser, {false, true, true, true}, problem);
    if (!options) {
        return BadUsage(context.err, kStationCommand, problem);
    }
    if (context.arguments.size() != 1) {
        return BadUsage(context.err, kStationCommand, "give exactly one FILE");
    }
    SteadyIspClock clock;
    BusChoice choice = ChooseBus(context.parser, clock);
    if (!choice.bus) {
        return BadUsage(context.err, kStationCommand, choice.error);
    }

    // A log that cannot be written is refused before anything is flashed.
    std::optional<StationLog> log;
    std::string logPath;
    if (context.parser.isSet(kLog)) {
        const std::string path = QFile::encodeName(context.parser.value(kLog)).toStdString();
        logPath = path;
        log = StationLog::Open(path, problem);
        if (!log) {
            std::fprintf(context.err, "palvorn station: cannot write the log %s: %s\n",
                         path.c_str(), problem.c_str());
            return kExitFailed;
        }
    }

    const QString file = context.arguments.front();
    auto image = std::make_shared<ImageSlot>();
    ConsoleReport loadReport(context.err, "palvorn station");
    // The log names the image by the hash of the bytes loaded: hashed before
    // and after the load, so a file replaced meanwhile is caught.
    const QString sha256 = FileSha256(file);
    const ImageLoadResult load = LoadImageFile(ToPath(file), *image, kApromBinaryStart, loadReport);
    if (!load) {
        if (loadReport.MessagesShown() == 0) {
            std::fprintf(context.err, "palvorn station: %s\n",
                         ErrorSentence(load, ToPath(file).string()).c_str());
        }
        return kExitFailed;
    }
    if (sha256.isEmpty() || FileSha256(file) != sha256) {
        std::fprintf(context.err, "palvorn station: %s changed while it was read; try again\n",
                     ToPath(file).c_str());
        return kExitFailed;
    }

    StationSetup setup(*choice.bus, clock);
    setup.order.task = batch::UnitTask::Flash;
    setup.order.image = image;
    setup.order.imagePath = ToPath(file);
    setup.order.config = LoadConfig(context.parser);
    if (setup.order.config->Error()) {
        std::fprintf(
            context.err, "palvorn station: %s\n",
            ConfigFileProblem(setup.order.config->File(), setup.order.config->Error()).c_str());
        return kExitFailed;
    }
    setup.image = {file.toStdString(), image->record.checksum};
    setup.imageSha256 = sha256;
    setup.log = log ? &*log : nullptr;
    setup.logPath = logPath;
    setup.lock = options->lock;
    setup.out = context.out;
    setup.err = context.err;
    setup.style = options->quiet ? ProgressStyle::None : ProgressStyle::Tenths;
    setup.verbose = options->verbose;
    setup.json = options->json;
    setup.jsonProgress = options->jsonProgress;
    setup.simulated = choice.sim;
    return Station(std::move(setup)).Run();
}

} // namespace

const Subcommand kStationCommand{
    "station",
    "FILE",
    "Flash FILE into every loader plugged in, several at a time, until Ctrl+C.",
    "Every loader that is plugged in is flashed at once, several at a time; a\n"
    "unit stays done (PASS or Fail) until it is unplugged and is flashed again\n"
    "when it comes back. stdout has one line per unit as soon as it is done (NODE\n"
    "SERIAL PASS, or NODE SERIAL Fail: reason); with --json the result objects\n"
    "of flash --all --json instead (and its progress objects with\n"
    "--json=progress), the totals then on stderr. --log appends one JSON line per\n"
    "unit (time, node, serial, device_id, image, image_checksum, image_sha256,\n"
    "result, reason, stopped, seconds), written through to the disk unit by unit.\n"
    "A loader another palvorn run holds, or one that cannot be locked, is left\n"
    "alone and tried again until it is free or unplugged (--no-lock takes it\n"
    "unlocked). Ctrl+C, SIGTERM, a hang-up (SIGHUP) or a full log let the running\n"
    "updates finish and take no new units; a Ctrl+C after that stops them and\n"
    "lets the loaders go. Then the totals are printed: units, runs, PASS, Fail;\n"
    "with --simulate the simulated faults that never fired are named.\n"
    "Exit 0 when no unit failed, 1 when one did or the log cannot be written, 2 on\n"
    "bad usage.",
    AddStationArguments,
    RunStation,
};

} // namespace updater::cli
