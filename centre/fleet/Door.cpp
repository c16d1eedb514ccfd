/*
 * Turns the door's reasons into their wire words and back through one table, and words the refusal
 * for a locked box.
 */
#include "Door.h"

#include <array>

namespace agent {
namespace {

constexpr std::array<std::pair<Reason, std::string_view>, 7> kReasonWords{{
    {Reason::Done, "done"},
    {Reason::Invalid, "invalid"},
    {Reason::ReadOnly, "read-only"},
    {Reason::Locked, "locked"},
    {Reason::NoBox, "no-box"},
    {Reason::NotAllowed, "not-allowed"},
    {Reason::BoxError, "box-error"},
}};

} // namespace

std::string_view ReasonWord(Reason reason) {
    for (const auto& [known, word] : kReasonWords) {
        if (known == reason) {
            return word;
        }
    }
    // Reached only by a value outside the table, which lists every Reason.
    return "invalid";
}

std::optional<Reason> ReasonOfWord(std::string_view word) {
    for (const auto& [reason, known] : kReasonWords) {
        if (known == word) {
            return reason;
        }
    }
    return std::nullopt;
}

std::string LockedText(const LockHolder& holder) {
    std::string text = "locked on air by " + holder.by;
    // An unreadable lock document gives a holder without a time; the sentence then goes straight
    // from the name to the reason.
    if (!holder.since.empty()) {
        text += " since " + holder.since;
    }
    return text + ": " + holder.reason;
}

} // namespace agent
