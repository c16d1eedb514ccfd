#include "Discovery.h"

#include "ResetDescription.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace agent {
namespace {

namespace settings = centre::settings;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

bool IsLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Entity ids and unique ids take letters, digits and '_' only.
std::string IdPart(const std::string& text) {
    std::string id;
    for (char c : text) {
        id += IsLetterOrDigit(c) ? c : '_';
    }
    return id;
}

// A discovery topic's levels take letters, digits, '_' and '-'. NAME keeps
// its '-' there, so that a broker's ACL pattern on the account named NAME
// (homeassistant/+/tolvik_%u/+/config) covers the box's discovery topics.
std::string TopicPart(const std::string& text) {
    std::string part;
    for (char c : text) {
        part += IsLetterOrDigit(c) || c == '-' ? c : '_';
    }
    return part;
}

class Builder {
public:
    Builder(const AgentTopics& topics, const std::string& firmware)
        : m_topics(topics), m_node("tolvik_" + IdPart(topics.Name())),
          m_topicNode("tolvik_" + TopicPart(topics.Name())) {
        m_device.insert(QStringLiteral("identifiers"), QJsonArray{Q(m_node)});
        m_device.insert(QStringLiteral("name"), Q("Tolvik " + topics.Name()));
        m_device.insert(QStringLiteral("manufacturer"), QStringLiteral("Orvane"));
        m_device.insert(QStringLiteral("model"), QStringLiteral("Tolvik model 66"));
        if (!firmware.empty()) {
            m_device.insert(QStringLiteral("sw_version"), Q(firmware));
        }
        // Who made these messages, for the controller's device page.
        m_origin.insert(QStringLiteral("name"), QStringLiteral("tessivar"));
        m_origin.insert(QStringLiteral("sw_version"), QStringLiteral(TOLVIK_VERSION));
        m_origin.insert(QStringLiteral("support_url"), QStringLiteral(TOLVIK_SUPPORT_URL));
        QJsonObject status;
        status.insert(QStringLiteral("topic"), Q(topics.Status()));
        // "no-box" counts as unavailable as much as "offline" does.
        status.insert(QStringLiteral("value_template"),
                      QStringLiteral("{{ 'online' if value == 'online' else 'offline' }}"));
        m_availability = QJsonArray{status};
    }

    void Add(const char* component, const std::string& object, const QString& label,
             QJsonObject config) {
        const std::string id = m_node + "_" + IdPart(object);
        config.insert(QStringLiteral("name"), label);
        config.insert(QStringLiteral("unique_id"), Q(id));
        // The entity id the controller gives it at first: "DOMAIN.SLUG",
        // the slug in lower case as entity ids are.
        config.insert(
            QStringLiteral("default_entity_id"),
            Q(std::string(component) + "." + QString::fromStdString(id).toLower().toStdString()));
        config.insert(QStringLiteral("availability"), m_availability);
        config.insert(QStringLiteral("device"), m_device);
        config.insert(QStringLiteral("origin"), m_origin);
        const std::string tail = "/" + IdPart(object) + "/config";
        const std::string under = std::string(kDiscoveryPrefix) + "/" + component + "/";
        // Earlier versions wrote a NAME's '-' as '_' in the topic too: that
        // topic is cleared first, so that a controller never holds two
        // configurations with one unique id. The ids stay as they were, so
        // the entity ids that automations name stay too.
        if (m_topicNode != m_node) {
            m_retired.push_back({under + m_node + tail, {}});
        }
        m_messages.push_back({under + m_topicNode + tail,
                              QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString()});
    }

