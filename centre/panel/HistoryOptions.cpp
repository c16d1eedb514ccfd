#include "HistoryOptions.h"

#include "HistoryStore.h"
#include "StateHome.h"

namespace panel {
namespace {

const QString kStateDir = QStringLiteral("state-dir");
const QString kHistoryDays = QStringLiteral("history-days");

} // namespace

QString DefaultStateFolder() {
    return cmdline::StateHome() + QStringLiteral("/tessivar/panel");
}

void AddHistoryOptions(QCommandLineParser& parser) {
    parser.addOption({kStateDir,
                      QStringLiteral("Keep the history, the boxes and the presets in DIR "
                                     "(default $XDG_STATE_HOME/tessivar/panel)."),
                      QStringLiteral("dir")});
    parser.addOption({kHistoryDays,
                      QStringLiteral("Keep the history for N days (default %1).")
                          .arg(history::kDefaultHistoryDays),
                      QStringLiteral("n")});
}

std::variant<HistoryChoice, QString> HistoryChoiceFrom(const QCommandLineParser& parser) {
    HistoryChoice choice{parser.isSet(kStateDir) ? parser.value(kStateDir) : DefaultStateFolder(),
                         history::kDefaultHistoryDays};
    if (choice.folder.isEmpty()) {
        return QStringLiteral("--state-dir takes a folder");
    }
    if (parser.isSet(kHistoryDays)) {
        bool number = false;
        choice.days = parser.value(kHistoryDays).toInt(&number);
        if (!number || choice.days < 1 || choice.days > kMaxHistoryDays) {
            return QStringLiteral("--history-days takes a number of days from 1 to %1")
                .arg(kMaxHistoryDays);
        }
    }
    return choice;
}

} // namespace panel
