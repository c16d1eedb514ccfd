#include "Commands.h"

#include <vector>

namespace centre::cli {

namespace {

const std::vector<Command>& Table() {
    static const std::vector<Command> commands;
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
