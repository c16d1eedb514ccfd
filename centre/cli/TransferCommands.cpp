// tessivar export FILE / import FILE: the configuration page's register set
// file, with its safeguards (atomic write, other sections kept, a failed
// register read leaves the file alone, the entry-count limit).

#include "BoxCommands.h"
#include "ExitCodes.h"

#include "RegisterSet.h"

#include <QFile>

namespace centre::cli {

namespace {

// The file named on the command line, or nullopt after saying what is wrong.
std::optional<std::filesystem::path> FileArgument(const CommandContext& context) {
    if (context.arguments.size() != 1) {
        context.Say(QStringLiteral("expects one FILE; see %1 --help").arg(context.who));
        return std::nullopt;
    }
    return std::filesystem::path(QFile::encodeName(context.arguments.first()).toStdString());
}

QString Hex4(std::uint16_t value) {
    return QString::number(value, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

} // namespace

void AddFileArgument(QCommandLineParser& parser) {
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("The settings (INI) file, for example "
                                                "Tessivar.ini."));
}

int RunExport(const CommandContext& context) {
    const auto file = FileArgument(context);
    if (!file) {
        return kExitUsage;
    }
    return WithBox(context, [&](settings::BoxSession& box) {
        const ExportOutcome outcome = box.Export(*file);
        switch (outcome.result) {
        case ExportOutcome::Result::Written:
            context.Print(QStringLiteral("Exported %1 registers.").arg(kConfigRegisterCount));
            return kExitDone;
        case ExportOutcome::Result::FileUnreadable:
            context.Say(QStringLiteral("the file could not be read; it was not changed"));
            break;
        case ExportOutcome::Result::ReadFailed:
            context.Say(QStringLiteral("register 0x%1 could not be read; the file was not changed")
                            .arg(Hex4(outcome.failedRegister)));
            break;
        case ExportOutcome::Result::SaveFailed:
            context.Say(QStringLiteral("the file could not be written (%1); it was not changed")
                            .arg(QString::fromStdString(outcome.error)));
            break;
        }
        return kExitFailed;
    });
}

int RunImport(const CommandContext& context) {
    const auto file = FileArgument(context);
    if (!file) {
        return kExitUsage;
    }
    return WithBox(context, [&](settings::BoxSession& box) {
        const ImportOutcome outcome = box.Import(*file);
        switch (outcome.result) {
        case ImportOutcome::Result::Written:
            context.Print(QStringLiteral("Imported %1 registers.").arg(outcome.entries));
            return kExitDone;
        case ImportOutcome::Result::NoSection:
            context.Say(QStringLiteral("the file has no settings for this firmware; nothing was "
                                       "written"));
            break;
        case ImportOutcome::Result::FileUnreadable:
            context.Say(QStringLiteral("the file could not be read; nothing was written"));
            break;
        case ImportOutcome::Result::TooManyEntries:
            context.Say(QStringLiteral("the file lists %1 entries, at most %2 are allowed; nothing "
                                       "was written")
                            .arg(outcome.entries)
                            .arg(kMaxImportEntries));
            break;
        }
        return kExitFailed;
    });
}

} // namespace centre::cli
