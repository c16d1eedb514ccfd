#include "Fleet.h"

#include "ChangeFeed.h"

#include <QJsonDocument>
#include <QStringList>

namespace panel {
namespace {

std::optional<QJsonObject> ObjectOf(const QByteArray& payload) {
    QJsonParseError problem{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &problem);
    if (problem.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

} // namespace

QStringList FleetSubscriptions() {
    const QString box = kBoxTopicRoot + QStringLiteral("/+/");
    return {box + QStringLiteral("status"),  box + QStringLiteral("info"),
            box + QStringLiteral("keys"),    box + QStringLiteral("error"),
            box + QStringLiteral("state/+"), box + kChangesLevel,
            kPresetTopicRoot + QStringLiteral("/+")};
}

QString PresetTopic(const QString& name) {
    return kPresetTopicRoot + QLatin1Char('/') + name;
}

std::optional<QJsonObject> PresetValues(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject values = value.toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!it.value().isString()) {
            return std::nullopt;
        }
    }
    return values;
}

const BoxPicture* Fleet::Box(const QString& name) const {
    const auto found = m_boxes.find(name);
    return found == m_boxes.end() ? nullptr : &found.value();
}

const QJsonObject* Fleet::Preset(const QString& name) const {
    const auto found = m_presets.find(name);
    return found == m_presets.end() ? nullptr : &found.value();
}

void Fleet::StorePreset(const QString& name, const QJsonObject& values) {
    m_presets.insert(name, values);
}

void Fleet::ForgetPreset(const QString& name) {
    m_presets.remove(name);
}

std::optional<FleetChange> Fleet::Apply(const QString& topic, const QByteArray& payload) {
    if (payload.size() > kMaxPayloadBytes) {
        return std::nullopt;
    }
    const QStringList levels = topic.split(QLatin1Char('/'));
    if (levels.size() == 2 && levels[0] == kPresetTopicRoot && !levels[1].isEmpty()) {
        return ApplyPreset(levels[1], payload);
    }
    if (levels.size() < 3 || levels[0] != kBoxTopicRoot || levels[1].isEmpty()) {
        return std::nullopt;
    }
    return ApplyBoxTopic(levels[1], topic.section(QLatin1Char('/'), 2), payload);
}

std::optional<FleetChange> Fleet::ApplyPreset(const QString& name, const QByteArray& payload) {
    if (payload.isEmpty()) {
        if (m_presets.remove(name) == 0) {
            return std::nullopt;
        }
        return FleetChange{FleetChange::Kind::Preset, name, {}};
    }
    const auto object = ObjectOf(payload);
    const auto values = object ? PresetValues(*object) : std::nullopt;
    if (!values) {
        return std::nullopt;
    }
    m_presets.insert(name, *values);
    return FleetChange{FleetChange::Kind::Preset, name, {}};
}

std::optional<FleetChange> Fleet::ApplyBoxTopic(const QString& name, const QString& rest,
                                                const QByteArray& payload) {
    using Kind = FleetChange::Kind;
    if (rest == QLatin1String("error")) {
        return ApplyError(name, payload);
    }
    if (rest == kChangesLevel) {
        return ApplyChangeRecord(name, payload);
    }
    // A topic cleared for a box the picture does not hold changes nothing.
    if (payload.isEmpty() && !m_boxes.contains(name)) {
        return std::nullopt;
    }
    BoxPicture& box = m_boxes[name];
    std::optional<FleetChange> change;
    if (rest == QLatin1String("status")) {
        box.status = QString::fromUtf8(payload);
        change = FleetChange{Kind::Status, name, {}};
    } else if (rest == QLatin1String("info")) {
        const auto info = payload.isEmpty() ? QJsonObject() : ObjectOf(payload);
        if (info) {
            box.info = *info;
            change = FleetChange{Kind::Info, name, {}};
        }
    } else if (rest == QLatin1String("keys")) {
        const QJsonDocument keys = QJsonDocument::fromJson(payload);
        if (payload.isEmpty() || keys.isArray()) {
            box.keys = keys.array();
            change = FleetChange{Kind::Keys, name, {}};
        }
    } else if (rest.startsWith(QLatin1String("state/")) && rest.count(QLatin1Char('/')) == 1 &&
               rest.size() > 6) {
        const QString key = rest.mid(6);
        if (payload.isEmpty()) {
            box.state.remove(key);
            box.changed.remove(key);
        } else {
            box.state.insert(key, QString::fromUtf8(payload));
            box.errors.remove(key);
        }
        change = FleetChange{Kind::State, name, key};
    }
    if (box.Empty()) {
        m_boxes.remove(name);
        return FleetChange{Kind::BoxGone, name, {}};
    }
    return change;
}

std::optional<FleetChange> Fleet::ApplyChangeRecord(const QString& name,
                                                   const QByteArray& payload) {
    // Kept for the keys the box shows only, so the picture stays bounded.
    const auto box = m_boxes.find(name);
    const auto change = box == m_boxes.end() ? std::nullopt : ParseChange(payload, 0);
    if (!change || !box->state.contains(change->key)) {
        return std::nullopt;
    }
    box->changed.insert(change->key, QJsonObject{{QStringLiteral("by"), change->by},
                                                 {QStringLiteral("via"), change->via},
                                                 {QStringLiteral("time"), IsoTime(change->time)}});
    return FleetChange{FleetChange::Kind::State, name, change->key};
}

std::optional<FleetChange> Fleet::ApplyError(const QString& name, const QByteArray& payload) {
    const auto report = ObjectOf(payload);
    if (!report) {
        return std::nullopt;
    }
    // The topic the refused message came on: tolvik/NAME/set/KEY or
    // tolvik/NAME/command/NAME; the error belongs to that KEY or command.
    const QString prefix = kBoxTopicRoot + QLatin1Char('/') + name + QLatin1Char('/');
    const QString topic = report->value(QStringLiteral("topic")).toString();
    if (!topic.startsWith(prefix)) {
        return std::nullopt;
    }
    QString key = topic.mid(prefix.size());
    if (key.startsWith(QLatin1String("set/"))) {
        key = key.mid(4);
    }
    if (key.isEmpty() || !m_boxes.contains(name)) {
        return std::nullopt;
    }
    m_boxes[name].errors.insert(key, BoxError{report->value(QStringLiteral("error")).toString(),
                                              report->value(QStringLiteral("payload")).toString()});
    return FleetChange{FleetChange::Kind::Error, name, key};
}

} // namespace panel
