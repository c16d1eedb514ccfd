#pragma once
// The fleet's vocabulary, the one place it is spelled: the topics of every
// agent, the words its status and commands carry, and the presets' root.
// The agent, discovery, Ember+, the benches and the tests build their topics
// here (library centre_topics, which needs neither the broker nor the box).
//
// The topics of one agent, all under tolvik/NAME/:
//   status         "online" (agent up, box answering), "no-box" (agent up,
//                  no model-66 box), "offline" (agent gone; also its last
//                  will); retained
//   info           JSON about the agent and the box; retained
//   state/KEY      the box's value as the page shows it; retained; empty
//                  (no retained value) while there is no box
//   set/KEY        takes a value as `tessivar set` does (not retained)
//   command/set    a JSON object {"KEY":"VALUE",...}: every value or none,
//                  as `tessivar set` takes several (not retained)
//   command/reset  the hardware reset (the payload "reset")
//   command/lock   locks the box on air (the payload: why, as text); sets
//                  and resets are refused until command/unlock
//   command/unlock releases the lock (the payload "unlock")
//   command/on-air "LOCK" or "UNLOCK", for controllers whose lock control
//                  speaks one topic (discovery's lock entity)
//   lock           JSON {"by","reason","since"} while locked, empty
//                  otherwise; retained (AgentLock.h)
//   error          JSON: why a set or command was not carried out, with the
//                  door's reason word (ErrorReport.h); not retained
//   changes        JSON: one record of the door (ChangeRecord.h): a change
//                  of a value, a reset, a lock or unlock, or a refused
//                  request with its reason word; not retained
//   keys           JSON array: the key catalogue and what the box allows
//                  now; retained
//   presence/ping  a starting agent asks whether NAME is taken
//   presence/pong  the agent serving NAME answers
//
// Presets live beside the agents' trees, under tolvik-presets/NAME
// (retained, shared by every panel on the broker).

#include <optional>
#include <string>
#include <string_view>

namespace agent {

// The root of every agent's tree, and that of the presets.
inline constexpr std::string_view kTopicRoot = "tolvik";
inline constexpr std::string_view kPresetsRoot = "tolvik-presets";

// The words of status.
inline constexpr std::string_view kStatusOnline = "online";
inline constexpr std::string_view kStatusNoBox = "no-box";
inline constexpr std::string_view kStatusOffline = "offline";
// The names of command/NAME.
inline constexpr std::string_view kCommandReset = "reset";
inline constexpr std::string_view kCommandLock = "lock";
inline constexpr std::string_view kCommandUnlock = "unlock";
inline constexpr std::string_view kCommandOnAir = "on-air";
inline constexpr std::string_view kCommandSet = "set";
// The payloads that command/reset and command/unlock carry out.
inline constexpr std::string_view kPayloadReset = "reset";
inline constexpr std::string_view kPayloadUnlock = "unlock";
// The payloads of command/on-air.
inline constexpr std::string_view kOnAirLock = "LOCK";
inline constexpr std::string_view kOnAirUnlock = "UNLOCK";

// A topic of the fleet read back: what it carries, whose it is, and of
// which KEY or command. Only the topics above parse; a NAME, KEY or command
// is never empty and never holds a '/'.
struct FleetTopic {
    enum class Kind {
        Status,
        Info,
        Error,
        Changes,
        Keys,
        Lock,
        State,
        Set,
        Command,
        Ping,
        Pong,
        Preset
    };
    Kind kind;
    std::string name; // the agent's NAME; for a preset, the preset's
    std::string item; // State and Set: the KEY; Command: its name; otherwise empty
    std::string rest; // what follows tolvik/NAME/ ("set/KEY"); empty for a preset
};
std::optional<FleetTopic> ParseTopic(std::string_view topic);

class AgentTopics {
public:
    explicit AgentTopics(std::string name);

    const std::string& Name() const { return m_name; }
    std::string ClientId() const;

    std::string Status() const;
    std::string Info() const;
    std::string Error() const;
    std::string Changes() const;
    std::string Keys() const;
    std::string Lock() const;
    std::string State(std::string_view key) const;
    std::string Set(std::string_view key) const;
    std::string Command(std::string_view command) const;
    std::string Ping() const;
    std::string Pong() const;

    // Subscriptions of a running agent.
    std::string AllSets() const;     // set/+
    std::string AllCommands() const; // command/+

    // A topic under tolvik/NAME/.
    std::string Under(std::string_view rest) const;
    // Everything of this agent (tolvik/NAME/#).
    std::string Tree() const;

    // The topics of every agent at once, for a subscription: NAME is MQTT's
    // one-level wildcard (EveryAgent().Status() is tolvik/+/status).
    static AgentTopics EveryAgent();
    // Every agent's tree (tolvik/#).
    static std::string EveryTopic();
    // The retained preset NAME.
    static std::string Preset(std::string_view name);
    // Every preset at once, for a subscription: tolvik-presets/+.
    static std::string EveryPreset();

    // The KEY of a set/KEY topic of this agent; nullopt for any other topic.
    std::optional<std::string> KeyOfSet(std::string_view topic) const;
    // The name of a command/NAME topic of this agent.
    std::optional<std::string> CommandOf(std::string_view topic) const;

private:
    // The KEY or command of a topic of this agent of that kind.
    std::optional<std::string> ItemOf(FleetTopic::Kind kind, std::string_view topic) const;

    std::string m_name;
};

} // namespace agent
