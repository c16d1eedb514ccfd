#include "PendingSets.h"

#include <QTimer>

namespace panel {

QString CommandItem(std::string_view command) {
    return QStringLiteral("command/") + Word(command);
}

PendingSets::PendingSets(std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent), m_timeout(timeout) {}

PendingSets::~PendingSets() = default;

void PendingSets::Wait(SetResults known, const QList<BoxKey>& waiting,
                       std::function<void(const SetResults&)> done) {
    if (waiting.isEmpty()) {
        done(known);
        return;
    }
    m_batches.push_back(Batch{std::move(known), waiting, std::move(done), new QTimer(this)});
    const auto batch = std::prev(m_batches.end());
    batch->timer->setSingleShot(true);
    connect(batch->timer, &QTimer::timeout, this, [this, batch] {
        const QString seconds = QString::number(m_timeout.count() / 1000.0);
        for (const BoxKey& item : batch->waiting) {
            batch->results.insert(
                item, SetResult{false,
                                {},
                                QStringLiteral("no answer from the box within %1 s").arg(seconds),
                                kReasonTimeout});
        }
        batch->waiting.clear();
        Finish(batch);
    });
    batch->timer->start(m_timeout);
}

void PendingSets::Take(const FleetChange& change, const Fleet& fleet) {
    const BoxPicture* box = fleet.Box(change.name);
    if (box == nullptr) {
        return;
    }
    BoxKey item{change.name, change.key};
    SetResult result;
    if (change.kind == FleetChange::Kind::State) {
        if (!box->state.contains(change.key)) {
            return; // the key's value was removed (the box went): not an answer
        }
        result = SetResult{true, box->state.value(change.key), {}, {}};
    } else if (change.kind == FleetChange::Kind::Error) {
        const BoxError error = box->errors.value(change.key);
        result = SetResult{false, {}, error.error, error.reason};
    } else if (change.kind == FleetChange::Kind::Done) {
        // A command's record: reset, lock or unlock carried out.
        item.second = CommandItem(change.key.toStdString());
        result = SetResult{true, {}, {}, {}};
    } else {
        return;
    }
    for (auto batch = m_batches.begin(); batch != m_batches.end();) {
        const auto next = std::next(batch);
        if (batch->waiting.removeOne(item)) {
            batch->results.insert(item, result);
            if (batch->waiting.isEmpty()) {
                Finish(batch);
            }
        }
        batch = next;
    }
}

void PendingSets::Finish(std::list<Batch>::iterator batch) {
    batch->timer->stop();
    batch->timer->deleteLater();
    const auto done = std::move(batch->done);
    const SetResults results = std::move(batch->results);
    m_batches.erase(batch);
    done(results);
}

} // namespace panel
