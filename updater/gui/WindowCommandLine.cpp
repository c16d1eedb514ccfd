/*
 * Decides by parsing quietly: parse() reports a bad option through its result, where process()
 * would print a message and end the program.
 */
#include "WindowCommandLine.h"

#include "CommonOptions.h"
#include "GeneralOptions.h"
#include "SimulateOption.h"

namespace updater::gui {

bool ParseWindowCommandLine(QCommandLineParser& parser, const QStringList& arguments) {
    cli::AddProgramOptions(parser);
    if (!parser.parse(cli::WithOptionalValuesFilled(arguments))) {
        return false;
    }
    return parser.positionalArguments().isEmpty() && !cmdline::HelpAsked(parser) &&
           !cmdline::VersionAsked(parser);
}

} // namespace updater::gui
