#include "OperatorsCommand.h"

#include "ExitCodes.h"
#include "PasswordInput.h"

#include "OperatorsFile.h"
#include "Secrets.h"

#include "UsageText.h"

#include <QFileInfo>

#include <algorithm>

namespace centre::cli {
namespace {

const QString kRole = QStringLiteral("role");
const QString kFile = QStringLiteral("file");

using operators::OperatorEntry;

int Usage(const CommandContext& context, const QString& problem) {
    return cmdline::BadUsage(context.err, context.who, problem);
}

int Failed(const CommandContext& context, const QString& problem) {
    context.Say(problem);
    return kExitFailed;
}

auto Named(std::vector<OperatorEntry>& entries, const QString& name) {
    return std::find_if(entries.begin(), entries.end(),
                        [&name](const OperatorEntry& entry) { return entry.name == name; });
}

// The file's operators; none when it does not exist yet and `mayBeNew`.
std::vector<OperatorEntry> Load(const QString& file, bool mayBeNew) {
    if (mayBeNew && !QFileInfo::exists(file)) {
        return {};
    }
    return operators::ReadOperatorsFile(file);
}

int Add(const CommandContext& context, const QString& file, const QString& name) {
    if (!context.parser.isSet(kRole)) {
        return Usage(context, QStringLiteral("add needs --role %1").arg(operators::RoleNames()));
    }
    const auto role = operators::RoleNamed(context.parser.value(kRole));
    if (!role) {
        return Usage(context, QStringLiteral("unknown role '%1' (the roles are %2)")
                                  .arg(context.parser.value(kRole), operators::RoleNames()));
    }
    std::vector<OperatorEntry> entries = Load(file, true);
    const auto answer = ReadNewPassword(name, stdin, context.err);
    if (answer.password.isEmpty()) {
        return Failed(context, answer.problem);
    }
    OperatorEntry entry{name, *role, operators::HashPassword(answer.password), {}};
    const auto existing = Named(entries, name);
    const bool changed = existing != entries.end();
    if (changed) {
        entry.tokenDigest = existing->tokenDigest; // a new password keeps the token
        *existing = entry;
    } else {
        entries.push_back(entry);
    }
    operators::WriteOperatorsFile(file, entries);
    context.Print(QStringLiteral("%1 %2 %3")
                      .arg(changed ? QStringLiteral("changed") : QStringLiteral("added"), name,
                           operators::RoleName(*role)));
    return kExitDone;
}

int Remove(const CommandContext& context, const QString& file, const QString& name) {
    std::vector<OperatorEntry> entries = Load(file, false);
    const auto existing = Named(entries, name);
    if (existing == entries.end()) {
        return Failed(context, QStringLiteral("no operator %1 in %2").arg(name, file));
    }
    entries.erase(existing);
    operators::WriteOperatorsFile(file, entries);
    context.Print(QStringLiteral("removed %1").arg(name));
    return kExitDone;
}

int List(const CommandContext& context, const QString& file) {
    for (const OperatorEntry& entry : Load(file, false)) {
        context.Print(QStringLiteral("%1 %2%3").arg(
            entry.name, operators::RoleName(entry.role),
            entry.tokenDigest.isEmpty() ? QString() : QStringLiteral(" token")));
    }
    return kExitDone;
}

int Token(const CommandContext& context, const QString& file, const QString& name) {
    std::vector<OperatorEntry> entries = Load(file, false);
    const auto existing = Named(entries, name);
    if (existing == entries.end()) {
        return Failed(context, QStringLiteral("no operator %1 in %2").arg(name, file));
    }
    const QByteArray token = operators::RandomSecret();
    existing->tokenDigest = operators::SecretDigest(token);
    operators::WriteOperatorsFile(file, entries);
    context.Print(QString::fromLatin1(token));
    return kExitDone;
}

} // namespace

void AddOperatorsArguments(QCommandLineParser& parser) {
    parser.addPositionalArgument(QStringLiteral("ACTION"),
                                 QStringLiteral("add NAME, remove NAME, list, or token NAME."),
                                 QStringLiteral("add|remove|list|token [NAME]"));
    parser.addOption({kRole,
                      QStringLiteral("add: the operator's role, %1.").arg(operators::RoleNames()),
                      QStringLiteral("role")});
    parser.addOption({kFile,
                      QStringLiteral("The operators file (default "
                                     "$XDG_CONFIG_HOME/tessivar/operators; the service's is "
                                     "%1).")
                          .arg(QLatin1String(operators::kServiceOperatorsFile)),
                      QStringLiteral("file")});
}

int RunOperators(const CommandContext& context) {
    const QStringList& arguments = context.arguments;
    const QString action = arguments.value(0);
    const bool takesName = action == QLatin1String("add") || action == QLatin1String("remove") ||
                           action == QLatin1String("token");
    if (!takesName && action != QLatin1String("list")) {
        return Usage(context, action.isEmpty()
                                  ? QStringLiteral("say add, remove, list or token")
                                  : QStringLiteral("unknown action '%1' (add, remove, list, "
                                                   "token)")
                                        .arg(action));
    }
    if (arguments.size() != (takesName ? 2 : 1)) {
        return Usage(context, takesName ? QStringLiteral("%1 takes one NAME").arg(action)
                                        : QStringLiteral("list takes no NAME"));
    }
    if (context.parser.isSet(kRole) && action != QLatin1String("add")) {
        return Usage(context, QStringLiteral("--role belongs to add"));
    }
    const QString name = arguments.value(1);
    if (takesName) {
        if (const auto problem = operators::OperatorNameProblem(name)) {
            return Usage(context, *problem);
        }
    }
    const QString file = context.parser.isSet(kFile) ? context.parser.value(kFile)
                                                     : operators::DefaultOperatorsFile();
    try {
        if (action == QLatin1String("add")) {
            return Add(context, file, name);
        }
        if (action == QLatin1String("remove")) {
            return Remove(context, file, name);
        }
        if (action == QLatin1String("token")) {
            return Token(context, file, name);
        }
        return List(context, file);
    } catch (const operators::OperatorsFileError& error) {
        return Failed(context, QString::fromStdString(error.what()));
    } catch (const operators::SecretsError& error) {
        return Failed(context, QString::fromStdString(error.what()));
    }
}

} // namespace centre::cli
