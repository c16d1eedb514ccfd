#pragma once
// The box as an Ember+ tree, from the key catalogue's records and nothing
// else:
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

#include "Glow.h"
#include "SettingKeys.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ember {

using Path = std::vector<std::int32_t>;

struct TreeNode {
    Path path;
    std::string identifier;
};

// A parameter of the tree: where it is and what Ember+ type it has. A key's
// parameter refers to the key's record for the rest (name, caption,
// choices, range).
struct TreeParameter {
    Path path;
    std::string identifier;
    // The catalogue's record of the key; nullptr for the lock's parameters.
    const centre::settings::KeyInfo* key = nullptr;
    ParameterType type = ParameterType::String;
};

enum class LockField { None, Locked, By, Reason };

class EmberTree {
public:
    // `keys`: the box's (AgentBox::Keys), each record outliving the tree.
    EmberTree(std::span<const centre::settings::KeyInfo* const> keys, std::string rootName);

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
    // The parameter of the key named `name`; nullptr when the tree has none.
    const TreeParameter* ParameterOfKey(const std::string& name) const;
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
