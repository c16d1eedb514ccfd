#include "ListCommand.h"

#include "JsonLines.h"
#include "LoaderWait.h"
#include "SimulateOption.h"
#include "UnitOptions.h"

namespace updater::cli {

namespace {

void AddListArguments(QCommandLineParser& parser) {
    parser.addOption(SimulateOption());
    AddLoaderOptions(parser);
    AddJsonOption(parser, false);
}

int RunList(const CommandContext& context) {
    if (!context.arguments.isEmpty()) {
        return BadUsage(context.err, kListCommand, "takes no arguments");
    }
    std::string problem;
    const auto options = ReadUnitOptions(context.parser, {true, true, false}, problem);
    if (!options) {
        return BadUsage(context.err, kListCommand, problem);
    }
    SteadyIspClock clock;
    const BusChoice choice = ChooseBus(context.parser, clock);
    if (!choice.bus) {
        return BadUsage(context.err, kListCommand, choice.error);
    }
    std::vector<hid::HidInterface> loaders;
    if (options->wait) {
        const auto waited = batch::WaitForLoaders(*choice.bus, options->filter, options->waitFor);
        if (waited.outcome == batch::WaitOutcome::TimedOut) {
            std::fprintf(context.err, "palvorn list: no ISP loader appeared within %lld s\n",
                         static_cast<long long>(options->waitFor->count() / 1000));
            return kExitWaitTimedOut;
        }
        loaders = waited.loaders;
    } else {
        loaders = batch::MatchingLoaders(IspLoaders(choice.bus->EnumerateHid()), options->filter);
    }
    if (loaders.empty()) {
        std::fprintf(context.err, "palvorn list: no ISP loader found (USB %04X:%04X)\n",
                     kIspVendorId, kIspProductId);
    }
    for (const auto& loader : loaders) {
        if (options->json) {
            PrintJson(context.out, LoaderJson(loader));
        } else {
            std::fprintf(context.out, "%s %s\n", loader.path.c_str(),
                         loader.serial.empty() ? "-" : loader.serial.c_str());
        }
    }
    return kExitDone;
}

} // namespace

const Subcommand kListCommand{
    "list",
    "",
    "List the ISP loaders present (USB 0416:3F00): device node and serial number.",
    "One loader a line: its device node and its USB serial number (- when it has\n"
    "none). None present is a valid answer: stderr says so and the exit code is 0;\n"
    "with --wait, 3 when none appeared in time.",
    AddListArguments,
    RunList,
};

} // namespace updater::cli
