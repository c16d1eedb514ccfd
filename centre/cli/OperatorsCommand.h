#pragma once
// tessivar operators add NAME --role ROLE | remove NAME | list | token NAME
//                    [--file FILE]
//
// Keeps the panel's operators file (OperatorsFile.h): add (or change) an
// operator with a role and a password (PasswordInput.h), remove one, list
// them with their roles, or make a new API token for one (printed once on
// standard output, kept only as its digest; it replaces the one before).
// FILE is $XDG_CONFIG_HOME/tessivar/operators unless named; the service's
// is /etc/tessivar/operators. Exit codes: 0 done, 1 failed (the file cannot
// be read or written, no such operator, a refused password), 2 bad usage.

#include "Command.h"

namespace centre::cli {

void AddOperatorsArguments(QCommandLineParser& parser);
int RunOperators(const CommandContext& context);

} // namespace centre::cli
