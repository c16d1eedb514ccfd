#pragma once
// Failures armed on the simulated box: reads of chosen properties or
// registers, and a number of next reads or writes. Failures named in the
// state file's [fail] section are kept apart from those set by the controls,
// so reading the file again replaces only its own.

#include "BoxDefaults.h"

#include <cstdint>
#include <set>

namespace trelda_sim {

struct FailureSet {
    std::set<PropertyKey> properties;
    std::set<std::uint16_t> registers;
};

class Failures {
public:
    FailureSet fromControls;
    FailureSet fromFile;
    unsigned nextReads = 0;
    unsigned nextWrites = 0;

    bool PropertyReadFails(PropertyKey key) const;
    bool RegisterReadFails(std::uint16_t reg) const;
    // True (and one fewer left) while failures of the next reads / writes
    // remain.
    bool TakeRead();
    bool TakeWrite();
};

} // namespace trelda_sim
