#pragma once
// What the hardware reset does, in the words every place outside the window
// uses for it: `tessivar reset --help`, discovery's reset button, the panel's
// question before a reset (the API gives it to the page).

namespace centre::settings {

inline constexpr const char* kResetDescription =
    "The box restarts (its outputs drop until it is back) and every setting of the pages "
    "returns to its factory value.";

} // namespace centre::settings
