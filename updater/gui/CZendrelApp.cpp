#include "CZendrelApp.h"

#include "CZendrelDlg.h"
#include "CommonOptions.h"
#include "ConfigLocation.h"
#include "DisplayCheck.h"
#include "ExitStatus.h"
#include "ProgramFolder.h"
#include "SimulateOption.h"

#include <QApplication>
#include <QFile>
#include <cstdio>

namespace updater::gui {

namespace {

std::filesystem::path ToPath(const QString& name) {
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

} // namespace

int CZendrelApp::InitInstance(int& argc, char** argv, const QCommandLineParser& parser) {
    SteadyIspClock clock;
    cli::BusChoice choice = cli::ChooseBus(parser, clock);
    if (!choice.bus) {
        std::fprintf(stderr, "palvorn: --simulate: %s\n", choice.error.c_str());
        return cmdline::kExitUsage;
    }
    if (const std::string problem = cli::ConfigOptionProblem(parser); !problem.empty()) {
        std::fprintf(stderr, "palvorn: %s\n", problem.c_str());
        return cmdline::kExitUsage;
    }
    // Checked after the options, so bad usage is named first, and before
    // the application object, whose platform would abort without a display.
    if (const auto missing = ui::MissingDisplay()) {
        std::fprintf(stderr,
                     "palvorn: no display for the window (%s); the commands need none: "
                     "palvorn --help\n",
                     missing->c_str());
        return cmdline::kExitFailed;
    }
    QApplication app(argc, argv);
    const std::string programPath =
        QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    const std::filesystem::path configFile = LocateConfigIni(ConfigSearchFromEnvironment(
        ToPath(parser.value(cli::ConfigOption())), FolderOfPath(programPath)));

    CZendrelDlg dialog(*choice.bus, clock, LinkTimeouts{}, configFile, programPath);
    dialog.show();
    QApplication::exec();
    return cmdline::kExitDone;
}

} // namespace updater::gui
