#pragma once
// Runs the tessivar program as a user at a shell runs it -- no display, no
// Qt platform chosen -- and collects what it says. TESSIVAR_PROGRAM is the
// built program's path, given by CMake.

#include "ProcessRun.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <map>
#include <string>

namespace centre::test {

using test_support::ProcessRun;

// `environment` adds to (or, with an empty value, removes from) the test's
// own environment; `input` is all the program reads on standard input.
inline ProcessRun Tessivar(const QStringList& arguments,
                           const std::map<std::string, std::string>& environment = {},
                           const QByteArray& input = {}, int timeoutMs = 30000) {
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
    process.write(input);
    process.closeWriteChannel();
    return test_support::FinishRun(process, timeoutMs);
}

} // namespace centre::test
