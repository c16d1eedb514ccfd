#include "CommonOptions.h"

namespace updater::cli {

QCommandLineOption ConfigOption() {
    return QCommandLineOption(QStringLiteral("config"),
                              QStringLiteral("Use PATH as config.ini instead of the one beside the "
                                             "program or in ~/.config/palvorn."),
                              QStringLiteral("PATH"));
}

void AddCommonOptions(QCommandLineParser& parser) {
    parser.addOption(ConfigOption());
}

} // namespace updater::cli
