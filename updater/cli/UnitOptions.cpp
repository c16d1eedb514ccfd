#include "UnitOptions.h"

namespace updater::cli {

namespace {

const QString kSerial = QStringLiteral("serial");
const QString kDevice = QStringLiteral("device");
const QString kWait = QStringLiteral("wait");
const QString kJson = QStringLiteral("json");
const QString kVerbose = QStringLiteral("verbose");
const QString kQuiet = QStringLiteral("quiet");
const QString kNoLock = QStringLiteral("no-lock");

// A day: long enough for any bench, short enough for the clock's arithmetic.
constexpr long long kMostWaitSeconds = 86400;

} // namespace

void AddLoaderOptions(QCommandLineParser& parser) {
    parser.addOption({kSerial, QStringLiteral("Take the loader with USB serial number S."),
                      QStringLiteral("S")});
    parser.addOption(
        {kDevice, QStringLiteral("Take the loader at device node NODE."), QStringLiteral("NODE")});
    parser.addOption(
        {kWait,
         QStringLiteral("--wait or --wait=SECONDS: wait for a matching loader to be plugged in, "
                        "as long as it takes or at most SECONDS (exit 3 when none came)."),
         QStringLiteral("SECONDS")});
}

void AddJsonOption(QCommandLineParser& parser, bool progress) {
    parser.addOption({kJson,
                      progress ? QStringLiteral("--json or --json=progress: stdout carries only "
                                                "JSON, one object per line (progress objects "
                                                "too with =progress); text goes to stderr.")
                               : QStringLiteral("stdout carries only JSON, one object per line."),
                      QStringLiteral("progress")});
}

void AddProgressOptions(QCommandLineParser& parser) {
    parser.addOption({{QStringLiteral("v"), kVerbose},
                      QStringLiteral("Print the trace lines of every step on stderr.")});
    parser.addOption({{QStringLiteral("q"), kQuiet},
                      QStringLiteral("No progress: only the result line (and the reason of "
                                     "a failure on stderr).")});
}

void AddLockOption(QCommandLineParser& parser) {
    parser.addOption({kNoLock, QStringLiteral("Take loaders without locking them, also when "
                                              "another palvorn run may be using them.")});
}

std::optional<UnitOptions> ReadUnitOptions(const QCommandLineParser& parser,
                                           const OptionGroups& groups, std::string& problem) {
    // Only options the command has may be asked about.
    const auto Has = [&](const QString& name) {
        const bool loader = name == kSerial || name == kDevice || name == kWait;
        const bool progress = name == kVerbose || name == kQuiet;
        const bool given = loader            ? groups.loader
                           : progress        ? groups.progress
                           : name == kNoLock ? groups.lock
                                             : groups.json;
        return given && parser.isSet(name);
    };
    UnitOptions options;
    if (Has(kSerial)) {
        options.filter.serial = parser.value(kSerial).toStdString();
    }
    if (Has(kDevice)) {
        options.filter.node = parser.value(kDevice).toStdString();
    }
    if (Has(kWait)) {
        options.wait = true;
        const QString value = parser.value(kWait);
        if (!value.isEmpty()) {
            bool ok = false;
            const long long seconds = value.toLongLong(&ok);
            if (!ok || seconds < 0 || seconds > kMostWaitSeconds) {
                problem = "--wait takes a number of seconds from 0 to 86400";
                return std::nullopt;
            }
            options.waitFor = std::chrono::seconds(seconds);
        }
    }
    if (Has(kJson)) {
        const QString value = parser.value(kJson);
        if (!value.isEmpty() && value != QStringLiteral("progress")) {
            problem = "--json takes no value or =progress";
            return std::nullopt;
        }
        options.json = true;
        options.jsonProgress = !value.isEmpty();
    }
    options.verbose = Has(kVerbose);
    options.quiet = Has(kQuiet);
    options.lock = !Has(kNoLock);
    if (options.verbose && options.quiet) {
        problem = "--quiet and --verbose exclude each other";
        return std::nullopt;
    }
    if ((Has(kSerial) && options.filter.serial.empty()) ||
        (Has(kDevice) && options.filter.node.empty())) {
        problem = "--serial and --device take a value";
        return std::nullopt;
    }
    return options;
}

} // namespace updater::cli
