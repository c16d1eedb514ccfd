#pragma once
// The commands the worker thread runs one after the other: the codes at
// positions 1 ... count, taken from the end; total is how many were queued,
// so the window can show "done/total". Start queues the one update command.

#include <array>
#include <cstdint>

namespace updater::gui {

struct CommandQueue {
    static constexpr int kCapacity = 4;

    int count = 0;
    int total = 0;
    std::array<std::uint32_t, kCapacity + 1> codes{}; // position 0 unused

    static CommandQueue Single(std::uint32_t code) {
        CommandQueue queue;
        queue.count = 1;
        queue.total = 1;
        queue.codes[1] = code;
        return queue;
    }
};

} // namespace updater::gui
