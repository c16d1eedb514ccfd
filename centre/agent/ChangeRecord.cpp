#include "ChangeRecord.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace agent {

std::string RecordTime(std::chrono::system_clock::time_point when) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

std::string ActorName(std::string_view raw) {
    if (raw.empty() || raw.size() > kMaxActorLength) {
        return {};
    }
    const bool printable = std::all_of(raw.begin(), raw.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
    });
    const bool blank = std::all_of(raw.begin(), raw.end(), [](char c) { return c == ' '; });
    return printable && !blank ? std::string(raw) : std::string();
}

std::vector<ChangeRecord> ChangesBetween(const KeyValues& before, const KeyValues& after,
                                         const ChangeSource& source, const std::string& time) {
    std::vector<ChangeRecord> records;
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
    const QJsonObject object{
        {QStringLiteral("time"), text(record.time)}, {QStringLiteral("key"), text(record.key)},
        {QStringLiteral("from"), text(record.from)}, {QStringLiteral("to"), text(record.to)},
        {QStringLiteral("by"), text(record.by)},     {QStringLiteral("via"), text(record.via)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace agent
