#include "EmberTree.h"

namespace ember {
namespace {

namespace settings = centre::settings;

ParameterType TypeOf(settings::KeyKind kind) {
    switch (kind) {
    case settings::KeyKind::Option:
        return ParameterType::Enum;
    case settings::KeyKind::Number:
        return ParameterType::Integer;
    case settings::KeyKind::Text:
        break;
    }
    return ParameterType::String;
}

} // namespace

EmberTree::EmberTree(std::span<const settings::KeyInfo* const> keys, std::string rootName)
    : m_rootName(std::move(rootName)) {
    std::vector<std::int32_t> counts; // parameters so far under each node
    for (const settings::KeyInfo* key : keys) {
        const std::string& name = key->name;
        const std::size_t dot = name.find('.');
        const std::string prefix = name.substr(0, dot);
        const std::string rest = dot == std::string::npos ? name : name.substr(dot + 1);
        std::size_t index = 0;
        while (index < m_nodes.size() && m_nodes[index].identifier != prefix) {
            ++index;
        }
        if (index == m_nodes.size()) {
            m_nodes.push_back({{m_root[0], static_cast<std::int32_t>(index + 1)}, prefix});
            counts.push_back(0);
        }
        Path path = m_nodes[index].path;
        path.push_back(++counts[index]);
        m_parameters.push_back({path, rest, key, TypeOf(key->kind)});
    }
    const auto next = static_cast<std::int32_t>(m_nodes.size() + 1);
    m_lock = {m_root[0], next};
    m_nodes.push_back({m_lock, kLockNode});
    m_parameters.push_back(
        {{m_root[0], next, 1}, kLockedParameter, nullptr, ParameterType::Boolean});
    m_parameters.push_back(
        {{m_root[0], next, 2}, kLockByParameter, nullptr, ParameterType::String});
    m_parameters.push_back(
        {{m_root[0], next, 3}, kLockReasonParameter, nullptr, ParameterType::String});
    m_reset = {m_root[0], next + 1};
}

bool EmberTree::Contains(const Path& path) const {
    return path == m_root || path == m_reset || NodeAt(path) != nullptr ||
           ParameterAt(path) != nullptr;
}

const TreeParameter* EmberTree::ParameterAt(const Path& path) const {
    for (const TreeParameter& parameter : m_parameters) {
        if (parameter.path == path) {
            return &parameter;
        }
    }
    return nullptr;
}

const TreeNode* EmberTree::NodeAt(const Path& path) const {
    for (const TreeNode& node : m_nodes) {
        if (node.path == path) {
            return &node;
        }
    }
    return nullptr;
}

const TreeParameter* EmberTree::ParameterOfKey(const std::string& name) const {
    for (const TreeParameter& parameter : m_parameters) {
        if (parameter.key != nullptr && parameter.key->name == name) {
            return &parameter;
        }
    }
    return nullptr;
}

LockField EmberTree::LockFieldOf(const TreeParameter& parameter) const {
    if (parameter.key != nullptr || parameter.path.size() != 3 ||
        !std::equal(m_lock.begin(), m_lock.end(), parameter.path.begin())) {
        return LockField::None;
    }
    switch (parameter.path[2]) {
    case 1:
        return LockField::Locked;
    case 2:
        return LockField::By;
    default:
        return LockField::Reason;
    }
}

} // namespace ember
