#include "Subcommands.h"

#include "FlashCommand.h"
#include "InspectCommand.h"
#include "ListCommand.h"
#include "StationCommand.h"
#include "VerifyCommand.h"

namespace updater::cli {

namespace {

// Every subcommand, in the order palvorn --help lists them.
const Subcommand* const kSubcommands[] = {
    &kFlashCommand, &kInspectCommand, &kListCommand, &kStationCommand, &kVerifyCommand,
};

} // namespace

std::span<const Subcommand* const> Subcommands() {
    return kSubcommands;
}

const Subcommand* FindSubcommand(QStringView name) {
    for (const Subcommand* command : kSubcommands) {
        if (name == QLatin1String(command->name)) {
            return command;
        }
    }
    return nullptr;
}

} // namespace updater::cli
