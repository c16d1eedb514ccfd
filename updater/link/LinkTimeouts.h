#pragma once
// How long the link waits. The defaults are the program's; tests shorten
// them or run them on a manual clock.

#include <chrono>

namespace updater {

struct LinkTimeouts {
    // Reply wait of every command but the APROM update.
    std::chrono::milliseconds reply{5000};
    // Reply wait while the current command is the APROM update: the first
    // data packet's reply comes only after the chip has erased its flash.
    std::chrono::milliseconds updateReply{20000};
    // During that erase wait the bar moves one step per tick.
    std::chrono::milliseconds eraseTick{10};
    // Longest single wait, so that a disconnect asked for by another thread
    // is seen soon (a HID read cannot be interrupted).
    std::chrono::milliseconds waitSlice{100};
};

} // namespace updater
