#pragma once
// The options that every run of palvorn understands, with or without a
// subcommand.

#include "ConfigIni.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <memory>
#include <string>

namespace updater::cli {

// --config PATH: the config.ini to use instead of the one found beside the
// program or in the user's configuration folder.
QCommandLineOption ConfigOption();

// What is wrong with the config.ini that --config names, as one sentence:
// missing, unreadable or too large. Empty when --config was not given or
// names a file that can be read.
std::string ConfigOptionProblem(const QCommandLineParser& parser);

// -h, --help; -V, --version (-v is --verbose, as flashers have it);
// --config.
void AddCommonOptions(QCommandLineParser& parser);

// The common options and --simulate: what palvorn understands without a
// command (the window's own options).
void AddProgramOptions(QCommandLineParser& parser);

// config.ini (--config, or where ConfigLocation.h says), read once for the
// whole run; its Error() says when it could not be.
std::shared_ptr<const ConfigValues> LoadConfig(const QCommandLineParser& parser);

} // namespace updater::cli
