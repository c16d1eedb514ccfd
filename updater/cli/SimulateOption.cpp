#include "SimulateOption.h"

#include "HidIspBus.h"
#include "SimFlashFile.h"
#include "SimLoaderSettings.h"

namespace updater::cli {

namespace {

const QString kSimulate = QStringLiteral("simulate");

} // namespace

QCommandLineOption SimulateOption() {
    return QCommandLineOption(
        kSimulate,
        QStringLiteral(
            "Use simulated ISP loaders: --simulate alone, or --simulate=SETTINGS, "
            "comma-separated: count=N (loaders, default 1), latency-ms=N, erase-ms=N, "
            "version=N, device-id=HEX, config0=HEX, config1=HEX, flash-kb=N, serial=TEXT, "
            "fault=KIND@N (short, checksum, stale, silent, unplug, replug; N an odd request "
            "packet number of the update, or connect:N), replug-ms=N, arrive-ms=T, leave-ms=T, "
            "flash-file=PATH (the chip's flash kept in PATH between runs). "
            "K:SETTING applies to the K-th loader alone."),
        QStringLiteral("SETTINGS"));
}

QStringList WithOptionalValuesFilled(QStringList arguments) {
    static const QStringList kOptional = {QStringLiteral("--simulate"), QStringLiteral("--wait"),
                                          QStringLiteral("--json")};
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--")) {
            break;
        }
        if (kOptional.contains(arguments[i])) {
            arguments[i] += QLatin1Char('=');
        }
    }
    return arguments;
}

std::string MisplacedValueHint(const QCommandLineParser& parser, const QStringList& arguments) {
    // What a value of each option looks like.
    struct Looks {
        QString option;
        bool (*isValue)(const QString& argument);
    };
    static const Looks kLooks[] = {
        {QStringLiteral("wait"),
         [](const QString& argument) {
             bool number = false;
             argument.toULongLong(&number);
             return number;
         }},
        {QStringLiteral("json"),
         [](const QString& argument) { return argument == QStringLiteral("progress"); }},
        {kSimulate, [](const QString& argument) { return argument.contains(QLatin1Char('=')); }},
    };
    // optionNames() lists only the options given, so nothing is asked of an
    // option the command does not have.
    const QStringList given = parser.optionNames();
    for (const Looks& looks : kLooks) {
        if (!given.contains(looks.option) || !parser.value(looks.option).isEmpty()) {
            continue;
        }
        for (const QString& argument : arguments) {
            if (looks.isValue(argument)) {
                return QStringLiteral("did you mean --%1=%2")
                    .arg(looks.option, argument)
                    .toStdString();
            }
        }
    }
    return {};
}

BusChoice ChooseBus(const QCommandLineParser& parser, IspClock& clock) {
    if (!parser.isSet(kSimulate)) {
        return {std::make_unique<HidIspBus>(), nullptr, {}};
    }
    auto parsed = sim::ParseSimLoaders(parser.value(kSimulate).toStdString());
    if (!parsed.loaders) {
        return {nullptr, nullptr, parsed.error};
    }
    if (std::string problem = sim::LoadFlashFiles(*parsed.loaders); !problem.empty()) {
        return {nullptr, nullptr, problem};
    }
    auto bus = std::make_unique<sim::SimIspBus>(std::move(*parsed.loaders), clock);
    sim::SimIspBus* simulated = bus.get();
    return {std::move(bus), simulated, {}};
}

} // namespace updater::cli
