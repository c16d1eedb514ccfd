#include "ConsoleReport.h"

namespace updater::cli {

void ConsoleReport::ShowMessage(std::string_view text, std::string_view /*caption*/) {
    std::fprintf(m_err, "%s: %.*s\n", m_who.c_str(), static_cast<int>(text.size()), text.data());
    ++m_messagesShown;
    m_lastMessage = text;
}

void ConsoleReport::TraceLine(std::string_view /*line*/) {}

} // namespace updater::cli
