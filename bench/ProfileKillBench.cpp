// Saves of a settings file cut short by SIGKILL: a child process exports a
// 228-key section over and over, the parent kills it after a random few
// hundred microseconds, 1,000 times. Prints how many temporary files of the
// save were left beside the file after the kills, and after one more save
// that ran to its end.
//
//   profile_kill_bench [KILLS]

#include "Profile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kDefaultKills = 1000;
constexpr int kEntries = 228;
constexpr useconds_t kLongestLifeMicroseconds = 2000;

bool ExportOnce(const std::filesystem::path& file, int round) {
    profile::ProfileDocument document;
    if (!document.Load(file)) {
        return false;
    }
    for (int entry = 0; entry < kEntries; ++entry) {
        document.SetValue("UN-KNOW-294", "Config" + std::to_string(entry),
                          std::to_string(entry * 256 + round % 256));
    }
    document.SetValue("UN-KNOW-294", "ConfigNum", std::to_string(kEntries));
    return document.Save(file);
}

// Files in `folder` other than `file` itself: what a save left behind.
int LeftOvers(const std::filesystem::path& folder, const std::filesystem::path& file) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename() != file.filename()) {
            ++count;
        }
    }
    return count;
}

} // namespace

int main(int argc, char** argv) {
    const int kills = argc > 1 ? std::atoi(argv[1]) : kDefaultKills;
    char pattern[] = "/tmp/profile-kill-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path folder(pattern);
    const std::filesystem::path file = folder / "Tessivar.ini";
    if (!ExportOnce(file, 0)) {
        std::fprintf(stderr, "first export failed\n");
        return 1;
    }

    std::mt19937 random(12345);
    std::uniform_int_distribution<useconds_t> life(0, kLongestLifeMicroseconds);
    for (int kill = 0; kill < kills; ++kill) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (int round = 1;; ++round) {
                ExportOnce(file, round);
            }
        }
        ::usleep(life(random));
        ::kill(child, SIGKILL);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    const int afterKills = LeftOvers(folder, file);
    const bool saved = ExportOnce(file, 0);
    const int afterSave = LeftOvers(folder, file);
    std::printf("kills: %d\n", kills);
    std::printf("temporary files left after the kills: %d\n", afterKills);
    std::printf("temporary files left after one more save (%s): %d\n", saved ? "saved" : "FAILED",
                afterSave);
    std::filesystem::remove_all(folder);
    return 0;
}
