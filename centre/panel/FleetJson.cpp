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
    return {{QStringLiteral("name"), name},
            {QStringLiteral("status"), box.status},
            {QStringLiteral("info"), box.info},
            {QStringLiteral("state"), state},
            {QStringLiteral("errors"), errors},
            {QStringLiteral("changed"), changed}};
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

QJsonArray PresetListJson(const Fleet& fleet) {
    QJsonArray list;
    for (auto it = fleet.Presets().begin(); it != fleet.Presets().end(); ++it) {
        list.append(QJsonObject{{QStringLiteral("name"), it.key()},
                                {QStringLiteral("values"), it.value()}});
    }
    return list;
}

} // namespace panel
