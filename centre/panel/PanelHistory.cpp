/*
 * Keeps the panel's history store in step with what the broker and the fleet's picture report, and
 * builds the HTTP answers drawn from it. Broker messages enter through Take, which files change
 * records and marks presets as heard, while Note handles changes of the picture. Two single-shot
 * timers, started from BrokerConnected and Note, delay preset restoration and the recording of
 * statuses until the broker's state is clear. Take expects the fleet to have processed the message
 * first, and statuses and presets are read back from the fleet when they are stored. A null store
 * turns the entry points into no-ops, unchanged lists or 404 replies.
 */
#include "PanelHistory.h"

#include "ChangeRecord.h"
#include "FleetLimits.h"
#include "IsoTime.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>

#include <cstdlib>
#include <variant>

namespace panel {
namespace {

constexpr int kDefaultLimit = 100;
constexpr qsizetype kMaxFilterText = 256;

// A time of 0 stands for "not known" and becomes JSON null, so a client does not show it as a date
// in 1970.
QJsonValue TimeOrNull(qint64 ms) {
    return ms == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(IsoTime(ms));
}

QJsonObject EntryJson(const history::HistoryEntry& entry) {
    return {{QStringLiteral("time"), IsoTime(entry.time)},
            {QStringLiteral("box"), entry.box},
            {QStringLiteral("key"), entry.key},
            {QStringLiteral("from"), entry.from},
            {QStringLiteral("to"), entry.to},
            {QStringLiteral("by"), entry.by},
            {QStringLiteral("via"), entry.via}};
}

// A refusal's entry key: "refused.locked", "refused.invalid", ...
QString RefusedAction(agent::Reason reason) {
    return history::kActionRefusedPrefix + Word(agent::ReasonWord(reason));
}

// One CSV field (RFC 4180). A field a spreadsheet would take for a formula
// gets a leading apostrophe, so that a value from the network never runs as
// one; a negative number stays a number.
QByteArray CsvField(const QString& text) {
    QString field = text;
    // Compiled once, on first use. "-5" and "-0.25" match and stay numbers; "-5+A1" or a lone "-"
    // does not match and gets the apostrophe.
    static const QRegularExpression number(QStringLiteral("^-[0-9]+([.][0-9]+)?$"));
    if (!field.isEmpty() &&
        (field.front() == QLatin1Char('=') || field.front() == QLatin1Char('+') ||
         field.front() == QLatin1Char('@') || field.front() == QLatin1Char('\t') ||
         field.front() == QLatin1Char('\r') ||
         (field.front() == QLatin1Char('-') && !number.match(field).hasMatch()))) {
        // Added before the quoting below, so that it ends up inside the quotes: =1,2 becomes
        // "'=1,2".
        field.prepend(QLatin1Char('\''));
    }
    if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
        field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the outer pair is added; the other way round the outer
        // pair would be doubled too. The text a"b becomes "a""b".
        field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field.toUtf8();
}

QByteArray Csv(const QList<history::HistoryEntry>& entries) {
    // The column order here must match the order of the fields in the loop below. Lines end in
    // CRLF, as RFC 4180 asks, and with no entries this header is the whole file.
    QByteArray csv = "time,box,key,from,to,by,via\r\n";
    for (const history::HistoryEntry& entry : entries) {
        const QStringList fields{
            IsoTime(entry.time), entry.box, entry.key, entry.from, entry.to, entry.by, entry.via};
        for (qsizetype i = 0; i < fields.size(); ++i) {
            csv += (i == 0 ? QByteArray() : QByteArray(",")) + CsvField(fields[i]);
        }
        csv += "\r\n";
    }
    return csv;
}

// The filter of a history request; the reason as text when it is not one.
std::variant<history::HistoryFilter, QString> FilterOf(const QUrlQuery& query) {
    history::HistoryFilter filter;
    filter.limit = kDefaultLimit;
    const auto value = [&query](const char* name) {
        // Full decoding turns "%3A" back into a colon, so escaped times can be parsed. QUrlQuery
        // leaves a plus sign as it is, so an offset such as +02:00 survives.
        return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    };
    // A parameter that is absent leaves an empty string, the same as one given without a value.
    filter.box = value("box");
    filter.key = value("key");
    filter.by = value("by");
    filter.via = value("via");
    for (const QString* text : {&filter.box, &filter.key, &filter.by, &filter.via}) {
        if (text->size() > kMaxFilterText) {
            return QStringLiteral("a filter may hold at most %1 characters").arg(kMaxFilterText);
        }
    }
    for (const auto& [name, bound] :
         {std::pair{"since", &filter.since}, std::pair{"until", &filter.until}}) {
        // Presence is tested rather than content, so "since=" is handed to the parser instead of
        // being read as no bound. An absent bound stays unset.
        if (query.hasQueryItem(QLatin1String(name))) {
            *bound = ParseIsoTime(value(name));
            if (!*bound) {
                return QStringLiteral("%1 takes an ISO 8601 time, such as "
                                      "2026-12-16T19:04:05Z")
                    .arg(QLatin1String(name));
            }
        }
    }
    if (query.hasQueryItem(QStringLiteral("limit"))) {
        bool number = false;
        // toInt clears the flag for empty, non-numeric and overflowing text alike. A limit out of
        // range is refused, not clamped, so the caller is not given fewer entries than asked
        // without knowing.
        filter.limit = value("limit").toInt(&number);
        if (!number || filter.limit < 1 || filter.limit > history::kMaxHistoryLimit) {
            return QStringLiteral("limit takes a number from 1 to %1")
                .arg(history::kMaxHistoryLimit);
        }
    }
    return filter;
}

// A store that fails (a full disk, a file taken away) costs the history,
// never the panel: the failure is logged and the panel goes on.
template <typename Work> void Guarded(Work&& work) {
    // Only HistoryError is caught; any other exception passes through. Whatever remains of the
    // work after the throw is skipped.
    try {
        work();
    } catch (const history::HistoryError& error) {
        qWarning("tessivar panel: history: %s", error.what());
    }
}

} // namespace

// The store and the fleet are borrowed, not owned, and must outlive this object. The restore timer
// has one fixed interval, while the settle timer is given its length at each start, because it
// serves both the offline hold and the longer wait after a reconnection.
PanelHistory::PanelHistory(history::HistoryStore* store, Fleet& fleet, PresetPublisher publish,
                           std::function<void(const FleetChange&)> note,
                           std::chrono::milliseconds restoreDelay,
                           std::chrono::milliseconds statusSettle, QObject* parent)
    : QObject(parent), m_store(store), m_fleet(fleet), m_publish(std::move(publish)),
      m_note(std::move(note)) {
    m_restoreTimer.setSingleShot(true);
    m_restoreTimer.setInterval(restoreDelay);
    connect(&m_restoreTimer, &QTimer::timeout, this, [this] { RestorePresets(); });
    m_statusSettle.setSingleShot(true);
    m_settleAfterReconnection = statusSettle;
    connect(&m_statusSettle, &QTimer::timeout, this, [this] { StatusesSettled(); });
}

void PanelHistory::Take(const QString& topic, const QByteArray& payload) {
    if (m_store == nullptr) {
        return;
    }
    using Kind = agent::FleetTopic::Kind;
    const auto parsed = ParseTopic(topic);
    if (!parsed) {
        return;
    }
    const QString name = QString::fromStdString(parsed->name);
    if (parsed->kind == Kind::Preset) {
        // Marked as heard even when the payload is empty, so that a preset cleared on the broker
        // is not published again by RestorePresets. A preset with content is stored by way of
        // Note, from the fleet's picture.
        m_presetsHeard.insert(name);
        // Cleared on the broker: deleted by a panel.
        if (payload.isEmpty()) {
            Guarded([&] { m_store->DropPreset(name); });
        }
    } else if (parsed->kind == Kind::Changes) {
        TakeRecord(name, payload);
    }
}

void PanelHistory::TakeRecord(const QString& name, const QByteArray& payload) {
    const auto record = agent::ReadChangeRecord(std::string_view(payload.data(), payload.size()));
    if (!record) {
        return;
    }
    // `via panel` is this panel's own, written by the panel alone: a box's
    // record that claims it is a forgery.
    if (record->via == agent::kViaPanel) {
        // Logged once in this object's life, whatever the box, so that repeated records cannot
        // fill the log.
        if (!m_forgeryLogged) {
            m_forgeryLogged = true;
            qWarning("tessivar panel: history: a record on the changes of %s claims to come from "
                     "the panel; such records are not kept",
                     qPrintable(name));
        }
        return;
    }
    // A box's clock is its own: a time off by more than kRecordClockSkew
    // from the panel's is taken as the panel received the record.
    const qint64 now = m_store->Now();
    // A time that cannot be parsed also becomes the time of receipt.
    qint64 time = ParseIsoTime(QString::fromStdString(record->time)).value_or(now);
    // The difference counts in both directions: a clock 45 s slow keeps its time, one 61 s fast or
    // slow does not.
    if (std::abs(time - now) > kRecordClockSkew.count()) {
        time = now;
    }
    const auto text = [](const std::string& s) { return QString::fromStdString(s); };
    Guarded([&] {
        // Reason::Done marks a change that took place. For a refusal the columns shift: the
        // entry's key says why it was refused, `from` carries the key that was asked for, and the
        // record's own `from` is not stored.
        if (record->refused == agent::Reason::Done) {
            m_store->Add({time, name, text(record->key), text(record->from), text(record->to),
                          text(record->by), text(record->via)});
        } else {
            m_store->Add({time, name, RefusedAction(record->refused), text(record->key),
                          text(record->to), text(record->by), text(record->via)});
        }
    });
}

void PanelHistory::Note(const FleetChange& change) {
    if (m_store == nullptr) {
        return;
    }
    Guarded([&] {
        if (change.kind == FleetChange::Kind::Status) {
            // Just after a (re)connection the statuses settle first: the
            // broker's restart is no status change of the boxes.
            const BoxPicture* box = m_fleet.Box(change.name);
            // A box gone from the picture counts as not offline here; NoteStatusOf then finds
            // nothing to record.
            const bool offline = box != nullptr && box->status == Word(agent::kStatusOffline);
            // Joining a wait that is already running does not restart it, so a box that keeps
            // changing cannot put off the others. The name alone is kept, since the status is read
            // again when the wait ends.
            if (m_statusSettle.isActive() || !m_fleet.Broker().Connected()) {
                m_settling.insert(change.name);
            } else if (offline) {
                // A broker that stops tells every agent's will first: held
                // until it is clear the broker stays.
                m_settling.insert(change.name);
                // Reached only while the timer is idle, so this short hold never cuts a
                // reconnection's wait short. A box offline at 0 s and online again at 1.5 s is
                // recorded at 2 s as online.
                m_statusSettle.start(kOfflineHold);
            } else {
                NoteStatusOf(change.name);
            }
        } else if (change.kind == FleetChange::Kind::Preset) {
            KeepPresetOf(change.name);
        }
    });
}

// The fleet's picture decides: a preset missing there is dropped from the store too. The compact
// JSON written here is the exact payload that RestorePresets publishes later. Store errors pass to
// the caller, which must guard the call.
void PanelHistory::KeepPresetOf(const QString& name) {
    const QJsonObject* preset = m_fleet.Preset(name);
    if (preset == nullptr) {
        m_store->DropPreset(name);
    } else {
        m_store->KeepPreset(name, QJsonDocument(*preset).toJson(QJsonDocument::Compact));
    }
}

void PanelHistory::NoteStatusOf(const QString& name) {
    const BoxPicture* box = m_fleet.Box(name);
    // A box can be in the picture before it has reported a status; nothing is recorded for it
    // then.
    if (box != nullptr && !box->status.isEmpty()) {
        m_store->NoteStatus(name, box->status);
    }
}

void PanelHistory::BrokerConnected() {
    if (m_store == nullptr) {
        return;
    }
    // What an earlier connection delivered says nothing about what the broker holds now. This must
    // be emptied before the retained presets arrive, or a lost preset would count as heard and not
    // be restored.
    m_presetsHeard.clear();
    // Starting a running timer begins the wait anew, so a quick second reconnection gets the full
    // delay again.
    m_restoreTimer.start();
    // The first connection finds the statuses as they are; a later one may
    // find them in flux while the agents come back to a restarted broker.
    if (m_connectedBefore) {
        m_statusSettle.start(m_settleAfterReconnection);
    }
    m_connectedBefore = true;
}

void PanelHistory::BrokerLost() {
    // What waits is settled after the next connection, against the statuses then.
    m_statusSettle.stop();
}

// Each waiting box is recorded once, with the status it has now, however often it moved in
// between.
void PanelHistory::StatusesSettled() {
    Guarded([&] {
        for (const QString& name : std::as_const(m_settling)) {
            NoteStatusOf(name);
        }
    });
    m_settling.clear();
}

// Needs no null check on the store: only BrokerConnected starts the timer, and it returns early
// without one.
void PanelHistory::RestorePresets() {
    const auto kept = m_store->Presets();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        // The picture may still hold it from before the broker's restart.
        if (m_presetsHeard.contains(it.key())) {
            continue;
        }
        const auto values = PresetValues(QJsonDocument::fromJson(it.value()).object());
        // The order matters: kept text that does not give valid values is never published, and the
        // picture changes only once the broker has accepted the preset.
        if (!values || !m_publish(PresetTopic(it.key()), it.value())) {
            continue;
        }
        qInfo("tessivar panel: preset %s published again (the broker had lost it)",
              qPrintable(it.key()));
        // Stored before the note goes out, so that whoever reacts to it finds the preset in the
        // fleet's picture.
        m_fleet.StorePreset(it.key(), *values);
        m_note(FleetChange{FleetChange::Kind::Preset, it.key(), {}});
    }
}

