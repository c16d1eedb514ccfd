// tessivar get [KEY...] [--json | --value]: the pages' settings as the
// pages show them, with their codes, or only the values for a script.

#include "BoxCommands.h"
#include "ExitCodes.h"
#include "ValueText.h"

#include <QStringList>

#include <algorithm>

namespace centre::cli {

namespace {

const QString kValueOption = QStringLiteral("value");

} // namespace

void AddGetArguments(QCommandLineParser& parser) {
    AddJsonOption(parser);
    parser.addOption(QCommandLineOption(
        kValueOption, QStringLiteral("Print only the values, one per line, in the order named "
                                     "(an empty line for a value the box did not give).")));
    parser.addPositionalArgument(QStringLiteral("KEY"),
                                 QStringLiteral("Keys to read (all when none); see tessivar "
                                                "--help for the keys."),
                                 QStringLiteral("[KEY...]"));
}

int RunGet(const CommandContext& context) {
    const bool valuesOnly = context.parser.isSet(kValueOption);
    if (valuesOnly && WantsJson(context)) {
        context.Say(QStringLiteral("--value and --json exclude each other; see %1 --help")
                        .arg(context.who));
        return kExitUsage;
    }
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
        return kExitNoBox;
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
            // A script reads the values by their place: keep it.
            if (valuesOnly) {
                context.Print(QString());
            }
            continue;
        }
        if (valuesOnly) {
            context.Print(value.text);
        } else {
            context.Print(WantsJson(context) ? JsonLine(JsonValue(value)) : PlainValue(value));
        }
    }
    return exitCode;
}

} // namespace centre::cli
