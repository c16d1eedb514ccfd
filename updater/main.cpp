// palvorn: the firmware updater. Without a command it opens its window (a
// QApplication); a command runs on the command line (a QCoreApplication).

#include "CZendrelApp.h"
#include "CommandLine.h"
#include "WindowCommandLine.h"

#include <QApplication>
#include <QCoreApplication>

namespace {

void NameApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("palvorn"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PALVORN_VERSION));
}

} // namespace

int main(int argc, char** argv) {
    QCommandLineParser windowOptions;
    if (updater::gui::ParseWindowCommandLine(windowOptions,
                                             updater::gui::ArgumentsOf(argc, argv))) {
        QApplication app(argc, argv);
        NameApplication();
        return updater::gui::CZendrelApp().InitInstance(windowOptions);
    }
    QCoreApplication app(argc, argv);
    NameApplication();
    return updater::cli::RunCommandLine(app);
}
