// palvorn: the firmware updater.

#include "CommandLine.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("palvorn"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PALVORN_VERSION));
    return updater::cli::RunCommandLine(app);
}
