// palvorn: the firmware updater. Without a command it opens its window (a
// QApplication); a command runs on the command line (a QCoreApplication).

#include "CZendrelApp.h"
#include "CommandLine.h"
#include "DisplayCheck.h"
#include "WindowCommandLine.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// The exit code of a command that failed.
constexpr int kExitFailed = 1;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("palvorn"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PALVORN_VERSION));

    QCommandLineParser windowOptions;
    if (updater::gui::ParseWindowCommandLine(windowOptions,
                                             updater::gui::ArgumentsOf(argc, argv))) {
        if (const auto missing = ui::MissingDisplay()) {
            std::fprintf(stderr,
                         "palvorn: no display for the window (%s); the commands need none: "
                         "palvorn --help\n",
                         missing->c_str());
            return kExitFailed;
        }
        return updater::gui::CZendrelApp().InitInstance(argc, argv, windowOptions);
    }
    QCoreApplication app(argc, argv);
    return updater::cli::RunCommandLine(app);
}
