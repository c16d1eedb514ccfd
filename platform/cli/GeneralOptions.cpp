#include "GeneralOptions.h"

namespace cmdline {

namespace {

const QString kVersion = QStringLiteral("version");

} // namespace

QCommandLineOption VersionOption(const QString& description) {
    return QCommandLineOption({QStringLiteral("V"), kVersion}, description);
}

void AddGeneralOptions(QCommandLineParser& parser, const QString& versionDescription) {
    parser.addHelpOption();
    parser.addOption(VersionOption(versionDescription));
}

bool HelpAsked(const QCommandLineParser& parser) {
    // addHelpOption adds --help-all beside --help, as an option of its own.
    return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"));
}

bool VersionAsked(const QCommandLineParser& parser) {
    return parser.isSet(kVersion);
}

} // namespace cmdline
