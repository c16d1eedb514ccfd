#include "StateBinding.h"

#include "FileSwap.h"
#include "StateFile.h"

#include <cstdio>

namespace trelda_sim {

bool StateBinding::Load(const std::filesystem::path& path, BoxModel& box,
                        FailureSet& fileFailures) {
    profile::ProfileDocument document;
    if (!document.Load(path)) {
        return false;
    }
    box = BoxFromState(document, fileFailures);
    return true;
}

bool StateBinding::SaveWhole(const std::filesystem::path& path, const BoxModel& box) {
    // Start from the file as it is so comments and [fail] keys stay.
    profile::ProfileDocument document;
    if (!document.Load(path)) {
        return false;
    }
    StoreState(box, true, document);
    std::error_code error;
    return SaveWithinLimit(document, path, error);
}

bool StateBinding::LoadBound(BoxModel& box, FailureSet& fileFailures) {
    if (!Load(m_path, box, fileFailures)) {
        return false;
    }
    m_known = box;
    return true;
}

bool StateBinding::Bind(const std::filesystem::path& path, BoxModel& box,
                        FailureSet& fileFailures) {
    m_path = path;
    m_saveFailed = false;
    // Stamped before reading, so a change made while reading shows next time.
    m_stamp = StampOf(path);
    if (m_stamp.exists) {
        return LoadBound(box, fileFailures);
    }
    box = BoxModel();
    fileFailures = {};
    m_known = box;
    if (NewStateDocument(box).Save(m_path)) {
        m_stamp = StampOf(m_path);
    } else {
        std::fprintf(stderr, "libTRELDA: cannot create the box state %s\n", m_path.c_str());
        m_saveFailed = true;
    }
    return true;
}

void StateBinding::Unbind() {
    m_path.clear();
    m_stamp = {};
    m_known = BoxModel();
    m_saveFailed = false;
}

void StateBinding::NoteWritten(const BoxModel& box) {
    m_stamp = StampOf(m_path);
    m_known = box;
}

void StateBinding::ReloadIfChanged(BoxModel& box, FailureSet& fileFailures) {
    if (!IsBound()) {
        return;
    }
    const FileStamp now = StampOf(m_path);
    if (now == m_stamp) {
        return;
    }
    m_stamp = now;
    if (now.exists && !LoadBound(box, fileFailures)) {
        std::fprintf(stderr, "libTRELDA: cannot read the box state %s\n", m_path.c_str());
    }
}

namespace {

// How often a write-back reads the file again when it keeps changing under
// it; an editor would have to replace it this many times within
// milliseconds.
constexpr int kMergeRounds = 8;

// The file a save replaces: the one a symbolic link points to, so the link
// stays a link.
std::filesystem::path SaveTarget(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        const auto target = std::filesystem::canonical(path, error);
        if (!error) {
            return target;
        }
    }
    return path;
}

// Where the merged file is written before it is swapped into place: beside
// the state file, hidden, on the same file system.
std::filesystem::path MergeFileFor(const std::filesystem::path& target) {
    std::filesystem::path merge = target;
    merge.replace_filename("." + target.filename().string() + ".merge");
    return merge;
}

} // namespace

bool StateBinding::SaveWithinLimit(const profile::ProfileDocument& document,
                                   const std::filesystem::path& path, std::error_code& error) {
    if (document.Text().size() > profile::kMaxProfileFileSize) {
        // The next start would refuse such a file and fall back to factory
        // values: better that the file keeps its last good state.
        error = std::make_error_code(std::errc::file_too_large);
        return false;
    }
    return document.Save(path, &error);
}

StateBinding::WriteBack StateBinding::MergeIntoFile(const BoxModel& box) {
    const std::filesystem::path target = SaveTarget(m_path);
    const std::filesystem::path merge = MergeFileFor(target);
    WriteBack result;
    for (int round = 0; round < kMergeRounds; ++round) {
        const FileStamp read = StampOf(target);
        profile::ProfileDocument document;
        if (!document.Load(target, &result.error)) {
            return result;
        }
        if (StampOf(target) != read) {
            result.edited = true;
            continue; // replaced while it was read
        }
        if (document.HasSection("box")) {
            StoreChanges(m_known, box, document);
        } else {
            // A file that went away or was emptied gets the whole box again.
            // The plug and the identity are the file's (or the controls')
            // to change, never the SDK's, so [box] is written only here.
            StoreState(box, true, document);
        }
        if (!SaveWithinLimit(document, merge, result.error)) {
            return result;
        }
        std::error_code error;
        if (read.exists) {
            std::filesystem::permissions(
                merge, std::filesystem::status(target, error).permissions(), error);
        }
        const FileStamp written = StampOf(merge);
        // Saving took a while (it syncs the disk): a file changed meanwhile
        // is read again before anything is swapped.
        if (StampOf(target) != read) {
            result.edited = true;
            continue;
        }
        error = read.exists ? ExchangeFiles(merge, target) : RenameIfAbsent(merge, target);
        if (error == std::errc::function_not_supported) {
            // No exchange here: a plain replace, safe against every writer
            // that takes the folder lock.
            error.clear();
            std::filesystem::rename(merge, target, error);
            result.error = error;
            result.saved = !error;
            result.written = written;
            return result;
        }
        if (error == std::errc::file_exists) {
            result.edited = true;
            continue; // created while it was read
        }
        if (error) {
            result.error = error;
            std::filesystem::remove(merge, error);
            return result;
        }
        if (!read.exists || StampOf(merge) == read) {
            std::filesystem::remove(merge, error);
            result.saved = true;
            result.written = written;
            return result;
        }
        // The file was changed between our reading and the exchange, by
        // someone who does not take the lock: put that version back and
        // merge into it.
        result.edited = true;
        ExchangeFiles(merge, target);
        std::filesystem::remove(merge, error);
    }
    std::error_code error;
    std::filesystem::remove(merge, error);
    result.error = std::make_error_code(std::errc::device_or_resource_busy);
    return result;
}

void StateBinding::SaveAfterChange(const BoxModel& box) {
    if (!IsBound()) {
        return;
    }
    const std::filesystem::path folder = SaveTarget(m_path).parent_path();
    const FolderLock lock(folder.empty() ? std::filesystem::path(".") : folder);
    // An edit made on disk since the last read must still be picked up at
    // the next open: only a file this binding knows gets the new stamp.
    const bool unchangedOnDisk = StampOf(m_path) == m_stamp;
    const WriteBack result = MergeIntoFile(box);
    if (!result.saved) {
        if (!m_saveFailed) {
            std::fprintf(stderr,
                         result.error == std::errc::file_too_large
                             ? "libTRELDA: the box state %s would grow past %zu bytes; the "
                               "change is kept in memory only\n"
                             : "libTRELDA: cannot write the box state %s\n",
                         m_path.c_str(), profile::kMaxProfileFileSize);
        }
        m_saveFailed = true;
        return;
    }
    m_saveFailed = false;
    m_known = box;
    if (unchangedOnDisk && !result.edited) {
        m_stamp = result.written;
    }
}

} // namespace trelda_sim
