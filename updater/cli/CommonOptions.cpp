#include "CommonOptions.h"

#include "ConfigLocation.h"
#include "SimulateOption.h"

#include <QCoreApplication>
#include <QFile>

namespace updater::cli {

namespace {

const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");

} // namespace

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

QCommandLineOption VersionOption() {
    return QCommandLineOption({QStringLiteral("V"), kVersion},
                              QStringLiteral("Print the program's version and exit."));
}

void AddCommonOptions(QCommandLineParser& parser) {
    parser.addHelpOption();
    parser.addOption(VersionOption());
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

bool HelpAsked(const QCommandLineParser& parser) {
    // addHelpOption also adds --help-all (with Qt's own options).
    return parser.isSet(kHelp) || parser.isSet(QStringLiteral("help-all"));
}

bool VersionAsked(const QCommandLineParser& parser) {
    return parser.isSet(kVersion);
}

} // namespace updater::cli
