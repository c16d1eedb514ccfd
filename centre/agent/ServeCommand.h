#pragma once
// tessivar serve --broker HOST[:PORT] [--name NAME] [--discovery]
//                [--credentials FILE] [--cafile FILE] [--mqtt-version 5|3.1.1]
//                [--ember ADDR:PORT] [--state-dir DIR] [-v] [-q]
//
// Serves the box on this machine to an MQTT broker until SIGINT or SIGTERM,
// and with --ember as an Ember+ tree to the consumers of the control
// network as well (made by `makePeer`). The box's lock on air is kept in
// the state folder (StateFolder.h), one file per NAME.
// No display, no window. Exit codes: 0 stopped by a signal (status
// "offline" published), 1 failed (broker unreachable at start, unusable
// credentials or CA file, a state folder it cannot make or that others may
// write in), 2 bad usage, 3 NAME is served by another agent
// (found at start, or it took NAME over): a service manager should not
// start this one again and again.

#include "AgentBox.h"
#include "AgentPeer.h"
#include "ExitStatus.h"

#include <QCommandLineParser>

#include <cstdio>

namespace agent {

// Beside cmdline's codes (ExitStatus.h), serve has one of its own.
inline constexpr int kServeNameTaken = 3;

void AddServeOptions(QCommandLineParser& parser);

// Runs the agent for `box` as the parsed options say; `arguments` are the
// positional arguments after "serve" (there should be none). Diagnostics
// on `err`.
int RunServe(const QCommandLineParser& parser, const QStringList& arguments, AgentBox& box,
             std::FILE* err, const PeerMaker& makePeer = {});

} // namespace agent
