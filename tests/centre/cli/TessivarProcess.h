#pragma once
// Runs the tessivar program as a user at a shell runs it -- no display, no
// Qt platform chosen -- and collects what it says. TESSIVAR_PROGRAM is the
// built program's path, given by CMake.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <map>
#include <string>

namespace centre::test {

struct ProcessRun {
    int exitCode = -1; // -1 when it crashed or did not finish in time
    QString out;
    QString err;
    QStringList OutLines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    QStringList ErrLines() const { return err.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// `environment` adds to (or, with an empty value, removes from) the test's
// own environment.
inline ProcessRun Tessivar(const QStringList& arguments,
                           const std::map<std::string, std::string>& environment = {},
                           int timeoutMs = 30000) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        env.remove(QString::fromLatin1(display));
    }
    for (const auto& [name, value] : environment) {
        if (value.empty()) {
            env.remove(QString::fromStdString(name));
        } else {
            env.insert(QString::fromStdString(name), QString::fromStdString(value));
        }
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TESSIVAR_PROGRAM), arguments);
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

} // namespace centre::test
