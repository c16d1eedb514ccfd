#pragma once
// Runs the palvorn program as a user runs it and collects what it says.
// PALVORN_PROGRAM is the built program's path, given by CMake.
//
// Each run gets a runtime folder of its own (XDG_RUNTIME_DIR, where palvorn
// keeps its loader locks), so tests that run at the same time never find
// each other's simulated loaders busy; a test of the locks passes a shared
// folder.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace updater::test {

struct ProcessRun {
    int exitCode = -1; // -1 when it crashed or did not finish in time
    QString out;
    QString err;
    QString LastOutLine() const { return out.trimmed().section(QLatin1Char('\n'), -1); }
};

// The environment of a palvorn run whose runtime folder is `runtimeFolder`.
inline QProcessEnvironment RunEnvironment(const QString& runtimeFolder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    return environment;
}

inline ProcessRun Finish(QProcess& process, int timeoutMs) {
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

inline ProcessRun Palvorn(const QStringList& arguments, int timeoutMs = 60000) {
    QTemporaryDir runtime;
    QProcess process;
    process.setProcessEnvironment(RunEnvironment(runtime.path()));
    process.start(QStringLiteral(PALVORN_PROGRAM), arguments);
    return Finish(process, timeoutMs);
}

} // namespace updater::test
