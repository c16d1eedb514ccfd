#pragma once
// tessivar serve --broker HOST[:PORT] [--name NAME] [--discovery]
//                [--credentials FILE] [--cafile FILE] [-v] [-q]
//
// Serves the box on this machine to an MQTT broker until SIGINT or SIGTERM.
// No display, no window. Exit codes: 0 stopped by a signal (status
// "offline" published), 1 failed (broker unreachable at start, NAME served
// by another agent, NAME taken over while running, unusable credentials or
// CA file), 2 bad usage.

#include "centre/agent/AgentBox.h"

#include <QCommandLineParser>

#include <cstdio>

namespace agent {

inline constexpr int kServeStopped = 0;
inline constexpr int kServeFailed = 1;
inline constexpr int kServeUsage = 2;

void AddServeOptions(QCommandLineParser& parser);

// Runs the agent for `box` as the parsed options say; diagnostics on `err`.
int RunServe(const QCommandLineParser& parser, AgentBox& box, std::FILE* err);

} // namespace agent
