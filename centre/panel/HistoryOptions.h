#pragma once
// The panel's options for its history store:
//   --state-dir DIR     where history.sqlite3 lives (default
//                       $XDG_STATE_HOME/tessivar/panel, ~/.local/state when
//                       XDG_STATE_HOME is unset)
//   --history-days N    how long entries are kept (default 90)

#include <QCommandLineParser>
#include <QString>

#include <variant>

namespace panel {

inline constexpr int kMaxHistoryDays = 36500;

struct HistoryChoice {
    QString folder;
    int days = 0;
};

void AddHistoryOptions(QCommandLineParser& parser);
// The choice, or what is wrong with the options (bad usage).
std::variant<HistoryChoice, QString> HistoryChoiceFrom(const QCommandLineParser& parser);
QString DefaultStateFolder();

} // namespace panel
