// tessivar: the control centre for the Tolvik model 66 converter box.
// Without a command it opens its window (a QApplication); a command runs on
// the command line (a QCoreApplication) and needs no display.
#include "CCentreApp.h"
#include "CommandLine.h"
#include "DisplayCheck.h"
#include "ExitCodes.h"
#include "ProgramArguments.h"
#include "SdkBinding.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <string>

namespace {

// A library that lacks an operation of the interface is refused before
// anything else runs, not discovered at the first call of that operation.
bool SdkIsComplete() {
    const auto missing = box::MissingOperations();
    if (missing.empty()) {
        return true;
    }
    std::string names;
    for (std::string_view name : missing) {
        names += (names.empty() ? "" : ", ") + std::string(name);
    }
    std::fprintf(stderr, "tessivar: the loaded libTRELDA lacks %s; it cannot drive the box\n",
                 names.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("Tessivar"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSIVAR_VERSION));
    if (!SdkIsComplete()) {
        return centre::cli::kExitFailed;
    }
    if (centre::cli::WantsWindow(cmdline::ArgumentsOf(argc, argv))) {
        if (const auto missing = ui::MissingDisplay()) {
            std::fprintf(stderr,
                         "tessivar: no display for the window (%s); the commands need none: "
                         "tessivar --help\n",
                         missing->c_str());
            return centre::cli::kExitFailed;
        }
        QApplication app(argc, argv);
        return centre::CCentreApp().InitInstance();
    }
    QCoreApplication app(argc, argv);
    return centre::cli::RunCommandLine(app);
}
