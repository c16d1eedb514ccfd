#include "CommonOptions.h"

#include "ConfigLocation.h"
#include "GeneralOptions.h"
#include "SimulateOption.h"

#include <QCoreApplication>
#include <QFile>

namespace updater::cli {

QCommandLineOption ConfigOption() {
    return QCommandLineOption(QStringLiteral("config"),
                              QStringLiteral("Use PATH as config.ini instead of the one beside the "
                                             "program or in ~/.config/palvorn."),
                              QStringLiteral("PATH"));
}

std::string ConfigOptionProblem(const QCommandLineParser& parser) {
    const QString name = parser.value(ConfigOption());
    if (name.isEmpty()) {
        return {};
    }
    const ConfigValues config = ConfigIni(QFile::encodeName(name).toStdString()).Load();
    return config.Error() ? "--config: " + ConfigFileProblem(config.File(), config.Error())
                          : std::string();
}

void AddCommonOptions(QCommandLineParser& parser) {
    cmdline::AddGeneralOptions(parser, QStringLiteral("Print the program's version and exit."));
    parser.addOption(ConfigOption());
}

void AddProgramOptions(QCommandLineParser& parser) {
    AddCommonOptions(parser);
    parser.addOption(SimulateOption());
}

std::shared_ptr<const ConfigValues> LoadConfig(const QCommandLineParser& parser) {
    const std::string programFolder =
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString() + "/";
    const std::filesystem::path given(
        QFile::encodeName(parser.value(ConfigOption())).toStdString());
    return std::make_shared<const ConfigValues>(
        ConfigIni(LocateConfigIni(ConfigSearchFromEnvironment(given, programFolder))).Load());
}

} // namespace updater::cli
