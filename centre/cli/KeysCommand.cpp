// tessivar keys [--json]: the key catalogue for scripts and panels: every
// key, its kind and values, and with a box present what it takes now.

#include "BoxCommands.h"
#include "BoxSession.h"
#include "ExitCodes.h"
#include "KeyCatalogueJson.h"
#include "ValueText.h"

#include <QJsonArray>
#include <QStringList>

namespace centre::cli {

namespace {

// "KEY (KIND, read-only): what it takes; now: what the box allows".
QString PlainKey(const QJsonObject& key) {
    QString line = key.value(QStringLiteral("key")).toString() + QStringLiteral(" (") +
                   key.value(QStringLiteral("kind")).toString() +
                   (key.value(QStringLiteral("read_only")).toBool() ? QStringLiteral(", read-only)")
                                                                    : QStringLiteral(")"));
    if (key.contains(QStringLiteral("options"))) {
        QStringList options;
        for (const QJsonValue option : key.value(QStringLiteral("options")).toArray()) {
            const QJsonObject o = option.toObject();
            options << QStringLiteral("%1 (%2%3)")
                           .arg(o.value(QStringLiteral("text")).toString())
                           .arg(o.value(QStringLiteral("code")).toInt())
                           .arg(o.value(QStringLiteral("settable")).toBool()
                                    ? QString()
                                    : QStringLiteral(", shown only"));
        }
        line += QStringLiteral(": ") + options.join(QStringLiteral(", "));
    }
    if (key.contains(QStringLiteral("min"))) {
        line += QStringLiteral(": %1 to %2")
                    .arg(key.value(QStringLiteral("min")).toInt())
                    .arg(key.value(QStringLiteral("max")).toInt());
    }
    if (key.contains(QStringLiteral("allowed"))) {
        QStringList codes;
        for (const QJsonValue code : key.value(QStringLiteral("allowed")).toArray()) {
            codes << QString::number(code.toInt());
        }
        line += QStringLiteral("; now: ") +
                (codes.isEmpty() ? QStringLiteral("none") : codes.join(QStringLiteral(", ")));
    }
    if (key.contains(QStringLiteral("allowed_max"))) {
        line += QStringLiteral("; now: %1 to %2")
                    .arg(key.value(QStringLiteral("allowed_min")).toInt())
                    .arg(key.value(QStringLiteral("allowed_max")).toInt());
    }
    return line;
}

} // namespace

int RunKeys(const CommandContext& context) {
    if (!TakesNoArguments(context)) {
        return kExitUsage;
    }
    // Without a box the catalogue alone: what every key can take on any box.
    std::vector<settings::KeyAllowed> now;
    settings::OpenResult opened = settings::BoxSession::Open();
    if (opened.session) {
        now = opened.session->AllowedNow();
    } else {
        context.Say(QStringLiteral("no model-66 box (%1): what a box allows now is left out")
                        .arg(opened.problem));
    }
    for (const QJsonValue key : settings::KeysJson(now)) {
        context.Print(WantsJson(context) ? JsonLine(key.toObject()) : PlainKey(key.toObject()));
    }
    return kExitDone;
}

} // namespace centre::cli
