#pragma once
// What the state file's write-back needs from the file system beyond an
// atomic save: a lock that keeps two processes bound to files in the same
// folder from writing back at the same time, and an exchange of two names
// that hands back the file that was in place, so a change made to it by an
// editor that takes no lock is seen rather than overwritten.

#include <filesystem>
#include <system_error>

namespace trelda_sim {

// An exclusive lock on a folder (flock on the folder itself, so no lock file
// is left beside the state file), held for the object's life. Where the
// folder cannot be opened or locked, nothing is held: the write-back then
// goes ahead as a single writer would.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

// Swaps the files named `a` and `b` in one step (both must exist, on one
// file system). std::errc::function_not_supported where the file system or
// kernel cannot.
std::error_code ExchangeFiles(const std::filesystem::path& a, const std::filesystem::path& b);

// Renames `from` to `to` unless `to` exists (std::errc::file_exists then).
std::error_code RenameIfAbsent(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace trelda_sim
