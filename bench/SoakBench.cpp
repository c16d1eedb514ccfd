// Soak: N runs of palvorn flash, flash --all and verify against simulated
// loaders with random faults (short, checksum, stale, silent, unplug,
// replug, in the connect sequence or the update), random timing and, for
// verify, chips that hold the image, other bytes with the same sum, or
// something else. Each run is the command's own code, in this process, on a
// manual clock, so erase waits and time-outs take no real time.
//
// Prints: runs per command, PASS and Fail results, false PASS (a PASS whose
// chip does not hold the image; goal 0) apart from verify's PASS on bytes
// exchanged inside one block, which the chip's block sums cannot show, Fail without any fault on a
// chip that needed none (goal 0), hangs (a run not done after a minute of real time; goal 0), exit
// codes and the runs whose exit code does not follow their results (goal 0), and the faults
// scheduled against those that never fired. Usage: palvorn_soak_bench [RUNS [SEED]] (10000, 1).

#include "ChipDefaults.h"
#include "CommonOptions.h"
#include "ConfigIni.h"
#include "ImageChecksum.h"
#include "IspClock.h"
#include "InProcessPalvorn.h"
#include "IspSession.h"
#include "SimulateOption.h"
#include "Subcommand.h"
#include "Subcommands.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto kHangAfter = 60s;
constexpr std::uint32_t kFlashBytes = updater::kSimulatedFlashKib * 1024;

enum class Mode { Flash, FlashAll, Verify };
const char* const kModeNames[] = {"flash", "flash --all", "verify"};

// What the chip holds before a verify.
enum class Chip { Image, SameSumOtherBytes, OtherSum, Erased };

struct Totals {
    std::map<Mode, int> runs;
    int pass = 0;
    int fail = 0;
    int falsePass = 0;
    int passWithinBlock = 0;
    int failWithoutFault = 0;
    int wrongExitCode = 0;
    std::map<int, int> exitCodes;
    int faultsScheduled = 0;
    int faultsNotFired = 0;
};

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Whether every block of 256 bytes (the last one shorter) sums alike.
bool SameBlockSums(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    for (std::size_t at = 0; at < a.size(); at += updater::kVerifyBlockSize) {
        const std::size_t length = std::min<std::size_t>(updater::kVerifyBlockSize, a.size() - at);
        if (updater::ImageChecksum(a.subspan(at, length)) !=
            updater::ImageChecksum(b.subspan(at, length))) {
            return false;
        }
    }
    return true;
}

class Soak {
public:
    Soak(unsigned seed, const QString& folder) : m_random(seed), m_folder(folder.toStdString()) {
        m_config = m_folder + "/config.ini";
        std::ofstream(m_config) << "[" << updater::DeviceSection(updater::kSimulatedDeviceId)
                                << "]\nFLASH_SIZE=128\nRAM_SIZE=16\n";
    }

    // One run; false when it hung.
    bool Run(int round, Totals& totals);

private:
    std::uint32_t Below(std::uint32_t limit) {
        return static_cast<std::uint32_t>(m_random() % limit);
    }

    // Comma-separated faults for loader `prefix` ("" or "K:") of a run whose
    // request packets go up to `lastPacket`.
    std::string Faults(const std::string& prefix, std::uint32_t lastPacket, int& count) {
        static const char* const kKinds[] = {"short",  "checksum", "stale",
                                             "silent", "unplug",   "replug"};
        std::string text;
        const int faults = static_cast<int>(Below(4));
        for (int i = 0; i < faults; ++i) {
            const bool connect = Below(8) == 0;
            const std::uint32_t packet = 1 + 2 * Below(connect ? 8 : lastPacket / 2 + 1);
            text += "," + prefix + "fault=" + kKinds[Below(std::size(kKinds))] + "@" +
                    (connect ? "connect:" : "") + std::to_string(packet);
        }
        count += faults;
        return text;
    }

