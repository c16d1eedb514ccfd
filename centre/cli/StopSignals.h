#pragma once
// SIGINT and SIGTERM end a command that runs until it is stopped (watch,
// panel): they end the application's event loop with kExitDone.

#include "Command.h"

#include "SignalEvents.h"

#include <memory>

namespace centre::cli {

// Takes SIGINT and SIGTERM for as long as the result lives. Null, with a
// diagnostic on the context's err, when they cannot be taken.
std::unique_ptr<cmdline::SignalEvents> ExitOnStopSignals(const CommandContext& context);

} // namespace centre::cli
