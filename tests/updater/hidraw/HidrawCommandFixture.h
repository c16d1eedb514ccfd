#pragma once
// What the command-line tests over emulated hidraw nodes share: the bed, a
// scratch folder with config.ini for the simulated chip, and the settings
// text every loader starts from.

#include "ChipDefaults.h"
#include "ChipTable.h"
#include "EmulatedLoaderBed.h"
#include "InProcessPalvorn.h"
#include "LoaderLock.h"
#include "SimLoaderSettings.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace updater::test {

// No bus latency and no erase time: the emulated node's own round trips
// are the only delay.
inline const std::string kFastLoader = "latency-ms=0,erase-ms=0";

inline sim::SimLoaderSettings LoaderSettings(const std::string& text) {
    auto parsed = sim::ParseSimLoaderSettings(text);
    if (!parsed.settings) {
        throw std::invalid_argument(parsed.error);
    }
    return *parsed.settings;
}

// The last line of a command's error stream that is not a progress figure:
// the sentence a failed run ends with, or empty.
inline std::string Sentence(const std::string& err) {
    std::string last;
    std::size_t start = 0;
    while (start < err.size()) {
        std::size_t end = err.find('\n', start);
        if (end == std::string::npos) {
            end = err.size();
        }
        const std::string line = err.substr(start, end - start);
        if (!line.empty() && line.back() != '%') {
            last = line;
        }
        start = end + 1;
    }
    return last;
}

inline std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

class HidrawCommandTest : public ::testing::Test {
protected:
    HidrawCommandTest() {
        // Every test process's emulated /dev/hidraw0 has the same device
        // number: a lock folder of this test's own keeps tests that run at
        // the same time from finding each other's loaders busy.
        ::setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);
        batch::LoaderLock::SetSystemLockFolder(folder.Path());
        std::string text = "[";
        text += DeviceSection(kSimulatedDeviceId);
        text += "]\nFLASH_SIZE=128\nRAM_SIZE=16\n";
        folder.Write("config.ini", text);
    }
    ~HidrawCommandTest() override { batch::LoaderLock::SetSystemLockFolder({}); }

    QString Config() const { return QString::fromStdString((folder / "config.ini").string()); }

    // palvorn flash FILE --config config.ini, and `more`.
    CommandRun Flash(const std::string& image, const QStringList& more = {}) const {
        return RunPalvornCommand(QStringList{QStringLiteral("flash"), QString::fromStdString(image),
                                             QStringLiteral("--config"), Config()} +
                                 more);
    }

    std::vector<std::uint8_t> FlashedArea(const hidraw_test::EmulatedLoader& loader) const {
        return loader.Inspect([](const sim::SimulatedLoader& sim) { return sim.LastImageArea(); });
    }

    hidraw_test::EmulatedLoaderBed bed;
    test_support::TempFolder folder;
};

} // namespace updater::test
