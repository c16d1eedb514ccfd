#pragma once
// Why a set or command was not carried out, as the agent answers it on
// tolvik/NAME/error (not retained), one JSON object per message:
//   {"topic":"tolvik/b/set/audio.mute","payload":"LOUD",
//    "error":"audio.mute cannot be 'LOUD'; it takes OFF (0), ON (1)",
//    "reason":"invalid"}
// `topic` and `payload` quote the refused message (short, escaped:
// PayloadText.h); a key of a refused set of several keys is answered on its
// own set/KEY topic. `error` is the sentence for people, `reason` the door's
// word (Door.h) for programs: readers compare the word, never the sentence.

#include "Door.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace agent {

inline constexpr std::size_t kMaxErrorReport = 4096;

struct ErrorReport {
    std::string topic;
    std::string payload;
    std::string error;
    Reason reason = Reason::Invalid;
};

std::string ErrorReportJson(const ErrorReport& report);
// nullopt when `payload` is no error report (not JSON, over its bound, no
// topic). A report without a known reason word reads as `invalid`.
std::optional<ErrorReport> ReadErrorReport(std::string_view payload);

} // namespace agent
