#include "PanelHistory.h"

#include "AgentLock.h"
#include "ChangeFeed.h"
#include "FleetLimits.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>

#include <variant>

namespace panel {
namespace {

constexpr int kDefaultLimit = 100;
constexpr qsizetype kMaxFilterText = 256;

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

// One CSV field (RFC 4180). A field a spreadsheet would take for a formula
// gets a leading apostrophe, so that a value from the network never runs as
// one; a negative number stays a number.
QByteArray CsvField(const QString& text) {
    QString field = text;
    static const QRegularExpression number(QStringLiteral("^-[0-9]+([.][0-9]+)?$"));
    if (!field.isEmpty() &&
        (field.front() == QLatin1Char('=') || field.front() == QLatin1Char('+') ||
         field.front() == QLatin1Char('@') || field.front() == QLatin1Char('\t') ||
         field.front() == QLatin1Char('\r') ||
         (field.front() == QLatin1Char('-') && !number.match(field).hasMatch()))) {
        field.prepend(QLatin1Char('\''));
    }
    if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
        field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'))) {
        field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field.toUtf8();
}

QByteArray Csv(const QList<history::HistoryEntry>& entries) {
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
        return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    };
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
    try {
        work();
    } catch (const history::HistoryError& error) {
        qWarning("tessivar panel: history: %s", error.what());
    }
}

} // namespace

PanelHistory::PanelHistory(history::HistoryStore* store, Fleet& fleet, PresetPublisher publish,
                           std::function<void(const FleetChange&)> note,
                           std::chrono::milliseconds restoreDelay, QObject* parent)
    : QObject(parent), m_store(store), m_fleet(fleet), m_publish(std::move(publish)),
      m_note(std::move(note)) {
    m_restoreTimer.setSingleShot(true);
    m_restoreTimer.setInterval(restoreDelay);
    connect(&m_restoreTimer, &QTimer::timeout, this, [this] { RestorePresets(); });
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
        m_presetsHeard.insert(name);
        // Cleared on the broker: deleted by a panel.
        if (payload.isEmpty()) {
            Guarded([&] { m_store->DropPreset(name); });
        }
    } else if (parsed->kind == Kind::Changes) {
        if (const auto change = ParseChange(payload, m_store->Now())) {
            m_store->Add({change->time, name, change->key, change->from, change->to, change->by,
                          change->via});
        }
    } else if (parsed->kind == Kind::Error) {
        TakeError(name, payload);
    }
}

// The agent's answer on the error topic ({"topic","payload","error"}): a
// set/KEY or command/reset it refused because the box is locked is kept.
void PanelHistory::TakeError(const QString& name, const QByteArray& payload) {
    const BoxPicture* box = m_fleet.Box(name);
    if (box == nullptr || payload.size() > kMaxErrorBytes) {
        return;
    }
    const QJsonObject report = QJsonDocument::fromJson(payload).object();
    if (!report.value(QStringLiteral("error"))
             .toString()
             .startsWith(Word(agent::kLockRefusalStart))) {
        return;
    }
    const auto refused = ParseTopic(report.value(QStringLiteral("topic")).toString());
    if (!refused || QString::fromStdString(refused->name) != name) {
        return;
    }
    if (refused->kind == agent::FleetTopic::Kind::Set) {
        RecordLockRefusal(*box, name, QString::fromStdString(refused->item),
                          report.value(QStringLiteral("payload")).toString());
    } else if (refused->kind == agent::FleetTopic::Kind::Command &&
               refused->item == agent::kCommandReset) {
        RecordLockRefusal(*box, name, Word(agent::kCommandReset),
                          report.value(QStringLiteral("payload")).toString());
    }
}

void PanelHistory::RecordLockRefusal(const BoxPicture& box, const QString& name, const QString& key,
                                     const QString& value) {
    if (m_store == nullptr) {
        return;
    }
    // The holder as the box's lock names it; a lock the panel has not seen
    // (its document refused as too big) has a holder it cannot tell.
    QString holder = box.lock.value(QStringLiteral("by")).toString();
    if (holder.isEmpty()) {
        holder = QStringLiteral("(unknown)");
    }
    Guarded([&] {
        m_store->Add({m_store->Now(), name, history::kActionRefusedLocked, key, value, holder,
                      history::kViaPanel});
    });
}

void PanelHistory::Note(const FleetChange& change) {
    if (m_store == nullptr) {
        return;
    }
    Guarded([&] {
        if (change.kind == FleetChange::Kind::Status) {
            const BoxPicture* box = m_fleet.Box(change.name);
            if (box != nullptr && !box->status.isEmpty()) {
                m_store->NoteStatus(change.name, box->status);
            }
        } else if (change.kind == FleetChange::Kind::Preset) {
            KeepPresetOf(change.name);
        }
    });
}

void PanelHistory::KeepPresetOf(const QString& name) {
    const QJsonObject* preset = m_fleet.Preset(name);
    if (preset == nullptr) {
        m_store->DropPreset(name);
    } else {
        m_store->KeepPreset(name, QJsonDocument(*preset).toJson(QJsonDocument::Compact));
    }
}

void PanelHistory::BrokerConnected() {
    if (m_store == nullptr) {
        return;
    }
    m_presetsHeard.clear();
    m_restoreTimer.start();
}

void PanelHistory::RestorePresets() {
    const auto kept = m_store->Presets();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        // The picture may still hold it from before the broker's restart.
        if (m_presetsHeard.contains(it.key())) {
            continue;
        }
        const auto values = PresetValues(QJsonDocument::fromJson(it.value()).object());
        if (!values || !m_publish(PresetTopic(it.key()), it.value())) {
            continue;
        }
        qInfo("tessivar panel: preset %s published again (the broker had lost it)",
              qPrintable(it.key()));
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
    const QJsonObject times =
        Times(known == m_store->Boxes().constEnd() ? history::KnownBox{} : *known);
    for (auto it = times.begin(); it != times.end(); ++it) {
        box.insert(it.key(), it.value());
    }
    return box;
}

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
        if (m_fleet.Box(it.key()) == nullptr) {
            fleetList.append(UnknownBox(it.key()));
        }
    }
    return fleetList;
}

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
    QJsonArray list;
    for (const history::HistoryEntry& entry : entries) {
        list.append(EntryJson(entry));
    }
    return HttpReply::Json(list);
}

} // namespace panel
