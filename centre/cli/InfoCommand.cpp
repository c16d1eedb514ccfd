// tessivar info [--json]: the information page's values and the box's
// identification, with the field names of InfoFields.h.

#include "BoxCommands.h"
#include "ExitCodes.h"
#include "ValueText.h"

#include "InfoFields.h"

namespace centre::cli {

int RunInfo(const CommandContext& context) {
    if (!TakesNoArguments(context)) {
        return kExitUsage;
    }
    return WithBox(context, [&context](settings::BoxSession& box) {
        std::vector<QString> failures;
        const InfoValues info = box.Info(&failures);
        if (WantsJson(context)) {
            context.Print(JsonLine(settings::InfoObjectOf(box.Identity(), info)));
        } else {
            for (const auto& [name, value] : settings::InfoFieldsOf(box.Identity(), info)) {
                context.Print(
                    name + QStringLiteral(": ") +
                    (value.isString() ? value.toString() : QString::number(value.toInt())));
            }
        }
        for (const QString& failure : failures) {
            context.Say(QStringLiteral("the box did not answer the %1").arg(failure));
        }
        return failures.empty() ? kExitDone : kExitFailed;
    });
}

} // namespace centre::cli
