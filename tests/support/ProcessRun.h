#pragma once
// What a program run as a separate process said: its exit code and its two
// streams. The tests of both programs' command lines read runs this way.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace test_support {

struct ProcessRun {
    int exitCode = -1; // -1 when it crashed or did not finish in time
    QString out;
    QString err;
    QStringList OutLines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    QStringList ErrLines() const { return err.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    QString LastOutLine() const { return out.trimmed().section(QLatin1Char('\n'), -1); }
};

// Waits up to timeoutMs for a started process; one that does not finish in
// time is killed and reported with exitCode -1 and nothing read.
inline ProcessRun FinishRun(QProcess& process, int timeoutMs) {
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

} // namespace test_support
