/*
 * Decides from environment variables alone whether a window could open and, if not, words the
 * reason. The platform setting is split into names, each name is mapped to the variable it depends
 * on, and one usable name is enough. The lookup is passed in, so the decision can also run on a
 * made-up environment.
 */
#include "DisplayCheck.h"

#include <cstdlib>
#include <string_view>
#include <vector>

namespace ui {

namespace {

bool IsSet(const EnvironmentLookup& environment, const char* name) {
    const char* value = environment(name);
    return value != nullptr && *value != '\0';
}

// Options and empty entries are dropped: "xcb:a=1;;wayland" gives "xcb" and "wayland".
std::vector<std::string> PlatformList(std::string_view text) {
    std::vector<std::string> names;
    while (!text.empty()) {
        const std::size_t end = text.find(';');
        std::string_view name = text.substr(0, end);
        // "xcb:option=value" names the platform before the colon.
        name = name.substr(0, name.find(':'));
        if (!name.empty()) {
            names.emplace_back(name);
        }
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return names;
}

// The variable a platform's display server is named by; nullptr for a
// platform that needs none.
const char* DisplayVariableOf(std::string_view platform) {
    if (platform == "xcb") {
        return "DISPLAY";
    }
    // The prefix test also takes in names such as wayland-egl.
    if (platform.starts_with("wayland")) {
        return "WAYLAND_DISPLAY";
    }
    return nullptr;
}

} // namespace

std::optional<std::string> MissingDisplay(const EnvironmentLookup& environment) {
    const char* chosen = environment("QT_QPA_PLATFORM");
    const std::vector<std::string> platforms =
        PlatformList(chosen != nullptr ? std::string_view(chosen) : std::string_view());
    if (platforms.empty()) {
        if (IsSet(environment, "DISPLAY") || IsSet(environment, "WAYLAND_DISPLAY")) {
            return std::nullopt;
        }
        return "DISPLAY and WAYLAND_DISPLAY are not set";
    }
    std::string unset;
    for (const std::string& platform : platforms) {
        const char* variable = DisplayVariableOf(platform);
        if (variable == nullptr || IsSet(environment, variable)) {
            return std::nullopt;
        }
        // Getting here means no platform so far has its variable. With "wayland;xcb" and neither
        // set, the text grows to "WAYLAND_DISPLAY and DISPLAY" and the message ends in "are not
        // set".
        unset += unset.empty() ? "" : " and ";
        unset += variable;
    }
    // chosen cannot be null here: a null one gives an empty list, which has already returned.
    return "QT_QPA_PLATFORM is " + std::string(chosen) + " and " + unset +
           (platforms.size() > 1 ? " are" : " is") + " not set";
}

std::optional<std::string> MissingDisplay() {
    return MissingDisplay([](const char* name) { return std::getenv(name); });
}

} // namespace ui
