#pragma once
// Replacing a file so that readers and a crash see either the old contents or
// the new, never a mix. Internal to platform/profile.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace profile::detail {

// Writes `contents` to a new, unnamed temporary file in the folder of `path`,
// flushes and syncs it, names it ".NAME.tmp-NUMBER", renames it over `path`
// and syncs the folder; a process killed on the way leaves at most that
// name behind, and the next replacement of `path` removes such leftovers. An
// existing file's permission bits (and owner, where allowed) carry over; a
// symbolic link is followed and the file it names is replaced. A target that
// exists but is not a regular file is refused. Returns the error, empty on
// success; on error the old file is untouched and the temporary file is
// removed.
std::error_code ReplaceFileAtomically(const std::filesystem::path& path, std::string_view contents);

} // namespace profile::detail
