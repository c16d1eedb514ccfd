#include "SimulateOption.h"

#include "HidIspBus.h"
#include "SimLoaderSettings.h"

namespace updater::cli {

namespace {

const QString kSimulate = QStringLiteral("simulate");

} // namespace

QCommandLineOption SimulateOption() {
    return QCommandLineOption(
        kSimulate,
        QStringLiteral("Use the simulated ISP loader: --simulate alone, or --simulate=SETTINGS, "
                       "comma-separated: latency-ms=N, "
                       "erase-ms=N, version=N, device-id=HEX, config0=HEX, config1=HEX, "
                       "flash-kb=N, fault=KIND@N (short, checksum, stale, silent, unplug; N the "
                       "update's request packet number, or connect:N)."),
        QStringLiteral("SETTINGS"));
}

QStringList WithOptionalValuesFilled(QStringList arguments) {
    const QString bare = QStringLiteral("--") + kSimulate;
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--")) {
            break;
        }
        if (arguments[i] == bare) {
            arguments[i] = bare + QLatin1Char('=');
        }
    }
    return arguments;
}

BusChoice ChooseBus(const QCommandLineParser& parser, IspClock& clock) {
    if (!parser.isSet(kSimulate)) {
        return {std::make_unique<HidIspBus>(), nullptr, {}};
    }
    auto parsed = sim::ParseSimLoaderSettings(parser.value(kSimulate).toStdString());
    if (!parsed.settings) {
        return {nullptr, nullptr, parsed.error};
    }
    auto bus = std::make_unique<sim::SimIspBus>(std::move(*parsed.settings), clock);
    sim::SimIspBus* simulated = bus.get();
    return {std::move(bus), simulated, {}};
}

} // namespace updater::cli