    // `now`: what the box allows of the key now; nullptr without a box.
    void AddKey(const settings::KeyInfo& key, const settings::KeyAllowed* now) {
        QJsonObject config;
        config.insert(QStringLiteral("state_topic"), Q(m_topics.State(key.name)));
        if (!key.writable || key.kind == settings::KeyKind::Text) {
            config.insert(QStringLiteral("entity_category"), QStringLiteral("diagnostic"));
            Add("sensor", key.name, key.caption, config);
            return;
        }
        config.insert(QStringLiteral("command_topic"), Q(m_topics.Set(key.name)));
        config.insert(QStringLiteral("entity_category"), QStringLiteral("config"));
        if (key.kind == settings::KeyKind::Option) {
            // Every text the state topic may publish, display-only ones too.
            QJsonArray options;
            for (const settings::KeyChoice& choice : key.choices) {
                options.append(choice.text);
            }
            config.insert(QStringLiteral("options"), options);
            Add("select", key.name, key.caption, config);
        } else {
            const settings::NumberRange range = settings::RangeNow(key, now);
            config.insert(QStringLiteral("min"), range.minimum);
            config.insert(QStringLiteral("max"), range.maximum);
            config.insert(QStringLiteral("step"), 1);
            config.insert(QStringLiteral("mode"), QStringLiteral("box"));
            Add("number", key.name, key.caption, config);
        }
    }

    void AddReset() {
        QJsonObject config;
        config.insert(QStringLiteral("command_topic"), Q(m_topics.Command(kCommandReset)));
        config.insert(QStringLiteral("payload_press"), Q(std::string(kCommandReset)));
        config.insert(QStringLiteral("device_class"), QStringLiteral("restart"));
        config.insert(QStringLiteral("entity_category"), QStringLiteral("config"));
        // What a press does, for the controller's entity page.
        config.insert(QStringLiteral("json_attributes_topic"), Q(m_topics.Info()));
        const QString does = QString::fromUtf8(centre::settings::kResetDescription);
        config.insert(QStringLiteral("json_attributes_template"),
                      QStringLiteral("{{ {'does': '") + does + QStringLiteral("'} | tojson }}"));
        Add("button", "command.reset", QStringLiteral("Hardware Reset"), config);
    }

    // The lock on air: locked while tolvik/NAME/lock holds a document. Its
    // one command topic takes "LOCK" and "UNLOCK" (command/on-air); the
    // holder, reason and time are the entity's attributes.
    void AddLock() {
        QJsonObject config;
        config.insert(QStringLiteral("command_topic"), Q(m_topics.Command(kCommandOnAir)));
        config.insert(QStringLiteral("payload_lock"), Q(std::string(kOnAirLock)));
        config.insert(QStringLiteral("payload_unlock"), Q(std::string(kOnAirUnlock)));
        config.insert(QStringLiteral("state_topic"), Q(m_topics.Lock()));
        config.insert(QStringLiteral("value_template"),
                      QStringLiteral("{{ 'LOCKED' if value else 'UNLOCKED' }}"));
        config.insert(QStringLiteral("state_locked"), QStringLiteral("LOCKED"));
        config.insert(QStringLiteral("state_unlocked"), QStringLiteral("UNLOCKED"));
        config.insert(QStringLiteral("json_attributes_topic"), Q(m_topics.Lock()));
        config.insert(QStringLiteral("icon"), QStringLiteral("mdi:broadcast"));
        Add("lock", "lock", QStringLiteral("On air"), config);
    }

    std::vector<DiscoveryMessage> Take() {
        std::vector<DiscoveryMessage> all = std::move(m_retired);
        all.insert(all.end(), m_messages.begin(), m_messages.end());
        return all;
    }

private:
    const AgentTopics& m_topics;
    std::string m_node;      // in ids
    std::string m_topicNode; // in topics
    QJsonObject m_device;
    QJsonObject m_origin;
    QJsonArray m_availability;
    std::vector<DiscoveryMessage> m_messages;
    std::vector<DiscoveryMessage> m_retired;
};

} // namespace

std::vector<DiscoveryMessage> DiscoveryMessages(const AgentTopics& topics,
                                                std::span<const settings::KeyInfo* const> keys,
                                                const std::vector<settings::KeyAllowed>& allowed,
                                                const std::string& firmware) {
    Builder builder(topics, firmware);
    for (const settings::KeyInfo* key : keys) {
        builder.AddKey(*key, settings::AllowedOf(*key, allowed));
    }
    builder.AddReset();
    builder.AddLock();
    return builder.Take();
}

} // namespace agent
