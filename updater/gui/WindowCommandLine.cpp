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
    cli::AddProgramOptions(parser);
    if (!parser.parse(cli::WithOptionalValuesFilled(arguments))) {
        return false;
    }
    return parser.positionalArguments().isEmpty() && !cli::HelpAsked(parser) &&
           !cli::VersionAsked(parser);
}

} // namespace updater::gui
