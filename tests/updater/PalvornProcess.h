#pragma once
// Runs the palvorn program as a user runs it and collects what it says.
// PALVORN_PROGRAM is the built program's path, given by CMake.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace updater::test {

struct ProcessRun {
    int exitCode = -1; // -1 when it crashed or did not finish in time
    QString out;
    QString err;
    QString LastOutLine() const { return out.trimmed().section(QLatin1Char('\n'), -1); }
};

inline ProcessRun Palvorn(const QStringList& arguments, int timeoutMs = 60000) {
    QProcess process;
    process.start(QStringLiteral(PALVORN_PROGRAM), arguments);
    ProcessRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace updater::test
