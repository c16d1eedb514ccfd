#include "Commands.h"

#include "centre/agent/ServeCommand.h"
#include "centre/agent/SettingsBox.h"

#include <vector>

namespace centre::cli {

namespace {

int RunServe(const CommandContext& context) {
    agent::SettingsBox box;
    return agent::RunServe(context.parser, context.arguments, box, context.err);
}

const std::vector<Command>& Table() {
    static const std::vector<Command> commands = {
        {"serve", "--broker HOST[:PORT] [--name NAME] [--discovery]",
         "serve the box to an MQTT broker until stopped", agent::AddServeOptions, RunServe},
    };
    return commands;
}

} // namespace

std::span<const Command> Commands() {
    return Table();
}

const Command* FindCommand(const QString& name) {
    for (const Command& command : Table()) {
        if (name == QLatin1String(command.name)) {
            return &command;
        }
    }
    return nullptr;
}

QString CommandsEpilogue() {
    return {};
}

} // namespace centre::cli
