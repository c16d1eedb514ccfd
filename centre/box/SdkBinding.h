#pragma once
// Whether the loaded libTRELDA offers every operation of the interface the
// control centre is written against (TreldaSdk.h).

#include <string_view>
#include <vector>

namespace box {

// The names of the ten operations that the loaded library lacks, in the
// interface's order; empty when it has them all.
std::vector<std::string_view> MissingOperations();

} // namespace box
