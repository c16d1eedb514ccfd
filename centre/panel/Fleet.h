#pragma once
// The facility's boxes as the broker tells them, kept in memory: every
// agent's retained topics under tolvik/NAME/ (status, info, keys, state/KEY, lock)
// and its error reports, and the presets under tolvik-presets/NAME.
//
// Everything here came from the network: names, values and texts are kept
// as the broker gave them and are only ever shown as text. A payload that is
// not what its topic carries (an info that is no JSON object, a preset whose
// values are not texts) is ignored, and what passes a limit of
// FleetLimits.h (a payload too large, a box or preset too many) is refused
// and reported to the RefusalSink.

#include "AgentTopics.h"
#include "BrokerState.h"
#include "FleetLimits.h"
#include "Refusals.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace panel {

// A word of the fleet's vocabulary (AgentTopics.h) as the panel's text.
QString Word(std::string_view word);

// The subscriptions that feed a Fleet.
QStringList FleetSubscriptions();
// The topics the panel publishes on: a preset, a box's set/KEY and its
// command/NAME.
QString PresetTopic(const QString& name);
QString SetTopic(const QString& box, const QString& key);
QString CommandTopic(const QString& box, std::string_view command);
// A topic the broker delivered, read back; nullopt for any the fleet does not use.
std::optional<agent::FleetTopic> ParseTopic(const QString& topic);

struct BoxError {
    QString error;
    QString reason; // the door's word (ErrorReport.h)
    QString payload;
    quint64 arrival = 0; // the order errors came in, to keep the newest
};

struct BoxPicture {
    QString status; // "online", "no-box", "offline"; empty until one came
    QJsonObject info;
    QMap<QString, QString> state; // KEY -> the page's text
    QJsonArray keys;              // the box's key catalogue; empty until one came
    // The lock on air, {"by","reason","since"} (PanelLock.h); empty when unlocked.
    QJsonObject lock;
    QSet<QString> catalogue; // the KEYs it names
    // The last error of each key's set (by KEY), or of a command
    // ("command/NAME"); cleared when the key's next state arrives. One per
    // catalogue key, and the newest kMaxUnknownKeyErrors of the others.
    QMap<QString, BoxError> errors;
    // While the broker is lost: since when (the status is then unknown).
    QDateTime brokerLost;
    // The last change record of each key the box shows (ChangeRecord.h):
    // {"by","via","time"}, so that a page can tell who changed it.
    QMap<QString, QJsonObject> changed;

    bool Empty() const { return status.isEmpty() && info.isEmpty() && state.isEmpty(); }
    // The agent is up and its box answers.
    bool Online() const;
    // The agent is up, with or without a box: it takes commands.
    bool AgentUp() const;
};

// What a message changed.
struct FleetChange {
    enum class Kind { Status, Info, State, Keys, Error, BoxGone, Preset, Lock, Done };
    Kind kind;
    QString name; // the box's NAME, or the preset's
    // State and Error: the KEY (Error of a command: "command/NAME"); Done:
    // the command the box's agent carried out ("reset", "lock", "unlock").
    QString key;
};

class Fleet {
public:
    explicit Fleet(FleetLimits limits = {}, RefusalSink refused = {});

    // Takes one message; nullopt when it changed nothing this picture shows.
    std::optional<FleetChange> Apply(const QString& topic, const QByteArray& payload);

    const QMap<QString, BoxPicture>& Boxes() const { return m_boxes; }
    const BoxPicture* Box(const QString& name) const;
    const QMap<QString, QJsonObject>& Presets() const { return m_presets; }
    const QJsonObject* Preset(const QString& name) const;
    const FleetLimits& Limits() const { return m_limits; }

    // The broker connection the picture stands on; false when it was so
    // already.
    const BrokerState& Broker() const { return m_broker; }
    bool SetBroker(bool connected, const QDateTime& at);

    // Presets saved here are shown at once, before the broker echoes them.
    void StorePreset(const QString& name, const QJsonObject& values);
    void ForgetPreset(const QString& name);

private:
    std::optional<FleetChange> ApplyBoxTopic(const QString& topic, const agent::FleetTopic& parsed,
                                             const QByteArray& payload);
    std::optional<FleetChange> ApplyPreset(const QString& topic, const QString& name,
                                           const QByteArray& payload);
    std::optional<FleetChange> ApplyError(const QString& name, const QByteArray& payload);
    // Keeps `error` for `key`, dropping the oldest error of an unknown key
    // when there are too many.
    void KeepError(const QString& name, BoxPicture& box, const QString& key, BoxError error);
    // Reports a refusal of a message on `topic`; nullopt, for a return.
    std::nullopt_t Refuse(Refusal reason, const QString& topic, const QString& why);
    std::optional<FleetChange> ApplyChangeRecord(const QString& name, const QByteArray& payload);

    FleetLimits m_limits;
    RefusalSink m_refused;
    QMap<QString, BoxPicture> m_boxes;
    QMap<QString, QJsonObject> m_presets;
    quint64 m_arrivals = 0;
    BrokerState m_broker;
};

// A preset's values as a JSON object of texts; nullopt when `value` is not one.
std::optional<QJsonObject> PresetValues(const QJsonValue& value);

} // namespace panel