void PanelHistory::RecordAction(const QString& action, const QString& by, const QString& box,
                                const QString& detail) {
    if (m_store != nullptr) {
        m_store->RecordAction(action, by, box, detail);
    }
}

// An online box is being seen at this moment, so its last_seen is the present time; for any other
// status the stored time is used.
QJsonObject PanelHistory::Times(const history::KnownBox& known) const {
    const bool online = known.status == Word(agent::kStatusOnline);
    return {{QStringLiteral("since"), TimeOrNull(known.since)},
            {QStringLiteral("last_seen"),
             online ? QJsonValue(IsoTime(m_store->Now())) : TimeOrNull(known.lastSeen)}};
}

QJsonObject PanelHistory::WithTimes(QJsonObject box) const {
    if (m_store == nullptr) {
        return box;
    }
    const QString name = box.value(QStringLiteral("name")).toString();
    const auto known = m_store->Boxes().constFind(name);
    // A box the store does not know gets the times of an empty KnownBox, so both members are
    // present in every reply.
    const QJsonObject times =
        Times(known == m_store->Boxes().constEnd() ? history::KnownBox{} : *known);
    for (auto it = times.begin(); it != times.end(); ++it) {
        box.insert(it.key(), it.value());
    }
    return box;
}

// Gives an empty object without a store, for a box the fleet holds, and for a name the store has
// never seen. Otherwise the empty info, state and errors let a client read it like a box of the
// fleet.
QJsonObject PanelHistory::UnknownBox(const QString& name) const {
    if (m_store == nullptr || m_fleet.Box(name) != nullptr) {
        return {};
    }
    const auto known = m_store->Boxes().constFind(name);
    if (known == m_store->Boxes().constEnd()) {
        return {};
    }
    QJsonObject box{{QStringLiteral("name"), name},
                    {QStringLiteral("status"), kStatusUnknown},
                    {QStringLiteral("last_status"), known->status},
                    {QStringLiteral("info"), QJsonObject()},
                    {QStringLiteral("state"), QJsonObject()},
                    {QStringLiteral("errors"), QJsonObject()}};
    box.insert(QStringLiteral("since"), TimeOrNull(known->since));
    // Unlike in Times, the stored time is used even when the last status was online, because the
    // broker no longer vouches for the box.
    box.insert(QStringLiteral("last_seen"), TimeOrNull(known->lastSeen));
    return box;
}

