#pragma once
// Which loaders a run takes: --serial and --device narrow the ISP loaders
// present down to the ones the user means.

#include "HidInterface.h"

#include <string>
#include <vector>

namespace updater::batch {

struct LoaderFilter {
    std::string serial; // empty: any serial
    std::string node;   // empty: any device node

    bool Any() const { return serial.empty() && node.empty(); }
    bool Matches(const hid::HidInterface& loader) const;
    // "with serial S at NODE", "with serial S", "at NODE" or "".
    std::string Describe() const;
};

std::vector<hid::HidInterface> MatchingLoaders(const std::vector<hid::HidInterface>& loaders,
                                               const LoaderFilter& filter);

// "NODE (serial S), NODE (no serial)" for a message; "none" when empty.
std::string LoaderListText(const std::vector<hid::HidInterface>& loaders);

} // namespace updater::batch
