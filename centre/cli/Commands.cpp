#include "Commands.h"

#include "BoxCommands.h"
#include "ExitCodes.h"
#include "OperatorsCommand.h"
#include "StopSignals.h"

#include "EmberPeer.h"
#include "PanelCommand.h"
#include "ServeCommand.h"
#include "SettingKeys.h"
#include "SettingsBox.h"

#include <QStringList>

#include <vector>

namespace centre::cli {

namespace {

int RunServe(const CommandContext& context) {
    agent::SettingsBox box;
    return agent::RunServe(context.parser, context.arguments, box, context.err,
                           ember::MakeEmberPeer);
}

// SIGINT and SIGTERM end the panel's event loop.
int RunPanel(const CommandContext& context) {
    const auto stop = ExitOnStopSignals(context);
    if (!stop) {
        return kExitFailed;
    }
    return panel::RunPanel(context.parser, context.arguments, context.out, context.err);
}

const std::vector<Command>& Table() {
    static const std::vector<Command> commands = {
        {"info", "[--json]", "identification, input format and colour, firmware and logic",
         AddJsonOption, RunInfo},
        {"get", "[KEY...] [--json|--value]", "the settings of the pages, or the keys named",
         AddGetArguments, RunGet},
        {"set", "KEY=VALUE...", "change settings as the pages' Apply does", AddSetArguments,
         RunSet},
        {"keys", "[--json]", "every key, what it takes, and what the box allows now", AddJsonOption,
         RunKeys},
        {"export", "[-q] FILE|-", "save the box's register set into FILE", AddFileArgument,
         RunExport},
        {"import", "[-q] FILE|-", "write the register set saved in FILE into the box",
         AddFileArgument, RunImport},
        {"reset", "[-q]", "the box's hardware reset", AddResetArguments, RunReset},
        {"watch", "[--json]", "print box arrival, departure and changes until interrupted",
         AddWatchArguments, RunWatch},
        {"serve", "--broker HOST[:PORT] [--name NAME] [--discovery] [--ember ADDR:PORT]",
         "serve the box to an MQTT broker until stopped", agent::AddServeOptions, RunServe},
        {"panel", "--broker HOST[:PORT] [--listen ADDR:PORT]",
         "the web panel and HTTP API for every box on the broker", panel::AddPanelOptions,
         RunPanel},
        {"operators", "add|remove|list|token [NAME] [--role ROLE] [--file FILE]",
         "the panel's operators: their roles, passwords and API tokens", AddOperatorsArguments,
         RunOperators},
    };
    return commands;
}

// The key's name, then what it takes, wrapped at 78 columns under it:
// "OFF (0), ON (1)", "a number from 0 to 255" or "read-only text". Choices
// the page shows but never steps to are marked "shown only".
QString KeyLine(const settings::KeyInfo& key) {
    QStringList items;
    switch (key.kind) {
    case settings::KeyKind::Text:
        items << QStringLiteral("read-only text");
        break;
    case settings::KeyKind::Number:
        items << QStringLiteral("a number from %1 to %2").arg(key.minimum).arg(key.maximum);
        break;
    case settings::KeyKind::Option:
        for (const settings::KeyChoice& choice : key.choices) {
            items << QStringLiteral("%1 (%2%3)")
                         .arg(choice.text)
                         .arg(choice.code)
                         .arg(choice.settable || !key.writable ? QString()
                                                               : QStringLiteral(", shown only"));
        }
        if (!key.writable) {
            items.front().prepend(QStringLiteral("read-only: "));
        }
        break;
    }
    const QString indent = QStringLiteral("      ");
    QString text = QStringLiteral("  ") + QString::fromStdString(key.name);
    if (key.kind == settings::KeyKind::Option && !key.codeMeaning.isEmpty()) {
        text += QStringLiteral(" (code: %1)").arg(key.codeMeaning);
    }
    text += QLatin1Char('\n');
    QString line = indent;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString item = items[i] + (i + 1 < items.size() ? QStringLiteral(",") : QString());
        if (line.size() > indent.size() && line.size() + 1 + item.size() > 78) {
            text += line + QLatin1Char('\n');
            line = indent;
        }
        line += (line.size() > indent.size() ? QStringLiteral(" ") : QString()) + item;
    }
    return text + line + QLatin1Char('\n');
}

} // namespace

std::span<const Command> Commands() {
    return Table();
}

const Command* FindCommand(const QString& name) {
    for (const Command& command : Table()) {
        if (name == QLatin1String(command.name)) {
            return &command;
        }
    }
    return nullptr;
}

QString CommandsEpilogue() {
    QString text = QStringLiteral(
        "\nKeys of get and set, with their values (the page's text and its code; set\n"
        "takes either, and the box's state may narrow them, as on the page):\n");
    for (const settings::KeyInfo& key : settings::Keys()) {
        text += KeyLine(key);
    }
    text += QStringLiteral(
        "\nExit status: 0 done; 1 the box refused or failed what the command needs, or\n"
        "a file could not be read or written (the message says which); 2 bad usage,\n"
        "nothing written; 3 no model-66 box answers. serve has its own (serve --help).\n");
    return text;
}

} // namespace centre::cli
