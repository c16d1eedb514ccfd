#pragma once
// Keeps two palvorn runs (two stations, a station and a flash) off one
// loader: an advisory lock (flock) on a lock file of the loader's own.
//
// A loader on a device node is locked by the node's device number in the
// system's lock folder (/run/lock, or /tmp where there is none), the same
// file for every user and every environment, so no setting can lead two
// runs to different locks. A simulated loader, which no other process can
// reach, is locked by its name in $XDG_RUNTIME_DIR (when that is a folder),
// so that runs sharing that folder see each other's simulated loaders busy.
//
// The lock goes with the process, so a crash never leaves a loader locked.
// A loader whose lock cannot be taken is not to be used, unless the user
// says so (--no-lock).

#include <filesystem>
#include <string>

namespace updater::batch {

class LoaderLock {
public:
    enum class State {
        Held,        // this run has the loader
        Busy,        // another run has it
        Unavailable, // no lock could be taken; Problem() says why
        NotTaken,    // the run goes without locks (--no-lock)
    };

    // Takes the lock of `node` without waiting.
    static LoaderLock Take(const std::string& node);
    // No lock, for a run told to go without.
    static LoaderLock None() { return LoaderLock(-1, State::NotTaken, {}); }

    // The lock file of `node`; empty, with `problem` set, when the node is
    // a path that names no character device.
    static std::filesystem::path LockFileOf(const std::string& node, std::string& problem);
    // The lock file of a simulated loader's `node` in `folder`.
    static std::filesystem::path LockFile(const std::filesystem::path& folder,
                                          const std::string& node);
    // Where device nodes' locks go.
    static std::filesystem::path SystemLockFolder();
    // Puts device nodes' locks into `folder` instead, for the rest of the
    // process: for a process that emulates device nodes of its own (a test
    // bed), whose device numbers other such processes use too. Empty goes
    // back to the system's folder.
    static void SetSystemLockFolder(std::filesystem::path folder);

    LoaderLock(LoaderLock&& other) noexcept;
    LoaderLock& operator=(LoaderLock&& other) noexcept;
    ~LoaderLock();

    State GetState() const { return m_state; }
    // Why the lock is Unavailable: "/run/lock/palvorn-char-241-3.lock: Permission denied".
    const std::string& Problem() const { return m_problem; }

private:
    LoaderLock(int fd, State state, std::string problem)
        : m_fd(fd), m_state(state), m_problem(std::move(problem)) {}

    int m_fd = -1;
    State m_state = State::Unavailable;
    std::string m_problem;
};

// Why the loader at `node` is left alone when its `lock` is Unavailable, as
// one sentence.
std::string UnlockableSentence(const std::string& node, const LoaderLock& lock);

} // namespace updater::batch
