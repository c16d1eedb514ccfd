// tessivar export FILE / import FILE: the configuration page's register set
// file, with its safeguards (atomic write, other sections kept, a failed
// register read leaves the file alone, the entry-count limit). FILE "-" is
// standard output for export and standard input for import.

#include "BoxCommands.h"
#include "ExitCodes.h"

#include "Profile.h"
#include "RegisterSet.h"

#include <QFile>

#include <cstdio>
#include <string>
#include <system_error>

namespace centre::cli {

namespace {

const QString kStandardStream = QStringLiteral("-");

// The one FILE argument, or nullopt after saying what is wrong.
std::optional<QString> FileArgument(const CommandContext& context) {
    if (context.arguments.size() != 1) {
        context.Say(QStringLiteral("expects one FILE; see %1 --help").arg(context.who));
        return std::nullopt;
    }
    return context.arguments.first();
}

std::filesystem::path LocalPath(const QString& name) {
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

QString Hex4(std::uint16_t value) {
    return QString::number(value, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

QString Reason(const std::error_code& error) {
    return QString::fromStdString(error.message());
}

// A settings file as the command line names it, read whole; nullopt after
// saying why it cannot be read. A missing file is an error here: the page's
// open dialog only offers files that exist.
std::optional<profile::ProfileDocument> LoadSettings(const CommandContext& context,
                                                     const QString& name) {
    profile::ProfileDocument document;
    if (name == kStandardStream) {
        // One byte past the limit tells a stream that is too long.
        std::string text;
        char buffer[65536];
        std::size_t got = 0;
        while (text.size() <= profile::kMaxProfileFileSize &&
               (got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
            text.append(buffer, got);
        }
        if (std::ferror(stdin) != 0) {
            context.Say(QStringLiteral("standard input could not be read; nothing was written"));
            return std::nullopt;
        }
        if (!document.Parse(text)) {
            context.Say(QStringLiteral("standard input holds more than %1 bytes; nothing was "
                                       "written")
                            .arg(profile::kMaxProfileFileSize));
            return std::nullopt;
        }
        return document;
    }
    const std::filesystem::path path = LocalPath(name);
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        context.Say(QStringLiteral("%1: %2; nothing was written")
                        .arg(name, error ? Reason(error) : QStringLiteral("no such file")));
        return std::nullopt;
    }
    if (!document.Load(path, &error)) {
        context.Say(QStringLiteral("%1 could not be read (%2); nothing was written")
                        .arg(name, Reason(error)));
        return std::nullopt;
    }
    return document;
}

// The text of a document on standard output, whole or with an error.
bool WriteToStandardOutput(const CommandContext& context, const std::string& text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), context.out) == text.size() &&
                         std::fflush(context.out) == 0;
    if (!written) {
        context.Say(QStringLiteral("standard output could not be written"));
    }
    return written;
}

int ExportToStandardOutput(const CommandContext& context, settings::BoxSession& box) {
    profile::ProfileDocument document;
    const ExportOutcome outcome = box.Export(document);
    if (outcome.result == ExportOutcome::Result::ReadFailed) {
        context.Say(QStringLiteral("register 0x%1 could not be read; nothing was written")
                        .arg(Hex4(outcome.failedRegister)));
        return kExitFailed;
    }
    if (!WriteToStandardOutput(context, document.Text())) {
        return kExitFailed;
    }
    if (!WantsQuiet(context)) {
        context.Say(QStringLiteral("exported %1 registers").arg(kConfigRegisterCount));
    }
    return kExitDone;
}

int ExportToFile(const CommandContext& context, settings::BoxSession& box, const QString& name) {
    const ExportOutcome outcome = box.Export(LocalPath(name));
    switch (outcome.result) {
    case ExportOutcome::Result::Written:
        if (!WantsQuiet(context)) {
            context.Print(QStringLiteral("Exported %1 registers.").arg(kConfigRegisterCount));
        }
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
}

} // namespace

void AddFileArgument(QCommandLineParser& parser) {
    AddQuietOption(parser);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("The settings (INI) file, for example "
                                                "Tessivar.ini; - for standard output (export) "
                                                "or standard input (import)."));
}

int RunExport(const CommandContext& context) {
    const auto name = FileArgument(context);
    if (!name) {
        return kExitUsage;
    }
    return WithBox(context, [&](settings::BoxSession& box) {
        return *name == kStandardStream ? ExportToStandardOutput(context, box)
                                        : ExportToFile(context, box, *name);
    });
}

int RunImport(const CommandContext& context) {
    const auto name = FileArgument(context);
    if (!name) {
        return kExitUsage;
    }
    // The file is read before the box is asked: a file that cannot be used
    // sends nothing.
    const auto document = LoadSettings(context, *name);
    if (!document) {
        return kExitFailed;
    }
    return WithBox(context, [&](settings::BoxSession& box) {
        const ImportOutcome outcome = box.Import(*document);
        switch (outcome.result) {
        case ImportOutcome::Result::Written:
            if (outcome.refused > 0) {
                context.Say(QStringLiteral("the box refused %1 of %2 register writes")
                                .arg(outcome.refused)
                                .arg(outcome.entries));
                return kExitFailed;
            }
            if (!WantsQuiet(context)) {
                context.Print(QStringLiteral("Imported %1 registers.").arg(outcome.entries));
            }
            return kExitDone;
        case ImportOutcome::Result::NoSection:
            context.Say(
                QStringLiteral("%1 has no settings for this firmware; nothing was written")
                    .arg(*name == kStandardStream ? QStringLiteral("standard input") : *name));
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
