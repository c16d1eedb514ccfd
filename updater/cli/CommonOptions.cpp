#include "CommonOptions.h"

#include "SimulateOption.h"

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

bool HelpAsked(const QCommandLineParser& parser) {
    // addHelpOption also adds --help-all (with Qt's own options).
    return parser.isSet(kHelp) || parser.isSet(QStringLiteral("help-all"));
}

bool VersionAsked(const QCommandLineParser& parser) {
    return parser.isSet(kVersion);
}

} // namespace updater::cli
