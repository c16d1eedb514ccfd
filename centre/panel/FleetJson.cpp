#include "FleetJson.h"

namespace panel {

QJsonObject BoxSummaryJson(const QString& name, const BoxPicture& box) {
    QJsonObject state;
    for (auto it = box.state.begin(); it != box.state.end(); ++it) {
        state.insert(it.key(), it.value());
    }
    QJsonObject errors;
    for (auto it = box.errors.begin(); it != box.errors.end(); ++it) {
        errors.insert(it.key(), QJsonObject{{QStringLiteral("error"), it->error},
                                            {QStringLiteral("payload"), it->payload}});
    }
    QJsonObject changed;
    for (auto it = box.changed.begin(); it != box.changed.end(); ++it) {
        changed.insert(it.key(), it.value());
    }
    QJsonObject summary{
        {QStringLiteral("name"), name},
        {QStringLiteral("status"), box.status},
        {QStringLiteral("info"), box.info},
        {QStringLiteral("state"), state},
        {QStringLiteral("errors"), errors},
        {QStringLiteral("changed"), changed},
        {QStringLiteral("lock"), box.lock.isEmpty() ? QJsonValue() : QJsonValue(box.lock)}};
    if (box.brokerLost.isValid()) {
        summary.insert(QStringLiteral("status"), kStatusUnknown);
        summary.insert(QStringLiteral("last_status"), box.status);
        summary.insert(QStringLiteral("broker_lost_at"), box.brokerLost.toString(Qt::ISODate));
    }
    return summary;
}

QJsonObject BoxDetailJson(const QString& name, const BoxPicture& box) {
    QJsonObject detail = BoxSummaryJson(name, box);
    detail.insert(QStringLiteral("keys"), box.keys);
    return detail;
}

QJsonArray BoxListJson(const Fleet& fleet) {
    QJsonArray list;
    for (auto it = fleet.Boxes().begin(); it != fleet.Boxes().end(); ++it) {
        list.append(BoxSummaryJson(it.key(), it.value()));
    }
    return list;
}

QJsonObject PresetJson(const QString& name, const QJsonObject& values) {
    return {{QStringLiteral("name"), name}, {QStringLiteral("values"), values}};
}

QJsonArray PresetListJson(const Fleet& fleet) {
    QJsonArray list;
    for (auto it = fleet.Presets().begin(); it != fleet.Presets().end(); ++it) {
        list.append(PresetJson(it.key(), it.value()));
    }
    return list;
}

} // namespace panel
