#pragma once
// The command line's UpdaterReport: a message box becomes its text on a line
// of the error stream, after the program's and command's name; trace lines
// are not shown.

#include "UpdaterReport.h"

#include <cstdio>
#include <string>

namespace updater::cli {

class ConsoleReport : public UpdaterReport {
public:
    // `who` begins every line: "palvorn inspect".
    ConsoleReport(std::FILE* err, std::string who) : m_err(err), m_who(std::move(who)) {}

    void ShowMessage(std::string_view text, std::string_view caption) override;
    void TraceLine(std::string_view line) override;

    // How many messages were shown so far, and the last one.
    int MessagesShown() const { return m_messagesShown; }
    const std::string& LastMessage() const { return m_lastMessage; }

private:
    std::FILE* m_err;
    std::string m_who;
    int m_messagesShown = 0;
    std::string m_lastMessage;
};

} // namespace updater::cli
