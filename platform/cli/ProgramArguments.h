#pragma once
// The program's arguments as Qt's parser takes them, read before any
// application object exists (which of them to make depends on them).

#include <QStringList>

namespace cmdline {

// argv[0] to argv[argc - 1], the program name first, in the locale's
// encoding.
QStringList ArgumentsOf(int argc, char** argv);

} // namespace cmdline
