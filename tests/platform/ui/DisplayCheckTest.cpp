// Whether a window can open, from the environment alone: X11 and Wayland
// need their display named, other platforms are left to Qt.

#include "DisplayCheck.h"
#include "CaseNames.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

struct DisplayCase {
    const char* name;
    std::map<std::string, std::string> environment;
    const char* missing; // nullptr: a window can open
};

using test_support::PrintTo;

class DisplayCheck : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayCheck, FindsTheDisplayThePlatformNeeds) {
    const DisplayCase& row = GetParam();
    const auto missing = ui::MissingDisplay([&row](const char* name) -> const char* {
        const auto it = row.environment.find(name);
        return it == row.environment.end() ? nullptr : it->second.c_str();
    });
    if (row.missing == nullptr) {
        EXPECT_EQ(missing, std::nullopt);
    } else {
        EXPECT_EQ(missing, std::string(row.missing));
    }
}

INSTANTIATE_TEST_SUITE_P(
    , DisplayCheck,
    testing::Values(
        DisplayCase{"Nothing", {}, "DISPLAY and WAYLAND_DISPLAY are not set"},
        DisplayCase{"EmptyValues",
                    {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}},
                    "DISPLAY and WAYLAND_DISPLAY are not set"},
        DisplayCase{"X11", {{"DISPLAY", ":0"}}, nullptr},
        DisplayCase{"Wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, nullptr},
        DisplayCase{"Offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, nullptr},
        DisplayCase{"Framebuffer", {{"QT_QPA_PLATFORM", "linuxfb:fb=/dev/fb0"}}, nullptr},
        DisplayCase{"ChosenX11WithoutDisplay",
                    {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}},
                    "QT_QPA_PLATFORM is xcb and DISPLAY is not set"},
        DisplayCase{"ChosenWaylandWithoutDisplay",
                    {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}},
                    "QT_QPA_PLATFORM is wayland and WAYLAND_DISPLAY is not set"},
        DisplayCase{
            "FallbackFound", {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}}, nullptr},
        DisplayCase{"NoFallbackFound",
                    {{"QT_QPA_PLATFORM", "wayland;xcb"}},
                    "QT_QPA_PLATFORM is wayland;xcb and WAYLAND_DISPLAY and DISPLAY are not set"}),
    test_support::RowName);

} // namespace
