// The simulated box bound to a state file whose [register] section holds
// 20,000 keys: prints how long a reload takes (TRELDA_OPEN after the file
// changed on disk) and how long one SDK write takes, which stores the box
// back into that file.
//
//   trelda_state_bench [KEYS]

#include "TRELDA.h"
#include "TreldaSim.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kDefaultKeys = 20000;

using Milliseconds = std::chrono::duration<double, std::milli>;

template <typename F> double TimeOf(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return Milliseconds(std::chrono::steady_clock::now() - start).count();
}

// Written beside and renamed over, as an editor would, so the box sees a
// change.
void WriteStateFile(const std::filesystem::path& path, int keys, int round) {
    const std::filesystem::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "[box]\nattached=1\nmodel=66\n[register]\n";
        for (int reg = 0; reg < keys; ++reg) {
            out << reg << '=' << (reg + round) % 256 << '\n';
        }
    }
    std::filesystem::rename(temporary, path);
}

} // namespace

int main(int argc, char** argv) {
    const int keys = argc > 1 ? std::atoi(argv[1]) : kDefaultKeys;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("trelda-state-bench-" + std::to_string(::getpid()) + ".ini");
    WriteStateFile(path, keys, 0);
    const double bind = TimeOf([&] { trelda_sim::UseStateFile(path); });
    std::printf("state file with %d register keys\n", keys);
    std::printf("bind (first read)    %10.1f ms\n", bind);
    for (int round = 1; round <= 3; ++round) {
        WriteStateFile(path, keys, round);
        const double reload = TimeOf([] { TRELDA_OPEN(2); });
        std::printf("reload at open #%d   %10.1f ms\n", round, reload);
    }
    for (int round = 1; round <= 3; ++round) {
        const double write =
            TimeOf([&] { TRELDA_SET_MORVIBOX_REG(trelda_sim::kHandle, 20, 0, 0, 5, round); });
        std::printf("SDK write + store #%d %10.1f ms\n", round, write);
    }
    trelda_sim::Reset();
    std::filesystem::remove(path);
    return 0;
}
