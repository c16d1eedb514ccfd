#pragma once
// The box as an Ember+ tree, from the key catalogue and nothing else:
//
//   NAME (node 1, description: the box's model)
//     info, video, genlock, audio, picture, system   a node per key prefix
//       mute, output-format, ...                      a parameter per key
//     lock                                            the lock's state
//       locked (boolean), by, reason (strings)
//     reset                                           the hardware reset
//
// Numbers follow the catalogue's order, so a consumer's numeric paths stay
// the same from one start to the next while the catalogue does.

#include "AgentBox.h"
#include "Glow.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ember {

using Path = std::vector<std::int32_t>;

struct TreeNode {
    Path path;
    std::string identifier;
};

struct TreeParameter {
    Path path;
    std::string identifier;
    std::string key; // the catalogue's key; empty for the lock's parameters
    agent::KeyDescription::Kind kind = agent::KeyDescription::Kind::Text;
    ParameterType type = ParameterType::String;
};

enum class LockField { None, Locked, By, Reason };

class EmberTree {
public:
    EmberTree(const std::vector<agent::KeyDescription>& keys, std::string rootName);

    const std::string& RootName() const { return m_rootName; }
    const Path& RootPath() const { return m_root; }
    const std::vector<TreeNode>& Nodes() const { return m_nodes; } // under the root
    const std::vector<TreeParameter>& Parameters() const { return m_parameters; }
    const Path& ResetPath() const { return m_reset; }
    const Path& LockPath() const { return m_lock; }

    // Whether `path` is the root, a node, a parameter or the reset function.
    bool Contains(const Path& path) const;
    const TreeParameter* ParameterAt(const Path& path) const;
    const TreeNode* NodeAt(const Path& path) const;
    const TreeParameter* ParameterOfKey(const std::string& key) const;
    LockField LockFieldOf(const TreeParameter& parameter) const;

private:
    std::string m_rootName;
    Path m_root{1};
    Path m_lock;
    Path m_reset;
    std::vector<TreeNode> m_nodes;
    std::vector<TreeParameter> m_parameters;
};

// The identifier of the lock's node and of the reset function.
inline constexpr const char* kLockNode = "lock";
inline constexpr const char* kLockedParameter = "locked";
inline constexpr const char* kLockByParameter = "by";
inline constexpr const char* kLockReasonParameter = "reason";

} // namespace ember
