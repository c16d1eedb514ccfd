// tessivar: the control centre for the Tolvik model 66 converter box.
#include "CCentreApp.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessivar"));
    QApplication::setApplicationVersion(QStringLiteral(TESSIVAR_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Control centre for the Tolvik model 66 converter box.\n\n"
        "The box is reached through libTRELDA. With the simulated box that comes\n"
        "with this program, TRELDA_SIM_STATE=PATH keeps the box in an INI file and\n"
        "TRELDA_SIM_LOG=PATH logs every SDK call."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);

    centre::CCentreApp centreApp;
    return centreApp.InitInstance();
}
