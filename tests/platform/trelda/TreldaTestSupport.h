#pragma once
// Shared by the libTRELDA tests: a fresh box per test and a scratch folder
// for state and log files.

#include "TRELDA.h"
#include "TreldaSim.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace trelda_test {

inline constexpr std::uint32_t kBox = trelda_sim::kHandle;
inline constexpr std::uint32_t kNoBox = TRELDA_NO_BOX;

using Bytes = std::vector<std::uint8_t>;

class BoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        trelda_sim::Reset();
        trelda_sim::SetLogFile({});
    }
    void TearDown() override {
        trelda_sim::Reset();
        trelda_sim::SetLogFile({});
    }

    std::filesystem::path File(const std::string& name) const { return m_folder / name; }

    static void WriteText(const std::filesystem::path& path, const std::string& text) {
        // Replaced by rename, as an editor or the profile layer would.
        const auto temp = path.string() + ".new";
        test_support::WriteBytes(temp, text);
        std::filesystem::rename(temp, path);
    }
    static std::string ReadText(const std::filesystem::path& path) {
        return test_support::ReadBytes(path);
    }

    // One property read through the SDK; empty when it failed.
    static Bytes Read(std::uint8_t id, std::uint8_t length, std::uint8_t index = 0) {
        Bytes bytes(length, 0xEE);
        if (TRELDA_GET_MORVIBOX_PROPERTY(kBox, id, index, length, bytes.data()) != 1) {
            return {};
        }
        return bytes;
    }
    static int Write(std::uint8_t id, Bytes bytes, std::uint8_t index = 0) {
        return TRELDA_SET_MORVIBOX_PROPERTY(kBox, id, index,
                                            static_cast<std::uint8_t>(bytes.size()), bytes.data());
    }

private:
    test_support::TempFolder m_folder;
};

} // namespace trelda_test
