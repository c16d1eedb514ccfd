#pragma once
// The options every command line of both programs understands: -h/--help
// (with Qt's --help-all) and -V/--version. -v is left to "verbose", as with
// the other tools of the field.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

namespace cmdline {

// -V, --version, with the program's own words for it in the help.
QCommandLineOption VersionOption(const QString& description);

// --help, --help-all and VersionOption(versionDescription).
void AddGeneralOptions(QCommandLineParser& parser, const QString& versionDescription);

// Whether --help or --help-all was given.
bool HelpAsked(const QCommandLineParser& parser);
// Whether -V or --version was given.
bool VersionAsked(const QCommandLineParser& parser);

} // namespace cmdline
