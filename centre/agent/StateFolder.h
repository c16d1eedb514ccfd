#pragma once
// Where `tessivar serve` keeps its own state (the box's lock on air,
// LockStateFile.h): --state-dir, else systemd's $STATE_DIRECTORY (the
// unit's StateDirectory=), else $XDG_STATE_HOME/tessivar, else
// ~/.local/state/tessivar. The folder is the agent's alone: whoever may
// write in it may replace the record of the lock, and so unlock a box on air
// at the agent's next start.

#include <filesystem>
#include <stdexcept>

namespace agent {

// A state folder that cannot be made or made safe; what() says why.
class StateFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder when --state-dir is not given, from the environment.
std::filesystem::path DefaultStateFolder();

// Makes `folder` where it is missing (and its missing parents, owner-only as
// well) and makes it owner-only (0700). A folder that its group or others
// may write in (such as /tmp) is refused rather than changed: it is shared,
// not the agent's. Throws StateFolderError.
void PrepareStateFolder(const std::filesystem::path& folder);

} // namespace agent
