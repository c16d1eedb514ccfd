#pragma once
// The command line's UpdaterReport: a message box becomes its text on a line
// of the error stream; trace lines are not shown.

#include "UpdaterReport.h"

#include <cstdio>

namespace updater::cli {

class ConsoleReport : public UpdaterReport {
public:
    explicit ConsoleReport(std::FILE* err) : m_err(err) {}

    void ShowMessage(std::string_view text, std::string_view caption) override;
    void TraceLine(std::string_view line) override;

    // How many messages were shown so far.
    int MessagesShown() const { return m_messagesShown; }

private:
    std::FILE* m_err;
    int m_messagesShown = 0;
};

} // namespace updater::cli
