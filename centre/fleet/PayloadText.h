#pragma once
// What the agent takes from a message's text, and how it quotes one back.
// Payloads and topics come from anyone on the broker: a quote of one in an
// error message or a log line is short and shows every byte that is not
// plain printable ASCII as an escape, so a newline cannot start a log line
// of its own and a megabyte is never echoed.

#include <cstddef>
#include <string>
#include <string_view>

namespace agent {

// The longest payload a set or command is taken with; a longer one is
// refused unread (the session hands on only this much of it).
inline constexpr std::size_t kMaxPayload = 256;
// The longest command/set (a JSON object of every key at once) is taken with.
inline constexpr std::size_t kMaxSetManyPayload = 4096;
// How much of a payload or a topic an error or a log line quotes.
inline constexpr std::size_t kPayloadExcerpt = 32;
inline constexpr std::size_t kTopicExcerpt = 96;

// True when `text` holds a C0 control character (NUL, newline, ...) or DEL.
bool HasControlCharacter(std::string_view text);

// The first `limit` bytes of `text` with '\' as "\\" and every other byte
// outside printable ASCII as "\xNN"; when `fullSize` (the length as sent)
// is more than what is shown, "... (N bytes)" follows.
std::string Excerpt(std::string_view text, std::size_t fullSize, std::size_t limit);

// `line` with each control character as "\xNN", for a log line of one line.
std::string OneLine(std::string_view line);

} // namespace agent
