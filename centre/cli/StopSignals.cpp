#include "StopSignals.h"

#include "ExitCodes.h"

#include <QCoreApplication>

#include <csignal>

namespace centre::cli {

std::unique_ptr<cmdline::SignalEvents> ExitOnStopSignals(const CommandContext& context) {
    auto stop =
        std::make_unique<cmdline::SignalEvents>(std::initializer_list<int>{SIGINT, SIGTERM});
    if (!stop->IsValid()) {
        context.Say(QStringLiteral("cannot take SIGINT and SIGTERM"));
        return nullptr;
    }
    stop->DeliverTo([](const std::vector<int>&) { QCoreApplication::exit(kExitDone); });
    return stop;
}

} // namespace centre::cli
