// tessivar reset: the setting page's "Hardware Reset".

#include "BoxCommands.h"
#include "ExitCodes.h"
#include "ResetDescription.h"

namespace centre::cli {

void AddResetArguments(QCommandLineParser& parser) {
    // --help says plainly what a reset does, not only that there is one.
    parser.setApplicationDescription(QStringLiteral("The box's hardware reset. ") +
                                     QString::fromUtf8(settings::kResetDescription));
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
