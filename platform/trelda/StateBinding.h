#pragma once
// Ties the simulated box to its state file: created when missing, read when
// bound, read again when the file changed on disk, and after each change
// made through the SDK the changed keys written back (atomically).
//
// A write-back loses no edit: processes bound to the same file take turns
// (a lock on its folder), and each reads the file again, writes its own
// changes into that reading and swaps the result into place; when the file
// it swapped out is not the one it read, someone changed it meanwhile
// without the lock (an editor, a script), and that version is put back and
// merged into again. A write-back that would make the file larger than a
// state file may be (kMaxProfileFileSize) is refused with a message; the
// file keeps its last state and the box the change, in memory.

#include "BoxModel.h"
#include "Failures.h"
#include "FileStamp.h"

#include "Profile.h"

#include <filesystem>
#include <system_error>

namespace trelda_sim {

class StateBinding {
public:
    // Binds to `path`; the box becomes the factory state overlaid with the
    // file. A file that is not there is created with the factory state and a
    // comment on what can be edited (when that fails the box still works in
    // memory and the next change tries again). False when the file exists
    // but cannot be read (the box is then left as it was, still bound).
    bool Bind(const std::filesystem::path& path, BoxModel& box, FailureSet& fileFailures);
    void Unbind();
    bool IsBound() const { return !m_path.empty(); }

    // Reads the file again if it changed since this binding last read or
    // wrote it. A file that went away leaves the box as it is.
    void ReloadIfChanged(BoxModel& box, FailureSet& fileFailures);
    // Writes back what a change made through the SDK (or the controls since
    // the file was last read or written) changed, keeping edits made to the
    // file's other keys in the meantime.
    void SaveAfterChange(const BoxModel& box);

    // One-off reads and writes of any file (every section on writing).
    static bool Load(const std::filesystem::path& path, BoxModel& box, FailureSet& fileFailures);
    static bool SaveWhole(const std::filesystem::path& path, const BoxModel& box);

    const std::filesystem::path& Path() const { return m_path; }
    // After the caller wrote `box` whole into the bound file itself.
    void NoteWritten(const BoxModel& box);

private:
    struct WriteBack {
        bool saved = false;
        bool edited = false; // the file changed on disk while it was merged
        FileStamp written;   // saved: the file as this binding wrote it
        std::error_code error;
    };

    bool LoadBound(BoxModel& box, FailureSet& fileFailures);
    WriteBack MergeIntoFile(const BoxModel& box);
    static bool SaveWithinLimit(const profile::ProfileDocument& document,
                                const std::filesystem::path& path, std::error_code& error);

    std::filesystem::path m_path;
    FileStamp m_stamp;
    // The box as the file held it when this binding last read or wrote it.
    BoxModel m_known;
    bool m_saveFailed = false;
};

} // namespace trelda_sim
