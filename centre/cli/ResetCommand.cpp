// tessivar reset: the setting page's "Hardware Reset".

#include "BoxCommands.h"
#include "ExitCodes.h"

namespace centre::cli {

int RunReset(const CommandContext& context) {
    if (!context.arguments.isEmpty()) {
        context.Say(QStringLiteral("takes no arguments; see %1 --help").arg(context.who));
        return kExitUsage;
    }
    const auto box = OpenBoxOrSay(context);
    if (!box) {
        return kExitFailed;
    }
    if (!box->HardwareReset()) {
        context.Say(QStringLiteral("the box refused the reset"));
        return kExitFailed;
    }
    context.Print(QStringLiteral("The box restarts."));
    return kExitDone;
}

} // namespace centre::cli
