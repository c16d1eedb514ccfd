#include "VerifyCommand.h"

#include "SimulateOption.h"
#include "UnitCommand.h"
#include "UnitOptions.h"

namespace updater::cli {

namespace {

void AddVerifyArguments(QCommandLineParser& parser) {
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Firmware image: Intel HEX when its extension is "
                                                ".hex in any case, raw binary otherwise."));
    parser.addOption(SimulateOption());
    AddLoaderOptions(parser);
    AddJsonOption(parser, true);
    AddProgressOptions(parser);
    AddLockOption(parser);
}

int RunVerify(const CommandContext& context) {
    UnitRun run;
    run.task = batch::UnitTask::Verify;
    return RunUnitCommand(context, kVerifyCommand, run);
}

} // namespace

const Subcommand kVerifyCommand{
    "verify",
    "FILE",
    "Compare the chip's flash with FILE, block by block; nothing is written.",
    "Connects, asks the loader for the checksum of the image's area (its start and\n"
    "length), then for that of every 256-byte block of it, and compares each with\n"
    "the image's; the reason of a failure names the first block that differs.\n"
    "Prints PASS or Fail on stdout, the reason of a failure on stderr.\n"
    "Exit 0 when they are equal, 1 when not or on any failure, 2 on bad usage\n"
    "(also several loaders and none chosen), 3 when --wait ran out.",
    AddVerifyArguments,
    RunVerify,
};

} // namespace updater::cli
