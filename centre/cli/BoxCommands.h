#pragma once
// The commands that talk to the box, each a thin front end over the settings
// layer (centre/settings). Exit codes: ExitCodes.h.

#include "Command.h"

#include "BoxSession.h"

#include <functional>
#include <memory>

namespace centre::cli {

int RunInfo(const CommandContext& context);
int RunGet(const CommandContext& context);
int RunSet(const CommandContext& context);
int RunExport(const CommandContext& context);
int RunImport(const CommandContext& context);
int RunReset(const CommandContext& context);
int RunWatch(const CommandContext& context);

void AddJsonOption(QCommandLineParser& parser);
// -q, --quiet: no result line on stdout.
void AddQuietOption(QCommandLineParser& parser);
void AddResetArguments(QCommandLineParser& parser);
void AddGetArguments(QCommandLineParser& parser);
void AddSetArguments(QCommandLineParser& parser);
void AddFileArgument(QCommandLineParser& parser);
void AddWatchArguments(QCommandLineParser& parser);

// Whether --json was given.
bool WantsJson(const CommandContext& context);
// Whether -q (--quiet) was given.
bool WantsQuiet(const CommandContext& context);

// The box as a session, or nullptr after saying why there is none.
std::unique_ptr<settings::BoxSession> OpenBoxOrSay(const CommandContext& context);

// Runs `body` on the box and returns its exit code; kExitNoBox, after
// saying why, when there is no model-66 box.
int WithBox(const CommandContext& context,
            const std::function<int(settings::BoxSession& box)>& body);

// True when the command got no arguments; otherwise says so.
bool TakesNoArguments(const CommandContext& context);

} // namespace centre::cli
