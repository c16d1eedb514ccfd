/*
 * Makes change records and carries them to and from JSON. ChangesBetween compares two snapshots of
 * a box's values, and ChangeRecordJson writes one record as a compact object. ReadChangeRecord
 * takes a payload back under the header's bounds and gives either a whole record or none.
 */
#include "ChangeRecord.h"

#include "AgentName.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace agent {
namespace {

// Looks at UTF-16 units: a line break or a zero-width joiner fails, while a character stored as a
// surrogate pair passes.
bool IsPrintable(const QString& text) {
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string RecordTime(std::chrono::system_clock::time_point when) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

std::vector<ChangeRecord> ChangesBetween(const KeyValues& before, const KeyValues& after,
                                         const RequestSource& source, const std::string& time) {
    std::vector<ChangeRecord> records;
    // Walks `after` in key order, so the records come sorted by key. With before {a:1, b:2} and
    // after {a:1, b:3, c:4} the one record is b from 2 to 3.
    for (const auto& [key, value] : after) {
        const auto was = before.find(key);
        if (was != before.end() && was->second != value) {
            records.push_back({time, key, was->second, value, source.by, source.via});
        }
    }
    return records;
}

std::string ChangeRecordJson(const ChangeRecord& record) {
    const auto text = [](const std::string& s) { return QString::fromStdString(s); };
    QJsonObject object{
        {QStringLiteral("time"), text(record.time)}, {QStringLiteral("key"), text(record.key)},
        {QStringLiteral("from"), text(record.from)}, {QStringLiteral("to"), text(record.to)},
        {QStringLiteral("by"), text(record.by)},     {QStringLiteral("via"), text(record.via)}};
    // The field is written for refusals alone; its absence is what marks a change.
    if (record.refused != Reason::Done) {
        object.insert(QStringLiteral("refused"),
                      QString::fromUtf8(ReasonWord(record.refused).data(),
                                        static_cast<qsizetype>(ReasonWord(record.refused).size())));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

std::optional<ChangeRecord> ReadChangeRecord(std::string_view payload) {
    if (payload.size() > kMaxRecordBytes) {
        return std::nullopt;
    }
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(payload.data(), static_cast<qsizetype>(payload.size())));
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    bool readable = true;
    // Reports a bad field by clearing `readable` instead of returning early, so the flag counts
    // only after the last call.
    const auto text = [&object, &readable](const char* field, std::size_t limit) {
        const QJsonValue value = object.value(QLatin1String(field));
        if (value.isUndefined()) {
            return std::string();
        }
        const std::string bytes = value.toString().toStdString();
        // The limit is in UTF-8 bytes, not characters: a `by` of 33 two-byte letters is 66 bytes
        // and exceeds 64.
        if (!value.isString() || bytes.size() > limit || !IsPrintable(value.toString())) {
            readable = false;
        }
        return bytes;
    };
    ChangeRecord record{text("time", kMaxRecordTime),  text("key", kMaxRecordValue),
                        text("from", kMaxRecordValue), text("to", kMaxRecordValue),
                        text("by", kMaxRecordActor),   text("via", kMaxRecordVia)};
    const std::string refused = text("refused", kMaxRecordVia);
    if (!readable || !IsKeyName(record.key) || record.via.empty()) {
        return std::nullopt;
    }
    if (!refused.empty()) {
        const auto reason = ReasonOfWord(refused);
        // The word done is turned away too, since the writer leaves the field out for a change.
        if (!reason || *reason == Reason::Done) {
            return std::nullopt;
        }
        record.refused = *reason;
    }
    return record;
}

} // namespace agent
