#include "WindowCommandLine.h"

#include "CommonOptions.h"
#include "SimulateOption.h"

namespace updater::gui {

QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

bool ParseWindowCommandLine(QCommandLineParser& parser, const QStringList& arguments) {
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOption(cli::SimulateOption());
    cli::AddCommonOptions(parser);
    if (!parser.parse(cli::WithOptionalValuesFilled(arguments))) {
        return false;
    }
    return parser.positionalArguments().isEmpty() && !parser.isSet(help) && !parser.isSet(version);
}

} // namespace updater::gui
