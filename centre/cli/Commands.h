#pragma once
// tessivar's commands.

#include "Command.h"

#include <QString>

#include <span>

namespace centre::cli {

std::span<const Command> Commands();

// The command of that name; nullptr when there is none.
const Command* FindCommand(const QString& name);

// What the top-level help tells after the list of commands.
QString CommandsEpilogue();

} // namespace centre::cli