QJsonArray PanelHistory::BoxList(QJsonArray fleetList) const {
    if (m_store == nullptr) {
        return fleetList;
    }
    for (qsizetype i = 0; i < fleetList.size(); ++i) {
        fleetList[i] = WithTimes(fleetList[i].toObject());
    }
    for (auto it = m_store->Boxes().begin(); it != m_store->Boxes().end(); ++it) {
        // The same test as in UnknownBox, so no empty object is appended and no box is listed
        // twice.
        if (m_fleet.Box(it.key()) == nullptr) {
            fleetList.append(UnknownBox(it.key()));
        }
    }
    return fleetList;
}

// A box still in the fleet is refused with 409 before the store is touched. A failing store gives
// 500 here instead of only a log line, since someone is waiting for the answer.
HttpReply PanelHistory::Forget(const QString& name, const QString& by) {
    if (m_store == nullptr) {
        return HttpReply::Error(404, QStringLiteral("this panel keeps no history (--state-dir)"));
    }
    if (m_fleet.Box(name) != nullptr) {
        return HttpReply::Error(409, QStringLiteral("the broker still holds this box; only a box "
                                                    "listed as unknown can be forgotten"));
    }
    try {
        if (!m_store->ForgetBox(name)) {
            return HttpReply::Error(404, QStringLiteral("no such box"));
        }
    } catch (const history::HistoryError& error) {
        return HttpReply::Error(500, QString::fromUtf8(error.what()));
    }
    // Recorded and announced only after the store has let the box go, so a failed request leaves
    // neither an entry nor a note to the page.
    m_store->RecordAction(history::kActionBoxForgotten, by, name);
    m_note(FleetChange{FleetChange::Kind::BoxGone, name, {}});
    return HttpReply::Json(QJsonObject{{QStringLiteral("ok"), true}});
}

