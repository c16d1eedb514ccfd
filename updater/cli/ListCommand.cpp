#include "ListCommand.h"

#include "SimulateOption.h"

namespace updater::cli {

namespace {

void AddListArguments(QCommandLineParser& parser) {
    parser.addOption(SimulateOption());
}

int RunList(const CommandContext& context) {
    if (!context.arguments.isEmpty()) {
        return BadUsage(context.err, kListCommand, "takes no arguments");
    }
    SteadyIspClock clock;
    const BusChoice choice = ChooseBus(context.parser, clock);
    if (!choice.bus) {
        return BadUsage(context.err, kListCommand, choice.error);
    }
    const auto paths = IspDevicePaths(choice.bus->EnumerateHid());
    if (paths.empty()) {
        std::fprintf(context.err, "palvorn list: no ISP loader found (USB %04X:%04X)\n",
                     kIspVendorId, kIspProductId);
    }
    for (const std::string& path : paths) {
        std::fprintf(context.out, "%s\n", path.c_str());
    }
    return 0;
}

} // namespace

const Subcommand kListCommand{
    "list",
    "",
    "List the ISP devices present (USB 0416:3F00), one device node a line.",
    "None present is a valid answer: stderr says so and the exit code is 0.",
    AddListArguments,
    RunList,
};

} // namespace updater::cli
