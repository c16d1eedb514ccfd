#pragma once
// The process's file descriptor limit. Every connection takes a descriptor,
// so the panel raises its soft limit to the hard one at start (a service
// manager's default soft limit, often 1024 or less, is far below what the
// hard limit allows), and serves no more connections than the limit leaves
// room for.

#include <QtGlobal>

namespace panel {

struct DescriptorLimit {
    qint64 soft = 0; // after raising; -1: unlimited
    qint64 hard = 0;
};

// Raises the soft limit to the hard one; the limits as they are then.
DescriptorLimit RaiseDescriptorLimit();

} // namespace panel
