#pragma once
// Ties the simulated box to its state file: read when bound, read again when
// the file changed on disk, written back (atomically) after each change.

#include "BoxModel.h"
#include "Failures.h"
#include "FileStamp.h"

#include <filesystem>

namespace trelda_sim {

class StateBinding {
public:
    // Binds to `path`; the box becomes the factory state overlaid with the
    // file (factory state when there is no file). False when the file exists
    // but cannot be read (the box is then left as it was, still bound).
    bool Bind(const std::filesystem::path& path, BoxModel& box, FailureSet& fileFailures);
    void Unbind();
    bool IsBound() const { return !m_path.empty(); }

    // Reads the file again if it changed since this binding last read or
    // wrote it. A file that went away leaves the box as it is.
    void ReloadIfChanged(BoxModel& box, FailureSet& fileFailures);
    // Writes the box back after a change made through the SDK.
    void SaveAfterChange(const BoxModel& box);

    // One-off reads and writes of any file (every section on writing).
    static bool Load(const std::filesystem::path& path, BoxModel& box, FailureSet& fileFailures);
    static bool SaveWhole(const std::filesystem::path& path, const BoxModel& box);

    const std::filesystem::path& Path() const { return m_path; }
    // After the caller wrote the bound file itself.
    void NoteWritten() { m_stamp = StampOf(m_path); }

private:
    std::filesystem::path m_path;
    FileStamp m_stamp;
    bool m_saveFailed = false;
};

} // namespace trelda_sim
