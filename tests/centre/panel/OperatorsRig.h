#pragma once
// Operators for a panel test, made as an administrator makes them: with
// `tessivar operators add` (the password piped in) and `operators token`.

#include "PanelRig.h"

#include <QProcess>

namespace panel::test {

struct MadeOperator {
    QByteArray name;
    QByteArray password;
    QByteArray token;
};

// Runs `tessivar operators ARGUMENTS` with `input` on standard input; its
// exit code and standard output.
inline std::pair<int, QByteArray> RunOperators(const QStringList& arguments,
                                               const QByteArray& input = {}) {
    QProcess process;
    process.setProcessEnvironment(ProgramEnvironment());
    process.start(QStringLiteral(TESSIVAR_PROGRAM),
                  QStringList{QStringLiteral("operators")} + arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(kProcessWaitMs)) {
        process.kill();
        process.waitForFinished(kProcessWaitMs);
        return {-1, {}};
    }
    return {process.exitCode(), process.readAllStandardOutput() + process.readAllStandardError()};
}

// Adds `name` with `role` to `file` and gives it a token; an empty token
// when either failed.
inline MadeOperator MakeOperator(const QString& file, const QByteArray& name, const char* role) {
    MadeOperator made{name, name + "'s password", {}};
    const QString nameText = QString::fromLatin1(name);
    const auto added = RunOperators({QStringLiteral("add"), nameText, QStringLiteral("--role"),
                                     QString::fromLatin1(role), QStringLiteral("--file"), file},
                                    made.password + "\n");
    if (added.first != 0) {
        return made;
    }
    const auto token =
        RunOperators({QStringLiteral("token"), nameText, QStringLiteral("--file"), file});
    if (token.first == 0) {
        made.token = token.second.trimmed();
    }
    return made;
}

inline Headers BearerOf(const MadeOperator& made) {
    return {{"Authorization", "Bearer " + made.token}};
}

} // namespace panel::test
