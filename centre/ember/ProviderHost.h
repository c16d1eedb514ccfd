#pragma once
// What the provider asks of the agent it runs in: sets and the reset go the
// agent's way (the settings layer's checks and writes, the answer on the
// agent's `error` topic, a change record naming who made the change and how
// it came), and the lock that every way in obeys.

#include "AgentBox.h"

#include <optional>
#include <string>

namespace ember {

// The provider's name for itself in change records and answers.
inline constexpr const char* kViaEmber = "ember";

struct LockHolder {
    std::string by;
    std::string reason;
};

struct HostSetOutcome {
    bool written = false;
    std::string problem;     // empty when all went as asked
    agent::KeyValues values; // every key read back after a write
};

class ProviderHost {
public:
    virtual ~ProviderHost() = default;

    // Sets `key` as `tessivar set` would; `by` is the consumer's address.
    // A problem is answered on the agent's error topic by the host.
    virtual HostSetOutcome Set(const std::string& key, const std::string& value,
                               const std::string& by) = 0;
    // The hardware reset; false (and answered on the error topic) when it
    // could not be run.
    virtual bool Reset(const std::string& by) = 0;
    // Who holds the box now; nullopt while nobody does.
    virtual std::optional<LockHolder> Lock() const = 0;
    // A set or reset the provider refused by itself (the lock, a value of
    // the wrong type), answered on the error topic.
    virtual void Refused(const std::string& key, const std::string& value,
                         const std::string& reason, const std::string& by) = 0;
};

} // namespace ember
