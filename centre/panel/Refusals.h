#pragma once
// What the panel turned away to stay bounded, by reason: messages from the
// broker over their limits, request bodies over theirs, connections over
// the limits or too slow, live-event clients that fell behind, failed
// tokens or logins too fast, a foreign Host. Each reason is logged the first time
// only (a flood must not fill the log) and counted, for /metrics as
//   tolvik_panel_refused_total{reason="..."}

#include <QString>

#include <array>
#include <functional>

namespace panel {

enum class Refusal {
    BrokerStatusSize,     // a status payload over its limit
    BrokerInfoSize,       // an info payload over its limit
    BrokerStateSize,      // a state/KEY payload over its limit
    BrokerKeysSize,       // a key catalogue over its limit (bytes or keys)
    BrokerErrorSize,      // an error report over its limit
    BrokerChangeSize,     // a change record over its limit
    BrokerLockSize,       // a lock document over its limit
    BrokerPresetSize,     // a preset over its limit (bytes or keys)
    BrokerNameLength,     // a box, key or preset name over its limit
    BrokerTooManyBoxes,   // a new box beyond --max-boxes
    BrokerTooManyStates,  // a new state/KEY beyond a box's limit
    BrokerTooManyPresets, // a new preset beyond the limit
    BrokerErrorDropped,   // an older error of an unknown key dropped for a newer one
    ApiTooManyKeys,       // a request naming more keys than a box may have
    ApiValueSize,         // a value longer than a state may be
    ApiPresetSize,        // a preset over its limit
    ApiTooManyPresets,    // a new preset beyond the limit
    RequestSize,          // a request over kMaxRequestBytes, or its body over kMaxBodyBytes (413)
    RequestTimeout,       // a request that did not arrive whole in time
    ConnectionsTotal,     // a connection beyond the panel's limit
    ConnectionsPerClient, // a connection beyond one client address's limit
    DescriptorsExhausted, // accepting paused: no file descriptor left
    EventClientBehind,    // a live-event client dropped: its queue was full
    TokenRate,            // a token attempt while the address was held back (429)
    ForeignHost,          // a Host header that does not name this panel
    LoginRate,            // a login while the client was held back for failed ones (429)
    LoginBusy,            // a login while too many wait for their password check (503)
};
inline constexpr std::size_t kRefusalCount = static_cast<std::size_t>(Refusal::LoginBusy) + 1;

// The reason's label on /metrics: "broker_info_size", ...
QString RefusalName(Refusal reason);

// Where refusals are reported: the reason and, for the log, what it was.
using RefusalSink = std::function<void(Refusal, const QString& detail)>;

class Refusals {
public:
    // `log` takes one line per reason, the first time it happens.
    explicit Refusals(std::function<void(const QString&)> log = {});

    void Note(Refusal reason, const QString& detail);
    quint64 Count(Refusal reason) const { return m_counts[static_cast<std::size_t>(reason)]; }
    RefusalSink Sink() {
        return [this](Refusal reason, const QString& detail) { Note(reason, detail); };
    }

private:
    std::function<void(const QString&)> m_log;
    std::array<quint64, kRefusalCount> m_counts{};
};

} // namespace panel
