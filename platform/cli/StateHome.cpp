/*
 * Picks the user's state folder from the environment on each call, without creating it.
 */
#include "StateHome.h"

#include <QDir>

namespace cmdline {

QString StateHome() {
    const QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        return QDir::homePath() + QStringLiteral("/.local/state");
    }
    return base;
}

} // namespace cmdline
