#pragma once
// Keeps two palvorn runs (two stations, a station and a flash) off one
// loader: an advisory lock (flock) on a file named after the loader's device
// node, in $XDG_RUNTIME_DIR when it is set to an absolute path, else in
// /run/lock. The lock goes with the process, so a crash never leaves a
// loader locked.

#include <filesystem>
#include <string>

namespace updater::batch {

class LoaderLock {
public:
    enum class State {
        Held,        // this run has the loader
        Busy,        // another run has it
        Unavailable, // no lock file could be made; the run goes on unlocked
    };

    // Takes the lock of `node` without waiting.
    static LoaderLock Take(const std::string& node);
    // The lock file of `node` in `folder`.
    static std::filesystem::path LockFile(const std::filesystem::path& folder,
                                          const std::string& node);
    static std::filesystem::path LockFolder();

    LoaderLock(LoaderLock&& other) noexcept;
    LoaderLock& operator=(LoaderLock&& other) noexcept;
    ~LoaderLock();

    State GetState() const { return m_state; }

private:
    LoaderLock(int fd, State state) : m_fd(fd), m_state(state) {}

    int m_fd = -1;
    State m_state = State::Unavailable;
};

} // namespace updater::batch
