#pragma once
// Runs the palvorn program as a user runs it and collects what it says.
// PALVORN_PROGRAM is the built program's path, given by CMake.
//
// Each run gets a runtime folder of its own (XDG_RUNTIME_DIR, where palvorn
// keeps its loader locks), so tests that run at the same time never find
// each other's simulated loaders busy; a test of the locks passes a shared
// folder.

#include "ProcessRun.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace updater::test {

using test_support::ProcessRun;

// The environment of a palvorn run whose runtime folder is `runtimeFolder`.
inline QProcessEnvironment RunEnvironment(const QString& runtimeFolder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    return environment;
}

inline ProcessRun Palvorn(const QStringList& arguments, int timeoutMs = 60000) {
    QTemporaryDir runtime;
    QProcess process;
    process.setProcessEnvironment(RunEnvironment(runtime.path()));
    process.start(QStringLiteral(PALVORN_PROGRAM), arguments);
    return test_support::FinishRun(process, timeoutMs);
}

} // namespace updater::test
