// tessivar reset: the setting page's "Hardware Reset".

#include "BoxCommands.h"
#include "ExitCodes.h"

namespace centre::cli {

void AddResetArguments(QCommandLineParser& parser) {
    AddQuietOption(parser);
}

int RunReset(const CommandContext& context) {
    if (!TakesNoArguments(context)) {
        return kExitUsage;
    }
    return WithBox(context, [&context](settings::BoxSession& box) {
        if (!box.HardwareReset()) {
            context.Say(QStringLiteral("the box refused the reset"));
            return kExitFailed;
        }
        if (!WantsQuiet(context)) {
            context.Print(QStringLiteral("The box restarts."));
        }
        return kExitDone;
    });
}

} // namespace centre::cli