HttpReply PanelHistory::HistoryReply(const QUrlQuery& query) {
    if (m_store == nullptr) {
        return HttpReply::Error(404, QStringLiteral("this panel keeps no history"));
    }
    const auto filter = FilterOf(query);
    if (const QString* problem = std::get_if<QString>(&filter)) {
        return HttpReply::Error(400, *problem);
    }
    // Checked before the search, so a bad format costs no store access. A missing or empty format
    // means JSON.
    const QString format = query.queryItemValue(QStringLiteral("format"));
    if (!format.isEmpty() && format != QLatin1String("json") && format != QLatin1String("csv")) {
        return HttpReply::Error(400, QStringLiteral("format takes json or csv"));
    }
    QList<history::HistoryEntry> entries;
    try {
        entries = m_store->Find(std::get<history::HistoryFilter>(filter));
    } catch (const history::HistoryError& error) {
        return HttpReply::Error(500, QString::fromUtf8(error.what()));
    }
    if (format == QLatin1String("csv")) {
        return {200,
                "text/csv; charset=utf-8",
                Csv(entries),
                {{"Content-Disposition", "attachment; filename=\"history.csv\""}}};
    }
    // No matches give an empty array with status 200, not an error.
    QJsonArray list;
    for (const history::HistoryEntry& entry : entries) {
        list.append(EntryJson(entry));
    }
    return HttpReply::Json(list);
}

} // namespace panel