    std::mt19937 m_random;
    std::string m_folder;
    std::string m_config;
};

bool Soak::Run(int round, Totals& totals) {
    const Mode mode = static_cast<Mode>(Below(3));
    ++totals.runs[mode];
    const std::uint32_t size = 1 + Below(Below(4) == 0 ? 20000 : 3000);
    std::vector<std::uint8_t> image(size);
    for (auto& byte : image) {
        byte = static_cast<std::uint8_t>(m_random());
    }
    const std::string imagePath = m_folder + "/image.bin";
    WriteFile(imagePath, image);

    const std::size_t loaders = mode == Mode::FlashAll ? 2 + Below(3) : 1;
    std::string settings =
        "count=" + std::to_string(loaders) + ",latency-ms=" + std::to_string(Below(3)) +
        ",erase-ms=" + std::to_string(Below(3000)) + ",replug-ms=" + std::to_string(Below(50));
    const std::uint32_t lastPacket =
        mode == Mode::Verify ? 2 * (size / 256 + 3) + 3 : 2 * (size / 56 + 4) + 7;
    int faults = 0;
    std::vector<int> faultsOf(loaders, 0);
    for (std::size_t k = 0; k < loaders; ++k) {
        const std::string prefix = loaders == 1 ? "" : std::to_string(k + 1) + ":";
        settings += Faults(prefix, lastPacket, faultsOf[k]);
        faults += faultsOf[k];
    }
    totals.faultsScheduled += faults;

    // Verify: the chip's flash, kept in a flash file.
    Chip chip = Chip::Image;
    std::vector<std::uint8_t> flash(kFlashBytes, 0xFF);
    if (mode == Mode::Verify) {
        chip = static_cast<Chip>(Below(4));
        std::copy(image.begin(), image.end(), flash.begin());
        if (chip == Chip::SameSumOtherBytes && size >= 2) {
            const std::uint32_t a = Below(size);
            const std::uint32_t b = Below(size);
            if (flash[a] != flash[b]) {
                std::swap(flash[a], flash[b]);
            } else if (flash[a] > 0 && flash[b] < 0xFF && a != b) {
                --flash[a];
                ++flash[b];
            }
        } else if (chip == Chip::OtherSum) {
            flash[Below(size)] ^= 0x5A;
        } else if (chip == Chip::Erased) {
            std::fill(flash.begin(), flash.end(), 0xFF);
        }
        WriteFile(m_folder + "/chip.flash", flash);
        settings += ",flash-file=" + m_folder + "/chip.flash";
    }

    QStringList arguments{QString::fromLatin1(mode == Mode::Verify ? "verify" : "flash"),
                          QString::fromStdString(imagePath),
                          QStringLiteral("--simulate=") + QString::fromStdString(settings),
                          QStringLiteral("--config"),
                          QString::fromStdString(m_config),
                          QStringLiteral("--json")};
    const std::string dump = m_folder + "/dump.bin";
    if (mode != Mode::Verify) {
        arguments << QStringLiteral("--dump-flash") << QString::fromStdString(dump);
    }
    if (mode == Mode::FlashAll) {
        arguments << QStringLiteral("--all");
    }

    auto running = std::async(std::launch::async, [arguments] {
        updater::ManualIspClock clock;
        return updater::test::RunPalvornCommand(arguments, &clock);
    });
    if (running.wait_for(kHangAfter) != std::future_status::ready) {
        std::printf("round %d hung: palvorn %s\n", round,
                    arguments.join(QLatin1Char(' ')).toUtf8().constData());
        return false;
    }
    const updater::test::CommandRun run = running.get();
    ++totals.exitCodes[run.exitCode];

    // Each result object against what the chip holds.
    bool allPassed = true;
    int results = 0;
    for (const QString& line : QString::fromStdString(run.out).split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        if (object.value(QStringLiteral("event")).toString() != QStringLiteral("result")) {
            continue;
        }
        ++results;
        const bool passed = object.value(QStringLiteral("result")).toString() == "PASS";
        allPassed = allPassed && passed;
        passed ? ++totals.pass : ++totals.fail;
        const std::string node = object.value(QStringLiteral("node")).toString().toStdString();
        const std::size_t k = loaders == 1 ? 0 : std::stoul(node.substr(node.size() - 1)) - 1;
        bool holdsImage = false;
        if (mode == Mode::Verify) {
            holdsImage = std::equal(image.begin(), image.end(), flash.begin());
        } else {
            const std::string file =
                loaders == 1 ? dump : m_folder + "/dump-" + std::to_string(k + 1) + ".bin";
            holdsImage = ReadFile(file) == image;
            std::remove(file.c_str());
        }
        if (passed && !holdsImage && mode == Mode::Verify &&
            SameBlockSums(image, std::span(flash).first(size))) {
            // Bytes exchanged inside one block: the loader's checksum
            // command cannot show them.
            ++totals.passWithinBlock;
        } else if (passed && !holdsImage) {
            ++totals.falsePass;
            std::printf("round %d: false PASS on %s: palvorn %s\n", round, node.c_str(),
                        arguments.join(QLatin1Char(' ')).toUtf8().constData());
        }
        const bool needed = mode != Mode::Verify || chip == Chip::Image;
        if (!passed && faultsOf[k] == 0 && needed) {
            ++totals.failWithoutFault;
            std::printf("round %d: Fail without a fault: %s\n", round,
                        object.value(QStringLiteral("reason")).toString().toUtf8().constData());
        }
    }
    const int expectedCode = results == 0 ? run.exitCode : allPassed ? 0 : 1;
    if (run.exitCode != expectedCode || results == 0) {
        ++totals.wrongExitCode;
        std::printf("round %d: exit %d with %d results: %s\n", round, run.exitCode, results,
                    run.err.c_str());
    }
    // "...never fired: a@1, b@3" (per loader with --all).
    for (const QString& line : QString::fromStdString(run.err).split('\n')) {
        const qsizetype at = line.indexOf(QStringLiteral("never fired"));
        if (at >= 0) {
            totals.faultsNotFired += static_cast<int>(line.mid(at).count(QLatin1Char('@')));
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 10000;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
    QTemporaryDir folder;
    // Loader locks of their own.
    ::setenv("XDG_RUNTIME_DIR", folder.path().toUtf8().constData(), 1);

    Soak soak(seed, folder.path());
    Totals totals;
    const auto began = std::chrono::steady_clock::now();
    int done = 0;
    bool hung = false;
    for (; done < runs && !hung; ++done) {
        hung = !soak.Run(done, totals);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;

    std::printf("runs: %d in %.1f s (seed %u)", done, took.count(), seed);
    for (const auto& [mode, count] : totals.runs) {
        std::printf(", %s %d", kModeNames[static_cast<int>(mode)], count);
    }
    std::printf("\nresults: %d PASS, %d Fail\n", totals.pass, totals.fail);
    std::printf("false PASS: %d\n", totals.falsePass);
    std::printf("verify PASS on bytes exchanged inside one 256-byte block (the checksum command "
                "cannot see them): %d\n",
                totals.passWithinBlock);
    std::printf("Fail without a fault on a chip that needed none: %d\n", totals.failWithoutFault);
    std::printf("hangs: %d\n", hung ? 1 : 0);
    std::printf("exit codes:");
    for (const auto& [code, count] : totals.exitCodes) {
        std::printf(" %d: %d", code, count);
    }
    std::printf("\nexit code not following the results: %d\n", totals.wrongExitCode);
    std::printf("faults scheduled: %d, never fired: %d\n", totals.faultsScheduled,
                totals.faultsNotFired);
    std::fflush(stdout);
    if (hung) {
        // The hung run's thread cannot be joined.
        std::_Exit(1);
    }
    return totals.falsePass == 0 && totals.wrongExitCode == 0 ? 0 : 1;
}
