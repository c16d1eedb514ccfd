#pragma once
// tessivar panel --broker HOST[:PORT] [--listen ADDR:PORT]
//                [--token-file FILE | --operators FILE]
//                [--tls-cert FILE --tls-key FILE]
//                [--credentials FILE] [--cafile FILE] [--max-boxes N]
//                [--public-url URL]...
//
// The fleet's web page and HTTP API over the broker, until SIGINT or
// SIGTERM (the caller routes them to the event loop's quit). No display.
// Prints the page's address on stdout (with the token when it was made at
// start). Listening beyond this machine without TLS, it warns that
// passwords or the token would cross the network in the clear. Exit codes
// (ExitStatus.h): done when stopped; failed when it cannot listen or a token
// file, operators file, certificate or key, credentials or CA file is
// unusable; usage for a bad command line.

#include <QCommandLineParser>

#include <cstdio>

namespace panel {

inline constexpr quint16 kDefaultPanelPort = 8066;

void AddPanelOptions(QCommandLineParser& parser);

// Runs the panel in the application's event loop; `arguments` are the
// positional arguments after "panel" (there should be none).
int RunPanel(const QCommandLineParser& parser, const QStringList& arguments, std::FILE* out,
             std::FILE* err);

} // namespace panel
