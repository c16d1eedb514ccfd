#include "Fleet.h"

#include "ChangeRecord.h"
#include "ErrorReport.h"
#include "IsoTime.h"
#include "PanelLock.h"
#include "PayloadText.h"

#include <QJsonDocument>
#include <QStringList>

#include <algorithm>

namespace panel {
namespace {

// A topic as a log line quotes it: short, every odd byte escaped.
QString Quoted(const QString& topic) {
    const QByteArray bytes = topic.toUtf8();
    return QString::fromStdString(agent::Excerpt(std::string_view(bytes.constData(), bytes.size()),
                                                 bytes.size(), agent::kTopicExcerpt));
}

// (A payload larger than any topic may carry arrives cut to one byte past
// that: its size here is a lower bound.)
QString Over(qsizetype size, qsizetype limit) {
    return QStringLiteral("at least %1 bytes, over the %2 it may hold").arg(size).arg(limit);
}

// The payload limit of a box topic's kind; 0 for a topic the picture does
// not hold.
std::pair<qsizetype, Refusal> LimitOf(agent::FleetTopic::Kind kind) {
    using Kind = agent::FleetTopic::Kind;
    switch (kind) {
    case Kind::Status:
        return {kMaxStatusBytes, Refusal::BrokerStatusSize};
    case Kind::Info:
        return {kMaxInfoBytes, Refusal::BrokerInfoSize};
    case Kind::Keys:
        return {kMaxKeysBytes, Refusal::BrokerKeysSize};
    case Kind::Error:
        return {kMaxErrorBytes, Refusal::BrokerErrorSize};
    case Kind::Changes:
        return {static_cast<qsizetype>(agent::kMaxRecordBytes), Refusal::BrokerChangeSize};
    case Kind::Lock:
        return {kMaxLockBytes, Refusal::BrokerLockSize};
    case Kind::State:
        return {kMaxStateBytes, Refusal::BrokerStateSize};
    default:
        return {0, Refusal::BrokerStateSize};
    }
}

std::optional<QJsonObject> ObjectOf(const QByteArray& payload) {
    QJsonParseError problem{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &problem);
    if (problem.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

} // namespace

QString Word(std::string_view word) {
    return QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size()));
}

QStringList FleetSubscriptions() {
    const agent::AgentTopics every = agent::AgentTopics::EveryAgent();
    QStringList topics;
    for (const std::string& topic :
         {every.Status(), every.Info(), every.Keys(), every.Error(), every.State("+"),
          every.Changes(), every.Lock(), agent::AgentTopics::EveryPreset()}) {
        topics.append(QString::fromStdString(topic));
    }
    return topics;
}

QString PresetTopic(const QString& name) {
    return QString::fromStdString(agent::AgentTopics::Preset(name.toStdString()));
}

QString SetTopic(const QString& box, const QString& key) {
    return QString::fromStdString(agent::AgentTopics(box.toStdString()).Set(key.toStdString()));
}

QString CommandTopic(const QString& box, std::string_view command) {
    return QString::fromStdString(agent::AgentTopics(box.toStdString()).Command(command));
}

std::optional<agent::FleetTopic> ParseTopic(const QString& topic) {
    return agent::ParseTopic(topic.toStdString());
}

bool BoxPicture::Online() const {
    static const QString online = Word(agent::kStatusOnline);
    return status == online;
}

bool BoxPicture::AgentUp() const {
    static const QString noBox = Word(agent::kStatusNoBox);
    return Online() || status == noBox;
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

Fleet::Fleet(FleetLimits limits, RefusalSink refused)
    : m_limits(limits), m_refused(std::move(refused)) {}

std::nullopt_t Fleet::Refuse(Refusal reason, const QString& topic, const QString& why) {
    if (m_refused) {
        m_refused(reason, Quoted(topic) + QStringLiteral(": ") + why);
    }
    return std::nullopt;
}

bool Fleet::SetBroker(bool connected, const QDateTime& at) {
    if (!m_broker.Set(connected, at)) {
        return false;
    }
    for (BoxPicture& box : m_boxes) {
        box.brokerLost = connected ? QDateTime() : m_broker.Since();
    }
    return true;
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
    const auto parsed = ParseTopic(topic);
    if (!parsed) {
        return std::nullopt;
    }
    if (parsed->kind == agent::FleetTopic::Kind::Preset) {
        return ApplyPreset(topic, QString::fromStdString(parsed->name), payload);
    }
    return ApplyBoxTopic(topic, *parsed, payload);
}

std::optional<FleetChange> Fleet::ApplyPreset(const QString& topic, const QString& name,
                                              const QByteArray& payload) {
    if (payload.isEmpty()) {
        if (m_presets.remove(name) == 0) {
            return std::nullopt;
        }
        return FleetChange{FleetChange::Kind::Preset, name, {}};
    }
    if (name.size() > kMaxNameLength) {
        return Refuse(Refusal::BrokerNameLength, topic,
                      QStringLiteral("a name may have at most %1 characters").arg(kMaxNameLength));
    }
    if (payload.size() > kMaxPresetBytes) {
        return Refuse(Refusal::BrokerPresetSize, topic, Over(payload.size(), kMaxPresetBytes));
    }
    const auto object = ObjectOf(payload);
    const auto values = object ? PresetValues(*object) : std::nullopt;
    if (!values) {
        return std::nullopt;
    }
    if (values->size() > kMaxKeysPerBox) {
        return Refuse(Refusal::BrokerPresetSize, topic,
                      QStringLiteral("%1 keys, over the %2 a preset may hold")
                          .arg(values->size())
                          .arg(kMaxKeysPerBox));
    }
    if (!m_presets.contains(name) && m_presets.size() >= kMaxPresets) {
        return Refuse(Refusal::BrokerTooManyPresets, topic,
                      QStringLiteral("the panel keeps at most %1 presets").arg(kMaxPresets));
    }
    m_presets.insert(name, *values);
    return FleetChange{FleetChange::Kind::Preset, name, {}};
}

std::optional<FleetChange> Fleet::ApplyBoxTopic(const QString& topic,
                                                const agent::FleetTopic& parsed,
                                                const QByteArray& payload) {
    using Kind = FleetChange::Kind;
    using Level = agent::FleetTopic::Kind;
    const auto [limit, oversize] = LimitOf(parsed.kind);
    if (limit == 0) {
        return std::nullopt;
    }
    if (payload.size() > limit) {
        return Refuse(oversize, topic, Over(payload.size(), limit));
    }
    const QString name = QString::fromStdString(parsed.name);
    if (parsed.kind == Level::Error) {
        return ApplyError(name, payload);
    }
    if (parsed.kind == Level::Changes) {
        return ApplyChangeRecord(name, payload);
    }
    const bool known = m_boxes.contains(name);
    // A topic cleared for a box the picture does not hold changes nothing.
    if (payload.isEmpty() && !known) {
        return std::nullopt;
    }
    if (!known) {
        if (name.size() > kMaxNameLength) {
            return Refuse(
                Refusal::BrokerNameLength, topic,
                QStringLiteral("a name may have at most %1 characters").arg(kMaxNameLength));
        }
        if (m_boxes.size() >= m_limits.maxBoxes) {
            return Refuse(Refusal::BrokerTooManyBoxes, topic,
                          QStringLiteral("the panel keeps at most %1 boxes (--max-boxes)")
                              .arg(m_limits.maxBoxes));
        }
    }
    BoxPicture& box = m_boxes[name];
    if (!known && !m_broker.Connected()) {
        box.brokerLost = m_broker.Since();
    }
    std::optional<FleetChange> change;
    if (parsed.kind == Level::Status) {
        box.status = QString::fromUtf8(payload);
        change = FleetChange{Kind::Status, name, {}};
    } else if (parsed.kind == Level::Info) {
        const auto info = payload.isEmpty() ? QJsonObject() : ObjectOf(payload);
        if (info) {
            box.info = *info;
            change = FleetChange{Kind::Info, name, {}};
        }
    } else if (parsed.kind == Level::Keys) {
        const QJsonDocument keys = QJsonDocument::fromJson(payload);
        if (keys.array().size() > kMaxKeysPerBox) {
            Refuse(Refusal::BrokerKeysSize, topic,
                   QStringLiteral("%1 keys, over the %2 a box may have")
                       .arg(keys.array().size())
                       .arg(kMaxKeysPerBox));
        } else if (payload.isEmpty() || keys.isArray()) {
            box.keys = keys.array();
            box.catalogue.clear();
            for (const QJsonValue& key : std::as_const(box.keys)) {
                box.catalogue.insert(key.toObject().value(QStringLiteral("key")).toString());
            }
            change = FleetChange{Kind::Keys, name, {}};
        }
    } else if (parsed.kind == Level::Lock) {
        box.lock = LockFromPayload(payload);
        change = FleetChange{Kind::Lock, name, {}};
    } else {
        const QString key = QString::fromStdString(parsed.item);
        if (payload.isEmpty()) {
            box.state.remove(key);
            box.changed.remove(key);
            change = FleetChange{Kind::State, name, key};
        } else if (key.size() > kMaxNameLength) {
            Refuse(Refusal::BrokerNameLength, topic,
                   QStringLiteral("a key may have at most %1 characters").arg(kMaxNameLength));
        } else if (!box.state.contains(key) && box.state.size() >= kMaxKeysPerBox) {
            Refuse(Refusal::BrokerTooManyStates, topic,
                   QStringLiteral("a box may have at most %1 settings").arg(kMaxKeysPerBox));
        } else {
            box.state.insert(key, QString::fromUtf8(payload));
            box.errors.remove(key);
            change = FleetChange{Kind::State, name, key};
        }
    }
    if (box.Empty()) {
        m_boxes.remove(name);
        return known ? std::optional(FleetChange{Kind::BoxGone, name, {}}) : std::nullopt;
    }
    return change;
}

std::optional<FleetChange> Fleet::ApplyChangeRecord(const QString& name,
                                                    const QByteArray& payload) {
    const auto box = m_boxes.find(name);
    const auto record =
        box == m_boxes.end()
            ? std::nullopt
            : agent::ReadChangeRecord(std::string_view(payload.data(), payload.size()));
    if (!record || record->refused != agent::Reason::Done) {
        return std::nullopt;
    }
    const QString key = QString::fromStdString(record->key);
    if (record->key == agent::kResetKey || record->key == agent::kLockKey ||
        record->key == agent::kUnlockKey) {
        return FleetChange{FleetChange::Kind::Done, name, key};
    }
    // Kept for the keys the box shows only, so the picture stays bounded.
    if (!box->state.contains(key)) {
        return std::nullopt;
    }
    const auto time = ParseIsoTime(QString::fromStdString(record->time));
    box->changed.insert(key,
                        QJsonObject{{QStringLiteral("by"), QString::fromStdString(record->by)},
                                    {QStringLiteral("via"), QString::fromStdString(record->via)},
                                    {QStringLiteral("time"), IsoTime(time.value_or(0))}});
    return FleetChange{FleetChange::Kind::State, name, key};
}

std::optional<FleetChange> Fleet::ApplyError(const QString& name, const QByteArray& payload) {
    const auto report = agent::ReadErrorReport(std::string_view(payload.data(), payload.size()));
    if (!report) {
        return std::nullopt;
    }
    // The topic the refused message came on: the box's set/KEY or
    // command/NAME; the error belongs to that KEY or command.
    const auto refused = ParseTopic(QString::fromStdString(report->topic));
    if (!refused || refused->kind == agent::FleetTopic::Kind::Preset ||
        QString::fromStdString(refused->name) != name) {
        return std::nullopt;
    }
    const QString key = QString::fromStdString(
        refused->kind == agent::FleetTopic::Kind::Set ? refused->item : refused->rest);
    const auto box = m_boxes.find(name);
    if (key.isEmpty() || box == m_boxes.end()) {
        return std::nullopt;
    }
    KeepError(name, *box, key,
              BoxError{QString::fromStdString(report->error),
                       Word(agent::ReasonWord(report->reason)),
                       QString::fromStdString(report->payload), ++m_arrivals});
    return FleetChange{FleetChange::Kind::Error, name, key};
}

void Fleet::KeepError(const QString& name, BoxPicture& box, const QString& key, BoxError error) {
    const auto unknown = [&box](const QString& k) { return !box.catalogue.contains(k); };
    if (unknown(key) && !box.errors.contains(key)) {
        for (;;) {
            auto oldest = box.errors.end();
            qsizetype unknowns = 0;
            for (auto it = box.errors.begin(); it != box.errors.end(); ++it) {
                if (unknown(it.key())) {
                    ++unknowns;
                    if (oldest == box.errors.end() || it->arrival < oldest->arrival) {
                        oldest = it;
                    }
                }
            }
            if (unknowns < kMaxUnknownKeyErrors) {
                break;
            }
            Refuse(Refusal::BrokerErrorDropped,
                   QString::fromStdString(agent::AgentTopics(name.toStdString()).Error()),
                   QStringLiteral("the error about %1 is dropped for a newer one: a box keeps %2 "
                                  "errors of keys outside its catalogue")
                       .arg(Quoted(oldest.key()))
                       .arg(kMaxUnknownKeyErrors));
            box.errors.erase(oldest);
        }
    }
    box.errors.insert(key, std::move(error));
}

} // namespace panel
