// Loads one INI file as every reader of the profile layer does and prints
// whether it was taken, how long the load took and the process's peak
// resident memory. Run once per file: the peak is the process's.
//
//   profile_load_bench FILE

#include "Profile.h"

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: profile_load_bench FILE\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    profile::ProfileDocument document;
    const bool loaded = document.Load(argv[1]);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%s: %s in %.1f ms, peak RSS %ld MiB\n", argv[1], loaded ? "loaded" : "refused",
                took.count(), usage.ru_maxrss / 1024);
    return 0;
}
