#pragma once
// tessivar serve --broker HOST[:PORT] [--name NAME] [--discovery]
//                [--credentials FILE] [--cafile FILE] [--mqtt-version 5|3.1.1]
//                [-v] [-q]
//
// Serves the box on this machine to an MQTT broker until SIGINT or SIGTERM.
// No display, no window. Exit codes: 0 stopped by a signal (status
// "offline" published), 1 failed (broker unreachable at start, unusable
// credentials or CA file), 2 bad usage, 3 NAME is served by another agent
// (found at start, or it took NAME over): a service manager should not
// start this one again and again.

#include "AgentBox.h"
#include "ExitStatus.h"

#include <QCommandLineParser>

#include <cstdio>

namespace agent {

inline constexpr int kServeStopped = cmdline::kExitDone;
inline constexpr int kServeFailed = cmdline::kExitFailed;
inline constexpr int kServeUsage = cmdline::kExitUsage;
inline constexpr int kServeNameTaken = 3;

void AddServeOptions(QCommandLineParser& parser);

// Runs the agent for `box` as the parsed options say; `arguments` are the
// positional arguments after "serve" (there should be none). Diagnostics
// on `err`.
int RunServe(const QCommandLineParser& parser, const QStringList& arguments, AgentBox& box,
             std::FILE* err);

} // namespace agent
