// tessivar info [--json]: the information page's values and the box's
// identification.

#include "BoxCommands.h"
#include "ExitCodes.h"
#include "ValueText.h"

#include "InfoTexts.h"

namespace centre::cli {

int RunInfo(const CommandContext& context) {
    if (!TakesNoArguments(context)) {
        return kExitUsage;
    }
    return WithBox(context, [&context](settings::BoxSession& box) {
        std::vector<QString> failures;
        const InfoValues info = box.Info(&failures);
        const box::Identification& id = box.Identity();
        const QList<std::pair<QString, QJsonValue>> fields = {
            {QStringLiteral("model"), id.model},
            {QStringLiteral("edition"), id.edition},
            {QStringLiteral("variant"), id.variant},
            {QStringLiteral("dip1"), id.dip1},
            {QStringLiteral("dip2"), id.dip2},
            {QStringLiteral("input-format"), info.FormatText()},
            {QStringLiteral("input-color"), info.inputColorShown.trimmed()},
            {QStringLiteral("firmware"), VersionText(info.firmware)},
            {QStringLiteral("logic"), VersionText(info.cpldVersion)},
            {QStringLiteral("firmware-text"), info.FirmwareVersionText()},
        };
        if (WantsJson(context)) {
            QJsonObject object;
            for (const auto& [name, value] : fields) {
                object.insert(name, value);
            }
            context.Print(JsonLine(object));
        } else {
            for (const auto& [name, value] : fields) {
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
