#include "Command.h"

namespace centre::cli {

void CommandContext::Say(const QString& text) const {
    std::fprintf(err, "%s: %s\n", who.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    std::fflush(err);
}

void CommandContext::Print(const QString& line) const {
    std::fprintf(out, "%s\n", line.toUtf8().constData());
    std::fflush(out);
}

} // namespace centre::cli
