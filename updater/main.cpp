// palvorn: the firmware updater. Without a command it opens its window (a
// QApplication); a command runs on the command line (a QCoreApplication).

#include "CZendrelApp.h"
#include "CommandLine.h"
#include "ProgramArguments.h"
#include "WindowCommandLine.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("palvorn"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PALVORN_VERSION));

    QCommandLineParser windowOptions;
    if (updater::gui::ParseWindowCommandLine(windowOptions, cmdline::ArgumentsOf(argc, argv))) {
        return updater::gui::CZendrelApp().InitInstance(argc, argv, windowOptions);
    }
    QCoreApplication app(argc, argv);
    return updater::cli::RunCommandLine(app);
}
