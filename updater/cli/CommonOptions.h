#pragma once
// The options that every run of palvorn understands, with or without a
// subcommand.

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace updater::cli {

// --config PATH: the config.ini to use instead of the one found beside the
// program or in the user's configuration folder.
QCommandLineOption ConfigOption();

void AddCommonOptions(QCommandLineParser& parser);

} // namespace updater::cli
