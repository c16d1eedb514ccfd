#pragma once
// The box's one door: every remote request — a set of one or more keys, a
// reset, a lock, an unlock — from MQTT, Ember+ or the panel (through MQTT)
// is handed to the agent's door with who asked, and gets back one typed
// outcome. No front checks a lock, a box's presence or a value itself; each
// renders the outcome it gets (an MQTT error document, an Ember+ value, an
// HTTP status), and the door alone records every change and refusal.
//
// The checks run in one order for every front:
//   1. invalid    the request cannot be read (an unknown key, a value of the
//                 wrong type, a lock without a reason, a key given twice)
//   2. read-only  a key nobody may set
//   3. locked     the box is locked on air (the holder is told)
//   4. no-box     no model-66 box answers
//   5. the values against the box's state, all before anything is written:
//                 a value the key never takes is invalid, one the box's
//                 state does not allow now is not-allowed (with why)
//   6. box-error  the box did not answer a read or refused a write
// A set of several keys is all or nothing: one refused value and nothing is
// written.
//
// The reason words travel in the `error` document and the refusal records
// (ChangeRecord.h); readers compare the word, never the sentence.

#include "KeyValues.h"
#include "LockDocument.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace agent {

// How a request came (`via` of its records).
inline constexpr std::string_view kViaMqtt = "mqtt";
inline constexpr std::string_view kViaEmber = "ember";
// A change found at the box that no request made (the window, the command
// line, the box's own controls).
inline constexpr std::string_view kViaBox = "box";
// The panel's own actions (presets, forgetting a box), written by the panel
// alone: a box's record never carries it.
inline constexpr std::string_view kViaPanel = "panel";
// A status an agent reported, as the panel's history keeps it.
inline constexpr std::string_view kViaAgent = "agent";

// The no-box sentence, the one place it is spelled.
inline constexpr std::string_view kNoBoxText = "no model-66 box is attached";

enum class Reason {
    Done,       // carried out
    Invalid,    // the request cannot be read, or a value the key never takes
    ReadOnly,   // a key nobody may set
    Locked,     // the box is locked on air
    NoBox,      // no model-66 box answers
    NotAllowed, // not with the box's state now
    BoxError,   // the box did not answer a read, or refused a write
};

// "done", "invalid", "read-only", "locked", "no-box", "not-allowed", "box-error".
std::string_view ReasonWord(Reason reason);
// The reason a word names; nullopt for any other word.
std::optional<Reason> ReasonOfWord(std::string_view word);

// Who asked.
struct RequestSource {
    std::string via; // kViaMqtt, kViaEmber, ...
    std::string by;  // the operator, or a consumer's address; may be empty
};

struct Request {
    enum class Kind { Set, Reset, Lock, Unlock };
    Kind kind = Kind::Set;
    // Set: KEY and value as asked, in the order given.
    std::vector<std::pair<std::string, std::string>> values;
    // Lock: why.
    std::string reason;
    // Not empty: the front could not read the request (a value of the wrong
    // type, a retained message): it is refused as invalid with this text.
    std::string unreadable;
    // A reset, lock or unlock that came as another command (command/on-air):
    // its name, so that the answer quotes what was sent. Empty: the kind's own.
    std::string command;
    // The message as the front received it, for the answer's quote: its
    // payload (perhaps only the start of it) and its length as sent.
    // nullopt: the request's own words are quoted.
    std::optional<std::string> sent;
    std::size_t sentSize = 0;
};

// One key's part in a set's outcome.
struct KeyOutcome {
    std::string key;
    std::string value; // as asked
    Reason reason = Reason::Done;
    std::string text; // why, when not done
};

struct Outcome {
    Reason reason = Reason::Done;
    std::string text;             // the sentence, when not done (or a write the box refused)
    std::vector<KeyOutcome> keys; // a set's keys, in the order asked
    KeyValues values;             // after a set that wrote: every key read back

    bool Done() const { return reason == Reason::Done; }
};

// The sentence of a refusal because of `holder`:
// "locked on air by WHO since WHEN: WHY".
std::string LockedText(const LockHolder& holder);

class Door {
public:
    virtual ~Door() = default;
    // Runs `request` for `source` and records it; blocks on the box.
    virtual Outcome Handle(const Request& request, const RequestSource& source) = 0;
    // Who holds the box now; nullopt while nobody does.
    virtual std::optional<LockHolder> Lock() const = 0;
};

} // namespace agent
