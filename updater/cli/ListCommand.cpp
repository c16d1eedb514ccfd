#include "ListCommand.h"

#include "SimulateOption.h"

namespace updater::cli {

namespace {

void AddListArguments(QCommandLineParser& parser) {
    parser.addOption(SimulateOption());
}

int RunList(const CommandContext& context) {
    if (!context.arguments.isEmpty()) {
        std::fprintf(context.err, "palvorn list: takes no arguments; see palvorn list --help\n");
        return kExitUsage;
    }
    SteadyIspClock clock;
    const BusChoice choice = ChooseBus(context.parser, clock);
    if (!choice.bus) {
        std::fprintf(context.err, "palvorn list: %s\n", choice.error.c_str());
        return kExitUsage;
    }
    for (const std::string& path : IspDevicePaths(choice.bus->EnumerateHid())) {
        std::fprintf(context.out, "%s\n", path.c_str());
    }
    return 0;
}

} // namespace

const Subcommand kListCommand{
    "list",
    "",
    "List the ISP devices present (USB 0416:3F00), one device node a line.",
    AddListArguments,
    RunList,
};

} // namespace updater::cli
