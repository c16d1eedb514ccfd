#pragma once
// The panel's memory in an SQLite file (Qt SQL's SQLite driver, WAL): every
// change record of the boxes, their status changes and the panel's own
// actions (the history); each box's status with since when it holds and
// when it was last online; the presets. It outlives the panel and the
// broker: a broker restarted without persistence loses its retained
// picture, this file does not.
//
// History entries are written in batches: Add() queues, and what is queued
// is committed within kCommitDelay, so a kill -9 loses at most that much
// and never the file (SQLite's WAL). Boxes and presets are committed at
// once. Entries older than the keeping time are pruned as the store goes.
// A commit only appends to the WAL; the WAL is copied into the file (and
// synced) by a thread of the store's own every kCheckpointInterval, so that
// a slow disk never holds up the thread that serves the page.
//
// Everything here takes its values as bound parameters; nothing from a
// request or the broker is ever part of an SQL text. All calls from the
// thread that made the store.

#include "Door.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace history {

inline constexpr std::chrono::milliseconds kCommitDelay{200};
inline constexpr std::chrono::minutes kPruneInterval{1};
inline constexpr std::chrono::seconds kCheckpointInterval{5};
inline constexpr int kDefaultHistoryDays = 90;
inline constexpr int kMaxHistoryLimit = 10000;

class HistoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One line of the history. Time in milliseconds since the epoch (UTC).
struct HistoryEntry {
    qint64 time = 0;
    QString box;
    QString key;
    QString from;
    QString to;
    QString by;
    QString via;
};

// Empty texts and absent times filter nothing.
struct HistoryFilter {
    QString box;
    QString key;
    QString by;
    QString via;
    std::optional<qint64> since; // time >= since
    std::optional<qint64> until; // time <= until
    int limit = 100;             // 1 .. kMaxHistoryLimit
};

// A box the store knows: its last status, since when, and when it was last
// online (0: never seen online).
struct KnownBox {
    QString status;
    qint64 since = 0;
    qint64 lastSeen = 0;
};

using Clock = std::function<qint64()>; // now, in ms since the epoch

// The panel's own actions, as the `key` of their entries (via "panel"):
// who did it is `by`, the box it touched `box`, what it was about `to`.
inline const QString kActionPresetWritten = QStringLiteral("preset.written");
inline const QString kActionPresetDeleted = QStringLiteral("preset.deleted");
// A request a box's door refused, as "refused." and the door's reason word
// ("refused.locked"): `from` is the key (or "reset", "lock", "unlock"), `to`
// the value asked, `by` and `via` who asked and how.
inline const QString kActionRefusedPrefix = QStringLiteral("refused.");
inline const QString kActionLoginFailed = QStringLiteral("login.failed");
inline const QString kActionBoxForgotten = QStringLiteral("box.forgotten");
inline const QString kViaPanel =
    QString::fromUtf8(agent::kViaPanel.data(), agent::kViaPanel.size());

class HistoryStore : public QObject {
public:
    // Opens (or makes) `folder`/history.sqlite3; the folder is made open to
    // its owner only. Throws HistoryError when it cannot.
    HistoryStore(const QString& folder, std::chrono::days keep, Clock clock = {},
                 QObject* parent = nullptr);
    ~HistoryStore() override;
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    QString FilePath() const { return m_file; }
    qint64 Now() const { return m_clock(); }

    void Add(HistoryEntry entry);
    // One of the panel's actions (kAction...), now: a login failure names
    // the name tried as `by` and the address as `detail`.
    void RecordAction(const QString& action, const QString& by, const QString& box,
                      const QString& detail = {});
    // Newest first; what is queued is committed before.
    QList<HistoryEntry> Find(const HistoryFilter& filter);
    // Commits what is queued now.
    void Commit();
    // Drops the entries older than the keeping time.
    void Prune();

    // The status a box reported. A new status is recorded in the history
    // (key "status", via "agent") and starts its `since`; leaving "online"
    // sets `lastSeen`. True when the status changed.
    bool NoteStatus(const QString& box, const QString& status);
    const QMap<QString, KnownBox>& Boxes() const { return m_boxes; }
    // Forgets a box (its history stays); false when it was not known.
    bool ForgetBox(const QString& box);

    // Presets by name, their values as compact JSON.
    const QMap<QString, QByteArray>& Presets() const { return m_presets; }
    void KeepPreset(const QString& name, const QByteArray& values);
    void DropPreset(const QString& name);

private:
    void Exec(const QString& sql);
    void Load();
    void RunCheckpoints();

    QString m_connection;
    QString m_file;
    qint64 m_keepMs;
    Clock m_clock;
    QList<HistoryEntry> m_queued;
    QTimer m_commitTimer;
    qint64 m_lastPrune = 0;
    QMap<QString, KnownBox> m_boxes;
    QMap<QString, QByteArray> m_presets;

    std::mutex m_checkpointMutex;
    std::condition_variable m_checkpointWake;
    bool m_stopping = false;
    std::thread m_checkpoints;
};

} // namespace history
