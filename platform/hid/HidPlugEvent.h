#pragma once
// A HID device node appearing or going away.

#include <string>

namespace hid {

struct HidPlugEvent {
    enum class Kind { Added, Removed };
    Kind kind = Kind::Added;
    std::string path; // device node, e.g. "/dev/hidraw3"; the path HidInterface lists
};

} // namespace hid
