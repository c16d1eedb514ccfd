// tessivar get [KEY...] [--json]: the pages' settings as the pages show
// them, with their codes.

#include "BoxCommands.h"
#include "ExitCodes.h"
#include "ValueText.h"

#include <QStringList>

#include <algorithm>

namespace centre::cli {

void AddGetArguments(QCommandLineParser& parser) {
    AddJsonOption(parser);
    parser.addPositionalArgument(QStringLiteral("KEY"),
                                 QStringLiteral("Keys to read (all when none); see tessivar "
                                                "--help for the keys."),
                                 QStringLiteral("[KEY...]"));
}

int RunGet(const CommandContext& context) {
    std::vector<std::string> keys;
    for (const QString& name : context.arguments) {
        if (settings::FindKey(name.toStdString()) == nullptr) {
            QStringList known;
            for (const settings::KeyInfo& key : settings::Keys()) {
                known << QString::fromStdString(key.name);
            }
            context.Say(QStringLiteral("unknown key '%1'; the keys are %2")
                            .arg(name, known.join(QStringLiteral(", "))));
            return kExitUsage;
        }
        keys.push_back(name.toStdString());
    }
    const auto box = OpenBoxOrSay(context);
    if (!box) {
        return kExitFailed;
    }
    // In the order named (the order of the keys when none is named).
    std::vector<settings::KeyValue> values = box->Read(keys);
    if (!keys.empty()) {
        std::vector<settings::KeyValue> named;
        for (const std::string& key : keys) {
            named.push_back(*std::ranges::find(values, key, &settings::KeyValue::key));
        }
        values = std::move(named);
    }
    int exitCode = kExitDone;
    for (const settings::KeyValue& value : values) {
        if (!value.answered) {
            context.Say(QStringLiteral("%1: the box did not answer the %2")
                            .arg(QString::fromStdString(value.key), value.problem));
            exitCode = kExitFailed;
            continue;
        }
        context.Print(WantsJson(context) ? JsonLine(JsonValue(value)) : PlainValue(value));
    }
    return exitCode;
}

} // namespace centre::cli
