#pragma once
// The options of the commands that talk to loaders: which loader
// (--serial, --device), waiting for one (--wait), how the run is shown
// (--json, --verbose, --quiet), and going without loader locks (--no-lock).

#include "LoaderChoice.h"

#include <QCommandLineParser>
#include <chrono>
#include <optional>
#include <string>

namespace updater::cli {

// Exit code of --wait when no matching loader appeared in time.
inline constexpr int kExitWaitTimedOut = 3;

// --serial, --device, --wait[=SECONDS].
void AddLoaderOptions(QCommandLineParser& parser);
// --json, and --json=progress when the command has progress to show.
void AddJsonOption(QCommandLineParser& parser, bool progress);
// -v/--verbose and -q/--quiet.
void AddProgressOptions(QCommandLineParser& parser);
// --no-lock, for the commands that take loaders.
void AddLockOption(QCommandLineParser& parser);

struct UnitOptions {
    batch::LoaderFilter filter;
    bool wait = false;
    std::optional<std::chrono::milliseconds> waitFor; // none: wait as long as it takes
    bool json = false;
    bool jsonProgress = false; // --json=progress
    bool verbose = false;
    bool quiet = false;
    bool lock = true; // false with --no-lock
};

// Which of the groups above a command added.
struct OptionGroups {
    bool loader = false;
    bool json = false;
    bool progress = false;
    bool lock = false;
};

// The options given; nothing, with `problem` set, when they do not parse or
// do not go together.
std::optional<UnitOptions> ReadUnitOptions(const QCommandLineParser& parser,
                                           const OptionGroups& groups, std::string& problem);

} // namespace updater::cli
