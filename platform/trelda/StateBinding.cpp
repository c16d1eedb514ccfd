#include "StateBinding.h"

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
    return document.Save(path);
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

void StateBinding::SaveAfterChange(const BoxModel& box) {
    if (!IsBound()) {
        return;
    }
    // An edit made on disk since the last read must still be picked up at
    // the next open: only a file this binding knows gets the new stamp.
    const bool unchangedOnDisk = StampOf(m_path) == m_stamp;
    profile::ProfileDocument document;
    bool saved = document.Load(m_path);
    if (saved) {
        if (document.HasSection("box")) {
            StoreChanges(m_known, box, document);
        } else {
            // A file that went away or was emptied gets the whole box again.
            // The plug and the identity are the file's (or the controls')
            // to change, never the SDK's, so [box] is written only here.
            StoreState(box, true, document);
        }
        saved = document.Save(m_path);
    }
    if (!saved) {
        if (!m_saveFailed) {
            std::fprintf(stderr, "libTRELDA: cannot write the box state %s\n", m_path.c_str());
        }
        m_saveFailed = true;
        return;
    }
    m_saveFailed = false;
    m_known = box;
    if (unchangedOnDisk) {
        m_stamp = StampOf(m_path);
    }
}

} // namespace trelda_sim
