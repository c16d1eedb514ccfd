#include "LoaderChoice.h"

namespace updater::batch {

bool LoaderFilter::Matches(const hid::HidInterface& loader) const {
    return (serial.empty() || loader.serial == serial) && (node.empty() || loader.path == node);
}

std::string LoaderFilter::Describe() const {
    std::string text;
    if (!serial.empty()) {
        text = "with serial " + serial;
    }
    if (!node.empty()) {
        text += (text.empty() ? "at " : " at ") + node;
    }
    return text;
}

std::vector<hid::HidInterface> MatchingLoaders(const std::vector<hid::HidInterface>& loaders,
                                               const LoaderFilter& filter) {
    std::vector<hid::HidInterface> matching;
    for (const auto& loader : loaders) {
        if (filter.Matches(loader)) {
            matching.push_back(loader);
        }
    }
    return matching;
}

std::string LoaderListText(const std::vector<hid::HidInterface>& loaders) {
    if (loaders.empty()) {
        return "none";
    }
    std::string text;
    for (const auto& loader : loaders) {
        text += (text.empty() ? "" : ", ") + loader.path +
                (loader.serial.empty() ? " (no serial)" : " (serial " + loader.serial + ")");
    }
    return text;
}

} // namespace updater::batch
