/*
 * Keeps the history, the box statuses and the presets in one SQLite file, the last two mirrored in
 * maps that are loaded at construction and answer reads and change checks. New entries wait in a
 * memory queue; a timer, a search or the destructor commits them as one transaction, and pruning
 * follows a commit when it is due. Statuses and presets are written to the database at once, and
 * to their map only after that succeeds. A second thread with its own connection runs the
 * checkpoints; a stop flag under a mutex ends it.
 */
#include "HistoryStore.h"

#include "AgentTopics.h"
#include "Door.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <utility>

namespace history {
namespace {

const QString kStatusKey = QStringLiteral("status");
const QString kStatusVia = QString::fromUtf8(agent::kViaAgent.data(), agent::kViaAgent.size());
const QString kOnline = QString::fromUtf8(agent::kStatusOnline.data(), agent::kStatusOnline.size());

// The schema. `history` is read newest first, by box, by operator, by key
// or over all; each of those has its index.
const char* const kSchema[] = {
    // Texts may be NULL: Qt binds an empty QString() as NULL, read back as
    // an empty text.
    "CREATE TABLE IF NOT EXISTS history (id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, "
    "box TEXT, item TEXT, from_value TEXT, to_value TEXT, actor TEXT, via TEXT)",
    "CREATE INDEX IF NOT EXISTS history_time ON history (time_ms)",
    "CREATE INDEX IF NOT EXISTS history_box ON history (box, time_ms)",
    "CREATE INDEX IF NOT EXISTS history_item ON history (item, time_ms)",
    "CREATE INDEX IF NOT EXISTS history_actor ON history (actor, time_ms)",
    "CREATE TABLE IF NOT EXISTS boxes (name TEXT PRIMARY KEY, status TEXT NOT NULL, "
    "since_ms INTEGER NOT NULL, last_seen_ms INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS presets (name TEXT PRIMARY KEY, body BLOB NOT NULL)",
};

// What waits for a commit that keeps failing (a full disk) is bounded.
constexpr qsizetype kMaxQueued = 100000;

// Each pruning deletes at most this many entries, so that a large backlog
// (a panel started after months) never holds the event loop for long.
constexpr int kPruneBatch = 20000;

// Stands in as the clock when the constructor is given none.
qint64 SystemNow() {
    return QDateTime::currentMSecsSinceEpoch();
}

[[noreturn]] void Fail(const QString& what, const QSqlError& error) {
    throw HistoryError((what + QStringLiteral(": ") + error.text()).toStdString());
}

} // namespace

// The connection name is unique to each store, since Qt keeps connections in one table for the
// whole process and adding a name again replaces the old one. The keeping time is held in
// milliseconds: 90 days become 7776000000.
HistoryStore::HistoryStore(const QString& folder, std::chrono::days keep, Clock clock,
                           QObject* parent)
    : QObject(parent),
      m_connection(QStringLiteral("history-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_keepMs(std::chrono::duration_cast<std::chrono::milliseconds>(keep).count()),
      m_clock(clock ? std::move(clock) : Clock(SystemNow)) {
    QDir dir(folder);
    // Permissions are set only on a folder made here; one that already exists keeps its own.
    if (!dir.exists()) {
        if (!QDir().mkpath(folder)) {
            throw HistoryError("cannot make the state folder " + folder.toStdString());
        }
        // The history names operators and where failed logins came from.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // An absolute path, so that the checkpoint thread's connection opens the same file whatever
    // the working directory is by then.
    m_file = dir.absoluteFilePath(QStringLiteral("history.sqlite3"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!db.isValid()) {
        QSqlDatabase::removeDatabase(m_connection);
        throw HistoryError("Qt's SQLite driver is missing (Debian: libqt6sql6-sqlite)");
    }
    db.setDatabaseName(m_file);
    // A statement that meets another connection's lock waits up to 5 seconds before it fails as
    // busy.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        // Copied first, because the connection it comes from is gone by the time the error is
        // thrown. The handle is emptied before removeDatabase(), as Qt wants none left on a
        // connection being removed.
        const QSqlError error = db.lastError();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        Fail(QStringLiteral("cannot open ") + m_file, error);
    }
    try {
        // WAL: a commit is in the file once the call returns (the process
        // may die right after); NORMAL: no sync at each commit, only at
        // checkpoints, which a process's death does not need.
        Exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        Exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // Checkpoints are RunCheckpoints()'s, off this thread.
        Exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        // Each statement says IF NOT EXISTS, so a later start leaves the tables and their content
        // as they are.
        for (const char* statement : kSchema) {
            Exec(QString::fromLatin1(statement));
        }
        // Must come after the schema: on a new file the tables it reads do not exist before.
        Load();
    } catch (...) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        throw;
    }
    m_commitTimer.setSingleShot(true);
    m_commitTimer.setInterval(kCommitDelay);
    // The error is caught here because Qt does not support exceptions that leave a slot and pass
    // through the event loop. Entries that could not be written stay queued for the next commit.
    connect(&m_commitTimer, &QTimer::timeout, this, [this] {
        try {
            Commit();
        } catch (const HistoryError& error) {
            qWarning("history: %s", error.what());
        }
    });
    // Also sets m_lastPrune; left at 0, it would make the very first commit prune.
    Prune();
    // Started last: if a step above throws, there is no running thread left to join, and the
    // members the thread reads are already set.
    m_checkpoints = std::thread([this] { RunCheckpoints(); });
}

void HistoryStore::RunCheckpoints() {
    // A connection of this thread's own (Qt SQL's connections stay with
    // the thread that opened them). A passive checkpoint waits for nobody:
    // the panel's commits go on meanwhile.
    const QString name = m_connection + QStringLiteral("-checkpoints");
    {
        // The enclosing block ends the life of this handle before removeDatabase() drops the
        // connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        // A failed open does not end the thread; it is kept here and logged in each round.
        const bool open = db.open();
        // wait_for() returns the predicate's value: false when the interval passed without a stop,
        // which runs a checkpoint, and true to leave the loop. The predicate also covers spurious
        // wakeups and a stop that was set before the wait began.
        std::unique_lock lock(m_checkpointMutex);
        while (
            !m_checkpointWake.wait_for(lock, kCheckpointInterval, [this] { return m_stopping; })) {
            // The mutex is free during the disk work, so the destructor can set the flag
            // meanwhile. Its join() then waits until this checkpoint has ended.
            lock.unlock();
            QSqlQuery checkpoint(db);
            if (!open || !checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"))) {
                qWarning("history: checkpoint failed: %s",
                         qPrintable(open ? checkpoint.lastError().text() : db.lastError().text()));
            }
            lock.lock();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The order matters: the thread is joined before the members it uses go away, and the last commit
// runs before the connection closes. A failure of that commit is logged, since an exception
// leaving a destructor would end the process.
HistoryStore::~HistoryStore() {
    {
        std::lock_guard lock(m_checkpointMutex);
        // Set under the mutex, so that the thread cannot read the old value and then miss the
        // notification just before it starts to wait.
        m_stopping = true;
    }
    m_checkpointWake.notify_all();
    m_checkpoints.join();
    try {
        Commit();
    } catch (const HistoryError& error) {
        qWarning("history: %s", error.what());
    }
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

void HistoryStore::Exec(const QString& sql) {
    // The connection is looked up by name; false tells Qt not to reopen it if it is closed.
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(sql)) {
        Fail(QStringLiteral("the history database refused \"%1\"").arg(sql), query.lastError());
    }
}

// Fills the maps that NoteStatus(), ForgetBox() and the preset methods compare against, so a
// status that is the same after a restart adds no entry and keeps its old `since`.
void HistoryStore::Load() {
    QSqlQuery boxes(QSqlDatabase::database(m_connection, false));
    if (!boxes.exec(QStringLiteral("SELECT name, status, since_ms, last_seen_ms FROM boxes"))) {
        Fail(QStringLiteral("cannot read the boxes"), boxes.lastError());
    }
    while (boxes.next()) {
        m_boxes.insert(boxes.value(0).toString(),
                       KnownBox{boxes.value(1).toString(), boxes.value(2).toLongLong(),
                                boxes.value(3).toLongLong()});
    }
    QSqlQuery presets(QSqlDatabase::database(m_connection, false));
    if (!presets.exec(QStringLiteral("SELECT name, body FROM presets"))) {
        Fail(QStringLiteral("cannot read the presets"), presets.lastError());
    }
    while (presets.next()) {
        m_presets.insert(presets.value(0).toString(), presets.value(1).toByteArray());
    }
}

void HistoryStore::Add(HistoryEntry entry) {
    m_queued.append(std::move(entry));
    // A running timer is left alone, so a steady stream of entries cannot keep pushing the commit
    // back: entries added at 0, 100 and 190 ms all go with the timer that ends at 200 ms.
    if (!m_commitTimer.isActive()) {
        m_commitTimer.start();
    }
}

void HistoryStore::RecordAction(const QString& action, const QString& by, const QString& box,
                                const QString& detail) {
    // The action takes the place of the key and the detail that of the new value; `from` stays
    // empty.
    Add({m_clock(), box, action, {}, detail, by, kViaPanel});
}

void HistoryStore::Commit() {
    // Find() and the destructor come here without the timer, whose pending shot is then no longer
    // needed.
    m_commitTimer.stop();
    if (!m_queued.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (!db.transaction()) {
            Fail(QStringLiteral("cannot begin a transaction"), db.lastError());
        }
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO history (time_ms, box, item, from_value, to_value, actor, via) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)"));
        // Taken out only once the transaction has begun, so a failure before this point leaves the
        // queue as it was.
        QList<HistoryEntry> entries = std::exchange(m_queued, {});
        // Kept for the next commit when this one fails, the oldest dropped
        // beyond kMaxQueued.
        const auto keep = [&] {
            // The failed batch goes in front, as its entries are older. With 100250 entries in
            // all, the first 250 are dropped.
            m_queued = entries + m_queued;
            if (m_queued.size() > kMaxQueued) {
                m_queued.remove(0, m_queued.size() - kMaxQueued);
            }
        };
        for (const HistoryEntry& entry : entries) {
            // The values must follow the column order of the INSERT. After each exec() Qt starts
            // again at the first placeholder, so one prepared statement serves the whole batch.
            insert.addBindValue(entry.time);
            insert.addBindValue(entry.box);
            insert.addBindValue(entry.key);
            insert.addBindValue(entry.from);
            insert.addBindValue(entry.to);
            insert.addBindValue(entry.by);
            insert.addBindValue(entry.via);
            if (!insert.exec()) {
                const QSqlError error = insert.lastError();
                // Undoes the rows already inserted before the batch is queued again; otherwise the
                // next commit would record them twice. The error is copied first because the
                // rollback may replace it.
                db.rollback();
                keep();
                Fail(QStringLiteral("cannot record a change"), error);
            }
        }
        if (!db.commit()) {
            const QSqlError error = db.lastError();
            db.rollback();
            keep();
            Fail(QStringLiteral("cannot commit the history"), error);
        }
    }
    // Reached with an empty queue too, so a search on a quiet store can also set off a pruning.
    if (m_clock() - m_lastPrune >= std::chrono::milliseconds(kPruneInterval).count()) {
        Prune();
    }
}

void HistoryStore::Prune() {
    // Noted before the delete, so that a pruning that fails is tried again after the interval and
    // not at each commit.
    m_lastPrune = m_clock();
    QSqlQuery prune(QSqlDatabase::database(m_connection, false));
    // The subquery carries the limit, since SQLite takes LIMIT on a DELETE only when built with
    // that option. The oldest go first: a backlog of 50000 needs three prunings, of 20000, 20000
    // and 10000.
    prune.prepare(QStringLiteral("DELETE FROM history WHERE id IN (SELECT id FROM history WHERE "
                                 "time_ms < ? ORDER BY time_ms LIMIT ?)"));
    prune.addBindValue(m_lastPrune - m_keepMs);
    prune.addBindValue(kPruneBatch);
    if (!prune.exec()) {
        Fail(QStringLiteral("cannot prune the history"), prune.lastError());
    }
}

QList<HistoryEntry> HistoryStore::Find(const HistoryFilter& filter) {
    // Makes entries that are still queued visible to the search. If this commit fails, its error
    // is thrown and no search is made.
    Commit();
    // The text is made of fixed pieces only; every value is bound.
    QString sql = QStringLiteral(
        "SELECT time_ms, box, item, from_value, to_value, actor, via FROM history WHERE 1");
    QVariantList values;
    // Adds a condition and its value together, so placeholders and values stay in the same order;
    // "WHERE 1" lets each piece start with AND. A filter on box "a" since 5 gives "WHERE 1 AND box
    // = ? AND time_ms >= ?" with the values "a" and 5.
    const auto match = [&](const QString& column, const QString& value) {
        if (!value.isEmpty()) {
            sql += QStringLiteral(" AND ") + column + QStringLiteral(" = ?");
            values.append(value);
        }
    };
    match(QStringLiteral("box"), filter.box);
    match(QStringLiteral("item"), filter.key);
    match(QStringLiteral("actor"), filter.by);
    match(QStringLiteral("via"), filter.via);
    if (filter.since) {
        sql += QStringLiteral(" AND time_ms >= ?");
        values.append(*filter.since);
    }
    if (filter.until) {
        sql += QStringLiteral(" AND time_ms <= ?");
        values.append(*filter.until);
    }
    // The id settles the order within one millisecond: the entry inserted later comes first.
    sql += QStringLiteral(" ORDER BY time_ms DESC, id DESC LIMIT ?");
    // A limit of 0 or -5 becomes 1 and 50000 becomes 10000. SQLite would read a negative limit as
    // no limit.
    values.append(std::clamp(filter.limit, 1, kMaxHistoryLimit));

    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // Rows are read once, in order, so Qt need not cache those already passed.
    query.setForwardOnly(true);
    query.prepare(sql);
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        Fail(QStringLiteral("cannot read the history"), query.lastError());
    }
    QList<HistoryEntry> entries;
    while (query.next()) {
        // The column numbers follow the SELECT above, which has the order of HistoryEntry's
        // fields.
        entries.append({query.value(0).toLongLong(), query.value(1).toString(),
                        query.value(2).toString(), query.value(3).toString(),
                        query.value(4).toString(), query.value(5).toString(),
                        query.value(6).toString()});
    }
    return entries;
}

bool HistoryStore::NoteStatus(const QString& box, const QString& status) {
    const qint64 now = m_clock();
    const auto known = m_boxes.constFind(box);
    // Empty for an unknown box. The check below also asks whether the box is known, so a first
    // report with an empty status does not count as unchanged.
    const QString before = known == m_boxes.constEnd() ? QString() : known->status;
    if (known != m_boxes.constEnd() && before == status) {
        return false;
    }
    KnownBox next{status, now, known == m_boxes.constEnd() ? 0 : known->lastSeen};
    // Both entering and leaving "online" move `lastSeen`. Online at 1000 and another status at
    // 5000 gives 5000 for both times; a third status at 7000 moves `since` to 7000 and leaves
    // `lastSeen` at 5000.
    if (before == kOnline || status == kOnline) {
        next.lastSeen = now;
    }
    QSqlQuery upsert(QSqlDatabase::database(m_connection, false));
    upsert.prepare(QStringLiteral(
        "INSERT INTO boxes (name, status, since_ms, last_seen_ms) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (name) DO UPDATE SET status = excluded.status, since_ms = excluded.since_ms, "
        "last_seen_ms = excluded.last_seen_ms"));
    upsert.addBindValue(box);
    upsert.addBindValue(status);
    upsert.addBindValue(next.since);
    upsert.addBindValue(next.lastSeen);
    if (!upsert.exec()) {
        Fail(QStringLiteral("cannot keep the box %1").arg(box), upsert.lastError());
    }
    // Only after the write: if that throws, the map keeps the old status and the same report
    // counts as a change next time.
    m_boxes.insert(box, next);
    // The box's row is already in the database, while this entry waits for the next commit.
    Add({now, box, kStatusKey, before, status, {}, kStatusVia});
    return true;
}

// After this the box counts as new: its next report has an empty `from`, and `lastSeen` starts
// again at 0 unless that report is "online".
bool HistoryStore::ForgetBox(const QString& box) {
    if (!m_boxes.contains(box)) {
        return false;
    }
    QSqlQuery forget(QSqlDatabase::database(m_connection, false));
    forget.prepare(QStringLiteral("DELETE FROM boxes WHERE name = ?"));
    forget.addBindValue(box);
    if (!forget.exec()) {
        Fail(QStringLiteral("cannot forget the box %1").arg(box), forget.lastError());
    }
    m_boxes.remove(box);
    return true;
}

void HistoryStore::KeepPreset(const QString& name, const QByteArray& values) {
    // Spares a write when nothing changed. value() gives an empty array for an unknown name too,
    // so contains() is needed to let a new preset with an empty body through.
    if (m_presets.value(name) == values && m_presets.contains(name)) {
        return;
    }
    QSqlQuery keep(QSqlDatabase::database(m_connection, false));
    keep.prepare(QStringLiteral("INSERT INTO presets (name, body) VALUES (?, ?) "
                                "ON CONFLICT (name) DO UPDATE SET body = excluded.body"));
    keep.addBindValue(name);
    keep.addBindValue(values);
    if (!keep.exec()) {
        Fail(QStringLiteral("cannot keep the preset %1").arg(name), keep.lastError());
    }
    m_presets.insert(name, values);
}

void HistoryStore::DropPreset(const QString& name) {
    if (!m_presets.contains(name)) {
        return;
    }
    QSqlQuery drop(QSqlDatabase::database(m_connection, false));
    drop.prepare(QStringLiteral("DELETE FROM presets WHERE name = ?"));
    drop.addBindValue(name);
    if (!drop.exec()) {
        Fail(QStringLiteral("cannot drop the preset %1").arg(name), drop.lastError());
    }
    // The row goes first, so a failed delete leaves the preset in both places.
    m_presets.remove(name);
}

} // namespace history
