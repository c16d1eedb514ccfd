#include "CommandLine.h"
#include "Generated.h"
#include <QCoreApplication>
