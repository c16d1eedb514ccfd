#include "FlashCommand.h"

#include "SimulateOption.h"
#include "UnitCommand.h"
#include "UnitOptions.h"

namespace updater::cli {

namespace {

const QString kSaveChecksum = QStringLiteral("save-checksum");
const QString kNoSaveChecksum = QStringLiteral("no-save-checksum");
const QString kDumpFlash = QStringLiteral("dump-flash");
const QString kAll = QStringLiteral("all");

void AddFlashArguments(QCommandLineParser& parser) {
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Firmware image: Intel HEX when its extension is "
                                                ".hex in any case, raw binary otherwise."));
    parser.addOption(SimulateOption());
    AddLoaderOptions(parser);
    parser.addOption({kAll, QStringLiteral("Flash every loader present at the same time, each on "
                                           "its own link; a summary at the end.")});
    AddJsonOption(parser, true);
    AddProgressOptions(parser);
    AddLockOption(parser);
    parser.addOption({kSaveChecksum, QStringLiteral("Store the image checksum in the chip "
                                                    "(overrides SYS/CHECKSUM of config.ini).")});
    parser.addOption({kNoSaveChecksum, QStringLiteral("Do not store the image checksum in the "
                                                      "chip (overrides config.ini).")});
    parser.addOption({kDumpFlash,
                      QStringLiteral("With --simulate: write the simulated chip's application "
                                     "flash (the area of the last update) to PATH afterwards."),
                      QStringLiteral("PATH")});
}

int RunFlash(const CommandContext& context) {
    const QCommandLineParser& parser = context.parser;
    if (parser.isSet(kSaveChecksum) && parser.isSet(kNoSaveChecksum)) {
        return BadUsage(context.err, kFlashCommand,
                        "--save-checksum and --no-save-checksum exclude each other");
    }
    if (parser.isSet(kDumpFlash) && !parser.isSet(SimulateOption().names().front())) {
        return BadUsage(context.err, kFlashCommand, "--dump-flash needs --simulate");
    }
    if (parser.isSet(kDumpFlash) && parser.isSet(kAll)) {
        return BadUsage(context.err, kFlashCommand, "--dump-flash takes one loader, not --all");
    }
    UnitRun run;
    run.task = batch::UnitTask::Flash;
    run.all = parser.isSet(kAll);
    if (parser.isSet(kSaveChecksum) || parser.isSet(kNoSaveChecksum)) {
        run.storeChecksum = parser.isSet(kSaveChecksum);
    }
    if (parser.isSet(kDumpFlash)) {
        run.dumpPath = parser.value(kDumpFlash);
    }
    return RunUnitCommand(context, kFlashCommand, run);
}

} // namespace

const Subcommand kFlashCommand{
    "flash",
    "FILE",
    "Write FILE into the chip's application flash of one loader, or of all.",
    "Connects, checks that the image fits, writes it packet by packet and compares\n"
    "the chip's checksum with the image's, as the window's Start does. Prints PASS\n"
    "or Fail on stdout; progress and the reason of a failure go to stderr. When\n"
    "several loaders are present, choose one with --serial or --device, or take\n"
    "them all with --all: then stdout has one line per loader (NODE SERIAL PASS,\n"
    "or NODE SERIAL Fail: reason) and a summary. A loader another palvorn run\n"
    "holds is busy and fails.\n"
    "Exit 0 when every loader passed, 1 when one failed or none was found, 2 on\n"
    "bad usage (also several loaders and none chosen), 3 when --wait ran out.",
    AddFlashArguments,
    RunFlash,
};

} // namespace updater::cli
